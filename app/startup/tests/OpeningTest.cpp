// The opening of the user's data in a scratch data folder: the first run
// from the built master, the refusals and their messages, the key, the
// stored folders, the version check and the picture container.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>

#include "app/maintenance/MaintenanceFiles.h"
#include "app/startup/DatabaseSettings.h"
#include "app/startup/tests/StartTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/Product.h"
#include "platform/os/Folders.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

// Plays starts of the program on a scratch data folder: Open() is a start, Stop() ends it, and
// another Open() is the next start on what the first left behind. Tests that need an existing
// database call FirstRun(), change files, rows or the registry while nothing is running, and open
// again. ExpectMessage() comes before the step that reports something, and the messages gather in
// "shown" until a test clears it. DataOf compares what databases contain, SameBytes and ReadBytes
// compare the files themselves.
std::string Jpeg(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return {data.constData(), static_cast<size_t>(data.size())};
}

void Write(const std::string& path, const std::string& bytes) {
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
  // are in the file before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

struct OpeningTest : StartFixture {
  // A first run, then the program stopped: Dovra.adb is there.
  void FirstRun() {
    PutMaster();
    ASSERT_TRUE(Open());
    Stop();
  }
  // Runs statements on the closed user database (default key).
  void OnUser(const std::vector<std::u16string>& statements) {
    // The helper has its own connection, apart from the program's data module, so call it only
    // after Stop(). It lives for this call alone, and the next Open() finds the file free again.
    Databases dbs;
    dbs.Database("User", Data("Dovra.adb"), 4096).Open();
    dve::TDVEQuery& q = dbs.Query("User", u"");
    for (const std::u16string& s : statements) {
      // One query object serves all the statements, so it is closed before it gets its next text.
      q.Close();
      q.SetSQLText(s);
      q.ExecSQL();
    }
  }
};

TEST_F(OpeningTest, AFirstRunMakesTheDatabaseFromTheMaster) {
  PutMaster();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(window->vgb_first_run);
  EXPECT_FALSE(window->vgb_upgraded);
  EXPECT_FALSE(upgrade->Visible());
  EXPECT_TRUE(dm->DovraDataBase->Connected());
  EXPECT_EQ(DataOf(Data("Dovra.adb")), MasterData());
  // The applied master is moved away unchanged under another name. With DvMaster.adb gone from the
  // data folder, the next start has no new master to apply.
  EXPECT_TRUE(SameBytes(Data("master/DvMasterDone.adb"), DOVRA_TEST_MASTER));
  EXPECT_FALSE(fs::exists(Data("DvMaster.adb")));
  for (const char* folder : {"repfr3", "backup", "images", "master"}) EXPECT_TRUE(fs::is_directory(Data(folder)));
  EXPECT_TRUE(fs::is_directory(Utf8(window->vgs_mydocsdir)));
  EXPECT_EQ(window->vgs_db_lang, u"EN");
  EXPECT_TRUE(window->vgb_cfs_open);
  EXPECT_TRUE(fs::exists(Data("images/Dovra_img.cfs")));
  EXPECT_TRUE(Dovra_Version_Check(*window, u"start"));
  EXPECT_EQ(window->Caption(), u"Dovra");
}

TEST_F(OpeningTest, TheOpeningFinishesARestoreCutBetweenItsRenames) {
  FirstRun();
  const std::string chosen = Data("chosen.adb");
  // Copied before the rows are deleted, so the chosen file holds the help texts that the live
  // database is about to lose.
  fs::copy_file(Data("Dovra.adb"), chosen);
  const auto before = DataOf(chosen);
  OnUser({u"DELETE FROM hv_syst_help"});
  // Makes sure the deletion changed something; otherwise the comparison at the end would hold even
  // if no restore had been finished.
  ASSERT_NE(DataOf(Data("Dovra.adb")), before);
  const TLivePair live{.Database = Data("Dovra.adb"),
                       .Container = Data("images/Dovra_img.cfs"),
                       .PutKey = [](dve::TDVEDatabase& db) { PutDatabaseCryptoParams(db.CryptoParams()); },
                       .ContainerPassword = platform::WideToAnsi(window->vgs_cfspassword)};
  {
    // The block takes the faults away again before Open(), so the finishing of the restore runs on
    // a working file system.
    platform::testing::TFaultInjectionFileSystem faults;
    platform::TActiveFileSystemScope use(faults);
    // The staging, the safety slot's record, its pair with its check file
    // and the swap record are renamed in; the swap's own rename fails.
    faults.FailRename(7);
    const TRestoreOutcome restored = RestorePair(
        {.Live = live, .Chosen = chosen, .BackupFolder = Data("backup"), .Product = u"Dovra", .Slot = 1, .Now = 0});
    EXPECT_FALSE(restored.Done);
  }
  // The swap record is what the next start goes by: it finds the restore cut short, brings the
  // chosen data in, and then removes both the record and the staged file.
  ASSERT_TRUE(fs::exists(SwapRecordPathOf(live)));
  ASSERT_TRUE(Open());
  EXPECT_EQ(DataOf(Data("Dovra.adb")), before);
  EXPECT_FALSE(fs::exists(SwapRecordPathOf(live)));
  EXPECT_FALSE(fs::exists(StagedPathOf(live.Database)));
}

TEST_F(OpeningTest, TheShippedMasterComesInOnlyWhenNew) {
  const fs::path program = platform::OwnExecutable();  // inside the build tree
  ASSERT_TRUE(PlaceShippedMaster(*window, program));
  EXPECT_TRUE(SameBytes(Data("DvMaster.adb"), DOVRA_TEST_MASTER));
  ASSERT_TRUE(Open());
  Stop();
  // The result is true both when the master is placed and when there is nothing to do; only the
  // missing DvMaster.adb shows that it was not placed a second time.
  EXPECT_TRUE(PlaceShippedMaster(*window, program));  // applied already
  EXPECT_FALSE(fs::exists(Data("DvMaster.adb")));
}

TEST_F(OpeningTest, ACrashInTheFirstCopyLeavesNoDatabaseAndTheNextStartCopiesAgain) {
  PutMaster();
  {
    platform::testing::TFaultInjectionFileSystem faults;
    platform::TActiveFileSystemScope use(faults);
    faults.DieAtSync(1);
    ExpectMessage();
    EXPECT_FALSE(Open());
    EXPECT_TRUE(faults.Crash());
  }
  Stop();
  // A half-copied file under this name would be taken for the user's database by the next start.
  // It must be absent, and the master still in place, for the copy to be made again.
  EXPECT_FALSE(fs::exists(Data("Dovra.adb")));
  ASSERT_TRUE(Open());
  EXPECT_EQ(DataOf(Data("Dovra.adb")), MasterData());
}

TEST_F(OpeningTest, WithoutMasterOrDatabaseTheStartStops) {
  // Nothing is put into the data folder here, so the start finds neither a database nor a master
  // and has to give up after a single message.
  ExpectMessage();
  EXPECT_FALSE(Open());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100090] ");
  EXPECT_EQ(shown[0].Text, u"Dovra DataBase \"" + window->vgs_datadir +
                               u"Dovra.adb\" can not be found ! Please check or re-install completely via Dovra "
                               u"website.\r\n\r\nThe program will now stop.");
  EXPECT_EQ(shown[0].Caption, u"Warning");
  EXPECT_EQ(shown[0].Ok, u"Ok");
}

TEST_F(OpeningTest, RefusalsNameTheirReason) {
  // "arrange" runs after the folder has been emptied, so a case may make a first run of its own.
  // "text" is the reason only; the closing sentence that both cases share is added when comparing.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::u16string text;
  };
  const std::u16string user = window->vgs_datadir + u"Dovra.adb";
  const Case cases[] = {
      {"text file", [&] { Write(Data("Dovra.adb"), "not a database\n"); },
       u"The Dovra DataBase \"" + user +
           u"\" can not be opened: it is not a Dovra database file. The file has not been changed."},
      {"bad key setting",
       [&] {
         // The first run has to succeed under the default key before the setting is spoiled, or
         // there would be no database to refuse.
         FirstRun();
         registry.WriteValue(platform::HKEY_CURRENT_USER, kDatabaseSettingsKey, kDatabaseKeyValue,
                             std::u16string(u"zz"));
       },
       u"The Dovra DataBase \"" + user +
           u"\" can not be opened: the database key setting is not valid. The file has not been changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder, registry and message list are all reset, because a file, key value or message of the
    // case before would change the result or the count of this one.
    fs::remove_all(Data(""));
    fs::create_directories(Data(""));
    registry = platform::MemoryRegistry();
    shown.clear();
    c.arrange();
    ExpectMessage();
    EXPECT_FALSE(Open());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Code, u"[M100091] ");
    EXPECT_EQ(shown[0].Text, c.text + u"\r\n\r\nThe program will now stop.");
    Stop();
  }
}

TEST_F(OpeningTest, ASecondProgramOnTheDataFolderStops) {
  FirstRun();
  const int other = ::open(Data("dovra.lock").c_str(), O_RDWR);
  // Stands in for the other program: flock ties a lock to the open file description, so a lock
  // held through this descriptor also refuses the program's attempt within the same process.
  // LOCK_NB fails at once if the lock is taken, so success shows that Stop() let go of it.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock file is there after a run";
  ExpectMessage();
  EXPECT_FALSE(Open());
  ::close(other);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code + shown[0].Text, u"[M100097] Dovra is already running.\r\n\r\nThis program will now stop.");
}

TEST_F(OpeningTest, AHouseholdKeyOpensTheFirstRunsDatabaseAndTheDefaultNoLonger) {
  std::u16string hex;
  // 47 times "5A" gives the 94 hex digits the setting requires. It is in the registry before the
  // first start, so the database is made under this key although the master has the default one.
  for (int i = 0; i < 47; ++i) hex += u"5A";
  registry.WriteValue(platform::HKEY_CURRENT_USER, kDatabaseSettingsKey, kDatabaseKeyValue, hex);
  // A small master under the default key, as the build makes them.
  MakePair(Data("DvMaster.adb"), root.File("unused.adb"), true);
  // Asks, without opening the file, whether it is encrypted and the default parameters fit it. It
  // uses a connection of its own, so it is called after Stop().
  const auto opensWithDefault = [&] {
    Databases dbs;
    dve::TDVEDatabase& db = dbs.Database("Default", Data("Dovra.adb"), 4096);
    return db.IsDatabaseEncrypted() && db.IsCryptoParamsValid();
  };
  ASSERT_TRUE(Open());
  Stop();
  EXPECT_FALSE(opensWithDefault());
  ASSERT_TRUE(Open());  // with the setting
  EXPECT_TRUE(Dovra_Version_Check(*window, u"start"));
  Stop();
  // A new master (under the default) upgrades it, and the key stays.
  MakePair(Data("DvMaster.adb"), root.File("unused2.adb"), true);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(window->vgb_upgraded);
  Stop();
  // The upgrade took its data from a master under the default key; the user's file must still
  // refuse that key and open with the setting.
  EXPECT_FALSE(opensWithDefault());
  ASSERT_TRUE(Open());
}

TEST_F(OpeningTest, VersionsAreComparedAsTexts) {
  FirstRun();
  // "2016.0" and "2016" are equal as numbers but differ as texts, so the check must refuse them.
  OnUser({u"UPDATE hv_syst_master SET hv_syst_master_minimum_version = '2016.0'"});
  // The opening itself succeeds with such a database; the refusal comes from the separate version
  // check that follows.
  ASSERT_TRUE(Open());
  ExpectMessage();
  EXPECT_FALSE(Dovra_Version_Check(*window, u"start"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100099] ");
  EXPECT_EQ(shown[0].Text,
            u"The Dovra - DataBase version (2016.0 - 16.160430) does not match the Dovra - Program version (2016 - "
            u"16.160430) ! Please check or re-install via the Dovra website.\r\n\r\nThis program will now stop.");
}

TEST_F(OpeningTest, StoredFoldersAreKeptOnlyWhenUsable) {
  FirstRun();
  const std::u16string imports = Wide(root.File("imp"));
  std::u16string exe = Wide(platform::OwnFolder());
  if (!exe.ends_with(u'/')) exe += u'/';
  // Four choices marked as changed by the user: a folder inside the program's own, a Windows path,
  // a usable folder that need not exist yet, and one under /proc, where no folder can be made.
  // Only the third is kept, and it is created.
  OnUser({u"UPDATE hv_syst_directory SET hv_syst_directory_export = '" + exe +
          u"INOUT', hv_syst_directory_export_mod = TRUE, hv_syst_directory_backup = 'C:\\Users\\x\\Backup', "
          u"hv_syst_directory_backup_mod = TRUE, hv_syst_directory_import = '" +
          imports +
          u"', hv_syst_directory_import_mod = TRUE, hv_syst_directory_report = '/proc/x', "
          u"hv_syst_directory_report_mod = TRUE"});
  ASSERT_TRUE(Open());
  EXPECT_EQ(window->vgs_dir_export, window->vgs_mydocsdir);
  EXPECT_EQ(window->vgs_dir_backup, window->vgs_datadir + u"backup");
  EXPECT_EQ(window->vgs_dir_import, imports);
  EXPECT_TRUE(fs::is_directory(Utf8(imports)));
  EXPECT_EQ(window->vgs_dir_report, window->vgs_mydocsdir);
  Stop();
  // The table does not follow the window in all three: export and backup are stored with their
  // replacements, while the report folder keeps "/proc/x" although the run used the documents
  // folder.
  EXPECT_EQ(Rows(Data("Dovra.adb"),
                 u"SELECT hv_syst_directory_export, hv_syst_directory_backup, hv_syst_directory_report FROM "
                 u"hv_syst_directory",
                 true),
            (std::vector<std::u16string>{window->vgs_mydocsdir + u"|" + window->vgs_datadir + u"backup|/proc/x"}));

  // With the mark off, the stored text is not a choice of the user, so "old" is overwritten with
  // the documents folder.
  OnUser({u"UPDATE hv_syst_directory SET hv_syst_directory_import_mod = FALSE, hv_syst_directory_import = 'old'"});
  ASSERT_TRUE(Open());
  Stop();
  EXPECT_EQ(Rows(Data("Dovra.adb"), u"SELECT hv_syst_directory_import FROM hv_syst_directory", true),
            std::vector<std::u16string>{window->vgs_mydocsdir});
}

TEST_F(OpeningTest, AMissingContainerTakesInTheLoosePictures) {
  FirstRun();
  fs::remove(Data("images/Dovra_img.cfs"));
  for (const char* name : {"book_1.jpg", "book_2.jpg", "peop_3.jpg"}) Write(Data("images/") + name, Jpeg(20));
  // This picture is removed with the loose ones but does not go into the container, as the checks
  // below show.
  Write(Data("images/a_org.jpg"), Jpeg(30));
  fs::create_symlink(Data("images/gone.jpg"), Data("images/b.jpg"));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(window->vgb_cfs_open);
  for (const char16_t* name : {u"book_1.jpg", u"book_2.jpg", u"peop_3.jpg"}) EXPECT_TRUE(window->cfs_file_exist(name));
  EXPECT_FALSE(window->cfs_file_exist(u"a_org.jpg"));
  for (const char* gone : {"book_1.jpg", "book_2.jpg", "peop_3.jpg", "a_org.jpg"})
    EXPECT_FALSE(fs::exists(Data("images/") + gone)) << gone;
  // is_symlink looks at the link itself. Its target does not exist, so fs::exists would say no
  // even with the link still in place.
  EXPECT_TRUE(fs::is_symlink(Data("images/b.jpg")));
}

TEST_F(OpeningTest, AContainerThatCannotBeOpenedOrMadeIsReportedAndTheStartGoesOn) {
  FirstRun();
  // A damaged header: reported, never replaced.
  std::string bytes = ReadBytes(Data("images/Dovra_img.cfs"));
  // Turning over all eight bits changes the first byte whatever its value was, so the header is
  // certain to differ.
  bytes[0] = static_cast<char>(bytes[0] ^ 0xFF);
  Write(Data("images/Dovra_img.cfs"), bytes);
  ExpectMessage();
  EXPECT_TRUE(Open());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100093] ");
  EXPECT_TRUE(
      shown[0].Text.starts_with(u"The Dovra picture file \"" + window->vgs_cfsfile + u"\" can not be opened: "));
  EXPECT_FALSE(window->vgb_cfs_open);
  // The user's pictures may still be in the damaged file, so the start must not write to it or put
  // a new container in its place.
  EXPECT_TRUE(ReadBytes(Data("images/Dovra_img.cfs")) == bytes);
  Stop();

  // A new one whose writes are refused: reported, no file left.
  fs::remove(Data("images/Dovra_img.cfs"));
  platform::testing::TFaultInjectionFileSystem faults;
  platform::TActiveFileSystemScope use(faults);
  shown.clear();
  ExpectMessage();
  // The database's own writes go first; the container's are the ones that fail.
  dm->DovraDataBase->AfterConnect = [&](platform::TObject*) { faults.FailWrite(1, true); };
  EXPECT_TRUE(Open());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100093] ");
  EXPECT_FALSE(window->vgb_cfs_open);
  // A half-made container left here would be met as a damaged one by the next start, which reports
  // such a file and does not replace it.
  EXPECT_FALSE(fs::exists(Data("images/Dovra_img.cfs")));
}

}  // namespace
}  // namespace dovra::testing
