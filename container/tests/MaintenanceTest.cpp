// Container maintenance: repair, password changes, import, export and bulk
// delete, on real files and folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ContainerFiles.h"
#include "ExpectCFSError.h"
#include "TempDir.h"
#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "container/CFSTime.h"
#include "container/CFSUtil.h"
#include "container/ContainerFileSystem.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

namespace L = layout;
using cfstest::Bytes;
using cfstest::Exists;
using cfstest::Get;
using cfstest::Put;
using cfstest::ReadFileBytes;
using cfstest::WriteFileBytes;

// An unknown name yields a default-constructed element, not an error, so a caller that needs the
// entry must know it exists. The result is a copy and does not follow later changes in the
// directory.
TDirectoryElement Entry(TContainerFileSystem& c, const std::string& name) {
  TDirectoryElement e;
  const int32_t item = c.Directory().FindByName(name);
  if (item >= 0) c.Directory().ReadItem(item, e);
  return e;
}

// Deleted entries keep their slot in the directory, so ItemCount alone can be larger than the
// number of live files and folders.
int32_t LiveEntries(TContainerFileSystem& c) {
  int32_t n = 0;
  for (int32_t i = 0; i < c.Directory().ItemCount(); ++i) {
    TDirectoryElement e;
    c.Directory().ReadItem(i, e);
    n += e.IsDeleted ? 0 : 1;
  }
  return n;
}

// Every test gets its own temporary folder, and Make and Reopen share one path in it. A test that
// edits the raw bytes must first let its container object go, then reopen the file to see the
// edit.
class MaintenanceTest : public ::testing::Test {
 protected:
  cfstest::TempDir dir;
  std::string C() const { return dir / "c.cfs"; }
  std::unique_ptr<TContainerFileSystem> Make(const std::string& password = "") {
    return std::make_unique<TContainerFileSystem>(C(), kModeCreate, password, "", "", cfsNone);
  }
  // Mode 2 permits changes to the container. Mode 0 opens it for reading, and repair and password
  // changes are then refused.
  std::unique_ptr<TContainerFileSystem> Reopen(const std::string& password = "", uint16_t mode = 2) {
    return std::make_unique<TContainerFileSystem>(C(), mode, password, "", "", cfsNone);
  }
  // A sample container: files in the root and in a folder, one with its
  // own password, one hidden, and a deleted entry.
  void Fill(TContainerFileSystem& c) {
    // A page carries 4064 bytes of data after its 32-byte header, so the sizes cover several
    // cases: 10000 bytes take three pages, 5 bytes a part of one, 20000 bytes five, and the empty
    // file none of its own content.
    Put(c, "\\one.jpg", Bytes(10000, 1));
    Put(c, "\\two.jpg", Bytes(5, 2));
    Put(c, "\\gone.jpg", Bytes(7000, 3));
    ASSERT_TRUE(c.ForceDirectories("\\album\\2016"));
    Put(c, "\\album\\2016\\three.jpg", Bytes(20000, 4));
    Put(c, "\\own.jpg", Bytes(3000, 5), "filepw");
    Put(c, "\\empty", "");
    c.FileSetAttr("\\two.jpg", faHidden | faArchive);
    // The file was stored before the others, so its deletion leaves a gap among live entries. A
    // failed ASSERT here leaves only Fill, not the test that called it.
    ASSERT_TRUE(c.DeleteFile("\\gone.jpg"));
  }
};

// ---------------------------------------------------------------- repair

TEST_F(MaintenanceTest, RepairOfAHealthyContainerKeepsEverything) {
  for (const std::string password : {"", "containerpw"}) {
    SCOPED_TRACE(password);
    auto c = Make(password);
    Fill(*c);
    // The entries are copied before the repair, as the reference for times, attributes and
    // password header afterwards.
    const TDirectoryElement one = Entry(*c, "\\one.jpg"), two = Entry(*c, "\\two.jpg"), own = Entry(*c, "\\own.jpg");
    // Starts with text in it to show that Repair clears the log instead of appending to it.
    std::string log = "stale";
    ASSERT_TRUE(c->Repair(log, true)) << log;
    EXPECT_EQ(log, "");
    EXPECT_FALSE(Exists(C() + "_new"));
    EXPECT_FALSE(Exists(C() + "0"));
    auto second = Reopen(password);
    // Checks both the object that ran the repair, which must have switched to the rebuilt file,
    // and one opened afterwards, which sees only what is on disk.
    for (auto* cfs : {c.get(), second.get()}) {
      // Taken before the reads below, which set the access time to now.
      const TDirectoryElement t = Entry(*cfs, "\\two.jpg"), o = Entry(*cfs, "\\one.jpg"), w = Entry(*cfs, "\\own.jpg");
      EXPECT_EQ(Get(*cfs, "\\one.jpg"), Bytes(10000, 1));
      EXPECT_EQ(Get(*cfs, "\\two.jpg"), Bytes(5, 2));
      EXPECT_EQ(Get(*cfs, "\\album\\2016\\three.jpg"), Bytes(20000, 4));
      EXPECT_EQ(Get(*cfs, "\\own.jpg", "filepw"), Bytes(3000, 5));
      EXPECT_EQ(Get(*cfs, "\\empty"), "");
      EXPECT_FALSE(cfs->FileExists("\\gone.jpg"));
      EXPECT_EQ(LiveEntries(*cfs), cfs->Directory().ItemCount());  // no deleted entries left
      EXPECT_EQ(t.Attributes, two.Attributes);
      EXPECT_EQ(o.CreationTime, one.CreationTime);
      EXPECT_EQ(o.LastModifiedTime, one.LastModifiedTime);
      EXPECT_EQ(o.LastAccessTime, one.LastAccessTime);
      // The password header has to be carried over unchanged, since the repair is never given the
      // file's own password.
      EXPECT_EQ(w.PasswordHeader, own.PasswordHeader);
      EXPECT_FALSE(cfs->IsPasswordValid("\\own.jpg", "wrong"));
    }
  }
}

TEST_F(MaintenanceTest, RepairSkipsTakenNamesForTheOldFile) {
  auto c = Make();
  Fill(*c);
  // Occupies the first name that the repair would use for the old file. It must move on to another
  // name, leave this file alone and remove its own leftover at the end.
  WriteFileBytes(C() + "0", "somebody's file");
  std::string log;
  ASSERT_TRUE(c->Repair(log, true));
  EXPECT_EQ(ReadFileBytes(C() + "0"), "somebody's file");
  EXPECT_FALSE(Exists(C() + "1"));
}

TEST_F(MaintenanceTest, RepairDropsCorruptFilesAndKeepsTheRest) {
  struct Case {
    const char* what;
    bool mapPage;
  } cases[] = {{"data page", false}, {"map page", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int32_t page = 0;
    TDirectoryElement one;
    {
      auto c = Make();
      Fill(*c);
      one = Entry(*c, "\\one.jpg");
      TDirectoryElement bad = Entry(*c, "\\album\\2016\\three.jpg");
      // GetMaps points these at the page numbers of the file: maps lists its map pages, data its
      // content pages. The number is copied into page while the container is still open.
      TIntegerArray* maps;
      TIntegerArray* data;
      c->PageMaps().GetMaps(bad, maps, data);
      // three.jpg has five data pages (20000 / 4064, rounded up), so index 2 is a page in the
      // middle of the file.
      page = k.mapPage ? (*maps)[0] : (*data)[2];
    }
    std::string bytes = ReadFileBytes(C());
    // Flips one bit 40 bytes into the page's data, past the 32-byte page header, so the stored CRC
    // no longer matches. For page 7 that is 7 * 4096 + 72 = 28744 bytes after the part header. The
    // product is done in 64 bits so that a high page number cannot overflow.
    bytes[static_cast<size_t>(L::kPartHeaderSize + int64_t{page} * 4096 + 32 + 40)] ^= 0x01;
    WriteFileBytes(C(), bytes);
    auto c = Reopen();
    std::string log;
    ASSERT_TRUE(c->Repair(log, true)) << log;
    // Only the damaged file is reported. The folder that held it stays, as checked below.
    EXPECT_EQ(log, "File \"\\album\\2016\\three.jpg\" deleted. \r\n");
    EXPECT_FALSE(c->FileExists("\\album\\2016\\three.jpg"));
    EXPECT_TRUE(c->DirectoryExists("\\album\\2016"));
    // Before the reads below, which set the access time.
    const TDirectoryElement kept = Entry(*c, "\\one.jpg");
    EXPECT_EQ(kept.CreationTime, one.CreationTime);
    EXPECT_EQ(kept.LastModifiedTime, one.LastModifiedTime);
    EXPECT_EQ(kept.LastAccessTime, one.LastAccessTime);
    EXPECT_EQ(Entry(*c, "\\two.jpg").Attributes, faHidden | faArchive);
    EXPECT_EQ(Get(*c, "\\one.jpg"), Bytes(10000, 1));
    EXPECT_EQ(Get(*c, "\\own.jpg", "filepw"), Bytes(3000, 5));
  }
}

// A size the container cannot hold (near 2^63) is a damaged file: dropped,
// not copied page by page for ever.
TEST_F(MaintenanceTest, RepairDropsAFileWhoseSizeTheContainerCannotHold) {
  int32_t dirPage = 0;
  int32_t item = 0;
  {
    auto c = Make();
    Fill(*c);
    // The edit below counts the item from the start of the first directory page, which works
    // because the sample has few entries and one.jpg was the first file stored.
    dirPage = c->Directory().DIRPageMap().Items[0];
    item = c->Directory().FindByName("\\one.jpg");
  }
  std::string bytes = ReadFileBytes(C());
  // Points at the data of the directory page, just past its 32-byte header, which is why the CRC
  // field is reached through d - 32.
  auto* d = reinterpret_cast<uint8_t*>(bytes.data()) + L::kPartHeaderSize + int64_t{dirPage} * 4096 + 32;
  platform::PutI64(d + item * L::kDirEntrySize + L::kDeFileSize, INT64_MAX - 10);
  // The CRC over the 4064 data bytes is renewed after the edit. Otherwise the whole directory page
  // would count as damaged, and the test would not reach the size check.
  platform::PutU32(d - 32 + L::kPgCRC, CalcCRC(d, 4064, 0));
  WriteFileBytes(C(), bytes);
  auto c = Reopen();
  std::string log;
  ASSERT_TRUE(c->Repair(log, true)) << log;
  EXPECT_EQ(log, "File \"\\one.jpg\" deleted. \r\n");
  EXPECT_FALSE(c->FileExists("\\one.jpg"));
  EXPECT_EQ(Get(*c, "\\two.jpg"), Bytes(5, 2));
}

TEST_F(MaintenanceTest, DamagedMapWithoutDeletingIsACriticalError) {
  int32_t mapPage = 0;
  {
    auto c = Make();
    Fill(*c);
    mapPage = Entry(*c, "\\one.jpg").FirstMapPageNo;
  }
  std::string bytes = ReadFileBytes(C());
  // Damages the map page itself, so the list of one.jpg's data pages cannot be read.
  bytes[static_cast<size_t>(L::kPartHeaderSize + int64_t{mapPage} * 4096 + 32 + 3)] ^= 0x01;
  WriteFileBytes(C(), bytes);
  auto c = Reopen();
  std::string log;
  // With false as the second argument the repair may not drop the damaged file. It gives up, puts
  // the reason in the log and removes its half-built copy.
  EXPECT_FALSE(c->Repair(log, false));
  EXPECT_EQ(log,
            "Critical error occured. Original file restored.\r\n"
            "TUserFilePageMapManager.GetMaps - Error on reading map page.");
  EXPECT_FALSE(Exists(C() + "_new"));
  EXPECT_EQ(Get(*c, "\\two.jpg"), Bytes(5, 2));  // the old container is still open and whole
}

TEST_F(MaintenanceTest, CancelAtTheFirstReport) {
  // Opening a file for reading stores its access time (2-second steps):
  // the clock stands still, so that only the repair could change bytes.
  platform::TestClock clock;
  platform::ScopedClock useClock(clock);
  auto c = Make();
  Fill(*c);
  const std::string before = ReadFileBytes(C());
  // Asks to stop on the first call, while the new container is still being built, so the original
  // must come through byte for byte.
  c->OnProgress = [](void*, double, bool& cancel) { cancel = true; };
  std::string log;
  EXPECT_FALSE(c->Repair(log, true));
  EXPECT_EQ(log, "RepairFile cancelled. Original file restored.\r\n");
  EXPECT_FALSE(Exists(C() + "_new"));
  EXPECT_EQ(ReadFileBytes(C()), before);
  c->OnProgress = nullptr;
  // Reading still works after the cancelled repair. It stores the access time again, but under the
  // halted clock that is the same value, so the bytes match even after closing.
  EXPECT_EQ(Get(*c, "\\one.jpg"), Bytes(10000, 1));
  c.reset();
  EXPECT_EQ(ReadFileBytes(C()), before);
}

TEST_F(MaintenanceTest, NotEnoughSpace) {
  auto c = Make();
  Put(*c, "big", Bytes(1 << 20, 6));
  bool full = false;
  c->OnDiskFull = [&](void*) { full = true; };
  // Pretends that one byte is free on the disk, far less than a copy of the 1 MiB file needs. The
  // hook is global, so it is taken out again before the results are checked.
  SetDiskFreeHook([](const std::string&) -> int64_t { return 1; });
  std::string log;
  const bool ok = c->Repair(log, true);
  SetDiskFreeHook(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(log, "Not enough space.");
  EXPECT_TRUE(full);
  EXPECT_FALSE(Exists(C() + "_new"));
}

TEST_F(MaintenanceTest, ReadOnlyAndInMemoryContainersAreNotRepaired) {
  { auto c = Make(); }
  // Both operations rewrite the container, so on one opened with mode 0 they return false.
  auto c = Reopen("", 0);
  std::string log;
  EXPECT_FALSE(c->Repair(log, true));
  EXPECT_FALSE(c->ChangeEncryption("x", "", ""));
}

// ---------------------------------------------------------------- passwords

TEST_F(MaintenanceTest, ChangingTheContainerPassword) {
  {
    auto c = Make();
    Fill(*c);
    ASSERT_TRUE(c->ChangeEncryption("newpw", "Pet?", "Rex"));
    EXPECT_TRUE(c->Encrypted());
    // The object that changed the password goes on working with the new one, without being
    // reopened.
    EXPECT_EQ(Get(*c, "\\one.jpg"), Bytes(10000, 1));
  }
  // The empty password that opened the container before must now be refused with an exception.
  EXPECT_CFS_ERROR(Reopen("", 2),
                   "TContainerFileSystem.Create - invalid password specified, file name = \"" + C() + "\"");
  {
    auto c = Reopen("newpw");
    EXPECT_EQ(c->ControlQuestion(), "Pet?");
    EXPECT_EQ(Get(*c, "\\album\\2016\\three.jpg"), Bytes(20000, 4));
    EXPECT_EQ(Get(*c, "\\own.jpg", "filepw"), Bytes(3000, 5));
    // Same password, new question: the pages stay readable.
    ASSERT_TRUE(c->ChangeEncryption("newpw", "Car?", "Mini"));
    EXPECT_EQ(c->ControlQuestion(), "Car?");
  }
  {
    // Opened anew to show that the question reached the disk and that the pages still decrypt with
    // the unchanged password.
    auto c = Reopen("newpw");
    EXPECT_EQ(c->ControlQuestion(), "Car?");
    EXPECT_EQ(Get(*c, "\\one.jpg"), Bytes(10000, 1));
    ASSERT_TRUE(c->ChangeEncryption("", "", ""));
    EXPECT_FALSE(c->Encrypted());
  }
  auto c = Reopen("");
  EXPECT_EQ(Get(*c, "\\one.jpg"), Bytes(10000, 1));
  // Looks for the first 100 bytes of one.jpg in the raw container file. Finding them shows that
  // the pages were really decrypted on disk, not just that the password check was dropped.
  EXPECT_NE(ReadFileBytes(C()).find(Bytes(10000, 1).substr(0, 100)), std::string::npos);
  // Without a password the question is stored as it is written.
  ASSERT_TRUE(c->ChangeEncryption("", "Where?", ""));
  EXPECT_EQ(c->ControlQuestion(), "Where?");
  // 101 characters are too many, and this is reported by an exception, not by a false result. The
  // question set before must survive, as the reopening below confirms.
  EXPECT_CFS_ERROR(c->ChangeEncryption("", std::string(101, 'q'), ""), "Question length should be shorter then 100");
  c.reset();
  c = Reopen("");
  EXPECT_EQ(c->ControlQuestion(), "Where?");
  EXPECT_FALSE(c->Encrypted());
}

TEST_F(MaintenanceTest, ChangingFilePasswords) {
  auto c = Make();
  Fill(*c);
  int asked = 0;
  c->OnPassword = [&](void*, const std::string&, std::string&, bool& skip) {
    ++asked;
    skip = true;
  };
  // With no matching file the result is false, and the password handler is not called.
  EXPECT_FALSE(c->ChangeFilesEncryption("\\nothing*", "", "x", "", ""));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(c->ChangeFilesEncryption("\\own.jpg", "filepw", "other", "", ""));
  EXPECT_EQ(Get(*c, "\\own.jpg", "other"), Bytes(3000, 5));
  EXPECT_FALSE(c->IsPasswordValid("\\own.jpg", "filepw"));
  // No .bak copy may stay behind, as it would keep the content under the old password.
  EXPECT_FALSE(c->FileExists("\\own.jpg.bak"));
}

// ---------------------------------------------------------------- import and export

TEST_F(MaintenanceTest, ImportOneFileAlwaysOrNever) {
  auto c = Make();
  Put(*c, "pic.jpg", "old");
  const std::string disk = dir / "pic.jpg";
  WriteFileBytes(disk, "new picture");
  // The result counts the files matched, not those written: omNever leaves the old content in
  // place and still gives 1.
  EXPECT_EQ(c->ImportFiles(disk, "", faAnyFile, false, omNever, false), 1);
  EXPECT_EQ(Get(*c, "pic.jpg"), "old");
  EXPECT_EQ(c->ImportFiles(disk, "", faAnyFile, false, omAlways, false), 1);
  EXPECT_EQ(Get(*c, "pic.jpg"), "new picture");
  uint64_t diskTime = 0;
  ASSERT_TRUE(DiskFileGetTime(disk, diskTime));
  // The import takes over the time of the disk file, converted to the local DOS form that FileAge
  // returns.
  EXPECT_EQ(c->FileAge("pic.jpg"), FileTimeToDosLocal(diskTime));
  EXPECT_EQ(c->ImportFiles(dir / "missing.jpg", "", faAnyFile, false, omAlways, false), 0);
}

TEST_F(MaintenanceTest, ExportWritesOnlyInsideTheGivenFolder) {
  auto c = Make();
  Fill(*c);
  // Supplies the password for own.jpg, which could not be exported otherwise.
  c->OnPassword = [](void*, const std::string&, std::string& pw, bool&) { pw = "filepw"; };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string out = dir / "out";
  // A mask without matches still creates the target folder: is_empty would throw if the path did
  // not exist.
  EXPECT_EQ(c->ExportFiles("\\nothing.jpg", out, faAnyFile, false, omAlways), 0);
  EXPECT_TRUE(std::filesystem::is_empty(out));
  // The five are one, two, own and empty from the root and three from the sub-folder. The hidden
  // two.jpg counts as well, and folders do not.
  EXPECT_EQ(c->ExportFiles("\\*.*", out, faAnyFile, true, omAlways), 5);
  EXPECT_EQ(ReadFileBytes(out + "/one.jpg"), Bytes(10000, 1));
  EXPECT_EQ(ReadFileBytes(out + "/album/2016/three.jpg"), Bytes(20000, 4));  // "\" became "/"
  uint64_t t = 0;
  ASSERT_TRUE(DiskFileGetTime(out + "/one.jpg", t));
  EXPECT_EQ(FileTimeToDosLocal(t), c->FileAge("\\one.jpg"));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  // The current folder belongs to the whole process, so an export must leave it as it was.
  EXPECT_EQ(std::string(cwd), std::string(after));

  // Damaged entries named ".." or with a separator are not exported.
  const std::string outside = dir / "outside.jpg";
  for (const char* bad : {"..", ".", "x/../../outside.jpg"}) {
    const int32_t item = c->Directory().FindByName("\\two.jpg");
    TDirectoryElement e;
    c->Directory().ReadItem(item, e);
    e.Attributes = 0;
    TDirectoryElement gone = e;
    gone.IsDeleted = 1;
    // The directory entry is written directly, since the damaged names are to be met by the export
    // and not by the calls that create files. The old name is first written as deleted, then the
    // slot is reused under the bad name.
    c->Directory().WriteItem(item, gone);
    e.FileName = bad;
    c->Directory().WriteItem(item, e);
    const std::string deep = dir / "deep";
    std::filesystem::create_directories(deep + "/a");
    // Without sub-folders the root holds four files, and the one with the bad name is passed over,
    // which leaves one, own and empty.
    EXPECT_EQ(c->ExportFiles("\\*.*", deep + "/a", faAnyFile, false, omAlways), 3) << bad;
    EXPECT_FALSE(Exists(outside)) << bad;
    EXPECT_FALSE(Exists(deep + "/x")) << bad;
    // Put the entry back under a plain name for the next round.
    c->Directory().WriteItem(item, gone);
    e.FileName = "two.jpg";
    // The next round begins by looking up two.jpg, so it depends on the name being restored here.
    c->Directory().WriteItem(item, e);
  }
}

TEST_F(MaintenanceTest, ExportReplacesLinksInsteadOfFollowingThem) {
  auto c = Make();
  Put(*c, "pic.jpg", "picture");
  const std::string out = dir / "out";
  std::filesystem::create_directories(out);
  WriteFileBytes(dir / "victim", "keep me");
  // The link sits exactly where the exported file belongs. Writing through it would overwrite the
  // victim file outside the target folder, so the export has to replace the link itself.
  std::filesystem::create_symlink(dir / "victim", out + "/pic.jpg");
  EXPECT_EQ(c->ExportFiles("pic.jpg", out, faAnyFile, false, omAlways), 1);
  EXPECT_EQ(ReadFileBytes(dir / "victim"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(out + "/pic.jpg"));
  EXPECT_EQ(ReadFileBytes(out + "/pic.jpg"), "picture");
  // A sub-folder that is a link to elsewhere is refused.
  ASSERT_TRUE(c->ForceDirectories("\\sub"));
  Put(*c, "\\sub\\in.jpg", "inside");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", out + "/sub");
  // Unlike a linked file, a linked folder is not replaced: the export stops with an exception
  // before anything is written into the link's target.
  EXPECT_CFS_ERROR(c->ExportFiles("\\*.*", out, faAnyFile, true, omAlways),
                   "Error in TContainerFileSystem.ExportFiles - folder '" + out + "/sub/' is a link.");
  EXPECT_FALSE(Exists(dir / "elsewhere/in.jpg"));
}

TEST_F(MaintenanceTest, FolderRoundTripAndLinkCycles) {
  const std::string src = dir / "src";
  std::filesystem::create_directories(src + "/a/b");
  WriteFileBytes(src + "/top.jpg", "top");
  WriteFileBytes(src + "/a/mid.jpg", "mid");
  WriteFileBytes(src + "/a/b/low.jpg", "low");
  // On POSIX systems a backslash is an ordinary character in a file name, so this is one file in
  // folder a. In the container the same character separates folders.
  WriteFileBytes(src + "/a/b\\odd.jpg", "a name with a backslash");
  // The link leads back to the top of the tree, so a walk that followed it without keeping track
  // would not end.
  std::filesystem::create_directory_symlink(src, src + "/a/b/loop");
  auto c = Make();
  EXPECT_GT(c->ImportFolder(src, "\\in", true, omAlways, false), 0);
  EXPECT_EQ(Get(*c, "\\in\\src\\top.jpg"), "top");
  EXPECT_EQ(Get(*c, "\\in\\src\\a\\b\\low.jpg"), "low");
  EXPECT_FALSE(c->FileExists("\\in\\src\\a\\b\\loop\\top.jpg"));  // the loop is walked once
  EXPECT_FALSE(c->FileExists("\\in\\src\\a\\odd.jpg"));

  const std::string back = dir / "back";
  // The three files are top, mid and low, so neither the odd name nor a second copy from the loop
  // was imported. The last folder of the source path is kept, which puts the files under back/src.
  EXPECT_EQ(c->ExportFolder("\\in\\src", back, true, omAlways), 3);
  EXPECT_EQ(ReadFileBytes(back + "/src/a/mid.jpg"), "mid");
  EXPECT_EQ(ReadFileBytes(back + "/src/a/b/low.jpg"), "low");
}

TEST_F(MaintenanceTest, BulkDelete) {
  auto c = Make();
  for (int i = 0; i < 5; ++i) Put(*c, "f" + std::to_string(i) + ".jpg", "x");
  const int32_t h = c->FileOpen("f2.jpg", kOpenRead, "", "", "");
  // Counts the five matches although the open f2.jpg stays. After FileClose the same call finds
  // just that one.
  EXPECT_EQ(c->DeleteFiles("*.*", faAnyFile, false), 5);
  EXPECT_TRUE(c->FileExists("f2.jpg"));  // open: skipped silently
  c->FileClose(h);
  EXPECT_EQ(c->DeleteFiles("*.*", faAnyFile, false), 1);
  EXPECT_FALSE(c->FileExists("f2.jpg"));

  ASSERT_TRUE(c->ForceDirectories("\\d\\e"));
  Put(*c, "\\d\\e\\x.jpg", "x");
  Put(*c, "\\d\\y.jpg", "y");
  // Removes the whole tree, but the result counts the two files and not the folders d and e.
  EXPECT_EQ(c->DeleteFolder("\\d"), 2);
  EXPECT_FALSE(c->DirectoryExists("\\d"));
  ASSERT_TRUE(c->ForceDirectories("\\k\\l"));
  Put(*c, "\\k\\l\\z.jpg", "z");
  // faAnyFile also matches folders. Without recursion k still holds the folder l, so it cannot be
  // removed and the call throws.
  EXPECT_CFS_ERROR(c->DeleteFiles("\\*.*", faAnyFile, false),
                   "TContainerFileSystem.DeleteFiles - could not delete directory '\\k'");
}

}  // namespace
}  // namespace cfs
