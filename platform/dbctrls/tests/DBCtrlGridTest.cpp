// The control grid over PEOPLE: panels counted along the rows, painted in
// record order from the template, the current one in the selected colour;
// clicks on panels and on the template's texts, keys, the wheel; an empty
// dataset, one column of panels, a handler that restyles per panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <utility>
#include <vector>

#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/tests/DBCtrlsFixture.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl::dbtest {
namespace {

constexpr TColor kSelected = 0x646464;

// 600 x 360, 5 x 3 panels of 120 x 120; a TDBText on NAME in the template.
struct PeoplePanels {
  PeoplePanels() : people(OpenPeople()), form(nullptr, u"fm_dbctrlgrid") {
    form.SetBounds(0, 0, 640, 400);
    source = Make<TDataSource>(u"ds_people", &form);
    source->SetDataSet(people.get());
    grid = Make<TDBCtrlGrid>(u"cg_people", &form,
                             {.Bounds = {0, 0, 600, 360},
                              .DataSource = source,
                              .ColCount = 5,
                              .RowCount = 3,
                              .SelectedColor = kSelected,
                              .Color = clWindow,
                              .OnPaintPanel = [this](TDBCtrlGrid*, int32_t index) {
                                painted.emplace_back(index, people->IsEmpty() ? 0 : people->RecNo());
                                if (onPanel) onPanel(index);
                              }});
    name = Make<TDBText>(u"dt_name", grid, {.Bounds = {5, 5, 110, 17}, .DataSource = source, .DataField = u"NAME"});
    form.AfterConstruction();
  }
  void Show() {
    form.Show();
    Settle();
    painted.clear();
  }
  void Paint() {
    painted.clear();
    grid->Widget()->repaint();
  }
  void Key(int qtKey) { Testing::UserKey(grid->Widget(), qtKey); }

  testing::FormSeams seams;
  std::unique_ptr<CountingTable> people;
  TForm form;
  TDataSource* source = nullptr;
  TDBCtrlGrid* grid = nullptr;
  TDBText* name = nullptr;
  std::vector<std::pair<int32_t, int32_t>> painted;  // panel, RecNo
  std::function<void(int32_t)> onPanel;
};

std::vector<std::pair<int32_t, int32_t>> InOrder(int32_t panels, int32_t firstRecNo) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t k = 0; k < panels; ++k) out.emplace_back(k, firstRecNo + k);
  return out;
}

TEST(DBCtrlGrid, PanelsAreCountedAlongTheRowsAndPaintedOnTheirRecordsInOrder) {
  PeoplePanels f;
  f.Show();
  EXPECT_EQ(f.grid->PanelWidth(), 120);
  EXPECT_EQ(f.grid->PanelHeight(), 120);
  EXPECT_EQ(f.grid->PanelRect(7), Bounds(240, 120, 120, 120));
  EXPECT_EQ(f.grid->PanelAt(300, 180), 7);
  EXPECT_EQ(f.grid->PanelAt(600, 10), -1);
  EXPECT_EQ(f.people->Buffers(), 15);
  EXPECT_EQ(f.name->Widget(), nullptr);  // the template is painted, never a widget
  f.Paint();
  EXPECT_EQ(f.painted, InOrder(15, 1));
  EXPECT_EQ(f.people->RecNo(), 1);

  const QImage shot = GrabForm(f.form, "people");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(60, 60), ToQColor(kSelected));
  EXPECT_EQ(shot.pixelColor(180, 60), ToQColor(clWindow));
  // Each panel's text is its own record's: panels 0 and 1 differ in ink.
  auto ink = [&](int left, int top) { return shot.copy(left + 5, top + 5, 110, 17); };
  EXPECT_NE(ink(120, 0), ink(240, 0));
  EXPECT_NE(ink(120, 0), ink(120, 120));
}

TEST(DBCtrlGrid, AClickMovesToThePanelsRecordThenKeysMoveAndTheWheelDoesNot) {
  PeoplePanels f;
  f.Show();
  Testing::UserClick(f.grid->Widget(), 300, 180);
  EXPECT_EQ(f.people->RecNo(), 8);
  EXPECT_EQ(f.grid->PanelIndex(), 7);
  f.Key(Qt::Key_Down);
  EXPECT_EQ(f.people->RecNo(), 13);
  f.Key(Qt::Key_Right);
  EXPECT_EQ(f.people->RecNo(), 14);
  UserWheel(f.grid->Widget(), 300, 180, -1);
  UserWheel(f.grid->Widget(), 300, 180, 1);
  EXPECT_EQ(f.people->RecNo(), 14);
  f.Key(Qt::Key_Up);
  f.Key(Qt::Key_Left);
  EXPECT_EQ(f.people->RecNo(), 8);
  f.Key(Qt::Key_PageDown);
  EXPECT_EQ(f.people->RecNo(), 23);
  f.Key(Qt::Key_End);
  EXPECT_EQ(f.people->RecNo(), 30);
  f.Key(Qt::Key_Home);
  EXPECT_EQ(f.people->RecNo(), 1);
}

TEST(DBCtrlGrid, AVerticalBarNarrowsThePanelsShowsThePositionAndPagesOnAClick) {
  PeoplePanels f;
  f.Show();
  EXPECT_FALSE(f.grid->VerticalBarShown());
  EXPECT_EQ(f.grid->ThumbRect(), TRect{});
  f.grid->SetScrollBars(ssVertical);
  const int32_t bar = SystemScrollBarWidth();
  EXPECT_EQ(f.grid->PanelWidth(), (600 - bar) / 5);
  EXPECT_EQ(f.grid->PanelAt(600 - bar + 1, 10), -1);
  // 30 records, 15 shown: a thumb of half the track, at the top.
  const TRect top = f.grid->ThumbRect();
  EXPECT_EQ(top.Left, 600 - bar);
  EXPECT_EQ(top.Top, 0);
  EXPECT_EQ(top.Height(), 180);
  const QImage shot = GrabForm(f.form, "people-bar");
  EXPECT_EQ(shot.pixelColor(600 - bar / 2, 300), ToQColor(0xF0F0F0));
  EXPECT_EQ(shot.pixelColor(600 - bar / 2, 90), ToQColor(0xC2C2C2));
  // Below the thumb: a page down; above it: a page up; on it: nothing.
  Testing::UserClick(f.grid->Widget(), 600 - bar / 2, 300);
  EXPECT_EQ(f.people->RecNo(), 16);
  EXPECT_GT(f.grid->ThumbRect().Top, 0);
  Testing::UserClick(f.grid->Widget(), 600 - bar / 2, f.grid->ThumbRect().Top + 2);
  EXPECT_EQ(f.people->RecNo(), 16);
  Testing::UserClick(f.grid->Widget(), 600 - bar / 2, 2);
  EXPECT_EQ(f.people->RecNo(), 1);
  // The last record puts the thumb at the bottom.
  f.people->Last();
  EXPECT_EQ(f.grid->ThumbRect().Bottom, 360);
  f.grid->SetScrollBars(ssNone);
  EXPECT_EQ(f.grid->PanelWidth(), 120);
}

TEST(DBCtrlGrid, ATemplateTextsHandlersRunOnThePanelClickedWithItsRecordCurrent) {
  PeoplePanels f;
  std::vector<int32_t> clicks;
  std::vector<int32_t> doubles;
  f.name->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, f.name);
    clicks.push_back(f.people->RecNo());
  };
  f.name->OnDblClick = [&](TObject*) { doubles.push_back(f.people->RecNo()); };
  int gridClicks = 0;
  f.grid->OnClick = [&](TObject*) { ++gridClicks; };
  f.Show();
  // On the text of panel 3, then on panel 3 beside its text.
  Testing::UserClick(f.grid->Widget(), 3 * 120 + 10, 10, true);
  EXPECT_EQ(doubles, std::vector<int32_t>{4});
  EXPECT_EQ(clicks, std::vector<int32_t>{4});
  EXPECT_EQ(gridClicks, 0);
  Testing::UserClick(f.grid->Widget(), 130, 100);
  EXPECT_EQ(f.people->RecNo(), 2);
  EXPECT_EQ(gridClicks, 1);
}

TEST(DBCtrlGrid, AnEmptyDatasetPaintsPanelZeroForTheHandlerAndOneColumnPaintsEachPanel) {
  PeoplePanels f;
  f.Show();
  f.grid->SetColCount(1);
  f.grid->SetRowCount(9);
  EXPECT_EQ(f.people->Buffers(), 9);
  f.Paint();
  EXPECT_EQ(f.painted, InOrder(9, 1));
  Db().Exec(u"DELETE FROM PEOPLE");
  f.people->Refresh();
  f.Paint();
  EXPECT_EQ(f.painted, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  Testing::UserClick(f.grid->Widget(), 10, 10);
  f.people->Close();
  f.Paint();
  EXPECT_TRUE(f.painted.empty());
  EXPECT_TRUE(f.seams.dialogs.exceptions.empty());
}

TEST(DBCtrlGrid, AHandlerRestylingEachPanelAsksForNoFurtherPaintAndAFaultForOneDialog) {
  PeoplePanels f;
  // As the day page does: the grid's colour and font and the text's place
  // per panel.
  f.onPanel = [&](int32_t index) {
    f.grid->SetColor(index % 2 == 0 ? clWindow : clBtnFace);
    f.grid->Font().SetColor(index % 2 == 0 ? clBlack : clNavy);
    f.name->SetLeft(5 + index % 3);
  };
  f.Show();
  Settle();
  EXPECT_TRUE(f.painted.empty());

  f.onPanel = [&](int32_t index) {
    if (index == 4) throw EConvertError(u"panel 4");
  };
  for (int i = 0; i < 3; ++i) {
    f.Paint();
    Settle();
    EXPECT_EQ(f.painted.size(), 15u);
  }
  EXPECT_EQ(f.seams.dialogs.exceptions, std::vector<std::u16string>{u"panel 4."});
}

}  // namespace
}  // namespace platform::vcl::dbtest
