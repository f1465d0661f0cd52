/*
 * Exercises the two page arrays and the page object. The sorted array pairs page numbers with page
 * pointers in key order; the plain array holds page numbers in the order they were added. Keys and
 * Items turn an array into a vector, so one assertion can compare its whole contents. The page
 * tests follow a buffer as it is allocated, borrowed, enlarged and released, using a fake store
 * with 64-byte pages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/FakePageStore.h"

namespace dve {
namespace {

std::vector<int32_t> Keys(const TDVESortedPageArray& a) {
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < a.ItemCount(); ++i) keys.push_back(a.GetKey(i));
  return keys;
}

std::vector<int32_t> Items(const TDVEPageArray& a) {
  std::vector<int32_t> items;
  for (int32_t i = 0; i < a.ItemCount(); ++i) items.push_back(a.Items(i));
  return items;
}

TEST(SortedPageArray, KeepsKeysInOrderAndRefusesDuplicates) {
  TDVESortedPageArray a(0, 10, 1000);
  a.Insert(7, nullptr);
  a.Insert(3, nullptr);
  a.Insert(9, nullptr);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 7, 9}));
  // The index in the message is where the present key stands: 7 is at 1 in 3, 7, 9.
  EXPECT_DVE_ERROR(a.Insert(7, nullptr), 11803,
                   "Error - page already exists. PageNo = 7, index = 1 - Native error: 11803");
  EXPECT_EQ(a.ItemCount(), 3);
  // FindPosition tells where an absent key would go: 0 before everything, 8 between 7 and 9, and
  // 10 at the item count, one past the last item.
  EXPECT_EQ(a.FindPosition(0), 0);
  EXPECT_EQ(a.FindPosition(8), 2);
  EXPECT_EQ(a.FindPosition(10), 3);
  // Reads outside the array answer -1 or null instead of raising.
  EXPECT_EQ(a.GetKey(3), -1);
  EXPECT_EQ(a.GetValue(-1), nullptr);

  TDVESortedPageArray one(0, 10, 1000);
  one.Insert(5, nullptr);
  // With a single item in the array a duplicate raises 11802, not the 11803 seen above with three.
  EXPECT_DVE_ERROR(one.Insert(5, nullptr), 11802,
                   "Error - page already exists. PageNo = 5, index = 0 - Native error: 11802");
  one.Delete(5, false);
  EXPECT_EQ(one.ItemCount(), 0);
}

TEST(SortedPageArray, DeleteErrorsAndGrowth) {
  TDVESortedPageArray a(0, 10, 1000);
  // The second argument of Delete decides what a missing key does: false raises, with one code for
  // an empty array and another for a filled one, and true leaves the array as it is.
  EXPECT_DVE_ERROR(a.Delete(12, false), 11799, "Invalid item count - ItemCount = 0 - Native error: 11799");
  a.Delete(12, true);
  a.Insert(1, nullptr);
  // The array was made with a step of 10, so its first insert allocates 20 items.
  EXPECT_EQ(a.AllocItemCount(), 20);  // the step doubles before it is used
  EXPECT_DVE_ERROR(a.Delete(12, false), 11800,
                   "Error - element not found. Key = 12, itemCount = 1 - Native error: 11800");
  a.Delete(12, true);
  EXPECT_EQ(a.ItemCount(), 1);

  // Binary search over many keys finds each and only those.
  TDVESortedPageArray big(0, 10, 1000);
  // Descending keys make each insert go to the front and move the items already there. Just even
  // keys are used, so key 2k ends at index k and each odd number falls in a gap where Find must
  // answer -1.
  for (int32_t k = 999; k >= 0; --k) big.Insert(k * 2, nullptr);
  TDVEPage* value = nullptr;
  for (int32_t k = 0; k < 1000; ++k) {
    ASSERT_EQ(big.Find(k * 2, value), k);
    ASSERT_EQ(big.Find(k * 2 + 1, value), -1);
  }
  // Removes keys 0, 4, 8 and so on, which leaves 500 keys starting with 2.
  for (int32_t k = 0; k < 1000; k += 2) big.Delete(k * 2, false);
  EXPECT_EQ(big.ItemCount(), 500);
  EXPECT_EQ(big.GetKey(0), 2);
}

// Inserts and deletes anywhere in a long array, against an ordered map: each
// key keeps its own page as the items around it move.
TEST(SortedPageArray, KeysAndPagesMoveTogether) {
  TDVESortedPageArray a(0, 10, 1000);
  std::map<int32_t, TDVEPage*> expected;
  // These are made-up addresses, not pages: key 3 gives 0x10000 + 192 = 0x100C0. They serve to
  // tell values apart and must not be followed.
  auto page = [](int32_t key) { return reinterpret_cast<TDVEPage*>(static_cast<uintptr_t>(0x10000 + 64 * key)); };
  // A fixed seed makes a failing run repeatable. The unsigned product wraps at 32 bits, and the
  // shift drops the low bits, which vary least in such a generator. Keys fall in 0 to 4999.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % 5000);
  };
  for (int32_t step = 0; step < 6000; ++step) {
    const int32_t key = next();
    if (step % 3 == 2 && !expected.empty()) {
      // Takes the first present key at or above the drawn one, or the smallest when none is that
      // high, so Delete is always given a key that exists.
      const int32_t gone =
          expected.lower_bound(key) == expected.end() ? expected.begin()->first : expected.lower_bound(key)->first;
      a.Delete(gone, false);
      expected.erase(gone);
    } else if (!expected.contains(key)) {
      // Reached just for keys not in the map, since Insert raises on a duplicate.
      a.Insert(key, page(key));
      expected[key] = page(key);
    }
  }
  ASSERT_EQ(a.ItemCount(), static_cast<int32_t>(expected.size()));
  int32_t i = 0;
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(a.GetKey(i), key) << i;
    ASSERT_EQ(a.GetValue(i), value) << i;
    ++i;
  }
  // The ends: before the first and after the last.
  a.InsertAt(0, -1, page(0));
  // The item count is a valid position here and appends. InsertAt is told the place, so the test
  // picks keys that keep the order: -1 lies below the drawn keys and 99999 above them.
  a.InsertAt(a.ItemCount(), 99999, page(1));
  EXPECT_EQ(a.GetValue(0), page(0));
  EXPECT_EQ(a.GetKey(a.ItemCount() - 1), 99999);
  a.DeleteAt(0);
  a.DeleteAt(a.ItemCount() - 1);
  // With both added ends gone, the first key and the last page must match the map again.
  EXPECT_EQ(a.GetKey(0), expected.begin()->first);
  EXPECT_EQ(a.GetValue(a.ItemCount() - 1), expected.rbegin()->second);
}

TEST(SortedPageArray, ExtractAndMergeKeepOrderAndResolveClashes) {
  testing::FakePageStore store(64, 21);
  std::vector<std::unique_ptr<TDVEPage>> pages;
  // This vector owns the pages. It is declared before the arrays, so it outlives the pointers they
  // hold.
  for (int i = 0; i < 8; ++i) pages.push_back(std::make_unique<TDVEPage>(&store, nullptr));
  auto page = [&](int i) { return pages[static_cast<size_t>(i)].get(); };

  // Pages 1, 3 and 5 are taken out; a null value stays where it is.
  TDVESortedPageArray from(0, 10, 1000);
  for (int32_t k = 0; k < 7; ++k) from.Insert(k * 10, page(k));
  from.Insert(5, nullptr);
  TDVESortedPageArray::TItems taken;
  // Keys 10, 30 and 50 leave in key order and the other five close up, each still with its own
  // page.
  from.Extract([&](const TDVEPage* p) { return p == page(1) || p == page(3) || p == page(5); }, taken);
  EXPECT_EQ(Keys(from), (std::vector<int32_t>{0, 5, 20, 40, 60}));
  EXPECT_EQ(from.GetValue(1), nullptr);
  EXPECT_EQ(from.GetValue(2), page(2));
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], (std::pair<int32_t, TDVEPage*>{10, page(1)}));
  EXPECT_EQ(taken[2], (std::pair<int32_t, TDVEPage*>{50, page(5)}));

  // Merged in among keys before, between and after; a clash keeps what
  // resolve gives and hands both to it.
  TDVESortedPageArray into(0, 10, 1000);
  into.Insert(15, page(7));
  into.Insert(50, page(6));
  std::vector<std::pair<TDVEPage*, TDVEPage*>> clashes;
  // Into 15 and 50 come 10, 30 and 50. The first two find free places; 50 is present already, so
  // resolve is called once, with page 6 as present and page 5 as incoming, and returning the
  // present one keeps page 6.
  into.Merge(taken, [&](TDVEPage* present, TDVEPage* incoming) {
    clashes.emplace_back(present, incoming);
    return present;
  });
  EXPECT_EQ(Keys(into), (std::vector<int32_t>{10, 15, 30, 50}));
  EXPECT_EQ(into.GetValue(0), page(1));
  EXPECT_EQ(into.GetValue(1), page(7));
  EXPECT_EQ(into.GetValue(3), page(6));
  EXPECT_EQ(clashes, (std::vector<std::pair<TDVEPage*, TDVEPage*>>{{page(6), page(5)}}));
  TDVEPage* found = nullptr;
  EXPECT_EQ(into.Find(30, found), 2);
  EXPECT_EQ(found, page(3));
  // Key 40 is new, so it goes between 30 and 50 and resolve has nothing to decide.
  into.Merge({{40, page(4)}}, [](TDVEPage*, TDVEPage* incoming) { return incoming; });
  EXPECT_EQ(Keys(into), (std::vector<int32_t>{10, 15, 30, 40, 50}));
}

TEST(PageArray, InsertFindMoveAndAppend) {
  TDVEPageArray a;
  // Insert returns the position of the new item. For a number already there, the second argument
  // chooses between answering -1 and raising.
  EXPECT_EQ(a.Insert(4, false), 0);
  EXPECT_EQ(a.Insert(4, true), -1);
  EXPECT_EQ(a.ItemCount(), 1);
  EXPECT_DVE_ERROR(a.Insert(4, false), 11812,
                   "Error - page already exists. PageNo = 4, index = 0 - Native error: 11812");

  TDVEPageArray v;
  for (int32_t n : {10, 11, 12}) v.Insert(n, false);
  TDVEPageArray w;
  // The count is taken from the end of the source: 2 out of 10, 11, 12 gives 11 and 12, in their
  // old order. AppendFrom leaves the source as it was, while MoveFrom takes the items out of it.
  EXPECT_EQ(w.AppendFrom(v, 2), 2u);
  EXPECT_EQ(Items(w), (std::vector<int32_t>{11, 12}));
  EXPECT_EQ(v.ItemCount(), 3);
  TDVEPageArray m;
  EXPECT_EQ(m.MoveFrom(v, 2), 2u);
  EXPECT_EQ(Items(m), (std::vector<int32_t>{11, 12}));
  EXPECT_EQ(Items(v), (std::vector<int32_t>{10}));
  // A count of 0 means the whole source, here the one item left.
  EXPECT_EQ(m.MoveFrom(v, 0), 1u);
  EXPECT_EQ(Items(m), (std::vector<int32_t>{11, 12, 10}));
  EXPECT_EQ(v.ItemCount(), 0);
  // A count above the source's size is cut to it. The source is the array being filled, so the
  // number of items to copy has to be settled before it grows: 3 become 6, not more.
  EXPECT_EQ(m.AppendFrom(m, 5), 3u);  // all of them, even from itself
  EXPECT_EQ(Items(m), (std::vector<int32_t>{11, 12, 10, 11, 12, 10}));

  // Position 0 drops the first 11, position 99 does not exist and changes nothing, and Delete
  // removes just the first of the two 10s. That leaves 12, 11, 12, 10.
  m.DeleteByPosition(0);
  m.DeleteByPosition(99);
  m.Delete(10);
  EXPECT_EQ(Items(m), (std::vector<int32_t>{12, 11, 12, 10}));
  EXPECT_EQ(m.Items(4), -1);
  TDVEPageArray c;
  c.Assign(m);
  EXPECT_EQ(Items(c), Items(m));
}

// The test build checks the cache's use counts: a page freed while a
// GetPage still holds it stops the program at once.
TEST(PageDeathTest, APageFreedWhileHeldStopsTheTestBuild) {
#if defined(DOVRA_ASSERTS) && DOVRA_ASSERTS
  // EXPECT_DEATH runs the block in a child process, so the stop does not end the test program. The
  // message is matched as a regular expression, hence the escaped brackets.
  testing::FakePageStore store(64, 21);
  EXPECT_DEATH(
      {
        auto page = std::make_unique<TDVEPage>(&store, nullptr);
        page->SetUseCount(1);
        page.reset();
      },
      "engine invariant violated: UseCount\\(\\) == 0");
#else
  GTEST_SKIP() << "invariant checks are off in this build";
#endif
}

TEST(Page, NeedsAStoreAndManagesItsBuffer) {
  EXPECT_DVE_ERROR(TDVEPage(nullptr, nullptr), 11867, "Nil pointer occured - Native error: 11867");
  testing::FakePageStore store(64, 21);
  TDVEPage page(&store, nullptr);
  EXPECT_EQ(page.PageNo(), -1);
  EXPECT_EQ(page.StateType(), dbstData);
  EXPECT_TRUE(page.IsHeaderCorrupted());  // no buffer yet
  EXPECT_DVE_ERROR(page.EnlargePageBuffer(100), 20038, "Invalid page buffer. Buffer is Nil - Native error: 20038");
  page.AllocPageBuffer();
  // AllocPageBuffer also writes the header of a data page: the signature, and -1 for the next page
  // and the object.
  EXPECT_EQ(std::memcmp(page.PageBuffer(), "DVSP", 4), 0);
  EXPECT_EQ(page.NextPageNo(), -1);
  EXPECT_EQ(page.ObjectID(), -1);
  EXPECT_EQ(page.PageType(), 0);
  EXPECT_FALSE(page.IsHeaderCorrupted());
  // One changed byte of the signature is enough to count as a corrupted header.
  page.PageBuffer()[0] = 'X';
  EXPECT_TRUE(page.IsHeaderCorrupted());
  page.SetStateType(dbstIndex);
  page.SetPageNo(10);
  EXPECT_FALSE(page.IsHeaderCorrupted());  // index pages carry no header
  // 63 is one byte less than the page already has, and this call does not make a buffer smaller.
  EXPECT_DVE_ERROR(page.EnlargePageBuffer(63), 20039, "Invalid page modification - Native error: 20039");

  // A borrowed buffer is copied into an owned one when it must grow.
  std::vector<uint8_t> block(64, 0xAB);
  TDVEPage borrowed(&store, nullptr);
  borrowed.BorrowPageBuffer(block.data());
  EXPECT_FALSE(borrowed.OwnBuffer());
  borrowed.EnlargePageBuffer(128);
  EXPECT_TRUE(borrowed.OwnBuffer());
  // The block still belongs to the test; the page now has its own copy. Byte 63 is the last of the
  // 64 copied, and the page size stays the store's 64 although the buffer has grown to 128.
  EXPECT_NE(borrowed.PageBuffer(), block.data());
  EXPECT_EQ(borrowed.PageBuffer()[63], 0xAB);
  EXPECT_EQ(borrowed.PageSize(), 64);
}

// A write past the page's buffer is found when the buffer goes back; in the
// destructor that finding is recorded, not raised through it.
TEST(Page, ADestructorRecordsAnOverrunOfItsBuffer) {
  testing::FakePageStore store(64, 21);
  // The memory manager's count is shared by the whole program, so the test compares the difference
  // and not a fixed number.
  const int64_t before = DVEMemoryManager().DamagedReleaseCount();
  {
    TDVEPage page(&store, nullptr);
    page.AllocPageBuffer();
    // The buffer holds bytes 0 to 63, so this deliberately changes the first byte after it.
    page.PageBuffer()[64] = 0;
  }
  EXPECT_EQ(DVEMemoryManager().DamagedReleaseCount(), before + 1);
  TDVEPage page(&store, nullptr);
  page.AllocPageBuffer();
  page.PageBuffer()[64] = 0;
  // Called directly, the release does raise. The page's pointer is cleared all the same, so its
  // destructor does not meet the damaged buffer again.
  EXPECT_DVE_ERROR(page.FreeAndNilPageBuffer(), 30137, "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(page.PageBuffer(), nullptr);
}

}  // namespace
}  // namespace dve
