// The backup, the restore and the recovery over real files: a copy of the
// built master as the user database and a container of a few pictures,
// some runs through the fault-injecting file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/maintenance/MaintenanceFiles.h"
#include "app/maintenance/MaintenanceJobs.h"
#include "app/system/FileCopies.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

// The fixture creates its container with this password, and the helpers and tests open and check
// it with the same one. The repair test puts another in its place to get a refusal.
const std::string kPassword = "secret";

// A file's bytes as their size and hash (a failure prints no megabytes).
std::string Digest(const fs::path& file) {
  const std::string bytes = ReadText(file);
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file of a folder by name with its bytes' digest.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // The walk does not go into subfolders. A snapshot of the data folder therefore shows the
  // database and what lies beside it, while images and backup need snapshots of their own.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = Digest(entry.path());
  return files;
}

// The folder's files made those of another, byte for byte.
void MirrorFolder(const fs::path& from, const fs::path& to) {
  // The target is emptied first for two reasons: files a round left behind must not reach the next
  // one, and copy_file without an overwrite option fails on a name that exists. Both folders must
  // be flat, since remove fails on a folder that holds anything and copy_file does not copy
  // folders.
  for (const auto& entry : fs::directory_iterator(to)) fs::remove(entry.path());
  for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

// Flips a byte in every page after the first ones: damage the walk must meet.
void Damage(const std::string& file) {
  std::string bytes = ReadText(file);
  // The first byte changed is at 3 * 4096 + 100 = 12388, the next at 16484, and so on, one in each
  // 4096 bytes. XOR with a value other than zero changes the byte whatever it held. A file of
  // 12388 bytes or fewer comes out unchanged, so the files under test must be larger than that.
  for (size_t i = 3 * 4096 + 100; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteText(file, bytes);
}

// Adds one file to a container that already exists, under its name with a leading backslash. The
// stream is declared after the container and so is destroyed before it. A failed ASSERT leaves
// only this helper; the calling test runs on with the failure recorded.
void PutPicture(const std::string& container, const std::string& name, const std::string& bytes) {
  cfs::TContainerFileSystem c(container, platform::fmOpenReadWrite, kPassword, "", "", cfs::cfsNone);
  cfs::TCFSFileStream stream(&c, "\\" + name, cfs::kModeCreate, "", "", "", cfs::cfsNone);
  ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

// Gives each test a fresh live pair, a database and a container in a scratch folder, with an empty
// backup folder beside them. The tests change the live files through ChangeLiveDatabase and
// PutPicture, run a job, and compare digests taken before and after it. The change matters:
// without it an old backup and a new one would hold the same database, and a test could not tell
// which of them a slot holds.
struct MaintenanceFilesTest : ::testing::Test {
  MaintenanceFilesTest() {
    fs::create_directories(data.Path() / "images");
    fs::create_directories(data.Path() / "backup");
    live.Database = CopyOfMaster(data, "Dovra.adb");
    live.Container = (data.Path() / "images" / "Dovra_img.cfs").string();
    live.PutKey = [](dve::TDVEDatabase& db) { PutDatabaseCryptoParams(db.CryptoParams()); };
    live.ContainerPassword = kPassword;
    { cfs::TContainerFileSystem made(live.Container, platform::fmCreate, kPassword, "", "", cfs::cfsNone); }
    // The block above has closed the new container by now, so PutPicture can open the same file
    // for itself. The pictures differ in size and in fill byte.
    PutPicture(live.Container, "book_1.jpg", std::string(5000, 'b'));
    PutPicture(live.Container, "books_1.jpg", std::string(7000, 's'));
  }
  std::string Backups() const { return (data.Path() / "backup").string(); }
  // Works out the paths from the slot number alone; the files need not exist. The number goes
  // through AutoBackupName, so one outside 1 to 5, such as 9, gives the paths of slot 1.
  TBackupFiles Slot(int32_t slot) const { return BackupFilesOf(Backups(), AutoBackupName(u"Dovra", slot)); }
  std::map<std::string, std::string> LiveBytes() const {
    return {{"adb", Digest(live.Database)}, {"cfs", Digest(live.Container)}};
  }
  // The live database changed by a statement (its bytes differ after).
  void ChangeLiveDatabase() {
    std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
    ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_backup_version = 4");
    // The database is closed before the return because callers go straight on to digest the file
    // or back it up.
    dm->DovraDataBase->Close();
  }
  ScratchFolder data;
  TLivePair live;
  // A fixed moment, so a name built from it is the same at each call and can be compared with a
  // literal.
  const platform::TDateTime now = platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0);
};

TEST_F(MaintenanceFilesTest, BackupMakesAWholePairEqualToTheLiveFiles) {
  EXPECT_EQ(ManualBackupName(u"Dovra", now), u"Dovra - Backup Manual 20160305 120000");
  const TFileOutcome made = BackupPair(live, Backups(), ManualBackupName(u"Dovra", now), now);
  ASSERT_TRUE(made.Done) << Utf8(made.Reason);
  // The paths are worked out again from the same name and moment that BackupPair was given, so the
  // checks below also prove that the pair lies where BackupFilesOf says.
  const TBackupFiles pair = BackupFilesOf(Backups(), ManualBackupName(u"Dovra", now));
  EXPECT_EQ(Digest(pair.Database), Digest(live.Database));
  EXPECT_EQ(Digest(pair.Container), Digest(live.Container));
  EXPECT_EQ(PairProblems(pair), u"");
  EXPECT_EQ(DatabaseProblems(pair.Database, live.PutKey), u"");
  EXPECT_EQ(ContainerProblems(pair.Container, kPassword), u"");
  for (const std::string& file : {pair.Database, pair.Container, pair.Sum}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    // The mask keeps the nine permission bits and drops the file type. 0600 means that the owner
    // reads and writes and that nobody else has access, for the check file as well as for the
    // data.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  // The three are the database, the container and the check file; a temporary file left behind
  // would make a fourth.
  EXPECT_EQ(Snapshot(Backups()).size(), 3u) << "no temporary file is left";
  // The backup opens as a database of its own.
  std::unique_ptr<Tdm9000> dm = OpenSystemData(pair.Database, true);
  EXPECT_FALSE(SelectRows(u"SELECT hv_syst_master_version FROM hv_syst_master").empty());
}

TEST_F(MaintenanceFilesTest, TheJobsRotateOverTheFiveSlots) {
  struct Case {
    int32_t Stored;
    const char* Written;
    int32_t Next;
  };
  // Slot 5 is still written as 5 and wraps to 1 for the next run. The stored values 0 and 9 lie
  // outside the range and both count as slot 1, so the slot after them is 2. Slot 3 simply goes on
  // to 4.
  for (const Case& c : {Case{5, "Dovra - Backup Auto 05", 1}, Case{0, "Dovra - Backup Auto 01", 2},
                        Case{9, "Dovra - Backup Auto 01", 2}, Case{3, "Dovra - Backup Auto 03", 4}}) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(Utf8(AutoBackupName(u"Dovra", c.Stored)), c.Written);
    EXPECT_EQ(NextBackupSlot(c.Stored), c.Next);
  }
  int closes = 0, reopens = 0;
  // Live hands out the fixture's pair anew at each call, so clearing the container path further
  // down reaches the next Backup without building the jobs again. CompactLive and Database stay
  // empty here.
  TMaintenanceJobs jobs({.Live = [&] { return live; },
                         .BackupFolder = [&] { return Backups(); },
                         .Now = [&] { return now; },
                         .CloseLive = [&] { ++closes; },
                         .ReopenLive = [&] { ++reopens; },
                         .CompactLive = {},
                         .Database = {}});
  EXPECT_FALSE(jobs.Compact().Done) << "no compaction without a backup done";
  EXPECT_TRUE(jobs.Backup(5).Done);
  EXPECT_TRUE(fs::exists(Slot(5).Sum));
  // Without a container in use, the database and its check file only.
  live.Container.clear();
  EXPECT_TRUE(jobs.Backup(9).Done);
  EXPECT_EQ(PairProblems(Slot(1)), u"");
  EXPECT_FALSE(fs::exists(Slot(1).Container));
  // Two backups ran, each closing and reopening the live files once. The refused Compact came
  // before them and is counted too, so the total of 2 also shows that it refused without closing
  // anything.
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(reopens, 2);
  const TMaintenanceOutcome clean = jobs.CleanRefs();
  EXPECT_FALSE(clean.Done);
  EXPECT_FALSE(clean.Reason.empty());
}

// Sweeps one fault through the whole backup: round n fails the nth write, sync or rename, and n
// grows until a backup reports Done, which ends the sweep for that kind of fault. A failed round
// must leave the folder exactly as it was, and the round that gets through must give a whole new
// pair.
TEST_F(MaintenanceFilesTest, AFaultAtAnyWriteSyncOrRenameLeavesEveryEarlierBackupAndTheLiveFiles) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Reason), "");
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 2), now).Reason), "");
  ChangeLiveDatabase();
  const auto before = Snapshot(Backups());
  ScratchFolder saved;
  MirrorFolder(Backups(), saved.Path());
  const auto liveBefore = LiveBytes();
  // Slot 2 replaced (its earlier pair stands aside, then comes back), and
  // slot 3, which held nothing, written from scratch.
  for (const int32_t slot : {2, 3}) {
    for (const char* fault : {"write", "sync", "rename"}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE("slot " + std::to_string(slot) + ", " + fault + " " + std::to_string(n));
        // Without a bound, a backup that never succeeds would keep the loop running for ever.
        ASSERT_LT(n, 200) << "the backup never completes";
        // A new file system for each round starts its count of operations afresh, so n means the
        // nth operation of this backup. The scope is declared after it and therefore ends first,
        // while the object it refers to still exists.
        platform::testing::TFaultInjectionFileSystem faults;
        platform::TActiveFileSystemScope scope(faults);
        const std::string kind = fault;
        kind == "write" ? faults.FailWrite(n) : kind == "sync" ? faults.FailSync(n) : faults.FailRename(n);
        const TFileOutcome made = BackupPair(live, Backups(), AutoBackupName(u"Dovra", slot), now);
        // In the round that completes, the fault may still be waiting for its turn. It is cleared
        // so that it cannot strike the checks below.
        faults.ClearFaults();
        EXPECT_EQ(LiveBytes(), liveBefore);
        auto after = Snapshot(Backups());
        if (made.Done) {
          EXPECT_EQ(PairProblems(Slot(slot)), u"");
          EXPECT_EQ(Digest(Slot(slot).Database), liveBefore.at("adb"));
          for (const auto& [name, digest] : before)
            if (!name.starts_with("Dovra - Backup Auto 0" + std::to_string(slot))) {
              // The lookup inserts an empty digest for a missing name, so a lost file shows up as
              // a mismatch and not as an exception. That is why the snapshot is not const.
              EXPECT_EQ(after[name], digest) << name;
            }
          // Before the round there are two slots of three files, 6 in all. Replacing slot 2 keeps
          // 6, while filling the empty slot 3 makes 9.
          EXPECT_EQ(after.size(), slot == 2 ? before.size() : before.size() + 3);
          // The folder back as it was for the next round.
          MirrorFolder(saved.Path(), Backups());
          break;
        }
        EXPECT_FALSE(made.Reason.empty());
        // Not done: every file as it was, the slot in change included, and
        // no file of the backup or its bookkeeping left.
        EXPECT_EQ(after, before);
        MirrorFolder(saved.Path(), Backups());
      }
    }
  }
}

// Here the process dies at the nth write or sync and cannot tidy up after itself, unlike in the
// test of single faults. The old state or the new one has to come from what reached the disk and
// from the recovery that runs afterwards.
TEST_F(MaintenanceFilesTest, ADeathAtAnyWriteOrSyncLeavesEachSlotItsOldPairOrTheNewOneWhole) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Reason), "");
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 2), now).Reason), "");
  ChangeLiveDatabase();
  const auto before = Snapshot(Backups());
  ScratchFolder saved;
  MirrorFolder(Backups(), saved.Path());
  const auto liveBefore = LiveBytes();
  for (const int32_t slot : {2, 3}) {
    const std::string prefix = "Dovra - Backup Auto 0" + std::to_string(slot);
    for (const bool sync : {false, true}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE("slot " + std::to_string(slot) + (sync ? ", death at sync " : ", death at write ") +
                     std::to_string(n));
        ASSERT_LT(n, 200) << "the backup never completes";
        // Declared outside the block because the round is judged only after the crash and the
        // recovery; the loop ends on it once the checks have run.
        bool done = false;
        {
          platform::testing::TFaultInjectionFileSystem faults;
          platform::TActiveFileSystemScope scope(faults);
          // Makes the simulated crash stricter: a new or renamed file keeps its name only once its
          // folder is synced, so a missing folder sync shows up as a lost or old name.
          faults.KeepNamesUntilFolderSync();
          sync ? faults.DieAtSync(n) : faults.DieAtWrite(n);
          done = BackupPair(live, Backups(), AutoBackupName(u"Dovra", slot), now).Done;
          EXPECT_TRUE(faults.Crash());
        }
        // Runs after the block has taken the faulty file system away, as a new start of the
        // program would find the disk.
        RecoverMaintenanceFiles(live, Backups());
        EXPECT_EQ(LiveBytes(), liveBefore);
        auto after = Snapshot(Backups());
        for (const auto& [name, digest] : before)
          if (!name.starts_with(prefix)) {
            EXPECT_EQ(after[name], digest) << name;
          }
        // The slot: its old files byte for byte, or the new pair whole;
        // never a temporary or stood-aside file.
        std::map<std::string, std::string> old, fresh;
        for (const auto& [name, digest] : before)
          if (name.starts_with(prefix)) old[name] = digest;
        for (const auto& [name, digest] : after)
          if (name.starts_with(prefix)) fresh[name] = digest;
        // For slot 3 the old set is empty, so a slot left with no files counts as old. Any other
        // difference must be a complete new pair: three files that agree with each other, with the
        // database of the changed live data. One or two new files beside old ones fail here.
        if (fresh != old) {
          EXPECT_EQ(PairProblems(Slot(slot)), u"");
          EXPECT_EQ(Digest(Slot(slot).Database), liveBefore.at("adb"));
          EXPECT_EQ(fresh.size(), 3u);
        }
        for (const auto& [name, digest] : after) EXPECT_FALSE(name.starts_with(".")) << name;
        MirrorFolder(saved.Path(), Backups());
        if (done) break;
      }
    }
  }
}

TEST_F(MaintenanceFilesTest, ADamagedLiveFileOrAFullDiskIsNotBackedUp) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Reason), "");
  const auto before = Snapshot(Backups());
  {
    // Reports 1000 bytes free for every path, less than the 12000 bytes of the two pictures alone.
    // The scope ends with the block, so the rounds below see the real free space again.
    TDiskFreeScope full([](const std::string&) -> int64_t { return 1000; });
    const TFileOutcome made = BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now);
    EXPECT_FALSE(made.Done);
    EXPECT_NE(made.Reason.find(u"free space"), std::u16string::npos) << Utf8(made.Reason);
    // The backup aimed at slot 1, which already holds a pair, so this shows that a refusal comes
    // without loss of the very backup that was to be replaced.
    EXPECT_EQ(Snapshot(Backups()), before);
  }
  for (const bool container : {false, true}) {
    SCOPED_TRACE(container ? "container" : "database");
    const std::string file = container ? live.Container : live.Database;
    // Kept so that the file can be put back at the end of the round. Otherwise the container round
    // would be refused for the database still damaged from the round before, and would prove
    // nothing about the container.
    const std::string good = ReadText(file);
    Damage(file);
    const TFileOutcome made = BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now);
    EXPECT_FALSE(made.Done);
    EXPECT_FALSE(made.Reason.empty());
    EXPECT_EQ(Snapshot(Backups()), before);
    WriteText(file, good);
  }
}

TEST_F(MaintenanceFilesTest, TheRestoreRefusesADamagedOrMismatchedPairWithoutTouchingAnything) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Reason), "");
  ChangeLiveDatabase();
  // Makes the container of slot 2 differ from that of slot 1; the case with the container of
  // another backup depends on it.
  PutPicture(live.Container, "comp_1.jpg", std::string(3000, 'c'));
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 2), now).Reason), "");
  const std::string other = (data.Path() / "other").string();
  fs::create_directories(other);
  // Copies a slot's three files under a new name into a folder of their own, so a case can spoil
  // them while the real slots stay as they are. The check file is copied unchanged and still
  // describes the data as it was before the case touches it.
  const auto copyPair = [&](int32_t slot, const std::string& name) {
    const TBackupFiles to = BackupFilesOf(other, Wide(name));
    fs::copy_file(Slot(slot).Database, to.Database, fs::copy_options::overwrite_existing);
    fs::copy_file(Slot(slot).Container, to.Container, fs::copy_options::overwrite_existing);
    fs::copy_file(Slot(slot).Sum, to.Sum, fs::copy_options::overwrite_existing);
    return to;
  };
  struct Case {
    const char* Name;
    std::function<std::string()> Make;
  };
  const Case cases[] = {
      {"a text file named .adb",
       [&] {
         WriteText(fs::path(other) / "text.adb", "not a database\n");
         return other + "/text.adb";
       }},
      {"a truncated copy without its check file",
       [&] {
         const std::string bytes = ReadText(Slot(1).Database);
         WriteText(fs::path(other) / "cut.adb", bytes.substr(0, bytes.size() / 2));
         return other + "/cut.adb";
       }},
      {"a check file whose CRC differs",
       [&] {
         const TBackupFiles pair = copyPair(1, "crc");
         std::string db = ReadText(pair.Database);
         // Flips the lowest bit of a single byte a third of the way in, the smallest change there
         // can be, with the size kept.
         db[db.size() / 3] = static_cast<char>(db[db.size() / 3] ^ 1);
         WriteText(pair.Database, db);
         return pair.Database;
       }},
      {"the container of another backup",
       [&] {
         const TBackupFiles pair = copyPair(1, "mixed");
         // Database and container are each whole here; only their belonging together is wrong,
         // which the check file of slot 1 can show.
         fs::copy_file(Slot(2).Container, pair.Container, fs::copy_options::overwrite_existing);
         return pair.Database;
       }},
      {"a damaged database without its check file",
       [&] {
         const TBackupFiles pair = copyPair(1, "damaged");
         // With no check file there is no sum to compare, so the damage has to be found by reading
         // the database itself.
         fs::remove(pair.Sum);
         Damage(pair.Database);
         return pair.Database;
       }},
  };
  const auto liveBefore = LiveBytes();
  const auto backupsBefore = Snapshot(Backups());
  // The cases write into the folder named other, which this snapshot does not enter, so their
  // files do not upset the comparison.
  const auto dataBefore = Snapshot(data.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRestoreOutcome restored = RestorePair(
        {.Live = live, .Chosen = c.Make(), .BackupFolder = Backups(), .Product = u"Dovra", .Slot = 3, .Now = now});
    EXPECT_FALSE(restored.Done);
    EXPECT_FALSE(restored.Reason.empty());
    EXPECT_EQ(LiveBytes(), liveBefore);
    EXPECT_EQ(Snapshot(Backups()), backupsBefore) << "no slot is written";
    EXPECT_EQ(Snapshot(data.Path()), dataBefore);
    // The one file is the live container. A staged copy would stand beside it in the same folder
    // and make two.
    EXPECT_EQ(Snapshot(data.Path() / "images").size(), 1u) << "nothing staged is left";
  }
}

// The slot to restore from is also the slot due for the safety copy. Writing the live data there
// would destroy the backup being restored, so the copy goes one slot further: 3 is skipped, 4 is
// written, and the next backup takes 5.
TEST_F(MaintenanceFilesTest, RestoringTheCurrentSlotKeepsItAndSavesTheLiveDataInTheNext) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 3), now).Reason), "");
  const auto slot3 = Snapshot(Backups());
  ChangeLiveDatabase();
  PutPicture(live.Container, "comp_1.jpg", std::string(3000, 'c'));
  // Taken after both changes and before the restore; the safety slot must hold exactly these
  // bytes.
  const auto changed = LiveBytes();
  const TRestoreOutcome restored = RestorePair({.Live = live,
                                                .Chosen = Slot(3).Database,
                                                .BackupFolder = Backups(),
                                                .Product = u"Dovra",
                                                .Slot = 3,
                                                .Now = now});
  ASSERT_TRUE(restored.Done) << Utf8(restored.Reason);
  EXPECT_EQ(restored.SafetySlot, 4);
  EXPECT_EQ(NextBackupSlot(restored.SafetySlot), 5);
  EXPECT_EQ(Digest(live.Database), slot3.at("Dovra - Backup Auto 03.adb"));
  EXPECT_EQ(Digest(live.Container), slot3.at("Dovra - Backup Auto 03.cfs"));
  for (const auto& [name, digest] : slot3) EXPECT_EQ(Digest(fs::path(Backups()) / name), digest) << name;
  EXPECT_EQ(PairProblems(Slot(4)), u"");
  EXPECT_EQ(Digest(Slot(4).Database), changed.at("adb"));
  EXPECT_EQ(Digest(Slot(4).Container), changed.at("cfs"));
  EXPECT_FALSE(fs::exists(SwapRecordPathOf(live)));
  EXPECT_FALSE(fs::exists(StagedPathOf(live.Database)));
  // The restored database opens.
  EXPECT_EQ(DatabaseProblems(live.Database, live.PutKey), u"");
}

TEST_F(MaintenanceFilesTest, ASwapCutBetweenItsRenamesIsFinishedByTheRecovery) {
  ASSERT_EQ(Utf8(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Reason), "");
  const auto slot1 = Snapshot(Backups());
  ChangeLiveDatabase();
  PutPicture(live.Container, "comp_1.jpg", std::string(3000, 'c'));
  {
    platform::testing::TFaultInjectionFileSystem faults;
    platform::TActiveFileSystemScope scope(faults);
    // The renames: two stagings, the safety slot's record, its pair and
    // its check file, the swap record, then the swap's two: the last one
    // fails.
    faults.FailRename(9);
    const TRestoreOutcome restored = RestorePair({.Live = live,
                                                  .Chosen = Slot(1).Database,
                                                  .BackupFolder = Backups(),
                                                  .Product = u"Dovra",
                                                  .Slot = 2,
                                                  .Now = now});
    EXPECT_FALSE(restored.Done);
    EXPECT_NE(restored.Reason.find(u"starts next"), std::u16string::npos) << Utf8(restored.Reason);
  }
  // The state between the two renames: the database is already the restored one, while the
  // container still waits under its staged name. The record is what tells the recovery to go
  // forward and not to discard the staged file, as it does below when there is no record.
  ASSERT_TRUE(fs::exists(SwapRecordPathOf(live)));
  ASSERT_TRUE(fs::exists(StagedPathOf(live.Container)));
  EXPECT_EQ(Digest(live.Database), slot1.at("Dovra - Backup Auto 01.adb"));
  RecoverMaintenanceFiles(live);
  EXPECT_EQ(Digest(live.Database), slot1.at("Dovra - Backup Auto 01.adb"));
  EXPECT_EQ(Digest(live.Container), slot1.at("Dovra - Backup Auto 01.cfs"));
  EXPECT_FALSE(fs::exists(SwapRecordPathOf(live)));
  EXPECT_FALSE(fs::exists(StagedPathOf(live.Container)));
  // Without a record, what is staged and the temporary files of a copy go
  // and the live files stay.
  const auto liveBefore = LiveBytes();
  WriteText(StagedPathOf(live.Database), "staged");
  // Only a suffix made of digits marks a temporary file of the program. The name ending in keep
  // has the same start and must survive.
  WriteText(fs::path(data.Path()) / ".Dovra.adb.123456", "cut short");
  WriteText(fs::path(data.Path()) / ".Dovra.adb.keep", "not ours");
  RecoverMaintenanceFiles(live);
  EXPECT_EQ(LiveBytes(), liveBefore);
  EXPECT_FALSE(fs::exists(StagedPathOf(live.Database)));
  EXPECT_FALSE(fs::exists(data.Path() / ".Dovra.adb.123456"));
  EXPECT_TRUE(fs::exists(data.Path() / ".Dovra.adb.keep"));
  // A swap record or a slot's record killed while it was written leaves
  // only its temporary file, which names nothing yet.
  const auto slotsBefore = Snapshot(Backups());
  // The content starts like a real swap record and stops partway. Under its temporary name it must
  // be removed and not acted on.
  WriteText(fs::path(data.Path()) / "..Dovra.swap.123456", "dovra swap 1\nadb\n");
  WriteText(fs::path(data.Path()) / "..Dovra.swap.keep", "not ours");
  WriteText(fs::path(Backups()) / "..Dovra - Backup Auto 01.replacing.42", "cut short");
  RecoverMaintenanceFiles(live, Backups());
  EXPECT_EQ(LiveBytes(), liveBefore);
  EXPECT_FALSE(fs::exists(data.Path() / "..Dovra.swap.123456"));
  EXPECT_TRUE(fs::exists(data.Path() / "..Dovra.swap.keep"));
  // The snapshot includes names that start with a dot, so equality proves that the temporary
  // record in the backup folder is gone and that the slots are untouched.
  EXPECT_EQ(Snapshot(Backups()), slotsBefore);
}

TEST_F(MaintenanceFilesTest, TheContainerIsRepairedOnACopyPutInPlaceByOneRename) {
  PutPicture(live.Container, "comp_1.jpg", std::string(3000, 'c'));
  // The bytes themselves are kept, not a digest, because the container is written back from them
  // before each round of the sweep below.
  const std::string before = ReadText(live.Container);
  const TFileOutcome repaired = RepairContainerFile(live);
  ASSERT_TRUE(repaired.Done) << Utf8(repaired.Reason);
  EXPECT_EQ(ContainerProblems(live.Container, kPassword), u"");
  {
    cfs::TContainerFileSystem c(live.Container, platform::fmOpenRead, kPassword, "", "", cfs::cfsNone);
    for (const char* name : {"\\book_1.jpg", "\\books_1.jpg", "\\comp_1.jpg"}) EXPECT_TRUE(c.FileExists(name)) << name;
  }
  for (const auto& [name, digest] : Snapshot(data.Path() / "images")) EXPECT_FALSE(name.starts_with(".")) << name;
  // A repair refused (the container does not open) is not done, with its
  // reason, and leaves the container as it was.
  {
    const std::string whole = ReadText(live.Container);
    // A copy of the pair, so the wrong password does not reach the later steps, which use the
    // fixture's own.
    TLivePair wrong = live;
    wrong.ContainerPassword = "wrong";
    const TFileOutcome refused = RepairContainerFile(wrong);
    EXPECT_FALSE(refused.Done);
    EXPECT_FALSE(refused.Reason.empty());
    EXPECT_EQ(ReadText(live.Container), whole);
    EXPECT_EQ(Snapshot(data.Path() / "images").size(), 1u);
  }
  // A kill at any write or sync: the recovery leaves the old container or
  // the repaired one, whole, and nothing beside it.
  WriteText(live.Container, before);
  for (const bool sync : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE((sync ? "death at sync " : "death at write ") + std::to_string(n));
      ASSERT_LT(n, 400) << "the repair never completes";
      bool done = false;
      {
        platform::testing::TFaultInjectionFileSystem faults;
        platform::TActiveFileSystemScope scope(faults);
        faults.KeepNamesUntilFolderSync();
        sync ? faults.DieAtSync(n) : faults.DieAtWrite(n);
        done = RepairContainerFile(live).Done;
        EXPECT_TRUE(faults.Crash());
      }
      RecoverMaintenanceFiles(live, Backups());
      // The repaired container is judged by its check and not by its bytes; only the old one has
      // bytes to compare with.
      EXPECT_TRUE(ReadText(live.Container) == before || ContainerProblems(live.Container, kPassword).empty());
      for (const auto& [name, digest] : Snapshot(data.Path() / "images")) EXPECT_FALSE(name.starts_with(".")) << name;
      // Done before the loop can end, so the sync sweep also starts from the container as it was
      // before the repair and not from a repaired one.
      WriteText(live.Container, before);
      if (done) break;
    }
  }
}

// The pattern has a full stop after the placeholder and the reason brings its own, yet the result
// holds one: "the disk is full. Your". The message number in brackets is put in front by the
// function, as the pattern does not contain it.
TEST(BackupMessageTest, TheReasonTakesItsPlace) {
  EXPECT_EQ(BackupNotMadeMessage(u"The backup was not made: <reason>. Your earlier backups are unchanged.",
                                 u"the disk is full."),
            u"[M108018] The backup was not made: the disk is full. Your earlier backups are unchanged.");
}

}  // namespace
}  // namespace dovra::testing
