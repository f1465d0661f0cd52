// The database maintenance fm1080 over a copy of the built master: its
// layout and dates, the question answered No, the backup and its failure,
// the compaction refused without its backup, the restore of the current
// slot and its refusals, the emptying, F1.
#include <filesystem>
#include <fstream>

#include "app/maintenance/hv1080.h"
#include "app/maintenance/tests/MaintenanceFormsTesting.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
// Goes with a state name into each Testing::Grab call of this file; the tests of the menu and of
// the modules form pass names of their own.
constexpr const char* kTest = "MaintenanceFormTest";

// Sizes and tags are read straight after the form is made, while the captions are read inside
// modal handlers, once the form is showing. The form is shown twice, first in English and then in
// German, so the texts must follow the language at the time of each showing.
TEST_F(MaintenanceFormsTest, TheMaintenanceFormIsLaidOutWithItsDatesAndFiveCommands) {
  // Stored before the form is made and shown, because the label must read it back: the same day is
  // expected as "February 1, 2016" in English and as "1. Februar 2016" in German.
  StoreSettingDate(u"hv_syst_master_backup_last", Day(2016, 2, 1));
  auto& f = Make<Tfm1080>();
  EXPECT_EQ(f.ClientWidth(), 592);
  EXPECT_EQ(f.ClientHeight(), 483);
  const vcl::TGroupBox* groups[] = {f.AdvGroupBox1, f.AdvGroupBox2, f.AdvGroupBox3, f.AdvGroupBox4, f.AdvGroupBox5};
  // Listed rather than computed, since the step is not even: the boxes are 60 high, so the gap
  // after the first is 10 (10 + 60 to 80) and after the others 20 (80 + 60 to 160).
  const int32_t tops[] = {10, 80, 160, 240, 320};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(groups[i]->Top(), tops[i]);
    EXPECT_EQ(groups[i]->Width(), 400);
    EXPECT_EQ(groups[i]->Height(), 60);
    EXPECT_EQ(f.AdvMetroTiles[static_cast<size_t>(i)]->Tag(), 1020);
  }
  // The five tiles share one place and size inside their boxes, so a tile moved alone fails here.
  // Only the tag of bt_emptydb differs from the rest.
  for (const pack::TMetroTile* t : {f.bt_compact, f.bt_backup, f.bt_restore, f.bt_cleanrefs, f.bt_emptydb}) {
    EXPECT_EQ(t->Left(), 50);
    EXPECT_EQ(t->Top(), 22);
    EXPECT_EQ(t->Width(), 340);
    EXPECT_EQ(t->Height(), 24);
    EXPECT_EQ(t->Tag(), t == f.bt_emptydb ? 799 : 79);
  }
  EXPECT_EQ(f.lb_backup_lastdate->Width(), 340);
  EXPECT_EQ(f.lb_backup_lastdate->Top(), 7);
  // The question answered No: nothing happens and the dialog stays.
  seams.driver.OnModal(u"fm1080", [&](vcl::TForm& form) {
    EXPECT_EQ(f.lb_backup_lastdate->Caption(), u"Last backup: February 1, 2016");
    EXPECT_EQ(f.bt_backup->Caption(), u"Back up the database");
    EXPECT_EQ(f.bt_backup->Hint(), u"Back up the database");
    Testing::Grab(form, u"idle", kTest);
    // The reply is queued first, because the click opens the box and runs to its end before it
    // returns.
    Answer(u"bt_no");
    f.bt_backupxClick(&f);
    EXPECT_TRUE(form.Visible());
    form.Close();
  });
  f.ShowModal();
  // One code means that no second message followed the No. The count of closes at zero shows that
  // the command stopped before it let go of the live files.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108001]"}));
  EXPECT_EQ(closes, 0);
  // In German, idle and busy (the tiles disabled as a command has them).
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  seams.driver.OnModal(u"fm1080", [&](vcl::TForm& form) {
    EXPECT_EQ(f.lb_backup_lastdate->Caption(), u"Letzte Sicherung: 1. Februar 2016");
    EXPECT_EQ(f.bt_backup->Caption(), u"Datenbank sichern");
    Testing::Grab(form, u"idle-de", kTest);
    // Set by hand, so the busy look can be grabbed with no command running. The close and help
    // tiles are among the seven, and nothing enables them again since the form is not used
    // further.
    for (vcl::TControl* t : std::vector<vcl::TControl*>{f.bt_close, f.bt_question, f.bt_backup, f.bt_compact,
                                                        f.bt_cleanrefs, f.bt_emptydb, f.bt_restore})
      t->SetEnabled(false);
    Testing::Grab(form, u"busy-de", kTest);
    form.Close();
  });
  f.ShowModal();
  // The name comes from the fixed clock: March 5, 2016 at 12:00:00 gives "20160305 120000". This
  // is the file a Yes would have written.
  EXPECT_FALSE(fs::exists(Backup("Dovra - Backup Manual 20160305 120000.adb")));
  // The size comes back as a signed 64-bit number, because -1 is the answer for a file that does
  // not exist; hence the cast of the unsigned fs::file_size.
  EXPECT_EQ(Tfm1080::Hvco_FileSize(platform::Utf8ToUtf16(Live())), static_cast<int64_t>(fs::file_size(Live())));
  EXPECT_EQ(Tfm1080::Hvco_FileSize(platform::Utf8ToUtf16(data.File("none.adb"))), -1);
}

TEST_F(MaintenanceFormsTest, TheBackupCommandWritesAVerifiedPairAndItsDate) {
  auto& f = Make<Tfm1080>();
  // FormShow is called directly to prepare the form without a modal loop, so the command can be
  // clicked and checked in straight line.
  f.FormShow(&f);
  Answer(u"bt_yes");
  f.bt_backupxClick(&f);
  // A backup that succeeds shows no closing message: the question is the only box, and the result
  // is seen in the files, the date and the label.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108001]"}));
  const TBackupFiles pair = BackupFilesOf(backups.Path().string(), u"Dovra - Backup Manual 20160305 120000");
  // These checks return what is wrong as text, so an empty string means nothing was found. The
  // database is opened with the live key and the container with the password that Links() gives.
  EXPECT_EQ(PairProblems(pair), u"");
  EXPECT_EQ(DatabaseProblems(pair.Database, Links().Live().PutKey), u"");
  EXPECT_EQ(ContainerProblems(pair.Container, "pw"), u"");
  // DayOf drops the time of day, so the noon of the fixed clock does not disturb the comparison
  // with a plain date.
  EXPECT_EQ(DayOf(u"hv_syst_master_backup_last"), Day(2016, 3, 5));
  EXPECT_EQ(f.lb_backup_lastdate->Caption(), u"Last backup: March 5, 2016");
  EXPECT_TRUE(f.bt_backup->Enabled()) << "the tiles enabled again at the end";
  EXPECT_TRUE(dm->DovraDataBase->Connected());
  EXPECT_NE(window->vgo_cfs, nullptr) << "the container opened again";

  // A backup that cannot be made says why, and moves no date.
  StoreSettingDate(u"hv_syst_master_backup_last", Day(2016, 1, 1));
  // The manual backup is made to fail through the window's folder. The automatic one before a
  // compaction takes its folder from the links, and is made to fail through backupFolder.
  window->vgs_dir_backup = platform::Utf8ToUtf16(data.File("no such folder"));
  shown.clear();
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_backupxClick(&f);
  // An ASSERT, since the lines below read texts.back() and need it to be the text of the failure
  // message, not of the question before it.
  ASSERT_EQ(shown, (std::vector<std::u16string>{u"[M108001]", u"[M108018]"}));
  EXPECT_NE(texts.back().find(u"The backup was not made: "), std::u16string::npos) << Utf8(texts.back());
  // The placeholder of the message text must have been replaced by the actual reason.
  EXPECT_EQ(texts.back().find(u"<reason>"), std::u16string::npos);
  EXPECT_EQ(DayOf(u"hv_syst_master_backup_last"), Day(2016, 1, 1));
  EXPECT_TRUE(dm->DovraDataBase->Connected());
}

TEST_F(MaintenanceFormsTest, TheCompactionRunsOnlyAfterItsBackupAndAdvancesTheSlot) {
  auto& f = Make<Tfm1080>();
  f.FormShow(&f);
  // The last slot, so the advance has to wrap: the backup goes to "Auto 05" and the setting then
  // reads 1, not 6.
  StoreSettingInt(u"hv_syst_master_backup_version", 5);
  StoreSettingDate(u"hv_syst_master_compact_last", Day(2016, 1, 1));
  Answer(u"bt_yes");
  f.bt_compactxClick(&f);
  // Counted by the CompactLive link of the fixture, so it shows how often the form really reached
  // the compaction.
  EXPECT_EQ(compactions, 1);
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Auto 05")), u"");
  EXPECT_EQ(Setting(u"hv_syst_master_backup_version"), u"1");
  EXPECT_EQ(DayOf(u"hv_syst_master_compact_last"), Day(2016, 3, 5));
  EXPECT_EQ(f.lb_compact_lastdate->Caption(), u"Last compaction: March 5, 2016");

  // A refused backup: no compaction, the dates and the slot kept.
  StoreSettingDate(u"hv_syst_master_compact_last", Day(2016, 1, 1));
  // The BackupFolder link reads this member at each call, so the change works without handing the
  // links over again.
  backupFolder = data.File("no such folder");
  shown.clear();
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_compactxClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108005]", u"[M108018]"}));
  // Still the one compaction of the first half. The slot also stays at the 1 it had reached, so a
  // failed backup uses up no slot.
  EXPECT_EQ(compactions, 1);
  EXPECT_EQ(Setting(u"hv_syst_master_backup_version"), u"1");
  EXPECT_EQ(DayOf(u"hv_syst_master_compact_last"), Day(2016, 1, 1));
}

// Three slots are in play: 3 is both the current slot and the chosen file, 4 takes the safety copy
// of the live data, and the setting ends at 5 for the next backup.
TEST_F(MaintenanceFormsTest, RestoringTheCurrentSlotPutsTheSafetyCopyInTheNextAndEndsTheProgram) {
  // Slot 3 holds the data with a row the live data then lose.
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Kept in slot 3')");
  // A day other than the clock's March 5, stored before the backup, so that the check at the end
  // can tell a kept login date from one written anew.
  StoreSettingDate(u"hv_syst_master_logged_in_now", Day(2016, 3, 4));
  ASSERT_TRUE(BackupLive(*window, TBackupKind::Auto, {}, 3, March5()).Done);
  ExecuteSql(u"DELETE FROM hv_syst_owner WHERE hv_syst_owner_desc = 'Kept in slot 3'");
  StoreSettingInt(u"hv_syst_master_backup_version", 3);
  // The bytes are kept because a safety copy written to the current slot would overwrite the very
  // file the user has chosen.
  const std::string slot3 = Bytes(Backup("Dovra - Backup Auto 03.adb"));
  auto& f = Make<Tfm1080>();
  f.FormShow(&f);
  // Queued before the click, like the answers to the boxes: the command opens the file dialog
  // while it runs.
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(Backup("Dovra - Backup Auto 03.adb")));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_restorexClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108015]", u"[M108016]"}));
  ASSERT_EQ(seams.dialogs.openRequests.size(), 1u);
  EXPECT_EQ(seams.dialogs.openRequests[0].filter, u"Database maintenance|*.adb");
  // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would print both databases when
  // they differ.
  EXPECT_TRUE(Bytes(Backup("Dovra - Backup Auto 03.adb")) == slot3) << "the chosen slot is not overwritten";
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Auto 04")), u"");
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Kept in slot 3'"), 1);
  EXPECT_EQ(Setting(u"hv_syst_master_backup_version"), u"5");
  // The backup was made before this date existed, so the date must be written into the restored
  // database after the files are exchanged. Written earlier, it would vanish with the replaced
  // file.
  EXPECT_EQ(DayOf(u"hv_syst_master_restore_last"), Day(2016, 3, 5));
  EXPECT_EQ(DayOf(u"hv_syst_master_logged_in_now"), Day(2016, 3, 4));
  EXPECT_TRUE(window->vgb_db_replaced) << "no closing time into the restored data";
}

TEST_F(MaintenanceFormsTest, ARefusedOrCancelledRestoreKeepsTheLiveFilesAndSaysWhy) {
  auto& f = Make<Tfm1080>();
  f.FormShow(&f);
  struct TCase {
    const char* name;
    std::string contents;
    const char16_t* reasonPart;
  };
  // Another build's database: a copy whose settings name another version.
  ASSERT_TRUE(BackupLive(*window, TBackupKind::Auto, {}, 2, March5()).Done);
  // Both files of the pair are copied under a name that belongs to no slot, so the pair is
  // complete and the version in its settings is the one thing that differs.
  const std::string other = backups.File("Other build.adb");
  fs::copy_file(Backup("Dovra - Backup Auto 02.adb"), other);
  fs::copy_file(Backup("Dovra - Backup Auto 02.cfs"), backups.File("Other build.cfs"));
  {
    // ExecuteSql takes no database and works on the one of the data module, so that component is
    // pointed at the copy for a moment. The file name is changed only while it is closed.
    dve::TDVEDatabase& db = *dm->DovraDataBase;
    db.Close();
    db.SetDatabaseFileName(platform::Utf8ToUtf16(other));
    db.Open();
    ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_version = '15.150101'");
    db.Close();
    // Back to the live file before anything else runs; the commands below and the comparison of
    // bytes rely on it.
    db.SetDatabaseFileName(platform::Utf8ToUtf16(Live()));
    db.Open();
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the form reads it.
  std::ofstream(backups.File("Text.adb")) << "not a database";
  // Taken after the detour to the copy, as the state that each refused restore must leave behind.
  const std::string live = Bytes(Live());
  const std::u16string otherVersion =
      u"another version of the program (" + Setting(u"hv_syst_master_minimum_version") + u" - 15.150101)";
  // Each file goes with a piece of the reason expected for it: the text file is named in the
  // message, and the other build's database is reported with both versions.
  for (const auto& [file, reason] :
       {std::pair{backups.File("Text.adb"), std::u16string(u"Text.adb")}, std::pair{other, otherVersion}}) {
    SCOPED_TRACE(file);
    shown.clear();
    texts.clear();
    seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(file));
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    f.bt_restorexClick(&f);
    ASSERT_EQ(shown, (std::vector<std::u16string>{u"[M108015]", u"[M108017]"}));
    const std::u16string said = texts.back();
    // The first line is the fixed sentence. Without a line break substr would return the whole
    // text, so the next check asks for the break itself.
    EXPECT_EQ(said.substr(0, said.find(u'\n')), u"The backup was not restored. Your data are unchanged.");
    EXPECT_NE(said.find(u'\n'), std::u16string::npos) << "the reason on a second line";
    EXPECT_NE(said.find(reason), std::u16string::npos) << Utf8(said);
    // Closed while its file is read and compared, then opened again for the next round and for the
    // cancelled case.
    dm->DovraDataBase->Close();
    EXPECT_TRUE(Bytes(Live()) == live);
    dm->DovraDataBase->Open();
    EXPECT_FALSE(fs::exists(StagedPathOf(Live())));
    EXPECT_FALSE(window->vgb_db_replaced);
  }
  // Cancelled: the current slot refreshed, then "[M108017] ".
  StoreSettingInt(u"hv_syst_master_backup_version", 4);
  shown.clear();
  // An empty optional is the dialog closed without a file.
  seams.dialogs.openAnswers.push_back(std::nullopt);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_restorexClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108015]", u"[M108017]"}));
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Auto 04")), u"");
  EXPECT_TRUE(f.bt_restore->Enabled());
}

TEST_F(MaintenanceFormsTest, EmptyingTheDatabaseBacksUpResetsTheDatesAndLeavesTheShippedMasterToTheNextStart) {
  // Points the data folder at the scratch folder, so the shipped master and the one applied last
  // are looked for among the files of this test.
  window->vgs_datadir = window->vgs_dbdir;
  fs::create_directory(data.Path() / "master");
  // Any content will do, since the test only asks later whether the file is still there.
  std::ofstream(data.File("master/DvMasterDone.adb")) << "the master applied last";
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Gone after the emptying')");
  auto& f = Make<Tfm1080>();
  f.FormShow(&f);
  Answer(u"bt_yes");
  f.bt_emptydbxClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108007]"}));
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Manual 20160305 120000")), u"");
  // A second file besides the manual pair checked above; the emptying leaves both in the backup
  // folder.
  EXPECT_TRUE(fs::exists(Backup("Dovra - Backup Empty.adb")));
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Gone after the emptying'"), 0);
  for (const char16_t* label :
       {u"lb_emptydb_lastdate", u"lb_backup_lastdate", u"lb_compact_lastdate", u"lb_clean_lastdate"}) {
    const std::u16string caption = dynamic_cast<vcl::TLabel&>(*f.FindComponent(label)).Caption();
    // Each label has its own leading words, so only the end is compared. The backup label also
    // reads January 1, although a backup was made on March 5 during this very command.
    EXPECT_TRUE(caption.ends_with(u" January 1, 2016")) << Utf8(caption);
  }
  // The next start takes the shipped master, not a copy of the emptied data.
  EXPECT_FALSE(fs::exists(data.File("DvMaster.adb")));
  EXPECT_FALSE(fs::exists(data.File("master/DvMasterDone.adb")));
  EXPECT_TRUE(window->vgb_db_replaced);
  EXPECT_FALSE(window->vgb_texts_active) << "the program ends without its texts";
}

TEST_F(MaintenanceFormsTest, TheShutdownsJobsShowTheirStepOnTheShutdownScreen) {
  // Made but not shown. The expected steps are the captions of its tiles with " ..." added, as
  // "Back up the database" becomes "Back up the database ...".
  Make<Tfm1080>();
  // A plain form with the name and the one label that the step text is written to; the rest of the
  // shutdown screen is not needed.
  vcl::TForm& screen = forms.Plain(u"fm9998");
  auto* step = vcl::Make<vcl::TLabel>(u"lb_action_todo", &screen, {.Caption = u""});
  screen.Show();
  std::vector<std::u16string> seen;
  TMaintenanceLinks links = Links();
  // Reads the label right after each call, so the list keeps the order of the texts. It is set
  // before the jobs are built from these links.
  links.Step = [&](const char16_t* tile) {
    ShowShutdownStep(*window, tile);
    seen.push_back(step->Caption());
  };
  TMaintenanceJobs jobs(links);
  EXPECT_TRUE(jobs.Backup(3).Done);
  EXPECT_TRUE(jobs.Compact().Done);
  EXPECT_TRUE(jobs.CleanRefs().Done);
  // Two entries for each job: its text at the start and an empty one at the end, so no step stays
  // on the screen after its job.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Back up the database ...", u"", u"Compact the database ...", u"",
                                               u"Clean up the list values ...", u""}));
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Auto 03")), u"");
  screen.Hide();
}

TEST_F(MaintenanceFormsTest, F1OpensTheMaintenanceHelpOnlyWhileTheHelpTileIsEnabled) {
  ExpectHelpOnlyWhileEnabled(Make<Tfm1080>());
}

}  // namespace
}  // namespace dovra::testing
