// The advanced string grid: cell buttons and their clicks, columns sized
// to their texts, cell pictures, the fixed cells' font and the selection
// colour.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/pack/AdvancedGrid.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::pack {
namespace {

// A form with one grid whose button clicks are recorded in order. The click handler captures this,
// so the object has to stay where it was built.
struct GridForm {
  GridForm() : form(nullptr, u"fm_pack") {
    form.SetBounds(0, 0, 500, 300);
    grid = Make<TAdvancedStringGrid>(
        u"sg_over_total", &form,
        {.Bounds = {0, 0, 480, 260},
         .ColCount = 6,
         .RowCount = 4,
         .DefaultRowHeight = 18,
         .FixedFont = {.Color = 0x606060, .Style = fsBold},
         .SelectionColor = clRed,
         .OnButtonClick = [this](TObject*, int32_t col, int32_t row) { clicks.emplace_back(col, row); }});
    form.AfterConstruction();
  }
  // Declared before the form, so it is set up first and taken down last.
  vcl::testing::FormSeams seams;
  TForm form;
  TAdvancedStringGrid* grid = nullptr;
  std::vector<std::pair<int32_t, int32_t>> clicks;
};

// The inner rectangle must also have an area; otherwise the all-0 rectangle of a cell without a
// button could pass.
bool Within(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom && inner.Width() > 0 && inner.Height() > 0;
}

// 7.130: one button per row in column 3, 18 high, left in its cell and
// centred down it.
TEST(AdvancedGrid, ACellButtonLiesInItsCellAndItsClickNamesTheCell) {
  GridForm f;
  f.grid->SetColWidths(3, 80);
  f.grid->AddButton(3, 1, 60, 18, u"Open", taLeftJustify, vtaCenter);
  const TRect cell = f.grid->CellRect(3, 1);
  const TRect button = f.grid->ButtonRect(3, 1);
  EXPECT_TRUE(Within(button, cell));
  EXPECT_EQ(button.Left, cell.Left);
  EXPECT_EQ(button.Width(), 60);
  // The button asks for 18 pixels but may not be higher than its cell, so the expected height is
  // the smaller of the two.
  EXPECT_EQ(button.Height(), std::min(18, cell.Height()));
  EXPECT_EQ(f.grid->ButtonRect(3, 2), TRect{});

  f.form.Show();
  ProcessMessages();
  // The row is noted before the click, so the later check does not depend on which cell is
  // selected at the start.
  const int32_t row = f.grid->Row();
  Testing::UserClick(f.grid->ClientWidget(), button.Left + 5, button.Top + 5);
  EXPECT_EQ(f.clicks, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}}));
  EXPECT_EQ(f.grid->Row(), row);  // a button selects nothing
  // Pressed on the button, released beside it: no click.
  test::Press(*f.grid, button.Left + 5, button.Top + 5);
  test::Release(*f.grid, button.Right + 10, button.Top + 5);
  EXPECT_EQ(f.clicks.size(), 1u);
  // Beside the button the click selects the cell.
  Testing::UserClick(f.grid->ClientWidget(), button.Right + 5, button.Top + 5);
  EXPECT_EQ(f.grid->Col(), 3);
  EXPECT_EQ(f.clicks.size(), 1u);
  const QImage image = test::GrabImage(f.form, u"grid-button");
  // ButtonRect is in the coordinates of the grid's client area, while the image shows the whole
  // form. The grid sits at 0, 0 of the form, so the border width is the only difference between
  // them.
  const int32_t frame = f.grid->BorderWidth();
  EXPECT_TRUE(test::AnyPixelNear(
      image, Rect(button.Left + frame, button.Top + frame, button.Right + frame, button.Bottom + frame),
      QColor(0xE1, 0xE1, 0xE1), 0));
  // Clearing the extras must take the button away as well.
  f.grid->ClearCellExtras();
  EXPECT_FALSE(f.grid->HasButton(3, 1));
}

TEST(AdvancedGrid, AutoSizedColumnsAreTheirWidestTextPlusThePadding) {
  GridForm f;
  const std::u16string texts[4][3] = {{u"No", u"Module", u"Action"},
                                      {u"1", u"Books and more", u"x"},
                                      {u"22", u"Discs", u"A rather long description"},
                                      {u"333", u"", u"y"}};
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 3; ++c) f.grid->SetCells(c, r, texts[r][c]);
  }
  // Works out the expected width apart from the grid: column 0 and row 0 are fixed cells and are
  // measured in the bold FixedFont, the others in the grid's font. Measuring everything in one
  // font would give wrong widths where a heading is the widest text.
  auto widest = [&](int32_t col) {
    TCanvas measure;
    int32_t w = 0;
    for (int32_t r = 0; r < 4; ++r) {
      measure.Font.Assign(col == 0 || r == 0 ? f.grid->FixedFont() : f.grid->Font());
      w = std::max(w, measure.TextWidth(texts[r][col]));
    }
    return w;
  };
  // With true the fixed column is sized too; the 15 pixels are added to each column's widest text.
  f.grid->AutoSizeColumns(true, 15);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(f.grid->ColWidths(c), widest(c) + 15) << c;
  // Texts were set in columns 0 to 2 only, so column 4 has nothing to measure.
  EXPECT_EQ(f.grid->ColWidths(4), 15);  // an empty column is the padding
  // sg_over_namelength: the fixed columns kept, nothing added.
  f.grid->SetColWidths(0, 50);
  f.grid->AutoSizeColumns(false, 0);
  // The width set by hand has to survive, while column 1 is sized again, now without padding.
  EXPECT_EQ(f.grid->ColWidths(0), 50);
  EXPECT_EQ(f.grid->ColWidths(1), widest(1));
}

// 20.112: 8 x 8 cells of 40 px, a 32-px icon in each used one; the
// selection in the theme colour.
TEST(AdvancedGrid, CellPicturesAreCentredAndTheSelectionHasItsColour) {
  // Checks both the reported rectangles and the painted pixels. The grid has no border, so its
  // cell rectangles can be used in the form's image as they are.
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 400, 400);
  auto* icons = Make<TAdvancedStringGrid>(u"sg_socigrid", &form,
                                          {.Bounds = {0, 0, 330, 330},
                                           .ColCount = 8,
                                           .RowCount = 8,
                                           .FixedCols = 0,
                                           .FixedRows = 0,
                                           .DefaultColWidth = 40,
                                           .DefaultRowHeight = 40,
                                           .BorderStyle = bsNone,
                                           .ScrollBars = ssNone,
                                           .SelectionColor = 0x2222B2});
  form.AfterConstruction();
  TSmoothPicture icon;
  // StartDrawing gives the icon a transparent 32 x 32 surface, and the fill covers all of it, so
  // any point of the icon shows lime. The same icon then goes into two cells.
  TCanvas& c = icon.StartDrawing(32, 32);
  c.Brush.Color = clLime;
  c.FillRect(Rect(0, 0, 32, 32));
  icons->SetCellPicture(1, 0, icon);
  icons->SetCellPicture(2, 3, icon);
  const TRect cell = icons->CellRect(2, 3);
  EXPECT_EQ(cell.Width(), 40);
  // A 32-pixel icon in a 40-pixel cell leaves (40 - 32) / 2 = 4 pixels on each side.
  EXPECT_EQ(icons->CellPictureRect(2, 3), Bounds(cell.Left + 4, cell.Top + 4, 32, 32));
  EXPECT_EQ(icons->CellPictureRect(3, 3), TRect{});
  // Cell 0, 0 has no picture, so its centre shows the selection colour itself.
  icons->SelectCell(0, 0);
  const QImage image = test::GrabImage(form, u"grid-pictures");
  EXPECT_TRUE(test::Near(image.pixelColor(cell.Left + 20, cell.Top + 20), test::Rgb(clLime), 0));
  // One pixel in from the corner lies within the 4-pixel margin, where the grid's own colour must
  // remain.
  EXPECT_TRUE(test::Near(image.pixelColor(cell.Left + 1, cell.Top + 1), test::Rgb(icons->Color()), 0));
  const TRect selected = icons->CellRect(0, 0);
  // A TColor has red in its lowest byte, so 0x2222B2 is red B2, green 22 and blue 22 as a QColor.
  EXPECT_TRUE(test::Near(image.pixelColor(selected.Left + 20, selected.Top + 20), QColor(0xB2, 0x22, 0x22), 0));
}

}  // namespace
}  // namespace platform::pack
