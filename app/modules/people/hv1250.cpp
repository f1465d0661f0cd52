/*
 * Shows a person's record and deletes it after a confirmation. Showing the form loads the record
 * into FRecord, and the delete tile takes the ID from there, refreshes the contacts list and
 * reports the deleted reference.
 */
#include "app/modules/people/hv1250.h"

#include "app/modules/people/PeoplePhotos.h"
#include "app/modules/people/PeopleSave.h"
#include "app/shell/ModuleList.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

Tfm1250::Tfm1250(platform::TComponent* owner) : TPersonRecordForm(owner, u"fm1250", 1250) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  bt_delete = MakeBookTile(u"bt_delete", Panel3, {0, 0, Panel3->Width(), 32}, u"Delete", vcl::trTranslated);
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
}

void Tfm1250::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  ShowFrame(u"mm_peop_deta_del");
  bt_delete->SetHint(DialogMainHint(*w, u"bts_peop_del"));
  LoadMasterData();
}

void Tfm1250::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w) return;
  {
    TBusyState busy(*w);
    LoadRecord();
  }
  // Asked outside the block above, so the busy state has ended before the message waits for the
  // user.
  if (FPhotoMissing) w->Hvco_Click(DialogMessage(*w, 1250, 125090), vcl::mtError, vcl::mbOK, 99999);
}

void Tfm1250::bt_deletexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200 || !dm9600 || !FRecord) return;
  if (w->Hvco_Click(DialogMessage(*w, 1250, 125001), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  std::u16string reference;
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    // Clears the flag on every way out of the block, also when the delete throws.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    Repaint();
    // The photo's removal is handed in as a callback; the returned reference is kept for the
    // closing message, as the record is gone by then.
    reference =
        PeopleDelete(*dm9200, *dm9600, FRecord->Id, [w](const std::u16string& name) { RemovePersonPhoto(*w, name); });
    if (w->proc_peop_data_exec_query) w->proc_peop_data_exec_query(w);
  }
  Hide();
  w->Hvco_Click(
      DialogMessage(*w, 1250, 125002) + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1250, 125002) + u".",
      vcl::mtInformation, vcl::mbOK, 0);
  Close();
}

}  // namespace dovra
