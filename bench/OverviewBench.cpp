// The overview on a copy of dvfixture's database of 10,000 records per
// module, on the main window at 1190 x 670 (offscreen): the alerts' "self"
// rebuild over every module's dates, the entry into the overview in its
// messages mode from the messages tile's click to the end of its arrival
// (the slide skipped by the clock), and one reminder file of each kind.
// Goal: the entry under 100 ms, a panel switch.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/overview/Overview.h"
#include "app/shell/hv1000.h"
#include "app/startup/ModuleData.h"
#include "app/startup/Tables.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Timers.h"

namespace {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;

// The window over its own copy of the database (the rebuild and the files
// write), every module's data module open, on a clock of its own so that a
// slide ends when the clock is moved on.
struct TOverview {
  TOverview() : system(nullptr) {
    folder = fs::temp_directory_path() / "dovra-overview-bench";
    fs::create_directories(folder);
    copy = folder / "Dovra.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    modules = dovra::MakeModuleData();
    w = std::make_unique<dovra::Tfm1000>(nullptr);
    w->AfterConstruction();
    dovra::proc_Global_Open_Tables(*w);
    w->vgs_datadir = platform::Utf8ToUtf16(folder.string() + "/");
    w->vgs_dir_export = w->vgs_datadir;
    dovra::ops::SetCaption(w->Named(u"pn_bott_lang"), u"EN");
    w->vgb_texts_active = true;
    w->proc_load_multi_language(u"EN");
    for (int32_t tag = 101; tag <= 112; ++tag)
      w->vga_months[static_cast<size_t>(tag - 101)] =
          w->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, w.get(), w->lb_dovra_date);
    w->SetBounds(0, 0, 1190, 670);
    w->apn_global->SetVisible(true);
    dovra::overview::InstallOverview(*w);
    w->proc_search_all_multi_text(1000, 0, w.get());
    w->Show();
    w->FormResize(w.get());
    w->Prepare_APS_Global(w.get());
    w->vgb_started = true;
    vcl::ProcessMessages();
  }
  ~TOverview() {
    w->Hide();
    w.reset();
    modules.clear();
    system.DovraDataBase->Close();
    fs::remove_all(folder);
  }
  void Settle() {
    while (w->aps_global->Changing()) {
      clock.Advance(1000);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  void Back() {
    w->vgb_page_change_allowed = true;
    w->lb_alerts_update_status->SetCaption(u"no update");
    w->aps_global->SetPageIndex(-1);
    Settle();
    w->lb_alerts_update_status->SetCaption(u"");
  }

  platform::TestClock clock;
  platform::ScopedClock useClock{clock};
  vcl::ClockTimerService timers{clock};
  vcl::ScopedTimerService useTimers{timers};
  fs::path folder, copy;
  dovra::Tdm9000 system;
  std::vector<std::unique_ptr<platform::TDataModule>> modules;
  std::unique_ptr<dovra::Tfm1000> w;
};

void BM_SelfRebuild(benchmark::State& state) {
  TOverview o;
  for (auto _ : state) o.w->proc_start_alerts(u"self");
}
BENCHMARK(BM_SelfRebuild)->Unit(benchmark::kMillisecond);

// The messages tile's click to the end of its arrival, then back (untimed).
void BM_MessagesEntry(benchmark::State& state) {
  TOverview o;
  o.w->proc_start_alerts(u"self");
  o.w->update_menu_totals(u"all");
  o.w->CalcMetroGlobalMenu(u"all");
  for (auto _ : state) {
    o.w->tile_infoClick(o.w->NamedAs<dovra::TMetroTile>(u"tile_mess"));
    o.Settle();
    state.PauseTiming();
    if (o.w->aps_global->PageIndex() != 0) state.SkipWithError("the overview did not arrive");
    o.Back();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MessagesEntry)->Unit(benchmark::kMillisecond);

constexpr const char16_t* kKinds[] = {u"strt", u"todo", u"docs", u"peop", u"book", u"plan", u"medc"};
void BM_ReminderFile(benchmark::State& state) {
  TOverview o;
  const std::u16string kind = kKinds[state.range(0)];
  state.SetLabel(platform::Utf16ToUtf8(kind));
  for (auto _ : state) o.w->background_export_details(kind, u"EN", u"yes");
}
BENCHMARK(BM_ReminderFile)->DenseRange(0, std::size(kKinds) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
