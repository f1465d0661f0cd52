/*
 * Builds the dialog for entering a new person, copying one or changing an existing one, and
 * carries it from loading to saving. One class serves these uses: FModify picks the texts, the
 * extra row, the sub-list editors and the save call. FormShow fills the form through
 * LoadMasterData, followed by LoadCopyInfo for a copy; the user's changes then pass through the
 * change handlers, and proc_SaveEntries collects and writes them. FLoading silences those handlers
 * while code fills the fields, FChanged records edits for FormCloseQuery, and FSaved records which
 * editors left rows waiting for the person's save.
 */
#include "app/modules/people/PersonEntryForm.h"

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/PeoplePhotos.h"
#include "app/modules/people/PersonSubListForms.h"
#include "app/shell/ModuleList.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

// Rows 0 to 10 are common to both forms. The modify form adds one more, at index kRows, for the
// reference and the registration date.
constexpr int32_t kRows = 11;
const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// Cuts at the last slash of either kind and drops it: pics/2020/a.jpg gives pics/2020. A bare file
// name gives an empty string.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// BookFieldBounds gives edges while SetBounds wants a size, hence the subtractions.
void Place(vcl::TControl* c, int32_t column, int32_t row, int32_t span) {
  const platform::TRect r = BookFieldBounds(column, row, span);
  c->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The form's height: the header, the rows of fields and the frame's margins.
int32_t FormHeight(int32_t rows) {
  // The fixed parts add up to 105. The constructor takes 75 + 10 off again to find the bottom of
  // the tile column, so a change to those two numbers belongs in both places.
  return 75 + 10 + 8 + 4 + rows * kBookRow + 8;
}

}  // namespace

// Both parts are needed, and a lone dash counts as no entry once the blanks are trimmed: Madrid
// with Spain passes, while Madrid with " - " does not.
bool PersonAddressLocatable(const std::u16string& city, const std::u16string& country) {
  const std::u16string c = platform::Trim(city), n = platform::Trim(country);
  return !c.empty() && c != u"-" && !n.empty() && n != u"-";
}

// Builds the controls in code; captions and hints that need the main window's texts wait for
// FormShow. MakeBookDialog has to run before the fields and tiles are made, because their parents
// pn_004 and Panel3 come from it.
TPersonEntryForm::TPersonEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify)
    : TMetroForm(owner, name), FModify(modify) {
  using vcl::Make;
  const int32_t rows = modify ? kRows + 1 : kRows;
  Apply({.ClientWidth = kPersonFormNarrow,
         .ClientHeight = FormHeight(rows),
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  // KeyPreview above lets the form see keys before the focused control does, so F1 works from
  // inside a field.
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakeBookDialog(this, FormHeight(rows));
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

  const auto changed = [this](platform::TObject* s) { FieldChange(s); };
  const auto label = [this](const char16_t* n, int32_t c, int32_t r, int32_t span, const char16_t* caption) {
    return MakeBookLabel(n, pn_004, c, r, span, caption);
  };
  // Creation order is tab order. An edit or combo takes one number and a date editor three:
  // ed_first1 gets 0, ed_last 1, dt1 starts at 2, and ed_first2 follows with 5. Moving a line
  // below therefore moves its stop in the tab sequence.
  int32_t tab = 0;
  const auto edit = [&](const char16_t* n, int32_t max, int32_t c, int32_t r, int32_t span) {
    auto* e = Make<vcl::TEdit>(n, pn_004,
                               {.MaxLength = max, .Text = u"", .Font = kField, .TabOrder = tab++, .OnChange = changed});
    Place(e, c, r, span);
    return e;
  };
  const auto combo = [&](const char16_t* n, vcl::TComboBoxStyle style, int32_t c, int32_t r) {
    auto* x = Make<vcl::TComboBox>(
        n, pn_004,
        {.Style = style, .MaxLength = 100, .Text = u"", .Font = kField, .TabOrder = tab++, .OnChange = changed});
    Place(x, c, r, 1);
    return x;
  };
  const auto date = [&](const char16_t* prefix, int32_t c, int32_t r) {
    const platform::TRect b = BookFieldBounds(c, r, 1);
    auto e = MakePlanDateEditor(prefix, pn_004, b.Left, b.Top, tab);
    // Keeps three positions for the date editor, so that the next field does not share a tab
    // number with one of its parts.
    tab += 3;
    // A date reports its change without going through FieldChange: it has no bearing on the
    // address, so the map and weather tiles need no new look.
    e->Changed = [this] {
      ShowChanged();
      MarkChanged();
    };
    return e;
  };
  lb_first = label(u"lb_first", 0, 0, 1, u"First name");
  ed_first1 = edit(u"ed_first1", 100, 0, 0, 1);
  lb_last = label(u"lb_last", 1, 0, 2, u"Last name");
  ed_last = edit(u"ed_last", 100, 1, 0, 2);
  lb_bdate1 = label(u"lb_bdate1", 0, 1, 2, u"Date of birth");
  dt1 = date(u"dt1", 0, 1);
  lb_first2 = label(u"lb_first2", 0, 2, 1, u"Partner");
  ed_first2 = edit(u"ed_first2", 100, 0, 2, 1);
  lb_bdate2 = label(u"lb_bdate2", 1, 2, 2, u"Partner's date of birth");
  dt2 = date(u"dt2", 1, 2);
  lb_address1 = label(u"lb_address1", 0, 3, 2, u"Address");
  ed_address1 = edit(u"ed_address1", 100, 0, 3, 2);
  lb_address2 = label(u"lb_address2", 0, 4, 2, u"Address (2)");
  ed_address2 = edit(u"ed_address2", 100, 0, 4, 2);
  lb_zip = label(u"lb_zip", 2, 3, 1, u"Postcode");
  ed_zipcode = edit(u"ed_zipcode", 10, 2, 3, 1);
  lb_city = label(u"lb_city", 2, 4, 1, u"City");
  ed_city = edit(u"ed_city", 100, 2, 4, 1);
  lb_state = label(u"lb_state", 0, 5, 1, u"State");
  cx_state = combo(u"cx_state", vcl::csDropDownList, 0, 5);
  for (const std::u16string& code : PersonStateCodes()) cx_state->Items().Add(code);
  lb_country = label(u"lb_country", 1, 5, 1, u"Country");
  cx_coun = combo(u"cx_coun", vcl::csDropDown, 1, 5);
  lb_owner = label(u"lb_owner", 0, 6, 1, u"Owner");
  cx_owner = combo(u"cx_owner", vcl::csDropDown, 0, 6);
  // Replaces the general handler the combo was made with. Choosing an owner also sets the
  // anniversary answer, which FieldChange would not do.
  cx_owner->OnChange = [this](platform::TObject* s) { cx_ownerChange(s); };
  lb_anni = label(u"lb_anni", 1, 6, 1, u"");
  lb_anni->SetTextRole(vcl::trByCode);
  cx_anniyesno = combo(u"cx_anniyesno", vcl::csDropDownList, 1, 6);
  // The new form's Yes / No list marks nothing changed.
  if (!modify) cx_anniyesno->OnChange = nullptr;
  lb_catg = label(u"lb_catg", 2, 6, 1, u"Category");
  cx_catg = combo(u"cx_catg", vcl::csDropDown, 2, 6);
  lb_tel1 = label(u"lb_tel1", 0, 7, 1, u"Phone");
  ed_tel1 = edit(u"ed_tel1", 22, 0, 7, 1);
  cx_teltype1 = combo(u"cx_teltype1", vcl::csDropDown, 1, 7);
  lb_tel2 = label(u"lb_tel2", 0, 8, 1, u"Phone (2)");
  ed_tel2 = edit(u"ed_tel2", 22, 0, 8, 1);
  cx_teltype2 = combo(u"cx_teltype2", vcl::csDropDown, 1, 8);
  lb_email = label(u"lb_email", 0, 9, 2, u"E-mail");
  ed_email = edit(u"ed_email", 250, 0, 9, 2);
  lb_website = label(u"lb_website", 0, 10, 2, u"Web site");
  ed_website = edit(u"ed_website", 250, 0, 10, 2);
  lb_info = label(u"lb_info", 2, 9, 1, u"Information");
  ed_info = edit(u"ed_info", 250, 2, 9, 1);
  // These four controls exist on the modify form only, so ClearFields tests the two value panels
  // before it uses them.
  if (modify) {
    lb_reference = label(u"lb_reference", 0, kRows, 1, u"Reference");
    pn_reference = MakeBookValue(u"pn_reference", pn_004, BookFieldBounds(0, kRows, 1));
    lb_registered = label(u"lb_registered", 1, kRows, 2, u"Registered");
    pn_registered = MakeBookValue(u"pn_registered", pn_004, BookFieldBounds(1, kRows, 2));
  }

  const auto tile = [this](const char16_t* n, vcl::TWinControl* parent, platform::TRect r, const char16_t* caption,
                           vcl::TTextRole role, void (TPersonEntryForm::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeBookTile(n, parent, r, caption, role);
    if (handler) t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  // The sub-list tiles beside their fields.
  const auto beside = [](int32_t column, int32_t row, int32_t half) {
    // Splits one field's width into two tiles with a gap of 4. A field 164 wide gives tiles of
    // (164 - 4) / 2 = 80: half 0 starts at the field's left edge, half 1 starts 84 further on and
    // ends flush with it. An odd remainder leaves one unit free on the right.
    const platform::TRect f = BookFieldBounds(column, row, 1);
    const int32_t w = (f.Right - f.Left - 4) / 2, left = f.Left + half * (w + 4);
    return platform::TRect{left, f.Top - 3, left + w, f.Top + 24};
  };
  bt_child =
      tile(u"bt_child", pn_004, beside(2, 1, 0), u"Children", vcl::trTranslated, &TPersonEntryForm::bt_childxClick);
  bt_social =
      tile(u"bt_social", pn_004, beside(2, 1, 1), u"Social", vcl::trTranslated, &TPersonEntryForm::bt_socialxClick);
  bt_peop_mailplus = tile(u"bt_peop_mailplus", pn_004, beside(2, 10, 0), u"+ E-mail", vcl::trTranslated,
                          &TPersonEntryForm::bt_peop_mailplusxClick);
  bt_peop_webplus = tile(u"bt_peop_webplus", pn_004, beside(2, 10, 1), u"+ Web", vcl::trTranslated,
                         &TPersonEntryForm::bt_peop_webplusxClick);
  bt_googlemap = tile(u"bt_googlemap", pn_004, beside(2, 5, 0), u"Map", vcl::trTranslated, nullptr);
  bt_meteo = tile(modify ? u"bts_peop_mod_meteo" : u"bts_peop_new_meteo", pn_004, beside(2, 5, 1), u"", vcl::trByCode,
                  nullptr);
  // The action tiles are 32 high and step by 36 from the top, leaving gaps of 4. The help and
  // close tiles are measured up from bottom instead, so they move down with the modify form's
  // extra row.
  const int32_t tw = Panel3->Width(), bottom = FormHeight(rows) - 75 - 10;
  bt_save = tile(u"bt_save", Panel3, {0, 0, tw, 32}, u"Save", vcl::trTranslated, &TPersonEntryForm::proc_SaveEntries);
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", Panel3, {0, 36, tw, 68}, modify ? u"Reload" : u"Clear", vcl::trTranslated,
                  &TPersonEntryForm::bt_clearxClick);
  bt_image =
      tile(u"bt_image", Panel3, {0, 72, tw, 104}, u"Photo", vcl::trTranslated, &TPersonEntryForm::bt_imagexClick);
  bt_imagedel = tile(u"bt_imagedel", Panel3, {0, 108, tw, 140}, u"Remove photo", vcl::trTranslated,
                     &TPersonEntryForm::bt_imagedelxClick);
  bt_import = tile(u"bt_import", Panel3, {0, 144, tw, 176}, u"", vcl::trByCode, nullptr);
  // The import link is read at the click, not captured here, so it may be set after the form is
  // built.
  bt_import->OnClick = [this](platform::TObject* s) {
    if (PeopleFormLinks().proc_loadvcf) PeopleFormLinks().proc_loadvcf(s, FormNumber());
  };
  bt_question = tile(u"bt_question", Panel3, {0, bottom - 68, tw, bottom - 36}, u"Help (F1)", vcl::trFixed,
                     &TPersonEntryForm::bt_questionClick);
  bt_close = tile(u"bt_close", Panel3, {0, bottom - 32, tw, bottom}, u"Close", vcl::trTranslated,
                  &TPersonEntryForm::bt_closexClick);
  bt_close->SetCancel(true);
  // Never shown: its name is the key under which RecText finds the form's status texts, which is
  // why the two forms name it differently.
  pn_peop_rec = Make<vcl::TPanel>(modify ? u"pn_peop_recmod" : u"pn_peop_recnew", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  if (!modify)
    lb_filtertext =
        Make<vcl::TLabel>(u"lb_filtertext", this, {.Caption = u"VCard files (*.vcf)|*.vcf", .Visible = false});
  OpenPictureDialog1 = Make<vcl::TOpenDialog>(u"OpenPictureDialog1", this);
}

// Tag 10 is the text of a freshly loaded form, tag 11 that of a changed one. Without a main window
// the result is empty.
std::u16string TPersonEntryForm::RecText(int32_t tag) {
  TMainWindowServices* w = W();
  return w ? w->proc_search_one_multi_text(pn_peop_rec->Name(), FormNumber(), tag, this, pn_peop_rec)
           : std::u16string();
}

// The modify form keeps its load text with the reference and appends the change text to it.
// Starting from FLoadInfo each time, and not from the current caption, keeps the addition from
// piling up with every keystroke.
void TPersonEntryForm::ShowChanged() {
  if (FLoading) return;
  const std::u16string change = RecText(11);
  lb_hvco_info->SetCaption(FModify ? FLoadInfo + u" " + change : change);
}

// Kept apart from ShowChanged, which only alters the caption; FChanged is what makes
// FormCloseQuery ask.
void TPersonEntryForm::MarkChanged() {
  if (FLoading) return;
  FChanged = true;
}

void TPersonEntryForm::SetWidth(int32_t width) {
  SetClientWidth(width);
}

void TPersonEntryForm::FocusFirst() {
  ops::FocusIfShowing(ed_first1);
}

// The order of the two items is a rule the rest of the form relies on: index 0 is Yes and 1 is No
// in SetFields, ApplyOwnerFlag and Entry. It has to run before any of them picks an index, and it
// leaves Yes selected.
void TPersonEntryForm::FillYesNo() {
  TMainWindowServices* w = W();
  cx_anniyesno->Items().Clear();
  cx_anniyesno->Items().Add(w ? w->TextByKey(u"cx_readyesno", 1110, 10) : u"Yes");
  cx_anniyesno->Items().Add(w ? w->TextByKey(u"cx_readyesno", 1110, 11) : u"No");
  cx_anniyesno->SetItemIndex(0);
}

// Refills the combos from their tables while keeping what each one shows. The text is saved before
// the items are cleared and put back afterwards, so a value that is no longer in the table, or was
// typed by hand, survives. With a null table the list stays empty and the text is not put back.
// The walk leaves each table at its end.
void TPersonEntryForm::FillLists() {
  const auto fill = [](vcl::TComboBox* c, dve::TDVETable* t, const char16_t* desc) {
    const std::u16string text = c->Text();
    c->Items().Clear();
    if (!t) return;
    if (!t->Active()) t->Open();
    for (t->First(); !t->Eof(); t->Next()) c->Items().Add(t->FieldByName(desc)->AsWideString());
    c->SetText(text);
  };
  fill(cx_owner, dm9000->tbhv_syst_owner, u"hv_syst_owner_desc");
  fill(cx_coun, dm9000->tbhv_syst_coun, u"hv_syst_coun_desc");
  fill(cx_catg, dm9200->tbhv_peop_catg, u"hv_peop_catg_desc");
  fill(cx_teltype1, dm9200->tbhv_peop_phone, u"hv_peop_phone_desc");
  fill(cx_teltype2, dm9200->tbhv_peop_phone, u"hv_peop_phone_desc");
}

// The months are filled before a date is shown, and both dates go to 1 January 1900, the starting
// value for a person without dates.
void TPersonEntryForm::ResetDates() {
  TMainWindowServices* w = W();
  for (TPlanDateEditor* d : {dt1.get(), dt2.get()}) {
    if (w) d->FillMonths(*w);
    d->Show(platform::EncodeDate(1900, 1, 1));
  }
}

// Leaves out the dates and the anniversary answer, which ResetDates and FillYesNo set. The state
// goes to its first entry instead of to none, the same fallback SetFields uses.
void TPersonEntryForm::ClearFields() {
  for (vcl::TEdit* e : {ed_first1, ed_last, ed_first2, ed_address1, ed_address2, ed_zipcode, ed_city, ed_tel1, ed_tel2,
                        ed_email, ed_website, ed_info})
    e->SetText(u"");
  for (vcl::TComboBox* c : {cx_coun, cx_owner, cx_catg, cx_teltype1, cx_teltype2}) {
    c->SetItemIndex(-1);
    c->SetText(u"");
  }
  cx_state->SetItemIndex(0);
  lb_hvco_info->SetCaption(u"");
  lb_hvco_info2->SetCaption(u"");
  if (pn_reference) pn_reference->SetCaption(u"");
  if (pn_registered) pn_registered->SetCaption(u"");
}

// Expects FillYesNo to have run, as the last line picks one of its items. Callers hold FLoading,
// so the texts set here do not count as the user's changes.
void TPersonEntryForm::SetFields(const TPersonRecord& r) {
  ed_last->SetText(r.Last);
  ed_first1->SetText(r.First);
  ed_first2->SetText(r.Partner);
  dt1->Show(r.Born);
  dt2->Show(r.PartnerBorn);
  ed_address1->SetText(r.Address1);
  ed_address2->SetText(r.Address2);
  ed_zipcode->SetText(r.Zip);
  ed_city->SetText(r.City);
  ed_tel1->SetText(r.Phone1);
  ed_tel2->SetText(r.Phone2);
  ed_email->SetText(r.Email);
  ed_website->SetText(r.Website);
  ed_info->SetText(r.Info);
  // The state is a closed list, so a code it does not hold shows as the first entry. The other
  // combos accept free text and show the record's value as it is.
  const int32_t state = cx_state->Items().IndexOf(r.State);
  cx_state->SetItemIndex(state < 0 ? 0 : state);
  cx_coun->SetText(r.Country);
  cx_owner->SetText(r.Owner);
  cx_catg->SetText(r.Category);
  cx_teltype1->SetText(r.Phone1Type);
  cx_teltype2->SetText(r.Phone2Type);
  // Comes after the combos have their texts, because FillLists carries the current text over the
  // refill.
  FillLists();
  cx_anniyesno->SetItemIndex(r.OwnerAnniversaries ? 0 : 1);
}

// Works out afresh whether the address can be located, from the fields as they stand. The weather
// tile also needs vgb_meteo_ok, and the main window's tm_meteo timer follows the same condition,
// though not the test for the registered form.
void TPersonEntryForm::AddressTiles() {
  TMainWindowServices* w = W();
  const bool located = PersonAddressLocatable(ed_city->Text(), cx_coun->Text());
  const bool weather = located && w && w->vgb_meteo_ok;
  // The map and weather forms come with the internet's issues; until they
  // are registered their tiles stay off.
  bt_googlemap->SetEnabled(located && vcl::FindRegisteredForm(u"fm1098"));
  bt_meteo->SetEnabled(weather && vcl::FindRegisteredForm(u"fm0003"));
  if (w)
    if (auto* timer = w->NamedAs<vcl::TTimer>(u"tm_meteo")) timer->SetEnabled(weather);
}

// Finds the owner by the text shown, so it works for a picked and a typed name alike. The first
// match decides; with no match the present answer stays. The search moves the owners table's
// current row.
void TPersonEntryForm::ApplyOwnerFlag() {
  dve::TDVETable* owners = dm9000 ? dm9000->tbhv_syst_owner : nullptr;
  if (!owners) return;
  if (!owners->Active()) owners->Open();
  const std::u16string text = cx_owner->Text();
  for (owners->First(); !owners->Eof(); owners->Next())
    if (owners->FieldByName(u"hv_syst_owner_desc")->AsWideString() == text) {
      cx_anniyesno->SetItemIndex(owners->FieldByName(u"hv_syst_owner_anniyn")->AsBoolean() ? 0 : 1);
      return;
    }
}

// Prepares the form at each showing: texts and hints first, then the data. The hint texts are
// fetched anew, so they follow what the main window gives at that moment.
void TPersonEntryForm::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  w->proc_search_all_multi_text(FormNumber(), 0, this);
  StyleBookDialog(*w, *this, FDialog);
  // Set by code after the general text pass, as this label and the captions below borrow their
  // words from other forms.
  lb_anni->SetCaption(DialogBorrowedText(*w, u"fm9930", 9930, 10));
  lb_hvco_progname->SetCaption(DialogMainCaption(*w, u"lb_view_peop") + u" - " +
                               DialogMainCaption(*w, FModify ? u"mm_peop_deta_mod" : u"mm_peop_deta_new"));
  bt_import->SetCaption(DialogMainCaption(*w, u"lb_vcal_in"));
  bt_import->SetHint(DialogBorrowedText(*w, u"lb_msg1", 1210, 121010));
  bt_import->SetEnabled(static_cast<bool>(PeopleFormLinks().proc_loadvcf));
  bt_image->SetHint(DialogBorrowedText(*w, u"lb_msg1", 1820, 182091));
  bt_imagedel->SetHint(DialogBorrowedText(*w, u"lb_msg1", 1820, 182092));
  bt_meteo->SetCaption(DialogMainCaption(*w, u"bts_over_meteo"));
  bt_meteo->SetHint(DialogBorrowedText(*w, u"lb_meteohint", 1002, 1));
  bt_googlemap->SetHint(DialogBorrowedText(*w, u"lb_googlehint", 1002, 1));
  // Each sub-list hint is a common question opening, a colon, the lower-cased name of the list and
  // a question mark. Mail and web share one form and differ in the tag, 10 or 20.
  const std::u16string ask = DialogBorrowedText(*w, u"lb_info", 8600, 0);
  const int32_t child = FModify ? 1262 : 1261, social = FModify ? 1272 : 1271, wema = FModify ? 1282 : 1281;
  const auto hint = [&](pack::TMetroTile* t, const char16_t* key, int32_t form, int32_t tag) {
    t->SetHint(ask + u": " + platform::LowerCaseWide(DialogBorrowedText(*w, key, form, tag)) + u"?");
  };
  hint(bt_child, u"pn_peop_child", child, 10);
  hint(bt_social, u"pn_peop_social", social, 10);
  hint(bt_peop_mailplus, u"pn_peop_wema", wema, 10);
  hint(bt_peop_webplus, u"pn_peop_wema", wema, 20);
  FSaved = {};
  // Rows an earlier run left pending would land on this person.
  DeletePendingRows(*dm9200);
  // Lifted here although the scope guard would do it at the end. Should ClearFields mark the form
  // changed, LoadMasterData undoes that by ending with FChanged false.
  FLoading = false;
  if (FModify) ClearFields();
  LoadMasterData();
  // The copy is laid over a form already reset as new: LoadMasterData empties it and fills the
  // lists, then LoadCopyInfo sets the source person's values. FRecord then holds the source, and
  // if it could not be read the second info line stays empty.
  if (!FModify && w->vgs_action == u"peopcopy") {
    LoadCopyInfo();
    if (FRecord)
      lb_hvco_info2->SetCaption(DialogMainCaption(*w, u"lb_comp_copy_text") + u" " +
                                w->TextByKey(u"lb_reference", 1290, 0) + u" " + FRecord->Reference + u" (" +
                                PersonShownText(FRecord->First) + u" " + PersonShownText(FRecord->Last) + u")");
  }
}

void TPersonEntryForm::FormActivate(platform::TObject*) {
  FocusFirst();
}

// Brings the form to its starting state, for FormShow, for Reload or Clear, and after a new person
// is saved. FSaved is left alone, so rows from the modify form's editors still count as waiting
// after a Reload.
void TPersonEntryForm::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  bool missing = false;
  {
    // The inner block ends the busy state and the loading guard before the message about a missing
    // photo opens.
    TBusyState busy(*w);
    FLoading = true;
    platform::TScopeExit loaded([this] { FLoading = false; });
    ResetDates();
    FPicture = false;
    // Dropping the chosen image matters as much as clearing the picture: a leftover FChosen would
    // be handed to the next save.
    FChosen.reset();
    im_image->Picture().Assign(nullptr);
    bt_imagedel->SetEnabled(false);
    FillYesNo();
    FRecord.reset();
    if (FModify) {
      const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_peop_data_recs") : std::nullopt;
      TPersonRecord r;
      // The callback lets the loader ask whether the photo's file exists; the answer comes back as
      // PhotoWasMissing and leads to the message at the end.
      if (id && LoadPersonRecord(
                    *dm9200, *id, [w](const std::u16string& name) { return w->cfs_file_exist(name); }, r))
        FRecord = r;
      if (FRecord) {
        SetFields(*FRecord);
        pn_reference->SetCaption(FRecord->Reference);
        pn_registered->SetCaption(w->proc_show_registered_date(FRecord->Registered));
        // FPicture is set only when the file was really read, so a failed read leaves the form
        // narrow and the remove tile off.
        if (FRecord->Photo && w->cfs_file_read(PersonPhotoName(FRecord->Reference), *im_image)) {
          FPicture = true;
          bt_imagedel->SetEnabled(true);
        }
        missing = FRecord->PhotoWasMissing;
      } else {
        // Without a record the lists are still filled, but proc_SaveEntries will refuse to save.
        FillLists();
      }
      // The closing bracket belongs to the one opened in the loaded text; ShowChanged later builds
      // on this string.
      FLoadInfo = RecText(10) + u" " + (FRecord ? FRecord->Reference : std::u16string()) + u")";
      lb_hvco_info->SetCaption(FLoadInfo);
    } else {
      SetWidth(kPersonFormNarrow);
      lb_hvco_info2->SetCaption(u"");
      ClearFields();
      FillLists();
      cx_owner->SetText(u"");
      cx_catg->SetText(u"");
      dve::TDVETable* master = dm9000->tbhv_syst_master;
      if (master && master->Active() && master->FieldByName(u"hv_syst_master_autofill")->AsBoolean())
        if (auto* fill = dynamic_cast<Tfm5000*>(w->FindForm(u"fm5000"))) {
          // Each default is an index into its list. A negative one, or one past the end, is
          // ignored: with five owners 0 to 4 are taken and 5 is not.
          const int32_t owner = fill->autofill(1210, 1), category = fill->autofill(1210, 2);
          if (owner >= 0 && owner < cx_owner->Items().Count()) cx_owner->SetItemIndex(owner);
          if (category >= 0 && category < cx_catg->Items().Count()) cx_catg->SetItemIndex(category);
          // Called directly because cx_ownerChange returns at once while FLoading is set.
          ApplyOwnerFlag();
        }
      DeletePendingRows(*dm9200);
      // The owner's own state and country, when the profile has a country.
      dve::TDVETable* whoami = dm9000->tbhv_syst_whoami;
      if (whoami) {
        if (!whoami->Active()) whoami->Open();
        whoami->First();
        const std::u16string country =
            whoami->IsEmpty() ? std::u16string() : whoami->FieldByName(u"hv_syst_whoami_country")->AsWideString();
        if (!platform::Trim(country).empty()) {
          const int32_t state = cx_state->Items().IndexOf(whoami->FieldByName(u"hv_syst_whoami_state")->AsWideString());
          const int32_t at = cx_coun->Items().IndexOf(country);
          // An unknown state or country falls back to the first entry. An empty country list has
          // no first entry, so at stays -1 and nothing is selected.
          cx_state->SetItemIndex(state < 0 ? 0 : state);
          cx_coun->SetItemIndex(at < 0 && cx_coun->Items().Count() > 0 ? 0 : at);
        }
      }
      lb_hvco_info->SetCaption(RecText(10));
    }
    SetWidth(PersonFormWidth(FPicture));
    AddressTiles();
    // Last of the loading steps, so that nothing set above counts as an edit.
    FChanged = false;
  }
  if (missing) w->Hvco_Click(DialogMessage(*w, 1220, 122090), vcl::mtError, vcl::mbOK, 99999);
}

// Relies on LoadMasterData having run just before, for the Yes / No items and the cleared fields.
// The photo is not copied: the picture is emptied and the form stays narrow.
void TPersonEntryForm::LoadCopyInfo() {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  FPicture = false;
  FChosen.reset();
  im_image->Picture().Assign(nullptr);
  bt_imagedel->SetEnabled(false);
  SetWidth(kPersonFormNarrow);
  const std::optional<int32_t> id = w->ListRecordId ? w->ListRecordId(u"quhv_peop_data_recs") : std::nullopt;
  TPersonRecord r;
  // A copy reads the row only: a missing photo is no matter of the copy.
  FRecord.reset();
  if (id && LoadPersonRecord(
                *dm9200, *id, [](const std::u16string&) { return true; }, r))
    FRecord = r;
  if (FRecord) SetFields(*FRecord);
  AddressTiles();
  lb_hvco_info->SetCaption(RecText(10));
  FChanged = false;
}

// Shared by the edits and most combos. The tiles are looked at for any field, which covers city
// and country without telling senders apart.
void TPersonEntryForm::FieldChange(platform::TObject* sender) {
  if (FLoading) return;
  // Every field marks the form changed, the names too: a name changed
  // alone must not be lost by closing.
  (void)sender;
  ShowChanged();
  AddressTiles();
  MarkChanged();
}

void TPersonEntryForm::cx_ownerChange(platform::TObject*) {
  if (FLoading) return;
  ShowChanged();
  MarkChanged();
  ApplyOwnerFlag();
}

// Opens a sub-list editor modally and returns true only when it closes with OK. False also covers
// a form that is not made, is of another type or is already showing. The mode is set before
// ShowModal: 0 for e-mail and the lists that have no mode, 1 for web.
bool TPersonEntryForm::OpenEditor(const char16_t* form, int32_t wemaMode) {
  TMainWindowServices* w = W();
  if (!w) return false;
  auto* editor = dynamic_cast<TSubListEditor*>(w->FindForm(form));
  if (!editor || editor->Visible()) return false;
  editor->vgi_wema_mode = wemaMode;
  editor->SetCaption(w->vgs_progname);
  w->SetDovraMetroFormPos(editor);
  if (editor->ShowModal() != vcl::mrOk) return false;
  lb_hvco_info->SetCaption(FModify ? FLoadInfo + u" " + RecText(11) : RecText(11));
  // Set directly rather than through MarkChanged; the editor's rows are unsaved work even if no
  // field of this form was touched.
  FChanged = true;
  return true;
}

void TPersonEntryForm::bt_childxClick(platform::TObject*) {
  if (OpenEditor(FModify ? u"fm1262" : u"fm1261", 0)) {
    // The flag is raised on the modify form only, since PeopleSaveModify is the save that takes
    // FSaved; on the new form it stays false and FChanged alone speaks for the rows. Once raised
    // it stays until a save or the next showing. The other three tiles follow the same rule.
    FSaved.Children = FSaved.Children || FModify;
    FocusFirst();
  }
}

void TPersonEntryForm::bt_socialxClick(platform::TObject*) {
  if (OpenEditor(FModify ? u"fm1272" : u"fm1271", 0)) {
    FSaved.Social = FSaved.Social || FModify;
    FocusFirst();
  }
}

void TPersonEntryForm::bt_peop_mailplusxClick(platform::TObject*) {
  if (OpenEditor(FModify ? u"fm1282" : u"fm1281", 0)) {
    FSaved.Email = FSaved.Email || FModify;
    ops::FocusIfShowing(ed_email);
  }
}

void TPersonEntryForm::bt_peop_webplusxClick(platform::TObject*) {
  if (OpenEditor(FModify ? u"fm1282" : u"fm1281", 1)) {
    FSaved.Web = FSaved.Web || FModify;
    ops::FocusIfShowing(ed_website);
  }
}

// Runs LoadMasterData alone, so on a copy this gives an empty new form and not the source person
// again.
void TPersonEntryForm::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FModify ? 122001 : 121001), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  LoadMasterData();
  FocusFirst();
}

void TPersonEntryForm::bt_closexClick(platform::TObject*) {
  Close();
}

void TPersonEntryForm::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void TPersonEntryForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), FModify ? u"fm1220" : u"fm1210");
}

void TPersonEntryForm::bt_imagexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FModify ? 122091 : 121091), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  OpenPictureDialog1->Filter = bt_image->Caption() + u" (*.jpg;*.jpeg)|*.jpg;*.jpeg";
  OpenPictureDialog1->InitialDir = w->vgs_dir_import;
  OpenPictureDialog1->FileName.clear();
  if (!OpenPictureDialog1->Execute()) return;
  const std::u16string file = OpenPictureDialog1->FileName;
  // Remembered before the file is read, so the folder is kept even when the file turns out to be
  // unusable.
  w->vgs_dir_import = FolderOf(file);
  // Read through the checked reader first: a file that is no JPEG raises
  // here and leaves the form as it was.
  auto chosen = std::make_unique<vcl::TJPEGImage>();
  ReadChosenPhoto(file, *chosen);
  im_image->Picture().Assign(chosen.get());
  // Kept beside the displayed picture because the save needs the image itself. FPicture with a
  // null FChosen means the stored photo is unchanged.
  FChosen = std::move(chosen);
  FPicture = true;
  SetWidth(kPersonFormWide);
  bt_imagedel->SetEnabled(true);
  ShowChanged();
  MarkChanged();
}

// Only the form's state changes here. FPicture false together with a null FChosen is what
// PersonPhotoSteps gets at the save.
void TPersonEntryForm::bt_imagedelxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FModify ? 122092 : 121092), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  im_image->Picture().Assign(nullptr);
  FChosen.reset();
  FPicture = false;
  SetWidth(kPersonFormNarrow);
  bt_imagedel->SetEnabled(false);
  ShowChanged();
  MarkChanged();
}

TPersonEntry TPersonEntryForm::Entry() {
  return {.Last = ed_last->Text(),
          .First = ed_first1->Text(),
          .Partner = ed_first2->Text(),
          .Address1 = ed_address1->Text(),
          .Address2 = ed_address2->Text(),
          .Zip = ed_zipcode->Text(),
          .City = ed_city->Text(),
          .State = cx_state->Text(),
          .Phone1 = ed_tel1->Text(),
          .Phone2 = ed_tel2->Text(),
          .Email = ed_email->Text(),
          .Website = ed_website->Text(),
          .Info = ed_info->Text(),
          .Category = cx_catg->Text(),
          .Phone1Type = cx_teltype1->Text(),
          .Phone2Type = cx_teltype2->Text(),
          .Country = cx_coun->Text(),
          .Owner = cx_owner->Text(),
          .OwnerAnniversaries = cx_anniyesno->ItemIndex() != 1,
          .Born = dt1->Date(),
          .PartnerBorn = dt2->Date()};
}

// Confirms, collects the fields, writes them and reports. A refused confirmation returns to the
// first field with everything kept.
void TPersonEntryForm::proc_SaveEntries(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200 || !dm9600) return;
  // A modify form whose record could not be loaded has no id to write to.
  if (FModify && !FRecord) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FModify ? 122002 : 121002), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes) {
    FocusFirst();
    return;
  }
  const TPersonEntry entry = Entry();
  // Has to be worked out before LoadMasterData runs again below, as that call drops FChosen.
  const TPersonPhoto photo = PersonPhotoSteps(*w, FPicture, FChosen.get());
  // The time is read once, so the whole save works with a single moment.
  const TSaveMoment at{.Now = platform::Clock().Now(), .LeadDays = PeopleSignalDays()};
  TSavedPerson saved;
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    // The guard clears vgb_busy even if the save throws. In that case the lines after the block
    // are skipped too, so FChanged and FSaved still report unsaved work.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    if (FModify) {
      PeopleSaveModify(*dm9200, *dm9600, FRecord->Id, entry, FSaved, photo, at);
      // A changed person keeps id and reference, while PeopleSaveNew returns those of the row it
      // made. The lists are then placed by id or by reference accordingly.
      saved = {.Id = FRecord->Id, .Reference = FRecord->Reference};
      RerunPeopleLists(*w, *dm9200, saved, TListPlace::ById, false);
    } else {
      saved = PeopleSaveNew(*dm9200, *dm9600, entry, photo, at);
      RerunPeopleLists(*w, *dm9200, saved, TListPlace::ByReference, true);
    }
  }
  // Both marks have to be cleared before Close, or FormCloseQuery would ask about changes that
  // have just been saved.
  FChanged = false;
  FSaved = {};
  Hide();
  if (FModify)
    w->Hvco_Click(
        DialogMessage(*w, 1220, 122003) + u" " + saved.Reference + u" " + w->TextByKey(u"lb_msg2", 1220, 122003) + u".",
        vcl::mtInformation, vcl::mbOK, 0);
  else
    w->Hvco_Click(DialogMessage(*w, 1210, 121003) + u" " + saved.Reference + u".", vcl::mtInformation, vcl::mbOK, 0);
  // Empties the new form for its next use; the modify form reads its record again when it is
  // shown.
  if (!FModify) LoadMasterData();
  Close();
}

// Asks once if anything is unsaved, and No keeps the form open. After Yes the two forms differ:
// the new one drops its pending rows and closes, while the modify one closes only if no editor has
// rows waiting.
void TPersonEntryForm::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = W();
  canClose = true;
  if (!w || !dm9200) return;
  const bool lists = FSaved.Children || FSaved.Social || FSaved.Email || FSaved.Web;
  if (FChanged || lists) {
    if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FModify ? 122004 : 121004), vcl::mtConfirmation, vcl::mbYesNo,
                      vcl::mrYes) != vcl::mrYes) {
      canClose = false;
      FocusFirst();
      return;
    }
  }
  if (FModify) {
    // The editors' rows wait for the person's save: leaving would drop them.
    bool warned = false;
    // Each kind of waiting row gets its own warning, so children and social rows together show two
    // messages. Mail and web share one. Any warning keeps the form open, and saving the person
    // clears the flags.
    const auto warn = [&](bool on, int32_t code) {
      if (!on) return;
      w->Hvco_Click(DialogMessage(*w, 1220, code), vcl::mtWarning, vcl::mbOK, 99999);
      warned = true;
    };
    warn(FSaved.Children, 122005);
    warn(FSaved.Social, 122095);
    warn(FSaved.Email || FSaved.Web, 122085);
    if (warned) {
      canClose = false;
      FocusFirst();
    }
    return;
  }
  // Reached by the new form only: rows its editors stored for a person who was not saved must not
  // stay behind. After a save LoadMasterData has already removed what was pending.
  DeletePendingRows(*dm9200);
}

}  // namespace dovra
