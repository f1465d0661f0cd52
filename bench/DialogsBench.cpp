// The dialogs' work at the start, on dvfixture's database of 10,000
// records per module: the settings' load into fm1090 and the program (goal
// under 20 ms of the one-second start).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/shell/hv1090.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TOpenSystem {
  explicit TOpenSystem(const std::string& file) : window(nullptr), system(nullptr) {
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
  }
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
};

void BM_SettingsLoad(benchmark::State& state) {
  TOpenSystem open(dovra::bench::TenThousandRecordDatabase());
  const fs::path scratch = fs::temp_directory_path() / "dovra-dialogs-bench";
  fs::create_directories(scratch / "autostart");
  dovra::Tfm1090 settings(nullptr);
  settings.vgs_own_folder = platform::Utf8ToUtf16(scratch.string() + "/");
  settings.vgs_autostart_dir = (scratch / "autostart").string();
  for (auto _ : state) settings.proc_global_Load_Settings(nullptr);
  fs::remove_all(scratch);
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

}  // namespace
