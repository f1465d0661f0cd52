// A commit cut short as a killed process leaves it, made in process: the
// file's writes fail from a chosen page write on, the putting back included,
// so that the file stays half written beside its journal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

namespace dve::testing {

inline constexpr int kPages = 4;

inline std::vector<int32_t> CommitNewPages(TDVEDiskPageManager& pm, char mark) {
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

// A commit cut short as a killed process leaves it: the file at the last
// commit, the file half written, and the journal.
struct Unfinished {
  std::vector<uint8_t> before;
  std::vector<uint8_t> halfWritten;
  std::vector<uint8_t> journal;
};

// Commits kPages pages "A"; then one commit appends two pages and marks the
// old ones "B", and from the third page write on nothing reaches the disk,
// the putting back included.
inline Unfinished LeaveUnfinishedCommit(const std::string& path) {
  Unfinished u;
  std::vector<int32_t> pages;
  {
    auto pm = CreateDiskStore(path);
    pages = CommitNewPages(*pm, 'A');
  }
  u.before = ReadWholeFile(path);
  platform::testing::TFaultInjectionFileSystem fs;
  {
    platform::TActiveFileSystemScope scope(fs);
    auto pm = OpenDiskStore(path);
    TDVETableCache table(pm.get(), &pm->Cache());
    table.SetTableID(1);
    pm->BeginCommit();
    for (int i = 0; i < 2; ++i) {
      TDVEPage* p = table.AddPage(1, dbstData, 0, false);
      p->PageData()[0] = 'N';
      table.PutPage(p);
    }
    for (int32_t no : pages) {
      TDVEPage* p = table.GetPage(1, no, dbstData, 1, {.ReadPage = true, .UpdatePage = true});
      p->PageData()[0] = 'B';
      table.PutPage(p);
    }
    // The cache commit keeps the four old pages in the journal; the pages
    // reach the file at the commit point, after one sync of the journal
    // (and the rewrite of its header), and the third of them fails, as
    // every write after it, the putting back's included.
    table.ApplyChanges(2, dbstNone, 0);
    fs.FailWrite(4, true);
    EXPECT_DVE_ERROR(pm->EndCommit(), 10469);
  }
  u.halfWritten = ReadWholeFile(path);
  u.journal = ReadWholeFile(TDVEJournal::PathOf(path));
  return u;
}

}  // namespace dve::testing
