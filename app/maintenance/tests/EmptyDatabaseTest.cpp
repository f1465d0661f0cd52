// The emptying of the whole database over a copy of the built master with
// records, a container of pictures and reminder files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/EmptyDatabase.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

// The fixture creates the container with it and live carries it to EmptyDatabase, so the two must
// agree.
const std::string kPassword = "secret";

size_t Count(const std::u16string& table) {
  const std::vector<std::u16string> rows = SelectRows(u"SELECT COUNT(*) FROM " + table);
  return rows.empty() ? 0 : std::stoul(Utf8(rows.front()));
}

// Maps name to bytes for the regular files right in the folder. The iterator does not descend, so
// the backup and background folders are left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}

// Builds a live pair of database and container with records to lose and settings to keep or reset.
// Both are closed again before a test starts, since the tests compare the files byte for byte.
struct EmptyDatabaseTest : ::testing::Test {
  EmptyDatabaseTest() {
    fs::create_directories(data.Path() / "backup");
    fs::create_directories(data.Path() / "background");
    live.Database = CopyOfMaster(data, "Dovra.adb");
    live.Container = (data.Path() / "Dovra_img.cfs").string();
    live.PutKey = [](dve::TDVEDatabase& db) { PutDatabaseCryptoParams(db.CryptoParams()); };
    live.ContainerPassword = kPassword;
    {
      // Leaving the block closes the stream and then the container, so the file is complete before
      // a test reads it.
      cfs::TContainerFileSystem c(live.Container, platform::fmCreate, kPassword, "", "", cfs::cfsNone);
      cfs::TCFSFileStream stream(&c, "\\book_1.jpg", cfs::kModeCreate, "", "", "", cfs::cfsNone);
      stream.Write("picture", 7);
    }
    {
      std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
      ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('book')");
      ExecuteSql(u"INSERT INTO hv_syst_coun (hv_syst_coun_desc) VALUES ('Land')");
      // The website must survive the emptying, while the language has to change from 'DE' to 'EN'.
      ExecuteSql(
          u"UPDATE hv_syst_master SET hv_syst_master_website = 'https://example.org', "
          u"hv_syst_master_lang_code = 'DE', hv_syst_master_backup_auto = TRUE");
      ExecuteSql(u"UPDATE hv_syst_whoami SET hv_syst_whoami_lastname = 'Owner'");
      // Counted from the master's own rows, so the tests rest on no fixed number.
      multi = Count(u"hv_syst_multi");
      dm->DovraDataBase->Close();
    }
    WriteText(data.Path() / "background" / "dvbg - book - 1.txt", "reminders");
    WriteText(data.Path() / "background" / "other.txt", "kept");
  }
  // Now is fixed at noon on 5 March 2016, so a setting that returns to the first of the year must
  // read 1/1/2016 on whatever day the test runs.
  TEmptyDatabaseRequest Request() const {
    return {.Live = live,
            .BackupFolder = (data.Path() / "backup").string(),
            .Product = u"Dovra",
            .Master = (data.Path() / "DvMaster.adb").string(),
            .Background = (data.Path() / "background").string(),
            .Now = platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0),
            .Progress = {}};
  }
  ScratchFolder data;
  TLivePair live;
  size_t multi = 0;
};

TEST_F(EmptyDatabaseTest, TheDatabaseIsEmptiedButForTheProgramsOwnRows) {
  const std::string before = ReadText(live.Database);
  std::vector<int32_t> steps;
  TEmptyDatabaseRequest request = Request();
  request.Progress = [&](int32_t step, const std::u16string&) {
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  };
  const TFileOutcome done = EmptyDatabase(request);
  ASSERT_TRUE(done.Done) << Utf8(done.Reason);
  EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ReadText(data.Path() / "backup" / "Dovra - Backup Empty.adb"), before);
  EXPECT_TRUE(fs::exists(data.Path() / "DvMaster.adb"));
  EXPECT_FALSE(fs::exists(data.Path() / "background" / "dvbg - book - 1.txt"));
  EXPECT_TRUE(fs::exists(data.Path() / "background" / "other.txt"));
  // A leading dot marks the work files, which must not outlive the run.
  for (const auto& [name, bytes] : Snapshot(data.Path())) EXPECT_FALSE(name.starts_with(".")) << name;
  EXPECT_EQ(DatabaseProblems(live.Database, live.PutKey), u"");
  {
    cfs::TContainerFileSystem c(live.Container, platform::fmOpenRead, kPassword, "", "", cfs::cfsNone);
    EXPECT_FALSE(c.FileExists("\\book_1.jpg"));
  }
  std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
  EXPECT_EQ(Count(u"hv_book_hist"), 0u);
  EXPECT_EQ(Count(u"hv_syst_coun"), 0u);
  EXPECT_EQ(Count(u"hv_syst_multi"), multi) << "the system tables are refilled";
  // Without this, a master with no such rows would pass the check above as 0 equal to 0.
  EXPECT_GT(multi, 0u);
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_whoami_lastname FROM hv_syst_whoami"), (std::vector<std::u16string>{u""}));
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_directory_backup, hv_syst_directory_backup_mod FROM hv_syst_directory"),
            (std::vector<std::u16string>{u"|False"}));
  // ASSERT, because the loop below takes front() of each result, which needs a row to be there.
  ASSERT_EQ(Count(u"hv_syst_master"), 1u);
  using K = TSettingDefault::TKind;
  for (const TSettingDefault& s : SettingDefaults()) {
    const std::u16string value = SelectRows(u"SELECT " + std::u16string(s.Field) + u" FROM hv_syst_master").front();
    std::u16string expected;
    switch (s.Kind) {
      case K::Bool:
        expected = s.Int ? u"True" : u"False";
        break;
      case K::Int:
        expected = platform::IntToStr(s.Int);
        break;
      case K::Double:
        expected = u"0";
        break;
      case K::Text:
        expected = s.Text;
        break;
      case K::FirstOfYear:
        expected = u"1/1/2016";
        break;
      case K::Kept:
      case K::KeptWebsite:
        // This goes on to the next setting, past the comparison below; a kept field has no default
        // to compare with.
        continue;
    }
    EXPECT_EQ(Utf8(value), Utf8(expected)) << Utf8(s.Field);
  }
  // The fixture sets the website alone, so finding it in both columns shows that internet_home is
  // filled from it.
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_master_internet_home, hv_syst_master_website FROM hv_syst_master"),
            (std::vector<std::u16string>{u"https://example.org|https://example.org"}));
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_master_lang_code FROM hv_syst_master"), (std::vector<std::u16string>{u"EN"}));
}

// Fails the first rename, then the second and so on. A round follows another only when the live
// pair came back unchanged, so each starts from the same two files.
TEST_F(EmptyDatabaseTest, AFailureBeforeTheSwapLeavesTheLiveFilesAndNoWorkFile) {
  const std::string database = ReadText(live.Database), container = ReadText(live.Container);
  for (int n = 1;; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n));
    // Bounds a loop that has no end of its own, should the run fail at each n.
    ASSERT_LT(n, 40);
    TFileOutcome done;
    {
      // The faults act inside this block only; the recovery below runs on the ordinary file
      // system, as after a new start.
      platform::testing::TFaultInjectionFileSystem faults;
      platform::TActiveFileSystemScope scope(faults);
      faults.FailRename(n);
      done = EmptyDatabase(Request());
    }
    // The run no longer depended on rename n, so there is no further failure to try.
    if (done.Done) break;
    EXPECT_FALSE(done.Reason.empty());
    RecoverMaintenanceFiles(live, (data.Path() / "backup").string());
    const bool emptied = ReadText(live.Database) != database;
    // Not done: the old pair, or (the swap's own renames) the new one the
    // recovery finished; never one side new and the other old.
    EXPECT_EQ(emptied, ReadText(live.Container) != container);
    if (!emptied) {
      EXPECT_EQ(ReadText(live.Database), database);
    }
    for (const auto& [name, bytes] : Snapshot(data.Path())) EXPECT_FALSE(name.starts_with(".")) << name;
    // The recovery has finished the swap, so the live files are no longer those the next round
    // would compare with.
    if (emptied) break;
  }
}

TEST_F(EmptyDatabaseTest, ADeathAtAnyWriteOrSyncLeavesTheOldPairOrTheEmptiedOne) {
  const std::string database = ReadText(live.Database), container = ReadText(live.Container);
  ScratchFolder saved;
  // A death may leave either pair behind, so each round is put back from this copy.
  fs::copy(data.Path(), saved.Path() / "data", fs::copy_options::recursive);
  int points = 0;
  for (const bool sync : {false, true}) {
    // n goes 1, 2, 3, 4, 6, 9, 13, 19, for writes first and then afresh for syncs.
    for (int n = 1;; n += std::max(1, n / 2)) {
      SCOPED_TRACE((sync ? "death at sync " : "death at write ") + std::to_string(n));
      fs::remove_all(data.Path());
      fs::copy(saved.Path() / "data", data.Path(), fs::copy_options::recursive);
      int64_t count = 0;
      {
        platform::testing::TFaultInjectionFileSystem faults;
        platform::TActiveFileSystemScope scope(faults);
        faults.KeepNamesUntilFolderSync();
        sync ? faults.DieAtSync(n) : faults.DieAtWrite(n);
        // There is no try here: even when dying, the run has to return an outcome, and an
        // exception would fail the test. The outcome is ignored because the files decide.
        EmptyDatabase(Request());
        count = sync ? faults.Syncs() : faults.Writes();
        if (count >= n) {
          EXPECT_TRUE(faults.Crash());
        }
      }
      RecoverMaintenanceFiles(live, (data.Path() / "backup").string());
      const bool old = ReadText(live.Database) == database;
      EXPECT_EQ(old, ReadText(live.Container) == container) << "never one side new and the other old";
      if (!old) {
        // Differing bytes alone could also be a damaged file, so the new database must open
        // without problems and hold its refilled rows.
        EXPECT_EQ(DatabaseProblems(live.Database, live.PutKey), u"");
        std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
        EXPECT_EQ(Count(u"hv_book_hist"), 0u);
        EXPECT_EQ(Count(u"hv_syst_multi"), multi);
      }
      for (const auto& [name, bytes] : Snapshot(data.Path())) EXPECT_FALSE(name.starts_with(".")) << name;
      // The run ended before its death was due. It is checked like the others but not counted as a
      // point.
      if (count < n) break;
      ++points;
    }
  }
  // Write and sync deaths are counted together here.
  EXPECT_GE(points, 10);
}

}  // namespace
}  // namespace dovra::testing
