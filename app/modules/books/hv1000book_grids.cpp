/*
 * Paints the panel's record lists as text rows or picture panels, follows the mouse over them, and
 * keeps the tiles, the rating face and the detail line in step with the current record. A record
 * change stores FCurrentId and rebuilds the detail line; painting the selected row or panel then
 * calls RowState and hands the result to SetRecordTiles and SetRating, so the tiles refresh as a
 * side effect of painting. Mouse handlers store the row or panel under the pointer and repaint,
 * and the paint code reads that state back. Covers are decoded once into a cache, and large ones
 * are queued to be shrunk after the running handlers. While vgb_page_changing is set, the click
 * handlers do nothing.
 */
#include <QPainter>
#include <QPolygon>

#include "app/modules/books/hv1000book.h"
#include "app/shell/GridFitting.h"
#include "app/shell/TextFitting.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/os/Files.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

const TListColours kColours{.Odd = kTheme.vgc_grid1,
                            .Even = kTheme.vgc_grid2,
                            .Hover = kTheme.vgc_hover,
                            .Selected = kTheme.vgc_grid3,
                            .Text = kTheme.vgc_text,
                            .Highlighted = kTheme.vgc_text};

// The playing mark: a filled triangle pointing right in its 8-pixel box.
void PaintPlayingMark(vcl::TCanvas& canvas, int32_t x, int32_t y, vcl::TColor color) {
  // TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RGB
  // notation, so the channels are picked out one by one. For example 0xFF8000 gives red 0, green
  // 128, blue 255. Pen and brush share the colour, so the outline doesn't stand out from the fill.
  canvas.Paint([&](QPainter& p) {
    const QColor c(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                   static_cast<int>((color >> 16) & 0xFF));
    p.setPen(c);
    p.setBrush(c);
    p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 8, y + 4), QPoint(x, y + 8)}));
  });
}

// A column the query doesn't have and a null value both come back as an empty string, so callers
// can ask for columns that exist only in some modes.
std::u16string FieldText(platform::TDataSet& d, const std::u16string& name) {
  platform::TField* f = d.FindField(name);
  return f && !f->IsNull() ? f->AsString() : std::u16string();
}

}  // namespace

// ---- The selected record ----

books::TRowState TBookPanel::RowState() {
  // With a closed or empty list the default state is returned, and its Id is what callers test to
  // see whether there is a record at all. Reading the state also moves the cursor of
  // tbhv_book_hist, through Locate below.
  books::TRowState row;
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  if (!list.Active() || list.IsEmpty()) return row;
  platform::TField* lend = list.FindField(u"mylend");
  // A stored 0 in mylend means the record is lent. A null or a missing column counts as not lent,
  // so the null test must come before the comparison.
  row.Lent = lend && !lend->IsNull() && lend->AsInteger() == 0;
  platform::TField* id = list.FindField(u"ID");
  row.Id = id && !id->IsNull() ? id->AsInteger() : 0;
  if (platform::TField* e = list.FindField(u"Electronic"); e && !e->IsNull()) row.EBook = e->AsBoolean();
  // The record's file, from the record itself.
  dve::TDVETable& hist = *FData.tbhv_book_hist;
  if (!hist.Active()) hist.Open();
  // A zero Id skips the search. When no history row is found, FilePresent keeps its default and
  // the Electronic fallback below is not read either.
  if (row.Id && hist.Locate(u"hv_book_hist_id", platform::Variant(row.Id), {})) {
    const std::u16string file = platform::Trim(hist.FieldByName(u"hv_book_hist_discfile")->AsString());
    row.FilePresent = !file.empty() && FWindow.my_widefile_exist(file);
    // The history table decides only when the list query has no Electronic column. If the column
    // is there but null, the default stays and the history is not asked.
    if (!list.FindField(u"Electronic")) row.EBook = hist.FieldByName(u"hv_book_hist_electronic")->AsBoolean();
  }
  const std::u16string& mode = FWindow.vgs_bookmode;
  // In disc mode a record plays only if it isn't lent, the listen panel is showing and the
  // player's id equals this one. PlayingId is tested before it is called because it may be unset.
  if (mode == u"disc")
    row.Playing = !row.Lent && ops::Visible(Named(u"pn_metro_disc_listen")) && PlayingId && PlayingId() == row.Id;
  // Film mode compares no id: while the fm2100 form is visible, whichever record is current is
  // reported as playing.
  if (mode == u"film") row.Playing = FWindow.FindForm(u"fm2100") && FWindow.FindForm(u"fm2100")->Visible();
  return row;
}

// RecordTiles makes the decisions from mode and state; this method only carries them to the
// controls. ShownSlot15 and ShownSlot17 keep the pictures last asked for, even if the named tile
// was not found and nothing was drawn.
void TBookPanel::SetRecordTiles(const books::TRowState& row) {
  const std::u16string& mode = FWindow.vgs_bookmode;
  const books::TRecordTiles t = books::RecordTiles(mode, row);
  // The cast gives null for a missing control or one that isn't a metro tile, and such a name is
  // then skipped. This lets one call sequence serve every mode.
  auto picture = [this](std::u16string_view name, const char16_t* store) {
    if (auto* tile = dynamic_cast<platform::pack::TMetroTile*>(Named(name))) ShowStorePicture(tile->Picture(), store);
  };
  picture(u"bts_book_lend", t.LendPicture);
  picture(u"bts_book_readone", t.ReadPicture);
  SetEnabled(u"bts_book_readone", t.ReadEnabled);
  // Any mode other than book and disc ends up at the film tile, so a new mode needs its own branch
  // here.
  const char16_t* play = mode == u"book"   ? u"bt_book_epub_readit_one"
                         : mode == u"disc" ? u"bt_book_disc_playit_one"
                                           : u"bt_book_film_playit_one";
  SetEnabled(play, t.ReadEnabled);
  // The lend tile is switched only in book mode; in the others its enabled state is left as it
  // was, while menu slot 15 follows LendEnabled in every mode.
  if (mode == u"book") SetEnabled(u"bts_book_lend", t.LendEnabled);
  SetEnabled(u"btc_menu_015", t.LendEnabled);
  SetEnabled(u"btc_menu_017", t.ReadEnabled);
  picture(u"btc_menu_015", t.Slot15Picture);
  picture(u"btc_menu_017", t.Slot17Picture);
  ShownSlot15 = t.Slot15Picture;
  ShownSlot17 = t.Slot17Picture;
}

// ---- Rating ----

int32_t TBookPanel::Stars() {
  // Three stars is the neutral answer: it is given without a record, without the data module,
  // without a stored rating and for a null one.
  const books::TRowState row = RowState();
  if (!row.Id || !dm9000) return 3;
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"SELECT hv_syst_like_stars FROM hv_syst_like WHERE hv_syst_like_link = :mode AND "
      u"hv_syst_like_link_id = :id");
  // Ratings of all modes share one table, so the id alone is not enough: the mode has to be part
  // of the key to keep record 5 of one mode apart from record 5 of another.
  q.ParamByName(u"mode")->SetAsWideString(FWindow.vgs_bookmode);
  q.ParamByName(u"id")->SetAsInteger(row.Id);
  q.Open();
  const int32_t stars = q.IsEmpty() || q.Fields(0)->IsNull() ? 3 : q.Fields(0)->AsInteger();
  return ShownStars(stars);
}

// The caption comes from the stored rating even while hovering; only the face changes.
// ShownRatingFace holds the name without the "32" suffix that the picture store needs.
void TBookPanel::SetRating(bool hovering) {
  const int32_t stars = Stars();
  bts_book_like->SetCaption(
      RatingCaption(stars, FWindow.TextByKey(u"lb_stars1", 1040, 0), FWindow.TextByKey(u"lb_stars2", 1040, 0)));
  // The tile shows the face's 32-pixel twin.
  ShowStorePicture(bts_book_like->Picture(), std::u16string(hovering ? u"im_emoi_kiss" : RatingFaceOf(stars)) + u"32");
  ShownRatingFace = hovering ? u"im_emoi_kiss" : RatingFaceOf(stars);
}

void TBookPanel::bts_book_likeClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Page 0 is brought back before the rating form opens, and the change handler is called directly
  // with a null sender so that the page's own updates have run by then.
  if (pc_book->ActivePageIndex() == 1) {
    pc_book->SetActivePageIndex(0);
    pc_bookChange(nullptr);
  }
  // A form that is already visible is not opened a second time. ShowModal returns only once the
  // form is closed, so the SetRating call below reads the rating as the user left it.
  if (vcl::TForm* rating = FWindow.FindForm(u"fm1040"); rating && !rating->Visible()) {
    rating->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(rating);
    rating->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  SetRating(false);
  FocusList();
}

void TBookPanel::bts_book_likeMouseEnter(TObject*) {
  // The flag keeps the two paint handlers from replacing the hover face: they call SetRating only
  // while it is false. It must therefore be cleared again on leaving the tile.
  FRatingHover = true;
  ShowStorePicture(bts_book_like->Picture(), u"im_emoi_kiss32");
  ShownRatingFace = u"im_emoi_kiss";
}

void TBookPanel::bts_book_likeMouseLeave(TObject*) {
  FRatingHover = false;
  SetRating(false);
}

void TBookPanel::bts_book_helpClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  FWindow.mm_help_helpClick(sender);
}

void TBookPanel::bt_book_alpha_swapClick(TObject*) {
  if (FWindow.vgb_page_changing || !dm9000) return;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active() || master.IsEmpty()) return;
  platform::TField* field = master.FieldByName(u"hv_syst_master_alpha_rightyn");
  // The new value is the opposite of the stored one, with null counting as false: null or false
  // becomes true, true becomes false.
  const bool right = field->IsNull() || !field->AsBoolean();
  master.Edit();
  field->SetAsBoolean(right);
  master.Post();
  // The settings form keeps its own copy of the flag, so it is brought in line, if the form
  // exists, before the slot that applies the change runs.
  if (auto* settings = dynamic_cast<Tfm1090*>(FWindow.FindForm(u"fm1090"))) settings->vgb_alpha_right = right;
  (void)FWindow.RunSlot(u"proc_toggle_alpha_right");
}

// Shared by the click handlers of the grids and by the mouse move of the cover image. Callers that
// react to mere movement or belong to the label list pass false for focusFind, so the keyboard
// focus isn't pulled into the search box.
void TBookPanel::PointAtList(vcl::TControl& control, platform::TDataSet& list, bool focusFind) {
  if (list.Active() && !list.IsEmpty()) {
    control.SetCursor(vcl::crHandPoint);
  } else {
    control.SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  }
  if (focusFind && pn_book_find->Visible()) ops::FocusIfShowing(ed_book_find);
}

// ---- The list grid ----

void TBookPanel::gr_book_dataDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                            vcl::TColumn* column, vcl::TGridDrawState state) {
  // Called once per cell, with the query standing on the record being drawn, so RecNo and the
  // fields belong to that row and not necessarily to the selected one.
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  vcl::TCanvas& canvas = gr_book_data->Canvas();
  if (!list.Active() || list.IsEmpty()) {
    SetEnabled(u"bts_book_readone", false);
    SetEnabled(u"bt_book_disc_playit_all", false);
    SetEnabled(u"bt_book_disc_playit_mix", false);
    return;
  }
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // Column 0 stands for the whole row here: it records the row number and, further down, carries
  // the count, the marks and the selection dot. Doing this for every column would repeat the work
  // for each cell.
  if (dataCol == 0) PaintedRows.push_back(recNo);
  const THoverState hover{.PointerRow = FHoverRow,
                          .PointerX = FHoverX,
                          .ClientWidth = gr_book_data->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  const bool hovered = IsHoveredRow(hover, gr_book_data->DrawingRow(), selected);
  const TCellLook look = ListCellLook(recNo, selected, hovered, kColours);
  const bool disc = FWindow.vgs_bookmode == u"disc";
  SetEnabled(u"bt_book_disc_playit_all", disc);
  SetEnabled(u"bt_book_disc_playit_mix", disc);
  platform::TField* lend = list.FindField(u"mylend");
  books::TRowState row{.Lent = lend && !lend->IsNull() && lend->AsInteger() == 0};
  if (platform::TField* e = list.FindField(u"Electronic"); e && !e->IsNull()) row.EBook = e->AsBoolean();
  // RowState searches the history table, so it runs for one cell of the selected row only. Other
  // rows get their lent and e-book marks straight from the query and show no playing mark.
  if (selected && dataCol == 0) {
    const books::TRowState current = RowState();
    row.Playing = current.Playing;
    SetRecordTiles(current);
    if (!FRatingHover) SetRating(false);
  }
  BeginListCell(canvas, rect, look, FWindow.vgs_fontname);
  if (dataCol > 0) {
    const std::u16string text =
        column && column->Field() && !column->Field()->IsNull() ? column->Field()->AsString() : std::u16string();
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, text);
    return;
  }
  canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, FWindow.FormatSettings.ThousandSeparator));
  const std::u16string mark = books::RowMark(row);
  if (!mark.empty()) canvas.TextOut(rect.Right - 12, rect.Top + 5, mark);
  if (row.Playing) PaintPlayingMark(canvas, rect.Right - 13, rect.Top + 6, look.Text);
  if (selected) PaintSelectionDot(canvas, rect);
}

void TBookPanel::gr_book_labelDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                             vcl::TColumn* column, vcl::TGridDrawState state) {
  dve::TDVEQuery& list = *FData.quhv_book_label_recs;
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_book_label->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // The width without the scroll bar is handed over so that a pointer resting on the bar can be
  // told from one over a row. The mouse handlers use the same limit.
  const THoverState hover{.PointerRow = FLabelHoverRow,
                          .PointerX = FLabelHoverX,
                          .ClientWidth = gr_book_label->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  const TCellLook look =
      ListCellLook(recNo, selected, IsHoveredRow(hover, gr_book_label->DrawingRow(), selected), kColours);
  BeginListCell(canvas, rect, look, FWindow.vgs_fontname);
  if (dataCol > 0) {
    platform::TField* f = column ? column->Field() : nullptr;
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, f && !f->IsNull() ? f->DisplayText() : std::u16string());
    return;
  }
  canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, FWindow.FormatSettings.ThousandSeparator));
  if (selected) PaintSelectionDot(canvas, rect);
}

void TBookPanel::gr_book_dataMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  const vcl::TGridCoord at = gr_book_data->MouseCoord(x, y);
  const int32_t row = at.Y;
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  const bool rows = list.Active() && !list.IsEmpty();
  // Grid row 0 is the title line and negative rows lie outside the cells, so only rows from 1 up
  // get the hand cursor and the hint.
  if (FWindow.vgb_page_changing || !rows || row < 1) {
    gr_book_data->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  } else {
    gr_book_data->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_book_data->Hint());
  }
  // A repaint is needed only when the row changes or the pointer crosses the scroll bar's edge.
  // With a client width of 400 and a bar of 17 the edge is 383: moving from 380 to 385 repaints,
  // from 100 to 300 doesn't.
  if (row != FHoverRow || (x < gr_book_data->ClientWidth() - vcl::SystemScrollBarWidth()) !=
                              (FHoverX < gr_book_data->ClientWidth() - vcl::SystemScrollBarWidth())) {
    // Both values must be stored before Repaint, because the cell painting reads them to find the
    // hovered row.
    FHoverRow = row;
    FHoverX = x;
    gr_book_data->Repaint();
  }
  FHoverX = x;
}

void TBookPanel::gr_book_labelMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  const int32_t row = gr_book_label->MouseCoord(x, y).Y;
  dve::TDVEQuery& list = *FData.quhv_book_label_recs;
  if (FWindow.vgb_page_changing || !list.Active() || list.IsEmpty() || row < 1) {
    gr_book_label->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  } else {
    gr_book_label->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_book_label->Hint());
  }
  const int32_t inside = gr_book_label->ClientWidth() - vcl::SystemScrollBarWidth();
  // The comparison needs the old row and position, so it is made before the two fields are
  // overwritten; the repaint comes last because it reads the new ones.
  const bool moved = row != FLabelHoverRow || (x < inside) != (FLabelHoverX < inside);
  FLabelHoverRow = row;
  FLabelHoverX = x;
  if (moved) gr_book_label->Repaint();
}

void TBookPanel::gr_book_labelMouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  gr_book_label->SetCursor(vcl::crDefault);
  FLabelHoverRow = -1;
  gr_book_label->Repaint();
}

void TBookPanel::gr_book_labelCellClick(vcl::TColumn*) {
  if (FWindow.vgb_page_changing) return;
  PointAtList(*gr_book_label, *FData.quhv_book_label_recs, false);
}

void TBookPanel::gr_book_dataCellClick(vcl::TColumn*) {
  if (FWindow.vgb_page_changing) return;
  PointAtList(*gr_book_data, *FData.quhv_book_data_recs, true);
}

void TBookPanel::gr_book_dataMouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Row -1 matches no grid row, so the repaint removes the highlight.
  gr_book_data->SetCursor(vcl::crDefault);
  FHoverRow = -1;
  gr_book_data->Repaint();
}

void TBookPanel::gr_book_dataDblClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // A double click does what the view tile does, and is likewise refused when that tile is missing
  // or disabled.
  if (auto* view = ops::Control(Named(u"bts_book_view")); view && view->Enabled()) lb_book_data_recviewClick(nullptr);
}

// ---- The picture grid ----

const vcl::TPicture* TBookPanel::Cover(const std::u16string& reference) {
  // The returned picture belongs to FCovers and callers must not keep it beyond its entry. A null
  // result means that the mode's default picture is to be shown.
  const std::u16string file = RecordPictureFile(FWindow.vgs_dir_images, FWindow.vgs_bookmode, reference);
  if (const auto it = FCovers.find(file); it != FCovers.end()) return it->second.get();
  // The entry is created, still null, before the file is touched. A missing or unreadable cover
  // thus stays in the cache as null, and later paints get the answer from the lookup above instead
  // of trying the file again.
  std::unique_ptr<vcl::TPicture>& kept = FCovers[file];
  if (!FWindow.cfs_file_exist(file)) return nullptr;
  vcl::TImage decoder(nullptr);
  try {
    if (!FWindow.cfs_file_read(file, decoder)) return nullptr;
  } catch (const platform::Exception&) {
    return nullptr;  // not a picture: the default shows
  }
  ++FCoverDecodes;
  kept = std::make_unique<vcl::TPicture>();
  kept->Assign(decoder.Picture().Graphic());
  QueueCoverShrink(file);
  return kept.get();
}

namespace {

constexpr int64_t kLargeCover = 50000;

// "book_a-1.jpg" -> "book_a-1_org.jpg": the large copy the shrinking keeps
// beside the small one until the container takes it.
std::u16string LargeCopyOf(const std::u16string& file) {
  const size_t slash = file.find_last_of(u"/\\");
  const size_t dot = file.rfind(u'.');
  // A dot counts as the start of an extension only after the last slash. For "a.b/cover" the dot
  // belongs to the folder, so the result is "a.b/cover_org" and not "a_org.b/cover".
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return file + u"_org";
  return file.substr(0, dot) + u"_org" + file.substr(dot);
}

}  // namespace

void TBookPanel::QueueCoverShrink(const std::u16string& file) {
  // Only covers kept in the container are considered, and the set lets each name through once,
  // whatever its size turns out to be. The container test comes first, so without one nothing is
  // marked as seen.
  if (!FWindow.vgo_cfs || !FCoversSized.insert(file).second) return;
  // Unreadable: it is shown as the default picture anyway.
  const std::optional<int64_t> size = FWindow.cfs_file_size(file);
  // The limit itself still passes as small: 50000 is left alone, 50001 is queued.
  if (!size || *size <= kLargeCover) return;
  FCoversToShrink.push_back(file);
  // The first entry schedules the run and later ones join the same batch, so painting a page of
  // large covers leads to a single deferred call.
  if (FCoversToShrink.size() > 1) return;
  // The work is put off because this is reached from painting. The panel may be gone by the time
  // the callback runs; the weak pointer detects that before any member is used.
  vcl::AfterHandlers([this, alive = std::weak_ptr<int>(FAlive)] {
    if (!alive.expired()) ShrinkQueuedCovers();
  });
}

void TBookPanel::ShrinkQueuedCovers() {
  // The queue is emptied before the work starts, so a cover queued in the meantime is again the
  // first entry and schedules a run of its own.
  const std::vector<std::u16string> files = std::exchange(FCoversToShrink, {});
  for (const std::u16string& file : files) {
    if (!FWindow.vgo_cfs || !FWindow.cfs_file_exist(file)) continue;
    // The container keeps its copy until the small one replaces it, so a
    // failure only leaves the cover as large as it was; the copies on disk
    // go in every case.
    const std::string disk = platform::Utf16ToUtf8(file);
    // Declared inside the loop and before the first step that writes to disk, so it runs at the
    // end of each pass, including those left by continue or by an exception.
    const platform::TScopeExit clean([&] {
      platform::DeleteFile(disk);
      platform::DeleteFile(platform::Utf16ToUtf8(LargeCopyOf(file)));
    });
    try {
      if (!FWindow.cfs_file_save(file, disk)) continue;
      FWindow.JPG_Into_Smaller_File(file);
    } catch (const platform::Exception&) {
      continue;  // not a JPEG the shrinking reads: the cover stays as it is
    }
  }
}

void TBookPanel::dg_book_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t) {
  if (!grid) return;
  vcl::TCanvas& canvas = grid->Canvas();
  const int32_t w = grid->PanelWidth(), h = grid->PanelHeight();
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  im_book_imggrid->SetVisible(false);
  if (!list.Active() || list.IsEmpty() || FWindow.vgb_page_changing) {
    canvas.Brush.Style = vcl::bsSolid;
    canvas.Brush.Color = FWindow.vgc_frame;
    canvas.FillRect({0, 0, w, h});
    SetEnabled(u"bts_book_readone", false);
    SetEnabled(u"bt_book_disc_playit_all", false);
    SetEnabled(u"bt_book_disc_playit_mix", false);
    return;
  }
  platform::TField* id = list.FindField(u"ID");
  // The query moves from record to record while the panels are painted, so its position can't tell
  // which one is selected. The id stored by the data change handler is compared instead; a null id
  // is never selected.
  const bool selected = id && !id->IsNull() && id->AsInteger() == FCurrentId;
  platform::TField* lend = list.FindField(u"mylend");
  books::TRowState row{.Lent = lend && !lend->IsNull() && lend->AsInteger() == 0};
  if (platform::TField* e = list.FindField(u"Electronic"); e && !e->IsNull()) row.EBook = e->AsBoolean();
  if (selected) {
    const books::TRowState current = RowState();
    row.Playing = current.Playing;
    SetRecordTiles(current);
    if (!FRatingHover) SetRating(false);
    SetEnabled(u"bt_book_disc_playit_all", FWindow.vgs_bookmode == u"disc");
    SetEnabled(u"bt_book_disc_playit_mix", FWindow.vgs_bookmode == u"disc");
  }
  const std::u16string reference = FieldText(list, u"Reference");
  // The mode's own picture where the record has no cover.
  vcl::TPicture fallback;
  const vcl::TGraphic* picture = nullptr;
  if (const vcl::TPicture* cover = Cover(reference); cover && cover->Graphic()) {
    picture = cover->Graphic();
    ShownCover = reference;
  } else {
    const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
    const std::u16string name = u"im_" + FWindow.vgs_bookmode + u"_empty_white_64";
    if (store.Contains(name)) {
      store.Picture(name).AssignTo(fallback);
      picture = fallback.Graphic();
    }
    ShownCover = name;
  }
  // Element 1 of the first entry holds the hovered panel counted from 1, while PaintingPanel
  // counts from 0: the value 3 highlights painting panel 2.
  const bool hovered = !FWindow.vga_panel_rects.empty() && FWindow.vga_panel_rects[0][1] == grid->PaintingPanel() + 1;
  const platform::TRect box = PaintPicturePanel(canvas, kColours,
                                                {.Width = w,
                                                 .Height = h,
                                                 .RecNo = list.RecNo(),
                                                 .Selected = selected,
                                                 .Hovered = hovered,
                                                 .Picture = picture,
                                                 .Frame = FWindow.vgc_frame,
                                                 .Text = vcl::clWhite,
                                                 .FontName = FWindow.vgs_fontname,
                                                 .Separator = FWindow.FormatSettings.ThousandSeparator});
  const std::u16string mark = books::RowMark(row);
  if (!mark.empty()) canvas.TextOut(box.Right - 13, box.Top + 2, mark);
  if (row.Playing && (FWindow.vgs_bookmode == u"disc" || selected))
    PaintPlayingMark(canvas, box.Right - 13, box.Top + 3, vcl::clWhite);
}

void TBookPanel::dg_book_imageMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  const bool rows = list.Active() && !list.IsEmpty();
  int32_t under = -1;
  if (!FWindow.vgb_page_changing) {
    // The rectangles of another grid, or of another mode's, are made anew.
    auto& rects = FWindow.vga_panel_rects;
    // The first entry is a header: element 0 names the kind of grid the rectangles were made for,
    // element 1 the hovered panel. A different kind means that they describe another layout and
    // would give wrong hits.
    if (rects.empty() || rects[0][0] != PictureGridKind(FWindow, dg_book_image->Name()))
      ControlGrids_Check(FWindow, *dg_book_image);
    // The mouse position is relative to the grid, but the rectangles are matched in window
    // coordinates, so it goes through screen coordinates into those of the window.
    const platform::TPoint at = FWindow.ScreenToClient(dg_book_image->ClientToScreen({x, y}));
    // Passing the record count lets panels beyond the last record be left out; without rows the
    // count is 0.
    under = books::PanelUnder(rects, at, rows ? list.RecordCount() : 0);
    if (!rects.empty() && under != rects[0][1]) {
      rects[0][1] = under;
      dg_book_image->Repaint();
    }
  }
  if (under >= 1 && rows) {
    dg_book_image->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_book_data->Hint());
  } else {
    dg_book_image->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  }
}

void TBookPanel::dg_book_imageMouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  dg_book_image->SetCursor(vcl::crDefault);
  if (!FWindow.vga_panel_rects.empty()) FWindow.vga_panel_rects[0][1] = -1;
  dg_book_image->Repaint();
}

void TBookPanel::dg_book_imageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  PointAtList(*dg_book_image, *FData.quhv_book_data_recs, true);
}

void TBookPanel::im_book_imggridClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  PointAtList(*im_book_imggrid, *FData.quhv_book_data_recs, true);
}

void TBookPanel::im_book_imggridMouseMove(TObject*, vcl::TShiftState, int, int) {
  if (FWindow.vgb_page_changing) return;
  PointAtList(*im_book_imggrid, *FData.quhv_book_data_recs, false);
}

void TBookPanel::im_book_imggridMouseLeave(TObject*) {
  im_book_imggrid->SetCursor(vcl::crHandPoint);
}

// ---- The view switch ----

void TBookPanel::bt_book_imageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  TBusyState busy(FWindow);
  std::u16string& view = View();
  // View returns a reference, so the assignment changes the stored setting. It has to happen
  // before Update_Data_Image, which brings the display in line with it. Any value other than D
  // turns into D.
  view = view == u"D" ? u"I" : u"D";
  FWindow.Update_Data_Image(FWindow.vgs_bookmode, true);
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  if (list.Active() && list.RecordCount() == 1) {
    list.First();
    Move_Grid_Width_And_Back(FWindow, *gr_book_data);
  }
  FocusList();
}

// ---- The detail line ----

void TBookPanel::FitDetailLine(const std::u16string& line) {
  // The text is fitted to the label's own font and the current width of the panel, so a line
  // fitted earlier does not follow a later change of either.
  const std::u16string fitted =
      Align_Text(line, pn_book_image_bottom_text->Font(), 0, pn_book_image_bottom->Width(), 30);
  pn_book_image_bottom_text->SetCaption(fitted);
  pn_book_image_bottom->Repaint();
}

void TBookPanel::ds_book_data_recsDataChange(TObject*) {
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  if (!list.Active()) return;
  platform::TField* id = list.FindField(u"ID");
  // Set before anything else, since the picture panels find their selected record through it. An
  // empty list or a null id stores 0; a closed query leaves the old value.
  FCurrentId = !list.IsEmpty() && id && !id->IsNull() ? id->AsInteger() : 0;
  if (list.IsEmpty()) {
    FitDetailLine(Caption(u"lb_plan_entry_null"));
    return;
  }
  if (vcl::TForm* form = FWindow.FindForm(u"fm1110")) FWindow.proc_search_all_multi_text(1110, 0, form);
  // The label text is looked up in three steps, each used only if the one before gave nothing: the
  // label on the fm1110 form, then the text stored under 1110, then the one under 8600.
  std::u16string info = ops::Caption(FWindow.NamedOn(u"fm1110", u"lb_info"));
  if (info.empty()) info = FWindow.TextByKey(u"lb_info", 1110, 0);
  if (info.empty()) info = FWindow.TextByKey(u"lb_info", 8600, 0);
  const books::TRowState row = RowState();
  const auto columns = books::DetailColumns(Position());
  std::array<std::u16string, 4> fields;
  // The columns depend on the panel's position, and a column that the query lacks or that is null
  // simply yields an empty part of the line.
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = FieldText(list, columns[i]);
  FitDetailLine(books::DetailLine(info, books::PositionText(list.RecNo(), list.RecordCount(), row), fields));
}

}  // namespace dovra
