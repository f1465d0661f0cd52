/*
 * Checks how a disk page manager lays out, opens, fills and refuses database files, mostly by
 * comparing raw bytes, offsets and native error codes with fixed numbers. A typical test creates a
 * store in a temporary folder, closes it by leaving its scope, then reads or patches the bytes and
 * opens the file again. Pages reach the file through a table cache: a page is added, filled, put
 * back, and counts for a later open once the changes are applied. The expected offsets build on
 * one another, since four header areas and the locked bytes precede the first page, so a resized
 * area shifts the numbers after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU16, platform::GetU32, platform::PutF64, platform::PutI32, platform::PutU16;

namespace dve {
namespace {

using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;
using namespace diskformat;

// Reads without a range check, so the caller must know that the buffer holds four bytes from this
// offset on.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return GetU32(b.data() + at);
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return GetU16(b.data() + at);
}

// Only the password varies between two results, so when one opens a database and the other is
// refused, the password alone made the difference.
TDVECryptoInfo PasswordCrypto(const char* password) {
  TDVECryptoInfo info;
  info.CryptoAlgorithm = craRijndael_128;
  info.CryptoMode = acmCBC;
  info.Password = crypto::SecretBytes(std::string_view(password));
  return info;
}

// Writes one data page with a marker through a table's cache (session 1);
// the database cache itself is the free-space map's.
int32_t WriteMarkedPage(TDVEDiskPageManager& pm, const char* marker) {
  // Both the manager and its cache are passed by pointer, so the manager must outlive this table
  // cache.
  TDVETableCache table(&pm, &pm.Cache());
  table.SetTableID(1);
  TDVEPage* p = table.AddPage(1, dbstData, 0, false);
  // The number is copied while the page is still held; after PutPage the pointer is no longer
  // used.
  const int32_t pageNo = p->PageNo();
  std::memcpy(p->PageData(), marker, std::strlen(marker));
  table.PutPage(p);
  // Without this the added page would stay a pending change of session 1, and a reopened file
  // would not count it.
  table.ApplyChanges(1, dbstNone, 0);
  return pageNo;
}

TEST(DiskPageManager, ANewFileHasTheHeaderAreasAndBytesOfTheFormat) {
  TempFolder dir;
  const std::string path = dir.File("new.adb");
  {
    // The inner scope closes the store, so the bytes read below are those of a finished file.
    auto pm = CreateDiskStore(path);
    EXPECT_EQ(pm->OffsetToDBHeader(), 0);
    EXPECT_EQ(pm->OffsetToFSMHeader(), 298);
    EXPECT_EQ(pm->OffsetToTLHeader(), 310);
    EXPECT_EQ(pm->OffsetToSFMHeader(), 322);
    EXPECT_EQ(pm->OffsetToLockedBytes(), 330);
    EXPECT_EQ(pm->OffsetToFirstPage(), 333);
    // Pages follow the headers without gaps: 333 + 5 * 4096 = 20813.
    EXPECT_EQ(pm->GetPageOffset(5), 20813);
    // A page gives up 21 of its 4096 bytes to its own header, which leaves 4075.
    EXPECT_EQ(pm->PageDataSize(), 4075);
    EXPECT_EQ(pm->GetTotalPageCount(), 3);
    EXPECT_EQ(pm->GetFreePageCount(), 0);
    // The answer goes by page number, not by what exists: page 6 counts as a system page although
    // the file has three pages so far.
    EXPECT_TRUE(pm->IsSystemPage(6));
    EXPECT_FALSE(pm->IsSystemPage(7));
    EXPECT_DVE_ERROR(pm->GetPageOffset(-1), 10471, "Invalid PageNo = -1 - Native error: 10471");
  }
  const std::vector<uint8_t> b = ReadWholeFile(path);
  // Stops the test on a wrong size, because the fixed offsets below index the buffer unchecked.
  // The size is 333 + 12288 = 12621.
  ASSERT_EQ(b.size(), 333u + 3 * 4096);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DVE5");
  const uint8_t version[8] = {0, 0, 0, 0, 0, 0, 0x2A, 0x40};  // 13.0, little-endian double
  EXPECT_EQ(std::memcmp(b.data() + 4, version, 8), 0);
  EXPECT_EQ(U16At(b, 12), 4096);
  // The stored value equals the offset of the free-space header, which starts right where this
  // header ends.
  EXPECT_EQ(U16At(b, 14), 298);
  EXPECT_EQ(U16At(b, 16), 8);
  EXPECT_EQ(U32At(b, 18), 10u);
  EXPECT_EQ(U32At(b, 22), 0u);
  EXPECT_EQ(b[26 + 260], 0);  // crypto algorithm: none
  EXPECT_EQ(b[294], 12);
  EXPECT_EQ(b[295], 12);
  EXPECT_EQ(b[296], 3);
  EXPECT_EQ(b[297], 255);
  // Free-space header: 3 pages, none free, state 0 (the map was made once).
  EXPECT_EQ(U32At(b, 298), 3u);
  EXPECT_EQ(U32At(b, 302), 0u);
  EXPECT_EQ(U32At(b, 306), 0u);
  // Page 0 (PFS): a fresh page header, bits 0 to 2 set; page 1 (GAM): bit 0.
  const auto page0 = static_cast<size_t>(PageFileOffset(0, 4096));
  EXPECT_EQ(page0, 333u);
  EXPECT_EQ(std::string(b.begin() + page0, b.begin() + page0 + 4), "DVSP");
  // No next page is stored as -1, so the unsigned value is cast back before comparing.
  EXPECT_EQ(static_cast<int32_t>(U32At(b, page0 + kPageNextPageNoOffset)), -1);
  EXPECT_EQ(U16At(b, page0 + kPageTypeOffset), 1);
  EXPECT_EQ(b[PageDataFileOffset(0, 4096)], 0x07);
  EXPECT_EQ(b[PageDataFileOffset(1, 4096)], 0x01);
  EXPECT_EQ(b[PageDataFileOffset(2, 4096)], 0x00);

  // It reopens with the same header.
  auto again = OpenDiskStore(path);
  EXPECT_EQ(again->DBHeader().PageSize, 4096);
  EXPECT_EQ(again->DBHeader().Version, 13.0);
  EXPECT_EQ(again->GetTotalPageCount(), 3);
  EXPECT_EQ(again->OffsetToFirstPage(), 333);
}

TEST(DiskPageManager, PagesRoundTripAndReopen) {
  TempFolder dir;
  const std::string path = dir.File("rt.adb");
  int32_t pageNo = -1;
  {
    auto pm = CreateDiskStore(path);
    pageNo = WriteMarkedPage(*pm, "hello");
    // Pages 0 to 2 exist from creation, so the first page added gets number 3.
    EXPECT_EQ(pageNo, 3);
  }
  auto pm = OpenDiskStore(path);
  EXPECT_EQ(pm->GetTotalPageCount(), 4);
  // Another session than the writer's reads the page, in a store that has just been opened.
  TDVEPage* p = pm->GetPage(2, pageNo, dbstData, 0, {.ReadPage = true});
  EXPECT_EQ(std::memcmp(p->PageData(), "hello", 5), 0);
  EXPECT_EQ(p->PageType(), kPageTypeFresh);
  pm->PutPage(p);
  uint8_t slice[5];
  // Offsets here count from the start of the page, header included, so the page data begins at 21.
  pm->DirectReadPageData(slice, pageNo, false, 5, 21);
  EXPECT_EQ(std::memcmp(slice, "hello", 5), 0);
  // The slice would end at 4092 + 5 = 4097, one byte past the page.
  EXPECT_DVE_ERROR(pm->DirectReadPageData(slice, pageNo, false, 5, 4092), 10476,
                   "Error - invalid page offset = 4092, page size = 4096 - Native error: 10476");
}

// State grows with the operations on the free-space map, so tests compare the difference between
// two calls rather than one value.
uint32_t FreeSpaceOperations(TDVEDiskPageManager& pm) {
  TDVEFSMHeader header;
  pm.ReadFSMHeader(header);
  return header.State;
}

// A change that keeps adding pages takes their numbers from the free-space
// map in runs: it gets the numbers one allocation after another gives, in
// far fewer map operations, and its commit or rollback leaves the map as
// one allocation after another leaves it (no number of a run kept).
TEST(DiskPageManager, PagesAddedInRunsLeaveTheMapAsOneAtATime) {
  struct Case {
    int32_t pages;
    bool commit;
  };
  for (const Case c : {Case{1, true}, Case{2, true}, Case{100, true}, Case{100, false}, Case{40, false}}) {
    SCOPED_TRACE(std::to_string(c.pages) + (c.commit ? " committed" : " rolled back"));
    TempFolder dir;
    const std::string path = dir.File("runs.adb");
    {
      auto pm = CreateDiskStore(path);
      const uint32_t before = FreeSpaceOperations(*pm);
      // Declared after the manager and therefore destroyed before it, as its pointers into the
      // manager require.
      TDVETableCache table(pm.get(), &pm->Cache());
      table.SetTableID(1);
      std::vector<int32_t> numbers;
      for (int32_t i = 0; i < c.pages; ++i) {
        TDVEPage* p = table.AddPage(1, dbstData, 0, false);
        numbers.push_back(p->PageNo());
        // Each page is put back before the next is added, so the loop holds one page at a time.
        table.PutPage(p);
      }
      std::vector<int32_t> expected(static_cast<size_t>(c.pages));
      for (int32_t i = 0; i < c.pages; ++i) expected[static_cast<size_t>(i)] = 3 + i;
      EXPECT_EQ(numbers, expected);
      if (c.commit)
        table.ApplyChanges(1, dbstNone, 0);
      else
        table.CancelChanges();
      // With 100 pages a commit gives 103, while a rollback returns to 3. The zero free pages
      // checked next show that the file shrank back instead of keeping released numbers as free
      // ones.
      EXPECT_EQ(pm->GetTotalPageCount(), c.commit ? 3 + c.pages : 3);
      EXPECT_EQ(pm->GetFreePageCount(), 0);
      const uint32_t operations = FreeSpaceOperations(*pm) - before;
      if (c.pages == 1 && c.commit) {
        EXPECT_EQ(operations, 1u);  // as a single allocation always was
      }
      if (c.pages >= 40) {
        // Allocating singly would cost about one operation a page; the limit is fewer than 25 for
        // 100 pages and fewer than 10 for 40.
        EXPECT_LT(operations, static_cast<uint32_t>(c.pages) / 4);
      }
      if (c.commit) {
        // The next change starts with a single page again, the next number.
        const uint32_t ahead = FreeSpaceOperations(*pm);
        // After 100 committed pages this must be 103; a higher number would mean that the unused
        // rest of a run was still reserved.
        EXPECT_EQ(WriteMarkedPage(*pm, "next"), 3 + c.pages);
        EXPECT_EQ(FreeSpaceOperations(*pm) - ahead, 1u);
      }
    }
    auto again = OpenDiskStore(path);
    EXPECT_EQ(again->GetTotalPageCount(), c.commit ? 4 + c.pages : 3);
    EXPECT_EQ(again->GetFreePageCount(), 0);
  }
}

TEST(DiskPageManager, OlderFormatAndAppendedDatabasesAreFound) {
  TempFolder dir;
  const std::string path = dir.File("db.adb");
  { auto pm = CreateDiskStore(path); }
  std::vector<uint8_t> db = ReadWholeFile(path);

  // Format 5.0: no stored-function header, six system pages.
  std::vector<uint8_t> old = db;
  // Only the version changes. The page bytes stay at 333 while the 5.0 layout expects them at 325,
  // so this part checks offsets and headers and reads no page.
  PutF64(old.data() + kVersionOffset, 5.0);
  const std::string oldPath = dir.File("old.adb");
  WriteWholeFile(oldPath, old);
  {
    auto pm = OpenDiskStore(oldPath, true, nullptr, true);
    EXPECT_EQ(pm->OffsetToSFMHeader(), -1);
    // Without the 8 bytes of the stored-function header the locked bytes move from 330 to 322, and
    // the first page from 333 to 325.
    EXPECT_EQ(pm->OffsetToLockedBytes(), 322);
    EXPECT_EQ(pm->OffsetToFirstPage(), 325);
    EXPECT_FALSE(pm->IsSystemPage(6));
    // Filled with 7 beforehand to show that reading a header the format lacks leaves the caller's
    // count as it was.
    TDVESFMHeader sfm{7, 7};
    pm->ReadSFMHeader(sfm);
    EXPECT_EQ(sfm.Count, 7);
  }

  // Appended to a program file of 1,000,000 bytes.
  std::vector<uint8_t> exe(1000000, 0xCC);
  // The search has to go on past this signature, as the 0xCC bytes after it form no valid header,
  // and find the database at 1000000.
  std::memcpy(exe.data() + 400000, "DVE5", 4);  // not a header
  const size_t programSize = exe.size();
  exe.insert(exe.end(), db.begin(), db.end());
  const std::string exePath = dir.File("prog.exe");
  WriteWholeFile(exePath, exe);
  {
    auto pm = OpenDiskStore(exePath);
    EXPECT_EQ(pm->OffsetToDBHeader(), 1000000);
    // Page offsets are absolute in the file: 1000000 + 333.
    EXPECT_EQ(pm->GetPageOffset(0), 1000333);
    TDVEPage* p = pm->GetPage(2, 0, dbstFreeSpaceManager, 0, {.ReadPage = true});
    EXPECT_EQ(p->PageData()[0], 0x07);
    pm->PutPage(p);
  }
  TDVEDiskPageManager probe(TDVELockParams{});
  EXPECT_FALSE(probe.IsVivadozudDatabaseFile(dir.File("missing.adb"), u""));
  EXPECT_TRUE(probe.IsVivadozudDatabaseFile(exePath, u""));
  probe.RemoveDatabaseFromExe(exePath, u"");
  EXPECT_EQ(ReadWholeFile(exePath).size(), programSize);
  EXPECT_FALSE(probe.IsVivadozudDatabaseFile(exePath, u""));
}

TEST(DiskPageManager, DamagedFilesAreRefused) {
  TempFolder dir;
  const std::string path = dir.File("good.adb");
  { auto pm = CreateDiskStore(path); }
  const std::vector<uint8_t> good = ReadWholeFile(path);
  const std::string bad = dir.File("bad.adb");
  // Every damaged variant goes to the same path, which lets the expected message be built once.
  // The last variant written stays on disk for later checks.
  auto openBad = [&](const std::vector<uint8_t>& bytes) {
    WriteWholeFile(bad, bytes);
    OpenDiskStore(bad);
  };
  const std::string notFound =
      "Invalid database file " + bad + " - Vivadozud signature not found - Native error: 11289";

  std::vector<uint8_t> v = good;
  PutF64(v.data() + kVersionOffset, 4.0);
  EXPECT_DVE_ERROR(openBad(v), 11289, notFound);
  v = good;
  v[3] = '4';
  EXPECT_DVE_ERROR(openBad(v), 11289, notFound);
  // 200 bytes cannot hold the 298-byte database header, so this counts as no signature found.
  EXPECT_DVE_ERROR(openBad(std::vector<uint8_t>(good.begin(), good.begin() + 200)), 11289, notFound);
  // Header whole, the free-space header cut: refused when it is read.
  EXPECT_DVE_ERROR(openBad(std::vector<uint8_t>(good.begin(), good.begin() + 305)), 11673);
  // Pages missing at the end: damage, the file is not padded.
  EXPECT_DVE_ERROR(openBad(std::vector<uint8_t>(good.begin(), good.begin() + PageFileOffset(2, 4096))), 50061,
                   "Error - database file '" + bad +
                       "' is damaged: its free-space header counts 3 pages (12621 bytes), but the file holds 8525 "
                       "bytes - Native error: 50061");
  EXPECT_EQ(ReadWholeFile(bad).size(), PageFileOffset(2, 4096));
  // Counts the maps cannot hold.
  v = good;
  PutI32(v.data() + 298, -5);
  EXPECT_DVE_ERROR(openBad(v), 50032);
  v = good;
  // An extent of 3 pages is refused on opening with the same code that creation gives for it.
  PutU16(v.data() + kExtentPageCountOffset, 3);
  EXPECT_DVE_ERROR(openBad(v), 50028);
  // A map page without its page signature is refused when it is read: a
  // read-write open reads the maps before anything is allocated.
  v = good;
  v[333] = 'X';
  EXPECT_DVE_ERROR(openBad(v), 11809);
  // Opens the copy with the broken map page that the last openBad call left. With the last
  // argument true the open succeeds, and the error appears when the map is first consulted.
  auto pm = OpenDiskStore(bad, true, nullptr, true);
  EXPECT_DVE_ERROR((void)pm->FreeSpaceManager()->IsPageInUse(0), 11809);
  // The page count is still available, as it does not depend on the damaged map page.
  EXPECT_EQ(pm->GetTotalPageCount(), 3);
}

TEST(DiskPageManager, CreationRefusesMapsItCannotRepresentAndLeavesNoFile) {
  TempFolder dir;
  const std::string path = dir.File("x.adb");
  // The codes separate the reasons: 50028 for an extent below 4, 50030 for the extents from 16 up,
  // 50031 for pages too small. A page of 21 bytes would be all page header, with no room for data.
  struct Case {
    uint16_t pageSize;
    uint16_t extent;
    int32_t code;
  } cases[] = {{4096, 3, 50028},
               {4096, 16, 50030},
               {4096, 32, 50030},
               {21, 8, 50031},
               {static_cast<uint16_t>(DVEMinDiskPageSize - 1), 4, 50031},
               {65535, 65535, 50030}};
  for (const Case& c : cases) {
    TDVEDiskPageManager pm(TDVELockParams{});
    EXPECT_DVE_ERROR(pm.CreateAndOpenDatabase(path, u"", 1, c.pageSize, c.extent, true), c.code)
        << c.pageSize << "/" << c.extent;
    // A refused creation must leave neither a file nor an opened manager behind.
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_FALSE(pm.IsOpened());
  }
  EXPECT_DVE_ERROR(TDVEDiskPageManager(TDVELockParams{}).CreateAndOpenDatabase(path, u"", 1, 4096, 3, true), 50028,
                   "Error - Too small ExtentPageCount: < 4 - Native error: 50028");
}

TEST(DiskPageManager, EncryptedDatabaseRefusesAWrongPasswordBeforeReadingPages) {
  TempFolder dir;
  const std::string path = dir.File("enc.adb");
  const TDVECryptoInfo right = PasswordCrypto("secret");
  int32_t pageNo = -1;
  {
    auto pm = CreateDiskStore(path, 4096, 8, &right);
    EXPECT_TRUE(pm->IsEncrypted());
    pageNo = WriteMarkedPage(*pm, "plain text marker");
  }
  std::vector<uint8_t> b = ReadWholeFile(path);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DVE5");
  EXPECT_EQ(b[26 + 260], craRijndael_128);
  // Map pages are stored plain, data pages encrypted, header included.
  EXPECT_EQ(std::string(b.begin() + PageFileOffset(0, 4096), b.begin() + PageFileOffset(0, 4096) + 4), "DVSP");
  const auto data = static_cast<size_t>(PageFileOffset(pageNo, 4096));
  EXPECT_NE(std::string(b.begin() + data, b.begin() + data + 4), "DVSP");
  EXPECT_EQ(std::search(b.begin(), b.end(), "plain text marker", "plain text marker" + 17) - b.begin(),
            static_cast<ptrdiff_t>(b.size()));

  // With a damaged data page the wrong password is still what is reported.
  b[data + 100] ^= 0xFF;
  WriteWholeFile(path, b);
  const TDVECryptoInfo wrong = PasswordCrypto("guess");
  EXPECT_DVE_ERROR(OpenDiskStore(path, true, &wrong), 10712,
                   "Error opening database file '" + path + "', invalid encryption key - Native error: 10712");
  TDVEDiskPageManager unchecked(TDVELockParams{});
  unchecked.SetCryptoInfo(wrong);
  bool readOnly = false;
  // With the last argument true the wrong key is accepted. The page count of 4 can still be read:
  // three pages from creation and one data page.
  unchecked.OpenDatabase(path, u"", readOnly, true, true);
  EXPECT_EQ(unchecked.GetTotalPageCount(), 4);
  // This manager lives until the end of the test and opened the file exclusively, so it must let
  // go before the file is rewritten and opened again.
  unchecked.CloseDatabase();

  // The same XOR a second time restores the original byte.
  b[data + 100] ^= 0xFF;
  WriteWholeFile(path, b);
  auto pm = OpenDiskStore(path, true, &right);
  TDVEPage* p = pm->GetPage(2, pageNo, dbstData, 0, {.ReadPage = true});
  EXPECT_EQ(std::memcmp(p->PageData(), "plain text marker", 17), 0);
  pm->PutPage(p);
}

// The returned value acts as the error of the open: EACCES when writing is asked for, 0 to let a
// read-only open go through.
int RefuseWrites(const std::string&, bool write) {
  return write ? EACCES : 0;
}

TEST(DiskPageManager, ReadOnlyFallBackAndExclusiveUse) {
  TempFolder dir;
  const std::string path = dir.File("ro.adb");
  { auto pm = CreateDiskStore(path); }
  const std::vector<uint8_t> before = ReadWholeFile(path);
  platform::SetFileOpenHook(&RefuseWrites);
  TDVEDiskPageManager pm(TDVELockParams{});
  bool readOnly = false;
  // Asks for read-write access; readOnly is also an output and comes back true once the manager
  // has fallen back.
  pm.OpenDatabase(path, u"", readOnly, false, false);
  // The hook is global, so it is removed at once; otherwise the later opens in this process would
  // be refused write access too.
  platform::SetFileOpenHook(nullptr);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(pm.ReadOnly());
  pm.WriteDBHeader();  // skipped: read-only and shared
  pm.CloseDatabase();
  // Comparing the whole file proves that the skipped header write changed no byte.
  EXPECT_EQ(ReadWholeFile(path), before);

  // An exclusive open keeps every other open out, in this process or another.
  auto owner = OpenDiskStore(path, true);
  EXPECT_DVE_ERROR(OpenDiskStore(path, false), 30364);
  // Opening again through the manager that already has the file open is a different error from a
  // second manager being kept out.
  EXPECT_DVE_ERROR(owner->OpenDatabase(path, u"", readOnly, true, false), 10462);
}

}  // namespace
}  // namespace dve
