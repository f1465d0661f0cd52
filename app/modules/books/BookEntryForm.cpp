/*
 * Runs the form on which a book, disc or film is entered or changed; a constructor flag picks new
 * or modify. The mode is read from the main window's services at each use, and FormShow places the
 * fields for it before LoadMasterData loads a record or blanks. FLoading mutes the change handlers
 * while code fills the fields; FChanged records later edits, and FormCloseQuery asks before they
 * are lost. Saving snapshots the controls with Entry, hands that to BookSaveNew or
 * BookSaveChanges, refreshes the list and closes.
 */
#include "app/modules/books/BookEntryForm.h"

#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/BookFormRules.h"
#include "app/modules/books/BookLookUp.h"
#include "app/shell/ModuleList.h"
#include "app/shell/hv1040.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// The client height until the first Layout sets the one for the mode.
constexpr int32_t kHeightPaper = 415;
const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// The folder of a chosen file, which later dialogs start in.
std::u16string FolderOf(const std::u16string& path) {
  // Either separator counts. "/music/a.mp3" gives "/music"; a bare name and a file directly under
  // the root both give an empty folder.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

// Null when no form has the name and also when the form found is of another class.
TBookEntryForm* BookEntryFormOf(TMainWindowServices& w, std::u16string_view name) {
  return dynamic_cast<TBookEntryForm*>(w.FindForm(name));
}

TBookEntryForm::TBookEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify)
    : TMetroForm(owner, name), FModify(modify) {
  using vcl::Make;
  // KeyPreview lets the form see F1 before the focused control does, which FormKeyDown relies on.
  Apply({.ClientWidth = kBookNarrow,
         .ClientHeight = kHeightPaper,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnClose = [this](platform::TObject* s, vcl::TCloseAction&) { AdvMetroFormClose(s); };
  // Built at 455 for a start; Layout later fits the body, field frame and tile column to the
  // height of the mode.
  FDialog = MakeBookDialog(this, 455);
  AdvSmoothPanel3 = FDialog.Header.AdvSmoothPanel3;
  lb_hvco_progname = FDialog.Header.lb_hvco_progname;
  lb_hvco_info = FDialog.Header.lb_hvco_info;
  imt_show = FDialog.imt_show;
  im_image = FDialog.im_image;
  Panel3 = FDialog.Panel3;
  pn_004 = FDialog.Frame.pn_004;
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                    {.Bounds = {86, 53, 500, 16},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = u"",
                                     .TextRole = vcl::trFixed,
                                     .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
  im_ebook_top = Make<vcl::TImage>(u"im_ebook_top", AdvSmoothPanel3, {.Bounds = {583, 40, 32, 32}, .Visible = false});
  im_like = Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {583, 4, 32, 32}, .Visible = modify});

  // Shared by the plain fields: an edit only has to update the information line and set FChanged.
  // The book form and electronic lists get handlers of their own because they also change the
  // layout.
  const auto changed = [this](platform::TObject* s) { ed_titleChange(s); };
  const auto label = [this](const char16_t* n, int32_t c, int32_t r, int32_t span, const char16_t* caption) {
    return MakeBookLabel(n, pn_004, c, r, span, caption);
  };
  // Edits and lists are created without bounds; PlaceByMode gives them their place and puts each
  // label over its control.
  const auto edit = [&](const char16_t* n, int32_t max) {
    return Make<vcl::TEdit>(n, pn_004, {.MaxLength = max, .Text = u"", .Font = kField, .OnChange = changed});
  };
  const auto combo = [&](const char16_t* n, int32_t max) {
    return Make<vcl::TComboBox>(
        n, pn_004, {.Style = vcl::csDropDown, .MaxLength = max, .Text = u"", .Font = kField, .OnChange = changed});
  };
  lb_isbn = label(u"lb_isbn", 0, 0, 1, u"ISBN");
  ed_ISBN = edit(u"ed_ISBN", 13);
  lb_title = label(u"lb_title", 0, 1, 3, u"Title");
  ed_title = edit(u"ed_title", 100);
  lb_content = label(u"lb_content", 0, 2, 1, u"Content");
  cx_content = combo(u"cx_content", 100);
  lb_author = label(u"lb_author", 1, 2, 1, u"Author");
  cx_author = combo(u"cx_author", 100);
  cx_author->OnExit = [this](platform::TObject* s) { cx_authorExit(s); };
  lb_country = label(u"lb_country", 2, 2, 1, u"Country");
  cx_coun = combo(u"cx_coun", 100);
  lb_bookform = label(u"lb_bookform", 0, 3, 1, u"Book form");
  cx_bookform = combo(u"cx_bookform", 100);
  cx_bookform->OnChange = [this](platform::TObject* s) { cx_bookformChange(s); };
  lb_whereis = label(u"lb_whereis", 1, 3, 1, u"Location");
  cx_whereis = combo(u"cx_whereis", 100);
  lb_publisher = label(u"lb_publisher", 2, 3, 1, u"Publisher");
  cx_publisher = combo(u"cx_publisher", 100);
  lb_owner = label(u"lb_owner", 0, 4, 1, u"Owner");
  cx_owner = combo(u"cx_owner", 100);
  lb_lang = label(u"lb_lang", 1, 4, 1, u"Language");
  cx_lang = combo(u"cx_lang", 100);
  lb_series = label(u"lb_series", 2, 4, 1, u"Series");
  cx_series = combo(u"cx_series", 100);
  lb_issn = label(u"lb_issn", 0, 5, 1, u"ISSN");
  cx_issn = combo(u"cx_issn", 12);
  lb_serienum = label(u"lb_serienum", 1, 5, 1, u"Number in series");
  ed_serienum = edit(u"ed_serienum", 10);
  lb_pubyear = label(u"lb_pubyear", 2, 5, 1, u"Year");
  ed_pubyear = edit(u"ed_pubyear", 4);
  lb_pages = label(u"lb_pages", 0, 6, 1, u"Pages");
  ed_pages = edit(u"ed_pages", 10);
  lb_electronic = label(u"lb_electronic", 1, 6, 1, u"");
  lb_electronic->SetTextRole(vcl::trByCode);
  // The list stays empty here. LoadMasterData fills it and the read list with the current Yes and
  // No texts, in that order, so index 0 means yes throughout this form.
  cx_electronic = Make<vcl::TComboBox>(
      u"cx_electronic", pn_004,
      {.Style = vcl::csDropDownList, .Font = kField, .OnChange = [this](auto* s) { cx_electronicChange(s); }});
  lb_read = label(u"lb_read", 2, 6, 1, u"Read");
  cx_readyesno = Make<vcl::TComboBox>(
      u"cx_readyesno", pn_004,
      {.Style = vcl::csDropDownList, .Items = {u"Yes", u"No"}, .Font = kField, .OnChange = changed});
  lb_info = label(u"lb_info", 0, 7, 3, u"Information");
  ed_info = edit(u"ed_info", 250);
  lb_discfile = label(u"lb_discfile", 0, 8, 3, u"File");
  pn_discfilex =
      Make<vcl::TPanel>(u"pn_discfilex", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clWhite});
  pn_discfile = MakeBookValue(u"pn_discfile", pn_discfilex, {0, 0, 370, 21});
  lb_image = Make<vcl::TLabel>(u"lb_image", this, {.Caption = u"Cover", .Visible = false});
  // These labels exist on the modify form alone. Code that serves both variants, such as
  // ClearFields and ShowLent, tests the pointer before using it.
  if (modify) {
    lb_reference = Make<vcl::TLabel>(u"lb_reference", AdvSmoothPanel3,
                                     {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
    pn_reference = Make<vcl::TLabel>(u"pn_reference", AdvSmoothPanel3,
                                     {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
    pn_registered = Make<vcl::TLabel>(u"pn_registered", AdvSmoothPanel3,
                                      {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
    lb_lendyesno =
        Make<vcl::TLabel>(u"lb_lendyesno", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
    pn_lendyesno =
        Make<vcl::TLabel>(u"pn_lendyesno", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  }

  // The rectangle gives edges, not sizes: {0, 36, tw, 68} is a tile 32 high. The handler is a
  // member function pointer bound to this form.
  const auto tile = [this](const char16_t* n, vcl::TWinControl* parent, platform::TRect r, const char16_t* caption,
                           vcl::TTextRole role, void (TBookEntryForm::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeBookTile(n, parent, r, caption, role);
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  const int32_t tw = Panel3->Width();
  bt_save = tile(u"bt_save", Panel3, {0, 0, tw, 32}, u"Save", vcl::trTranslated, &TBookEntryForm::proc_SaveEntries);
  // Enter presses Save, and Cancel on the Close tile further down does the same for Escape.
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", Panel3, {0, 36, tw, 68}, modify ? u"Reload" : u"Clear", vcl::trTranslated,
                  &TBookEntryForm::bt_clearxClick);
  bt_image = tile(u"bt_image", Panel3, {0, 72, tw, 104}, u"Cover", vcl::trTranslated, &TBookEntryForm::bt_imagexClick);
  bt_imagedel = tile(u"bt_imagedel", Panel3, {0, 108, tw, 140}, u"No cover", vcl::trTranslated,
                     &TBookEntryForm::bt_imagedelxClick);
  // Both tiles stay off the new form, as lending and rating need a record that exists.
  if (modify) {
    bts_book_lend =
        tile(u"bts_book_lend", Panel3, {0, 144, tw, 176}, u"", vcl::trByCode, &TBookEntryForm::bts_book_lendxClick);
    bt_like = tile(u"bt_like", Panel3, {0, 200, tw, 232}, u"", vcl::trByCode, &TBookEntryForm::bt_likeClick);
  }
  bt_question =
      tile(u"bt_question", Panel3, {0, 252, tw, 284}, u"Help (F1)", vcl::trFixed, &TBookEntryForm::bt_questionClick);
  // The tops of Help, Close and the like tile are starting values. Layout measures the three anew
  // from the close tile's top for the mode.
  bt_close = tile(u"bt_close", Panel3, {0, 278, tw, 310}, u"Close", vcl::trTranslated, &TBookEntryForm::bt_closexClick);
  bt_close->SetCancel(true);
  bt_isbn_lookup = tile(u"bt_isbn_lookup", pn_004, {}, u"ISBN", vcl::trByCode, &TBookEntryForm::bt_isbn_lookupxClick);
  bt_google_show = tile(u"bt_google_show", pn_004, {}, u"Google", vcl::trByCode, &TBookEntryForm::bt_google_showxClick);
  bt_calc_leng = MakeBookTile(u"bt_calc_leng", pn_004, {}, u"Length", vcl::trTranslated);
  bt_calc_leng->OnClick = [this](platform::TObject*) { calc_leng(); };
  bt_calc_leng->SetVisible(false);
  bt_instdetails = tile(u"bt_instdetails", pn_004, {}, u"...", vcl::trFixed, &TBookEntryForm::bt_instdetailsxClick);
  bt_empty = tile(u"bt_empty", pn_004, {}, u"X", vcl::trFixed, &TBookEntryForm::bt_emptyxClick);
  bt_view = MakeBookTile(u"bt_view", pn_004, {}, u"", vcl::trByCode);
  bt_view->SetVisible(false);
  pg_isbn = Make<vcl::TProgressBar>(u"pg_isbn", pn_004, {.Min = 0, .Max = 300, .Visible = false});
  // Never shown here: its name is the key under which RecText finds the information texts, so new
  // and modify need different names.
  pn_book_rec = Make<vcl::TPanel>(modify ? u"pn_book_recmod" : u"pn_book_recnew", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  OpenDialog1 = Make<vcl::TOpenDialog>(u"OpenDialog1", this);
  OpenPictureDialog1 = Make<vcl::TOpenDialog>(u"OpenPictureDialog1", this);
  // Laid out as a book until a show lays it out for its mode.
  PlaceByMode();
}

// Can be null, so callers test it before use.
TMainWindowServices* TBookEntryForm::W() {
  return MainWindowServices();
}

// Read afresh at each call rather than kept, so a change of vgs_bookmode takes effect at once. The
// code tells "book", "disc" and "film" apart; without services the form acts as a book form.
std::u16string TBookEntryForm::Mode() {
  TMainWindowServices* w = W();
  return w ? w->vgs_bookmode : u"book";
}

std::u16string TBookEntryForm::RecText(int32_t tag) {
  TMainWindowServices* w = W();
  return w ? w->proc_search_one_multi_text(pn_book_rec->Name(), FormNumber(), tag, this, pn_book_rec)
           : std::u16string();
}

// On the modify form the change text is appended to the line built at load, so the reference stays
// visible. FLoadInfo must therefore be set before the first edit; the new form shows the change
// text alone.
std::u16string TBookEntryForm::ChangeText() {
  const std::u16string m = Mode();
  const std::u16string change = RecText(m == u"disc" ? 61 : m == u"film" ? 71 : 11);
  return FModify ? FLoadInfo + change : change;
}

void TBookEntryForm::SetInfo(const std::u16string& text) {
  lb_hvco_info->SetCaption(text);
}

// Yes and No are looked up under 1110 on the modify form too, so both variants show the same
// words.
std::u16string TBookEntryForm::YesText() {
  TMainWindowServices* w = W();
  return w ? w->TextByKey(u"cx_readyesno", 1110, 10) : std::u16string(u"Yes");
}

std::u16string TBookEntryForm::NoText() {
  TMainWindowServices* w = W();
  return w ? w->TextByKey(u"cx_readyesno", 1110, 11) : std::u16string(u"No");
}

// The value the book form list holds for an electronic book. It is compared as text in
// cx_bookformChange, which treats an empty result as no match.
std::u16string TBookEntryForm::EbookText() {
  TMainWindowServices* w = W();
  return w ? EbookValue(DialogBorrowedText(*w, u"bt_epub", 1115, 0)) : std::u16string();
}

// Disabling the lend tile protects unsaved edits: its handler clears FChanged and closes the form,
// so edits would go without a question. LoadMasterData enables it again for a record that is not
// electronic.
void TBookEntryForm::MarkChanged() {
  if (FLoading) return;
  FChanged = true;
  if (bts_book_lend) bts_book_lend->SetEnabled(false);
}

// The two header pictures are 32 wide and keep 5 free at the right edge: left 583 at width 620,
// and 778 at 815.
void TBookEntryForm::SetWidth(int32_t width) {
  SetClientWidth(width);
  im_ebook_top->SetLeft(width - 37);
  im_like->SetLeft(width - 37);
}

// A new book starts at the ISBN, since a lookup can fill much of the rest; other cases start at
// the title. The focus stays where it is when that edit is hidden or disabled.
void TBookEntryForm::FocusFirst() {
  vcl::TWinControl* first = Mode() == u"book" && !FModify ? static_cast<vcl::TWinControl*>(ed_ISBN) : ed_title;
  if (first->Visible() && first->Enabled()) SetActiveControl(first);
}

// Acts in disc mode alone, and then just when the player reports that it is showing. The links may
// be unset, so each is tested before it is called.
void TBookEntryForm::StopPlayer() {
  TMainWindowServices* w = W();
  const TBookFormLinks& links = BookFormLinks();
  if (w && Mode() == u"disc" && links.DiscPlayerShowing && links.DiscPlayerShowing() && w->bts_disc_play_closeClick)
    w->bts_disc_play_closeClick(this);
}

// Puts the fields on the grid for the mode. Books have the ISBN in row 0 and the title below it;
// discs and films start with the title and move the ISBN edit to row 3. Rows 4 to 8 are common to
// the modes. It runs again at each show because the mode may have changed since the last.
void TBookEntryForm::PlaceByMode() {
  const bool book = Mode() == u"book";
  const auto place = [](vcl::TControl* c, int32_t column, int32_t row, int32_t span) {
    const platform::TRect r = BookFieldBounds(column, row, span);
    c->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  };
  // The control is placed first because the label takes its position and width from it.
  const auto field = [&](vcl::TLabel* l, vcl::TControl* c, int32_t column, int32_t row, int32_t span) {
    place(c, column, row, span);
    l->SetBounds(c->Left(), c->Top() - 15, c->Width(), 14);
  };
  if (book) {
    field(lb_isbn, ed_ISBN, 0, 0, 1);
    field(lb_title, ed_title, 0, 1, 3);
    field(lb_content, cx_content, 0, 2, 1);
    field(lb_author, cx_author, 1, 2, 1);
    field(lb_country, cx_coun, 2, 2, 1);
    field(lb_bookform, cx_bookform, 0, 3, 1);
    field(lb_whereis, cx_whereis, 1, 3, 1);
    field(lb_publisher, cx_publisher, 2, 3, 1);
  } else {
    field(lb_title, ed_title, 0, 0, 3);
    field(lb_bookform, cx_bookform, 0, 1, 1);
    field(lb_whereis, cx_whereis, 1, 1, 1);
    field(lb_content, cx_content, 2, 1, 1);
    field(lb_author, cx_author, 0, 2, 1);
    field(lb_country, cx_coun, 1, 2, 1);
    field(lb_publisher, cx_publisher, 2, 2, 1);
    field(lb_isbn, ed_ISBN, 0, 3, 1);
  }
  const platform::TRect isbn = BookFieldBounds(book ? 1 : 1, book ? 0 : 3, 1);
  // Lookup and preview share one column: 68 + 7 + 68 = 143. The length tile takes the same spot,
  // which works because LoadMasterData shows the pair for books and the length tile for other
  // modes. They rise 6 above the edit and, being 27 high, end level with its 21.
  bt_isbn_lookup->SetBounds(isbn.Left, isbn.Top - 6, 68, 27);
  bt_google_show->SetBounds(isbn.Left + 75, isbn.Top - 6, 68, 27);
  bt_calc_leng->SetBounds(isbn.Left, isbn.Top - 6, 143, 27);
  field(lb_owner, cx_owner, 0, 4, 1);
  field(lb_lang, cx_lang, 1, 4, 1);
  field(lb_series, cx_series, 2, 4, 1);
  field(lb_issn, cx_issn, 0, 5, 1);
  field(lb_serienum, ed_serienum, 1, 5, 1);
  field(lb_pubyear, ed_pubyear, 2, 5, 1);
  field(lb_pages, ed_pages, 0, 6, 1);
  field(lb_electronic, cx_electronic, 1, 6, 1);
  field(lb_read, cx_readyesno, 2, 6, 1);
  field(lb_info, ed_info, 0, 7, 3);
  const platform::TRect file = BookFieldBounds(0, 8, 3);
  lb_discfile->SetBounds(file.Left, file.Top - 15, 300, 14);
  // The row spans 4 to 445. The path panel gives up 70 at the right, ending at 375, and the two
  // tiles of 32 stand at 379 and 413.
  pn_discfilex->SetBounds(file.Left, file.Top, file.Right - file.Left - 70, 21);
  pn_discfile->SetBounds(0, 0, pn_discfilex->Width(), 21);
  bt_instdetails->SetBounds(file.Right - 66, file.Top - 3, 32, 27);
  bt_empty->SetBounds(file.Right - 32, file.Top - 3, 32, 27);
  // Discs and films have no electronic flag or ISSN, so these are hidden here and left out of the
  // tab order below.
  lb_electronic->SetVisible(book);
  cx_electronic->SetVisible(book);
  lb_issn->SetVisible(book);
  cx_issn->SetVisible(book);
  // The tab order of the mode.
  std::vector<vcl::TWinControl*> order =
      book ? std::vector<vcl::TWinControl*>{ed_ISBN, bt_isbn_lookup, ed_title,   cx_content,  cx_author,
                                            cx_coun, cx_bookform,    cx_whereis, cx_publisher}
           : std::vector<vcl::TWinControl*>{ed_title, cx_bookform, cx_whereis, cx_content, cx_author, cx_coun, ed_ISBN};
  // The length tile follows the ISBN edit, which holds the playing time for discs and films. This
  // is why the publisher joins the order after it and not in the list above.
  if (!book && FModify) order.push_back(bt_calc_leng);
  if (!book) order.push_back(cx_publisher);
  for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(cx_owner), static_cast<vcl::TWinControl*>(cx_lang),
                              static_cast<vcl::TWinControl*>(cx_series)})
    order.push_back(c);
  if (book) order.push_back(cx_issn);
  for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(ed_serienum), static_cast<vcl::TWinControl*>(ed_pubyear),
                              static_cast<vcl::TWinControl*>(ed_pages), static_cast<vcl::TWinControl*>(ed_info)})
    order.push_back(c);
  if (book) order.push_back(cx_electronic);
  order.push_back(cx_readyesno);
  // Numbering from the finished list leaves no gaps: a book has 19 stops, a new disc or film 16
  // and a modified one 17.
  for (size_t i = 0; i < order.size(); ++i) order[i]->SetTabOrder(static_cast<int32_t>(i));
}

// Sets what depends on the electronic flag: the form's height, the file row and the lower tiles.
// Books show the file row just when electronic; discs and films have it in either case.
void TBookEntryForm::Layout(bool electronic) {
  const std::u16string m = Mode();
  const bool fileRow = m != u"book" || electronic;
  SetBookDialogHeight(*this, FDialog, BookFormHeight(m, electronic));
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(lb_discfile), static_cast<vcl::TControl*>(pn_discfilex),
                           static_cast<vcl::TControl*>(bt_instdetails), static_cast<vcl::TControl*>(bt_empty)})
    c->SetVisible(fileRow);
  bt_view->SetVisible(false);
  im_ebook_top->SetVisible(m == u"book" && electronic);
  const int32_t close = BookCloseTop(m, electronic);
  bt_close->SetTop(close);
  // The lower tiles hang from the close tile: with its top at 278, Help goes to 246 and the like
  // tile to 202.
  bt_question->SetTop(close - 26 - 6);
  if (bt_like) bt_like->SetTop(close - 2 * 32 - 12);
  if (TMainWindowServices* w = W())
    w->Make_Asp(FDialog.Frame.asp_001, FDialog.Frame.asp_002, FDialog.Frame.asp_003, FDialog.Frame.pn_004, 2);
}

// Relabels the fields that mean something else for a disc or film, using the label's own name as
// the key. Tag 10 holds the disc words and 70 the film words; the publisher label changes for
// films alone. Book mode leaves the labels as they are.
void TBookEntryForm::ModeLabels() {
  TMainWindowServices* w = W();
  if (!w) return;
  const std::u16string m = Mode();
  if (m == u"book") return;
  const int32_t tag = m == u"disc" ? 10 : 70;
  std::vector<vcl::TLabel*> labels{lb_author, lb_content, lb_isbn, lb_series, lb_pages, lb_read, lb_serienum, lb_image};
  if (m == u"film") labels.push_back(lb_publisher);
  for (vcl::TLabel* l : labels) l->SetCaption(w->TextByKey(l->Name(), 1190, tag));
}

void TBookEntryForm::FillLists() {
  const std::u16string m = Mode();
  // disc names the column that holds a row's mode; null takes the table whole, as for owners,
  // countries and languages. The match is exact. The walk leaves the table at its end, so callers
  // must not count on its current row.
  const auto fill = [](vcl::TComboBox* c, dve::TDVETable& t, const char16_t* desc, const char16_t* disc,
                       const std::u16string& mode) {
    // Kept over the refill, since the callers set a record's texts before they fill the lists. A
    // text that is not among the items survives too.
    const std::u16string text = c->Text();
    c->Items().Clear();
    if (!t.Active()) t.Open();
    for (t.First(); !t.Eof(); t.Next())
      if (!disc || t.FieldByName(disc)->AsString() == mode) c->Items().Add(t.FieldByName(desc)->AsString());
    c->SetText(text);
  };
  fill(cx_owner, *dm9000->tbhv_syst_owner, u"hv_syst_owner_desc", nullptr, m);
  fill(cx_coun, *dm9000->tbhv_syst_coun, u"hv_syst_coun_desc", nullptr, m);
  fill(cx_lang, *dm9000->tbhv_syst_lang, u"hv_syst_lang_desc", nullptr, m);
  Tdm9100& dm = *dm9100;
  fill(cx_author, *dm.tbhv_book_author, u"hv_book_author_desc", u"hv_book_author_disc", m);
  fill(cx_publisher, *dm.tbhv_book_publisher, u"hv_book_publisher_desc", u"hv_book_publisher_disc", m);
  fill(cx_whereis, *dm.tbhv_book_whereis, u"hv_book_whereis_desc", u"hv_book_whereis_disc", m);
  fill(cx_bookform, *dm.tbhv_book_bookform, u"hv_book_bookform_desc", u"hv_book_bookform_disc", m);
  fill(cx_content, *dm.tbhv_book_content, u"hv_book_content_desc", u"hv_book_content_disc", m);
  fill(cx_issn, *dm.tbhv_book_issn, u"hv_book_issn_desc", u"hv_book_issn_disc", m);
  fill(cx_series, *dm.tbhv_book_series, u"hv_book_series_desc", u"hv_book_series_disc", m);
}

// Leaves the Yes/No lists alone, as LoadMasterData rebuilds them. The modify path of
// LoadMasterData does not blank the fields itself, so this must run before it, or a record that
// cannot be read would show the previous one's texts.
void TBookEntryForm::ClearFields() {
  for (vcl::TEdit* e : {ed_title, ed_ISBN, ed_serienum, ed_pages, ed_pubyear, ed_info}) e->SetText(u"");
  for (vcl::TComboBox* c :
       {cx_author, cx_coun, cx_bookform, cx_content, cx_whereis, cx_publisher, cx_owner, cx_lang, cx_series, cx_issn}) {
    // These lists accept typed text that matches no item, so dropping the selection is not enough
    // and the text is emptied as well.
    c->SetItemIndex(-1);
    c->SetText(u"");
  }
  pn_discfile->SetCaption(u"");
  lb_hvco_info->SetCaption(u"");
  if (pn_reference) pn_reference->SetCaption(u"");
  if (pn_registered) pn_registered->SetCaption(u"");
  if (pn_lendyesno) pn_lendyesno->SetCaption(u"");
}

// Expects the Yes/No lists to be filled already, because it selects in them by index. The
// reference, cover and lent state are not handled here.
void TBookEntryForm::SetFields(const TBookRecord& r) {
  ed_title->SetText(r.Title);
  ed_ISBN->SetText(r.Isbn);
  ed_serienum->SetText(r.SerieNumber);
  ed_pages->SetText(r.Pages);
  cx_owner->SetText(r.Owner);
  ed_info->SetText(r.MyInfo);
  cx_lang->SetText(r.MyLanguage);
  cx_author->SetText(r.Author);
  cx_coun->SetText(r.MyCountry);
  cx_publisher->SetText(r.Publisher);
  cx_whereis->SetText(r.Whereis);
  cx_bookform->SetText(r.BookForm);
  cx_content->SetText(r.Content);
  cx_issn->SetText(r.Issn);
  cx_series->SetText(r.Series);
  ed_pubyear->SetText(r.PublishYear);
  // "NoRef" stands for a missing reference, so FGoogleRef is never left empty by this step.
  FGoogleRef = r.GoogleRef.empty() ? u"NoRef" : r.GoogleRef;
  // The record stores 0 for read, which matches index 0, Yes; other values become No. The
  // electronic flag is the other way round: true selects index 0.
  cx_readyesno->SetItemIndex(r.Readyesno == 0 ? 0 : 1);
  cx_electronic->SetItemIndex(r.Electronic ? 0 : 1);
  // The caption holds the display form of the path; Entry and calc_leng turn it back with
  // BookTextOfShown.
  pn_discfile->SetCaption(BookShownText(r.MyDiscFile));
}

// Order matters: the general texts come first so that the captions set by code replace them, then
// the fields are placed for the mode, and the record is loaded last.
void TBookEntryForm::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  w->proc_search_all_multi_text(FormNumber(), 0, this);
  StyleBookDialog(*w, *this, FDialog);
  lb_discfile->SetVisible(false);
  bt_isbn_lookup->SetVisible(false);
  bt_google_show->SetVisible(false);
  pg_isbn->SetVisible(false);
  lb_hvco_info->SetCaption(u"");
  ed_ISBN->SetColor(kIsbnWhite);
  ed_ISBN->Font().SetColor(kIsbnBlack);
  lb_electronic->SetCaption(EbookText());
  const std::u16string m = Mode();
  PlaceByMode();
  lb_hvco_progname->SetCaption(BookModuleCaption(*w, m) + u" - " +
                               BookCommandCaption(*w, m, FModify ? u"_deta_mod" : u"_deta_new"));
  ShowBookPicture(imt_show, BookHeaderPicture(m, FModify ? u"mod" : u"new"));
  bt_question->SetCaption(DialogMainCaption(*w, u"asp_10015b") + u" (F1)");
  bt_google_show->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  bt_image->SetHint(DialogBorrowedText(*w, u"lb_msg1", 1820, 182091));
  bt_imagedel->SetHint(DialogBorrowedText(*w, u"lb_msg1", 1820, 182092));
  bt_isbn_lookup->SetHint(w->TextByKey(u"lb_msg1", 1110, 111011));
  bt_instdetails->SetHint(DialogMainCaption(*w, u"lb_hintaddfile"));
  bt_empty->SetHint(DialogMainCaption(*w, u"lb_hintdelfile"));
  if (FModify) {
    bt_like->SetCaption(w->TextByKey(u"lb_like", 1040, 0));
    bt_like->SetHint(DialogMainHint(*w, u"bts_all_like"));
    bts_book_lend->SetCaption(DialogMainCaption(*w, u"bts_book_lend"));
    bts_book_lend->SetHint(DialogMainHint(*w, u"bts_book_lend"));
    bts_book_lend->SetEnabled(true);
    ClearFields();
  }
  // LoadMasterData clears FLoading as it returns, so what follows runs with the change handlers
  // live again.
  LoadMasterData();
  // A copy starts as a blank entry and is then filled from the selected record. The second header
  // line names that source, since the copy will be saved under a reference of its own.
  if (!FModify && w->vgs_action == u"bookcopy") {
    LoadCopyInfo();
    if (FRecord)
      lb_hvco_info2->SetCaption(DialogMainCaption(*w, u"lb_comp_copy_text") + u" " +
                                w->TextByKey(u"lb_reference", 1190, 0) + u" " + FRecord->Reference + u" (" +
                                FRecord->Title + u")");
  }
}

void TBookEntryForm::FormActivate(platform::TObject*) {
  FocusFirst();
}

// Brings the form to its unedited state, both for a show and for the Reload or Clear tile. What
// depends on an earlier record is reset first, then the modify path loads the list's selected
// record and the other path sets blanks and defaults.
void TBookEntryForm::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  const std::u16string m = Mode();
  const bool book = m == u"book";
  FPicture = false;
  im_image->Picture().Assign(nullptr);
  bt_imagedel->SetEnabled(false);
  bt_isbn_lookup->SetCaption(u"ISBN");
  bt_google_show->SetCaption(u"Google " + DialogMainCaption(*w, u"mm_book"));
  vga_isbn_result = {};
  FGoogleRef = u"NoRef";
  bt_isbn_lookup->SetVisible(book);
  bt_google_show->SetVisible(book);
  // The tiles stay disabled until an edit, even when the loaded ISBN is valid, because FLoading
  // keeps Colour_ISBN_Field from running during the load.
  bt_isbn_lookup->SetEnabled(false);
  bt_google_show->SetEnabled(false);
  bt_calc_leng->SetVisible(FModify && !book);
  pg_isbn->SetVisible(false);
  for (vcl::TComboBox* c : {cx_readyesno, cx_electronic}) {
    c->Items().Clear();
    c->Items().Add(YesText());
    c->Items().Add(NoText());
  }
  FRecord.reset();
  bool electronic = false;
  if (FModify) {
    // Without the callback or a selected row FRecord stays empty: the fields remain blank and a
    // later save returns without writing.
    const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_book_data_recs") : std::nullopt;
    if (id) FRecord = ReadBookRecord(*id);
    cx_readyesno->SetItemIndex(1);
    cx_electronic->SetItemIndex(0);
    bool missing = false;
    if (FRecord) {
      SetFields(*FRecord);
      electronic = FRecord->Electronic;
      pn_reference->SetCaption(FRecord->Reference);
      pn_registered->SetCaption(w->proc_show_registered_date(FRecord->Registered));
      lb_lendyesno->SetCaption(w->TextByKey(u"lb_lendyesno", 1190, 0));
      // 0 means lent in MyLend, just as 0 means yes in the read flag.
      ShowLent(FRecord->MyLend == 0);
      bts_book_lend->SetEnabled(!electronic);
      const std::u16string cover = RecordPicturePath(w->vgs_dir_images, m, FRecord->Reference);
      // A cover counts as present when the record claims one, the file exists and it can be read.
      // If the last two fail, the record's flag is cleared at once, so the next load does not
      // report the same loss again.
      if (FRecord->ImageYn && w->cfs_file_exist(cover) && w->cfs_file_read(cover, *im_image)) {
        FPicture = true;
        bt_imagedel->SetEnabled(true);
      } else if (FRecord->ImageYn) {
        BookClearCoverFlag(FRecord->Id);
        missing = true;
      }
      const int32_t stars = RecordStars(m, FRecord->Id);
      // 3 stars and no rating at all share the neutral face.
      ShowBookPicture(im_like, stars == 1   ? u"im_emoi_sad32"
                               : stars == 2 ? u"im_emoi_confused32"
                               : stars == 4 ? u"im_emoi_wink32"
                               : stars == 5 ? u"im_emoi_smile32"
                                            : u"im_emoi_neutral32");
    }
    SetWidth(FPicture ? kBookWide : kBookNarrow);
    // Only the closing bracket is added here. The line is kept because ChangeText extends it after
    // an edit.
    FLoadInfo = RecText(m == u"disc"   ? 60
                        : m == u"film" ? 70
                                       : 10) +
                u" " + (FRecord ? FRecord->Reference : std::u16string()) + u")";
    SetInfo(FLoadInfo);
    FillLists();
    ModeLabels();
    Layout(electronic);
    FChanged = false;
    // Held back until the form is complete, so the message stands over a finished form and not a
    // half-filled one.
    if (missing) w->Hvco_Click(DialogMessage(*w, 1120, 112090), vcl::mtError, vcl::mbOK, 99999);
    return;
  }
  SetWidth(kBookNarrow);
  lb_hvco_info2->SetCaption(u"");
  ClearFields();
  cx_readyesno->SetItemIndex(0);
  cx_electronic->SetItemIndex(1);
  // Must precede the autofill below, which picks the owner by its position in the filled list.
  FillLists();
  cx_owner->SetText(u"");
  if (dm9000->tbhv_syst_master->Active() &&
      dm9000->tbhv_syst_master->FieldByName(u"hv_syst_master_autofill")->AsBoolean())
    if (auto* fill = dynamic_cast<Tfm5000*>(w->FindForm(u"fm5000"))) {
      const int32_t index = fill->autofill(1110, 1);
      // autofill's result is used as an index, so one outside the list is ignored and the owner
      // stays blank.
      if (index >= 0 && index < cx_owner->Items().Count()) cx_owner->SetItemIndex(index);
    }
  const std::u16string readSetting = m == u"disc"   ? u"hv_syst_master_disc_readyn"
                                     : m == u"film" ? u"hv_syst_master_film_readyn"
                                                    : u"hv_syst_master_book_readyn";
  const bool read =
      dm9000->tbhv_syst_master->Active() && dm9000->tbhv_syst_master->FieldByName(readSetting)->AsBoolean();
  // The setting of the mode decides; while the master table is closed a new entry starts as not
  // read.
  cx_readyesno->SetItemIndex(read ? 0 : 1);
  SetInfo(RecText(m == u"disc" ? 60 : m == u"film" ? 70 : 10));
  ModeLabels();
  Layout(false);
  FChanged = false;
}

// Fills a new entry from the record selected in the list. The cover is not taken over: FPicture is
// false and the image is empty. Clearing the form later ends the copy, since LoadMasterData drops
// FRecord and does not come back here.
void TBookEntryForm::LoadCopyInfo() {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_book_data_recs") : std::nullopt;
  FRecord = id ? ReadBookRecord(*id) : std::nullopt;
  FPicture = false;
  im_image->Picture().Assign(nullptr);
  bt_imagedel->SetEnabled(false);
  cx_readyesno->SetItemIndex(0);
  cx_electronic->SetItemIndex(1);
  if (FRecord) SetFields(*FRecord);
  const bool electronic = FRecord && FRecord->Electronic;
  FillLists();
  Layout(electronic);
  FChanged = false;
}

void TBookEntryForm::ShowLent(bool lent) {
  TMainWindowServices* w = W();
  if (!w || !pn_lendyesno) return;
  // proc_SaveEntries compares this caption with the text of tag 10 to learn whether the record
  // shows as lent. Another key or wording here must be matched there.
  pn_lendyesno->SetCaption(w->TextByKey(u"pn_readyesno", 1190, lent ? 10 : 11));
  bts_book_lend->SetHint(DialogMainHint(*w, u"bts_book_lend"));
  LendPicture = lent ? u"im_lend_info" : u"im_lend";
  ShowBookTilePicture(bts_book_lend, LendPicture);
}

// Runs on a change of any field in book mode, not just the ISBN, and decides from the text and
// vgb_web_isbn which of the two tiles may be pressed.
void TBookEntryForm::Colour_ISBN_Field() {
  TMainWindowServices* w = W();
  if (!w || Mode() != u"book") return;
  SetInfo(ChangeText());
  const TIsbnField f = IsbnFieldState(ed_ISBN->Text(), w->vgb_web_isbn);
  if (ed_ISBN->Text() != f.Text) {
    const bool loading = FLoading;
    // The corrected text goes back with FLoading set, otherwise the edit's change handler would
    // call this method again. The old value is restored rather than set to false, as a load may be
    // under way.
    FLoading = true;
    ed_ISBN->SetText(f.Text);
    FLoading = loading;
  }
  ed_ISBN->SetColor(f.Background);
  ed_ISBN->Font().SetColor(f.Font);
  bt_google_show->SetEnabled(f.Preview);
  bt_isbn_lookup->SetEnabled(f.LookUp);
}

void TBookEntryForm::ed_titleChange(platform::TObject*) {
  if (FLoading) return;
  const std::u16string m = Mode();
  if (m == u"book")
    Colour_ISBN_Field();
  else
    SetInfo(ChangeText());
  MarkChanged();
}

// The country follows the author: one that is unknown, or missing from the list, empties the
// field, even if a country was typed there before.
void TBookEntryForm::cx_authorExit(platform::TObject*) {
  if (!dm9100) return;
  const std::u16string country = AuthorCountry(cx_author->Text());
  const int32_t index = country.empty() ? -1 : cx_coun->Items().IndexOf(country);
  cx_coun->SetItemIndex(index);
  // Index -1 removes the selection but can leave typed text behind.
  if (index < 0) cx_coun->SetText(u"");
}

// Keeps the form and the electronic list in step. For a book, choosing the e-book form sets
// electronic to yes and any other form sets it to no. Discs and films cannot be e-books, so that
// choice is turned into "-".
void TBookEntryForm::cx_bookformChange(platform::TObject*) {
  if (FLoading) return;
  const std::u16string ebook = EbookText();
  if (Mode() == u"book") {
    Colour_ISBN_Field();
    const bool electronic = !ebook.empty() && cx_bookform->Text() == ebook;
    cx_electronic->SetItemIndex(electronic ? 0 : 1);
    Layout(electronic);
    // An e-book shows as not lent whatever the record says; going back to a paper form brings the
    // record's state back.
    if (pn_lendyesno && FRecord) ShowLent(!electronic && FRecord->MyLend == 0);
  } else {
    SetInfo(ChangeText());
    if (!ebook.empty() && cx_bookform->Text() == ebook) cx_bookform->SetText(u"-");
  }
  MarkChanged();
}

void TBookEntryForm::cx_electronicChange(platform::TObject*) {
  if (FLoading) return;
  if (Mode() == u"book") {
    Colour_ISBN_Field();
    const bool electronic = cx_electronic->ItemIndex() == 0;
    // The counterpart of cx_bookformChange: yes picks the e-book form, and no replaces whatever
    // form was there with "-".
    cx_bookform->SetText(electronic ? EbookText() : u"-");
    Layout(electronic);
    if (pn_lendyesno && FRecord) ShowLent(!electronic && FRecord->MyLend == 0);
  } else {
    SetInfo(ChangeText());
  }
  MarkChanged();
}

void TBookEntryForm::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  const int32_t code = FModify ? 112001 : 111001;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // The handlers are live here, so emptying the fields can set FChanged; LoadMasterData resets it
  // at its end. The new path clears the fields on its own.
  if (FModify) ClearFields();
  LoadMasterData();
  FocusFirst();
}

void TBookEntryForm::bt_closexClick(platform::TObject*) {
  Close();
}

void TBookEntryForm::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void TBookEntryForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  // The help gets the current information line along with the form's name, so it can differ before
  // and after an edit.
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), FModify ? u"fm1120" : u"fm1110");
}

// Any answer but yes keeps the form open. Handlers that must close without this question, such as
// save and lend, set FChanged to false before they call Close.
void TBookEntryForm::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = W();
  canClose = true;
  if (FChanged && w) {
    const int32_t code = FModify ? 112004 : 111004;
    if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
        vcl::mrYes) {
      canClose = false;
      FocusFirst();
      return;
    }
  }
  // Lookup results belong to one entry, so they are dropped on leaving. Code that needs FGoogleRef
  // has to read it before calling Close.
  vga_isbn_result = {};
  FGoogleRef = u"NoRef";
}

void TBookEntryForm::AdvMetroFormClose(platform::TObject*) {
  // Closing the modify form lets a playing disc go on.
  if (!FModify) StopPlayer();
}

void TBookEntryForm::bt_emptyxClick(platform::TObject* sender) {
  StopPlayer();
  // The path panel is a label without a change event, so the edit is reported by hand.
  ed_titleChange(sender);
  pn_discfile->SetCaption(u"");
}

void TBookEntryForm::bt_imagexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  const std::u16string m = Mode();
  // The question differs by mode: 111091 for a new book, 111095 for a disc, 111097 for a film,
  // with 112091, 112095 and 112097 when modifying.
  const int32_t code = (FModify ? 112091 : 111091) + (m == u"disc" ? 4 : m == u"film" ? 6 : 0);
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) ==
      vcl::mrYes) {
    OpenPictureDialog1->Filter = bt_image->Caption() + u" (*.jpg;*.jpeg)|*.jpg;*.jpeg";
    OpenPictureDialog1->InitialDir = w->vgs_dir_import;
    OpenPictureDialog1->FileName.clear();
    if (OpenPictureDialog1->Execute()) {
      w->vgs_dir_import = FolderOf(OpenPictureDialog1->FileName);
      // The picture is only held in the image here. FPicture tells the save that there is one to
      // store, and the wide form uncovers its panel.
      im_image->Picture().LoadFromFile(platform::Utf16ToUtf8(OpenPictureDialog1->FileName));
      SetWidth(kBookWide);
      FPicture = true;
      bt_imagedel->SetEnabled(true);
      if (!FModify) FocusFirst();
      SetInfo(ChangeText());
      MarkChanged();
    }
  }
  im_ebook_top->SetLeft(ClientWidth() - 37);
}

// Empties the image on the form and narrows it again. The record is untouched until the save,
// which sees FPicture as false.
void TBookEntryForm::bt_imagedelxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  const std::u16string m = Mode();
  const int32_t code = (FModify ? 112092 : 111092) + (m == u"disc" ? 4 : m == u"film" ? 6 : 0);
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) ==
      vcl::mrYes) {
    im_image->Picture().Assign(nullptr);
    SetWidth(kBookNarrow);
    FPicture = false;
    bt_imagedel->SetEnabled(false);
    if (!FModify) FocusFirst();
    SetInfo(ChangeText());
    MarkChanged();
  }
  im_ebook_top->SetLeft(ClientWidth() - 37);
}

void TBookEntryForm::bt_instdetailsxClick(platform::TObject* sender) {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  const std::u16string m = Mode();
  std::vector<std::u16string> extensions;
  // The extensions stored for the mode go into the file filter. For books the list stays empty,
  // and the filter is built from the borrowed e-book text.
  if (m != u"book") {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"SELECT TOP 1000000000 hv_book_synctype_extension myfield from hv_book_synctype where "
        u"hv_book_synctype_bookdiscfilm = :mode order by hv_book_synctype_extension");
    q.ParamByName(u"mode")->SetAsString(m);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) extensions.push_back(q.FieldByName(u"myfield")->AsString());
  }
  StopPlayer();
  OpenDialog1->InitialDir = w->vgs_dir_import;
  OpenDialog1->FileName.clear();
  OpenDialog1->Filter =
      BookFileFilter(m, DialogBorrowedText(*w, u"bt_epub", 1115, 0), BookModuleCaption(*w, m), extensions);
  // Asking for a file counts as a change, even when none is chosen.
  ed_titleChange(sender);
  if (!OpenDialog1->Execute()) return;
  const std::u16string path = OpenDialog1->FileName;
  w->vgs_dir_import = FolderOf(path);
  // The path is kept as chosen: on this system a lower-cased path names
  // another file.
  pn_discfile->SetCaption(BookShownText(path));
  TBusyState busy(*w);
  if (m == u"book") return;
  const TBookFormLinks& links = BookFormLinks();
  // Without an audio output the file is kept, but title, form and length are not filled in from
  // it.
  if (!links.AudioOutputCount || links.AudioOutputCount() < 1) return;
  const TMediaFileFields fields = MediaFileFields(path);
  cx_bookform->SetText(fields.BookForm);
  ed_title->SetText(fields.Title);
  // Reads the path back from pn_discfile, so the caption has to be set before this call.
  calc_leng();
}

// Measures the file's playing time and writes it to ed_ISBN, which serves discs and films as the
// length field.
void TBookEntryForm::calc_leng() {
  TMainWindowServices* w = W();
  if (!w) return;
  TBusyState busy(*w);
  // Emptied before the checks, so a file that is missing or cannot be measured leaves no length of
  // an earlier one.
  ed_ISBN->SetText(u"");
  const std::u16string path = BookTextOfShown(pn_discfile->Caption());
  if (path.empty() || path == u"-" || !w->my_widefile_exist(path)) return;
  const TBookFormLinks& links = BookFormLinks();
  if (!links.IsMpegAudio || !links.PlayingSeconds) return;
  if (!MeasuresPlayingTime(path, links.IsMpegAudio(path))) return;
  const std::optional<int64_t> seconds = links.PlayingSeconds(path);
  if (!seconds) {
    w->Hvco_Click(u"[M210001] " + DialogBorrowedText(*w, u"lb_msg1", 2100, 210001), vcl::mtError, vcl::mbOK, 99999);
    return;
  }
  // The words for minute and second are borrowed from form 2001 below, so its texts are loaded
  // first.
  if (vcl::TForm* player = w->FindForm(u"fm2001")) w->proc_search_all_multi_text(2001, 0, player);
  ed_ISBN->SetText(PlayingTimeText(*seconds, DialogBorrowedText(*w, u"lb_minute", 2001, 0),
                                   DialogBorrowedText(*w, u"lb_second", 2001, 0)));
}

void TBookEntryForm::bt_isbn_lookupxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  const std::u16string isbn = platform::Trim(ed_ISBN->Text());
  // Dropped before the length test, so a number of the wrong length cannot leave the results of an
  // earlier lookup behind.
  vga_isbn_result = {};
  FGoogleRef = u"NoRef";
  // Counted after trimming, so " 1234567890 " passes with 10. No check digit is tested here.
  if (isbn.size() != 10 && isbn.size() != 13) return;
  const int32_t code = FModify ? 112021 : 111011;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // A new entry is emptied of old values, so what is found does not mix with them. The modify form
  // keeps its texts and replaces just those for which a result arrives.
  if (!FModify) {
    FLoading = true;
    for (vcl::TEdit* e : {ed_title, ed_info, ed_pages, ed_pubyear}) e->SetText(u"");
    for (vcl::TComboBox* c : {cx_author, cx_publisher, cx_bookform, cx_lang}) c->SetText(u"");
    FLoading = false;
  }
  Repaint();
  pg_isbn->SetPosition(0);
  pg_isbn->SetVisible(true);
  const std::u16string search = DialogMainCaption(*w, u"lb_book_data_search");
  {
    TBusyState busy(*w);
    // The callback repaints the bar itself, because the query runs inside this handler and the
    // form gets no turn to do so.
    vga_isbn_result = AskIsbnServices(*w, isbn, [&](int32_t position, const std::u16string& suffix) {
      w->show_metro_hint(u"busy", search + suffix);
      pg_isbn->SetPosition(position);
      pg_isbn->Repaint();
    });
  }
  // An unset member means that nothing was found and the field is left alone. The book form is
  // taken over on the new form only, as modifying should not switch a record between paper and
  // electronic.
  const TIsbnFill fill = FillFromResults(vga_isbn_result, isbn);
  if (fill.Title) ed_title->SetText(*fill.Title);
  if (fill.Author) cx_author->SetText(*fill.Author);
  if (fill.Info) ed_info->SetText(*fill.Info);
  if (fill.Publisher) cx_publisher->SetText(*fill.Publisher);
  if (fill.Pages) ed_pages->SetText(*fill.Pages);
  if (fill.BookForm && !FModify) cx_bookform->SetText(*fill.BookForm);
  if (fill.Language) cx_lang->SetText(*fill.Language);
  if (fill.Year) ed_pubyear->SetText(*fill.Year);
  FGoogleRef = fill.GoogleRef;
  // Called by hand even when no form was found: the list was emptied under FLoading, so its
  // handler did not run and the electronic list and layout may still show the old choice.
  if (!FModify) cx_bookformChange(this);
  pg_isbn->SetVisible(false);
  w->show_metro_hint(u"", u"");
  // Setting the author by code does not leave the field, so the country is looked up here.
  cx_authorExit(this);
  ops::FocusIfShowing(ed_title);
}

void TBookEntryForm::bt_google_showxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  TBusyState busy(*w);
  // Worked out before Close, because FormCloseQuery resets FGoogleRef to "NoRef".
  const std::u16string address = PreviewAddress(platform::Utf8ToUtf16(DOVRA_BOOK_PREVIEW_HOST),
                                                platform::Trim(ed_ISBN->Text()), FGoogleRef, w->CurrentLanguage());
  if (address.empty()) return;
  // With the built-in view this form closes first; otherwise the address goes to the system and
  // the form stays open.
  if (w->vgb_internet && w->lb_view_inetClick) {
    Close();
    w->lb_view_inetClick(address, u"New");
  } else {
    platform::ShellOpen(address);
  }
}

void TBookEntryForm::bts_book_lendxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FModify) return;
  vcl::TForm* lend = w->FindForm(u"fm1180");
  if (!lend) return;
  // Hidden while the lending form runs modally. On return this form closes for good instead of
  // showing lending data that may be out of date.
  Hide();
  lend->SetCaption(w->vgs_progname);
  lend->SetClientWidth(kBookNarrow);
  w->SetDovraMetroFormPos(lend);
  if (!lend->Visible()) lend->ShowModal();
  // Lets Close pass without a question. MarkChanged disables this tile after an edit, so nothing
  // unsaved is dropped.
  FChanged = false;
  Close();
}

void TBookEntryForm::bt_likeClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  vcl::TForm* like = w->FindForm(u"fm1040");
  if (!like) return;
  like->SetCaption(w->vgs_progname);
  w->SetDovraMetroFormPos(like);
  if (!like->Visible()) like->ShowModal();
}

// Copies the controls into one value for the save, so the writing code needs no access to the
// form.
TBookEntry TBookEntryForm::Entry() {
  TBookEntry e{.Mode = Mode(),
               .Title = ed_title->Text(),
               .Isbn = ed_ISBN->Text(),
               .SerieNumber = ed_serienum->Text(),
               .Pages = ed_pages->Text(),
               .PublishYear = ed_pubyear->Text(),
               .Info = ed_info->Text(),
               .Publisher = cx_publisher->Text(),
               .Whereis = cx_whereis->Text(),
               .BookForm = cx_bookform->Text(),
               .Content = cx_content->Text(),
               .Issn = cx_issn->Text(),
               .Series = cx_series->Text(),
               .Language = cx_lang->Text(),
               .Country = cx_coun->Text(),
               .Author = cx_author->Text(),
               .Owner = cx_owner->Text(),
               .ReadIndex = cx_readyesno->ItemIndex() == 0 ? 0 : 1,
               .Electronic = Mode() == u"book" && cx_electronic->ItemIndex() == 0,
               .DiscFile = BookTextOfShown(pn_discfile->Caption()),
               .GoogleRef = FGoogleRef,
               .Saved = platform::Clock().Now()};
  // The electronic flag counts in book mode alone, since its list is hidden elsewhere and may hold
  // a leftover choice. A read list without a selection is stored as 1, not read.
  return e;
}

// Asks, writes, refreshes the list and closes. On refusal the form stays open with its edits; a
// new entry also stops the player and returns to the first field.
void TBookEntryForm::proc_SaveEntries(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  const std::u16string m = Mode();
  const int32_t ask = FModify ? 112002 : 111002;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), ask), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes) {
    if (!FModify) {
      StopPlayer();
      FocusFirst();
    }
    return;
  }
  const TBookEntry entry = Entry();
  // Passed as a function, so the image is encoded where the saving code asks for it.
  const auto jpeg = [this] { return ShownPictureJpeg(*im_image); };
  std::u16string reference;
  {
    TBusyState busy(*w);
    // The scope exit lowers the flag on the early return below as well as at the end of the block.
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    if (FModify) {
      if (!FRecord) return;
      reference = FRecord->Reference;
      const std::u16string yes = w->TextByKey(u"pn_readyesno", 1190, 10);
      // The save gets both lent states, the record's old one and the one shown, so it can tell a
      // change. FChanged goes along as Rewrite and must not be cleared before this call.
      BookSaveChanges(*w, entry,
                      {.Id = FRecord->Id,
                       .Reference = reference,
                       .WasLent = FRecord->MyLend == 0,
                       .ShowsLent = pn_lendyesno->Caption() == yes && !entry.Electronic},
                      {.Present = FPicture, .Rewrite = FChanged, .Jpeg = jpeg});
    } else {
      reference = BookSaveNew(*w, entry, {.Present = FPicture, .Jpeg = jpeg});
    }
    FChanged = false;
    const TBookFormLinks& links = BookFormLinks();
    if (links.proc_book_label_exec_query) links.proc_book_label_exec_query(this);
    // The list is queried again before the record is located in it, so that a new row can be
    // found. A modified record is sought by its id, a new one by the reference that BookSaveNew
    // returned.
    if (links.proc_book_data_exec_query) links.proc_book_data_exec_query(this);
    if (links.LocateBookRecord)
      links.LocateBookRecord(FModify ? u"id" : u"reference", FModify ? platform::IntToStr(FRecord->Id) : reference);
  }
  Hide();
  // The mode picks the message: 111003 for a new book, 111063 for a disc, 111073 for a film, and
  // 112003, 112063 or 112073 after a change.
  const int32_t code = (FModify ? 112003 : 111003) + (m == u"disc" ? 60 : m == u"film" ? 70 : 0);
  if (FModify)
    w->Hvco_Click(
        DialogMessage(*w, 1120, code) + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1120, 112003) + u".",
        vcl::mtInformation, vcl::mbOK, 0);
  else
    w->Hvco_Click(DialogMessage(*w, 1110, code) + u" " + reference + u".", vcl::mtInformation, vcl::mbOK, 0);
  FChanged = false;
  FPicture = false;
  // A changed disc may be the one that is playing, so the player is told its id. FRecord is set
  // here, as the modify path returned earlier without it.
  if (FModify && m == u"disc" && BookFormLinks().CheckIfDiscPlaying)
    BookFormLinks().CheckIfDiscPlaying(FRecord->Id, u"MODIFY");
  if (!FModify) StopPlayer();
  Close();
}

}  // namespace dovra
