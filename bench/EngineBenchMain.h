// The main of a benchmark of the engine's stores: they allocate through the
// engine's memory manager, so the engine runs around the benchmarks, and
// what they keep between runs goes before it stops.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "engine/foundation/DVEEngine.h"

namespace dve::bench {

inline int RunEngineBenchmarks(int argc, char** argv, const std::function<void()>& beforeEngineStops = {}) {
  TDVEEngineScope engine;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeEngineStops) beforeEngineStops();
  return 0;
}

}  // namespace dve::bench
