#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/tests/support/BTreeTestSupport.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve {
namespace {

using testing::IntRecord;
using testing::IntTree;
using testing::kSession;

using Entry = std::pair<int32_t, TDVERecordID>;

TDVERecordID Rid(int32_t n) {
  return {n, static_cast<uint16_t>(n & 0xFFFF)};
}

// The key of one int32 column.
std::vector<uint8_t> KeyOf(int32_t v) {
  std::vector<uint8_t> key(5, 0);
  std::memcpy(key.data() + 1, &v, 4);
  return key;
}

TDVEScanSearchCondition Condition(TDVESearchCondition op, const IntRecord&& record) = delete;
TDVEScanSearchCondition Condition(TDVESearchCondition op, const IntRecord& record) {
  TDVEScanSearchCondition c;
  c.Condition = op;
  c.KeyRecordBuffer = record.bytes;
  c.KeyFieldCount = 1;
  c.IndexID = 1;
  return c;
}

// All records of a restarted scan, in scan order.
std::vector<TDVERecordID> Scan(IntTree& t, bool forward, const TDVEScanSearchCondition* start,
                               const TDVEScanSearchCondition* end) {
  std::vector<TDVERecordID> out;
  TDVEBTreeSearchInfo info;
  TDVERecordID id;
  bool restart = true;
  while (t.tree.FindRecord(kSession, restart, forward, start, end, nullptr, id, &info)) {
    out.push_back(id);
    restart = false;
  }
  return out;
}

TEST(BTree, RangeScansBothWays) {
  IntTree t;
  const int keys[] = {5, 10, 10, 15, 20, 25};
  for (int i = 0; i < 6; ++i) t.Insert(keys[i], Rid(i));
  const IntRecord ten(10), twenty(20);
  const TDVEScanSearchCondition ge10 = Condition(scGreaterEqual, ten), le20 = Condition(scLowerEqual, twenty);

  std::vector<TDVERecordID> forward = Scan(t, true, &ge10, &le20);
  ASSERT_EQ(forward.size(), 4u);
  EXPECT_EQ(std::set<int32_t>({forward[0].PageNo, forward[1].PageNo}), std::set<int32_t>({1, 2}));
  EXPECT_EQ(forward[2], Rid(3));
  EXPECT_EQ(forward[3], Rid(4));

  std::vector<TDVERecordID> backward = Scan(t, false, &le20, &ge10);
  ASSERT_EQ(backward.size(), 4u);
  EXPECT_EQ(backward[0], Rid(4));
  EXPECT_EQ(backward[1], Rid(3));
  EXPECT_EQ(std::set<int32_t>({backward[2].PageNo, backward[3].PageNo}), std::set<int32_t>({1, 2}));

  // Without an end condition the start condition bounds the scan.
  const TDVEScanSearchCondition eq10 = Condition(scEqual, ten);
  EXPECT_EQ(Scan(t, true, &eq10, nullptr).size(), 2u);
  // A start past the end yields nothing; no condition yields everything.
  const IntRecord seven(7);
  const TDVEScanSearchCondition le7 = Condition(scLowerEqual, seven);
  EXPECT_TRUE(Scan(t, true, &ge10, &le7).empty());
  EXPECT_EQ(Scan(t, false, nullptr, nullptr).size(), 6u);

  // Continuing from a current record: the next match after it.
  TDVEBTreeSearchInfo info;
  TDVERecordID id = Rid(0);  // key 5, before the range
  const IntRecord five(5);
  ASSERT_TRUE(t.tree.FindRecord(kSession, false, true, &ge10, &le20, five.bytes, id, &info));
  EXPECT_TRUE(id == Rid(1) || id == Rid(2));
  TDVEBTreeSearchInfo info2;
  id = Rid(3);  // key 15, inside the range: the scan goes on after it
  const IntRecord fifteen(15);
  ASSERT_TRUE(t.tree.FindRecord(kSession, false, true, &ge10, &le20, fifteen.bytes, id, &info2));
  EXPECT_EQ(id, Rid(4));
  EXPECT_FALSE(t.tree.FindRecord(kSession, false, true, &ge10, &le20, nullptr, id, &info2));

  EXPECT_DVE_ERROR(t.tree.FindRecord(kSession, true, true, &ge10, &le20, nullptr, id, nullptr), 20077,
                   "Pointer is nil - Native error: 20077");
  EXPECT_DVE_ERROR(t.tree.FindRecord(kSession, true, true, &ge10, &le20, nullptr, id, &info2), 20078,
                   "Index error: invalid params - Native error: 20078");
}

TEST(BTree, RecordNumbersAndRangeEstimates) {
  IntTree t;
  EXPECT_DVE_ERROR(t.tree.GetRecordIDByRecNo(kSession, 1, {}), 20074,
                   "Cannot retreive record from empty index - Native error: 20074");
  for (int v : {5, 10, 15}) t.Insert(v, Rid(v));
  EXPECT_EQ(t.tree.GetRecNo(kSession, t.Key(15).data(), Rid(15), {}), 3);
  EXPECT_EQ(t.tree.GetRecNo(kSession, t.Key(15).data(), Rid(16), {}), -1);
  EXPECT_EQ(t.tree.GetRecordIDByRecNo(kSession, 3, {}), Rid(15));
  EXPECT_DVE_ERROR(t.tree.GetRecordIDByRecNo(kSession, 4, {}), 20075,
                   "Cannot set RecNo greater than RecordCount - Native error: 20075");
  EXPECT_DVE_ERROR(t.tree.GetRecordIDByRecNo(kSession, 0, {}), 20075);

  // Over several leaves, and with a bitmap that hides the odd records.
  for (int v = 100; v < 400; ++v) t.Insert(v, Rid(v));
  EXPECT_EQ(t.tree.GetRecNo(kSession, t.Key(250).data(), Rid(250), {}), 3 + 151);
  EXPECT_EQ(t.tree.GetRecordIDByRecNo(kSession, 3 + 151, {}), Rid(250));
  const TDVERecordVisibility even = [](const TDVERecordID& id) { return id.PageNo % 2 == 0; };
  // Visible before and with 250: 10 and 100, 102, ..., 250.
  EXPECT_EQ(t.tree.GetRecNo(kSession, t.Key(250).data(), Rid(250), even), 1 + 76);
  EXPECT_EQ(t.tree.GetRecordIDByRecNo(kSession, 1 + 76, even), Rid(250));

  const IntRecord lo(150), hi(250), above(1000);
  const TDVEScanSearchCondition ge = Condition(scGreaterEqual, lo), le = Condition(scLowerEqual, hi);
  const int64_t estimate = t.tree.GetApproxRangeRecordCount(kSession, 303, &ge, &le);
  EXPECT_NEAR(estimate, 100, 15);
  // Either order of the bounds; an empty range gives 0, never less; a
  // small table count caps the result.
  EXPECT_EQ(t.tree.GetApproxRangeRecordCount(kSession, 303, &le, &ge), estimate);
  const TDVEScanSearchCondition geHi = Condition(scGreaterEqual, hi), leLo = Condition(scLowerEqual, lo);
  EXPECT_EQ(t.tree.GetApproxRangeRecordCount(kSession, 303, &geHi, &leLo), 0);
  const TDVEScanSearchCondition geAbove = Condition(scGreaterEqual, above);
  EXPECT_EQ(t.tree.GetApproxRangeRecordCount(kSession, 303, &geAbove, &le), 0);
  const IntRecord below(-5);
  const TDVEScanSearchCondition geAll = Condition(scGreaterEqual, below), leAll = Condition(scLowerEqual, above);
  EXPECT_LE(t.tree.GetApproxRangeRecordCount(kSession, 10, &geAll, &leAll), 10);
  EXPECT_EQ(TDVEBTree::CompareConditions(&ge, &le), -1);
  EXPECT_EQ(TDVEBTree::CompareConditions(&le, &ge), 1);
}

TEST(BTree, PositionsStepAcrossLeavesAndReportTheirEnds) {
  IntTree t;
  TDVEKeyPath path;
  EXPECT_FALSE(t.tree.GetFirstPosition(kSession, path));
  EXPECT_DVE_ERROR(t.tree.MoveToNextPosition(kSession, path), 20069,
                   "Index error: invalid position - Native error: 20069");
  EXPECT_DVE_ERROR(t.tree.GetReferenceAtPosition(kSession, path), 20068,
                   "Index error: invalid position - Native error: 20068");
  for (int v = 0; v < 200; ++v) t.Insert(v, Rid(v));
  ASSERT_TRUE(t.tree.GetLastPosition(kSession, path));
  EXPECT_EQ(t.tree.GetReferenceAtPosition(kSession, path), Rid(199));
  EXPECT_FALSE(t.tree.MoveToNextPosition(kSession, path));
  ASSERT_TRUE(t.tree.GetFirstPosition(kSession, path));
  EXPECT_FALSE(t.tree.MoveToPriorPosition(kSession, path));
  // A path whose leaf has lost entries since it was taken is refused.
  ASSERT_TRUE(t.tree.GetLastPosition(kSession, path));
  for (int v = 190; v < 200; ++v) ASSERT_TRUE(t.Delete(v, Rid(v)));
  EXPECT_ANY_THROW(t.tree.GetReferenceAtPosition(kSession, path));
}

// Checks the tree against the model: its integrity, both full scans, and
// a bounded scan in each direction.
void ExpectSameAsModel(IntTree& t, const std::multimap<int32_t, TDVERecordID>& model, std::mt19937& rng,
                       int32_t keyRange) {
  const TDVEBTreeIntegrityInfo info = t.tree.CheckIntegrity(kSession);
  ASSERT_EQ(info.EntryCount, static_cast<int64_t>(model.size()));

  // Records of equal keys come in no set order: compare per key.
  auto normalise = [](std::vector<Entry> v) {
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
      return a.first != b.first ? a.first < b.first : a.second.PageNo < b.second.PageNo;
    });
    return v;
  };
  std::vector<Entry> expected(model.begin(), model.end());
  expected = normalise(expected);
  const std::vector<Entry> forward = t.Entries(true);
  std::vector<Entry> backward = t.Entries(false);
  ASSERT_TRUE(
      std::is_sorted(forward.begin(), forward.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; }));
  std::reverse(backward.begin(), backward.end());
  ASSERT_EQ(normalise(forward), expected);
  ASSERT_EQ(normalise(backward), expected);

  std::uniform_int_distribution<int32_t> pick(-2, keyRange + 2);
  int32_t lo = pick(rng), hi = pick(rng);
  if (lo > hi) std::swap(lo, hi);
  const IntRecord loRecord(lo), hiRecord(hi);
  const TDVEScanSearchCondition ge = Condition(scGreaterEqual, loRecord), le = Condition(scLowerEqual, hiRecord);
  const TDVEScanSearchCondition gt = Condition(scGreater, loRecord), lt = Condition(scLower, hiRecord);
  auto inRange = [&](bool strict) {
    std::multiset<int32_t> ids;
    for (auto it = model.begin(); it != model.end(); ++it) {
      const bool in = strict ? (it->first > lo && it->first < hi) : (it->first >= lo && it->first <= hi);
      if (in) ids.insert(it->second.PageNo);
    }
    return ids;
  };
  auto ids = [](const std::vector<TDVERecordID>& v) {
    std::multiset<int32_t> s;
    for (const TDVERecordID& id : v) s.insert(id.PageNo);
    return s;
  };
  ASSERT_EQ(ids(Scan(t, true, &ge, &le)), inRange(false)) << lo << ".." << hi;
  ASSERT_EQ(ids(Scan(t, false, &le, &ge)), inRange(false)) << lo << ".." << hi;
  ASSERT_EQ(ids(Scan(t, true, &gt, &lt)), inRange(true)) << lo << "<..<" << hi;
  ASSERT_EQ(ids(Scan(t, false, &lt, &gt)), inRange(true)) << lo << "<..<" << hi;
}

// Inserts and deletes at random, duplicates included, against a multimap;
// the tree is checked after every step and the root never moves.
TEST(BTree, RandomizedAgainstMultimap) {
  for (const auto& [pageSize, steps] : {std::pair<uint16_t, int>{96, 2400}, std::pair<uint16_t, int>{160, 1200}}) {
    IntTree t(pageSize);
    std::mt19937 rng(20240611u + pageSize);
    std::multimap<int32_t, TDVERecordID> model;
    const int32_t keyRange = 400;
    std::uniform_int_distribution<int32_t> keyOf(0, keyRange);
    std::uniform_int_distribution<int> percent(0, 99);
    int32_t nextId = 1;
    int32_t rootNo = -1;
    for (int step = 0; step < steps; ++step) {
      // Grow for the first half, shrink to nothing in the second.
      const int insertShare = step < steps / 2 ? 65 : 30;
      if (model.empty() || percent(rng) < insertShare) {
        const int32_t key = keyOf(rng);
        const TDVERecordID id = Rid(nextId++);
        t.Insert(key, id);
        model.emplace(key, id);
      } else if (percent(rng) < 5) {
        // An entry that is not there changes nothing.
        ASSERT_FALSE(t.Delete(keyOf(rng), Rid(nextId + 1000000)));
      } else {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        ASSERT_TRUE(t.Delete(it->first, it->second)) << "step " << step;
        model.erase(it);
      }
      if (rootNo == -1) rootNo = t.tree.RootPageNo();
      ASSERT_EQ(t.tree.RootPageNo(), rootNo);
      ExpectSameAsModel(t, model, rng, keyRange);
      if (HasFatalFailure()) return;
      if (step % 97 == 0) t.Commit();
    }
    while (!model.empty()) {
      ASSERT_TRUE(t.Delete(model.begin()->first, model.begin()->second));
      model.erase(model.begin());
    }
    const TDVEBTreeIntegrityInfo info = t.tree.CheckIntegrity(kSession);
    EXPECT_EQ(info.Depth, 1);
    EXPECT_EQ(info.PageCount, 1);
    EXPECT_EQ(t.tree.RootPageNo(), rootNo);
  }
}

// A fill in rising key order leaves its leaves full: each split keeps the
// full leaf and starts the next one. A fill in any other order shares a
// leaf's entries with a neighbour that has room before it splits, so its
// leaves stay at least four fifths full where halving left them at about
// two thirds. Every order reads back the same entries, and the tree takes
// inserts and deletes anywhere afterwards.
TEST(BTree, ARisingFillLeavesFullLeavesAndEveryOrderReadsTheSame) {
  constexpr int32_t kKeys = 1200;
  constexpr int32_t kPerLeaf = (128 - 18) / (5 + 6);  // page size 128, one int32 column
  constexpr int64_t kFull = (kKeys + kPerLeaf - 1) / kPerLeaf;
  constexpr int64_t kFourFifths = kKeys * 5 / (kPerLeaf * 4);
  struct Fill {
    const char* what;
    std::function<int32_t(int32_t)> key;
    int64_t maxLeaves;
  };
  const Fill fills[] = {
      {"rising", [](int32_t i) { return i; }, kFull},
      {"rising in runs of equal keys", [](int32_t i) { return i / 7; }, kFourFifths},
      {"falling", [](int32_t i) { return kKeys - i; }, kFourFifths},
      {"two rising runs interleaved", [](int32_t i) { return i % 2 ? i : i + 100000; }, kFourFifths},
      {"scattered", [](int32_t i) { return (i * 7919) % kKeys; }, kFourFifths},
  };
  for (const Fill& f : fills) {
    SCOPED_TRACE(f.what);
    IntTree t(128);
    std::multimap<int32_t, TDVERecordID> model;
    for (int32_t i = 0; i < kKeys; ++i) {
      t.Insert(f.key(i), Rid(i + 1));
      model.emplace(f.key(i), Rid(i + 1));
    }
    std::mt19937 rng(77);
    ExpectSameAsModel(t, model, rng, 2 * kKeys);
    if (HasFatalFailure()) return;
    const TDVEBTreeIntegrityInfo info = t.tree.CheckIntegrity(kSession);
    EXPECT_LE(info.LeafPageCount, f.maxLeaves);
    // Half the entries go, then new ones land between the old.
    for (int32_t i = 0; i < kKeys; i += 2) {
      ASSERT_TRUE(t.Delete(f.key(i), Rid(i + 1)));
      model.erase(std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.second == Rid(i + 1); }));
    }
    for (int32_t i = 0; i < kKeys; i += 3) {
      t.Insert(f.key(i) + 1, Rid(kKeys + i + 1));
      model.emplace(f.key(i) + 1, Rid(kKeys + i + 1));
    }
    ExpectSameAsModel(t, model, rng, 2 * kKeys);
    if (HasFatalFailure()) return;
    t.Commit();
  }
}

// Deleting whole runs of neighbouring keys leaves nodes with a single
// child beside full neighbours, and empty pages that must go: the cases
// where a merge across parents repairs a separator from the merged page's
// own keys.
TEST(BTree, ClusteredDeletionsKeepSeparatorsSound) {
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    IntTree t(96);
    std::mt19937 rng(seed);
    std::multimap<int32_t, TDVERecordID> model;
    int32_t nextId = 1;
    auto insert = [&](int n) {
      for (int i = 0; i < n; ++i) {
        const int32_t key = static_cast<int32_t>(rng() % 3000);
        t.Insert(key, Rid(nextId));
        model.emplace(key, Rid(nextId++));
      }
    };
    insert(1200);
    const int32_t rootNo = t.tree.RootPageNo();
    while (model.size() > 100) {
      const int32_t from = static_cast<int32_t>(rng() % 3000);
      const int32_t to = from + 1 + static_cast<int32_t>(rng() % 150);
      for (auto it = model.lower_bound(from); it != model.end() && it->first < to;) {
        ASSERT_TRUE(t.Delete(it->first, it->second));
        it = model.erase(it);
        ASSERT_EQ(t.tree.CheckIntegrity(kSession).EntryCount, static_cast<int64_t>(model.size()));
      }
      if (model.size() > 700 && rng() % 3 == 0) insert(40);
    }
    ASSERT_EQ(t.tree.RootPageNo(), rootNo);
    ExpectSameAsModel(t, model, rng, 3000);
  }
}

// Fails each page allocation, read or registration of an insertion or a
// deletion in turn: every time the tree stays as it was, and once nothing
// fails the change goes through.
TEST(BTree, FailedChangesLeaveTheTreeWhole) {
  IntTree t(96);
  std::mt19937 rng(7);
  std::multimap<int32_t, TDVERecordID> model;
  int32_t nextId = 1;
  for (int i = 0; i < 150; ++i) {
    const int32_t key = static_cast<int32_t>(rng() % 60);
    t.Insert(key, Rid(nextId));
    model.emplace(key, Rid(nextId++));
  }
  const int32_t rootNo = t.tree.RootPageNo();
  int injected[3] = {0, 0, 0};
  auto runFailing = [&](int kind, const std::function<void()>& change) {
    for (int n = 0;; ++n) {
      if (kind == 0) t.pages.FailAdd(n);
      if (kind == 1) t.pages.FailGet(n);
      if (kind == 2) t.pages.FailUpdate(n);
      bool done = false;
      try {
        change();
        done = true;
      } catch (const EDVEException& e) {
        ASSERT_GE(e.NativeError, 99101) << e.what();
        ++injected[kind];
      }
      t.pages.NoFailures();
      if (done) return;
      ASSERT_EQ(t.tree.RootPageNo(), rootNo);
      ExpectSameAsModel(t, model, rng, 60);
      if (::testing::Test::HasFatalFailure()) return;
    }
  };
  for (int round = 0; round < 360; ++round) {
    const int kind = round % 3;
    // Grow first, so that insertions split (leaves share with their
    // neighbours first, so it takes a while), then shrink, so that
    // deletions merge.
    const bool insert = round < 180 ? (round / 3) % 3 != 0 : (round / 3) % 3 == 0;
    if (insert || model.empty()) {
      const int32_t key = static_cast<int32_t>(rng() % 60);
      const TDVERecordID id = Rid(nextId++);
      runFailing(kind, [&] { t.Insert(key, id); });
      model.emplace(key, id);
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      const int32_t key = it->first;
      const TDVERecordID id = it->second;
      runFailing(kind, [&] { ASSERT_TRUE(t.Delete(key, id)); });
      model.erase(it);
    }
    if (HasFatalFailure()) return;
    ExpectSameAsModel(t, model, rng, 60);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(injected[0], 8);
  EXPECT_GT(injected[1], 100);
  EXPECT_GT(injected[2], 100);
}

TEST(BTree, DropAndEmpty) {
  IntTree t;
  for (int v = 0; v < 300; ++v) t.Insert(v, Rid(v));
  const int32_t rootNo = t.tree.RootPageNo();
  const int32_t pagesBefore = t.store.Cache().UpdatedPageCount();
  EXPECT_GT(t.tree.CheckIntegrity(kSession).PageCount, 10);
  t.tree.Drop(kSession, true);
  EXPECT_EQ(t.tree.RootPageNo(), rootNo);
  const TDVEBTreeIntegrityInfo info = t.tree.CheckIntegrity(kSession);
  EXPECT_EQ(info.PageCount, 1);
  EXPECT_EQ(info.EntryCount, 0);
  EXPECT_LT(t.store.Cache().UpdatedPageCount(), pagesBefore);
  t.Insert(1, Rid(1));
  t.tree.Drop(kSession, false);
  EXPECT_EQ(t.tree.RootPageNo(), -1);
  EXPECT_FALSE(t.tree.DeleteEntry(kSession, t.Key(1).data(), Rid(1)));
}

// Damage of each kind is reported by the integrity check.
TEST(BTree, IntegrityCheckFindsDamage) {
  struct Damage {
    const char* what;
    int32_t code;
    std::function<void(IntTree&, TDVEBTreePage& root, TDVEBTreePage& child0, TDVEBTreePage& child1)> apply;
  };
  auto writeKey = [](IntTree& t, TDVEBTreePage& page, int32_t entry, int32_t value) {
    page.UpdateKey(entry, t.Key(value).data());
  };
  const Damage damages[] = {
      {"leaf out of order", 20028,
       [&](IntTree& t, TDVEBTreePage&, TDVEBTreePage& c0, TDVEBTreePage&) { writeKey(t, c0, 0, 1000); }},
      {"separator above the left child", 20030,
       [&](IntTree& t, TDVEBTreePage& root, TDVEBTreePage&, TDVEBTreePage&) { writeKey(t, root, 1, -5); }},
      {"separator below the right child", 20031,
       [&](IntTree& t, TDVEBTreePage&, TDVEBTreePage&, TDVEBTreePage& c1) {
         // The right child's first key drops below its separator but
         // stays above the left child.
         TDVEMemoryBlock k = t.tree.KeyRef().AllocKeyBuffer();
         std::memcpy(k.data(), c1.GetPKey(0), 5);
         int32_t v;
         std::memcpy(&v, k.data() + 1, 4);
         writeKey(t, c1, 0, v - 1);
       }},
      {"left link", 20033, [](IntTree&, TDVEBTreePage&, TDVEBTreePage&, TDVEBTreePage& c1) { c1.SetLeftPageNo(-1); }},
      {"right link", 20034, [](IntTree&, TDVEBTreePage&, TDVEBTreePage& c0, TDVEBTreePage&) { c0.SetRightPageNo(-1); }},
      {"empty page", 20076, [](IntTree&, TDVEBTreePage&, TDVEBTreePage& c0, TDVEBTreePage&) { c0.SetEntryCount(0); }},
      {"page twice", 20032,
       [](IntTree&, TDVEBTreePage& root, TDVEBTreePage&, TDVEBTreePage&) {
         // Entry 1 of the root names child 0 again.
         const int32_t child0 = root.ChildPageNoAt(0);
         std::memcpy(root.PageBuffer() + root.EntriesOffset() + root.EntrySize() + root.KeyPrefixSize(), &child0, 4);
       }},
      {"entry count beyond the page", 20026,
       [](IntTree&, TDVEBTreePage&, TDVEBTreePage& c0, TDVEBTreePage&) { c0.SetEntryCount(60000); }},
  };
  for (const Damage& d : damages) {
    IntTree t(4096);
    for (int v = 0; v < 400; v += 1) t.Insert(v, Rid(v));  // a root over two leaves
    ASSERT_EQ(t.tree.CheckIntegrity(kSession).Depth, 2) << d.what;
    t.tree.Change(kSession, [&] {
      TDVEBTree::PagePtr root = t.tree.GetBTreePage(kSession, t.tree.RootPageNo());
      TDVEBTree::PagePtr c0 = t.tree.GetBTreePage(kSession, root->ChildPageNoAt(0));
      TDVEBTree::PagePtr c1 = t.tree.GetBTreePage(kSession, root->ChildPageNoAt(1));
      d.apply(t, *root, *c0, *c1);
    });
    EXPECT_DVE_ERROR(t.tree.CheckIntegrity(kSession), d.code) << d.what;
  }
}

// A tree in a database file, plain and encrypted: committed, the file
// closed and opened again, the tree read back from the file is the same.
TEST(BTree, InADatabaseFileThroughCloseAndReopen) {
  for (const bool encrypted : {false, true}) {
    testing::TempFolder folder;
    const std::string path = folder.File("index.adb");
    TDVECryptoInfo crypto;
    if (encrypted) {
      crypto.CryptoAlgorithm = craRijndael_128;
      crypto.CryptoMode = acmCBC;
      crypto.Password.assign("secret", 6);
    }
    std::vector<Entry> written;
    int32_t rootNo = -1;
    uint32_t state = 1;
    auto treeOver = [&](TDVETableCache& cache, const std::function<void(TDVEBTree&)>& use) {
      TDVECacheBTreePageStore pages(cache, [&] { return state; });
      TDVEBTree tree(&pages);
      tree.KeyRef().AddPart(1, 0, 4, bftSignedInt32);
      tree.SetRootPageNo(rootNo);
      use(tree);
    };
    auto entries = [&](TDVEBTree& tree) {
      std::vector<Entry> out;
      TDVEKeyPath path;
      for (bool ok = tree.GetFirstPosition(kSession, path); ok; ok = tree.MoveToNextPosition(kSession, path)) {
        const TDVEKeyPathItem& leaf = path.Items[static_cast<size_t>(path.Count - 1)];
        TDVEBTree::PagePtr page = tree.GetBTreePage(kSession, leaf.PageNo);
        int32_t v;
        std::memcpy(&v, page->GetPKey(leaf.EntryNo) + 1, 4);
        out.emplace_back(v, page->RecordIDAt(leaf.EntryNo));
      }
      return out;
    };
    {
      auto pm = testing::CreateDiskStore(path, 4096, 8, encrypted ? &crypto : nullptr);
      TDVETableCache cache(pm.get(), &pm->Cache());
      cache.SetTableID(1);
      // The database's own files take the first pages of a file.
      for (int i = 0; i < 8; ++i) cache.AddPage(kSession, dbstData, state, true);
      cache.ApplyChanges(state, dbstNone, 0);
      treeOver(cache, [&](TDVEBTree& tree) {
        for (int32_t v = 0; v < 2000; ++v) tree.InsertEntry(kSession, KeyOf((v * 7919) % 2000).data(), Rid(v));
        for (int32_t v = 0; v < 2000; v += 3)
          ASSERT_TRUE(tree.DeleteEntry(kSession, KeyOf((v * 7919) % 2000).data(), Rid(v)));
        rootNo = tree.RootPageNo();
        written = entries(tree);
      });
      cache.ApplyChanges(++state, dbstNone, 0);
    }
    auto pm = testing::OpenDiskStore(path, true, encrypted ? &crypto : nullptr);
    TDVETableCache cache(pm.get(), &pm->Cache());
    cache.SetTableID(1);
    treeOver(cache, [&](TDVEBTree& tree) {
      const TDVEBTreeIntegrityInfo info = tree.CheckIntegrity(kSession);
      EXPECT_EQ(info.EntryCount, 2000 - 667) << encrypted;
      EXPECT_GT(info.Depth, 1);
      EXPECT_EQ(entries(tree), written) << encrypted;
    });
  }
}

}  // namespace
}  // namespace dve
