// DISTINCT's set of rows seen: each row of two integer columns and a text is
// reduced to its key (hash first, the values' bytes to confirm) and added
// once. The time per row should stay flat as the row count grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/EngineBenchMain.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVESelectList.h"

namespace {

using namespace dve;

void AddRows(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TDVEVariant number;
  TDVEVariant text;
  int64_t added = 0;
  for (auto _ : state) {
    TDVERecordComparison rows(3, n);
    for (int32_t i = 0; i < n; ++i) {
      // Every tenth row repeats the row before it.
      const int32_t key = i % 10 == 9 ? i - 1 : i;
      number.Clear(bftSignedInt32);
      number.SetAsInteger(key);
      rows.AddFieldValue(number, 0, bftSignedInt32);
      number.SetAsInteger(key * 7);
      rows.AddFieldValue(number, 1, bftDouble);
      text.Clear(bftChar);
      text.SetAsString("name " + std::to_string(key));
      rows.AddFieldValue(text, 2, bftChar);
      rows.CalculateRecordHash();
      if (rows.AppendRecordHash()) ++added;
    }
    benchmark::DoNotOptimize(added);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AddRows)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv);
}
