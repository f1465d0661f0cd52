/*
 * Shows one to-do item read-only in a dialog that can walk through the open list and start the
 * other record forms. FormShow sets captions, hints and which tiles are on, then LoadMasterData
 * fills FRecord and the view from the list's current id. The navigation buttons move the shared
 * list query and load again, so the list behind the dialog moves too. New, Copy, Modify and Delete
 * go through RunForm, which hides this form, runs the other and closes. Mail and export work from
 * FRecord, so a load must come first.
 */
#include "app/modules/todo/hv1490.h"

#include <tuple>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoExport.h"
#include "app/modules/todo/TodoListRules.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1490", .Make = vcl::MakeForm<Tfm1490>});

constexpr int32_t kNavHeight = 40;
// 161 fixed pixels over the field area, 60 more than the delete form: 40 for the navigation row
// and another 20.
constexpr int32_t kHeight = 75 + 10 + 8 + kTodoFieldHeight + kNavHeight + 8 + 20;

vcl::TButton* Hidden(const char16_t* name, vcl::TForm* form, const char16_t* caption, vcl::TTextRole role) {
  return vcl::Make<vcl::TButton>(name, form,
                                 {.Bounds = {0, 0, 150, 25}, .Caption = caption, .TextRole = role, .Visible = false});
}

// An invisible label that holds a caption and hint for others to read; FormShow copies them to the
// tiles.
vcl::TLabel* Carrier(const char16_t* name, vcl::TForm* form, const char16_t* caption, vcl::TTextRole role) {
  return vcl::Make<vcl::TLabel>(name, form, {.Caption = caption, .TextRole = role, .Visible = false});
}

}  // namespace

Tfm1490::Tfm1490(platform::TComponent* owner) : TMetroForm(owner, u"fm1490") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1490");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight);
  LinkPlanDialog(FDialog);
  View = MakeTodoView(pn_004, FDialog.FieldWidth);

  using THandler = void (Tfm1490::*)(platform::TObject*);
  const auto tile = [this](const char16_t* name, int32_t top, const char16_t* caption, vcl::TTextRole role,
                           THandler handler) {
    pack::TMetroTile* t = MakePlanTile(name, Panel3, top, caption, role);
    // handler is captured by value because the click comes long after this parameter is gone.
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  const auto button = [this](const char16_t* name, const char16_t* caption, vcl::TTextRole role, THandler handler) {
    vcl::TButton* b = Hidden(name, this, caption, role);
    b->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return b;
  };
  // Tiles with a trByCode caption get their final text in FormShow; the words here stand until
  // then.
  bts_todo_new = tile(u"bts_todo_new", 0, u"New", vcl::trByCode, &Tfm1490::lb_todo_recnewClick);
  bts_todo_copy = tile(u"bts_todo_copy", 34, u"Copy", vcl::trByCode, &Tfm1490::bts_todo_copyxClick);
  bts_todo_mod = tile(u"bts_todo_mod", 68, u"Modify", vcl::trByCode, &Tfm1490::lb_todo_recmodClick);
  bts_todo_del = tile(u"bts_todo_del", 102, u"Delete", vcl::trByCode, &Tfm1490::lb_todo_recdelClick);
  bts_todo_report = tile(u"bts_todo_report", 136, u"Report", vcl::trByCode, &Tfm1490::lb_todo_reportClick);
  bts_todo_mail = tile(u"bts_todo_mail", 170, u"Mail", vcl::trByCode, &Tfm1490::bts_todo_mailxClick);
  bt_export = tile(u"bt_export", 204, u"Calendar file", vcl::trByCode, &Tfm1490::bt_exportxClick);
  bt_memobigsmall = tile(u"bt_memobigsmall", 238, u"Memo", vcl::trTranslated, &Tfm1490::bt_memobigsmallxClick);
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 68, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  // Close is both the default and the cancel tile, so no default key starts a change to the
  // record.
  bt_close->SetDefault(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };

  // Hidden buttons on the tiles' handlers. The handlers that open a record form look at the tile's
  // state, not at the button's.
  bts_todo_newx = button(u"bts_todo_newx", u"", vcl::trByCode, &Tfm1490::lb_todo_recnewClick);
  bts_todo_copyx = button(u"bts_todo_copyx", u"", vcl::trByCode, &Tfm1490::bts_todo_copyxClick);
  bts_todo_modx = button(u"bts_todo_modx", u"", vcl::trByCode, &Tfm1490::lb_todo_recmodClick);
  bts_todo_delx = button(u"bts_todo_delx", u"", vcl::trByCode, &Tfm1490::lb_todo_recdelClick);
  bts_todo_reportx = button(u"bts_todo_reportx", u"", vcl::trByCode, &Tfm1490::lb_todo_reportClick);
  bts_todo_mailx = button(u"bts_todo_mailx", u"", vcl::trByCode, &Tfm1490::bts_todo_mailxClick);
  bt_exportx = button(u"bt_exportx", u"&VCal / Ical", vcl::trFixed, &Tfm1490::bt_exportxClick);
  bt_closex = button(u"bt_closex", u"&Close", vcl::trFixed, &Tfm1490::bt_closexClick);

  // Lies just under the fields. Four places of 44 make 176 wide; button i starts at 2 + 44 * i and
  // is 40 wide, so the last runs from 134 to 174 and leaves 2 at the edge.
  pn_nav = Make<vcl::TPanel>(
      u"pn_nav", pn_004,
      {.Bounds = {kTodoFieldLeft, kTodoFieldHeight, 4 * 44, 32}, .Caption = u"", .TextRole = vcl::trFixed});
  const auto nav = [&](const char16_t* name, int32_t i, const char16_t* caption, THandler handler) {
    vcl::TButton* b = Make<vcl::TButton>(
        name, pn_nav, {.Bounds = {2 + 44 * i, 2, 40, 28}, .Caption = caption, .TextRole = vcl::trFixed});
    b->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return b;
  };
  bt_nav_leftmax = nav(u"bt_nav_leftmax", 0, u"|<", &Tfm1490::bt_nav_leftmaxClick);
  bt_nav_leftone = nav(u"bt_nav_leftone", 1, u"<", &Tfm1490::bt_nav_leftoneClick);
  bt_nav_rightone = nav(u"bt_nav_rightone", 2, u">", &Tfm1490::bt_nav_rightoneClick);
  bt_nav_rightmax = nav(u"bt_nav_rightmax", 3, u">|", &Tfm1490::bt_nav_rightmaxClick);

  lb_todo_recnew = Carrier(u"lb_todo_recnew", this, u"", vcl::trByCode);
  lb_todo_recmod = Carrier(u"lb_todo_recmod", this, u"", vcl::trByCode);
  lb_todo_recdel = Carrier(u"lb_todo_recdel", this, u"", vcl::trByCode);
  lb_todo_report = Carrier(u"lb_todo_report", this, u"", vcl::trByCode);
  lb_bigsmallhint = Carrier(u"lb_bigsmallhint", this, u"A larger or smaller memo", vcl::trTranslated);
  pn_todo_recview =
      Make<vcl::TPanel>(u"pn_todo_recview", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void Tfm1490::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1490, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_todo") + u" - " + MainCaption(*w, u"mm_todo_deta_view"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  // Carried over by the panel's view command; else the menu's own.
  const std::tuple<pack::TMetroTile*, vcl::TLabel*, const char16_t*> carried[] = {
      {bts_todo_new, lb_todo_recnew, u"mm_todo_deta_new"},
      {bts_todo_mod, lb_todo_recmod, u"mm_todo_deta_mod"},
      {bts_todo_del, lb_todo_recdel, u"mm_todo_deta_del"}};
  // Caption and hint fall back separately: a label with a caption but no hint keeps the caption
  // and takes the menu's hint.
  for (const auto& [t, l, menu] : carried) {
    t->SetCaption(l->Caption().empty() ? MainCaption(*w, menu) : l->Caption());
    t->SetHint(l->Hint().empty() ? ops::Hint(w->Named(menu)) : l->Hint());
  }
  bts_todo_copy->SetCaption(MainCaption(*w, u"bts_comp_copy"));
  bts_todo_copy->SetHint(ops::Hint(w->Named(u"bts_comp_copy")));
  bts_todo_report->SetCaption(MainCaption(*w, u"tb_report"));
  bts_todo_report->SetHint(lb_todo_report->Hint());
  bts_todo_mail->SetCaption(MainCaption(*w, u"mm_docs_deta_mail"));
  bt_export->SetCaption(MainCaption(*w, u"lb_vcal_out"));
  bt_export->SetHint(ops::Hint(w->Named(u"mm_plan_deta_export")));
  bt_memobigsmall->SetHint(lb_bigsmallhint->Caption());
  // The flag is read at each show, so the same form object can serve a search hit and then a
  // normal view.
  const bool changes = !w->vgb_view_only;
  for (pack::TMetroTile* t : {bts_todo_new, bts_todo_copy, bts_todo_mod, bts_todo_del}) t->SetEnabled(changes);
  for (vcl::TButton* b : {bts_todo_newx, bts_todo_copyx, bts_todo_modx, bts_todo_delx}) b->SetEnabled(changes);
  // The report chooser is still to come.
  bts_todo_report->SetEnabled(false);
  bts_todo_reportx->SetEnabled(false);
  ClearFields();
  LoadMasterData();
}

void Tfm1490::ClearFields() {
  ClearTodoView(View);
}

void Tfm1490::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9400) return;
  TBusyState busy(*w);
  // An enlarged memo hides the fields, so it goes down before another item is shown.
  ShowHideMemo(u"DOWN");
  Repaint();
  FRecord = LoadTodoRecord(*dm9400, dm9600, TodoCurrentId());
  // Comes before the record check because the list may have moved even if the record was not
  // found.
  NavigateButtons();
  if (FRecord) ShowTodoView(*w, *this, 1490, View, *FRecord);
  // Export needs both a record and its alert; mail needs the record alone.
  const bool alert = FRecord && FRecord->Alert;
  bt_export->SetEnabled(alert);
  bt_exportx->SetEnabled(alert);
  bts_todo_mail->SetEnabled(FRecord.has_value());
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(u"pn_todo_recview", 1490, 10, this, pn_todo_recview) + u" " +
                           (FRecord ? FRecord->Reference : u"") + u")");
}

void Tfm1490::NavigateButtons() {
  TMainWindowServices* w = MainWindowServices();
  dve::TDVEQuery* list = dm9400 ? dm9400->quhv_todo_data_recs : nullptr;
  // A missing, closed or empty list counts as standing at both ends, which turns all four buttons
  // off. RecNo is then not read, as || stops early. At row 1 of 3 only the left pair is off, at
  // row 3 only the right pair; with a single row both are.
  const bool rows = list && list->Active() && !list->IsEmpty();
  const bool atStart = !rows || list->RecNo() <= 1;
  const bool atEnd = !rows || list->RecNo() >= list->RecordCount();
  for (vcl::TButton* b : {bt_nav_leftmax, bt_nav_leftone}) b->SetEnabled(!atStart);
  for (vcl::TButton* b : {bt_nav_rightone, bt_nav_rightmax}) b->SetEnabled(!atEnd);
  if (!w) return;
  for (const char16_t* name : {u"bt_nav_leftmax_todo", u"bt_nav_leftone_todo"})
    ops::SetEnabled(w->FindComponent(name), !atStart);
  for (const char16_t* name : {u"bt_nav_rightone_todo", u"bt_nav_rightmax_todo"})
    ops::SetEnabled(w->FindComponent(name), !atEnd);
}

void Tfm1490::ShowHideMemo(const std::u16string& vps_type) {
  TodoViewMemo(View, vps_type);
}

void Tfm1490::Step(const std::function<void(platform::TDataSet&)>& move) {
  // A closed list is not moved, yet the load below still runs. Next on the last row stays there,
  // so the same item is loaded again.
  if (dve::TDVEQuery* list = dm9400 ? dm9400->quhv_todo_data_recs : nullptr; list && list->Active()) move(*list);
  LoadMasterData();
}

void Tfm1490::bt_nav_leftmaxClick(platform::TObject*) {
  Step([](platform::TDataSet& s) { s.First(); });
}

void Tfm1490::bt_nav_leftoneClick(platform::TObject*) {
  Step([](platform::TDataSet& s) { s.Prior(); });
}

void Tfm1490::bt_nav_rightoneClick(platform::TObject*) {
  Step([](platform::TDataSet& s) { s.Next(); });
}

void Tfm1490::bt_nav_rightmaxClick(platform::TObject*) {
  Step([](platform::TDataSet& s) { s.Last(); });
}

// Hands over to another form: this one hides first so that two dialogs do not stand together,
// ShowModal holds here until the other is closed, and then this one closes as well. It closes even
// when no form of that name is found.
void Tfm1490::RunForm(std::u16string_view name, const char16_t* action) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  ShowHideMemo(u"DOWN");
  Hide();
  if (vcl::TForm* form = w->FindForm(name)) {
    form->SetCaption(w->vgs_progname);
    w->SetDovraMetroFormPos(form);
    // Set before ShowModal, because the other form reads it while opening. A null action leaves
    // the former value.
    if (action) w->vgs_action = action;
    // A form already on screen cannot be shown modally, so it is left as it is.
    if (!form->Visible()) form->ShowModal();
  }
  SetModalResult(0);
  Close();
}

void Tfm1490::lb_todo_recnewClick(platform::TObject*) {
  // The tile's state is asked here too, so the hidden button follows the same rule when record
  // changes are off.
  if (bts_todo_new->Enabled()) RunForm(u"fm1410", u"todonew");
}

void Tfm1490::bts_todo_copyxClick(platform::TObject*) {
  // Same form as New; only the action text tells it to start from the list's current item.
  if (bts_todo_copy->Enabled()) RunForm(u"fm1410", u"todocopy");
}

void Tfm1490::lb_todo_recmodClick(platform::TObject*) {
  if (bts_todo_mod->Enabled()) RunForm(u"fm1420", nullptr);
}

void Tfm1490::lb_todo_recdelClick(platform::TObject*) {
  if (bts_todo_del->Enabled()) RunForm(u"fm1450", nullptr);
}

void Tfm1490::lb_todo_reportClick(platform::TObject*) {
  // The report chooser fm8400 is still to come; its tile stays disabled.
}

void Tfm1490::bts_todo_mailxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  ShowHideMemo(u"DOWN");
  if (!w || !FRecord) return;
  TBusyState busy(*w);
  // The texts as the view shows them, the "&" no longer doubled.
  if (TodoLinks().Open) TodoLinks().Open(TodoMailTarget(FRecord->Desc, View.re_memo->Text()));
}

void Tfm1490::bt_exportxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  ShowHideMemo(u"DOWN");
  if (!w || !FRecord || !bt_export->Enabled()) return;
  TodoCalendarExport(*w, *FRecord, TodoLinks().Open);
}

void Tfm1490::bt_closexClick(platform::TObject*) {
  // A nonzero result ends the modal loop; no Close call is needed.
  SetModalResult(1);
}

void Tfm1490::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1490::bt_memobigsmallxClick(platform::TObject*) {
  // The next size is worked out from the present height, with no flag kept. A low memo gives UP,
  // which the tests find 240 high, and only then does the focus move into it.
  const std::u16string to = TodoMemoToggle(View.re_memo->Height());
  ShowHideMemo(to);
  if (to == u"UP") View.re_memo->SetFocus();
}

void Tfm1490::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // Each key asks its tile's state first, so a tile that is off takes its key with it. Escape has
  // no such test.
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1490");
  else if (key == kPlanKeyInsert && bts_todo_new->Enabled())
    lb_todo_recnewClick(this);
  else if (key == kPlanKeyF2 && bts_todo_mod->Enabled())
    lb_todo_recmodClick(this);
  else if (key == kPlanKeyDelete && bts_todo_del->Enabled())
    lb_todo_recdelClick(this);
  else if (key == kPlanKeyF5 && bts_todo_report->Enabled())
    lb_todo_reportClick(this);
  else if (key == kTodoKeyEscape)
    SetModalResult(1);
}

void Tfm1490::FormCloseQuery(platform::TObject*, bool& canClose) {
  ShowHideMemo(u"DOWN");
  canClose = true;
  if (dm9400) dm9400->quhv_todo_hist_full->Close();
}

}  // namespace dovra
