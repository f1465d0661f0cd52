// The data controls' tests: the program's fixture database (the engine runs
// around all tests), the people grid on a form of its own, and
// helpers for user input and paints.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/tests/support/PeopleDatabase.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/tests/VclTesting.h"

namespace platform::vcl::dbtest {

using dovra::dbctrls_testing::CountingTable;
using dovra::dbctrls_testing::Numbered;
using dovra::dbctrls_testing::PeopleDatabase;
using dovra::dbctrls_testing::Query;

// The program's database; PEOPLE is made anew by each fixture.
PeopleDatabase& Db();

// "Person 07".
inline std::u16string Person(int32_t n) {
  return Numbered(u"Person ", n, 2);
}

// PEOPLE anew, opened, ACTIVE shown "Yes;No".
std::unique_ptr<CountingTable> OpenPeople();

// What a draw handler saw of one cell.
struct DrawnCell {
  int32_t row = -1;  // DrawingRow()
  int32_t dataCol = -1;
  int32_t recNo = 0;
  std::u16string text;  // the column's field's DisplayText, "" without one
  TRect rect;
  TGridDrawState state = 0;
  bool empty = false;  // the dataset's IsEmpty
  bool field = false;  // the column has a field
};

// The grid: 400 x 300 at the form's (0, 0), no border, a vertical
// bar, rows 24, title 20, no lines, no indicator, columns NAME (150), CITY
// (100), ACTIVE (80), over PEOPLE; every drawn cell recorded.
struct PeopleGrid {
  explicit PeopleGrid(const std::u16string& formName = u"fm_dbgrid");
  ~PeopleGrid();

  // Shows the form and lets it paint; the record starts after.
  void Show();
  // One paint now, recorded alone.
  void Paint();
  // The cells of one column as drawn, in row order.
  std::vector<DrawnCell> Column(int32_t dataCol) const;
  // Paints counted by their first cell.
  int32_t Paints() const;
  QWidget* Viewport() const { return grid->ClientWidget(); }
  // A click at the client point.
  void Click(int x, int y);
  void Key(int qtKey, int modifiers = 0);

  testing::FormSeams seams;
  std::unique_ptr<CountingTable> people;
  TForm form;
  TDataSource* source = nullptr;  // owned by the form
  TDBGrid* grid = nullptr;        // owned by the form
  std::vector<DrawnCell> drawn;
  // Runs in the handler after the record, for a test's own doing.
  std::function<void(const DrawnCell&)> onCell;
};

// Lets the loop run until the paints asked for have happened (Qt paints a
// window a few milliseconds after the request).
void Settle();

// A wheel turn of notches (positive away from the user) over a widget.
void UserWheel(QWidget* target, int x, int y, int notches);
// The form's picture, saved under the test's name (label screens).
QImage GrabForm(TForm& form, const char* state);

}  // namespace platform::vcl::dbtest
