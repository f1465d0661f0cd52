#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/DVETypes.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

std::vector<int32_t> Values(const TDVEIntegerArray& a) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < a.ItemCount; ++i) v.push_back(a.Items[i]);
  return v;
}

TDVEIntegerArray Make(std::initializer_list<int32_t> values) {
  TDVEIntegerArray a(0, 10, 100);
  for (int32_t v : values) a.Append(v);
  return a;
}

TEST(GrowableArray, StepDoublesBeforeUseUpToTheMaximum) {
  TDVEIntegerArray a(0, 10, 100);
  EXPECT_EQ(a.AllocItemCount, 0);
  // After n appends the storage is this long.
  const std::pair<int, int32_t> steps[] = {{1, 20}, {20, 20}, {21, 60}, {61, 140}, {141, 240}, {241, 340}};
  int appended = 0;
  for (auto [count, alloc] : steps) {
    while (appended < count) a.Append(appended++);
    EXPECT_EQ(a.AllocItemCount, alloc) << count;
    EXPECT_EQ(a.Items.size(), alloc);
  }
  EXPECT_EQ(a.AllocBy, 100);
  a.SetSize(0);
  EXPECT_EQ(a.ItemCount, 0);
  EXPECT_EQ(a.AllocItemCount, 0);
  EXPECT_EQ(a.Items.size(), 0);
}

TEST(GrowableArray, ShrinksOnlyWhenMuchIsSpare) {
  TDVEIntegerArray a(240, 10, 100);
  EXPECT_EQ(a.AllocItemCount, 240);  // 0 + 20 does not reach 240
  a.SetSize(100);
  EXPECT_EQ(a.AllocItemCount, 100);
  EXPECT_EQ(a.deAllocBy, 20);
  a.SetSize(90);
  EXPECT_EQ(a.AllocItemCount, 100);  // 10 is not above 20
  EXPECT_EQ(a.ItemCount, 90);
  // Delete never gives storage back.
  for (int i = 0; i < 80; ++i) a.Delete(0);
  EXPECT_EQ(a.ItemCount, 10);
  EXPECT_EQ(a.AllocItemCount, 100);
  EXPECT_THROW(a.SetSize(-1), platform::ERangeError);
}

TEST(GrowableArray, InsertDeleteAndSearch) {
  TDVEIntegerArray a = Make({1, 2, 3});
  a.Insert(5, 9);
  EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3, 9}));
  TDVEIntegerArray b = Make({7, 8});
  b.Insert(0, 5);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{5, 7, 8}));
  b.Insert(2, 6);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{5, 7, 6, 8}));
  b.Delete(1);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{5, 6, 8}));
  b.Delete(2);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{5, 6}));

  EXPECT_EQ(b.IndexOf(6), 1);
  EXPECT_EQ(b.IndexOf(8), -1);  // deleted, though still in the storage
  EXPECT_FALSE(b.Add(5));
  EXPECT_EQ(Values(b), (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(b.Add(4));
  EXPECT_TRUE(b.IsValueExists(4));
  b.Remove(5);
  b.Remove(99);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{6, 4}));

  TDVEIntegerArray c(0, 1, 1);
  c.Assign(b);
  EXPECT_EQ(Values(c), Values(b));
  std::vector<int32_t> out(2, 0);
  b.CopyTo(out, 0, 2);
  EXPECT_EQ(out, (std::vector<int32_t>{6, 4}));
}

TEST(GrowableArray, MoveTo) {
  struct Case {
    std::initializer_list<int32_t> before;
    int32_t from, to;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {{1, 2, 3}, 0, 1, {2, 1, 3}},       {{1, 2, 3}, 0, 2, {2, 1, 3}}, {{1, 2, 3, 4}, 0, 3, {2, 3, 1, 4}},
      {{1, 2, 3}, 2, 0, {3, 1, 2}},       {{1, 2, 3}, 1, 0, {2, 1, 3}}, {{1, 2, 3}, 1, 1, {1, 2, 3}},
      {{1, 2, 3, 4}, 0, 4, {2, 3, 4, 1}},  // before the end: to the end
  };
  for (const Case& c : cases) {
    TDVEIntegerArray a = Make(c.before);
    a.MoveTo(c.from, c.to);
    EXPECT_EQ(Values(a), c.after) << c.from << "->" << c.to;
  }
}

TEST(GrowableArray, PositionsOutsideTheItemsAreRefused) {
  TDVEIntegerArray a = Make({1, 2, 3});
  EXPECT_EQ(a.AllocItemCount, 20);
  EXPECT_THROW(a.Items[20], platform::ERangeError);
  EXPECT_THROW(a.Items[-1], platform::ERangeError);
  EXPECT_NO_THROW(a.Items[19]);  // storage, though not in use
  EXPECT_THROW(a.Delete(3), platform::ERangeError);
  EXPECT_THROW(a.Delete(-1), platform::ERangeError);
  EXPECT_THROW(a.Insert(-1, 0), platform::ERangeError);
  EXPECT_THROW(a.MoveTo(3, 0), platform::ERangeError);
  EXPECT_THROW(a.MoveTo(0, 4), platform::ERangeError);
  EXPECT_THROW(a.MoveTo(2, 3), platform::ERangeError);  // no neighbour to exchange with
  std::vector<int32_t> small(1);
  EXPECT_THROW(a.CopyTo(small, 0, 2), platform::ERangeError);
  std::vector<int32_t> big(5);
  EXPECT_THROW(a.CopyTo(big, 2, 2), platform::ERangeError);
  EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3}));
}

TEST(GrowableArray, Int64ArrayAndRealloc) {
  TDVEInt64Array a(0, 10, 100);
  a.Append(int64_t{1} << 40);
  a.Append(-5);
  EXPECT_EQ(a.IndexOf(int64_t{1} << 40), 0);
  EXPECT_EQ(a.AllocItemCount, 20);
  a.Realloc(2, 50);
  EXPECT_EQ(a.AllocItemCount, 50);
  EXPECT_EQ(a.Items.size(), 50);
  EXPECT_EQ(a.AllocBy, 50);
  EXPECT_EQ(a.deAllocBy, 50);
  EXPECT_EQ(a.Items[1], -5);
  a.Realloc(2, 500);
  EXPECT_EQ(a.AllocBy, 100);
  EXPECT_THROW(a.Realloc(3, 2), platform::ERangeError);
}

TEST(BlockHeaders, StoredFormIsTwentyLittleEndianBytes) {
  const TDVECompressedStreamBlockHeader h{0x11223344, -2, 0xCAFEBABE, 0x0102030405060708};
  uint8_t bytes[blockheader::kSize];
  DVEStoreBlockHeader(h, bytes);
  const uint8_t expected[20] = {0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF, 0xBE, 0xBA,
                                0xFE, 0xCA, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20), std::vector<uint8_t>(expected, expected + 20));
  EXPECT_EQ(DVELoadBlockHeader(bytes), h);
}

TEST(BlockHeaders, FindPosition) {
  TDVECompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.FindPosition(0), 0);
  EXPECT_EQ(a.FindPosition(500), 0);
  a.AppendItem({10, 1000, 0, 30}, 0);
  a.AppendItem({10, 1000, 0, 30}, 1000);
  a.AppendItem({10, 500, 0, 30}, 2000);
  EXPECT_EQ(a.AllocItemCount, 20);
  EXPECT_EQ(a.Positions.size(), 20);
  const std::pair<int64_t, int32_t> cases[] = {{-1, 0},   {0, 0},    {999, 0},  {1000, 1},
                                               {1999, 1}, {2000, 2}, {2500, 2}, {99999, 2}};
  for (auto [pos, block] : cases) EXPECT_EQ(a.FindPosition(pos), block) << pos;
  EXPECT_EQ(a.Items[2].UncompressedSize, 500);
  a.SetSize(0);
  EXPECT_EQ(a.Items.size(), 0);
  EXPECT_EQ(a.FindPosition(2500), 0);
}

TEST(BlockHeaders, FindPositionAgreesWithAScanOnManyBlocks) {
  TDVECompressedStreamBlockHeadersArray a;
  for (int i = 0; i < 1000; ++i) a.AppendItem({}, int64_t{i} * 7);
  for (int64_t pos = -3; pos < 7010; pos += 3) {
    int32_t expected = 0;
    for (int32_t i = 0; i < a.ItemCount; ++i)
      if (a.Positions[i] <= pos) expected = i;
    ASSERT_EQ(a.FindPosition(pos), expected) << pos;
  }
}

TEST(PointerList, GrowsAndShrinksInSteps) {
  TDVEList list(0, 10, 100);
  std::vector<int> things(50);
  list.Add(&things[0]);
  EXPECT_EQ(list.Capacity(), 20);
  for (int i = 1; i < 21; ++i) list.Add(&things[i]);
  EXPECT_EQ(list.Capacity(), 60);
  for (int i = 21; i < 40; ++i) list.Add(&things[i]);
  ASSERT_EQ(list.Count(), 40);
  list.Delete(0);
  EXPECT_EQ(list.Capacity(), 50);
  list.Delete(0);
  EXPECT_EQ(list.Capacity(), 50);
  EXPECT_EQ(list.Get<int>(0), &things[2]);
  EXPECT_EQ(list.IndexOf(&things[39]), 37);
  list.Remove(&things[39]);
  EXPECT_EQ(list.IndexOf(&things[39]), -1);
  EXPECT_EQ(list.Count(), 37);
  // Capacity never falls below the items in use.
  list.SetCapacity(1);
  EXPECT_GE(list.Capacity(), list.Count());
  EXPECT_EQ(list.Get<int>(36), &things[38]);

  TDVEList one(0, 10, 100);
  one.Add(&things[0]);
  one.Delete(0);
  EXPECT_EQ(one.Count(), 0);
  EXPECT_EQ(one.Capacity(), 0);
}

TEST(PointerList, IndexErrors) {
  TDVEList list(0, 10, 100);
  int x = 0;
  list.Add(&x);
  EXPECT_DVE_ERROR(list.GetItem(-1), 11611, "Invalid index -1, count = 1 - Native error: 11611");
  EXPECT_DVE_ERROR(list.GetItem(1), 11611, "Invalid index 1, count = 1 - Native error: 11611");
  EXPECT_DVE_ERROR(list.SetItem(1, &x), 11610, "Invalid index 1, count = 1 - Native error: 11610");
  EXPECT_DVE_ERROR(list.Delete(2), 11612, "Invalid index 2, count = 1 - Native error: 11612");
  EXPECT_DVE_ERROR(list.SetCapacity(-3), 11613, "Invalid capacity -3 - Native error: 11613");
  EXPECT_DVE_ERROR(list.SetCount(-3), 11613, "Invalid capacity -3 - Native error: 11613");
  list.SetItem(0, nullptr);
  EXPECT_EQ(list.GetItem(0), nullptr);
  // Slots that come into use hold nothing stale.
  list.SetItem(0, &x);
  list.Add(&x);
  list.SetCount(1);
  list.SetCount(2);
  EXPECT_EQ(list.GetItem(1), nullptr);
}

TEST(PointerList, OrderedPointerArray) {
  TDVESortedStringPtrArray a;
  int x = 0, y = 0;
  a.Add(&y);
  a.Insert(0, &x);
  EXPECT_EQ(a.Get(0), &x);
  EXPECT_EQ(a.IndexOf(&y), 1);
  EXPECT_THROW(a.Get(2), platform::ERangeError);
  EXPECT_THROW(a.Insert(3, &x), platform::ERangeError);
  a.Delete(0);
  EXPECT_EQ(a.Count(), 1);
}

}  // namespace
}  // namespace dve
