// The data grid over BIG (10,000 rows of an engine table on disk): an
// 800 x 600 grid of 5 columns whose draw handler reads RecNo and two fields
// per cell. Times opening the table with the first paint, a paint, a PageDown, a
// thumb jump (to 25, 50 and 75 %) and Ctrl+End, each with its paint, and
// reports the records each step reads (reads_per_step). Goals: a paint
// under 10 ms, a step under 20 ms. The reads are held by a test
// (platform/dbctrls/tests: a PageDown reads at most the window + 2, a jump
// at most twice the window).
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/foundation/DVEEngine.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/tests/support/PeopleDatabase.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"

namespace {

using namespace platform;
using namespace platform::vcl;
using dovra::dbctrls_testing::CountingTable;
using dovra::dbctrls_testing::PeopleDatabase;

PeopleDatabase* gDatabase = nullptr;  // made in main, around the benchmarks

// The grid on a shown form over BIG, opened; nothing read yet by a paint.
struct BigGrid {
  BigGrid() : table(gDatabase->Table(u"BIG")), form(nullptr, u"fm_datagridbench") {
    form.SetBounds(0, 0, 820, 640);
    source = Make<TDataSource>(u"ds_big", &form);
    source->SetDataSet(table.get());
    grid = Make<TDBGrid>(u"gr_big", &form,
                         {.Bounds = {0, 0, 800, 600},
                          .DataSource = source,
                          .DefaultDrawing = false,
                          .DefaultRowHeight = 24,
                          .Columns = {{.FieldName = u"ID", .Width = 80},
                                      {.FieldName = u"NAME", .Width = 200},
                                      {.FieldName = u"CITY", .Width = 200},
                                      {.FieldName = u"N", .Width = 100},
                                      {.FieldName = u"KIND", .Width = 150}},
                          .OnDrawColumnCell = [this](TObject*, const TRect& rect, int32_t, TColumn*, TGridDrawState) {
                            TDataSet& d = *table;
                            const int32_t recNo = d.RecNo();
                            const std::u16string name = d.FieldByName(u"NAME")->AsString();
                            const int32_t n = d.FieldByName(u"N")->AsInteger();
                            benchmark::DoNotOptimize(recNo + n);
                            grid->Canvas().TextRect(rect, rect.Left + 2, rect.Top + 2, name);
                          }});
    form.AfterConstruction();
  }
  void Open() {
    table->Open();
    form.Show();
    Paint();
  }
  void Paint() {
    ProcessMessages();
    grid->Repaint();
  }
  QScrollBar& Bar() { return *static_cast<QAbstractScrollArea*>(grid->Widget())->verticalScrollBar(); }

  std::unique_ptr<CountingTable> table;
  TForm form;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
};

void BM_OpenAndFirstPaint(benchmark::State& state) {
  int64_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<BigGrid>();
    state.ResumeTiming();
    g->Open();
    reads += g->table->reads;
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["reads_per_step"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state) {
  BigGrid g;
  g.Open();
  g.table->MoveBy(5000);
  g.Paint();
  const int64_t before = g.table->reads;
  for (auto _ : state) g.grid->Repaint();
  // A paint reads nothing: the window holds the rows on screen.
  state.counters["reads_per_step"] = benchmark::Counter(static_cast<double>(g.table->reads - before));
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

void BM_PageDown(benchmark::State& state) {
  BigGrid g;
  g.Open();
  int64_t steps = 0;
  const int64_t readsBefore = g.table->reads;
  for (auto _ : state) {
    // 100 pages and back to the top, so that every run pages the same rows.
    if (steps % 100 == 0) {
      state.PauseTiming();
      g.table->First();
      state.ResumeTiming();
    }
    g.grid->PerformKeyDown(34);
    g.Paint();
    ++steps;
  }
  state.counters["reads_per_step"] =
      benchmark::Counter(static_cast<double>(g.table->reads - readsBefore) / static_cast<double>(steps));
}
BENCHMARK(BM_PageDown)->Iterations(100)->Unit(benchmark::kMillisecond);

// Times a step taken from the first record, with its paint, and counts
// the records it reads.
void TimeFromTop(benchmark::State& state, BigGrid& g, const std::function<void()>& step) {
  int64_t reads = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g.table->First();
    g.Paint();
    const int64_t before = g.table->reads;
    state.ResumeTiming();
    step();
    g.Paint();
    reads += g.table->reads - before;
    ++steps;
  }
  state.counters["reads_per_step"] = benchmark::Counter(static_cast<double>(reads) / static_cast<double>(steps));
}

void BM_ThumbJump(benchmark::State& state) {
  BigGrid g;
  g.Open();
  const int position = static_cast<int>(state.range(0));
  // As a drag does: the thumb moves, the loop applies it, the grid paints.
  TimeFromTop(state, g, [&] { g.Bar().setSliderPosition(g.Bar().maximum() * position / 100); });
}
BENCHMARK(BM_ThumbJump)->Arg(25)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond);

void BM_CtrlEnd(benchmark::State& state) {
  BigGrid g;
  g.Open();
  TimeFromTop(state, g, [&] { g.grid->PerformKeyDown(35, ssCtrl); });
}
BENCHMARK(BM_CtrlEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  dve::TDVEEngineScope engine;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    PeopleDatabase database;
    database.MakeBig();
    gDatabase = &database;
    benchmark::RunSpecifiedBenchmarks();
    gDatabase = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
