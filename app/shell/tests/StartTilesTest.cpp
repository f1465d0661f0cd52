// The start screen on the main window over a copy of the built master: the
// tiles laid out for the window's size and the settings, the messages
// tile's sum, the counts into labels and totals rows (and the refusal of a
// damaged totals table), the keys, the slide to a module's stand-in and
// back, the bounded return to the start page, and the screens.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/StartScreen.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/shell/tests/ShellTesting.h"
#include "app/system/FormLinks.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::Bounds;

using testing::Box;
using testing::BoxOf;

// The picture is the store's picture of that name.
bool Shows(const pack::TSmoothPicture& picture, const char16_t* name) {
  // Compares the images themselves, since a picture in use does not tell its name here. The test
  // for empty comes first because two empty images could otherwise count as a match.
  pack::TSmoothPicture expected;
  pack::AssignStorePicture(expected, name);
  return !picture.Empty() && picture.Image() == expected.Image();
}

// A panel that records what the window asks of it.
class TRecordingPanel : public IModulePanel {
 public:
  // Kept in the order of arrival; tests compare the whole list, so a call too many or out of order
  // fails as well.
  std::vector<std::string> Calls;
  std::u16string Title;
  // What BackOneLevel answers. True means the panel used the back step itself and the window stays
  // on its page; false lets the window return to the start page.
  bool Back = false;
  void CloseRecordSets() override { Calls.push_back("close"); }
  std::u16string Open(const std::u16string& tile) override {
    Calls.push_back("open " + platform::Utf16ToUtf8(tile));
    // An empty title leaves the page heading to the tile's own caption; a text set by the test
    // takes its place.
    return Title;
  }
  void Arrived() override { Calls.push_back("arrived"); }
  bool BackOneLevel() override {
    Calls.push_back("back");
    return Back;
  }
};

// The window with the counts' and the alerts' calls recorded.
class TRecordingWindow : public Tfm1000 {
 public:
  using Tfm1000::Tfm1000;
  std::vector<std::string> Calls;
  // Notes the call and then runs the real count, so labels and totals rows change just as they do
  // in the plain window.
  void update_menu_totals(const std::u16string& type) override {
    Calls.push_back("totals " + platform::Utf16ToUtf8(type));
    Tfm1000::update_menu_totals(type);
  }
};

// Each test gets its own window, system data and settings form over a fresh copy of the master,
// with the clock standing still until a test or Settle moves it. SetUp brings the window to the
// start page at 1190 x 670; tests then change settings or rows and call Lay or update_menu_totals
// to see the effect.
class StartTilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whole days plus fractions of a day: 9 / 24 for the hours and 5 / 1440 for the minutes. The
    // rows that count as today's in the tests below are dated 03/05/2016 to match, so the two must
    // change together.
    clock.SetNow(42434.0 + 9.0 / 24 + 5.0 / 1440);  // Saturday 5 March 2016 9:05
    // make_unique runs the constructors only, so this step is called by hand, before the window is
    // sized and shown.
    w->AfterConstruction();
    w->SetBounds(0, 0, 1190, 670);
    w->apn_global->SetVisible(true);
    w->Show();
    w->FormResize(w.get());
    w->Prepare_APS_Global(w.get());
    // Fixed here so that texts such as "1,025" do not depend on the locale of the machine that
    // runs the tests.
    w->FormatSettings.ThousandSeparator = u',';
  }
  void TearDown() override { w->Hide(); }
  // NamedAs gives null for a name the window does not have, and the result is dereferenced at
  // once. Use this only for tiles that exist; where absence is the question, call NamedAs itself.
  pack::TMetroTile& Tile(std::u16string_view name) { return *w->NamedAs<pack::TMetroTile>(name); }
  void Lay() { w->CalcMetroGlobalMenu(u"all"); }
  // Runs the loop until the slider stops (its slides run on the clock).
  void Settle() {
    // At most 200 steps of 20 ms, so 4 seconds of test time; a slider that never stops then fails
    // the test's own checks instead of hanging the run. The last round of messages after the loop
    // handles what the end of the slide has queued.
    for (int i = 0; i < 200 && w->aps_global->Changing(); ++i) {
      clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  // Calls the form's handler directly, so the key reaches it whichever control is active; the
  // handler itself must look at the active control.
  void Key(uint16_t key, vcl::TShiftState shift = 0) { w->FormKeyDown(w.get(), key, shift); }
  void Press(char16_t c) { w->FormKeyPress(w.get(), c); }
  // Rows count from 1. The call moves the cursor of the shared table and leaves it there, and the
  // table has to be open.
  int64_t Total(int32_t row, const char16_t* field = u"hv_syst_totals_numb1") {
    dve::TDVETable& t = *dm->tbhv_syst_totals;
    t.SetRecNo(row);
    return t.FieldByName(field)->AsInteger();
  }
  std::u16string TotalText(int32_t row, const char16_t* field) {
    dve::TDVETable& t = *dm->tbhv_syst_totals;
    t.SetRecNo(row);
    return t.FieldByName(field)->AsString();
  }
  void Exec(const std::u16string& sql) {
    // A query of its own, found through the database's name and not through the data module's
    // tables. Its change is committed at once unless the test has started a transaction on that
    // database.
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
  }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse. The clock reference needs the seams, the data module needs the folder its copy lies
  // in, and the linked forms need the window. At the end the window goes before the data module,
  // and the folder goes last.
  vcl::testing::FormSeams seams;
  platform::TestClock& clock = seams.clock;
  vcl::Testing::FakeMonitors monitors{
      std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1040), true}}};
  testing::ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  std::unique_ptr<TRecordingWindow> w = std::make_unique<TRecordingWindow>(nullptr);
  testing::TLinkedForms forms{*w};
  // Not handed to the window anywhere here, yet its vgb_block_finance flag steers the window's
  // layout. The form therefore has to exist for as long as tests lay out tiles.
  std::unique_ptr<Tfm1090> settings = std::make_unique<Tfm1090>(nullptr);
};

TEST_F(StartTilesTest, TheTilesFillThePanelForTheSettings) {
  // An assertion that stops the test, because the numbers up to the resize follow from this panel:
  // (1055 - 54) / 7 = 143 wide and (464 - 18) / 3 = 148 high, with 9 pixels between tiles.
  ASSERT_EQ(BoxOf(*w->pn_global_main_panel), (Box{100, 100, 1055, 464}));
  auto* lock = dynamic_cast<vcl::TMenuItem*>(w->Named(u"mm_file_password"));
  lock->SetEnabled(true);
  Lay();
  EXPECT_EQ(BoxOf(Tile(u"tile_info")), (Box{0, 0, 143, 148}));
  // Sixth column, third row: 5 * (143 + 9) = 760 and 2 * (148 + 9) = 314.
  EXPECT_EQ(BoxOf(Tile(u"tile_film")), (Box{760, 314, 143, 148}));
  // The caption's top is the tile's height less 20: 148 - 20 = 128.
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_tile_info")->Top(), 128);
  EXPECT_EQ(BoxOf(*w->NamedAs<vcl::TControl>(u"im_pass_new")), (Box{71, 1, 71, 74}));
  // The owner area: 100 pixels left of the grid's right edge.
  EXPECT_EQ(w->asp_im_names_01->Left(), 1055);
  // The grid ends at 912 + 143 = 1055 within the panel, and the panel starts at 100. The right
  // edge is therefore at 1155 in the window, and 100 less gives the 1055 these places are counted
  // from.
  EXPECT_EQ(w->bt1000_help->Left(), 1055 + 52);
  EXPECT_EQ(w->lb_names_01_first->Left(), 1055 - 210);

  settings->vgb_block_finance = true;
  Lay();
  EXPECT_EQ(BoxOf(Tile(u"tile_disc")), (Box{608, 157, 143, 305}));
  // The margin follows the tile's height, so it has to be set anew with each layout: 110 for a
  // tile two rows high, 188 for one of three.
  EXPECT_EQ(Tile(u"tile_disc").PictureMarginV(), 110);
  EXPECT_FALSE(Tile(u"tile_bank").Visible());

  lock->SetEnabled(false);
  Lay();
  // The lock is off and no weather is shown, so exit takes the whole column: 3 * 148 + 2 * 9 =
  // 462.
  EXPECT_EQ(BoxOf(Tile(u"tile_exit")), (Box{912, 0, 143, 462}));
  EXPECT_EQ(Tile(u"tile_exit").PictureMarginV(), 188);
  lock->SetEnabled(true);
  Lay();
  EXPECT_EQ(Tile(u"tile_exit").Height(), 148);
  EXPECT_EQ(BoxOf(Tile(u"tile_lock")), (Box{912, 157, 143, 305}));
  // The weather tile shows while its caption reads "TEMPOK".
  w->lb_tempmeteo->SetCaption(u"TEMPOK");
  lock->SetEnabled(false);
  Lay();
  // The weather keeps the third row even without the lock, so exit grows over two rows only: 2 *
  // 148 + 9 = 305.
  EXPECT_EQ(Tile(u"tile_exit").Height(), 305);
  EXPECT_EQ(BoxOf(Tile(u"tile_meto")), (Box{912, 314, 143, 148}));

  // At 1600 x 1000.
  w->SetBounds(0, 0, 1600, 1000);
  // The panel gains what the window gains, 410 by 330, and becomes 1465 x 794. That gives tiles of
  // (1465 - 54) / 7 = 201 by (794 - 18) / 3 = 258, both rounded down.
  w->FormResize(w.get());
  Lay();
  EXPECT_EQ(BoxOf(Tile(u"tile_info")), (Box{0, 0, 201, 258}));
  // The last column starts at 6 * 210 = 1260 and is 201 wide, so the right edge has moved from
  // 1055 to 1461 and the owner area moves with it.
  EXPECT_EQ(w->asp_im_names_01->Left(), 1461);
  // Every caption, the messages tile's too, sits at its tile's new foot.
  for (const char16_t* caption : {u"lb_tile_info", u"lb_tile_mess"})
    EXPECT_EQ(w->NamedAs<vcl::TLabel>(caption)->Top(), 258 - 20) << platform::Utf16ToUtf8(caption);
}

TEST_F(StartTilesTest, TheMessagesTileSumsTheCounters) {
  // These counters are made here with the window as owner, which lets the sum find them by name.
  // The label for today is not among them because the window already has it.
  std::vector<vcl::TLabel*> counters;
  for (const char16_t* name : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                               u"lb_stat_total_history", u"lb_total_dovrafirst", u"lb_stat_total_imag"})
    counters.push_back(vcl::Make<vcl::TLabel>(name, w.get(), {.Caption = u"0", .Visible = false}));
  auto set = [&](std::u16string_view name, const char16_t* value) { w->NamedAs<vcl::TLabel>(name)->SetCaption(value); };
  set(u"lb_stat_total_alert", u"2");
  set(u"lb_stat_total_today", u"1");
  set(u"lb_stat_total_imag", u"5");
  w->CalcMetroGlobalMenu(u"mess");
  // The counts are 2 alerts and 1 entry of today; the 5 pictures add only 1 together, so the sum
  // is 4 and not 8.
  EXPECT_EQ(w->lb_tile_mess_value->Caption(), u"4");
  EXPECT_EQ(w->vgi_mess_count, 4);
  for (const char16_t* name : {u"lb_stat_total_alert", u"lb_stat_total_today", u"lb_stat_total_imag"}) set(name, u"0");
  // An old value is put in first, so the zero below can only come from the sum being written, not
  // from a caption left alone.
  w->lb_tile_mess_value->SetCaption(u"3");
  w->CalcMetroGlobalMenu(u"mess");
  EXPECT_EQ(w->lb_tile_mess_value->Caption(), u"0");
  EXPECT_EQ(w->vgi_mess_count, 0);
  // A count written under a French locale reads back.
  w->FormatSettings.ThousandSeparator = u'\u00A0';
  set(u"lb_stat_total_alert", u"1\u00A0200");
  set(u"lb_stat_total_today", u"1");
  w->CalcMetroGlobalMenu(u"mess");
  EXPECT_EQ(w->lb_tile_mess_value->Caption(), u"1201");
}

TEST_F(StartTilesTest, TheCountsGoToLabelsAndTotalsRowsInOrder) {
  dm->tbhv_syst_totals->Open();
  std::vector<std::u16string> log;
  // The window keeps a pointer to this local list and adds the text of each count it reads. It is
  // set back to null at the end, because the window outlives the list.
  w->vgl_totals_log = &log;
  w->update_menu_totals(u"all");
  // A full refresh takes 16 reads, fewer than the kinds it counts, since kinds kept in one table
  // share a read. Books come first and pictures last.
  EXPECT_EQ(log.size(), 16u);
  EXPECT_NE(log.front().find(u"hv_book_hist_disc = 'book'"), std::u16string::npos);
  EXPECT_NE(log.back().find(u"hv_imag_hist"), std::u16string::npos);
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_total_book")->Caption(), u"0");
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_total_book2")->Caption(), u"(0 E-books)");
  EXPECT_EQ(TotalText(1, u"hv_syst_totals_text2"), u"E-books: 0");
  EXPECT_EQ(TotalText(16, u"hv_syst_totals_text1"), u"-");

  // One e-book among 1025 books (the others doubled up from one).
  Exec(u"insert into hv_book_hist (hv_book_hist_disc, hv_book_hist_electronic) values ('book', true)");
  Exec(u"insert into hv_book_hist (hv_book_hist_disc, hv_book_hist_electronic) values ('book', false)");
  // Each pass copies every row that is not an e-book, so they double from 1 to 1024 in ten passes.
  // With the one e-book that makes 1025, enough to need a separator.
  for (int i = 0; i < 10; ++i)
    Exec(
        u"insert into hv_book_hist (hv_book_hist_disc, hv_book_hist_electronic) select hv_book_hist_disc, "
        u"hv_book_hist_electronic from hv_book_hist where hv_book_hist_electronic = false");
  log.clear();
  w->update_menu_totals(u"book");
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_total_book")->Caption(), u"1,025");
  // One is a case of its own: the singular is used here and in the row's text, while zero above
  // takes the plural.
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_total_book2")->Caption(), u"(1 E-book)");
  EXPECT_EQ(Total(1), 1025);
  EXPECT_EQ(TotalText(1, u"hv_syst_totals_text2"), u"E-book: 1");

  // A mode that names no block counts nothing.
  log.clear();
  w->update_menu_totals(u"xyz");
  EXPECT_TRUE(log.empty());
  w->vgl_totals_log = nullptr;
}

// The tables whose counts share one read each: every count keeps to its
// own rows, whether the refresh counts all modules or only that one.
TEST_F(StartTilesTest, CountsThatShareATableKeepToTheirOwnRows) {
  Exec(u"delete from hv_plan_hist");
  Exec(u"delete from hv_syst_whoami");
  Exec(u"delete from hv_book_hist");
  // The first kind has three rows, and its numbers add up to 2 + 5 = 7 with the NULL left out. The
  // row whose kind is NULL belongs to no kind, so its 4 must not turn up in any sum.
  for (const char16_t* row : {u"('comp', 2)", u"('comp', NULL)", u"('comp', 5)", u"('wine', 7)", u"('free', NULL)",
                              u"('free', NULL)", u"(NULL, 4)"})
    Exec(u"insert into hv_comp_hist (hv_comp_hist_compwinepost, hv_comp_hist_number) values " + std::u16string(row));
  // Two rows of one kind, one of another and one of none: the first two kinds give 2 and 1, and
  // the NULL row must be counted in neither.
  for (const char16_t* kind : {u"'D'", u"'D'", u"'Q'", u"NULL"})
    Exec(u"insert into hv_docs_hist (hv_docs_hist_docspass_info) values (" + std::u16string(kind) + u")");
  // Today is 5 March 2016: an appointment today and one on another day, a
  // document date and a to-do date of today, an anniversary of a person
  // and one of nobody (-99), and a to-do whose date is another day.
  for (const char16_t* row : {u"('A', '03/05/2016 09:30:00', '03/05/2016 09:30:00', 0)",
                              u"('A', '03/06/2016 09:30:00', '03/06/2016 09:30:00', 0)",
                              u"('D', '03/05/2016 00:00:00', '03/05/2016 00:00:00', 0)",
                              u"('T', '03/01/2016 00:00:00', '03/05/2016 00:00:00', 0)",
                              u"('T', '03/05/2016 00:00:00', '03/04/2016 00:00:00', 0)",
                              u"('P', '03/05/2016 00:00:00', '03/05/1980 00:00:00', 7)",
                              u"('P', '03/05/2016 00:00:00', '03/05/1980 00:00:00', -99)"})
    Exec(
        u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_datetime, hv_plan_hist_org_datetime, "
        u"hv_plan_hist_link_peop_id) values " +
        std::u16string(row));
  dm->tbhv_syst_totals->Open();
  // A null Label means the kind has no label to check, and Row 0 means it has no totals row to
  // check.
  struct TCase {
    const char16_t* Mode;
    const char16_t* Label;
    const char16_t* Caption;
    int32_t Row;
    int64_t Count;
  };
  // Four of the seven plan rows are today's: the appointment, the document date, the to-do and the
  // anniversary linked to person 7. A to-do goes by its second date, so the one with 03/05 first
  // and 03/04 second is left out. The total of 2 counts appointments of any day.
  const TCase cases[] = {
      {u"comp", u"lb_total_comp", u"3", 4, 3},
      {u"comp", u"lb_total_comp2", u"(7)", 4, 3},
      {u"wine", u"lb_total_wine", u"1", 5, 1},
      {u"wine", u"lb_total_wine2", u"(7)", 5, 1},
      {u"post", u"lb_total_post", u"0", 6, 0},
      {u"post", u"lb_total_post2", u"(0)", 6, 0},
      {u"free", nullptr, nullptr, 16, 2},
      {u"docs", u"lb_total_docs", u"2", 9, 2},
      {u"pass", u"lb_total_pass", u"1", 15, 1},
      {u"info", u"lb_total_plan", u"2", 11, 2},
      {u"info", u"lb_stat_total_today", u"4", 0, 0},
  };
  // The full refresh comes first, then each kind alone over the same rows. Both ways must give the
  // same numbers, although the first splits one read among several kinds.
  for (const bool all : {true, false}) {
    if (all) w->update_menu_totals(u"all");
    for (const TCase& c : cases) {
      const std::string what = platform::Utf16ToUtf8(std::u16string(c.Mode)) + (all ? " in all" : " alone");
      if (!all) {
        // The dots cannot come from a count, so a caption that matches afterwards was written by
        // this very refresh and not left over from the full one.
        for (const char16_t* name :
             {u"lb_total_comp", u"lb_total_comp2", u"lb_total_wine", u"lb_total_wine2", u"lb_total_post",
              u"lb_total_post2", u"lb_total_docs", u"lb_total_pass", u"lb_total_plan", u"lb_stat_total_today"})
          w->NamedAs<vcl::TLabel>(name)->SetCaption(u"...");
        // Forgets the counts already taken. No table has changed since the full refresh, so
        // without this the refresh could pass the reads over and would not show what the single
        // mode reads.
        w->FCountMemo.Clear();
        w->update_menu_totals(c.Mode);
      }
      if (c.Label) {
        EXPECT_EQ(w->NamedAs<vcl::TLabel>(c.Label)->Caption(), c.Caption) << what;
      }
      if (c.Row > 0) {
        EXPECT_EQ(Total(c.Row), c.Count) << what;
      }
    }
    // The quantity sums in the rows' detail texts; a kind without a
    // number sums to 0.
    EXPECT_TRUE(TotalText(4, u"hv_syst_totals_text2").ends_with(u": 7"));
    EXPECT_TRUE(TotalText(5, u"hv_syst_totals_text2").ends_with(u": 7"));
    EXPECT_TRUE(TotalText(16, u"hv_syst_totals_text2").ends_with(u": 0"));
    EXPECT_EQ(w->vgi_comp_count, 3);
    EXPECT_EQ(w->vgi_wine_count, 1);
    EXPECT_EQ(w->vgi_post_count, 0);
  }
}

// A refresh reads again only the tables a commit changed since the last
// one; inside a transaction it reads every table, its own changes included.
TEST_F(StartTilesTest, ARefreshReadsOnlyTheTablesChangedSinceTheLast) {
  dm->tbhv_syst_totals->Open();
  std::vector<std::u16string> log;
  w->vgl_totals_log = &log;
  auto books = [&] { return w->NamedAs<vcl::TLabel>(u"lb_total_book")->Caption(); };
  // Counts the logged statements that mention the text; the word "from" in the argument keeps out
  // statements that only use the table's name in a field.
  auto reads = [&](std::u16string_view table) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::u16string& sql) { return sql.find(table) != std::u16string::npos; });
  };
  w->update_menu_totals(u"all");
  EXPECT_EQ(log.size(), 16u);
  log.clear();
  // Nothing was committed in between, so no statement may run, while the label has to keep its
  // number.
  w->update_menu_totals(u"all");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(books(), u"0");

  Exec(u"insert into hv_book_hist (hv_book_hist_disc) values ('book')");
  log.clear();
  w->update_menu_totals(u"all");
  EXPECT_EQ(books(), u"1");
  EXPECT_EQ(reads(u"from hv_book_hist"), 4);  // books, music, films, lent today
  // The total equals the four reads of the changed table, which shows that the other twelve were
  // passed over.
  EXPECT_EQ(log.size(), 4u);

  // The own uncommitted row counts; after the rollback the count is the
  // committed one again.
  dve::TDVEDatabase& db = *dm->DovraDataBase;
  // Exec works on this same database, so the insert that follows belongs to the transaction and
  // can be taken back.
  db.StartTransaction();
  Exec(u"insert into hv_book_hist (hv_book_hist_disc) values ('book')");
  log.clear();
  w->update_menu_totals(u"book");
  EXPECT_EQ(books(), u"2");
  EXPECT_EQ(log.size(), 1u);
  db.Rollback();
  // The rollback commits nothing, so no table counts as changed here. The 2 seen inside the
  // transaction must therefore not have been kept as the last known count, or it would still show.
  w->update_menu_totals(u"book");
  EXPECT_EQ(books(), u"1");
  w->vgl_totals_log = nullptr;
}

TEST_F(StartTilesTest, AShortTotalsTableIsRefusedBeforeAnyWrite) {
  Exec(
      u"delete from hv_syst_totals where hv_syst_totals_id > (select min(hv_syst_totals_id) from hv_syst_totals) + 11");
  dm->tbhv_syst_totals->Open();
  // The delete keeps ids up to the smallest plus 11, which is 12 rows only if the ids run without
  // a gap; this makes sure of it before the message is compared.
  ASSERT_EQ(dm->tbhv_syst_totals->RecordCount(), 12);
  dm->tbhv_syst_totals->Last();
  // The text of the last remaining row is kept to be compared after the refusal: a refresh that
  // wrote first and checked later could leave it changed.
  const std::u16string lastBefore = dm->tbhv_syst_totals->FieldByName(u"hv_syst_totals_text1")->AsString();
  // Caught by hand instead of with EXPECT_THROW, because the message is compared too: it has to
  // name the table, the rows found and the rows needed.
  try {
    w->update_menu_totals(u"all");
    ADD_FAILURE() << "no error";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"The totals table hv_syst_totals has 12 rows; 17 are needed.");
  }
  dm->tbhv_syst_totals->Last();
  EXPECT_EQ(dm->tbhv_syst_totals->FieldByName(u"hv_syst_totals_text1")->AsString(), lastBefore);
}

// Five entries fall on the test's day: the appointment, Anna's anniversary, the owner's birthday,
// the to-do and the book due back. The anniversary linked to -99 belongs to nobody and must stay
// out of both the count and the list.
TEST_F(StartTilesTest, TodaysListHoldsTheRowsOfTheDay) {
  Exec(u"delete from hv_plan_hist");
  Exec(u"delete from hv_syst_whoami");
  Exec(
      u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_desc, hv_plan_hist_datetime, "
      u"hv_plan_hist_end_datetime, hv_plan_hist_org_datetime, hv_plan_hist_reference) values ('A', 'Dentist', "
      u"'03/05/2016 09:30:00', '03/05/2016 10:30:00', '03/05/2016 09:30:00', 'A1')");
  // Inserted just before the anniversary, so that the largest id picked up there is this person's
  // and the link leads to an existing row.
  Exec(u"insert into hv_peop_hist (hv_peop_hist_reference) values ('P-00000007')");
  Exec(
      u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_info, hv_plan_hist_datetime, "
      u"hv_plan_hist_org_datetime, hv_plan_hist_link_peop_id) select 'P', 'Anna', '03/05/2016 00:00:00', "
      u"'03/05/1980 00:00:00', max(hv_peop_hist_id) from hv_peop_hist");
  Exec(
      u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_info, hv_plan_hist_datetime, "
      u"hv_plan_hist_org_datetime, hv_plan_hist_link_peop_id) values ('P', 'Nobody', '03/05/2016 00:00:00', "
      u"'03/05/1980 00:00:00', -99)");
  Exec(
      u"insert into hv_syst_whoami (hv_syst_whoami_firstname, hv_syst_whoami_lastname, hv_syst_whoami_birthdate) "
      u"values ('Jo', 'Owner', '03/05/1975 00:00:00')");
  Exec(
      u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_datetime, hv_plan_hist_org_datetime, "
      u"hv_plan_hist_link_todo_id) values ('T', '03/05/2016 00:00:00', '03/05/2016 00:00:00', 999)");
  // A book due back today, lent by an owner of the household.
  Exec(u"delete from hv_book_hist");
  // The same way of linking: the book below takes the largest owner id, which is this row's, and
  // its name must appear in the list's owner column.
  Exec(u"insert into hv_syst_owner (hv_syst_owner_desc) values ('Household')");
  Exec(
      u"insert into hv_book_hist (hv_book_hist_disc, hv_book_hist_title, hv_book_hist_lend, hv_book_hist_lend_todate, "
      u"hv_book_hist_lend_fromdate, hv_book_hist_lend_towhom, hv_book_hist_reference, hv_book_hist_owner_id) "
      u"select 'book', 'Dune', 0, '03/05/2016 00:00:00', '02/20/2016 00:00:00', 'Ben', 'B-00000007', "
      u"max(hv_syst_owner_id) from hv_syst_owner");
  dm->tbhv_syst_totals->Open();
  // The language comes before the count, because the list is made of its words, such as "Lent" and
  // "Anniversary", and the checks below expect them in English.
  w->proc_load_multi_language(u"EN");
  w->update_menu_totals(u"info");
  auto* today = w->NamedAs<vcl::TLabel>(u"lb_stat_total_today");
  EXPECT_EQ(today->Caption(), u"5");
  EXPECT_TRUE(today->Font().Style() & vcl::fsBold);
  auto* grid = w->NamedAs<pack::TAdvancedStringGrid>(u"sg_over_total");
  ASSERT_NE(grid, nullptr);
  // One heading row and five entries. The test stops here if the number is wrong, since the cells
  // read below would not be there.
  ASSERT_EQ(grid->RowCount(), 6);
  // Row 0: the headings, each the text of its key.
  const std::vector<std::u16string> headings{
      u"Number", w->NamedAs<vcl::TMenuItem>(u"mm_view")->Caption(), u"Reference", u"Actions", u"Owner", u"Information"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(grid->Cells(c, 0), headings[static_cast<size_t>(c)]) << c;
  std::vector<std::u16string> descriptions;
  // The texts are gathered first and looked up anywhere in the list, so the test does not fix the
  // order of the entries. It does fix the numbering, which must run from 1 without a gap.
  for (int r = 1; r < grid->RowCount(); ++r) {
    descriptions.push_back(grid->Cells(5, r));
    EXPECT_EQ(grid->Cells(0, r), platform::IntToStr(r));
    // Every row's button: the word, as wide as the word measures plus 5, 18 high.
    EXPECT_TRUE(grid->HasButton(3, r)) << r;
  }
  // This second grid serves as a ruler: the button's word is put in its cell, and the width its
  // column then takes, plus 5, becomes the width of each button.
  auto* measure = w->NamedAs<pack::TAdvancedStringGrid>(u"sg_over_namelength");
  EXPECT_EQ(measure->Cells(1, 1), w->NamedAs<vcl::TLabel>(u"lb_over_namelength")->Caption());
  const platform::TRect button = grid->ButtonRect(3, 1);
  EXPECT_EQ(button.Width(), measure->ColWidths(1) + 5);
  EXPECT_EQ(button.Height(), 18);
  EXPECT_EQ(button.Left, grid->CellRect(3, 1).Left);
  EXPECT_EQ(grid->Row(), 1);
  auto has = [&](const std::u16string& d) {
    return std::find(descriptions.begin(), descriptions.end(), d) != descriptions.end();
  };
  EXPECT_TRUE(has(u"Dentist (09:30 - 10:30)"));
  // The ages are the years from the birth year to the year on the clock: 2016 - 1975 = 41 here and
  // 2016 - 1980 = 36 for Anna.
  EXPECT_TRUE(has(u"Jo Owner : 41 years"));
  EXPECT_TRUE(has(u"Anniversary Anna : 36 years"));
  EXPECT_TRUE(has(u"Lent : Ben"));
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(5, r) == u"Lent : Ben") {
      EXPECT_EQ(grid->Cells(2, r), u"B-00000007");
      EXPECT_EQ(grid->Cells(4, r), u"Household");
    }
  // Six rows of 18 pixels, headings included, and 80 more for the panel: 188.
  EXPECT_EQ(w->NamedAs<TPanel>(u"pn_over_asplong")->Height(), 6 * 18 + 80);
  // Columns sized to their texts with 15 to spare.
  EXPECT_GT(grid->ColWidths(5), 15);
  // The to-do row whose to-do is gone: its cells stay empty.
  EXPECT_TRUE(has(u""));

  Exec(u"delete from hv_plan_hist");
  Exec(u"delete from hv_syst_whoami");
  Exec(u"delete from hv_book_hist");
  // With no entries left the refresh must also undo what the earlier one did: the bold type goes
  // and the panel is hidden.
  w->update_menu_totals(u"info");
  EXPECT_EQ(today->Caption(), u"0");
  EXPECT_FALSE(today->Font().Style() & vcl::fsBold);
  EXPECT_FALSE(w->NamedAs<TPanel>(u"pn_over_asplong")->Visible());
}

TEST_F(StartTilesTest, KeysRunTheCommandOfTheShownPageOnlyWhenItsGuardsAreOn) {
  TRecordingPanel books;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_book", .PageControl = u"pc_book", .Tiles = {u"tile_book"}}, &books);
  auto* panel = vcl::Make<TPanel>(u"pn_book", w->pn_apps_overview, {.Align = vcl::alClient});
  // A command has two guards, the label and the tile of the same action. The label starts on and
  // the tile off, so the first key press shows that one of them is not enough.
  auto* label = vcl::Make<vcl::TLabel>(u"lb_book_data_recnew", panel, {.Enabled = true});
  auto* tile = vcl::Make<pack::TMetroTile>(u"bts_book_new", panel, {.Enabled = false});
  vcl::Make<pack::TMetroTile>(u"bts_book_del", panel);
  vcl::Make<vcl::TLabel>(u"lb_book_data_recdel", panel);
  auto* find = vcl::Make<vcl::TEdit>(u"ed_book_find", panel, {.Bounds = {0, 0, 100, 20}});
  std::vector<std::string> runs;
  // The commands are replaced by recorders under the names the key handler looks up, so no record
  // is touched.
  w->Slot(u"lb_book_data_recnewClick") = [&](platform::TObject*) { runs.push_back("new"); };
  w->Slot(u"lb_book_data_recdelClick") = [&](platform::TObject*) { runs.push_back("delete"); };
  w->Slot(u"gr_book_dataDblClick") = [&](platform::TObject*) { runs.push_back("view"); };
  w->aps_global->SetPageIndex(-1);
  w->ShowFrames(u"pn_book");
  ASSERT_TRUE(panel->Visible());
  // The tile off: nothing, even with the label on.
  Key(0x2D);
  EXPECT_TRUE(runs.empty());
  tile->SetEnabled(true);
  (void)label;
  // 0x2D is Insert and 0x6B the plus of the number pad; with Ctrl+N they are three ways to the
  // same command.
  Key(0x2D);
  Key('N', vcl::ssCtrl);
  Key(0x6B);
  EXPECT_EQ(runs, (std::vector<std::string>{"new", "new", "new"}));
  // Typing in the find bar deletes nothing: the editing keys are the edit's.
  runs.clear();
  w->SetActiveControl(find);
  // Delete, the minus of the number pad, Insert and Ctrl+V all have a use while typing, so they
  // stay with the edit. Ctrl+D has none there and still deletes the record.
  for (uint16_t k : {0x2E, 0x6D, 0x2D}) Key(k);
  Key('V', vcl::ssCtrl);
  EXPECT_TRUE(runs.empty());
  Key('D', vcl::ssCtrl);
  EXPECT_EQ(runs, (std::vector<std::string>{"delete"}));
  // A rebuild takes no key.
  runs.clear();
  // The edit gives up the focus first, so that the rebuild flag alone can be what stops the next
  // key.
  w->SetActiveControl(nullptr);
  w->vgb_start_rebuild = true;
  Key(0x2D);
  EXPECT_TRUE(runs.empty());
  w->vgb_start_rebuild = false;
}

TEST_F(StartTilesTest, TwoKeysOnTheStartPageOpenATile) {
  std::vector<std::u16string> opened;
  TRecordingPanel books, people, music;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book", u"tile_disc"}}, &books);
  w->RegisterPanel(TPanelSpec{.Container = u"pn_peop", .Tiles = {u"tile_peop"}}, &people);
  vcl::Make<TPanel>(u"pn_peop", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  Lay();
  Press(u'1');
  // The first row's seventh cell opens nothing, but the pair must be used up. A digit left over
  // would join the next one, and the two presses below would no longer mean row 2, column 2.
  Press(u'7');
  EXPECT_TRUE(books.Calls.empty());
  Press(u'2');
  Press(u'2');
  // Also shows that the name passed on is the tile's, found from the keys alone without a click.
  EXPECT_EQ(people.Calls, (std::vector<std::string>{"open tile_peop"}));
  Settle();
  EXPECT_TRUE(w->vgb_on_apps_page);
  EXPECT_FALSE(w->vgb_hint_hold);
  (void)opened;
  (void)music;
}

TEST_F(StartTilesTest, AModuleNotBuiltSlidesToItsStandInAndBack) {
  Lay();
  w->tile_infoClick(&Tile(u"tile_book"));
  // A second click before the arrival is ignored.
  w->tile_infoClick(&Tile(u"tile_peop"));
  // The hold is set by the click and falls only on arrival, so it covers the whole slide.
  EXPECT_TRUE(w->vgb_hint_hold);
  Settle();
  // The test has not made this panel: with none registered for the tile, the window builds the
  // page itself.
  auto* page = w->NamedAs<TPanel>(u"pn_book");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Visible());
  // Page 0 holds the modules and -1 is the start page; the tests below tell the two apart by this
  // index.
  EXPECT_EQ(w->aps_global->PageIndex(), 0);
  EXPECT_EQ(w->lb_imt_apps_page_title->Caption(), w->NamedAs<vcl::TLabel>(u"lb_tile_book")->Caption());
  EXPECT_EQ(w->lb_module_unavailable->Caption(), u"This part of Dovra is not available in this version yet.");
  EXPECT_TRUE(w->lb_module_unavailable->Visible());
  EXPECT_FALSE(w->vgb_hint_hold);
  EXPECT_EQ(BoxOf(*w->im_tile_showtile_apps), (Box{165, w->imt_apps_page_back->Top() + 1, 48, 48}));
  // No page was built for the second click either, so it was dropped and not merely put off until
  // the arrival.
  EXPECT_EQ(w->NamedAs<TPanel>(u"pn_peop"), nullptr);
  vcl::Testing::Grab(*w, u"apps-unavailable-book", "fm1000");

  // Back: the start page, every panel hidden.
  w->imt_apps_page_backClick(w.get());
  Settle();
  EXPECT_EQ(w->aps_global->PageIndex(), -1);
  EXPECT_TRUE(w->vgb_on_start_page);
  EXPECT_FALSE(page->Visible());
}

TEST_F(StartTilesTest, APanelRegisteredByItsContainerAloneOpensFromItsTiles) {
  TRecordingPanel plan;
  plan.Title = u"Calendar 2016";
  auto* page = vcl::Make<TPanel>(u"pn_plan", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  // Only the container is given, so the window has to know by itself which tiles lead to it.
  w->RegisterPanel(u"pn_plan", &plan);
  Lay();
  w->tile_infoClick(&Tile(u"tile_plan"));
  Settle();
  EXPECT_TRUE(page->Visible());
  // The title that Open returned is shown in place of the tile's caption.
  EXPECT_EQ(w->lb_imt_apps_page_title->Caption(), u"Calendar 2016");
  ASSERT_FALSE(plan.Calls.empty());
  EXPECT_EQ(plan.Calls[0], "open tile_plan");
  EXPECT_FALSE(w->lb_module_unavailable->Visible());
  w->UnregisterPanel(&plan);
}

TEST_F(StartTilesTest, TheReturnToStartIsBounded) {
  // Already on the start page: true at once.
  EXPECT_TRUE(w->ReturnToStartAndWait(u"test"));
  EXPECT_TRUE(w->vgb_on_start_page);
  // A gate that refuses: false after five seconds on the clock.
  w->vgb_page_change_allowed = true;
  // The wait needs a page to return from: on the start page it answers true at once and would
  // never reach the gate.
  w->aps_global->SetPageIndex(0);
  Settle();
  ASSERT_EQ(w->aps_global->PageIndex(), 0);
  // Takes the place of the window's own gate, so each attempt to leave the page is turned down and
  // only the time limit can end the wait.
  w->aps_global->OnPageChanging = [](platform::TObject*, int32_t, int32_t, bool& allow) { allow = false; };
  // Set by hand so that the last check shows that a failed wait releases the hold too; left on, it
  // would go on blocking clicks.
  w->vgb_hint_hold = true;
  EXPECT_FALSE(w->ReturnToStartAndWait(u"F10"));
  ASSERT_EQ(w->vgl_wait_log.size(), 1u);
  // The text passed by the caller opens the entry, which tells which command was waiting.
  EXPECT_EQ(w->vgl_wait_log[0], u"F10: the page slider did not arrive within 5 s");
  EXPECT_FALSE(w->vgb_hint_hold);
}

TEST_F(StartTilesTest, TheGateAllowsOnlyAskedChanges) {
  bool allow = true;
  w->vgb_page_change_allowed = false;
  w->aps_globalPageChanging(w.get(), -1, 0, allow);
  EXPECT_FALSE(allow);
  w->vgb_page_change_allowed = true;
  // A change to the page already shown is refused even when it was asked for, as no slide would
  // follow to end it.
  w->aps_globalPageChanging(w.get(), -1, -1, allow);
  EXPECT_FALSE(allow);
  w->vgs_list_filter = u"x";
  w->aps_globalPageChanging(w.get(), -1, 0, allow);
  // The variable still holds false from the calls before, so the gate must set it to true and not
  // just leave it. An allowed change also marks the slide as running and empties the list filter.
  EXPECT_TRUE(allow);
  EXPECT_TRUE(w->vgb_page_changing);
  EXPECT_EQ(w->vgs_list_filter, u"");
  w->vgb_page_changing = false;
  w->vgb_start_rebuild = true;
  w->aps_globalPageChanging(w.get(), 0, -1, allow);
  EXPECT_TRUE(allow);
  // During a rebuild the change goes through but is not marked as running.
  EXPECT_FALSE(w->vgb_page_changing);
}

TEST_F(StartTilesTest, Screens) {
  dynamic_cast<vcl::TMenuItem*>(w->Named(u"mm_file_password"))->SetEnabled(true);
  Lay();
  const std::string file = vcl::Testing::Grab(*w, u"start-1190x670", "fm1000");
  QImage shot(QString::fromStdString(file));
  // The colours below are read from this image, so a shot that did not load has to stop the test
  // here.
  ASSERT_FALSE(shot.isNull());
  // Each shown tile's colour 3 pixels inside its top left corner.
  struct Colour {
    const char16_t* Tile;
    int R, G, B;
  };
  const Colour colours[] = {{u"tile_info", 178, 34, 34},  {u"tile_book", 247, 150, 70}, {u"tile_plan", 155, 134, 183},
                            {u"tile_comp", 155, 187, 89}, {u"tile_film", 75, 172, 198}, {u"tile_wine", 148, 138, 84},
                            {u"tile_exit", 247, 150, 70}, {u"tile_lock", 155, 134, 183}};
  for (const Colour& c : colours) {
    const pack::TMetroTile& t = Tile(c.Tile);
    const platform::TPoint at = t.ClientToScreen({3, 3});
    const platform::TPoint origin = w->ClientToScreen({0, 0});
    // Both points are in screen coordinates; taking the window's origin from the tile's gives the
    // pixel's place within the shot.
    const QColor got = shot.pixelColor(at.X - origin.X, at.Y - origin.Y);
    EXPECT_EQ(got, QColor(c.R, c.G, c.B)) << platform::Utf16ToUtf8(c.Tile);
  }
  settings->vgb_block_finance = true;
  Lay();
  vcl::Testing::Grab(*w, u"start-bank-hidden", "fm1000");
  // Set back before the next shot, so that each picture shows the effect of one setting only.
  settings->vgb_block_finance = false;
  dynamic_cast<vcl::TMenuItem*>(w->Named(u"mm_file_password"))->SetEnabled(false);
  Lay();
  vcl::Testing::Grab(*w, u"start-nolock", "fm1000");
  dynamic_cast<vcl::TMenuItem*>(w->Named(u"mm_file_password"))->SetEnabled(true);
  w->SetBounds(0, 0, 1600, 1000);
  // The order of SetUp again: sizes first, then the slider's pages, then the tiles that are
  // measured from the panel.
  w->FormResize(w.get());
  w->Prepare_APS_Global(w.get());
  Lay();
  vcl::Testing::Grab(*w, u"start-1600x1000", "fm1000");
}

TEST_F(StartTilesTest, OnePanelShowsAndTheHiddenOnesCloseTheirRecordSets) {
  TRecordingPanel books, plan;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book"}}, &books);
  w->RegisterPanel(TPanelSpec{.Container = u"pn_plan", .Tiles = {u"tile_plan"}}, &plan);
  std::vector<TPanel*> panels;
  // All three panels start visible, so ShowFrames has something to hide and cannot pass by doing
  // nothing.
  for (const char16_t* name : {u"pn_over", u"pn_book", u"pn_plan"})
    panels.push_back(vcl::Make<TPanel>(name, w->pn_apps_overview, {.Align = vcl::alClient, .Visible = true}));
  w->ShowFrames(u"pn_over");
  EXPECT_TRUE(panels[0]->Visible());
  EXPECT_FALSE(panels[1]->Visible());
  EXPECT_FALSE(panels[2]->Visible());
  EXPECT_EQ(books.Calls, (std::vector<std::string>{"close"}));
  // The calendar's panel is hidden as well, but its object is not told to close anything.
  EXPECT_TRUE(plan.Calls.empty());
  // Another name keeps what shows and still closes the hidden ones.
  w->ShowFrames(u"xyz");
  EXPECT_TRUE(panels[0]->Visible());
  EXPECT_EQ(books.Calls, (std::vector<std::string>{"close", "close"}));

  // The wine opener switches only when wine is not already shown.
  int wines = 0;
  w->Slot(u"bts_wineClick") = [&](platform::TObject*) { ++wines; };
  auto* comp = vcl::Make<TPanel>(u"pn_comp", w->pn_apps_overview, {.Visible = true});
  // The mode decides, not the page: pn_comp is visible in both calls, and only the mode that is
  // not wine runs the opener.
  w->vgs_compmode = u"wine";
  w->btc_menu_wineClick(w.get());
  EXPECT_EQ(wines, 0);
  w->vgs_compmode = u"post";
  w->btc_menu_wineClick(w.get());
  EXPECT_EQ(wines, 1);
  (void)comp;
}

TEST_F(StartTilesTest, ArrivingAtTheStartRefreshesTheMessagesUnlessToldNot) {
  // Six messages, one for each status and one with none, of which four are to be counted below.
  for (const char16_t* status : {u"N", u"R", u"S", u"H", u"X", u""})
    Exec(std::u16string(u"insert into hv_syst_mess (hv_syst_mess_status) values ('") + status + u"')");
  vcl::Make<vcl::TLabel>(u"lb_total_dovrafirst", w.get(), {.Caption = u"0", .Visible = false});
  vcl::Make<vcl::TLabel>(u"lb_stat_total_alert", w.get(), {.Caption = u"0", .Visible = false});
  std::vector<std::u16string> alerts;
  w->proc_start_alerts = [&](const std::u16string& from) { alerts.push_back(from); };
  // To the apps page and back.
  auto there = [&] {
    // The gate turns down a change nobody asked for, so a direct change of page needs this flag
    // first; the back arrow further down takes care of it itself.
    w->vgb_page_change_allowed = true;
    w->aps_global->SetPageIndex(0);
    Settle();
    // Emptied on the apps page, so the list holds only the calls of the way back.
    w->Calls.clear();
    w->imt_apps_page_backClick(w.get());
    Settle();
  };
  there();
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_total_dovrafirst")->Caption(), u"4");
  EXPECT_EQ(alerts, (std::vector<std::u16string>{u"self"}));
  // The gate's count of today, then the arrival's of all.
  EXPECT_EQ(w->Calls, (std::vector<std::string>{"totals info", "totals all"}));
  EXPECT_TRUE(w->vgb_on_start_page);
  EXPECT_FALSE(w->vgb_hint_hold);

  // "no update": the arrival leaves the messages; the next return does it.
  w->vgb_page_change_allowed = true;
  w->aps_global->SetPageIndex(0);
  Settle();
  // The caption works as a flag: while it reads "no update", the arrival skips both the full count
  // and the alerts.
  w->lb_alerts_update_status->SetCaption(u"no update");
  w->vgb_page_change_allowed = true;
  w->Calls.clear();
  w->aps_global->SetPageIndex(-1);
  Settle();
  // The count of today belongs to leaving the page and not to the arrival, so it still runs.
  EXPECT_EQ(w->Calls, (std::vector<std::string>{"totals info"}));
  EXPECT_EQ(alerts.size(), 1u);
  w->lb_alerts_update_status->SetCaption(u"");
  there();
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(StartTilesTest, TheStartModuleSettingClicksItsTileOnce) {
  TRecordingPanel media;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book", u"tile_disc", u"tile_film"}}, &media);
  vcl::Make<TPanel>(u"pn_book", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  // The tag carries the start module's code to StartMetroMenu; 3 stands for tile_film, the same
  // number StartModuleTile is tested with.
  w->tile_over_tag->SetTag(3);
  // As the start sequence calls it, through the window's services.
  TMainWindowServices& services = *w;
  services.StartMetroMenu(u"1");
  EXPECT_EQ(media.Calls, (std::vector<std::string>{"open tile_film"}));
  // The code is used up by the call, so a second start of the menu would open nothing.
  EXPECT_EQ(w->tile_over_tag->Tag(), 0);
  // One container serves three tiles here, so the mode has to be set for the page to show the
  // right collection.
  EXPECT_EQ(w->vgs_bookmode, u"film");
  Settle();
  // The bank while hidden, the fourth collection without a kind: nothing.
  w->imt_apps_page_backClick(w.get());
  Settle();
  settings->vgb_block_finance = true;
  for (int64_t code : {12, 15}) {
    w->tile_over_tag->SetTag(code);
    w->StartMetroMenu(u"1");
    // Nothing opens, but the code must be cleared all the same, or it would be left for a later
    // call.
    EXPECT_EQ(w->tile_over_tag->Tag(), 0);
    EXPECT_EQ(w->aps_global->PageIndex(), -1);
  }
}

TEST_F(StartTilesTest, TheBackArrowLetsAPanelGoUpALevelFirst) {
  TRecordingPanel books;
  books.Back = true;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book"}}, &books);
  vcl::Make<TPanel>(u"pn_book", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  w->tile_infoClick(&Tile(u"tile_book"));
  Settle();
  ASSERT_EQ(w->aps_global->PageIndex(), 0);
  w->imt_apps_page_backClick(w.get());
  // The panel has used the step, so no slide follows and no arrival comes to release the hold; the
  // click has to do that itself, as checked below.
  Settle();
  EXPECT_EQ(w->aps_global->PageIndex(), 0);
  EXPECT_FALSE(w->vgb_hint_hold);
  // Escape with no rule of its own is the back arrow.
  books.Back = false;
  // 0x1B is Escape. The panel is asked again, and this time its answer sends the window back.
  Key(0x1B);
  Settle();
  EXPECT_EQ(w->aps_global->PageIndex(), -1);
  // Opening comes before the slide and "arrived" after it; each way back asks the panel first.
  EXPECT_EQ(books.Calls, (std::vector<std::string>{"open tile_book", "arrived", "back", "back"}));
}

TEST_F(StartTilesTest, HelpOpensForWhatShowsAt83PercentOfTheWindow) {
  vcl::TForm& help = forms.Plain(u"fm9950");
  std::vector<std::u16string> asked;
  const auto answer = [&] {
    // An answer serves one showing, so it is queued anew before each expected one. It notes the
    // screen's name, the help number and the size while the form is open.
    seams.driver.OnModal(u"fm9950", [&](vcl::TForm& f) {
      asked.push_back(w->vgs_help_screen + u"|" + w->vgs_help_numb + u"|" + platform::IntToStr(f.Width()) + u"x" +
                      platform::IntToStr(f.Height()));
      f.SetModalResult(vcl::mrOk);
    });
  };
  answer();
  Key(0x70);  // F1 on the start page
  auto* plan = vcl::Make<TPanel>(u"pn_plan", w->pn_apps_overview, {.Visible = true});
  // The help screen's name is taken from the head label of the panel that shows.
  vcl::Make<vcl::TLabel>(u"pn_plan_head", plan, {.Caption = u"Calendar"});
  w->aps_global->SetPageIndex(0);
  w->vgb_page_change_allowed = true;
  w->aps_global->SetPageIndex(0);
  Settle();
  answer();
  w->mm_help_helpClick(w.get());
  // 83 percent of 1190 x 670 is 987.7 x 556.1, rounded to 988 x 556. The start page asks for
  // number 0 under the program's name.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"Dovra|0|988x556", u"Calendar|6|988x556"}));
  // Shown already: not again; the start page's tile while sliding: nothing.
  help.Show();
  // No answer is queued for this or the next click, as neither may open the form; the list staying
  // at two entries confirms it.
  w->mm_help_helpClick(w.get());
  help.Hide();
  w->vgb_page_changing = true;
  w->bt1000_helpClick(w.get());
  w->vgb_page_changing = false;
  EXPECT_EQ(asked.size(), 2u);
  // A dialog's help tile: its form's number.
  vcl::TForm& dialog = forms.Plain(u"fm1750");
  // The tile belongs to the dialog, and the handler finds the help number through the form of the
  // tile that was clicked: fm1750 gives 77.
  auto* question = vcl::Make<pack::TMetroTile>(u"bt_question", &dialog);
  answer();
  w->Generic_help_click(question);
  EXPECT_EQ(w->vgs_help_numb, u"77");
}

TEST_F(StartTilesTest, F10LocksFromAnyPageAndCtrlXExits) {
  std::vector<std::string> runs;
  // The real commands are replaced, since locking or leaving would end the test; only the order of
  // the calls is looked at.
  w->mm_file_passwordClick = [&](platform::TObject*) { runs.push_back("lock"); };
  w->mm_file_exitClick = [&](platform::TObject*) { runs.push_back("exit"); };
  w->Manage_Menu_1000 = [&](int32_t, const std::u16string& action) {
    runs.push_back("menu " + platform::Utf16ToUtf8(action));
  };
  Lay();
  w->tile_infoClick(&Tile(u"tile_info"));
  Settle();
  ASSERT_EQ(w->aps_global->PageIndex(), 0);
  Key(0x79);
  // 0x79 is F10. The page is checked without Settle, because the key handler itself waits for the
  // return before it locks.
  EXPECT_EQ(w->aps_global->PageIndex(), -1);
  EXPECT_FALSE(w->bts_metro_top_close->Enabled());
  EXPECT_EQ(runs, (std::vector<std::string>{"lock"}));
  runs.clear();
  Key('X', vcl::ssCtrl);
  // The menu is told of the click before the exit runs.
  EXPECT_EQ(runs, (std::vector<std::string>{"menu click", "exit"}));
  // The exit tile: the exit command, the hold left as it was.
  runs.clear();
  w->tile_infoClick(&Tile(u"tile_exit"));
  EXPECT_EQ(runs, (std::vector<std::string>{"exit"}));
  EXPECT_FALSE(w->vgb_hint_hold);
}

TEST_F(StartTilesTest, TheGlobalEntriesFollowTheCountsAndTheBankSettingMovesTheClassicEntries) {
  auto item = [&](std::u16string_view name) { return dynamic_cast<vcl::TMenuItem*>(w->Named(name)); };
  // One row in each of three tables. They must not switch on any entry yet, because the entries
  // follow the captions of the count labels and not the tables.
  Exec(u"insert into hv_plan_hist (hv_plan_hist_catg) values ('A')");
  Exec(u"insert into hv_book_hist (hv_book_hist_disc) values ('book')");
  Exec(u"insert into hv_docs_hist (hv_docs_hist_docspass_info) values ('Q')");
  // Before any count only the calendar's report is on.
  w->proc_block_menu();
  for (const char16_t* name : {u"mm_reps_book", u"mm_search_book", u"mm_reps_docs", u"mm_reps_peop", u"mm_reps_bank"})
    EXPECT_FALSE(item(name)->Enabled()) << platform::Utf16ToUtf8(name);
  EXPECT_TRUE(item(u"mm_reps_plan")->Enabled());
  // A count with "." as separator; documents only as passwords.
  w->FormatSettings.ThousandSeparator = u'.';
  // Has to be read with the point as separator, so as 1234; any count above zero switches the
  // entries on.
  w->NamedAs<vcl::TLabel>(u"lb_total_book")->SetCaption(u"1.234");
  // The label says 3, but the table holds a password row only, so the documents' report stays off.
  w->NamedAs<vcl::TLabel>(u"lb_total_docs")->SetCaption(u"3");
  // The caption is set on the books' entry alone and must reach the music and film entries that do
  // the same work.
  item(u"mm_book_deta_new")->SetCaption(u"Neu");
  w->proc_block_menu();
  EXPECT_TRUE(item(u"mm_reps_book")->Enabled());
  EXPECT_TRUE(item(u"mm_search_book")->Enabled());
  EXPECT_FALSE(item(u"mm_reps_docs")->Enabled());
  EXPECT_EQ(item(u"mm_disc_deta_new")->Caption(), u"Neu");
  EXPECT_EQ(item(u"mm_film_deta_new")->Caption(), u"Neu");

  // Shortcuts: all gone, then the shown module's four.
  w->proc_global_menu_delete_shortcuts();
  for (const char16_t* name : {u"mm_book_deta_new", u"mm_plan_deta_view", u"mm_bank_maint_del", u"mm_bank_acts_view"})
    EXPECT_EQ(item(name)->ShortCut(), 0) << platform::Utf16ToUtf8(name);
  w->SetModuleShortcuts(u"mm_book_deta_");
  // A shortcut is the key's code plus 16384 for Ctrl: N is 78 and gives 16462, M gives 16461, D
  // gives 16452 and V gives 16470.
  EXPECT_EQ(item(u"mm_book_deta_new")->ShortCut(), 16462);
  EXPECT_EQ(item(u"mm_book_deta_mod")->ShortCut(), 16461);
  EXPECT_EQ(item(u"mm_book_deta_del")->ShortCut(), 16452);
  EXPECT_EQ(item(u"mm_book_deta_view")->ShortCut(), 16470);

  // The bank hidden and shown.
  auto top = [&](std::u16string_view name) { return w->NamedAs<vcl::TControl>(name)->Top(); };
  auto left = [&](std::u16string_view name) { return w->NamedAs<vcl::TControl>(name)->Left(); };
  struct Case {
    bool Hidden;
    int32_t Plan, PlanLabel, Inet, InetLabel, FirstStep;
  };
  // With the bank hidden the entries below it move up by one step of 25 pixels, 233 to 208 and 258
  // to 233, and each label stays 5 below its button. In the row of buttons the calendar moves into
  // the bank's place, which is 60 pixels to the left.
  for (const Case& c : {Case{true, 208, 213, 233, 238, 0}, Case{false, 233, 238, 258, 263, 60}}) {
    // The setting and the argument are set alike: the argument moves the classic entries, and the
    // tiles are laid out from the setting.
    settings->vgb_block_finance = c.Hidden;
    w->ApplyFinanceBlock(c.Hidden);
    EXPECT_EQ(top(u"sb_view_plan"), c.Plan);
    EXPECT_EQ(top(u"lb_view_plan"), c.PlanLabel);
    EXPECT_EQ(top(u"sb_view_inet"), c.Inet);
    EXPECT_EQ(top(u"lb_view_inet"), c.InetLabel);
    const int32_t bank = left(u"bts_bank");
    EXPECT_EQ(left(u"bts_plan"), bank + c.FirstStep);
    EXPECT_EQ(left(u"bts_lock"), bank + c.FirstStep + 180);
    EXPECT_EQ(item(u"mm_bank")->Visible(), !c.Hidden);
    // The start tiles laid out again.
    EXPECT_EQ(Tile(u"tile_bank").Visible(), !c.Hidden);
  }
}

TEST_F(StartTilesTest, BadgesHintsAndPicturesFollowTheMasterRow) {
  dve::TDVETable& master = *dm->tbhv_syst_master;
  master.Open();
  auto set = [&](const char16_t* field, platform::Variant value) {
    // The settings are read from the first row, and a field can be written only between Edit and
    // Post.
    master.First();
    master.Edit();
    master.FieldByName(field)->SetValue(value);
    master.Post();
  };
  auto* cloud = vcl::Make<pack::TMetroTile>(u"bts_over_cloud", w.get(), {.Visible = false});
  set(u"hv_syst_master_new_wine", platform::Variant(false));
  set(u"hv_syst_master_new_dovra", platform::Variant(false));
  Lay();
  auto* wine = w->NamedAs<pack::TPictureView>(u"im_wine_new");
  EXPECT_TRUE(wine->Visible());
  EXPECT_TRUE(Shows(wine->Picture(), u"im_new_red_en"));
  // The tag tells the two states of the flag apart: 75 while it is false, 72 once it is true.
  EXPECT_EQ(cloud->Tag(), 75);
  w->pn_metro_top->SetColor(0x123456);
  Lay();
  // The flag has not changed, only the colour of the top bar, so the badge's picture depends on
  // that colour as well.
  EXPECT_TRUE(Shows(wine->Picture(), u"im_new_gray_en"));
  set(u"hv_syst_master_new_dovra", platform::Variant(true));
  Lay();
  EXPECT_EQ(cloud->Tag(), 72);
  EXPECT_FALSE(w->NamedAs<pack::TPictureView>(u"im_info_new")->Visible());
  // The owner's birthday: the gift.
  dm->tbhv_syst_whoami->Open();
  dm->tbhv_syst_whoami->Append();
  // 14976 days before the day on the test's clock: the same day and month, 41 years earlier.
  dm->tbhv_syst_whoami->FieldByName(u"hv_syst_whoami_birthdate")->SetAsDateTime(27458.0);  // 5 March 1975
  dm->tbhv_syst_whoami->Post();
  Lay();
  EXPECT_TRUE(Shows(Tile(u"tile_info").Picture(), u"im_metro_gift_64"));

  // The version in the information tile's hint; the lock's caption.
  w->NamedAs<TSmoothPanel>(u"asp_10001b")->SetHint(u"About DOVRA");
  set(u"hv_syst_master_minimum_version", platform::Variant(u"2016"));
  set(u"hv_syst_master_version", platform::Variant(u"16.160430"));
  w->Prepare_APS_Global(w.get());
  // The name in capitals is replaced by its normal spelling with both version fields after it, the
  // second in brackets.
  EXPECT_EQ(Tile(u"tile_info").Hint(), u"About Dovra 2016 (16.160430)");
  EXPECT_EQ(w->NamedAs<vcl::TLabel>(u"lb_tile_lock")->Caption(),
            w->NamedAs<TSmoothPanel>(u"asp_10016b")->Caption() + u" (F10)");
}

TEST_F(StartTilesTest, TheOverviewTilesLeaveTheirWorkForTheArrival) {
  dm->tbhv_syst_master->Open();
  std::vector<std::string> runs;
  // Stands in for the overview's opener and shows the panel as the page needs it; the name it
  // records gives its place in the order.
  w->Slot(u"lb_view_overClick") = [&](platform::TObject*) {
    runs.push_back("overview");
    vcl::TControl* over = w->NamedAs<vcl::TControl>(u"pn_over");
    over->SetVisible(true);
  };
  w->Slot(u"bts_over_messClick") = [&](platform::TObject*) {
    runs.push_back("messages " + platform::Utf16ToUtf8(w->lb_tile_mess_special->Caption()));
  };
  w->Slot(u"bts_over_infoClick") = [&](platform::TObject*) { runs.push_back("totals"); };
  vcl::Make<TPanel>(u"pn_over", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  Lay();
  // The caption label clicks its tile; the tile is drawn pressed.
  w->NamedAs<vcl::TLabel>(u"lb_tile_mess")->Click();
  // The colour has blue in the high byte and red in the low one, so 0x2222B2 is red 178, green 34,
  // blue 34. It is set as the normal look, so the tile stays pressed during the slide.
  EXPECT_EQ(Tile(u"tile_mess").Look(pack::tsNormal).Color, 0x2222B2u);
  EXPECT_EQ(Tile(u"tile_mess").Look(pack::tsNormal).BorderColor, 0xFFFFFFu);
  Settle();
  // The overview is opened first and the messages after it. The hidden caption carries the tile's
  // name over the slide and is emptied once it has been used.
  EXPECT_EQ(runs, (std::vector<std::string>{"overview", "messages tile_mess_down"}));
  EXPECT_EQ(w->lb_tile_mess_special->Caption(), u"");
  EXPECT_EQ(w->tile_over_tag->Tag(), 2);
  w->imt_apps_page_backClick(w.get());
  Settle();

  // The information tile on the first start: the flag cleared, the profile
  // opened once, back on the start page.
  vcl::TForm& profile = forms.Plain(u"fm9945");
  w->RegisterLink(TProfileFormLink{.Form = &profile});
  int profiles = 0;
  // Counts the showings and queues a single answer, enough for the one time the profile may open.
  seams.driver.OnModal(u"fm9945", [&](vcl::TForm& f) {
    ++profiles;
    f.SetModalResult(vcl::mrOk);
  });
  dve::TDVETable& master = *dm->tbhv_syst_master;
  master.First();
  master.Edit();
  master.FieldByName(u"hv_syst_master_internet_first")->SetAsBoolean(true);
  master.Post();
  runs.clear();
  // The start sequence's click, sent by the window: the information tile's.
  static_cast<TMainWindowServices&>(*w).tile_infoClick(w.get());
  Settle();
  EXPECT_EQ(profiles, 1);
  master.First();
  // The flag is cleared in the table, so the next start does not open the profile again.
  EXPECT_FALSE(master.FieldByName(u"hv_syst_master_internet_first")->AsBoolean());
  EXPECT_EQ(w->aps_global->PageIndex(), -1);
  // Without the flag the overview stays.
  w->tile_infoClick(&Tile(u"tile_info"));
  Settle();
  EXPECT_EQ(profiles, 1);
  EXPECT_EQ(w->aps_global->PageIndex(), 0);
}

TEST_F(StartTilesTest, TheFirstWineArrivalShowsItsMessageOnce) {
  dm->tbhv_syst_master->Open();
  w->vgb_texts_active = true;
  w->proc_load_multi_language(u"EN");
  // The message window has to exist before the first arrival, as the answer queued below is given
  // to it.
  forms.MessageWindow();
  std::vector<std::u16string> shown;
  const auto answer = [&] { testing::AnswerMessage(seams.driver, shown); };
  TRecordingPanel collections;
  w->RegisterPanel(TPanelSpec{.Container = u"pn_comp", .Tiles = {u"tile_comp", u"tile_wine"}}, &collections);
  vcl::Make<TPanel>(u"pn_comp", w->pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
  // Does what this test needs of the wine opener: it sets the mode, so the arrival counts as one
  // at the wines.
  w->Slot(u"bts_wineClick") = [&](platform::TObject*) { w->vgs_compmode = u"wine"; };
  dve::TDVETable& master = *dm->tbhv_syst_master;
  master.First();
  master.Edit();
  // False means the welcome has not been shown yet; the arrival turns it to true in the table.
  master.FieldByName(u"hv_syst_master_new_wine")->SetAsBoolean(false);
  master.Post();
  Lay();
  answer();
  w->tile_infoClick(&Tile(u"tile_wine"));
  Settle();
  ASSERT_EQ(shown.size(), 1u);
  // The code in brackets comes from the window's second caption, the rest from its text, joined by
  // AnswerMessage with one space.
  EXPECT_EQ(shown[0], u"[M200002] Welcome to your new collection. Add your first item with the New tile.");
  master.First();
  EXPECT_TRUE(master.FieldByName(u"hv_syst_master_new_wine")->AsBoolean());
  w->imt_apps_page_backClick(w.get());
  Settle();
  w->tile_infoClick(&Tile(u"tile_wine"));
  Settle();
  // No second answer was queued, and the list has not grown: the stored flag kept the message from
  // showing again.
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace dovra
