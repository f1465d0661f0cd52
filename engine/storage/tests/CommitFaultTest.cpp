#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::TempFolder;

constexpr int kPages = 4;
// The page write error of the disk store.
constexpr int32_t kPageWriteError = 10469;

// Adds kPages data pages holding `mark` in one commit; returns their numbers.
std::vector<int32_t> CommitNewPages(TDVEDiskPageManager& pm, char mark) {
  TDVETableCache table(&pm, &pm.Cache());
  table.SetTableID(1);
  std::vector<int32_t> pages;
  for (int i = 0; i < kPages; ++i) {
    TDVEPage* p = table.AddPage(1, dbstData, 0, false);
    pages.push_back(p->PageNo());
    p->PageData()[0] = static_cast<uint8_t>(mark);
    table.PutPage(p);
  }
  table.ApplyChanges(1, dbstNone, 0);
  return pages;
}

// Marks every page with `mark` and commits; the third page write fails.
void CommitFailingAtTheThirdPage(TDVEDiskPageManager& pm, TFaultInjectionFileSystem& fs,
                                 const std::vector<int32_t>& pages, char mark) {
  for (int32_t no : pages) {
    TDVEPage* p = pm.GetPage(1, no, dbstData, 1, true, true, false);
    p->PageData()[0] = static_cast<uint8_t>(mark);
    pm.PutPage(p);
  }
  fs.FailWrite(3);
  const int64_t before = fs.Writes();
  EXPECT_DVE_ERROR(pm.ApplyChanges(2, dbstNone, 0), kPageWriteError);
  EXPECT_EQ(fs.Writes() - before, 3);  // the commit stopped at the failure
  pm.CancelChanges();
}

// The first data byte of each page of the reopened file.
std::string Marks(const std::string& path, const std::vector<int32_t>& pages) {
  auto pm = OpenDiskStore(path);
  std::string marks;
  for (int32_t no : pages) {
    TDVEPage* p = pm->GetPage(1, no, dbstData, 0, true, false, false);
    marks.push_back(static_cast<char>(p->PageData()[0]));
    pm->PutPage(p);
  }
  return marks;
}

// A commit writes its pages in place, one after the other, with no journal
// and no sync. What a failure in the middle leaves, by how the process goes
// on: the last committed state ("AAAA") is what every row should read.
TEST(CommitFaults, ACommitWhoseThirdPageWriteFails) {
  enum class After { CloseNormally, CrashAfterSyncedCommit };
  struct Case {
    const char* name;
    After after;
    std::string marks;
  };
  const Case cases[] = {
      // The two pages written before the failure keep the new content: the
      // reopened file mixes the failed commit with the last one.
      {"closed normally", After::CloseNormally, "BBAA"},
      // The unsynced writes of the failed commit are lost with the crash, and
      // the last commit survives because it was synced.
      {"crash after a synced commit", After::CrashAfterSyncedCommit, "AAAA"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string path = dir.File("commit.adb");
    TFaultInjectionFileSystem fs;
    std::vector<int32_t> pages;
    {
      platform::TActiveFileSystemScope scope(fs);
      auto pm = CreateDiskStore(path);
      pages = CommitNewPages(*pm, 'A');
      pm->FlushFileBuffers();
      CommitFailingAtTheThirdPage(*pm, fs, pages, 'B');
      if (c.after == After::CrashAfterSyncedCommit) {
        ASSERT_TRUE(fs.Crash()) << c.name;
      }
    }
    EXPECT_EQ(Marks(path, pages), c.marks) << c.name;
  }
}

// Commits do not sync: a crash after a commit that succeeded loses it. The
// file reopens as it was at the last sync, without the commit's pages.
TEST(CommitFaults, ACrashLosesACommitThatWasNotSynced) {
  TempFolder dir;
  const std::string path = dir.File("unsynced.adb");
  TFaultInjectionFileSystem fs;
  std::vector<int32_t> pages;
  int32_t pagesAtSync = 0;
  {
    platform::TActiveFileSystemScope scope(fs);
    auto pm = CreateDiskStore(path);
    pm->FlushFileBuffers();
    pagesAtSync = pm->GetTotalPageCount();
    pages = CommitNewPages(*pm, 'A');
    ASSERT_TRUE(fs.Crash());
  }
  EXPECT_EQ(pages.front(), pagesAtSync);  // the commit's pages came after the synced ones
  auto pm = OpenDiskStore(path);
  EXPECT_EQ(pm->GetTotalPageCount(), pagesAtSync);
  EXPECT_DVE_ERROR(pm->GetPage(1, pages.front(), dbstData, 0, true, false, false), 11673);
}

}  // namespace
}  // namespace dve
