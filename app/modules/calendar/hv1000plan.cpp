/*
 * Drives the calendar page, which is rebuilt from the layout letter and the date in State. A
 * change of either goes through pc_planChange, which first has the counts computed, then sizes the
 * grid with proc_plan_layout and lets proc_plan_year, proc_plan_month or proc_plan_week write the
 * texts and select the date's cell. The day layout branches off: FillDayPage fills a database
 * table for gr_plan_DPage and gives gr_plan_data one caption row per entry. The counts come first
 * because State, which holds them, is then handed to the cell builders.
 */
#include <algorithm>
#include <cstdint>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanFormData.h"
#include "app/modules/calendar/PlanPeriods.h"
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv9600.h"
#include "app/shell/GridFitting.h"
#include "app/shell/ModuleList.h"
#include "app/shell/TextFitting.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// The position of a letter is the chooser's item index: 0 is the year, 1 the month, 2 the week and
// 3 the day.
constexpr const char16_t* kLayouts = u"YMWD";

std::u16string Number(int64_t n) {
  return platform::Utf8ToUtf16(std::to_string(n));
}

int Year(platform::TDateTime v) {
  int y, m, d;
  platform::DecodeDate(v, y, m, d);
  return y;
}

// The settings row of the user database.
dve::TDVETable* Master() {
  // Null when the data module does not exist. The callers also check that the table is open and
  // has a row before they touch a field.
  return dm9000 ? dm9000->tbhv_syst_master : nullptr;
}

}  // namespace

std::u16string TPlanPanel::Caption(std::u16string_view name) {
  return ops::Caption(Named(name));
}
void TPlanPanel::SetCaption(std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(Named(name), text);
}
void TPlanPanel::SetEnabled(std::u16string_view name, bool on) {
  ops::SetEnabled(Named(name), on);
}

TPlanNames TPlanPanel::Names() {
  TPlanNames n;
  for (int i = 0; i < 12; ++i) n.Months[i] = FWindow.vga_months[i];
  // Monday first: 5 January 2026 was a Monday.
  for (int k = 0; k < 7; ++k) n.Weekdays[k] = FWindow.proc_global_daycaption(platform::EncodeDate(2026, 1, 5 + k));
  return n;
}

// A closed table counts as empty and is not opened for the question. The export command is enabled
// by the answer.
bool TPlanPanel::PlanHasRows() {
  dve::TDVETable& hist = *FData.tbhv_plan_hist;
  return hist.Active() && !hist.IsEmpty();
}

// ---- Opening ----

void TPlanPanel::lb_view_planClick(TObject*) {
  // The arrows are glyphs, not texts: set after the language's walk.
  for (const auto& [name, glyph] :
       {std::pair{u"bt_plan_data_left", u"<"}, std::pair{u"bt_plan_data_right", u">"},
        std::pair{u"bt_nav_leftmax_plan", u"|<"}, std::pair{u"bt_nav_leftone_plan", u"<"},
        std::pair{u"bt_nav_rightone_plan", u">"}, std::pair{u"bt_nav_rightmax_plan", u">|"}})
    SetCaption(name, glyph);
  ops::SetVisible(Named(u"pn_plan"), true);
  // Set before the rebuild at the end, which puts this caption at the front of the page title.
  lb_plan_maincaption->SetCaption(Caption(u"lb_view_plan"));
  lb_plan_subcaption->SetCaption(Caption(u"lb_loaddata"));
  // Read again at its next use (the record view's locate), not here.
  FData.quhv_plan_hist_view->Close();
  // The page opens on today's year, whatever layout the settings row remembers.
  cx_plan_data_layout->SetItemIndex(0);
  State.vgs_plan_layout = u"Y";
  const platform::TDateTime now = FWindow.vgd_today;
  int y, m, d;
  platform::DecodeDate(now, y, m, d);
  SetCaption(u"bt_plan_today", Caption(u"lb_plan_today") + u" (" + FWindow.proc_global_datecaption(now) + u")");
  SetCaption(u"bts_plan_set_today_tile", Number(d));
  SetCaption(u"lb_plan_today_top", PlanShortName(FWindow.proc_global_daycaption(now)));
  // The decoded month runs from 1 and vga_months from 0, so January is entry 0.
  SetCaption(u"lb_plan_today_bottom", PlanShortName(FWindow.vga_months[m - 1]));
  pn_plan->SetVisible(true);
  State.vgd_plan_date = FWindow.vgd_today;
  SetCaption(u"pn_bott_view", Caption(u"lb_view_plan"));
  // Left on the day page, the calendar comes back on the year's grid, not
  // under the day list it showed: the head and the content agree.
  ShowPeriodGrid();
  pc_planChange(nullptr);
}

void TPlanPanel::proc_plan_Open_Queries(TObject*) {
  const TBusyState busy(FWindow);
  auto& items = cx_plan_data_layout->Items();
  // Emptied first, so that a second call does not list the views twice.
  items.Clear();
  dve::TDVETable& layouts = *FData.tbhv_plan_data_query;
  if (!layouts.Active()) layouts.Open();
  // The calendar's views are its layouts of type "0".
  for (const int32_t tag :
       LayoutNumbers(layouts, {.Number = u"hv_plan_query_numb", .Type = u"hv_plan_query_type"}, INT32_MAX, u"0"))
    items.Add(FWindow.proc_search_one_multi_text(u"cx_plan_data_layout", 1000, tag, &FWindow, cx_plan_data_layout));
  int32_t index = 0;
  if (dve::TDVETable* master = Master(); master && master->Active() && !master->IsEmpty())
    index = master->FieldByName(u"hv_syst_master_last_order_plan")->AsInteger();
  // A stored index outside the list falls back to the first view: with four items, both -1 and 4
  // give 0.
  cx_plan_data_layout->SetItemIndex(index >= 0 && index < items.Count() ? index : 0);
  State.vgs_plan_layout = u"Y";
  // proc_plan_week takes its word for "week" from this form, so the form gets its texts here if it
  // exists.
  if (auto* chooser = dynamic_cast<vcl::TForm*>(FWindow.FindComponent(u"fm8600")))
    FWindow.proc_search_all_multi_text(8600, 0, chooser);
}

// layoutIndex must lie between 0 and 3, as it picks the letter directly: 2 gives "W". Date and
// letter are set before the handler is called, because the rebuild reads both from State.
void TPlanPanel::ShowDate(platform::TDateTime date, int32_t layoutIndex) {
  State.vgd_plan_date = date;
  cx_plan_data_layout->SetItemIndex(layoutIndex);
  State.vgs_plan_layout = std::u16string(1, kLayouts[layoutIndex]);
  cx_plan_data_layoutChange(nullptr);
}

void TPlanPanel::ShowPeriodGrid() {
  gr_plan_DPage->SetVisible(false);
  pn_plan_line_above_grid->SetHeight(3);
  // Only the day page fills its table: an open empty one stays as it is.
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  // A closed table may still hold the rows of an earlier day, so it is cleared too.
  if (!page.Active() || !page.IsEmpty()) {
    FData.quhv_plan_Dpage_delete->Close();
    FData.quhv_plan_Dpage_delete->SetSQLText(u"delete from hv_plan_DPage");
    FData.quhv_plan_Dpage_delete->ExecSQL();
    // The delete went past the table object, so an open table has to read again to lose the rows.
    if (page.Active()) page.Refresh();
  }
  gr_plan_data->BringToFront();
  gr_plan_data->SetVisible(true);
}

void TPlanPanel::cx_plan_data_layoutChange(TObject*) {
  // While the window changes pages nothing is stored or rebuilt. A call from ShowDate has already
  // put its date and letter in State by then.
  if (FWindow.vgb_page_changing) return;
  FWindow.show_metro_hint(u"busy", Caption(u"lb_loaddata"));
  // No selection (-1) counts as the year, which keeps the index within the four letters of
  // kLayouts.
  const int32_t index = std::clamp(cx_plan_data_layout->ItemIndex(), 0, 3);
  // A step in the same layout stores nothing new: no write, no commit.
  if (dve::TDVETable* master = Master(); master && master->Active() && !master->IsEmpty() &&
                                         master->FieldByName(u"hv_syst_master_last_order_plan")->AsInteger() != index) {
    master->Edit();
    master->FieldByName(u"hv_syst_master_last_order_plan")->SetAsInteger(index);
    master->Post();
  }
  State.vgs_plan_layout = std::u16string(1, kLayouts[index]);
  gr_plan_DPage->SetVisible(false);
  if (index <= 2) {
    ShowPeriodGrid();
  } else {
    pn_plan_line_above_grid->SetHeight(5);
    // proc_plan_layout, which shows and hides these buttons for the periods, is not run for the
    // day layout, so they are made visible here.
    for (const char16_t* name :
         {u"bt_nav_leftmax_plan", u"bt_nav_leftone_plan", u"bt_nav_rightone_plan", u"bt_nav_rightmax_plan"}) {
      SetEnabled(name, false);
      ops::SetVisible(Named(name), true);
    }
    if (auto* b = ops::Control(Named(u"bt_nav_leftone_plan"))) b->SetLeft(28);
    if (auto* b = ops::Control(Named(u"bt_nav_rightone_plan"))) b->SetLeft(52);
  }
  lb_check_move->SetCaption(u"");
  pc_planChange(nullptr);
  FWindow.show_metro_hint(u"", u"");
  // Stored after the rebuild on purpose: during it, proc_plan_week still finds the index of the
  // layout shown before and hands it to PlanWeekDate. Moved up, the week would see its own index
  // instead.
  State.vgi_plan_layout_index = index;
  if (index <= 2) gr_plan_data->Repaint();
}

// ---- Rebuilding ----

void TPlanPanel::pc_planChange(TObject*) {
  FDrilledFromYear = false;  // a rebuild lays out its own selection
  FWindow.proc_status(1, u"R");
  lb_plan_mousedown_col->SetCaption(u"0");
  lb_plan_mousedown_row->SetCaption(u"0");
  lb_check_move->SetCaption(u"");
  State.vgi_plan_hover_cell = 0;
  // Cut down to one cell, the grid carries no selection of the old layout into the new one, which
  // may have fewer columns or rows.
  gr_plan_data->SetColCount(1);
  gr_plan_data->SetRowCount(1);
  gr_plan_data->SelectCell(0, 0);
  // Command states of the period layouts.
  for (const char16_t* name : {u"bts_plan_data_recmod", u"bts_plan_data_recdel", u"bts_plan_data_reccopy"})
    SetEnabled(name, false);
  SetEnabled(u"bts_plan_data_recnew", true);
  SetEnabled(u"bts_plan_data_recview", true);
  // No report chooser stands behind Report yet.
  SetEnabled(u"bts_plan_data_report", false);
  SetEnabled(u"bts_plan_data_export", PlanHasRows());
  const std::u16string head = Caption(u"lb_view_plan") + u" - " + cx_plan_data_layout->Text();
  pn_plan_head->SetCaption(head);
  // Has to precede the branches: for a period it leaves the counts in State for the cell builders,
  // and for the day it sets the row count that is tested below for entries.
  proc_plan_data_exec_query(nullptr);
  const std::u16string& layout = State.vgs_plan_layout;
  // A copy. proc_plan_year writes a date back to State, so the heads of the period layouts read
  // State again after the cells are built.
  const platform::TDateTime date = State.vgd_plan_date;
  if (layout != u"D") {
    pn_grid_plan_top->SetVisible(layout != u"Y");
    pn_grid_plan_bottom->SetVisible(false);
    pn_grid_plan_bottom->SetHeight(0);
    const std::u16string type = layout + u"1";
    proc_plan_layout(type);
    // Run twice because the geometry is measured from the grid's client area, and the columns and
    // rows of the first pass can change that area when scroll bars come or go. The second pass
    // measures the settled grid.
    proc_plan_layout(type);
    if (layout == u"Y") {
      proc_plan_year(date);
      pn_plan_head->SetCaption(head + u" " + Number(Year(State.vgd_plan_date)));
    } else if (layout == u"M") {
      State.vgs_plan_last_grid = u"M";
      proc_plan_month(date);
      pn_plan_head->SetCaption(head + u" " + FWindow.proc_global_monthyearcaption(State.vgd_plan_date));
    } else {
      State.vgs_plan_last_grid = u"W";
      proc_plan_week(date);
      int isoYear, week, dow;
      platform::DecodeDateWeek(State.vgd_plan_date, isoYear, week, dow);
      // The week's own year: 29 December 2014 opens week 1 of 2015.
      pn_plan_head->SetCaption(head + u" " + Number(week) + u" " + Caption(u"lb_plan_ofyear") + u" " + Number(isoYear));
    }
    SetCaption(u"lb_plan_today_top", Caption(u"lb_plan_today_top"));
    SetEnabled(u"bts_plan_set_today_tile", true);
  } else {
    // FillDayPage makes one row more than there are entries: three entries give 4 rows, an empty
    // day gives 1.
    const bool entries = gr_plan_data->RowCount() > 1;
    SetEnabled(u"bts_plan_data_recmod", entries);
    SetEnabled(u"bts_plan_data_recdel", entries);
    SetEnabled(u"bts_plan_data_recview", entries);
    // Then by the selected row's module.
    if (entries) RecordTiles();
    SetEnabled(u"bts_plan_set_today_tile", false);
    pn_plan_head->SetCaption(head + u" " + FWindow.proc_global_daycaption(date) + u" " +
                             FWindow.proc_global_datecaption(date));
  }
  // Called by hand once the grid is filled and its cell selected, so that the click handler works
  // on the new content.
  gr_plan_dataClick(nullptr);
  // The two labels, set to 0 at the start, now take the cell that the rebuild left selected.
  lb_plan_mousedown_col->SetCaption(Number(gr_plan_data->Col()));
  lb_plan_mousedown_row->SetCaption(Number(gr_plan_data->Row()));
  FWindow.proc_status(0, u"G");
}

void TPlanPanel::proc_plan_data_exec_query(TObject*) {
  const std::u16string& layout = State.vgs_plan_layout;
  const platform::TDateTime date = State.vgd_plan_date;
  if (layout == u"Y") {
    PlanYearCounts(FData, date, State);
  } else if (layout == u"M") {
    PlanMonthCounts(FData, date, State);
  } else if (layout == u"W") {
    PlanWeekCounts(FData, date, State);
  } else {
    // Any letter other than Y, M and W lands on the day page.
    FillDayPage();
  }
  FWindow.proc_status(0, u"G");
  // This hook and the next are optional; one that is not set is skipped.
  if (FWindow.tm_planTimer) FWindow.tm_planTimer(&FWindow);
  if (FWindow.background_export_details) FWindow.background_export_details(u"plan", u"", u"yes");
}

// Works in two transactions: the first fills the table and yields the captions, the second writes
// each row's position and fits its texts, which needs the final row count. The table's controls
// stay disabled across both. Each way out enables them once: the empty day at once, the filled day
// after the fitting, and an error through the guard around the step that failed.
void TPlanPanel::FillDayPage() {
  gr_plan_DPage->SetWidth(pn_plan_data_grid->Width());
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  page.DisableControls();
  std::vector<std::u16string> captions;
  {
    platform::TOnFailure enable([&] { page.EnableControls(); });
    // One commit for the page's rows, not one a row.
    PlanInTransaction(
        FData, [&] { captions = PlanFillDayPage(FData, FWindow, State.vgd_plan_date, FWindow.vgd_today, State); });
  }
  gr_plan_data->SetColCount(1);
  gr_plan_data->SetRowCount(static_cast<int32_t>(captions.size()) + 1);
  gr_plan_data->SetColWidths(0, gr_plan_data->Width());
  // Row 0 gets no height, so that entry k stands in row k, as in State's vga_plan_dpage_rows,
  // where entry 0 holds the column names.
  gr_plan_data->SetRowHeights(0, 0);
  for (size_t k = 0; k < captions.size(); ++k) {
    gr_plan_data->SetCells(0, static_cast<int32_t>(k + 1), captions[k]);
    gr_plan_data->SetRowHeights(static_cast<int32_t>(k + 1), 49);
  }
  if (captions.empty()) {
    page.EnableControls();
    gr_plan_DPage->SetVisible(false);
    pn_grid_plan_top->SetVisible(false);
    // On an empty day the bottom panel takes the whole height of the grid's panel and carries the
    // text for no entries.
    pn_grid_plan_bottom->SetHeight(pn_plan_data_grid->Height());
    pn_grid_plan_bottom->SetVisible(true);
    pn_grid_plan_bottom_line->SetVisible(true);
    pn_grid_plan_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    SetEnabled(u"bts_plan_data_recview", false);
  } else {
    pn_grid_plan_bottom->SetVisible(false);
    pn_grid_plan_bottom->SetHeight(0);
    pn_grid_plan_bottom_text->SetCaption(u"");
    // Read before the walk over the rows, as the second number of each position, such as "2/5".
    const int32_t count = page.RecordCount();
    // The first two texts fitted beside the position, as the panels draw
    // them (the grid's font, a margin of 20).
    vcl::TBitmap measure;
    measure.Canvas().Font.Assign(gr_plan_DPage->Font());
    {
      platform::TOnFailure enable([&] { page.EnableControls(); });
      PlanInTransaction(FData, [&] { FitDayPageTexts(measure, count); });
    }
    gr_plan_DPage->Font().SetName(FWindow.vgs_fontname);
    page.EnableControls();
    gr_plan_DPage->BringToFront();
    // The fitting left the table behind its last row, so it goes back to the first before the grid
    // is shown.
    page.First();
    ControlGrids_Check(FWindow, *gr_plan_DPage);
    gr_plan_DPage->SetVisible(true);
    ControlGrids_Check(FWindow, *gr_plan_DPage);
  }
  // Runs for an empty day as well, so the tiles do not keep the numbers of the day before.
  DayPageCounts();
}

// Edits and posts each row, so it expects the caller to have disabled the controls and opened the
// transaction. The table ends up at its end.
void TPlanPanel::FitDayPageTexts(vcl::TBitmap& measure, int32_t count) {
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  for (page.First(); !page.Eof(); page.Next()) {
    page.Edit();
    const std::u16string text3 = Number(page.RecNo()) + u"/" + Number(count);
    page.FieldByName(u"hv_plan_DPage_text3")->SetAsString(text3);
    // Measured for each row, since "10/12" is wider than "9/12". With a grid of 800, a scroll bar
    // of 17 and a position of 30, the room is 800 - 175 - 17 - 30 = 578.
    const int32_t room = gr_plan_DPage->Width() - 175 - vcl::SystemScrollBarWidth() - measure.Canvas().TextWidth(text3);
    for (const char16_t* field : {u"hv_plan_DPage_text1", u"hv_plan_DPage_text2"}) {
      const std::u16string text = page.FieldByName(field)->AsString();
      // A text that fits stays as it was stored; a wider one is replaced in the table by its
      // fitted form.
      if (measure.Canvas().TextWidth(text) > room)
        page.FieldByName(field)->SetAsString(Align_Text(text, gr_plan_DPage->Font(), 0, room, 20));
    }
    page.Post();
  }
}

void TPlanPanel::DayPageCounts() {
  // In the order of the counts: anniversaries, documents, to-dos, appointments. A tile moved here
  // would show another category's number.
  static constexpr const char16_t* kTiles[] = {u"bt_plan_tile_peop", u"bt_plan_tile_docs", u"bt_plan_tile_todo",
                                               u"bt_plan_tile_plan"};
  int32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    SetCaption(kTiles[i], Number(State.vga_plan_day_counts[i]));
    total += State.vga_plan_day_counts[i];
  }
  SetCaption(u"bt_plan_tile_all", Number(total));
  lb_apps_recs_total->SetCaption(Number(total));
  lb_apps_recs_total->SetVisible(total >= 1);
  // Zero is worded like the plural here, "0 " and the word for more, while PlanSummary has a text
  // of its own for no entry.
  lb_plan_subcaption->SetCaption(total == 1 ? Caption(u"lb_plan_entry_one")
                                            : Number(total) + u" " + Caption(u"lb_plan_entry_more"));
}

void TPlanPanel::proc_plan_layout(const std::u16string& vgs_type) {
  // The day layout has no period geometry; FillDayPage sizes its rows itself.
  if (vgs_type == u"D1") return;
  for (const char16_t* name : {u"bt_nav_leftone_plan", u"bt_nav_rightone_plan"}) ops::SetVisible(Named(name), true);
  for (const char16_t* name : {u"bt_nav_leftmax_plan", u"bt_nav_rightmax_plan", u"bts_plan_next", u"bts_plan_prior",
                               u"bts_plan_first", u"bts_plan_last"})
    ops::SetVisible(Named(name), false);
  const TPlanGeometry g = PlanLayoutGeometry(vgs_type, gr_plan_data->ClientWidth(), gr_plan_data->ClientHeight());
  // The counts come before the sizes, because a width or height can be set only for a column or
  // row that exists.
  gr_plan_data->SetColCount(static_cast<int32_t>(g.ColWidths.size()));
  gr_plan_data->SetRowCount(static_cast<int32_t>(g.RowHeights.size()));
  for (size_t c = 0; c < g.ColWidths.size(); ++c) gr_plan_data->SetColWidths(static_cast<int32_t>(c), g.ColWidths[c]);
  for (size_t r = 0; r < g.RowHeights.size(); ++r)
    gr_plan_data->SetRowHeights(static_cast<int32_t>(r), g.RowHeights[r]);
  // The header grid takes the same widths, so that its headings stand above their columns. The
  // year fills no headings.
  if (vgs_type != u"Y1") {
    gr_plan_data_headers->SetColCount(static_cast<int32_t>(g.ColWidths.size()));
    for (size_t c = 0; c < g.ColWidths.size(); ++c)
      gr_plan_data_headers->SetColWidths(static_cast<int32_t>(c), g.ColWidths[c]);
  }
  pn_plan_data_grid_left_line_bottom->SetHeight(g.SpareHeight);
  // Stays false without an open settings row, and the right-hand line then gets the spare width.
  bool alphaRight = false;
  if (dve::TDVETable* master = Master(); master && master->Active() && !master->IsEmpty())
    alphaRight = master->FieldByName(u"hv_syst_master_alpha_rightyn")->AsBoolean();
  pn_plan_top_line_right->SetWidth(alphaRight ? 0 : g.SpareWidth);
}

void TPlanPanel::ApplyTexts(const TPlanTexts& texts) {
  FTexts = texts;
  // The outer index is the column, so texts[2][1] goes to the third column, second row. The grid
  // must already have these columns and rows, which proc_plan_layout provides.
  for (size_t c = 0; c < texts.size(); ++c)
    for (size_t r = 0; r < texts[c].size(); ++r)
      gr_plan_data->SetCells(static_cast<int32_t>(c), static_cast<int32_t>(r), texts[c][r]);
}

void TPlanPanel::Select(const TPlanCell& cell) {
  if (State.vgs_plan_layout == u"Y") {
    gr_plan_data->SelectCell(0, 1);
  } else {
    gr_plan_data->SelectCell(0, 1);
  }
  // A negative column stands for no cell: the selection then stays at column 0, row 1.
  if (cell.Col >= 0) gr_plan_data->SelectCell(cell.Col, cell.Row);
}

void TPlanPanel::proc_plan_year(platform::TDateTime vpd_date) {
  platform::TDateTime date = vpd_date;
  // date is a variable of its own and goes back to State below, so a change PlanYearCells makes to
  // it reaches the captions, the title and the selected cell too.
  const TPlanTexts texts = PlanYearCells(
      date, FWindow.vgd_today, State, [&](platform::TDateTime v) { return FWindow.proc_global_monthyearcaption(v); });
  State.vgd_plan_date = date;
  State.vgd_plan_shown = date;
  pn_plan_data_show->SetCaption(FWindow.proc_global_monthyearcaption(date));
  lb_imt_apps_page_title->SetCaption(lb_plan_maincaption->Caption() + u" - " + Number(Year(date)));
  ApplyTexts(texts);
  // The cell is looked up by the month's key, not computed from a position, so the selection
  // follows wherever the layout put that month.
  Select(PlanCellOfKey(State, u"Y", PlanYearMonthText(date)));
}

void TPlanPanel::proc_plan_month(platform::TDateTime vpd_date) {
  State.vgd_plan_shown = vpd_date;
  pn_plan_data_show->SetCaption(FWindow.proc_global_datecaption(vpd_date));
  int y, m, d;
  platform::DecodeDate(vpd_date, y, m, d);
  lb_imt_apps_page_title->SetCaption(lb_plan_maincaption->Caption() + u" - " + FWindow.vga_months[m - 1] + u" " +
                                     Number(y));
  const TPlanTexts texts = PlanMonthCells(vpd_date, Names(), State);
  ApplyTexts(texts);
  // Row 0 of the texts holds the headings. The month has eight columns, one more than the
  // weekdays, and the loop relies on PlanMonthCells returning them.
  for (int c = 0; c < 8; ++c) gr_plan_data_headers->SetCells(c, 0, texts[c][0]);
  Select(PlanCellOfKey(State, u"M", PlanDayText(vpd_date)));
}

void TPlanPanel::proc_plan_week(platform::TDateTime vpd_date) {
  // Settles the date in State before anything is drawn from it. After a change of layout the index
  // passed here is still that of the layout left, as cx_plan_data_layoutChange stores the new one
  // last.
  PlanWeekDate(State.vgd_plan_date, FWindow.vgd_today, State.vgi_plan_layout_index);
  (void)vpd_date;
  const platform::TDateTime date = State.vgd_plan_date;
  State.vgd_plan_shown = date;
  pn_plan_data_show->SetCaption(FWindow.proc_global_datecaption(date));
  // The word for "week" from the report chooser's carrier, without ":".
  TComponent* chooser = FWindow.FindComponent(u"fm8600");
  // Without the form the word is empty and the title goes on with the week's number alone.
  std::u16string word = chooser ? ops::Caption(chooser->FindComponent(u"lb_semaine")) : u"";
  // The colon goes first, so that a blank in front of it is then at the end and trimmed: "Week :"
  // becomes "Week".
  word.erase(std::remove(word.begin(), word.end(), u':'), word.end());
  while (!word.empty() && word.back() == u' ') word.pop_back();
  while (!word.empty() && word.front() == u' ') word.erase(word.begin());
  lb_imt_apps_page_title->SetCaption(lb_plan_maincaption->Caption() + u" - " + word + u" " +
                                     Number(platform::WeekOfTheYear(date)));
  const TPlanTexts texts = PlanWeekCells(date, Names(), State);
  ApplyTexts(texts);
  // Seven columns here, one a day, against the month's eight.
  for (int c = 0; c < 7; ++c) gr_plan_data_headers->SetCells(c, 0, texts[c][0]);
  Select(PlanCellOfKey(State, u"W", PlanDayText(date)));
}

}  // namespace dovra
