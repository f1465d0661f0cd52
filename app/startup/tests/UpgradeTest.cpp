// The upgrade from a new master: each kind of table on test-made masters,
// the index list, the backup pair, the refusals, a failure or a crash at
// any point (both files whole, or the upgrade whole), and the built master.
#include "app/startup/StartFiles.h"
#include "app/startup/tests/StartTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/Product.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

// The clock stands at 30 April 2016, 12:00:00, so the backup's name is known in advance and two
// upgrades in one test fall in the same second.
struct UpgradeTest : StartFixture {
  UpgradeTest() { seams.clock.SetNow(platform::EncodeDate(2016, 4, 30) + platform::EncodeTime(12, 0, 0, 0)); }
  // Makes the master, the user's database and the image container. The data folder must exist, and
  // a test that calls this again first clears away the earlier files.
  void MakeFiles() {
    MakePair(Data("DvMaster.adb"), Data("Dovra.adb"));
    fs::create_directories(Data("images"));
    cfs::TContainerFileSystem(Data("images/Dovra_img.cfs"), 0xFF00, "tmw_qorlen_tmw", "", "", cfs::cfsNone);
  }
  // The upgraded database is under the key.
  std::vector<std::u16string> Q(const std::u16string& sql) { return Rows(Data("Dovra.adb"), sql, true); }
};

TEST_F(UpgradeTest, EachKindOfTableComesThroughAsItShould) {
  MakeFiles();
  // The bytes are taken before the start, because the upgrade replaces the database and moves the
  // master away.
  const std::string oldUser = ReadBytes(Data("Dovra.adb")), shipped = ReadBytes(Data("DvMaster.adb"));
  const std::string container = ReadBytes(Data("images/Dovra_img.cfs"));
  ASSERT_TRUE(Open()) << (shown.empty() ? "" : Utf8(shown[0].Text));
  EXPECT_TRUE(window->vgb_upgraded);
  EXPECT_EQ(window->vgs_db_lang, u"FR");
  // The program is stopped before the test opens or compares its files; the other tests keep the
  // same order.
  Stop();
  // The ids have gaps, which shows that the rows keep their numbers and are not counted anew from
  // 1.
  EXPECT_EQ(Q(u"SELECT id, v FROM t_e ORDER BY id"), (std::vector<std::u16string>{u"5|five", u"7|seven", u"9|nine"}));
  EXPECT_EQ(Q(u"SELECT v FROM t_new"), std::vector<std::u16string>{u"shipped"});
  EXPECT_EQ(Q(u"SELECT hv_syst_socialsite_perso_www, hv_syst_socialsite_perso_pass, site FROM hv_syst_socialsite "
              u"ORDER BY id"),
            (std::vector<std::u16string>{u"u1|pwu1|one", u"u2|pwu2|two", u"m3|pwm3|three"}));
  EXPECT_EQ(Q(u"SELECT hv_syst_socialsite_perso_www FROM t_z0"), std::vector<std::u16string>{u"m1"});
  // The row carries the program's version together with the language code FR, the one the window
  // reported above.
  EXPECT_EQ(Q(u"SELECT hv_syst_master_version, hv_syst_master_minimum_version, hv_syst_master_lang_code, "
              u"hv_syst_master_validate_clicks FROM hv_syst_master"),
            std::vector<std::u16string>{u"16.160430|2016|FR|False"});
  EXPECT_EQ(Q(u"SELECT hv_syst_tables_name FROM hv_syst_tables WHERE hv_syst_tables_name = 'user_list'").size(), 0u);
  EXPECT_EQ(Q(u"SELECT v FROM t_x2"), std::vector<std::u16string>{u"mine"});
  EXPECT_EQ(Q(u"SELECT v FROM t_x0"), std::vector<std::u16string>{u"m"});
  EXPECT_EQ(Q(u"SELECT v FROM t_s"), std::vector<std::u16string>{u"master"});

  // The files: the backup pair, the master as applied, no master left.
  const std::string backup = Data("backup/Dovra - Backup before new version 20160430 120000");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both whole files when they differ.
  EXPECT_TRUE(ReadBytes(backup + ".adb") == oldUser);
  EXPECT_TRUE(ReadBytes(backup + ".cfs") == container);
  EXPECT_TRUE(ReadBytes(Data("master/DvMasterDone.adb")) == shipped);
  EXPECT_FALSE(fs::exists(Data("DvMaster.adb")));
  EXPECT_FALSE(fs::exists(Data("Dovra.adb.upgrade")));

  // The index list ran on the copy: the key and the unique index hold, the
  // plain index without its creation is gone, the shipped table's stays.
  Databases dbs;
  dbs.Database("Up", Data("Dovra.adb"), 4096).Open();
  // The insert names no id. The highest is 9, so the copied table must go on with 10 and not start
  // over or reuse a gap.
  dve::TDVEQuery& q = dbs.Query("Up", u"INSERT INTO t_e (v) VALUES ('ten')");
  q.ExecSQL();
  dve::TDVEQuery& last = dbs.Query("Up", u"SELECT MAX(id) FROM t_e");
  last.Open();
  EXPECT_EQ(last.Fields(0)->AsInteger(), 10);
  last.Close();
  q.SetSQLText(u"INSERT INTO t_e (v) VALUES ('five')");
  // 'five' is already the value of row 5, so the unique index has to refuse it.
  EXPECT_ANY_THROW(q.ExecSQL());
  platform::TStringList names;
  dve::TDVETable& x2 = dbs.Table("Up", u"t_x2");
  x2.GetIndexNames(names);
  // IndexOf gives -1 for a name that is not in the list.
  EXPECT_EQ(names.IndexOf(u"i_x2"), -1);
}

TEST_F(UpgradeTest, TheSameSecondAgainOverwritesTheBackupAndAReturnedMasterIsNotAppliedTwice) {
  MakeFiles();
  ASSERT_TRUE(Open());
  Stop();
  const std::string upgraded = ReadBytes(Data("Dovra.adb"));
  // The applied master put back beside its database: deleted, no upgrade.
  fs::copy_file(Data("master/DvMasterDone.adb"), Data("DvMaster.adb"));
  // The copy in the master folder marks this master as applied, so the start only deletes the
  // returned file. The built master's test removes that copy to get the opposite result.
  ASSERT_TRUE(Open());
  EXPECT_FALSE(window->vgb_upgraded);
  EXPECT_FALSE(fs::exists(Data("DvMaster.adb")));
  Stop();
  EXPECT_TRUE(ReadBytes(Data("Dovra.adb")) == upgraded);

  // Another upgrade in the same second replaces that second's backup pair.
  for (const char* f : {"Dovra.adb", "DvMaster.adb", "master/DvMasterDone.adb"}) fs::remove(Data(f));
  MakeFiles();
  {
    Databases dbs;
    dbs.Database("U", Data("Dovra.adb"), 4096, nullptr).Open();
    // One more row makes this database differ from the first, so the backup comparison can tell
    // which of the two was saved.
    dbs.Query("U", u"INSERT INTO t_s (v) VALUES ('second')").ExecSQL();
  }
  // Read after the block above has closed the database, so the bytes are the ones the upgrade will
  // find.
  const std::string second = ReadBytes(Data("Dovra.adb"));
  ASSERT_TRUE(Open());
  Stop();
  EXPECT_TRUE(ReadBytes(Data("backup/Dovra - Backup before new version 20160430 120000.adb")) == second);
  // One .adb and one .cfs file. More entries would mean that the second backup was put beside the
  // first instead of replacing it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Data("backup")), fs::directory_iterator()), 2);
}

TEST_F(UpgradeTest, AMasterThatCannotBeUsedChangesNothing) {
  // An empty reason means that the wording in the middle is left open, and only the start and end
  // of the message are checked.
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::u16string reason;
  };
  // The functions only run inside the loop, after MakeFiles. Each closes its database on return,
  // before the bytes are read.
  const Case cases[] = {
      {"older build",
       [&] {
         Databases dbs;
         dbs.Database("M", Data("DvMaster.adb"), 4096, nullptr).Open();
         // 16.150101 is below the program's 16.160430, so this master belongs to an earlier build.
         dbs.Query("M", u"UPDATE hv_syst_master SET hv_syst_master_version = '16.150101'").ExecSQL();
       },
       u"its version (2016 - 16.150101) differs from the program version (2016 - 16.160430)"},
      {"cut", [&] { fs::resize_file(Data("DvMaster.adb"), 1024); }, u""},
      {"newer database",
       [&] {
         Databases dbs;
         dbs.Database("U", Data("Dovra.adb"), 4096, nullptr).Open();
         // Here the master fits the program, but the user's database is already at 16.170101, so
         // applying it would take the database back.
         dbs.Query("U", u"UPDATE hv_syst_master SET hv_syst_master_version = '16.170101'").ExecSQL();
       },
       u"its version (2016 - 16.160430) is older than the database's (2016 - 16.170101)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so no backup or applied master of the case before can
    // affect it.
    fs::remove_all(Data(""));
    fs::create_directories(Data(""));
    MakeFiles();
    c.spoil();
    // Taken after the spoiling: the refusal must leave even the damaged master byte for byte as it
    // was found.
    const std::string user = ReadBytes(Data("Dovra.adb")), master = ReadBytes(Data("DvMaster.adb"));
    shown.clear();
    // Has to come before Open, since the message appears while the start is still running.
    ExpectMessage();
    EXPECT_FALSE(Open());
    ASSERT_EQ(shown.size(), 1u);
    // This code stands for a master that is refused outright. An upgrade that began and failed
    // gives M100092, as in the tests below.
    EXPECT_EQ(shown[0].Code, u"[M100095] ");
    const std::u16string lead =
        u"The new Dovra master DataBase \"" + window->vgs_datadir + u"DvMaster.adb\" can not be used: ";
    const std::u16string tail =
        u". Your database has not been changed. Please re-install via the Dovra website.\r\n\r\nThe program will now "
        u"stop.";
    EXPECT_TRUE(shown[0].Text.starts_with(lead) && shown[0].Text.ends_with(tail)) << Utf8(shown[0].Text);
    if (!c.reason.empty()) {
      EXPECT_EQ(shown[0].Text, lead + c.reason + tail);
    }
    Stop();
    EXPECT_TRUE(ReadBytes(Data("Dovra.adb")) == user);
    EXPECT_TRUE(ReadBytes(Data("DvMaster.adb")) == master);
    // The backup folder may exist, but it must be empty.
    EXPECT_FALSE(fs::exists(Data("backup")) && !fs::is_empty(Data("backup")));
  }
}

TEST_F(UpgradeTest, AUserRowTheMasterRefusesStopsTheUpgradeWithItsTable) {
  // Unlike the refusals above, these masters pass the first checks, and the trouble only shows
  // when the user's rows are copied into them.
  struct Case {
    const char* name;
    std::vector<std::u16string> master;  // what the master is given
    std::u16string reason;               // the message's reason begins so
  };
  const Case cases[] = {
      // The master holds a value the user's rows repeat, under a unique index.
      {"duplicate",
       {u"CREATE UNIQUE INDEX u_v ON t_e (v)", u"INSERT INTO t_e (id, v) VALUES (100, 'five')"},
       u"table t_e: Error copying table. Record #"},
      // The master's column is narrower than the user's "seven": the copy
      // would cut it.
      {"too long",
       {u"DROP TABLE t_e", u"CREATE TABLE t_e (id AUTOINC(INTEGER), v WIDESTRING(4))"},
       u"table t_e: Error copying table. Record #3 was not imported due to error: the value of field 'v' is 5 "
       u"characters long, its column holds 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Data(""));
    fs::create_directories(Data(""));
    MakeFiles();
    {
      Databases dbs;
      dbs.Database("M", Data("DvMaster.adb"), 4096, nullptr).Open();
      // The order counts: the second case drops the table before creating its narrower form.
      for (const std::u16string& sql : c.master) dbs.Query("M", sql).ExecSQL();
    }
    const std::string user = ReadBytes(Data("Dovra.adb"));
    shown.clear();
    ExpectMessage();
    EXPECT_FALSE(Open());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Code, u"[M100092] ");
    // Only the beginning is compared, so the duplicate case can stop at "Record #" and leave the
    // number and the engine's own words open.
    EXPECT_TRUE(shown[0].Text.starts_with(u"The Dovra DataBase could not be brought to the new version: " + c.reason))
        << Utf8(shown[0].Text);
    Stop();
    EXPECT_TRUE(ReadBytes(Data("Dovra.adb")) == user);
    // The master stays, so a later start can try again.
    EXPECT_TRUE(fs::exists(Data("DvMaster.adb")));
    // The upgrade works on a copy under this name. After a failure the copy must be gone and the
    // user's database untouched.
    EXPECT_FALSE(fs::exists(Data("Dovra.adb.upgrade")));
    EXPECT_FALSE(upgrade->Visible());
  }
}

TEST_F(UpgradeTest, TooLittleFreeSpaceStopsTheUpgradeBeforeAnyWrite) {
  MakeFiles();
  const std::string user = ReadBytes(Data("Dovra.adb")), master = ReadBytes(Data("DvMaster.adb"));
  std::string asked;
  // Replaces the question for free disk space while the object lives. It answers 1048576 bytes,
  // which is 1 MB, and notes the path it was asked about.
  const TDiskFreeScope tight([&](const std::string& path) {
    asked = path;
    return int64_t{1} << 20;
  });
  ExpectMessage();
  EXPECT_FALSE(Open());
  EXPECT_EQ(asked, Data("Dovra.adb"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100092] ");
  // The number of megabytes falls between lead and tail and is not compared, because it depends on
  // the files' sizes.
  const std::u16string lead =
      u"The Dovra DataBase could not be brought to the new version: not enough free space in \"" + window->vgs_datadir +
      u"\": ";
  const std::u16string tail = u" MB needed. Your database has not been changed.\r\n\r\nThe program will now stop.";
  EXPECT_TRUE(shown[0].Text.starts_with(lead) && shown[0].Text.ends_with(tail)) << Utf8(shown[0].Text);
  Stop();
  EXPECT_TRUE(ReadBytes(Data("Dovra.adb")) == user);
  EXPECT_TRUE(ReadBytes(Data("DvMaster.adb")) == master);
  EXPECT_FALSE(fs::exists(Data("Dovra.adb.upgrade")));
  EXPECT_FALSE(fs::exists(Data("backup")) && !fs::is_empty(Data("backup")));
}

// A write or a sync failing at any point, or the machine stopping there:
// either both files keep their bytes and the next start upgrades, or the
// upgrade is whole. Each kind of fault is a test of its own (they run side
// by side).
enum class Fault { Write, Sync, Crash };

// Each round makes new files, lets the fault strike at point n, checks what is left and then
// starts again without a fault. The number of points comes back through a pointer because the
// ASSERT macros need a function that returns void.
void FaultsAnywhere(UpgradeTest& t, Fault fault, int* points) {
  const auto Data = [&](const std::string& name) { return t.Data(name); };
  // The master's removal is the sign of a finished upgrade. While it is there, the database must
  // still be the old one.
  const auto upgraded = [&] { return !fs::exists(Data("DvMaster.adb")); };
  // Tries each point up to 8, then steps by a quarter: 10, 12, 15, 18, 22 and so on. The early
  // points are covered closely and the later ones without a round for each write.
  for (int n = 1;; n += std::max(1, n / 4)) {
    SCOPED_TRACE((fault == Fault::Write  ? "write "
                  : fault == Fault::Sync ? "sync "
                                         : "crash at write ") +
                 std::to_string(n));
    fs::remove_all(Data(""));
    fs::create_directories(Data(""));
    t.MakeFiles();
    // The files are made anew for each point (their bytes differ from one making to the next).
    const std::string user = ReadBytes(Data("Dovra.adb")), master = ReadBytes(Data("DvMaster.adb"));
    int64_t count = 0;
    t.shown.clear();
    {
      platform::testing::TFaultInjectionFileSystem faults;
      // Only the start and stop inside this block use the faulty file system. MakeFiles ran before
      // it, so its writes are not counted, and the second start below works normally.
      platform::TActiveFileSystemScope use(faults);
      if (fault == Fault::Write) faults.FailWrite(n);
      if (fault == Fault::Sync) faults.FailSync(n);
      if (fault == Fault::Crash) faults.DieAtWrite(n);
      // A round that ended without a message leaves its expectation pending, and a second one
      // would then be left over.
      if (t.pending == 0) t.ExpectMessage();
      // The result is not checked, since a failed start and a whole upgrade are both allowed here.
      t.Open();
      // Read before Stop, so that the writes of the closing do not count as points of the upgrade.
      count = fault == Fault::Sync ? faults.Syncs() : faults.Writes();
      if (fault == Fault::Crash && count >= n) {
        EXPECT_TRUE(faults.Crash());
      }
      t.Stop();
    }
    // The loop has no limit of its own and ends here, once n lies beyond what the start needed.
    if (count < n) break;  // past the last write or sync: nothing failed
    ++*points;
    EXPECT_FALSE(t.upgrade->Visible());
    if (!upgraded()) {
      EXPECT_TRUE(ReadBytes(Data("Dovra.adb")) == user);
      EXPECT_TRUE(ReadBytes(Data("DvMaster.adb")) == master);
      // After a failed write or sync the program still runs and has to report it. After a crash no
      // message can be demanded.
      if (fault != Fault::Crash) {
        ASSERT_FALSE(t.shown.empty());
        EXPECT_EQ(t.shown[0].Code, u"[M100092] ");
      }
    }
    // The next start ends in the upgraded database.
    t.shown.clear();
    // Whatever the fault left behind, including a half-written copy, must not hinder this start.
    ASSERT_TRUE(t.Open());
    t.Stop();
    EXPECT_FALSE(fs::exists(Data("DvMaster.adb")));
    EXPECT_EQ(t.Q(u"SELECT hv_syst_master_version, hv_syst_master_lang_code FROM hv_syst_master"),
              std::vector<std::u16string>{u"16.160430|FR"});
    // The ids are compared as well, so rows lost or copied twice by the repeated upgrade would
    // show.
    EXPECT_EQ(t.Q(u"SELECT id FROM t_e ORDER BY id"), (std::vector<std::u16string>{u"5", u"7", u"9"}));
  }
}

TEST_F(UpgradeTest, AWriteFailingAnywhereLeavesBothFilesOrTheWholeUpgrade) {
  int points = 0;
  FaultsAnywhere(*this, Fault::Write, &points);
  // The 25th point is n = 293, so this also demands that the upgrade makes at least that many
  // writes. A lower count would mean that the faults no longer reach the work.
  EXPECT_GE(points, 25);  // with the syncs' more than 50 points
}

TEST_F(UpgradeTest, ASyncFailingAnywhereLeavesBothFilesOrTheWholeUpgrade) {
  int points = 0;
  FaultsAnywhere(*this, Fault::Sync, &points);
  // The 20th point is n = 97, so at least 97 syncs are needed.
  EXPECT_GE(points, 20);
}

TEST_F(UpgradeTest, ACrashAtAnyWriteLeavesBothFilesOrTheWholeUpgrade) {
  int points = 0;
  FaultsAnywhere(*this, Fault::Crash, &points);
  EXPECT_GE(points, 25);
}

TEST_F(UpgradeTest, TheBuiltMastersRecordsAndIdsSurviveItsOwnUpgrade) {
  // The tool fills a copy of the built master with 100 records. The fixed seed makes the same data
  // on every run.
  const ToolRun made =
      RunTool(DVFIXTURE_PATH, {DOVRA_TEST_MASTER, Data("Dovra.adb"), "--seed", "1", "--records", "100"});
  ASSERT_EQ(made.Code, 0) << made.Err;
  // Adds the ids of nine history tables to the summary of the data, so rows that were renumbered
  // would be noticed even if their count stayed the same.
  const auto data = [&] {
    std::u16string all = DataOf(Data("Dovra.adb"));
    for (const char16_t* m : {u"book", u"peop", u"docs", u"todo", u"medc", u"bank", u"comp", u"plan", u"imag"}) {
      const std::u16string table = u"hv_" + std::u16string(m) + u"_hist";
      for (const std::u16string& id : Rows(Data("Dovra.adb"), u"SELECT " + table + u"_id FROM " + table, true))
        all += id + u" ";
    }
    return all;
  };
  const std::u16string before = data();
  // Makes sure that there is data to lose: two empty summaries would be equal as well.
  ASSERT_NE(before.find(u"hv_book_hist 300\n"), std::u16string::npos) << Utf8(before);
  // The second round upgrades a database that is itself the result of an upgrade.
  for (int round = 0; round < 2; ++round) {
    // Without the applied copy the same master upgrades again.
    fs::remove(Data("master/DvMasterDone.adb"));
    // The round before took the master away, so it has to be put back each time.
    PutMaster();
    ASSERT_TRUE(Open()) << (shown.empty() ? "" : Utf8(shown[0].Text));
    EXPECT_TRUE(window->vgb_upgraded);
    Stop();
    // Compared with the state before the first round, so small losses cannot add up unnoticed.
    EXPECT_EQ(data(), before) << round;
  }
}

TEST_F(UpgradeTest, TheFormShowsItsThreeBars) {
  Tfm9940& f = *upgrade;
  EXPECT_EQ(f.ClientWidth(), 323);
  EXPECT_EQ(f.ClientHeight(), 65);
  for (vcl::TProgressBar* bar : {f.pb9940_01, f.pb9940_02, f.pb9940_03}) {
    EXPECT_EQ(bar->Width(), 218);
    EXPECT_EQ(bar->Height(), 12);
    // A position other than the start makes the filled part of each bar visible in the picture
    // taken below.
    bar->SetPosition(50);
  }
  f.pn_upgrade->SetCaption(u"Upgrade : 16.160430");
  f.Show();
  platform::vcl::Testing::Grab(f, u"half", "UpgradeTest.TheFormShowsItsThreeBars");
  f.Hide();
}

}  // namespace
}  // namespace dovra::testing
