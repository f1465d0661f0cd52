/*
 * Lays out and fills a dialog that shows one collection item without letting it be edited. The
 * constructor creates the controls once at fixed places; screen_settings then fits captions,
 * widths and visibility to the current collection, ShowFrame translates and colours the dialog,
 * and LoadRecord reads the item into FRecord and copies it to the value panels. The collection is
 * not stored here: Mode asks the main window each time, so the window must already hold the right
 * one when these methods run. The form has a narrow width without a picture and a wide one with
 * it, and SetWidth switches between them.
 */
#include "app/modules/collections/CompRecordView.h"

#include "app/modules/collections/CompEntryForm.h"
#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompForms.h"
#include "app/shell/ModuleList.h"
#include "app/system/RecordPictures.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
constexpr vcl::TColor kGrey = 0x727272;
constexpr uint16_t kKeyF1 = 0x70;
constexpr int32_t kLeft = 10, kRight = 235, kRowStep = 40;
const vcl::TFontProps kLabelFont{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
const vcl::TFontProps kValueFont{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// Top of a row's label, with rows counted from 1: row 1 gives 5, row 5 gives 165 and row 10 gives
// 365. The value panel starts 15 lower and is 21 high, which leaves 4 of the 40 pixels of a step
// free before the next label.
int32_t RowTop(int32_t row) {
  return 5 + (row - 1) * kRowStep;
}

}  // namespace

// Besides naming pn_comp_rec, the number is kept in FNumber, where ShowFrame and LoadRecord use it
// to pick texts. Both here and in LoadRecord a number other than 1890 is handled as the delete
// form.
TCompRecordForm::TCompRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number)
    : TMetroForm(owner, name), FNumber(number) {
  using vcl::Make;
  Apply({.ClientWidth = kCompNarrow,
         .ClientHeight = kCompHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; }});
  const TDialogHeader header = MakeDialogHeader(this, kCompWide);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  imt_show = Make<vcl::TImage>(u"imt_show", AdvSmoothPanel3, {.Bounds = {14, 10, 56, 56}});
  im_like = Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {kCompNarrow - 37, 4, 32, 32}});
  // The body is built at the wide size although the form starts narrow. The picture controls sit
  // at kCompNarrow + 5, just past the narrow edge, so widening the form uncovers them without
  // moving anything else in the body.
  FBody = Make<vcl::TPanel>(u"Panel2", this,
                            {.Bounds = {0, kHeader, kCompWide, kCompHeight - kHeader},
                             .BevelOuter = vcl::bvNone,
                             .Caption = u"",
                             .Color = kGrey});
  const int32_t bodyH = kCompHeight - kHeader - 10;
  // The narrow form is split with gaps of 5: the frame runs from 5 to kCompNarrow - 160, and the
  // tile column from kCompNarrow - 155 to kCompNarrow - 5. A change of kTiles moves both borders.
  FFrame = MakeDialogFrame(FBody, 5, 5, kCompNarrow - kTiles - 15, bodyH, kGrey);
  pn_004 = FFrame.pn_004;
  Panel3 = Make<vcl::TPanel>(u"Panel3", FBody,
                             {.Bounds = {kCompNarrow - kTiles - 5, 5, kTiles, bodyH},
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = kGrey});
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
  // Labels count as translatable unless the call says trByCode. Those calls pass an empty caption,
  // because the text depends on the collection and is filled in by screen_settings.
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
  // Takes the same left, row and width as the label above it and adds the 15 pixels itself. The
  // caption is record data rather than a text to translate, hence trByCode.
  const auto value = [this](const char16_t* n, int32_t left, int32_t row, int32_t width) {
    return Make<vcl::TPanel>(n, pn_004,
                             {.Bounds = {left, RowTop(row) + 15, width, 21},
                              .BevelOuter = vcl::bvNone,
                              .Alignment = vcl::taLeftJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = kValueFont});
  };
  lb_desc = label(u"lb_desc", kLeft, 1, 200, u"Description");
  pn_desc = value(u"pn_desc", kLeft, 1, 200);
  lb_ref = label(u"lb_ref", kRight, 1, 75, u"Reference");
  pn_reference = value(u"pn_reference", kRight, 1, 75);
  lb_regdate = label(u"lb_regdate", kRight + 80, 1, 120, u"Registered");
  pn_registered = value(u"pn_registered", kRight + 80, 1, 120);
  lb_catg = label(u"lb_catg", kLeft, 2, 200, u"Category");
  pn_catg = value(u"pn_catg", kLeft, 2, 200);
  lb_year = label(u"lb_year", kRight, 2, 75, u"Year");
  pn_year = value(u"pn_year", kRight, 2, 75);
  lb_number = label(u"lb_number", kRight + 80, 2, 120, u"Number");
  pn_number = value(u"pn_number", kRight + 80, 2, 120);
  pn_number->SetAlignment(vcl::taRightJustify);
  lb_owner = label(u"lb_owner", kLeft, 3, 200, u"Owner");
  pn_owner = value(u"pn_owner", kLeft, 3, 200);
  lb_type = label(u"lb_type", kRight, 3, 200, u"Type");
  pn_type = value(u"pn_type", kRight, 3, 200);
  lb_location = label(u"lb_location", kLeft, 4, 200, u"Location");
  pn_location = value(u"pn_location", kLeft, 4, 200);
  lb_class = label(u"lb_class", kRight, 4, 200, u"Class");
  pn_class = value(u"pn_class", kRight, 4, 200);
  lb_size = label(u"lb_size", kLeft, 5, 200, u"", vcl::trByCode);
  // Rows 5 and 6 overlap as built: pn_size covers 10 to 210 while pn_size2 begins at 115, and
  // pn_info covers 10 to 435 while pn_value2 begins at 235. screen_settings sorts this out by
  // width and visibility, so it has to run before the form is shown.
  pn_size = value(u"pn_size", kLeft, 5, 200);
  lb_size2 = label(u"lb_size2", kLeft + 105, 5, 95, u"", vcl::trByCode);
  pn_size2 = value(u"pn_size2", kLeft + 105, 5, 95);
  lb_color = label(u"lb_color", kRight, 5, 95, u"Colour");
  pn_color = value(u"pn_color", kRight, 5, 95);
  lb_value1 = label(u"lb_value1", kRight + 105, 5, 95, u"", vcl::trByCode);
  pn_value1 = value(u"pn_value1", kRight + 105, 5, 95);
  lb_info = label(u"lb_info", kLeft, 6, 200, u"Information");
  pn_info = value(u"pn_info", kLeft, 6, 425);
  lb_value2 = label(u"lb_value2", kRight, 6, 95, u"", vcl::trByCode);
  pn_value2 = value(u"pn_value2", kRight, 6, 95);
  lb_value3 = label(u"lb_value3", kRight + 105, 6, 95, u"", vcl::trByCode);
  pn_value3 = value(u"pn_value3", kRight + 105, 6, 95);
  lb_compfile = label(u"lb_compfile", kLeft, 7, 320, u"Linked file");
  pn_compfile = value(u"pn_compfile", kLeft, 7, 390);
  lb_supp = label(u"lb_supp", kLeft, 8, 200, u"Supplier");
  pn_supp = value(u"pn_supp", kLeft, 8, 200);
  lb_supp_web = label(u"lb_supp_web", kRight, 8, 165, u"Web site");
  pn_supp_web = value(u"pn_supp_web", kRight, 8, 165);
  lb_address1 = label(u"lb_address1", kLeft, 9, 200, u"Address");
  pn_address1 = value(u"pn_address1", kLeft, 9, 200);
  lb_address2 = label(u"lb_address2", kRight, 9, 200, u"Address (continued)");
  pn_address2 = value(u"pn_address2", kRight, 9, 200);
  lb_zip = label(u"lb_zip", kLeft, 10, 75, u"Postal code");
  pn_zipcode = value(u"pn_zipcode", kLeft, 10, 75);
  lb_city = label(u"lb_city", kLeft + 85, 10, 115, u"City");
  pn_city = value(u"pn_city", kLeft + 85, 10, 115);
  lb_state = label(u"lb_state", kRight, 10, 55, u"State");
  pn_state = value(u"pn_state", kRight, 10, 55);
  lb_country = label(u"lb_country", kRight + 60, 10, 140, u"Country");
  pn_coun = value(u"pn_coun", kRight + 60, 10, 140);
  bt_question =
      MakeDialogTile(u"bt_question", Panel3,
                     {.Bounds = {0, bodyH - 58, kTiles, 32}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  // The services are looked up at the click instead of being captured, so the tile simply does
  // nothing when the main window or its help handler is not there.
  bt_question->OnClick = [this](platform::TObject*) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
  };
  bt_close = MakeDialogTile(
      u"bt_close", Panel3, {.Bounds = {0, bodyH - 32, kTiles, 32}, .Caption = u"Close", .TextRole = vcl::trTranslated});
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  // What matters about this hidden panel is its name: LoadRecord passes it as the text key of the
  // title, so renaming the panel changes which text is found.
  pn_comp_rec = Make<vcl::TPanel>(number == 1890 ? u"pn_comp_recview" : u"pn_comp_recdel", this,
                                  {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  // Has to stay at the end, since SetWidth uses im_like, pn_image, lb_image and FFrame, which must
  // exist by then.
  SetWidth(kCompNarrow);
}

// Without a main window the answer is "comp", so callers get a collection name in either case.
std::u16string TCompRecordForm::Mode() {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->vgs_compmode : u"comp";
}

// A width above kCompNarrow counts as wide and brings up the picture and its label. The face keeps
// its distance of 37 from the right edge, and the frame's asp_ parts are made again after the
// change if the main window is there.
void TCompRecordForm::SetWidth(int32_t width) {
  SetClientWidth(width);
  im_like->SetLeft(width - 37);
  pn_image->SetVisible(width > kCompNarrow);
  lb_image->SetVisible(width > kCompNarrow);
  if (TMainWindowServices* w = MainWindowServices())
    w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
}

void TCompRecordForm::screen_settings(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const TCompFieldSet f = CompFieldSet(Mode());
  // Both forms share the captions stored under form number 1810 instead of their own. The tag
  // selects the wording, so one label name can serve several collections.
  const auto text = [w](const char16_t* name, int32_t tag) { return w->TextByKey(name, 1810, tag); };
  lb_size->SetCaption(text(u"lb_size", f.SizeTag));
  pn_size->SetWidth(f.SizeWidth);
  lb_value1->SetCaption(text(u"lb_value1", f.Value1Tag));
  // Without second fields the three labels are emptied as well as hidden, so no caption of a
  // collection shown earlier stays behind.
  lb_size2->SetCaption(f.SecondFields ? text(u"lb_size2", 0) : u"");
  lb_value2->SetCaption(f.SecondFields ? text(u"lb_value2", 0) : u"");
  lb_value3->SetCaption(f.SecondFields ? text(u"lb_value3", 0) : u"");
  for (vcl::TControl* c :
       std::initializer_list<vcl::TControl*>{lb_size2, pn_size2, lb_value2, pn_value2, lb_value3, pn_value3})
    c->SetVisible(f.SecondFields);
  // When pn_value2 is visible the width must not exceed 225, because pn_info starts at 10 and
  // pn_value2 at 235.
  pn_info->SetWidth(f.InfoWidth);
}

// Empties the value panels only; FRecord, the picture and the header texts stay. LoadRecord does
// not call this, so clearing before a load is the caller's step. A value panel added to the form
// belongs in this list too.
void TCompRecordForm::ClearFields() {
  for (vcl::TPanel* p : {pn_reference, pn_registered, pn_desc, pn_number,   pn_catg,  pn_type,     pn_class,
                         pn_location,  pn_owner,      pn_year, pn_size,     pn_size2, pn_color,    pn_value1,
                         pn_value2,    pn_value3,     pn_info, pn_compfile, pn_supp,  pn_supp_web, pn_address1,
                         pn_address2,  pn_zipcode,    pn_city, pn_state,    pn_coun})
    p->SetCaption(u"");
}

void TCompRecordForm::ShowFrame(const std::u16string& rest) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(FNumber, 0, this);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  // Replaces the kGrey given at creation by the main window's current frame colour.
  FBody->SetColor(w->vgc_frame);
  Panel3->SetColor(w->vgc_frame);
  w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
  const std::u16string m = Mode();
  // The "free" collection has no menu items of its own here and borrows those of "post": with rest
  // "_deta_view" it reads "mm_post_deta_view", while "wine" reads "mm_wine_deta_view". The
  // collection's own caption goes in front.
  lb_hvco_progname->SetCaption(CompCollectionCaption(*w, m) + u" - " +
                               DialogMainCaption(*w, u"mm_" + (m == u"free" ? u"post" : m) + rest));
}

// False has several meanings: no main window, no item, or an item whose picture state is in order.
// A caller that needs to know whether an item was loaded must look at Record().
bool TCompRecordForm::LoadRecord() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return false;
  TBusyState busy(*w);
  // Emptied before anything can return early, so the picture of the item shown before cannot
  // remain.
  im_image->Picture().Assign(nullptr);
  lb_year->SetCaption(CompYearCaption(*w, lb_year->Caption()));
  // The address captions of the document and person forms while they are
  // there; the designed ones otherwise.
  const int32_t document = FNumber == 1890 ? 1390 : 1350, person = FNumber == 1890 ? 1290 : 1250;
  // An empty answer leaves the label's present caption alone instead of blanking it.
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
  const std::optional<int32_t> id = CurrentCompItem(*w);
  // FRecord is empty both without a current row and when the read finds nothing. The path and the
  // face are reset right after it, so they cannot belong to an earlier item when the method
  // returns below.
  FRecord = id ? ReadCompRecord(*id) : std::nullopt;
  FPicturePath.clear();
  Face = u"im_emoi_neutral32";
  if (!FRecord) {
    SetWidth(kCompNarrow);
    return false;
  }
  const TCompRecord& r = *FRecord;
  pn_reference->SetCaption(CaptionText(r.Reference));
  pn_registered->SetCaption(w->proc_show_registered_date(r.Registered));
  pn_number->SetCaption(CompNumberText(*w, r.Number));
  // The pointers lead into the strings held by FRecord, so FRecord must not be assigned anew
  // before the loop below has run. The reference, the date and the number are set apart from this
  // table because they are not plain text copies.
  const std::pair<vcl::TPanel*, const std::u16string*> texts[] = {{pn_desc, &r.Desc},
                                                                  {pn_year, &r.Year},
                                                                  {pn_size, &r.Size},
                                                                  {pn_size2, &r.Size2},
                                                                  {pn_value1, &r.Value1},
                                                                  {pn_value2, &r.Value2},
                                                                  {pn_value3, &r.Value3},
                                                                  {pn_color, &r.Color},
                                                                  {pn_info, &r.Info},
                                                                  {pn_compfile, &r.LinkedFile},
                                                                  {pn_catg, &r.Category},
                                                                  {pn_type, &r.Type},
                                                                  {pn_class, &r.Class},
                                                                  {pn_location, &r.Location},
                                                                  {pn_owner, &r.Owner},
                                                                  {pn_supp, &r.Supplier},
                                                                  {pn_supp_web, &r.SupplierWeb},
                                                                  {pn_address1, &r.Address1},
                                                                  {pn_address2, &r.Address2},
                                                                  {pn_zipcode, &r.ZipCode},
                                                                  {pn_city, &r.City},
                                                                  {pn_state, &r.State},
                                                                  {pn_coun, &r.Country}};
  for (const auto& [panel, text] : texts) panel->SetCaption(CaptionText(*text));
  const std::u16string m = Mode();
  if (m == u"free") {
    const std::u16string tool = FNumber == 1890 ? u"tb_recview" : u"tb_recdel";
    lb_hvco_info->SetCaption(DialogMainCaption(*w, tool) + u": " + CompFreeNames().LS + u" (" +
                             DialogBorrowedText(*w, u"gr_peop_data", 1000, 1025) + u" " + r.Reference + u")");
  } else {
    // Only the closing parenthesis is added here, so the stored text has to bring the opening one.
    // The "free" branch above builds both itself.
    lb_hvco_info->SetCaption(w->TextByKey(pn_comp_rec->Name(), FNumber, CompTitleTag(m, false)) + u" " + r.Reference +
                             u")");
  }
  // Uses the collection written in the record, not the one Mode reports.
  FPicturePath = RecordPicturePath(w->vgs_dir_images, r.Mode, r.Reference);
  bool missing = false;
  // The tests run from left to right, so the disk is not touched for an item without the flag. A
  // file that exists but cannot be read ends up in the same branch as one that is absent.
  if (r.ImageYn && w->cfs_file_exist(FPicturePath) && w->cfs_file_read(FPicturePath, *im_image)) {
    SetWidth(kCompWide);
  } else {
    if (r.ImageYn) {
      // The flag is dropped for the item's id and then in the loaded copy, so that Record()
      // agrees. The return value is the caller's one sign that this happened; a later load that
      // finds the flag off returns false.
      CompClearPictureFlag(r.Id);
      FRecord->ImageYn = false;
      missing = true;
    }
    SetWidth(kCompNarrow);
  }
  Face = CompRatingFace(m, r.Id);
  im_like->SetHint(Face);
  return missing;
}

// Needs no loaded item: the help call gets whatever the info label shows, with the collection's
// help number as text. Keys other than F1 are ignored, as is F1 while the help tile is disabled.
void TCompRecordForm::HelpKey(uint16_t key) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), platform::IntToStr(CompHelpNumber(Mode())));
}

}  // namespace dovra
