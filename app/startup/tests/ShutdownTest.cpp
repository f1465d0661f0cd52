// The shutdown's parts on a copy of the built master: the due automatic
// maintenance as a table of states, jobs and what moves; the shutdown
// screen's texts with the database's texts and without any database.
#include "app/maintenance/MaintenanceFiles.h"
#include "app/startup/StartSequence.h"
#include "app/startup/Tables.h"
#include "app/startup/hv9998.h"
#include "app/startup/tests/StartupTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::EncodeDate;
using platform::EncodeTime;

// Records the jobs asked for; a backup answers as told.
struct TRecordingJobs final : IMaintenanceJobs {
  // The calls in the order they came, so one comparison checks which jobs ran, their order and the
  // slot handed to the backup.
  std::vector<std::string> Asked;
  bool BackupWorks = true;
  // Runs inside CleanRefs when set, which lets a test change something, such as the clock, while
  // the cleaning is still under way.
  std::function<void()> DuringClean;
  // The call is recorded before the answer is given, so a failing backup still shows in Asked.
  TMaintenanceOutcome Backup(int32_t slot) override {
    Asked.push_back("Backup(" + std::to_string(slot) + ")");
    return {BackupWorks, BackupWorks ? u"" : u"the disk is full"};
  }
  TMaintenanceOutcome Compact() override {
    Asked.push_back("Compact");
    return {true, u""};
  }
  TMaintenanceOutcome CleanRefs() override {
    Asked.push_back("CleanRefs");
    if (DuringClean) DuringClean();
    return {true, u""};
  }
};

// Puts the recorder in the window in place of real jobs and holds the clock at noon, so a test
// sees both what the check asked for and what it wrote to hv_syst_master.
class MaintenanceTest : public MasterFixture {
 protected:
  MaintenanceTest() {
    seams.clock.SetNow(Noon());
    window->MaintenanceJobs = &jobs;
  }
  static platform::TDateTime Noon() { return EncodeDate(2016, 3, 5) + EncodeTime(12, 0, 0, 0); }
  // Reads the row through its own query, not through the data module's table. The parts are backup
  // last, compact last, clean last and slot, joined by bars. A date without a time prints as
  // 2/1/2016, one stamped by the check as 3/5/2016 12:00:00 PM, so the text tells an untouched
  // date from a moved one.
  std::u16string State() {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"SELECT hv_syst_master_backup_last, hv_syst_master_compact_last, hv_syst_master_clean_last, "
        u"hv_syst_master_backup_version FROM hv_syst_master");
    q.Open();
    std::u16string row;
    for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? u"|" : u"") + q.Fields(i)->AsString();
    return row;
  }
  TRecordingJobs jobs;
};

TEST_F(MaintenanceTest, DueJobsRunAndMoveTheirDatesOnlyWhenDone) {
  // With the clock on 5 March and each frequency set to 7, old is 33 days back and therefore due,
  // while recent is 4 days back and not due.
  const std::u16string now = u"3/5/2016 12:00:00 PM", old = u"2/1/2016", recent = u"3/1/2016";
  struct Case {
    const char* name;
    bool backup, compact, clean;
    const char16_t* backupLast;
    const char16_t* compactLast;
    int slot;
    bool backupWorks;
    std::vector<std::string> asked;
    std::u16string after;  // backup last, compact last, clean last, slot
  };
  // A due compaction asks for a backup first, even when the backup itself is not due, and a failed
  // backup stops the compaction and leaves dates and slot alone. After a good backup the slot
  // moves on by one and wraps from 5 to 1. Stored slots outside 1 to 5, here 0 and 9, count as 1,
  // so the backup goes to 1 and 2 is stored.
  const std::vector<Case> cases = {
      {"backup due, slot 5",
       true,
       false,
       false,
       u"2016-02-01",
       u"2016-02-01",
       5,
       true,
       {"Backup(5)"},
       now + u"|" + old + u"|" + old + u"|1"},
      {"backup not due",
       true,
       false,
       false,
       u"2016-03-01",
       u"2016-02-01",
       2,
       true,
       {},
       recent + u"|" + old + u"|" + old + u"|2"},
      {"compaction due, backup not",
       true,
       true,
       false,
       u"2016-03-01",
       u"2016-02-01",
       2,
       true,
       {"Backup(2)", "Compact"},
       now + u"|" + now + u"|" + old + u"|3"},
      {"both due",
       true,
       true,
       false,
       u"2016-02-01",
       u"2016-02-01",
       3,
       true,
       {"Backup(3)", "Compact"},
       now + u"|" + now + u"|" + old + u"|4"},
      {"both due, the backup fails",
       true,
       true,
       false,
       u"2016-02-01",
       u"2016-02-01",
       3,
       false,
       {"Backup(3)"},
       old + u"|" + old + u"|" + old + u"|3"},
      {"slot 0",
       true,
       false,
       false,
       u"2016-02-01",
       u"2016-02-01",
       0,
       true,
       {"Backup(1)"},
       now + u"|" + old + u"|" + old + u"|2"},
      {"slot 9",
       true,
       false,
       false,
       u"2016-02-01",
       u"2016-02-01",
       9,
       true,
       {"Backup(1)"},
       now + u"|" + old + u"|" + old + u"|2"},
      {"flags off",
       false,
       false,
       false,
       u"2016-02-01",
       u"2016-02-01",
       3,
       true,
       {},
       old + u"|" + old + u"|" + old + u"|3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes all the flags, frequencies, dates and the slot, because the check of the
    // case before has changed the same row.
    Exec(std::u16string(u"UPDATE hv_syst_master SET hv_syst_master_backup_auto = ") + (c.backup ? u"TRUE" : u"FALSE") +
         u", hv_syst_master_compact_auto = " + (c.compact ? u"TRUE" : u"FALSE") + u", hv_syst_master_clean_auto = " +
         (c.clean ? u"TRUE" : u"FALSE") +
         u", hv_syst_master_backup_frequency = 7, hv_syst_master_compact_frequency = 7, "
         u"hv_syst_master_clean_frequency = 7, hv_syst_master_backup_last = '" +
         c.backupLast + u"', hv_syst_master_compact_last = '" + c.compactLast +
         u"', hv_syst_master_clean_last = '2016-02-01', hv_syst_master_backup_version = " + platform::IntToStr(c.slot));
    // The UPDATE went past this table component, so it is closed and cannot offer the check the
    // row it held before.
    dm->tbhv_syst_master->Close();
    // One recorder serves all the cases, so its list and its answer are set anew each time.
    jobs.Asked.clear();
    jobs.BackupWorks = c.backupWorks;
    proc_Global_DataBaseCheck(*window);
    EXPECT_EQ(jobs.Asked, c.asked);
    EXPECT_EQ(State(), c.after);
  }
}

TEST_F(MaintenanceTest, CleaningStoresTheClockAfterItAndNoJobsMeansNoChange) {
  Exec(
      u"UPDATE hv_syst_master SET hv_syst_master_clean_auto = TRUE, hv_syst_master_clean_frequency = 7, "
      u"hv_syst_master_clean_last = '2016-02-01', hv_syst_master_backup_auto = TRUE, "
      u"hv_syst_master_backup_frequency = 7, hv_syst_master_backup_last = '2016-02-01', "
      u"hv_syst_master_compact_last = '2016-02-01', hv_syst_master_backup_version = 1");
  // Moves the clock four minutes on during the cleaning. The clean date must then read 12:04, the
  // time after the job, while the backup that ran before it keeps 12:00.
  jobs.DuringClean = [this] { seams.clock.SetNow(Noon() + EncodeTime(0, 4, 0, 0)); };
  // Backup and cleaning are both due here, yet without jobs the dates and the slot must stay. That
  // also leaves the row ready for the second check below.
  window->MaintenanceJobs = nullptr;
  proc_Global_DataBaseCheck(*window);
  EXPECT_EQ(State(), u"2/1/2016|2/1/2016|2/1/2016|1");
  window->MaintenanceJobs = &jobs;
  proc_Global_DataBaseCheck(*window);
  EXPECT_EQ(jobs.Asked, (std::vector<std::string>{"Backup(1)", "CleanRefs"}));
  EXPECT_EQ(State(), u"3/5/2016 12:00:00 PM|2/1/2016|3/5/2016 12:04:00 PM|2");
}

// The program's own jobs over the live files and every data module: a due
// backup writes the slot's verified pair and reopens what it closed, the
// compaction follows it, the clean-up removes a look-up row no record uses.
TEST_F(MaintenanceTest, TheProgramsJobsBackUpIntoTheSlotAndCompactAfterIt) {
  // Declared before the tables are opened, so the modules live until the end of the test, after
  // the tables are closed again.
  const auto modules = MakeModuleData();
  Ensure<platform::vcl::TPanel>(*window, u"pn_bott_hint");
  const std::filesystem::path backups = folder.Path() / "backup";
  std::filesystem::create_directories(backups);
  window->vgs_dbdir = platform::Utf8ToUtf16(folder.Path().string()) + u"/";
  window->vgs_dir_backup = platform::Utf8ToUtf16(backups.string());
  // With this flag off the backup is expected to hold no container, which the check on
  // slot3.Container confirms.
  window->vgb_cfs_open = false;
  Exec(
      u"UPDATE hv_syst_master SET hv_syst_master_backup_auto = TRUE, hv_syst_master_compact_auto = TRUE, "
      u"hv_syst_master_clean_auto = TRUE, hv_syst_master_backup_frequency = 7, "
      u"hv_syst_master_compact_frequency = 7, hv_syst_master_clean_frequency = 7, "
      u"hv_syst_master_backup_last = '2016-02-01', hv_syst_master_compact_last = '2016-02-01', "
      u"hv_syst_master_clean_last = '2016-02-01', hv_syst_master_backup_version = 3");
  Exec(u"INSERT INTO hv_syst_coun (hv_syst_coun_desc) VALUES ('Nobodys land')");
  proc_Global_Open_Tables(*window);
  // Replaces the recorder the fixture installed. Were the recorder still in place, it would report
  // success without writing a file, hence the assertion that follows.
  InstallMaintenanceJobs(*window);
  ASSERT_NE(window->MaintenanceJobs, &jobs);
  proc_Global_DataBaseCheck(*window);
  // The slot number appears with two digits in the file name, so slot 3 gives "03".
  const TBackupFiles slot3 = BackupFilesOf(backups.string(), u"Dovra - Backup Auto 03");
  EXPECT_EQ(Utf8(PairProblems(slot3)), "");
  EXPECT_FALSE(std::filesystem::exists(slot3.Container));
  // The backup and the compaction need the database closed for a while; afterwards it must be
  // connected and exclusive again, with the master table open.
  EXPECT_TRUE(dm->DovraDataBase->Connected());
  EXPECT_TRUE(dm->DovraDataBase->Exclusive());
  EXPECT_TRUE(dm->tbhv_syst_master->Active());
  // The test clock stands still, so all three jobs carry the same noon stamp, and the slot goes
  // from 3 to 4.
  EXPECT_EQ(State(), u"3/5/2016 12:00:00 PM|3/5/2016 12:00:00 PM|3/5/2016 12:00:00 PM|4");
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SQL().Add(u"SELECT hv_syst_coun_desc FROM hv_syst_coun WHERE hv_syst_coun_desc = 'Nobodys land'");
  q.Open();
  EXPECT_TRUE(q.Eof()) << "the clean-up ran";
  q.Close();
  // Closes what proc_Global_Open_Tables opened while the modules still exist, then puts the
  // recorder back in the window.
  proc_Global_Close_Tables(*window);
  window->MaintenanceJobs = &jobs;
}

// The shutdown screen without a database: the start data's texts, else
// English; each normalised.
struct ShutdownScreenTest : StartupFixture {
  ShutdownScreenTest() {
    seams.clock.SetNow(SaturdayMorning());
    window->vgs_datadir = platform::Utf8ToUtf16(home.Data().string()) + u"/Dovra/";
    // The folder starts without any start file, so the first screen shown finds no texts there and
    // uses English.
    std::filesystem::create_directories(home.Background());
  }
  Testing::FakeMonitors monitors{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}};
  ScratchHome home;
};

TEST_F(ShutdownScreenTest, WithoutADatabaseItSpeaksTheStartDataOrEnglish) {
  Tfm9998 screen(nullptr);
  EXPECT_EQ(screen.ClientWidth(), 589);
  EXPECT_EQ(screen.ClientHeight(), 300);
  screen.Show();
  EXPECT_EQ(screen.lb_shutdown->Caption(), u"Dovra is shutting down ...");
  EXPECT_EQ(screen.lb_bye->Caption(), u"See you soon.");
  EXPECT_EQ(screen.lb_pleasewait->Caption(), u"One moment please ...");
  EXPECT_EQ(screen.lb_realtime->Caption(), u"9:05");
  EXPECT_EQ(screen.lb_realdate->Caption(), u"Saturday, March 5, 2016");
  // Without a database tm_nodb_timer runs and tm_realtime stays off; closing the screen must stop
  // the timer again.
  EXPECT_TRUE(screen.tm_nodb_timer->Enabled());
  EXPECT_FALSE(screen.tm_realtime->Enabled());
  Testing::Grab(screen, u"nodb", "fm9998");
  screen.Close();
  EXPECT_FALSE(screen.tm_nodb_timer->Enabled());

  // The file gives the language, the shutdown text, a month and a weekday, but no goodbye text.
  // Each missing text falls back to English by itself, so "See you soon." stands beside French
  // captions, and the date takes the French order with the day before the month.
  WriteStartFile(home.Background(), "dvbg - strt - 20160305080000.txt",
                 {u"F.  FR", u"EA. Fermeture de Dovra.", u"BC. mars", u"DF. samedi"}, 3600);
  Tfm9998 french(nullptr);
  french.Show();
  EXPECT_EQ(french.lb_shutdown->Caption(), u"Fermeture de Dovra ...");
  EXPECT_EQ(french.lb_bye->Caption(), u"See you soon.");
  EXPECT_EQ(french.lb_realdate->Caption(), u"samedi, 5 mars 2016");
}

TEST_F(ShutdownScreenTest, WithTheDatabaseItKeepsTheFormsTextsNormalised) {
  Tfm9998 screen(nullptr);
  // Set after the form is built but before Show, which then keeps the captions given below instead
  // of looking for start data.
  window->vgb_db_texts = true;
  screen.lb_shutdown->SetCaption(u"Dovra wird beendet.");
  screen.lb_bye->SetCaption(u"Bis bald.");
  screen.lb_pleasewait->SetCaption(u"Bitte warten...");
  screen.Show();
  // Normalising turns a closing full stop, or dots set tight against the word, into a space and
  // three dots. The goodbye text keeps its single full stop.
  EXPECT_EQ(screen.lb_shutdown->Caption(), u"Dovra wird beendet ...");
  EXPECT_EQ(screen.lb_bye->Caption(), u"Bis bald.");
  EXPECT_EQ(screen.lb_pleasewait->Caption(), u"Bitte warten ...");
  EXPECT_TRUE(screen.tm_realtime->Enabled());
  EXPECT_EQ(screen.lb_realtime->Caption(), u"9:05");
  Testing::Grab(screen, u"texts", "fm9998");
}

}  // namespace
}  // namespace dovra::testing
