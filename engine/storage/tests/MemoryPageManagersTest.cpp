/*
 * Exercises two page stores: one that keeps its pages in memory blocks, and one that keeps pages
 * up to a limit in memory and puts the rest in a stream. The tests take page numbers from a store,
 * move page contents through page objects, save and load whole stores, and give the numbers back.
 * A store destroyed with pages still allocated reports that through a callback. The tests that
 * look at such reports gather them in one shared list, so they clear it first and unset the
 * callback last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEMemoryPageManagers.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/DVEStorageStreamItems.h"

namespace dve {
namespace {

std::vector<std::pair<int32_t, std::u16string>> gReports;
void CollectReport(int32_t code, const std::u16string& message) {
  gReports.emplace_back(code, message);
}

TEST(MemoryPageManager, HandsOutTheLowestFreeNumberAndKeepsBlocks) {
  TDVEMemoryPageManager pm;
  EXPECT_EQ(pm.PageSize(), 4096);
  EXPECT_EQ(pm.PageHeaderSize(), 0);
  EXPECT_EQ(pm.DirectAddPage(), 0);
  EXPECT_EQ(pm.DirectAddPage(), 1);
  EXPECT_EQ(pm.DirectAddPage(), 2);
  // Kept to show below that a freed number gets its old block back when it is handed out again.
  uint8_t* block1 = pm.Block(1);
  pm.InternalRemovePage(1);
  EXPECT_EQ(pm.PageCount(), 2);
  TDVEPage page(&pm, nullptr);
  page.SetPageNo(1);
  page.SetStateType(dbstIndex);
  // The two reads fail for different reasons. Page 1 was given back above, but the missing buffer
  // is found first; once InitPage has supplied one, the same call gets as far as the allocation
  // check.
  EXPECT_DVE_ERROR(pm.DirectReadPage(&page), 11869);  // no buffer yet
  pm.InitPage(page);
  EXPECT_DVE_ERROR(pm.DirectReadPage(&page), 10392, "Not released page is allocated - Native error: 10392");
  EXPECT_EQ(pm.DirectAddPage(), 1);
  EXPECT_EQ(pm.Block(1), block1);

  // The 51st page grows the map and the blocks by 50 at once.
  for (int i = 3; i < 50; ++i) pm.DirectAddPage();
  // Numbers 0, 1 and 2 were in use before the loop, so its 47 calls bring the store to exactly 50
  // pages, the last count that needs no growth.
  EXPECT_EQ(pm.AllocatedPageCount(), 50);
  EXPECT_EQ(pm.BlockCount(), 50);
  EXPECT_EQ(pm.DirectAddPage(), 50);
  EXPECT_EQ(pm.AllocatedPageCount(), 100);
  EXPECT_EQ(pm.BlockCount(), 100);

  TDVEPageArray none;
  pm.InternalAddPages(none, 0, false);
  EXPECT_EQ(none.ItemCount(), 0);
  EXPECT_EQ(pm.PageCount(), 51);
  // Gives back numbers 0 to 50, so the store is not destroyed with pages allocated.
  for (int32_t i = 0; i <= 50; ++i) pm.InternalRemovePage(i);
}

TEST(MemoryPageManager, PagesGoThroughItsCacheAndItsStreamForm) {
  DVESetStoreReport(&CollectReport);
  gReports.clear();
  // Declared outside the inner block, so the bytes outlive the store that wrote them.
  TDVEMemoryStream saved;
  {
    TDVEMemoryPageManager pm;
    TDVEPage* p = pm.Cache().AddPage(1, dbstIndex, 0, false);
    EXPECT_FALSE(p->OwnBuffer());  // the page is the store's block itself
    std::memcpy(p->PageBuffer(), "index page", 10);
    pm.PutPage(p);
    pm.ApplyChanges(1, dbstNone, 0);
    pm.SaveToStream(saved);
  }
  // Destroyed with a page still allocated: reported, not raised.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].first, 20023);
  EXPECT_EQ(gReports[0].second, u"Index pages are not released - Native error: 20023");

  TDVEMemoryPageManager loaded;
  saved.SetPosition(0);
  loaded.LoadFromStream(saved);
  EXPECT_EQ(loaded.PageCount(), 1);
  EXPECT_EQ(std::memcmp(loaded.Block(0), "index page", 10), 0);
  EXPECT_EQ(loaded.DirectAddPage(), 1);
  loaded.InternalRemovePage(0);
  loaded.InternalRemovePage(1);

  // A page count the stream cannot hold is refused before anything is
  // allocated for it.
  TDVEMemoryStream bad;
  // The other header values are plausible; the count alone, 2147483647, is far beyond what the 30
  // bytes after the header can describe.
  streamitems::WriteI32(bad, 0x7FFFFFFF, 1);  // allocated pages
  streamitems::WriteI32(bad, 0, 1);           // last allocated page
  streamitems::WriteI32(bad, 50, 1);          // allocation step
  streamitems::WriteU16(bad, 4096, 1);        // page size
  streamitems::WriteU16(bad, 0, 1);           // header size
  streamitems::WriteI32(bad, 0, 1);           // page count
  bad.WriteBuffer(std::vector<uint8_t>(30, 0).data(), 30);
  bad.SetPosition(0);
  TDVEMemoryPageManager victim;
  EXPECT_DVE_ERROR(victim.LoadFromStream(bad), 10369,
                   "Error - invalid allocated page count = 2147483647 - Native error: 10369");
  // The refused load leaves the store without allocated pages.
  EXPECT_EQ(victim.AllocatedPageCount(), 0);
  DVESetStoreReport(nullptr);
}

TEST(TemporaryPageManager, SpillsPagesBeyondTheMemoryLimitIntoItsStream) {
  DVESetStoreReport(&CollectReport);
  gReports.clear();
  {
    TDVETemporaryPageManager pm(1000);
    // Pages 0 to 999 fill the memory limit of 1000 exactly, so no stream exists yet.
    for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(pm.DirectAddPage(), i);
    EXPECT_EQ(pm.TempPageFile(), nullptr);
    TDVEPage p1000(&pm, nullptr);
    pm.InternalAddPage(p1000);
    EXPECT_EQ(p1000.PageNo(), 1000);
    p1000.SetStateType(dbstIndex);
    std::memset(p1000.PageBuffer(), 0xA1, 4096);
    pm.DirectWritePage(&p1000);
    TDVEPage p1001(&pm, nullptr);
    pm.InternalAddPage(p1001);
    p1001.SetStateType(dbstIndex);
    std::memset(p1001.PageBuffer(), 0xB2, 4096);
    pm.DirectWritePage(&p1001);
    ASSERT_NE(pm.TempPageFile(), nullptr);
    // Page 1000 is written at offset 0 and page 1001 at 4096, so the stream counts from the first
    // page beyond the limit.
    EXPECT_EQ(pm.TempPageFile()->Size(), 2 * 4096);

    TDVEPage back(&pm, nullptr);
    back.SetPageNo(1000);
    pm.InitPage(back);
    pm.DirectReadPage(&back);
    EXPECT_EQ(back.PageBuffer()[0], 0xA1);
    EXPECT_EQ(back.PageBuffer()[4095], 0xA1);
    pm.TempPageFile()->SetPosition(4096);
    uint8_t b = 0;
    pm.TempPageFile()->ReadBuffer(&b, 1);
    EXPECT_EQ(b, 0xB2);

    pm.InternalRemovePage(1001);
    back.SetPageNo(1001);
    // The buffer is still there from InitPage, so the read fails on the page number just given
    // back.
    EXPECT_DVE_ERROR(pm.DirectReadPage(&back), 10396, "Not released page is allocated - Native error: 10396");
    EXPECT_EQ(pm.PageCount(), 1001);

    TDVEMemoryStream saved;
    pm.SaveToStream(saved);
    // Made with a limit of 5 to show that loading replaces it with the saved 1000. Page 1000 is
    // then again the first page beyond memory.
    TDVETemporaryPageManager copy(5);
    saved.SetPosition(0);
    copy.LoadFromStream(saved);
    EXPECT_EQ(copy.MaxMemoryPageCount(), 1000);
    EXPECT_EQ(copy.PageCount(), 1001);
    TDVEPage again(&copy, nullptr);
    again.SetPageNo(1000);
    copy.InitPage(again);
    copy.DirectReadPage(&again);
    EXPECT_EQ(again.PageBuffer()[17], 0xA1);
    for (int32_t i = 0; i <= 1000; ++i) copy.InternalRemovePage(i);
  }
  // The first store went with pages allocated (its memory store's too); the
  // copy without.
  ASSERT_EQ(gReports.size(), 2u);
  // The temporary store reports first, then the memory store inside it, with the same code as in
  // the cache test above.
  EXPECT_EQ(gReports[0].first, 20036);
  EXPECT_EQ(gReports[1].first, 20023);
  DVESetStoreReport(nullptr);
}

}  // namespace
}  // namespace dve
