// The calendar grid's pointer feedback on the fixture's rows: the hover
// and the press repaint only the cells concerned, drawn at once on the
// grid's picture under the state word; a drag keeps the pressed cell; the
// day page tracks the panel under the pointer.
#include <gmock/gmock.h>

#include <QImage>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/vcl/Forms.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

struct Painted {
  int32_t Col, Row;
  std::u16string Word;
  bool Direct;
  friend bool operator==(const Painted&, const Painted&) = default;
};

struct PointerFixture : PlanPanelFixture {
  PointerFixture() {
    panel->ShowDate(EncodeDate(2026, 3, 5), 1);  // the month, 5 March selected at (4, 2)
    panel->OnCellPainted = [this](int32_t c, int32_t r, const std::u16string& w, bool direct) {
      painted.push_back({c, r, w, direct});
    };
  }
  platform::TPoint Centre(int32_t col, int32_t row) {
    const platform::TRect r = panel->gr_plan_data->CellBounds(col, row);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void Move(int32_t col, int32_t row, vcl::TShiftState shift = 0) {
    const platform::TPoint p = Centre(col, row);
    panel->gr_plan_dataMouseMove(nullptr, shift, p.X, p.Y);
  }
  void Down(int32_t col, int32_t row) {
    const platform::TPoint p = Centre(col, row);
    panel->gr_plan_dataMouseDown(nullptr, vcl::mbLeft, vcl::ssLeft, p.X, p.Y);
  }
  void Up(int32_t col, int32_t row) {
    const platform::TPoint p = Centre(col, row);
    panel->gr_plan_dataMouseUp(nullptr, vcl::mbLeft, 0, p.X, p.Y);
  }
  std::vector<Painted> Direct() {
    std::vector<Painted> out;
    for (const Painted& p : painted)
      if (p.Direct) out.push_back(p);
    return out;
  }
  // A pixel inside the cell, clear of its frame and caption box.
  uint32_t Pixel(int32_t col, int32_t row) {
    const platform::TRect r = panel->gr_plan_data->CellBounds(col, row);
    return panel->gr_plan_data->Image().pixel(r.Left + 3, r.Bottom - 4) & 0xFFFFFF;
  }
  std::u16string Word() { return panel->lb_check_move->Caption(); }
  std::vector<Painted> painted;
};

constexpr uint32_t kBase = 0x868686, kHover = 0xB22222;

TEST_F(PointerFixture, AHoverRepaintsOnlyTheCellLeftAndTheCellEntered) {
  panel->gr_plan_data->Repaint();
  Move(3, 2);
  EXPECT_EQ(Direct(), (std::vector<Painted>{{3, 2, u"MOUSE_ACTUAL_NOT_SELECTED", true}}));
  EXPECT_EQ(Word(), u"");
  EXPECT_EQ(Pixel(3, 2), kHover);
  EXPECT_EQ(panel->State.vgi_plan_hover_cell, 20000 + 3 * 100 + 2);
  painted.clear();
  const platform::TPoint p = Centre(3, 2);
  panel->gr_plan_dataMouseMove(nullptr, 0, p.X + 5, p.Y + 5);  // inside the same cell
  EXPECT_TRUE(painted.empty());
  Move(4, 2);
  EXPECT_EQ(Direct(),
            (std::vector<Painted>{{3, 2, u"MOUSE_EMPTY_NOT_SELECTED", true}, {4, 2, u"MOUSE_ACTUAL_SELECTED", true}}));
  EXPECT_EQ(painted.size(), 2u);  // nothing else was drawn
  EXPECT_EQ(Pixel(3, 2), kBase);
  EXPECT_EQ(Word(), u"");
  painted.clear();
  Move(5, 2);  // leaving the selection keeps it in the hover colour
  EXPECT_EQ(Direct().front(), (Painted{4, 2, u"MOUSE_EMPTY_SELECTED", true}));
  EXPECT_EQ(Pixel(4, 2), kHover);
  // Leaving the grid draws the hovered cell back and forgets it.
  painted.clear();
  panel->gr_plan_dataMouseLeave(nullptr);
  EXPECT_EQ(Direct(), (std::vector<Painted>{{5, 2, u"MOUSE_EMPTY_NOT_SELECTED", true}}));
  EXPECT_EQ(panel->State.vgi_plan_hover_cell, 0);
  EXPECT_EQ(Pixel(5, 2), kBase);
}

TEST_F(PointerFixture, APressDrawsTheGridUnderTheWordAndADragKeepsThePressedCell) {
  Down(4, 2);
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.front(), (Painted{4, 2, u"MOUSE_DOWN", true}));
  // Then every cell of the month's six weeks, under the same word.
  EXPECT_EQ(painted.size(), 1u + 8 * 6);
  for (size_t k = 1; k < painted.size(); ++k) {
    EXPECT_EQ(painted[k].Word, u"MOUSE_DOWN");
    EXPECT_FALSE(painted[k].Direct);
  }
  EXPECT_EQ(Word(), u"MOUSE_DOWN_CONT");
  EXPECT_EQ(panel->lb_plan_mousedown_col->Caption(), u"4");
  EXPECT_EQ(Pixel(4, 2), kHover);
  painted.clear();
  Move(5, 2, vcl::ssLeft);  // a drag tracks nothing
  EXPECT_TRUE(painted.empty());
  panel->gr_plan_data->SelectCell(5, 2);  // where the grid's own drag would put it
  Up(5, 2);
  EXPECT_EQ(panel->gr_plan_data->Col(), 4);
  EXPECT_EQ(panel->gr_plan_data->Row(), 2);
  EXPECT_EQ(Word(), u"");
}

TEST_F(PointerFixture, AReleaseOutsideTheCellsHoldsThePressUntilThePointerLeaves) {
  Down(4, 2);
  panel->gr_plan_dataMouseUp(nullptr, vcl::mbLeft, 0, -5, -5);
  EXPECT_EQ(Word(), u"MOUSE_DOWN_CONT");
  painted.clear();
  Down(2, 3);  // ignored
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(panel->gr_plan_data->Col(), 4);
  panel->gr_plan_dataMouseLeave(nullptr);
  EXPECT_EQ(Word(), u"");
  Down(2, 3);
  EXPECT_EQ(panel->gr_plan_data->Col(), 2);
  EXPECT_EQ(panel->gr_plan_data->Row(), 3);
}

TEST_F(PointerFixture, ADrillDownKeepsItsSelectionThroughTheNextRelease) {
  Down(0, 3);  // the week column of row 3
  panel->gr_plan_dataDblClick(nullptr);
  ASSERT_EQ(panel->State.vgs_plan_layout, u"W");
  EXPECT_EQ(Word(), u"MOUSE_DOWN_DBLCLICK");
  const int32_t col = panel->gr_plan_data->Col();
  Up(0, 1);
  EXPECT_EQ(Word(), u"");
  EXPECT_EQ(panel->gr_plan_data->Col(), col);
  // The first move clears the word, too.
  panel->lb_check_move->SetCaption(u"MOUSE_DOWN_DBLCLICK");
  Move(2, 1);
  EXPECT_EQ(Word(), u"");
}

TEST_F(PointerFixture, RowZeroIsNeverSelectedButAPressThereCountsAsRowOne) {
  for (int32_t layout : {1, 2, 3}) {
    SCOPED_TRACE(layout);
    panel->ShowDate(EncodeDate(2026, 3, 5), layout);
    EXPECT_FALSE(panel->gr_plan_data->SelectCell(0, 0));
    panel->gr_plan_data->SelectCell(panel->gr_plan_data->Col(), 1);
    panel->gr_plan_data->PerformKeyDown(38);
    EXPECT_EQ(panel->gr_plan_data->Row(), 1);
  }
  panel->ShowDate(EncodeDate(2026, 3, 5), 2);  // the week: row 0 is 2 pixels high
  panel->gr_plan_dataMouseDown(nullptr, vcl::mbLeft, vcl::ssLeft, Centre(5, 1).X, 0);
  EXPECT_EQ(panel->gr_plan_data->Col(), 5);
  EXPECT_EQ(panel->gr_plan_data->Row(), 1);
  panel->ShowDate(EncodeDate(2026, 3, 5), 0);
  EXPECT_TRUE(panel->gr_plan_data->SelectCell(1, 0));
}

TEST_F(PointerFixture, TheDayPageTracksThePanelUnderThePointer) {
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  ASSERT_TRUE(panel->gr_plan_DPage->Visible());
  ASSERT_EQ(window->vga_panel_rects.size(), 10u);
  EXPECT_EQ(window->vga_panel_rects[0][1], 0);
  const int32_t h = panel->gr_plan_DPage->PanelHeight();
  panel->gr_plan_DPageMouseMove(nullptr, 0, 20, h + 5);  // the second row
  EXPECT_EQ(window->vga_panel_rects[0][1], 2);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crHandPoint);
  panel->gr_plan_DPageMouseMove(nullptr, 0, 20, 2 * h + 5);  // below the last row
  EXPECT_EQ(window->vga_panel_rects[0][1], -2);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
  panel->gr_plan_DPageMouseLeave(nullptr);
  EXPECT_EQ(window->vga_panel_rects[0][1], -1);
}

}  // namespace
}  // namespace dovra::testing
