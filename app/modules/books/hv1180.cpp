/*
 * Edits the loan of the panel's current record: whether it is lent, to whom, and from when until
 * when. FormShow titles the dialog and calls LoadMasterData, which sets the controls from the
 * record or from default dates; the change handlers then mark the form changed, and bt_savexClick
 * checks the dates before proc_SaveEntries writes them. FLoading is set while code fills the
 * controls, so that the handlers do not take this for the user's edits. FChanged decides whether
 * FormCloseQuery asks before closing.
 */
#include "app/modules/books/hv1180.h"

#include <cmath>

#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/BookFormRules.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/DateEditor.h"
#include "app/system/LookUpRows.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1180", .Make = vcl::MakeForm<Tfm1180>});

const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

}  // namespace

// Setting the texts can raise the edits' change handlers, so the form calls this with FLoading
// set. The month list counts from 0: March is month 3 and item 2.
void TBookDateControls::Show(platform::TDateTime date) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(date, y, m, d);
  DayEdit->SetText(platform::IntToStr(d));
  Month->SetItemIndex(m - 1);
  YearEdit->SetText(platform::IntToStr(y));
  DaySpin->SetPosition(d);
  YearSpin->SetPosition(y);
}

// Gives no date when a number does not parse or the day does not exist: 31 with the second month
// chosen fails in TryEncodeDate. With no month chosen the index is -1, so month 0 is refused too.
std::optional<platform::TDateTime> TBookDateControls::Date() const {
  int32_t d = 0, y = 0;
  platform::TDateTime date = 0;
  if (!platform::TryStrToInt(DayEdit->Text(), d) || !platform::TryStrToInt(YearEdit->Text(), y) ||
      !platform::TryEncodeDate(y, Month->ItemIndex() + 1, d, date))
    return std::nullopt;
  return date;
}

void TBookDateControls::SetVisible(bool on) {
  for (vcl::TControl* c :
       {static_cast<vcl::TControl*>(DayEdit), static_cast<vcl::TControl*>(Month), static_cast<vcl::TControl*>(YearEdit),
        static_cast<vcl::TControl*>(DaySpin), static_cast<vcl::TControl*>(YearSpin)})
    c->SetVisible(on);
}

Tfm1180::Tfm1180(platform::TComponent* owner) : TMetroForm(owner, u"fm1180") {
  using vcl::Make;
  constexpr int32_t kHeight = 330;
  Apply({.ClientWidth = kBookNarrow,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakeBookDialog(this, kHeight);
  lb_hvco_progname = FDialog.Header.lb_hvco_progname;
  lb_hvco_info = FDialog.Header.lb_hvco_info;
  vcl::TPanel* body = FDialog.Frame.pn_004;
  im_like = Make<vcl::TImage>(u"im_like", FDialog.Header.AdvSmoothPanel3, {.Bounds = {583, 4, 32, 32}});
  im_ebook_top = Make<vcl::TImage>(u"im_ebook_top", FDialog.Header.AdvSmoothPanel3,
                                   {.Bounds = {583, 40, 32, 32}, .Visible = false});
  const auto value = [body](const char16_t* n, int32_t c, int32_t r, int32_t span) {
    return MakeBookValue(n, body, BookFieldBounds(c, r, span));
  };
  MakeBookLabel(u"lb_title", body, 0, 0, 3, u"Title");
  pn_title = value(u"pn_title", 0, 0, 3);
  lb_ref = MakeBookLabel(u"lb_ref", body, 0, 1, 1, u"Reference");
  pn_reference = value(u"pn_reference", 0, 1, 1);
  lb_author = MakeBookLabel(u"lb_author", body, 1, 1, 1, u"Author");
  pn_author = value(u"pn_author", 1, 1, 1);
  MakeBookLabel(u"lb_owner", body, 2, 1, 1, u"Owner");
  pn_owner = value(u"pn_owner", 2, 1, 1);
  MakeBookLabel(u"lb_registered", body, 0, 2, 1, u"Registered");
  pn_registered = value(u"pn_registered", 0, 2, 1);
  lb_lendyesno = MakeBookLabel(u"lb_lendyesno", body, 1, 2, 1, u"Lent");
  const platform::TRect yesNo = BookFieldBounds(1, 2, 1);
  cx_lendyesno = Make<vcl::TComboBox>(u"cx_lendyesno", body,
                                      {.Bounds = {yesNo.Left, yesNo.Top, yesNo.Width(), 21},
                                       .Style = vcl::csDropDownList,
                                       .Items = {u"Yes", u"No"},
                                       .Font = kField,
                                       .TabOrder = 0,
                                       .OnChange = [this](platform::TObject* s) { ed_titleChange(s); }});
  lb_lendtowhom = MakeBookLabel(u"lb_lendtowhom", body, 0, 3, 3, u"Lent to");
  const platform::TRect whom = BookFieldBounds(0, 3, 3);
  cx_lendtowhom = Make<vcl::TComboBox>(u"cx_lendtowhom", body,
                                       {.Bounds = {whom.Left, whom.Top, whom.Width(), 21},
                                        .Style = vcl::csDropDown,
                                        .Sorted = true,
                                        .MaxLength = 100,
                                        .Text = u"",
                                        .Font = kField,
                                        .TabOrder = 1,
                                        .OnChange = [this](platform::TObject* s) { ed_titleChange(s); }});
  // Builds one date row: the day edit and its spin take the first 40 pixels, the month list starts
  // at 42, and the year stands in the next column. Three tab stops are used from tab on, so dt1
  // takes 2 to 4 and dt2 takes 5 to 7.
  const auto dates = [&](const std::u16string& prefix, int32_t row, int32_t tab, TBookDateControls& d) {
    const platform::TRect r = BookFieldBounds(0, row, 1);
    d.DayEdit = Make<vcl::TEdit>(prefix + u"_dayedit", body,
                                 {.Bounds = {r.Left, r.Top, 26, 21},
                                  .MaxLength = 2,
                                  .Text = u"1",
                                  .Font = kField,
                                  .TabOrder = tab,
                                  .OnChange = [this, &d](platform::TObject*) { dt_dayeditChange(d); }});
    d.DaySpin = Make<vcl::TUpDown>(
        prefix + u"_dayspin", body,
        {.Bounds = {r.Left + 26, r.Top, 14, 21}, .Min = 1, .Max = 31, .Position = 1, .Associate = d.DayEdit});
    d.Month = Make<vcl::TComboBox>(prefix + u"_month", body,
                                   {.Bounds = {r.Left + 42, r.Top, 100, 21},
                                    .Style = vcl::csDropDownList,
                                    .Font = kField,
                                    .TabOrder = tab + 1,
                                    .OnChange = [this, &d](platform::TObject*) { dt_dayeditChange(d); }});
    const platform::TRect y = BookFieldBounds(1, row, 1);
    d.YearEdit = Make<vcl::TEdit>(prefix + u"_yearedit", body,
                                  {.Bounds = {y.Left, y.Top, 40, 21},
                                   .MaxLength = 4,
                                   .Text = u"2016",
                                   .Font = kField,
                                   .TabOrder = tab + 2,
                                   .OnChange = [this, &d](platform::TObject*) { dt_dayeditChange(d); }});
    d.YearSpin = Make<vcl::TUpDown>(
        prefix + u"_yearspin", body,
        {.Bounds = {y.Left + 40, y.Top, 14, 21}, .Min = 1900, .Max = 2099, .Position = 2016, .Associate = d.YearEdit});
  };
  lb_lendfromdate = MakeBookLabel(u"lb_lendfromdate", body, 0, 4, 1, u"From");
  lb_lendtodate = MakeBookLabel(u"lb_lendtodate", body, 0, 5, 1, u"Until");
  // The handlers made by this call keep a reference to dt1 or dt2 itself, so it must be these
  // members that are passed and not a temporary or local object.
  dates(u"dt1", 4, 2, dt1);
  dates(u"dt2", 5, 5, dt2);
  vcl::TPanel* tiles = FDialog.Panel3;
  const int32_t tw = tiles->Width();
  const auto tile = [this, tiles](const char16_t* n, platform::TRect r, const char16_t* caption, vcl::TTextRole role,
                                  void (Tfm1180::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeBookTile(n, tiles, r, caption, role);
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  bt_save = tile(u"bt_save", {0, 0, tw, 32}, u"Save", vcl::trTranslated, &Tfm1180::bt_savexClick);
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", {0, 36, tw, 68}, u"", vcl::trByCode, &Tfm1180::bt_clearxClick);
  bt_question = tile(u"bt_question", {0, 177, tw, 209}, u"Help (F1)", vcl::trFixed, &Tfm1180::bt_questionClick);
  bt_close = tile(u"bt_close", {0, 213, tw, 245}, u"Close", vcl::trTranslated, &Tfm1180::bt_closexClick);
  bt_close->SetCancel(true);
}

// Without a main window the mode falls back to a book.
std::u16string Tfm1180::Mode() {
  TMainWindowServices* w = W();
  return w ? w->vgs_bookmode : u"book";
}

void Tfm1180::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  StyleBookDialog(*w, *this, FDialog);
  lb_hvco_info->SetCaption(u"");
  w->proc_search_all_multi_text(1180, 0, this);
  // The tile was made with an empty caption, and its text is taken from the one kept under 1110.
  bt_clear->SetCaption(w->TextByKey(u"bt_clear", 1110, 0));
  // A picture 32 pixels wide placed 37 from the right edge leaves a margin of 5.
  im_like->SetLeft(ClientWidth() - 37);
  im_ebook_top->SetLeft(ClientWidth() - 37);
  lb_hvco_progname->SetCaption(BookModuleCaption(*w, Mode()) + u" - " + DialogMainCaption(*w, u"bts_book_lend"));
  ShowBookPicture(FDialog.imt_show, BookHeaderPicture(Mode(), u"lend"));
  bt_question->SetCaption(DialogMainCaption(*w, u"asp_10015b") + u" (F1)");
  LoadMasterData();
}

void Tfm1180::FormActivate(platform::TObject*) {
  ops::FocusIfShowing(cx_lendyesno);
}

// Fills the month lists before showing the dates, because Show picks the month by its index in the
// list. Flooring the clock's value drops the time of day, as the whole part of a TDateTime counts
// days: 43000.75 becomes 43000. The loan's end is derived from that start.
void Tfm1180::DefineDates() {
  TMainWindowServices* w = W();
  if (!w) return;
  w->NewDates_SetMonths(*dt1.Month);
  w->NewDates_SetMonths(*dt2.Month);
  FFrom = std::floor(platform::Clock().Now());
  FTo = DefaultLoanEnd(FFrom);
  dt1.Show(FFrom);
  dt2.Show(FTo);
}

void Tfm1180::ShowLendControls(bool on) {
  cx_lendtowhom->SetVisible(on);
  dt1.SetVisible(on);
  dt2.SetVisible(on);
  for (vcl::TLabel* l : {lb_lendtowhom, lb_lendfromdate, lb_lendtodate}) l->SetVisible(on);
}

// Also serves bt_clearxClick, so it resets every control before reading the record again and drops
// whatever was typed. Without a main window or the data module it leaves the form as it is.
void Tfm1180::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w || !dm9100) return;
  // The guard clears FLoading on each way out, including an exception; left set, it would make the
  // change handlers ignore the user's edits.
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  TBusyState busy(*w);
  DefineDates();
  for (vcl::TLabel* p : {pn_title, pn_reference, pn_registered, pn_author, pn_owner}) p->SetCaption(u"");
  ShowLendControls(false);
  // The order matters: item 0 is Yes and item 1 is No, and the handlers and the save read index 0
  // as lent. No is the start value until the record says otherwise.
  cx_lendyesno->Items().Clear();
  cx_lendyesno->Items().Add(w->TextByKey(u"cx_lendyesno", 1180, 10));
  cx_lendyesno->Items().Add(w->TextByKey(u"cx_lendyesno", 1180, 11));
  cx_lendyesno->SetItemIndex(1);
  // With no current record, FRecord stays empty: the fields remain blank and proc_SaveEntries
  // returns without saving.
  const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_book_data_recs") : std::nullopt;
  FRecord = id ? ReadBookRecord(*id) : std::nullopt;
  const std::u16string m = Mode();
  cx_lendtowhom->Items().Clear();
  cx_lendtowhom->SetText(u"");
  if (FRecord) {
    const TBookRecord& r = *FRecord;
    pn_title->SetCaption(BookShownText(r.Title));
    pn_author->SetCaption(BookShownText(r.Author));
    pn_owner->SetCaption(BookShownText(r.Owner));
    pn_reference->SetCaption(r.Reference);
    pn_registered->SetCaption(w->proc_show_registered_date(r.Registered));
    cx_lendyesno->SetItemIndex(r.MyLend == 0 ? 0 : 1);
    im_ebook_top->SetVisible(r.Electronic);
    // MyLend is 0 for a lent record. Its own borrower and dates then replace the defaults set by
    // DefineDates, and the hidden controls appear.
    if (r.MyLend == 0) {
      ShowLendControls(true);
      cx_lendtowhom->SetText(r.MyLendWhom);
      FFrom = std::floor(r.MyLendFrom);
      FTo = std::floor(r.MyLendTo);
      dt1.Show(FFrom);
      dt2.Show(FTo);
    }
  }
  lb_hvco_info->SetCaption(DialogMainCaption(*w, u"bts_book_lend") + u" " + BookModuleCaption(*w, m) + u" (" +
                           lb_ref->Caption() + u" " + (FRecord ? FRecord->Reference : std::u16string()) + u")");
  // A book keeps the label it already has; only discs and films get another word for the author.
  if (m == u"disc") lb_author->SetCaption(w->TextByKey(u"lb_author", 1180, 10));
  if (m == u"film") lb_author->SetCaption(w->TextByKey(u"lb_author", 1190, 70));
  // Offers the borrowers stored for the current mode only, so names kept for discs are not
  // proposed for a book. The table is opened if needed and left open.
  dve::TDVETable& lends = *dm9100->tbhv_book_lend;
  if (!lends.Active()) lends.Open();
  for (lends.First(); !lends.Eof(); lends.Next())
    if (lends.FieldByName(u"hv_book_lend_disc")->AsString() == m)
      cx_lendtowhom->Items().Add(lends.FieldByName(u"hv_book_lend_desc")->AsString());
  // Kept without the "changed" text, so that each later edit appends that text to this base
  // instead of adding it again and again.
  FHeader = lb_hvco_info->Caption();
  FChanged = false;
}

// Runs for both the Yes/No list and the borrower's name. Choosing Yes reveals the borrower and
// date controls and moves the focus to the name; choosing No hides them, but their values stay
// until the save.
void Tfm1180::ed_titleChange(platform::TObject*) {
  if (FLoading) return;
  TMainWindowServices* w = W();
  const bool lent = cx_lendyesno->ItemIndex() == 0;
  ShowLendControls(lent);
  if (lent) ops::FocusIfShowing(cx_lendtowhom);
  const std::u16string m = Mode();
  if (w)
    lb_hvco_info->SetCaption(FHeader + w->TextByKey(u"pn_book_recmod", 1120,
                                                    m == u"disc"   ? 61
                                                    : m == u"film" ? 71
                                                                   : 11));
  FChanged = true;
}

void Tfm1180::dt_dayeditChange(TBookDateControls& d) {
  // The row's controls are made one after another, so a change raised while the constructor is
  // still building them must not reach for a month or year that is not there yet.
  if (FLoading || !d.Month || !d.YearEdit) return;
  TMainWindowServices* w = W();
  const std::u16string m = Mode();
  if (w)
    lb_hvco_info->SetCaption(FHeader + w->TextByKey(u"pn_book_recmod", 1120,
                                                    m == u"disc"   ? 61
                                                    : m == u"film" ? 71
                                                                   : 11));
  FChanged = true;
  // The month is passed counted from 1, while the list counts from 0.
  const TPlanEditorDate c = PlanCorrectDate(d.DayEdit->Text(), d.Month->ItemIndex() + 1, d.YearEdit->Text());
  // Writing a corrected text raises this same handler again; FLoading makes that inner call return
  // at once. The guard clears it when the handler ends.
  FLoading = true;
  platform::TScopeExit back([this] { FLoading = false; });
  if (d.DayEdit->Text() != c.Day) d.DayEdit->SetText(c.Day);
  if (d.YearEdit->Text() != c.Year) d.YearEdit->SetText(c.Year);
}

void Tfm1180::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  // A date that cannot be read leaves FFrom or FTo at its last value, which comes from the load or
  // an earlier save attempt.
  if (const std::optional<platform::TDateTime> from = dt1.Date()) FFrom = *from;
  if (const std::optional<platform::TDateTime> to = dt2.Date()) FTo = *to;
  Repaint();
  // The end must be at least one day after the start, so a loan from 43000 to 43000 is refused.
  // The end is then replaced by the default for that start and shown, and nothing is saved until
  // the user presses Save again.
  if (FFrom >= FTo) {
    w->Hvco_Click(DialogMessage(*w, 1180, 118006), vcl::mtError, vcl::mbOK, 99999);
    FTo = DefaultLoanEnd(FFrom);
    FLoading = true;
    dt2.Show(FTo);
    FLoading = false;
    ops::FocusIfShowing(dt2.DayEdit);
    return;
  }
  proc_SaveEntries();
}

// Asks first, and any answer but Yes leaves the form open with its edits. After the save it hides,
// refreshes the panel, reports the result and closes, in that order.
void Tfm1180::proc_SaveEntries() {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  if (w->Hvco_Click(DialogMessage(*w, 1180, 118002), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  const std::u16string m = Mode();
  const bool lent = cx_lendyesno->ItemIndex() == 0;
  {
    TBusyState busy(*w);
    FLoading = true;
    platform::TScopeExit loaded([this] { FLoading = false; });
    // The text is put back into the list as StoredText returns it, so the control holds the same
    // name that is saved.
    const std::u16string name = StoredText(cx_lendtowhom->Text());
    cx_lendtowhom->SetText(name);
    // For a record not lent, both dates become today. The rule that the end follows the start was
    // already checked in bt_savexClick, so this equal pair does not meet it.
    if (!lent) {
      FFrom = FTo = std::floor(platform::Clock().Now());
      dt1.Show(FFrom);
      dt2.Show(FTo);
    }
    BookSaveLend({.Id = FRecord->Id, .Mode = m, .Lent = lent, .Borrower = name, .From = FFrom, .To = FTo});
    if (!lent) cx_lendtowhom->SetText(u"");
    // Must come before Close, or FormCloseQuery would ask about changes that are already saved.
    FChanged = false;
  }
  Hide();
  const TBookFormLinks& links = BookFormLinks();
  // The panel's query runs first and the record is then located by its id, so that it is looked up
  // in the refreshed list.
  if (links.proc_book_data_exec_query) links.proc_book_data_exec_query(this);
  if (links.LocateBookRecord) links.LocateBookRecord(u"id", platform::IntToStr(FRecord->Id));
  // Selects the message by mode: 118003 for a book, 118063 for a disc, 118073 for a film.
  const int32_t code = 118003 + (m == u"disc" ? 60 : m == u"film" ? 70 : 0);
  w->Hvco_Click(
      DialogMessage(*w, 1180, code) + u" " + FRecord->Reference + u" " + w->TextByKey(u"lb_msg2", 1180, 118003) + u".",
      vcl::mtInformation, vcl::mbOK, 0);
  // Only discs are reported, with the new lend state, so the play list can follow the change.
  if (m == u"disc" && links.CheckIfDiscPlaying) links.CheckIfDiscPlaying(FRecord->Id, lent ? u"LEND-YES" : u"LEND-NO");
  Close();
}

// Reloads the stored record after a Yes, which also clears FChanged, so closing afterwards asks
// nothing.
void Tfm1180::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  if (w->Hvco_Click(u"[M118001] " + w->TextByKey(u"lb_msg1", 1110, 111001), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  LoadMasterData();
  ops::FocusIfShowing(cx_lendyesno);
}

void Tfm1180::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm1180::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1180::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1180");
}

// Closing is free while nothing has changed or there is no main window to ask through. Otherwise
// any answer but Yes keeps the form open and returns the focus to the Yes/No list.
void Tfm1180::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = W();
  canClose = true;
  if (!FChanged || !w) return;
  if (w->Hvco_Click(DialogMessage(*w, 1180, 118004), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    canClose = false;
    ops::FocusIfShowing(cx_lendyesno);
  }
}

}  // namespace dovra
