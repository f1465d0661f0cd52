// The calendar panel pn_plan of the main window: its components, made on
// fm1000 under their design names, the layouts of the year, month, week
// and day page over the period data, the grid's painting, the selection's
// summary, the drill-down and the moves through periods and the day page.
//
// Files: hv1000plan_design.cpp (the components), hv1000plan.cpp (opening,
// layouts, rebuild, period data), hv1000plan_select.cpp (painting,
// selection, drill-down, navigation), hv1000plan_commands.cpp (the record
// commands).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/modules/calendar/PlanDetours.h"
#include "app/modules/calendar/PlanLayout.h"
#include "app/modules/calendar/PlanState.h"
#include "app/modules/calendar/hv9600.h"
#include "app/shell/ModulePanel.h"
#include "app/system/MainWindowServices.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/vcl/Grids.h"

namespace dovra {

namespace vcl = platform::vcl;

// The calendar grid: a string grid without lines of its own (the cells
// draw their boxes).
class TPlanGrid : public vcl::TStringGrid {
 public:
  explicit TPlanGrid(TComponent* owner) : TStringGrid(owner) { SetGridLines(false, false); }
  // The cell's rectangle by the widths and heights alone (the grid has no
  // lines and no scrolled cells).
  platform::TRect CellBounds(int32_t col, int32_t row) const;
};

class TPlanPanel : public IModulePanel {
 public:
  // Makes pn_plan in parent with its components owned by the window.
  TPlanPanel(TMainWindowServices& fm1000, vcl::TWinControl& parent, Tdm9600& dm);
  TPlanPanel(const TPlanPanel&) = delete;
  TPlanPanel& operator=(const TPlanPanel&) = delete;
  ~TPlanPanel() override;

  // ---- The frame's passes (hv1000plan_install.cpp) ----
  // The calendar step of the window's re-layout: the grids' fonts by the
  // window's size, the bar's controls, the page rebuilt unless closing.
  void Relayout(int32_t W, int32_t H) override;
  // The grid and the day page drawn anew, the hover forgotten.
  void MainActivated() override;
  void ThemeChanged() override;
  // The day page's row moves by one for a wheel turn.
  void WheelGrids(bool towardsUser) override;
  // The window's arrow keys on the year, month and week: the selection
  // moves one cell, wrapping at the row's ends, and is taken as a click is
  // (the date, its caption and the summary follow it); Up and Down stop at
  // the layout's first and last rows.
  bool KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  // The calendar tile: the calendar view opens on today's year; the panel
  // sets the apps page's title itself.
  std::u16string Open(const std::u16string& tile) override;

  TPlanState State;

  // ---- Opening, layouts, rebuild ----
  void lb_view_planClick(TObject* sender);
  void proc_plan_Open_Queries(TObject* sender);
  void cx_plan_data_layoutChange(TObject* sender);
  // The year, month or week grid in front, the day page hidden and empty.
  void ShowPeriodGrid();
  void pc_planChange(TObject* sender);
  void proc_plan_data_exec_query(TObject* sender);
  void proc_plan_layout(const std::u16string& vgs_type);
  void proc_plan_year(platform::TDateTime vpd_date);
  void proc_plan_month(platform::TDateTime vpd_date);
  void proc_plan_week(platform::TDateTime vpd_date);
  // Shows the date in the layout (index 0 to 3), as every caller does.
  void ShowDate(platform::TDateTime date, int32_t layoutIndex);

  // ---- Painting, selection, drill-down, navigation ----
  void gr_plan_dataDrawCell(TObject* sender, int32_t col, int32_t row, platform::TRect rect, vcl::TGridDrawState state);
  void gr_plan_data_headersDrawCell(TObject* sender, int32_t col, int32_t row, platform::TRect rect,
                                    vcl::TGridDrawState state);
  void gr_plan_dataSelectCell(TObject* sender, int32_t col, int32_t row, bool& canSelect);
  void gr_plan_dataClick(TObject* sender);
  void gr_plan_dataDblClick(TObject* sender);
  void bt_plan_data_rightClick(TObject* sender);
  void bt_plan_data_leftClick(TObject* sender);
  void bt_plan_todayClick(TObject* sender);
  void bts_plan_firstClick(TObject* sender);
  void bts_plan_priorClick(TObject* sender);
  void bts_plan_nextClick(TObject* sender);
  void bts_plan_lastClick(TObject* sender);
  void tbhv_plan_DpageAfterScroll(TObject* sender);
  void gr_plan_DPagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index);

  // ---- Pointer feedback (hv1000plan_pointer.cpp) ----
  // The hover and the press repaint only the cells concerned, drawn at
  // once by direct calls of the cell painter under the state word.
  void gr_plan_dataMouseDown(TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void gr_plan_dataMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_plan_dataMouseUp(TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void gr_plan_dataMouseEnter(TObject* sender);
  // The hovered cell drawn back, the hover forgotten, the word cleared.
  void gr_plan_dataMouseLeave(TObject* sender);
  void gr_plan_DPageMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_plan_DPageMouseLeave(TObject* sender);
  void gr_plan_DPageClick(TObject* sender);
  void gr_plan_DPageDblClick(TObject* sender);
  // Each call of the cell painter: the cell, the state word and whether it
  // was a direct call outside a paint (for tests; unset records nothing).
  std::function<void(int32_t col, int32_t row, const std::u16string& word, bool direct)> OnCellPainted;

  // ---- Detours into other modules (hv1000plan_install.cpp) ----
  // The modules' targets by category; without one (or without its
  // command) a row's tile stays off and its double click does nothing.
  TPlanTargets Targets;
  enum class TPlanCommand { View, Modify, Delete, Copy };
  // Leaves the calendar for the entry's module, runs the command on the
  // linked record there (none when the list lacks it) and comes back to the
  // day page on the same date and entry; a slider that does not arrive
  // within DetourWaitMs ends the trip on the saved date.
  void ModuleDetour(const TPlanDpageRow& entry, TPlanCommand kind);
  // Whether the slider shows the start screen (atStart) or a module page;
  // unset: by the window's slider page.
  std::function<bool(bool atStart)> SliderArrived;
  uint32_t DetourWaitMs = kPlanDetourWaitMs;
  // The day page of the calendar row's date on that row, then the command
  // (skipped when the row is not listed there). The date is the row's due
  // day (an anniversary in the year of today), or its original day.
  enum class TPlanEntryDay { Due, Original };
  void OpenHistEntry(int32_t histId, const std::function<void()>& command, TPlanEntryDay page = TPlanEntryDay::Due);

  // ---- Record commands ----
  void lb_plan_data_recnewClick(TObject* sender);
  void lb_plan_data_recmodClick(TObject* sender);
  void lb_plan_data_recdelClick(TObject* sender);
  void bts_plan_data_reccopyClick(TObject* sender);
  void lb_plan_data_detailviewClick(TObject* sender);
  void lb_plan_data_exportClick(TObject* sender);
  // The panel shown, on its one page (while the slider moves too).
  void mm_plan_deta_show_pageClick(TObject* sender);
  // The mode of the next appointment form: "plannew", "plancopy" (the
  // main window's).
  std::u16string& vgs_action;

  // The components (owned by the window).
  vcl::TPanel* pn_plan = nullptr;
  vcl::TPanel* pn_plan_head = nullptr;
  vcl::TPanel* pn_plan_data_show = nullptr;
  vcl::TPanel* pn_plan_data_grid = nullptr;
  vcl::TPanel* pn_plan_line_above_grid = nullptr;
  vcl::TPanel* pn_grid_plan_top = nullptr;
  vcl::TPanel* pn_grid_plan_bottom = nullptr;
  vcl::TPanel* pn_grid_plan_bottom_line = nullptr;
  vcl::TPanel* pn_grid_plan_bottom_text = nullptr;
  vcl::TPanel* pn_plan_data_grid_left_line_bottom = nullptr;
  vcl::TPanel* pn_plan_top_line_right = nullptr;
  vcl::TPanel* pn_nav_plan = nullptr;
  vcl::TComboBox* cx_plan_data_layout = nullptr;
  TPlanGrid* gr_plan_data = nullptr;
  TPlanGrid* gr_plan_data_headers = nullptr;
  vcl::TDBCtrlGrid* gr_plan_DPage = nullptr;
  platform::TDataSource* ds_Plan_DPage = nullptr;
  vcl::TLabel* lb_plan_maincaption = nullptr;
  vcl::TLabel* lb_plan_subcaption = nullptr;
  vcl::TLabel* lb_imt_apps_page_title = nullptr;
  vcl::TLabel* lb_apps_recs_total = nullptr;
  vcl::TLabel* lb_check_move = nullptr;
  vcl::TLabel* lb_plan_mousedown_col = nullptr;
  vcl::TLabel* lb_plan_mousedown_row = nullptr;

 private:
  // The form of that name shown modally when it exists and is hidden,
  // placed first (placed runs after the placing); its result, -1 when not
  // shown.
  int32_t ShowPlanForm(std::u16string_view name, const std::function<void()>& placed = {});
  // The day page's current entry, nullptr outside the day page or on an
  // empty day.
  const TPlanDpageRow* CurrentEntry();
  // The day page on its first row, then on the row of the entry if it is
  // still listed.
  void Reselect(const std::u16string& histId);
  void AfterRecordForm(const std::u16string& layout, const std::u16string& histId);
  void AppointmentCommand(const char16_t* formName, const char16_t* action);
  void MakeComponents(vcl::TWinControl& parent);
  int32_t HoverBase() const;
  const TPlanTarget* TargetOf(const TPlanDpageRow& entry) const;
  // The slide to the start screen (tile empty) or into a module, waited
  // for; false at the limit.
  bool SlideTo(const std::u16string& tile);
  // The record tiles by the day page's current row.
  void RecordTiles();
  int32_t PointerRow(int32_t row) const;
  // The cell painted now under the word (the draw state empty).
  void PaintCellNow(int32_t col, int32_t row, const std::u16string& word);
  // The day page's panel under the pointer (1 to 9), -1 none, -2 below
  // the last row.
  int32_t HoveredPanel() const;
  TComponent* Named(std::u16string_view name) { return FWindow.Named(name); }
  std::u16string Caption(std::u16string_view name);
  void SetCaption(std::u16string_view name, const std::u16string& text);
  void SetEnabled(std::u16string_view name, bool on);
  TPlanNames Names();
  void ApplyTexts(const TPlanTexts& texts);
  void Select(const TPlanCell& cell);
  void WriteSummary(const std::array<int32_t, 4>& counts);
  void FillDayPage();
  // Each row's position "k/n" and its first two texts fitted beside it.
  void FitDayPageTexts(vcl::TBitmap& measure, int32_t count);
  void DayPageCounts();
  bool PlanHasRows();

  TMainWindowServices& FWindow;
  Tdm9600& FData;
  // The cell texts of the shown layout, [column][row].
  TPlanTexts FTexts;
  // The day page's current row as its cursor last moved (the panels'
  // painting moves the dataset over each panel's row).
  int32_t FCurrentRow = 0;
  bool FDirectPaint = false;
  // The year's double click drilled down: the press and release that end
  // it land on the month laid out under the pointer and select nothing.
  bool FDrilledFromYear = false;
};

// Makes the calendar panel on the main window's apps page (its own client
// when it has none), registers it with the frame under "pn_plan" when the
// window is the frame, fills the base's calendar slots and the detour
// registry's "plan" and "plan_hist" entries; the panel lives as long as
// the window.
TPlanPanel& InstallPlanPanel(TMainWindowServices& fm1000, Tdm9600& dm);

}  // namespace dovra
