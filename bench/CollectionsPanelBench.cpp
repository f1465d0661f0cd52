// The collections panel on a copy of dvfixture's database of 10,000 records
// per module, on an offscreen main window of 1280 x 800: each collection's
// first show (layouts, the list query, filter list, number total, counts),
// a layout change, a filter change, a find change with its number total,
// and a letter. Goals: the first show under 150 ms; a layout, filter, find
// or letter change under 100 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/collections/hv1000comp.h"
#include "app/modules/collections/hv9800.h"
#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TCollections {
  TCollections() : system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-collections-bench.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    dm = std::make_unique<dovra::Tdm9800>(nullptr);
    dm->DoCreate();
    frame = std::make_unique<dovra::Tfm1000>(nullptr);
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->Show();
    panel = &dovra::InstallCompPanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    panel->bts_compClick(nullptr);
  }
  ~TCollections() {
    frame.reset();
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  fs::path copy;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9800> dm;
  std::unique_ptr<dovra::Tfm1000> frame;
  dovra::TCompPanel* panel = nullptr;
};

void BM_FirstShow(benchmark::State& state) {
  TCollections c;
  void (dovra::TCompPanel::*open[])(platform::TObject*) = {
      &dovra::TCompPanel::bts_compClick, &dovra::TCompPanel::bts_wineClick, &dovra::TCompPanel::bts_postClick,
      &dovra::TCompPanel::bts_freeClick};
  const auto click = open[state.range(0)];
  for (auto _ : state) (c.panel->*click)(nullptr);
  state.counters["rows"] = c.dm->quhv_comp_data_recs->RecordCount();
}
BENCHMARK(BM_FirstShow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LayoutChange(benchmark::State& state) {
  TCollections c;
  int32_t position = 0;
  for (auto _ : state) {
    position = position == 0 ? 1 : 0;
    c.panel->cx_comp_data_layout->SetItemIndex(position);
    c.panel->cx_comp_data_layoutChange(nullptr);
  }
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state) {
  TCollections c;
  c.panel->cx_comp_data_layout->SetItemIndex(1);
  c.panel->cx_comp_data_layoutChange(nullptr);
  int32_t entry = 0;
  const int32_t entries = c.panel->cx_comp_data_filter->Items().Count();
  for (auto _ : state) {
    entry = entry == 0 && entries > 1 ? 1 : 0;
    c.panel->cx_comp_data_filter->SetItemIndex(entry);
    c.panel->cx_comp_data_filterChange(nullptr);
  }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

void BM_FindChange(benchmark::State& state) {
  TCollections c;
  bool typed = false;
  for (auto _ : state) {
    typed = !typed;
    c.panel->ed_comp_find->SetText(typed ? u"an" : u"");
  }
  state.counters["total"] = static_cast<double>(c.panel->NumberTotal());
}
BENCHMARK(BM_FindChange)->Unit(benchmark::kMillisecond);

void BM_Letter(benchmark::State& state) {
  TCollections c;
  bool m = false;
  for (auto _ : state) {
    m = !m;
    c.panel->bt_comp_AClick(c.frame->FindComponent(m ? u"bt_comp_M" : u"bt_comp_B"));
  }
}
BENCHMARK(BM_Letter)->Unit(benchmark::kMillisecond);

}  // namespace
