/*
 * Shows one record and deletes it once the user answers Yes. FormShow clears the fields before
 * LoadDetailsData fills them through LoadRecord, and bt_deletexClick then works from FRecord and
 * FCoverPath, doing nothing while FRecord is empty. The panel and the play list hear of the
 * deletion through BookFormLinks, where a link that is not set is skipped.
 */
#include "app/modules/books/hv1150.h"

#include "app/modules/books/BookFormLinks.h"
#include "app/shell/ModuleList.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1150", .Make = vcl::MakeForm<Tfm1150>});

}  // namespace

Tfm1150::Tfm1150(platform::TComponent* owner) : TBookRecordForm(owner, u"fm1150", 1150) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; };
  bt_delete = MakeBookTile(u"bt_delete", Panel3, {0, 0, Panel3->Width(), 32}, u"Delete", vcl::trTranslated);
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
}

void Tfm1150::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  ShowFrame(u"_deta_del");
  bt_delete->SetHint(DialogMainHint(*w, u"bts_book_del"));
  ClearFields();
  LoadDetailsData();
}

void Tfm1150::LoadDetailsData() {
  TMainWindowServices* w = W();
  if (!w) return;
  Repaint();
  {
    // The inner block ends the busy state before the message about a missing cover waits for the
    // user.
    TBusyState busy(*w);
    LoadRecord();
  }
  if (FCoverMissing) w->Hvco_Click(DialogMessage(*w, 1150, 115090), vcl::mtError, vcl::mbOK, 99999);
}

void Tfm1150::bt_deletexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  const std::u16string m = Mode();
  // The shift picks the wording by mode: 115001 for a book, 115061 for a disc, 115071 for a film.
  const int32_t shift = m == u"disc" ? 60 : m == u"film" ? 70 : 0;
  if (w->Hvco_Click(DialogMessage(*w, 1150, 115001 + shift), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes)
    return;
  // A copy, so the reference and id used after the deletion do not depend on what the queries
  // below do to FRecord.
  const TBookRecord r = *FRecord;
  const TBookFormLinks& links = BookFormLinks();
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    // Resets vgb_busy even when the deletion or a query throws.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    BookDelete(*w, r.Id, FCoverPath);
    if (links.proc_book_label_exec_query) links.proc_book_label_exec_query(this);
    if (links.proc_book_data_exec_query) links.proc_book_data_exec_query(this);
  }
  Hide();
  w->Hvco_Click(DialogMessage(*w, 1150, 115002 + shift) + u" " + r.Reference + u" " +
                    w->TextByKey(u"lb_msg2", 1150, 115002) + u".",
                vcl::mtInformation, vcl::mbOK, 0);
  if (m == u"disc" && links.CheckIfDiscPlaying) links.CheckIfDiscPlaying(r.Id, u"DELETE");
  Close();
}

void Tfm1150::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1150");
}

}  // namespace dovra
