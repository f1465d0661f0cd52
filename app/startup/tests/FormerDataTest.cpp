// Before any database is open: the small-screen warning and the taking
// over of the former product's folder, in the built-in texts of the
// language the last run left, through the fixture message window.
#include <fstream>

#include "app/startup/StartFiles.h"
#include "app/startup/tests/StartTesting.h"
#include "app/startup/tests/StartupTesting.h"
#include "app/system/ComponentOps.h"
#include "container/ContainerFileSystem.h"
#include "platform/os/Processes.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

// What the message window showed: its texts, its visible tiles with their
// captions, its picture.
struct TBox {
  // Tiles joins name, space, caption and semicolon for each visible tile, in the fixed order of
  // the list in Answer, such as "bt_yes &Oui;bt_no &Non;".
  std::u16string Title, Code, Text, Tiles, Picture;
  bool SplashVisible = false;
};

// Sets up the state before a database is open: a visible splash, the program's own data folder and
// a process list that records kills. The former folder is not made here, so a test that needs it
// derives from FormerFolder.
struct FormerDataTest : StartFixture {
  FormerDataTest() {
    seams.clock.SetNow(platform::EncodeDate(2016, 4, 30) + platform::EncodeTime(12, 0, 0, 0));
    splash = &forms.Splash();
    using vcl::Make;
    // The tests look up this panel and the label below by name on the splash to read the progress
    // of the copy.
    Make<vcl::TPanel>(u"pn_9940_newdirs", splash, {.Caption = u""});
    Make<vcl::TLabel>(u"lb_0000_newdirs", splash, {.Caption = u""});
    splash->Show();
    // The former folder lies in the data home, beside this program's.
    window->vgs_datadir = Wide(home.Data().string() + "/Dovra/");
    // Unlike vgs_datadir this path has no closing slash, so the tests add one before a file name.
    window->vgs_mydocsdir = Wide(home.Documents().string() + "/Dovra");
    fs::create_directories(Data(""));
  }
  // Answers the next box with the tile and records it.
  void Answer(const char16_t* tile) {
    seams.driver.OnModal(u"fm9910", [this, tile](vcl::TForm& f) {
      const auto control = [&](const char16_t* name) { return &dynamic_cast<vcl::TControl&>(*f.FindComponent(name)); };
      TBox box{control(u"lb_form_caption")->Caption(),
               control(u"lb_form2_caption")->Caption(),
               control(u"lb_text")->Caption(),
               u"",
               PictureName(dynamic_cast<vcl::TImage&>(*control(u"imt_show"))),
               splash->Visible()};
      for (const char16_t* name : {u"bt_yes", u"bt_no", u"bt_ok", u"bt_cancel", u"bt_gotowebsite"})
        if (control(name)->Visible()) box.Tiles += std::u16string(name) + u" " + control(name)->Caption() + u";";
      // Recorded before the click, since the click closes the box.
      boxes.push_back(box);
      platform::vcl::Testing::Click(f, tile);
    });
  }
  std::string Former(const std::string& name) const { return (home.Data() / "Brevane" / name).string(); }
  void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps the bytes as given. The unnamed stream closes at the end of the statement,
    // so the file is complete for whatever reads it next.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ScratchHome home;
  vcl::TForm* splash = nullptr;
  std::vector<TBox> boxes;
  platform::RecordingProcesses processes;
  // Declared after processes, so it is destroyed first and the scope ends while the recorder still
  // exists.
  platform::ScopedProcesses useProcesses{processes};
};

TEST_F(FormerDataTest, TheScreenWarningSpeaksTheLastRunsLanguage) {
  struct Case {
    const char* name;
    double age;  // of a start-data file "F. RO"; none when negative
    std::u16string title, text;
  };
  // The two Romanian cases differ in the file's age alone: at 10 s its language is used, at 3 s
  // the box falls back to English.
  const Case cases[] = {
      {"no start data", -1, u"Attention please !",
       u"Your screen size is too small for running the Dovra program (the minimum width and height is "
       u"1190/670).\n\r\n\rDovra will now close."},
      {"Romanian, old enough", 10, u"Atenție vă rog !",
       u"Dimensiunea ecranului este prea mic pentru rularea programului Dovra (lățimea minimă și înălțimea este de "
       u"1190/670).\n\r\n\rDovra va închide acum."},
      {"Romanian, 3 s old", 3, u"Attention please !",
       u"Your screen size is too small for running the Dovra program (the minimum width and height is "
       u"1190/670).\n\r\n\rDovra will now close."},
  };
  const fs::path background = Data("background");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder for each case, so a start file of the case before cannot decide the
    // language.
    fs::remove_all(background);
    fs::create_directories(background);
    // The name is the same in both cases, stamped 11:59:50, ten seconds before the fixture's noon;
    // the age comes from the last argument.
    if (c.age >= 0) WriteStartFile(background, "dvbg - strt - 20160430115950.txt", {u"F. RO"}, c.age);
    boxes.clear();
    // The case before left the splash hidden, so it is shown again; otherwise the checks on its
    // hiding would prove nothing.
    splash->Show();
    Answer(u"bt_ok");
    upgrade->Screen_Dovra_Size_Not_Ok(window->vgs_datadir);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, c.title);
    EXPECT_EQ(boxes[0].Code, u"");
    EXPECT_EQ(boxes[0].Text, c.text);
    EXPECT_EQ(boxes[0].Tiles, u"bt_ok Ok;");
    EXPECT_EQ(boxes[0].Picture, u"im_warning");
    // Hidden while the box is open, and still hidden once it has closed.
    EXPECT_FALSE(boxes[0].SplashVisible);
    EXPECT_FALSE(splash->Visible());
    // The readers of the language delete nothing.
    if (c.age >= 0) {
      EXPECT_TRUE(fs::exists(background / "dvbg - strt - 20160430115950.txt"));
    }
  }
}

// The former folder of the Part's example, with a start-data file in
// French and a database of an older build.
struct FormerFolder : FormerDataTest {
  FormerFolder() {
    fs::create_directories(Former(""));
    MakePair(Data("DvMaster.adb"), Former("brevane.adb"));
    fs::create_directories(Former("images"));
    // The unnamed container object is destroyed at the end of the statement, so it does not hold
    // the file while the folder is copied.
    cfs::TContainerFileSystem(Former("images/brevane_img.cfs"), 0xFF00, "tmw_qorlen_tmw", "", "", cfs::cfsNone);
    Put(Former("backup/Brevane - Backup 1.adb"), "backup one");
    // This list and the file in the subfolder are there to be left behind; of the backup folder
    // only the backup itself is taken over.
    Put(Former("backup/backup.txt"), "list");
    Put(Former("backup/sub/only.txt"), "below");
    Put(Former("inout/x.pdf"), "%PDF");
    Put(Former("master/HvMasterDone.adb"), "applied");
    fs::create_directories(Former("background"));
    // An hour old, far beyond the 10 s that suffice in the warning test, so the question appears
    // in French.
    WriteStartFile(Former("background"), "hvbg - strt - 20160101120000.txt", {u"F. FR"}, 3600);
  }
};

TEST_F(FormerFolder, AYesTakesTheDataOverUnderThisProgramsNamesAndTheUpgradeFollows) {
  // The splash's step texts, as a timer sees them while the copy pauses.
  std::vector<std::u16string> steps;
  vcl::TTimer watch(nullptr);
  watch.SetInterval(100);
  watch.OnTimer = [&](platform::TObject*) {
    const std::u16string now = ops::Caption(window->NamedOn(u"fm0000", u"lb_0000_newdirs"));
    // The timer sees the same text many times, so a text is noted only when it changes: "1/7",
    // "1/7", "2/7" gives two entries. The empty caption before and after the copy is skipped.
    if (!now.empty() && (steps.empty() || steps.back() != now)) steps.push_back(now);
  };
  // Enabled after the handler is set and before the upgrade, whose steps would otherwise be
  // missed.
  watch.SetEnabled(true);
  Answer(u"bt_yes");
  EXPECT_TRUE(upgrade->Convert_From_Brevane_To_Dovra2012());
  watch.SetEnabled(false);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Title, u"Attention s'il vous plaît !");
  EXPECT_EQ(boxes[0].Text,
            u"Souhaitez-vous copier vos données à partir d'Brevane ? Si Brevane est actif, il sera arrêté.");
  EXPECT_EQ(boxes[0].Tiles, u"bt_yes &Oui;bt_no &Non;");
  EXPECT_EQ(boxes[0].Picture, u"im_information");
  EXPECT_TRUE(window->vgb_converted);
  // The seven texts are seen only if each stays up for at least one tick of the 100 ms timer and
  // the copy lets messages through.
  EXPECT_EQ(steps, (std::vector<std::u16string>{u"1/7", u"2/7", u"3/7", u"4/7", u"5/7", u"6/7", u"7/7"}));
  EXPECT_EQ(ops::Caption(window->NamedOn(u"fm0000", u"lb_0000_newdirs")), u"");
  EXPECT_EQ(ops::Caption(window->NamedOn(u"fm0000", u"pn_9940_newdirs")), u"");
  // The question says that a running program will be stopped. The kill is recorded here, not
  // carried out, and tree means that its child processes go too.
  ASSERT_EQ(processes.kills.size(), 1u);
  EXPECT_EQ(processes.kills[0].name, "dovra_bg");
  EXPECT_TRUE(processes.kills[0].tree);

  // Contents stay the same while names change: brevane becomes Dovra, and the prefixes hvbg and Hv
  // become dvbg and Dv.
  EXPECT_TRUE(SameBytes(Data("Dovra.adb"), Former("brevane.adb")));
  EXPECT_TRUE(SameBytes(Data("images/Dovra_img.cfs"), Former("images/brevane_img.cfs")));
  EXPECT_EQ(ReadBytes(Data("backup/Dovra - Backup 1.adb")), "backup one");
  EXPECT_EQ(ReadBytes(Data("background/dvbg - strt - 20160101120000.txt")),
            ReadBytes(Former("background/hvbg - strt - 20160101120000.txt")));
  // The files of inout go to the documents folder, not to the data folder.
  EXPECT_EQ(ReadBytes(Utf8(window->vgs_mydocsdir) + "/x.pdf"), "%PDF");
  EXPECT_EQ(ReadBytes(Data("master/DvMasterDone.adb")), "applied");
  EXPECT_TRUE(fs::is_directory(Data("repfr3")));
  // Three reasons to be absent: the list and the subfolder's file are not taken over, the latter
  // not even flattened into backup, and the renamed files must not also remain under their old
  // names.
  for (const char* gone : {"backup/backup.txt", "backup/only.txt", "backup/sub/only.txt", "images/brevane_img.cfs",
                           "backup/Brevane - Backup 1.adb", "master/HvMasterDone.adb"})
    EXPECT_FALSE(fs::exists(Data(gone))) << gone;
  // The former folder stays as it was.
  EXPECT_TRUE(fs::exists(Former("backup/sub/only.txt")));
  EXPECT_TRUE(fs::exists(Former("brevane.adb")));

  // The start goes on: the former database is brought to this version,
  // and the former pictures open.
  ASSERT_TRUE(Open()) << (shown.empty() ? "" : Utf8(shown[0].Text));
  EXPECT_TRUE(window->vgb_upgraded);
  EXPECT_EQ(window->vgs_db_lang, u"FR");
  EXPECT_TRUE(window->vgb_cfs_open);
  Stop();
}

TEST_F(FormerFolder, ANoOrNothingToTakeOverLeavesTheFirstRun) {
  // No: nothing copied; asked again at the next start without a database.
  Answer(u"bt_no");
  // True after a No as well: the result tells whether the start may go on, not whether data was
  // copied.
  EXPECT_TRUE(upgrade->Convert_From_Brevane_To_Dovra2012());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(window->vgb_converted);
  EXPECT_FALSE(fs::exists(Data("Dovra.adb")));
  EXPECT_FALSE(fs::exists(Data("backup")));
  EXPECT_TRUE(processes.kills.empty());
  Answer(u"bt_no");
  upgrade->Convert_From_Brevane_To_Dovra2012();
  EXPECT_EQ(boxes.size(), 2u);

  // A database already there, or no former one: no question.
  Put(Data("Dovra.adb"), "mine");
  upgrade->Convert_From_Brevane_To_Dovra2012();
  // With the program's own file gone again, the missing former database is the one thing left to
  // prevent the question.
  fs::remove(Data("Dovra.adb"));
  fs::remove(Former("brevane.adb"));
  upgrade->Convert_From_Brevane_To_Dovra2012();
  // Still the two boxes from above, so neither of the last two calls asked.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ReadBytes(Data("DvMaster.adb")).empty(), false);
}

TEST_F(FormerFolder, ADatabaseThatCannotBeCopiedStopsTheStartAndTheQuestionComesAgain) {
  {
    // The block limits the failing file system to the first attempt; the second call below runs
    // without it.
    platform::testing::TFaultInjectionFileSystem faults;
    platform::TActiveFileSystemScope use(faults);
    faults.FailWrite(1, true);
    Answer(u"bt_yes");
    // Two windows come in this attempt, the question and then the error message, and both are
    // prepared before the call.
    ExpectMessage();
    EXPECT_FALSE(upgrade->Convert_From_Brevane_To_Dovra2012());
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Code, u"[M100096] ");
  // The reason in the middle comes from the failure itself, so only the fixed beginning and end
  // are compared.
  EXPECT_TRUE(shown[0].Text.starts_with(u"The data of Brevane could not be copied: ")) << Utf8(shown[0].Text);
  EXPECT_TRUE(shown[0].Text.ends_with(u". Nothing has been changed.\r\n\r\nThe program will now stop."));
  // A partial file left here would count as an existing database, and the next start would no
  // longer ask.
  EXPECT_FALSE(fs::exists(Data("Dovra.adb")));
  for (const fs::directory_entry& e : fs::directory_iterator(Data(""))) EXPECT_NE(e.path().filename(), "backup");
  Answer(u"bt_no");
  upgrade->Convert_From_Brevane_To_Dovra2012();
  // One box from the failed attempt and one from this call.
  EXPECT_EQ(boxes.size(), 2u);
}

}  // namespace
}  // namespace dovra::testing
