/*
 * Shared setup for the data control tests: one engine and database for the whole run, a form with
 * a grid over PEOPLE, and helpers that send input and grab images. The grid's draw handler logs
 * each painted cell in `drawn`, which the query helpers then read. A test shows the form first,
 * then paints or sends input, and checks the log or the dataset.
 */
#include "platform/dbctrls/tests/DBCtrlsFixture.h"

#include <QApplication>
#include <QThread>
#include <QWheelEvent>

#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"

namespace platform::vcl::dbtest {
namespace {

// The engine and the database for the whole program: BIG is filled once.
class DatabaseEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    FEngine = std::make_unique<dve::TDVEEngineScope>();
    FDb = std::make_unique<PeopleDatabase>();
    FDb->MakeBig();
  }
  void TearDown() override {
    // Reverse of SetUp: the database goes while the engine still exists.
    FDb.reset();
    FEngine.reset();
  }
  PeopleDatabase& Db() { return *FDb; }

 private:
  std::unique_ptr<dve::TDVEEngineScope> FEngine;
  std::unique_ptr<PeopleDatabase> FDb;
};

// googletest owns the registered environment and deletes it, so this pointer must not be deleted.
// Db() works only between SetUp and TearDown, when FDb is set.
DatabaseEnvironment* const gEnvironment =
    static_cast<DatabaseEnvironment*>(::testing::AddGlobalTestEnvironment(new DatabaseEnvironment));

}  // namespace

PeopleDatabase& Db() {
  return gEnvironment->Db();
}

std::unique_ptr<CountingTable> OpenPeople() {
  // Made again on each call, unlike BIG, because tests change PEOPLE; one deletes all its rows.
  Db().MakePeople();
  auto t = Db().Table(u"PEOPLE");
  t->Open();
  dynamic_cast<TBooleanField&>(*t->FieldByName(u"ACTIVE")).SetDisplayValues(u"Yes;No");
  return t;
}

PeopleGrid::PeopleGrid(const std::u16string& formName) : people(OpenPeople()), form(nullptr, formName) {
  form.SetBounds(0, 0, 480, 360);
  source = Make<TDataSource>(u"ds_people", &form);
  source->SetDataSet(people.get());
  grid = Make<TDBGrid>(
      u"gr_people", &form,
      {.Bounds = {0, 0, 400, 300},
       .DataSource = source,
       .Options = dgTitles | dgTabs | dgColumnResize,
       .DefaultRowHeight = 24,
       .TitleRowHeight = 20,
       .BorderStyle = bsNone,
       .ScrollBars = ssVertical,
       .Columns = {{.FieldName = u"NAME", .Width = 150},
                   {.FieldName = u"CITY", .Width = 100},
                   {.FieldName = u"ACTIVE", .Width = 80}},
       .OnDrawColumnCell = [this](TObject*, const TRect& rect, int32_t dataCol, TColumn* column, TGridDrawState state) {
         TDataSet& d = *grid->DataSource()->DataSet();
         DrawnCell cell{.row = grid->DrawingRow(),
                        .dataCol = dataCol,
                        .recNo = d.IsEmpty() ? 0 : d.RecNo(),
                        .text = column->Field() != nullptr ? column->Field()->DisplayText() : u"",
                        .rect = rect,
                        .state = state,
                        .empty = d.IsEmpty(),
                        .field = column->Field() != nullptr};
         // Logged before onCell runs, so a cell whose handler throws is still recorded.
         drawn.push_back(cell);
         if (onCell) onCell(drawn.back());
       }});
  form.AfterConstruction();
}

PeopleGrid::~PeopleGrid() {
  // The grid's handlers use this fixture; the form goes first.
  onCell = nullptr;
}

void PeopleGrid::Show() {
  form.Show();
  Settle();
  drawn.clear();
}

void PeopleGrid::Paint() {
  drawn.clear();
  Viewport()->repaint();
}

std::vector<DrawnCell> PeopleGrid::Column(int32_t dataCol) const {
  std::vector<DrawnCell> out;
  for (const DrawnCell& c : drawn) {
    if (c.dataCol == dataCol) out.push_back(c);
  }
  return out;
}

// Counts paints by the first data row's cell in column 0. With titles that is row 1, so two full
// paints give 2; a paint that misses that cell adds nothing.
int32_t PeopleGrid::Paints() const {
  int32_t n = 0;
  for (const DrawnCell& c : drawn) {
    if (c.dataCol == 0 && c.row == grid->TitleOffset()) ++n;
  }
  return n;
}

void PeopleGrid::Click(int x, int y) {
  Testing::UserClick(Viewport(), x, y);
}

void PeopleGrid::Key(int qtKey, int modifiers) {
  Testing::UserKey(grid->Widget(), qtKey, {}, modifiers);
}

// Repeated passes let posted work that posts more work, and short timers, finish; the last pass
// takes what came due during the final sleep.
void Settle() {
  for (int i = 0; i < 4; ++i) {
    ProcessMessages();
    QThread::msleep(10);
  }
  ProcessMessages();
}

// Qt reports 120 per wheel notch, so -1 sends -120, a turn towards the user.
void UserWheel(QWidget* target, int x, int y, int notches) {
  const QPointF at(x, y);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

// Call only from a running test: current_test_info() is null outside one. An image that cannot be
// loaded comes back null, so callers check isNull().
QImage GrabForm(TForm& form, const char* state) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  return QImage(QString::fromStdString(Testing::Grab(form, Utf8ToUtf16(state), name)));
}

}  // namespace platform::vcl::dbtest
