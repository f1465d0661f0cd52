/*
 * Runs the entry form for a document or a login record, one set of controls serving both modes and
 * both new and existing records. The constructor makes the controls and docspass_settings places
 * them for the mode; FormShow then sets the texts and calls ClearFields and LoadMasterData, which
 * fills the lists and loads a record, a copy or an empty form. Edits reach DocEntryChange, which
 * marks the form changed unless FLoading is set. Saving goes through cx_instExit and
 * proc_SaveEntries, which takes the fields from Entry; FormCloseQuery asks while FChanged is set
 * and FSaved is not.
 */
#include "app/modules/documents/DocsEntryForm.h"

#include <cmath>
#include <set>

#include "app/modules/calendar/hv9600.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

constexpr uint16_t kKeyF1 = 0x70;
const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

// The "-" must stay first: index 0 is what LoadEmpty selects and what a stored state that is not
// in this list falls back to.
constexpr const char16_t* kStates[] = {
    u"-",  u"AB", u"AK", u"AL", u"AR", u"AS", u"AZ", u"BC", u"CA", u"CO", u"CT", u"DC", u"DE", u"FL", u"FM",
    u"GA", u"GU", u"HI", u"IA", u"ID", u"IL", u"IN", u"KS", u"KY", u"LA", u"MA", u"MB", u"MD", u"ME", u"MH",
    u"MI", u"MN", u"MO", u"MP", u"MS", u"MT", u"NB", u"NC", u"ND", u"NE", u"NH", u"NJ", u"NL", u"NM", u"NS",
    u"NT", u"NU", u"NV", u"NY", u"OH", u"OK", u"ON", u"OR", u"PA", u"PE", u"PR", u"PW", u"QC", u"RI", u"SC",
    u"SD", u"SK", u"TN", u"TX", u"UT", u"VA", u"VI", u"VT", u"WA", u"WI", u"WV", u"WY", u"YT"};

// A field's place per mode: its label's left and top (the field 15 below);
// -1 hidden in the mode.
struct TSpot {
  int32_t Left = -1, Top = -1;
};
struct TFieldPlace {
  const char16_t* Label;
  vcl::TControl* Field;
  int32_t Width;
  TSpot Document, Password;
};

// The labels as designed, in English; the texts replace them.
constexpr std::pair<const char16_t*, const char16_t*> kLabels[] = {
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
    {u"lb_website", u"Web site"},
    {u"lb_loginname", u"Login name"},
    {u"lb_loginpassword", u"Password"},
};

// Cuts blanks and control characters, all codes up to the space, from both ends and keeps those
// inside: " ab " has b = 1 and e = 3 and gives "ab". A text of nothing else ends with b equal to e
// and gives an empty string.
std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// The descriptions of a look-up table's rows (of the mode, when it has
// one), each once.
void FillList(vcl::TComboBox& list, dve::TDVETable* table, const char16_t* desc, const char16_t* modeField,
              const std::u16string& mode) {
  list.Items().Clear();
  if (!table) return;
  if (!table->Active()) table->Open();
  table->Refresh();
  std::set<std::u16string> seen;
  for (table->First(); !table->Eof(); table->Next()) {
    if (modeField && table->FieldByName(modeField)->AsWideString() != mode) continue;
    const std::u16string text = table->FieldByName(desc)->AsWideString();
    // insert runs last and its second is false for a text already seen, so rows "Bank", "" and
    // "Bank" give the one item "Bank". kPasswordInstitution is kept out as well, since LoadRecord
    // shows it as an empty field.
    if (text.empty() || text == kPasswordInstitution || !seen.insert(text).second) continue;
    list.Items().Add(text);
  }
}

}  // namespace

TDocsEntryForm::TDocsEntryForm(platform::TComponent* owner, std::u16string_view name, int32_t number)
    : TMetroForm(owner, name), FNumber(number) {
  using vcl::Make;
  Apply({.ClientWidth = 845,
         .ClientHeight = 495,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OpenTarget = [](std::u16string_view target) { return platform::ShellOpen(target); };
  Dialog = MakeDocsDialog(this);
  vcl::TWinControl* g = Dialog.Frame.pn_004;
  const auto changed = [this](platform::TObject* s) { DocEntryChange(s); };
  int32_t tab = 0;
  // Each call takes the next tab place, so the order of the edit and list calls below is the order
  // in which Tab visits the fields. The bounds are provisional until docspass_settings sets them.
  const auto edit = [&](const char16_t* name, int32_t maxLength) {
    return Make<vcl::TEdit>(
        name, g,
        {.Bounds = {0, 0, 200, 21}, .MaxLength = maxLength, .Font = kField, .TabOrder = tab++, .OnChange = changed});
  };
  // A list that takes typed text is sorted and holds up to 100 characters. A csDropDownList is
  // left unsorted because its positions have meanings: index 0 of cx_alertyesno is an alert that
  // is on, index 0 of cx_state is "-".
  const auto list = [&](const char16_t* name, vcl::TComboBoxStyle style) {
    return Make<vcl::TComboBox>(name, g,
                                {.Bounds = {0, 0, 200, 21},
                                 .Style = style,
                                 .Sorted = style == vcl::csDropDown,
                                 .MaxLength = style == vcl::csDropDown ? 100 : 0,
                                 .Font = kField,
                                 .TabOrder = tab++,
                                 .OnChange = changed});
  };
  for (const auto& [name, caption] : kLabels)
    Make<vcl::TLabel>(
        name, g,
        {.Bounds = {0, 0, 200, 14}, .AutoSize = false, .Transparent = true, .Caption = caption, .Font = kWhite});
  ed_docdesc = edit(u"ed_docdesc", 100);
  cx_type = list(u"cx_type", vcl::csDropDown);
  cx_catg = list(u"cx_catg", vcl::csDropDown);
  // dt2 is the document date and dt1 the alert date, as Entry reads them. A date editor gets its
  // first tab place here, and the counter then moves on by 3 to leave room for its parts.
  dt2 = MakePlanDateEditor(u"dt2", g, 460, 65, tab);
  tab += 3;
  cx_owner = list(u"cx_owner", vcl::csDropDown);
  ed_docref = edit(u"ed_docref", 100);
  cx_alertyesno = list(u"cx_alertyesno", vcl::csDropDownList);
  dt1 = MakePlanDateEditor(u"dt1", g, 460, 105, tab);
  tab += 3;
  for (TPlanDateEditor* d : {dt1.get(), dt2.get()}) d->Changed = [this] { DocEntryChange(this); };
  pn_docfile = Make<vcl::TLabel>(u"pn_docfile", g,
                                 {.Bounds = {10, 145, 545, 21},
                                  .AutoSize = false,
                                  .Transparent = false,
                                  .Caption = u"",
                                  .TextRole = vcl::trByCode,
                                  .Color = vcl::clWhite,
                                  .Font = kField});
  bt_docfile =
      MakeDialogTile(u"bt_docfile", g, {.Bounds = {560, 145, 30, 21}, .Caption = u"+", .TextRole = vcl::trFixed});
  bt_docfile->OnClick = [this](platform::TObject* s) { bt_docfilexClick(s); };
  bt_view = MakeDialogTile(u"bt_view", g, {.Bounds = {595, 145, 30, 21}, .Caption = u"...", .TextRole = vcl::trFixed});
  bt_view->OnClick = [this](platform::TObject* s) { bt_viewxClick(s); };
  bt_empty = MakeDialogTile(u"bt_empty", g, {.Bounds = {630, 145, 30, 21}, .Caption = u"x", .TextRole = vcl::trFixed});
  bt_empty->OnClick = [this](platform::TObject* s) { bt_emptyxClick(s); };
  ed_info = edit(u"ed_info", 250);
  cx_inst = list(u"cx_inst", vcl::csDropDown);
  cx_inst->OnExit = [this](platform::TObject* s) { cx_instExit(s); };
  cx_inst->OnSelect = [this](platform::TObject* s) { cx_instExit(s); };
  ed_contact = edit(u"ed_contact", 100);
  ed_tel1 = edit(u"ed_tel1", 100);
  ed_address1 = edit(u"ed_address1", 100);
  ed_address2 = edit(u"ed_address2", 100);
  ed_fax = edit(u"ed_fax", 100);
  ed_zipcode = edit(u"ed_zipcode", 12);
  ed_city = edit(u"ed_city", 100);
  cx_state = list(u"cx_state", vcl::csDropDownList);
  for (const char16_t* s : kStates) cx_state->Items().Add(s);
  cx_coun = list(u"cx_coun", vcl::csDropDown);
  // The stored widths: a longer value than the old limits loads whole.
  ed_email = edit(u"ed_email", 250);
  ed_website = edit(u"ed_website", 250);
  ed_pass_website = edit(u"ed_pass_website", 250);
  ed_loginname = edit(u"ed_loginname", 250);
  ed_loginpassword = edit(u"ed_loginpassword", 250);
  ed_loginpassword->SetPasswordChar(u'\u2022');
  bt_show_password =
      MakeDialogTile(u"bt_show_password", g, {.Bounds = {0, 0, 30, 21}, .Caption = u"abc", .TextRole = vcl::trFixed});
  bt_show_password->OnClick = [this](platform::TObject* s) { bt_show_passwordClick(s); };
  const auto value = [&](const char16_t* name, int32_t left, int32_t width) {
    return Make<vcl::TLabel>(name, g,
                             {.Bounds = {left, 25, width, 21},
                              .AutoSize = false,
                              .Transparent = false,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = kField});
  };
  pn_reference = value(u"pn_reference", 235, 75);
  pn_registered = value(u"pn_registered", 315, 120);

  vcl::TPanel* column = Dialog.Panel3;
  bt_save = MakeDocsTile(u"bt_save", column, 2, u"Save", vcl::trTranslated);
  bt_save->SetDefault(false);
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_clear = MakeDocsTile(u"bt_clear", column, 28, u"Undo", vcl::trTranslated);
  bt_clear->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_question = MakeDocsTile(u"bt_question", column, 332, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDocsTile(u"bt_close", column, 358, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // Hidden buttons that run the same handlers as the tiles above. LoadMasterData switches bt_savex
  // together with bt_save, so neither is enabled for a record that could not be loaded.
  bt_savex = Make<vcl::TButton>(u"bt_savex", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Save", .Visible = false});
  bt_savex->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_clearx =
      Make<vcl::TButton>(u"bt_clearx", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Undo", .Visible = false});
  bt_clearx->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Bounds = {0, 0, 150, 25}, .Caption = u"&Close", .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // Hidden: its name, different for new and existing records, is the key under which SetChanged
  // asks for the heading's texts.
  pn_docs_rec = Make<vcl::TPanel>(IsNew() ? u"pn_docs_recnew" : u"pn_docs_recmod", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  docspass_settings(nullptr);
}

// Asks the main window at each call, so the answer follows vgs_docsmode. Without a main window, or
// with any value other than kPasswordMode, the form works in document mode.
std::u16string TDocsEntryForm::Mode() const {
  TMainWindowServices* w = MainWindowServices();
  return w && w->vgs_docsmode == kPasswordMode ? kPasswordMode : kDocumentMode;
}

// Places the fields for the mode from one table: a row with a spot is shown and its label
// collected in shownLabels, a row without one is hidden, and labels not collected are hidden
// afterwards. The dates and the tiles are outside the table and follow by hand. A new field needs
// a row here and its label in kLabels.
void TDocsEntryForm::docspass_settings(platform::TObject*) {
  const std::u16string mode = Mode();
  const bool password = mode == kPasswordMode;
  Dialog.Size(*this, mode);
  // An empty spot hides the field in that mode. The information line ends with the last column: 10
  // + 650 = 460 + 200 for documents, 10 + 425 = 235 + 200 for passwords. The two web site fields
  // share lb_website, which goes to the one the mode shows.
  const TFieldPlace places[] = {
      {u"lb_docdesc", ed_docdesc, 200, {10, 10}, {10, 10}},
      {u"lb_ref", pn_reference, 75, {235, 10}, {235, 10}},
      {u"lb_regdate", pn_registered, 120, {315, 10}, {315, 10}},
      {u"lb_doctype", cx_type, 200, {10, 50}, {10, 50}},
      {u"lb_catg", cx_catg, 200, {235, 50}, {235, 50}},
      {u"lb_owner", cx_owner, 200, {10, 90}, {10, 90}},
      {u"lb_docref", ed_docref, 115, {235, 90}, {}},
      {u"lb_alertyn", cx_alertyesno, 75, {360, 90}, {}},
      {u"lb_docfile", pn_docfile, 545, {10, 130}, {}},
      {u"lb_info", ed_info, password ? 425 : 650, {10, 170}, {10, 170}},
      {u"lb_instname", cx_inst, 200, {10, 210}, {}},
      {u"lb_contact", ed_contact, 200, {235, 210}, {}},
      {u"lb_tel1", ed_tel1, 200, {460, 210}, {}},
      {u"lb_address1", ed_address1, 200, {10, 250}, {}},
      {u"lb_address2", ed_address2, 200, {235, 250}, {}},
      {u"lb_fax", ed_fax, 200, {460, 250}, {}},
      {u"lb_zip", ed_zipcode, 75, {10, 290}, {}},
      {u"lb_city", ed_city, 115, {95, 290}, {}},
      {u"lb_state", cx_state, 55, {235, 290}, {}},
      {u"lb_country", cx_coun, 140, {295, 290}, {}},
      {u"lb_email", ed_email, 200, {460, 290}, {}},
      {password ? nullptr : u"lb_website", ed_website, 165, {10, 330}, {}},
      {password ? u"lb_website" : nullptr, ed_pass_website, 165, {}, {235, 90}},
      {u"lb_loginname", ed_loginname, 200, {235, 330}, {10, 130}},
      {u"lb_loginpassword", ed_loginpassword, 165, {460, 330}, {235, 130}},
  };
  std::set<std::u16string> shownLabels;
  for (const TFieldPlace& p : places) {
    const TSpot at = password ? p.Password : p.Document;
    const bool shown = at.Left >= 0;
    p.Field->SetVisible(shown);
    if (!shown) continue;
    // The label has the spot itself and the field sits 15 below: ed_docdesc has its label at top
    // 10 and its box at 25, ending at 46.
    p.Field->SetBounds(at.Left, at.Top + 15, p.Width, 21);
    if (!p.Label) continue;
    if (auto* l = dynamic_cast<vcl::TLabel*>(FindComponent(p.Label))) {
      l->SetBounds(at.Left, at.Top, std::max(p.Width, 75), 14);
      shownLabels.insert(p.Label);
    }
  }
  // The date editors keep the places given in the constructor, so only their labels are set here,
  // again 15 above: 50 over dt2 at 65 and 90 over dt1 at 105.
  for (const char16_t* dated : {u"lb_docdate", u"lb_alertdate"}) {
    if (password) continue;
    if (auto* l = dynamic_cast<vcl::TLabel*>(FindComponent(dated))) {
      l->SetBounds(460, dated == std::u16string_view(u"lb_docdate") ? 50 : 90, 200, 14);
      shownLabels.insert(dated);
    }
  }
  for (const auto& [name, caption] : kLabels)
    if (auto* l = dynamic_cast<vcl::TLabel*>(FindComponent(name))) l->SetVisible(shownLabels.count(name) > 0);
  for (TPlanDateEditor* d : {dt1.get(), dt2.get()})
    for (vcl::TControl* c :
         std::initializer_list<vcl::TControl*>{d->DayEdit, d->DaySpin, d->Month, d->YearEdit, d->YearSpin})
      c->SetVisible(!password);
  for (pack::TMetroTile* t : {bt_docfile, bt_view, bt_empty}) t->SetVisible(!password);
  // Must follow the table's loop, which has just shown these two with their labels: a new record
  // has no reference or registration yet.
  for (const char16_t* name : {u"lb_ref", u"lb_regdate"})
    if (IsNew()) ops::SetVisible(FindComponent(name), false);
  pn_reference->SetVisible(!IsNew());
  pn_registered->SetVisible(!IsNew());
  // The tile stands 5 to the right of ed_loginpassword: 460 + 165 + 5 = 630 for documents, 235 +
  // 165 + 5 = 405 for passwords. Its top is the field's, 330 + 15 or 130 + 15.
  bt_show_password->SetBounds(password ? 405 : 630, password ? 145 : 345, 30, 21);
  const int32_t close = password ? 198 : 358;
  bt_close->SetTop(close);
  bt_question->SetTop(close - 26);
}

// Prepares each showing anew. The form's texts are fetched first, because the accessible text of
// ed_loginpassword is taken from its label's caption below; the fields are loaded last, when the
// alert list has its two rows to select from.
void TDocsEntryForm::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(FNumber, 0, this);
  StyleDocsDialog(*w, *this, Dialog);
  const bool password = Mode() == kPasswordMode;
  Dialog.Header.lb_hvco_progname->SetCaption(DocsMainCaption(*w, password ? u"lb_view_pass_HM" : u"mm_view_docs") +
                                             u" - " +
                                             DocsMainCaption(*w, IsNew() ? u"mm_docs_deta_new" : u"mm_docs_deta_mod"));
  bt_question->SetCaption(DocsMainCaption(*w, u"asp_10015b") + u" (F1)");
  if (auto* label = dynamic_cast<vcl::TLabel*>(FindComponent(u"lb_loginpassword")))
    ed_loginpassword->SetAccessibleText(label->Caption(), label->Caption());
  for (TPlanDateEditor* d : {dt1.get(), dt2.get()}) d->FillMonths(*w);
  cx_alertyesno->Items().Clear();
  // The order fixes the meaning: the text of tag 10 gets index 0, which Entry reads as alert on,
  // and tag 11 gets index 1, off.
  for (int32_t tag : {10, 11})
    cx_alertyesno->Items().Add(w->proc_search_one_multi_text(u"cx_alertyesno", FNumber, tag, this, cx_alertyesno));
  FSaved = false;
  ClearFields();
  LoadMasterData();
}

void TDocsEntryForm::FillLists() {
  const std::u16string mode = Mode();
  if (!dm9300) return;
  FillList(*cx_type, dm9300->tbhv_docs_type, u"hv_docs_type_desc", u"hv_docs_type_docspass_info", mode);
  FillList(*cx_catg, dm9300->tbhv_docs_catg, u"hv_docs_catg_desc", u"hv_docs_catg_docspass_info", mode);
  FillList(*cx_inst, dm9300->tbhv_docs_inst, u"hv_docs_inst_desc", u"hv_docs_inst_docspass_info", mode);
  if (dm9000) {
    FillList(*cx_owner, dm9000->tbhv_syst_owner, u"hv_syst_owner_desc", nullptr, mode);
    FillList(*cx_coun, dm9000->tbhv_syst_coun, u"hv_syst_coun_desc", nullptr, mode);
  }
}

// Empties the texts, the file and FRecord, with FLoading held so that this does not mark the form
// as changed. The dates, the state and the alert are left to LoadRecord or LoadEmpty.
void TDocsEntryForm::ClearFields() {
  FLoading = true;
  platform::TScopeExit loaded([&] { FLoading = false; });
  for (vcl::TEdit* e : {ed_docdesc, ed_info, ed_docref, ed_contact, ed_tel1, ed_address1, ed_address2, ed_fax,
                        ed_zipcode, ed_city, ed_email, ed_website, ed_pass_website, ed_loginname, ed_loginpassword})
    e->SetText(u"");
  for (vcl::TComboBox* c : {cx_type, cx_catg, cx_owner, cx_inst, cx_coun}) c->SetText(u"");
  pn_docfile->SetCaption(u"");
  FDocFile.clear();
  FRecord.reset();
}

// Callers run ClearFields first: when an existing record is not found, nothing is loaded here, the
// fields stay empty and both save buttons are off.
void TDocsEntryForm::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9300) return;
  TBusyState busy(*w);
  FillLists();
  const bool copy = IsNew() && w->vgs_action == u"docscopy";
  // Only a modify form or a copy reads the current record; a plain new form gets no id and ends in
  // LoadEmpty, as does a copy whose record is not found.
  const std::optional<int32_t> id = !IsNew() || copy ? DocsCurrentId(*dm9300) : std::nullopt;
  FRecord = id ? DocsLoad(*dm9300, *id, Mode()) : std::nullopt;
  const bool ready = IsNew() || FRecord.has_value();
  bt_save->SetEnabled(ready);
  bt_savex->SetEnabled(ready);
  {
    FLoading = true;
    platform::TScopeExit loaded([&] { FLoading = false; });
    if (FRecord)
      LoadRecord(*FRecord, copy);
    else if (IsNew())
      LoadEmpty();
  }
  ed_loginpassword->SetPasswordChar(u'\u2022');
  SetChanged(false);
}

// Fills the fields from the record; LoadMasterData calls it with FLoading set. A copy takes over
// the texts but not the dates, the reference or the registration. Its alert date is a whole day,
// since floor cuts the time from the clock's value: 45000.75 becomes 45000.
void TDocsEntryForm::LoadRecord(const TDocsRecord& record, bool copy) {
  TMainWindowServices* w = MainWindowServices();
  const TDocsEntry& e = record.Entry;
  const std::pair<vcl::TEdit*, const std::u16string*> edits[] = {
      {ed_docdesc, &e.Desc},
      {ed_info, &e.Info},
      {ed_docref, &e.DocRef},
      {ed_contact, &e.Contact},
      {ed_tel1, &e.Phone},
      {ed_address1, &e.Address1},
      {ed_address2, &e.Address2},
      {ed_fax, &e.Fax},
      {ed_zipcode, &e.Zip},
      {ed_city, &e.City},
      {ed_email, &e.Email},
      {ed_website, &e.Website},
      {ed_pass_website, &e.PassWebsite},
      {ed_loginname, &e.LoginName},
      {ed_loginpassword, &e.LoginCode},
  };
  for (const auto& [edit, text] : edits) edit->SetText(*text);
  cx_type->SetText(e.DocType);
  cx_catg->SetText(e.Category);
  cx_owner->SetText(e.Owner);
  // The marker kPasswordInstitution is shown as an empty field, matching FillList, which keeps it
  // out of the list.
  cx_inst->SetText(e.Institution == kPasswordInstitution ? std::u16string() : e.Institution);
  cx_coun->SetText(e.Country);
  const int32_t state = cx_state->Items().IndexOf(e.State);
  cx_state->SetItemIndex(state < 0 ? 0 : state);
  cx_alertyesno->SetItemIndex(e.Alert ? 0 : 1);
  // A copy is due today and dated the first of this year's January.
  const platform::TDateTime today = std::floor(platform::Clock().Now());
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(today, y, m, d);
  dt1->Show(copy ? today : e.AlertDate);
  dt2->Show(copy ? platform::EncodeDate(y, 1, 1) : e.DocDate);
  FDocFile = e.DocFile;
  pn_docfile->SetCaption(DocsShownText(e.DocFile));
  pn_reference->SetCaption(copy ? std::u16string() : record.Reference);
  pn_registered->SetCaption(copy || !w ? std::u16string() : w->proc_show_registered_date(record.Registered));
  // Taken as already looked up: leaving the field untouched must not replace the record's own
  // address with the institution's.
  FLastInstitution = cx_inst->Text();
}

void TDocsEntryForm::LoadEmpty() {
  // A new record: its alert on and both dates today.
  const platform::TDateTime today = std::floor(platform::Clock().Now());
  cx_alertyesno->SetItemIndex(0);
  cx_state->SetItemIndex(0);
  dt1->Show(today);
  dt2->Show(today);
  FLastInstitution.clear();
}

// Sets the flag and builds the heading: the mode's text under tag 10 or 20, the reference, and,
// once changed, the text under the next tag. A changed password record thus uses 20 and then 21.
// The flag is set even when there is no main window for the heading.
void TDocsEntryForm::SetChanged(bool changed) {
  FChanged = changed;
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const int32_t tag = (Mode() == kPasswordMode ? 20 : 10) + (changed ? 1 : 0);
  std::u16string head =
      w->proc_search_one_multi_text(pn_docs_rec->Name(), FNumber, Mode() == kPasswordMode ? 20 : 10, this, pn_docs_rec);
  // A copy has a loaded FRecord as well, but it is the source's, hence the test for IsNew.
  if (FRecord && !IsNew()) head += u" " + FRecord->Reference + u")";
  if (changed) head += u" " + w->proc_search_one_multi_text(pn_docs_rec->Name(), FNumber, tag, this, pn_docs_rec);
  Dialog.Header.lb_hvco_info->SetCaption(head);
}

// FLoading keeps the form's own filling from counting as an edit, and FChanged lets only the first
// edit rebuild the heading.
void TDocsEntryForm::DocEntryChange(platform::TObject*) {
  if (FLoading || FChanged) return;
  SetChanged(true);
}

// Fills in the address of the institution just chosen. It acts only when the trimmed name differs
// from FLastInstitution, so an address corrected by hand survives a second visit to the field, and
// OnSelect followed by OnExit looks the name up once.
void TDocsEntryForm::cx_instExit(platform::TObject*) {
  if (!dm9300 || Mode() == kPasswordMode) return;
  const std::u16string name = Trimmed(cx_inst->Text());
  if (name == FLastInstitution) return;
  // Kept before the lookup, so an unknown name is not looked up again at each exit; the address
  // fields then stay as they are.
  FLastInstitution = name;
  const std::optional<TInstitutionAddress> a = DocsInstitutionAddress(*dm9300, name);
  if (!a) return;
  const std::pair<vcl::TEdit*, const std::u16string*> edits[] = {
      {ed_address1, &a->Address1}, {ed_address2, &a->Address2}, {ed_zipcode, &a->Zip},
      {ed_city, &a->City},         {ed_tel1, &a->Phone},        {ed_fax, &a->Fax},
      {ed_email, &a->Email},       {ed_website, &a->Website},   {ed_contact, &a->Contact},
  };
  // All nine texts are replaced, empty ones too, so that nothing of the former institution stays
  // in them.
  for (const auto& [edit, text] : edits) edit->SetText(*text);
  cx_coun->SetText(a->Country);
  const int32_t state = cx_state->Items().IndexOf(a->State);
  cx_state->SetItemIndex(state < 0 ? 0 : state);
}

// Gathers the fields into the entry the save functions take. Fields hidden in the mode are read
// too, which is why LoadRecord fills them as well. The file comes from FDocFile, because the
// caption holds only the shown form of the path.
TDocsEntry TDocsEntryForm::Entry() const {
  TDocsEntry e;
  e.Mode = Mode();
  e.Desc = ed_docdesc->Text();
  e.DocType = cx_type->Text();
  e.Category = cx_catg->Text();
  e.Owner = cx_owner->Text();
  e.Institution = cx_inst->Text();
  e.Country = cx_coun->Text();
  e.Info = ed_info->Text();
  e.DocRef = ed_docref->Text();
  e.LoginName = ed_loginname->Text();
  e.LoginCode = ed_loginpassword->Text();
  e.PassWebsite = ed_pass_website->Text();
  e.Address1 = ed_address1->Text();
  e.Address2 = ed_address2->Text();
  e.Zip = ed_zipcode->Text();
  e.City = ed_city->Text();
  e.State = cx_state->Text();
  e.Phone = ed_tel1->Text();
  e.Fax = ed_fax->Text();
  e.Email = ed_email->Text();
  e.Website = ed_website->Text();
  e.Contact = ed_contact->Text();
  e.DocFile = FDocFile;
  e.Alert = cx_alertyesno->ItemIndex() == 0;
  e.AlertDate = dt1->Date();
  e.DocDate = dt2->Date();
  return e;
}

// Save can run while cx_inst still has the focus, so its address is looked up first; otherwise
// Entry would pair the new name with the old address.
void TDocsEntryForm::bt_savexClick(platform::TObject* sender) {
  cx_instExit(sender);
  proc_SaveEntries(sender);
}

// Asks, saves, reruns the list on the saved record, reports and closes. A modify form without a
// loaded record leaves at once, since FRecord gives the id to save to.
void TDocsEntryForm::proc_SaveEntries(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9300 || !dm9600 || (!IsNew() && !FRecord)) return;
  // Message numbers are this base plus a step: 2 asks and 3 reports, so a new record asks with
  // [M131002] and reports with [M131003].
  const int32_t base = IsNew() ? 131000 : 132000;
  const auto text = [&](const char16_t* carrier, int32_t tag) {
    return w->proc_search_one_multi_text(carrier, FNumber, tag, this,
                                         carrier == std::u16string_view(u"lb_msg1") ? w->lb_msg1 : w->lb_msg2);
  };
  if (w->Hvco_Click(u"[M" + platform::IntToStr(base + 2) + u"] " + text(u"lb_msg1", base + 2), vcl::mtConfirmation,
                    vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    ed_docdesc->SetFocus();
    return;
  }
  std::u16string reference;
  {
    // An error leaves the form open with its fields, the busy state and
    // vgb_busy put back; nothing of the save stays.
    TBusyState busy(*w);
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    if (IsNew()) {
      const TSavedDocument saved = DocsSaveNew(*dm9300, *dm9600, Entry(), platform::Clock().Now());
      reference = saved.Reference;
      FChanged = false;
      // The new record is looked for by the reference the save has just returned, an existing one
      // by the id it was loaded with.
      RerunDocsList(*w, *dm9300, u"reference", platform::Variant(reference));
    } else {
      const int32_t id = FRecord->Id;
      reference = DocsSaveModify(*dm9300, *dm9600, id, Entry(), platform::Clock().Now());
      FChanged = false;
      RerunDocsList(*w, *dm9300, u"ID", platform::Variant(id));
    }
  }
  // Together with the cleared FChanged this lets Close pass FormCloseQuery without the question.
  // The block above has ended by now, so the busy state is over before the message waits for its
  // answer.
  FSaved = true;
  const std::u16string told =
      IsNew() ? text(u"lb_msg1", 131003) + u" " + reference + u"."
              : text(u"lb_msg1", 132003) + u" " + reference + u" " + text(u"lb_msg2", 132003) + u".";
  w->Hvco_Click(u"[M" + platform::IntToStr(base + 3) + u"] " + told, vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

// Undo, after a question: the fields are emptied and loaded again from the tables, so an existing
// record returns as stored and a new one as an empty form.
void TDocsEntryForm::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const int32_t code = IsNew() ? 131001 : 132001;
  if (w->Hvco_Click(u"[M" + platform::IntToStr(code) + u"] " +
                        w->proc_search_one_multi_text(u"lb_msg1", FNumber, code, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // A cleared new form starts empty, not as a copy again.
  if (IsNew()) w->vgs_action = u"docsnew";
  ClearFields();
  LoadMasterData();
  ed_docdesc->SetFocus();
}

// Keeps the trimmed path in FDocFile for the save and shows DocsShownText of it, so what is saved
// does not depend on how the path is shown.
void TDocsEntryForm::SetDocFile(const std::u16string& path) {
  FDocFile = Trimmed(path);
  pn_docfile->SetCaption(DocsShownText(FDocFile));
  DocEntryChange(this);
}

void TDocsEntryForm::bt_docfilexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TOpenDialog dialog(nullptr);
  dialog.InitialDir = w ? w->vgs_dir_import : std::u16string();
  dialog.FileName = FDocFile;
  // The path as chosen: lower-casing it would lose the file on Linux.
  if (dialog.Execute()) SetDocFile(dialog.FileName);
}

// Does nothing for an empty path or one that my_widefile_exist turns down. OpenTarget is a member
// that can be replaced or emptied; the constructor puts ShellOpen in it.
void TDocsEntryForm::bt_viewxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  const std::u16string path = Trimmed(FDocFile);
  if (!w || path.empty() || !w->my_widefile_exist(path)) return;
  if (OpenTarget) OpenTarget(path);
}

// Only the record's link to the file goes; the file itself is not touched.
void TDocsEntryForm::bt_emptyxClick(platform::TObject* sender) {
  FDocFile.clear();
  pn_docfile->SetCaption(u"");
  DocEntryChange(sender);
}

// A mask character of 0 means plain text, so the current character tells which way to switch:
// bullet to 0, or 0 to bullet.
void TDocsEntryForm::bt_show_passwordClick(platform::TObject*) {
  ed_loginpassword->SetPasswordChar(ed_loginpassword->PasswordChar() ? u'\0' : u'\u2022');
}

// Asks only when there are unsaved changes and a main window to ask with; any answer but Yes keeps
// the form open, its fields untouched, and skips the tidying below.
void TDocsEntryForm::FormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  TMainWindowServices* w = MainWindowServices();
  const int32_t code = IsNew() ? 131004 : 132004;
  if (FChanged && !FSaved && w &&
      w->Hvco_Click(u"[M" + platform::IntToStr(code) + u"] " +
                        w->proc_search_one_multi_text(u"lb_msg1", FNumber, code, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    canClose = false;
    ed_docdesc->SetFocus();
    return;
  }
  // The code is masked again for the next showing.
  ed_loginpassword->SetPasswordChar(u'\u2022');
  if (dm9300) dm9300->quhv_docs_hist_full->Close();
}

// The form sees keys before its fields because the constructor sets KeyPreview. F1 gives help only
// while the help tile is enabled and proc_help is set, and passes the heading with the form's
// name.
void TDocsEntryForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(Dialog.Header.lb_hvco_info->Caption(), Name());
}

void TDocsEntryForm::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// Close leads to FormCloseQuery, so the tile and the hidden button both ask about unsaved changes.
void TDocsEntryForm::bt_closexClick(platform::TObject*) {
  Close();
}

}  // namespace dovra
