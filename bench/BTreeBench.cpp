// B-tree figures: building a tree of 1,000,000 random 64-bit keys and of
// 1,000,000 text keys, point look-ups and range scans, over the memory page
// store and over a database file. The changes of a build are committed
// (written to the store) at its end.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEMemoryPageManagers.h"

namespace {

using namespace dve;

constexpr int32_t kSession = 1;
constexpr int kTextChars = 20;

enum StoreKind { kMemory = 0, kDisk = 1 };
enum KeyKind { kInt64 = 0, kText = 1 };

// A page store of either kind with one tree over its database cache.
class BenchTree {
 public:
  BenchTree(StoreKind store, KeyKind key) {
    if (store == kMemory) {
      FStore = std::make_unique<TDVEMemoryPageManager>();
    } else {
      static int serial = 0;
      FPath = (std::filesystem::temp_directory_path() /
               ("dovra_btree_bench_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".adb"))
                  .string();
      auto disk = std::make_unique<TDVEDiskPageManager>(TDVELockParams{10, 100});
      disk->CreateAndOpenDatabase(FPath, u"", 10, 4096, 8, true);
      FStore = std::move(disk);
    }
    // Index pages go through a table's cache, as a table's do; the store's
    // own cache serves its free-space pages.
    FCache = std::make_unique<TDVETableCache>(FStore.get(), &FStore->Cache());
    FCache->SetTableID(1);
    FPages = std::make_unique<TDVECacheBTreePageStore>(*FCache, [this] { return FState; });
    if (store == kDisk) {
      // The database's own files take the first pages of a file.
      for (int i = 0; i < 8; ++i) FCache->AddPage(kSession, dbstData, FState, true);
      Commit();
    }
    FTree = std::make_unique<TDVEBTree>(FPages.get());
    // Record buffers of one column after the NULL bitmap byte.
    if (key == kInt64) {
      FTree->KeyRef().AddPart(1, 0, 8, bftSignedInt64);
    } else {
      FTree->KeyRef().AddPart(1, 0, 2 * (kTextChars + 1), bftWideVarchar);
    }
  }
  ~BenchTree() {
    FTree.reset();
    FPages.reset();
    FCache.reset();
    FStore.reset();
    if (!FPath.empty()) std::remove(FPath.c_str());
  }

  TDVEBTree& Tree() { return *FTree; }
  void Commit() {
    ++FState;
    FCache->ApplyChanges(FState, dbstNone, 0);
  }

 private:
  uint32_t FState = 1;
  std::string FPath;
  std::unique_ptr<TDVEPageManager> FStore;
  std::unique_ptr<TDVETableCache> FCache;
  std::unique_ptr<TDVECacheBTreePageStore> FPages;
  std::unique_ptr<TDVEBTree> FTree;
};

// The keys of n records, made once per kind.
const std::vector<std::vector<uint8_t>>& Keys(KeyKind kind, int n) {
  static std::vector<std::vector<uint8_t>> cache[2];
  std::vector<std::vector<uint8_t>>& keys = cache[kind];
  if (static_cast<int>(keys.size()) == n) return keys;
  keys.clear();
  std::mt19937_64 rng(12345);
  for (int i = 0; i < n; ++i) {
    if (kind == kInt64) {
      std::vector<uint8_t> key(9, 0);
      const uint64_t v = rng();
      std::memcpy(key.data() + 1, &v, 8);
      keys.push_back(std::move(key));
    } else {
      std::vector<uint8_t> key(1 + 2 * (kTextChars + 1), 0);
      const int length = 8 + static_cast<int>(rng() % (kTextChars - 8));
      for (int c = 0; c < length; ++c) key[static_cast<size_t>(1 + 2 * c)] = static_cast<uint8_t>('a' + rng() % 26);
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

void Build(BenchTree& t, KeyKind kind, int n) {
  const auto& keys = Keys(kind, n);
  for (int i = 0; i < n; ++i) t.Tree().InsertEntry(kSession, keys[static_cast<size_t>(i)].data(), {i, 0});
  t.Commit();
}

// args: store kind, key kind, key count
void BM_Insert(benchmark::State& state) {
  const auto store = static_cast<StoreKind>(state.range(0));
  const auto kind = static_cast<KeyKind>(state.range(1));
  const int n = static_cast<int>(state.range(2));
  Keys(kind, n);
  for (auto _ : state) {
    // Only the build is timed: not the making of the store, nor its release.
    state.PauseTiming();
    auto t = std::make_unique<BenchTree>(store, kind);
    state.ResumeTiming();
    Build(*t, kind, n);
    state.PauseTiming();
    benchmark::DoNotOptimize(t->Tree().RootPageNo());
    t.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Insert)
    ->ArgNames({"disk", "text", "keys"})
    ->Args({kMemory, kInt64, 1000000})
    ->Args({kDisk, kInt64, 1000000})
    ->Args({kMemory, kText, 1000000})
    ->Args({kDisk, kText, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One tree per store and key kind, built on first use; released before
// the engine stops.
std::unique_ptr<BenchTree> gTrees[2][2];

BenchTree& BuiltTree(StoreKind store, KeyKind kind, int n) {
  std::unique_ptr<BenchTree>& t = gTrees[store][kind];
  if (!t) {
    t = std::make_unique<BenchTree>(store, kind);
    Build(*t, kind, n);
  }
  return *t;
}

void BM_PointLookup(benchmark::State& state) {
  const auto store = static_cast<StoreKind>(state.range(0));
  const auto kind = static_cast<KeyKind>(state.range(1));
  const int n = 1000000;
  BenchTree& t = BuiltTree(store, kind, n);
  const auto& keys = Keys(kind, n);
  std::mt19937 rng(99);
  TDVEKeyPath path;
  for (auto _ : state) {
    const auto& key = keys[rng() % keys.size()];
    benchmark::DoNotOptimize(t.Tree().FindByCondition(kSession, true, key.data(), scEqual, 1, path));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLookup)
    ->ArgNames({"disk", "text"})
    ->Args({kMemory, kInt64})
    ->Args({kDisk, kInt64})
    ->Args({kMemory, kText})
    ->Args({kDisk, kText});

// A scan of the entries from a random key on, as far as arg 2 entries,
// forward or backward.
void BM_RangeScan(benchmark::State& state) {
  const auto store = static_cast<StoreKind>(state.range(0));
  const bool forward = state.range(1) != 0;
  const int length = static_cast<int>(state.range(2));
  const int n = 1000000;
  BenchTree& t = BuiltTree(store, kInt64, n);
  const auto& keys = Keys(kInt64, n);
  std::mt19937 rng(7);
  std::vector<uint8_t> startRecord(9), endRecord(9);
  TDVEScanSearchCondition start, end;
  start.Condition = forward ? scGreaterEqual : scLowerEqual;
  start.KeyRecordBuffer = startRecord.data();
  start.KeyFieldCount = 1;
  end.Condition = forward ? scLowerEqual : scGreaterEqual;
  end.KeyRecordBuffer = endRecord.data();
  end.KeyFieldCount = 1;
  int64_t entries = 0;
  for (auto _ : state) {
    // The bounds come from two keys about length entries apart in value.
    int64_t a;
    std::memcpy(&a, keys[rng() % keys.size()].data() + 1, 8);
    const auto span = static_cast<int64_t>((UINT64_MAX / n) * static_cast<uint64_t>(length));
    const int64_t lo = a > INT64_MAX - span ? INT64_MAX - span : a;
    const int64_t hi = lo + span;
    std::memcpy((forward ? startRecord : endRecord).data() + 1, &lo, 8);
    std::memcpy((forward ? endRecord : startRecord).data() + 1, &hi, 8);
    TDVEBTreeSearchInfo info;
    TDVERecordID id;
    for (bool restart = true; t.Tree().FindRecord(kSession, restart, forward, &start, &end, nullptr, id, &info);
         restart = false)
      ++entries;
  }
  state.SetItemsProcessed(entries);
  state.counters["entries/scan"] = benchmark::Counter(static_cast<double>(entries) / state.iterations());
}
BENCHMARK(BM_RangeScan)
    ->ArgNames({"disk", "forward", "length"})
    ->Args({kMemory, 1, 1000})
    ->Args({kMemory, 0, 1000})
    ->Args({kDisk, 1, 1000})
    ->Args({kDisk, 0, 1000});

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv, [] {
    for (auto& byKind : gTrees)
      for (auto& tree : byKind) tree.reset();
  });
}
