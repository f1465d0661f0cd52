/*
 * Lets the user rate the record selected in the open module with one to five stars and a note,
 * kept in hv_syst_like under a link and an id. RatedModule derives the module from the visible
 * panel of the main window; LoadMasterData finds the record and its rating and fills the controls;
 * bt_saveClick updates or inserts the row and refreshes the tile and the record form. Between
 * loading and saving, lb_likeid carries the id. FLoading keeps the loading from counting as an
 * edit, and vgb_rating_changed decides whether closing asks first.
 */
#include "app/shell/hv1040.h"

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1040", .Make = vcl::MakeForm<Tfm1040>});

constexpr int32_t kHeader = 75;
constexpr int32_t kHeight = 365;
// Ordered from one star to five, so the index is stars - 1.
constexpr const char16_t* kFaces[] = {u"im_emoi_sad", u"im_emoi_confused", u"im_emoi_neutral", u"im_emoi_wink",
                                      u"im_emoi_smile"};

// Makes a query without an owner, freed by the returned pointer. It is not opened yet: callers set
// the parameters first and then call Open or ExecSQL.
std::unique_ptr<dve::TDVEQuery> Sql(const std::u16string& text) {
  auto q = std::make_unique<dve::TDVEQuery>(nullptr);
  q->SetDatabaseName("DBBrevane");
  q->SetSQLText(text);
  return q;
}

// The record's facts: the id rated and the two values shown.
struct TFacts {
  // The id the rating is stored under. For medc it is the hv_medc_hist_desc_id of the row, not the
  // row's own id, so history rows that share a description id share one rating. For the other
  // links it equals the id looked up.
  int32_t LinkId = 0;
  // First is the description or title; Second is the illness, author or type, and is empty where
  // the outer join finds no match.
  std::u16string First, Second;
};

// Picks the query by link: medc has its own table, book, disc and film share one, and the
// remaining links go to hv_comp_hist. Gives nullopt when the record is not there, for example
// after it was deleted.
std::optional<TFacts> LocateRecord(const std::u16string& link, int32_t id) {
  std::unique_ptr<dve::TDVEQuery> q;
  if (link == u"medc") {
    q =
        Sql(u"SELECT hv_medc_hist_desc_id, hv_medc_hist_desc, hv_medc_hist_illness_desc FROM hv_medc_hist "
            u"WHERE hv_medc_hist_id = :id");
  } else if (link == u"book" || link == u"disc" || link == u"film") {
    // The outer join keeps a record whose author is missing. Author ids are matched together with
    // the disc value, so the same id under another mode does not count.
    q = Sql(
        u"SELECT h.hv_book_hist_id, h.hv_book_hist_title, a.hv_book_author_desc FROM hv_book_hist h "
        u"LEFT OUTER JOIN hv_book_author a ON a.hv_book_author_id = h.hv_book_hist_author_id AND "
        u"a.hv_book_author_disc = h.hv_book_hist_disc WHERE h.hv_book_hist_id = :id AND h.hv_book_hist_disc = :mode");
  } else {
    q =
        Sql(u"SELECT h.hv_comp_hist_id, h.hv_comp_hist_desc, t.hv_comp_type_desc FROM hv_comp_hist h "
            u"LEFT OUTER JOIN hv_comp_type t ON t.hv_comp_type_id = h.hv_comp_hist_type_id AND "
            u"t.hv_comp_type_compwinepost = h.hv_comp_hist_compwinepost WHERE h.hv_comp_hist_id = :id AND "
            u"h.hv_comp_hist_compwinepost = :mode");
  }
  q->ParamByName(u"id")->SetAsInteger(id);
  // The medc text has no :mode parameter, so it is set just for the other two queries.
  if (link != u"medc") q->ParamByName(u"mode")->SetAsWideString(link);
  q->Open();
  if (q->Eof()) return std::nullopt;
  // Fields are read by position, so the three SELECTs must keep the order id, first value, second
  // value.
  return TFacts{q->Fields(0)->AsInteger(), q->Fields(1)->AsWideString(), q->Fields(2)->AsWideString()};
}

struct TRating {
  // The middle of the scale, the same fallback that LoadMasterData and Stars use.
  int32_t Stars = 3;
  std::u16string Info;
};

// Binds the key of a rating. The text passed in must contain both :link and :id; further
// parameters are left to the caller.
std::unique_ptr<dve::TDVEQuery> RatingQuery(const std::u16string& text, const std::u16string& link, int32_t id) {
  auto q = Sql(text);
  q->ParamByName(u"link")->SetAsWideString(link);
  q->ParamByName(u"id")->SetAsInteger(id);
  return q;
}

// Returns the stored stars as they are, without forcing them into 1 to 5; nullopt means the record
// has not been rated.
std::optional<TRating> LocateRating(const std::u16string& link, int32_t id) {
  auto q = RatingQuery(
      u"SELECT hv_syst_like_stars, hv_syst_like_info FROM hv_syst_like WHERE hv_syst_like_link = :link AND "
      u"hv_syst_like_link_id = :id",
      link, id);
  q->Open();
  if (q->Eof()) return std::nullopt;
  return TRating{q->Fields(0)->AsInteger(), q->Fields(1)->AsWideString()};
}

}  // namespace

// Gives 0 for a record without a rating. RatingFace would turn that 0 into the one-star face, so a
// caller has to test for it beforehand.
int32_t RecordStars(const std::u16string& link, int32_t id) {
  const std::optional<TRating> rating = LocateRating(link, id);
  return rating ? rating->Stars : 0;
}

// Puts the number in bold above a smaller word. The caller picks the singular or plural, as
// bt_saveClick does with lb_stars1 and lb_stars2.
std::u16string RatingTileCaption(int32_t stars, const std::u16string& word) {
  return u"<FONT size=\"10\" face=\"Tahoma\"><B>" + platform::IntToStr(stars) +
         u"<P align=\"center\"></P></B></FONT><FONT size=\"8\" face=\"Tahoma\">" + word +
         u"<P align=\"center\"></P></FONT>";
}

std::u16string RatingFace(int32_t stars, bool small) {
  // Clamping keeps the index inside the array: 0 gives the sad face and 9 the smile. With small
  // set, four stars give im_emoi_wink32.
  const std::u16string face = kFaces[std::clamp(stars, 1, 5) - 1];
  return small ? face + u"32" : face;
}

// Builds the hidden form and its event wiring; texts, theme and data come later, in FormShow.
// Positions to the right are computed from the width, so they follow the dialog table.
Tfm1040::Tfm1040(platform::TComponent* owner) : TMetroForm(owner, u"fm1040") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1040");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { AdvMetroFormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1040_like", .Stretch = true});

  const int32_t bodyW = width - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -13, .Color = vcl::clWhite};
  const vcl::TFontProps dark{.Name = u"Tahoma", .Height = -13, .Color = 0x646464};
  const auto panel = [&](const char16_t* name, vcl::TBoundsProp bounds) {
    return Make<vcl::TPanel>(name, pn_004,
                             {.Bounds = bounds, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  };
  // Leaves room for the face at the right. With inner at 600 this is 440, so Panel7 ends at 448
  // and the picture runs from 464 to 592.
  const int32_t factsW = inner - 16 - 136 - 8;
  Panel7 = panel(u"Panel7", {8, 8, factsW, 100});
  // Makes a label with its value panel 18 below it and hands both back through the reference
  // parameters. The tops 6 and 54 put the second value at 72 to 96, inside the panel height of
  // 100.
  const auto fact = [&](const char16_t* labelName, const char16_t* panelName, int32_t top, vcl::TLabel*& label,
                        vcl::TPanel*& value) {
    label = Make<vcl::TLabel>(labelName, Panel7,
                              {.Bounds = {8, top, factsW - 16, 16},
                               .AutoSize = false,
                               .Transparent = true,
                               .Caption = u"",
                               .TextRole = vcl::trFixed,
                               .Font = white});
    value = Make<vcl::TPanel>(panelName, Panel7,
                              {.Bounds = {8, top + 18, factsW - 16, 24},
                               .BevelOuter = vcl::bvNone,
                               .Caption = u"",
                               .TextRole = vcl::trFixed,
                               .Color = vcl::clWhite,
                               .Font = dark});
  };
  fact(u"lb_desc", u"pn_desc", 6, lb_desc, pn_desc);
  fact(u"lb_desc2", u"pn_desc2", 54, lb_desc2, pn_desc2);
  Panel2 = panel(u"Panel2", {8, 116, 150, 106});
  GroupBox1 = Make<vcl::TGroupBox>(
      u"GroupBox1", Panel2, {.Bounds = {4, 0, 142, 104}, .Caption = u"Stars", .TextRole = vcl::trFixed, .Font = white});
  for (int32_t i = 0; i < 5; ++i) {
    RadioButton[i] = Make<vcl::TRadioButton>(u"RadioButton" + platform::IntToStr(i + 1), GroupBox1,
                                             {.Bounds = {10, 18 + i * 17, 120, 17},
                                              .Caption = platform::IntToStr(i + 1),
                                              .TextRole = vcl::trFixed,
                                              .Font = white});
    // The index is captured by value, so button 0 reports 1 star and button 4 reports 5.
    RadioButton[i]->OnClick = [this, i](platform::TObject*) { RadioButtonClick(i + 1); };
  }
  im_like = Make<pack::TPictureView>(u"im_like", pn_004,
                                     {.Bounds = {inner - 8 - 128, 8, 128, 128}, .Picture = RatingFace(3, false)});
  Panel6 = panel(u"Panel6", {166, 144, inner - 174, 78});
  // Looked up rather than made here, so it may be null; FormShow tests the panels before it
  // colours them.
  Panel4 = dynamic_cast<vcl::TPanel*>(FindComponent(u"Panel4"));
  lb_info = Make<vcl::TLabel>(u"lb_info", Panel6,
                              {.Bounds = {8, 8, inner - 190, 16},
                               .AutoSize = false,
                               .Transparent = true,
                               .Caption = u"",
                               .TextRole = vcl::trFixed,
                               .Font = white});
  // OnChange can also fire when code sets the text, which is why loading works under FLoading.
  ed_info = Make<vcl::TEdit>(u"ed_info", Panel6,
                             {.Bounds = {8, 28, inner - 190, 24},
                              .MaxLength = 250,
                              .Text = u"",
                              .TextRole = vcl::trFixed,
                              .Color = vcl::clWhite,
                              .Font = dark,
                              .OnChange = [this](platform::TObject* s) { ed_infoChange(s); }});

  const auto tile = [&](const char16_t* name, vcl::TBoundsProp bounds, const char16_t* caption) {
    return MakeDialogTile(name, pn_004, {.Bounds = bounds, .Caption = caption, .TextRole = vcl::trFixed});
  };
  bt_save = tile(u"bt_save", {8, 230, 110, 24}, u"Save");
  bt_save->SetDefault(true);
  bt_save->OnClick = [this](platform::TObject* s) { bt_saveClick(s); };
  bt_clear = tile(u"bt_clear", {124, 230, 110, 24}, u"Undo");
  bt_clear->OnClick = [this](platform::TObject* s) { bt_clearClick(s); };
  bt_close = tile(u"bt_close", {inner - 118, 230, 110, 24}, u"Close");
  // As the cancel button it answers Esc, so FormKeyDown has just F1 to handle.
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  bt_question = tile(u"bt_question", {inner - 118, 204, 110, 24}, u"Help (F1)");
  bt_question->OnClick = [this](platform::TObject*) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->proc_help)
      if (const std::optional<TRated> m = RatedModule()) w->proc_help(lb_hvco_info->Caption(), m->HelpNumber);
  };
  bt_closex = Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"Close", .TextRole = vcl::trFixed, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject*) { Close(); };

  // Hidden labels used as stores. Some hold words that FormShow and bt_saveClick put into
  // captions; lb_likeid and lb_likefound hold the state of the loaded record.
  const auto store = [this](const char16_t* name, const char16_t* caption, vcl::TTextRole role) {
    return Make<vcl::TLabel>(name, this, {.Caption = caption, .TextRole = role, .Visible = false});
  };
  lb_like = store(u"lb_like", u"Rating", vcl::trByCode);
  lb_likemedc = store(u"lb_likemedc", u"Rating of a medicine", vcl::trByCode);
  lb_stars = store(u"lb_stars", u"Stars", vcl::trByCode);
  lb_stars1 = store(u"lb_stars1", u"star", vcl::trByCode);
  lb_stars2 = store(u"lb_stars2", u"stars", vcl::trByCode);
  lb_top = store(u"lb_top", u"", vcl::trFixed);  // its text is tag 10's
  lb_likeid = store(u"lb_likeid", u"", vcl::trFixed);
  lb_likefound = store(u"lb_likefound", u"", vcl::trFixed);
}

// Works out the module anew at each call, from the first visible panel in the order medc, book,
// comp. Besides the link it names the list query, help number, tile, record form and cloud area
// that belong to it. Gives nullopt when none of the panels shows.
std::optional<Tfm1040::TRated> Tfm1040::RatedModule() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return std::nullopt;
  if (ops::Visible(w->FindComponent(u"pn_medc")))
    return TRated{u"medc", u"quhv_medc_data_recs", u"77", u"bts_medc_like", u"fm1720", u"medc"};
  // One panel serves several links here: the current book mode becomes the link, so a book and a
  // film with the same id have separate ratings.
  if (ops::Visible(w->FindComponent(u"pn_book")))
    return TRated{w->vgs_bookmode, u"quhv_book_data_recs", u"fm1110", u"bts_book_like", u"fm1120", u"book"};
  if (ops::Visible(w->FindComponent(u"pn_comp"))) {
    const std::u16string mode = w->vgs_compmode;
    // The help number follows the mode: wine 81, post 82, free 83, and 80 for the rest.
    const std::u16string help = mode == u"wine" ? u"81" : mode == u"post" ? u"82" : mode == u"free" ? u"83" : u"80";
    return TRated{mode, u"quhv_comp_data_recs", help, u"bts_comp_like", u"fm1820", u"comp"};
  }
  return std::nullopt;
}

// Turns the checked button into 1 to 5, with 3 when none is checked.
int32_t Tfm1040::Stars() const {
  for (int32_t i = 0; i < 5; ++i)
    if (RadioButton[i]->Checked()) return i + 1;
  return 3;
}

// Texts come first, then theme and captions, and the data last, because the loading builds on
// captions set before it.
void Tfm1040::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1040, 0, this);
  // Skipping the two letters leaves the number, so "fm1110" gives 1110. Forms that do not exist
  // are passed over.
  for (const char16_t* name : {u"fm1110", u"fm1320", u"fm1410", u"fm1420"})
    if (vcl::TForm* f = w->FindForm(name)) w->proc_search_all_multi_text(platform::StrToInt(name + 2), 0, f);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel7, Panel2, Panel4, Panel6})
    if (p) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  bt_save->SetCaption(w->TextByKey(u"bt_save", 1320, 0));
  bt_clear->SetCaption(w->TextByKey(u"bt_clear", 1320, 0));
  bt_close->SetCaption(w->TextByKey(u"bt_close", 1110, 0));
  bt_question->SetCaption(ops::Caption(w->Named(u"asp_10015b")) + u" (F1)");
  const std::optional<TRated> m = RatedModule();
  std::u16string title = m && m->Link == u"medc" ? lb_likemedc->Caption() : lb_like->Caption();
  // A medicine or a book module adds its own name after a dash; the comp modules keep the plain
  // title.
  if (m && m->Link == u"medc") title += u" - " + w->TextByKey(u"lb_medc_main_desc", 1000, 0);
  if (m && m->Tile == u"bts_book_like") title += u" - " + w->TextByKey(u"lb_book_data_maincaption", 1000, 0);
  lb_hvco_progname->SetCaption(title);
  lb_hvco_info->SetCaption(u"");
  lb_info->SetCaption(w->TextByKey(u"lb_info", 1410, 0));
  GroupBox1->SetCaption(lb_stars->Caption());
  for (int32_t i = 0; i < 5; ++i) {
    // The first button reads "1 star" and the others take the plural, as in "2 stars".
    RadioButton[i]->SetCaption(platform::IntToStr(i + 1) + u" " + (i == 0 ? lb_stars1 : lb_stars2)->Caption());
    RadioButton[i]->SetChecked(false);
  }
  bt_close->SetTop(230);
  bt_question->SetTop(230 - 26);
  // Clearing the note may set the changed mark; the loading that follows resets it at its end.
  ClearFields();
  LoadMasterData();
}

// Empties the facts and the stored id but leaves the stars to LoadMasterData. An empty lb_likeid
// means there is nothing to save, and bt_saveClick stops on it.
void Tfm1040::ClearFields() {
  for (vcl::TPanel* p : {pn_desc, pn_desc2}) p->SetCaption(u"");
  ed_info->SetText(u"");
  lb_likeid->SetCaption(u"");
  lb_likefound->SetCaption(u"");
}

void Tfm1040::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // When the main window is already busy, its status belongs to the running work; setting it here
  // would end that display too early.
  const bool marks = !w->vgb_busy;
  if (marks) w->proc_status(1, u"R");
  // A scope guard, so the status is also put back when a query throws.
  platform::TScopeExit ready([&] {
    if (marks) w->proc_status(0, u"G");
  });
  // While this is set, ed_infoChange ignores the texts and stars filled in below. Its guard clears
  // it on the way out, exceptions included.
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  ed_info->SetText(u"");
  int32_t stars = 3;
  const std::optional<TRated> m = RatedModule();
  // A missing module, list callback or selected record each end in an empty id, then in empty
  // facts, and at last in a disabled Save.
  const std::optional<int32_t> id = m && w->ListRecordId ? w->ListRecordId(m->ListQuery) : std::nullopt;
  const std::optional<TFacts> facts = id ? LocateRecord(m->Link, *id) : std::nullopt;
  if (facts) {
    const bool medc = m->Link == u"medc", books = m->Tile == u"bts_book_like";
    lb_desc->SetCaption(w->TextByKey(medc    ? u"lb_medc"
                                     : books ? u"lb_title"
                                             : u"lb_desc",
                                     medc    ? 1720
                                     : books ? 1110
                                             : 1810,
                                     0));
    lb_desc2->SetCaption(medc ? w->TextByKey(u"lb_medc_illness", 1000, 0)
                              : w->TextByKey(books ? u"lb_author" : u"lb_type", books ? 1110 : 1810, 0));
    pn_desc->SetCaption(facts->First);
    pn_desc2->SetCaption(facts->Second);
    // Keeps the rating's id, not the id of the list row; for medc the two can differ.
    lb_likeid->SetCaption(platform::IntToStr(facts->LinkId));
    const std::optional<TRating> rating = LocateRating(m->Link, facts->LinkId);
    lb_likefound->SetCaption(rating ? u"T" : u"F");
    if (rating) {
      // The value becomes an index just below, so a stored 0 is shown as 1 and a 9 as 5.
      stars = std::clamp(rating->Stars, 1, 5);
      ed_info->SetText(rating->Info);
    }
  }
  RadioButton[stars - 1]->SetChecked(true);
  // Called directly so that the face is right even if checking the button raises no click. With
  // FLoading set it changes the picture and nothing else.
  RadioButtonClick(stars);
  // Nothing to rate without a record.
  bt_save->SetEnabled(facts.has_value());
  ops::FocusIfShowing(ed_info);
  // Kept apart from the label so that the changed text can be appended to a clean header.
  vgs_rating_header = w->TextByKey(u"lb_top", 1040, 10) + u" " + pn_desc->Caption();
  lb_hvco_info->SetCaption(vgs_rating_header);
  // Comes last, since the steps before it, or the clearing ahead of them, may have set the mark.
  vgb_rating_changed = false;
}

// Choosing stars counts as an edit like typing in the note, then the large face follows the
// choice.
void Tfm1040::RadioButtonClick(int32_t stars) {
  ed_infoChange(this);
  pack::AssignStorePicture(im_like->Picture(), RatingFace(stars, false));
  im_like->Repaint();
}

void Tfm1040::ed_infoChange(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (FLoading || !w) return;
  // Built from the stored header rather than the present caption, so typing ten letters does not
  // append the changed text ten times.
  lb_hvco_info->SetCaption(vgs_rating_header + u" " + w->TextByKey(u"pn_docs_recmod", 1320, 21));
  vgb_rating_changed = true;
}

// Confirms, writes the row, then brings the visible copies of the rating up to date before
// closing.
void Tfm1040::bt_saveClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  const std::optional<TRated> m = RatedModule();
  // Without a loaded record there is no id to store under, so nothing is asked or written.
  if (!w || !m || lb_likeid->Caption().empty()) return;
  if (w->Hvco_Click(u"[M104002] " + w->TextByKey(u"lb_msg1", 1420, 142002), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  w->proc_status(1, u"R");
  // Acts just when an exception leaves the method; on the normal path the status is put back
  // further down, before the closing message.
  platform::TOnFailure readyOnFailure([w] { w->proc_status(0, u"G"); });
  Repaint();
  std::u16string note = platform::Trim(ed_info->Text());
  // A blank note is stored as a dash, and the edit shows the same. Setting the text may mark a
  // change, which is cleared after the write.
  if (note.empty()) note = u"-";
  ed_info->SetText(note);
  const int32_t id = platform::StrToInt(lb_likeid->Caption());
  const int32_t stars = Stars();
  // The row of (link, id) as it is now, whichever the table showed at the
  // loading.
  const bool exists = LocateRating(m->Link, id).has_value();
  // The two statements use the same five parameters, so one set of bindings serves the update and
  // the insert.
  auto q = RatingQuery(exists ? u"UPDATE hv_syst_like SET hv_syst_like_info = :info, hv_syst_like_stars = :stars, "
                                u"hv_syst_like_register_datetime = :now WHERE hv_syst_like_link = :link AND "
                                u"hv_syst_like_link_id = :id"
                              : u"INSERT INTO hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, "
                                u"hv_syst_like_info, hv_syst_like_stars, hv_syst_like_register_datetime) VALUES "
                                u"(:link, :id, :info, :stars, :now)",
                       m->Link, id);
  q->ParamByName(u"info")->SetAsWideString(note);
  q->ParamByName(u"stars")->SetAsInteger(stars);
  q->ParamByName(u"now")->SetAsDateTime(platform::Now());
  q->ExecSQL();
  // The module's tile shows the mark, a record form showing its face.
  if (auto* tile = dynamic_cast<pack::TMetroTile*>(w->FindComponent(m->Tile))) {
    // A single star takes the singular word, as in the captions of the radio buttons.
    tile->SetCaption(RatingTileCaption(stars, (stars == 1 ? lb_stars1 : lb_stars2)->Caption()));
    pack::AssignStorePicture(tile->Picture(), RatingFace(stars, false));
    tile->Repaint();
  }
  // The record form may not exist or may be hidden; its im_like takes the small face, while the
  // tile takes the large one.
  if (vcl::TForm* record = w->FindForm(m->RecordForm); record && record->Visible())
    if (auto* face = dynamic_cast<pack::TPictureView*>(record->FindComponent(u"im_like"))) {
      pack::AssignStorePicture(face->Picture(), RatingFace(stars, true));
      face->Repaint();
    }
  if (w->BAAS_Update_Cloud_All) w->BAAS_Update_Cloud_All(m->Cloud);
  // Must be cleared before Close, or AdvMetroFormCloseQuery would ask about changes that have just
  // been saved.
  vgb_rating_changed = false;
  w->proc_status(0, u"G");
  w->Hvco_Click(u"[M104003] " + w->TextByKey(u"lb_msg1", 1040, 104003), vcl::mtInformation, vcl::mbOK, 0);
  // With the id gone, a further click on Save would stop at its first test.
  lb_likeid->SetCaption(u"");
  lb_likefound->SetCaption(u"");
  Close();
}

// After a yes, drops the edits by reading the record and its rating from the database again.
// Another answer leaves the fields as they are.
void Tfm1040::bt_clearClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || w->Hvco_Click(u"[M104001] " + w->TextByKey(u"lb_msg1", 1420, 142001), vcl::mtConfirmation, vcl::mbYesNo,
                          vcl::mrYes) != vcl::mrYes)
    return;
  ClearFields();
  LoadMasterData();
  ops::FocusIfShowing(ed_info);
}

// Lets the form close freely when nothing was changed. Otherwise a yes is needed; with another
// answer the form stays open and the note gets the focus again.
void Tfm1040::AdvMetroFormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  TMainWindowServices* w = MainWindowServices();
  if (!vgb_rating_changed || !w) return;
  if (w->Hvco_Click(u"[M104004] " + w->TextByKey(u"lb_msg1", 1410, 141004), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) == vcl::mrYes)
    return;
  canClose = false;
  ops::FocusIfShowing(ed_info);
}

void Tfm1040::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key != 112 || !bt_question->Enabled() || !w || !w->proc_help) return;  // F1
  // The key is taken even when no module is found, so F1 goes no further in that case either.
  key = 0;
  if (const std::optional<TRated> m = RatedModule()) w->proc_help(lb_hvco_info->Caption(), m->HelpNumber);
}

}  // namespace dovra
