#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::TempFolder;

// The smallest page: 20 data bytes, so one PFS page describes 160 pages
// and, with 4-page extents, one GAM interval holds 640 pages.
constexpr uint16_t kTinyPage = DVEMinDiskPageSize;

std::vector<int32_t> Items(const TDVEPageArray& a) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < a.ItemCount(); ++i) v.push_back(a.Items(i));
  return v;
}

void AppendUntil(TDVEDatabaseFreeSpaceManager& fsm, int32_t total) {
  while (fsm.Header().TotalPageCount < total) {
    TDVEPageArray pages;
    // Single pages near the end: crossing a map boundary adds map pages.
    const int32_t missing = total - fsm.Header().TotalPageCount;
    fsm.GetPages(pages, missing > 1000 ? 1000u : 1u, true);
  }
}

TEST(FreeSpaceManager, GeometryOfTheDefaultPageSize) {
  const TDVEFSMGeometry g = TDVEFSMGeometry::Make(4096, 8);
  EXPECT_EQ(g.PagePerPFSPage, 32600);
  EXPECT_EQ(g.PagePerExt, 260800);
  for (int32_t p : {0, 1, 2, 32600, 65200, 260800, 260801, 260802, 293400}) EXPECT_TRUE(g.IsFSMPage(p)) << p;
  for (int32_t p : {3, 7, 32599, 32601, 260799, 260803, -1}) EXPECT_FALSE(g.IsFSMPage(p)) << p;
  EXPECT_EQ(g.GAMPageOf(300000), 260801);
  EXPECT_EQ(g.ExtentBitOf(260800 + 17), 2);
}

TEST(FreeSpaceManager, FirstPagesOfANewStoreAndTheirBits) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("a.adb"));
  TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
  EXPECT_EQ(fsm.Header().TotalPageCount, 3);
  for (int32_t expected = 3; expected <= 7; ++expected) {
    EXPECT_FALSE(fsm.IsExtentFull(0));
    EXPECT_EQ(pm->DirectAddPage(), expected);
    EXPECT_TRUE(fsm.IsPageInUse(expected));
  }
  EXPECT_TRUE(fsm.IsExtentFull(0));  // page 7 closed extent 0
  EXPECT_FALSE(fsm.IsExtentUsed(8));
  EXPECT_EQ(pm->DirectAddPage(), 8);
  EXPECT_TRUE(fsm.IsExtentUsed(8));
  EXPECT_EQ(fsm.Header().State, 6u);
  EXPECT_EQ(pm->GetTotalPageCount(), 9);
}

TEST(FreeSpaceManager, FreedPagesAreReusedAndTheTailIsCut) {
  TempFolder dir;
  const std::string path = dir.File("b.adb");
  {
    auto pm = CreateDiskStore(path);
    TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
    for (int i = 3; i <= 10; ++i) pm->DirectAddPage();
    fsm.FreePage(4);
    EXPECT_EQ(pm->GetFreePageCount(), 1);
    EXPECT_FALSE(fsm.IsExtentFull(0));
    EXPECT_EQ(pm->DirectAddPage(), 4);
    EXPECT_EQ(pm->GetFreePageCount(), 0);
    EXPECT_TRUE(fsm.IsExtentFull(0));

    fsm.FreePage(9);
    fsm.FreePage(10);  // the last page: free pages before it go with it
    EXPECT_EQ(pm->GetTotalPageCount(), 9);
    EXPECT_EQ(pm->GetFreePageCount(), 0);

    EXPECT_DVE_ERROR(fsm.FreePage(1), 11818,
                     "Invalid PageNo = 1 - system page. TotalPageCount = 9, PagePerExt = 260800, PagePerPFSPage = 32600"
                     " - Native error: 11818");
    fsm.FreePage(5);
    EXPECT_DVE_ERROR(fsm.FreePage(5), 11817, "Error - page is already deleted. PageNo = 5 - Native error: 11817");
    EXPECT_DVE_ERROR(fsm.FreePage(9), 11816, "Invalid PageNo = 9, TotalPageCount = 9 - Native error: 11816");
    EXPECT_DVE_ERROR(fsm.FreePage(-4), 11816);
    EXPECT_EQ(pm->GetFreePageCount(), 1);  // the refused calls changed nothing

    // Consecutive pages are appended even with free pages in the middle.
    TDVEPageArray pages;
    fsm.GetPages(pages, 5, true);
    EXPECT_EQ(Items(pages), (std::vector<int32_t>{9, 10, 11, 12, 13}));
    fsm.FreePages(&pages, 2);
    EXPECT_EQ(pm->GetTotalPageCount(), 12);
    fsm.FreePages(nullptr, 0);
  }
  // The file ends after the last page in use; the counts were stored.
  EXPECT_EQ(testing::ReadWholeFile(path).size(), 333u + 12 * 4096);
  auto pm = OpenDiskStore(path);
  EXPECT_EQ(pm->GetTotalPageCount(), 12);
  EXPECT_EQ(pm->GetFreePageCount(), 1);
  EXPECT_EQ(pm->DirectAddPage(), 5);
}

TEST(FreeSpaceManager, NewMapPagesAtTheFirstPFSBoundary) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("c.adb"));
  TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
  AppendUntil(fsm, 32600);
  EXPECT_EQ(pm->DirectAddPage(), 32601);
  EXPECT_EQ(pm->GetTotalPageCount(), 32602);
  EXPECT_TRUE(fsm.IsPageInUse(32600));
  EXPECT_DVE_ERROR(fsm.FreePage(32600), 11818);
  // Freeing the page after the new PFS page takes both off the end again.
  fsm.FreePage(32601);
  EXPECT_EQ(pm->GetTotalPageCount(), 32600);
}

TEST(FreeSpaceManager, GAMIntervalsAtTheirBoundaries) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("d.adb"), kTinyPage, 4);
  TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
  ASSERT_EQ(fsm.Geometry().PagePerPFSPage, 160);
  ASSERT_EQ(fsm.Geometry().PagePerExt, 640);
  AppendUntil(fsm, 640);
  // An interval filled to its end with a free page inside: that page.
  fsm.FreePage(5);
  EXPECT_EQ(pm->DirectAddPage(), 5);
  // Full with none free: pages 640 to 642 become the next interval's maps.
  EXPECT_EQ(pm->DirectAddPage(), 643);
  EXPECT_EQ(pm->GetTotalPageCount(), 644);
  EXPECT_TRUE(fsm.IsExtentFull(640));  // 4-page extent of three maps and one page
  for (int32_t p : {640, 641, 642}) EXPECT_DVE_ERROR(fsm.FreePage(p), 11818) << p;
  EXPECT_EQ(pm->DirectAddPage(), 644);
  // PFS page 800 inside the interval.
  AppendUntil(fsm, 800);
  EXPECT_EQ(pm->DirectAddPage(), 801);
  EXPECT_TRUE(fsm.IsPageInUse(800));
}

TEST(FreeSpaceManager, AppendingRightAfterOpeningRespectsMapBoundaries) {
  TempFolder dir;
  const std::string path = dir.File("e.adb");
  {
    auto pm = CreateDiskStore(path, kTinyPage, 4);
    AppendUntil(*pm->FreeSpaceManager(), 160);
  }
  auto pm = OpenDiskStore(path);
  TDVEPageArray pages;
  pm->FreeSpaceManager()->GetPages(pages, 2, true);
  // Page 160 is the second PFS page, never a data page.
  EXPECT_EQ(Items(pages), (std::vector<int32_t>{161, 162}));
  EXPECT_TRUE(pm->FreeSpaceManager()->IsPageInUse(160));
}

// A file growing page by page grows a run ahead of its pages, never short of
// them, and ends right after its last page once closed.
TEST(FreeSpaceManager, AGrowingFileRunsAheadOfItsPagesAndEndsAtTheLastOnceClosed) {
  struct Case {
    uint16_t pageSize;
    uint16_t extentPageCount;
    int32_t appends;
  };
  // The tiny pages cross PFS and GAM boundaries, whose map pages are appended too.
  for (const Case c : {Case{4096, 8, 1500}, Case{kTinyPage, 4, 1500}}) {
    SCOPED_TRACE(c.pageSize);
    TempFolder dir;
    const std::string path = dir.File("grow.adb");
    int64_t first = 0;
    int32_t total = 0;
    {
      auto pm = CreateDiskStore(path, c.pageSize, c.extentPageCount);
      first = pm->OffsetToFirstPage();
      int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
      int32_t sizeChanges = 0;
      for (int32_t i = 0; i < c.appends; ++i) {
        pm->DirectAddPage();
        total = pm->GetTotalPageCount();
        const int64_t now = static_cast<int64_t>(std::filesystem::file_size(path));
        ASSERT_GE(now, first + int64_t{total} * c.pageSize) << "after page " << total;
        ASSERT_LE(now, first + int64_t{total + std::max(total / 16, 1) + 4} * c.pageSize) << "after page " << total;
        if (now != size) ++sizeChanges;
        size = now;
      }
      EXPECT_LT(sizeChanges, c.appends / 8);
    }
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), first + int64_t{total} * c.pageSize);
    auto pm = OpenDiskStore(path);
    EXPECT_EQ(pm->GetTotalPageCount(), total);
    EXPECT_EQ(pm->GetFreePageCount(), 0);
  }
}

TEST(FreeSpaceManager, AFailedOperationLeavesMapAndHeaderAsTheyWere) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("f.adb"));
  TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
  for (int i = 0; i < 6; ++i) pm->DirectAddPage();
  const TDVEFSMHeader before = fsm.Header();
  // Page 4 is listed twice: its second free fails after two frees changed
  // the map in the cache.
  TDVEPageArray pages;
  pages.Insert(4, false);
  pages.Insert(5, false);
  pages.SetSize(3);
  pages.SetItems(2, 4);
  EXPECT_DVE_ERROR(fsm.FreePages(&pages, 0), 11817);
  EXPECT_EQ(fsm.Header().FreePageCount, before.FreePageCount);
  EXPECT_EQ(fsm.Header().State, before.State);
  EXPECT_TRUE(fsm.IsPageInUse(4));
  EXPECT_TRUE(fsm.IsPageInUse(5));
  EXPECT_FALSE(pm->Cache().IsModifying());
  EXPECT_EQ(pm->DirectAddPage(), 9);
}

// Maps at odds with their header or with themselves would have a write
// reuse a page in use: a read-write open reads them first and refuses the
// file (a read-only one reads it as it is), and an allocation or a free in
// a file changed under a shared open refuses its write. The file is left
// as it was.
TEST(FreeSpaceManager, MapsAtOddsWithTheirHeaderOrThemselvesAreRefusedBeforeAnyWrite) {
  TempFolder dir;
  const std::string path = dir.File("m.adb");
  {
    auto pm = CreateDiskStore(path);
    for (int i = 3; i <= 10; ++i) pm->DirectAddPage();
    pm->FreeSpaceManager()->FreePage(4);
    pm->FreeSpaceManager()->FreePage(6);
  }
  const std::vector<uint8_t> sound = testing::ReadWholeFile(path);
  constexpr size_t kFreeCount = 302;
  constexpr size_t kState = 306;
  const size_t pfs = 333 + diskformat::kPageHeaderSize;  // page 0's map bytes
  const size_t gam = 333 + 4096 + diskformat::kPageHeaderSize;
  auto damaged = [&](auto change) {
    std::vector<uint8_t> bytes = sound;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"the first map page zeroed", damaged([&](auto& b) { std::fill(b.begin() + pfs, b.begin() + pfs + 4075, 0); }),
       50062},
      {"one free page more in the header", damaged([&](auto& b) { platform::PutI32(b.data() + kFreeCount, 3); }),
       50062},
      {"an extent in use marked empty", damaged([&](auto& b) { b[gam] = 0; }), 50062},
      {"a page beyond the count marked in use", damaged([&](auto& b) { b[pfs + 1] |= 0x08; }), 50061},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteWholeFile(path, c.bytes);
    EXPECT_DVE_ERROR(OpenDiskStore(path), c.code);
    EXPECT_EQ(testing::ReadWholeFile(path), c.bytes);
    auto reader = OpenDiskStore(path, true, nullptr, true);
    EXPECT_EQ(reader->GetTotalPageCount(), 11);
  }

  // Damage after the open: a shared open reads the maps again once their
  // state changed. Neither the allocation nor the free writes.
  testing::WriteWholeFile(path, sound);
  auto pm = OpenDiskStore(path, false);
  const std::vector<uint8_t> zeroed = damaged([&](auto& b) {
    std::fill(b.begin() + pfs, b.begin() + pfs + 4075, 0);
    platform::PutU32(b.data() + kState, platform::GetU32(b.data() + kState) + 1);
  });
  testing::WriteWholeFile(path, zeroed);
  EXPECT_DVE_ERROR(pm->DirectAddPage(), 50062);
  EXPECT_DVE_ERROR(pm->FreeSpaceManager()->FreePage(9), 11817);
  const std::vector<uint8_t> gamCleared = damaged([&](auto& b) {
    b[gam] = 0;
    platform::PutU32(b.data() + kState, platform::GetU32(b.data() + kState) + 2);
  });
  testing::WriteWholeFile(path, gamCleared);
  EXPECT_DVE_ERROR(pm->DirectAddPage(), 50062);
  EXPECT_DVE_ERROR(pm->FreeSpaceManager()->FreePage(9), 50062);
  EXPECT_EQ(testing::ReadWholeFile(path), gamCleared);
}

}  // namespace
}  // namespace dve
