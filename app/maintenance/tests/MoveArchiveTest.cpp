// The archive that moves the data to another computer: written from a copy
// of the built master and a container, read back by Info-ZIP's unzip,
// restored, and hostile archives refused without touching anything.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance/MoveArchive.h"
#include "app/system/FileCopies.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

// Both creates the container and opens it again, and goes into the live pair for the code under
// test.
const std::string kPassword = "secret";

// Maps names to contents for one level only. A subfolder appears as a fixed mark, so changes
// inside it do not show and the backup folder needs a snapshot of its own.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? ReadText(entry.path()) : "<folder>";
  return files;
}

// A zip archive of stored entries, named as given: what a hostile archive
// may hold.
void WriteStoredZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The entries with their data are gathered in one string and the directory in the other, because
  // a zip file carries its directory after all the entries.
  std::string out, central;
  // Zip numbers are little-endian: 0x04034b50 is written as 50 4B 03 04, which begins with the
  // letters PK.
  const auto put16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  for (const auto& [name, bytes] : entries) {
    // Computed over the real bytes, so the checksum is right and an archive is refused for its
    // content or its names, not for a damaged entry.
    const uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    // Taken before the entry's header is added, since the directory must point to where that
    // header starts.
    const uint32_t at = static_cast<uint32_t>(out.size());
    // Both headers share most fields in the same order, so one pass writes both; the directory
    // record adds a few of its own, and the local one is followed by the data.
    for (std::string* s : {&out, &central}) {
      const bool c = s == &central;
      put32(*s, c ? 0x02014b50 : 0x04034b50);
      if (c) put16(*s, 20);
      // Version 2.0 needed, no flags, method 0 for stored, time 0, and the date 0x21, which is
      // January 1, 1980: year 0, month 1 shifted by 5 bits, day 1.
      for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) put16(*s, v);
      put32(*s, crc);
      put32(*s, static_cast<uint32_t>(bytes.size()));
      // The packed and the plain size are the same, as nothing is compressed.
      put32(*s, static_cast<uint32_t>(bytes.size()));
      put16(*s, static_cast<uint32_t>(name.size()));
      put16(*s, 0);
      if (c) {
        for (uint32_t v : {0u, 0u, 0u}) put16(*s, v);
        put32(*s, 0);
        put32(*s, at);
      }
      *s += name;
      if (!c) *s += bytes;
    }
  }
  // The directory's start must be noted before it is appended, for the end record.
  const uint32_t centralAt = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Written twice: the entries on this disk and the entries in all, equal in an archive of one
  // part.
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralAt);
  put16(out, 0);
  WriteText(file, out);
}

struct MoveArchiveTest : ::testing::Test {
  MoveArchiveTest() {
    fs::create_directories(data.Path() / "backup");
    fs::create_directories(data.Path() / "chosen");
    live.Database = CopyOfMaster(data, "Dovra.adb");
    live.Container = (data.Path() / "Dovra_img.cfs").string();
    live.PutKey = [](dve::TDVEDatabase& db) { PutDatabaseCryptoParams(db.CryptoParams()); };
    live.ContainerPassword = kPassword;
    // The stream and the container are locals that close when the constructor ends, stream first,
    // so the tests read a finished file.
    cfs::TContainerFileSystem c(live.Container, platform::fmCreate, kPassword, "", "", cfs::cfsNone);
    cfs::TCFSFileStream stream(&c, "\\book_1.jpg", cfs::kModeCreate, "", "", "", cfs::cfsNone);
    stream.Write("picture", 7);
  }
  TRestoreRequest Restore(const std::string& archive) const {
    return {.Live = live,
            .Chosen = archive,
            .BackupFolder = (data.Path() / "backup").string(),
            .Product = u"Dovra",
            .Slot = 2,
            .Now = now};
  }
  // The live files changed after the archive: a restore brings back the
  // archived ones.
  void ChangeLiveFiles() {
    std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
    // Any change that alters the file will do, so that the restored bytes can be told from the
    // live ones.
    ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_backup_version = 4");
    // Closed before the caller reads or replaces the file.
    dm->DovraDataBase->Close();
    cfs::TContainerFileSystem c(live.Container, platform::fmOpenReadWrite, kPassword, "", "", cfs::cfsNone);
    cfs::TCFSFileStream stream(&c, "\\comp_1.jpg", cfs::kModeCreate, "", "", "", cfs::cfsNone);
    stream.Write("another", 7);
  }
  std::string Chosen() const { return (data.Path() / "chosen").string(); }
  ScratchFolder data;
  TLivePair live;
  const platform::TDateTime now = platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0);
};

TEST_F(MoveArchiveTest, TheArchiveHoldsThePairStoredAndRestores) {
  const std::string database = ReadText(live.Database), container = ReadText(live.Container);
  // The folder is given with a slash at its end, and the path expected below still has only one.
  const TArchiveOutcome made = WriteMoveArchive(live, Chosen() + "/", u"Dovra", now);
  ASSERT_TRUE(made.Done) << Utf8(made.Reason);
  EXPECT_EQ(made.Archive, Chosen() + "/Dovra - Backup 20160305 120000.dovra");
  EXPECT_EQ(Snapshot(Chosen()).size(), 1u) << "no loose copy, no temporary file";
  // Info-ZIP tests it and finds the two entries stored, byte for byte.
  const std::string quoted = "'" + made.Archive + "'";
  // The name holds spaces, so it is quoted for the shell. An exit code of 0 means that unzip read
  // each entry and found its checksum right.
  EXPECT_EQ(std::system(("unzip -tqq " + quoted).c_str()), 0);
  const fs::path listing = data.Path() / "listing.txt";
  // The detailed listing names the method of each entry, so the word "deflated" would give away a
  // compressed one.
  ASSERT_EQ(std::system(("unzip -Zv " + quoted + " > '" + listing.string() + "'").c_str()), 0);
  const std::string text = ReadText(listing);
  EXPECT_NE(text.find("Dovra - Backup 20160305 120000.adb"), std::string::npos) << text;
  EXPECT_NE(text.find("Dovra - Backup 20160305 120000.cfs"), std::string::npos) << text;
  EXPECT_EQ(text.find("deflated"), std::string::npos) << text;
  const fs::path out = data.Path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(std::system(("unzip -qq " + quoted + " -d '" + out.string() + "'").c_str()), 0);
  EXPECT_EQ(ReadText(out / "Dovra - Backup 20160305 120000.adb"), database);
  EXPECT_EQ(ReadText(out / "Dovra - Backup 20160305 120000.cfs"), container);

  // Without this the comparison below would also pass for a restore that did nothing.
  ChangeLiveFiles();
  const TRestoreOutcome restored = RestoreMoveArchive(Restore(made.Archive));
  ASSERT_TRUE(restored.Done) << Utf8(restored.Reason);
  EXPECT_EQ(ReadText(live.Database), database);
  EXPECT_EQ(ReadText(live.Container), container);
  // The slot named in the request, where the changed live data went before they were replaced.
  EXPECT_EQ(restored.SafetySlot, 2);
  EXPECT_FALSE(fs::exists(UnpackFolderOf(live)));
}

TEST_F(MoveArchiveTest, AnArchiveInfoZipMadeOfAPairRestoresWhateverItsNames) {
  const fs::path pair = data.Path() / "pair";
  fs::create_directories(pair);
  fs::copy_file(live.Database, pair / "mine.adb");
  fs::copy_file(live.Container, pair / "pictures.cfs");
  const std::string database = ReadText(live.Database);
  const std::string archive = Chosen() + "/moved.zip";
  // Run from inside the folder so the entries carry no path. zip compresses by default, so this
  // also covers entries that are not stored.
  ASSERT_EQ(std::system(("cd '" + pair.string() + "' && zip -qq '" + archive + "' mine.adb pictures.cfs").c_str()), 0);
  ChangeLiveFiles();
  const TRestoreOutcome restored = RestoreMoveArchive(Restore(archive));
  ASSERT_TRUE(restored.Done) << Utf8(restored.Reason);
  EXPECT_EQ(ReadText(live.Database), database);
}

TEST_F(MoveArchiveTest, AHostileOrWrongArchiveIsRefusedWithoutTouchingAnything) {
  const std::string database = ReadText(live.Database);
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Entries;
    int64_t Free = -1;  // the data folder's free bytes; -1: as it is
  };
  // Each case breaks one rule. The first holds a good database and fails for its number of
  // entries; the last is the single good database of the third rule's kind, refused only because
  // 10000 free bytes cannot hold it.
  const Case cases[] = {
      {"three entries", {{"a.adb", database}, {"a.cfs", "x"}, {"b.txt", "y"}}},
      {"an entry outside its folder", {{"../x.adb", database}}},
      {"no database", {{"a.cfs", ReadText(live.Container)}}},
      {"two databases", {{"a.adb", database}, {"b.adb", database}}},
      {"a text file named .adb", {{"a.adb", "not a database\n"}}},
      {"a truncated database", {{"a.adb", database.substr(0, database.size() / 2)}}},
      {"more than the free space", {{"a.adb", database}}, 10000},
  };
  // Taken before the loop, which writes its archives to "chosen". That folder counts only as a
  // mark here, so they do not upset the comparison.
  const auto liveBefore = Snapshot(data.Path());
  const auto backupsBefore = Snapshot(data.Path() / "backup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path archive = data.Path() / "chosen" / "hostile.dovra";
    WriteStoredZip(archive, c.Entries);
    std::unique_ptr<TDiskFreeScope> full;
    // In force for one round only; the other cases see the real free space.
    if (c.Free >= 0) full = std::make_unique<TDiskFreeScope>([&](const std::string&) { return c.Free; });
    const TRestoreOutcome restored = RestoreMoveArchive(Restore(archive.string()));
    EXPECT_FALSE(restored.Done);
    EXPECT_FALSE(restored.Reason.empty());
    EXPECT_EQ(Snapshot(data.Path()), liveBefore);
    EXPECT_EQ(Snapshot(data.Path() / "backup"), backupsBefore) << "no slot is written";
    EXPECT_FALSE(fs::exists(UnpackFolderOf(live)));
    EXPECT_FALSE(fs::exists(data.Path() / "x.adb"));
  }
}

TEST_F(MoveArchiveTest, AFailingWriteOrSyncLeavesNoArchive) {
  for (const bool sync : {false, true}) {
    // Makes the first write fail, then the second, and so on until the archive is finished without
    // reaching the fault. Each write, and in the second pass each sync, thus fails once.
    for (int n = 1;; ++n) {
      SCOPED_TRACE((sync ? "sync " : "write ") + std::to_string(n));
      // Ends the test if the archive is never finished, instead of looping for good.
      ASSERT_LT(n, 100);
      platform::testing::TFaultInjectionFileSystem faults;
      platform::TActiveFileSystemScope scope(faults);
      sync ? faults.FailSync(n) : faults.FailWrite(n);
      const TArchiveOutcome made = WriteMoveArchive(live, Chosen(), u"Dovra", now);
      faults.ClearFaults();
      if (made.Done) {
        EXPECT_EQ(Snapshot(Chosen()).size(), 1u);
        // Removed so that the pass over the syncs starts with an empty folder, as its check for
        // leftovers requires.
        fs::remove(made.Archive);
        break;
      }
      EXPECT_FALSE(made.Reason.empty());
      // Neither a half-written archive nor a temporary file may stay behind after a failure.
      EXPECT_TRUE(Snapshot(Chosen()).empty());
    }
  }
}

}  // namespace
}  // namespace dovra::testing
