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

#include "app/modules/bank/hv9500.h"
#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/collections/hv9800.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/modules/pictures/hv9010.h"
#include "app/startup/Entry.h"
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
    modules.push_back(std::make_unique<dovra::Tdm9010>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9100>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9200>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9300>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9400>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9500>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9600>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9700>(nullptr));
    modules.push_back(std::make_unique<dovra::Tdm9800>(nullptr));
    for (const auto& m : modules) m->DoCreate();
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
