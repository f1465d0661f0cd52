/*
 * Shows one selected document or password entry in a read-only grid and offers commands on it. The
 * constructor builds the controls once, docspass_settings places them for the current mode, and
 * FormShow fetches the texts, clears the old values and calls LoadMasterData. That method loads
 * the current row of dm9300's list into FRecord and enables the tiles; Navigate moves the list and
 * runs it again. The record commands work from FRecord and do nothing while it is empty, though
 * New needs none. FRevealed tells whether the login code is in clear; a load, a clear, a close and
 * a hand-over to another form reset it.
 */
#include "app/modules/documents/hv1390.h"

#include "app/modules/documents/DocsCalendarFile.h"
#include "app/modules/documents/DocsEntryForm.h"
#include "app/modules/documents/hv1350.h"
#include "app/modules/people/PeopleAddresses.h"
#include "app/shell/ModuleList.h"
#include "app/shell/Theme.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// Nothing reads this constant: it exists so that its initialiser registers the form during static
// initialisation.
const bool registered = vcl::RegisterForm({.Name = u"fm1390", .Make = vcl::MakeForm<Tfm1390>});

// Windows virtual key codes, compared with the key that FormKeyDown receives.
constexpr uint16_t kKeyF1 = 0x70;
constexpr uint16_t kKeyDelete = 0x2E;
constexpr uint16_t kKeyInsert = 0x2D;
constexpr uint16_t kKeyF2 = 0x71;

// Cuts every character up to and including the space at both ends, so tabs and line breaks go too,
// while blanks inside stay: "  a b " has b = 2 and e = 5 and gives "a b". In a blank text b
// reaches the end, the second loop stops at once and the result is empty.
std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Without a line break find_first_of gives npos and substr takes the whole text. "bob\r\nx" gives
// "bob"; a text that begins with a line break gives an empty one.
std::u16string FirstLine(const std::u16string& s) {
  return Trimmed(s.substr(0, s.find_first_of(u"\r\n")));
}

// Makes the tile at 0, 0 with only its size settled. docspass_settings gives the place, because it
// differs between the two modes.
pack::TMetroTile* SmallTile(const char16_t* name, vcl::TWinControl* parent, const char16_t* caption) {
  return MakeDialogTile(name, parent, {.Bounds = {0, 0, 30, 21}, .Caption = caption, .TextRole = vcl::trFixed});
}

}  // namespace

// The order counts: the dialog first, then the view inside its grid panel, then the tiles, and the
// layout last of them all.
Tfm1390::Tfm1390(platform::TComponent* owner) : TMetroForm(owner, u"fm1390") {
  using vcl::Make;
  Apply({.ClientWidth = 845,
         .ClientHeight = 495,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery =
             [this](platform::TObject*, bool& canClose) {
               canClose = true;
               // Masks the code again and drops the reveal, so that the form does not come back
               // later with the code in clear.
               Hide(true);
               // The global pointer is null once the data module is destroyed, which may come
               // before this form closes.
               if (dm9300) dm9300->quhv_docs_hist_full->Close();
             }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OpenTarget = [](std::u16string_view target) { return platform::ShellOpen(target); };
  Dialog = MakeDocsDialog(this);
  // Needs the grid panel that MakeDocsDialog has just made, which is why the view is an optional
  // filled here and not in the initialiser list.
  View.emplace(Dialog.Frame.pn_004, false);
  SecretClipboard.emplace(this);
  vcl::TWinControl* grid = Dialog.Frame.pn_004;
  vcl::TPanel* column = Dialog.Panel3;

  pn_nav = Make<vcl::TPanel>(
      u"pn_nav", column, {.Bounds = {5, 2, 140, 24}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clWhite});
  const std::pair<pack::TMetroTile**, const char16_t*> navs[] = {{&bt_nav_leftmax, u"bt_nav_leftmax"},
                                                                 {&bt_nav_leftone, u"bt_nav_leftone"},
                                                                 {&bt_nav_rightone, u"bt_nav_rightone"},
                                                                 {&bt_nav_rightmax, u"bt_nav_rightmax"}};
  const char16_t* glyphs[] = {u"|<", u"<", u">", u">|"};
  // The index is both the place and the step: tiles at 0, 35, 70 and 105 fill the 140 wide panel,
  // and each click passes its own i to Navigate. It is captured by value because the loop variable
  // is gone when the click comes.
  for (int32_t i = 0; i < 4; ++i) {
    *navs[i].first = MakeDialogTile(navs[i].second, pn_nav,
                                    {.Bounds = {i * 35, 0, 35, 24}, .Caption = glyphs[i], .TextRole = vcl::trFixed});
    (*navs[i].first)->OnClick = [this, i](platform::TObject*) { Navigate(i); };
  }
  // The tiles stand 26 apart (28, 54, 80 and so on). docspass_settings relies on the same pitch
  // when it moves Help and Close.
  const auto tile = [&](const char16_t* name, int32_t top, const char16_t* caption) {
    return MakeDocsTile(name, column, top, caption, vcl::trTranslated);
  };
  bts_docs_new = tile(u"bts_docs_new", 28, u"New");
  bts_docs_copy = tile(u"bts_docs_copy", 54, u"Copy");
  bts_docs_mod = tile(u"bts_docs_mod", 80, u"Modify");
  bts_docs_del = tile(u"bts_docs_del", 106, u"Delete");
  bts_docs_del->SetTag(699);
  bts_docs_report = tile(u"bts_docs_report", 132, u"Report");
  bt_export = tile(u"bt_export", 158, u"Calendar file");
  bt_googlemap = tile(u"bt_googlemap", 184, u"Map");
  bts_docs_view_meteo = tile(u"bts_docs_view_meteo", 210, u"Weather");
  bts_docs_mail = tile(u"bts_docs_mail", 236, u"E-mail");
  bts_docs_webs = tile(u"bts_docs_webs", 262, u"Web site");
  bt_question = MakeDocsTile(u"bt_question", column, 332, u"Help (F1)", vcl::trFixed);
  bt_close = tile(u"bt_close", 358, u"Close");
  bt_close->SetCancel(true);
  bts_docs_del->OnClick = [this](platform::TObject* s) { lb_docs_recdelClick(s); };
  bts_docs_new->OnClick = [this](platform::TObject* s) { lb_docs_recnewClick(s); };
  bts_docs_copy->OnClick = [this](platform::TObject* s) { bts_docs_copyxClick(s); };
  bts_docs_mod->OnClick = [this](platform::TObject* s) { lb_docs_recmodClick(s); };
  bt_export->OnClick = [this](platform::TObject* s) { bt_exportxClick(s); };
  bts_docs_mail->OnClick = [this](platform::TObject* s) { lb_docs_mailClick(s); };
  bts_docs_webs->OnClick = [this](platform::TObject* s) { lb_docs_websClick(s); };
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // The record forms, the report chooser, the map and the weather come
  // with their own forms: until then their tiles stay off.
  for (pack::TMetroTile* t :
       {bts_docs_new, bts_docs_copy, bts_docs_mod, bts_docs_report, bt_googlemap, bts_docs_view_meteo})
    t->SetEnabled(false);

  // These tiles belong to the grid panel, not to the column, so their bounds are counted from the
  // grid's corner.
  bt_docfile = SmallTile(u"bt_docfile", grid, u"...");
  bt_docfile->OnClick = [this](platform::TObject* s) { bt_docfilexClick(s); };
  bt_docs_mail = SmallTile(u"bt_docs_mail", grid, u"@");
  bt_docs_mail->OnClick = [this](platform::TObject* s) { lb_docs_mailClick(s); };
  bt_docs_webs = SmallTile(u"bt_docs_webs", grid, u"www");
  bt_docs_webs->OnClick = [this](platform::TObject* s) { lb_docs_websClick(s); };
  bt_docs_name_copy = SmallTile(u"bt_docs_name_copy", grid, u"C");
  bt_docs_name_copy->OnClick = [this](platform::TObject* s) { bt_docs_name_copyClick(s); };
  bt_docs_password_copy = SmallTile(u"bt_docs_password_copy", grid, u"C");
  bt_docs_password_copy->OnClick = [this](platform::TObject* s) { bt_docs_password_copyClick(s); };
  bt_show_password = SmallTile(u"bt_show_password", grid, u"abc");
  bt_show_password->OnClick = [this](platform::TObject* s) { bt_show_passwordClick(s); };

  re_readinfo = Make<vcl::TRichEdit>(
      u"re_readinfo", grid,
      {.Bounds = {10, 185, 650, 61}, .ReadOnly = true, .WordWrap = true, .PlainText = true, .Visible = false});
  // The overlay covers the information panel once shown, so its own mouse-leave event has to take
  // it away again.
  re_readinfo->OnMouseLeave = [this](platform::TObject* s) { re_readinfoMouseLeave(s); };
  if (auto* info = View->Value(u"pn_info"))
    info->OnMouseMove = [this](platform::TObject* s, vcl::TShiftState, int, int) { pn_infoMouseMove(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Close", .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_exportx = Make<vcl::TButton>(
      u"bt_exportx", this,
      {.Bounds = {0, 0, 150, 25}, .Caption = u"&VCal / Ical", .TextRole = vcl::trFixed, .Visible = false});
  bt_exportx->OnClick = [this](platform::TObject* s) { bt_exportxClick(s); };
  pn_docs_recview =
      Make<vcl::TPanel>(u"pn_docs_recview", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  lb_copyhint = Make<vcl::TLabel>(u"lb_copyhint", this, {.Caption = u"Copy to the clipboard", .Visible = false});
  lb_showhint = Make<vcl::TLabel>(u"lb_showhint", this,
                                  {.Caption = u"Show the password until the next record", .Visible = false});
  // Must stay last: it moves and hides tiles made above and would meet null pointers any earlier.
  // The sender is ignored, so null will do.
  docspass_settings(nullptr);
}

// Only an exact match with kPasswordMode gives the password mode. Any other value, or no main
// window, counts as the document mode, so callers have two cases to handle.
std::u16string Tfm1390::Mode() const {
  TMainWindowServices* w = MainWindowServices();
  return w && w->vgs_docsmode == kPasswordMode ? kPasswordMode : kDocumentMode;
}

// Lays the form out for the mode of the moment. It has to run again before each showing in which
// the mode may have changed, because FormShow does not place anything itself.
void Tfm1390::docspass_settings(platform::TObject*) {
  const std::u16string mode = Mode();
  const bool password = mode == kPasswordMode;
  Dialog.Size(*this, mode);
  View->Place(mode);
  // With a password entry the tiles from 158 down to 262 are hidden, so Close moves up to 198 and
  // Help to 172, below Report at 132. With a document they stand at 358 and 332.
  const int32_t close = password ? 198 : 358;
  bt_close->SetTop(close);
  bt_question->SetTop(close - 26);
  for (pack::TMetroTile* t :
       {bt_export, bt_googlemap, bts_docs_view_meteo, bts_docs_mail, bts_docs_webs, bt_docs_mail, bt_docfile})
    t->SetVisible(!password);
  bt_docfile->SetBounds(630, 145, 30, 21);
  bt_docs_mail->SetBounds(630, 305, 30, 21);
  // The web tile serves both modes, at another place in each, as each has a site of its own;
  // lb_docs_websClick makes the same choice of field.
  bt_docs_webs->SetBounds(password ? 405 : 180, password ? 105 : 345, 30, 21);
  bt_docs_webs->SetVisible(true);
  bt_docs_name_copy->SetBounds(password ? 180 : 405, password ? 145 : 345, 30, 21);
  // The reveal and copy tiles stand side by side at the code's right: 370 + 30 leaves a gap of 5
  // before 405, and 595 + 30 the same before 630. Change the two lines together.
  bt_show_password->SetBounds(password ? 370 : 595, password ? 145 : 345, 30, 21);
  bt_docs_password_copy->SetBounds(password ? 405 : 630, password ? 145 : 345, 30, 21);
}

// Without the main window's services nothing is fetched or loaded. The texts come before the
// captions and hints built from them, and the record comes last.
void Tfm1390::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1390, 0, this);
  StyleDocsDialog(*w, *this, Dialog);
  const bool password = Mode() == kPasswordMode;
  Dialog.Header.lb_hvco_progname->SetCaption(DocsMainCaption(*w, password ? u"lb_view_pass_HM" : u"mm_view_docs") +
                                             u" - " + DocsMainCaption(*w, u"mm_docs_deta_view"));
  bt_question->SetCaption(DocsMainCaption(*w, u"asp_10015b") + u" (F1)");
  // The two hidden labels only carry the hint texts. They are read after the text search above, so
  // the tiles take the captions as it left them.
  for (pack::TMetroTile* t : {bt_docs_name_copy, bt_docs_password_copy}) t->SetHint(lb_copyhint->Caption());
  bt_show_password->SetHint(lb_showhint->Caption());
  bts_docs_del->SetEnabled(!w->vgb_view_only);
  // The code's control names itself by its label: never by the code.
  if (vcl::TLabel* label = View->Label(u"lb_loginpassword"))
    View->pn_loginpassword->SetAccessibleText(label->Caption(), label->Caption());
  // Empties the grid before the load, so that the values of the last showing are not seen while
  // the new record is fetched.
  ClearFields();
  LoadMasterData();
}

// Forgets the record together with what is on screen, so no command can act on a record that is no
// longer shown.
void Tfm1390::ClearFields() {
  View->Clear();
  re_readinfo->Clear();
  re_readinfo->SetVisible(false);
  FRecord.reset();
  FRevealed = false;
}

// Redraws the code as FRevealed says. With true the reveal is dropped first, which masks it; with
// false the flag stands, and bt_show_passwordClick uses that to draw either state. Without a
// record only the flag changes.
void Tfm1390::Hide(bool revealedToo) {
  if (revealedToo) FRevealed = false;
  if (FRecord) View->ShowCode(FRecord->Entry.LoginCode, FRevealed);
}

// Brings the form in line with the list's current row. Every step through the list ends here, so
// the reveal and the information overlay are dropped here and do not carry over to the next
// record.
void Tfm1390::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9300) return;
  TBusyState busy(*w);
  Repaint();
  FRevealed = false;
  re_readinfo->SetVisible(false);
  // No current row means no record. The mode goes into the load as well, so the id alone does not
  // decide what is shown.
  const std::optional<int32_t> id = DocsCurrentId(*dm9300);
  FRecord = id ? DocsLoad(*dm9300, *id, Mode()) : std::nullopt;
  // Done before the early return below, so the navigation tiles are right even when no record was
  // loaded.
  NavigateButtons(this);
  const bool loaded = FRecord.has_value();
  for (pack::TMetroTile* t : {bt_docs_name_copy, bt_docs_password_copy, bt_show_password, bt_docs_mail, bt_docs_webs,
                              bts_docs_mail, bts_docs_webs})
    t->SetEnabled(loaded);
  // Enabled without a record too (its click refuses then): the delete
  // style's disabled look cannot be read on the frame.
  bts_docs_del->SetEnabled(!w->vgb_view_only && w->FindForm(u"fm1350"));
  // New needs no record, while copy and modify do. Each also needs its form to be found and a main
  // window that is not view-only. This undoes the constructor's switching off.
  bts_docs_new->SetEnabled(!w->vgb_view_only && w->FindForm(u"fm1310"));
  bts_docs_copy->SetEnabled(loaded && !w->vgb_view_only && w->FindForm(u"fm1310"));
  bts_docs_mod->SetEnabled(loaded && !w->vgb_view_only && w->FindForm(u"fm1320"));
  // The calendar files are made from the alert, so an entry without one has nothing to export.
  // FRecord is read only after loaded has been tested.
  bt_export->SetEnabled(loaded && FRecord->Entry.Alert);
  bt_exportx->SetEnabled(bt_export->Enabled());
  bt_docfile->SetEnabled(loaded && !Trimmed(FRecord->Entry.DocFile).empty());
  if (!loaded) {
    View->Clear();
    return;
  }
  View->Show(*w, *this, 1390, *FRecord);
  // The caption is put together anew for each record: the mode's text (20 for a password entry, 10
  // for a document), a space, the reference and the closing bracket.
  Dialog.Header.lb_hvco_info->SetCaption(w->proc_search_one_multi_text(u"pn_docs_recview", 1390,
                                                                       Mode() == kPasswordMode ? 20 : 10, this,
                                                                       pn_docs_recview) +
                                         u" " + FRecord->Reference + u")");
}

// Goes by position in the list. In a list of five, row 1 allows only next and last, row 3 all
// four, row 5 only first and prior; a single row or an empty list allows none.
void Tfm1390::NavigateButtons(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!dm9300) return;
  dve::TDVEQuery& list = *dm9300->quhv_docs_data_recs;
  const bool empty = !list.Active() || list.IsEmpty();
  const int32_t at = empty ? 0 : list.RecNo(), count = empty ? 0 : list.RecordCount();
  const bool lead = !empty && at > 1, tail = !empty && at < count;
  // Sets the view's tile and the main window's button of the same role together, so the two never
  // disagree after a load. Without a main window the view's own tile is still set.
  const auto set = [&](pack::TMetroTile* own, const char16_t* main, bool on) {
    own->SetEnabled(on);
    if (w) ops::SetEnabled(w->FindComponent(main), on);
  };
  set(bt_nav_leftmax, u"bt_nav_leftmax_docs", lead);
  set(bt_nav_leftone, u"bt_nav_leftone_docs", lead);
  set(bt_nav_rightone, u"bt_nav_rightone_docs", tail);
  set(bt_nav_rightmax, u"bt_nav_rightmax_docs", tail);
}

// Moves the shared list itself, not a copy, so the main window's grid moves along. The default
// case takes 3, the last row, and any other value.
void Tfm1390::Navigate(int32_t step) {
  if (!dm9300) return;
  dve::TDVEQuery& list = *dm9300->quhv_docs_data_recs;
  if (!list.Active() || list.IsEmpty()) return;
  switch (step) {
    case 0:
      list.First();
      break;
    case 1:
      list.Prior();
      break;
    case 2:
      list.Next();
      break;
    default:
      list.Last();
      break;
  }
  LoadMasterData();
}

// Asks first, and any answer but yes ends it. The callback opens the paths that
// DocsWriteCalendarFiles hands back.
void Tfm1390::bt_exportxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord) return;
  if (w->Hvco_Click(u"[M139010] " + w->proc_search_one_multi_text(u"lb_msg1", 1390, 139010, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // Begins after the question, so the busy state is not on while the message waits for an answer.
  TBusyState busy(*w);
  DocsWriteCalendarFiles(*w, *FRecord, [this](const std::u16string& path) {
    if (OpenTarget) OpenTarget(path);
  });
}

// A name whose first line is blank leaves the clipboard as it was. Focus goes to Close only when
// that is visible, since a hidden control cannot take it.
void Tfm1390::bt_docs_name_copyClick(platform::TObject*) {
  if (!FRecord || FirstLine(FRecord->Entry.LoginName).empty()) return;
  vcl::Clipboard().SetAsText(FRecord->Entry.LoginName);
  if (bt_close->Visible()) bt_close->SetFocus();
}

// Copies from FRecord and not from the grid, so it works while the code is masked. It goes through
// SecretClipboard with a time in seconds, unlike the name, which is put on the clipboard directly.
void Tfm1390::bt_docs_password_copyClick(platform::TObject*) {
  if (!FRecord || FirstLine(FRecord->Entry.LoginCode).empty()) return;
  SecretClipboard->Copy(FRecord->Entry.LoginCode, DocsClipboardSeconds());
  if (bt_close->Visible()) bt_close->SetFocus();
}

void Tfm1390::bt_show_passwordClick(platform::TObject*) {
  if (!FRecord) return;
  FRevealed = !FRevealed;
  Hide(false);
}

// Mouse moves come in streams; the test for a visible overlay lets only the first one through, as
// setting the text again would lose the reader's selection.
void Tfm1390::pn_infoMouseMove(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TControl* info = View->Value(u"pn_info");
  if (!w || !info || !FRecord || re_readinfo->Visible()) return;
  const int32_t height = Mode() == kPasswordMode ? info->Height() : 61;
  re_readinfo->SetBounds(info->Left(), info->Top(), info->Width(), height);
  re_readinfo->SetText(Trimmed(FRecord->Entry.Info));
  re_readinfo->SetColor(kTheme.vgc_grid1);
  re_readinfo->Font().SetColor(vcl::clWhite);
  // Shown before it is given the focus, because an invisible control cannot take it.
  re_readinfo->SetVisible(true);
  re_readinfo->BringToFront();
  re_readinfo->SetFocus();
}

void Tfm1390::re_readinfoMouseLeave(platform::TObject*) {
  if (!re_readinfo->Visible()) return;
  if (re_readinfo->SelLength() > 0) re_readinfo->CopyToClipboard();
  re_readinfo->SetVisible(false);
}

// OpenTarget is tested before the call here and in the other handlers, since calling an empty
// std::function throws.
void Tfm1390::lb_docs_mailClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord) return;
  TBusyState busy(*w);
  if (OpenTarget) OpenTarget(PersonMailTarget(FRecord->Entry.Email, w->TextByKey(u"lb_whoami", 1000, 10)));
}

void Tfm1390::lb_docs_websClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord) return;
  const std::u16string& site = Mode() == kPasswordMode ? FRecord->Entry.PassWebsite : FRecord->Entry.Website;
  std::u16string withoutAmpersands;
  for (char16_t c : site)
    if (c != u'&') withoutAmpersands += c;
  // Gives nothing for a text it cannot turn into a web target. The user then gets a message, and
  // the busy state below is not entered.
  const std::optional<std::u16string> target = PersonWebTarget(Trimmed(withoutAmpersands));
  if (!target) {
    w->Hvco_Click(u"[M100020] " + w->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK,
                  vcl::mrOk);
    return;
  }
  TBusyState busy(*w);
  // Without the built-in browser the desktop opens it.
  if (OpenTarget) OpenTarget(*target);
}

void Tfm1390::bt_docfilexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord) return;
  const std::u16string path = Trimmed(FRecord->Entry.DocFile);
  // Only an existing local file, never a program: ShellOpen refuses those.
  if (path.empty() || !w->my_widefile_exist(path)) return;
  TBusyState busy(*w);
  if (OpenTarget) OpenTarget(path);
}

// Hands over to another form and ends this view. A null form returns before anything is hidden, so
// a failed lookup or cast in the callers leaves the view open.
void Tfm1390::HandOver(vcl::TForm* form, const std::function<void()>& settings) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !form) return;
  Hide(true);
  // Named in full because the private Hide(bool) hides the inherited one from plain calls.
  TMetroForm::Hide();
  form->SetCaption(w->vgs_progname);
  // A form already on screen is neither laid out again nor shown a second time, which ShowModal
  // does not allow; this view still closes.
  if (!form->Visible()) {
    settings();
    w->SetDovraMetroFormPos(form);
    form->ShowModal();
  }
  // Reached only after the modal form has closed. The close query then masks the code once more
  // and closes the full query.
  Close();
}

// The record is tested here because the tile stays enabled without one. The lambda may capture del
// by reference, as HandOver runs it before returning.
void Tfm1390::lb_docs_recdelClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord || !bts_docs_del->Enabled()) return;
  auto* del = dynamic_cast<Tfm1350*>(w->FindForm(u"fm1350"));
  HandOver(del, [&] { del->docspass_settings(this); });
}

void Tfm1390::lb_docs_recnewClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !bts_docs_new->Enabled()) return;
  auto* add = dynamic_cast<TDocsEntryForm*>(w->FindForm(u"fm1310"));
  // Set before the hand-over so that the action is in place when fm1310 is laid out and shown; the
  // copy uses the same form with another action.
  w->vgs_action = u"docsnew";
  HandOver(add, [&] { add->docspass_settings(this); });
}

void Tfm1390::bts_docs_copyxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord || !bts_docs_copy->Enabled()) return;
  auto* add = dynamic_cast<TDocsEntryForm*>(w->FindForm(u"fm1310"));
  w->vgs_action = u"docscopy";
  HandOver(add, [&] { add->docspass_settings(this); });
}

void Tfm1390::lb_docs_recmodClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !FRecord || !bts_docs_mod->Enabled()) return;
  auto* mod = dynamic_cast<TDocsEntryForm*>(w->FindForm(u"fm1320"));
  HandOver(mod, [&] { mod->docspass_settings(this); });
}

// KeyPreview brings the keys here before the focused control sees them. Each command asks its tile
// first, so a key does no more than a click could.
void Tfm1390::FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(Dialog.Header.lb_hvco_info->Caption(), u"fm1390");
  else if (key == kKeyDelete && bts_docs_del->Enabled())
    lb_docs_recdelClick(sender);
  else if (key == kKeyInsert && bts_docs_new->Enabled())
    lb_docs_recnewClick(sender);
  else if (key == kKeyF2 && bts_docs_mod->Enabled())
    lb_docs_recmodClick(sender);
}

void Tfm1390::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1390::bt_closexClick(platform::TObject*) {
  Close();
}

}  // namespace dovra
