/*
 * Shows the current item of a collection and deletes it once the user has confirmed. FormShow
 * clears the fields and loads the record through the base form; the tile and its hidden twin both
 * lead to bt_deletexClick, which deletes, reruns the list, reports the reference and closes.
 * FRecord links the two halves: without it the delete handler does nothing.
 */
#include "app/modules/collections/hv1850.h"

#include "app/modules/collections/CompFormLinks.h"
#include "app/shell/ModuleList.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1850", .Make = vcl::MakeForm<Tfm1850>});

}  // namespace

Tfm1850::Tfm1850(platform::TComponent* owner) : TCompRecordForm(owner, u"fm1850", 1850) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnKeyDown = [this](platform::TObject*, uint16_t& key, vcl::TShiftState) { HelpKey(key); };
  bt_delete =
      MakeDialogTile(u"bt_delete", Panel3,
                     {.Bounds = {0, 0, Panel3->Width(), 32}, .Caption = u"Delete", .TextRole = vcl::trTranslated});
  // Enter works as a click on this tile; the question in the handler still comes before the
  // delete.
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_deletex =
      vcl::Make<vcl::TButton>(u"bt_deletex", this, {.Caption = u"&Delete", .TextRole = vcl::trFixed, .Visible = false});
  bt_deletex->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
}

void Tfm1850::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  ShowFrame(u"_deta_del");
  bt_delete->SetHint(DialogMainHint(*w, u"bts_comp_del"));
  ClearFields();
  LoadMasterData();
}

void Tfm1850::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (LoadRecord()) w->Hvco_Click(DialogMessage(*w, 1850, 185090), vcl::mtError, vcl::mbOK, 99999);
}

void Tfm1850::bt_deletexClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord) return;
  if (w->Hvco_Click(DialogMessage(*w, 1850, 185001), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // Copied now, because FRecord is reset below and the closing message still needs the reference.
  const std::u16string reference = FRecord->Reference;
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    CompDelete(*w, FRecord->Id, FPicturePath);
    // Dropped right after the delete, so another call of this handler stops at its first test.
    FRecord.reset();
    // The list is reached through a link that may not be set; then it is simply not rerun.
    if (const TCompFormLinks& links = CompFormLinks(); links.proc_comp_data_exec_query)
      links.proc_comp_data_exec_query(sender);
  }
  w->Hvco_Click(
      DialogMessage(*w, 1850, 185002) + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1850, 185002) + u".",
      vcl::mtInformation, vcl::mbOK, 0);
  Close();
}

}  // namespace dovra
