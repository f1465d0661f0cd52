// The bank grid's texts fitted into the shown rows, the list grids' repaint
// nudge with their picture grids, and the panel table of a picture grid.
#include <gtest/gtest.h>

#include "app/shell/GridFitting.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/RowsDataSet.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
using vcl::Make;

// Measures on a canvas of its own. The given style replaces the one in the font, so a bold total
// is measured in bold although the font passed in is plain.
int32_t WidthOf(const std::u16string& text, const vcl::TFont& font, vcl::TFontStyles style) {
  vcl::TCanvas canvas;
  canvas.Font.Assign(font);
  canvas.Font.SetStyle(style);
  return canvas.TextWidth(text);
}

// One shown row with the two text fields.
struct Rows {
  dovra_test::TRowsDataSet data{nullptr,
                                {{u"hv_bank_1acc_show_partycatg", platform::ftWideString, 200},
                                 {u"hv_bank_1acc_show_party", platform::ftWideString, 100}}};
  // Both fields start as "stored", which no case writes, so a later reading tells at once whether
  // the routine touched the field.
  Rows() {
    data.AddRow({platform::Variant(u"stored"), platform::Variant(u"stored")});
    data.Open();
  }
  std::u16string Field(std::u16string_view name) { return data.FieldByName(name)->AsString(); }
};

// Row texts and totals follow different rules. A row is written only when it has to be cut, while
// a total is always written, and a very long one is first brought down to 90 characters.
TEST(CheckAndModifyWidth, RowsAndTotals) {
  const vcl::TFont font;
  const std::u16string text = u"Grocer Smith | Food and household";
  const int32_t full = WidthOf(text, font, 0);
  {
    SCOPED_TRACE("a fitting row text leaves the row");
    Rows r;
    // The text needs its own width plus a margin of 20, so full + 20 is the narrowest column that
    // still takes it whole.
    CheckAndModifyWidth(u"bank_1acc", text, 0, font, full + 20, r.data, u"hv_bank_1acc_show_partycatg");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_partycatg"), u"stored");
  }
  {
    SCOPED_TRACE("a row text too wide is cut");
    Rows r;
    // One pixel less than in the case before, so exactly one character must go. The added dots are
    // not counted against the width, otherwise more would be lost.
    CheckAndModifyWidth(u"bank_1acc", text, 0, font, full + 19, r.data, u"hv_bank_1acc_show_partycatg");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_partycatg"), text.substr(0, text.size() - 1) + u" ...");
    // The write has to be posted; the data set must not be left in its edit state for the caller.
    EXPECT_EQ(r.data.State(), platform::dsBrowse);
  }
  {
    SCOPED_TRACE("a fitting total is still written");
    Rows r;
    // The width 400 leaves ample room, so the write comes from the name ending in _total and not
    // from a cut.
    CheckAndModifyWidth(u"bank_1acc_total", u"Total", vcl::fsBold, font, 400, r.data, u"hv_bank_1acc_show_party");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_party"), u"Total");
  }
  {
    SCOPED_TRACE("a long total cut to 90 characters");
    Rows r;
    const std::u16string narrow(200, u'i');
    // The column takes 120 of these letters with 100 pixels to spare, so the 90 that remain fit
    // easily and the result shows the cut by count alone.
    const int32_t width120 = WidthOf(narrow.substr(0, 120), font, vcl::fsBold);
    CheckAndModifyWidth(u"bank_1acc_total", narrow, vcl::fsBold, font, width120 + 100, r.data,
                        u"hv_bank_1acc_show_party");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_party"), narrow.substr(0, 90) + u" ...");
  }
  {
    SCOPED_TRACE("the cut to 90 keeps a surrogate pair whole");
    Rows r;
    std::u16string text2(89, u'i');
    text2 += u"\U0001F600";  // units 89 and 90
    text2 += std::u16string(100, u'i');
    // Cutting at 90 units would keep the first half of the pair, at index 89, and lose the second.
    // The cut therefore goes one unit further back and leaves the 89 letters.
    CheckAndModifyWidth(u"bank_1acc_total", text2, 0, font, WidthOf(text2.substr(0, 120), font, 0) + 100, r.data,
                        u"hv_bank_1acc_show_party");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_party"), std::u16string(89, u'i') + u" ...");
  }
  {
    SCOPED_TRACE("a column narrower than its margin");
    Rows r;
    // With 10 pixels against a margin of 20 not even an empty text fits. The cutting has to stop
    // at nothing left and still write the dots.
    CheckAndModifyWidth(u"bank_1acc", text, 0, font, 10, r.data, u"hv_bank_1acc_show_partycatg");
    EXPECT_EQ(r.Field(u"hv_bank_1acc_show_partycatg"), u" ...");
  }
}

// The list is made wider or narrower and put back, which gives two resizes and the old width. Its
// picture grid gets the same nudge, but only when its data holds exactly one record.
TEST(MoveGridWidthAndBack, NudgesThePictureGridOfOneRecord) {
  for (const auto& [records, nudged] : {std::pair{1, true}, std::pair{2, false}}) {
    SCOPED_TRACE(records);
    TMainWindowServices main(nullptr);
    dovra_test::TRowsDataSet data(nullptr, {{u"ID", platform::ftInteger}});
    for (int i = 0; i < records; ++i) data.AddRow({platform::Variant(i)});
    data.Open();
    platform::TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto* list = Make<vcl::TStringGrid>(u"gr_book_data", &main, {.Bounds = {0, 0, 300, 200}});
    // Belongs to the list through its name: gr_book_data goes with dg_book_image. The next grid,
    // gr_docs_data, has no such partner here.
    auto* pictures =
        Make<vcl::TDBCtrlGrid>(u"dg_book_image", &main, {.Bounds = {0, 0, 300, 200}, .DataSource = &source});
    auto* other = Make<vcl::TStringGrid>(u"gr_docs_data", &main, {.Bounds = {0, 0, 300, 200}});
    // Starts without scroll bars so that the vertical one found afterwards is known to come from
    // the call.
    list->SetScrollBars(vcl::ssNone);
    int listResizes = 0, pictureResizes = 0;
    // Set after the grids are made, so that sizes given at creation are not counted.
    list->OnResize = [&](platform::TObject*) { ++listResizes; };
    pictures->OnResize = [&](platform::TObject*) { ++pictureResizes; };
    Move_Grid_Width_And_Back(main, *list);
    EXPECT_EQ(listResizes, 2);
    EXPECT_EQ(list->Width(), 300);
    EXPECT_EQ(list->ScrollBars(), vcl::ssVertical);
    EXPECT_EQ(pictureResizes, nudged ? 2 : 0);
    EXPECT_EQ(pictures->Width(), 300);
    // Cleared for the second call. In the one record round this shows that the name decides too,
    // since the picture grid would otherwise be nudged again.
    pictureResizes = 0;
    Move_Grid_Width_And_Back(main, *other);
    EXPECT_EQ(pictureResizes, 0) << "other grids touch no picture grid";
  }
}

// The table has one row for the grid's kind and then one rectangle per panel, in the main window's
// coordinates.
TEST(ControlGridsCheck, PanelsInTheMainWindow) {
  TMainWindowServices main(nullptr);
  main.SetBounds(50, 40, 1190, 670);
  auto* host = Make<vcl::TPanel>(u"pn_book", &main, {.Bounds = {4, 60, 800, 500}});
  // Three columns and two rows divide 600 x 300 into panels of 200 x 150. With the host's offset
  // the grid begins at 4 + 6 = 10 and 60 + 40 = 100; the window's own 50, 40 on the screen does
  // not enter.
  auto* grid =
      Make<vcl::TDBCtrlGrid>(u"dg_book_image", host, {.Bounds = {6, 40, 600, 300}, .ColCount = 3, .RowCount = 2});
  ControlGrids_Check(main, *grid);
  ASSERT_EQ(main.vga_panel_rects.size(), 7u);
  EXPECT_EQ(main.vga_panel_rects[0], (std::array<int32_t, 4>{1, 0, 0, 0})) << "the books' pictures, then zeros";
  // Panels are counted along the rows, so the fourth is the first of the second row: left 10, top
  // 100 + 150 = 250, with right and bottom edges, not sizes, in the last two places.
  EXPECT_EQ(main.vga_panel_rects[4], (std::array<int32_t, 4>{10, 250, 210, 400}));
  // The third panel ends the first row: 10 + 2 * 200 = 410 up to 610.
  EXPECT_EQ(main.vga_panel_rects[3], (std::array<int32_t, 4>{410, 100, 610, 250}));
  // A mark in a place the routine fills with zero; if the table were built again, the 5 would be
  // gone.
  main.vga_panel_rects[0][1] = 5;
  main.vgb_page_changing = true;
  // Two columns by two rows would give 5 entries, so a size that stays 7 proves the call did
  // nothing.
  grid->SetColCount(2);
  ControlGrids_Check(main, *grid);
  EXPECT_EQ(main.vga_panel_rects.size(), 7u) << "nothing while the start screen slides";
  EXPECT_EQ(main.vga_panel_rects[0][1], 5);
}

// The grid's name chooses the kind. The book mode matters just for dg_book_image and the other
// mode just for dg_comp_image; an unlisted name or mode gives 0.
TEST(ControlGridsCheck, RowZeroNamesTheGridsKind) {
  struct Case {
    const char16_t* grid;
    const char16_t* bookMode;
    const char16_t* compMode;
    int32_t kind;
  };
  const Case cases[] = {
      {u"dg_book_image", u"book", u"comp", 1},  {u"dg_book_image", u"disc", u"comp", 2},
      {u"dg_book_image", u"film", u"comp", 3},  {u"dg_comp_image", u"book", u"comp", 4},
      {u"dg_comp_image", u"book", u"wine", 5},  {u"dg_comp_image", u"book", u"post", 6},
      {u"dg_comp_image", u"book", u"free", 0},  {u"dg_peop_image", u"book", u"comp", 7},
      {u"dg_imag_group", u"book", u"comp", 8},  {u"dg_imag_image", u"book", u"comp", 9},
      {u"gr_plan_DPage", u"book", u"comp", 10}, {u"dg_other", u"book", u"comp", 0},
  };
  for (const Case& c : cases) {
    TMainWindowServices main(nullptr);
    main.SetBounds(0, 0, 1190, 670);
    main.vgs_bookmode = c.bookMode;
    main.vgs_compmode = c.compMode;
    // Nine panels in one column, so the table must have 9 + 1 rows.
    auto* grid = Make<vcl::TDBCtrlGrid>(c.grid, &main, {.Bounds = {0, 0, 300, 200}, .ColCount = 1, .RowCount = 9});
    ControlGrids_Check(main, *grid);
    ASSERT_EQ(main.vga_panel_rects.size(), 10u);
    EXPECT_EQ(main.vga_panel_rects[0][0], c.kind)
        << platform::Utf16ToUtf8(c.grid) << " " << platform::Utf16ToUtf8(c.compMode);
    EXPECT_EQ(main.vga_panel_rects[0][1], 0);
  }
}

}  // namespace
}  // namespace dovra
