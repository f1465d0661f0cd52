/*
 * Tests the system directory, the list in the database file that gives the first page of each
 * system file, together with the files it points to. A helper creates those files in a fixed
 * order, which decides their page numbers, and enters each in the directory before saving it. The
 * tests then reopen the database and check the directory's raw bytes, its lookups, which pages
 * stay readable under encryption, and the errors for a short or misplaced directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskStoredFunctions.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU16;

namespace dve {
namespace {

using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::ReadWholeFile;
using testing::TempFolder;
using namespace diskformat;

// Reads the directory as a plain internal file, past TDVESystemDirectory, so that a test can check
// the stored bytes themselves. The bytes are copied because the stream goes away with f.
std::vector<uint8_t> DirectoryContent(TDVEDiskPageManager& pm) {
  TDVEInternalDBFile f(&pm, kPageTypeSystemDirectory, -1, false, true, nullptr);
  f.OpenFile(kSystemDirectoryPage);
  f.ReadFile(-1, dbstNone, 0);
  TDVEMemoryStream& s = *f.DataStream();
  return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.Size());
}

// Makes the system files of a new database in their order; the table list
// is stood in for by an empty internal file of its type.
void MakeSystemFiles(TDVEDiskPageManager& pm, uint32_t maxSessions) {
  // The order matters: each file takes the next free page, so the directory lands on 3, the
  // sessions on 4, the tables on 5 and the functions on 6. The tests rely on these numbers.
  TDVESystemDirectory directory(&pm);
  directory.CreateDirectory();
  TDVEActiveSessionFile sessions(&pm, TDVELockParams{});
  directory.CreateFile(dbftActiveSessionsList, sessions.CreateFile(maxSessions));
  TDVEInternalDBFile tables(&pm, kPageTypeTablesList, -1, false, false, nullptr);
  tables.CreateFile(0, -1, dbstNone, 0);
  directory.CreateFile(dbftTablesList, tables.StartPageNo());
  // Filled in by the constructor below, which creates the file and hands back its first page.
  int32_t functionsPage = -1;
  TDVEDiskStoredFunctionManager functions(nullptr, &pm, true, functionsPage);
  directory.CreateFile(dbftStoredFunctionManager, functionsPage);
  // Saved last, once all entries are in, and then flushed, as the tests reopen the file from disk.
  directory.SaveDirectory();
  pm.FlushFileBuffers();
}

TEST(SystemDirectory, ANewDatabaseListsItsSystemFiles) {
  TempFolder dir;
  const std::string path = dir.File("a.adb");
  {
    auto pm = CreateDiskStore(path);
    MakeSystemFiles(*pm, 2);
  }
  auto pm = OpenDiskStore(path);
  const std::vector<uint8_t> content = DirectoryContent(*pm);
  // Five bytes an item: the first page as a little-endian 32-bit number, then the file type. So 4,
  // 0, 0, 0, 2 is the active session list on page 4. Items stand in the order they were added, not
  // by type.
  const std::vector<uint8_t> expected = {4, 0, 0, 0, 2, 5, 0, 0, 0, 1, 6, 0, 0, 0, 3};
  EXPECT_EQ(content, expected);

  TDVESystemDirectory directory(pm.get());
  directory.LoadDirectory();
  EXPECT_EQ(directory.GetFileFirstPageNo(dbftActiveSessionsList), 4);
  EXPECT_EQ(directory.GetFileFirstPageNo(dbftTablesList), 5);
  EXPECT_EQ(directory.GetFileFirstPageNo(dbftStoredFunctionManager), 6);
  // A type that is not listed gives -1 and no error.
  EXPECT_EQ(directory.GetFileFirstPageNo(dbftUnknown), -1);

  // A maximum session count of 2: two content bytes on one page.
  TDVEActiveSessionFile sessions(pm.get(), TDVELockParams{});
  sessions.OpenFile(4);
  EXPECT_EQ(sessions.File()->Size(), 2u);
  EXPECT_EQ(sessions.File()->Pages().ItemCount(), 1);
  EXPECT_FALSE(sessions.IsAnySessionConnected());
  EXPECT_EQ(sessions.Connect(), 0);  // every byte lock is granted
  sessions.Disconnect(0);
}

TEST(SystemDirectory, InAnEncryptedDatabaseOnlyTheActiveSessionFileIsPlain) {
  TempFolder dir;
  const std::string path = dir.File("e.adb");
  TDVECryptoInfo cipher;
  cipher.CryptoAlgorithm = craRijndael_128;
  cipher.CryptoMode = acmCBC;
  cipher.Password = crypto::SecretBytes(std::string_view("secret"));
  {
    // The page size of 4096 must match the one given to PageFileOffset below, or the wrong bytes
    // would be compared.
    auto pm = CreateDiskStore(path, 4096, 8, &cipher);
    MakeSystemFiles(*pm, 3);
  }
  // Pages 3 (directory), 4 (active sessions), 5 (table list), 6 (functions).
  const std::vector<uint8_t> b = ReadWholeFile(path);
  const auto page = [&](int32_t no) { return b.data() + PageFileOffset(no, 4096); };
  // Read straight from the file without the cipher: a plain page shows its "DVSP" signature and
  // its type, an encrypted one does not.
  EXPECT_EQ(std::memcmp(page(4), "DVSP", 4), 0);
  EXPECT_EQ(GetU16(page(4) + kPageTypeOffset), kPageTypeActiveSessions);
  for (int32_t no : {3, 5, 6}) EXPECT_NE(std::memcmp(page(no), "DVSP", 4), 0) << no;

  auto pm = OpenDiskStore(path, true, &cipher);
  TDVESystemDirectory directory(pm.get());
  directory.LoadDirectory();
  EXPECT_EQ(directory.GetFileFirstPageNo(dbftStoredFunctionManager), 6);
  TDVEActiveSessionFile sessions(pm.get(), TDVELockParams{});
  sessions.OpenFile(directory.GetFileFirstPageNo(dbftActiveSessionsList));
  // One byte for each possible session, so the maximum of 3 gives a size of 3.
  EXPECT_EQ(sessions.File()->Size(), 3u);
}

TEST(SystemDirectory, ItemCountsAndPlacementAreChecked) {
  TempFolder dir;
  auto pm = CreateDiskStore(dir.File("b.adb"));
  {
    TDVESystemDirectory directory(pm.get());
    directory.CreateDirectory();
    // Only the numbers 4 and 5 are entered; no file is made on those pages, and loading the
    // directory does not open them.
    directory.CreateFile(dbftActiveSessionsList, 4);
    directory.CreateFile(dbftTablesList, 5);
    directory.SaveDirectory();
  }
  TDVESystemDirectory two(pm.get());
  two.LoadDirectory();
  // Two items are enough to load; the missing function list shows only as -1 on lookup.
  EXPECT_EQ(two.Items().size(), 2u);
  EXPECT_EQ(two.GetFileFirstPageNo(dbftStoredFunctionManager), -1);

  // Nine content bytes are one item.
  TDVEInternalDBFile& raw = two.File();
  // 9 / 5 gives one whole item, and the four bytes left over are not counted. One item is too few,
  // so the load fails. The file is written through two's own handle and read back by a fresh
  // directory.
  raw.DataStream()->SetSize(9);
  raw.WriteFile(-1, dbstNone, 0);
  TDVESystemDirectory one(pm.get());
  EXPECT_DVE_ERROR(one.LoadDirectory(), 10633,
                   "Error loading system directory, files count - 1, PageNo = 3 - Native error: 10633");

  // Page 3 already taken: the directory cannot be made.
  TDVESystemDirectory late(pm.get());
  EXPECT_DVE_ERROR(late.CreateDirectory(), 30392,
                   "Error Creating SystemDirectory. SystemDirectoryPageNo=4. Real PageNo=3. - Native error: 30392");
}

}  // namespace
}  // namespace dve
