/*
 * Puts the calendar panel on the main window and connects it with the other modules.
 * InstallPlanPanel creates the panel, hands its handlers to the window and registers two detours,
 * through which alerts and search hits reach OpenHistEntry. In the other direction ModuleDetour
 * leaves the calendar over the page slider, runs one command on the linked record and comes back
 * to the date it saved. Both ways end in ShowDate, which rebuilds the page, followed by Reselect,
 * which needs the rebuilt rows to find the entry.
 */
#include <cmath>

#include "app/modules/calendar/PlanAlarm.h"
#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/hv1000plan.h"
#include "app/overview/Alerts.h"
#include "app/overview/Detours.h"
#include "app/shell/StatusLine.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"

namespace dovra {

namespace {

// The panel's life on the window: made with the panel, it takes the panel
// along when the window goes.
class TPlanPanelHolder : public platform::TComponent {
 public:
  explicit TPlanPanelHolder(TMainWindowServices& window) : platform::TComponent(&window) {
    SetName(u"dovra_plan_panel");
  }
  // The body runs before the member Panel is destroyed, so the frame is still given a living
  // pointer to take off its list. With an owner that is no Tfm1000 the cast gives null and there
  // is nothing to unregister.
  ~TPlanPanelHolder() override {
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
  }
  const char* ClassName() const override { return "TPlanPanelHolder"; }
  std::unique_ptr<TPlanPanel> Panel;
};

}  // namespace

// ---- The frame's passes ----

void TPlanPanel::Relayout(int32_t W, int32_t H) {
  // Either measure alone makes the window small: 1189 x 700 gets font size 7 and a strip of 14,
  // while 1190 x 670 gets 8 and 17.
  const bool small = W < 1190 || H < 670;
  for (TPlanGrid* grid : {gr_plan_data, gr_plan_data_headers}) {
    grid->Font().SetName(FWindow.vgs_fontname);
    grid->Font().SetSize(small ? 7 : 8);
  }
  pn_grid_plan_top->SetColor(FWindow.vgc_frame);
  pn_grid_plan_top->SetHeight(small ? 14 : 17);
  for (const char16_t* name : {u"cx_plan_data_layout", u"bt_plan_data_left", u"pn_plan_data_show",
                               u"bt_plan_data_right", u"bts_plan_set_today_tile"})
    ops::SetVisible(Named(name), true);
  ops::SetVisible(Named(u"bt_plan_today"), false);
  // Runs after the fonts and heights are set, so the page is built with the new sizes; a closing
  // window skips it.
  if (!FWindow.vgb_closing) pc_planChange(nullptr);
}

void TPlanPanel::MainActivated() {
  if (gr_plan_DPage->Visible()) {
    // Slot 0 keeps the number of the hovered panel. The value -2 matches neither a filled panel
    // nor the -1 for no panel, so the next mouse move over either one sees a change and repaints.
    if (!FWindow.vga_panel_rects.empty()) FWindow.vga_panel_rects[0][1] = -2;
    gr_plan_DPage->Repaint();
  }
  gr_plan_data->Repaint();
}

void TPlanPanel::ThemeChanged() {
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(pn_plan), static_cast<vcl::TControl*>(pn_plan_head),
                           static_cast<vcl::TControl*>(pn_grid_plan_top)})
    c->SetColor(FWindow.vgc_frame);
  gr_plan_data->Repaint();
}

void TPlanPanel::WheelGrids(bool towardsUser) {
  if (!gr_plan_DPage->Visible()) return;
  // Turns the wheel into the Down key (40) or the Up key (38), so wheel and keyboard move through
  // the records the same way.
  gr_plan_DPage->PerformKeyDown(towardsUser ? 40 : 38);
}

// Shows the calendar as a click on its menu label does; the argument has no influence and the
// result is always empty.
std::u16string TPlanPanel::Open(const std::u16string&) {
  lb_view_planClick(nullptr);
  return {};
}

// ---- Detours into other modules ----

const TPlanTarget* TPlanPanel::TargetOf(const TPlanDpageRow& entry) const {
  // An entry of category P with -99 in both fields 5 and 6 is looked up under O, the target
  // InstallPlanPanel adds; a P entry with other numbers stays under P. Null means that no module
  // is known for the category.
  const bool owner = entry[4] == u"P" && entry[5] == u"-99" && entry[6] == u"-99";
  const auto it = Targets.find(owner ? u"O" : entry[4]);
  return it == Targets.end() ? nullptr : &it->second;
}

// An empty tile means the start screen. The request only starts the slide; the result tells
// whether the slider got there within DetourWaitMs.
bool TPlanPanel::SlideTo(const std::u16string& tile) {
  if (tile.empty()) {
    if (FWindow.GlobalSliderPage() == 0) ShowBackSign(FWindow);
    ops::SetCaption(Named(u"lb_alerts_update_status"), u"no update");
    if (const overview::TSlides& s = overview::Slides(FWindow); s.ToStart) s.ToStart();
  } else if (const overview::TSlides& s = overview::Slides(FWindow); s.OpenTile) {
    s.OpenTile(tile);
  }
  const bool atStart = tile.empty();
  return platform::vcl::WaitUntil(
      [&] {
        // SliderArrived, when set, replaces the test of the page number. Otherwise the start
        // screen is page -1 and an opened tile is page 0, and a window that reports no page counts
        // as arrived at once.
        if (SliderArrived) return SliderArrived(atStart);
        const std::optional<int32_t> page = FWindow.GlobalSliderPage();
        return !page || *page == (atStart ? -1 : 0);
      },
      DetourWaitMs);
}

void TPlanPanel::ModuleDetour(const TPlanDpageRow& entry, TPlanCommand kind) {
  const TPlanTarget* found = TargetOf(entry);
  if (!found) return;
  const TPlanTarget target = *found;  // a command may fill the table again
  const TMainWindowServices::TNotifySlot& command = kind == TPlanCommand::View     ? target.View
                                                    : kind == TPlanCommand::Modify ? target.Modify
                                                    : kind == TPlanCommand::Delete ? target.Delete
                                                                                   : target.Copy;
  if (!command) return;
  // Copied before the command and ShowDate can refill the rows, because Reselect needs it at the
  // very end.
  const std::u16string histId = entry[9];
  int32_t linked = 0;
  (void)platform::TryStrToInt(entry[5], linked);
  ops::SetCaption(Named(u"lb_tempmeteo"), ops::Visible(Named(u"tile_meto")) ? u"TEMPOK" : u"NOTEMPOK");
  // The slides and the command may change the shown date, so the way back uses this copy.
  const platform::TDateTime saved = State.vgd_plan_date;
  // There: to the start screen, into the module, the command on the
  // linked record; none when the list does not hold it (another record
  // would be current).
  bool arrived = SlideTo(u"") && SlideTo(target.Tile);
  if (arrived) {
    // A target without a list, such as the owner's, needs no record and goes straight to its
    // command. With a list, the command runs only if the list is open and Locate finds the linked
    // number.
    bool located = true;
    if (target.List) {
      platform::TDataSet* list = target.List(FWindow);
      located = list && list->Active() && list->Locate(target.KeyField, platform::Variant(linked), {});
    }
    if (located) {
      if (auto* grid = ops::Control(Named(target.Grid)); grid && FWindow.Move_Grid_Width_And_Back) {
        platform::TDataSet* list = target.List ? target.List(FWindow) : nullptr;
        if (!list || list->RecordCount() <= 1) FWindow.Move_Grid_Width_And_Back(grid);
      }
      command(&FWindow);
    }
    // And back.
    arrived = SlideTo(u"") && SlideTo(u"tile_plan");
  }
  ops::SetCaption(Named(u"lb_alerts_update_status"), u"");
  // A slide that timed out is only logged. The calendar is shown again in every case, so the user
  // is not left between two pages.
  if (!arrived)
    overview::OverviewLog("calendar: the page slider did not arrive within " + std::to_string(DetourWaitMs) +
                          " ms; the calendar is shown again");
  // Layout 3 is the day page; 0 is the year, 1 the month and 2 the week.
  ShowDate(saved, 3);
  if (gr_plan_data->RowCount() > 1) Reselect(histId);
  ops::SetCaption(Named(u"lb_tempmeteo"), u"");
}

// Finds the entry in the history table, shows the day it belongs to, selects it and then runs the
// command on it. An unknown id returns before the calendar is changed.
void TPlanPanel::OpenHistEntry(int32_t histId, const std::function<void()>& command, TPlanEntryDay page) {
  dve::TDVETable& hist = *FData.tbhv_plan_hist;
  if (!hist.Active()) hist.Open();
  if (!hist.Locate(u"hv_plan_hist_id", platform::Variant(histId), 0)) return;
  // The whole part of the value is the day and the fraction the time, so floor turns 45000.75 into
  // 45000.
  platform::TDateTime day = std::floor(hist.FieldByName(u"hv_plan_hist_datetime")->AsDateTime());
  if (page == TPlanEntryDay::Original) {
    // A search hit: the row's own day (a birthday on the day of birth).
    day = std::floor(hist.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime());
  } else if (hist.FieldByName(u"hv_plan_hist_catg")->AsString() == u"P") {
    // An anniversary falls on its day in the year of today.
    int y, m, d, ty, tm, td;
    platform::DecodeDate(hist.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime(), y, m, d);
    platform::DecodeDate(FWindow.vgd_today, ty, tm, td);
    // The day is cut to the length of the month in this year: a birthday on 29 February 2000 falls
    // on 28 February in 2025, where encoding the 29th would fail.
    day = platform::EncodeDate(ty, m, std::min(d, platform::DaysInAMonth(ty, m)));
  }
  if (!pn_plan->Visible()) lb_view_planClick(nullptr);
  ShowDate(day, 3);
  Reselect(platform::IntToStr(histId));
  // The command works on whatever is current, so it runs only if the selected row really carries
  // the wanted id. The table is located once more because ShowDate may have moved it.
  if (command && CurrentEntry() && (*CurrentEntry())[9] == platform::IntToStr(histId)) {
    hist.Locate(u"hv_plan_hist_id", platform::Variant(histId), 0);
    command();
  }
}

// ---- Installing ----

TPlanPanel& InstallPlanPanel(TMainWindowServices& fm1000, Tdm9600& dm) {
  // The window owns the holder and deletes it, so the plain pointer needs no delete here.
  auto* holder = new TPlanPanelHolder(fm1000);
  // Without the overview panel, or if that component is no windowed control, the window itself
  // becomes the parent.
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(fm1000.FindComponent(u"pn_apps_overview"));
  holder->Panel = std::make_unique<TPlanPanel>(fm1000, parent ? *parent : fm1000, dm);
  TPlanPanel* panel = holder->Panel.get();
  if (auto* frame = dynamic_cast<Tfm1000*>(&fm1000)) {
    frame->RegisterPanel(u"pn_plan", panel);
    // The handlers the window's keys, side menu and help reach by name;
    // the report's stays unset while no report chooser stands behind fm8600.
    const std::pair<const char16_t*, void (TPlanPanel::*)(TObject*)> handlers[] = {
        {u"lb_view_planClick", &TPlanPanel::lb_view_planClick},
        {u"gr_plan_dataDblClick", &TPlanPanel::gr_plan_dataDblClick},
        {u"lb_plan_data_recnewClick", &TPlanPanel::lb_plan_data_recnewClick},
        {u"bts_plan_data_reccopyClick", &TPlanPanel::bts_plan_data_reccopyClick},
        {u"lb_plan_data_recmodClick", &TPlanPanel::lb_plan_data_recmodClick},
        {u"lb_plan_data_recdelClick", &TPlanPanel::lb_plan_data_recdelClick},
        {u"lb_plan_data_exportClick", &TPlanPanel::lb_plan_data_exportClick},
        {u"mm_plan_deta_show_pageClick", &TPlanPanel::mm_plan_deta_show_pageClick},
    };
    // Each slot keeps its own copy of the member pointer, because the table ends with this block
    // while the slots live on.
    for (const auto& [name, handler] : handlers)
      frame->Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  }
  // These callbacks hold the bare panel pointer and can be used only as long as the holder lives.
  fm1000.proc_plan_Open_Queries = [panel](TObject* s) { panel->proc_plan_Open_Queries(s); };
  fm1000.pc_planChange = [panel](TObject* s) { panel->pc_planChange(s); };
  fm1000.proc_plan_data_exec_query = [panel](TObject* s) { panel->proc_plan_data_exec_query(s); };
  TMainWindowServices* window = &fm1000;
  Tdm9600* data = &dm;
  // The tick compares the global data module with the one given at installing, and does nothing
  // once another one or none is in its place.
  fm1000.tm_planTimer = [window, data](TObject*) {
    if (dm9600 == data) PlanAlarmRun(*window, *data);
  };
  // The owner's birthday opens the owner profile of the overview.
  TMainWindowServices* w = &fm1000;
  // Only View is filled in. ModuleDetour therefore returns early for modify, delete and copy, and
  // with no List it skips the search for a record.
  panel->Targets[u"O"] = {.Tile = u"tile_info", .KeyField = u"", .Grid = u"gr_over_data_123", .View = [w](TObject* s) {
                            if (auto& whoami = overview::Command(*w, u"bts_over_whoamiClick")) whoami(s);
                          }};
  // An alert modifies the appointment, a search hit views it, each on the
  // day page of its date.
  overview::RegisterDetour(fm1000, u"plan",
                           {.Tile = u"tile_plan", .Command = [panel](TMainWindowServices&, int32_t id) {
                              // The page argument keeps its default here, so a birthday alert
                              // opens on this year's day and not on the day of birth.
                              panel->OpenHistEntry(id, [panel] { panel->lb_plan_data_recmodClick(nullptr); });
                            }});
  overview::RegisterDetour(fm1000, u"plan_hist",
                           {.Tile = u"tile_plan", .Command = [panel](TMainWindowServices&, int32_t id) {
                              panel->OpenHistEntry(
                                  id, [panel] { panel->lb_plan_data_detailviewClick(nullptr); },
                                  TPlanPanel::TPlanEntryDay::Original);
                            }});
  return *panel;
}

}  // namespace dovra
