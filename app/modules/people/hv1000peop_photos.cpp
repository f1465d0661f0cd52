/*
 * Shows the contacts list as a grid of photo cells and keeps a detail line in step with the
 * current record. Switching to the photo view decodes the pictures into FPhotos before the grid is
 * updated, and the panel painter then looks them up there by the person's reference. The
 * data-change handler stores the current record's ID in FCurrentId, which the painter compares
 * with the painted panel's ID to mark the selected cell.
 */
#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/hv1000peop.h"
#include "app/shell/GridFitting.h"
#include "app/shell/TextFitting.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// kCell only divides the client area into rows and columns; the painter asks the grid for the real
// panel size and uses kThumb for the photo.
constexpr int32_t kCell = 120;
constexpr int32_t kThumb = 100;

// A missing field and a null value both give an empty text, so the callers need no check of their
// own.
std::u16string FieldText(platform::TDataSet& d, const char16_t* name) {
  platform::TField* f = d.FindField(name);
  return f && !f->IsNull() ? f->AsString() : std::u16string();
}

}  // namespace

// Counts whole cells: 490 by 250 pixels gives (490 - 10) / 120 = 4 columns and 250 / 120 = 2 rows.
// The lower bound of 1 keeps a tiny or zero area from giving an empty grid.
TPhotoGridSize PeoplePhotoGridSize(int32_t clientWidth, int32_t clientHeight) {
  return {.Rows = std::max(1, clientHeight / kCell), .Columns = std::max(1, (clientWidth - 10) / kCell)};
}

// Record 3 of 12 starts the line with "[3/12] "; a count of zero drops that prefix. An empty field
// keeps its separator, so in layout 2 a person without a city leaves a line ending in " | ".
std::u16string PeopleDetailLine(int32_t layout, int32_t recNo, int32_t count,
                                const std::function<std::u16string(const char16_t* field)>& text) {
  const std::u16string position =
      count > 0 ? u"[" + platform::IntToStr(recNo) + u"/" + platform::IntToStr(count) + u"] " : std::u16string();
  std::vector<const char16_t*> fields;
  switch (layout) {
    case 2:
      fields = {u"Category", u"PeopName", u"PeopAdress1", u"PeopCity"};
      break;
    case 3:
      fields = {u"Owner", u"PeopName", u"PeopAdress1", u"PeopCity"};
      break;
    default:
      fields = {u"PeopName", u"PeopAdress1", u"PeopCity", u"Category"};
      break;
  }
  std::u16string line = position;
  for (size_t k = 0; k < fields.size(); ++k) line += (k ? u" | " : u"") + text(fields[k]);
  return line;
}

// ---- The photos ----

const vcl::TPicture* TPeoplePanel::Photo(const std::u16string& reference) {
  // Painting only reads what the view's opening made.
  const auto it = FPhotos.find(reference);
  // Null stands both for a reference that was not prepared and for one whose entry holds no
  // picture; the painter treats the two alike.
  return it == FPhotos.end() ? nullptr : it->second.get();
}

void TPeoplePanel::PreparePhotos() {
  // Each person's photo decoded once to its small form, outside painting.
  dve::TDVETable& hist = *FData.tbhv_peop_hist;
  if (!hist.Active()) hist.Open();
  for (hist.First(); !hist.Eof(); hist.Next()) {
    if (!hist.FieldByName(u"hv_peop_hist_image_yn")->AsBoolean()) continue;
    const std::u16string reference = hist.FieldByName(u"hv_peop_hist_reference")->AsString();
    if (FPhotos.count(reference)) continue;
    // The entry is made before the file is tried, so a missing or unreadable photo leaves a null
    // behind and the count check above skips it on the next switch.
    std::unique_ptr<vcl::TPicture>& kept = FPhotos[reference];
    const std::u16string name = PersonPhotoName(reference);
    if (!FWindow.cfs_file_exist(name)) continue;
    vcl::TImage decoder(nullptr);
    try {
      if (!FWindow.cfs_file_read(name, decoder) || !decoder.Picture().Graphic()) continue;
    } catch (const platform::Exception&) {
      continue;  // not a picture: the module's picture shows
    }
    ++FPhotoDecodes;
    vcl::TBitmap small;
    small.SetSize(kThumb, kThumb);
    // The whole graphic is stretched to the square whatever its proportions; the full-size decoder
    // ends with this pass of the loop.
    small.Canvas().StretchDraw({0, 0, kThumb, kThumb}, *decoder.Picture().Graphic());
    kept = std::make_unique<vcl::TPicture>();
    kept->Assign(&small);
  }
}

void TPeoplePanel::dg_peop_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index) {
  if (!grid) return;
  vcl::TCanvas& canvas = grid->Canvas();
  const int32_t w = grid->PanelWidth(), h = grid->PanelHeight();
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = FWindow.vgc_frame;
  canvas.Pen.Color = FWindow.vgc_frame;
  canvas.Pen.Width = 1;
  canvas.FillRect({0, 0, w, h});
  // The panel is already filled with the frame colour here, so an inactive or empty list, or a
  // page change, leaves a blank cell.
  if (!list.Active() || list.IsEmpty() || FWindow.vgb_page_changing) return;
  platform::TField* id = list.FindField(u"ID");
  const bool current = id && !id->IsNull() && id->AsInteger() == FCurrentId;
  // A cell beyond the records is hovered -2, never lit.
  const bool hovered = !FWindow.vga_panel_rects.empty() && FWindow.vga_panel_rects[0][1] == grid->PaintingPanel() + 1;
  // For a 120 by 120 panel the box is {0, 6, 110, 116} and the image below is {5, 11, 105, 111},
  // which leaves 5 pixels around the photo.
  const platform::TRect box{0, 6, w - 10, h - 4};
  canvas.Pen.Color = current ? vcl::clWhite : FWindow.vgc_frame;
  canvas.Brush.Color = current ? kTheme.vgc_grid3 : hovered ? kTheme.vgc_hover : kTheme.vgc_grid1;
  canvas.Rectangle(box);
  if (current) SelectedRowTiles();
  const platform::TRect image{(w - 110) / 2, (h - 110) / 2 + 6, (w - 110) / 2 + kThumb, (h - 110) / 2 + 6 + kThumb};
  const std::u16string reference = FieldText(list, u"Reference");
  if (const vcl::TPicture* photo = Photo(reference); photo && photo->Graphic()) {
    canvas.StretchDraw(image, *photo->Graphic());
    ShownPhotos.push_back(reference);
  } else {
    const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
    const std::u16string fallback = u"im_plan_peop_64";
    if (store.Contains(fallback)) {
      vcl::TPicture picture;
      store.Picture(fallback).AssignTo(picture);
      if (picture.Graphic()) canvas.StretchDraw(image, *picture.Graphic());
    }
    ShownPhotos.push_back(u"tile_peop");
  }
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.SetName(FWindow.vgs_fontname);
  canvas.Font.SetColor(vcl::clWhite);
  canvas.TextOut(box.Left + 5, box.Top + 2, CountCaption(list.RecNo(), FWindow.FormatSettings.ThousandSeparator));
  if (current) PaintSelectionDot(canvas, {box.Left + 5, box.Bottom - 17, box.Left + 18, box.Bottom - 6});
  // The last panel ends the repaint: with 4 columns and 2 rows that is index 7.
  if (index >= grid->ColCount() * grid->RowCount() - 1) FWindow.proc_status(0, u"G");
}

// ---- The view switch ----

void TPeoplePanel::bt_peop_imageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  TBusyState busy(FWindow);
  FWindow.vgs_view_peop = FWindow.vgs_view_peop == u"D" ? u"I" : u"D";
  // Must come before the update below, since painting does not decode and would show the fallback
  // for photos not yet prepared.
  if (FWindow.vgs_view_peop == u"I") PreparePhotos();
  FWindow.Update_Data_Image(u"peop", true);
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  if (list.Active() && list.RecordCount() == 1) {
    list.First();
    Move_Grid_Width_And_Back(FWindow, *gr_peop_data);
  }
  FocusList();
}

// ---- The detail line ----

void TPeoplePanel::ds_peop_data_recsDataChange(TObject*) {
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  if (!list.Active()) return;
  platform::TField* id = list.FindField(u"ID");
  // Set before any text is built, because the painter reads it; 0 stands for an empty list or a
  // null ID.
  FCurrentId = !list.IsEmpty() && id && !id->IsNull() ? id->AsInteger() : 0;
  std::u16string line;
  if (list.IsEmpty()) {
    line = Caption(u"lb_plan_entry_null");
  } else {
    // The form's texts are filled first so that its lb_info caption can be read; after that come
    // the stored text and finally the fixed word.
    if (vcl::TForm* form = FWindow.FindForm(u"fm1110")) FWindow.proc_search_all_multi_text(1110, 0, form);
    std::u16string info = ops::Caption(FWindow.NamedOn(u"fm1110", u"lb_info"));
    if (info.empty()) info = FWindow.TextByKey(u"lb_info", 1110, 0);
    if (info.empty()) info = u"Information";
    line = info + u": " + PeopleDetailLine(Position(), list.RecNo(), list.RecordCount(), [&list](const char16_t* f) {
             return FieldText(list, f);
           });
  }
  pn_peop_image_bottom_text->SetCaption(
      Align_Text(line, pn_peop_image_bottom_text->Font(), 0, pn_peop_image_bottom->Width(), 30));
  pn_peop_image_bottom->Repaint();
}

}  // namespace dovra
