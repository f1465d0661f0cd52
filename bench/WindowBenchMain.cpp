// The entry of the benchmarks of forms and windows: offscreen unless told
// otherwise, with the engine and one application object for the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "engine/foundation/DVEEngine.h"
#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  dve::TDVEEngineScope engine;
  platform::vcl::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
