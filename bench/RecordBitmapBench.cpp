// Record bitmap figures: a walk over every visible record of a view whose
// records were inserted at places (an unsorted set, searched through its
// hash index), and over one filled in record-id order (searched by halving).
// Either walk should grow in step with the number of records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/tests/support/FakeTableLayer.h"

namespace {

using namespace dve;

void WalkVisibleRecords(benchmark::State& state, bool insertedAtPlaces) {
  const auto n = static_cast<int32_t>(state.range(0));
  testing::FakeDatabaseData db;
  testing::FakeTableData table(&db);
  TDVERecordBitmap bitmap(&table);
  bitmap.SetActive(true);
  std::mt19937 random(7);
  std::vector<TDVERecordID> shown;
  for (int32_t i = 0; i < n; ++i) {
    TDVERecordID id{i + 1, 0};
    if (insertedAtPlaces && !shown.empty()) {
      bitmap.InsertVisibleRecord(id, shown[random() % shown.size()], false, false);
    } else {
      bitmap.ShowRecord(id);
    }
    shown.push_back(id);
  }
  for (auto _ : state) {
    TDVENavigationInfo nav;
    nav.FirstPosition = true;
    int64_t visited = 0;
    for (;;) {
      nav.GetRecordMode = grmNext;
      bitmap.GetRecord(nav);
      if (nav.GetRecordResult != grrOK) break;
      nav.FirstPosition = false;
      ++visited;
    }
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_WalkInsertedAtPlaces(benchmark::State& state) {
  WalkVisibleRecords(state, true);
}
void BM_WalkInRecordIDOrder(benchmark::State& state) {
  WalkVisibleRecords(state, false);
}
BENCHMARK(BM_WalkInsertedAtPlaces)->Arg(1000)->Arg(10000)->Arg(30000);
BENCHMARK(BM_WalkInRecordIDOrder)->Arg(1000)->Arg(10000)->Arg(30000);

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv);
}
