// The start screen on dvfixture's database of 10,000 records per module:
// the count refresh (every module's counts, the totals rows and today's
// list, then the tiles laid out) again and with nothing kept from an
// earlier one, each of its blocks alone, and the panel
// switch from a tile's click to the end of its arrival, the slide skipped
// by the clock, for the information tile, a module's stand-in and a panel
// that opens a data grid over 10,000 rows. Goal under 100 ms each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Timers.h"

namespace {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;

// The window shown at 1190 x 670 over the database, on a clock of its own
// so that a slide ends when the clock is moved on.
struct TStartScreen {
  TStartScreen() : system(nullptr) {
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(dovra::bench::TenThousandRecordDatabase()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    system.tbhv_syst_whoami->Open();
    system.tbhv_syst_totals->Open();
    w = std::make_unique<dovra::Tfm1000>(nullptr);
    w->AfterConstruction();
    w->SetBounds(0, 0, 1190, 670);
    w->apn_global->SetVisible(true);
    w->Show();
    w->FormResize(w.get());
    w->Prepare_APS_Global(w.get());
    vcl::ProcessMessages();
  }
  ~TStartScreen() { w->Hide(); }
  // A click and the wait for its arrival; then back to the start page.
  void Switch(const char16_t* tile) {
    w->tile_infoClick(w->NamedAs<dovra::TMetroTile>(tile));
    Settle();
  }
  void Back() {
    w->vgb_page_change_allowed = true;
    w->lb_alerts_update_status->SetCaption(u"no update");
    w->aps_global->SetPageIndex(-1);
    Settle();
  }
  void Settle() {
    while (w->aps_global->Changing()) {
      clock.Advance(1000);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }

  platform::TestClock clock;
  platform::ScopedClock useClock{clock};
  vcl::ClockTimerService timers{clock};
  vcl::ScopedTimerService useTimers{timers};
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tfm1000> w;
};

// The pages of the database file decrypted per run and their bytes (MB),
// the rows loaded to test conditions and the index entries walked,
// reported beside the times (the first run's reads of a cold cache
// included).
struct TDecryptedPages {
  explicit TDecryptedPages(benchmark::State& s)
      : state(s),
        pages(dve::DVEWorkCounts().PagesDecrypted.load()),
        bytes(dve::DVEWorkCounts().BytesDecrypted.load()),
        rows(dve::DVEWorkCounts().RowsRead.load()),
        entries(dve::DVEWorkCounts().IndexEntriesRead.load()) {}
  void Report() {
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["pages"] = static_cast<double>(dve::DVEWorkCounts().PagesDecrypted.load() - pages) / runs;
    state.counters["MB"] = static_cast<double>(dve::DVEWorkCounts().BytesDecrypted.load() - bytes) / runs / 1e6;
    state.counters["rows"] = static_cast<double>(dve::DVEWorkCounts().RowsRead.load() - rows) / runs;
    state.counters["entries"] = static_cast<double>(dve::DVEWorkCounts().IndexEntriesRead.load() - entries) / runs;
  }
  benchmark::State& state;
  const uint64_t pages;
  const uint64_t bytes;
  const uint64_t rows;
  const uint64_t entries;
};

void BM_CountRefresh(benchmark::State& state) {
  TStartScreen s;
  s.w->update_menu_totals(u"all");  // the start's refresh
  for (auto _ : state) {
    s.w->update_menu_totals(u"all");
    s.w->CalcMetroGlobalMenu(u"all");
  }
}
BENCHMARK(BM_CountRefresh)->Unit(benchmark::kMillisecond);

// The same with nothing kept from an earlier refresh, as the first one
// after the start.
void BM_CountRefreshUnkept(benchmark::State& state) {
  TStartScreen s;
  TDecryptedPages decrypted(state);
  for (auto _ : state) {
    s.w->FCountMemo.Clear();
    s.w->update_menu_totals(u"all");
    s.w->CalcMetroGlobalMenu(u"all");
  }
  decrypted.Report();
}
BENCHMARK(BM_CountRefreshUnkept)->Unit(benchmark::kMillisecond);

// The first refresh on a window just opened over the file: nothing of it
// read yet by this process.
void BM_CountRefreshCold(benchmark::State& state) {
  TDecryptedPages decrypted(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStartScreen>();
    s->w->FCountMemo.Clear();
    state.ResumeTiming();
    s->w->update_menu_totals(u"all");
    s->w->CalcMetroGlobalMenu(u"all");
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  decrypted.Report();
}
BENCHMARK(BM_CountRefreshCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each block of the refresh alone, nothing kept (the command enabling
// included); "xyz" counts nothing, leaving the enabling's own time.
constexpr const char16_t* kBlocks[] = {u"book", u"disc", u"film", u"peop", u"docs", u"pass", u"todo", u"medc",
                                       u"comp", u"wine", u"post", u"free", u"info", u"bank", u"imag", u"xyz"};
void BM_CountBlock(benchmark::State& state) {
  TStartScreen s;
  const std::u16string block = kBlocks[state.range(0)];
  state.SetLabel(platform::Utf16ToUtf8(block));
  TDecryptedPages decrypted(state);
  for (auto _ : state) {
    s.w->FCountMemo.Clear();
    s.w->update_menu_totals(block);
  }
  decrypted.Report();
}
BENCHMARK(BM_CountBlock)->DenseRange(0, std::size(kBlocks) - 1)->Unit(benchmark::kMillisecond);

// Single statements of the refresh over the collections' 40,000 rows (ten
// thousand of each kind), with the pages each decrypts: a count by a text
// column, the collections' counts and sums, a count of every row, and a
// read of every column for comparison; then the counts of a mode, a flag
// and a status the refresh makes.
constexpr const char16_t* kStatements[] = {
    u"select count(*) as mytotal from hv_comp_hist where hv_comp_hist_compwinepost = 'wine'",
    u"select sum(case when hv_comp_hist_compwinepost = 'wine' then 1 else 0 end) as myitems, sum(case when "
    u"hv_comp_hist_compwinepost = 'wine' then hv_comp_hist_number end) as mysum from hv_comp_hist",
    u"select count(*) as mytotal from hv_comp_hist",
    u"select max(hv_comp_hist_info) as mymax, max(hv_comp_hist_desc) as mydesc from hv_comp_hist",
    u"select count(*) as mytotal from hv_book_hist where hv_book_hist_disc = 'disc'",
    u"select count(*) as mytotal from hv_todo_hist where hv_todo_hist_outstand = true",
    u"select count(*) as mytotal from hv_medc_hist where hv_medc_hist_active_status = 0"};
void BM_CountStatement(benchmark::State& state) {
  TStartScreen s;
  dve::TDVEQuery q{nullptr};
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(kStatements[state.range(0)]);
  TDecryptedPages decrypted(state);
  for (auto _ : state) {
    q.Open();
    benchmark::DoNotOptimize(q.Fields().Fields(0)->AsString());
    q.Close();
  }
  decrypted.Report();
}
BENCHMARK(BM_CountStatement)->DenseRange(0, std::size(kStatements) - 1)->Unit(benchmark::kMillisecond);

// A panel that opens a data grid over the books' 10,000 rows as a list
// opens its query (live, reading what the grid shows) and fits its columns
// on arrival.
class TGridPanel : public dovra::IModulePanel {
 public:
  explicit TGridPanel(dovra::Tfm1000& w) : window(w) {
    page = vcl::Make<dovra::TPanel>(u"pn_book", w.pn_apps_overview, {.Align = vcl::alClient, .Visible = false});
    query.SetDatabaseName("DBBrevane");
    query.SetSQLText(u"select * from hv_book_hist where hv_book_hist_disc = 'book'");
    source.SetDataSet(&query);
    grid = vcl::Make<vcl::TDBGrid>(u"gr_book_data", page, {.Align = vcl::alClient});
    grid->SetDataSource(&source);
  }
  std::u16string Open(const std::u16string&) override {
    dovra::OpenListQuery(query);
    return u"Books";
  }
  void Arrived() override { window.ChangeColumnWidths(grid, false); }
  void CloseRecordSets() override { query.Close(); }
  dovra::Tfm1000& window;
  dovra::TPanel* page = nullptr;
  dve::TDVEQuery query{nullptr};
  platform::TDataSource source{nullptr};
  vcl::TDBGrid* grid = nullptr;
};

void BM_PanelSwitch(benchmark::State& state) {
  TStartScreen s;
  s.w->CalcMetroGlobalMenu(u"all");
  std::unique_ptr<TGridPanel> grid;
  const char16_t* tile = u"tile_info";
  switch (state.range(0)) {
    case 1:
      tile = u"tile_plan";  // the calendar's stand-in here
      break;
    case 2:
      tile = u"tile_todo";
      break;
    case 3:
      grid = std::make_unique<TGridPanel>(*s.w);
      s.w->RegisterPanel(dovra::TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book"}}, grid.get());
      tile = u"tile_book";
      break;
    default:
      break;
  }
  for (auto _ : state) {
    s.Switch(tile);
    state.PauseTiming();
    s.Back();
    state.ResumeTiming();
  }
  if (grid) s.w->UnregisterPanel(grid.get());
}
BENCHMARK(BM_PanelSwitch)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("info_plan_standin_grid")
    ->Unit(benchmark::kMillisecond);

// The grid panel's first switch on a window just opened, its table not read
// yet by this window.
void BM_GridPanelFirstSwitch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStartScreen>();
    s->w->CalcMetroGlobalMenu(u"all");
    TGridPanel grid(*s->w);
    s->w->RegisterPanel(dovra::TPanelSpec{.Container = u"pn_book", .Tiles = {u"tile_book"}}, &grid);
    state.ResumeTiming();
    s->Switch(u"tile_book");
    state.PauseTiming();
    s->w->UnregisterPanel(&grid);
    grid.query.Close();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridPanelFirstSwitch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
