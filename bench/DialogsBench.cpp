// The dialogs' work at the start, on dvfixture's database of 10,000
// records per module: the settings' load into fm1090 and the program (goal
// under 20 ms of the one-second start).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/shell/hv1090.h"
#include "bench/FixtureDatabase.h"
#include "bench/OpenSystem.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

void BM_SettingsLoad(benchmark::State& state) {
  dovra::bench::TOpenSystem open(dovra::bench::TenThousandRecordDatabase());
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
