/*
 * Keeps the owner's own record: a dialog for name, address, birth date, start password and photo,
 * and a function that shows the owner's name and photo on the main window. Both work on the first
 * record of the whoami table, which Whoami opens and positions. FormShow prepares texts and photo
 * and ends with LoadMasterData. The user's entries then stay in the controls, FNewPhoto and
 * FPictureChosen until bt_savexClick has checked them and SaveWhoAmI writes them. FChanging marks
 * changes the code makes itself, so that the change handlers ignore them.
 */
#include "app/startup/hv9945.h"

#include <filesystem>

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv1000.h"
#include "app/system/AddressLists.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/StartPassword.h"
#include "app/system/hv9000.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVETable.h"
#include "platform/db/DBError.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

namespace {

// Focus only where the user could click (a hidden or disabled field, or
// one on a hidden form, refuses it).
void FocusWhenItCan(vcl::TWinControl* c) {
  // The loop starts at c itself and climbs to the form, so one hidden or disabled ancestor is
  // enough to skip the focus. c must not be null, as SetFocus is called on it afterwards.
  for (const vcl::TWinControl* up = c; up != nullptr; up = up->Parent())
    if (!up->Visible() || !up->Enabled()) return;
  c->SetFocus();
}

// The initialiser runs for its side effect, entering the form's maker under its name. The
// constructor mentions the variable only so that it counts as used.
const bool registered = vcl::RegisterForm({.Name = u"fm9945", .Make = vcl::MakeForm<Tfm9945>});

constexpr int32_t kWidth = 620;
constexpr int32_t kHeader = 75;
constexpr int32_t kHeight = 470;
constexpr vcl::TColor kDisabled = 0xD6D6D6;
// VCL colours are ordered blue, green, red, so the lowest byte is the red one.
constexpr vcl::TColor kErrorRed = 0x0000FF;

// Returns the table open and on its first record, the one this code reads and writes. Each call
// moves the table's cursor back there. dm9000 is used unchecked, so callers must have tested it.
dve::TDVETable& Whoami() {
  dve::TDVETable& t = *dm9000->tbhv_syst_whoami;
  if (!t.Active()) t.Open();
  t.First();
  return t;
}

// Where the photo lies as a loose file. Inside the container the same photo is addressed by
// kOwnerPhoto alone.
std::u16string PhotoPath(const TMainWindowServices& w) {
  return w.vgs_dir_images + u"/" + kOwnerPhoto;
}

// The photo's loose files (the photo and its large copy), gone.
void DeleteLoosePhoto(const TMainWindowServices& w) {
  // The large copy's name is made by cutting the last four characters, so x.jpg gives x_org.jpg;
  // kOwnerPhoto must therefore end in a dot and three letters. The error code is ignored because a
  // file that is already gone is no failure.
  const std::string photo = platform::Utf16ToUtf8(PhotoPath(w));
  std::error_code ec;
  std::filesystem::remove(photo, ec);
  std::filesystem::remove(photo.substr(0, photo.size() - 4) + "_org.jpg", ec);
}

// Surrounding blanks are dropped first: " 7 " gives 7, while "7a" and an empty text give the
// fallback.
int32_t NumberOr(const std::u16string& text, int32_t fallback) {
  int32_t value = 0;
  return platform::TryStrToInt(platform::Trim(text), value) ? value : fallback;
}

}  // namespace

const std::vector<std::u16string>& OwnerStates() {
  return StateList();
}

const std::vector<std::u16string>& OwnerCountries() {
  // Built once, on the first call, with an empty entry in front. Index 0 thus means no country,
  // which LoadMasterData uses as its fallback.
  static const std::vector<std::u16string> countries = [] {
    std::vector<std::u16string> out{u""};
    const std::vector<std::u16string>& all = CountryList();
    out.insert(out.end(), all.begin(), all.end());
    return out;
  }();
  return countries;
}

// Shows the owner's name block, or leaves it hidden when there is no connected database, no filled
// record or one of the names is blank. All four components are hidden first, so that each early
// return leaves no old name on the screen.
void TopNames(TMainWindowServices& w) {
  platform::TComponent* block = w.Named(u"asp_im_names_01");
  platform::TComponent* first = w.Named(u"lb_names_01_first");
  platform::TComponent* last = w.Named(u"lb_names_01_last");
  platform::TComponent* photo = w.Named(u"im_names_01");
  for (platform::TComponent* c : {block, first, last, photo}) ops::SetVisible(c, false);
  if (!dm9000 || !dm9000->DovraDataBase->Connected()) return;
  dve::TDVETable& t = Whoami();
  if (t.IsEmpty() || !t.FieldByName(u"hv_syst_whoami_filled")->AsBoolean()) return;
  const std::u16string firstName = platform::Trim(t.FieldByName(u"hv_syst_whoami_firstname")->AsWideString());
  const std::u16string lastName = platform::Trim(t.FieldByName(u"hv_syst_whoami_lastname")->AsWideString());
  if (firstName.empty() || lastName.empty()) return;
  ops::SetCaption(first, firstName);
  ops::SetCaption(last, lastName);
  for (platform::TComponent* c : {block, first, last, photo}) ops::SetVisible(c, true);
  // The names are already visible here, so a missing image component costs only the photo.
  auto* image = dynamic_cast<vcl::TImage*>(photo);
  if (!image) return;
  if (t.FieldByName(u"hv_syst_whoami_image_yn")->AsBoolean()) {
    try {
      if (w.cfs_file_read(kOwnerPhoto, *image)) return;
    } catch (const std::exception&) {
      // A damaged photo shows the placeholder.
    }
    // The record promised a photo that could not be read. Clearing the flag keeps the next call
    // from trying the file again.
    t.Edit();
    t.FieldByName(u"hv_syst_whoami_image_yn")->SetAsBoolean(false);
    t.Post();
  }
  // Reached when the flag is off or the reading failed. Without this a picture loaded by an
  // earlier call would stay.
  image->Picture().Assign(nullptr);
}

// Builds the dialog row by row. The variable top holds the current row's y position and tab counts
// the inputs in the order they are made, so moving a line that creates a field also changes the
// tab order.
Tfm9945::Tfm9945(platform::TComponent* owner) : TMetroForm(owner, u"fm9945") {
  (void)registered;
  using vcl::Make;
  // The form may become wider than designed but not narrower. The positions below are worked out
  // from this width, so the photo and the save and cancel tiles follow the right edge.
  const int32_t width = std::max(SetMetroFormWidth(u"fm9945"), kWidth);
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; }});
  // KeyPreview lets the form see a key before the focused control does, which is what makes F1 and
  // Esc work from inside a field.
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
    AdvMetroFormKeyDown(s, key, shift);
  };
  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  pn_profile = Make<vcl::TPanel>(
      u"pn_profile", this,
      {.Bounds = {0, 0, 560, 20}, .Caption = u"Your name, address, photo and start password", .Visible = false});
  auto* body = Make<vcl::TPanel>(
      u"Panel4", this,
      {.Bounds = {0, kHeader, width, kHeight - kHeader}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  // At the smallest width, 620, the frame is 610 wide and 470 - 75 - 10 = 385 high, which leaves a
  // border of 5 around it in the body.
  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogFrame(body, 5, 5, bodyW, bodyH, 0x727272);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
  const vcl::TFontProps field{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};
  int32_t top = 14;
  // The 3 added to y lowers the caption to the text line of the 21 high field in the same row.
  const auto label = [&](const char16_t* name, const char16_t* caption, int32_t y) {
    return Make<vcl::TLabel>(name, pn_004,
                             {.Bounds = {14, y + 3, 140, 16},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = caption,
                              .TextRole = vcl::trByCode,
                              .Font = white});
  };
  int32_t tab = 0;
  // A mask of 0 leaves the typed text readable; a given character replaces it on screen.
  const auto edit = [&](const char16_t* name, int32_t x, int32_t y, int32_t w, int32_t max, char16_t mask = 0) {
    vcl::TEditProps p{.Bounds = {x, y, w, 21}, .MaxLength = max, .Text = u"", .Font = field, .TabOrder = tab++};
    if (mask) p.PasswordChar = mask;
    return Make<vcl::TEdit>(name, pn_004, p);
  };
  const auto combo = [&](const char16_t* name, int32_t x, int32_t y, int32_t w) {
    return Make<vcl::TComboBox>(
        name, pn_004, {.Bounds = {x, y, w, 21}, .Style = vcl::csDropDownList, .Font = field, .TabOrder = tab++});
  };
  const int32_t x = 160;
  lb_first = label(u"lb_first", u"First name", top);
  ed_first = edit(u"ed_first", x, top, 260, 100);
  // The label call moves top on, and the field in the next line uses the new value: the first name
  // stands at 14, the last name at 42.
  lb_last = label(u"lb_last", u"Last name", top += 28);
  ed_last = edit(u"ed_last", x, top, 260, 100);
  lb_address = label(u"lb_address", u"Address", top += 28);
  ed_address = edit(u"ed_address", x, top, 260, 100);
  lb_zipcode = label(u"lb_zipcode", u"Postcode / City", top += 28);
  ed_zipcode = edit(u"ed_zipcode", x, top, 70, 100);
  lb_city = label(u"lb_city", u"", top);
  // The postcode's label names both fields of the row, so the city's own label is not shown.
  lb_city->SetVisible(false);
  ed_city = edit(u"ed_city", x + 76, top, 184, 100);
  lb_statecountry = label(u"lb_statecountry", u"State/Country", top += 28);
  cx_state = combo(u"cx_state", x, top, 60);
  cx_country = combo(u"cx_country", x + 66, top, 194);
  // Both lists are filled once, here. LoadMasterData only selects entries in them.
  for (const std::u16string& s : OwnerStates()) cx_state->Items().Add(s);
  for (const std::u16string& c : OwnerCountries()) cx_country->Items().Add(c);
  lb_bdate = label(u"lb_bdate", u"Date of birth", top += 28);
  dt1_dayedit = edit(u"dt1_dayedit", x, top, 34, 2);
  dt1_month = combo(u"dt1_month", x + 40, top, 150);
  dt1_yearedit = edit(u"dt1_yearedit", x + 196, top, 64, 4);
  // Day, year and month share one handler, because a change to any of them can make the day
  // impossible, as with 31 after switching to April.
  for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{dt1_dayedit, dt1_yearedit})
    static_cast<vcl::TEdit*>(c)->OnChange = [this](platform::TObject* s) { dt1_dayeditChange(s); };
  dt1_month->OnChange = [this](platform::TObject* s) { dt1_dayeditChange(s); };
  lb_email = label(u"lb_email", u"E-mail", top += 28);
  ed_email = edit(u"ed_email", x, top, 260, 250);
  lb_pwsetask = label(u"lb_pwsetask", u"Ask at start", top += 40);
  lb_pwsetask->SetTextRole(vcl::trTranslated);  // the form's own text, not one it borrows
  cx_pwsetask = combo(u"cx_pwsetask", x, top, 80);
  cx_pwsetask->OnChange = [this](platform::TObject* s) { cx_pwsetaskChange(s); };
  lb_setpw1 = label(u"lb_setpw1", u"Start password", top += 28);
  ed_pw1 = edit(u"ed_pw1", x, top, 150, 10, u'*');
  lb_setpw2 = label(u"lb_setpw2", u"Repeat the password", top += 28);
  ed_pw2 = edit(u"ed_pw2", x, top, 150, 10, u'*');

  // With a frame of 610 this gives 602, which puts the photo and its two tiles at x 452.
  const int32_t inner = bodyW - 8;
  im_image = Make<vcl::TImage>(u"im_image", pn_004, {.Bounds = {inner - 150, 14, 136, 136}});
  im_image->SetStretch(true);
  im_image->SetProportional(true);
  im_image->SetCenter(true);
  // Stays hidden and only holds the placeholder, which FormShow and bt_imagedelClick copy into
  // im_image.
  im_default_image =
      Make<vcl::TImage>(u"im_default_image", pn_004, {.Bounds = {inner - 150, 14, 136, 136}, .Visible = false});
  bt_image = MakeDialogTile(
      u"bt_image", pn_004,
      {.Bounds = {inner - 150, 158, 136, 24}, .Caption = u"Photo", .TextRole = vcl::trByCode, .TabOrder = tab++});
  bt_image->OnClick = [this](platform::TObject* s) { bt_imageClick(s); };
  bt_imagedel = MakeDialogTile(u"bt_imagedel", pn_004,
                               {.Bounds = {inner - 150, 188, 136, 24},
                                .Caption = u"Remove photo",
                                .TextRole = vcl::trByCode,
                                .TabOrder = tab++});
  bt_imagedel->OnClick = [this](platform::TObject* s) { bt_imagedelClick(s); };
  bt_question = MakeDialogTile(
      u"bt_question", pn_004,
      {.Bounds = {8, bodyH - 8 - 32, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed, .TabOrder = tab++});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // As the default tile it also answers Enter. It runs the same handler as the hidden bt_savex, so
  // both go through the password check.
  bt_save = MakeDialogTile(u"bt_save", pn_004,
                           {.Bounds = {inner - 256, bodyH - 8 - 32, 120, 24},
                            .Default = true,
                            .Caption = u"Save",
                            .TextRole = vcl::trByCode,
                            .TabOrder = tab++});
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_cancel = MakeDialogTile(u"bt_cancel", pn_004,
                             {.Bounds = {inner - 128, bodyH - 8 - 32, 120, 24},
                              .Cancel = true,
                              .Caption = u"Cancel",
                              .TextRole = vcl::trByCode,
                              .TabOrder = tab++});
  bt_cancel->OnClick = [this](platform::TObject*) { SetModalResult(vcl::mrCancel); };
  bt_savex = MakeDialogTile(u"bt_savex", pn_004,
                            {.Bounds = {0, 0, 10, 10}, .Caption = u"OK", .TextRole = vcl::trByCode, .Visible = false});
  bt_savex->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  if (TMainWindowServices* w = MainWindowServices()) w->RegisterLink(TProfileFormLink{.Form = this});
}

// Fetches a text that belongs to another form, found by component name, form number and tag. The
// result is empty when there are no services, when texts are not active or when nothing matches
// exactly, so a caller that sets a caption must test it first to keep its default.
std::u16string Tfm9945::Borrowed(std::u16string_view component, int32_t form, int32_t tag) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !w->vgb_texts_active) return {};
  const std::u16string* text = w->Texts().FindExact(component, form, tag);
  return text ? *text : std::u16string();
}

// Paints both password fields for one of three states, where error takes precedence over enabled.
// In the disabled state text and background get the same grey, so nothing can be read in the
// fields.
void Tfm9945::PasswordFields(bool enabled, bool error) {
  for (vcl::TLabel* l : {lb_setpw1, lb_setpw2}) l->SetEnabled(enabled);
  for (vcl::TEdit* e : {ed_pw1, ed_pw2}) {
    e->SetEnabled(enabled);
    if (error) {
      e->SetColor(kErrorRed);
      e->Font().SetColor(vcl::clWhite);
    } else if (enabled) {
      e->SetColor(vcl::clWindow);
      e->Font().SetColor(vcl::clWindowText);
    } else {
      e->SetColor(kDisabled);
      e->Font().SetColor(kDisabled);
    }
  }
}

// Runs at each show and resets what an earlier one left before the record is loaded. The order
// counts: the borrowed captions come after proc_search_all_multi_text has gone over the form, so
// they have the last word, and the yes/no list must be filled before LoadMasterData selects in it.
void Tfm9945::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  FNewPhoto.clear();
  if (w) {
    w->proc_search_all_multi_text(9945, 0, this);
    if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
    AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
    for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info}) l->Font().SetColor(w->vgc_text);
    w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
    lb_hvco_progname->SetCaption(ops::Caption(w->Named(u"mm_tool_whoami")));
    lb_hvco_info->SetCaption(pn_profile->Caption());
  }
  // The people form's labels and tiles, by their keys (that form comes later).
  const std::pair<vcl::TControl*, const char16_t*> borrowed[] = {
      {lb_first, u"lb_first"}, {lb_last, u"lb_last"}, {lb_address, u"lb_address1"}, {lb_bdate, u"lb_bdate1"},
      {lb_email, u"lb_email"}, {bt_save, u"bt_save"}, {bt_image, u"bt_image"},      {bt_imagedel, u"bt_imagedel"}};
  // An empty lookup leaves the control with the caption it already has.
  for (const auto& [control, key] : borrowed)
    if (const std::u16string text = Borrowed(key, 1210, 0); !text.empty()) control->SetCaption(text);
  // Two borrowed texts are joined into one label, and the first alone decides whether that
  // happens: "Zip" and "City" give "Zip / City".
  const std::u16string zip = Borrowed(u"lb_zip", 1210, 0), city = Borrowed(u"lb_city", 1210, 0);
  if (!zip.empty()) lb_zipcode->SetCaption(platform::Trim(zip) + u" / " + platform::Trim(city));
  const std::u16string state = Borrowed(u"lb_state", 1210, 0), country = Borrowed(u"lb_country", 1210, 0);
  if (!state.empty()) lb_statecountry->SetCaption(platform::Trim(state) + u"/" + platform::Trim(country));
  if (const std::u16string cancel = Borrowed(u"bt_cancel", 9910, 0); !cancel.empty()) bt_cancel->SetCaption(cancel);
  bt_image->SetHint(Borrowed(u"lb_msg1", 1820, 182091));
  bt_imagedel->SetHint(Borrowed(u"lb_msg1", 1820, 182092));
  // The photo.
  bt_imagedel->SetEnabled(false);
  // The form starts as if there were no photo, and only a successful read below changes that.
  // FPictureChosen matters at saving time, when false means that the stored photo is deleted.
  im_image->Picture().Assign(im_default_image->Picture().Graphic());
  FPictureChosen = false;
  if (w && dm9000) {
    dve::TDVETable& t = Whoami();
    if (!t.IsEmpty() && t.FieldByName(u"hv_syst_whoami_filled")->AsBoolean() &&
        t.FieldByName(u"hv_syst_whoami_image_yn")->AsBoolean()) {
      bool read = false;
      try {
        read = w->cfs_file_read(kOwnerPhoto, *im_image);
      } catch (const std::exception&) {
        read = false;
      }
      if (read) {
        bt_imagedel->SetEnabled(true);
        FPictureChosen = true;
      } else {
        // The flag is corrected in the record at once, so this change stays even when the user
        // cancels the dialog.
        t.Edit();
        t.FieldByName(u"hv_syst_whoami_image_yn")->SetAsBoolean(false);
        t.Post();
      }
    }
  }
  // The password's question.
  cx_pwsetask->Items().Clear();
  // Index 0 is yes and index 1 is no. The other methods test the index and not the text, so this
  // order must stay, whatever the language.
  const std::u16string yes = Borrowed(u"cx_alertyesno", 1410, 10), no = Borrowed(u"cx_alertyesno", 1410, 11);
  cx_pwsetask->Items().Add(yes.empty() ? u"Yes" : yes);
  cx_pwsetask->Items().Add(no.empty() ? u"No" : no);
  // Held while the index is set, so that a change event would not make cx_pwsetaskChange move the
  // focus during the show.
  FChanging = true;
  cx_pwsetask->SetItemIndex(1);
  FChanging = false;
  ed_pw1->SetText(u"");
  ed_pw2->SetText(u"");
  PasswordFields(false);
  LoadMasterData(this);
}

// Fills the controls with defaults first and then with the record, so a missing record or data
// module leaves an empty form dated 1 January 1900. The stored password is not loaded, only
// whether one is to be asked for.
void Tfm9945::LoadMasterData(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (w && !w->vgb_busy) w->proc_status(1, u"R");
  // Held during the whole filling, because day, month and year are set one after another and
  // dt1_dayeditChange must not correct a date that is only half loaded.
  FChanging = true;
  for (vcl::TEdit* e : {ed_first, ed_last, ed_address, ed_zipcode, ed_city, ed_email, ed_pw1, ed_pw2}) e->SetText(u"");
  if (w) w->NewDates_SetMonths(*dt1_month);
  dt1_dayedit->SetText(u"1");
  dt1_month->SetItemIndex(0);
  dt1_yearedit->SetText(u"1900");
  cx_country->SetItemIndex(0);
  cx_state->SetItemIndex(0);
  bool password = false;
  if (dm9000) {
    dve::TDVETable& t = Whoami();
    if (!t.IsEmpty()) {
      const auto text = [&](const char16_t* f) { return t.FieldByName(f)->AsWideString(); };
      ed_first->SetText(text(u"hv_syst_whoami_firstname"));
      ed_last->SetText(text(u"hv_syst_whoami_lastname"));
      ed_address->SetText(text(u"hv_syst_whoami_address"));
      ed_zipcode->SetText(text(u"hv_syst_whoami_zipcode"));
      ed_city->SetText(text(u"hv_syst_whoami_city"));
      ed_email->SetText(text(u"hv_syst_whoami_email"));
      // A state that is not in the list gives -1 and falls back to the first entry.
      const int32_t s = cx_state->Items().IndexOf(text(u"hv_syst_whoami_state"));
      cx_state->SetItemIndex(s < 0 ? 0 : s);
      const std::u16string stored = text(u"hv_syst_whoami_country");
      // The country must match exactly, including case; otherwise the empty first entry is
      // selected.
      int32_t c = 0;
      for (int32_t i = 0; i < cx_country->Items().Count(); ++i)
        if (cx_country->Items().Strings(i) == stored) {
          c = i;
          break;
        }
      cx_country->SetItemIndex(c);
      const platform::TField* born = t.FieldByName(u"hv_syst_whoami_birthdate");
      // A value below 1 counts as no date, matching the 0 that SaveWhoAmI stores for one. The
      // month list starts at index 0, so a birthday in May selects index 4.
      if (!born->IsNull() && born->AsDateTime() >= 1) {
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(born->AsDateTime(), y, m, d);
        dt1_dayedit->SetText(platform::IntToStr(d));
        dt1_month->SetItemIndex(m - 1);
        dt1_yearedit->SetText(platform::IntToStr(y));
      }
      password = t.FieldByName(u"hv_syst_whoami_setpassword")->AsBoolean();
    }
  }
  // With the answer yes, the password fields are enabled but blank. SaveWhoAmI takes blank fields
  // as the wish to keep the stored password.
  cx_pwsetask->SetItemIndex(password ? 0 : 1);
  PasswordFields(password);
  FChanging = false;
  FocusWhenItCan(ed_first);
  if (w && !w->vgb_busy) w->proc_status(0, u"G");
}

// Either answer empties both fields, so switching to no and back does not bring back what was
// typed. Yes opens the fields and moves to the first one; no greys them and keeps the focus on the
// question.
void Tfm9945::cx_pwsetaskChange(platform::TObject*) {
  if (FChanging) return;
  const bool yes = cx_pwsetask->ItemIndex() == 0;
  ed_pw1->SetText(u"");
  ed_pw2->SetText(u"");
  PasswordFields(yes);
  vcl::TWinControl* focus = yes ? static_cast<vcl::TWinControl*>(ed_pw1) : cx_pwsetask;
  FocusWhenItCan(focus);
}

// Corrects day and year while the user types, keeping the day within 1 to 31 and the year within 1
// to 2099. Text that is no number becomes 1 or 1900. FChanging is held because writing the
// corrected text would raise the same event again.
void Tfm9945::dt1_dayeditChange(platform::TObject*) {
  if (FChanging) return;
  FChanging = true;
  int32_t day = NumberOr(dt1_dayedit->Text(), 1);
  if (day <= 0) day = 1;
  if (day >= 32) day = 31;
  int32_t year = NumberOr(dt1_yearedit->Text(), 1900);
  if (year <= 0) year = 1;
  if (year >= 2100) year = 2099;
  const int32_t month = dt1_month->ItemIndex() + 1;
  platform::TDateTime date = 0;
  // The day is only repaired when the date cannot be encoded: 31 April becomes 30 April, and 30
  // February 2023 becomes 28 February. Without a chosen month the index is -1, month is 0 and the
  // day is left alone.
  if (month >= 1 && !platform::TryEncodeDate(year, month, day, date)) {
    if (month == 4 || month == 6 || month == 9 || month == 11) {
      day = 30;
    } else if (month == 2) {
      if (year % 4 != 0)
        day = 28;
      else if (day >= 30)
        day = 29;
    }
  }
  // A text that already matches is not written again, so the caret stays where the user is typing.
  // "07" does not match and becomes "7".
  if (dt1_dayedit->Text() != platform::IntToStr(day)) dt1_dayedit->SetText(platform::IntToStr(day));
  if (dt1_yearedit->Text() != platform::IntToStr(year)) dt1_yearedit->SetText(platform::IntToStr(year));
  FChanging = false;
}

// Checks the password, asks for confirmation, saves and closes with mrOk. Each early return leaves
// the dialog open with its other entries untouched.
void Tfm9945::bt_savexClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  ed_pw1->SetText(platform::Trim(ed_pw1->Text()));
  ed_pw2->SetText(platform::Trim(ed_pw2->Text()));
  if (cx_pwsetask->ItemIndex() == 0) {
    // Two blank fields are accepted only when the record already holds a password, and then mean
    // that it is kept. Without a stored one they are refused, as are two entries that differ.
    const bool stored =
        dm9000 && !Whoami().IsEmpty() && !Whoami().FieldByName(u"hv_syst_whoami_password")->AsWideString().empty();
    const bool bothEmpty = ed_pw1->Text().empty() && ed_pw2->Text().empty();
    if (ed_pw1->Text() != ed_pw2->Text() || (ed_pw1->Text().empty() && !stored) ||
        (!bothEmpty && ed_pw1->Text().empty())) {
      PasswordFields(true, true);
      FocusWhenItCan(ed_pw1);
      return;
    }
  }
  if (!w) return;
  if (w->Hvco_Click(u"[M994502] " + Borrowed(u"lb_msg1", 1962, 196201), vcl::mtConfirmation, vcl::mbYesNo, 6) !=
      vcl::mrYes)
    return;
  w->proc_status(1, u"R");
  PasswordFields(cx_pwsetask->ItemIndex() == 0);
  {
    // SaveWhoAmI can throw, for example when the password could not be stored. The guard then puts
    // the status back, which otherwise happens only at the end of this method.
    platform::TOnFailure ready([&] { w->proc_status(0, u"G"); });
    SaveWhoAmI(sender);
  }
  // From here on the save has gone through, as an exception would have left the method above. The
  // refreshes therefore see the new record.
  w->update_menu_totals(u"all");
  w->vgs_meteo_caller = u"hvco";
  w->vgs_meteo_address.clear();
  if (w->TopNames) w->TopNames(w);
  w->Hvco_Click(u"[M994503] " + Borrowed(u"lb_msg1", 1962, 196202), vcl::mtInformation, vcl::mbOK, 99999);
  Hide();
  w->proc_status(0, u"G");
  SetModalResult(vcl::mrOk);
}

// Saves in stages: the record with its password, the lock controls, the photo, the birthday row.
// Failures of password and photo are noted on the way and reported at the end, so that they do not
// keep the remaining stages from being done.
void Tfm9945::SaveWhoAmI(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  if (auto* frame = dynamic_cast<Tfm1000*>(w)) frame->vgb_whoami_internet = false;
  dve::TDVETable& t = Whoami();
  const std::u16string stored = t.IsEmpty() ? u"" : t.FieldByName(u"hv_syst_whoami_password")->AsWideString();
  const std::u16string typed = ed_pw1->Text();
  // A typed password is new, and a blank field keeps the stored one. Yes with neither typed nor
  // stored text counts as no.
  bool set = cx_pwsetask->ItemIndex() == 0 && (!typed.empty() || !stored.empty());
  if (!set) {
    ed_pw1->SetText(u"");
    ed_pw2->SetText(u"");
  }
  // The birth date, or the empty date when the controls give none.
  platform::TDateTime born = 0;
  // Unlike in the change handler, a day or year that is no number becomes 0 here. No valid date
  // has such a part, so the encoding fails and the empty date is stored.
  if (!platform::TryEncodeDate(NumberOr(dt1_yearedit->Text(), 0), dt1_month->ItemIndex() + 1,
                               NumberOr(dt1_dayedit->Text(), 0), born))
    born = 0;
  std::u16string protectedPassword;
  // The stored value is already a hash and goes back unchanged. Hashing it again would make the
  // owner's password stop matching.
  if (set) protectedPassword = typed.empty() ? stored : HashStartPassword(typed);
  if (t.IsEmpty())
    t.Append();
  else
    t.Edit();
  const auto put = [&](const char16_t* f, const std::u16string& v) { t.FieldByName(f)->SetAsWideString(v); };
  put(u"hv_syst_whoami_firstname", platform::Trim(ed_first->Text()));
  put(u"hv_syst_whoami_lastname", platform::Trim(ed_last->Text()));
  put(u"hv_syst_whoami_address", platform::Trim(ed_address->Text()));
  put(u"hv_syst_whoami_zipcode", platform::Trim(ed_zipcode->Text()));
  put(u"hv_syst_whoami_city", platform::Trim(ed_city->Text()));
  put(u"hv_syst_whoami_state", cx_state->Text());
  put(u"hv_syst_whoami_country", cx_country->Text());
  put(u"hv_syst_whoami_email", platform::Trim(ed_email->Text()));
  t.FieldByName(u"hv_syst_whoami_birthdate")->SetAsDateTime(born);
  // TopNames and FormShow pass over the owner's photo, and TopNames the names too, until this flag
  // is set.
  t.FieldByName(u"hv_syst_whoami_filled")->SetAsBoolean(true);
  t.FieldByName(u"hv_syst_whoami_setpassword")->SetAsBoolean(set);
  // Empty when no password is wanted, so answering no also removes the old one from the record.
  put(u"hv_syst_whoami_password", protectedPassword);
  t.Post();
  // The column may be too narrow for the hash: read it back before the
  // lock trusts it.
  bool lockable = set;
  // Only a newly typed password is tested, since a kept one came out of this same column. When the
  // test fails, set stays true and lockable turns false; that difference raises the error further
  // down.
  if (set && !typed.empty()) {
    Whoami();
    if (!VerifyStartPassword(typed, t.FieldByName(u"hv_syst_whoami_password")->AsWideString()).Right) {
      // Flag and password are cleared together, so that the record does not ask for a password
      // that can never match.
      t.Edit();
      t.FieldByName(u"hv_syst_whoami_setpassword")->SetAsBoolean(false);
      t.FieldByName(u"hv_syst_whoami_password")->SetAsWideString(u"");
      t.Post();
      lockable = false;
    }
  }
  std::u16string wiped = typed;
  std::fill(wiped.begin(), wiped.end(), u'\0');
  ed_pw1->SetText(u"");
  ed_pw2->SetText(u"");
  // These follow lockable and not the user's answer: after a failed read-back there is no password
  // to unlock with.
  for (const char16_t* name : {u"mm_file_password", u"tb_password", u"btc_menu_lock"})
    ops::SetEnabled(w->Named(name), lockable);
  for (const char16_t* name : {u"bts_lock", u"asp_10016a"}) ops::SetVisible(w->Named(name), lockable);
  // The photo: a new one goes into the container beside the old, which it
  // replaces only once it is in.
  std::u16string photoError;
  Whoami();
  // There are three cases. A newly chosen file is imported; a stored photo that was left alone has
  // an empty FNewPhoto and enters neither branch; no chosen photo means that the stored one is
  // removed.
  if (FPictureChosen && !FNewPhoto.empty()) {
    try {
      DeleteLoosePhoto(*w);
      std::filesystem::copy_file(platform::Utf16ToUtf8(FNewPhoto), platform::Utf16ToUtf8(PhotoPath(*w)),
                                 std::filesystem::copy_options::overwrite_existing);
      w->JPG_Into_Smaller_File(PhotoPath(*w));
      // The loose file should be gone once the container has taken it, so one that is still there
      // is treated as a failure.
      if (w->my_widefile_exist(PhotoPath(*w))) photoError = u"the picture file could not take it";
    } catch (const std::exception& e) {
      photoError = platform::Utf8ToUtf16(e.what());
      // The platform's own exceptions carry a UTF-16 message, which is preferred to the converted
      // what().
      if (const auto* p = dynamic_cast<const platform::Exception*>(&e)) photoError = p->Message();
    }
    // Done after a failure as well, so that no loose copy is left beside the container. The
    // record's flag is set only on success, and after a failure it keeps its earlier value.
    DeleteLoosePhoto(*w);
    if (photoError.empty()) {
      t.Edit();
      t.FieldByName(u"hv_syst_whoami_image_yn")->SetAsBoolean(true);
      t.Post();
      FNewPhoto.clear();
    }
  } else if (!FPictureChosen) {
    // Deletes only when there is a container that holds the photo. The loose files and the flag
    // are cleared in either case.
    if (w->vgo_cfs && w->cfs_file_exist(kOwnerPhoto)) w->vgo_cfs->DeleteFile(platform::Utf16ToUtf8(kOwnerPhoto));
    DeleteLoosePhoto(*w);
    t.Edit();
    t.FieldByName(u"hv_syst_whoami_image_yn")->SetAsBoolean(false);
    t.Post();
  }
  // The birthday row.
  {
    // Runs at each save and before InsertOwnerBirthday, so that a changed or removed date does not
    // leave the earlier row behind. The braces end the query before the insert starts.
    dve::TDVEQuery del(nullptr);
    del.SetDatabaseName("DBBrevane");
    del.SetSQLText(
        u"delete from hv_plan_hist\nwhere hv_plan_hist.hv_plan_hist_catg = 'P'\nand "
        u"hv_plan_hist.hv_plan_hist_link_peop_id = :param");
    del.ParamByName(u"param")->SetAsInteger(-99);
    del.ExecSQL();
  }
  InsertOwnerBirthday(born, ed_first->Text() + u" " + ed_last->Text());
  if (w->background_export_details) w->background_export_details(u"strt", w->CurrentLanguage(), u"yes");
  // Raised only now, when the record, photo and birthday row have been dealt with. It passes
  // through bt_savexClick, which then sets no modal result.
  if (!lockable && set) throw platform::EDatabaseError(u"The start password could not be stored.");
  // A failed photo is only a warning: the method returns normally and the save counts as done.
  if (!photoError.empty())
    w->Hvco_Click(u"[M994504] " + platform::ReplaceAll(Borrowed(u"lb_msg1", 9945, 994504), u"<reason>", photoError),
                  vcl::mtWarning, vcl::mbOK, 99999);
}

// Only chooses and previews. The path is kept in FNewPhoto and the file is read again by
// SaveWhoAmI, so it must still be there when the user saves; cancelling the dialog leaves the
// stored photo as it was.
void Tfm9945::bt_imageClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (w->Hvco_Click(u"[M182091] " + Borrowed(u"lb_msg1", 1820, 182091), vcl::mtConfirmation, vcl::mbYesNo, 6) !=
      vcl::mrYes)
    return;
  const std::optional<std::u16string> file = vcl::DialogHost().OpenFile(
      {.title = w->vgs_progname, .initialDir = w->vgs_mydocsdir, .fileName = u"", .filter = u"JPEG|*.jpg;*.jpeg"});
  if (!file) return;
  vcl::TJPEGImage jpeg;
  jpeg.LoadFromFile(platform::Utf16ToUtf8(*file));  // a file that is no JPEG raises, nothing changed
  im_image->Picture().Assign(&jpeg);
  FNewPhoto = *file;
  FPictureChosen = true;
  bt_imagedel->SetEnabled(true);
}

// Only marks the photo for removal and shows the placeholder. The deletion happens in SaveWhoAmI,
// when it finds FPictureChosen false.
void Tfm9945::bt_imagedelClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (w->Hvco_Click(u"[M182092] " + Borrowed(u"lb_msg1", 1820, 182092), vcl::mtConfirmation, vcl::mbYesNo, 6) !=
      vcl::mrYes)
    return;
  im_image->Picture().Assign(im_default_image->Picture().Graphic());
  FPictureChosen = false;
  FNewPhoto.clear();
  bt_imagedel->SetEnabled(false);
}

// The help hook gets the button itself, whatever sender came in, and nothing happens while no hook
// is set.
void Tfm9945::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// Setting key to 0 marks it as handled, so the focused control does not get it as well. F1 without
// a help hook passes through unchanged, and Esc (27) closes the dialog like the cancel tile.
void Tfm9945::AdvMetroFormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == 112 && w && w->proc_help) {  // F1
    key = 0;
    w->proc_help(lb_hvco_progname->Caption(), u"-1");
  } else if (key == 27) {
    key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

}  // namespace dovra
