// The entry of the benchmarks of forms and windows: offscreen unless told
// otherwise, with the engine and one application object for the run. The
// engine's cache limit is the program's, or DOVRA_BENCH_CACHE_MB megabytes
// when that is set (20 gives the engine's own default).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "engine/foundation/DVEEngine.h"
#include "engine/storage/DVECache.h"
#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  dve::TDVEEngineScope engine;
  if (const char* megabytes = getenv("DOVRA_BENCH_CACHE_MB")) dve::DVESetCacheMemoryLimit(atoll(megabytes) << 20);
  const int64_t limit = dve::DVEFitCacheMemoryLimitToMachine();
  benchmark::AddCustomContext("engine_cache_MB", std::to_string(limit >> 20));
  platform::vcl::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
