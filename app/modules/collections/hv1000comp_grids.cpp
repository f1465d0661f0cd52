/*
 * Paints the two views of the list and keeps the rating, the supplier tiles and the detail line on
 * the current row. A move in the list reaches ds_comp_data_recsDataChange, which stores FCurrentId
 * and writes the detail line; painting the selected row then refreshes the rating and the supplier
 * tiles. Mouse handlers leave the pointer's place in FHoverRow and FHoverX, which the cell painter
 * reads. The picture view looks up each item's file through a cache, and bt_comp_imageClick
 * switches between the views.
 */
#include "app/modules/collections/hv1000comp.h"
#include "app/shell/GridFitting.h"
#include "app/shell/TextFitting.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// One palette for both painters, so rows and picture panels look alike when hovered or selected.
const TListColours kColours{.Odd = kTheme.vgc_grid1,
                            .Even = kTheme.vgc_grid2,
                            .Hover = kTheme.vgc_hover,
                            .Selected = kTheme.vgc_grid3,
                            .Text = kTheme.vgc_text,
                            .Highlighted = kTheme.vgc_text};

// The picture panels' text: a light grey on the frame.
constexpr vcl::TColor kPanelText = 10789024;

// A field that is missing or null gives an empty text, so callers can ask for a field without
// checking that the query has it.
std::u16string FieldText(platform::TDataSet& d, std::u16string_view name) {
  platform::TField* f = d.FindField(name);
  return f && !f->IsNull() ? f->AsString() : std::u16string();
}

}  // namespace

// 0 stands for no item: the list is closed or empty, or its ID is missing or null. Stars relies on
// this to skip its query.
int32_t TCompPanel::CurrentId() {
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  if (!list.Active() || list.IsEmpty()) return 0;
  platform::TField* id = list.FindField(u"ID");
  return id && !id->IsNull() ? id->AsInteger() : 0;
}

// ---- The supplier tiles ----

void TCompPanel::SetSupplierTiles() {
  const std::optional<TSupplierAddress> supplier = Supplier(false);
  // No supplier counts as unknown, and the address is not touched in that case.
  const bool known = supplier && CompSupplierKnown(supplier->City, supplier->Country);
  // A current row is taken for granted, hence the count of 1; callers check first that the list
  // has rows.
  const TSupplierTiles tiles = CompSupplierTiles(known, ListState(1));
  SetEnabled(u"bts_comp_googlemap", tiles.Map);
  SetEnabled(u"btc_menu_018", tiles.Map);
  SetEnabled(u"bts_comp_meteo", tiles.Weather);
  SetEnabled(u"btc_menu_020", tiles.Weather);
  // The timer runs only while the weather tile is usable for this supplier.
  if (auto* timer = dynamic_cast<vcl::TTimer*>(Named(u"tm_meteo"))) timer->SetEnabled(tiles.Weather);
  if (auto* slot = dynamic_cast<platform::pack::TMetroTile*>(Named(u"btc_menu_018")))
    ShowStorePicture(slot->Picture(), tiles.Map ? u"im_google" : u"im_google_disabled");
  if (auto* slot = dynamic_cast<platform::pack::TMetroTile*>(Named(u"btc_menu_020")))
    ShowStorePicture(slot->Picture(), tiles.Weather ? u"im_sun" : u"im_sun_disabled");
}

// ---- Rating ----

int32_t TCompPanel::Stars() {
  const int32_t id = CurrentId();
  // Three stars is the answer whenever there is no stored rating: no current item, no dm9000, no
  // row found or a null value.
  if (!id || !dm9000) return 3;
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  // A rating belongs to a collection and an id together, since the same id can occur in more than
  // one collection.
  q.SetSQLText(
      u"SELECT hv_syst_like_stars FROM hv_syst_like WHERE hv_syst_like_link = :mode AND "
      u"hv_syst_like_link_id = :id");
  q.ParamByName(u"mode")->SetAsWideString(FWindow.vgs_compmode);
  q.ParamByName(u"id")->SetAsInteger(id);
  q.Open();
  return ShownStars(q.IsEmpty() || q.Fields(0)->IsNull() ? 3 : q.Fields(0)->AsInteger());
}

// Reads the stars from the database at each call, so a rating changed in the form shows at once.
// The face's name is kept without the size ending: im_emoi_kiss is remembered, im_emoi_kiss32 is
// shown.
void TCompPanel::SetRating(bool hovering) {
  const int32_t stars = Stars();
  bts_comp_like->SetCaption(
      RatingCaption(stars, FWindow.TextByKey(u"lb_stars1", 1040, 0), FWindow.TextByKey(u"lb_stars2", 1040, 0)));
  ShownRatingFace = hovering ? std::u16string(u"im_emoi_kiss") : RatingFaceOf(stars);
  ShowStorePicture(bts_comp_like->Picture(), ShownRatingFace + u"32");
}

void TCompPanel::bts_comp_likeClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // A form already on show is not opened again, because ShowModal fails on a visible form.
  if (vcl::TForm* rating = FWindow.FindForm(u"fm1040"); rating && !rating->Visible()) {
    rating->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(rating);
    rating->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  // ShowModal returns after the form closes, so this picks up the rating just given.
  SetRating(false);
  FocusList();
}

void TCompPanel::bts_comp_likeMouseEnter(TObject*) {
  // While this is set, repainting the selected row leaves the rating alone; otherwise the hover
  // face would be replaced under the pointer.
  FRatingHover = true;
  ShowStorePicture(bts_comp_like->Picture(), u"im_emoi_kiss32");
  ShownRatingFace = u"im_emoi_kiss";
}

void TCompPanel::bts_comp_likeMouseLeave(TObject*) {
  FRatingHover = false;
  SetRating(false);
}

void TCompPanel::bts_comp_helpClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  FWindow.mm_help_helpClick(sender);
}

// ---- The list grid ----

void TCompPanel::gr_comp_dataDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                            vcl::TColumn* column, vcl::TGridDrawState state) {
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_comp_data->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // Noted at column 0, so a row is recorded once per painting and not once per cell.
  if (dataCol == 0) PaintedRows.push_back(recNo);
  const THoverState hover{.PointerRow = FHoverRow,
                          .PointerX = FHoverX,
                          .ClientWidth = gr_comp_data->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  const bool hovered = IsHoveredRow(hover, gr_comp_data->DrawingRow(), selected);
  // Painting the selected row is also what brings the rating and supplier tiles up to date, once
  // per row for the same reason.
  if (selected && dataCol == 0) {
    if (!FRatingHover) SetRating(false);
    SetSupplierTiles();
  }
  BeginListCell(canvas, rect, ListCellLook(recNo, selected, hovered, kColours), FWindow.vgs_fontname);
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  // The first column shows the row's running number, whatever field it is bound to.
  if (dataCol == 0) {
    canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, separator));
    if (selected) PaintSelectionDot(canvas, rect);
    return;
  }
  platform::TField* f = column ? column->Field() : nullptr;
  if (!f || f->IsNull()) return;
  // Right-aligned with a margin of 5: with a right edge of 200 and a text 30 wide, drawing starts
  // at 165.
  if (dataCol == kCompNumberColumn) {
    const std::u16string number = GroupedNumber(f->AsInteger(), separator);
    canvas.TextOut(rect.Right - 5 - canvas.TextWidth(number), rect.Top + 6, number);
    return;
  }
  canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, f->AsString());
}

void TCompPanel::gr_comp_dataMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  const int32_t row = gr_comp_data->MouseCoord(x, y).Y;
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  const bool rows = list.Active() && !list.IsEmpty();
  // Row 0 is the title line and a negative row lies outside the cells, so neither gets the hand or
  // the hint.
  if (FWindow.vgb_page_changing || !rows || row < 1) {
    gr_comp_data->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  } else {
    gr_comp_data->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_comp_data->Hint());
  }
  const int32_t edge = gr_comp_data->ClientWidth() - vcl::SystemScrollBarWidth();
  // Repaints only when the row changes or the pointer crosses the scroll bar's edge. With an edge
  // at 500, going from 100 to 480 in one row paints nothing, while going from 480 to 505 does.
  if (row != FHoverRow || (x < edge) != (FHoverX < edge)) {
    FHoverRow = row;
    // Stored before the repaint, because the cell painter reads both values.
    FHoverX = x;
    gr_comp_data->Repaint();
  }
  FHoverX = x;
}

void TCompPanel::gr_comp_dataMouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  gr_comp_data->SetCursor(vcl::crDefault);
  // No row has this number, so the repaint removes the hover colour.
  FHoverRow = -1;
  gr_comp_data->Repaint();
}

void TCompPanel::gr_comp_dataDblClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Asks the tile, whose state the count has set, so a double click does nothing when viewing is
  // not allowed.
  if (Enabled(u"bts_comp_view")) lb_comp_data_recviewClick(nullptr);
}

// ---- The picture grid ----

const vcl::TPicture* TCompPanel::ItemPicture(const std::u16string& reference) {
  const std::u16string file = RecordPictureFile(FWindow.vgs_dir_images, FWindow.vgs_compmode, reference);
  // An entry may hold null, which is an answer too: the file was tried before and gave no picture.
  if (const auto it = FPictures.find(file); it != FPictures.end()) return it->second.get();
  // Creates the null entry before the file is touched, so a missing or unreadable file is not
  // tried again at each paint.
  std::unique_ptr<vcl::TPicture>& kept = FPictures[file];
  if (!FWindow.cfs_file_exist(file)) return nullptr;
  vcl::TImage decoder(nullptr);
  try {
    if (!FWindow.cfs_file_read(file, decoder)) return nullptr;
  } catch (const platform::Exception&) {
    return nullptr;  // not a picture: the collection's own shows
  }
  ++FPictureDecodes;
  kept = std::make_unique<vcl::TPicture>();
  kept->Assign(decoder.Picture().Graphic());
  // The cache keeps ownership; callers must not delete the picture or hold it beyond the cache
  // entry.
  return kept.get();
}

void TCompPanel::dg_comp_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t) {
  if (!grid) return;
  vcl::TCanvas& canvas = grid->Canvas();
  const int32_t w = grid->PanelWidth(), h = grid->PanelHeight();
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  im_comp_imggrid->SetVisible(false);
  if (!list.Active() || list.IsEmpty() || FWindow.vgb_page_changing) {
    canvas.Brush.Style = vcl::bsSolid;
    canvas.Brush.Color = FWindow.vgc_frame;
    canvas.FillRect({0, 0, w, h});
    return;
  }
  platform::TField* id = list.FindField(u"ID");
  // Compares the record being painted with the id stored at the last data change, so one panel at
  // most is selected as long as ids are unique.
  const bool selected = id && !id->IsNull() && id->AsInteger() == FCurrentId;
  if (selected) {
    if (!FRatingHover) SetRating(false);
    SetSupplierTiles();
  }
  const std::u16string reference = FieldText(list, u"reference");
  // Has to live until the painting at the end, because the picture pointer may point into it.
  vcl::TPicture fallback;
  const vcl::TGraphic* picture = nullptr;
  if (const vcl::TPicture* item = ItemPicture(reference); item && item->Graphic()) {
    picture = item->Graphic();
    ShownPicture = reference;
  } else if (FWindow.vgs_compmode == u"free") {
    if (auto* chosen = dynamic_cast<vcl::TImage*>(FWindow.NamedOn(u"fm3001", u"im_free_chosen_48")))
      picture = chosen->Picture().Graphic();
    ShownPicture = u"im_free_chosen_48";
  } else {
    // Without an own picture the collection's tile on fm9950 supplies one, then the picture store.
    // If neither has it, the pointer stays null and the panel is painted without a picture.
    const std::u16string tile = u"tile_" + FWindow.vgs_compmode;
    if (auto* help = dynamic_cast<platform::pack::TMetroTile*>(FWindow.NamedOn(u"fm9950", tile))) {
      help->Picture().AssignTo(fallback);
    } else {
      const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
      const std::u16string name = u"im_" + FWindow.vgs_compmode + u"_empty_white_64";
      if (store.Contains(name)) store.Picture(name).AssignTo(fallback);
    }
    picture = fallback.Graphic();
    ShownPicture = tile;
  }
  // The stored panel number counts from 1 and PaintingPanel from 0, so a stored 1 means panel 0.
  const bool hovered = !FWindow.vga_panel_rects.empty() && FWindow.vga_panel_rects[0][1] == grid->PaintingPanel() + 1;
  PaintPicturePanel(canvas, kColours,
                    {.Width = w,
                     .Height = h,
                     .RecNo = list.RecNo(),
                     .Selected = selected,
                     .Hovered = hovered,
                     .Picture = picture,
                     .Frame = FWindow.vgc_frame,
                     .Text = kPanelText,
                     .FontName = FWindow.vgs_fontname,
                     .Separator = FWindow.FormatSettings.ThousandSeparator});
}

// ---- The view switch ----

void TCompPanel::bt_comp_imageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  TBusyState busy(FWindow);
  // A reference to the stored view, so the assignment below is what switches it. Any value other
  // than D becomes D.
  std::u16string& view = View();
  view = view == u"D" ? u"I" : u"D";
  FWindow.Update_Data_Image(FWindow.vgs_compmode, true);
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  if (list.Active() && list.RecordCount() == 1) {
    list.First();
    Move_Grid_Width_And_Back(FWindow, *gr_comp_data);
  }
  FocusList();
}

// ---- The detail line ----

void TCompPanel::FitDetailLine(const std::u16string& line) {
  // The text is fitted to the bar's present width, so the whole line has to be passed in each
  // time.
  pn_comp_image_bottom_text->SetCaption(
      Align_Text(line, pn_comp_image_bottom_text->Font(), 0, pn_comp_image_bottom->Width(), 30));
  pn_comp_image_bottom->Repaint();
}

void TCompPanel::ds_comp_data_recsDataChange(TObject*) {
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  if (!list.Active()) return;
  // Stored before the empty check, so an emptied list resets it to 0 and no panel counts as
  // selected.
  FCurrentId = CurrentId();
  if (list.IsEmpty()) {
    FitDetailLine(Caption(u"lb_plan_entry_null"));
    return;
  }
  if (vcl::TForm* form = FWindow.FindForm(u"fm1110")) FWindow.proc_search_all_multi_text(1110, 0, form);
  std::u16string info = ops::Caption(FWindow.NamedOn(u"fm1110", u"lb_info"));
  // The form's label comes first; the stored text steps in when the label gives nothing.
  if (info.empty()) info = FWindow.TextByKey(u"lb_info", 1110, 0);
  const auto fields = CompDetailFields(Position());
  std::array<std::u16string, 4> values;
  // Exactly four values are filled, blank where the field is missing or null, so CompDetailFields
  // has to name at least four fields for each position.
  for (size_t i = 0; i < values.size(); ++i) values[i] = FieldText(list, fields[i]);
  FitDetailLine(CompDetailLine(info, list.RecNo(), list.RecordCount(), values));
}

}  // namespace dovra
