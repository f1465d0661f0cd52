// The played inserts must put equal keys where the tree itself puts them:
// each sequence goes into a real tree and into the replay, and the rows
// must come out of both in the same order. Small pages make deep trees,
// so that root splits, node splits, rising-key splits and shares with a
// neighbour all happen many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEBTreeKeys.h"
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

struct Sequence {
  std::string name;
  std::function<int32_t(int32_t, std::mt19937&)> value;
};

std::vector<Sequence> Sequences() {
  return {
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
}

TEST(BTreeReplay, PutsEqualKeysWhereTheTreePutsThem) {
  const std::vector<Sequence> sequences = Sequences();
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

// A tree's pages down from its root, each as text: kind, count, links and
// entries, pages named by the order a walk from the root reaches them.
std::vector<std::string> Shape(IntTree& t) {
  std::vector<int32_t> walk{t.tree.RootPageNo()};
  std::map<int32_t, int32_t> name{{t.tree.RootPageNo(), 0}};
  for (size_t i = 0; i < walk.size(); ++i) {
    TDVEBTree::PagePtr page = t.tree.GetBTreePage(kSession, walk[i]);
    if (page->IsLeaf()) continue;
    for (int32_t e = 0; e < page->EntryCount(); ++e) {
      const int32_t child = page->ChildPageNoAt(e);
      if (name.emplace(child, static_cast<int32_t>(walk.size())).second) walk.push_back(child);
    }
  }
  auto named = [&](int32_t pageNo) { return pageNo == -1 ? -1 : name.at(pageNo); };
  std::vector<std::string> pages;
  for (const int32_t pageNo : walk) {
    TDVEBTree::PagePtr page = t.tree.GetBTreePage(kSession, pageNo);
    std::string text = std::string(page->IsRoot() ? "root " : "") + (page->IsLeaf() ? "leaf" : "node") + " keys " +
                       std::to_string(page->HasKeys()) + " suffixes " + std::to_string(page->HasSuffixes()) +
                       " prefix " + std::to_string(page->PagePrefixSize()) + "/" +
                       std::to_string(page->KeyPrefixSize()) + " links " + std::to_string(named(page->LeftPageNo())) +
                       " " + std::to_string(named(page->RightPageNo())) + ":";
    for (int32_t e = 0; e < page->EntryCount(); ++e) {
      const uint8_t* key = page->GetPKey(e);
      text += " [";
      for (int32_t b = 0; b < page->KeyPrefixSize(); ++b) text += std::to_string(key[b]) + ",";
      if (page->IsLeaf()) {
        const TDVERecordID id = page->RecordIDAt(e);
        text += " " + std::to_string(id.PageNo) + "." + std::to_string(id.PageItemNo) + "]";
      } else {
        text += " p" + std::to_string(named(page->ChildPageNoAt(e))) + "]";
      }
    }
    pages.push_back(text);
  }
  return pages;
}

// Built from its keys at once, a tree has the pages its inserts give it.
TEST(BTreeReplay, ABuildFromTheKeysMakesThePagesTheInsertsMake) {
  for (const Sequence& s : Sequences()) {
    for (const uint16_t pageSize : {uint16_t{64}, uint16_t{128}, uint16_t{4096}}) {
      std::mt19937 g(20261219u + pageSize);
      const int32_t rows = pageSize == 4096 ? 6000 : 1500;
      IntTree inserted(pageSize);
      IntTree built(pageSize);
      std::vector<uint8_t> keys;
      std::vector<TDVERecordID> records;
      for (int32_t i = 0; i < rows; ++i) {
        const int32_t v = s.value(i, g);
        const std::vector<uint8_t> key = inserted.Key(v, v == kNull);
        inserted.tree.InsertEntry(kSession, key.data(), Rid(i));
        keys.insert(keys.end(), key.begin(), key.end());
        records.push_back(Rid(i));
      }
      ASSERT_TRUE(built.tree.KeysCanBePlayed());
      built.tree.BuildFromKeys(kSession, keys, records);
      EXPECT_EQ(Shape(built), Shape(inserted)) << s.name << ", pages of " << pageSize;
      EXPECT_NO_THROW(built.tree.CheckIntegrity(kSession)) << s.name << ", pages of " << pageSize;
    }
  }
}

// Texts are ranked by their collation, which may call different bytes
// equal; rows of the same bytes stay as they came.
TEST(BTreeReplay, KeysAreRankedByTheirComparison) {
  const char* const texts[] = {"ab", "AB", "b", "ab", "Ab"};
  for (const bool caseInsensitive : {true, false}) {
    TDVEBTreeKeyRef keyRef;
    keyRef.AddPart(1, 0, 8, bftVarchar, false, caseInsensitive);
    std::vector<uint8_t> keys;
    for (const char* text : texts) {
      std::vector<uint8_t> key(static_cast<size_t>(keyRef.KeySize()), 0);
      std::memcpy(key.data() + 1, text, std::strlen(text));
      keys.insert(keys.end(), key.begin(), key.end());
    }
    const TDVEKeyRanks ranks = DVERankKeys(keyRef, keys);
    ASSERT_EQ(ranks.Order.size(), 5u);
    EXPECT_EQ(ranks.EqualKeysDiffer, caseInsensitive);
    for (size_t i = 1; i < 5; ++i)
      EXPECT_LE(ranks.Classes[static_cast<size_t>(ranks.Order[i - 1])],
                ranks.Classes[static_cast<size_t>(ranks.Order[i])]);
    EXPECT_EQ(ranks.Classes[0], ranks.Classes[3]);
    EXPECT_LT(std::find(ranks.Order.begin(), ranks.Order.end(), 0),
              std::find(ranks.Order.begin(), ranks.Order.end(), 3));
    if (caseInsensitive) {
      EXPECT_EQ(ranks.Classes, (std::vector<uint32_t>{0, 0, 1, 0, 0}));
    } else {
      EXPECT_NE(ranks.Classes[0], ranks.Classes[1]);
      EXPECT_NE(ranks.Classes[1], ranks.Classes[4]);
    }
  }
  // Numbers: equal values are equal bytes, and the order is theirs.
  TDVEBTreeKeyRef numbers;
  numbers.AddPart(1, 0, 4, bftSignedInt32);
  std::vector<uint8_t> keys;
  for (const int32_t v : {5, -2, 5, 7}) {
    std::vector<uint8_t> key(5, 0);
    std::memcpy(key.data() + 1, &v, 4);
    keys.insert(keys.end(), key.begin(), key.end());
  }
  const TDVEKeyRanks ranks = DVERankKeys(numbers, keys);
  EXPECT_FALSE(ranks.EqualKeysDiffer);
  EXPECT_EQ(ranks.Order, (std::vector<int64_t>{1, 0, 2, 3}));
  EXPECT_EQ(ranks.Classes, (std::vector<uint32_t>{1, 0, 1, 2}));
}

// Few and many distinct keys, of numbers and of texts, rank as one sort of
// every row by the comparison ranks them.
TEST(BTreeReplay, RanksAreThoseOfASortByTheComparison) {
  struct Case {
    const char* name;
    TDVEBaseFieldType type;
    bool caseInsensitive;
    int32_t distinct;
  };
  const Case cases[] = {
      {"few numbers", bftSignedInt32, false, 40},
      {"many numbers", bftSignedInt32, false, 20000},
      {"few texts", bftVarchar, false, 40},
      {"many texts", bftVarchar, false, 20000},
      {"many texts, any case", bftVarchar, true, 20000},
  };
  for (const Case& c : cases) {
    TDVEBTreeKeyRef keyRef;
    keyRef.AddPart(1, 0, c.type == bftVarchar ? 8 : 4, c.type, false, c.caseInsensitive);
    const auto size = static_cast<size_t>(keyRef.KeySize());
    std::mt19937 g(7u + static_cast<uint32_t>(c.distinct));
    constexpr int32_t kRows = 30000;
    std::vector<uint8_t> keys(kRows * size, 0);
    for (int32_t n = 0; n < kRows; ++n) {
      const auto v = static_cast<int32_t>(g() % static_cast<uint32_t>(c.distinct));
      uint8_t* key = keys.data() + static_cast<size_t>(n) * size;
      if (c.type == bftVarchar) {
        // Letters for the value's digits, upper-case at random.
        std::string text = std::to_string(v);
        for (char& ch : text) ch = static_cast<char>((g() % 2 ? 'a' : 'A') + (ch - '0'));
        std::memcpy(key + 1, text.data(), text.size());
      } else {
        std::memcpy(key + 1, &v, 4);
      }
    }
    auto key = [&](int64_t n) { return keys.data() + static_cast<size_t>(n) * size; };
    std::vector<int64_t> order(kRows);
    std::iota(order.begin(), order.end(), int64_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](int64_t a, int64_t b) { return keyRef.CompareKeys(key(a), key(b)) < 0; });
    std::vector<uint32_t> classes(kRows);
    for (size_t i = 1; i < order.size(); ++i)
      classes[static_cast<size_t>(order[i])] =
          classes[static_cast<size_t>(order[i - 1])] + (keyRef.CompareKeys(key(order[i - 1]), key(order[i])) != 0);
    const TDVEKeyRanks ranks = DVERankKeys(keyRef, keys);
    EXPECT_EQ(ranks.Classes, classes) << c.name;
    EXPECT_EQ(ranks.EqualKeysDiffer, c.caseInsensitive) << c.name;
    if (!c.caseInsensitive) {
      EXPECT_EQ(ranks.Order, order) << c.name;
    } else {
      // Keys of one rank in any order of their bytes; rows of the same bytes
      // as they came.
      ASSERT_EQ(ranks.Order.size(), order.size());
      for (size_t i = 1; i < order.size(); ++i) {
        const int64_t a = ranks.Order[i - 1];
        const int64_t b = ranks.Order[i];
        ASSERT_LE(ranks.Classes[static_cast<size_t>(a)], ranks.Classes[static_cast<size_t>(b)]) << c.name;
        if (std::memcmp(key(a), key(b), size) == 0) {
          ASSERT_LT(a, b) << c.name;
        }
      }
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
