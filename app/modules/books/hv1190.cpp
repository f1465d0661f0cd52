/*
 * Shows one record read-only and hands it on to other forms. FormShow sets captions and which
 * commands are allowed, then LoadDetailsData reads the record at the list's current row and fits
 * the lend, view and preview tiles to it. Navigate moves the cursor of the shared list in dm9100
 * and loads again, so the list's position decides what is shown. The record commands go through
 * Leave, which replaces this form by another. The keyboard calls the same click handlers as the
 * tiles, so those handlers test whether their tile is enabled.
 */
#include "app/modules/books/hv1190.h"

#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/BookFormRules.h"
#include "app/modules/books/BookIsbn.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/db/DataSet.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// The value itself is not read; initialising it registers the form under its name while the
// program starts.
const bool registered = vcl::RegisterForm({.Name = u"fm1190", .Make = vcl::MakeForm<Tfm1190>});

// Gives null when dm9100 is not there, has no such component, or the component is no data set, so
// callers must test the result.
platform::TDataSet* ListOf(const char16_t* name) {
  return dm9100 ? dynamic_cast<platform::TDataSet*>(dm9100->FindComponent(name)) : nullptr;
}

}  // namespace

// Builds the tiles without their looked-up captions, which FormShow fills in. Closing is always
// allowed, as a read-only form has nothing to save.
Tfm1190::Tfm1190(platform::TComponent* owner) : TBookRecordForm(owner, u"fm1190", 1190) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnActivate = [this](platform::TObject* s) { AdvMetroFormActivate(s); };
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; };
  const int32_t tw = Panel3->Width();
  const auto tile = [this](const char16_t* n, platform::TRect r, void (Tfm1190::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeBookTile(n, Panel3, r, u"", vcl::trByCode);
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  bts_book_new = tile(u"bts_book_new", {0, 0, tw, 32}, &Tfm1190::lb_book_recnewClick);
  bts_book_copy = tile(u"bts_book_copy", {0, 36, tw, 68}, &Tfm1190::bts_book_copyxClick);
  bts_book_mod = tile(u"bts_book_mod", {0, 72, tw, 104}, &Tfm1190::lb_book_recmodClick);
  bts_book_del = tile(u"bts_book_del", {0, 108, tw, 140}, &Tfm1190::lb_book_recdelClick);
  bts_book_lend = tile(u"bts_book_lend", {0, 144, tw, 176}, &Tfm1190::lb_book_reclendClick);
  bts_book_report = tile(u"bts_book_report", {0, 180, tw, 212}, &Tfm1190::lb_book_reportClick);
  const platform::TRect nav{0, 216, tw, 244};
  // Whole-number quarter of the panel, and each tile ends 2 short of the next one. With tw 102 the
  // step is 25, the tiles span 0-23, 25-48, 50-73 and 75-98, and the remainder stays free at the
  // right.
  const int32_t step = tw / 4;
  const auto navTile = [&](const char16_t* n, int32_t i, const char16_t* caption, int32_t direction) {
    pack::TMetroTile* t =
        MakeBookTile(n, Panel3, {i * step, nav.Top, (i + 1) * step - 2, nav.Bottom}, caption, vcl::trFixed);
    t->OnClick = [this, direction](platform::TObject*) { Navigate(direction); };
    return t;
  };
  bt_nav_leftmax = navTile(u"bt_nav_leftmax", 0, u"|<", -2);
  bt_nav_leftone = navTile(u"bt_nav_leftone", 1, u"<", -1);
  bt_nav_rightone = navTile(u"bt_nav_rightone", 2, u">", 1);
  bt_nav_rightmax = navTile(u"bt_nav_rightmax", 3, u">|", 2);
  // The empty rectangles here and for bt_google_show are placeholders; LoadDetailsData places both
  // tiles beside their fields.
  bt_view = MakeBookTile(u"bt_view", pn_004, {}, u"", vcl::trByCode);
  bt_view->OnClick = [this](platform::TObject* s) { bt_viewxClick(s); };
  bt_google_show = MakeBookTile(u"bt_google_show", pn_004, {}, u"", vcl::trByCode);
  bt_google_show->OnClick = [this](platform::TObject* s) { bt_google_showxClick(s); };
}

void Tfm1190::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  ShowFrame(u"_deta_view");
  // With vgb_view_only set, the four commands that add, copy, change or delete are off. Lending is
  // not decided here but per record in LoadDetailsData.
  const bool searched = w->vgb_view_only;
  for (pack::TMetroTile* t : {bts_book_new, bts_book_copy, bts_book_mod, bts_book_del}) t->SetEnabled(!searched);
  bts_book_report->SetEnabled(false);  // until a report chooser is there
  bts_book_new->SetCaption(BookCommandCaption(*w, Mode(), u"_deta_new"));
  bts_book_mod->SetCaption(BookCommandCaption(*w, Mode(), u"_deta_mod"));
  bts_book_del->SetCaption(BookCommandCaption(*w, Mode(), u"_deta_del"));
  bts_book_lend->SetCaption(DialogMainCaption(*w, u"bts_book_lend"));
  bts_book_report->SetCaption(DialogMainCaption(*w, u"tb_report"));
  bts_book_copy->SetCaption(DialogMainCaption(*w, u"bts_comp_copy"));
  for (const auto& [tile, name] :
       {std::pair{bts_book_new, u"bts_book_new"}, std::pair{bts_book_mod, u"bts_book_mod"},
        std::pair{bts_book_del, u"bts_book_del"}, std::pair{bts_book_lend, u"bts_book_lend"},
        std::pair{bts_book_report, u"bts_book_report"}, std::pair{bts_book_copy, u"bts_book_copy"}})
    tile->SetHint(DialogMainHint(*w, name));
  bt_google_show->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  LoadDetailsData();
}

void Tfm1190::LoadDetailsData() {
  TMainWindowServices* w = W();
  if (!w) return;
  {
    // The inner block ends the busy state before the missing-cover message below waits for the
    // user.
    TBusyState busy(*w);
    bt_google_show->SetCaption(u"Google " + DialogMainCaption(*w, u"mm_book"));
    // Set before the record is read, so that the steps match the list even when LoadRecord fails
    // and the method returns early.
    NavigateButtons();
    if (!LoadRecord()) return;
    const TBookRecord& r = *FRecord;
    // The field reads the other way round from its name: 0 means lent. A lent item cannot be
    // played or read here, so bt_view goes off, while the lend tile stays on for the return.
    const bool lent = r.MyLend == 0;
    LendPicture = lent ? u"im_lend_info" : u"im_lend";
    ShowBookTilePicture(bts_book_lend, LendPicture);
    bt_view->SetEnabled(!lent);
    bts_book_lend->SetEnabled(!r.Electronic);
    const std::u16string m = Mode();
    const platform::TRect file = BookFieldBounds(0, 8, 3);
    bt_view->SetBounds(file.Right - 32, file.Top - 3, 32, 27);
    const platform::TRect isbn = BookFieldBounds(1, 0, 1);
    bt_google_show->SetBounds(isbn.Left, isbn.Top - 3, 70, 27);
    bt_google_show->SetVisible(m == u"book");
    // A disc or film is always checked for a file, a book only when it is electronic. The path
    // must then be neither empty nor "-" and must exist, otherwise the view tile is hidden.
    bool showFile = m != u"book" || r.Electronic;
    if (showFile) {
      const std::u16string path = FilePath();
      showFile = !path.empty() && path != u"-" && w->my_widefile_exist(path);
    }
    bt_view->SetVisible(showFile);
    // The file field gives up 35 of its width (425 to 390) to make room for the view tile at its
    // right end.
    pn_discfile->SetWidth(showFile ? 390 : 425);
  }
  if (FCoverMissing) w->Hvco_Click(DialogMessage(*w, 1190, 119090), vcl::mtError, vcl::mbOK, 99999);
}

void Tfm1190::NavigateButtons() {
  TMainWindowServices* w = W();
  if (!w) return;
  // A missing, closed or empty list counts as standing at both ends, which turns all steps off. On
  // the first of three rows, first becomes false and last true.
  const auto state = [](platform::TDataSet* list, bool& first, bool& last) {
    const bool empty = !list || !list->Active() || list->IsEmpty();
    const bool bof = empty || list->Bof(), eof = empty || list->Eof();
    first = !bof;
    last = !eof;
  };
  auto* pages = w->NamedAs<vcl::TPageControl>(u"pc_book");
  const int32_t page = pages ? pages->ActivePageIndex() : 0;
  bool first = false, last = false;
  // Page 1 follows the label list and touches only the main window's label tiles; this form's own
  // four keep their state. Without a page control the page counts as 0.
  if (page == 1) {
    state(ListOf(u"quhv_book_label_recs"), first, last);
    for (const char16_t* n : {u"bt_nav_leftmax_book_label", u"bt_nav_leftone_book_label"})
      ops::SetEnabled(w->Named(n), first);
    for (const char16_t* n : {u"bt_nav_rightone_book_label", u"bt_nav_rightmax_book_label"})
      ops::SetEnabled(w->Named(n), last);
  } else {
    state(ListOf(u"quhv_book_data_recs"), first, last);
    bt_nav_leftmax->SetEnabled(first);
    bt_nav_leftone->SetEnabled(first);
    bt_nav_rightone->SetEnabled(last);
    bt_nav_rightmax->SetEnabled(last);
    for (const char16_t* n : {u"bt_nav_leftmax_book", u"bt_nav_leftone_book"}) ops::SetEnabled(w->Named(n), first);
    for (const char16_t* n : {u"bt_nav_rightone_book", u"bt_nav_rightmax_book"}) ops::SetEnabled(w->Named(n), last);
  }
}

// Moves the shared list itself, so other users of that list see the new row too. LoadDetailsData
// then also sets the step tiles for the new position.
void Tfm1190::Navigate(int32_t step) {
  platform::TDataSet* list = ListOf(u"quhv_book_data_recs");
  if (!list || !list->Active()) return;
  if (step == -2) list->First();
  if (step == -1) list->Prior();
  if (step == 1) list->Next();
  if (step == 2) list->Last();
  LoadDetailsData();
}

// Does nothing when the other form cannot be found, so this one stays open. An empty action leaves
// vgs_action at its earlier value.
void Tfm1190::Leave(const char16_t* formName, const std::u16string& action, bool withCover) {
  TMainWindowServices* w = W();
  if (!w) return;
  vcl::TForm* other = w->FindForm(formName);
  if (!other) return;
  Hide();
  if (!action.empty()) w->vgs_action = action;
  other->SetCaption(w->vgs_progname);
  // The wide size needs three things: the caller asks for the cover, the record has an image, and
  // the cover file exists. FRecord is tested first, as it may be empty.
  other->SetClientWidth(withCover && FRecord && FRecord->ImageYn && w->cfs_file_exist(FCoverPath) ? kBookWide
                                                                                                  : kBookNarrow);
  w->SetDovraMetroFormPos(other);
  // ShowModal returns only when the other form has closed, so this hidden form is closed after
  // that. If the other is already visible, this one closes at once.
  if (!other->Visible()) other->ShowModal();
  Close();
}

// The test is needed because the Insert key calls this handler directly, past the tile.
void Tfm1190::lb_book_recnewClick(platform::TObject*) {
  if (bts_book_new->Enabled()) Leave(u"fm1110", u"booknew", false);
}

// Opens the same form as a new record; only the action text tells the two apart.
void Tfm1190::bts_book_copyxClick(platform::TObject*) {
  if (bts_book_copy->Enabled()) Leave(u"fm1110", u"bookcopy", false);
}

void Tfm1190::lb_book_recmodClick(platform::TObject*) {
  if (bts_book_mod->Enabled()) Leave(u"fm1120", {}, true);
}

void Tfm1190::lb_book_recdelClick(platform::TObject*) {
  if (bts_book_del->Enabled()) Leave(u"fm1150", {}, true);
}

void Tfm1190::lb_book_reclendClick(platform::TObject*) {
  if (bts_book_lend->Enabled()) Leave(u"fm1180", {}, false);
}

void Tfm1190::lb_book_reportClick(platform::TObject*) {
  // The report chooser comes with the reports; its tile stays off till then.
}

// Chooses by mode: a disc whose player is showing is stopped, another disc or a film is started if
// there is an audio output, and a book goes to the e-book reader. The linked functions may be
// unset, so each is tested before its call.
void Tfm1190::bt_viewxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  TBusyState busy(*w);
  const std::u16string file = FilePath(), title = BookTextOfShown(pn_title->Caption());
  const std::u16string m = Mode();
  const TBookFormLinks& links = BookFormLinks();
  const bool usable = !file.empty() && file != u"-" && w->my_widefile_exist(file);
  // Checked before the file is considered, so a running player can be stopped even when the file
  // of the shown disc is gone.
  if (m == u"disc" && links.DiscPlayerShowing && links.DiscPlayerShowing()) {
    if (w->bts_disc_play_closeClick) w->bts_disc_play_closeClick(this);
  } else if (m != u"book") {
    if (usable && links.AudioOutputCount && links.AudioOutputCount() > 0 && links.bts_book_readoneClick)
      links.bts_book_readoneClick(this);
  } else if (usable && links.Epub_Reading_Epub_File) {
    links.Epub_Reading_Epub_File(file, title);
  }
}

void Tfm1190::bt_google_showxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  const std::u16string address = PreviewAddress(platform::Utf8ToUtf16(DOVRA_BOOK_PREVIEW_HOST), pn_isbn->Caption(),
                                                FRecord->GoogleRef, w->CurrentLanguage());
  if (address.empty()) return;
  // With the built-in page view this form closes first, then the page opens in the main window.
  // Otherwise the system opens the address and this form stays.
  if (w->vgb_internet && w->lb_view_inetClick) {
    Close();
    w->lb_view_inetClick(address, u"New");
  } else {
    platform::ShellOpen(address);
  }
}

void Tfm1190::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1190");
  // The record keys need no test here, since each handler checks its own tile; Insert in view-only
  // mode therefore does nothing.
  if (key == kBookKeyInsert) lb_book_recnewClick(this);
  if (key == kBookKeyF2) lb_book_recmodClick(this);
  if (key == kBookKeyDelete) lb_book_recdelClick(this);
  if (key == kBookKeyF5 && bts_book_report->Enabled()) lb_book_reportClick(this);
}

void Tfm1190::AdvMetroFormActivate(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !BookFormLinks().vgb_view_autoread) return;
  // Cleared before the call, so that a further activation while the player or reader opens does
  // not start it a second time.
  BookFormLinks().vgb_view_autoread = false;
  bt_viewxClick(this);
}

}  // namespace dovra
