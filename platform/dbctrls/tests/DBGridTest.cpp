// The data grid over real engine tables: its geometry and picture, binding
// by name, owner drawing on the drawn row's record, the user's moves and
// the records they read, editing through the dataset, closed, empty, freed
// and disabled sources, faults inside a paint, heights set while drawing,
// hidden grids.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>
#include <vector>

#include "platform/db/DBError.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/tests/DBCtrlsFixture.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl::dbtest {
namespace {

QScrollBar* VerticalBar(const TDBGrid& grid) {
  return static_cast<QAbstractScrollArea*>(grid.Widget())->verticalScrollBar();
}
QScrollBar* HorizontalBar(const TDBGrid& grid) {
  return static_cast<QAbstractScrollArea*>(grid.Widget())->horizontalScrollBar();
}

// Pixels of the image inside r that are not the colour c.
int Differing(const QImage& image, const TRect& r, QColor c) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) n += image.pixelColor(x, y) != c ? 1 : 0;
  }
  return n;
}

// The window as drawn: row r (1 to 11) shows the r-th record from the
// first, each name its record's, none repeated or skipped.
void ExpectWholeWindow(const PeopleGrid& f, int32_t firstRecNo) {
  const std::vector<DrawnCell> names = f.Column(0);
  ASSERT_EQ(names.size(), 11u);
  for (int32_t r = 1; r <= 11; ++r) {
    const DrawnCell& c = names[static_cast<size_t>(r - 1)];
    EXPECT_EQ(c.row, r);
    EXPECT_EQ(c.recNo, firstRecNo + r - 1) << "row " << r;
    EXPECT_EQ(c.text, Person(c.recNo)) << "row " << r;
  }
}

TEST(DBGrid, TheWindowIsTheWholeRowsThatFitAndTheRestTakesTheGridsColour) {
  PeopleGrid f;
  f.Show();
  EXPECT_EQ(f.grid->VisibleRowCount(), 11);
  EXPECT_EQ(f.people->Buffers(), 11);
  EXPECT_EQ(f.grid->CellRect(0, 1), Rect(0, 20, 150, 44));
  EXPECT_EQ(f.grid->MouseCoord(10, 130).Y, 5);
  EXPECT_EQ(f.grid->MouseCoord(10, 15).Y, 0);
  EXPECT_EQ(f.grid->MouseCoord(10, 295).Y, -1);  // the part of a twelfth row
  // The cells beside the bar: the style's width, which the bar has.
  EXPECT_EQ(f.Viewport()->width(), 400 - SystemScrollBarWidth());
  EXPECT_EQ(VerticalBar(*f.grid)->width(), SystemScrollBarWidth());
  EXPECT_TRUE(VerticalBar(*f.grid)->isEnabled());  // 30 records, 11 in view
  // A nudge (width one less and back) costs a layout and reads nothing.
  f.people->reads = 0;
  f.grid->SetWidth(399);
  f.grid->SetWidth(400);
  Settle();
  EXPECT_EQ(f.people->reads, 0);
  EXPECT_EQ(f.grid->VisibleRowCount(), 11);
  EXPECT_TRUE(VerticalBar(*f.grid)->isVisible());

  f.grid->SetDefaultDrawing(true);
  const QImage shot = GrabForm(f.form, "people");
  ASSERT_FALSE(shot.isNull());
  const QColor window = ToQColor(clWindow);
  // Row 1 shows its record's name and "Yes" in ink; right of the last
  // column and below row 11 only the grid's colour.
  EXPECT_GT(Differing(shot, Rect(2, 22, 148, 42), window), 20);
  EXPECT_GT(Differing(shot, Rect(252, 22, 328, 42), window), 10);
  EXPECT_EQ(Differing(shot, Rect(331, 0, 386, 300), window), 0);
  EXPECT_EQ(Differing(shot, Rect(0, 285, 386, 300), window), 0);
  f.Paint();
  const std::vector<DrawnCell> row1 = {f.drawn[0], f.drawn[1], f.drawn[2]};
  EXPECT_EQ(row1[0].text, u"Person 01");
  EXPECT_EQ(row1[2].text, u"Yes");
}

TEST(DBGrid, ABorderCostsTwoPixelsASideWithTheThreeDLookAndOneWithout) {
  PeopleGrid f;
  f.Show();
  f.grid->SetBorderStyle(bsSingle);
  EXPECT_EQ(f.grid->ClientWidth(), 396);
  EXPECT_EQ(f.Viewport()->width(), 396 - SystemScrollBarWidth());
  f.grid->SetCtl3D(false);
  EXPECT_EQ(f.grid->ClientWidth(), 398);
  EXPECT_EQ(f.Viewport()->width(), 398 - SystemScrollBarWidth());
  f.grid->SetBorderStyle(bsNone);
  f.grid->SetOptions(f.grid->Options() | dgIndicator);
  EXPECT_EQ(f.grid->CellRect(1, 1).Left, TDBGrid::kIndicatorWidth);
  EXPECT_EQ(f.grid->CellRect(0, 1).Width(), TDBGrid::kIndicatorWidth);
}

TEST(DBGrid, TheHorizontalBarShowsOnlyWhenTheColumnsAreWiderThanTheCells) {
  PeopleGrid f;
  f.Show();
  f.grid->SetScrollBars(ssBoth);
  // NAME 150 and CITY 100: ACTIVE fills the rest exactly, then one pixel
  // more.
  const int32_t exact = f.grid->ClientWidth() - SystemScrollBarWidth() - 250;
  f.grid->Columns()[2]->SetWidth(exact);
  EXPECT_FALSE(f.grid->HorizontalBarShown());
  EXPECT_FALSE(HorizontalBar(*f.grid)->isVisibleTo(f.grid->Widget()));
  f.grid->Columns()[2]->SetWidth(exact + 1);
  EXPECT_TRUE(f.grid->HorizontalBarShown());
  EXPECT_TRUE(HorizontalBar(*f.grid)->isVisibleTo(f.grid->Widget()));
  // The bar takes its height from the rows: one whole row fewer fits.
  EXPECT_EQ(f.grid->VisibleRowCount(), (300 - SystemScrollBarWidth() - 20) / 24);
}

TEST(DBGrid, TitlesAndCellsAlignTheirTextAndATitlesEdgeDragsTheColumnsWidth) {
  PeopleGrid f;
  f.grid->SetDefaultDrawing(true);
  f.grid->Columns()[0]->Title().SetAlignment(taRightJustify);
  f.grid->Columns()[1]->SetAlignment(taCenter);
  f.Show();
  const QImage shot = GrabForm(f.form, "aligned");
  const QColor fixed = ToQColor(f.grid->FixedColor());
  const QColor window = ToQColor(clWindow);
  // "NAME" at the title's right edge; the cities in the middle of theirs.
  EXPECT_EQ(Differing(shot, Rect(0, 0, 100, 20), fixed), 0);
  EXPECT_GT(Differing(shot, Rect(110, 0, 150, 20), fixed), 0);
  EXPECT_EQ(Differing(shot, Rect(150, 44, 175, 284), window), 0);
  EXPECT_GT(Differing(shot, Rect(180, 44, 220, 284), window), 0);
  EXPECT_EQ(Differing(shot, Rect(225, 44, 250, 284), window), 0);

  // Dragging the title's right edge of NAME from 150 to 180.
  QWidget* v = f.Viewport();
  auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(x, 10), v->mapToGlobal(QPointF(x, 10)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
  };
  send(QEvent::MouseMove, 149, Qt::NoButton);
  EXPECT_EQ(v->cursor().shape(), Qt::SplitHCursor);
  send(QEvent::MouseButtonPress, 150, Qt::LeftButton);
  send(QEvent::MouseMove, 170, Qt::LeftButton);
  send(QEvent::MouseMove, 180, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, 180, Qt::NoButton);
  EXPECT_EQ(f.grid->Columns()[0]->Width(), 180);
  EXPECT_EQ(f.grid->CellRect(1, 1).Left, 180);
  EXPECT_EQ(f.people->RecNo(), 1);  // the title's press moved nothing
}

TEST(DBGrid, ColumnsBindByNameIgnoringCaseAndAMissingNameDrawsEmptyCells) {
  PeopleGrid f;
  f.grid->Columns().Clear();
  TColumn* name = f.grid->Columns().Add({.FieldName = u"name", .Width = 150});
  TColumn* missing = f.grid->Columns().Add({.FieldName = u"MISSING", .Width = 100});
  ASSERT_NE(name->Field(), nullptr);
  EXPECT_EQ(name->Field()->FieldName(), u"NAME");
  EXPECT_EQ(missing->Field(), nullptr);
  EXPECT_EQ(missing->Title().Caption(), u"MISSING");
  f.Show();
  const QImage shot = GrabForm(f.form, "missing");
  // The missing column's data cells are the grid's colour only.
  EXPECT_EQ(Differing(shot, Rect(150, 20, 250, 284), ToQColor(clWindow)), 0);
  f.Paint();
  const std::vector<DrawnCell> cells = f.Column(1);
  ASSERT_EQ(cells.size(), 11u);
  for (const DrawnCell& c : cells) EXPECT_FALSE(c.field);
}

TEST(DBGrid, AReopenedQueryRebindsByNameAndASwitchedSourceShowsItsRecords) {
  PeopleGrid f;
  auto query = Db().NewQuery(u"SELECT NAME, CITY FROM PEOPLE ORDER BY ID");
  auto* viaQuery = Make<TDataSource>(u"ds_query", &f.form);
  viaQuery->SetDataSet(query.get());
  query->Open();
  f.grid->SetDataSource(viaQuery);
  f.grid->Columns().Clear();
  f.grid->Columns().Add({.FieldName = u"CITY", .Width = 100});
  f.grid->Columns().Add({.FieldName = u"NAME", .Width = 150});
  f.Show();
  f.Paint();
  EXPECT_EQ(f.Column(1).at(0).text, u"Person 01");
  // The new statement has its columns in another order (and one more).
  query->Close();
  EXPECT_EQ(f.grid->Columns()[1]->Field(), nullptr);
  query->SetSQLText(u"SELECT ID, CITY, NAME FROM PEOPLE WHERE ID > 2 ORDER BY ID");
  query->Open();
  EXPECT_EQ(f.grid->Columns()[1]->Field(), query->FieldByName(u"NAME"));
  EXPECT_EQ(f.grid->Columns()[0]->Field(), query->FieldByName(u"CITY"));
  f.Paint();
  EXPECT_EQ(f.Column(1).at(0).text, u"Person 03");
  EXPECT_EQ(f.Column(0).at(0).text, u"City 3");

  auto big = Db().NewQuery(u"SELECT NAME, CITY FROM BIG ORDER BY ID");
  auto* overBig = Make<TDataSource>(u"ds_big", &f.form);
  overBig->SetDataSet(big.get());
  big->Open();
  f.grid->SetDataSource(overBig);
  f.Paint();
  EXPECT_EQ(f.Column(1).at(0).text, u"Row 00001");
  EXPECT_EQ(f.Column(1).at(10).text, u"Row 00011");
}

TEST(DBGrid, EachRowIsDrawnOnItsRecordAndOnlyTheCurrentOneIsSelected) {
  PeopleGrid f;
  f.grid->SetDefaultDrawing(false);
  f.Show();
  f.Paint();
  ASSERT_EQ(f.drawn.size(), 33u);
  for (const DrawnCell& c : f.drawn) {
    EXPECT_EQ(c.recNo, c.row);
    EXPECT_EQ(c.rect.Top, 20 + 24 * (c.row - 1));
    EXPECT_EQ(c.rect.Height(), 24);
    EXPECT_EQ((c.state & gdSelected) != 0, c.row == 1 && c.dataCol == 0) << c.row << "," << c.dataCol;
  }
  ExpectWholeWindow(f, 1);
  // The active record came back, and the cursor with it.
  EXPECT_EQ(f.people->RecNo(), 1);
  f.people->Next();
  EXPECT_EQ(f.people->FieldByName(u"NAME")->AsString(), u"Person 02");
  f.people->Prior();

  f.grid->SetOptions(f.grid->Options() | dgRowSelect);
  f.Paint();
  ASSERT_EQ(f.drawn.size(), 33u);
  for (const DrawnCell& c : f.drawn) EXPECT_EQ((c.state & gdSelected) != 0, c.row == 1) << c.row;
}

TEST(DBGrid, MovesAfterPaintsThatReadRecNoInEveryCellKeepTheWindowWhole) {
  PeopleGrid f;
  f.Show();
  f.Click(10, 130);  // row 5
  f.Paint();
  ExpectWholeWindow(f, 1);
  for (int i = 0; i < 8; ++i) {
    f.Key(Qt::Key_Down);
    f.Paint();
  }
  EXPECT_EQ(f.people->FieldByName(u"NAME")->AsString(), u"Person 13");
  ExpectWholeWindow(f, 3);
  f.Key(Qt::Key_PageDown);
  f.Paint();
  EXPECT_EQ(f.people->FieldByName(u"NAME")->AsString(), u"Person 24");
  ExpectWholeWindow(f, 14);
}

TEST(DBGrid, ClicksKeysAndTheWheelMoveTheDatasetReadingOnlyWhatComesIntoView) {
  PeopleGrid f;
  int scrolls = 0;
  std::vector<TColumn*> clicked;
  f.people->AfterScroll = [&](TDataSet*) { ++scrolls; };
  f.grid->OnCellClick = [&](TColumn* c) { clicked.push_back(c); };
  f.Show();
  f.Click(10, 130);
  EXPECT_EQ(f.people->RecNo(), 5);
  EXPECT_EQ(scrolls, 1);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], f.grid->Columns()[0]);

  f.people->reads = 0;
  for (int i = 0; i < 8; ++i) f.Key(Qt::Key_Down);
  EXPECT_EQ(f.people->RecNo(), 13);
  EXPECT_LE(f.people->reads, 2);
  f.Paint();
  EXPECT_EQ(f.Column(0).at(0).text, u"Person 03");

  f.Key(Qt::Key_PageDown);
  EXPECT_EQ(f.people->RecNo(), 24);
  f.people->reads = 0;
  f.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(f.people->RecNo(), 30);
  EXPECT_LE(f.people->reads, 22);
  f.Key(Qt::Key_Down);  // adds no record
  EXPECT_EQ(f.people->RecNo(), 30);
  EXPECT_EQ(f.people->RecordCount(), 30);
  UserWheel(f.Viewport(), 10, 130, 1);
  EXPECT_EQ(f.people->RecNo(), 29);
  f.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(f.people->RecNo(), 1);

  // Insert and Ctrl+Delete add and delete nothing.
  f.Key(Qt::Key_Insert);
  f.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(f.people->State(), dsBrowse);
  EXPECT_EQ(f.people->RecordCount(), 30);

  int exits = 0;
  f.grid->OnColExit = [&](TObject*) {
    ++exits;
    EXPECT_EQ(f.grid->SelectedIndex(), 0);  // before the move
  };
  f.Key(Qt::Key_Tab);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(f.grid->SelectedIndex(), 1);
  EXPECT_EQ(f.grid->SelectedField(), f.people->FieldByName(u"CITY"));
  f.grid->SetSelectedIndex(0);  // in code: no exit
  EXPECT_EQ(exits, 1);
  // With whole rows selected, Tab leaves the grid and arrows keep the column.
  f.grid->SetOptions(f.grid->Options() | dgRowSelect);
  f.Key(Qt::Key_Right);
  EXPECT_EQ(f.grid->SelectedIndex(), 0);
  EXPECT_EQ(exits, 1);
}

TEST(DBGrid, TheBarShowsTheRecordAndItsThumbMovesOncePerTurnOfTheLoop) {
  PeopleGrid f;
  auto big = Db().Table(u"BIG");
  big->Open();
  f.source->SetDataSet(big.get());
  f.Show();
  QScrollBar* bar = VerticalBar(*f.grid);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 10000);
  EXPECT_EQ(bar->value(), 1);
  big->reads = 0;
  f.Key(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 12);
  EXPECT_LE(big->reads, 11 + 2);
  // Three drags before the loop turns: one move, to the last.
  big->reads = 0;
  bar->setSliderPosition(2500);
  bar->setSliderPosition(4000);
  bar->setSliderPosition(5000);
  EXPECT_EQ(big->RecNo(), 12);
  ProcessMessages();
  EXPECT_EQ(big->RecNo(), 5000);
  EXPECT_LE(big->reads, 2 * 11);
  f.Paint();
  EXPECT_EQ(f.Column(0).at(5).text, u"Row 05000");  // centred in the window
}

TEST(DBGrid, EditsThroughTheDatasetShowInTheGridTheTextAndTheMemo) {
  PeopleGrid f;
  auto* text =
      Make<TDBText>(u"dt_name", &f.form, {.Bounds = {0, 310, 150, 17}, .DataSource = f.source, .DataField = u"NAME"});
  auto* memo = Make<TDBMemo>(u"mo_notes", &f.form,
                             {.Bounds = {160, 305, 200, 40}, .DataSource = f.source, .DataField = u"NOTES"});
  int beforePost = 0;
  int afterPost = 0;
  f.people->BeforePost = [&](TDataSet*) { ++beforePost; };
  f.people->AfterPost = [&](TDataSet*) { ++afterPost; };
  f.Show();
  f.Click(10, 20 + 24 * 3 + 5);  // row 4
  ASSERT_EQ(f.people->RecNo(), 4);

  auto shown = [&] {
    f.Paint();
    return std::vector<std::u16string>{f.Column(0).at(3).text, text->FieldText(), memo->Lines().Text()};
  };
  f.people->Edit();
  f.people->FieldByName(u"NAME")->SetAsString(u"Ann");
  f.people->FieldByName(u"NOTES")->SetAsString(u"Ann's notes");
  EXPECT_EQ(shown(), (std::vector<std::u16string>{u"Ann", u"Ann", u"Ann's notes\r\n"}));
  f.people->Cancel();
  EXPECT_EQ(shown(), (std::vector<std::u16string>{u"Person 04", u"Person 04", u"Notes of 04\r\n"}));

  f.people->Edit();
  f.people->FieldByName(u"NAME")->SetAsString(u"Ann");
  f.people->FieldByName(u"NOTES")->SetAsString(u"Ann's notes");
  f.people->Post();
  EXPECT_EQ(beforePost, 1);
  EXPECT_EQ(afterPost, 1);
  EXPECT_EQ(shown(), (std::vector<std::u16string>{u"Ann", u"Ann", u"Ann's notes\r\n"}));

  // A pending edit is posted before the click moves.
  f.people->Edit();
  f.people->FieldByName(u"CITY")->SetAsString(u"Lyon");
  f.Click(10, 20 + 24 * 8 + 5);  // row 9
  EXPECT_EQ(afterPost, 2);
  EXPECT_EQ(f.people->State(), dsBrowse);
  EXPECT_EQ(f.people->RecNo(), 9);
  f.Paint();
  EXPECT_EQ(f.Column(1).at(3).text, u"Lyon");

  // A refused post shows one dialog and leaves the edit as it was.
  f.Click(10, 20 + 24 * 3 + 5);
  f.people->BeforePost = [](TDataSet*) { throw EDatabaseError(u"Name is required"); };
  f.people->Edit();
  f.people->FieldByName(u"NAME")->SetAsString(u"Ann");
  f.Click(10, 20 + 24 * 8 + 5);
  ProcessMessages();
  EXPECT_EQ(f.seams.dialogs.exceptions, std::vector<std::u16string>{u"Name is required."});
  EXPECT_EQ(f.people->State(), dsEdit);
  EXPECT_EQ(f.people->RecNo(), 4);
  EXPECT_EQ(f.people->FieldByName(u"NAME")->AsString(), u"Ann");
  f.people->BeforePost = nullptr;
  f.people->Cancel();
}

TEST(DBGrid, AClosedSourceShowsTheTitlesAnEmptyOneABlankRowForTheHandler) {
  PeopleGrid f;
  f.grid->SetDefaultDrawing(false);
  f.Show();
  f.people->Close();
  f.Paint();
  EXPECT_TRUE(f.drawn.empty());
  EXPECT_EQ(f.grid->RowCount(), 1);
  EXPECT_FALSE(VerticalBar(*f.grid)->isEnabled());
  f.Click(10, 130);
  f.Key(Qt::Key_Down);
  EXPECT_TRUE(f.seams.dialogs.exceptions.empty());
  f.people->Open();
  f.Paint();
  EXPECT_EQ(f.Column(0).at(0).text, u"Person 01");

  Db().Exec(u"DELETE FROM PEOPLE");
  f.people->Refresh();
  f.Paint();
  ASSERT_EQ(f.drawn.size(), 3u);
  for (const DrawnCell& c : f.drawn) {
    EXPECT_TRUE(c.empty);
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(c.state & gdSelected, 0);
  }
  f.Click(10, 30);
  EXPECT_TRUE(f.seams.dialogs.exceptions.empty());
}

TEST(DBGrid, AFreedSourceLeavesTheTitleRow) {
  PeopleGrid f;
  f.Show();
  delete f.source;
  f.source = nullptr;
  EXPECT_EQ(f.grid->DataSource(), nullptr);
  f.Paint();
  EXPECT_TRUE(f.drawn.empty());
  EXPECT_EQ(f.grid->RowCount(), 1);
  f.Click(10, 130);
  ProcessMessages();
}

TEST(DBGrid, DisabledControlsPaintNothingUntilTheOneRepaintAfter) {
  PeopleGrid f;
  f.Show();
  f.people->DisableControls();
  for (int i = 0; i < 30; ++i) f.people->Next();
  f.Viewport()->repaint();  // an expose while disabled keeps the picture
  Settle();
  EXPECT_TRUE(f.drawn.empty());
  f.people->EnableControls();
  Settle();
  EXPECT_EQ(f.Paints(), 1);
  EXPECT_EQ(f.drawn.size(), 33u);
  ExpectWholeWindow(f, 20);
}

// A calculated label whose text cannot be made for person 7.
class TLabelField final : public TStringField {
 public:
  explicit TLabelField(TComponent* owner) : TStringField(owner) {}
  std::u16string DisplayText() const override {
    if (DataSet()->FieldByName(u"ID")->AsInteger() == 7) throw EConvertError(u"'seven' is not a valid integer value");
    return TStringField::DisplayText();
  }
};

TEST(DBGrid, AFaultWhileDrawingShowsOneDialogOverRepaintsAndTheOtherCellsAreDrawn) {
  PeopleGrid f;
  f.Show();
  // A calculated field that raises on the record with ID 7.
  auto table = Db().Table(u"PEOPLE");
  auto* id = new TAutoIncField(table.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(table.get());
  auto* name = new TStringField(table.get(), ftString, 40);
  name->SetFieldName(u"NAME");
  name->SetDataSet(table.get());
  auto* label = new TLabelField(table.get());
  label->SetFieldName(u"LABEL");
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(table.get());
  table->OnCalcFields = [&](TDataSet*) { label->SetAsString(u"#" + id->AsString()); };
  table->Open();
  f.source->SetDataSet(table.get());
  f.grid->Columns().Clear();
  f.grid->Columns().Add({.FieldName = u"NAME", .Width = 150});
  f.grid->Columns().Add({.FieldName = u"LABEL", .Width = 100});
  for (int i = 0; i < 3; ++i) {
    f.Paint();
    Settle();
    EXPECT_EQ(f.drawn.size(), 21u);  // the label of row 7 is the one not drawn
  }
  EXPECT_EQ(f.seams.dialogs.exceptions, std::vector<std::u16string>{u"'seven' is not a valid integer value."});
  // New data may fault again.
  table->Refresh();
  f.Paint();
  Settle();
  EXPECT_EQ(f.seams.dialogs.exceptions.size(), 2u);
  f.source->SetDataSet(f.people.get());

  f.seams.dialogs.exceptions.clear();
  f.grid->Columns().Clear();
  f.grid->Columns().Add({.FieldName = u"NAME", .Width = 150});
  f.onCell = [&](const DrawnCell& c) {
    if (c.row == 3) throw EConvertError(u"row 3");
  };
  for (int i = 0; i < 3; ++i) {
    f.Paint();
    Settle();
    EXPECT_EQ(f.drawn.size(), 11u);
  }
  EXPECT_EQ(f.seams.dialogs.exceptions, std::vector<std::u16string>{u"row 3."});
}

TEST(DBGrid, HeightsSetWhileDrawingApplyAtTheNextPaintAndStopThere) {
  PeopleGrid f;
  f.Show();
  // The default height set to what it is, on every cell: no paint follows.
  f.onCell = [&](const DrawnCell&) { f.grid->SetDefaultRowHeight(24); };
  f.grid->Invalidate();
  Settle();
  EXPECT_EQ(f.Paints(), 1);

  // The row being drawn, second on screen, made 5 px: the next paint has
  // row 3 at 20 + 24 + 5, and the window one row more.
  f.drawn.clear();
  f.onCell = [&](const DrawnCell& c) {
    if (c.row == 2) f.grid->SetRowHeights(f.grid->DrawingRow(), 5);
  };
  f.grid->Invalidate();
  Settle();
  Settle();
  ASSERT_EQ(f.Paints(), 2);
  ASSERT_EQ(f.drawn.size(), 11u * 3 + 12u * 3);
  const std::vector<DrawnCell> last(f.drawn.end() - 12 * 3, f.drawn.end());
  EXPECT_EQ(last[2 * 3].rect.Top, 49);
  EXPECT_EQ(last[1 * 3].rect.Height(), 5);
  EXPECT_EQ(f.grid->VisibleRowCount(), 12);
  // The height is the row's on screen: the window moved, row 2 stays 5 px.
  f.people->MoveBy(20);
  f.Paint();
  EXPECT_EQ(f.Column(0).at(1).rect.Height(), 5);
  EXPECT_NE(f.Column(0).at(1).recNo, 2);
}

TEST(DBGrid, HiddenGridsReadNothingAndShowingThemReadsOneWindow) {
  testing::FormSeams seams;
  auto big = Db().Table(u"BIG");
  big->Open();
  TForm form(nullptr, u"fm0993");
  form.SetBounds(0, 0, 640, 480);
  auto* source = Make<TDataSource>(u"ds_big", &form);
  source->SetDataSet(big.get());
  const int64_t afterOpen = big->reads;
  int calls = 0;
  std::vector<TDBGrid*> grids;
  for (int i = 0; i < 20; ++i) {
    grids.push_back(Make<TDBGrid>(
        u"gr_" + Utf8ToUtf16(std::to_string(i)), &form,
        {.Bounds = {i * 20, 0, 400, 300},
         .DataSource = source,
         .OnDrawColumnCell = [&](TObject*, const TRect&, int32_t, TColumn*, TGridDrawState) { ++calls; }}));
  }
  form.AfterConstruction();
  Settle();
  for (TDBGrid* g : grids) EXPECT_EQ(g->Widget(), nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(big->reads, afterOpen);
  form.Show();
  Settle();
  EXPECT_LE(big->reads - afterOpen, 13);
  EXPECT_GT(calls, 0);
}

}  // namespace
}  // namespace platform::vcl::dbtest
