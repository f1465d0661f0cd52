// The version history fm9960, the what's-new window fm0001 and the about
// box fm9900 over a copy of the built master (its histories, the release
// notes and texts of the program), with the settings form, recording slots
// and, for printing, the recording report host over template files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/hv0001.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv9900.h"
#include "app/shell/hv9960.h"
#include "app/shell/tests/RecordingReportHost.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "data/ReleaseNotes.h"
#include "data/StartTexts.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/os/Processes.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
namespace fs = std::filesystem;
constexpr const char* kTest = "HelpWindowsTest";
// These are virtual-key codes, the form in which the forms' OnKeyDown handlers receive a key.
constexpr uint16_t kEscape = 27, kF1 = 112, kF5 = 116;

std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}

// Each test makes only the form it needs through Made, runs a script inside its modal loop through
// Showing, and then reads two records: log for calls that reached the main window's handlers,
// shown for message boxes met through Answer.
class HelpWindowsTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    window->vgs_release = u"2016";
    window->vgs_progname = u"Dovra";
    window->vgs_os = u"Debian GNU/Linux 12";
    // Both folders have to exist before a test uses them: Template writes report files into
    // repfr3, and HeadPicture looks for the report's picture in Images.
    fs::create_directories(folder.File("repfr3"));
    fs::create_directories(folder.File("Images"));
    window->vgs_dir_repfr3 = Wide(folder.File("repfr3"));
    window->vgs_dir_images = Wide(folder.File("Images"));
    window->SetBounds(0, 0, 1600, 900);
    // What the main window carries and the windows read.
    const auto menu = [this](const char16_t* name, const char16_t* caption) {
      // A component that is already there is left alone, because a second one of the same name
      // would clash. Its caption then stays as it was and is not replaced by the one given here.
      if (!window->Named(name))
        vcl::Make<vcl::TMenuItem>(name, window->Menu, {.Caption = caption, .TextRole = vcl::trByCode});
    };
    menu(u"mm_help_hvco", u"History...");
    menu(u"mm_bank_maint_report", u"Report");
    menu(u"mm_reps", u"Reports");
    const auto label = [this](const char16_t* name, const char16_t* caption) {
      if (!window->Named(name))
        vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
    };
    label(u"asp_10015b", u"Help");
    label(u"tb_report", u"Print");
    label(u"bts_over_report", u"Report");
    label(u"lb_dovra_close_hint", u"Close this window");
    label(u"bts_over_webs", u"Web site");
    label(u"bts_over_about", u"About Dovra 2016");
    label(u"lb_hvco_version", u"Build 16.160430");
    label(u"lb_hvco_lang", u"English");
    label(u"lb_inet_no_url_ok", u"No web address");
    label(u"bts_over_version", u"New version?");
    versionCheck = dynamic_cast<vcl::TControl*>(window->Named(u"bts_over_version"));
    // The caption is set again because the helper above skips an existing label. The about box
    // test expects exactly this text on its own bt_version button.
    versionCheck->SetCaption(u"New version?");
    // The handler only records the call, so the about box test can tell that a click on bt_version
    // was passed on to this control.
    versionCheck->OnClick = [this](platform::TObject*) { log.push_back(u"bts_over_versionClick"); };
    // An entry reads as the word proc_help, the caption and the number: F1 in a form captioned
    // Dovra gives "proc_help Dovra -1".
    window->proc_help = [this](const std::u16string& caption, const std::u16string& number) {
      log.push_back(u"proc_help " + caption + u" " + number);
    };
    window->Generic_help_click = [this](platform::TObject* sender) {
      log.push_back(u"Generic_help_click " + dynamic_cast<platform::TComponent*>(sender)->Name());
    };
    settings = std::make_unique<Tfm1090>(nullptr);
    // The clock stands at 5 March 2026, 9:00, which is where the year 2026 in the about box's
    // version line comes from. Changing the date means changing that expected text too.
    seams.clock.SetNow(platform::EncodeDate(2026, 3, 5) + platform::EncodeTime(9, 0, 0, 0));
  }
  // The forms go first, while the fixture's services are still up. The data module is not reset
  // here and lives until the fixture object itself is destroyed.
  void TearDown() override {
    history.reset();
    news.reset();
    about.reset();
    settings.reset();
    ServicesFixture::TearDown();
  }
  void Language(const std::u16string& code) { window->proc_Dovra_SystemLanguage(1000, code); }
  // Constructs the form into the fixture's pointer and calls AfterConstruction by hand, since
  // make_unique runs the constructor alone. The reference holds until that pointer is reset, in
  // TearDown or by another Made on it.
  template <class T>
  T& Made(std::unique_ptr<T>& form) {
    form = std::make_unique<T>(nullptr);
    form->AfterConstruction();
    return *form;
  }
  // The form shown modally with the script run in its loop; the form then closed.
  template <class T>
  void Showing(T& form, const std::function<void(T&)>& script) {
    // The script has to be registered under the form's name before ShowModal, which returns only
    // when the modal run is over. Capturing the form by reference is therefore enough.
    seams.driver.OnModal(form.Name(), [&form, script](vcl::TForm&) {
      script(form);
      // A failed ASSERT inside a script returns from the script alone, so control still arrives
      // here and the form is closed rather than left open.
      if (form.Visible()) form.Close();
    });
    form.ShowModal();
  }
  // The next message box answered with the button, "<code> <text>" kept.
  void Answer(const char16_t* button) {
    // Call this before the click or key that brings up the box, since the box is handled while
    // that action is still running. Each expected box needs its own call.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      const auto caption = [&](const char16_t* name) {
        // Trimming both captions leaves exactly one space between code and text, which the tests
        // rely on when they compare a start such as "[M100020] ".
        return platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption());
      };
      shown.push_back(caption(u"lb_form2_caption") + u" " + caption(u"lb_text"));
      Testing::Click(f, button);
    });
  }
  // Calls the form's key handler directly with no shift keys held, so the result does not depend
  // on which control has the focus.
  static void Key(vcl::TForm& form, uint16_t key) { form.OnKeyDown(&form, key, {}); }
  // Gives the text only when exactly one row has the code. A missing or duplicated code yields an
  // empty string, so a comparison with the memo then fails unless the memo is empty too.
  std::u16string HistoryOf(const std::u16string& lang) {
    const std::vector<std::u16string> rows =
        SelectRows(u"select hv_syst_hvco_unicode_text from hv_syst_hvco where hv_syst_hvco_lang = '" + lang + u"'");
    return rows.size() == 1 ? rows[0] : u"";
  }
  // The stream is a temporary, so the file is written and closed by the end of the statement and
  // can be found as soon as the call returns.
  void Template(const char* name) { std::ofstream(folder.File("repfr3/" + std::string(name))) << "<report/>"; }
  bool HeadPicture() { return fs::exists(folder.File("Images/imt_report_head.png")); }

  ScratchFolder folder;
  // Declared after the folder so that it is destroyed before it: members go in reverse order, and
  // the master it has open lies in that folder.
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1090> settings;
  std::unique_ptr<Tfm9960> history;
  std::unique_ptr<Tfm0001> news;
  std::unique_ptr<Tfm9900> about;
  // Points to a component of the main window and is not owned here.
  vcl::TControl* versionCheck = nullptr;
  std::vector<std::u16string> log;
  std::vector<std::u16string> shown;
};

// ---- Version history ----

TEST_F(HelpWindowsTest, TheHistoryShowsTheLanguagesRowWithoutPrintingWhileNoTemplateIsThere) {
  Language(u"NL");
  TRecordingReportHost host;  // a host, but no template in the folder
  Tfm9960& f = Made(history);
  f.SetCaption(u"Dovra");
  Showing<Tfm9960>(f, [&](Tfm9960& h) {
    // Lines().Text() ends every line with a line break, the last one included, hence the "\r\n"
    // added to the stored text.
    EXPECT_EQ(h.DBMemo1->Lines().Text(), HistoryOf(u"NL") + u"\r\n");
    EXPECT_NE(h.DBMemo1->Lines().Text().find(u"De eerste versie van Dovra"), std::u16string::npos);
    // The title is the menu's caption in Dutch without its dots.
    EXPECT_FALSE(h.lb_hvco_progname->Caption().empty());
    EXPECT_EQ(h.lb_hvco_progname->Caption().find(u"..."), std::u16string::npos);
    EXPECT_EQ(h.bt_close->Caption(), ops::Caption(settings->FindComponent(u"bt_close")));
    EXPECT_FALSE(h.bt_close->Caption().empty());
    EXPECT_FALSE(h.bt_printhelp_page->Enabled());
    Testing::Grab(h, u"nl", kTest);
    Key(h, kF5);
    EXPECT_TRUE(shown.empty()) << "F5 asks nothing without the template";
    Key(h, kF1);
    Testing::Click(h, u"bt_question");
    // The order matters: F1 passes the form's caption, set to Dovra above, and the click on the
    // question button comes second with the button as sender.
    EXPECT_EQ(log, (std::vector<std::u16string>{u"proc_help Dovra -1", u"Generic_help_click bt_question"}));
    Key(h, kEscape);
    EXPECT_EQ(h.ModalResult(), vcl::mrCancel);
  });
  EXPECT_FALSE(f.Visible());
}

TEST_F(HelpWindowsTest, AHistoryIsLocatedByItsExactCodeElseTheFirstRowShows) {
  Tfm9960& f = Made(history);
  // The match is case-sensitive: "NL" has a row of its own, yet "nl" ends at the first row, which
  // is FR, just like the unknown "XX" and the empty code.
  struct Case {
    const char16_t* lang;
    const char16_t* shows;
  } const cases[] = {{u"HU", u"HU"}, {u"RO", u"RO"}, {u"FR", u"FR"}, {u"nl", u"FR"}, {u"XX", u"FR"}, {u"", u"FR"}};
  for (const Case& c : cases) {
    f.proc_load_hvco(c.lang);
    EXPECT_EQ(f.DBMemo1->Lines().Text(), HistoryOf(c.shows) + u"\r\n") << Utf8(c.lang);
  }
}

TEST_F(HelpWindowsTest, PrintingTheHistoryAsksFirstAndRunsTheLanguagesReport) {
  Language(u"NL");
  TRecordingReportHost host;
  Template("RB9960.fr3");
  std::vector<std::u16string> printed;
  // Walks the dataset handed to the report and keeps the language of each row, so the check below
  // can prove that the Dutch row alone is printed.
  host.OnPrepare = [&](platform::TDataSet& data) {
    data.Open();  // as the report opens its data
    for (data.First(); !data.Eof(); data.Next())
      printed.push_back(data.FieldByName(u"hv_syst_hvco_lang")->AsWideString());
  };
  bool pictureWhileShown = false;
  // While fm8000 is open is the moment to look for the head picture: it must exist for the report
  // then and be gone once printing has ended.
  seams.driver.OnModal(u"fm8000", [&](vcl::TForm& form) {
    pictureWhileShown = HeadPicture();
    form.SetModalResult(vcl::mrOk);
  });
  Tfm9960& f = Made(history);
  Showing<Tfm9960>(f, [&](Tfm9960& h) {
    ASSERT_TRUE(h.bt_printhelp_page->Enabled());
    // No: nothing runs and no picture is left.
    Answer(u"bt_no");
    Testing::Click(h, u"bt_printhelp_page");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with(u"[M996001] ")) << Utf8(shown[0]);
    // The code with its brackets and the space take 10 characters, so more than 12 means that at
    // least three characters of message text follow.
    EXPECT_GT(shown[0].size(), 12u);
    // Looking whether the template exists is allowed before the question is answered; a load, bind
    // or preview is not.
    EXPECT_TRUE(host.Calls.empty() || host.Calls == std::vector<std::u16string>{u"check RB9960.fr3"});
    EXPECT_FALSE(HeadPicture());
    // Yes, by F5: the report of the Dutch rows, shown once.
    host.Calls.clear();
    Answer(u"bt_yes");
    Key(h, kF5);
    EXPECT_EQ(shown.size(), 2u);
  });
  // The calls were cleared after the No answer, so these counts belong to the F5 run alone and a
  // report run twice would show up as 2.
  EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), u"load RB9960.fr3"), 1);
  EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), u"preview Preview RB9960 Yes"), 1);
  EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), u"bind frhv_repo_hvco"), 1);
  EXPECT_EQ(printed, std::vector<std::u16string>{u"NL"});
  EXPECT_TRUE(pictureWhileShown);
  EXPECT_FALSE(HeadPicture());
  EXPECT_NE(std::find(host.Variables.begin(), host.Variables.end(), u"par_view='Dovra'"), host.Variables.end());
  EXPECT_EQ(window->vgs_report_name, u"RB9960");
}

// ---- What's new ----

TEST(BuiltInTexts, TheWindowTakesTheLastLineOfItsKeyAtMostTwentyCharactersTrimmed) {
  platform::TStringList lines;
  lines.SetText(
      u"hunew==Új\r\nennew==New\r\nxxnew==first\r\nxxnew==  last  \r\n"
      u"long==123456789012345678901234\r\nennewer==Newer\r\nhunew");
  // The text begins two characters after the key, whatever those characters are. For "ennew" the
  // last line starting with it is "ennewer==Newer"; dropping "ennew" and then "er" leaves
  // "==Newer". The 24 digits of "long" are cut to 20.
  struct Case {
    const char16_t* key;
    const char16_t* text;
  } const cases[] = {
      {u"xxnew", u"last"},                 // the last match, trimmed
      {u"long", u"12345678901234567890"},  // twenty characters
      {u"zznew", u""},                     // none
      {u"hunew", u""},                     // the last match has no text
      {u"ennew", u"==Newer"},              // a line that only begins with the key counts
  };
  for (const Case& c : cases) EXPECT_EQ(LastBuiltInText(lines, c.key), c.text) << Utf8(c.key);
  // The shipped lines give each language's word.
  platform::TStringList shipped;
  shipped.SetText(Wide(std::string(texts::BuiltInStartTextFile())));
  EXPECT_EQ(LastBuiltInText(shipped, u"hunew"), u"Új");
  EXPECT_EQ(LastBuiltInText(shipped, u"cznew"), u"Nový");
  EXPECT_EQ(LastBuiltInText(shipped, u"ennew"), u"New");
}

TEST_F(HelpWindowsTest, WhatsNewShowsTheNotesOfTheLanguageUnderItsNewWord) {
  Language(u"HU");
  TRecordingReportHost host;  // a host, but no template in the folder
  Tfm0001& f = Made(news);
  f.SetHeight(500);
  // A placeholder that the window must replace; the script expects the caption Dovra instead.
  f.SetCaption(u".");
  Showing<Tfm0001>(f, [&](Tfm0001& n) {
    EXPECT_EQ(n.lb_hvco_progname->Caption(), u"Dovra 2016 - Új");
    EXPECT_EQ(n.lb_new->Caption(), u"Új");
    EXPECT_EQ(n.Caption(), u"Dovra");
    // Exactly one memo may be visible, the one whose entry in kMemoLanguages is "hu". Those codes
    // are lower case, while ReleaseNotes is asked with "HU".
    for (size_t i = 0; i < n.Memos.size(); ++i)
      EXPECT_EQ(n.Memos[i]->Visible(), std::u16string(Tfm0001::kMemoLanguages[i]) == u"hu") << i;
    EXPECT_EQ(n.Memo(u"hu")->Lines().Text(), texts::ReleaseNotes("HU") + u"\r\n");
    EXPECT_EQ(n.Memo(u"ro")->Name(), u"me_ro_Text");
    EXPECT_TRUE(n.bt_yes->Visible());
    EXPECT_FALSE(n.bt_no->Visible());
    EXPECT_TRUE(n.bt_yes->Focused());
    EXPECT_FALSE(n.bt_printhelp_page->Enabled());
    Key(n, kF5);
    // The count is fixed, so adding or removing a line of the built-in texts means changing it
    // here as well.
    EXPECT_TRUE(shown.empty()) << "F5 asks nothing without the template";
    // The built-in texts of the start are the window's too.
    EXPECT_EQ(n.re_0001_texts->Lines().Count(), 99);
    Testing::Grab(n, u"hu", kTest);
    Key(n, kEscape);
    EXPECT_EQ(n.ModalResult(), vcl::mrCancel);
  });
}

TEST_F(HelpWindowsTest, TheWebTileOpensTheEnglishPageForHungarianAndAnEmptySiteGivesTheMessage) {
  Language(u"HU");
  // The real search path is used, so the test needs xdg-open to be installed and stops here
  // without it.
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty());
  Tfm0001& f = Made(news);
  f.SetCaption(u".");
  platform::RecordingProcesses spawned;
  {
    // Within this block program starts are recorded instead of carried out, so no browser opens
    // during the test.
    platform::ScopedProcesses use(spawned);
    Showing<Tfm0001>(f, [&](Tfm0001& n) {
      Testing::Click(n, u"bts_web");
      EXPECT_TRUE(shown.empty());
      // An empty site: the message, and the window stays open.
      ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_website = ''");
      Answer(u"bt_ok");
      Testing::Click(n, u"bts_web");
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].starts_with(u"[M100020] ")) << Utf8(shown[0]);
      EXPECT_TRUE(n.Visible());
    });
  }
  const std::string site = platform::Utf16ToUtf8(SelectRows(u"select hv_syst_master_website from hv_syst_master")[0]);
  EXPECT_TRUE(site.empty());
  // One start for two clicks: the click with the empty site launched nothing. The recorded command
  // is the opener followed by the address as its single argument.
  ASSERT_EQ(spawned.spawns.size(), 1u);
  ASSERT_EQ(spawned.spawns[0].size(), 2u);
  EXPECT_EQ(spawned.spawns[0][0], opener);
  EXPECT_TRUE(spawned.spawns[0][1].ends_with("/new/en/en_new.htm")) << spawned.spawns[0][1];
}

// ---- About box ----

TEST(AboutVersion, TheLineJoinsTheTextsTheVersionsAndTheYear) {
  // No space is put between the rights text and the year, so that text must bring its own, as "All
  // rights reserved " does. Empty texts leave the fixed parts standing, including the two spaces
  // after Dovra.
  EXPECT_EQ(AboutVersionLine(u"Version", u"2016", u"16.160430", u"All rights reserved ", 2026),
            u"Version Dovra 2016 (Build 16.160430). All rights reserved 2026.");
  EXPECT_EQ(AboutVersionLine(u"", u"", u"", u"", 1999), u" Dovra  (Build ). 1999.");
}

TEST_F(HelpWindowsTest, TheAboutBoxShowsTheVersionsTheSystemAndTheLibraries) {
  Language(u"EN");
  ExecuteSql(
      u"UPDATE hv_syst_master SET hv_syst_master_minimum_version = '2016', hv_syst_master_version = "
      u"'16.160430'");
  Tfm9900& f = Made(about);
  f.SetCaption(u"Dovra");
  Showing<Tfm9900>(f, [&](Tfm9900& a) {
    EXPECT_EQ(a.lb_hvco_progname->Caption(), u"About Dovra 2016");
    EXPECT_EQ(a.lb_hvco_info->Caption(), u"Build 16.160430");
    // Checked twice: first against the line built from the form's own labels, then against the
    // literal text, so that a wrong label caption cannot pass by appearing on both sides.
    EXPECT_EQ(a.pn_version->Caption(),
              AboutVersionLine(a.lb_version->Caption(), u"2016", u"16.160430", a.lb_about1->Caption(), 2026));
    EXPECT_EQ(a.pn_version->Caption(), u"Version: Dovra 2016 (Build 16.160430). Copyright © 2026.");
    EXPECT_EQ(a.pn_os_version->Caption(), a.lb_runon->Caption() + u" Debian GNU/Linux 12.");
    EXPECT_TRUE(a.pn_os_version->Caption().ends_with(window->vgs_os + u"."));
    for (const char16_t* library : {u"Qt 6", u"zlib", u"bzip2", u"libcurl", u"libzip", u"Expat", u"ICU"})
      EXPECT_NE(a.pn_powered->Caption().find(library), std::u16string::npos) << Utf8(library);
    EXPECT_NE(a.pn_powered2->Caption().find(u"DVE 13.00"), std::u16string::npos) << Utf8(a.pn_powered2->Caption());
    EXPECT_EQ(a.pn_tormalin->Caption(), u"Dovra is made by the Dovra developers");
    EXPECT_NE(a.pn_trans2->Caption().find(u"Français"), std::u16string::npos);
    EXPECT_NE(a.pn_trans2c->Caption().find(u"Română"), std::u16string::npos);
    EXPECT_EQ(a.bt_version->Caption(), u"New version?");
    Testing::Grab(a, u"en", kTest);
    Testing::Click(a, u"bt_version");
    Key(a, kF1);
    EXPECT_EQ(log, (std::vector<std::u16string>{u"bts_over_versionClick", u"proc_help Dovra -1"}));
    // Neither the version button nor F1 may close the box; Escape does that with mrCancel.
    EXPECT_TRUE(a.Visible());
    Key(a, kEscape);
    EXPECT_EQ(a.ModalResult(), vcl::mrCancel);
  });
}

}  // namespace
}  // namespace dovra::testing
