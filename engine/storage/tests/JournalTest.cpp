// The rollback journal at a read-write open: an unfinished commit left by a
// process that died is put back, a torn journal is handled by what it still
// proves, a journal a live process holds is left alone, a read-only open
// refuses rather than change anything.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "engine/storage/tests/support/UnfinishedCommit.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

using testing::CommitNewPages;
using testing::LeaveUnfinishedCommit;
using testing::Unfinished;

TEST(Journal, AnUnfinishedCommitIsPutBackAtAReadWriteOpen) {
  TempFolder dir;
  const std::string path = dir.File("half.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  ASSERT_NE(u.halfWritten, u.before);
  ASSERT_GT(u.halfWritten.size(), u.before.size());
  ASSERT_FALSE(u.journal.empty());

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> journal;
  };
  const size_t torn = u.journal.size() - 5;
  const Case cases[] = {
      {"whole journal", u.halfWritten, u.journal},
      // Only the header proves a commit began: nothing was overwritten.
      {"cut inside the header", u.before, std::vector<uint8_t>(u.journal.begin(), u.journal.begin() + 20)},
      {"empty journal", u.before, {}},
      // The last record was never complete, so its bytes were never
      // overwritten: the records before it and the length put the file back.
      {"last record torn", u.halfWritten, std::vector<uint8_t>(u.journal.begin(), u.journal.begin() + torn)},
  };
  for (const Case& c : cases) {
    WriteWholeFile(path, c.file);
    WriteWholeFile(TDVEJournal::PathOf(path), c.journal);
    {
      auto pm = OpenDiskStore(path);
      EXPECT_FALSE(platform::FileExists(TDVEJournal::PathOf(path))) << c.name;
    }
    EXPECT_EQ(ReadWholeFile(path), u.before) << c.name;
  }
}

TEST(Journal, ARestoreThatFailsKeepsTheJournal) {
  TempFolder dir;
  const std::string path = dir.File("fails.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  TFaultInjectionFileSystem fs;
  {
    platform::TActiveFileSystemScope scope(fs);
    fs.FailWrite(1, true);
    const std::string journal = TDVEJournal::PathOf(path);
    EXPECT_DVE_ERROR(OpenDiskStore(path), 50035,
                     "Error - cannot restore database file '" + path + "' from journal '" + journal +
                         "': " + platform::Utf16ToUtf8(platform::SystemErrorMessage(EIO)) + " - Native error: 50035");
  }
  EXPECT_EQ(ReadWholeFile(TDVEJournal::PathOf(path)), u.journal);
  auto pm = OpenDiskStore(path);
  pm.reset();
  EXPECT_EQ(ReadWholeFile(path), u.before);
}

TEST(Journal, AJournalAnotherProcessHoldsIsLeftAlone) {
  TempFolder dir;
  const std::string path = dir.File("held.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(journal.c_str(), O_RDWR);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    char byte = locked ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1) _exit(2);
    if (::read(done[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  {
    // The commit is a live process's own; what the open makes of the file
    // as it is does not matter here.
    try {
      auto pm = OpenDiskStore(path);
    } catch (const EDVEException&) {
      // the half-written file may be refused
    }
  }
  EXPECT_EQ(ReadWholeFile(journal), u.journal);
  EXPECT_EQ(ReadWholeFile(path), u.halfWritten);
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  { auto pm = OpenDiskStore(path); }
  EXPECT_EQ(ReadWholeFile(path), u.before);
  EXPECT_FALSE(platform::FileExists(journal));
}

TEST(Journal, AReadOnlyOpenRefusesAnUnfinishedCommitAndChangesNothing) {
  TempFolder dir;
  const std::string path = dir.File("ro.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  EXPECT_DVE_ERROR(OpenDiskStore(path, false, nullptr, true), 50036,
                   "Error - database file '" + path +
                       "' has an unfinished commit; open it read-write to restore it "
                       "from '" +
                       journal + "' - Native error: 50036");
  EXPECT_EQ(ReadWholeFile(path), u.halfWritten);
  EXPECT_EQ(ReadWholeFile(journal), u.journal);
  // A journal whose commit ended is no unfinished commit.
  { auto pm = OpenDiskStore(path); }
  ASSERT_EQ(ReadWholeFile(path), u.before);
  {
    auto pm = OpenDiskStore(path);
    CommitNewPages(*pm, 'C');
  }
  ASSERT_TRUE(platform::FileExists(journal));
  auto pm = OpenDiskStore(path, false, nullptr, true);
  EXPECT_TRUE(pm->ReadOnly());
}

}  // namespace
}  // namespace dve
