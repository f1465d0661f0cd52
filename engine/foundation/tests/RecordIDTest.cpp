/*
 * Tests record ids, pairs of PageNo and PageItemNo, and the array that sorts and searches them.
 * The in-memory and temporary flags select how two ids compare, and sorted order is judged by that
 * comparison. A further flag, Sorted, lets larger arrays use binary search; the array takes it on
 * trust, so code that breaks the order has to clear it or sort again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/foundation/DVETypes.h"

namespace dve {
namespace {

// The ids keep the order given and the Sorted flag stays on, even when they do not ascend.
TDVERecordIDArray Make(std::initializer_list<TDVERecordID> ids) {
  TDVERecordIDArray a(0, 10, 100);
  for (const TDVERecordID& id : ids) a.Append(id);
  return a;
}

TEST(RecordID, StoredFormIsSixLittleEndianBytes) {
  uint8_t bytes[kDVERecordIDSize];
  // In two's complement -2 is FE FF FF FF, followed by 0x1234 as 34 12.
  DVEStoreRecordID({-2, 0x1234}, bytes);
  const uint8_t expected[6] = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
  EXPECT_TRUE(std::equal(bytes, bytes + 6, expected));
  EXPECT_EQ(DVELoadRecordID(bytes), (TDVERecordID{-2, 0x1234}));
}

// For temporary tables the id acts as PageItemNo * 2^32 + PageNo: {7, 0} is 7 and sorts before {1,
// 1}, which is 4294967297, while page -1 counts as 4294967295 and sorts after 5.
TEST(RecordID, CompareByTableKind) {
  struct Case {
    bool inMemory, temporary;
    TDVERecordID a, b;
    int expected;
  };
  const Case cases[] = {
      // disk: PageNo signed, then PageItemNo
      {false, false, {5, 2}, {5, 3}, -1},
      {false, false, {5, 3}, {6, 0}, -1},
      {false, false, {-1, 9}, {0, 0}, -1},
      {false, false, {6, 0}, {6, 0}, 0},
      {false, false, {5, 65535}, {5, 1}, 1},
      // temporary: one 48-bit number, PageItemNo the high part, PageNo unsigned
      {false, true, {7, 0}, {1, 1}, -1},
      {false, true, {-1, 0}, {5, 0}, 1},
      {false, true, {3, 2}, {3, 2}, 0},
      // memory: PageNo alone; tested before the temporary flag
      {true, false, {5, 1}, {5, 2}, 0},
      {true, true, {5, 1}, {5, 2}, 0},
      {true, false, {-1, 0}, {5, 0}, -1},
  };
  for (const Case& c : cases) {
    TDVERecordIDArray a(0, 10, 100);
    a.SetInMemory(c.inMemory);
    a.SetTemporary(c.temporary);
    EXPECT_EQ(a.CompareRecordID(c.a, c.b), c.expected)
        << c.inMemory << c.temporary << " (" << c.a.PageNo << "," << c.a.PageItemNo << ") vs (" << c.b.PageNo << ","
        << c.b.PageItemNo << ")";
    // Swapping the ids must flip the sign; a sort cannot rely on a comparison that contradicts
    // itself.
    EXPECT_EQ(a.CompareRecordID(c.b, c.a), -c.expected);
  }
}

TEST(RecordIDArray, SortsInEachOrder) {
  std::mt19937 rng(7);
  for (int mode = 0; mode < 3; ++mode) {
    for (int n : {0, 1, 2, 3, 17, 500}) {
      TDVERecordIDArray a(0, 10, 100);
      a.SetInMemory(mode == 1);
      a.SetTemporary(mode == 2);
      // Pages from -20 to 19 with items 0 to 4 allow 200 different ids, so 500 entries must
      // contain duplicates.
      for (int i = 0; i < n; ++i) a.Append({static_cast<int32_t>(rng() % 40) - 20, static_cast<uint16_t>(rng() % 5)});
      // Append leaves the flag on, so it is cleared here to let the check below prove that Sort
      // sets it.
      a.SetSorted(false);
      a.Sort();
      EXPECT_TRUE(a.Sorted());
      for (int32_t i = 1; i < a.ItemCount; ++i)
        ASSERT_LE(a.CompareRecordID(a.Items[i - 1], a.Items[i]), 0) << mode << " n=" << n << " i=" << i;
    }
  }
}

// Descending pages and a long run of equal ids can drive a careless quicksort to extreme depth or
// time. The flag is still on at the first call, so Sort must not skip its work because of it.
TEST(RecordIDArray, SortOfSortedReversedAndEqualRunsTerminates) {
  TDVERecordIDArray a(0, 10, 100);
  for (int i = 0; i < 20000; ++i) a.Append({20000 - i, 0});
  for (int i = 0; i < 20000; ++i) a.Append({7, 0});
  a.Sort();
  a.Sort();
  for (int32_t i = 1; i < a.ItemCount; ++i) ASSERT_LE(a.CompareRecordID(a.Items[i - 1], a.Items[i]), 0);
}

TEST(RecordIDArray, FindLinearUpToTenThenBinary) {
  // Sorted flag left on while the order is broken: up to 10 items the
  // linear search still finds every id; beyond, the binary search trusts it.
  for (int n : {10, 11}) {
    TDVERecordIDArray a(0, 10, 100);
    for (int i = 0; i < n; ++i) a.Append({i, 0});
    a.Items[0] = {n + 5, 0};  // out of order, Sorted still true
    ASSERT_TRUE(a.Sorted());
    if (n == 10) {
      EXPECT_EQ(a.FindRecordByID({n + 5, 0}), 0);
    } else {
      // For n = 11 the id {16, 0} sits at index 0. The middle item is {5, 0}, so the search goes
      // right, away from it.
      EXPECT_EQ(a.FindRecordByID({n + 5, 0}), -1);
      a.SetSorted(false);
      EXPECT_EQ(a.FindRecordByID({n + 5, 0}), 0);
    }
  }
}

// Misses are tried below the first id, above the last, between two pages, and on a stored page
// with another item number.
TEST(RecordIDArray, BinarySearchFindsEveryIdAndNothingElse) {
  TDVERecordIDArray a(0, 10, 100);
  for (int i = 0; i < 100; ++i) a.Append({i * 2, static_cast<uint16_t>(i % 3)});
  EXPECT_EQ(a.FindRecordByID({-1, 0}), -1);
  EXPECT_EQ(a.FindRecordByID({1000, 0}), -1);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(a.FindRecordByID({i * 2, static_cast<uint16_t>(i % 3)}), i);
    EXPECT_EQ(a.FindRecordByID({i * 2 + 1, 0}), -1);
    EXPECT_EQ(a.FindRecordByID({i * 2, 7}), -1);
  }
  TDVERecordIDArray empty(0, 10, 100);
  EXPECT_EQ(empty.FindRecordByID({0, 0}), -1);
}

TEST(RecordIDArray, SortedFlagIsTheCallersAndReallocKeepsItems) {
  TDVERecordIDArray a = Make({{3, 0}, {1, 0}});
  EXPECT_TRUE(a.Sorted());  // Append does not touch it
  a.Insert(0, {9, 9});
  // Removes {3, 0}, which the insertion had moved to index 1.
  a.Delete(1);
  EXPECT_TRUE(a.Sorted());
  EXPECT_EQ(a.Items[0], (TDVERecordID{9, 9}));
  EXPECT_EQ(a.Items[1], (TDVERecordID{1, 0}));
  a.Realloc(2, 5);
  EXPECT_EQ(a.AllocItemCount, 5);
  EXPECT_EQ(a.AllocBy, 5);
  EXPECT_EQ(a.Items[1], (TDVERecordID{1, 0}));
  // Index 5 is one past the five allocated slots, and Delete(2) is one past the two items in use.
  EXPECT_THROW(a.Items[5], platform::ERangeError);
  EXPECT_THROW(a.Delete(2), platform::ERangeError);
  TDVERecordIDArray b(0, 10, 100);
  b.Assign(a);
  EXPECT_EQ(b.ItemCount, 2);
  EXPECT_EQ(b.Items[0], (TDVERecordID{9, 9}));
}

}  // namespace
}  // namespace dve
