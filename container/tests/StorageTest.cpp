// The container's storage layers: header and pages, free-space maps,
// directory and page maps, each on a real container file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ExpectCFSError.h"
#include "TempDir.h"
#include "container/CFSDirectory.h"
#include "container/CFSFreeSpace.h"
#include "container/CFSLayout.h"
#include "container/CFSPageFile.h"
#include "container/CFSPageMap.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

namespace L = layout;
using cfstest::ReadFileBytes;
using cfstest::WriteFileBytes;

// The managers of one open container, made in the order the file API makes
// them.
struct Engine {
  // Members are destroyed in reverse order of declaration: page maps, directory, free space, page
  // file. The later managers are built on references to the earlier ones, so this order must stay;
  // tests that close an engine by hand reset the pointers in the same sequence.
  std::unique_ptr<TPageFileManager> pfm;
  std::unique_ptr<TFreeSpaceManager> fsm;
  std::unique_ptr<TDIRManager> dir;
  std::unique_ptr<TUserFilePageMapManager> ufm;

  // Defaults give 4096-byte pages, of which 4064 carry data, in extents of 8. The page numbers
  // expected below follow from these two values. The page map manager receives the address of the
  // directory's own page map, so the directory must exist first.
  Engine(const std::string& path, uint16_t mode, int32_t pageSize = 4096, int32_t extent = 8) {
    pfm = std::make_unique<TPageFileManager>(path, mode, "", "", "", false, pageSize, extent, -1);
    fsm = std::make_unique<TFreeSpaceManager>(*pfm);
    dir = std::make_unique<TDIRManager>(*pfm, *fsm);
    ufm = std::make_unique<TUserFilePageMapManager>(*pfm, *fsm, &dir->DIRPageMap());
  }
};

// Byte offset of a page in the first part file (after its part header).
int64_t PageAt(int32_t page, int32_t pageSize = 4096) {
  // The page number is widened before multiplying, so large page numbers do not overflow 32 bits.
  // Positions set through CFSFile() in other tests leave the part header out; offsets into the raw
  // file must include it.
  return L::kPartHeaderSize + int64_t{page} * pageSize;
}

// Overwrites bytes in place without changing the file length, provided the range lies inside the
// file. No checksum is renewed, so this suits fields that the page checksum does not cover, such
// as the next-page link. Close the container first, because the whole file is read and written
// back.
void Patch(const std::string& path, int64_t at, const std::string& bytes) {
  std::string all = ReadFileBytes(path);
  all.replace(static_cast<size_t>(at), bytes.size(), bytes);
  WriteFileBytes(path, all);
}

// Uses the platform's own writer, so the byte order matches what the storage code puts on disk.
std::string I32(int32_t v) {
  std::string s(4, '\0');
  platform::PutI32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

class StorageTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so each one starts with its own
  // directory. Within one test C() names the same file on every call, which is how a container is
  // closed and reopened.
  cfstest::TempDir dir;
  std::string C() const { return dir / "c.cfs"; }
};

// ---------------------------------------------------------------- header and pages

TEST_F(StorageTest, NewContainerIsAHeaderAlone) {
  {
    // The inner block closes the container before its file is read from outside. The logical size
    // is the 256 header bytes, not a full page; the file on disk is 536 bytes because the part
    // header comes before them.
    TPageFileManager pfm(C(), kModeCreate, "", "", "", false, 4096, 8, -1);
    EXPECT_EQ(pfm.CFSFile().Size(), 256);
  }
  const std::string file = ReadFileBytes(C());
  ASSERT_EQ(file.size(), 536u);
  const auto* h = reinterpret_cast<const uint8_t*>(file.data()) + L::kPartHeaderSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 8), "DVCFSSGN");
  EXPECT_EQ(platform::GetF32(h + L::kHdrVersion), 9.0f);
  EXPECT_EQ(platform::GetI32(h + L::kHdrPageSize), 4096);
  EXPECT_EQ(platform::GetI32(h + L::kHdrExtentPageCount), 8);
  EXPECT_EQ(platform::GetI32(h + L::kHdrHDRPageCount), 1);
  EXPECT_EQ(platform::GetI32(h + L::kHdrTOTALPageCount), 1);
  // A new container has no allocation pages and no directory. They are made on first use, so zero
  // is a valid count here.
  for (int32_t at :
       {L::kHdrGAMPageCount, L::kHdrPFSPageCount, L::kHdrDIRPageCount, L::kHdrDIRFirstPageNo, L::kHdrDIRElementsCount})
    EXPECT_EQ(platform::GetI32(h + at), 0) << at;
  // The checksum covers bytes 12 to 255 of the header (12 + 244 = 256). The signature at the start
  // lies outside it.
  EXPECT_EQ(platform::GetU32(h + L::kHdrCRC), CalcCRC(h + 12, 244, 0));

  // Mode 0 opens an existing container read-only. Its page size and extent come from arguments
  // that happen to match the header here.
  TPageFileManager again(C(), 0, "", "", "", false, 4096, 8, -1);
  EXPECT_TRUE(again.FReadOnly);
  EXPECT_EQ(again.FHeader.TOTALPageCount, 1);
}

TEST_F(StorageTest, PageSizeAndHeaderChecks) {
  // 544 is the smallest page size accepted, so 543 and 544 test both sides of the limit.
  EXPECT_CFS_ERROR(TPageFileManager(C(), kModeCreate, "", "", "", false, 543, 8, -1),
                   "TPageFileManager.Create - page size should be >= 544bytes .");
  EXPECT_CFS_ERROR(TPageFileManager(C(), kModeCreate, "", "", "", false, 4096, 0, -1),
                   "TPageFileManager.Create - extent page count should be >= 1 Page.");
  { TPageFileManager ok(C(), kModeCreate, "", "", "", false, 544, 8, -1); }
  EXPECT_CFS_ERROR(TPageFileManager(dir / "missing.cfs", 2, "", "", "", false, 4096, 8, -1),
                   "File '" + dir / "missing.cfs" + "' not found");
  // Text that is no container at all fails with a different message from a damaged container
  // header, and that message carries the bare file name without its folder.
  WriteFileBytes(dir / "junk.cfs", "not a container at all");
  EXPECT_CFS_ERROR(TPageFileManager(dir / "junk.cfs", 2, "", "", "", false, 4096, 8, -1),
                   "File junk.cfs has corrupted header.");

  const std::string good = ReadFileBytes(C());
  // Offsets 12 and 255 are the first and last bytes under the checksum, 100 lies between them. One
  // flipped bit must be enough for a refusal.
  for (int at : {12, 100, 255}) {
    std::string bad = good;
    bad[static_cast<size_t>(L::kPartHeaderSize + at)] ^= 0x40;
    WriteFileBytes(C(), bad);
    EXPECT_CFS_ERROR(TPageFileManager(C(), 2, "", "", "", false, 4096, 8, -1),
                     "TContainerFileSystem.LoadHeader - Invalid CFS file, header is corrupted.");
  }
}

// A header whose checksum matches but whose geometry is impossible is still
// refused before any page is computed from it.
TEST_F(StorageTest, ImpossibleGeometryIsACorruptedHeader) {
  { TPageFileManager pfm(C(), kModeCreate, "", "", "", false, 4096, 8, -1); }
  // Each case breaks one rule: sizes and counts must be positive, one directory element needs a
  // directory page, five directory pages cannot fit in a container of one page, and a page of 1 <<
  // 30 bytes is too large.
  struct Case {
    int32_t offset, value;
  } cases[] = {{L::kHdrPageSize, 0},       {L::kHdrPageSize, -4096},     {L::kHdrExtentPageCount, 0},
               {L::kHdrHDRPageCount, 0},   {L::kHdrDIRElementsCount, 1}, {L::kHdrTOTALPageCount, 0},
               {L::kHdrPageSize, 1 << 30}, {L::kHdrDIRPageCount, 5}};
  const std::string good = ReadFileBytes(C());
  for (const Case& c : cases) {
    std::string bad = good;
    auto* h = reinterpret_cast<uint8_t*>(bad.data()) + L::kPartHeaderSize;
    platform::PutI32(h + c.offset, c.value);
    // The checksum is renewed after the change, otherwise it would cause the refusal and the
    // geometry checks would not be reached.
    platform::PutU32(h + L::kHdrCRC, CalcCRC(h + 12, 244, 0));
    WriteFileBytes(C(), bad);
    SCOPED_TRACE(::testing::Message() << c.offset << "=" << c.value);
    EXPECT_CFS_ERROR(TPageFileManager(C(), 2, "", "", "", false, 4096, 8, -1),
                     "TContainerFileSystem.LoadHeader - Invalid CFS file, header is corrupted.");
  }
}

TEST_F(StorageTest, PagesCarryTheirChecksumAndRangeCheckedHeader) {
  TPageFileManager pfm(C(), kModeCreate, "", "", "", false, 4096, 8, -1);
  ASSERT_TRUE(pfm.AppendPages(8));
  // Page 0 is the header's, so nine pages of 4096 bytes make 36,864. The header grows from its 256
  // bytes to a full page once other pages follow.
  EXPECT_EQ(pfm.CFSFile().Size(), 36864);
  EXPECT_EQ(pfm.FHeader.TOTALPageCount, 9);

  // Runs once for each checksum type. The pattern also depends on the type, so data left from the
  // first pass cannot pass for the second.
  for (uint8_t crcType : {0, 1}) {
    TFFPage page;
    pfm.AllocPageBuffer(page);
    for (int i = 0; i < 4064; ++i) page.pData[i] = static_cast<uint8_t>(i * 7 + crcType);
    page.PageHeader.PageType = L::ptUserData;
    page.PageHeader.CrcType = crcType;
    ASSERT_TRUE(pfm.WritePage(page, 5, -1, ""));
    TFFPage back;
    pfm.AllocPageBuffer(back);
    ASSERT_TRUE(pfm.ReadPage(back, 5, -1, "", false));
    EXPECT_EQ(std::memcmp(back.pData, page.pData, 4064), 0);

    // One flipped data byte is found by the checksum of either type.
    uint8_t b;
    // Page 5 starts at 5 * 4096 and its 32-byte page header comes first, so this is data byte
    // 1000. The position is logical and leaves out the part header.
    pfm.CFSFile().SetPosition(5 * 4096 + 32 + 1000);
    pfm.CFSFile().ReadBuffer(&b, 1);
    b ^= 1;
    pfm.CFSFile().SetPosition(5 * 4096 + 32 + 1000);
    pfm.CFSFile().WriteBuffer(&b, 1);
    EXPECT_FALSE(pfm.ReadPage(back, 5, -1, "", false));
    EXPECT_EQ(pfm.FLastError, kErrPageChecksum);
  }

  // Header bytes out of range are refused, not taken as "no check" or as
  // plain data.
  TFFPage page;
  pfm.AllocPageBuffer(page);
  ASSERT_TRUE(pfm.WritePage(page, 6, -1, ""));
  // The value 2 is the first above the accepted range, and 255 would be -1 if the byte were read
  // as signed. A bad checksum type reports a checksum error, a bad cipher type a decipher error.
  for (auto [at, value, error] :
       {std::tuple{L::kPgCrcType, 2, kErrPageChecksum}, std::tuple{L::kPgCrcType, 255, kErrPageChecksum},
        std::tuple{L::kPgEncType, 2, kErrPageDecipher}}) {
    TFFPage damaged;
    pfm.AllocPageBuffer(damaged);
    // Writes page 6 afresh for each case, so that damage from the previous case does not decide
    // the result.
    ASSERT_TRUE(pfm.WritePage(damaged, 6, -1, ""));
    const auto v = static_cast<uint8_t>(value);
    pfm.CFSFile().SetPosition(6 * 4096 + at);
    pfm.CFSFile().WriteBuffer(&v, 1);
    EXPECT_FALSE(pfm.ReadPage(page, 6, -1, "", false)) << at << " " << value;
    EXPECT_EQ(pfm.FLastError, error);
  }

  // Size 0 moves the header alone and needs no buffer.
  pfm.AllocPageBuffer(page);
  TFFPage headerOnly;
  ASSERT_TRUE(pfm.WritePage(page, 7, -1, ""));
  EXPECT_TRUE(pfm.ReadPage(headerOnly, 7, 0, "", false));
  EXPECT_EQ(headerOnly.PageHeader.NextPageNo, -1);

  // Page 0 and pages past the end are no pages.
  for (int32_t bad : {0, -1, 9, 1000}) {
    // With nine pages the last valid number is 8, which makes 9 the first one past the end.
    // Neither reading nor writing extends the container; AppendPages does that.
    EXPECT_FALSE(pfm.WritePage(page, bad, -1, "")) << bad;
    EXPECT_EQ(pfm.FLastError, kErrPageNumber);
    EXPECT_FALSE(pfm.ReadPage(page, bad, -1, "", false)) << bad;
  }
}

TEST_F(StorageTest, EncipheredPagesWithTheContainerKey) {
  // Whole pages are compared: one byte of cipher text equals its plain byte
  // once in 256 random keys.
  const auto plainText = [](const TFFPage& page) {
    return std::string(reinterpret_cast<const char*>(page.pData), 4064) == std::string(4064, 'p');
  };
  std::string key;
  {
    TPageFileManager pfm(C(), kModeCreate, "secret", "", "", false, 4096, 8, -1);
    EXPECT_EQ(pfm.FHeader.EncMethod, 1);
    ASSERT_EQ(pfm.FKey.size(), 33u);
    EXPECT_EQ(pfm.FKey.back(), '\0');
    // Kept for comparison after reopening: the key is drawn when the container is made and must
    // come back out of its header through the password.
    key = pfm.FKey;
    ASSERT_TRUE(pfm.AppendPages(8));
    TFFPage page;
    pfm.AllocPageBuffer(page);
    std::memset(page.pData, 'p', 4064);
    page.PageHeader.EncType = L::kEncRijndael;
    // The buffer holds cipher text after this call. A caller that still needs the plain data has
    // to keep a copy or read the page again.
    ASSERT_TRUE(pfm.WritePage(page, 4, -1, ""));
    EXPECT_FALSE(plainText(page));  // enciphered in place
  }
  TPageFileManager pfm(C(), 2, "secret", "", "", false, 4096, 8, -1);
  EXPECT_EQ(pfm.FKey, key);
  TFFPage raw, plain;
  pfm.AllocPageBuffer(raw);
  pfm.AllocPageBuffer(plain);
  // The last argument asks for the bytes as stored, without deciphering; the second read of the
  // same page passes false and gets the plain text.
  ASSERT_TRUE(pfm.ReadPage(raw, 4, -1, "", true));
  EXPECT_FALSE(plainText(raw));
  ASSERT_TRUE(pfm.ReadPage(plain, 4, -1, "", false));
  EXPECT_TRUE(plainText(plain));
  // Another key reads garbage, and no key at all is refused.
  TPageFileManager wrong(C(), 0, "other", "", "", false, 4096, 8, -1);
  ASSERT_TRUE(wrong.ReadPage(plain, 4, -1, "", false));
  EXPECT_FALSE(plainText(plain));
  wrong.FKey.clear();
  EXPECT_FALSE(wrong.ReadPage(plain, 4, -1, "", false));
  EXPECT_EQ(wrong.FLastError, kErrPageDecipher);
}

// ---------------------------------------------------------------- free space

TEST_F(StorageTest, FirstAllocationMakesTheMaps) {
  // Page 0 lies outside the extents, so extent 0 is pages 1 to 8 and extent 1 is pages 9 to 16.
  // The first request appends extent 0 and takes pages 1, 2 and 3 for the PFS, GAM and SGAM maps,
  // which leaves page 4 as the first to hand out.
  Engine e(C(), kModeCreate);
  TIntegerArray pages;
  ASSERT_TRUE(e.fsm->GetPages(1, 0, false, pages));
  ASSERT_EQ(pages.ItemCount(), 1);
  EXPECT_EQ(pages[0], 4);
  EXPECT_EQ(e.pfm->FHeader.TOTALPageCount, 9);
  EXPECT_EQ(e.fsm->PFSPageMap().Items, std::vector<int32_t>{1});
  EXPECT_EQ(e.fsm->GAMPageMap().Items, std::vector<int32_t>{2});
  EXPECT_EQ(e.fsm->MixedExtentCount(), 1);
  EXPECT_EQ(e.fsm->FreeExtentCount(), 0);
  // The file is read from outside while the engine is still open, so pending writes must reach it
  // first.
  e.pfm->FlushFileBuffers();
  const std::string file = ReadFileBytes(C());
  EXPECT_EQ(file[static_cast<size_t>(PageAt(1) + L::kPgPageType)], L::ptPFS);
  EXPECT_EQ(file[static_cast<size_t>(PageAt(2) + L::kPgPageType)], L::ptGAM);
  EXPECT_EQ(file[static_cast<size_t>(PageAt(3) + L::kPgPageType)], L::ptSGAM);
  // PFS: pages 1 to 4 in use, 5 to 8 free.
  EXPECT_EQ(static_cast<uint8_t>(file[static_cast<size_t>(PageAt(1) + 32)]), 0xF0);
}

TEST_F(StorageTest, UniformRequestsTakeWholeExtents) {
  // Start 100 lies past the end, so a whole new extent is taken, pages 9 to 16. Start 1 first uses
  // up the free pages 5 to 8 of extent 0 and takes the other four from extent 1. In both runs
  // extent 1 ends up neither free nor mixed.
  for (int32_t start : {100, 1}) {
    Engine e(C(), kModeCreate);
    TIntegerArray pages;
    ASSERT_TRUE(e.fsm->GetPages(1, 0, false, pages));
    // The output array is replaced, not added to: after two requests it holds the eight pages of
    // the second one.
    ASSERT_TRUE(e.fsm->GetPages(8, start, true, pages));
    const std::vector<int32_t> want = start == 100 ? std::vector<int32_t>{9, 10, 11, 12, 13, 14, 15, 16}
                                                   : std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(pages.Items, want) << start;
    EXPECT_FALSE(e.fsm->GAMBit(1));
    EXPECT_FALSE(e.fsm->SGAMBit(1));
    EXPECT_EQ(e.fsm->SGAMBit(0), start == 100);  // extent 0 stops being mixed once full
    EXPECT_EQ(e.fsm->MixedExtentCount(), start == 100 ? 1 : 0);
  }
}

TEST_F(StorageTest, FreeingGivesExtentsBackAndCutsTheTail) {
  Engine e(C(), kModeCreate);
  TIntegerArray first, second, third;
  ASSERT_TRUE(e.fsm->GetPages(1, 0, false, first));    // page 4
  ASSERT_TRUE(e.fsm->GetPages(8, 100, true, second));  // pages 9..16
  ASSERT_TRUE(e.fsm->GetPages(8, 100, true, third));   // pages 17..24
  // Three extents of 8 pages and the header page give 25.
  EXPECT_EQ(e.pfm->FHeader.TOTALPageCount, 25);
  const int32_t freeBefore = e.fsm->FreeExtentCount();
  e.fsm->FreePages(second);
  EXPECT_TRUE(e.fsm->GAMBit(1));
  EXPECT_EQ(e.fsm->FreeExtentCount(), freeBefore + 1);
  // The result is in bytes of page data, not in pages: free extents times 8 pages times 4064
  // bytes.
  EXPECT_EQ(e.fsm->GetFreePageCount(), int64_t{e.fsm->FreeExtentCount()} * 8 * 4064);
  EXPECT_EQ(e.pfm->CFSFile().Size(), 25 * 4096);  // pages in the middle stay

  e.fsm->FreePages(third);
  EXPECT_EQ(e.pfm->CFSFile().Size(), 17 * 4096);  // cut after the last used page... of the run freed
  // The file shrinks but the page count in the header does not. Pages 17 to 24 remain known to the
  // maps as free, and taking them again makes the file longer.
  EXPECT_EQ(e.pfm->FHeader.TOTALPageCount, 25);
  // A freed page is not freed again.
  EXPECT_CFS_ERROR(e.fsm->FreePages(third), "TFreeSpaceManager.FreePages - invalid page, pageNo = 24");
  // Pages past the cut come back when they are taken again.
  TIntegerArray again;
  // Sixteen pages are exactly the two freed extents, so the request is met from 9 to 24 without
  // new extents.
  ASSERT_TRUE(e.fsm->GetPages(16, 100, true, again));
  EXPECT_EQ(again[0], 9);
  EXPECT_EQ(again.Last(), 24);
}

TEST_F(StorageTest, AllocationPagesAreNeverGivenBack) {
  Engine e(C(), kModeCreate);
  TIntegerArray pages;
  ASSERT_TRUE(e.fsm->GetPages(1, 0, false, pages));
  // Page 0 is the header, 1 to 3 are allocation maps, 5 is free already, 9 is the first past the
  // end and -4 is no page number at all.
  for (int32_t bad : {0, 1, 2, 3, 5, 9, -4}) {
    TIntegerArray one;
    one.Append(bad);
    EXPECT_CFS_ERROR(e.fsm->FreePages(one),
                     "TFreeSpaceManager.FreePages - invalid page, pageNo = " + std::to_string(bad));
  }
  TIntegerArray twice;
  twice.Append(4);
  twice.Append(4);
  // A page listed twice is refused as a whole. Page 4 must still be in use afterwards, so nothing
  // may be freed before the list has been checked.
  EXPECT_CFS_ERROR(e.fsm->FreePages(twice), "TFreeSpaceManager.FreePages - invalid page, pageNo = 4");
  EXPECT_TRUE(e.fsm->IsPageInUse(4));
}

TEST_F(StorageTest, OnePagePerExtent) {
  // With one page to an extent, pages 1 to 4 are four extents. An extent is full as soon as its
  // page is taken, so there is no mixed extent to count.
  Engine e(C(), kModeCreate, 4096, 1);
  TIntegerArray pages;
  ASSERT_TRUE(e.fsm->GetPages(1, 0, false, pages));
  EXPECT_EQ(pages.Items, std::vector<int32_t>{4});
  EXPECT_EQ(e.fsm->MixedExtentCount(), 0);
  EXPECT_EQ(e.fsm->ExtentCount(), 4);
}

TEST_F(StorageTest, StartPageInAPartlyUsedUniformExtent) {
  Engine e(C(), kModeCreate);
  TIntegerArray a, b, part;
  ASSERT_TRUE(e.fsm->GetPages(1, 0, false, a));
  ASSERT_TRUE(e.fsm->GetPages(8, 100, true, b));  // 9..16
  part.Append(15);
  part.Append(16);
  e.fsm->FreePages(part);
  TIntegerArray c;
  // Extent 1 is neither free nor mixed now, so a search of the maps for such extents would pass it
  // by. The start page leads to its two free pages, ahead of the free pages 5 to 8 in extent 0.
  ASSERT_TRUE(e.fsm->GetPages(2, 9, false, c));
  EXPECT_EQ(c.Items, (std::vector<int32_t>{15, 16}));
}

// The free space of a large container is counted in 64 bits (a sparse
// host file of 70,000 extents).
TEST_F(StorageTest, FreeSpaceOfALargeContainer) {
  Engine e(C(), kModeCreate);
  TIntegerArray pages;
  // 70,000 extents of 8 pages are 560,000 pages. Freed, they hold 560,000 * 4064 = 2,275,840,000
  // bytes, more than a signed 32-bit number can take (2,147,483,647).
  ASSERT_TRUE(e.fsm->GetPages(70000 * 8, 100, true, pages));
  e.fsm->FreePages(pages);
  EXPECT_EQ(e.fsm->FreeExtentCount(), 70000);
  EXPECT_EQ(e.fsm->GetFreePageCount(), int64_t{2275840000});
  // Every 32,512 pages a new PFS page, and the maps reload as written.
  EXPECT_EQ(e.fsm->PFSPageMap().ItemCount(), 18);
  const int32_t freeExtents = e.fsm->FreeExtentCount();
  // The managers go before the ones they are built on, and the page file last, so the container is
  // closed when it is opened again.
  e.ufm.reset();
  e.dir.reset();
  e.fsm.reset();
  e.pfm.reset();
  Engine again(C(), 2);
  EXPECT_EQ(again.fsm->FreeExtentCount(), freeExtents);
}

// ---------------------------------------------------------------- directory

TEST_F(StorageTest, SevenEntriesPerDirectoryPage) {
  {
    Engine e(C(), kModeCreate);
    EXPECT_EQ(e.dir->ElementsPerPage(), 7);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(e.dir->FileCreate("f" + std::to_string(i), "", "", ""), i);
    EXPECT_EQ(e.dir->DIRPageMap().ItemCount(), 1);
    // Entry numbers count on across pages: number 7 is the first slot of the second directory
    // page.
    ASSERT_EQ(e.dir->FileCreate("f7", "", "", ""), 7);
    EXPECT_EQ(e.dir->DIRPageMap().ItemCount(), 2);
    EXPECT_EQ(e.pfm->FHeader.DIRPageCount, 2);
    EXPECT_EQ(e.pfm->FHeader.DIRElementsCount, 8);
  }
  Engine e(C(), 2);
  // Names made without a path land in the root, and lookup ignores case, so "\F0" finds "f0" after
  // the index has been rebuilt from disk.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.dir->FindByName("\\F" + std::to_string(i)), i);
}

TEST_F(StorageTest, DeletedEntriesAreReused) {
  Engine e(C(), kModeCreate);
  ASSERT_EQ(e.dir->FileCreate("\\a.jpg", "", "", ""), 0);
  TDirectoryElement item;
  e.dir->ReadItem(0, item);
  // Deleting an entry means setting this flag and writing the item back. The slot stays in place,
  // disappears from lookup and goes to the next new file, so the item count remains 1.
  item.IsDeleted = 1;
  e.dir->WriteItem(0, item);
  EXPECT_EQ(e.dir->FindByName("\\a.jpg"), -2);
  EXPECT_EQ(e.dir->FileCreate("\\b.jpg", "", "", ""), 0);
  EXPECT_EQ(e.dir->ItemCount(), 1);
}

TEST_F(StorageTest, FindFileByNameResults) {
  Engine e(C(), kModeCreate);
  ASSERT_TRUE(e.dir->CreateDir("\\a"));
  ASSERT_TRUE(e.dir->CreateDir("\\b"));
  ASSERT_GE(e.dir->FileCreate("\\a\\x.jpg", "", "", ""), 0);
  const int32_t a = e.dir->FindByName("\\a");
  // Entries 0, 1 and 2 are \a, \b and \a\x.jpg. The root gives -1, as does ".." from it. A name
  // that no entry has gives -2, while x.jpg looked for in \b, where it is not, gives -3. Either
  // slash works, a trailing one is ignored and an empty part in the middle fails.
  struct Case {
    const char* path;
    int32_t want;
  } cases[] = {
      {"..", -1},        {"\\", -1},        {"/", -1},       {"", -2},     {"\\a\\\\x.jpg", -2}, {"\\b\\x.jpg", -3},
      {"\\nothing", -2}, {"\\a\\x.jpg", 2}, {"/A/X.JPG", 2}, {"\\a\\", a}, {"\\a\\..\\b", 1},    {"a\\x.jpg", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(e.dir->FindByName(c.path), c.want) << c.path;
  // From here on, relative paths start at \a instead of the root, which also gives ".." a folder
  // to leave.
  ASSERT_TRUE(e.dir->SetCurrentDir("\\a"));
  EXPECT_EQ(e.dir->GetCurrentDir(), "\\a");
  EXPECT_EQ(e.dir->FindByName("x.jpg"), 2);
  EXPECT_EQ(e.dir->FindByName("..\\b"), 1);
  EXPECT_EQ(e.dir->GetFullFilePath(2), "\\a\\x.jpg");
}

TEST_F(StorageTest, WildcardTable) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a", "a*", true},
      {"abc", "a*", true},
      {"a", "a**", false},
      {"ab", "a**", true},
      {"{x}.JPG", "[x].jpg", true},
      {"x.jpg", "*.*", true},
      {"noext", "*.*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"Photo.JPG", "*.jpg", true},
      {"photo.jpeg", "*.jpg", false},
      {"a|b", "a\\b", true},
      {"x", "*", true},
      {"", "*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskMatch(c.name, c.mask, true), c.match) << c.name << " ~ " << c.mask;
  EXPECT_FALSE(MaskMatch("{x}.JPG", "[x].jpg", false));
}

TEST_F(StorageTest, ListingsFilterByAttributeAndMask) {
  Engine e(C(), kModeCreate);
  ASSERT_GE(e.dir->FileCreate("\\one.JPG", "", "", ""), 0);
  ASSERT_GE(e.dir->FileCreate("\\two.jpg", "", "", ""), 0);
  ASSERT_GE(e.dir->FileCreate("\\three.png", "", "", ""), 0);
  const int32_t hidden = e.dir->FileCreate("\\hidden.jpg", "", "", "");
  TDirectoryElement item;
  e.dir->ReadItem(hidden, item);
  item.Attributes = faHidden;
  e.dir->WriteItem(hidden, item);
  ASSERT_TRUE(e.dir->CreateDir("\\folder.jpg"));
  auto list = [&](const std::string& mask, int32_t attr) {
    std::vector<std::string> names;
    // The search record carries the state from FindFirst to FindNext and is closed even if
    // FindFirst found nothing. Names are sorted because listings follow the index, not the
    // alphabet.
    TSearchRec f;
    for (int32_t r = e.dir->FindFirst(mask, attr, f); r == 0; r = e.dir->FindNext(f)) names.push_back(f.Name);
    e.dir->FindClose(f);
    std::sort(names.begin(), names.end());
    return names;
  };
  // Plain files are listed with attribute 0. Hidden files and folders appear if their bit is asked
  // for, so faAnyFile yields all five entries.
  EXPECT_EQ(list("\\*.jpg", 0), (std::vector<std::string>{"one.JPG", "two.jpg"}));
  EXPECT_EQ(list("\\*.jpg", faDirectory), (std::vector<std::string>{"folder.jpg", "one.JPG", "two.jpg"}));
  EXPECT_EQ(list("\\*.*", faAnyFile).size(), 5u);
  EXPECT_TRUE(list("\\nothing\\*.*", faAnyFile).empty());
  TSearchRec f;
  // A folder that does not exist gives -2 from FindFirst, and FindNext on a closed record gives
  // -4.
  EXPECT_EQ(e.dir->FindFirst("\\missing\\*.*", 0, f), -2);
  e.dir->FindClose(f);
  EXPECT_EQ(e.dir->FindNext(f), -4);
}

// New entries of one folder go to the middle of their equal-parent run, so
// files made as f0 .. f6 list as f1 f3 f5 f6 f4 f2 f0, now and after reopening.
TEST_F(StorageTest, ListingOrderFollowsTheIndexInsertionRule) {
  // A new entry goes in at half the length of the run, rounded down. f0, then f1 at 0 gives f1 f0;
  // f2 at 1 gives f1 f2 f0; f3 at 1 gives f1 f3 f2 f0; f4 at 2 gives f1 f3 f4 f2 f0. Loading must
  // insert in entry order by the same rule to arrive at the same listing.
  const std::vector<std::string> want{"f1", "f3", "f5", "f6", "f4", "f2", "f0"};
  auto list = [](TDIRManager& d) {
    std::vector<std::string> names;
    TSearchRec f;
    for (int32_t r = d.FindFirst("\\*.*", faAnyFile, f); r == 0; r = d.FindNext(f)) names.push_back(f.Name);
    d.FindClose(f);
    return names;
  };
  {
    Engine e(C(), kModeCreate);
    for (int i = 0; i < 7; ++i) ASSERT_GE(e.dir->FileCreate("f" + std::to_string(i), "", "", ""), 0);
    EXPECT_EQ(list(*e.dir), want);
  }
  Engine e(C(), 2);
  EXPECT_EQ(list(*e.dir), want);
}

TEST_F(StorageTest, RenamesAndFolders) {
  Engine e(C(), kModeCreate);
  const int32_t x = e.dir->FileCreate("\\x.jpg", "", "", "");
  ASSERT_GE(e.dir->FileCreate("\\other.jpg", "", "", ""), 0);
  // The new name equals the old one apart from case, so the search for an existing target finds
  // the entry itself. That must not count as a clash, unlike the rename to other.jpg.
  EXPECT_TRUE(e.dir->RenameFile("\\x.jpg", "\\X.JPG"));
  EXPECT_EQ(e.dir->FindByName("\\X.JPG"), x);
  TDirectoryElement item;
  e.dir->ReadItem(x, item);
  EXPECT_EQ(item.FileName, "X.JPG");
  EXPECT_FALSE(e.dir->RenameFile("\\x.jpg", "\\other.jpg"));
  // Missing folders of the target path are made on the way. The entry keeps its number, since a
  // rename changes its name and parent and not its slot.
  EXPECT_TRUE(e.dir->RenameFile("\\x.jpg", "\\new\\x.jpg"));
  EXPECT_TRUE(e.dir->DirectoryExists("\\new"));
  EXPECT_EQ(e.dir->FindByName("\\new\\x.jpg"), x);
  std::string key;
  ASSERT_EQ(e.dir->FileOpen("\\new\\x.jpg", "", key), x);
  EXPECT_FALSE(e.dir->RenameFile("\\new\\x.jpg", "\\y.jpg"));  // open
  e.dir->FileClose(x);

  // A folder cannot move into itself, and "." and ".." are no names.
  ASSERT_TRUE(e.dir->ForceDirectories("\\p\\q\\r"));
  // Moving \p below itself would make its parent chain a loop with no way back to the root.
  EXPECT_FALSE(e.dir->RenameFile("\\p", "\\p\\q\\p"));
  EXPECT_FALSE(e.dir->RenameFile("\\p", "\\p\\q"));
  for (const char* bad : {"..", ".", "\\p\\..", "\\a\\."}) {
    EXPECT_LT(e.dir->FileCreate(bad, "", "", ""), 0) << bad;
    EXPECT_FALSE(e.dir->CreateDir(bad)) << bad;
  }
  EXPECT_EQ(e.dir->GetFullFilePath(e.dir->FindByName("\\p\\q\\r")), "\\p\\q\\r");

  // A hidden entry counts as content, so the folder cannot be removed until the entry is marked
  // deleted, even though a listing without faHidden would show it empty.
  const int32_t h = e.dir->FileCreate("\\p\\q\\r\\hidden", "", "", "");
  e.dir->ReadItem(h, item);
  item.Attributes = faHidden;
  e.dir->WriteItem(h, item);
  EXPECT_FALSE(e.dir->RemoveDir("\\p\\q\\r"));
  item.IsDeleted = 1;
  e.dir->WriteItem(h, item);
  EXPECT_TRUE(e.dir->RemoveDir("\\p\\q\\r"));
  EXPECT_FALSE(e.dir->DirectoryExists("\\p\\q\\r"));
  EXPECT_FALSE(e.dir->RemoveDir("\\"));

  const std::string longName(300, 'n');
  const int32_t l = e.dir->FileCreate("\\" + longName, "", "", "");
  e.dir->ReadItem(l, item);
  // Longer names are cut to 259 characters without an error.
  EXPECT_EQ(item.FileName, longName.substr(0, 259));
}

TEST_F(StorageTest, DamagedDirectoryChainIsRefused) {
  {
    Engine e(C(), kModeCreate);
    for (int i = 0; i < 8; ++i) ASSERT_GE(e.dir->FileCreate("f" + std::to_string(i), "", "", ""), 0);
  }
  // Opened read-only to learn where the directory starts, then closed so that the file can be
  // rewritten.
  Engine probe(C(), 0);
  const int32_t firstDirPage = probe.dir->DIRPageMap()[0];
  probe.ufm.reset();
  probe.dir.reset();
  probe.fsm.reset();
  probe.pfm.reset();
  const std::string good = ReadFileBytes(C());
  // The links lead to the header page, the three allocation maps, the page itself (a loop), page 7
  // and a page past the end. The error names the page the link leads to, not the page that holds
  // it.
  for (int32_t link : {0, 1, 2, 3, firstDirPage, 7, 1000}) {
    WriteFileBytes(C(), good);
    Patch(C(), PageAt(firstDirPage) + L::kPgNextPageNo, I32(link));
    SCOPED_TRACE(::testing::Message() << link);
    EXPECT_CFS_ERROR(Engine(C(), 0), "TDIRManager.Load - can not load page, pageNo = " + std::to_string(link));
  }
}

// With large pages one PFS page covers millions of pages, so the maps alone
// cannot bound a damaged directory page count; the host file does.
TEST_F(StorageTest, DirectoryLargerThanTheFileIsRefused) {
  int32_t firstDirPage = 0;
  {
    Engine e(C(), kModeCreate, 1 << 20);
    ASSERT_GE(e.dir->FileCreate("f", "", "", ""), 0);
    firstDirPage = e.pfm->FHeader.DIRFirstPageNo;
  }
  std::string bytes = ReadFileBytes(C());
  auto* h = reinterpret_cast<uint8_t*>(bytes.data()) + L::kPartHeaderSize;
  // Five million directory pages and the header page agree with each other, and the checksum is
  // renewed, so the header passes. A PFS page of this size covers (1,048,576 - 32) * 8 = 8,388,352
  // pages, so its range does not rule the count out either.
  platform::PutI32(h + L::kHdrDIRPageCount, 5000000);
  platform::PutI32(h + L::kHdrTOTALPageCount, 5000001);
  platform::PutU32(h + L::kHdrCRC, CalcCRC(h + 12, 244, 0));
  WriteFileBytes(C(), bytes);
  EXPECT_CFS_ERROR(Engine(C(), 0), "TDIRManager.Load - can not load page, pageNo = " + std::to_string(firstDirPage));
}

// ---------------------------------------------------------------- page maps

TEST_F(StorageTest, PageMapsOfGrowingAndShrinkingFiles) {
  Engine e(C(), kModeCreate);
  TDirectoryElement f;
  TIntegerArray pages;
  // 10,000 bytes need three pages of 4064. The fourth argument allows new pages to be taken; the
  // calls with false look up pages the file has already.
  ASSERT_TRUE(e.ufm->GetPages(f, 0, 10000, true, pages));
  EXPECT_EQ(pages.ItemCount(), 3);
  // The manager allocates pages but the caller sets the file size. GetMaps works from this size,
  // so it has to be updated before the maps are asked for.
  f.FileSize = 10000;
  TIntegerArray* maps;
  TIntegerArray* data;
  e.ufm->GetMaps(f, maps, data);
  EXPECT_EQ(maps->ItemCount(), 1);
  EXPECT_EQ(data->ItemCount(), 3);
  // Offset 4064 is the first byte of the second page, so this range touches that page alone. A
  // range of 4065 bytes from 0 reaches one byte into it and returns two.
  ASSERT_TRUE(e.ufm->GetPages(f, 4064, 4064, false, pages));
  EXPECT_EQ(pages.Items, std::vector<int32_t>{(*data)[1]});
  ASSERT_TRUE(e.ufm->GetPages(f, 0, 4064, false, pages));
  EXPECT_EQ(pages.ItemCount(), 1);
  ASSERT_TRUE(e.ufm->GetPages(f, 0, 4065, false, pages));
  EXPECT_EQ(pages.ItemCount(), 2);

  // 1,016 numbers fit one map page; the next page adds a second map page.
  ASSERT_TRUE(e.ufm->SetSize(f, int64_t{1016} * 4064, false));
  f.FileSize = int64_t{1016} * 4064;
  e.ufm->GetMaps(f, maps, data);
  EXPECT_EQ(maps->ItemCount(), 1);
  ASSERT_TRUE(e.ufm->SetSize(f, int64_t{1017} * 4064, false));
  f.FileSize = int64_t{1017} * 4064;
  e.ufm->GetMaps(f, maps, data);
  ASSERT_EQ(maps->ItemCount(), 2);
  TFFPage first;
  // Size 0 reads just the page header, so the page needs no buffer. The link shows that growing
  // the file chained the new map page to the first.
  ASSERT_TRUE(e.pfm->ReadPage(first, (*maps)[0], 0, "", false));
  EXPECT_EQ(first.PageHeader.NextPageNo, (*maps)[1]);

  const int32_t freeBefore = e.fsm->FreeExtentCount();
  // Size 0 gives back the map pages along with the data pages, which is why the first map page
  // number returns to -1.
  ASSERT_TRUE(e.ufm->SetSize(f, 0, false));
  EXPECT_EQ(f.FirstMapPageNo, -1);
  EXPECT_GT(e.fsm->FreeExtentCount(), freeBefore);
}

TEST_F(StorageTest, SmallGrowthIsMixedLargeGrowthUniform) {
  Engine e(C(), kModeCreate);
  TDirectoryElement f;
  TIntegerArray pages;
  ASSERT_TRUE(e.ufm->GetPages(f, 0, 1, true, pages));
  EXPECT_EQ(f.FirstMapPageNo, 4);  // map page first, from the start of the container
  EXPECT_EQ(pages.Items, std::vector<int32_t>{5});
  f.FileSize = 1;
  // 40,000 bytes need ten pages, nine more than the file has. Three come from extent 0 (6 to 8)
  // and six from extent 1 (9 to 14).
  ASSERT_TRUE(e.ufm->GetPages(f, 1, 40000 - 1, true, pages));
  f.FileSize = 40000;
  TIntegerArray* maps;
  TIntegerArray* data;
  e.ufm->GetMaps(f, maps, data);
  ASSERT_EQ(data->ItemCount(), 10);
  // The free pages of the file's own extent first, then a whole extent
  // taken uniform: it is neither free nor mixed afterwards.
  EXPECT_EQ(data->Items, (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_FALSE(e.fsm->GAMBit(1));
  EXPECT_FALSE(e.fsm->SGAMBit(1));
}

TEST_F(StorageTest, MapChainThatEndsEarly) {
  int32_t firstMap = 0;
  {
    Engine e(C(), kModeCreate);
    TDirectoryElement a;
    TIntegerArray pages;
    // One page more than a single map page can list, so the chain has two map pages. The element
    // is filled in by hand and stored with AddItem so that it can be found after reopening.
    ASSERT_TRUE(e.ufm->GetPages(a, 0, int64_t{1017} * 4064, true, pages));
    a.FileSize = int64_t{1017} * 4064;
    a.FileName = "a";
    firstMap = a.FirstMapPageNo;
    ASSERT_TRUE(e.dir->AddItem(a));
  }
  // Ends the chain after the first map page while the file size still calls for 1017 page numbers.
  // The maps must be refused rather than returned one entry short.
  Patch(C(), PageAt(firstMap) + L::kPgNextPageNo, I32(-1));
  Engine e(C(), 0);
  TDirectoryElement a;
  e.dir->ReadItem(e.dir->FindByName("a"), a);
  TIntegerArray* maps;
  TIntegerArray* data;
  EXPECT_CFS_ERROR(e.ufm->GetMaps(a, maps, data), "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
}

TEST_F(StorageTest, DamagedMapsAreRefusedBeforeUse) {
  int32_t mapPage = 0, otherMap = 0;
  {
    Engine e(C(), kModeCreate);
    TDirectoryElement a, b;
    TIntegerArray pages;
    ASSERT_TRUE(e.ufm->GetPages(a, 0, 10000, true, pages));
    ASSERT_TRUE(e.ufm->GetPages(b, 0, 100, true, pages));
    a.FileSize = 10000;
    a.FileName = "a";
    b.FileSize = 100;
    b.FileName = "b";
    mapPage = a.FirstMapPageNo;
    otherMap = b.FirstMapPageNo;
    ASSERT_TRUE(e.dir->AddItem(a));
    ASSERT_TRUE(e.dir->AddItem(b));
  }
  const std::string good = ReadFileBytes(C());
  Engine probe(C(), 0);
  const int32_t dirPage = probe.dir->DIRPageMap()[0];
  probe.ufm.reset();
  probe.dir.reset();
  probe.fsm.reset();
  probe.pfm.reset();
  // Page 0, allocation pages, a free page, a page past the end, the
  // directory page and a repeated page. (Another file's pages are found by
  // their page type when they are read or written.)
  (void)otherMap;
  // 15 is the free page and 9999 lies past the end. The map page's own number stands for the
  // repeated page, since the file already uses it for its map.
  for (int32_t bad : {0, 1, 2, 3, 15, 9999, dirPage, mapPage}) {
    WriteFileBytes(C(), good);
    std::string bytes = ReadFileBytes(C());
    auto* d = reinterpret_cast<uint8_t*>(bytes.data()) + PageAt(mapPage) + 32;
    // Entries are four bytes, so offset 4 is the second. The size of 10,000 bytes makes three
    // entries count, and this one is among them.
    platform::PutI32(d + 4, bad);  // the second data page
    auto* h = reinterpret_cast<uint8_t*>(bytes.data()) + PageAt(mapPage);
    // The page checksum covers the 4064 data bytes and not the page header. Renewing it lets the
    // page load, so the refusal has to come from the check of the page numbers.
    platform::PutU32(h + L::kPgCRC, CalcCRC(d, 4064, 0));
    WriteFileBytes(C(), bytes);
    Engine e(C(), 0);
    TDirectoryElement a;
    e.dir->ReadItem(e.dir->FindByName("a"), a);
    TIntegerArray* maps;
    TIntegerArray* data;
    SCOPED_TRACE(::testing::Message() << bad);
    EXPECT_CFS_ERROR(e.ufm->GetMaps(a, maps, data), "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
  }
}

}  // namespace
}  // namespace cfs
