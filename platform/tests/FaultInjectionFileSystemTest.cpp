/*
 * Checks the file system that injects faults, which other tests can use to simulate failed calls,
 * crashes and a dying process. Each test opens files through a TFaultInjectionFileSystem, arms a
 * fault or leaves writes unsynced, and then compares real file contents with what should have
 * survived. Setup and inspection use standard streams that bypass the object under test, so they
 * neither count as its operations nor trigger its faults. Crash() rolls files back to their last
 * synced state, and handles opened before it stay without effect.
 */
#include "platform/tests/support/FaultInjectionFileSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::testing {
namespace {

// Gives each test a fresh temporary folder with one file, FPath, holding "abcdef". The folder is
// removed with its contents afterwards.
class FaultInjectionFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/dovra-faultfs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
    FPath = FDir + "/f";
    Put("abcdef");
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // The stream is a temporary, so it is flushed and closed when the statement ends and the text is
  // in place before the next step.
  void Put(const std::string& text) const { std::ofstream(FPath, std::ios::binary | std::ios::trunc) << text; }
  std::string Content() const {
    std::ifstream in(FPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Passes on the result of WriteAt without asserting it, since many callers expect a refusal.
  static bool Write(TFile& f, int64_t pos, const std::string& text) {
    return f.WriteAt(pos, text.data(), static_cast<int64_t>(text.size()));
  }

  std::string FDir;
  std::string FPath;
};

TEST_F(FaultInjectionFileSystemTest, TheChosenWriteOrSyncFailsAndWritesNothing) {
  TFaultInjectionFileSystem fs;
  auto f = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
  ASSERT_NE(f, nullptr);
  // Counting starts at the call that arms the fault: the next write passes and the one after it
  // fails, once.
  fs.FailWrite(2);
  EXPECT_TRUE(Write(*f, 0, "A"));
  // Cleared first, so that the EIO checked below can come from nothing but the refused write.
  SetFileLastError(0);
  EXPECT_FALSE(Write(*f, 1, "B"));
  EXPECT_EQ(FileLastError(), static_cast<uint32_t>(EIO));
  EXPECT_TRUE(Write(*f, 2, "C"));  // only the second one
  EXPECT_EQ(Content(), "AbCdef");
  // Refused writes are counted as well: A, B and C make three.
  EXPECT_EQ(fs.Writes(), 3);

  // With true the fault persists from the chosen write on, until ClearFaults. Three writes have
  // already happened, yet 1 means the next one.
  fs.FailWrite(1, true);
  EXPECT_FALSE(Write(*f, 3, "D"));
  EXPECT_FALSE(Write(*f, 4, "E"));
  fs.ClearFaults();
  EXPECT_TRUE(Write(*f, 5, "F"));
  EXPECT_EQ(Content(), "AbCdeF");

  fs.FailSync(2);
  EXPECT_TRUE(f->Sync());
  EXPECT_FALSE(f->Sync());
  EXPECT_TRUE(f->Sync());
  EXPECT_EQ(fs.Syncs(), 3);
}

// Operations on the file "abcdef" before a crash, and what the crash leaves.
struct Op {
  enum { Write, Sync, Truncate, Create } kind;
  // The offset for a write and the new length for a truncation; Sync and Create ignore it.
  int64_t pos = 0;
  std::string text = {};
};
struct CrashCase {
  const char* name;
  std::vector<Op> ops;
  std::string after;
};

// Each case replays its operations, crashes, and compares the file with its last synced state. In
// "overwritten twice" the first write and sync make abXYef durable; the later ZZ and Q are lost,
// so abXYef returns. Truncating and creating over a file are undone in the same way when no sync
// follows.
TEST_F(FaultInjectionFileSystemTest, ACrashLeavesWhatTheLastSyncMadeDurable) {
  const CrashCase cases[] = {
      {"nothing synced", {{Op::Write, 0, "XY"}, {Op::Write, 6, "gh"}}, "abcdef"},
      {"overwritten twice", {{Op::Write, 2, "XY"}, {Op::Sync}, {Op::Write, 0, "ZZ"}, {Op::Write, 3, "Q"}}, "abXYef"},
      {"extended then synced", {{Op::Write, 6, "gh"}, {Op::Sync}, {Op::Truncate, 3}}, "abcdefgh"},
      {"truncated then rewritten", {{Op::Truncate, 2}, {Op::Write, 4, "Q"}, {Op::Write, 0, "z"}}, "abcdef"},
      {"created over it", {{Op::Create}, {Op::Write, 0, "new"}}, "abcdef"},
      {"created and synced", {{Op::Create}, {Op::Write, 0, "new"}, {Op::Sync}, {Op::Write, 3, "er"}}, "new"},
      {"everything synced", {{Op::Write, 1, "B"}, {Op::Truncate, 4}, {Op::Sync}}, "aBcd"},
  };
  for (const CrashCase& c : cases) {
    Put("abcdef");
    // A new object for each case, so no synced state or dead handle carries over from the case
    // before.
    TFaultInjectionFileSystem fs;
    auto f = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
    ASSERT_NE(f, nullptr);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case Op::Write:
          ASSERT_TRUE(Write(*f, op.pos, op.text)) << c.name;
          break;
        case Op::Sync:
          ASSERT_TRUE(f->Sync()) << c.name;
          break;
        case Op::Truncate:
          ASSERT_TRUE(f->Truncate(op.pos)) << c.name;
          break;
        case Op::Create:
          // Close the old handle before the file is created again, so that the following
          // operations go through the new one alone.
          f.reset();
          f = fs.CreateAlways(FPath, TFileShare::ReadWrite);
          ASSERT_NE(f, nullptr) << c.name;
          break;
      }
    }
    ASSERT_TRUE(fs.Crash()) << c.name;
    EXPECT_EQ(Content(), c.after) << c.name;

    // The file open at the crash is dead: what it does reaches nothing.
    EXPECT_TRUE(Write(*f, 0, "dead"));
    // Calls on a dead handle report success, so code under test runs on without noticing; the
    // unchanged content is what proves they had no effect.
    EXPECT_TRUE(f->Truncate(0));
    EXPECT_TRUE(f->Sync());
    EXPECT_EQ(Content(), c.after) << c.name;
    // One opened afterwards writes again.
    auto again = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Write(*again, 0, "!"));
    // Just the first character differs, which shows that the new handle writes onto the recovered
    // content: "abXYef" becomes "!bXYef".
    EXPECT_EQ(Content(), "!" + c.after.substr(1)) << c.name;
  }
}

TEST_F(FaultInjectionFileSystemTest, ACrashCanKeepWhatOneFileWasWritten) {
  const std::string other = FDir + "/other";
  TFaultInjectionFileSystem fs;
  auto f = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
  auto g = fs.CreateAlways(other, TFileShare::ReadWrite);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(Write(*f, 0, "XY"));
  ASSERT_TRUE(Write(*g, 0, "lost"));
  // Naming a file keeps its unsynced writes through the crash, as if the system had happened to
  // flush that one. The other file, equally unsynced, loses its text.
  ASSERT_TRUE(fs.Crash(FPath));
  EXPECT_EQ(Content(), "XYcdef");
  std::ifstream in(other, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
}

TEST_F(FaultInjectionFileSystemTest, ARefusedRenameMovesNothingAndAMovedFileKeepsItsUnsyncedWrites) {
  TFaultInjectionFileSystem fs;
  const std::string moved = FDir + "/g";
  // The fault is spent on one rename, so the second attempt below succeeds without ClearFaults.
  fs.FailRename(1);
  SetFileLastError(0);
  EXPECT_FALSE(fs.Rename(FPath, moved));
  EXPECT_EQ(FileLastError(), static_cast<uint32_t>(EIO));
  EXPECT_TRUE(FileExists(FPath));
  EXPECT_FALSE(FileExists(moved));

  auto f = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(Write(*f, 0, "XY"));
  // The file is renamed while it has an unsynced write. The record of its durable content has to
  // follow it to the new path, or the crash would leave XYcdef there.
  ASSERT_TRUE(fs.Rename(FPath, moved));
  EXPECT_FALSE(FileExists(FPath));
  // The rename itself outlasts the crash, because this test did not ask for names to wait for a
  // folder sync.
  ASSERT_TRUE(fs.Crash());
  std::ifstream in(moved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "abcdef")
      << "the write was not synced";
}

TEST_F(FaultInjectionFileSystemTest, WithNamesKeptAMadeFileOrARenameLastsOnlyWithASyncOfItsFolder) {
  const std::string made = FDir + "/made";
  const std::string replaced = FDir + "/replaced";
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (bool folderSynced : {false, true}) {
    // Written past the object under test, so "old" counts as durable from the start.
    std::ofstream(replaced, std::ios::binary | std::ios::trunc) << "old";
    std::remove(made.c_str());
    TFaultInjectionFileSystem fs;
    // From here on, creating or renaming a file is undone by a crash unless its folder was synced,
    // in addition to the rule for contents.
    fs.KeepNamesUntilFolderSync();
    auto f = fs.CreateAlways(made, TFileShare::ReadWrite);
    ASSERT_NE(f, nullptr);
    // This sync makes the content durable but not the name, which is what the two rounds of the
    // loop tell apart.
    ASSERT_TRUE(Write(*f, 0, "new") && f->Sync());
    f.reset();
    // The file made, then moved over another.
    ASSERT_TRUE(fs.Rename(made, replaced));
    if (folderSynced) {
      // Takes the path of a file in the folder, not the folder's own path.
      ASSERT_TRUE(fs.SyncFolder(replaced));
    }
    ASSERT_TRUE(fs.Crash());
    // Gone in both rounds: with the folder synced the file has moved away, and without it the name
    // was never durable.
    EXPECT_FALSE(FileExists(made)) << folderSynced;
    EXPECT_EQ(read(replaced), folderSynced ? "new" : "old");
  }
  // A rename of a file whose name was durable moves back.
  TFaultInjectionFileSystem fs;
  fs.KeepNamesUntilFolderSync();
  ASSERT_TRUE(fs.Rename(FPath, made));
  ASSERT_TRUE(fs.Crash());
  EXPECT_EQ(Content(), "abcdef");
  EXPECT_FALSE(FileExists(made));
}

// Death differs from a crash in that it strikes in the middle of the code under test and later
// calls stay without effect until Crash() brings the machine back.
TEST_F(FaultInjectionFileSystemTest, AProcessThatDiesChangesNothingAfterItsDeath) {
  const std::string other = FDir + "/other";
  for (bool atSync : {false, true}) {
    Put("abcdef");
    TFaultInjectionFileSystem fs;
    auto f = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(Write(*f, 0, "X"));
    if (atSync) {
      fs.DieAtSync(1);
      // The sync at which the process dies returns true but makes nothing durable, so the X
      // written before it is lost too.
      EXPECT_TRUE(f->Sync());
    } else {
      // Armed after the X was written, so 1 means the write of Y.
      fs.DieAtWrite(1);
      EXPECT_TRUE(Write(*f, 1, "Y"));
    }
    // What the dead do reaches nothing.
    EXPECT_TRUE(fs.Delete(FPath));
    // Delete and Rename claim success while nothing happens, but CreateAlways has no handle to
    // give and returns nullptr.
    EXPECT_TRUE(fs.Rename(FPath, other));
    EXPECT_EQ(fs.CreateAlways(other, TFileShare::ReadWrite), nullptr);
    EXPECT_EQ(Content(), "abcdef") << "the unsynced write went with the death";
    EXPECT_FALSE(FileExists(other));
    // The content was already rolled back at the death; here the crash serves to end the dead
    // state, so that files open again.
    ASSERT_TRUE(fs.Crash());
    auto again = fs.OpenExisting(FPath, true, TFileShare::ReadWrite);
    ASSERT_NE(again, nullptr) << "the machine runs again";
  }
}

}  // namespace
}  // namespace platform::testing
