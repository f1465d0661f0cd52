// The calendar panel on a copy of dvfixture's database of 10,000 records
// per module, in an offscreen main window of 1280 x 800: one step of the
// month, the week, the year and the day page (counts, cell keys and a full
// paint of the grid), and the panel's opening. The "plan" reminder file is
// timed on its own; the appointment alarm, not in the steps, is not built.
// Goals: a month or week step under 50 ms, the opening under 100 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv9600.h"
#include "app/overview/Overview.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/StdCtrls.h"

namespace {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;

// The panel over its own copy of the database (the day page and the
// month's work table write).
struct TCalendar {
  TCalendar() : window(nullptr), system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-calendar-bench.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    window.vgb_texts_active = true;
    window.proc_load_multi_language(u"EN");
    for (int32_t tag = 101; tag <= 112; ++tag)
      window.vga_months[static_cast<size_t>(tag - 101)] =
          window.proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, &window, window.lb_dovra_date);
    for (const char16_t* name : {u"lb_view_plan", u"lb_view_docs", u"lb_view_todo", u"lb_view_peop"}) {
      auto* label = new vcl::TLabel(&window);
      label->SetName(name);
    }
    window.vgd_today = platform::EncodeDate(2026, 3, 1);  // dvfixture's day
    dm = std::make_unique<dovra::Tdm9600>(nullptr);
    dm->DoCreate();
    window.SetBounds(0, 0, 1280, 800);
    panel = std::make_unique<dovra::TPlanPanel>(window, window, *dm);
    window.proc_search_all_multi_text(1000, 0, &window);
    window.proc_search_all_multi_text(1000, 1, &window);
    panel->proc_plan_Open_Queries(nullptr);
    window.Show();
    panel->lb_view_planClick(nullptr);
  }
  ~TCalendar() {
    panel.reset();
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  // One step forward in the layout and the grid painted whole.
  void Step(benchmark::State& state, int32_t layout) {
    panel->ShowDate(window.vgd_today, layout);
    for (auto _ : state) {
      panel->bt_plan_data_rightClick(nullptr);
      if (layout != 3) panel->gr_plan_data->Repaint();
    }
  }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9600> dm;
  std::unique_ptr<dovra::TPlanPanel> panel;
};

// One step of the layout (0 year, 1 month, 2 week, 3 day page).
void BM_Step(benchmark::State& state, int32_t layout) {
  TCalendar c;
  c.Step(state, layout);
}
BENCHMARK_CAPTURE(BM_Step, Year, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, Month, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, Week, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, DayPage, 3)->Unit(benchmark::kMillisecond);

void BM_PanelOpening(benchmark::State& state) {
  TCalendar c;
  for (auto _ : state) c.panel->lb_view_planClick(nullptr);
}
BENCHMARK(BM_PanelOpening)->Unit(benchmark::kMillisecond);

// The "plan" reminder file every rebuild writes, apart from the steps.
void BM_PlanReminderFile(benchmark::State& state) {
  TCalendar c;
  const fs::path folder = fs::temp_directory_path() / "dovra-calendar-bench-export";
  fs::create_directories(folder);
  c.window.vgs_dir_export = platform::Utf8ToUtf16(folder.string() + "/");
  c.window.vgs_datadir = c.window.vgs_dir_export;
  dovra::overview::InstallOverview(c.window);
  for (auto _ : state) c.window.background_export_details(u"plan", u"", u"yes");
  fs::remove_all(folder);
}
BENCHMARK(BM_PlanReminderFile)->Unit(benchmark::kMillisecond);

}  // namespace
