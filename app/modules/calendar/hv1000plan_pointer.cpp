/*
 * Turns mouse events on the calendar grid and on the day page into selection, hover painting and
 * cursor shapes. On the grid, press, move and release pass their state along in the caption of
 * lb_check_move, which the draw handler reads as its paint word, while vgi_plan_hover_cell
 * remembers the hovered cell as one number. FDrilledFromYear makes the rest of a double click on
 * the year harmless for the month that has replaced it. On the day page, slot 0 of vga_panel_rects
 * holds the hovered panel, and a repaint follows only when it changes or the mouse leaves.
 */
#include <algorithm>

#include "app/modules/calendar/hv1000plan.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

constexpr char16_t kActualSelected[] = u"MOUSE_ACTUAL_SELECTED";
constexpr char16_t kActualNotSelected[] = u"MOUSE_ACTUAL_NOT_SELECTED";
constexpr char16_t kEmptySelected[] = u"MOUSE_EMPTY_SELECTED";
constexpr char16_t kEmptyNotSelected[] = u"MOUSE_EMPTY_NOT_SELECTED";
constexpr char16_t kDown[] = u"MOUSE_DOWN";
constexpr char16_t kDownHeld[] = u"MOUSE_DOWN_CONT";
constexpr char16_t kDrilled[] = u"MOUSE_DOWN_DBLCLICK";

// Compares the first ten letters, so MOUSE_DOWN, MOUSE_DOWN_CONT and MOUSE_DOWN_DBLCLICK all count
// as down. A new press is refused until a move or a release has cleared the word.
bool ButtonDown(const std::u16string& word) {
  return word.compare(0, 10, kDown) == 0;
}

int32_t LabelNumber(vcl::TLabel* label) {
  int32_t n = 0;
  return platform::TryStrToInt(platform::Trim(label->Caption()), n) ? n : 0;
}

void ScreenCursor(vcl::TCursor cursor) {
  vcl::Screen().SetCursor(cursor);
}

}  // namespace

// Gives each layout its own block of 10000 for hover codes, which are base + column * 100 + row.
// Column 3, row 1 of the week is 30301. The code 0 stays free for no cell.
int32_t TPlanPanel::HoverBase() const {
  const std::u16string& layout = State.vgs_plan_layout;
  return layout == u"Y" ? 10000 : layout == u"M" ? 20000 : layout == u"W" ? 30000 : 40000;
}

// Paints one cell at once, without waiting for a paint message. The word has to be in the caption
// before the draw handler runs, and it stays there, so callers set the caption they want
// afterwards. The scope exit resets FDirectPaint even if painting throws.
void TPlanPanel::PaintCellNow(int32_t col, int32_t row, const std::u16string& word) {
  lb_check_move->SetCaption(word);
  FDirectPaint = true;
  platform::TScopeExit back([&] { FDirectPaint = false; });
  gr_plan_dataDrawCell(gr_plan_data, col, row, gr_plan_data->CellBounds(col, row), 0);
}

// A press in row 0 of the month and week (and of a day grid of several
// rows) counts as one in row 1.
int32_t TPlanPanel::PointerRow(int32_t row) const {
  if (row != 0) return row;
  const std::u16string& layout = State.vgs_plan_layout;
  if (layout == u"M" || layout == u"W") return 1;
  // A day grid of one row has no row 1 to move to; the -1 tells callers to leave the selection
  // alone.
  if (layout == u"D") return gr_plan_data->RowCount() > 1 ? 1 : -1;
  return row;
}

void TPlanPanel::gr_plan_dataMouseDown(TObject*, vcl::TMouseButton button, vcl::TShiftState, int x, int y) {
  if (FWindow.vgb_page_changing || ButtonDown(lb_check_move->Caption()) || FDrilledFromYear) return;
  int32_t col = 0, row = 0;
  const bool onCell = gr_plan_data->MouseToCell(x, y, col, row);
  // The grid's own move of the selection, which the handlers of a press
  // come before here.
  if (onCell && button == vcl::mbLeft) {
    const int32_t to = PointerRow(row);
    if (to >= 0) gr_plan_data->SelectCell(col, to);
  }
  // The pressed cell is kept in two labels, from which the release restores it after a drag.
  lb_plan_mousedown_col->SetCaption(platform::IntToStr(gr_plan_data->Col()));
  lb_plan_mousedown_row->SetCaption(platform::IntToStr(gr_plan_data->Row()));
  PaintCellNow(gr_plan_data->Col(), gr_plan_data->Row(), kDown);
  // The full repaint runs while the caption still says MOUSE_DOWN; only after it does the caption
  // change to the held word.
  if (State.vgs_plan_layout != u"D") gr_plan_data->Repaint();
  lb_check_move->SetCaption(kDownHeld);
}

void TPlanPanel::gr_plan_dataMouseMove(TObject*, vcl::TShiftState shift, int x, int y) {
  if (FWindow.vgb_page_changing) return;
  int32_t col = 0, row = 0;
  // Moves with the left button held are ignored, so a drag leaves hover and state as the press set
  // them.
  if (!gr_plan_data->MouseToCell(x, y, col, row) || (shift & vcl::ssLeft) != 0) return;
  // A move with no button held ends a drill-down by key or tile too.
  FDrilledFromYear = false;
  row = PointerRow(row);
  const std::u16string& layout = State.vgs_plan_layout;
  if (layout == u"Y" || row > 0) ScreenCursor(vcl::crHandPoint);
  // The word of a double click ends with the first free move. A plain press keeps its word here
  // and ends the handler one line further on.
  if (lb_check_move->Caption() == kDrilled) lb_check_move->SetCaption(u"");
  if (ButtonDown(lb_check_move->Caption())) return;
  const int32_t base = HoverBase();
  const int32_t code = base + col * 100 + row;
  const bool period = layout == u"M" || layout == u"W";
  // Staying in the same cell paints nothing. The row limit also drops the -1 from PointerRow, and
  // in the month and week everything above row 1.
  if (code == State.vgi_plan_hover_cell || gr_plan_data->RowCount() < 2 || col < 0 || row < (period ? 1 : 0)) return;
  // The selection as the move found it.
  const int32_t selCol = gr_plan_data->Col(), selRow = gr_plan_data->Row();
  const int32_t previous = State.vgi_plan_hover_cell;
  State.vgi_plan_hover_cell = code;
  lb_check_move->SetCaption(u"");
  if (previous != 0) {
    // Takes the code apart again: 20305 less the month's 20000 is 305, so column 3 and row 5. That
    // cell is painted as left before the new one is painted as hovered.
    const int32_t pc = (previous - base) / 100, pr = (previous - base) % 100;
    PaintCellNow(pc, pr, pc == selCol && pr == selRow ? kEmptySelected : kEmptyNotSelected);
  }
  PaintCellNow(col, row, col == selCol && row == selRow ? kActualSelected : kActualNotSelected);
  lb_check_move->SetCaption(u"");
}

void TPlanPanel::gr_plan_dataMouseUp(TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y) {
  int32_t col = 0, row = 0;
  // This release belongs to the double click that opened the month, so it only uses up the flag
  // and selects nothing.
  if (FDrilledFromYear) {
    FDrilledFromYear = false;
    return;
  }
  if (FWindow.vgb_page_changing || !gr_plan_data->MouseToCell(x, y, col, row)) return;
  if (lb_check_move->Caption() == kDrilled) {
    lb_check_move->SetCaption(u"");
    return;
  }
  lb_check_move->SetCaption(u"");
  // A drag never moves the selection: the pressed cell stays selected.
  gr_plan_data->SelectCell(LabelNumber(lb_plan_mousedown_col), LabelNumber(lb_plan_mousedown_row));
  if (State.vgs_plan_layout != u"D") gr_plan_data->Repaint();
}

void TPlanPanel::gr_plan_dataMouseEnter(TObject*) {
  // Only the default arrow is exchanged, so a wait cursor set elsewhere survives; leaving gives
  // back only the hand.
  if (vcl::Screen().Cursor() == vcl::crDefault) ScreenCursor(vcl::crHandPoint);
}

void TPlanPanel::gr_plan_dataMouseLeave(TObject*) {
  if (vcl::Screen().Cursor() == vcl::crHandPoint) ScreenCursor(vcl::crDefault);
  const int32_t base = HoverBase();
  const int32_t previous = State.vgi_plan_hover_cell;
  // Repaints only if the code lies in the block of the present layout. A week code such as 30301
  // is outside the month's 20000 to 29999 and is just forgotten.
  if (previous != 0 && previous >= base && previous < base + 10000) {
    const int32_t pc = (previous - base) / 100, pr = (previous - base) % 100;
    const bool selected = pc == gr_plan_data->Col() && pr == gr_plan_data->Row();
    PaintCellNow(pc, pr, selected ? kEmptySelected : kEmptyNotSelected);
  }
  State.vgi_plan_hover_cell = 0;
  lb_check_move->SetCaption(u"");
}

// ---- The day page ----

int32_t TPlanPanel::HoveredPanel() const {
  const auto& rects = FWindow.vga_panel_rects;
  return rects.empty() ? -1 : rects[0][1];
}

void TPlanPanel::gr_plan_DPageMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  if (FWindow.vgb_page_changing) return;
  // The panel rectangles are compared in the window's client coordinates, so the point goes from
  // the day page over the screen to the window.
  const platform::TPoint screen = gr_plan_DPage->ClientToScreen({x, y});
  const platform::TPoint at = FWindow.ScreenToClient(screen);
  auto& rects = FWindow.vga_panel_rects;
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  const int32_t rows = page.Active() ? page.RecordCount() : 0;
  int32_t hovered = -1;
  // Slot 0 is no rectangle, so the search runs from 1 to at most 9. Right and lower edges are left
  // out, so a point on a shared border belongs to one panel.
  for (size_t k = 1; k < rects.size() && k <= 9; ++k) {
    const auto& r = rects[k];
    if (at.X >= r[0] && at.X < r[2] && at.Y >= r[1] && at.Y < r[3]) {
      // A panel without a record gives -2: with 4 records, panel 6 is empty and gets no hand
      // cursor.
      hovered = static_cast<int32_t>(k) > rows ? -2 : static_cast<int32_t>(k);
      break;
    }
  }
  if (!rects.empty() && hovered != rects[0][1]) {
    rects[0][1] = hovered;
    gr_plan_DPage->Repaint();
  }
  if (hovered >= 1 && rows > 0) {
    ScreenCursor(vcl::crHandPoint);
  } else {
    ScreenCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"", u"");
  }
}

void TPlanPanel::gr_plan_DPageMouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  ScreenCursor(vcl::crDefault);
  if (!FWindow.vga_panel_rects.empty()) FWindow.vga_panel_rects[0][1] = -1;
  gr_plan_DPage->Repaint();
}

// A click sets only cursor and hint here; it does not touch the selected record.
void TPlanPanel::gr_plan_DPageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (FData.tbhv_plan_Dpage->Active() && !FData.tbhv_plan_Dpage->IsEmpty()) {
    ScreenCursor(vcl::crHandPoint);
  } else {
    FWindow.show_metro_hint(u"", u"");
    ScreenCursor(vcl::crDefault);
  }
}

void TPlanPanel::gr_plan_DPageDblClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  auto* view = ops::Control(Named(u"bts_plan_data_recview"));
  // The double click follows the view button: if that is missing, disabled or hidden, nothing
  // opens.
  if (view && view->Enabled() && view->Visible()) gr_plan_dataDblClick(sender);
}

}  // namespace dovra
