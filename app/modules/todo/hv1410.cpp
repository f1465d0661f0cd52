#include "app/modules/todo/hv1410.h"

#include <cmath>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1410", .Make = vcl::MakeForm<Tfm1410>});

}  // namespace

Tfm1410::Tfm1410(platform::TComponent* owner) : TTodoEntryForm(owner, u"fm1410", 1410) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  lb_hvco_info2 = vcl::Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                         {.Bounds = {lb_hvco_info->Left(), lb_hvco_info->Top() + 18, 500, 16},
                                          .AutoSize = false,
                                          .Transparent = true,
                                          .Caption = u"",
                                          .TextRole = vcl::trByCode});
  lb_hvco_info2->Font().Assign(lb_hvco_info->Font());
}

void Tfm1410::FormShow(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TTodoEntryForm::FormShow(sender);
  LoadMasterData();
  // The copy comes last because LoadMasterData blanks the same fields and would wipe it.
  if (w->vgs_action == u"todocopy") LoadCopyInfo();
}

std::u16string Tfm1410::StateText(bool changed) {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->proc_search_one_multi_text(u"pn_todo_recnew", 1410, changed ? 11 : 10, this, pn_state) : u"";
}

void Tfm1410::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TBusyState busy(*w);
  FLoading = true;
  {
    platform::TScopeExit loaded([&] { FLoading = false; });
    ed_desc->SetText(u"");
    ed_info->SetText(u"");
    re_memo->Clear();
    lb_hvco_info2->SetCaption(u"");
    FillYesNo(*cx_alertyesno, u"cx_alertyesno");
    ShowHideMemo(u"DOWN");
    dt1->FillMonths(*w);
    // The whole part of the clock value is the day, so 45000.75 is shown as 45000, without its
    // time.
    dt1->Show(std::floor(platform::Clock().Now()));
    SetDateEnabled(true);
    cx_type->SetText(u"");
    cx_owner->SetText(u"");
    FillLists(true);
  }
  Repaint();
  Loaded();
}

void Tfm1410::LoadCopyInfo() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9400) return;
  TBusyState busy(*w);
  // The calendar module is passed as nullptr, since a copy takes today's date and not the item's
  // own. Without a record the form stays the empty item that LoadMasterData left.
  const std::optional<TTodoRecord> r = LoadTodoRecord(*dm9400, nullptr, TodoCurrentId());
  if (!r) return;
  FLoading = true;
  {
    platform::TScopeExit loaded([&] { FLoading = false; });
    FillLists(false);
    cx_type->SetText(r->Type);
    ed_desc->SetText(r->Desc);
    cx_owner->SetText(r->Owner);
    ed_info->SetText(r->Info);
    cx_alertyesno->SetItemIndex(r->Alert ? 0 : 1);
    dt1->Show(std::floor(platform::Clock().Now()));
    // LoadMasterData enabled the date, so a copy with its alert off has to disable it here.
    SetDateEnabled(r->Alert);
  }
  // The reference column's title of the list, else the view's word.
  std::u16string title = TodoText(*w, u"lb_ref", 1490, 0);
  // For reference 15 and description Call bank the caption ends in "15 (Call bank)".
  lb_hvco_info2->SetCaption(MainCaption(*w, u"lb_comp_copy_text") + u" " + title + u" " + r->Reference + u" (" +
                            r->Desc + u")");
  Loaded();
}

bool Tfm1410::proc_SaveEntries() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9400 || !dm9600) return false;
  if (w->Hvco_Click(TodoMessage(*w, u"[M141002]"), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    if (Visible()) ed_desc->SetFocus();
    return false;
  }
  // Declared outside the block because the closing message needs the reference after
  // LoadMasterData has emptied the form.
  TSavedTodo saved;
  {
    TBusyState busy(*w);
    Repaint();
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    // The texts as stored, shown back.
    FLoading = true;
    {
      platform::TScopeExit loaded([&] { FLoading = false; });
      for (vcl::TComboBox* c : {cx_type, cx_owner}) c->SetText(StoredText(c->Text()));
      for (vcl::TEdit* e : {ed_desc, ed_info}) e->SetText(StoredText(e->Text()));
    }
    saved = TodoSaveNew(*dm9400, *dm9600, Entry(), {.Now = platform::Clock().Now(), .SignalDays = TodoSignalDays()});
    // The rerun must come before the locate, as the rows fetched earlier do not hold the new item.
    if (TodoLinks().proc_todo_data_exec_query) TodoLinks().proc_todo_data_exec_query();
    TodoLocate(u"Reference", platform::Variant(saved.Reference));
    LoadMasterData();
    Hide();
  }
  // The block above has ended, so vgb_busy is false again while this message waits for an answer.
  w->Hvco_Click(TodoMessage(*w, u"[M141003]") + u" " + saved.Reference + u".", vcl::mtInformation, vcl::mbOK,
                vcl::mrOk);
  Close();
  return true;
}

}  // namespace dovra
