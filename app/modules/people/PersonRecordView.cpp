/*
 * Builds and fills a read-only form for one person. The form number picks the texts, the widths of
 * two fields and the sub-lists behind the four tiles, with 1290 as the view and other numbers
 * taking the delete form's choices. The constructor makes the controls, ShowFrame sets captions
 * and hints, and LoadRecord takes the current row of the contacts list, fills the panels and
 * settles the width by the photo. The loaded person and the photo flags stay in members until the
 * next load. OpenList hands over to a list form, which looks up the current row again for itself.
 */
#include "app/modules/people/PersonRecordView.h"

#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/PersonSubListForms.h"
#include "app/shell/ModuleList.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The field grid uses rows 0 to 11, with the reference in row 11, so another row of fields needs a
// higher count here.
constexpr int32_t kRows = 12;

// The constructor takes the 75 and the 10 off again to get the height of the tile column, which
// leaves 20 pixels plus twelve rows. Change these numbers in both places.
int32_t FormHeight() {
  return 75 + 10 + 8 + 4 + kRows * kBookRow + 8;
}

}  // namespace

// The answer is narrow whenever the person cannot be looked up: no data module, or no row with
// this id. The history table is opened on demand and stays open, with its cursor left on the
// person found.
int32_t PersonOpenWidth(TMainWindowServices& w, int32_t id) {
  if (!dm9200) return kPersonFormNarrow;
  dve::TDVETable& hist = *dm9200->tbhv_peop_hist;
  if (!hist.Active()) hist.Open();
  if (!hist.Locate(u"hv_peop_hist_id", platform::Variant(id), 0)) return kPersonFormNarrow;
  // The flag is tested first, so the container is asked for a file only when the row claims a
  // photo.
  const bool shown = hist.FieldByName(u"hv_peop_hist_image_yn")->AsBoolean() &&
                     w.cfs_file_exist(PersonPhotoName(hist.FieldByName(u"hv_peop_hist_reference")->AsWideString()));
  return PersonFormWidth(shown);
}

TPersonRecordForm::TPersonRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number)
    : TMetroForm(owner, name), FNumber(number) {
  // KeyPreview lets the form see a key before the focused control does, which FormKeyDown needs
  // for F1.
  Apply({.ClientWidth = kPersonFormNarrow,
         .ClientHeight = FormHeight(),
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; };
  FDialog = MakeBookDialog(this, FormHeight());
  // These members are shortcuts to controls that MakeBookDialog has made, so they can be set only
  // after that call.
  AdvSmoothPanel3 = FDialog.Header.AdvSmoothPanel3;
  lb_hvco_progname = FDialog.Header.lb_hvco_progname;
  lb_hvco_info = FDialog.Header.lb_hvco_info;
  imt_show = FDialog.imt_show;
  im_image = FDialog.im_image;
  Panel3 = FDialog.Panel3;
  pn_004 = FDialog.Frame.pn_004;
  // Makes a label and its value panel in the same grid cell and returns both. An empty caption
  // marks the label as filled by code, and less takes pixels off the panel's right end.
  const auto field = [this](const char16_t* label, const char16_t* caption, const char16_t* panel, int32_t column,
                            int32_t row, int32_t span, int32_t less = 0) {
    vcl::TLabel* l = MakeBookLabel(label, pn_004, column, row, span, caption);
    if (!*caption) l->SetTextRole(vcl::trByCode);
    platform::TRect r = BookFieldBounds(column, row, span);
    r.Right -= less;
    vcl::TLabel* p = MakeBookValue(panel, pn_004, r);
    return std::pair{l, p};
  };
  const int32_t tile = 31;
  pn_first1 = field(u"lb_first", u"First name", u"pn_first1", 0, 0, 1).second;
  pn_lastname = field(u"lb_last", u"Last name", u"pn_lastname", 1, 0, 2).second;
  pn_birthdate1 = field(u"lb_bdate1", u"Date of birth", u"pn_birthdate1", 0, 1, 2).second;
  pn_first2 = field(u"lb_first2", u"Partner", u"pn_first2", 0, 2, 1).second;
  pn_birthdate2 = field(u"lb_bdate2", u"Partner's date of birth", u"pn_birthdate2", 1, 2, 2).second;
  pn_address1 = field(u"lb_address1", u"Address", u"pn_address1", 0, 3, 2).second;
  pn_zipcode = field(u"lb_zip", u"Postcode", u"pn_zipcode", 2, 3, 1).second;
  pn_address2 = field(u"lb_address2", u"Address (2)", u"pn_address2", 0, 4, 2).second;
  pn_city = field(u"lb_city", u"City", u"pn_city", 2, 4, 1).second;
  pn_state = field(u"lb_state", u"State", u"pn_state", 0, 5, 1).second;
  pn_coun = field(u"lb_country", u"Country", u"pn_coun", 1, 5, 1).second;
  pn_owner = field(u"lb_owner", u"Owner", u"pn_owner", 0, 6, 1).second;
  std::tie(lb_anni, pn_anniyesno) = field(u"lb_anni", u"", u"pn_anniyesno", 1, 6, 1);
  pn_catg = field(u"lb_catg", u"Category", u"pn_catg", 2, 6, 1).second;
  pn_tel1 = field(u"lb_tel1", u"Phone", u"pn_tel1", 0, 7, 1).second;
  pn_teltype1 = MakeBookValue(u"pn_teltype1", pn_004, BookFieldBounds(1, 7, 1));
  pn_tel2 = field(u"lb_tel2", u"Phone (2)", u"pn_tel2", 0, 8, 1).second;
  pn_teltype2 = MakeBookValue(u"pn_teltype2", pn_004, BookFieldBounds(1, 8, 1));
  // In the view the e-mail and web site panels end 31 pixels early, which leaves room at their
  // right. In the delete form they keep the full width of two columns.
  std::tie(lb_email, pn_email) = field(u"lb_email", u"E-mail", u"pn_email", 0, 9, 2, number == 1290 ? tile : 0);
  std::tie(lb_website, pn_website) =
      field(u"lb_website", u"Web site", u"pn_website", 0, 10, 2, number == 1290 ? tile : 0);
  pn_info = field(u"lb_info", u"Information", u"pn_info", 2, 9, 1).second;
  pn_reference = field(u"lb_reference", u"Reference", u"pn_reference", 0, 11, 1).second;
  pn_registered = field(u"lb_registered", u"Registered", u"pn_registered", 1, 11, 2).second;

  // Splits one grid cell into two tiles with a gap of 4. A cell 150 wide gives w = 73, so half 0
  // covers 0 to 73 and half 1 covers 77 to 150. An odd width leaves one pixel over at the right.
  const auto beside = [](int32_t column, int32_t row, int32_t half) {
    const platform::TRect f = BookFieldBounds(column, row, 1);
    const int32_t w = (f.Right - f.Left - 4) / 2, left = f.Left + half * (w + 4);
    return platform::TRect{left, f.Top - 3, left + w, f.Top + 24};
  };
  // The click handler keeps the form name as a bare pointer, so callers must pass text that
  // outlives this form, as the literals below do.
  const auto listTile = [this](const char16_t* n, platform::TRect r, const char16_t* caption, const char16_t* form,
                               int32_t mode) {
    pack::TMetroTile* t = MakeBookTile(n, pn_004, r, caption, vcl::trTranslated);
    t->OnClick = [this, form, mode](platform::TObject*) { OpenList(form, mode); };
    return t;
  };
  const bool view = number == 1290;
  bt_child = listTile(u"bt_child", beside(2, 1, 0), u"Children", view ? u"fm1269" : u"fm1265", 0);
  bt_social = listTile(u"bt_social", beside(2, 1, 1), u"Social", view ? u"fm1279" : u"fm1275", 0);
  // Both address tiles open the same list form. Only the mode tells them apart, 0 for e-mail and 1
  // for web.
  bt_peop_mailplus = listTile(u"bt_peop_mailplus", beside(2, 10, 0), u"+ E-mail", view ? u"fm1289" : u"fm1285", 0);
  bt_peop_webplus = listTile(u"bt_peop_webplus", beside(2, 10, 1), u"+ Web", view ? u"fm1289" : u"fm1285", 1);

  // The two lower tiles are placed from the bottom up: Close takes the last 32 pixels, and Help
  // the 32 above it after a gap of 4.
  const int32_t tw = Panel3->Width(), bottom = FormHeight() - 75 - 10;
  bt_question = MakeBookTile(u"bt_question", Panel3, {0, bottom - 68, tw, bottom - 36}, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeBookTile(u"bt_close", Panel3, {0, bottom - 32, tw, bottom}, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // This panel is never shown. LoadRecord uses its name as the key of the info line's text.
  pn_peop_rec = vcl::Make<vcl::TPanel>(view ? u"pn_peop_recview" : u"pn_peop_recdel", this,
                                       {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void TPersonRecordForm::ShowFrame(const char16_t* command) {
  TMainWindowServices* w = W();
  if (!w) return;
  // The form's general texts are applied first, so that the title, the anniversary label and the
  // hints set below have the last word.
  w->proc_search_all_multi_text(FNumber, 0, this);
  StyleBookDialog(*w, *this, FDialog);
  lb_hvco_progname->SetCaption(DialogMainCaption(*w, u"mm_view_peop") + u" - " + DialogMainCaption(*w, command));
  lb_anni->SetCaption(DialogBorrowedText(*w, u"fm9930", 9930, 10));
  const std::u16string ask = DialogBorrowedText(*w, u"lb_info", 8600, 0);
  const bool view = FNumber == 1290;
  // Joins a borrowed word and the list's name into a question: "Info" and "Children" give "Info:
  // children?". Key, form number and tag are those the list uses for its own info line, so web
  // addresses take tag 20.
  const auto hint = [&](pack::TMetroTile* t, const char16_t* key, int32_t form, int32_t tag) {
    t->SetHint(ask + u": " + platform::LowerCaseWide(DialogBorrowedText(*w, key, form, tag)) + u"?");
  };
  hint(bt_child, u"pn_peop_child", view ? 1269 : 1265, 10);
  hint(bt_social, u"pn_peop_social", view ? 1279 : 1275, 10);
  hint(bt_peop_mailplus, u"pn_peop_wema", view ? 1289 : 1285, 10);
  hint(bt_peop_webplus, u"pn_peop_wema", view ? 1289 : 1285, 20);
}

void TPersonRecordForm::ClearFields() {
  for (vcl::TLabel* p :
       {pn_reference, pn_registered, pn_lastname, pn_first1, pn_first2, pn_birthdate1, pn_birthdate2, pn_address1,
        pn_address2,  pn_zipcode,    pn_city,     pn_state,  pn_coun,   pn_tel1,       pn_teltype1,   pn_tel2,
        pn_teltype2,  pn_email,      pn_website,  pn_info,   pn_owner,  pn_catg,       pn_anniyesno})
    p->SetCaption(u"");
  lb_hvco_info->SetCaption(u"");
}

// Everything from the previous person is dropped before the first check, so a false result leaves
// no old record, picture or text behind. The form's width is then left as it was.
bool TPersonRecordForm::LoadRecord() {
  TMainWindowServices* w = W();
  FRecord.reset();
  FPicture = false;
  FPhotoMissing = false;
  im_image->Picture().Assign(nullptr);
  ClearFields();
  if (!w || !dm9200) return false;
  const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_peop_data_recs") : std::nullopt;
  // The person is loaded into a local first, so FRecord is set only when the load has succeeded.
  TPersonRecord r;
  if (!id || !LoadPersonRecord(
                 *dm9200, *id, [w](const std::u16string& name) { return w->cfs_file_exist(name); }, r))
    return false;
  FRecord = r;
  const auto shown = [](const std::u16string& text) { return PersonShownText(platform::Trim(text)); };
  pn_reference->SetCaption(shown(r.Reference));
  pn_registered->SetCaption(w->proc_show_registered_date(r.Registered));
  pn_lastname->SetCaption(shown(r.Last));
  pn_first1->SetCaption(shown(r.First));
  pn_first2->SetCaption(shown(r.Partner));
  pn_birthdate1->SetCaption(w->proc_global_datecaption(r.Born));
  pn_birthdate2->SetCaption(w->proc_global_datecaption(r.PartnerBorn));
  pn_address1->SetCaption(shown(r.Address1));
  pn_address2->SetCaption(shown(r.Address2));
  pn_zipcode->SetCaption(shown(r.Zip));
  pn_city->SetCaption(shown(r.City));
  pn_state->SetCaption(shown(r.State));
  pn_coun->SetCaption(shown(r.Country));
  pn_tel1->SetCaption(shown(r.Phone1));
  pn_teltype1->SetCaption(shown(r.Phone1Type));
  pn_tel2->SetCaption(shown(r.Phone2));
  pn_teltype2->SetCaption(shown(r.Phone2Type));
  pn_email->SetCaption(shown(r.Email));
  pn_website->SetCaption(shown(r.Website));
  pn_info->SetCaption(shown(r.Info));
  pn_owner->SetCaption(shown(r.Owner));
  pn_catg->SetCaption(shown(r.Category));
  // Tag 10 is the text for yes and 11 the one for no.
  pn_anniyesno->SetCaption(w->TextByKey(u"cx_readyesno", 1110, r.OwnerAnniversaries ? 10 : 11));
  // Only the closing bracket is added here, so the looked-up text has to bring the opening one.
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(pn_peop_rec->Name(), FNumber, 10, this, pn_peop_rec) + u" " +
                           r.Reference + u")");
  // FPicture needs both the row's flag and a successful read. It must be settled before the width
  // is set below, or a picture that could not be read would still widen the form.
  if (r.Photo && w->cfs_file_read(PersonPhotoName(r.Reference), *im_image)) FPicture = true;
  FPhotoMissing = r.PhotoWasMissing;
  SetClientWidth(PersonFormWidth(FPicture));
  return true;
}

// A name that finds no list form, or a list already on screen, makes the click do nothing.
void TPersonRecordForm::OpenList(const char16_t* form, int32_t wemaMode) {
  TMainWindowServices* w = W();
  if (!w) return;
  auto* list = dynamic_cast<TSubListFrame*>(w->FindForm(form));
  if (!list || list->Visible()) return;
  // The mode must be set before ShowModal, because the list reads it while it is being shown to
  // choose its texts and its addresses.
  list->vgi_wema_mode = wemaMode;
  list->SetCaption(w->vgs_progname);
  w->SetDovraMetroFormPos(list);
  list->ShowModal();
}

void TPersonRecordForm::bt_closexClick(platform::TObject*) {
  Close();
}

void TPersonRecordForm::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void TPersonRecordForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  // F1 follows the Help tile: with the tile disabled the key does nothing. The topic is the info
  // line's present text plus the form's name, such as fm1290.
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm" + platform::IntToStr(FNumber));
}

}  // namespace dovra
