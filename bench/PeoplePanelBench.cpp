// The people panel on a copy of dvfixture's database of 10,000 persons, on
// an offscreen main window of 1280 x 800: the panel's first show (layouts,
// the contacts query, filter list, counts), a layout change, a filter
// change, a letter, and the photo view's first show; the contacts grid's
// paint counts the rows it reads. Goals: the first show under 150 ms; a
// layout, filter or letter change under 100 ms; the grid reads only the
// rows on screen.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/people/hv1000peop.h"
#include "app/modules/people/hv9200.h"
#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TPeople {
  TPeople() : system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-people-panel-bench.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    dm = std::make_unique<dovra::Tdm9200>(nullptr);
    dm->DoCreate();
    frame = std::make_unique<dovra::Tfm1000>(nullptr);
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->Show();
    panel = &dovra::InstallPeoplePanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    panel->Open(u"tile_peop");
  }
  ~TPeople() {
    frame.reset();
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  void Layout(int32_t position) {
    panel->cx_peop_data_layout->SetItemIndex(position);
    panel->cx_peop_data_layoutChange(nullptr);
  }
  fs::path copy;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9200> dm;
  std::unique_ptr<dovra::Tfm1000> frame;
  dovra::TPeoplePanel* panel = nullptr;
};

void BM_FirstShow(benchmark::State& state) {
  TPeople p;
  for (auto _ : state) p.panel->Open(u"tile_peop");
  state.counters["rows"] = p.dm->quhv_peop_data_recs->RecordCount();
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

void BM_LayoutChange(benchmark::State& state) {
  TPeople p;
  int32_t position = 0;
  for (auto _ : state) {
    position = position == 0 ? 2 : 0;
    p.Layout(position);
  }
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state) {
  TPeople p;
  p.Layout(2);
  int32_t entry = 0;
  const int32_t entries = p.panel->cx_peop_data_filter->Items().Count();
  for (auto _ : state) {
    entry = entry == 0 && entries > 1 ? 1 : 0;
    p.panel->cx_peop_data_filter->SetItemIndex(entry);
    p.panel->cx_peop_data_filterChange(nullptr);
  }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

void BM_Letter(benchmark::State& state) {
  TPeople p;
  bool m = false;
  for (auto _ : state) {
    m = !m;
    p.panel->bt_peop_AClick(p.frame->FindComponent(m ? u"bt_peop_M" : u"bt_peop_B"));
  }
}
BENCHMARK(BM_Letter)->Unit(benchmark::kMillisecond);

void BM_PhotoViewFirstShow(benchmark::State& state) {
  TPeople p;
  for (auto _ : state) {
    // Each switch to the photos is a first show: the list runs again.
    p.panel->proc_peop_data_exec_query(nullptr);
    p.panel->bt_peop_imageClick(nullptr);
    p.panel->dg_peop_image->Repaint();
    p.panel->bt_peop_imageClick(nullptr);
  }
  state.counters["decodes"] = p.panel->PhotoDecodes();
}
BENCHMARK(BM_PhotoViewFirstShow)->Unit(benchmark::kMillisecond);

void BM_GridPaint(benchmark::State& state) {
  TPeople p;
  size_t read = 0;
  int32_t highest = 0;
  for (auto _ : state) {
    p.panel->PaintedRows.clear();
    p.panel->gr_peop_data->Widget()->grab();
    read = p.panel->PaintedRows.size();
    for (int32_t recNo : p.panel->PaintedRows) highest = std::max(highest, recNo);
  }
  state.counters["rows_read"] = static_cast<double>(read);
  state.counters["highest_row"] = highest;
  state.counters["rows_on_screen"] = p.panel->gr_peop_data->VisibleRowCount();
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMillisecond);

}  // namespace
