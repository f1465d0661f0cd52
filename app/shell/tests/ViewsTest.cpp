// The lists' views on the main window: column widths for the grid's
// options, the reload that keeps the record, list or pictures by the
// view's mode with the setting written, the page sizers, the navigation
// buttons of every list, and a list's query opened live over a dvfixture
// database as its copy would show it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/hv1000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Convert.h"
#include "platform/tests/RowsDataSet.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// An open data set with one integer column whose value is the row's position, so reading ID tells
// where the cursor stands. A count of 0 gives an open but empty set.
std::unique_ptr<dovra_test::TRowsDataSet> Rows(int32_t count) {
  auto data = std::make_unique<dovra_test::TRowsDataSet>(
      nullptr, std::vector<dovra_test::TColumn>{{u"ID", platform::ftInteger}});
  for (int32_t i = 1; i <= count; ++i) data->AddRow({platform::Variant(i)});
  data->Open();
  return data;
}

// Members are built in the order declared and destroyed in reverse, so the seams exist before the
// window is made and outlast it. Keep them first.
class ViewsTest : public ::testing::Test {
 protected:
  // Making the window with make_unique runs only its constructor, so this second step has to be
  // called by hand.
  void SetUp() override { w->AfterConstruction(); }
  // A list grid of that name with visible and hidden columns over data.
  vcl::TDBGrid* Grid(const char16_t* name, int32_t visible, int32_t hidden, platform::TDataSet* data,
                     vcl::TDBGridOptions options, vcl::TBorderStyle border = vcl::bsNone, bool ctl3D = true) {
    // The fixture keeps one data source, and each call replaces it. The grid holds only a plain
    // pointer to it, so tests that build several grids delete one before asking for the next.
    source = std::make_unique<platform::TDataSource>(nullptr);
    source->SetDataSet(data);
    std::vector<vcl::TColumnProps> columns;
    // The visible columns come first and the hidden ones after them; the first is visible even
    // when none are asked for. They all show ID, as only their widths matter.
    for (int32_t i = 0; i < visible + hidden; ++i)
      columns.push_back({.FieldName = u"ID", .Width = 64, .Visible = i < visible || i == 0});
    auto* grid = vcl::Make<vcl::TDBGrid>(name, w->pn_apps_overview,
                                         {.Bounds = {0, 0, 500, 300},
                                          .DataSource = source.get(),
                                          .Options = options,
                                          .BorderStyle = border,
                                          .Ctl3D = ctl3D,
                                          .Columns = columns});
    return grid;
  }
  // Hidden columns are included, so an index here is the column's index in the grid.
  std::vector<int32_t> Widths(const vcl::TDBGrid& g) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < g.Columns().Count(); ++i) out.push_back(g.Columns()[i]->Width());
    return out;
  }

  vcl::testing::FormSeams seams;
  std::unique_ptr<Tfm1000> w = std::make_unique<Tfm1000>(nullptr);
  std::unique_ptr<platform::TDataSource> source;
};

TEST_F(ViewsTest, TheColumnsShareTheWidthLeftByTheScrollBarIndicatorAndBorder) {
  // The style's bar (17 on the desktop, 14 offscreen).
  const int32_t room = 500 - vcl::SystemScrollBarWidth() - 8;
  auto twelve = Rows(12);
  vcl::TCanvas canvas;
  struct Case {
    const char16_t* Name;
    vcl::TDBGridOptions Options;
    vcl::TBorderStyle Border;
    bool Ctl3D;
    int32_t W;
  };
  // With a bar of 14 the room is 500 - 14 - 8 = 478. The indicator takes 11 of it and leaves 467;
  // a single border takes 4 with Ctl3D and leaves 474, or 2 without it and leaves 476.
  const Case cases[] = {
      {u"gr_book_data", 0, vcl::bsNone, true, room},
      {u"gr_book_data", vcl::dgIndicator, vcl::bsNone, true, room - 11},
      {u"gr_book_data", 0, vcl::bsSingle, true, room - 4},
      {u"gr_book_data", 0, vcl::bsSingle, false, room - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    vcl::TDBGrid* g = Grid(c.Name, 3, 0, twelve.get(), c.Options, c.Border, c.Ctl3D);
    canvas.Font.Assign(g->Font());
    // The first column is reserved for a number: the text 12 in the grid's own font, plus 25. The
    // canvas must therefore take over the font before measuring.
    const int32_t F = canvas.TextWidth(u"12") + 25;
    w->ChangeColumnWidths(g, false);
    const std::vector<int32_t> widths = Widths(*g);
    EXPECT_EQ(widths[0], F);
    // The other two columns share what is left, and the division drops a remainder. With W 478 and
    // F 39, 439 / 2 gives 219 for the second column and 220 for the last.
    EXPECT_EQ(widths[1], (c.W - F) / 2);
    EXPECT_EQ(widths[0] + widths[1] + widths[2], c.W);  // the last absorbs
    EXPECT_EQ(g->DefaultRowHeight(), 24);
    EXPECT_EQ(g->TitleRowHeight(), 20);
    delete g;
  }
  // Column lines take a pixel each.
  vcl::TDBGrid* lines = Grid(u"gr_book_data", 3, 0, twelve.get(), vcl::dgColLines);
  w->ChangeColumnWidths(lines, false);
  const std::vector<int32_t> widths = Widths(*lines);
  // Three columns have two lines between them, so the widths add up to two pixels less than the
  // room.
  EXPECT_EQ(widths[0] + widths[1] + widths[2] + 2, room);
  delete lines;
  // Empty: the reserved column is 16.
  auto none = Rows(0);
  vcl::TDBGrid* empty = Grid(u"gr_book_data", 3, 0, none.get(), 0);
  w->ChangeColumnWidths(empty, false);
  EXPECT_EQ(Widths(*empty)[0], 16);
  delete empty;
  // A grid not listed shares equally.
  vcl::TDBGrid* other = Grid(u"gr_other", 4, 0, twelve.get(), 0);
  w->ChangeColumnWidths(other, false);
  // No column is reserved here. A room of 478 gives 119 to each of the first three columns, and
  // the last takes 478 - 357 = 121.
  const int32_t share = room / 4;
  EXPECT_EQ(Widths(*other), (std::vector<int32_t>{share, share, share, room - 3 * share}));
  delete other;
}

TEST_F(ViewsTest, TheReloadKeepsTheRecordWithTheScrollHandlersHeldOff) {
  auto rows = Rows(10000);
  vcl::TDBGrid* g = Grid(u"gr_book_data", 3, 0, rows.get(), 0);
  rows->First();
  ASSERT_TRUE(rows->Locate(u"ID", platform::Variant(5000), {}));
  std::vector<bool> loading;
  // Notes the loading flag at each scroll during the reload. The list must not be empty, or the
  // check that no entry is false would prove nothing.
  rows->AfterScroll = [&](platform::TDataSet*) { loading.push_back(w->vgb_grid_loading); };
  w->ChangeColumnWidths(g, false);
  EXPECT_EQ(rows->FieldByName(u"ID")->AsInteger(), 5000);
  EXPECT_FALSE(w->vgb_grid_loading);
  ASSERT_FALSE(loading.empty());
  EXPECT_EQ(std::count(loading.begin(), loading.end(), false), 0);
  // The handler refers to the local list, which is destroyed before the rows, so it is taken off
  // first.
  rows->AfterScroll = nullptr;
}

TEST_F(ViewsTest, ListOrPicturesByTheModeWithTheSettingKept) {
  testing::ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  dm->tbhv_syst_master->Open();
  // Goes back to the first record before reading, so the answer is the stored setting and not that
  // of wherever the cursor was left.
  auto setting = [&](const char16_t* field) {
    dm->tbhv_syst_master->First();
    return dm->tbhv_syst_master->FieldByName(field)->AsInteger();
  };
  auto none = Rows(0);
  auto* panel = vcl::Make<TPanel>(u"pn_book_deta_loaddata", w->pn_apps_overview, {.Bounds = {0, 0, 650, 470}});
  vcl::TDBGrid* list = Grid(u"gr_book_data", 3, 0, none.get(), 0);
  // Grid puts the list on the overview panel; here it has to share the panel with the pictures.
  list->SetParent(panel);
  auto* pictures = vcl::Make<vcl::TDBCtrlGrid>(u"dg_book_image", panel, {.Bounds = {0, 20, 650, 450}});
  auto* top = vcl::Make<TPanel>(u"pn_book_image_bottom", panel, {.Bounds = {0, 0, 650, 20}, .Visible = false});
  auto* read = vcl::Make<pack::TMetroTile>(u"bts_book_readone", panel);
  vcl::Make<pack::TMetroTile>(u"bt_book_image", panel);
  // With no rows in the list, neither list nor pictures are shown: the top panel appears and the
  // read tile is disabled. The setting is written all the same, as 0 for the list.
  w->Update_Data_Image(u"book", true);
  EXPECT_TRUE(top->Visible());
  EXPECT_FALSE(list->Visible());
  EXPECT_FALSE(pictures->Visible());
  EXPECT_FALSE(read->Enabled());
  EXPECT_EQ(setting(u"hv_syst_master_book_data_or_image"), 0);
  w->vgs_view_book = u"I";
  w->Update_Data_Image(u"book", true);
  // The 650 by 450 bounds divide into 5 by 3 cells of 130 by 150. The selected colour has the
  // value of the theme's vgc_dark.
  EXPECT_EQ(pictures->ColCount(), 5);
  EXPECT_EQ(pictures->RowCount(), 3);
  EXPECT_EQ(pictures->SelectedColor(), 0x646464);
  EXPECT_TRUE(pictures->Visible());
  EXPECT_EQ(setting(u"hv_syst_master_book_data_or_image"), 1);
  // The pictures module writes no setting; another view changes nothing.
  w->vgs_view_book = u"D";
  // The book mode is back to the list, so if either call touched the books it would write 0 and
  // hide the pictures. Both staying as they were shows that neither did.
  w->Update_Data_Image(u"imag", true);
  w->Update_Data_Image(u"xyz", true);
  EXPECT_EQ(setting(u"hv_syst_master_book_data_or_image"), 1);
  EXPECT_TRUE(pictures->Visible());
}

TEST_F(ViewsTest, TheSizersFitThePagePanelToItsFrame) {
  auto* frame = vcl::Make<TPanel>(u"asp_book_data", w->pn_apps_overview, {.Bounds = {0, 0, 700, 400}});
  auto* page = vcl::Make<TPanel>(u"pn_book_data", frame, {.Bounds = {5, 5, 10, 10}});
  auto* grid = vcl::Make<TPanel>(u"gr_book_data", page, {.Bounds = {0, 0, 10, 10}, .Visible = false});
  // The page starts 4 below the frame's top and fills the rest: 400 - 4 = 396 high and the full
  // 700 wide. The hidden grid is widened to match.
  w->RunSlot(u"show_pn_book_data");
  EXPECT_EQ(page->BoundsRect(), platform::Bounds(0, 4, 700, 396));
  EXPECT_EQ(grid->Width(), 700);
  // A visible grid keeps its own size, so the width of 50 set here survives the second run.
  grid->SetVisible(true);
  grid->SetBounds(0, 0, 50, 50);
  w->RunSlot(u"show_pn_book_data");
  EXPECT_EQ(grid->Width(), 50);
  // The plan page is the exception without the gap of 4: it covers its whole frame.
  auto* planFrame = vcl::Make<TPanel>(u"asp_plan_data", w->pn_apps_overview, {.Bounds = {0, 0, 700, 400}});
  auto* plan = vcl::Make<TPanel>(u"pn_plan_data", planFrame);
  w->RunSlot(u"show_pn_plan_data");
  EXPECT_EQ(plan->BoundsRect(), platform::Bounds(0, 0, 700, 400));
}

TEST_F(ViewsTest, TheNavigationButtonsMoveTheirListsDataSet) {
  struct List {
    const char16_t *Key, *Grid, *ViewForm;
  };
  // Each key completes the slot names of its four buttons, and the grid's name leads to the data
  // set to move. An empty view form means that no form has buttons to recompute.
  const List lists[] = {{u"book", u"gr_book_data", u"fm1190"}, {u"book_label", u"gr_book_label", u"fm1190"},
                        {u"comp", u"gr_comp_data", u"fm1890"}, {u"peop", u"gr_peop_data", u"fm1290"},
                        {u"anni", u"gr_peop_anni", u"fm1290"}, {u"docs", u"gr_docs_data", u"fm1390"},
                        {u"todo", u"gr_todo_data", u"fm1490"}, {u"medc", u"gr_medc_data", u"fm1799"},
                        {u"over", u"gr_over_data_123", u""},   {u"bank_acts", u"gr_bank_acts", u""},
                        {u"bank_1acc", u"gr_bank_1acc", u""},  {u"bank_maint", u"gr_bank_maint", u""}};
  std::vector<std::u16string> recomputed;
  for (const char16_t* form : {u"fm1190", u"fm1890", u"fm1290", u"fm1390", u"fm1490", u"fm1799"})
    w->Slot(std::u16string(form) + u".NavigateButtons") = [&recomputed, form](platform::TObject*) {
      recomputed.push_back(form);
    };
  for (const List& l : lists) {
    SCOPED_TRACE(platform::Utf16ToUtf8(l.Key));
    auto rows = Rows(5);
    vcl::TDBGrid* g = Grid(l.Grid, 1, 0, rows.get(), 0);
    const std::u16string key(l.Key);
    auto id = [&] { return rows->FieldByName(u"ID")->AsInteger(); };
    recomputed.clear();
    // From row 1 of 5 the cursor goes to 5, 4, 1 and 2, so each button has a move that none of the
    // others could make. Each click recomputes the view form once, four times in all.
    w->RunSlot(u"bt_nav_rightmax_" + key + u"Click");
    EXPECT_EQ(id(), 5);
    w->RunSlot(u"bt_nav_leftone_" + key + u"Click");
    EXPECT_EQ(id(), 4);
    w->RunSlot(u"bt_nav_leftmax_" + key + u"Click");
    EXPECT_EQ(id(), 1);
    w->RunSlot(u"bt_nav_rightone_" + key + u"Click");
    EXPECT_EQ(id(), 2);
    EXPECT_EQ(recomputed.size(), *l.ViewForm ? 4u : 0u);
    // A closed list: nothing.
    rows->Close();
    w->RunSlot(u"bt_nav_rightone_" + key + u"Click");
    EXPECT_FALSE(rows->Active());
    delete g;
  }
  // The pictures: the albums unless the navigator is bound to the pictures.
  auto albums = Rows(3);
  auto pictures = Rows(3);
  platform::TDataSource albumSource(nullptr), pictureSource(nullptr);
  albumSource.SetDataSet(albums.get());
  pictureSource.SetName(u"ds_imag_data_recs");
  pictureSource.SetDataSet(pictures.get());
  vcl::Make<vcl::TDBCtrlGrid>(u"dg_imag_group", w->pn_apps_overview, {.DataSource = &albumSource});
  auto* nav = vcl::Make<vcl::TDBNavigator>(u"nv_imag_data", w->pn_apps_overview);
  // The navigator has no data source yet, so the click moves the albums to 3 and leaves the
  // pictures on 1. Once bound, the same click moves the pictures.
  w->RunSlot(u"bt_nav_rightmax_imagClick");
  EXPECT_EQ(albums->FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_EQ(pictures->FieldByName(u"ID")->AsInteger(), 1);
  nav->SetDataSource(&pictureSource);
  w->RunSlot(u"bt_nav_rightmax_imagClick");
  EXPECT_EQ(pictures->FieldByName(u"ID")->AsInteger(), 3);
  nav->SetDataSource(nullptr);
}

// The user database made by dvfixture (200 records of each kind), once
// for the suite.
class ListQueryTest : public testing::DvfixtureSuite<ViewsTest> {
 protected:
  // The current row's record number and fields joined by "|".
  static std::u16string Row(dve::TDVEQuery& q) {
    // The record number is part of the text, as in 20# followed by the fields, so comparing two
    // rows also compares their numbering.
    std::u16string row = platform::IntToStr(q.RecNo()) + u"#";
    for (int32_t i = 0; i < q.FieldCount(); ++i) row += q.Fields(i)->AsString() + u"|";
    return row;
  }
  // Every row in the query's order, numbered from 1.
  static std::vector<std::u16string> Listed(dve::TDVEQuery& q) {
    std::vector<std::u16string> rows;
    // Walks forward from the first row and checks that each record number equals the rows read so
    // far. The cursor is left at the end, so callers must position it again.
    for (q.First(); !q.Eof(); q.Next()) {
      rows.push_back(Row(q));
      EXPECT_EQ(q.RecNo(), static_cast<int32_t>(rows.size()));
    }
    return rows;
  }
};

// Runs each statement twice, opened plainly as a temporary copy and through OpenListQuery, and
// takes the copy as the expected result. A statement that allows no live cursor must still open,
// as a copy.
TEST_F(ListQueryTest, TheLiveListShowsTheCopysRowsOrderNumbersAndBookmarks) {
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(FFolder->File("Dovra.adb"), true);
  struct Case {
    const char16_t* Sql;
    bool Live;  // the statement allows a live cursor
  };
  const Case cases[] = {
      {u"select * from hv_book_hist where hv_book_hist_disc = 'book'", true},
      {u"select * from hv_book_hist", true},
      // A projection in an order an index serves.
      {u"select hv_book_hist_id, hv_book_hist_title from hv_book_hist where hv_book_hist_disc = 'film' "
       u"order by hv_book_hist_title",
       true},
      // A join still gets its copy.
      {u"select h.hv_book_hist_id, a.hv_book_author_desc from hv_book_hist h join hv_book_author a "
       u"on a.hv_book_author_id = h.hv_book_hist_author_id where h.hv_book_hist_disc = 'book'",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.Sql));
    dve::TDVEQuery copy(nullptr), live(nullptr);
    for (dve::TDVEQuery* q : {&copy, &live}) {
      q->SetDatabaseName("DBBrevane");
      q->SetSQLText(c.Sql);
    }
    copy.Open();
    OpenListQuery(live);
    ASSERT_TRUE(live.Active());
    EXPECT_EQ(!live.Handle()->IsTemporaryTable(), c.Live);
    EXPECT_TRUE(copy.Handle()->IsTemporaryTable());
    const std::vector<std::u16string> rows = Listed(copy);
    // More than 20 rows are needed: record 20 is rows[19], and it must not be the last row, or
    // moving to the end below would not leave it.
    ASSERT_GT(rows.size(), 20u);
    EXPECT_EQ(live.RecordCount(), copy.RecordCount());
    EXPECT_EQ(Listed(live), rows);

    // Record numbers and bookmarks lead back to the same row, also after
    // the reload of the column fitting.
    live.SetRecNo(20);
    EXPECT_EQ(Row(live), rows[19]);
    platform::TBookmark mark = live.GetBookmark();
    // Moves away first, so that only the bookmark can bring the cursor back to record 20.
    live.Last();
    ASSERT_TRUE(live.BookmarkValid(mark));
    live.GotoBookmark(mark);
    EXPECT_EQ(Row(live), rows[19]);
    live.FreeBookmark(mark);
    source = std::make_unique<platform::TDataSource>(nullptr);
    source->SetDataSet(&live);
    std::vector<vcl::TColumnProps> columns;
    for (int32_t i = 0; i < 2; ++i) columns.push_back({.FieldName = live.Fields(i)->FieldName(), .Width = 64});
    auto* grid = vcl::Make<vcl::TDBGrid>(u"gr_book_data", w->pn_apps_overview,
                                         {.Bounds = {0, 0, 500, 300}, .DataSource = source.get(), .Columns = columns});
    w->ChangeColumnWidths(grid, false);
    EXPECT_EQ(Row(live), rows[19]);
    // The grid goes before its data source, and the source before the query. The source belongs to
    // the fixture and would otherwise outlive the query of this round and point to it.
    delete grid;
    source.reset();

    // Read-only as the copy: nothing reaches the table through the list.
    EXPECT_FALSE(live.CanModify());
    EXPECT_THROW(live.Edit(), platform::Exception);
    EXPECT_THROW(live.Delete(), platform::Exception);
    EXPECT_EQ(live.RecordCount(), copy.RecordCount());
    // Also when opened again without the helper.
    live.Close();
    // A plain Open must give the same kind of cursor, still read-only, so code that closes and
    // reopens a list need not go through the helper again.
    live.Open();
    EXPECT_FALSE(live.CanModify());
    EXPECT_EQ(!live.Handle()->IsTemporaryTable(), c.Live);
  }
}

}  // namespace
}  // namespace dovra
