/*
 * Shows the selected document or password entry and deletes it once the user confirms. The
 * constructor builds the controls; each show clears the view and loads the current row into
 * FRecord, and the delete works from that record, so without a successful load it does nothing.
 * After a delete the panel's list is run again and the form closes. The window's vgs_docsmode
 * chooses the captions, the layout and the kind of record loaded.
 */
#include "app/modules/documents/hv1350.h"

#include "app/modules/calendar/hv9600.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1350", .Make = vcl::MakeForm<Tfm1350>});

constexpr uint16_t kKeyF1 = 0x70;

// The grid's labels as designed, in English; the texts replace them.
void DesignLabels(TDocsRecordView& view) {
  const std::pair<const char16_t*, const char16_t*> captions[] = {
      {u"lb_docdesc", u"Description"},
      {u"lb_ref", u"Reference"},
      {u"lb_regdate", u"Registered"},
      {u"lb_doctype", u"Document type"},
      {u"lb_catg", u"Category"},
      {u"lb_docdate", u"Document date"},
      {u"lb_owner", u"Owner"},
      {u"lb_docref", u"Document number"},
      {u"lb_alertyn", u"Alert"},
      {u"lb_alertdate", u"Alert date"},
      {u"lb_website", u"Web site"},
      {u"lb_docfile", u"Document file"},
      {u"lb_info", u"Information"},
      {u"lb_instname", u"Institution"},
      {u"lb_contact", u"Contact"},
      {u"lb_tel1", u"Telephone"},
      {u"lb_address1", u"Address"},
      {u"lb_address2", u"Address (continued)"},
      {u"lb_fax", u"Fax"},
      {u"lb_zip", u"Postal code"},
      {u"lb_city", u"City"},
      {u"lb_state", u"State"},
      {u"lb_country", u"Country"},
      {u"lb_email", u"E-mail"},
      {u"lb_loginname", u"Login name"},
      {u"lb_loginpassword", u"Password"},
  };
  // A name the view has no label for is passed over, so the table may list more than the view
  // holds.
  for (const auto& [name, caption] : captions)
    if (vcl::TLabel* l = view.Label(name)) l->SetCaption(caption);
}

}  // namespace

// The order matters: the view is built inside the dialog's pn_004, the labels need the view, and
// docspass_settings moves tiles that have to exist by then.
Tfm1350::Tfm1350(platform::TComponent* owner) : TMetroForm(owner, u"fm1350") {
  using vcl::Make;
  Apply({.ClientWidth = 845,
         .ClientHeight = 495,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery =
             [](platform::TObject*, bool& canClose) {
               // Closing is never refused; the event serves to close the history query, if the
               // data module is still there.
               canClose = true;
               if (dm9300) dm9300->quhv_docs_hist_full->Close();
             }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  Dialog = MakeDocsDialog(this);
  View.emplace(Dialog.Frame.pn_004, true);
  DesignLabels(*View);
  bt_delete = MakeDocsTile(u"bt_delete", Dialog.Panel3, 2, u"Delete", vcl::trTranslated);
  bt_delete->SetTag(699);
  // Default ties Enter to the delete, which still asks first, and Cancel on bt_close ties Esc to
  // closing.
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_question = MakeDocsTile(u"bt_question", Dialog.Panel3, 332, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDocsTile(u"bt_close", Dialog.Panel3, 358, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_deletex =
      Make<vcl::TButton>(u"bt_deletex", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Delete", .Visible = false});
  bt_deletex->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Close", .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // Stays hidden: LoadMasterData passes it along when it looks up the header text.
  pn_docs_recdel =
      Make<vcl::TPanel>(u"pn_docs_recdel", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  docspass_settings(nullptr);
}

// Without a main window, or with another value in vgs_docsmode, the form takes the document mode.
std::u16string Tfm1350::Mode() const {
  TMainWindowServices* w = MainWindowServices();
  return w && w->vgs_docsmode == kPasswordMode ? kPasswordMode : kDocumentMode;
}

void Tfm1350::docspass_settings(platform::TObject*) {
  const std::u16string mode = Mode();
  Dialog.Size(*this, mode);
  View->Place(mode);
  // The help tile sits 26 above the close tile: 172 and 198 for passwords, 332 and 358 for
  // documents, the latter being the tops given in the constructor.
  const int32_t close = mode == kPasswordMode ? 198 : 358;
  bt_close->SetTop(close);
  bt_question->SetTop(close - 26);
}

void Tfm1350::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Runs before the captions below are set, so that those, which depend on the mode, have the last
  // word.
  w->proc_search_all_multi_text(1350, 0, this);
  StyleDocsDialog(*w, *this, Dialog);
  const bool password = Mode() == kPasswordMode;
  Dialog.Header.lb_hvco_progname->SetCaption(DocsMainCaption(*w, password ? u"lb_view_pass_HM" : u"mm_view_docs") +
                                             u" - " + DocsMainCaption(*w, u"mm_docs_deta_del"));
  bt_question->SetCaption(DocsMainCaption(*w, u"asp_10015b") + u" (F1)");
  bt_delete->SetHint(ops::Hint(w->Named(u"bts_docs_del")));
  ClearFields();
  LoadMasterData();
}

// Dropping FRecord as well is what makes the delete refuse until a new load succeeds.
void Tfm1350::ClearFields() {
  View->Clear();
  FRecord.reset();
}

void Tfm1350::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9300) return;
  TBusyState busy(*w);
  Repaint();
  const std::optional<int32_t> id = DocsCurrentId(*dm9300);
  // No current row, or a load that finds nothing, leaves FRecord empty, and the view and header
  // are then not filled.
  FRecord = id ? DocsLoad(*dm9300, *id, Mode()) : std::nullopt;
  // The delete tile stays enabled without a record (its click refuses then):
  // the delete style's disabled look cannot be read on the frame.
  if (!FRecord) return;
  View->Show(*w, *this, 1350, *FRecord);
  Dialog.Header.lb_hvco_info->SetCaption(
      w->proc_search_one_multi_text(u"pn_docs_recdel", 1350, Mode() == kPasswordMode ? 20 : 10, this, pn_docs_recdel) +
      u" " + FRecord->Reference + u")");
}

void Tfm1350::bt_deletexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9300 || !dm9600 || !FRecord) return;
  if (w->Hvco_Click(u"[M135001] " + w->proc_search_one_multi_text(u"lb_msg1", 1350, 135001, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // A copy, so the closing message has its reference whatever happens to FRecord meanwhile.
  const TDocsRecord r = *FRecord;
  {
    // An error leaves the form open, the busy state and vgb_busy put back.
    TBusyState busy(*w);
    w->vgb_busy = true;
    // Made after the busy state, so it is undone first; both end before the closing message
    // appears.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    DocsDelete(*dm9300, *dm9600, r.Id);
    RerunDocsList(*w, *dm9300);
  }
  w->Hvco_Click(u"[M135002] " + w->proc_search_one_multi_text(u"lb_msg1", 1350, 135002, this, w->lb_msg1) + u" " +
                    r.Reference + u" " + w->proc_search_one_multi_text(u"lb_msg2", 1350, 135002, this, w->lb_msg2) +
                    u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

// KeyPreview brings F1 here whichever control has the focus. The key follows the help tile's
// enabled state and needs proc_help to be set.
void Tfm1350::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(Dialog.Header.lb_hvco_info->Caption(), u"fm1350");
}

void Tfm1350::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1350::bt_closexClick(platform::TObject*) {
  Close();
}

}  // namespace dovra
