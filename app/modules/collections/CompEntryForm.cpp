/*
 * Runs the dialog that enters a new collection item or changes an existing one, with one class for
 * both and FModify telling them apart. The constructor lays out the controls, FormShow applies
 * texts and colours and then loads, and every load ends with the change mark cleared. Nearly all
 * editors report to ed_descChange, which retitles the form and sets FChanged unless FLoading says
 * that the code itself is filling them in. Saving gathers the fields into an entry, hands it to
 * the store with the picture and refreshes the list behind the form. Closing asks a question while
 * FChanged is set, so each save path clears it first.
 */
#include "app/modules/collections/CompEntryForm.h"

#include <algorithm>

#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompFormLinks.h"
#include "app/modules/collections/CompForms.h"
#include "app/modules/collections/CompListRules.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/hv9800.h"
#include "app/shell/ModuleList.h"
#include "app/shell/hv5000.h"
#include "app/system/AddressLists.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "app/system/RecordPictures.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

namespace {

constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
// The colour from design time. FormShow replaces it on the body and the tile panel with the frame
// colour of the main window.
constexpr vcl::TColor kGrey = 0x727272;
constexpr uint16_t kKeyF1 = 0x70;
constexpr uint16_t kKeyDecimal = 110;  // the numeric keypad's decimal key
// The fields stand in two columns at 10 and 235, on rows 40 pixels apart.
constexpr int32_t kLeft = 10, kRight = 235, kRowStep = 40;
const vcl::TFontProps kLabelFont{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// Rows count from 1: row 1 starts at 5 and row 7 at 245. A label takes the first 14 pixels and its
// editor starts 15 lower and is 21 high, so a row uses 36 of its 40 pixels.
int32_t RowTop(int32_t row) {
  return 5 + (row - 1) * kRowStep;
}

// Accepts both kinds of slash: "/home/a/b.jpg" gives "/home/a". A name without a slash gives an
// empty text, and so does a file directly under the root.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// Menu captions may end in dots that have no place in a title, so "Add ..." becomes "Add". Every
// group of three is removed, and the trim takes the space that is left.
std::u16string WithoutDots(std::u16string text) {
  for (size_t at; (at = text.find(u"...")) != std::u16string::npos;) text.erase(at, 3);
  return platform::Trim(text);
}

// Returns the table it was given, so a caller can open it and bind it in one expression. A table
// that is already open is left as it stands, including its current row.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  return t;
}

}  // namespace

// Some controls exist in one of the two modes only: the reference, the registration date, the
// fixed number, History and the like tile when modifying, the number editor when adding. Code that
// touches them has to check the mode or the pointer first.
TCompEntryForm::TCompEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify)
    : TMetroForm(owner, name), FModify(modify) {
  using vcl::Make;
  Apply({.ClientWidth = kCompNarrow,
         .ClientHeight = kCompHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  // The header and the body are built at the full width from the start. SetWidth then changes just
  // the client width, and the picture column comes into view without any layout work.
  const TDialogHeader header = MakeDialogHeader(this, kCompWide);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  imt_show = Make<vcl::TImage>(u"imt_show", AdvSmoothPanel3, {.Bounds = {14, 10, 56, 56}});
  // Shown for new items, where LoadCopyInfo names the item that was copied.
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                    {.Bounds = {86, 53, 500, 16},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = u"",
                                     .TextRole = vcl::trByCode,
                                     .Font = kLabelFont,
                                     .Visible = !modify});
  im_like =
      Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {kCompNarrow - 37, 4, 32, 32}, .Visible = modify});
  FBody = Make<vcl::TPanel>(u"Panel2", this,
                            {.Bounds = {0, kHeader, kCompWide, kCompHeight - kHeader},
                             .BevelOuter = vcl::bvNone,
                             .Caption = u"",
                             .Color = kGrey});
  const int32_t bodyH = kCompHeight - kHeader - 10;
  FFrame = MakeDialogFrame(FBody, 5, 5, kCompNarrow - kTiles - 15, bodyH, kGrey);
  pn_004 = FFrame.pn_004;
  Panel3 = Make<vcl::TPanel>(u"Panel3", FBody,
                             {.Bounds = {kCompNarrow - kTiles - 5, 5, kTiles, bodyH},
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = kGrey});
  // The picture column begins 5 pixels beyond the narrow width, so it is out of sight until the
  // form is widened.
  pn_image = Make<vcl::TPanel>(
      u"pn_image", FBody,
      {.Bounds = {kCompNarrow + 5, 25, 180, 260}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clWhite});
  im_image = Make<vcl::TImage>(u"im_image", pn_image, {.Bounds = {0, 0, 180, 260}});
  lb_image = Make<vcl::TLabel>(u"lb_image", FBody,
                               {.Bounds = {kCompNarrow + 5, 8, 180, 14},
                                .AutoSize = false,
                                .Transparent = true,
                                .Caption = u"Picture",
                                .Font = kLabelFont});

  // One handler for all the editors and combos made below. Whatever the user types in any of them
  // counts as a change.
  const auto changed = [this](platform::TObject* s) { ed_descChange(s); };
  // Labels are translated by the text walk unless they are marked as set by code. Those get their
  // captions from screen_settings, because they depend on the kind of collection.
  const auto label = [this](const char16_t* n, int32_t left, int32_t row, int32_t width, const char16_t* caption,
                            vcl::TTextRole role = vcl::trTranslated) {
    return Make<vcl::TLabel>(n, pn_004,
                             {.Bounds = {left, RowTop(row), width, 14},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = caption,
                              .TextRole = role,
                              .Font = kLabelFont});
  };
  const auto edit = [&](const char16_t* n, int32_t left, int32_t row, int32_t width, int32_t max) {
    return Make<vcl::TEdit>(n, pn_004,
                            {.Bounds = {left, RowTop(row) + 15, width, 21},
                             .MaxLength = max,
                             .Text = u"",
                             .Font = kField,
                             .OnChange = changed});
  };
  // With `list` the user can just pick an entry. Without it, free text of up to 100 characters is
  // allowed, so a category or supplier that is not in the list yet can be typed.
  const auto combo = [&](const char16_t* n, int32_t left, int32_t row, int32_t width, bool list) {
    return Make<vcl::TComboBox>(n, pn_004,
                                {.Bounds = {left, RowTop(row) + 15, width, 21},
                                 .Style = list ? vcl::csDropDownList : vcl::csDropDown,
                                 .Sorted = true,
                                 .MaxLength = list ? 0 : 100,
                                 .Text = u"",
                                 .Font = kField,
                                 .OnChange = changed});
  };
  // A panel that looks like an editor but cannot be typed in, for values the user may see but not
  // change here.
  const auto value = [this](const char16_t* n, int32_t left, int32_t row, int32_t width) {
    return Make<vcl::TPanel>(n, pn_004,
                             {.Bounds = {left, RowTop(row) + 15, width, 21},
                              .BevelOuter = vcl::bvNone,
                              .Alignment = vcl::taLeftJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = kField});
  };
  lb_desc = label(u"lb_desc", kLeft, 1, 200, u"Description");
  ed_desc = edit(u"ed_desc", kLeft, 1, 200, 100);
  if (modify) {
    lb_ref = label(u"lb_ref", kRight, 1, 75, u"Reference");
    pn_reference = value(u"pn_reference", kRight, 1, 75);
    lb_regdate = label(u"lb_regdate", kRight + 80, 1, 120, u"Registered");
    pn_registered = value(u"pn_registered", kRight + 80, 1, 120);
  }
  lb_catg = label(u"lb_catg", kLeft, 2, 200, u"Category");
  cx_catg = combo(u"cx_catg", kLeft, 2, 200, false);
  lb_year = label(u"lb_year", kRight, 2, 75, u"Year");
  cx_year = combo(u"cx_year", kRight, 2, 75, true);
  // The years keep the order in which CompYears gives them. The states and countries below are
  // likewise left as their lists come, since SelectItem falls back to the first entry.
  cx_year->SetSorted(false);
  lb_number = label(u"lb_number", kRight + 80, 2, 115, u"Number");
  // An existing item keeps its number. The panel shows it formatted for reading, and the hidden
  // label keeps the plain digits, which saving turns back into a number.
  if (modify) {
    pn_number = value(u"pn_number", kRight + 80, 2, 120);
    pn_number->SetAlignment(vcl::taRightJustify);
    lb_realnumb =
        Make<vcl::TLabel>(u"lb_realnumb", this, {.Caption = u"0", .TextRole = vcl::trByCode, .Visible = false});
  } else {
    ed_number = edit(u"ed_number", kRight + 80, 2, 115, 22);
    ed_number->OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
      ed_numberKeyDown(s, key, shift);
    };
    ed_number->OnKeyPress = [this](platform::TObject* s, char16_t& key) { ed_numberKeyPress(s, key); };
  }
  lb_owner = label(u"lb_owner", kLeft, 3, 200, u"Owner");
  cx_owner = combo(u"cx_owner", kLeft, 3, 200, false);
  lb_type = label(u"lb_type", kRight, 3, 200, u"Type");
  cx_type = combo(u"cx_type", kRight, 3, 200, false);
  lb_location = label(u"lb_location", kLeft, 4, 200, u"Location");
  cx_location = combo(u"cx_location", kLeft, 4, 200, false);
  lb_class = label(u"lb_class", kRight, 4, 200, u"Class");
  cx_class = combo(u"cx_class", kRight, 4, 200, false);
  lb_size = label(u"lb_size", kLeft, 5, 200, u"", vcl::trByCode);
  // The size editor is made 200 wide and the second size starts 105 to the right on the same row.
  // screen_settings sets the width and shows or hides the second one to suit the collection. The
  // information line and the two values on row 6 work the same way.
  ed_size = edit(u"ed_size", kLeft, 5, 200, 100);
  lb_size2 = label(u"lb_size2", kLeft + 105, 5, 95, u"", vcl::trByCode);
  ed_size2 = edit(u"ed_size2", kLeft + 105, 5, 95, 100);
  lb_color = label(u"lb_color", kRight, 5, 95, u"Colour");
  ed_color = edit(u"ed_color", kRight, 5, 95, 100);
  lb_value1 = label(u"lb_value1", kRight + 105, 5, 95, u"", vcl::trByCode);
  ed_value1 = edit(u"ed_value1", kRight + 105, 5, 95, 100);
  lb_info = label(u"lb_info", kLeft, 6, 200, u"Information");
  ed_info = edit(u"ed_info", kLeft, 6, 425, 250);
  lb_value2 = label(u"lb_value2", kRight, 6, 95, u"", vcl::trByCode);
  ed_value2 = edit(u"ed_value2", kRight, 6, 95, 100);
  lb_value3 = label(u"lb_value3", kRight + 105, 6, 95, u"", vcl::trByCode);
  ed_value3 = edit(u"ed_value3", kRight + 105, 6, 95, 100);
  lb_compfile = label(u"lb_compfile", kLeft, 7, 320, u"Linked file");
  pn_compfile = value(u"pn_compfile", kLeft, 7, 320);
  lb_supp = label(u"lb_supp", kLeft, 8, 200, u"Supplier");
  cx_supp = combo(u"cx_supp", kLeft, 8, 200, false);
  // Replaces the common change handler, which cx_suppChange calls itself before it fills in the
  // address.
  cx_supp->OnChange = [this](platform::TObject* s) { cx_suppChange(s); };
  lb_supp_web = label(u"lb_supp_web", kRight, 8, 165, u"Web site");
  ed_supp_web = edit(u"ed_supp_web", kRight, 8, 165, 250);
  lb_address1 = label(u"lb_address1", kLeft, 9, 200, u"Address");
  ed_address1 = edit(u"ed_address1", kLeft, 9, 200, 100);
  lb_address2 = label(u"lb_address2", kRight, 9, 200, u"Address (continued)");
  ed_address2 = edit(u"ed_address2", kRight, 9, 200, 100);
  lb_zip = label(u"lb_zip", kLeft, 10, 75, u"Postal code");
  ed_zipcode = edit(u"ed_zipcode", kLeft, 10, 75, 10);
  lb_city = label(u"lb_city", kLeft + 85, 10, 115, u"City");
  ed_city = edit(u"ed_city", kLeft + 85, 10, 115, 100);
  lb_state = label(u"lb_state", kRight, 10, 55, u"State");
  cx_state = combo(u"cx_state", kRight, 10, 55, true);
  cx_state->SetSorted(false);
  lb_country = label(u"lb_country", kRight + 60, 10, 140, u"Country");
  cx_coun = combo(u"cx_coun", kRight + 60, 10, 140, true);
  cx_coun->SetSorted(false);
  for (const std::u16string& s : StateList()) cx_state->Items().Add(s);
  for (const std::u16string& c : CountryList()) cx_coun->Items().Add(c);
  SetYears({});

  // The rectangle gives the corners, not a size: {0, 36, tw, 68} is a tile 32 high starting at 36.
  // A null handler leaves OnClick unset, either for a tile that does nothing yet or for one that
  // gets its own lambda afterwards.
  const auto tile = [this](const char16_t* n, vcl::TWinControl* parent, platform::TRect r, const char16_t* caption,
                           vcl::TTextRole role, void (TCompEntryForm::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeDialogTile(
        n, parent, {.Bounds = {r.Left, r.Top, r.Width(), r.Height()}, .Caption = caption, .TextRole = role});
    if (handler) t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  const int32_t tw = kTiles;
  bt_save = tile(u"bt_save", Panel3, {0, 0, tw, 32}, u"Save", vcl::trTranslated, &TCompEntryForm::bt_savexClick);
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", Panel3, {0, 36, tw, 68}, modify ? u"Reload" : u"Clear", vcl::trTranslated,
                  &TCompEntryForm::bt_clearxClick);
  bt_image =
      tile(u"bt_image", Panel3, {0, 72, tw, 104}, u"Picture", vcl::trTranslated, &TCompEntryForm::bt_imagexClick);
  bt_imagedel = tile(u"bt_imagedel", Panel3, {0, 108, tw, 140}, u"No picture", vcl::trTranslated,
                     &TCompEntryForm::bt_imagedelxClick);
  // History takes the place at 144 when modifying and pushes the tiles after it down by 36. A new
  // item has no history, so they move up.
  int32_t top = 144;
  if (modify) {
    bt_history = tile(u"bt_history", Panel3, {0, top, tw, top + 32}, u"History", vcl::trTranslated,
                      &TCompEntryForm::bt_historyxClick);
    top += 36;
  }
  // The map and the weather come with their own forms; until then their
  // tiles stay off.
  bt_googlemap = tile(u"bt_googlemap", Panel3, {0, top, tw, top + 32}, u"Map", vcl::trTranslated, nullptr);
  bt_meteo = tile(modify ? u"bts_comp_mod_meteo" : u"bts_comp_new_meteo", Panel3, {0, top + 36, tw, top + 68}, u"",
                  vcl::trByCode, nullptr);
  for (pack::TMetroTile* t : {bt_googlemap, bt_meteo}) t->SetEnabled(false);
  if (modify)
    bt_like =
        tile(u"bt_like", Panel3, {0, bodyH - 84, tw, bodyH - 52}, u"", vcl::trByCode, &TCompEntryForm::bt_likeClick);
  bt_question = tile(u"bt_question", Panel3, {0, bodyH - 58, tw, bodyH - 26}, u"Help (F1)", vcl::trFixed, nullptr);
  bt_question->OnClick = [this](platform::TObject*) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
  };
  bt_close = tile(u"bt_close", Panel3, {0, bodyH - 32, tw, bodyH}, u"Close", vcl::trTranslated, nullptr);
  // Close, unlike Hide, goes through FormCloseQuery, so unsaved changes are asked about. Being the
  // cancel button, the tile gives Escape the same effect.
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  bt_close->SetCancel(true);
  // The tiles are 27 high and the panel beside them 21. Starting at 257 against 260 puts both on
  // the same middle line. The web tile on row 8 uses the same offset.
  const int32_t fileTop = RowTop(7) + 12;
  bt_compfile = tile(u"bt_compfile", pn_004, {335, fileTop, 362, fileTop + 27}, u"...", vcl::trFixed,
                     &TCompEntryForm::bt_compfilexClick);
  bt_view =
      tile(u"bt_view", pn_004, {366, fileTop, 393, fileTop + 27}, u">", vcl::trFixed, &TCompEntryForm::bt_viewxClick);
  bt_empty =
      tile(u"bt_empty", pn_004, {397, fileTop, 424, fileTop + 27}, u"X", vcl::trFixed, &TCompEntryForm::bt_emptyxClick);
  const int32_t webTop = RowTop(8) + 12;
  bts_comp_supp_webs = tile(u"bts_comp_supp_webs", pn_004, {405, webTop, 435, webTop + 27}, u"@", vcl::trFixed,
                            &TCompEntryForm::bts_comp_supp_websxClick);
  // Never shown: the panel lends its name as the key under which RecText looks up the titles, and
  // the name differs between the two modes.
  pn_comp_rec = Make<vcl::TPanel>(modify ? u"pn_comp_recmod" : u"pn_comp_recnew", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  OpenDialog1 = Make<vcl::TOpenDialog>(u"OpenDialog1", this);
  OpenPictureDialog1 = Make<vcl::TOpenDialog>(u"OpenPictureDialog1", this);
  // The tab order runs row by row, left to right.
  std::vector<vcl::TWinControl*> order{ed_desc, cx_catg, cx_year};
  // The number editor exists for new items only and takes its place after the year. The positions
  // are numbered afterwards, so the order has no gap without it.
  if (ed_number) order.push_back(ed_number);
  for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{
           cx_owner, cx_type, cx_location, cx_class, ed_size, ed_size2, ed_color, ed_value1, ed_info, ed_value2,
           ed_value3, cx_supp, ed_supp_web, ed_address1, ed_address2, ed_zipcode, ed_city, cx_state, cx_coun})
    order.push_back(c);
  for (size_t i = 0; i < order.size(); ++i) order[i]->SetTabOrder(static_cast<int32_t>(i));
  SetWidth(kCompNarrow);
}

// The kind of collection is kept by the main window and read afresh at every call, so the form
// follows it without storing a copy. Without a main window it counts as "comp".
std::u16string TCompEntryForm::Mode() {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->vgs_compmode : u"comp";
}

std::u16string TCompEntryForm::RecText(int32_t tag) {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->TextByKey(pn_comp_rec->Name(), FormNumber(), tag) : std::u16string();
}

// ---- The field set, the titles and the layout ----

void TCompEntryForm::screen_settings(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The field set decides the captions, the widths and whether the second group of fields is used.
  // The texts are those of form 1810 in both modes.
  const TCompFieldSet f = CompFieldSet(Mode());
  const auto text = [w](const char16_t* name, int32_t tag) { return w->TextByKey(name, 1810, tag); };
  lb_size->SetCaption(text(u"lb_size", f.SizeTag));
  ed_size->SetWidth(f.SizeWidth);
  lb_value1->SetCaption(text(u"lb_value1", f.Value1Tag));
  // Hidden fields lose their captions as well, so no text of another collection stays behind when
  // the form is used again.
  lb_size2->SetCaption(f.SecondFields ? text(u"lb_size2", 0) : u"");
  lb_value2->SetCaption(f.SecondFields ? text(u"lb_value2", 0) : u"");
  lb_value3->SetCaption(f.SecondFields ? text(u"lb_value3", 0) : u"");
  for (vcl::TControl* c :
       std::initializer_list<vcl::TControl*>{lb_size2, ed_size2, lb_value2, ed_value2, lb_value3, ed_value3})
    c->SetVisible(f.SecondFields);
  ed_info->SetWidth(f.InfoWidth);
}

// The title of a form without changes. For the free collection it is put together from the user's
// own name for it and borrowed words. For the others it comes ready from the texts, and the one
// for modifying gets the reference and a closing bracket, so the text has to bring the opening
// one.
std::u16string TCompEntryForm::LoadedTitle() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return {};
  const std::u16string m = Mode();
  const std::u16string reference = FRecord ? FRecord->Reference : std::u16string();
  if (m == u"free") {
    const TCompFreeNames names = CompFreeNames();
    if (!FModify) return WithoutDots(DialogMainCaption(*w, u"bt_inetfavo_add")) + u": " + names.LS;
    return DialogMainCaption(*w, u"tb_recmod") + u" " + names.LS + u" (" +
           DialogBorrowedText(*w, u"gr_peop_data", 1000, 1025) + u" " + reference + u")";
  }
  const std::u16string title = RecText(CompTitleTag(m, false));
  return FModify ? title + u" " + reference + u")" : title;
}

// The title once something was changed. When modifying, the addition goes onto the title kept from
// loading and not onto the caption now shown, so a second change does not append it twice.
void TCompEntryForm::ChangedTitle(bool picture) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const std::u16string m = Mode();
  if (m == u"free") {
    const std::u16string mod = u" (" + DialogBorrowedText(*w, u"lb_free_mod", 3001, 0) + u")";
    if (FModify) {
      lb_hvco_info->SetCaption(FLoadTitle + mod);
    } else {
      // For a new item of the free collection, a colon stands before the name when the picture was
      // changed, and a space for the other changes.
      lb_hvco_info->SetCaption(WithoutDots(DialogMainCaption(*w, u"bt_inetfavo_add")) + (picture ? u": " : u" ") +
                               CompFreeNames().LS + mod);
    }
    return;
  }
  const std::u16string change = RecText(CompTitleTag(m, true));
  lb_hvco_info->SetCaption(FModify ? FLoadTitle + change : change);
}

// Filling the editors fires their change events, and those must not count as the user's work.
void TCompEntryForm::MarkChanged() {
  if (FLoading) return;
  FChanged = true;
}

// The one place that switches between the narrow and the wide form. The picture column is also
// hidden when narrow, and the like image moves along with the right edge, 37 pixels from it. The
// frame is drawn again afterwards.
void TCompEntryForm::SetWidth(int32_t width) {
  SetClientWidth(width);
  if (im_like) im_like->SetLeft(width - 37);
  pn_image->SetVisible(width > kCompNarrow);
  lb_image->SetVisible(width > kCompNarrow);
  if (TMainWindowServices* w = MainWindowServices())
    w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
}

void TCompEntryForm::FocusFirst() {
  // A control on a form that is not visible cannot take the focus, so the call does nothing then.
  // This matters when a message is answered while the form is hidden.
  if (ed_desc->Visible() && ed_desc->Enabled() && Visible()) SetActiveControl(ed_desc);
}

// Changes just what the form shows and remembers. The stored picture is dealt with when the item
// is saved, so closing without saving keeps it.
void TCompEntryForm::ForgetPicture() {
  FPicture = false;
  im_image->Picture().Assign(nullptr);
  bt_imagedel->SetEnabled(false);
  SetWidth(kCompNarrow);
}

// A stored year that is missing from the usual range is passed along so that it can be selected.
// An empty text gives the usual range.
void TCompEntryForm::SetYears(const std::u16string& stored) {
  cx_year->Items().Clear();
  for (const std::u16string& y : CompYears(stored)) cx_year->Items().Add(y);
}

// A value that is not in the list, an empty one included, selects the first entry instead of
// leaving the box without a choice.
void TCompEntryForm::SelectItem(vcl::TComboBox& box, const std::u16string& value) {
  const int32_t index = box.Items().IndexOf(value);
  box.SetItemIndex(index >= 0 ? index : 0);
}

// A new item starts with the state and country of the program's owner. The country decides:
// without one, or without an owner row, both boxes go to their first entry, even if a state is
// stored.
void TCompEntryForm::OwnerPlace() {
  dve::TDVETable& who = Opened(*dm9000->tbhv_syst_whoami);
  who.First();
  const std::u16string country = who.Eof() ? u"" : who.FieldByName(u"hv_syst_whoami_country")->AsString();
  if (country.empty()) {
    cx_state->SetItemIndex(0);
    cx_coun->SetItemIndex(0);
    return;
  }
  SelectItem(*cx_state, who.FieldByName(u"hv_syst_whoami_state")->AsString());
  SelectItem(*cx_coun, country);
}

void TCompEntryForm::BorrowedCaptions() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The address captions of the document forms and the person forms; while
  // those forms are not there, the designed captions stay.
  const int32_t document = FModify ? 1320 : 1310, person = FModify ? 1220 : 1210;
  const auto borrow = [w](vcl::TLabel* l, const char16_t* name, int32_t form) {
    const std::u16string text = DialogBorrowedText(*w, name, form, 0);
    if (!text.empty()) l->SetCaption(text);
  };
  borrow(lb_address1, u"lb_address1", document);
  borrow(lb_address2, u"lb_address2", document);
  borrow(lb_zip, u"lb_zip", document);
  borrow(lb_city, u"lb_city", document);
  borrow(lb_country, u"lb_country", document);
  borrow(lb_state, u"lb_state", person);
  lb_year->SetCaption(CompYearCaption(*w, lb_year->Caption()));
  const std::u16string meteo = DialogMainCaption(*w, u"bts_over_meteo");
  if (!meteo.empty()) bt_meteo->SetCaption(meteo);
}

void TCompEntryForm::SupplierTiles() {
  // The map and the weather of the address stay off until their forms come;
  // the rule that would switch them on is CompSupplierKnown.
  bt_googlemap->SetEnabled(false);
  bt_meteo->SetEnabled(false);
}

// ---- Showing and loading ----

void TCompEntryForm::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The hints are set below from the texts they share with other forms.
  w->proc_search_all_multi_text(FormNumber(), 0, this);
  w->ShowEmptyFormAndClose(this);
  // The colours and the frame are applied at each showing, so a theme changed in the meantime is
  // taken up.
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info, lb_hvco_info2});
  FBody->SetColor(w->vgc_frame);
  Panel3->SetColor(w->vgc_frame);
  w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
  const std::u16string m = Mode();
  // The free collection uses the menu names of "post", so a new free item looks for
  // "mm_post_deta_new". The other kinds use their own name.
  const std::u16string menu = (m == u"free" ? u"post" : m) + (FModify ? u"_deta_mod" : u"_deta_new");
  lb_hvco_progname->SetCaption(CompCollectionCaption(*w, m) + u" - " + DialogMainCaption(*w, u"mm_" + menu));
  // The normal load comes first and leaves an empty new form. For a copy, the fields of the chosen
  // item are then laid over it.
  LoadMasterData();
  if (!FModify && w->vgs_action == u"compcopy") LoadCopyInfo();
  // Both modes take these hints from form 1820. They are set after the text walk above, which
  // would otherwise have the last word.
  bt_image->SetHint(w->TextByKey(u"lb_msg1", 1820, 182091));
  bt_imagedel->SetHint(w->TextByKey(u"lb_msg1", 1820, 182092));
  bts_comp_supp_webs->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  bt_compfile->SetHint(DialogMainCaption(*w, u"lb_hintaddfile"));
  bt_empty->SetHint(DialogMainCaption(*w, u"lb_hintdelfile"));
  bt_view->SetHint(DialogMainCaption(*w, u"lb_hintviewfile"));
  // The tile exists only when modifying.
  if (bt_like) {
    bt_like->SetCaption(DialogBorrowedText(*w, u"lb_like", 1040, 0));
    bt_like->SetHint(DialogMainHint(*w, u"bts_all_like"));
  }
}

void TCompEntryForm::FormActivate(platform::TObject*) {
  FocusFirst();
}

// Setting the texts fires the change events, so the caller must have FLoading set. The year, the
// state and the country are not touched here, because each load selects them afterwards.
void TCompEntryForm::EmptyFields() {
  for (vcl::TEdit* e : {ed_desc, ed_info, ed_size, ed_size2, ed_value1, ed_value2, ed_value3, ed_color, ed_supp_web,
                        ed_address1, ed_address2, ed_zipcode, ed_city})
    e->SetText(u"");
  pn_compfile->SetCaption(u"");
  for (vcl::TComboBox* c : {cx_catg, cx_owner, cx_type, cx_location, cx_class, cx_supp}) {
    c->Items().Clear();
    c->SetText(u"");
  }
  if (FModify) {
    for (vcl::TPanel* p : {pn_reference, pn_registered, pn_number}) p->SetCaption(u"");
    // Saving reads this label as a number, so it is reset to "0" and not to an empty text.
    lb_realnumb->SetCaption(u"0");
  }
}

// Fills the combos from the tables while keeping what they show. That is why it can run after
// SetFields: the stored texts survive even if the lists no longer hold them.
void TCompEntryForm::FillLists(bool autofill) {
  if (!dm9800) return;
  const std::u16string m = Mode();
  // The tables hold the entries of all the collections, and the column ending in "_compwinepost"
  // tells which one a row belongs to. The text is put aside first, since clearing the items can
  // take it along.
  const auto fill = [&m](vcl::TComboBox& box, dve::TDVETable& t, const std::u16string& name) {
    const std::u16string text = box.Text();
    box.Items().Clear();
    Opened(t);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(u"hv_comp_" + name + u"_compwinepost")->AsString() == m)
        box.Items().Add(t.FieldByName(u"hv_comp_" + name + u"_desc")->AsString());
    box.SetText(text);
  };
  fill(*cx_catg, *dm9800->tbhv_comp_catg, u"catg");
  fill(*cx_type, *dm9800->tbhv_comp_type, u"type");
  fill(*cx_location, *dm9800->tbhv_comp_location, u"location");
  fill(*cx_class, *dm9800->tbhv_comp_class, u"class");
  fill(*cx_supp, *dm9800->tbhv_comp_extern, u"extern");
  {
    // Owners are shared by all the collections, so this list is not filtered by mode.
    const std::u16string text = cx_owner->Text();
    cx_owner->Items().Clear();
    dve::TDVETable& owners = Opened(*dm9000->tbhv_syst_owner);
    for (owners.First(); !owners.Eof(); owners.Next())
      cx_owner->Items().Add(owners.FieldByName(u"hv_syst_owner_desc")->AsString());
    cx_owner->SetText(text);
  }
  if (!autofill) return;
  TMainWindowServices* w = MainWindowServices();
  auto* fill5000 = w ? dynamic_cast<Tfm5000*>(w->FindForm(u"fm5000")) : nullptr;
  // Suggestions need both the setting in the master table and the form that knows them. Missing
  // either one, the boxes stay as they are.
  const bool on = dm9000->tbhv_syst_master->Active() &&
                  dm9000->tbhv_syst_master->FieldByName(u"hv_syst_master_autofill")->AsBoolean();
  if (!on || !fill5000) return;
  const std::pair<vcl::TComboBox*, int32_t> boxes[] = {{cx_owner, 1}, {cx_catg, 2}, {cx_type, 3}};
  for (const auto& [box, follow] : boxes) {
    // The index may be negative for no suggestion, or point past the end of a list that has become
    // shorter. Both leave the box alone.
    const int32_t index = fill5000->autofill(1810, follow);
    if (index >= 0 && index < box->Items().Count()) box->SetItemIndex(index);
  }
}

// Brings the form to its starting state, both at showing and after Clear or Reload. Everything is
// emptied first, then a new item gets its defaults or an existing one is read again from the
// tables, so edits that were not saved are gone.
void TCompEntryForm::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9800) return;
  TBusyState busy(*w);
  FLoading = true;
  // Releases the flag on every way out, the early return for a new item and an exception included.
  // Were it left set, later typing would no longer count as a change.
  platform::TScopeExit loaded([this] { FLoading = false; });
  FRecord.reset();
  ForgetPicture();
  BorrowedCaptions();
  SupplierTiles();
  EmptyFields();
  if (!FModify) {
    lb_hvco_info2->SetCaption(u"");
    ed_number->SetText(u"1");
    SetYears({});
    int y = 0, mo = 0, d = 0;
    platform::DecodeDate(platform::Clock().Now(), y, mo, d);
    // CompNewYear turns the year of the clock into the entry to preselect. The list has to be
    // filled before, as SelectItem searches it.
    SelectItem(*cx_year, CompNewYear(y));
    FillLists(true);
    OwnerPlace();
    lb_hvco_info->SetCaption(LoadedTitle());
    FChanged = false;
    return;
  }
  bool missing = false;
  // Without a chosen item, or when it cannot be read, FRecord stays empty. The form then shows
  // empty fields, and proc_SaveEntries stores nothing.
  const std::optional<int32_t> id = CurrentCompItem(*w);
  FRecord = id ? ReadCompRecord(*id) : std::nullopt;
  if (FRecord) {
    SetFields(*FRecord);
    pn_reference->SetCaption(FRecord->Reference);
    pn_registered->SetCaption(w->proc_show_registered_date(FRecord->Registered));
    lb_realnumb->SetCaption(platform::IntToStr(FRecord->Number));
    pn_number->SetCaption(CompNumberText(*w, FRecord->Number));
    const std::u16string path = RecordPicturePath(w->vgs_dir_images, FRecord->Mode, FRecord->Reference);
    // Three things must hold: the record says it has a picture, the file exists and it can be
    // read. Only then is the form widened and the picture counted as present.
    if (FRecord->ImageYn && w->cfs_file_exist(path) && w->cfs_file_read(path, *im_image)) {
      FPicture = true;
      bt_imagedel->SetEnabled(true);
      SetWidth(kCompWide);
    } else if (FRecord->ImageYn) {
      // The flag is put right at once, even if the form is closed unsaved.
      CompClearPictureFlag(FRecord->Id);
      FRecord->ImageYn = false;
      // The message waits until the load is finished, so the user sees the complete form behind
      // it.
      missing = true;
    }
    Face = CompRatingFace(Mode(), FRecord->Id);
    im_like->SetHint(Face);
  }
  // No suggestions here: they would replace the stored owner, category and type.
  FillLists(false);
  // Kept apart from the caption, because ChangedTitle builds every later title on it.
  FLoadTitle = LoadedTitle();
  lb_hvco_info->SetCaption(FLoadTitle);
  FChanged = false;
  if (missing) w->Hvco_Click(DialogMessage(*w, 1820, 182090), vcl::mtError, vcl::mbOK, 99999);
}

// Shared by loading and copying. It sets the fields that both have in common and leaves out the
// number, the reference and the picture, which a copy must not take over.
void TCompEntryForm::SetFields(const TCompRecord& r) {
  ed_desc->SetText(r.Desc);
  cx_catg->SetText(r.Category);
  cx_type->SetText(r.Type);
  cx_supp->SetText(r.Supplier);
  cx_location->SetText(r.Location);
  cx_class->SetText(r.Class);
  cx_owner->SetText(r.Owner);
  ed_supp_web->SetText(r.SupplierWeb);
  ed_address1->SetText(r.Address1);
  ed_address2->SetText(r.Address2);
  ed_zipcode->SetText(r.ZipCode);
  ed_city->SetText(r.City);
  SelectItem(*cx_state, r.State);
  SelectItem(*cx_coun, r.Country);
  // A year outside the list (an import's) joins it while the item is shown.
  SetYears(r.Year);
  SelectItem(*cx_year, r.Year);
  ed_info->SetText(r.Info);
  ed_size->SetText(r.Size);
  ed_size2->SetText(r.Size2);
  ed_value1->SetText(r.Value1);
  ed_value2->SetText(r.Value2);
  ed_value3->SetText(r.Value3);
  ed_color->SetText(r.Color);
  // The path is converted for display in a caption. Whoever reads it back has to use
  // FromCaptionText, as Entry and bt_viewxClick do.
  pn_compfile->SetCaption(CaptionText(r.LinkedFile));
}

// Lays the chosen item over the empty new form. FRecord stays empty, the picture is not copied and
// the number starts again at 1, so saving creates an item of its own.
void TCompEntryForm::LoadCopyInfo() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9800) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  ForgetPicture();
  const std::optional<int32_t> id = CurrentCompItem(*w);
  const std::optional<TCompRecord> r = id ? ReadCompRecord(*id) : std::nullopt;
  if (r) {
    SetFields(*r);
    ed_number->SetText(u"1");
    // The title of the list's seventh column is used as the word before the reference. Without the
    // grid, or with fewer columns, the word is simply left out.
    auto* grid = w->NamedAs<vcl::TDBGrid>(u"gr_comp_data");
    const std::u16string column =
        grid && grid->Columns().Count() > 6 ? grid->Columns()[6]->Title().Caption() : std::u16string();
    lb_hvco_info2->SetCaption(DialogMainCaption(*w, u"lb_comp_copy_text") + u" " + column + u" " + r->Reference +
                              u" (" + CaptionText(r->Desc) + u")");
  }
  FillLists(false);
  if (r)
    if (const std::optional<TCompSupplier> s = FindCompSupplier(cx_supp->Text(), Mode())) ed_supp_web->SetText(s->Web);
  lb_hvco_info->SetCaption(LoadedTitle());
  // A fresh copy does not count as changed, so closing it at once asks nothing.
  FChanged = false;
}

// ---- Changes ----

void TCompEntryForm::ed_descChange(platform::TObject*) {
  SupplierTiles();
  // The tiles above are refreshed during loading too, but the title and the change mark are
  // reserved for what the user does.
  if (FLoading) return;
  ChangedTitle(false);
  MarkChanged();
}

// Choosing or typing a supplier fills in its address. The common handler runs first, while
// FLoading is still off, so that the change is registered.
void TCompEntryForm::cx_suppChange(platform::TObject* sender) {
  ed_descChange(sender);
  if (FLoading) return;
  const std::optional<TCompSupplier> s = FindCompSupplier(cx_supp->Text(), Mode());
  // Set so that the address fields filled in below do not each report a change of their own. The
  // one for the supplier has already been counted.
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  if (s) {
    ed_address1->SetText(s->Address1);
    ed_address2->SetText(s->Address2);
    ed_zipcode->SetText(s->ZipCode);
    ed_city->SetText(s->City);
    ed_supp_web->SetText(s->Web);
    SelectItem(*cx_state, s->State);
    SelectItem(*cx_coun, s->Country);
  } else if (!FModify) {
    for (vcl::TEdit* e : {ed_address1, ed_address2, ed_zipcode, ed_city, ed_supp_web}) e->SetText(u"");
    OwnerPlace();
  }
}

void TCompEntryForm::ed_numberKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  // The key press event brings just the character, which does not tell the keypad from the main
  // keys. The key down event comes first and leaves this note for it.
  FKeypadDecimal = key == kKeyDecimal;
}

void TCompEntryForm::ed_numberKeyPress(platform::TObject*, char16_t& key) {
  // The keypad's decimal key types the locale's separator (the number
  // check then refuses it: the number is whole).
  if (!FKeypadDecimal) return;
  // The note is used up by one key press, so the next character is passed on unchanged.
  FKeypadDecimal = false;
  if (TMainWindowServices* w = MainWindowServices()) key = w->FormatSettings.DecimalSeparator;
}

void TCompEntryForm::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const int32_t code = FModify ? 182001 : 181001;
  // The question differs by mode, but Yes does the same in both: LoadMasterData empties a new form
  // or reads the item again.
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  LoadMasterData();
  FocusFirst();
}

void TCompEntryForm::bt_imagexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const int32_t code = FModify ? 182091 : 181091;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  OpenPictureDialog1->Filter = bt_image->Caption() + u" (*.jpg;*.jpeg)|*.jpg;*.jpeg";
  OpenPictureDialog1->InitialDir = w->vgs_dir_import;
  // Cleared so that the dialog does not offer the file of an earlier choice.
  OpenPictureDialog1->FileName.clear();
  if (!OpenPictureDialog1->Execute()) return;
  // The folder is remembered on the main window, and the dialog for the linked file starts there
  // as well.
  w->vgs_dir_import = FolderOf(OpenPictureDialog1->FileName);
  // Loaded before any state is changed. If the file cannot be read and this throws, FPicture and
  // the change mark keep their values.
  im_image->Picture().LoadFromFile(platform::Utf16ToUtf8(OpenPictureDialog1->FileName));
  SetWidth(kCompWide);
  FPicture = true;
  bt_imagedel->SetEnabled(true);
  ChangedTitle(true);
  MarkChanged();
}

void TCompEntryForm::bt_imagedelxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const int32_t code = FModify ? 182092 : 181092;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  // Nothing is deleted yet. With FPicture off, saving passes on that the item has no picture.
  ForgetPicture();
  ChangedTitle(true);
  MarkChanged();
}

void TCompEntryForm::bt_compfilexClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  OpenDialog1->InitialDir = w->vgs_dir_import;
  OpenDialog1->FileName.clear();
  OpenDialog1->Filter = CompCollectionCaption(*w, Mode()) + u" (*.*)|*.*";
  // Asking for a file counts as a change, even when none is chosen.
  ed_descChange(sender);
  if (!OpenDialog1->Execute()) return;
  w->vgs_dir_import = FolderOf(OpenDialog1->FileName);
  // The path is kept as chosen: on Linux its letter case names the file.
  pn_compfile->SetCaption(CaptionText(OpenDialog1->FileName));
}

void TCompEntryForm::bt_viewxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The caption is turned back into the real path before use. An empty one, or a file that is
  // gone, ends here without a message.
  const std::u16string file = FromCaptionText(pn_compfile->Caption());
  if (file.empty() || !w->my_widefile_exist(file)) return;
  TBusyState busy(*w);
  // Opened as a document only: the opener refuses programs.
  platform::ShellOpen(file);
}

void TCompEntryForm::bt_emptyxClick(platform::TObject* sender) {
  // Reported by hand, because a panel has no change event as an editor has.
  ed_descChange(sender);
  pn_compfile->SetCaption(u"");
}

void TCompEntryForm::bts_comp_supp_websxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TBusyState busy(*w);
  // The text is checked and turned into an address first. An empty result means it is not usable,
  // and the user is told so.
  const std::optional<std::u16string> address = SupplierWebAddress(ed_supp_web->Text());
  if (!address) {
    w->Hvco_Click(u"[M100020] " + w->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK, 1);
    return;
  }
  if (w->vgb_internet && w->lb_view_inetClick) {
    // The built-in browser view belongs to the main window, so this form has to leave first. The
    // close question may be answered with No, in which case the form is still visible and the page
    // is not opened.
    Close();
    if (!Visible()) w->lb_view_inetClick(*address, u"New");
    return;
  }
  platform::ShellOpen(*address);
}

void TCompEntryForm::bt_historyxClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices()) OpenCompHistory(*w, u"fm1820");
}

void TCompEntryForm::bt_likeClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The like form is shown just if it is not up already, as a visible form cannot be shown as a
  // modal one.
  if (vcl::TForm* like = w->FindForm(u"fm1040"); like && !like->Visible()) {
    like->SetCaption(w->vgs_progname);
    w->SetDovraMetroFormPos(like);
    like->ShowModal();
  }
}

// ---- Saving and closing ----

TCompEntry TCompEntryForm::Entry() {
  return {.Mode = Mode(),
          .Desc = ed_desc->Text(),
          .Category = cx_catg->Text(),
          .Type = cx_type->Text(),
          .Location = cx_location->Text(),
          .Class = cx_class->Text(),
          .Owner = cx_owner->Text(),
          .Supplier = cx_supp->Text(),
          .Year = cx_year->Text(),
          .Size = ed_size->Text(),
          .Size2 = ed_size2->Text(),
          .Color = ed_color->Text(),
          .Value1 = ed_value1->Text(),
          .Value2 = ed_value2->Text(),
          .Value3 = ed_value3->Text(),
          .Info = ed_info->Text(),
          .LinkedFile = FromCaptionText(pn_compfile->Caption()),
          .Address1 = ed_address1->Text(),
          .Address2 = ed_address2->Text(),
          .ZipCode = ed_zipcode->Text(),
          .City = ed_city->Text(),
          .State = cx_state->Text(),
          .Country = cx_coun->Text(),
          .Web = ed_supp_web->Text(),
          .Saved = platform::Clock().Now()};
}

void TCompEntryForm::bt_savexClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (!FModify) {
    const TCompNumber n = CheckCompNumber(ed_number->Text());
    // The checked form of the number is written back even when it is refused, so the user sees
    // what was understood. An empty Value is the refusal, and the form stays open with the focus
    // on the field.
    ed_number->SetText(n.Shown);
    if (!n.Value) {
      w->Hvco_Click(DialogMessage(*w, 1810, 181026), vcl::mtError, vcl::mbOK, 99999);
      if (Visible()) SetActiveControl(ed_number);
      return;
    }
  }
  proc_SaveEntries(sender);
}

// Asks, stores, refreshes the list and closes. An exception from the store leaves through the
// scope guards with FChanged still set, so the form keeps the entries and closing it would still
// ask.
void TCompEntryForm::proc_SaveEntries(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9800) return;
  const int32_t ask = FModify ? 182002 : 181002;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), ask), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes) {
    FocusFirst();
    return;
  }
  // Nothing was loaded, so there is no row the changes could go to.
  if (FModify && !FRecord) return;
  const TCompEntry e = Entry();
  // The file is written again when there is a picture and anything on the form was changed, not
  // just the picture. The JPEG is handed over as a function, so its bytes are made when the store
  // asks for them.
  const TRecordPicture picture{
      .Present = FPicture, .Rewrite = FPicture && FChanged, .Jpeg = [this] { return ShownPictureJpeg(*im_image); }};
  std::u16string reference;
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    const TCompFormLinks& links = CompFormLinks();
    if (FModify) {
      CompSaveChanges(
          *w, e,
          {.Id = FRecord->Id, .Reference = FRecord->Reference, .Number = platform::StrToInt(lb_realnumb->Caption())},
          picture);
      reference = FRecord->Reference;
      // Cleared once the store has returned. Otherwise the Close at the end would ask about
      // changes that are already saved.
      FChanged = false;
      RerunCompListOn(sender, FRecord->Id);
    } else {
      // bt_savexClick has already checked the number. The 1 covers a direct call with a text that
      // is not valid.
      const int32_t number = CheckCompNumber(ed_number->Text()).Value.value_or(1);
      reference = CompSaveNew(*w, e, number, picture).Reference;
      // The query has to run before the record is located, because the list does not hold the new
      // row until then. The mode is part of the search, next to the reference.
      if (links.proc_comp_data_exec_query) links.proc_comp_data_exec_query(sender);
      if (links.LocateCompRecord) links.LocateCompRecord(u"reference;mycwp", reference + u";" + e.Mode);
      // Empties the form for its next use and clears the change mark, so neither Hide nor the
      // Close below has anything to ask. The reference was put aside before, for the message.
      LoadMasterData();
      Hide();
    }
  }
  if (FModify) {
    w->Hvco_Click(
        DialogMessage(*w, 1820, 182003) + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1820, 182003) + u".",
        vcl::mtInformation, vcl::mbOK, 0);
  } else {
    w->Hvco_Click(DialogMessage(*w, 1810, 181003) + u" " + reference + u".", vcl::mtInformation, vcl::mbOK, 0);
  }
  Close();
}

void TCompEntryForm::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // The help number depends on the collection, and the caption passed along is the title now
  // shown, with its change text if there is one.
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), platform::IntToStr(CompHelpNumber(Mode())));
}

// Lets the form go at once if nothing was changed. Otherwise Yes gives up the changes and No keeps
// the form open with the focus on the description.
void TCompEntryForm::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = MainWindowServices();
  canClose = true;
  if (!FChanged || !w) return;
  const int32_t code = FModify ? 182004 : 181004;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), code), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes) {
    canClose = false;
    FocusFirst();
    return;
  }
  // The changes are given up, so a further close of the same form does not ask again.
  FChanged = false;
}

}  // namespace dovra
