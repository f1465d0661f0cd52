// The calendar panel on the fixture's rows in a main window of 1280 x 800:
// it opens on the year at today, changes layout, moves through periods,
// summarises the selection, drills down, and shows the day page; its
// screens are saved for each layout.
#include <gmock/gmock.h>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// Drives the calendar panel as a user would, by calling its click handlers and selecting grid
// cells, or jumps straight to a date and layout with ShowDate. The layout index is 0 for the year,
// 1 for the month, 2 for the week and 3 for the day. Each test then reads the result from the
// panel's State, its grids and captions, and the day page's table. Many expected texts are taken
// from the window's own labels rather than written out.
struct PanelFixture : PlanPanelFixture {
  std::u16string Caption(std::u16string_view name) { return ops::Caption(window->FindComponent(name)); }
  // Names the picture after the given state and the running test, so it can only be called while a
  // test is running.
  std::string Grab(const char* state) {
    return vcl::Testing::Grab(*window, platform::Utf8ToUtf16(state),
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
};

TEST_F(PanelFixture, OpensOnTheYearAtTodayWhateverLayoutWasLast) {
  EXPECT_EQ(panel->State.vgs_plan_layout, u"Y");
  EXPECT_EQ(panel->State.vgd_plan_date, FixtureToday());
  // March is the third month, so it stands in column 2 of row 0 in a grid of four months to a row.
  EXPECT_EQ(panel->gr_plan_data->Col(), 2);
  EXPECT_EQ(panel->gr_plan_data->Row(), 0);
  EXPECT_EQ(panel->gr_plan_data->Cells(2, 0), window->proc_global_monthyearcaption(EncodeDate(2026, 3, 1)));
  EXPECT_THAT(Utf8(panel->pn_plan_head->Caption()), ::testing::EndsWith(" 2026"));
  EXPECT_EQ(panel->lb_plan_subcaption->Caption(), u"10 " + Caption(u"lb_plan_entry_more"));
  Grab("plan-year");
  // A layout change stores its index; the next opening is the year again.
  panel->ShowDate(EncodeDate(2019, 6, 3), 1);
  EXPECT_EQ(dm9000->tbhv_syst_master->FieldByName(u"hv_syst_master_last_order_plan")->AsInteger(), 1);
  panel->lb_view_planClick(nullptr);
  EXPECT_EQ(panel->State.vgs_plan_layout, u"Y");
  EXPECT_EQ(panel->cx_plan_data_layout->ItemIndex(), 0);
  EXPECT_EQ(panel->State.vgd_plan_date, FixtureToday());
  // Left on a day with entries, the calendar opens again on the year: the
  // day page goes, and the head names what is shown.
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  // Without this check, the page being hidden after the click would prove nothing.
  ASSERT_TRUE(panel->gr_plan_DPage->Visible());
  panel->lb_view_planClick(nullptr);
  EXPECT_FALSE(panel->gr_plan_DPage->Visible());
  EXPECT_TRUE(panel->gr_plan_data->Visible());
  EXPECT_EQ(panel->gr_plan_data->ColCount(), 4);
  EXPECT_THAT(Utf8(panel->pn_plan_head->Caption()), ::testing::EndsWith(" 2026"));
  EXPECT_EQ(dm->tbhv_plan_Dpage->RecordCount(), 0);
}

TEST_F(PanelFixture, TheMonthAndTheWeekShowTheirCellsAndSummaries) {
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  EXPECT_EQ(panel->gr_plan_data->ColCount(), 8);
  // 1 March 2026 is a Sunday, so the first row begins on Monday 23 February; vga_months counts
  // from 0, which makes index 1 February.
  EXPECT_EQ(panel->gr_plan_data->Cells(1, 1), u"23 " + PlanShortName(window->vga_months[1]));
  EXPECT_EQ(panel->gr_plan_data->Col(), 4);
  EXPECT_EQ(panel->gr_plan_data->Row(), 2);
  EXPECT_EQ(panel->lb_plan_subcaption->Caption(), u"2 " + Caption(u"lb_plan_entry_more"));
  EXPECT_TRUE(panel->lb_apps_recs_total->Visible());
  Grab("plan-month");
  panel->ShowDate(EncodeDate(2026, 3, 5), 2);
  EXPECT_EQ(panel->gr_plan_data->ColCount(), 7);
  // Thursday is column 3 here but column 4 in the month, where column 0 holds the week numbers.
  EXPECT_EQ(panel->gr_plan_data->Col(), 3);
  EXPECT_EQ(Caption(u"lb_plan_num_plan"), u"1 appointment");
  EXPECT_EQ(Caption(u"lb_plan_num_docs"), u"0 documents");
  Grab("plan-week");
  // The week title takes the week's own year.
  panel->ShowDate(EncodeDate(2014, 12, 29), 2);
  EXPECT_THAT(Utf8(panel->pn_plan_head->Caption()),
              ::testing::EndsWith(" 1 " + Utf8(Caption(u"lb_plan_ofyear")) + " 2015"));
}

TEST_F(PanelFixture, DoubleClicksDrillDownOneLayoutAtATime) {
  // The steps build on each other: each double click acts on the layout and date the one before it
  // left.
  panel->gr_plan_data->SelectCell(2, 0);
  panel->gr_plan_dataDblClick(nullptr);  // March of the year
  EXPECT_EQ(panel->State.vgs_plan_layout, u"M");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 5));
  // A week number leads to that row's Monday: the rows begin on 23 February, 2 March and 9 March.
  panel->gr_plan_data->SelectCell(0, 3);  // the week column of row 3
  panel->gr_plan_dataDblClick(nullptr);
  EXPECT_EQ(panel->State.vgs_plan_layout, u"W");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 9));
  EXPECT_EQ(panel->lb_check_move->Caption(), u"MOUSE_DOWN_DBLCLICK");
  panel->gr_plan_data->SelectCell(2, 1);  // Wednesday
  panel->gr_plan_dataDblClick(nullptr);
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 11));
}

TEST_F(PanelFixture, MovesKeepTheLayoutAndWrapTheYears) {
  panel->ShowDate(EncodeDate(2016, 1, 31), 1);
  panel->bt_plan_data_rightClick(nullptr);
  // February 2016 has no 31st, so the move stops at its last day, the 29th.
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2016, 2, 29));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"M");
  panel->ShowDate(EncodeDate(2090, 12, 31), 3);
  panel->bt_plan_data_rightClick(nullptr);
  // One day past 31 December 2090 the calendar starts over at 1 January 1910.
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(1910, 1, 1));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
}

TEST_F(PanelFixture, TheDayPageListsTheDayOrSaysItIsEmpty) {
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  EXPECT_TRUE(panel->gr_plan_DPage->Visible());
  EXPECT_EQ(panel->gr_plan_data->RowCount(), 3);
  dve::TDVETable& page = *dm->tbhv_plan_Dpage;
  page.First();
  EXPECT_EQ(page.FieldByName(u"hv_plan_DPage_text3")->AsString(), u"1/2");
  page.Next();
  EXPECT_EQ(page.FieldByName(u"hv_plan_DPage_text3")->AsString(), u"2/2");
  // Returns to the first entry, so that the picture below doesn't show the page on its second.
  page.First();
  EXPECT_EQ(panel->lb_plan_subcaption->Caption(), u"2 " + Caption(u"lb_plan_entry_more"));
  Grab("plan-day");
  panel->ShowDate(EncodeDate(2026, 3, 6), 3);
  EXPECT_FALSE(panel->gr_plan_DPage->Visible());
  EXPECT_TRUE(panel->pn_grid_plan_bottom->Visible());
  EXPECT_EQ(panel->pn_grid_plan_bottom_text->Caption(), Caption(u"lb_plan_entry_null"));
  EXPECT_FALSE(ops::Control(window->FindComponent(u"bts_plan_data_recview"))->Enabled());
  Grab("plan-empty-day");
}

TEST_F(PanelFixture, ATextTooWideForItsPanelEndsWithAnEllipsis) {
  const std::u16string desc(100, u'W');
  // The row has to change before ShowDate, which fills the day page's table.
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_desc = '" + desc + u"' WHERE hv_plan_hist_id = " +
       platform::IntToStr(Dentist));
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  dve::TDVETable& page = *dm->tbhv_plan_Dpage;
  page.Last();
  const std::u16string text1 = page.FieldByName(u"hv_plan_DPage_text1")->AsString();
  // Guards the subtraction below: size() is unsigned, so a shorter text would wrap round to a huge
  // position and substr would throw.
  ASSERT_GE(text1.size(), 4u) << Utf8(text1);
  EXPECT_EQ(text1.substr(text1.size() - 4), u" ...");
  vcl::TBitmap measure;
  // Widths depend on the font, so the measuring bitmap takes the day page's own.
  measure.Canvas().Font.Assign(panel->gr_plan_DPage->Font());
  // The kept text must fit in what the page's width leaves after a fixed 175, the scroll bar, the
  // "2/2" counter and a margin of 20. The ellipsis itself is left out of the measurement.
  EXPECT_LE(
      measure.Canvas().TextWidth(text1.substr(0, text1.size() - 4)),
      panel->gr_plan_DPage->Width() - 175 - vcl::SystemScrollBarWidth() - measure.Canvas().TextWidth(u"2/2") - 20);
  page.First();
  EXPECT_EQ(page.FieldByName(u"hv_plan_DPage_text1")->AsString().find(u" ..."), std::u16string::npos);
}

struct SmallWindow : PanelFixture {
  // The window is resized before ShowDate, so the month is laid out at the small size. This runs
  // before any SetUp, so the base fixture's constructor must already have made window and panel.
  SmallWindow() {
    window->SetBounds(0, 0, 1190, 670);
    panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  }
};

TEST_F(SmallWindow, TheMonthFitsTheSmallestMainWindow) {
  // One heading row and six weeks, the same as in a larger window.
  EXPECT_EQ(panel->gr_plan_data->RowCount(), 7);
  Grab("plan-month-1190");
}

}  // namespace
}  // namespace dovra::testing
