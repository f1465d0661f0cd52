// The report host's shared parts over a copy of the master, with the
// recording host and templates in a temporary folder: no printing without
// a host, the variables quoted whatever the caption holds, one run's calls
// in their order with its size, the report queries with the language as a
// parameter, and the header picture written and deleted.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "app/shell/ReportHost.h"
#include "app/shell/tests/RecordingReportHost.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

// The scratch folder's paths are UTF-8 strings, the main window's settings UTF-16.
std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}

// SetUp gives the main window what a run reads from it: folders, program title, size, menu caption
// and loading text, with a second form as the caller. A test then writes the templates it needs,
// registers an answer for the host's form if it is to be shown, runs a report and compares what
// the recording host has kept. The runner's query step writes into the same list as the host, so
// one comparison covers the order of both.
class ReportHostTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    std::filesystem::create_directories(folder.File("repfr3"));
    std::filesystem::create_directories(folder.File("Images"));
    window->vgs_dir_repfr3 = Wide(folder.File("repfr3"));
    window->vgs_dir_images = Wide(folder.File("Images"));
    window->vgs_progtitle = u"Dovra 2016";
    window->SetBounds(0, 0, 1600, 900);
    // The run joins the caller's name and this caption into the host's heading, "History -
    // Reports".
    vcl::Make<vcl::TMenuItem>(u"mm_reps", window->Menu, {.Caption = u"Reports", .TextRole = vcl::trByCode});
    window->Get<vcl::TLabel>(u"lb_loaddata").SetCaption(u"Loading data ...");
    vcl::TForm& history = forms.Plain(u"fm9960");
    vcl::Make<vcl::TLabel>(u"lb_hvco_progname", &history, {.Caption = u"History", .TextRole = vcl::trFixed});
    info2 = vcl::Make<vcl::TLabel>(u"lb_hvco_info2", &history, {.Caption = u"", .TextRole = vcl::trFixed});
    caller = &history;
    vcl::Make<vcl::TLabel>(u"lb_alert_run", &forms.Plain(u"fm9930"), {.Caption = u""});
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the next line. Its content does not matter, as the recording host only notes the load.
  void Template(const char* name) { std::ofstream(folder.File("repfr3/" + std::string(name))) << "<report/>"; }
  // The query step reads host when it runs, not when the report is built. After host.reset() it
  // must not run at all, which the test without a host relies on.
  THelpReport History(const char16_t* style = u"Preview") {
    return {.Number = u"9960",
            .Style = style,
            .Report = u"RB9960",
            .Batch = u"Yes",
            .DataSetName = u"frhv_repo_hvco",
            .Data = dm->quhv_repo_hvco,
            .View = u"Dovra",
            .BuildQuery = [this] { host->Calls.push_back(u"query"); }};
  }
  // Has to come before a run that shows the form modally, or nothing would end the show.
  void AnswerHost() {
    seams.driver.OnModal(u"fm8000", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); });
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  // Declared after dm and so destroyed before it, since the host keeps a plain pointer to one of
  // dm's queries.
  std::unique_ptr<TRecordingReportHost> host = std::make_unique<TRecordingReportHost>();
  vcl::TForm* caller = nullptr;
  vcl::TLabel* info2 = nullptr;
};

// A lone quote becomes four: two for itself and the pair around it. The last case stays one
// literal; without the doubling its Date would stand outside the quotes as part of an expression.
TEST(ReportVariables, TextsAreQuotedWithTheirQuotesDoubled) {
  struct Case {
    std::u16string_view Text, Quoted;
  } const cases[] = {
      {u"", u"''"},    {u"Help", u"'Help'"},   {u"l'aide", u"'l''aide'"},
      {u"'", u"''''"}, {u"a''b", u"'a''''b'"}, {u"' + Date + '", u"''' + Date + '''"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteReportVariable(c.Text), c.Quoted) << platform::Utf16ToUtf8(c.Text);
}

TEST_F(ReportHostTest, NoHostMeansNoTemplateAndNoRun) {
  Template("RB9960.fr3");
  const std::u16string file = ReportTemplateFile(*window, u"9960");
  EXPECT_EQ(file, window->vgs_dir_repfr3 + u"/RB9960.fr3");
  EXPECT_TRUE(CheckReportFile(file));
  // No template was written for 9950, so the missing file alone gives false while the host is
  // there.
  EXPECT_FALSE(CheckReportFile(ReportTemplateFile(*window, u"9950")));
  // The destructor takes the registration back; the same file that was accepted above is then
  // refused.
  host.reset();
  EXPECT_EQ(ReportHost(), nullptr);
  EXPECT_FALSE(CheckReportFile(file));
  // A run without a host leaves the program ready and shows nothing.
  RunHelpReport(*window, *caller, History());
  EXPECT_FALSE(window->vgb_busy);
  EXPECT_TRUE(window->vgs_report_name.empty());
}

TEST_F(ReportHostTest, APreviewRunsInOrderWithTheVariablesAndTheHostsSize) {
  Template("RB9960.fr3");
  // A folder written in capitals stays so: another case is another folder.
  ASSERT_NE(window->vgs_dir_images.find(u"Images"), std::u16string::npos);
  host->Title9950 = u"l'aide";
  AnswerHost();
  RunHelpReport(*window, *caller, History());
  // The query comes before the bind, the captions before the variables made from them, and the
  // show last, when the preview is prepared.
  EXPECT_EQ(host->Calls,
            (std::vector<std::u16string>{u"query", u"labels 9960", u"bind frhv_repo_hvco", u"load RB9960.fr3", u"clear",
                                         u"preview Preview RB9960 Yes", u"show 1200x747"}));
  EXPECT_EQ(host->Data, dm->quhv_repo_hvco);
  EXPECT_EQ(info2->Caption(), u"Loading data ...");
  EXPECT_EQ(host->Variables, (std::vector<std::u16string>{
                                 u"par_hvco='Dovra 2016'",
                                 u"par_reppage='Page'",
                                 u"par_reptitle='Title 9960'",
                                 u"par_repname='Dovra - List of the alerts RB9960'",
                                 u"par_yes1='Yes'",
                                 u"par_yes2='yes'",
                                 u"par_no1='No'",
                                 u"par_no2='no'",
                                 u"par_end_of_report='End of the report'",
                                 u"par_eor_records='records'",
                                 u"par_now_text='Printed on'",
                                 u"par_imagedir='" + window->vgs_dir_images + u"'",
                                 u"par_view='Dovra'",
                             }));
  EXPECT_EQ(window->vgs_report_name, u"RB9960");
  EXPECT_EQ(host->Caption(u"lb_hvco_info"), u"RB9960 (Page 1/3)");
  EXPECT_EQ(host->Caption(u"lb_hvco_progname"), u"History - Reports");
  EXPECT_EQ(host->Caption(u"lb_titleplus"), u"");
  EXPECT_EQ(host->Form().Caption(), u"Dovra");
  EXPECT_FALSE(window->vgb_busy);

  // The help centre's title line and a caption with a quote, at the
  // smallest main window.
  window->SetBounds(0, 0, 1190, 670);
  host->Calls.clear();
  AnswerHost();
  Template("RB9951.fr3");
  // Neither Data nor a query step is given here, and the run still goes through to the show.
  RunHelpReport(*window, *caller,
                {.Number = u"9951",
                 .Style = u"Preview",
                 .Report = u"RB9951",
                 .Batch = u"Yes",
                 .DataSetName = u"frhv_repo_func",
                 .View = u"l'aide",
                 .TitlePlus = true,
                 .BuildQuery = {}});
  EXPECT_EQ(host->Calls.back(), u"show 988x556");
  EXPECT_EQ(host->Variables.back(), u"par_view='l''aide'");
  // The quote is doubled only in the variable; the label gets the text as it stands. It was empty
  // after the first run, which did not set TitlePlus.
  EXPECT_EQ(host->Caption(u"lb_titleplus"), u"l'aide");
}

TEST_F(ReportHostTest, WithoutItsTemplateOrPreviewNothingShows) {
  RunHelpReport(*window, *caller, History());
  // Without the file, load, preview and show are left out, but the variables are still cleared and
  // set, thirteen of them.
  EXPECT_EQ(host->Calls, (std::vector<std::u16string>{u"query", u"labels 9960", u"bind frhv_repo_hvco", u"clear"}));
  EXPECT_EQ(host->Variables.size(), 13u);
  EXPECT_TRUE(window->vgs_report_name.empty());
  EXPECT_FALSE(window->vgb_busy);

  Template("RB9960.fr3");
  host->Calls.clear();
  // Any style but a preview is not claimed here: Print loads the template and sets the variables,
  // then ends without preview or show.
  RunHelpReport(*window, *caller, History(u"Print"));
  EXPECT_EQ(host->Calls, (std::vector<std::u16string>{u"query", u"labels 9960", u"bind frhv_repo_hvco",
                                                      u"load RB9960.fr3", u"clear"}));
  // Prepared but kept for a later part; a host already up is not shown again.
  host->Calls.clear();
  THelpReport first = History();
  first.Show = false;
  RunHelpReport(*window, *caller, first);
  EXPECT_EQ(host->Calls.back(), u"preview Preview RB9960 Yes");
  // This show writes a line of its own, so Calls is emptied after it and the last line below
  // belongs to the run.
  host->Form().Show();
  host->Calls.clear();
  RunHelpReport(*window, *caller, History());
  EXPECT_EQ(host->Calls.back(), u"preview Preview RB9960 Yes");
  host->Form().Hide();
}

TEST_F(ReportHostTest, TheQueryTakesTheRowsOfItsTitleAndTheLanguageAsAParameter) {
  ExecuteSql(u"delete from hv_syst_key");
  // The row with id 2 goes in first, so "un" before "deux" can come only from the query's order
  // by.
  for (const char16_t* values : {u"2, 'FR', 'deux'", u"1, 'FR', 'un'", u"1, 'EN', 'one'"})
    ExecuteSql(
        u"insert into hv_syst_key (hv_syst_key_action_id, hv_syst_key_action_language, "
        u"hv_syst_key_action_description) values (" +
        std::u16string(values) + u")");
  dve::TDVEQuery& keys = *dm->quhv_help_func;
  // The row titled RB9951 supplies the select and the order, and the given line is placed between
  // them.
  ASSERT_TRUE(BuildReportQuery(*dm->tbhv_syst_repo, keys, u"RB9951", {u"where hv_syst_key_action_language = :lang"}));
  EXPECT_EQ(keys.Text(),
            u"SELECT TOP 1000000000\n\n * from hv_syst_key\nwhere hv_syst_key_action_language = :lang\n"
            u"order by hv_syst_key_action_id");
  // A language that tries to widen the condition finds nothing.
  for (const auto& [lang, expected] : std::initializer_list<std::pair<std::u16string, std::vector<std::u16string>>>{
           {u"FR", {u"un", u"deux"}}, {u"EN", {u"one"}}, {u"' or 'a'='a", {}}}) {
    // The query is closed before the parameter changes and opened again for each language. Joined
    // into the text, the third value would make the condition true for every row; as a parameter
    // it equals no language.
    keys.Close();
    keys.ParamByName(u"lang")->SetAsWideString(lang);
    keys.Open();
    std::vector<std::u16string> rows;
    for (keys.First(); !keys.Eof(); keys.Next())
      rows.push_back(keys.FieldByName(u"hv_syst_key_action_description")->AsWideString());
    EXPECT_EQ(rows, expected) << platform::Utf16ToUtf8(lang);
  }
  keys.Close();
  // No row of that title: the query keeps its text.
  EXPECT_FALSE(BuildReportQuery(*dm->tbhv_syst_repo, keys, u"RB9999", {u"where 1 = 0"}));
  EXPECT_NE(keys.Text().find(u":lang"), std::u16string::npos);
}

TEST_F(ReportHostTest, TheHeaderPictureIsTheTileInTheThemeColourAndGoesAfter) {
  platform::pack::TSmoothPicture picture;
  platform::pack::AssignStorePicture(picture, u"im9920_lang");
  // The colour is stored with red in the lowest byte, while the picture read back has red in the
  // highest, hence 0xFF0000 below.
  window->vgc_metro = 0x0000FF;  // red
  const std::u16string file = ReportHeadPictureFile(*window);
  EXPECT_EQ(file, window->vgs_dir_images + u"/imt_report_head.png");
  WriteReportHeadPicture(*window, picture);
  QImage written(QString::fromStdString(platform::Utf16ToUtf8(file)));
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(128, 128));
  int opaque = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const QColor c = written.pixelColor(x, y);
      // Pixels that are not fully opaque are left out, and the count after the loops makes sure
      // that enough remain for the colour check to mean something.
      if (c.alpha() < 255) continue;
      ++opaque;
      EXPECT_EQ(c.rgb() & 0xFFFFFF, 0xFF0000u) << x << "," << y;
    }
  EXPECT_GT(opaque, 100);
  DeleteReportHeadPicture(*window);
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(file)));
  DeleteReportHeadPicture(*window);  // nothing there: nothing happens
  // An empty picture writes nothing.
  PrintandSaveImage(platform::pack::TSmoothPicture(), file, 128, 0);
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(file)));
}

}  // namespace
}  // namespace dovra::testing
