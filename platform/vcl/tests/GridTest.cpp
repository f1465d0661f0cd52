#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

// A grid as the lists use it: a hidden header row of 0 px, a narrow fixed
// column and rows of 20 px.
struct ListGrid {
  ListGrid() : form(nullptr, u"fm2200") {
    form.SetBounds(0, 0, 400, 300);
    grid = Make<TStringGrid>(u"gr_list", &form);
    grid->SetBounds(0, 0, 300, 100);
    grid->SetColCount(3);
    grid->SetRowCount(10);
    grid->SetDefaultRowHeight(20);
    grid->SetRowHeights(0, 0);
    grid->SetColWidths(0, 10);
    grid->SetColWidths(1, 100);
    form.AfterConstruction();
  }
  TForm form;
  TStringGrid* grid = nullptr;
};

TEST(StringGrid, CellRectsFollowWidthsHeightsAndScrolling) {
  ListGrid g;
  TStringGrid& grid = *g.grid;
  EXPECT_EQ(grid.CellRect(0, 0), Bounds(0, 0, 10, 0));
  EXPECT_EQ(grid.CellRect(1, 1), Bounds(11, 1, 100, 20));
  EXPECT_EQ(grid.CellRect(2, 2), Bounds(112, 22, 64, 20));
  EXPECT_EQ(grid.CellRect(2, 9), TRect{});  // below the client area

  grid.SetTopRow(5);
  EXPECT_EQ(grid.CellRect(1, 5), Bounds(11, 1, 100, 20));
  EXPECT_EQ(grid.CellRect(1, 2), TRect{});              // scrolled away
  EXPECT_EQ(grid.CellRect(0, 0), Bounds(0, 0, 10, 0));  // fixed rows stay

  const struct {
    int x, y, col, row;
    bool inside;
  } points[] = {{0, 1, 0, 5, true},     {10, 1, -1, 5, false}, {11, 20, 1, 5, true},
                {11, 21, 1, -1, false}, {150, 30, 2, 6, true}, {299, 99, -1, 9, false}};
  for (const auto& p : points) {
    int32_t col = 0;
    int32_t row = 0;
    EXPECT_EQ(grid.MouseToCell(p.x, p.y, col, row), p.inside) << p.x << "," << p.y;
    EXPECT_EQ(col, p.col) << p.x << "," << p.y;
    EXPECT_EQ(row, p.row) << p.x << "," << p.y;
  }
}

TEST(StringGrid, CellsOutsideTheGridReadEmptyAndAShrinkKeepsTheRest) {
  ListGrid g;
  g.grid->SetCells(2, 9, u"last");
  g.grid->SetCells(3, 0, u"ignored");
  EXPECT_EQ(g.grid->Cells(2, 9), u"last");
  EXPECT_EQ(g.grid->Cells(3, 0), u"");
  EXPECT_EQ(g.grid->Cells(-1, 0), u"");
  g.grid->SetRowCount(3);
  EXPECT_EQ(g.grid->Cells(2, 9), u"");
  g.grid->SetRowCount(10);
  EXPECT_EQ(g.grid->Cells(2, 9), u"");  // rows come back empty
}

TEST(StringGrid, AClickSelectsUnlessVetoedAndPaintingDrawsTheVisibleCells) {
  Testing::RecordingDialogs dialogs;
  ListGrid g;
  TStringGrid& grid = *g.grid;
  std::vector<std::pair<int, int>> drawn;
  grid.OnDrawCell = [&](TObject*, int32_t c, int32_t r, TRect, TGridDrawState) { drawn.emplace_back(c, r); };
  bool allow = false;
  grid.OnSelectCell = [&](TObject*, int32_t, int32_t row, bool& can) { can = allow || row != 3; };
  int clicks = 0;
  grid.OnClick = [&](TObject*) { ++clicks; };
  g.form.Show();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(grid.Widget())->viewport();
  auto click = [&](int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
  };
  click(50, 50);  // row 3: vetoed
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(clicks, 0);
  allow = true;
  click(150, 50);
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(clicks, 1);

  drawn.clear();          // the first show painted already
  grid.Widget()->grab();  // paints offscreen as on the screen
  // Rows 0 (0 px) and 1..5 start inside the 100 px; row 0 draws nothing.
  EXPECT_EQ(drawn.size(), 15u);
  EXPECT_EQ(drawn.front(), std::make_pair(0, 1));
  EXPECT_TRUE(dialogs.exceptions.empty());
}

// What the pointer's feedback relies on: a cell drawn between paints stays
// on the picture and on the screen until the cells are drawn anew, and
// Repaint draws them at once, also before the grid has a widget.
TEST(StringGrid, ACellDrawnBetweenPaintsStaysUntilTheCellsAreDrawnAnew) {
  ListGrid g;
  TStringGrid& grid = *g.grid;
  TColor fill = 0x868686;
  int drawn = 0;
  grid.OnDrawCell = [&](TObject*, int32_t, int32_t, TRect rect, TGridDrawState) {
    ++drawn;
    grid.Canvas().Brush.Color = fill;
    grid.Canvas().FillRect(rect);
  };
  auto at = [&](int x, int y) { return grid.Image().pixel(x, y) & 0xFFFFFF; };
  grid.Repaint();  // no widget yet
  EXPECT_EQ(drawn, 15);
  EXPECT_EQ(at(50, 30), 0x868686u);

  g.form.Show();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(grid.Widget())->viewport();
  viewport->grab();
  const TRect cell = grid.CellRect(1, 2);
  grid.Canvas().Brush.Color = 0x2222B2;  // #B22222
  grid.Canvas().FillRect(cell);
  drawn = 0;
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(grid.Widget(), &enter);
  QApplication::sendEvent(grid.Widget(), &leave);
  const QImage shown = viewport->grab().toImage();
  EXPECT_EQ(drawn, 0);  // an expose shows the picture as it stands
  EXPECT_EQ(shown.pixel(cell.Left + 3, cell.Top + 3) & 0xFFFFFF, 0xB22222u);
  EXPECT_EQ(at(cell.Left + 3, cell.Top + 3), 0xB22222u);

  fill = 0x727272;
  grid.Invalidate();
  viewport->grab();
  EXPECT_EQ(drawn, 15);
  EXPECT_EQ(at(cell.Left + 3, cell.Top + 3), 0x727272u);
  grid.SetBounds(0, 0, 200, 60);  // a new size: a new picture, drawn whole
  grid.Repaint();
  EXPECT_EQ(grid.Image().width(), 200 - 2 * grid.BorderWidth());
  EXPECT_EQ(at(5, 30), 0x727272u);
}

// The cells draw through one painter over the picture; each call still
// starts from a state of its own (a clipped text does not clip the next
// call), and a grid resized while its cells draw gets a picture of its new
// size, drawn whole at the next paint.
TEST(StringGrid, EachDrawingCallStartsAfreshAndAResizeWhileDrawingGivesANewPicture) {
  ListGrid g;
  TStringGrid& grid = *g.grid;
  bool resize = false;
  int drawn = 0;
  grid.OnDrawCell = [&](TObject*, int32_t, int32_t, TRect rect, TGridDrawState) {
    ++drawn;
    TCanvas& c = grid.Canvas();
    c.Brush.Color = 0x727272;
    c.TextRect(Rect(rect.Left, rect.Top, rect.Left + 4, rect.Top + 4), rect.Left, rect.Top, u"x");
    c.Brush.Color = 0x2222B2;
    c.FillRect(rect);
    if (resize) {
      resize = false;
      grid.SetBounds(0, 0, 220, 70);
    }
  };
  auto at = [&](int x, int y) { return grid.Image().pixel(x, y) & 0xFFFFFF; };
  grid.Repaint();
  const TRect cell = grid.CellRect(1, 2);
  EXPECT_EQ(at(cell.Left + 1, cell.Top + 1), 0xB22222u);
  EXPECT_EQ(at(cell.Right - 2, cell.Bottom - 2), 0xB22222u);

  resize = true;
  drawn = 0;
  grid.Repaint();
  EXPECT_EQ(drawn, 15);  // the old size's cells, to the end
  EXPECT_EQ(grid.Image().width(), 220 - 2 * grid.BorderWidth());
  drawn = 0;
  grid.Repaint();
  EXPECT_EQ(drawn, 12);  // three rows and a part of the fourth
  EXPECT_EQ(at(cell.Left + 1, cell.Top + 1), 0xB22222u);
}

}  // namespace
}  // namespace platform::vcl
