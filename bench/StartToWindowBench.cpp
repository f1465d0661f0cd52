// The program's start as the user waits for it: DovraMain (offscreen, one
// 1920 x 1080 monitor, a home of its own) from its call to the main
// window's first paint (step 28 of the opening shows and paints it; the
// start observer notes the time at step 29), on a copy of dvfixture's
// database of 10,000 records per module, migrated and without a start
// password; also to step 42, the start screen ready, and a first start
// with the 2014 migrations due. The observer then asks the run to stop
// (SIGTERM, as a logout does); the shutdown is not timed.
// Goal: the first paint under 1 s, the splash's 200 ms pause included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/StartSequence.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
namespace Testing = platform::vcl::Testing;
using Clock = std::chrono::steady_clock;

// A home of its own for the runs: data, config and documents folders in a
// temporary folder, the user database a copy of the fixture, the built
// master already taken in.
class TBenchHome {
 public:
  TBenchHome() {
    FRoot = fs::temp_directory_path() / "dovra-start-to-window-bench";
    fs::remove_all(FRoot);
    fs::create_directories(Data());
    fs::create_directories(FRoot / "Documents");
    setenv("HOME", FRoot.c_str(), 1);
    setenv("XDG_DATA_HOME", (FRoot / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
  }
  ~TBenchHome() { fs::remove_all(FRoot); }
  fs::path Data() const { return FRoot / "data" / "Dovra"; }

  // A fresh copy of the fixture, the first use done and the information
  // tile's first-start action off (both would open a dialog); with
  // migrations due when asked.
  void PutDatabase(bool migrationsDue) {
    fs::create_directories(Data() / "master");
    fs::copy_file(DOVRA_BENCH_MASTER, Data() / "master" / "DvMasterDone.adb", fs::copy_options::overwrite_existing);
    const fs::path file = Data() / "Dovra.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), file, fs::copy_options::overwrite_existing);
    std::u16string sql =
        u"UPDATE hv_syst_master SET hv_syst_master_global_new = TRUE, hv_syst_master_internet_first = FALSE, "
        u"hv_syst_master_internet = FALSE";
    if (migrationsDue)
      sql +=
          u", hv_syst_master_over_start = 13, hv_syst_master_new_in_2014 = FALSE, hv_syst_master_new_in_2016 = FALSE";
    dve::TDVEEngineScope engine;
    dovra::Tdm9000 system(nullptr);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(file.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
    system.DovraDataBase->Close();
  }

 private:
  fs::path FRoot;
};

// One run of the program: the seconds from the call to the first paint and
// to step 42; false when the run did not get there.
struct TRunTimes {
  double ToWindow = 0, ToReady = 0;
  bool Reached = false;
};

TRunTimes RunOnce() {
  TRunTimes times;
  const Clock::time_point start = Clock::now();
  dovra::SetStartObserver([&](dovra::TMainWindowServices& w, std::u16string_view routine, int32_t step) {
    if (routine == u"Start_My_Dovra" && step == 1) w.InternetProbe = [] { return false; };
    if (routine != u"proc_Open_Dovra") return;
    if (step == 29) times.ToWindow = std::chrono::duration<double>(Clock::now() - start).count();
    if (step == 42) {
      times.ToReady = std::chrono::duration<double>(Clock::now() - start).count();
      times.Reached = times.ToWindow > 0;
      std::raise(SIGTERM);  // the close waits for the start to end
    }
  });
  char name[] = "dovra";
  char* argv[] = {name, nullptr};
  (void)dovra::DovraMain(1, argv);
  dovra::SetStartObserver({});
  return times;
}

void Report(benchmark::State& state, const TRunTimes& t, double& ready) {
  if (!t.Reached) {
    state.SkipWithError("the start did not reach the start screen");
    return;
  }
  state.SetIterationTime(t.ToWindow);
  ready += t.ToReady;
}

// Dialogs that would wait for a person are answered (and reported).
struct TSeams {
  Testing::FakeMonitors monitors{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}};
  Testing::ModalDriver driver;
  TSeams() {
    driver.OnFailure = [](const std::u16string& m) { fprintf(stderr, "%s\n", platform::Utf16ToUtf8(m).c_str()); };
  }
};

void BM_StartToWindow(benchmark::State& state) {
  TSeams seams;
  TBenchHome home;
  home.PutDatabase(false);
  (void)RunOnce();  // the first run of the copy migrates it
  double ready = 0;
  for (auto _ : state) Report(state, RunOnce(), ready);
  state.counters["to_step42_s"] = benchmark::Counter(ready, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StartWithThe2014MigrationsDue(benchmark::State& state) {
  TSeams seams;
  TBenchHome home;
  double ready = 0;
  for (auto _ : state) {
    state.PauseTiming();
    home.PutDatabase(true);
    state.ResumeTiming();
    Report(state, RunOnce(), ready);
  }
  state.counters["to_step42_s"] = benchmark::Counter(ready, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartWithThe2014MigrationsDue)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// DovraMain makes the engine and the application itself: no application
// object of the benchmark's own.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
