// The aggregates that keep a group's values in a temporary table, over many
// small groups: GROUP_CONCAT and COUNT(DISTINCT) of three values per group.
// The time per group should stay flat as the group count grows, and the
// groups should cost little more than their values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/EngineBenchMain.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVEExprFunctionNodes.h"

namespace {

using namespace dve;

void SmallGroups(benchmark::State& state, TDVEDataOperator op, bool distinct) {
  const auto groups = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    auto operand = std::make_unique<TDVEExprNodeConst>(nullptr);
    TDVEExprNodeConst* value = operand.get();
    value->Value->SetAsInteger(0);  // the operand declares an integer
    TDVEExprNodeAggregated aggregate(nullptr, op, distinct, std::move(operand), nullptr, false);
    for (int32_t g = 0; g < groups; ++g) {
      aggregate.Init();
      for (int32_t k = 0; k < 3; ++k) {
        value->Value->SetAsInteger(g * 3 + k % 2);
        aggregate.Accumulate(1);
      }
      benchmark::DoNotOptimize(aggregate.GetDataValue().DataType());
    }
  }
  state.SetItemsProcessed(state.iterations() * groups);
}

void GroupConcat(benchmark::State& state) {
  SmallGroups(state, doGROUP_CONCAT, false);
}
void CountDistinct(benchmark::State& state) {
  SmallGroups(state, doCOUNT, true);
}
BENCHMARK(GroupConcat)->RangeMultiplier(8)->Range(1 << 6, 1 << 12)->Unit(benchmark::kMillisecond);
BENCHMARK(CountDistinct)->RangeMultiplier(8)->Range(1 << 6, 1 << 12)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv);
}
