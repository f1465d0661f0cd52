// The upgrade at the start: dvfixture's database of 10,000 records per
// module upgraded from the built master (its own version: every table is
// poured into a copy of the master, the indexes built, the copy renamed
// over Dovra.adb). Reported, no goal.
#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup/OpenDatabases.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9941.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "container/ContainerFileSystem.h"
#include "platform/os/Settings.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

void UpgradeTenThousandRecordsPerModule(benchmark::State& state) {
  const std::string fixture = dovra::bench::TenThousandRecordDatabase();
  char pattern[] = "/tmp/dovra-upgrade-bench-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path data = root / "Data" / "Dovra";
  platform::MemoryRegistry registry;
  platform::ScopedRegistry useRegistry{registry};
  auto window = std::make_unique<dovra::TMainWindowServices>(nullptr);
  auto dm = std::make_unique<dovra::Tdm9000>(nullptr);
  auto overlay = std::make_unique<dovra::Tfm9941>(nullptr);
  auto upgrade = std::make_unique<dovra::Tfm9940>(nullptr, overlay.get());
  window->vgs_datadir = platform::Utf8ToUtf16(data.string() + "/");
  window->vgs_mydocsdir = platform::Utf8ToUtf16((root / "Docs" / "Dovra").string());
  window->vgs_release = u"2016";
  window->vgs_build = u"16.160430";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    fs::create_directories(data / "master");
    fs::copy_file(fixture, data / "Dovra.adb");
    fs::copy_file(DOVRA_BENCH_MASTER, data / "DvMaster.adb");
    state.ResumeTiming();
    bool opened = false;
    try {
      opened = dovra::proc_Global_Open_Dovra_DB(*window, *upgrade);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    state.PauseTiming();
    if (!opened || !window->vgb_upgraded) state.SkipWithError("the upgrade did not run");
    window->vgo_cfs.reset();
    window->vgb_cfs_open = false;
    for (dve::TDVEDatabase* db : {dm->DovraDataBase, dm->DovraMasterDataBase}) db->Close(), db->SetExclusive(false);
    dovra::ReleaseDataFolder();
    state.ResumeTiming();
    if (!opened) break;
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(fixture));
  upgrade.reset();
  overlay.reset();
  dm.reset();
  window.reset();
  fs::remove_all(root);
}
BENCHMARK(UpgradeTenThousandRecordsPerModule)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
