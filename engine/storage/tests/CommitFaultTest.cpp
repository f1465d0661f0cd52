#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEJournal.h"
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

// Marks every page with `mark` in one modification of the store.
void MarkPages(TDVEDiskPageManager& pm, const std::vector<int32_t>& pages, char mark) {
  for (int32_t no : pages) {
    TDVEPage* p = pm.GetPage(1, no, dbstData, 1, {.ReadPage = true, .UpdatePage = true});
    p->PageData()[0] = static_cast<uint8_t>(mark);
    pm.PutPage(p);
  }
}

// The first data byte of each page of the reopened file.
std::string Marks(const std::string& path, const std::vector<int32_t>& pages) {
  auto pm = OpenDiskStore(path);
  std::string marks;
  for (int32_t no : pages) {
    TDVEPage* p = pm->GetPage(1, no, dbstData, 0, {.ReadPage = true});
    marks.push_back(static_cast<char>(p->PageData()[0]));
    pm->PutPage(p);
  }
  return marks;
}

// Writes and syncs of a commit that marks every page, counted on a copy.
std::pair<int64_t, int64_t> CountCommit(const std::string& path, const std::vector<int32_t>& pages) {
  TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  auto pm = OpenDiskStore(path);
  MarkPages(*pm, pages, 'C');
  const int64_t writes = fs.Writes();
  const int64_t syncs = fs.Syncs();
  pm->ApplyChanges(2, dbstNone, 0);
  return {fs.Writes() - writes, fs.Syncs() - syncs};
}

// A commit is all or nothing: whichever of its writes or syncs fails, the
// file reopens with the last commit ("AAAA"), whether the process goes on
// and closes the file or the machine loses every byte not synced; the
// failed commit's pages never mix with it.
TEST(CommitFaults, ACommitFailingAtAnyWriteOrSyncLeavesTheLastCommit) {
  enum class Fault { Write, Sync };
  enum class After { CloseNormally, Crash };
  TempFolder dir;
  const std::string path = dir.File("commit.adb");
  std::vector<int32_t> pages;
  {
    auto pm = CreateDiskStore(path);
    pages = CommitNewPages(*pm, 'A');
  }
  const std::vector<uint8_t> committed = testing::ReadWholeFile(path);
  const std::string copy = dir.File("count.adb");
  testing::WriteWholeFile(copy, committed);
  const auto [writes, syncs] = CountCommit(copy, pages);
  ASSERT_GT(writes, kPages);  // the journal's writes come with the pages'
  ASSERT_GE(syncs, 2);
  for (Fault fault : {Fault::Write, Fault::Sync}) {
    const int64_t points = fault == Fault::Write ? writes : syncs;
    for (After after : {After::CloseNormally, After::Crash}) {
      for (int64_t n = 1; n <= points; ++n) {
        const std::string what = std::string(fault == Fault::Write ? "write " : "sync ") + std::to_string(n) +
                                 (after == After::Crash ? " then crash" : " then close");
        testing::WriteWholeFile(path, committed);
        std::remove((path + "-journal").c_str());
        TFaultInjectionFileSystem fs;
        {
          platform::TActiveFileSystemScope scope(fs);
          auto pm = OpenDiskStore(path);
          MarkPages(*pm, pages, 'B');
          if (fault == Fault::Write) {
            fs.FailWrite(static_cast<int>(n));
          } else {
            fs.FailSync(static_cast<int>(n));
          }
          bool failed = false;
          try {
            pm->ApplyChanges(2, dbstNone, 0);
          } catch (const EDVEException&) {
            failed = true;
          }
          EXPECT_TRUE(failed) << what;
          if (failed) pm->CancelChanges();
          fs.ClearFaults();
          if (after == After::Crash) {
            ASSERT_TRUE(fs.Crash()) << what;
          }
        }
        EXPECT_EQ(Marks(path, pages), "AAAA") << what;
      }
    }
  }
}

// A commit syncs before it ends, so that a power loss after it keeps it;
// with syncing off the commit is lost to a crash, and the file still opens
// as it was at the last sync.
TEST(CommitFaults, ACrashAfterACommitKeepsItWhenCommitsSync) {
  struct Case {
    const char* name;
    bool sync;
  };
  for (const Case& c : {Case{"syncing", true}, Case{"not syncing", false}}) {
    TempFolder dir;
    const std::string path = dir.File("crash.adb");
    TFaultInjectionFileSystem fs;
    std::vector<int32_t> pages;
    int32_t pagesAtSync = 0;
    {
      platform::TActiveFileSystemScope scope(fs);
      auto pm = CreateDiskStore(path);
      pm->FlushFileBuffers();
      pagesAtSync = pm->GetTotalPageCount();
      DVESyncCommits.store(c.sync);
      pages = CommitNewPages(*pm, 'A');
      DVESyncCommits.store(true);
      ASSERT_TRUE(fs.Crash()) << c.name;
    }
    EXPECT_EQ(pages.front(), pagesAtSync) << c.name;
    if (c.sync) {
      EXPECT_EQ(Marks(path, pages), "AAAA") << c.name;
    } else {
      auto pm = OpenDiskStore(path);
      EXPECT_EQ(pm->GetTotalPageCount(), pagesAtSync) << c.name;
      EXPECT_DVE_ERROR(pm->GetPage(1, pages.front(), dbstData, 0, {.ReadPage = true}), 11673);
    }
  }
}

// Pages taken one by one inside an open change commit each of the map's
// changes apart, kept in the journal until the change commits. A crash
// before that puts the file back as the change found it, however many were
// taken, whether every unsynced byte is lost or the database file's all
// reached the disk before the journal's; a crash after it keeps the change.
TEST(CommitFaults, PagesTakenDuringAChangeGoWithACrashBeforeItsCommit) {
  enum class Lost { Everything, JournalOnly };
  TempFolder dir;
  const std::string path = dir.File("taken.adb");
  std::vector<int32_t> pages;
  int32_t totalBefore = 0;
  {
    auto pm = CreateDiskStore(path);
    pages = CommitNewPages(*pm, 'A');
    totalBefore = pm->GetTotalPageCount();
  }
  const std::vector<uint8_t> committed = testing::ReadWholeFile(path);
  for (const bool commit : {false, true}) {
    for (Lost lost : {Lost::Everything, Lost::JournalOnly}) {
      for (int taken : {1, 2, 5, 40}) {
        const std::string what = std::to_string(taken) + (commit ? " taken, committed" : " taken") +
                                 (lost == Lost::JournalOnly ? ", the journal's bytes lost" : ", all lost");
        testing::WriteWholeFile(path, committed);
        std::remove((path + "-journal").c_str());
        std::vector<int32_t> added;
        {
          TFaultInjectionFileSystem fs;
          platform::TActiveFileSystemScope scope(fs);
          auto pm = OpenDiskStore(path);
          TDVETableCache table(pm.get(), &pm->Cache());
          table.SetTableID(1);
          for (int32_t no : pages) {
            TDVEPage* p = table.GetPage(1, no, dbstData, 1, {.ReadPage = true, .UpdatePage = true});
            p->PageData()[0] = 'B';
            table.PutPage(p);
          }
          for (int i = 0; i < taken; ++i) {
            TDVEPage* p = table.AddPage(1, dbstData, 1, false);
            added.push_back(p->PageNo());
            p->PageData()[0] = 'N';
            table.PutPage(p);
          }
          if (commit) table.ApplyChanges(2, dbstNone, 0);
          ASSERT_TRUE(fs.Crash(lost == Lost::JournalOnly ? path : std::string())) << what;
        }
        if (commit) {
          EXPECT_EQ(Marks(path, pages), "BBBB") << what;
          EXPECT_EQ(Marks(path, added), std::string(added.size(), 'N')) << what;
        } else {
          EXPECT_EQ(Marks(path, pages), "AAAA") << what;
          auto pm = OpenDiskStore(path);
          EXPECT_EQ(pm->GetTotalPageCount(), totalBefore) << what;
          EXPECT_EQ(pm->GetFreePageCount(), 0) << what;
          EXPECT_FALSE(pm->FreeSpaceManager()->IsPageInUse(added.front())) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dve
