/*
 * Paints the calendar's cells and turns selections into a date, a caption and four counts. Pointer
 * and arrow keys move the grid's selection first; gr_plan_dataClick then reads column and row and
 * writes vgd_plan_date. A double click goes one level deeper, from year to month to day, or from a
 * week number to its week, always through ShowDate. On the day page the cursor of tbhv_plan_Dpage
 * is the selection: its scroll handler stores the row in FCurrentRow and sets the navigation
 * buttons, and the panel painter compares against that row.
 */
#include <algorithm>

#include "app/modules/calendar/PlanCellPainter.h"
#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanSummary.h"
#include "app/modules/calendar/hv1000plan.h"

#include <algorithm>
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// Part 0 is the year, 1 the month, and any other value the day.
int YearMonthDay(platform::TDateTime v, int part) {
  int y, m, d;
  platform::DecodeDate(v, y, m, d);
  return part == 0 ? y : part == 1 ? m : d;
}

platform::TDateTime KeyDate(const std::u16string& key) {
  return PlanKeptDateOfKey(key);
}

}  // namespace

// ---- Painting ----

void TPlanPanel::gr_plan_dataDrawCell(TObject*, int32_t col, int32_t row, platform::TRect rect,
                                      vcl::TGridDrawState state) {
  // A negative row paints no cell; it only passes the font on to the header grid.
  if (row < 0) {
    gr_plan_data_headers->Canvas().Font.SetName(FWindow.vgs_fontname);
    return;
  }
  const std::u16string& layout = State.vgs_plan_layout;
  if (layout != u"D") {
    // The bar's buttons and hints follow every paint of a period layout.
    for (const char16_t* name : {u"bt_nav_leftmax_plan", u"bt_nav_rightmax_plan"}) {
      SetEnabled(name, false);
      ops::SetVisible(Named(name), false);
    }
    struct {
      const char16_t* Name;
      int32_t Left;
      const char16_t* Hint;
    } const singles[] = {{u"bt_nav_leftone_plan", 16, u"lb_plan_hint_goto_previous"},
                         {u"bt_nav_rightone_plan", 64, u"lb_plan_hint_goto_next"}};
    for (const auto& s : singles) {
      if (auto* b = ops::Control(Named(s.Name))) {
        b->SetEnabled(true);
        b->SetVisible(true);
        b->SetLeft(s.Left);
        b->SetHint(Caption(s.Hint));
      }
    }
  }
  // The hook is optional and runs before the cell is painted, with the word and the direct flag of
  // this very paint.
  if (OnCellPainted) OnCellPainted(col, row, lb_check_move->Caption(), FDirectPaint);
  // Collects what the painter needs from window and grid, so that PlanPaintCell gets it as values
  // in one argument.
  TPlanPaint paint;
  paint.Word = lb_check_move->Caption();
  paint.Today = FWindow.vgd_today;
  paint.TallWindow = FWindow.Height() > 669;
  paint.GridClientHeight = gr_plan_data->ClientHeight();
  paint.SelCol = gr_plan_data->Col();
  paint.SelRow = gr_plan_data->Row();
  paint.FontName = FWindow.vgs_fontname;
  paint.Icon = PlanStoreIcon;
  // Paints that PaintCellNow starts pass a state of 0, so there the selected flag is false and the
  // selection shows only in Word, SelCol and SelRow.
  PlanPaintCell(gr_plan_data->Canvas(), State, paint, col, row, rect, (state & vcl::gdSelected) != 0,
                gr_plan_data->Cells(col, row));
}

void TPlanPanel::gr_plan_data_headersDrawCell(TObject*, int32_t col, int32_t row, platform::TRect rect,
                                              vcl::TGridDrawState) {
  // Year and day have no header cells to paint.
  if (State.vgs_plan_layout != u"M" && State.vgs_plan_layout != u"W") return;
  PlanPaintHeaderCell(gr_plan_data_headers->Canvas(), rect, gr_plan_data_headers->Cells(col, row),
                      FWindow.vgs_fontname);
}

void TPlanPanel::gr_plan_dataSelectCell(TObject*, int32_t, int32_t row, bool& canSelect) {
  // Row 0 holds real cells only in the year; elsewhere it cannot be selected. The handler only
  // ever withdraws permission, so a refusal by the caller stands.
  if (State.vgs_plan_layout != u"Y" && row == 0) canSelect = false;
  // The press that ends the year's double click lands on the month.
  if (FDrilledFromYear) canSelect = false;
}

// ---- Selection ----

void TPlanPanel::WriteSummary(const std::array<int32_t, 4>& counts) {
  // Labels, tiles and counts share one order by index, so a change to one table has to be made in
  // the other and in the count arrays too.
  static constexpr const char16_t* kLabels[] = {u"lb_plan_num_peop", u"lb_plan_num_docs", u"lb_plan_num_todo",
                                                u"lb_plan_num_plan"};
  static constexpr const char16_t* kTiles[] = {u"bt_plan_tile_peop", u"bt_plan_tile_docs", u"bt_plan_tile_todo",
                                               u"bt_plan_tile_plan"};
  const TPlanSummary s = PlanSummary(counts, PlanSummaryWords(FWindow));
  for (int i = 0; i < 4; ++i) {
    SetCaption(kLabels[i], s.Counts[i]);
    SetCaption(kTiles[i], s.Tiles[i]);
  }
  lb_plan_subcaption->SetCaption(s.Total);
  SetCaption(u"bt_plan_tile_all", s.TotalNumber);
  lb_apps_recs_total->SetCaption(s.TotalNumber);
  lb_apps_recs_total->SetVisible(s.TotalShown);
}

// Takes over the grid's present column and row, so SelectCell has to come before a call from code,
// as KeyDown does it. The limits on column and row keep the cell tables from being read outside
// their range.
void TPlanPanel::gr_plan_dataClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const int32_t col = gr_plan_data->Col();
  const int32_t row = gr_plan_data->Row();
  if (State.vgs_plan_layout == u"Y" && col < 4 && row < 3) {
    const std::u16string& key = State.vga_plan_year_cells[col][row];
    // A year cell's key is year and month, so 202403 with 01 added gives the first of March 2024.
    // A shorter key marks a cell without a month and is passed over.
    if (key.size() >= 6) {
      const platform::TDateTime first = KeyDate(key + u"01");
      // In the month of today the date becomes today and not the first: if today is 15 March 2024,
      // a click on March gives the 15th.
      State.vgd_plan_date =
          PlanYearMonthText(first) == PlanYearMonthText(FWindow.vgd_today) ? FWindow.vgd_today : first;
      pn_plan_data_show->SetCaption(FWindow.proc_global_monthyearcaption(State.vgd_plan_date));
      // The year's counts are stored by month from index 0, so March reads entry 2.
      const int month = YearMonthDay(first, 1);
      const auto& r = State.vga_plan_year[month - 1];
      WriteSummary({r[0], r[1], r[2], r[3]});
    }
  }
  if (State.vgs_plan_layout == u"M" && row > 0 && col < 8 && row < 7) {
    if (col > 0) {
      const std::u16string& key = State.vga_plan_month_cells[col][row];
      const platform::TDateTime day = KeyDate(key);
      // A negative value means that the key holds no date, and the shown date stays as it is.
      if (day >= 0) {
        State.vgd_plan_date = day;
        pn_plan_data_show->SetCaption(FWindow.proc_global_datecaption(day));
        // Starts at zero, so a day without an entry in the month's table shows four zeros and not
        // the counts of the day before.
        std::array<int32_t, 4> counts{};
        for (const auto& r : State.vga_plan_month) {
          // Fields 4, 7 and 8 are day, month and year. The month is tested first because
          // DaysInAMonth needs a valid one, and unfilled entries are dropped before EncodeDate,
          // which raises an error on an impossible date.
          if (r[7] < 1 || r[7] > 12 || r[4] < 1 || r[4] > platform::DaysInAMonth(r[8], r[7])) continue;
          if (PlanDayText(platform::EncodeDate(r[8], r[7], r[4])) == PlanDayText(day))
            counts = {r[0], r[1], r[2], r[3]};
        }
        WriteSummary(counts);
      }
    } else {
      // Column 0 shows week numbers, so the week is taken from its first day in column 1.
      const platform::TDateTime first = KeyDate(State.vga_plan_month_cells[1][row]);
      if (first >= 0) {
        // If the shown date already lies in a week of that number it is kept, so opening its week
        // does not jump back to the first day.
        const platform::TDateTime date = platform::WeekOfTheYear(first) != platform::WeekOfTheYear(State.vgd_plan_date)
                                             ? first
                                             : State.vgd_plan_date;
        ShowDate(date, 2);
        // The week is already on screen when the button comes up. With this word the release only
        // clears the caption and does not select the pressed cell in the new layout.
        lb_check_move->SetCaption(u"MOUSE_DOWN_DBLCLICK");
        lb_check_move->Repaint();
      }
    }
  }
  if (State.vgs_plan_layout == u"W" && row > 0 && col < 7) {
    // The keys of the week stand in row 1, one for each column from 0 to 6, and the counts use the
    // same column index.
    const platform::TDateTime day = KeyDate(State.vga_plan_week_cells[col][1]);
    if (day >= 0) {
      State.vgd_plan_date = day;
      pn_plan_data_show->SetCaption(FWindow.proc_global_datecaption(day));
      const auto& r = State.vga_plan_week[col];
      WriteSummary({r[0], r[1], r[2], r[3]});
    }
  }
  if (State.vgs_plan_layout == u"D") {
    const std::u16string caption = FWindow.proc_global_datecaption(State.vgd_plan_date);
    pn_plan_data_show->SetCaption(caption);
    lb_imt_apps_page_title->SetCaption(lb_plan_maincaption->Caption() + u" - " + caption);
    lb_imt_apps_page_title->Repaint();
  }
}

// Opens what lies under the selection. In the day layout that is the entry itself, in the others
// the next finer layout for the chosen cell.
void TPlanPanel::gr_plan_dataDblClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const int32_t col = gr_plan_data->Col();
  const int32_t row = gr_plan_data->Row();
  auto drilled = [&] { lb_check_move->SetCaption(u"MOUSE_DOWN_DBLCLICK"); };
  if (State.vgs_plan_layout == u"D") {
    // An appointment opens in its view; the other modules' entries wait
    // for their panels.
    if (const TPlanDpageRow* entry = CurrentEntry(); entry && (*entry)[4] != u"A") {
      // Copied because the detour shows the day again at its end, which can refill the rows that
      // entry points into.
      const TPlanDpageRow row = *entry;
      ModuleDetour(row, TPlanCommand::View);
    } else if (entry) {
      int32_t id = -1;
      if (platform::TryStrToInt((*entry)[9], id)) {
        dve::TDVETable& hist = *FData.tbhv_plan_hist;
        if (!hist.Active()) hist.Open();
        // The detail view works on the current history record, so the record is located before the
        // view opens.
        hist.Locate(u"hv_plan_hist_id", platform::Variant(id), 0);
      }
      lb_plan_data_detailviewClick(nullptr);
    }
    // Marks the press as used, so the release that ends the double click only clears the word.
    drilled();
    lb_check_move->Repaint();
    return;
  }
  if (State.vgs_plan_layout == u"W" && col >= 0 && col < 7 && row == 1) {
    ShowDate(KeyDate(State.vga_plan_week_cells[col][1]), 3);
    drilled();
    return;
  }
  if (State.vgs_plan_layout == u"M" && col == 0 && row > 0 && row < 7) {
    ShowDate(KeyDate(State.vga_plan_month_cells[1][row]), 2);
    drilled();
    return;
  }
  if (State.vgs_plan_layout == u"M" && col > 0 && col < 8 && row > 0 && row < 7) {
    ShowDate(KeyDate(State.vga_plan_month_cells[col][row]), 3);
    drilled();
    return;
  }
  if (State.vgs_plan_layout == u"Y" && col < 4 && row < 3) {
    // A cell without a valid month gives a negative date and opens nothing.
    const platform::TDateTime first = KeyDate(State.vga_plan_year_cells[col][row] + u"01");
    if (first < 0) return;
    ShowDate(PlanYearMonthText(first) == PlanYearMonthText(FWindow.vgd_today) ? FWindow.vgd_today : first, 1);
  }
}

// ---- Navigation ----

bool TPlanPanel::KeyDown(uint16_t& key, vcl::TShiftState) {
  constexpr uint16_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
  const std::u16string& layout = State.vgs_plan_layout;
  if (FWindow.vgb_page_changing || (layout != u"Y" && layout != u"M" && layout != u"W")) return false;
  if (key != kLeft && key != kUp && key != kRight && key != kDown) return false;
  FDrilledFromYear = false;
  // Forgets the hovered cell, so the next mouse move is taken as new even over the same cell.
  State.vgi_plan_hover_cell = 0;
  // The cells the keys reach: the year's 4 x 3, the month's days (the week
  // numbers' column 0 only by the pointer), the week's one row.
  const int32_t firstCol = layout == u"M" ? 1 : 0;
  const int32_t lastCol = layout == u"Y" ? 3 : layout == u"M" ? 7 : 6;
  const int32_t firstRow = layout == u"Y" ? 0 : 1;
  const int32_t lastRow = layout == u"Y" ? 2 : layout == u"M" ? 6 : 1;
  // Brings a selection outside the reachable cells to the nearest one first; in the month, column
  // 0 counts as column 1.
  int32_t col = std::clamp(gr_plan_data->Col(), firstCol, lastCol);
  int32_t row = std::clamp(gr_plan_data->Row(), firstRow, lastRow);
  const bool week = layout == u"W";
  if (key == kRight) {
    if (col < lastCol) {
      ++col;
    } else {
      // Right wraps to the next row and from the last cell to the first: in the month, column 7 of
      // row 6 goes to column 1 of row 1. The week has one row, so only the column wraps.
      col = firstCol;
      if (!week) row = row < lastRow ? row + 1 : firstRow;
    }
  } else if (key == kLeft) {
    if (col > firstCol) {
      --col;
    } else {
      col = lastCol;
      if (!week) row = row > firstRow ? row - 1 : lastRow;
    }
  } else if (key == kUp) {
    // Up and Down stop at the edge and do not wrap.
    row = std::max(firstRow, row - 1);
  } else {
    row = std::min(lastRow, row + 1);
  }
  // A key set to 0 counts as handled, so the grid does not move the selection a second time.
  key = 0;
  if (col != gr_plan_data->Col() || row != gr_plan_data->Row()) {
    gr_plan_data->SelectCell(col, row);
    // The click handler derives date, caption and counts from the new cell, so keys and pointer
    // give the same result.
    gr_plan_dataClick(nullptr);
    gr_plan_data->Repaint();
  }
  return true;
}

void TPlanPanel::bt_plan_data_rightClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const int32_t index = cx_plan_data_layout->ItemIndex();
  // Steps the date by one unit of the layout in use and shows it in the layout chosen in the box;
  // with nothing chosen the index is -1 and the year, 0, is used.
  ShowDate(PlanStep(State.vgs_plan_layout, State.vgd_plan_date, 1), index < 0 ? 0 : index);
}

void TPlanPanel::bt_plan_data_leftClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const int32_t index = cx_plan_data_layout->ItemIndex();
  ShowDate(PlanStep(State.vgs_plan_layout, State.vgd_plan_date, -1), index < 0 ? 0 : index);
}

void TPlanPanel::bt_plan_todayClick(TObject*) {
  // The date has to be set first, because the layout handler is then called to show it.
  State.vgd_plan_date = FWindow.vgd_today;
  cx_plan_data_layoutChange(nullptr);
}

void TPlanPanel::bts_plan_firstClick(TObject*) {
  FData.tbhv_plan_Dpage->First();
}
void TPlanPanel::bts_plan_lastClick(TObject*) {
  FData.tbhv_plan_Dpage->Last();
}
void TPlanPanel::bts_plan_priorClick(TObject* sender) {
  // Outside the day layout the button steps a whole period; in the day layout it moves one record.
  if (State.vgs_plan_layout != u"D") return bt_plan_data_leftClick(sender);
  FData.tbhv_plan_Dpage->Prior();
}
void TPlanPanel::bts_plan_nextClick(TObject* sender) {
  if (State.vgs_plan_layout != u"D") return bt_plan_data_rightClick(sender);
  FData.tbhv_plan_Dpage->Next();
}

void TPlanPanel::tbhv_plan_DpageAfterScroll(TObject*) {
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  // Kept for the painter; 0 matches no row, so an empty page has no current one.
  FCurrentRow = page.IsEmpty() ? 0 : page.RecNo();
  static constexpr const char16_t* kLeft[] = {u"bt_nav_leftmax_plan", u"bt_nav_leftone_plan"};
  static constexpr const char16_t* kRight[] = {u"bt_nav_rightone_plan", u"bt_nav_rightmax_plan"};
  if (gr_plan_DPage->Visible()) {
    // Everything is switched on first, so the cases below only have to switch off what does not
    // apply.
    for (auto* n : kLeft) SetEnabled(n, true);
    for (auto* n : kRight) SetEnabled(n, true);
    cx_plan_data_layout->SetEnabled(true);
    if (page.IsEmpty()) {
      for (auto* n : kLeft) SetEnabled(n, false);
      for (auto* n : kRight) SetEnabled(n, false);
      cx_plan_data_layout->SetEnabled(false);
    } else {
      if (page.Bof()) {
        for (auto* n : kLeft) SetEnabled(n, false);
      }
      // Eof becomes true only after an attempt to go past the end, so the row number is compared
      // too; otherwise the right buttons would stay on at the last row.
      if (page.Eof() || page.RecNo() == page.RecordCount()) {
        for (auto* n : kRight) SetEnabled(n, false);
      }
    }
  }
  // The record tiles follow the selected row.
  if (!page.ControlsDisabled()) RecordTiles();
  // While pages change, rows load or controls are disabled, scrolling does not repaint, which
  // avoids painting half-filled pages.
  if (!FWindow.vgb_page_changing && gr_plan_DPage->Visible() && !page.IsEmpty() && !FWindow.vgb_grid_loading &&
      !page.ControlsDisabled())
    gr_plan_DPage->Repaint();
}

void TPlanPanel::gr_plan_DPagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index) {
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  if (page.IsEmpty() || FWindow.vgb_page_changing) return;
  vcl::TCanvas& c = grid->Canvas();
  const int32_t w = grid->PanelWidth(), h = grid->PanelHeight();
  const platform::TRect body{0, 0, w - 5, h};
  // The grid moves the data set to each row while it paints, so RecNo is the painted row and not
  // the selected one. That is why the selected row comes from FCurrentRow.
  const int32_t rowNumber = page.RecNo();
  const bool current = rowNumber == FCurrentRow;
  // The index counts from 0 and the hovered number from 1, so panel 3 is index 2.
  const bool hovered = index + 1 == HoveredPanel();
  c.Brush.Style = vcl::bsSolid;
  // Selected and hovered rows share one colour; the others alternate, with odd rows in kPlanBase
  // and even ones in kPlanFrame.
  c.Brush.Color = current || hovered ? kPlanHover : (rowNumber % 2 == 1 ? kPlanBase : kPlanFrame);
  if (hovered && !current) vcl::Screen().SetCursor(vcl::crHandPoint);
  c.FillRect(body);
  c.Brush.Color = kPlanFrame;
  c.FrameRect(body);
  if (current) {
    c.Brush.Color = kPlanText;
    c.Pen.Color = kPlanText;
    c.Ellipse({44, 30, 52, 38});
  }
  // The dot covers 44 to 52, so the text of the selected row starts at 60 to make room for it.
  if (auto* t4 = ops::Control(Named(u"DBText4"))) t4->SetLeft(current ? 60 : 44);
  const std::u16string text3 = page.FieldByName(u"hv_plan_DPage_text3")->AsString();
  const int32_t tw = c.TextWidth(text3);
  // The first two texts give way to the third, which is set at the right. With w = 600 and tw = 80
  // they are 345 wide, and the third runs from 505 to 585. The lower limit of 0 keeps a narrow
  // panel from giving a negative width.
  for (const char16_t* name : {u"DBText1", u"DBText2"})
    if (auto* t = ops::Control(Named(name))) t->SetWidth(std::max(0, w - 175 - tw));
  if (auto* t3 = ops::Control(Named(u"DBText3"))) {
    t3->SetWidth(tw);
    t3->SetLeft(w - tw - 15);
  }
}

}  // namespace dovra
