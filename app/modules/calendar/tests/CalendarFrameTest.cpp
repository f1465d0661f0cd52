// The calendar panel installed on the real main window fm1000 over the
// calendar fixture: the calendar tile slides to it on the apps page, its
// layouts are photographed at 1280 x 800 and the month at the smallest
// window, and the window's keys and side-menu commands reach the panel's
// handlers by their names (stand-in forms of the appointment forms).
#include <gmock/gmock.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QWidget>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

struct CalendarFrame : CalendarFixture {
  CalendarFrame() {
    AddFixtureRows();
    system->tbhv_syst_master->Open();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->vga_months = window->vga_months;
    frame->vgd_today = FixtureToday();
    frame->Show();
    frame->FormResize(frame.get());
    frame->Prepare_APS_Global(frame.get());
    panel = &InstallPlanPanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    frame->proc_search_all_multi_text(1000, 1, frame.get());
    panel->proc_plan_Open_Queries(nullptr);
  }
  ~CalendarFrame() override {
    frame->Hide();
    stand_ins.clear();
  }
  // Runs the loop until the slider stops (its slides run on the clock).
  void Settle() {
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  void OpenByTile() {
    frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_plan"));
    Settle();
  }
  std::u16string Caption(std::u16string_view name) { return ops::Caption(frame->Named(name)); }
  // The columns, on the window, where the control itself draws other
  // than its background (its own pixels, not what lies over it).
  std::pair<int, int> InkColumns(vcl::TControl& c) {
    QWidget* w = c.Widget();
    const QImage image = w->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != background) left = std::min(left, x), right = std::max(right, x);
    const int offset = w->mapTo(frame->Widget(), QPoint(0, 0)).x();
    return {left + offset, right + offset};
  }
  // The panel's head, drawn at its right, ends clear of the frame's page
  // title, which the frame draws at the left of the same band.
  void ExpectHeadClearOfTitle() {
    const auto [titleLeft, titleRight] = InkColumns(*ops::Control(frame->Named(u"lb_imt_apps_page_title")));
    const auto [headLeft, headRight] = InkColumns(*panel->pn_plan_head);
    ASSERT_LT(titleLeft, titleRight);
    ASSERT_LT(headLeft, headRight) << "the head shows its caption";
    EXPECT_GT(headLeft, titleRight + 20) << Utf8(panel->pn_plan_head->Caption());
  }
  std::string Grab(const char* state) {
    return vcl::Testing::Grab(*frame, platform::Utf8ToUtf16(state), "CalendarFrameTest");
  }
  vcl::TForm& StandIn(const char16_t* name) {
    stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
    return *stand_ins.back();
  }
  void Key(uint16_t key, vcl::TShiftState shift = 0) { frame->FormKeyDown(frame.get(), key, shift); }

  std::unique_ptr<Tfm1000> frame = std::make_unique<Tfm1000>(nullptr);
  TLinkedForms frameForms{*frame};
  TPlanPanel* panel = nullptr;
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
};

TEST_F(CalendarFrame, TheTileSlidesToThePanelAndEachLayoutShowsOnTheWindow) {
  OpenByTile();
  ASSERT_EQ(frame->aps_global->PageIndex(), 0);
  EXPECT_TRUE(panel->pn_plan->Visible());
  EXPECT_EQ(panel->State.vgs_plan_layout, u"Y");
  EXPECT_THAT(Utf8(panel->pn_plan_head->Caption()), ::testing::EndsWith(" 2026"));
  EXPECT_FALSE(Caption(u"lb_imt_apps_page_title").empty());
  EXPECT_THAT(Utf8(Caption(u"lb_imt_apps_page_title")), ::testing::StartsWith(Utf8(Caption(u"lb_view_plan"))));
  for (const char16_t* tile : {u"bts_plan_data_recnew", u"bts_plan_data_recview", u"bts_plan_data_export"})
    EXPECT_FALSE(Caption(tile).empty()) << Utf8(tile);
  // The report waits for its chooser.
  EXPECT_FALSE(ops::Control(frame->Named(u"bts_plan_data_report"))->Enabled());
  // The panel lies inside the apps page.
  const vcl::TControl* page = ops::Control(frame->Named(u"pn_apps_overview"));
  EXPECT_LE(panel->pn_plan->Width(), page->Width());
  EXPECT_LE(panel->pn_plan->Height(), page->Height());
  ExpectHeadClearOfTitle();
  Grab("plan-year");
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  EXPECT_EQ(panel->gr_plan_data->ColCount(), 8);
  ExpectHeadClearOfTitle();
  Grab("plan-month");
  panel->ShowDate(EncodeDate(2026, 3, 5), 2);
  EXPECT_EQ(panel->gr_plan_data->ColCount(), 7);
  ExpectHeadClearOfTitle();
  Grab("plan-week");
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  EXPECT_EQ(dm->tbhv_plan_Dpage->RecordCount(), 2);
  EXPECT_TRUE(panel->gr_plan_DPage->Visible());
  ExpectHeadClearOfTitle();
  Grab("plan-day");
  panel->ShowDate(EncodeDate(2026, 3, 6), 3);
  EXPECT_EQ(dm->tbhv_plan_Dpage->RecordCount(), 0);
  Grab("plan-empty-day");
  // The smallest window.
  frame->SetBounds(0, 0, 1190, 670);
  frame->FormResize(frame.get());
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  EXPECT_EQ(panel->gr_plan_data->RowCount(), 7);
  EXPECT_LE(panel->gr_plan_data->Top() + panel->gr_plan_data->Height(), panel->pn_plan->Height());
  ExpectHeadClearOfTitle();
  Grab("plan-month-1190x670");
}

// The right-hand commands are the theme's tiles: one face, the caption in a
// colour of its own against it in every state, enabled or not, also once
// the activated window restyled its tiles; and the caption shows in the
// tile's pixels.
TEST_F(CalendarFrame, TheRightHandCommandsShowTheirCaptionsInEveryState) {
  OpenByTile();
  frame->ScreenFormChange(frame.get());
  for (const char16_t* name : {u"bts_plan_data_recnew", u"bts_plan_data_recview", u"bts_plan_data_recmod",
                               u"bts_plan_data_recdel", u"bts_plan_data_export", u"bts_plan_first"}) {
    SCOPED_TRACE(Utf8(name));
    auto* tile = frame->NamedAs<TMetroTile>(name);
    ASSERT_NE(tile, nullptr) << "a tile";
    for (int s = platform::pack::tsNormal; s <= platform::pack::tsDisabled; ++s) {
      const platform::pack::TTileColors look = tile->Look(static_cast<platform::pack::TTileState>(s));
      EXPECT_NE(look.TextColor, look.Color) << "state " << s;
    }
    tile->SetCaption(u"Command");
    for (const bool enabled : {true, false}) {
      tile->SetEnabled(enabled);
      tile->Repaint();
      const QImage image = tile->Widget()->grab().toImage();
      const QRect text(tile->TextRect().Left, tile->TextRect().Top, tile->TextRect().Width(),
                       tile->TextRect().Height());
      int ink = 0;
      for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
          ink += image.pixelColor(x, y) != image.pixelColor(text.left(), text.top());
      EXPECT_GT(ink, 20) << (enabled ? "enabled" : "disabled");
    }
  }
}

TEST_F(CalendarFrame, TheBarsControlsLieUnderNothingAndTheLayoutListOpensOnAClick) {
  OpenByTile();
  QWidget* top = frame->Widget();
  // The frame's page picture (48 x 48 left of the page title) overlapped
  // the layout list and took its clicks.
  for (const char16_t* name : {u"cx_plan_data_layout", u"bt_plan_data_left", u"bt_plan_data_right", u"bt_plan_today",
                               u"bts_plan_set_today_tile"}) {
    auto* control = ops::Control(frame->Named(name));
    ASSERT_NE(control, nullptr);
    if (!control->Visible()) continue;
    QWidget* widget = control->Widget();
    for (const QPoint at : {QPoint(3, 3), QPoint(widget->width() / 2, widget->height() / 2),
                            QPoint(widget->width() - 4, widget->height() - 4)}) {
      QWidget* hit = top->childAt(widget->mapTo(top, at));
      EXPECT_TRUE(hit == widget || (hit && widget->isAncestorOf(hit)))
          << Utf8(name) << " at " << at.x() << "," << at.y() << ": "
          << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    }
  }
  // The user's click opens the list; a choice in it switches the layout.
  auto* combo = qobject_cast<QComboBox*>(panel->cx_plan_data_layout->Widget());
  ASSERT_NE(combo, nullptr);
  QWidget* at = top->childAt(combo->mapTo(top, QPoint(combo->width() / 2, combo->height() / 2)));
  ASSERT_NE(at, nullptr);
  vcl::Testing::UserClick(at, at->width() / 2, at->height() / 2);
  vcl::ProcessMessages();
  EXPECT_TRUE(combo->view()->isVisible()) << "the list opened";
  combo->hidePopup();
}

TEST_F(CalendarFrame, TheArrowKeysMoveTheSelectionAndTheDateAndItsCaptionFollow) {
  OpenByTile();
  QWidget* grid = panel->gr_plan_data->Widget();
  const auto press = [&](int qtKey) {
    vcl::Testing::UserKey(grid, qtKey);
    vcl::ProcessMessages();
  };
  const auto at = [&] { return std::pair(panel->gr_plan_data->Col(), panel->gr_plan_data->Row()); };
  // The month of 5 March 2026 (a Thursday): 2 March stands in column 1 of row 2.
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  ASSERT_EQ(at(), std::pair(4, 2));
  struct Step {
    int Key;
    std::pair<int32_t, int32_t> Cell;
    platform::TDateTime Date;
  } const month[] = {
      {Qt::Key_Right, {5, 2}, EncodeDate(2026, 3, 6)}, {Qt::Key_Down, {5, 3}, EncodeDate(2026, 3, 13)},
      {Qt::Key_Left, {4, 3}, EncodeDate(2026, 3, 12)}, {Qt::Key_Up, {4, 2}, EncodeDate(2026, 3, 5)},
      {Qt::Key_Up, {4, 1}, EncodeDate(2026, 2, 26)},   {Qt::Key_Up, {4, 1}, EncodeDate(2026, 2, 26)},
  };
  for (const Step& s : month) {
    press(s.Key);
    EXPECT_EQ(at(), s.Cell) << s.Key;
    EXPECT_EQ(panel->State.vgd_plan_date, s.Date) << s.Key;
    EXPECT_EQ(panel->pn_plan_data_show->Caption(), frame->proc_global_datecaption(s.Date)) << s.Key;
  }
  // The row's end wraps to the next row's start, and back.
  panel->ShowDate(EncodeDate(2026, 3, 8), 1);  // a Sunday, column 7
  ASSERT_EQ(at(), std::pair(7, 2));
  press(Qt::Key_Right);
  EXPECT_EQ(at(), std::pair(1, 3));
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 9));
  press(Qt::Key_Left);
  EXPECT_EQ(at(), std::pair(7, 2));
  // Enter opens the selected day's page, as the View tile does.
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  press(Qt::Key_Return);
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 5));
  // The year: from December Right goes round to January.
  panel->ShowDate(EncodeDate(2026, 12, 10), 0);
  ASSERT_EQ(at(), std::pair(3, 2));
  press(Qt::Key_Right);
  EXPECT_EQ(at(), std::pair(0, 0));
  EXPECT_EQ(panel->pn_plan_data_show->Caption(), frame->proc_global_monthyearcaption(EncodeDate(2026, 1, 1)));
}

TEST_F(CalendarFrame, AUsersDoubleClickOnAMonthOfTheYearSelectsThatMonthsDay) {
  OpenByTile();
  QWidget* grid = panel->gr_plan_data->Widget();
  // December's cell is the year's bottom right: the month laid out under
  // the pointer has a day of January there.
  for (const int month : {12, 6}) {
    SCOPED_TRACE(month);
    panel->ShowDate(EncodeDate(2026, 3, 5), 0);
    const int32_t col = (month - 1) % 4, row = (month - 1) / 4;
    const platform::TRect cell = panel->gr_plan_data->CellRect(col, row);
    vcl::Testing::UserClick(grid, cell.Right - 6, cell.Bottom - 6, true);
    vcl::ProcessMessages();
    ASSERT_EQ(panel->State.vgs_plan_layout, u"M");
    EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, month, 1));
    const int32_t c = panel->gr_plan_data->Col(), r = panel->gr_plan_data->Row();
    EXPECT_EQ(panel->State.vga_plan_month_cells[static_cast<size_t>(c)][static_cast<size_t>(r)],
              PlanDayText(EncodeDate(2026, month, 1)));
    EXPECT_EQ(panel->pn_plan_data_show->Caption(), frame->proc_global_datecaption(EncodeDate(2026, month, 1)));
    // The next click is the user's again.
    const platform::TRect other = panel->gr_plan_data->CellRect(3, 3);
    vcl::Testing::UserClick(grid, other.Left + 10, other.Top + 30);
    vcl::ProcessMessages();
    EXPECT_EQ(std::pair(panel->gr_plan_data->Col(), panel->gr_plan_data->Row()), std::pair(3, 3));
  }
}

TEST_F(CalendarFrame, TheSideMenuAndTheKeysRunThePanelsCommandsByNumberAndRule) {
  OpenByTile();
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  StandIn(u"fm1610");
  StandIn(u"fm1690");
  StandIn(u"fm1620");
  std::vector<std::u16string> opened;
  // The next showing of the form is answered OK and recorded.
  const auto expect = [&](const std::u16string& name) {
    seams.driver.OnModal(name, [&, name](vcl::TForm& f) {
      opened.push_back(name + (name == u"fm1610" ? u" " + panel->vgs_action : u""));
      f.SetModalResult(vcl::mrOk);
    });
  };
  // Dentist, the second row, is the current one: every record command is on.
  dm->tbhv_plan_Dpage->Next();
  panel->gr_plan_DPageClick(nullptr);
  ASSERT_TRUE(ops::Control(frame->Named(u"bts_plan_data_recmod"))->Enabled());

  struct Case {
    int32_t number;
    bool runs;
    std::u16string form;  // "" when nothing opens
  };
  const Case cases[] = {
      {30271, true, u"fm1610 plannew"},
      {30371, true, u"fm1610 plancopy"},
      {30471, true, u"fm1620"},
      {30171, true, u"fm1690"},
      {20471, false, u""},  // the report: no chooser yet
      {12345, false, u""},
      {20301, false, u""},  // the overview is not installed here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    opened.clear();
    panel->ShowDate(EncodeDate(2026, 3, 5), 3);
    dm->tbhv_plan_Dpage->Last();
    panel->gr_plan_DPageClick(nullptr);
    if (!c.form.empty()) expect(c.form.substr(0, 6));
    EXPECT_EQ(frame->Activate_Menus_Actions(c.number), c.runs);
    EXPECT_EQ(opened, c.form.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.form});
  }
  // 20591 shows the calendar again, on the year at today.
  panel->ShowDate(EncodeDate(2026, 3, 5), 1);
  EXPECT_TRUE(frame->Activate_Menus_Actions(20591));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"Y");
  EXPECT_TRUE(panel->pn_plan->Visible());

  // The keys: Insert and Ctrl+N are New, F2 Modify, on the calendar's page.
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  dm->tbhv_plan_Dpage->Last();
  panel->gr_plan_DPageClick(nullptr);
  opened.clear();
  expect(u"fm1610");
  Key(0x2D);
  expect(u"fm1610");
  Key('N', vcl::ssCtrl);
  expect(u"fm1620");
  Key(0x71);
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"fm1610 plannew", u"fm1610 plannew", u"fm1620"}));
  // With the New tile off, Insert does nothing.
  ops::SetEnabled(frame->Named(u"bts_plan_data_recnew"), false);
  opened.clear();
  Key(0x2D);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace dovra::testing
