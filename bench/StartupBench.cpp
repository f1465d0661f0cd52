// The program's start: the entry's creation of the forms and data modules
// built so far with the splash's first show, and the opening and closing of
// every table on dvfixture's database of 10,000 records per module.
// Goals: creation under 150 ms, opening under 200 ms (with the texts'
// 250 ms, within the one second from start to main window).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/Entry.h"
#include "app/startup/ModuleData.h"
#include "app/startup/Tables.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"

namespace {

namespace fs = std::filesystem;

// The entry up to its loop, in a data home of its own; the forms go after.
void BM_EntryCreation(benchmark::State& state) {
  const fs::path home = fs::temp_directory_path() / "dovra-startup-bench";
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  for (auto _ : state) {
    dovra::TEntryOptions options;
    options.RunLoop = false;
    if (dovra::RunEntry(*platform::vcl::Application(), std::move(options)) != 0) state.SkipWithError("entry failed");
  }
  fs::remove_all(home);
}
BENCHMARK(BM_EntryCreation)->Unit(benchmark::kMillisecond);

struct TOpenModules {
  explicit TOpenModules(const std::string& file) : window(nullptr), system(nullptr) {
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    modules = dovra::MakeModuleData();
  }
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::vector<std::unique_ptr<platform::TDataModule>> modules;
};

void BM_OpenTables(benchmark::State& state) {
  const std::string file = dovra::bench::TenThousandRecordDatabase();
  TOpenModules open(file);
  for (auto _ : state) {
    dovra::proc_Global_Open_Tables(open.window);
    state.PauseTiming();
    dovra::proc_Global_Close_Tables(open.window);
    dovra::dm9010->tbhv_imag_album_year->Close();  // as closing the database would
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTables)->Unit(benchmark::kMillisecond);

void BM_CloseTables(benchmark::State& state) {
  const std::string file = dovra::bench::TenThousandRecordDatabase();
  TOpenModules open(file);
  for (auto _ : state) {
    state.PauseTiming();
    dovra::proc_Global_Open_Tables(open.window);
    state.ResumeTiming();
    dovra::proc_Global_Close_Tables(open.window);
  }
}
BENCHMARK(BM_CloseTables)->Unit(benchmark::kMillisecond);

}  // namespace
