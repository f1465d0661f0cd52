/*
 * Builds and runs the entry form for a to-do, with number 1410 for a new one and another number
 * for changing an existing one. The constructor creates the controls and ties their events to the
 * methods; texts in the user's language arrive when the form is shown. Edits end in MarkChanged,
 * which sets FDirty, and Loaded clears it again. FormCloseQuery reads that flag to decide whether
 * to ask before closing. The memo can grow over the other fields, so steps that need those fields
 * visible shrink it first.
 */
#include "app/modules/todo/TodoEntryForm.h"

#include "app/modules/documents/hv9400.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"

#include <cmath>

namespace dovra {

namespace {

const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

constexpr int32_t kHeight = 75 + 10 + 8 + kTodoFieldHeight + 8;

// The csDropDown style lets the user type a text that is not in the list, so the text and not the
// index is what counts. The list sorts itself, and an item's position therefore says nothing about
// the order of the records.
vcl::TComboBox* MakeLookUp(const char16_t* name, vcl::TWinControl* area, int32_t row, int32_t width, int32_t tab) {
  return vcl::Make<vcl::TComboBox>(name, area,
                                   {.Bounds = {kTodoFieldLeft, TodoRowTop(row), width, 21},
                                    .Style = vcl::csDropDown,
                                    .Sorted = true,
                                    .DropDownCount = 12,
                                    .MaxLength = 100,
                                    .Text = u"",
                                    .Font = kField,
                                    .TabOrder = tab});
}

// Refills the list but keeps what the user has chosen or typed, even if the table no longer
// contains it. The table is opened if needed, stays open and is left standing at its end, which
// matters to other users of the same table.
void FillList(vcl::TComboBox& list, dve::TDVETable& t, const char16_t* descField) {
  const std::u16string text = list.Text();
  list.Items().Clear();
  if (!t.Active()) t.Open();
  for (t.First(); !t.Eof(); t.Next()) list.Items().Add(t.FieldByName(descField)->AsString());
  list.SetText(text);
}

bool AutofillOn() {
  dve::TDVETable* master = dm9000 ? dm9000->tbhv_syst_master : nullptr;
  // The order of the tests matters: the field is read only when the data module exists and its
  // table is open and has a record. In the other cases autofill counts as off.
  return master && master->Active() && !master->IsEmpty() &&
         master->FieldByName(u"hv_syst_master_autofill")->AsBoolean();
}

}  // namespace

TTodoEntryForm::TTodoEntryForm(platform::TComponent* owner, const char16_t* name, int32_t number)
    : TMetroForm(owner, name), FNumber(number) {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(name);
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnActivate = [this](platform::TObject* s) { FormActivate(s); };
  FDialog = MakePlanDialog(this, width, kHeight);
  // The dialog's parts have to be made and linked before pn_004 and Panel3 serve as parents below.
  LinkPlanDialog(FDialog);
  vcl::TWinControl* area = pn_004;
  // Fields run from kTodoFieldLeft to 8 pixels short of the right edge, so they widen with the
  // form.
  const int32_t full = FDialog.FieldWidth - kTodoFieldLeft - 8;
  const auto label = [&](const char16_t* n, int32_t left, int32_t row) {
    return MakePlanLabel(n, area, left, TodoRowTop(row), 96);
  };
  const auto changed = [this](platform::TObject* s) { ed_descChange(s); };
  lb_desc = label(u"lb_desc", 8, 1);
  ed_desc = Make<vcl::TEdit>(u"ed_desc", area,
                             {.Bounds = {kTodoFieldLeft, TodoRowTop(1), full, 21},
                              .MaxLength = 100,
                              .Text = u"",
                              .Font = kField,
                              .TabOrder = 0,
                              .OnChange = changed});
  lb_type = label(u"lb_type", 8, 2);
  cx_type = MakeLookUp(u"cx_type", area, 2, full, 1);
  cx_type->OnChange = changed;
  lb_owner = label(u"lb_owner", 8, 3);
  cx_owner = MakeLookUp(u"cx_owner", area, 3, full, 2);
  cx_owner->OnChange = changed;
  lb_info = label(u"lb_info", 8, 4);
  ed_info = Make<vcl::TEdit>(u"ed_info", area,
                             {.Bounds = {kTodoFieldLeft, TodoRowTop(4), full, 21},
                              .MaxLength = 250,
                              .Text = u"",
                              .Font = kField,
                              .TabOrder = 3,
                              .OnChange = changed});
  lb_alertyesno = label(u"lb_alertyesno", 8, 5);
  cx_alertyesno = Make<vcl::TComboBox>(
      u"cx_alertyesno", area,
      {.Bounds = {kTodoFieldLeft, TodoRowTop(5), 60, 21}, .Style = vcl::csDropDownList, .Font = kField, .TabOrder = 4});
  // Has its own handler, because this choice also switches the date fields on and off. The list is
  // still empty here; FillYesNo supplies its two entries.
  cx_alertyesno->OnChange = [this](platform::TObject* s) { cx_alertyesnoChange(s); };
  lb_alertdate = MakePlanLabel(u"lb_alertdate", area, kTodoFieldLeft + 66, TodoRowTop(5), 62);
  dt1 = MakePlanDateEditor(u"dt1", area, kTodoFieldLeft + 130, TodoRowTop(5), 5);
  // The date editor consists of several controls and reports a change in any of them through this
  // one callback.
  dt1->Changed = [this] { dt1_dayeditChange(); };
  lb_memo = MakePlanLabel(u"lb_memo", area, 8, kTodoMemoLabelTop - 3, 96);
  re_memo = Make<vcl::TRichEdit>(u"re_memo", area,
                                 {.Bounds = {kTodoFieldLeft, kTodoMemoTop, full, kTodoMemoSmall},
                                  .PlainText = true,
                                  .Font = {.Name = u"Tahoma", .Height = -13, .Color = 0x000000},
                                  .TabOrder = 12,
                                  .OnChange = changed});

  bt_save = MakePlanTile(u"bt_save", Panel3, 0, u"Save", vcl::trTranslated);
  // The default button answers Enter, and the cancel button set below answers Escape.
  bt_save->SetDefault(true);
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_clear = MakePlanTile(u"bt_clear", Panel3, 36, number == 1410 ? u"Clear" : u"Reload", vcl::trTranslated);
  bt_clear->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_memobigsmall = MakePlanTile(u"bt_memobigsmall", Panel3, 72, u"Memo", vcl::trTranslated);
  bt_memobigsmall->OnClick = [this](platform::TObject* s) { bt_memobigsmallxClick(s); };
  // Help and Close are placed from the bottom edge upwards, with the same step of 36 as the tiles
  // at the top, so they stay at the bottom if the field height changes.
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 68, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // These hidden buttons run the same handlers as the visible tiles, so a change to a handler
  // affects both.
  bt_savex = Make<vcl::TButton>(u"bt_savex", this, {.Caption = u"&Save", .TextRole = vcl::trFixed, .Visible = false});
  bt_savex->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_clearx = Make<vcl::TButton>(
      u"bt_clearx", this,
      {.Caption = number == 1410 ? u"&Clear" : u"&Reload", .TextRole = vcl::trFixed, .Visible = false});
  bt_clearx->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trFixed, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  pn_state = Make<vcl::TPanel>(number == 1410 ? u"pn_todo_recnew" : u"pn_todo_recmod", this,
                               {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void TTodoEntryForm::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // This general pass over the form's texts comes first; the title, help caption and memo hint set
  // below are put together by hand and would otherwise risk being overwritten.
  w->proc_search_all_multi_text(FNumber, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_todo") + u" - " +
                               MainCaption(*w, FNumber == 1410 ? u"mm_todo_deta_new" : u"mm_todo_deta_mod"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  bt_memobigsmall->SetHint(TodoText(*w, u"lb_bigsmallhint", 1490, 0));
}

void TTodoEntryForm::FormActivate(platform::TObject*) {
  // The description is hidden while the memo is enlarged, and a hidden or disabled field cannot
  // take the focus.
  if (ed_desc->Visible() && ed_desc->Enabled()) ed_desc->SetFocus();
}

void TTodoEntryForm::FillYesNo(vcl::TComboBox& list, const char16_t* carrier) {
  TMainWindowServices* w = MainWindowServices();
  list.Items().Clear();
  // Tags 10 and 11 give the two entries in this order. Without the main window's services both are
  // empty texts, but there are still two, so index 0 selected below stays valid.
  for (int32_t tag : {10, 11})
    list.Items().Add(w ? w->proc_search_one_multi_text(carrier, FNumber, tag, this, &list) : u"");
  list.SetItemIndex(0);
}

void TTodoEntryForm::FillLists(bool autofill) {
  TMainWindowServices* w = MainWindowServices();
  if (dm9400) FillList(*cx_type, *dm9400->tbhv_todo_type, u"hv_todo_type_desc");
  if (dm9000) FillList(*cx_owner, *dm9000->tbhv_syst_owner, u"hv_syst_owner_desc");
  // The lists are filled in any case; only the preselection depends on the caller's wish, the
  // services and the switch in the master table.
  if (!autofill || !w || !AutofillOn()) return;
  auto* overlay = dynamic_cast<Tfm5000*>(w->FindForm(u"fm5000"));
  for (const auto& [list, field] : {std::pair{cx_type, 2}, std::pair{cx_owner, 1}}) {
    // The suggestion is looked up under 1410 whatever the form's own number is: field 2 for the
    // type, field 1 for the owner. Without the overlay form, -1 leaves the list as it was.
    const int32_t index = overlay ? overlay->autofill(1410, field) : -1;
    // The suggested position may not fit the current list: with three entries 2 is taken, while 3
    // is ignored.
    if (index >= 0 && index < list->Items().Count()) list->SetItemIndex(index);
  }
}

void TTodoEntryForm::SetDateEnabled(bool on) {
  // The list type is spelled out because the five parts have different classes and need a common
  // pointer type.
  for (vcl::TControl* c :
       std::initializer_list<vcl::TControl*>{dt1->DayEdit, dt1->DaySpin, dt1->Month, dt1->YearEdit, dt1->YearSpin})
    c->SetEnabled(on);
}

void TTodoEntryForm::MarkChanged() {
  // Filling the fields from code fires the same change events as typing; while FLoading is set
  // they must not count as edits.
  if (FLoading) return;
  FDirty = true;
  lb_hvco_info->SetCaption(StateText(true));
}

// Marks the current contents as unchanged, so it belongs after the fields are filled; a change
// event arriving later would set the mark again.
void TTodoEntryForm::Loaded() {
  FDirty = false;
  lb_hvco_info->SetCaption(StateText(false));
}

void TTodoEntryForm::ed_descChange(platform::TObject*) {
  MarkChanged();
}

void TTodoEntryForm::dt1_dayeditChange() {
  MarkChanged();
}

void TTodoEntryForm::cx_alertyesnoChange(platform::TObject*) {
  const bool on = AlertChosen();
  // The new form's date goes back to today with the alert off.
  if (!on && FNumber == 1410) dt1->Show(std::floor(platform::Clock().Now()));
  SetDateEnabled(on);
  MarkChanged();
}

// Takes the texts exactly as they stand in the fields, without trimming or checks. The date is
// filled in even when the alert is off, so a reader has to look at Alert first.
TTodoEntry TTodoEntryForm::Entry() const {
  return {.Desc = ed_desc->Text(),
          .Type = cx_type->Text(),
          .Owner = cx_owner->Text(),
          .Info = ed_info->Text(),
          .Memo = re_memo->Text(),
          .Alert = AlertChosen(),
          .AlertDate = dt1->Date()};
}

// The controls that make way for the enlarged memo. A new field above the memo has to be added
// here, or it would stay visible on top of it; the memo and its label are left out because they
// move.
std::vector<vcl::TControl*> TTodoEntryForm::Covered() {
  return {lb_desc,      ed_desc,    lb_type,       cx_type,       lb_owner,     cx_owner,
          lb_info,      ed_info,    lb_alertyesno, cx_alertyesno, lb_alertdate, dt1->DayEdit,
          dt1->DaySpin, dt1->Month, dt1->YearEdit, dt1->YearSpin};
}

void TTodoEntryForm::ShowHideMemo(const std::u16string& vps_type) {
  // Any text other than UP means the small memo, so calling this with DOWN when it is already
  // small changes nothing visible.
  const bool up = vps_type == u"UP";
  for (vcl::TControl* c : Covered()) c->SetVisible(!up);
  lb_memo->SetTop(up ? lb_desc->Top() : kTodoMemoLabelTop - 3);
  re_memo->SetTop(up ? ed_desc->Top() : kTodoMemoTop);
  re_memo->SetHeight(up ? kTodoMemoLarge : kTodoMemoSmall);
  if (up && Visible()) re_memo->SetFocus();
}

void TTodoEntryForm::bt_memobigsmallxClick(platform::TObject*) {
  ShowHideMemo(TodoMemoToggle(re_memo->Height()));
}

void TTodoEntryForm::bt_savexClick(platform::TObject*) {
  // Brings the fields back before saving, so they are visible if something in them needs
  // attention.
  ShowHideMemo(u"DOWN");
  proc_SaveEntries();
}

void TTodoEntryForm::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const char16_t* code = FNumber == 1410 ? u"[M141001]" : u"[M142001]";
  // Any answer but yes leaves the form as it is, with the user's input intact.
  if (w->Hvco_Click(TodoMessage(*w, code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return;
  LoadMasterData();
  if (Visible()) ed_desc->SetFocus();
}

void TTodoEntryForm::bt_closexClick(platform::TObject*) {
  Close();
}

void TTodoEntryForm::bt_questionClick(platform::TObject*) {
  // The help callback may be unset, so it is tested together with the services before the call.
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void TTodoEntryForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), FNumber == 1410 ? u"fm1410" : u"fm1420");
  else if (key == kTodoKeyEscape)
    Close();
}

void TTodoEntryForm::FormCloseQuery(platform::TObject*, bool& canClose) {
  // Comes before the question because the description takes the focus if the user decides to stay,
  // and it is hidden under a large memo.
  ShowHideMemo(u"DOWN");
  canClose = true;
  TMainWindowServices* w = MainWindowServices();
  // Without the services there is no way to ask, and the form closes even with unsaved changes.
  if (FDirty && w) {
    const char16_t* code = FNumber == 1410 ? u"[M141004]" : u"[M142004]";
    if (w->Hvco_Click(TodoMessage(*w, code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
      canClose = false;
      if (Visible()) ed_desc->SetFocus();
      return;
    }
  }
  // Reached only when the form may really close; the early return above keeps the query open for a
  // user who stays.
  if (dm9400) dm9400->quhv_todo_hist_full->Close();
}

}  // namespace dovra
