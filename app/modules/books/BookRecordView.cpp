/*
 * Builds a read-only form for one record and fills it from the list's current row. The constructor
 * makes the controls without real positions, and PlaceByMode then sets them for a book or for the
 * other modes. ShowFrame prepares texts, styling, height and header, and LoadRecord reads the
 * record and adjusts the same controls to it. ShowFrame therefore has to run before LoadRecord,
 * since it hides the file label and resets the height and tiles that LoadRecord may have changed.
 * FRecord, FCoverPath, FPicture and FCoverMissing hold the outcome of the last load.
 */
#include "app/modules/books/BookRecordView.h"

#include "app/modules/books/BookFormRules.h"
#include "app/shell/hv1040.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"

namespace dovra {

TBookRecordForm::TBookRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number)
    : TMetroForm(owner, name), FNumber(number) {
  using vcl::Make;
  Apply({.ClientWidth = kBookNarrow, .ClientHeight = 415, .KeyPreview = true, .Caption = u"Dovra", .Visible = false});
  FDialog = MakeBookDialog(this, 455);
  // The dialog parts made by MakeBookDialog are copied into members of their own, so both FDialog
  // and the member point to the same control.
  AdvSmoothPanel3 = FDialog.Header.AdvSmoothPanel3;
  lb_hvco_progname = FDialog.Header.lb_hvco_progname;
  lb_hvco_info = FDialog.Header.lb_hvco_info;
  imt_show = FDialog.imt_show;
  im_image = FDialog.im_image;
  Panel3 = FDialog.Panel3;
  pn_004 = FDialog.Frame.pn_004;
  im_ebook_top = Make<vcl::TImage>(u"im_ebook_top", AdvSmoothPanel3, {.Bounds = {583, 40, 32, 32}, .Visible = false});
  im_like = Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {583, 4, 32, 32}});
  // The values and labels get placeholder bounds here. PlaceByMode at the end of the constructor
  // moves them, so a field added here needs a line there too.
  const auto value = [this](const char16_t* n) { return MakeBookValue(n, pn_004, BookFieldBounds(0, 0, 1)); };
  const auto label = [this](const char16_t* n, const char16_t* caption) {
    return MakeBookLabel(n, pn_004, 0, 0, 1, caption);
  };
  lb_isbn = label(u"lb_isbn", u"ISBN");
  pn_isbn = value(u"pn_isbn");
  lb_title = label(u"lb_title", u"Title");
  pn_title = value(u"pn_title");
  lb_content = label(u"lb_content", u"Content");
  pn_content = value(u"pn_content");
  lb_author = label(u"lb_author", u"Author");
  pn_author = value(u"pn_author");
  // Labels without a member, such as this one, are reached later through FindComponent by name, so
  // the name has to match the one in PlaceByMode.
  label(u"lb_country", u"Country");
  pn_country = value(u"pn_country");
  lb_bookform = label(u"lb_bookform", u"Book form");
  pn_bookform = value(u"pn_bookform");
  lb_whereis = label(u"lb_whereis", u"Location");
  pn_whereis = value(u"pn_whereis");
  lb_publisher = label(u"lb_publisher", u"Publisher");
  pn_publisher = value(u"pn_publisher");
  label(u"lb_owner", u"Owner");
  pn_owner = value(u"pn_owner");
  label(u"lb_lang", u"Language");
  pn_language = value(u"pn_language");
  lb_series = label(u"lb_series", u"Series");
  pn_series = value(u"pn_series");
  lb_issn = label(u"lb_issn", u"ISSN");
  pn_issn = value(u"pn_issn");
  lb_serienum = label(u"lb_serienum", u"Number in series");
  pn_serienumber = value(u"pn_serienumber");
  label(u"lb_pubyear", u"Year");
  pn_publishyear = value(u"pn_publishyear");
  lb_pages = label(u"lb_pages", u"Pages");
  pn_pages = value(u"pn_pages");
  lb_read = label(u"lb_read", u"Read");
  pn_readyesno = value(u"pn_readyesno");
  lb_lendyesno = label(u"lb_lendyesno", u"Lent");
  pn_lendyesno = value(u"pn_lendyesno");
  // The caption starts empty because ShowFrame borrows it from another form's text.
  lb_electronic = label(u"lb_electronic", u"");
  lb_electronic->SetTextRole(vcl::trByCode);
  pn_electronic = value(u"pn_electronic");
  label(u"lb_info", u"Information");
  pn_info = value(u"pn_info");
  lb_discfile = label(u"lb_discfile", u"File");
  pn_discfile = value(u"pn_discfile");
  label(u"lb_reference", u"Reference");
  pn_reference = value(u"pn_reference");
  label(u"lb_registered", u"Registered");
  pn_registered = value(u"pn_registered");
  lb_image = Make<vcl::TLabel>(u"lb_image", this, {.Caption = u"Cover", .Visible = false});
  const int32_t tw = Panel3->Width();
  bt_question = MakeBookTile(u"bt_question", Panel3, {0, 252, tw, 284}, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeBookTile(u"bt_close", Panel3, {0, 278, tw, 310}, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // The name is what LoadRecord looks the header line up by, so the view form (1190) and the
  // delete form each get their own wording.
  pn_book_rec = Make<vcl::TPanel>(number == 1190 ? u"pn_book_recview" : u"pn_book_recdel", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  // Laid out as a book until a show lays it out for its mode.
  PlaceByMode();
}

// Falls back to "book" without the main window's services, which lets the constructor lay the form
// out before they exist.
std::u16string TBookRecordForm::Mode() {
  TMainWindowServices* w = W();
  return w ? w->vgs_bookmode : u"book";
}

// The separators are remade after the height has changed, and are left alone when there are no
// services.
void TBookRecordForm::SetHeight(int32_t height) {
  SetBookDialogHeight(*this, FDialog, height);
  if (TMainWindowServices* w = W())
    w->Make_Asp(FDialog.Frame.asp_001, FDialog.Frame.asp_002, FDialog.Frame.asp_003, FDialog.Frame.pn_004, 2);
}

// Gives each field a column, a row and a span on the three-column grid. A book puts the ISBN row
// first and the title on row 1; the other modes start with the title and move the ISBN, reference
// and registration date to row 3. It may run again at any time, because the bounds are set afresh
// rather than shifted.
void TBookRecordForm::PlaceByMode() {
  const bool book = Mode() == u"book";
  const auto field = [this](const char16_t* labelName, vcl::TControl* value, int32_t column, int32_t row,
                            int32_t span) {
    const platform::TRect r = BookFieldBounds(column, row, span);
    value->SetBounds(r.Left, r.Top, r.Width(), 21);
    // The label sits 15 above its value, and a name that finds no control is skipped.
    if (auto* l = dynamic_cast<vcl::TControl*>(FindComponent(labelName)))
      l->SetBounds(r.Left, r.Top - 15, r.Width(), 14);
  };
  if (book) {
    field(u"lb_isbn", pn_isbn, 0, 0, 1);
    // The preview tile takes the left of the second column.
    field(u"lb_reference", pn_reference, 1, 0, 1);
    // Starts from the bounds just set by the field call, so it has to follow that call: the value
    // moves 75 to the right and loses 75 of its width, and the label is lined up with it.
    pn_reference->SetBounds(pn_reference->Left() + 75, pn_reference->Top(), kBookColumn - 75, 21);
    if (auto* l = dynamic_cast<vcl::TControl*>(FindComponent(u"lb_reference")))
      l->SetBounds(pn_reference->Left(), l->Top(), pn_reference->Width(), 14);
    field(u"lb_registered", pn_registered, 2, 0, 1);
    field(u"lb_title", pn_title, 0, 1, 3);
    field(u"lb_bookform", pn_bookform, 0, 3, 1);
    field(u"lb_whereis", pn_whereis, 1, 3, 1);
  } else {
    field(u"lb_title", pn_title, 0, 0, 3);
    field(u"lb_bookform", pn_bookform, 0, 1, 1);
    field(u"lb_whereis", pn_whereis, 1, 1, 1);
    field(u"lb_isbn", pn_isbn, 0, 3, 1);
    field(u"lb_reference", pn_reference, 1, 3, 1);
    field(u"lb_registered", pn_registered, 2, 3, 1);
  }
  field(u"lb_content", pn_content, book ? 0 : 2, book ? 2 : 1, 1);
  field(u"lb_author", pn_author, book ? 1 : 0, 2, 1);
  field(u"lb_country", pn_country, book ? 2 : 1, 2, 1);
  field(u"lb_publisher", pn_publisher, 2, book ? 3 : 2, 1);
  field(u"lb_owner", pn_owner, 0, 4, 1);
  field(u"lb_lang", pn_language, 1, 4, 1);
  field(u"lb_series", pn_series, 2, 4, 1);
  field(u"lb_issn", pn_issn, 0, 5, 1);
  field(u"lb_serienum", pn_serienumber, 1, 5, 1);
  field(u"lb_pubyear", pn_publishyear, 2, 5, 1);
  field(u"lb_pages", pn_pages, 0, 6, 1);
  field(u"lb_lendyesno", pn_lendyesno, 1, 6, 1);
  field(u"lb_read", pn_readyesno, 2, 6, 1);
  // A book leaves the third column of this row to the electronic mark. In the other modes the
  // information spans all three, over the place of the mark, which is why the mark is hidden
  // below.
  field(u"lb_info", pn_info, 0, 7, book ? 2 : 3);
  field(u"lb_electronic", pn_electronic, 2, 7, 1);
  field(u"lb_discfile", pn_discfile, 0, 8, 3);
  lb_electronic->SetVisible(book);
  pn_electronic->SetVisible(book);
}

// Prepares everything that doesn't depend on the record, and does nothing without services.
// Whether a book is electronic isn't known yet, so the height and the close tile take the values
// for one that isn't; LoadRecord corrects them.
void TBookRecordForm::ShowFrame(const std::u16string& commandName) {
  TMainWindowServices* w = W();
  if (!w) return;
  w->proc_search_all_multi_text(FNumber, 0, this);
  StyleBookDialog(*w, *this, FDialog);
  const std::u16string m = Mode();
  lb_discfile->SetVisible(false);
  SetHeight(m == u"book" ? 415 : 455);
  lb_electronic->SetCaption(EbookValue(DialogBorrowedText(*w, u"bt_epub", 1115, 0)));
  PlaceByMode();
  bt_close->SetTop(BookCloseTop(m, false));
  // The help tile is placed from the close tile's top, 32 above it, so it has to be set after that
  // tile has moved.
  bt_question->SetTop(bt_close->Top() - 26 - 6);
  lb_hvco_info->SetCaption(u"");
  lb_hvco_progname->SetCaption(BookModuleCaption(*w, m) + u" - " + BookCommandCaption(*w, m, commandName));
  // Only "_deta_del" gets the delete picture; any other command shows the view picture.
  ShowBookPicture(imt_show, BookHeaderPicture(m, commandName == u"_deta_del" ? u"del" : u"view"));
  bt_question->SetCaption(DialogMainCaption(*w, u"asp_10015b") + u" (F1)");
}

void TBookRecordForm::ClearFields() {
  for (vcl::TLabel* p : {pn_title,       pn_reference, pn_author,    pn_country,   pn_publisher,  pn_whereis,
                         pn_publishyear, pn_bookform,  pn_content,   pn_isbn,      pn_issn,       pn_series,
                         pn_serienumber, pn_language,  pn_pages,     pn_owner,     pn_registered, pn_info,
                         pn_discfile,    pn_lendyesno, pn_readyesno, pn_electronic})
    p->SetCaption(u"");
}

// The path is taken from the panel and not from the record, so the shown form has to be turned
// back into plain text first. After ClearFields it comes from an empty caption.
std::u16string TBookRecordForm::FilePath() {
  return BookTextOfShown(pn_discfile->Caption());
}

// Drops the previous record, cover and flags before anything can fail, so a false return never
// leaves an old record in Record(). The panels are cleared only once the services and dm9100 are
// there.
bool TBookRecordForm::LoadRecord() {
  TMainWindowServices* w = W();
  FRecord.reset();
  FPicture = false;
  FCoverMissing = false;
  im_image->Picture().Assign(nullptr);
  if (!w || !dm9100) return false;
  ClearFields();
  // The hook may be unset, which counts as no current record.
  const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_book_data_recs") : std::nullopt;
  if (id) FRecord = ReadBookRecord(*id);
  if (!FRecord) return false;
  // This refers into FRecord, so the ImageYn change made further down is seen through it too.
  const TBookRecord& r = *FRecord;
  const std::u16string m = Mode();
  pn_title->SetCaption(BookShownText(r.Title));
  // The reference, the ISBN and the registration date are set without BookShownText, unlike the
  // free texts around them.
  pn_reference->SetCaption(r.Reference);
  pn_author->SetCaption(BookShownText(r.Author));
  pn_country->SetCaption(BookShownText(r.MyCountry));
  pn_publisher->SetCaption(BookShownText(r.Publisher));
  pn_whereis->SetCaption(BookShownText(r.Whereis));
  pn_publishyear->SetCaption(BookShownText(r.PublishYear));
  pn_bookform->SetCaption(BookShownText(r.BookForm));
  pn_content->SetCaption(BookShownText(r.Content));
  pn_isbn->SetCaption(r.Isbn);
  pn_issn->SetCaption(BookShownText(r.Issn));
  pn_series->SetCaption(BookShownText(r.Series));
  pn_serienumber->SetCaption(BookShownText(r.SerieNumber));
  pn_language->SetCaption(BookShownText(r.MyLanguage));
  pn_pages->SetCaption(BookShownText(r.Pages));
  pn_owner->SetCaption(BookShownText(r.Owner));
  pn_registered->SetCaption(w->proc_show_registered_date(r.Registered));
  pn_info->SetCaption(BookShownText(r.MyInfo));
  pn_discfile->SetCaption(BookShownText(r.MyDiscFile));
  // All three marks share the texts of pn_readyesno, 10 for yes and 11 for no. The lent mark takes
  // them from form 1190 on both forms.
  const auto yesNo = [&](int32_t form, bool yes) { return w->TextByKey(u"pn_readyesno", form, yes ? 10 : 11); };
  // A stored 0 means yes for MyLend and Readyesno, while Electronic is a plain flag.
  pn_lendyesno->SetCaption(yesNo(1190, r.MyLend == 0));
  pn_readyesno->SetCaption(yesNo(FNumber, r.Readyesno == 0));
  pn_electronic->SetCaption(yesNo(FNumber, r.Electronic));
  FCoverPath = RecordPicturePath(w->vgs_dir_images, m, r.Reference);
  // The cover is tried only if the record claims one. A file that is absent or can't be read
  // clears the claim in the table and in FRecord, and sets FCoverMissing so that the form can tell
  // of it.
  if (r.ImageYn && w->cfs_file_exist(FCoverPath) && w->cfs_file_read(FCoverPath, *im_image)) {
    FPicture = true;
  } else if (r.ImageYn) {
    BookClearCoverFlag(r.Id);
    FRecord->ImageYn = false;
    FCoverMissing = true;
  }
  // The width depends on whether a cover was loaded, and the two header images are placed from the
  // right edge, so it has to be set before them.
  SetClientWidth(FPicture ? kBookWide : kBookNarrow);
  im_ebook_top->SetLeft(ClientWidth() - 37);
  im_like->SetLeft(ClientWidth() - 37);
  im_ebook_top->SetVisible(false);
  const int32_t stars = RecordStars(m, r.Id);
  // 0 and 3 stars both give the neutral face. A value outside 0 to 5 leaves Face as it was.
  if (stars >= 0 && stars <= 5)
    Face = stars == 1   ? u"im_emoi_sad32"
           : stars == 2 ? u"im_emoi_confused32"
           : stars == 4 ? u"im_emoi_wink32"
           : stars == 5 ? u"im_emoi_smile32"
                        : u"im_emoi_neutral32";
  ShowBookPicture(im_like, Face);
  const int32_t infoTag = m == u"disc" ? 60 : m == u"film" ? 70 : 10;
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(pn_book_rec->Name(), FNumber, infoTag, this, pn_book_rec) +
                           u" " + r.Reference + u")");
  if (m == u"book") {
    // The form's own texts are looked up again, because the other branch puts disc or film wording
    // on the same labels.
    w->proc_search_all_multi_text(FNumber, 0, this);
    lb_issn->SetVisible(true);
    pn_issn->SetVisible(true);
    const bool ebook = r.Electronic;
    im_ebook_top->SetVisible(ebook);
    // An e-book needs the taller form for its file row, which stays hidden for other books.
    SetHeight(ebook ? 455 : 415);
    lb_discfile->SetVisible(ebook);
    pn_discfile->SetVisible(ebook);
    bt_close->SetTop(BookCloseTop(m, ebook));
  } else {
    const int32_t tag = m == u"disc" ? 10 : 70;
    std::vector<vcl::TLabel*> labels{lb_author, lb_content, lb_isbn,     lb_series,
                                     lb_pages,  lb_read,    lb_serienum, lb_image};
    // The publisher label is reworded for films only; a disc keeps the form's own text.
    if (m == u"film") labels.push_back(lb_publisher);
    // The wording comes from form 1190 whatever FNumber is, so the delete form shows the same
    // labels as the view form.
    for (vcl::TLabel* l : labels) l->SetCaption(w->TextByKey(l->Name(), 1190, tag));
    lb_issn->SetVisible(false);
    pn_issn->SetVisible(false);
    lb_discfile->SetVisible(true);
    pn_discfile->SetVisible(true);
    bt_close->SetTop(BookCloseTop(m, false));
  }
  bt_question->SetTop(bt_close->Top() - 26 - 6);
  return true;
}

void TBookRecordForm::bt_closexClick(platform::TObject*) {
  Close();
}

void TBookRecordForm::bt_questionClick(platform::TObject*) {
  // The tile itself is passed on instead of the sender.
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

}  // namespace dovra
