/*
 * Checks how an internal file, a byte stream kept in a chain of linked pages, is created, written,
 * read, shrunk and deleted on a disk store in a temporary folder. A buffered file is changed
 * through its data stream: the content is set there, WriteFile spreads it over the pages, and a
 * fresh object then opens the start page and reads it back. Some tests close the store and look at
 * or damage the raw bytes instead. Direct files have no stream and are read and written at
 * positions. The numbers rest on 4096-byte pages with 4075 data bytes, of which the first page
 * gives 10 to the file header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetI32, platform::GetU16, platform::GetU32, platform::PutI32;

namespace dve {
namespace {

using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;
using namespace diskformat;

// Its value is the "type = 7" of the error texts expected below.
constexpr uint16_t kTableListType = kPageTypeTablesList;

// The low byte of i * 31 repeats after 256 bytes, so the block number i >> 7 is mixed in to tell
// repeats apart. With seed 1, byte 0 is 1 while byte 256 is 1 ^ 2 = 3. Content read from a wrong
// offset or page therefore fails the comparison.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 7));
  return bytes;
}

// Copies the whole stream whatever its position, so the result outlives later changes to it. It
// needs a buffered file: a direct one has a null DataStream.
std::vector<uint8_t> StreamBytes(TDVEMemoryStream& s) {
  return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.Size());
}

// Replaces the content in memory; the pages change at the next WriteFile. Without SetSize(0),
// shorter content would keep the tail of the longer one before it. Empty content skips the write,
// since data() of an empty vector may be null.
void SetContent(TDVEInternalDBFile& f, const std::vector<uint8_t>& bytes) {
  TDVEMemoryStream& s = *f.DataStream();
  s.SetSize(0);
  s.SetPosition(0);
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A buffered file without cache written with bytes; returns its start page.
int32_t WriteFileWith(TDVEDiskPageManager& pm, uint16_t type, bool compressed, const std::vector<uint8_t>& bytes) {
  // After the store and page type come the object ID stamped on the pages (-1 here), the direct
  // flag, the compression flag and the cache.
  TDVEInternalDBFile f(&pm, type, -1, false, compressed, nullptr);
  f.CreateFile(0, -1, dbstNone, 0);
  SetContent(f, bytes);
  f.WriteFile(-1, dbstNone, 0);
  return f.StartPageNo();
}

// Reads through a new object, so nothing comes from the writer's memory. The compression flag is
// true even for files written without it: the tests rely on the algorithm in the file's own header
// to decide whether the content is unpacked.
std::vector<uint8_t> ReadBack(TDVEDiskPageManager& pm, uint16_t type, int32_t start) {
  TDVEInternalDBFile f(&pm, type, -1, false, true, nullptr);
  f.OpenFile(start);
  f.ReadFile(-1, dbstNone, 0);
  return StreamBytes(*f.DataStream());
}

TEST(InternalDBFile, PagesFollowTheContentSize) {
  TempFolder dir;
  const std::string path = dir.File("a.adb");
  auto pm = CreateDiskStore(path);
  // The page count is (size + 10) / 4075 rounded up. 4065 + 10 fills one page exactly and one byte
  // more needs a second; 8140 + 10 fills two and 8141 needs a third. Empty content still takes a
  // page, for the file header.
  struct Case {
    size_t size;
    int32_t pages;
  } cases[] = {{0, 1}, {4065, 1}, {4066, 2}, {4075 * 2 - 10, 2}, {4075 * 2 - 9, 3}};
  for (const Case& c : cases) {
    TDVEInternalDBFile f(pm.get(), kTableListType, -1, false, false, nullptr);
    f.CreateFile(0, -1, dbstNone, 0);
    SetContent(f, Pattern(c.size, 1));
    f.WriteFile(-1, dbstNone, 0);
    EXPECT_EQ(f.Pages().ItemCount(), c.pages) << c.size;
    EXPECT_EQ(ReadBack(*pm, kTableListType, f.StartPageNo()), Pattern(c.size, 1)) << c.size;
    f.DeleteFile(-1, dbstNone, 0);
  }

  // Content byte 4065 is the first data byte of the second page.
  TDVEInternalDBFile f(pm.get(), kTableListType, 77, false, false, nullptr);
  f.CreateFile(0, -1, dbstNone, 0);
  const std::vector<uint8_t> content = Pattern(4066, 9);
  SetContent(f, content);
  f.WriteFile(-1, dbstNone, 0);
  const int32_t first = f.Pages().Items(0);
  const int32_t second = f.Pages().Items(1);
  // The store is closed before its file is read as raw bytes. The page numbers were copied out
  // above because f was built on the store that ends here.
  pm.reset();
  const std::vector<uint8_t> b = ReadWholeFile(path);
  const auto p1 = static_cast<size_t>(PageFileOffset(first, 4096));
  const auto p2 = static_cast<size_t>(PageFileOffset(second, 4096));
  EXPECT_EQ(GetI32(b.data() + p1 + kPageNextPageNoOffset), second);
  // -1 ends the chain.
  EXPECT_EQ(GetI32(b.data() + p2 + kPageNextPageNoOffset), -1);
  EXPECT_EQ(GetI32(b.data() + p1 + kPageObjectIDOffset), 77);
  EXPECT_EQ(GetU16(b.data() + p2 + kPageTypeOffset), kTableListType);
  EXPECT_EQ(std::string(b.begin() + p1 + kPageHeaderSize, b.begin() + p1 + kPageHeaderSize + 4), "DVSF");
  // The stored size counts the content alone, without the 10 header bytes.
  EXPECT_EQ(GetU32(b.data() + p1 + kPageHeaderSize + kInternalFileSizeOffset), 4066u);
  // The file header stands on the first page alone, so content on the second starts right after
  // the page header.
  EXPECT_EQ(b[p2 + kPageHeaderSize], content[4065]);
  EXPECT_EQ(b[p1 + kPageHeaderSize + kInternalFileHeaderSize + 4064], content[4064]);
}

TEST(InternalDBFile, CompressibleFilesArePackedAboveTheThreshold) {
  TempFolder dir;
  const std::string path = dir.File("b.adb");
  auto pm = CreateDiskStore(path);
  TDVESystemDirectory directory(pm.get());
  directory.CreateDirectory();
  TDVEInternalDBFile& f = directory.File();
  // 1433 bytes is the longest content left plain here, although a run of one letter would pack
  // well.
  const std::vector<uint8_t> plain(1433, 'a');
  SetContent(f, plain);
  f.WriteFile(-1, dbstNone, 0);
  EXPECT_EQ(f.CompressionAlgorithm(), acaNone);
  // Size() is the stored length: equal to the content while plain, far below it once packed.
  EXPECT_EQ(f.Size(), 1433u);
  EXPECT_EQ(StreamBytes(*f.DataStream()), plain);
  // The directory starts at page 3 because pages 0 to 2 of a new store are its maps.
  EXPECT_EQ(ReadBack(*pm, kPageTypeSystemDirectory, 3), plain);

  // One byte more crosses the threshold. The same file is rewritten, so its start page stays 3.
  const std::vector<uint8_t> packed(1434, 'a');
  SetContent(f, packed);
  f.WriteFile(-1, dbstNone, 0);
  EXPECT_EQ(f.CompressionAlgorithm(), acaZLIB);
  EXPECT_EQ(f.CompressionMode(), 1);
  EXPECT_LT(f.Size(), 100u);
  EXPECT_EQ(StreamBytes(*f.DataStream()), packed);  // the stream holds the plain content again
  EXPECT_EQ(ReadBack(*pm, kPageTypeSystemDirectory, 3), packed);
  pm.reset();
  const std::vector<uint8_t> b = ReadWholeFile(path);
  // PageDataFileOffset already skips the page header, unlike PageFileOffset above, so the file
  // header offsets are added directly.
  const auto page3 = static_cast<size_t>(PageDataFileOffset(3, 4096));
  EXPECT_EQ(b[page3 + kInternalFileCompressionAlgorithmOffset], 1);
  EXPECT_EQ(b[page3 + kInternalFileCompressionModeOffset], 1);
  EXPECT_EQ(GetU32(b.data() + page3 + kInternalFileHeaderSize), 1434u);  // the packed form starts with the plain length
}

TEST(InternalDBFile, OpeningAndReadingAreChecked) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("c.adb"));
  TDVEInternalDBFile f(pm.get(), kTableListType, -1, false, false, nullptr);
  // Page 2 exists but is a map page. The refused open leaves f unopened, which is why the four
  // calls after it fail, each with its own code.
  EXPECT_DVE_ERROR(f.OpenFile(2), 10698,
                   "Error - cannot open internal file, type = 7, pageNo = 2 - Native error: 10698");
  EXPECT_DVE_ERROR(f.ReadFile(-1, dbstNone, 0), 11849,
                   "Error - internal file is not opened, type = 7 - Native error: 11849");
  EXPECT_DVE_ERROR(f.WriteFile(-1, dbstNone, 0), 11850);
  EXPECT_DVE_ERROR(f.EmptyFile(-1, dbstNone, 0), 11852);
  EXPECT_DVE_ERROR(f.DeleteFile(-1, dbstNone, 0), 11835);

  // A page with the page signature but no "DVSF" at its data start.
  const int32_t plainPage = pm->DirectAddPage();
  TDVEPage page(pm.get(), nullptr);
  pm->InitPage(page);
  page.SetPageNo(plainPage);
  page.SetPageType(kTableListType);
  std::memcpy(page.PageData(), "XXXX", 4);
  pm->DirectWritePage(&page);
  // The open succeeds because the signature is not looked at until ReadFile.
  f.OpenFile(plainPage);
  EXPECT_DVE_ERROR(f.ReadFile(-1, dbstNone, 0), 11847,
                   "Invalid signature = XXXX. Should be DVSF - Native error: 11847");
}

// A chain whose link names a page of another structure (another type, or
// the same type of another object) is damaged: that page is not read as
// the file's, and a shrink of the file cannot free it.
TEST(InternalDBFile, AChainLinkIntoAnotherObjectsPageIsRefused) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("o.adb"));
  // Returns the first page of a new file. The page number stays valid after the local object is
  // gone, as the pages remain in the store.
  auto make = [&](uint16_t type, int32_t object, size_t size) {
    TDVEInternalDBFile f(pm.get(), type, object, false, false, nullptr);
    f.CreateFile(0, -1, dbstNone, 0);
    SetContent(f, Pattern(size, 7));
    f.WriteFile(-1, dbstNone, 0);
    return f.Pages().Items(0);
  };
  const int32_t state = make(kPageTypeTableMostUpdatedData, 5, 100);
  // Shares the type with the damaged file and differs in object ID, while the next one shares the
  // ID and differs in type. Each target thus proves one half of the ownership check.
  const int32_t sameType = make(kPageTypeTableMostUpdatedData, 6, 5000);
  const int32_t otherType = make(kPageTypeTableMetaData, 5, 100);
  for (const int32_t target : {sameType, otherType}) {
    SCOPED_TRACE(target);
    TDVEPage page(pm.get(), nullptr);
    pm->InitPage(page);
    // The page number must be set before DirectReadPage, which fills the page from it. Reading
    // first keeps the rest of the page intact, so the link is the one thing changed.
    page.SetPageNo(state);
    pm->DirectReadPage(&page);
    page.SetNextPageNo(target);
    pm->DirectWritePage(&page);
    TDVEInternalDBFile f(pm.get(), kPageTypeTableMostUpdatedData, 5, false, false, nullptr);
    f.OpenFile(state);
    EXPECT_DVE_ERROR(f.ReadFile(-1, dbstNone, 0), 50063);
    EXPECT_DVE_ERROR(f.WriteFile(-1, dbstNone, 0), 11850);  // never read, never written
    EXPECT_TRUE(pm->FreeSpaceManager()->IsPageInUse(target));
  }
}

TEST(InternalDBFile, ShrinkingKeepsTheFirstPageAndGrowingAppends) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("d.adb"));
  TDVEDatabaseFreeSpaceManager& fsm = *pm->FreeSpaceManager();
  TDVEInternalDBFile f(pm.get(), kTableListType, -1, false, false, nullptr);
  // Creating with a size reserves the pages at once: 12215 + 10 bytes are exactly three times
  // 4075.
  f.CreateFile(3 * 4075 - 10, -1, dbstNone, 0);
  ASSERT_EQ(f.Pages().ItemCount(), 3);
  const int32_t first = f.Pages().Items(0);
  const int32_t second = f.Pages().Items(1);
  const int32_t third = f.Pages().Items(2);
  pm->DirectAddPage();  // keeps the freed pages from being cut off the end
  SetContent(f, Pattern(100, 3));
  f.WriteFile(-1, dbstNone, 0);
  // The start page is how a file is found again, so it has to survive shrinking and growing.
  EXPECT_EQ(f.StartPageNo(), first);
  EXPECT_EQ(f.Pages().ItemCount(), 1);
  EXPECT_FALSE(fsm.IsPageInUse(second));
  EXPECT_FALSE(fsm.IsPageInUse(third));
  // 5000 + 10 bytes exceed one page, so a second is added behind the kept first.
  SetContent(f, Pattern(5000, 4));
  f.WriteFile(-1, dbstNone, 0);
  EXPECT_EQ(f.StartPageNo(), first);
  ASSERT_EQ(f.Pages().ItemCount(), 2);
  EXPECT_EQ(ReadBack(*pm, kTableListType, first), Pattern(5000, 4));

  f.EmptyFile(-1, dbstNone, 0);
  EXPECT_EQ(f.Pages().ItemCount(), 1);
  EXPECT_TRUE(ReadBack(*pm, kTableListType, first).empty());

  // Deleting frees every page, the first included.
  SetContent(f, Pattern(9000, 5));
  f.WriteFile(-1, dbstNone, 0);
  // The page numbers are copied before DeleteFile, which gives up the chain and resets the start
  // page to -1.
  std::vector<int32_t> chain;
  for (int32_t i = 0; i < f.Pages().ItemCount(); ++i) chain.push_back(f.Pages().Items(i));
  ASSERT_EQ(chain.size(), 3u);
  f.DeleteFile(-1, dbstNone, 0);
  for (int32_t p : chain) EXPECT_FALSE(fsm.IsPageInUse(p)) << p;
  EXPECT_EQ(f.StartPageNo(), -1);
}

TEST(InternalDBFile, DirectTransfersAndByteLocksAreChecked) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("e.adb"));
  TDVEInternalDBFile f(pm.get(), kPageTypeActiveSessions, -1, true, false, nullptr);
  f.CreateFile(5000, -1, dbstNone, 0);
  EXPECT_EQ(f.Pages().ItemCount(), 2);
  EXPECT_EQ(f.DataStream(), nullptr);
  EXPECT_DVE_ERROR(f.WriteFile(-1, dbstNone, 0), 11851, "Error - operation is not supported - Native error: 11851");

  const std::vector<uint8_t> data = Pattern(200, 6);
  // The first page holds content up to byte 4064, so 65 of the 200 bytes land there and 135 on the
  // second page.
  f.DirectWriteBuffer(data.data(), 200, 4000, false);  // across the page border
  std::vector<uint8_t> back(200, 0);
  f.DirectReadBuffer(back.data(), 200, 4000, false);
  EXPECT_EQ(back, data);
  std::vector<uint8_t> untouched(10, 0xEE);
  // 4995 + 10 passes the size of 5000 although the second page has room up to 8140: the file size
  // is the limit, not the pages. The check comes before any copying, so the buffer keeps its 0xEE.
  EXPECT_DVE_ERROR(f.DirectReadBuffer(untouched.data(), 10, 4995, false), 10649,
                   "Cannot read from file. Position = 4995, Count = 10, PageCount = 2, FSize = 5000"
                   " - Native error: 10649");
  EXPECT_EQ(untouched[0], 0xEE);
  // A range that ends exactly at the end of the last page is served.
  TDVEInternalDBFile g(pm.get(), kPageTypeActiveSessions, -1, true, false, nullptr);
  g.CreateFile(2 * 4075 - 10, -1, dbstNone, 0);
  g.DirectReadBuffer(back.data(), 10, 2 * 4075 - 20, true);

  // Byte 5000 is the first past the end and cannot be locked, yet unlocking it is answered with
  // true instead of an error. 4999 is the last byte that can be locked.
  EXPECT_DVE_ERROR((void)f.LockByte(5000), 10655,
                   "Cannot access byte in the file. Position = 5000, Count = 1, PageCount = 2, FSize = 5000"
                   " - Native error: 10655");
  EXPECT_TRUE(f.UnlockByte(5000));
  EXPECT_TRUE(f.LockByte(4999));
  EXPECT_FALSE(f.IsByteLocked(0));
  EXPECT_DVE_ERROR(f.IsRegionLocked(0, 0), 10729, "Invalid item count - ItemCount = 0 - Native error: 10729");
  // The region includes byte 4999, which f has locked itself: an object's own lock is not reported
  // to it as locked.
  EXPECT_FALSE(f.IsRegionLocked(0, 5000));
  EXPECT_TRUE(f.LockFile(true));
  EXPECT_TRUE(f.UnlockFile(true));

  // Reading a direct file takes only its page headers.
  TDVEInternalDBFile h(pm.get(), kPageTypeActiveSessions, -1, true, false, nullptr);
  h.OpenFile(f.StartPageNo());
  h.ReadFile(-1, dbstNone, 0);
  EXPECT_EQ(h.Size(), 5000u);
  EXPECT_EQ(h.Pages().ItemCount(), 2);
}

TEST(InternalDBFile, DamagedChainsAndContentsAreRefused) {
  TempFolder dir;
  const std::string path = dir.File("f.adb");
  int32_t looped = -1;
  int32_t packed = -1;
  int32_t shortChain = -1;
  {
    // The sizes give three pages, a packed file (3000 bytes is above the threshold) and two pages.
    // The inner scope closes the store before its bytes are changed.
    auto pm = CreateDiskStore(path);
    looped = WriteFileWith(*pm, kTableListType, false, Pattern(9000, 7));
    packed = WriteFileWith(*pm, kPageTypeSystemDirectory, true, std::vector<uint8_t>(3000, 'z'));
    shortChain = WriteFileWith(*pm, kTableListType, false, Pattern(5000, 8));
  }
  std::vector<uint8_t> b = ReadWholeFile(path);
  auto pageAt = [](int32_t page) { return static_cast<size_t>(PageFileOffset(page, 4096)); };
  // The third page of the first file points back to the first.
  const int32_t second = GetI32(b.data() + pageAt(looped) + kPageNextPageNoOffset);
  const int32_t third = GetI32(b.data() + pageAt(second) + kPageNextPageNoOffset);
  PutI32(b.data() + pageAt(third) + kPageNextPageNoOffset, looped);
  // The packed bytes of the second file are garbled after their length.
  for (int i = 0; i < 20; ++i) b[pageAt(packed) + kPageHeaderSize + kInternalFileHeaderSize + 4 + i] ^= 0x5A;
  // The third file's chain ends after its first page.
  PutI32(b.data() + pageAt(shortChain) + kPageNextPageNoOffset, -1);
  WriteWholeFile(path, b);

  // The damage lies in links and content, not in the free space maps, so the store itself still
  // opens and the reads are what fail.
  auto pm = OpenDiskStore(path);
  // The loop is caught when the start page is about to be listed a second time, at index 0, so the
  // read ends instead of going round.
  EXPECT_DVE_ERROR(
      ReadBack(*pm, kTableListType, looped), 11812,
      "Error - page already exists. PageNo = " + std::to_string(looped) + ", index = 0 - Native error: 11812");
  EXPECT_DVE_ERROR(ReadBack(*pm, kPageTypeSystemDirectory, packed), 11873);
  // The header states 5000 bytes but the one page left in the chain holds 4065.
  EXPECT_DVE_ERROR(ReadBack(*pm, kTableListType, shortChain), 11872);
}

TEST(InternalDBFile, WithACacheChangesBelongToTheCallersTransaction) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("g.adb"));
  TDVETableCache cache(pm.get(), &pm->Cache());
  // The same ID as the object ID given to the files below.
  cache.SetTableID(5);
  TDVEInternalDBFile f(pm.get(), kPageTypeTableMetaData, 5, false, false, &cache);
  f.CreateFile(0, 1, dbstTableMetaData, 0);
  SetContent(f, Pattern(6000, 10));
  f.WriteFile(1, dbstTableMetaData, 0);
  // The file was created and written with 0 as the last argument; applying the changes passes 1,
  // and later calls use 1 to work on that committed state.
  cache.ApplyChanges(1, dbstTableMetaData, 1);
  const int32_t start = f.StartPageNo();

  TDVEInternalDBFile reader(pm.get(), kPageTypeTableMetaData, 5, false, false, &cache);
  reader.OpenFile(start);
  reader.ReadFile(2, dbstTableMetaData, 1);
  EXPECT_EQ(StreamBytes(*reader.DataStream()), Pattern(6000, 10));

  // A rolled-back rewrite leaves the committed content and frees new pages.
  const int32_t totalBefore = pm->GetTotalPageCount();
  // 20000 + 10 bytes need five pages where the file had two, so the store has to grow.
  SetContent(f, Pattern(20000, 11));
  f.WriteFile(1, dbstTableMetaData, 1);
  EXPECT_GT(pm->GetTotalPageCount(), totalBefore);
  // Cancelling undoes the page allocation together with the content, so the total page count falls
  // back as well.
  cache.CancelChanges();
  EXPECT_EQ(pm->GetTotalPageCount(), totalBefore);
  reader.OpenFile(start);
  reader.ReadFile(2, dbstTableMetaData, 1);
  EXPECT_EQ(StreamBytes(*reader.DataStream()), Pattern(6000, 10));
  // The file's page list describes the chain again once it is read.
  f.OpenFile(start);
  f.ReadFile(1, dbstTableMetaData, 1);
  // 6000 + 10 bytes take two pages; the five of the cancelled write are gone from the list.
  EXPECT_EQ(f.Pages().ItemCount(), 2);
}

}  // namespace
}  // namespace dve
