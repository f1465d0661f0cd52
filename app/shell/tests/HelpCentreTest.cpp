// The help centre fm9950 on the main window over a copy of the built
// master: the rules of its numbers, grid and keys as tables, then the form:
// the topic a help number opens, the tile page on a 932 x 398 panel with
// its badges and without bank or printing, the shortcut list for the
// window's size and its rows' colours, Escape and the close from a topic,
// a topic the language lacks, printing all help through a recording host,
// and the screens.
#include <gtest/gtest.h>

// Before Qt, whose "signals" would rename a parameter of it.
#include "platform/os/Processes.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/FormStyling.h"
#include "app/shell/HelpCentre.h"
#include "app/shell/ReportHost.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv9950.h"
#include "app/shell/tests/RecordingReportHost.h"
#include "app/shell/tests/ShellTesting.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::Bounds;
using T = THelpTile;
constexpr const char* kTest = "HelpCentreTest";

// ---- The rules ----

TEST(HelpRules, TheHelpNumberChoosesItsTopic) {
  // Input number, the two modes and the topic expected. The modes decide in a few cases only:
  // "fm1100" follows the book mode, and "3" becomes "30" when the documents mode is Q.
  struct Case {
    std::u16string_view Numb, Bookmode, Docsmode, Topic;
  } const cases[] = {
      {u"fm1100", u"disc", u"D", u"7"}, {u"fm1100", u"film", u"D", u"17"}, {u"fm1100", u"book", u"D", u"1"},
      {u"1", u"xyz", u"D", u"1"},       {u"3", u"book", u"Q", u"30"},      {u"3", u"book", u"D", u"3"},
      {u"-1", u"book", u"D", u"-1"},    {u"0", u"book", u"D", u"0"},       {u"8", u"book", u"D", u"8"},
      {u"fm1000", u"book", u"D", u"0"}, {u"fm9920", u"book", u"D", u"0"},  {u"fm8600", u"book", u"D", u"6"},
      {u"77", u"book", u"D", u"77"},    {u"fm1210", u"film", u"D", u"2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpTopicNumber(c.Numb, c.Bookmode, c.Docsmode), c.Topic) << platform::Utf16ToUtf8(c.Numb);
  // The overview's tile answers to -1 and not to 0, because 0 stands for the tile page itself.
  EXPECT_EQ(HelpTileOfTopic(-1), T::Over);
  EXPECT_EQ(HelpTileOfTopic(17), T::Film);
  EXPECT_EQ(HelpTileOfTopic(83), T::Free);
  // Numbers without a tile of their own give no value, among them 999, the number of the shortcut
  // page.
  for (int32_t none : {0, 8, 9, 999, 84}) EXPECT_FALSE(HelpTileOfTopic(none).has_value()) << none;
  // The stored number: -1 is the overview's 0, above 99 the first digit.
  for (const auto& [numb, row] : std::initializer_list<std::pair<std::u16string_view, int32_t>>{
           {u"-1", 0}, {u"0", 0}, {u"77", 77}, {u"99", 99}, {u"100", 1}, {u"999", 9}, {u"6000", 6}, {u"x", 0}})
    EXPECT_EQ(HelpRowNumber(numb), row) << platform::Utf16ToUtf8(numb);
}

// The tiles fill the panel exactly. Columns are 134 apart, so the last spans 804 to 932; rows are
// 135 apart, so the last spans 270 to 398. A tile over two rows is 135 + 128 = 263 high.
TEST(HelpRules, TheTilePageIsSevenColumnsOfThreeRows) {
  const auto all = HelpTileLayout(932, 398, true, true);
  // The layout comes as one array with a place for each tile, indexed by the enumerator's value.
  const auto box = [](const auto& boxes, T t) { return boxes[static_cast<size_t>(t)]; };
  // One tile from each column, left to right. Only their left edges are compared with xs below.
  const T columns[] = {T::Over, T::Book, T::Plan, T::Todo, T::Free, T::Imag, T::Exit};
  const int32_t xs[] = {0, 134, 268, 402, 536, 670, 804};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(box(all, columns[i]).Left, xs[i]);
  const T rows[] = {T::Book, T::Peop, T::Pass};
  const int32_t ys[] = {0, 135, 270};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box(all, rows[i]), (THelpBox{134, ys[i], 128, 128, true}));
  EXPECT_EQ(box(all, T::Exit), (THelpBox{804, 0, 128, 263, true}));
  EXPECT_EQ(box(all, T::Webs), (THelpBox{804, 270, 128, 128, true}));
  EXPECT_EQ(box(all, T::Over), (THelpBox{0, 0, 128, 128, true}));
  EXPECT_EQ(box(all, T::Disc), (THelpBox{536, 135, 128, 128, true}));
  // Without the bank the music tile takes its place; without printing the
  // overview tile takes the print tile's.
  const auto bare = HelpTileLayout(932, 398, false, false);
  EXPECT_EQ(box(bare, T::Disc), (THelpBox{536, 135, 128, 263, true}));
  EXPECT_FALSE(box(bare, T::Bank).Visible);
  EXPECT_EQ(box(bare, T::Over), (THelpBox{0, 0, 128, 263, true}));
  EXPECT_FALSE(box(bare, T::Reps).Visible);
}

// The first key is the row and the second the column, both counted from 1. A hidden tile hands its
// keys on: "3" "5" is the bank, or the music tile when there is no bank. Keys outside the grid,
// such as row 4 or column 0, pick nothing.
TEST(HelpRules, TwoKeysPickATile) {
  struct Case {
    char16_t Row, Key;
    bool Reports, Bank;
    std::optional<T> Tile;
  } const cases[] = {
      {u'1', u'1', true, true, T::Over},      {u'1', u'6', true, true, T::Imag},
      {u'1', u'7', true, true, std::nullopt}, {u'2', u'3', true, true, T::Reps},
      {u'2', u'3', false, true, T::Plan},     {u'2', u'5', true, true, T::Disc},
      {u'3', u'5', true, true, T::Bank},      {u'3', u'5', true, false, T::Disc},
      {u'3', u'7', true, true, T::Webs},      {u'3', u'8', true, true, std::nullopt},
      {u'4', u'1', true, true, std::nullopt}, {u'2', u'0', true, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpTwoKeyTile(c.Row, c.Key, c.Reports, c.Bank), c.Tile)
        << char(c.Row) << char(c.Key) << c.Reports << c.Bank;
}

// ---- The form ----

class HelpCentreTest : public ::testing::Test {
 protected:
  // The main window is sized, shown and given its language before the help form is finished, as
  // the help works on a running main window.
  void SetUp() override {
    w->AfterConstruction();
    w->SetBounds(0, 0, 1190, 670);
    w->Show();
    w->FormResize(w.get());
    w->vgb_texts_active = true;
    w->proc_Dovra_SystemLanguage(1000, u"EN");
    forms.MessageWindow();
    // Reports and pictures are looked for in the scratch folder, so a test decides which files
    // exist. Both folders must be there before anything is written to them.
    w->vgs_dir_repfr3 = Wide(folder.File("repfr3"));
    w->vgs_dir_images = Wide(folder.File("images"));
    std::filesystem::create_directories(folder.File("repfr3"));
    std::filesystem::create_directories(folder.File("images"));
    help->AfterConstruction();
    help->vgi_pause_ms = 0;
  }
  // The help form goes before the main window is hidden, since it depends on that window.
  void TearDown() override {
    help.reset();
    w->Hide();
  }
  static std::u16string Wide(const std::string& s) { return platform::Utf8ToUtf16(s); }
  // Uses a query of its own on the database name, so the data module's tables do not see the
  // change until they are opened again.
  void Exec(const std::u16string& sql) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // The help rows of the test only: one text a topic and language.
  void OwnTopics(const std::vector<std::pair<int32_t, std::u16string>>& topics, const std::u16string& lang) {
    // The text goes between quotes as it is, so it must not hold an apostrophe. Topic 83 gets the
    // mark "99", which the printing test uses to see it left out.
    for (const auto& [n, text] : topics)
      Exec(
          u"insert into hv_syst_help (hv_syst_help_num, hv_syst_help_lang, hv_syst_help_unicode_text, "
          u"hv_syst_help_repo_num) values (" +
          platform::IntToStr(n) + u", '" + lang + u"', '" + text + u"', '" + (n == 83 ? u"99" : u"1") + u"')");
    // Closed so that the next opening reads the rows just inserted. KeyRow does the same for its
    // table.
    dm->tbhv_syst_help->Close();
  }
  // The enter and control keys stay empty. An empty function key makes a heading row, as the test
  // of the row colours shows.
  void KeyRow(int32_t action, const std::u16string& fkey, const std::u16string& desc, const std::u16string& lang) {
    Exec(
        u"insert into hv_syst_key (hv_syst_key_action_id, hv_syst_key_action_function_key, "
        u"hv_syst_key_action_enter_key, hv_syst_key_action_control_key, hv_syst_key_action_description, "
        u"hv_syst_key_action_language) values (" +
        platform::IntToStr(action) + u", '" + fkey + u"', '', '', '" + desc + u"', '" + lang + u"')");
    dm->tbhv_syst_key->Close();
  }
  // Moves the fake clock in steps of 20 ms until the page has finished sliding, at most 200 steps
  // or 4 seconds, so a slide that never ends cannot hang the test. The last call delivers what the
  // end of the slide has posted.
  void Settle() {
    for (int i = 0; i < 200 && help->aps_help->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  // Opens the centre for the number and runs the script while it shows.
  void Open(const std::u16string& numb, const std::function<void(Tfm9950&)>& script) {
    // The script is registered before the centre opens, because OpenHelpCentre comes back only
    // when the modal form has closed. The checks therefore run in the middle of that call.
    seams.driver.OnModal(u"fm9950", [this, script](vcl::TForm&) {
      Settle();
      script(*help);
      // Back to the tiles first: only there does a close go through.
      if (help->Visible() && help->aps_help->PageIndex() == 0) {
        Key(0x1B);
        Settle();
      }
      // Needed only when the script has not ended the form itself; without it the modal call would
      // not return.
      if (help->Visible() && help->ModalResult() == vcl::mrNone) help->Close();
    });
    w->OpenHelpCentre(u"", numb);
  }
  // Trimmed, so that line ends added by the memo do not matter in comparisons.
  std::u16string Memo() { return platform::Trim(help->aps_memo_data_memoformat->Lines().Text()); }
  // Goes straight to the form's key handler and needs no focus. The test with UserKey covers the
  // way through the focused control.
  void Key(uint16_t key) { help->FormKeyDown(help.get(), key, 0); }
  void Press(char16_t c) { help->AdvMetroFormKeyPress(help.get(), c); }
  // Reads the table behind the grid in its present order and selection, one "key|description" for
  // each row. The table's cursor is left at the end.
  std::vector<std::u16string> GridRows() {
    std::vector<std::u16string> rows;
    dve::TDVETable& keys = *dm->tbhv_syst_key;
    for (keys.First(); !keys.Eof(); keys.Next())
      rows.push_back(keys.FieldByName(u"hv_syst_key_action_function_key")->AsWideString() + u"|" +
                     keys.FieldByName(u"hv_syst_key_action_description")->AsWideString());
    return rows;
  }

  vcl::testing::FormSeams seams;
  vcl::Testing::FakeMonitors monitors{
      std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1040), true}}};
  testing::ScratchFolder folder;
  // Works on a copy of the master inside the scratch folder, so rows may be deleted freely. The
  // folder is declared earlier and thus outlives the open tables.
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  std::unique_ptr<Tfm1000> w = std::make_unique<Tfm1000>(nullptr);
  testing::TLinkedForms forms{*w};
  // The settings form holds vgb_block_finance, the flag by which a test hides the bank.
  std::unique_ptr<Tfm1090> settings = std::make_unique<Tfm1090>(nullptr);
  // Declared last so that it is destroyed first, before the forms and tables it uses.
  std::unique_ptr<Tfm9950> help = std::make_unique<Tfm9950>(nullptr);
};

// Follows a help number all the way: to the topic, the page shown, the text and the number kept in
// vgs_help_numb afterwards.
TEST_F(HelpCentreTest, TheHelpNumberOpensItsTopic) {
  // The shipped rows go first, so that each text found can only be one of those added next.
  Exec(u"delete from hv_syst_help");
  OwnTopics({{0, u"overview"}, {1, u"books"}, {7, u"music"}, {17, u"films"}, {30, u"passwords"}, {3, u"documents"}},
            u"EN");
  // Page tells whether a topic opened (0) or the tiles stayed (-1). NumbAfter is the number once
  // the modes are applied, so "fm1100" with "disc" leaves "7".
  struct Case {
    std::u16string Numb, Bookmode, Docsmode;
    int32_t Page;
    std::u16string Shown, NumbAfter;
  } const cases[] = {
      {u"fm1100", u"disc", u"D", 0, u"music", u"7"}, {u"fm1100", u"film", u"D", 0, u"films", u"17"},
      {u"3", u"book", u"Q", 0, u"passwords", u"30"}, {u"-1", u"book", u"D", 0, u"overview", u"-1"},
      {u"0", u"book", u"D", -1, u"", u"0"},          {u"8", u"book", u"D", -1, u"", u"8"},
      {u"fm1000", u"book", u"D", -1, u"", u"0"},     {u"fm9920", u"book", u"D", -1, u"", u"0"},
  };
  for (const Case& c : cases) {
    w->vgs_bookmode = c.Bookmode;
    w->vgs_docsmode = c.Docsmode;
    // With "-1" the row stored as 0 is shown, yet the number stays "-1". The plain "0" and the
    // forms leading to it stay on the tiles.
    Open(c.Numb, [&](Tfm9950& f) {
      EXPECT_EQ(f.aps_help->PageIndex(), c.Page) << platform::Utf16ToUtf8(c.Numb);
      EXPECT_EQ(Memo(), c.Shown) << platform::Utf16ToUtf8(c.Numb);
      EXPECT_EQ(w->vgs_help_numb, c.NumbAfter) << platform::Utf16ToUtf8(c.Numb);
      // "8" opens nothing and leaves the busy text up; "0" clears it.
      EXPECT_EQ(w->im_metro_statusq->Caption(), c.Numb == u"8" ? u"busy" : u"") << platform::Utf16ToUtf8(c.Numb);
    });
  }
  // Back to the plain modes, so that the last opening does not depend on the final case.
  w->vgs_bookmode = u"book";
  w->vgs_docsmode = u"D";
  Open(u"-1", [&](Tfm9950& f) { EXPECT_EQ(f.lb_imt_help_page_title->Caption(), u"Help - Overview"); });
}

// The picture is the store's picture of that name.
bool Shows(const pack::TSmoothPicture& picture, const char16_t* name) {
  pack::TSmoothPicture expected;
  pack::AssignStorePicture(expected, name);
  // The test for empty keeps a missing picture from passing: two empty pictures would otherwise be
  // equal.
  return !picture.Empty() && picture.Image() == expected.Image();
}

TEST_F(HelpCentreTest, TheTilePageOnA932x398Panel) {
  // Two flags are false, so their badges must show; the four set to true belong to topics already
  // opened, whose badges must be gone.
  Exec(
      u"update hv_syst_master set hv_syst_master_new_dovra = false, hv_syst_master_new_pass = false, "
      u"hv_syst_master_new_medc = true, hv_syst_master_new_wine = true, hv_syst_master_new_free = true, "
      u"hv_syst_master_new_post = true");
  dm->tbhv_syst_master->Close();
  Open(u"0", [&](Tfm9950& f) {
    // The panel gets the size that HelpRules works out by hand, so the same boxes can be expected.
    // Setting the bounds does not do for the tiles; CalcMetroHelpMenu places them.
    f.pn_help_main_panel->SetBounds(f.pn_help_main_panel->Left(), 100, 932, 398);
    f.CalcMetroHelpMenu(&f);
    // No report host: no print tile, the overview tile over two rows.
    EXPECT_FALSE(f.Tile(T::Reps).Visible());
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Over)), (testing::Box{0, 0, 128, 263}));
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Exit)), (testing::Box{804, 0, 128, 263}));
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Film)), (testing::Box{670, 270, 128, 128}));
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Webs)), (testing::Box{804, 270, 128, 128}));
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Disc)), (testing::Box{536, 135, 128, 128}));
    // Badges while never opened: red, green for the passwords.
    EXPECT_EQ(testing::BoxOf(*f.im_over_new), (testing::Box{63, 1, 64, 131}));
    EXPECT_EQ(testing::BoxOf(*f.im_pass_new), (testing::Box{63, 1, 64, 64}));
    EXPECT_TRUE(f.im_pass_new->Visible());
    EXPECT_TRUE(Shows(f.im_pass_new->Picture(), u"im_new_green_en"));
    EXPECT_TRUE(f.im_over_new->Visible());
    EXPECT_TRUE(Shows(f.im_over_new->Picture(), u"im_new_red_en"));
    for (pack::TPictureView* seen : {f.im_medc_new, f.im_wine_new, f.im_free_new, f.im_post_new}) {
      EXPECT_FALSE(seen->Visible()) << platform::Utf16ToUtf8(seen->Name());
      EXPECT_TRUE(seen->Picture().Empty());
    }
    // The colours of the table.
    EXPECT_EQ(f.Tile(T::Over).Color(), kTheme.vgc_tile[4]);
    EXPECT_EQ(f.Tile(T::Pass).Color(), kTheme.vgc_tile[5]);
    EXPECT_EQ(f.Tile(T::Webs).Color(), kTheme.vgc_tile[0]);
    EXPECT_EQ(f.Tile(T::Over).Look(pack::tsHover).Color, w->vgc_hover);
    // Without the printing, "2" "3" is the calendar; "3" "5" the bank.
    Press(u'2');
    Press(u'3');
    Settle();
    // Topic 6 is the calendar's number, the same one "fm8600" leads to.
    EXPECT_EQ(w->vgs_help_numb, u"6");
    Key(0x1B);
    Settle();
    // F5 prints nothing without the tile.
    Key(0x74);
    EXPECT_EQ(f.aps_help->PageIndex(), -1);
    vcl::Testing::Grab(f, u"tiles", kTest);
  });
  // With the bank hidden: the music tile over two rows takes "3" "5".
  settings->vgb_block_finance = true;
  Open(u"0", [&](Tfm9950& f) {
    f.pn_help_main_panel->SetBounds(f.pn_help_main_panel->Left(), 100, 932, 398);
    f.CalcMetroHelpMenu(&f);
    EXPECT_FALSE(f.Tile(T::Bank).Visible());
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Disc)), (testing::Box{536, 135, 128, 263}));
    // A tile of 263 has its picture 100 from the top, while one of 128 has it at 25, as the next
    // test shows.
    EXPECT_EQ(f.Tile(T::Disc).PictureMarginV(), 100);
    vcl::Testing::Grab(f, u"nobank-noreports", kTest);
    Press(u'3');
    Press(u'5');
    Settle();
    // The keys that meant the bank now open topic 7, the music, because its tile covers the bank's
    // place.
    EXPECT_EQ(w->vgs_help_numb, u"7");
    EXPECT_EQ(f.aps_help->PageIndex(), 0);
  });
  // The flag is put back so that nothing later in the fixture sees the bank hidden.
  settings->vgb_block_finance = false;
}

// The restyle of a form that becomes active leaves the tiles their faces of
// the table and their pictures' places: a tall tile keeps its picture above
// its caption.
TEST_F(HelpCentreTest, TheTilesKeepTheirFacesWhenTheFormBecomesActive) {
  Open(u"0", [&](Tfm9950& f) {
    f.pn_help_main_panel->SetBounds(f.pn_help_main_panel->Left(), 100, 932, 398);
    f.CalcMetroHelpMenu(&f);
    // Calls the restyling directly, after the layout, because a general restyle is what could
    // overwrite the colours and margins just set.
    RestyleComponents(*w, f, true);
    struct Case {
      T tile;
      vcl::TColor face;
      int32_t margin;
    };
    // Two tall tiles and two plain ones, so that both margins, 100 and 25, are covered along with
    // three different faces.
    for (const Case& c : {Case{T::Over, kTheme.vgc_tile[4], 100}, Case{T::Exit, kTheme.vgc_tile[2], 100},
                          Case{T::Book, kTheme.vgc_tile[2], 25}, Case{T::Pass, kTheme.vgc_tile[5], 25}}) {
      const pack::TMetroTile& tile = f.Tile(c.tile);
      SCOPED_TRACE(platform::Utf16ToUtf8(tile.Name()));
      EXPECT_EQ(tile.Color(), c.face);
      EXPECT_EQ(tile.Look(pack::tsHover).Color, w->vgc_hover);
      EXPECT_EQ(tile.PictureMarginV(), c.margin);
    }
    vcl::Testing::Grab(f, u"tiles-active", kTest);
    // On a smaller panel each picture stays above its caption.
    f.pn_help_main_panel->SetBounds(f.pn_help_main_panel->Left(), 100, 932, 326);
    f.CalcMetroHelpMenu(&f);
    for (pack::TMetroTile* tile : f.Tiles) {
      if (!tile->Visible()) continue;
      SCOPED_TRACE(platform::Utf16ToUtf8(tile->Name()));
      // The picture must end at least 18 pixels above the tile's lower edge, the strip left for
      // the caption.
      EXPECT_LE(tile->PictureMarginV() + tile->Picture().Height(), tile->Height() - 18);
    }
    vcl::Testing::Grab(f, u"tiles-small", kTest);
  });
}

// The limit is the menu button's: F8 is left out from 1280 x 768 up and listed as soon as either
// side is smaller.
TEST_F(HelpCentreTest, TheShortcutsLeaveOutF8OnALargeWindowAndPaintTheirRows) {
  Exec(u"delete from hv_syst_key");
  KeyRow(0, u"", u"The start page", u"EN");
  KeyRow(1, u" F8", u"Show the menu", u"EN");
  KeyRow(2, u" F1", u"Help", u"EN");
  KeyRow(3, u" F3", u"Search", u"EN");
  // A row in another language with an action number also used in English; it must not appear in
  // the English list.
  KeyRow(1, u" F1", u"Aide", u"FR");
  // Resizes the main window first, because the list is chosen by that window's size and not by the
  // help form's.
  const auto keys = [&](int32_t width, int32_t height) {
    w->SetBounds(0, 0, width, height);
    w->FormResize(w.get());
    std::vector<std::u16string> rows;
    Open(u"0", [&](Tfm9950& f) {
      // One handler serves the tiles and tells them apart by the sender, so the tile itself is
      // passed in.
      f.tile_overClick(&f.Tile(T::Keys));
      Settle();
      EXPECT_EQ(w->vgs_help_numb, u"999");
      // The shortcuts use the topic page but swap its panel: the list shows and the text panel is
      // hidden.
      EXPECT_TRUE(f.pn_func->Visible());
      EXPECT_FALSE(f.aps_panel_data->Visible());
      rows = GridRows();
    });
    return rows;
  };
  EXPECT_EQ(keys(1280, 768), (std::vector<std::u16string>{u"|The start page", u" F1|Help", u" F3|Search"}));
  // Only the width is one short, which brings F8 back as the second row, after the heading and
  // before F1.
  EXPECT_EQ(keys(1279, 768),
            (std::vector<std::u16string>{u"|The start page", u" F8|Show the menu", u" F1|Help", u" F3|Search"}));
  EXPECT_EQ(keys(1280, 767).size(), 4u);

  // The rows as drawn: a heading white, then even and odd rows.
  w->SetBounds(0, 0, 1190, 670);
  w->FormResize(w.get());
  Open(u"0", [&](Tfm9950& f) {
    f.tile_overClick(&f.Tile(T::Keys));
    Settle();
    EXPECT_EQ(f.lb_imt_help_page_title->Caption(), u"Help - Keyboard shortcuts");
    const std::string file = vcl::Testing::Grab(f, u"keys", kTest);
    QImage shot(QString::fromStdString(file));
    ASSERT_FALSE(shot.isNull());
    platform::TPoint at = f.dg_over_key->ClientToScreen({0, 0});
    const platform::TPoint origin = f.ClientToScreen({0, 0});
    // Both points are taken on the screen and subtracted, which gives the grid's place inside the
    // grabbed form. The 20 skips the title row.
    const int32_t x = at.X - origin.X + 85, top = at.Y - origin.Y + 20;
    const auto colour = [&](int32_t row) {
      // Rows are 24 high and the middle is sampled: row 1 is read at top + 24 + 12 = top + 36,
      // clear of the lines between rows.
      const QRgb p = shot.pixel(x, top + 24 * row + 12);
      // A TColor keeps red in its lowest byte, then green, then blue, so the parts are put
      // together in that order.
      return static_cast<vcl::TColor>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
    };
    // Row 0 is the start page, which has no key and so counts as a heading.
    EXPECT_EQ(colour(0), vcl::clWhite);
    EXPECT_EQ(colour(1), kTheme.vgc_grid1);
    EXPECT_EQ(colour(2), kTheme.vgc_grid2);
  });
}

// Escape works in two steps, from topic to tiles and from tiles to closed. A close asked for on a
// topic is refused at first, and goes through once the slide back has ended.
TEST_F(HelpCentreTest, EscapeGoesBackOrClosesAndACloseFromATopicSlidesBackFirst) {
  Exec(u"delete from hv_syst_help");
  OwnTopics({{0, u"overview"}}, u"EN");
  Open(u"-1", [&](Tfm9950& f) {
    ASSERT_EQ(f.aps_help->PageIndex(), 0);
    Key(0x1B);
    Settle();
    EXPECT_EQ(f.aps_help->PageIndex(), -1);
    EXPECT_EQ(w->vgs_help_numb, u"0");
    EXPECT_EQ(Memo(), u"");
    // The first Escape must not end the form; only the second one, pressed on the tiles, sets a
    // result.
    EXPECT_EQ(f.ModalResult(), vcl::mrNone);
    Key(0x1B);
    EXPECT_NE(f.ModalResult(), vcl::mrNone);
    // Starts as the opposite of what is expected, so the answer has to come from the handler. The
    // refused close below starts from true for the same reason.
    bool can = false;
    f.AdvMetroFormCloseQuery(&f, can);
    EXPECT_TRUE(can);
  });
  Open(u"-1", [&](Tfm9950& f) {
    ASSERT_EQ(f.aps_help->PageIndex(), 0);
    bool can = true;
    f.AdvMetroFormCloseQuery(&f, can);
    EXPECT_FALSE(can);
    // Remembers that a close is waiting. It is why the end of the slide sets the modal result
    // without a second request.
    EXPECT_TRUE(f.vgb_help_closing);
    Settle();
    EXPECT_EQ(f.aps_help->PageIndex(), -1);
    EXPECT_NE(f.ModalResult(), vcl::mrNone);
  });
}

// Sends the key through the widget that has the focus, so a control that swallowed Escape would be
// found, which the direct handler calls cannot show.
TEST_F(HelpCentreTest, EscapeAsTheUserPressesItGoesBackThenCloses) {
  Open(u"-1", [&](Tfm9950& f) {
    ASSERT_EQ(f.aps_help->PageIndex(), 0);
    QWidget* focused = QApplication::focusWidget();
    // Without a focused widget the key goes to the form's own window. The focus is read again for
    // the second press, since the change of page can move it.
    vcl::Testing::UserKey(focused ? focused : f.HandleNeeded(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(f.aps_help->PageIndex(), -1);
    focused = QApplication::focusWidget();
    vcl::Testing::UserKey(focused ? focused : f.HandleNeeded(), Qt::Key_Escape);
    Settle();
    EXPECT_NE(f.ModalResult(), vcl::mrNone);
  });
  // The list of keys has the focus on its page; Escape still goes back.
  Open(u"0", [&](Tfm9950& f) {
    f.tile_overClick(&f.Tile(T::Keys));
    Settle();
    ASSERT_EQ(f.aps_help->PageIndex(), 0);
    // Aimed at the grid itself, which might otherwise use the key for its own editing.
    vcl::Testing::UserKey(f.dg_over_key->HandleNeeded(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(f.aps_help->PageIndex(), -1);
  });
}

// Works on the shipped rows, not on rows of the test, so it checks the master's content together
// with the grid.
TEST_F(HelpCentreTest, TheShippedShortcutsShowEveryKeyUnderColumnTitlesInEachLanguage) {
  for (const char16_t* lang : {u"EN", u"DE"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(lang));
    w->proc_Dovra_SystemLanguage(1000, lang);
    Open(u"0", [&](Tfm9950& f) {
      f.tile_overClick(&f.Tile(T::Keys));
      Settle();
      std::vector<std::u16string> keys;
      // GridRows gives "key|description". The part before the bar is kept and trimmed, as stored
      // keys can start with a space, like " F1".
      for (const std::u16string& row : GridRows()) keys.push_back(platform::Trim(row.substr(0, row.find(u'|'))));
      for (const char16_t* key : {u"F1", u"F2", u"F3", u"F5", u"F8", u"F10"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << platform::Utf16ToUtf8(key);
      // The rows that do not fit the list are reached by its scroll bar.
      const int32_t rows = static_cast<int32_t>(keys.size());
      // The 20 is the title row. If title and rows together are higher than the grid, the last
      // ones can be reached only by scrolling.
      if (20 + rows * f.dg_over_key->DefaultRowHeight() > f.dg_over_key->Height()) {
        EXPECT_EQ(f.dg_over_key->ScrollBars(), vcl::ssVertical) << rows << " rows";
      }
      std::vector<std::u16string> titles;
      // Hidden columns are skipped, so the four titles are those a user sees.
      for (int32_t i = 0; i < f.dg_over_key->Columns().Count(); ++i)
        if (f.dg_over_key->Columns()[i]->Visible()) titles.push_back(f.dg_over_key->Columns()[i]->Title().Caption());
      ASSERT_EQ(titles.size(), 4u);
      for (const std::u16string& title : titles) EXPECT_FALSE(title.empty());
      // Comparing with a string view compares the text; two plain pointers would be compared by
      // address.
      if (lang == std::u16string_view(u"DE")) {
        EXPECT_NE(titles[3], u"What it does");
      }
      vcl::Testing::Grab(f, lang == std::u16string_view(u"EN") ? u"keys-shipped" : u"keys-shipped-de", kTest);
    });
  }
}

// Looks in three steps: the chosen language, then English, then an empty text. The topic page
// opens in all three cases.
TEST_F(HelpCentreTest, ATopicTheLanguageLacksShowsInEnglishElseNothing) {
  Exec(u"delete from hv_syst_help");
  // Topic 0 exists in both languages, topic 1 in English alone and topic 2 in neither, which gives
  // one case for each step.
  OwnTopics({{0, u"Overview"}, {1, u"Books"}}, u"EN");
  OwnTopics({{0, u"Áttekintés"}}, u"HU");
  w->pn_bott_lang->SetCaption(u"HU");
  for (const auto& [numb, shown] : std::initializer_list<std::pair<std::u16string, std::u16string>>{
           {u"-1", u"Áttekintés"}, {u"1", u"Books"}, {u"2", u""}}) {
    Open(numb, [&, shown](Tfm9950& f) {
      EXPECT_EQ(f.aps_help->PageIndex(), 0) << platform::Utf16ToUtf8(numb);
      EXPECT_EQ(Memo(), shown) << platform::Utf16ToUtf8(numb);
    });
  }
}

// The help texts and the shortcuts are two reports, put together as a single preview. The
// recording host keeps each call, so the exact order can be compared.
TEST_F(HelpCentreTest, PrintingAllHelpRunsBothReportsAsOnePreview) {
  testing::TRecordingReportHost host;
  // Both templates have to exist as files; the print tile is expected below with the host and
  // these two in place.
  for (const char* file : {"repfr3/RB9950.fr3", "repfr3/RB9951.fr3"}) std::ofstream(folder.File(file)) << "<report/>";
  Exec(u"delete from hv_syst_help");
  Exec(u"delete from hv_syst_key");
  // Added out of order on purpose. The printed list must come as 0, 1, 5, with 83 dropped because
  // of its mark.
  OwnTopics({{5, u"banque"}, {0, u"aperçu"}, {83, u"collection"}, {1, u"livres"}}, u"FR");
  OwnTopics({{0, u"overview"}}, u"EN");
  KeyRow(2, u" F1", u"Aide", u"FR");
  KeyRow(1, u"", u"Démarrage", u"FR");
  KeyRow(1, u" F1", u"Help", u"EN");
  w->pn_bott_lang->SetCaption(u"FR");
  // The apostrophe tests the quoting: in the report variable it must be doubled, as in 'l''aide'.
  w->mm_help->SetCaption(u"l'aide");
  std::vector<std::vector<std::u16string>> printed;
  // Runs once per report and reads the rows the report would print. The second report's data has
  // no help text field, so the description is taken instead.
  host.OnPrepare = [&](platform::TDataSet& data) {
    std::vector<std::u16string> rows;
    if (!data.Active()) data.Open();
    for (data.First(); !data.Eof(); data.Next()) {
      platform::TField* text = data.FindField(u"hv_syst_help_unicode_text");
      rows.push_back(text ? text->AsWideString() : data.FieldByName(u"hv_syst_key_action_description")->AsWideString());
    }
    data.Close();
    printed.push_back(rows);
  };
  // The path is taken beforehand to follow the head picture's file: it must exist while the
  // preview shows and be gone afterwards.
  const std::u16string head = ReportHeadPictureFile(*w);
  // While the preview is up the help form is hidden and the question button is off. After the run
  // both have to be as before.
  host.WhileShown = [&](vcl::TForm&) {
    EXPECT_FALSE(help->Visible());
    EXPECT_FALSE(host.bt_question->Enabled());
    EXPECT_TRUE(std::filesystem::exists(platform::Utf16ToUtf8(head)));
  };
  // The form that comes up before printing is answered with OK, otherwise the run would wait for
  // it.
  seams.driver.OnModal(u"fm8000", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); });
  Open(u"0", [&](Tfm9950& f) {
    ASSERT_TRUE(f.Tile(T::Reps).Visible());
    EXPECT_EQ(testing::BoxOf(f.Tile(T::Over)).Height, f.Tile(T::Book).Height());
    // Opening the help has already made the host record calls; they are dropped so that the list
    // starts with the printing.
    host.Calls.clear();
    Key(0x74);  // F5
    EXPECT_TRUE(f.Visible());
  });
  // The first preview ends in Begin and the second in End, and the window is shown once after
  // both. That is what makes one preview out of two reports.
  EXPECT_EQ(host.Calls, (std::vector<std::u16string>{u"detach", u"labels 9950", u"bind frhv_repo_help",
                                                     u"load RB9950.fr3", u"clear", u"preview Preview RB9950 9950Begin",
                                                     u"labels 9951", u"bind frhv_repo_func", u"load RB9951.fr3",
                                                     u"clear", u"preview Preview RB9951 9950End", u"show 988x556",
                                                     // The help centre shown again checks the templates again.
                                                     u"check RB9950.fr3", u"check RB9951.fr3"}));
  // French rows only, without those marked "99", in the topics' order.
  EXPECT_EQ(printed,
            (std::vector<std::vector<std::u16string>>{{u"aperçu", u"livres", u"banque"}, {u"Démarrage", u"Aide"}}));
  EXPECT_EQ(host.Variables.back(), u"par_view='l''aide'");
  EXPECT_NE(std::find(host.Variables.begin(), host.Variables.end(), u"par_imagedir='" + w->vgs_dir_images + u"'"),
            host.Variables.end());
  // The name left behind is that of the report prepared last.
  EXPECT_EQ(w->vgs_report_name, u"RB9951");
  EXPECT_EQ(host.Caption(u"lb_titleplus"), u"Help");
  EXPECT_TRUE(host.bt_question->Enabled());
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(head)));
}

// Without the built-in browser the page goes to the system's opener and the help stays open. With
// it allowed, the page goes to lb_view_inetClick and the help closes.
TEST_F(HelpCentreTest, WebHelpOpensThePageOfTheLanguage) {
  // The test needs the opener on the machine, as the expected command starts with its full path.
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty());
  Exec(u"update hv_syst_master set hv_syst_master_website = 'https://dovra.example/'");
  dm->tbhv_syst_master->Close();
  // Each call gets a fresh recorder in place of real processes, so nothing is started and each
  // result holds one language's commands alone.
  const auto spawned = [&](const std::u16string& lang) {
    w->pn_bott_lang->SetCaption(lang);
    platform::RecordingProcesses fake;
    platform::ScopedProcesses use(fake);
    Open(u"0", [&](Tfm9950& f) {
      Press(u'3');
      Press(u'7');
      // Opening the web page is no topic: the number stays 0 and the busy text is cleared again.
      EXPECT_EQ(w->vgs_help_numb, u"0");
      EXPECT_EQ(w->im_metro_statusq->Caption(), u"");
      EXPECT_TRUE(f.Visible());
    });
    return fake.spawns;
  };
  // German is led to the English page, French to its own. The language code is used twice, as the
  // folder and at the start of the page's name.
  EXPECT_EQ(spawned(u"DE"),
            (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/help/en/en_help_info.htm"}}));
  EXPECT_EQ(spawned(u"FR"),
            (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/help/fr/fr_help_info.htm"}}));
  // With the browser allowed, the page goes there and the help closes.
  std::vector<std::u16string> browser;
  w->vgb_internet = true;
  w->lb_view_inetClick = [&](const std::u16string& url, const std::u16string& type) {
    browser.push_back(url + u" " + type);
  };
  Open(u"0", [&](Tfm9950& f) {
    f.tile_websClick(&f.Tile(T::Webs));
    EXPECT_NE(f.ModalResult(), vcl::mrNone);
  });
  EXPECT_EQ(browser, (std::vector<std::u16string>{u"https://dovra.example/help/fr/fr_help_info.htm New"}));
  w->vgb_internet = false;
  // No site: the message, nothing opened.
  Exec(u"update hv_syst_master set hv_syst_master_website = ''");
  dm->tbhv_syst_master->Close();
  std::vector<std::u16string> shown;
  w->vgb_validate_clicks = true;  // information boxes show
  // The answer is set up before the help opens, as the message comes up modally while the keys are
  // handled.
  testing::AnswerMessage(seams.driver, shown);
  EXPECT_TRUE(spawned(u"EN").empty());
  ASSERT_EQ(shown.size(), 1u);
  // Just the message's number is compared, so its wording may change without breaking the test.
  EXPECT_TRUE(shown[0].starts_with(u"[M100020]")) << platform::Utf16ToUtf8(shown[0]);
}

TEST_F(HelpCentreTest, EveryTopicOfTheShippedHelpShowsItsTextInEveryLanguage) {
  dm->tbhv_syst_help->Open();
  // The shipped help may be absent from a built master; the test is then skipped, not failed.
  if (dm->tbhv_syst_help->IsEmpty()) GTEST_SKIP() << "the master carries no help rows";
  // The sixteen tiles that lead to a help text. Printing, the web page, the exit and the shortcuts
  // act in other ways; the shortcuts are looked at separately below.
  const T topics[] = {T::Over, T::Book, T::Disc, T::Film, T::Peop, T::Docs, T::Pass, T::Todo,
                      T::Bank, T::Plan, T::Imag, T::Medc, T::Comp, T::Wine, T::Post, T::Free};
  for (const char16_t* lang : {u"FR", u"EN", u"DE", u"NL", u"IT", u"HU", u"PL", u"CZ", u"ES", u"PT", u"RO"}) {
    w->pn_bott_lang->SetCaption(lang);
    std::vector<std::u16string> texts;
    Open(u"0", [&](Tfm9950& f) {
      for (T topic : topics) {
        f.tile_overClick(&f.Tile(topic));
        Settle();
        EXPECT_EQ(f.aps_help->PageIndex(), 0);
        EXPECT_FALSE(Memo().empty()) << platform::Utf16ToUtf8(lang) << " "
                                     << platform::Utf16ToUtf8(HelpTileName(topic));
        texts.push_back(Memo());
        if (topic == T::Book && lang == std::u16string_view(u"EN")) vcl::Testing::Grab(f, u"topic", kTest);
        // Back to the tiles before the next topic, because each click is meant to start from the
        // tile page.
        Key(0x1B);
        Settle();
      }
      // The shortcuts of the language, headings among them.
      f.tile_overClick(&f.Tile(T::Keys));
      Settle();
      EXPECT_FALSE(GridRows().empty()) << platform::Utf16ToUtf8(lang);
    });
    // Each topic its own text.
    std::sort(texts.begin(), texts.end());
    // Sorting puts equal texts side by side, and unique returns the end only if it found no such
    // pair. Two topics sharing one text in a language thus fail here.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << platform::Utf16ToUtf8(lang);
  }
}

}  // namespace
}  // namespace dovra
