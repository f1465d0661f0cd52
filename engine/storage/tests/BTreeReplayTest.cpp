// The played inserts must put equal keys where the tree itself puts them:
// each sequence goes into a real tree and into the replay, and the rows
// must come out of both in the same order. Small pages make deep trees,
// so that root splits, node splits, rising-key splits and shares with a
// neighbour all happen many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEBTreeReplay.h"
#include "engine/storage/tests/support/BTreeTestSupport.h"

namespace dve {
namespace {

using testing::IntTree;
using testing::kSession;

constexpr int32_t kNull = std::numeric_limits<int32_t>::min();

TDVERecordID Rid(int64_t n) {
  return {static_cast<int32_t>(n / 100 + 1), static_cast<uint16_t>(n % 100)};
}

// Rows in the order the real tree holds them.
std::vector<int64_t> TreeOrder(const std::vector<int32_t>& values, uint16_t pageSize) {
  IntTree t(pageSize);
  for (size_t n = 0; n < values.size(); ++n)
    t.tree.InsertEntry(kSession, t.Key(values[n], values[n] == kNull).data(), Rid(static_cast<int64_t>(n)));
  std::vector<int64_t> rows;
  for (const auto& [value, id] : t.Entries(true)) rows.push_back(int64_t{id.PageNo - 1} * 100 + id.PageItemNo);
  return rows;
}

// Each value's class: its rank among the distinct values, NULL first.
std::vector<uint32_t> Classes(const std::vector<int32_t>& values) {
  std::map<int32_t, uint32_t> rank;
  for (int32_t v : values) rank[v] = 0;
  uint32_t next = 0;
  for (auto& [value, r] : rank) r = next++;
  std::vector<uint32_t> classes;
  for (int32_t v : values) classes.push_back(rank[v]);
  return classes;
}

TEST(BTreeReplay, PutsEqualKeysWhereTheTreePutsThem) {
  struct Sequence {
    std::string name;
    std::function<int32_t(int32_t, std::mt19937&)> value;
  };
  const Sequence sequences[] = {
      {"all equal", [](int32_t, std::mt19937&) { return 7; }},
      {"few values at random", [](int32_t, std::mt19937& g) { return static_cast<int32_t>(g() % 5); }},
      {"many values at random", [](int32_t, std::mt19937& g) { return static_cast<int32_t>(g() % 400); }},
      {"rising with ties", [](int32_t i, std::mt19937&) { return i / 9; }},
      {"falling with ties", [](int32_t i, std::mt19937&) { return -(i / 6); }},
      {"rising runs", [](int32_t i, std::mt19937&) { return i % 250; }},
      {"NULLs among few values",
       [](int32_t, std::mt19937& g) {
         const auto v = static_cast<int32_t>(g() % 4);
         return v == 0 ? kNull : v;
       }},
      {"distinct at random", [](int32_t, std::mt19937& g) { return static_cast<int32_t>(g() >> 1); }},
  };
  // Leaves of 4, 10, 44 and 370 entries.
  const uint16_t pageSizes[] = {64, 128, 512, 4096};
  for (const Sequence& s : sequences) {
    for (const uint16_t pageSize : pageSizes) {
      std::mt19937 g(20261219u + pageSize);
      const int32_t rows = pageSize == 4096 ? 6000 : 2500;
      std::vector<int32_t> values;
      for (int32_t i = 0; i < rows; ++i) values.push_back(s.value(i, g));
      const std::vector<int64_t> played =
          DVEReplayBTreeInserts(Classes(values), pageSize, 5, btreepage::kLeafReferenceSize);
      EXPECT_EQ(played, TreeOrder(values, pageSize)) << s.name << ", pages of " << pageSize;
    }
  }
}

TEST(BTreeReplay, EdgesOfTheInput) {
  EXPECT_TRUE(DVEReplayBTreeInserts({}, 4096, 5, btreepage::kLeafReferenceSize).empty());
  EXPECT_EQ(DVEReplayBTreeInserts({3}, 4096, 5, btreepage::kLeafReferenceSize), std::vector<int64_t>{0});
  // A key two entries of which do not fit a page is refused, as the tree
  // refuses it.
  EXPECT_DVE_ERROR(DVEReplayBTreeInserts({1, 1}, 64, 18, btreepage::kLeafReferenceSize), 20040);
}

}  // namespace
}  // namespace dve
