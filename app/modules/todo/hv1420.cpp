/*
 * Edits a stored to-do item and writes it back. Showing the form clears it, then loads the list's
 * current item and keeps its id in FId, which the save uses to address the record. An item set to
 * done loses its alert, and its alert and date fields are disabled, both on load and when the open
 * choice changes. After a save the list is rerun and moved back to the same id before the form
 * closes.
 */
#include "app/modules/todo/hv1420.h"

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoListRules.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1420", .Make = vcl::MakeForm<Tfm1420>});

const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

}  // namespace

Tfm1420::Tfm1420(platform::TComponent* owner) : TTodoEntryForm(owner, u"fm1420", 1420) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  vcl::TWinControl* area = pn_004;
  // full is the width right of the label column less a margin of 8. With FieldWidth 500 and x 110
  // it is 382, so pn_registered starts at 306, is 186 wide and ends at 492.
  const int32_t x = kTodoFieldLeft, full = FDialog.FieldWidth - x - 8;
  lb_ref = MakePlanLabel(u"lb_ref", area, 8, TodoRowTop(0), 96);
  pn_reference = MakePlanField(u"pn_reference", area, x, TodoRowTop(0), 90);
  lb_regdate = MakePlanLabel(u"lb_regdate", area, x + 96, TodoRowTop(0), 96);
  pn_registered = MakePlanField(u"pn_registered", area, x + 196, TodoRowTop(0), full - 196);
  lb_openyesno = MakePlanLabel(u"lb_openyesno", area, 8, TodoRowTop(6), 96);
  cx_openyesno = vcl::Make<vcl::TComboBox>(
      u"cx_openyesno", area,
      {.Bounds = {x, TodoRowTop(6), 60, 21}, .Style = vcl::csDropDownList, .Font = kField, .TabOrder = 11});
  cx_openyesno->OnChange = [this](platform::TObject* s) { cx_openyesnoChange(s); };
  lb_orgdate = MakePlanLabel(u"lb_orgdate", area, x + 66, TodoRowTop(6), 62);
  pn_orgdate = MakePlanField(u"pn_orgdate", area, x + 130, TodoRowTop(6), full - 130);
  bts_todo_mail = MakePlanTile(u"bts_todo_mail", Panel3, 108, u"Mail", vcl::trByCode);
  bts_todo_mail->OnClick = [this](platform::TObject* s) { bts_todo_mailxClick(s); };
  bts_todo_mailx =
      vcl::Make<vcl::TButton>(u"bts_todo_mailx", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  bts_todo_mailx->OnClick = [this](platform::TObject* s) { bts_todo_mailxClick(s); };
}

void Tfm1420::FormShow(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TTodoEntryForm::FormShow(sender);
  bts_todo_mail->SetCaption(MainCaption(*w, u"mm_docs_deta_mail"));
  bts_todo_mailx->SetCaption(bts_todo_mail->Caption());
  // The hint is borrowed from the view form, and stays as it was when that form is not found.
  if (vcl::TForm* view = w->FindForm(u"fm1490"))
    bts_todo_mail->SetHint(ops::Hint(view->FindComponent(u"bts_todo_mail")));
  // Clearing first matters because LoadMasterData can return early or find no record, and the
  // previous item's values would then still be on show.
  ClearFields();
  LoadMasterData();
}

void Tfm1420::ClearFields() {
  FLoading = true;
  platform::TScopeExit loaded([&] { FLoading = false; });
  for (vcl::TLabel* p : {pn_reference, pn_registered, pn_orgdate}) p->SetCaption(u"");
  for (vcl::TEdit* e : {ed_desc, ed_info}) e->SetText(u"");
  for (vcl::TComboBox* c : {cx_type, cx_owner}) c->SetText(u"");
  cx_alertyesno->Items().Clear();
  cx_openyesno->Items().Clear();
  // A fixed date that stands until LoadMasterData shows the record's alert date.
  dt1->Show(platform::EncodeDate(1900, 1, 1));
  lb_hvco_info->SetCaption(u"");
}

// The loaded text already carries the reference, so a change only appends text 11 to it and
// nothing is read from the record again.
std::u16string Tfm1420::StateText(bool changed) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return {};
  if (!changed) return FLoadedState;
  return FLoadedState + w->proc_search_one_multi_text(u"pn_todo_recmod", 1420, 11, this, pn_state);
}

std::vector<vcl::TControl*> Tfm1420::Covered() {
  std::vector<vcl::TControl*> c = TTodoEntryForm::Covered();
  // The list's type is spelled out because labels and combo boxes are mixed, and the loop could
  // not deduce one common pointer type.
  for (vcl::TControl* more : std::initializer_list<vcl::TControl*>{lb_ref, pn_reference, lb_regdate, pn_registered,
                                                                   lb_openyesno, cx_openyesno})
    c.push_back(more);
  return c;
}

void Tfm1420::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9400) return;
  TBusyState busy(*w);
  // Taken once per load, so the save writes to the item that was loaded even if the list's current
  // row has moved since.
  FId = TodoCurrentId();
  FLoading = true;
  {
    platform::TScopeExit loaded([&] { FLoading = false; });
    FillYesNo(*cx_alertyesno, u"cx_alertyesno");
    FillYesNo(*cx_openyesno, u"cx_openyesno");
    ShowHideMemo(u"DOWN");
    Repaint();
    const std::optional<TTodoRecord> r = LoadTodoRecord(*dm9400, dm9600, FId);
    dt1->FillMonths(*w);
    FillLists(false);
    if (r) {
      pn_reference->SetCaption(r->Reference);
      pn_registered->SetCaption(w->proc_show_registered_date(r->Registered));
      cx_type->SetText(r->Type);
      ed_desc->SetText(r->Desc);
      cx_owner->SetText(r->Owner);
      ed_info->SetText(r->Info);
      re_memo->SetText(r->Memo);
      cx_alertyesno->SetItemIndex(r->Alert ? 0 : 1);
      cx_openyesno->SetItemIndex(r->Open ? 0 : 1);
      dt1->Show(r->AlertDate);
      // Original is optional. Without it both the label and the field are hidden, and the caption
      // is emptied so that no earlier date remains.
      lb_orgdate->SetVisible(r->Original.has_value());
      pn_orgdate->SetVisible(r->Original.has_value());
      pn_orgdate->SetCaption(r->Original ? w->proc_global_datecaption(*r->Original) : u"");
      // A done item has no alert.
      if (!r->Open) cx_alertyesno->SetItemIndex(1);
      cx_alertyesno->SetEnabled(r->Open);
      // The date needs an open item with its alert on. For a done item stored with an alert, the
      // choice is first set to index 0, then to 1, and both the choice and the date end up
      // disabled.
      SetDateEnabled(r->Open && r->Alert);
    }
    // The text ends in the reference and a closing bracket, " 15)" for reference 15. It is built
    // inside the loading block so that FLoadedState is current when Loaded runs.
    FLoadedState = w->proc_search_one_multi_text(u"pn_todo_recmod", 1420, 10, this, pn_state) + u" " +
                   (r ? r->Reference : u"") + u")";
  }
  Loaded();
}

// Going to done sets the alert to no before the date is updated. Going back to open enables the
// alert choice again but leaves it at no, as the earlier choice is not kept.
void Tfm1420::cx_openyesnoChange(platform::TObject*) {
  const bool open = OpenChosen();
  if (!open) cx_alertyesno->SetItemIndex(1);
  cx_alertyesno->SetEnabled(open);
  SetDateEnabled(open && AlertChosen());
  MarkChanged();
}

bool Tfm1420::proc_SaveEntries() {
  TMainWindowServices* w = MainWindowServices();
  // An id of 0 means that no item was loaded, so there is nothing to write to.
  if (!w || !dm9400 || !dm9600 || FId == 0) return false;
  if (w->Hvco_Click(TodoMessage(*w, u"[M142002]"), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return false;
  std::u16string reference;
  {
    TBusyState busy(*w);
    Repaint();
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    FLoading = true;
    {
      platform::TScopeExit loaded([&] { FLoading = false; });
      // The texts are put into their stored form before Entry() is called, so the fields show what
      // is saved.
      for (vcl::TComboBox* c : {cx_type, cx_owner}) c->SetText(StoredText(c->Text()));
      for (vcl::TEdit* e : {ed_desc, ed_info}) e->SetText(StoredText(e->Text()));
    }
    TTodoEntry entry = Entry();
    // The open choice belongs to this form and not to the base form, so it is added to the entry
    // here.
    entry.Open = OpenChosen();
    reference =
        TodoSaveModify(*dm9400, *dm9600, FId, entry, {.Now = platform::Clock().Now(), .SignalDays = TodoSignalDays()});
    if (TodoLinks().proc_todo_data_exec_query) TodoLinks().proc_todo_data_exec_query();
    TodoLocate(u"ID", platform::Variant(FId));
    // Reached only when the save and the rerun did not throw; otherwise the form still counts as
    // changed.
    FDirty = false;
  }
  w->Hvco_Click(TodoMessage(*w, u"[M142003]") + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1420, 142003) + u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
  return true;
}

void Tfm1420::bts_todo_mailxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  ShowHideMemo(u"DOWN");
  if (!w) return;
  w->proc_status(1, u"R");
  // The status goes back to 0 and "G" on leaving, also when opening the mail throws.
  platform::TScopeExit ready([&] { w->proc_status(0, u"G"); });
  // The mail is made from the texts now in the form, so edits not yet saved are included.
  if (TodoLinks().Open) TodoLinks().Open(TodoMailTarget(ed_desc->Text(), re_memo->Text()));
}

}  // namespace dovra
