#include "app/modules/todo/TodoForms.h"

#include <algorithm>

#include "app/modules/documents/hv9400.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;

// One instance for the whole program, built on the first call and returned by reference, so a link
// set by one caller is seen by the others. The list rerun starts unset; Open starts as the
// desktop's.
TTodoLinks& TodoLinks() {
  static TTodoLinks links{.Open = [](std::u16string_view target) { return platform::ShellOpen(target); }};
  return links;
}

// A missing data module, a closed query and an empty list all give 0, so callers need no checks of
// their own before asking.
int32_t TodoCurrentId() {
  if (!dm9400 || !dm9400->quhv_todo_data_recs) return 0;
  dve::TDVEQuery& list = *dm9400->quhv_todo_data_recs;
  if (!list.Active() || list.IsEmpty()) return 0;
  return list.FieldByName(u"ID")->AsInteger();
}

bool TodoLocate(const char16_t* field, const platform::Variant& value) {
  if (!dm9400 || !dm9400->quhv_todo_data_recs) return false;
  dve::TDVEQuery& list = *dm9400->quhv_todo_data_recs;
  return list.Active() && !list.IsEmpty() && list.Locate(field, value, 0);
}

// Reads the first row of the settings table, opening the table if needed and leaving it open on
// that row. No row or a null field gives 0; a stored 14 gives 10 and a stored -3 gives 0.
int32_t TodoSignalDays() {
  if (!dm9000 || !dm9000->tbhv_syst_master) return 0;
  dve::TDVETable& m = *dm9000->tbhv_syst_master;
  if (!m.Active()) m.Open();
  m.First();
  if (m.IsEmpty() || m.FieldByName(u"hv_syst_master_todo_signal")->IsNull()) return 0;
  return std::clamp(m.FieldByName(u"hv_syst_master_todo_signal")->AsInteger(), 0, 10);
}

// The digits are gathered into the tag and the rest is skipped: "[M141001]" gives tag 141001, and
// 141001 / 100 gives form 1410.
std::u16string TodoMessage(TMainWindowServices& w, std::u16string_view code) {
  int32_t tag = 0;
  for (char16_t c : code)
    if (c >= u'0' && c <= u'9') tag = tag * 10 + (c - u'0');
  return std::u16string(code) + u" " + w.TextByKey(u"lb_msg1", tag / 100, tag);
}

std::u16string TodoText(TMainWindowServices& w, const char16_t* component, int32_t form, int32_t tag) {
  return w.TextByKey(component, form, tag);
}

int32_t TodoRowTop(int32_t row) {
  return 8 + 28 * row;
}

// Rows 0, 5 and 6 hold two pairs, the others one field over the full width. With width 500, full
// is 384 and the right-hand fields start at 304, 188 wide; width must exceed 312 for them to have
// any width at all.
TTodoView MakeTodoView(vcl::TWinControl* area, int32_t width) {
  TTodoView v;
  const int32_t x = kTodoFieldLeft, full = width - x - 8;
  const auto label = [&](const char16_t* name, int32_t left, int32_t row, int32_t w) {
    return MakePlanLabel(name, area, left, TodoRowTop(row), w);
  };
  const auto field = [&](const char16_t* name, int32_t left, int32_t row, int32_t w) {
    return MakePlanField(name, area, left, TodoRowTop(row), w);
  };
  v.lb_ref = label(u"lb_ref", 8, 0, 96);
  v.pn_reference = field(u"pn_reference", x, 0, 90);
  v.lb_regdate = label(u"lb_regdate", x + 96, 0, 96);
  v.pn_registered = field(u"pn_registered", x + 196, 0, full - 196);
  v.lb_desc = label(u"lb_desc", 8, 1, 96);
  v.pn_desc = field(u"pn_desc", x, 1, full);
  v.lb_type = label(u"lb_type", 8, 2, 96);
  v.pn_type = field(u"pn_type", x, 2, full);
  v.lb_owner = label(u"lb_owner", 8, 3, 96);
  v.pn_owner = field(u"pn_owner", x, 3, full);
  v.lb_info = label(u"lb_info", 8, 4, 96);
  v.pn_info = field(u"pn_info", x, 4, full);
  v.lb_alertyesno = label(u"lb_alertyesno", 8, 5, 96);
  v.pn_alertyesno = field(u"pn_alertyesno", x, 5, 90);
  v.lb_alertdate = label(u"lb_alertdate", x + 96, 5, 96);
  v.pn_alert_date = field(u"pn_alert_date", x + 196, 5, full - 196);
  v.lb_openyesno = label(u"lb_openyesno", 8, 6, 96);
  v.pn_openyesno = field(u"pn_openyesno", x, 6, 90);
  v.lb_orgdate = label(u"lb_orgdate", x + 96, 6, 96);
  v.pn_orgdate = field(u"pn_orgdate", x + 196, 6, full - 196);
  v.lb_memo = MakePlanLabel(u"lb_memo", area, 8, kTodoMemoLabelTop - 3, 96);
  v.re_memo = vcl::Make<vcl::TRichEdit>(u"re_memo", area,
                                        {.Bounds = {x, kTodoMemoTop, full, kTodoMemoSmall},
                                         .ReadOnly = true,
                                         .PlainText = true,
                                         .Font = {.Name = u"Tahoma", .Height = -13, .Color = 0x000000}});
  return v;
}

void ClearTodoView(TTodoView& v) {
  for (vcl::TLabel* p : {v.pn_reference, v.pn_registered, v.pn_type, v.pn_desc, v.pn_owner, v.pn_info, v.pn_alertyesno,
                         v.pn_openyesno, v.pn_alert_date, v.pn_orgdate})
    p->SetCaption(u"");
  v.re_memo->Clear();
}

void ShowTodoView(TMainWindowServices& w, vcl::TForm& form, int32_t number, TTodoView& v, const TTodoRecord& r) {
  // The carrier's own name is the text key, with tag 10 for yes and 11 for no, so renaming
  // pn_alertyesno or pn_openyesno would break the lookup.
  const auto word = [&](vcl::TLabel* carrier, bool yes) {
    return w.proc_search_one_multi_text(carrier->Name(), number, yes ? 10 : 11, &form, carrier);
  };
  v.pn_reference->SetCaption(r.Reference);
  v.pn_registered->SetCaption(w.proc_show_registered_date(r.Registered));
  v.pn_type->SetCaption(TodoShownText(r.Type));
  v.pn_desc->SetCaption(TodoShownText(r.Desc));
  v.pn_owner->SetCaption(TodoShownText(r.Owner));
  v.pn_info->SetCaption(TodoShownText(r.Info));
  v.re_memo->SetText(r.Memo);
  v.pn_alertyesno->SetCaption(word(v.pn_alertyesno, r.Alert));
  v.pn_openyesno->SetCaption(word(v.pn_openyesno, r.Open));
  v.pn_alert_date->SetCaption(w.proc_global_datecaption(r.AlertDate));
  v.lb_orgdate->SetVisible(r.Original.has_value());
  v.pn_orgdate->SetVisible(r.Original.has_value());
  v.pn_orgdate->SetCaption(r.Original ? w.proc_global_datecaption(*r.Original) : u"");
}

// Only the exact text "UP" enlarges the memo; any other value brings the fields back.
void TodoViewMemo(TTodoView& v, const std::u16string& upDown) {
  const bool up = upDown == u"UP";
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           v.lb_ref, v.pn_reference, v.lb_regdate, v.pn_registered, v.lb_desc, v.pn_desc, v.lb_type, v.pn_type,
           v.lb_owner, v.pn_owner, v.lb_info, v.pn_info, v.lb_alertyesno, v.pn_alertyesno, v.lb_alertdate,
           v.pn_alert_date, v.lb_openyesno, v.pn_openyesno})
    c->SetVisible(!up);
  // The initial date shows only with a calendar row: it keeps its state
  // while down.
  if (up) {
    v.lb_orgdate->SetVisible(false);
    v.pn_orgdate->SetVisible(false);
  } else if (!v.pn_orgdate->Caption().empty()) {
    v.lb_orgdate->SetVisible(true);
    v.pn_orgdate->SetVisible(true);
  }
  // The large places are taken from the description's controls, so they follow that row if it
  // moves, while the small ones are the fixed constants that MakeTodoView also builds on.
  v.lb_memo->SetTop(up ? v.lb_desc->Top() : kTodoMemoLabelTop);
  v.re_memo->SetTop(up ? v.pn_desc->Top() : kTodoMemoTop);
  v.re_memo->SetHeight(up ? kTodoMemoLarge : kTodoMemoSmall);
}

// Compares with the exact small height, so a memo resized to anything but 40 counts as large and
// gets "DOWN".
std::u16string TodoMemoToggle(int32_t memoHeight) {
  return memoHeight == kTodoMemoSmall ? u"UP" : u"DOWN";
}

}  // namespace dovra
