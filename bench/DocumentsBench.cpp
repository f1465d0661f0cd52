// The documents panel on a copy of dvfixture's database of 10,000 records
// per module, on an offscreen main window of 1280 x 800: the documents
// tile's first show (layouts, the list query, filter list, counts), a
// layout change, a filter change, a find change, a letter, the modify
// form's loading and a modify save, with the list rows the grid's painting
// read counted. Goals: the first show under 150 ms; a layout, filter or
// letter change under 100 ms; fm1320 loaded under 100 ms, its save under
// 50 ms; only the rows on screen read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/DocsSave.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/modules/documents/hv1320.h"
#include "app/modules/documents/hv9300.h"
#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark builds its own instance, so the records it saves and the layout, filter or find
// text it leaves behind do not reach the next one. The constructor ends by opening the panel, so
// every timed loop starts on a panel that is already open.
struct TDocuments {
  TDocuments() : system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-documents-bench.adb";
    // The benchmarks work on a copy because BM_ModifySave writes to it; the shared fixture stays
    // as generated. Overwriting also replaces a copy left by an interrupted run.
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    // The file name and the crypto parameters are both set before Open, which works with them.
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    calendar = std::make_unique<dovra::Tdm9600>(nullptr);
    calendar->DoCreate();
    dm = std::make_unique<dovra::Tdm9300>(nullptr);
    dm->DoCreate();
    frame = std::make_unique<dovra::Tfm1000>(nullptr);
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->Show();
    panel = &dovra::InstallDocsPanel(*frame, *dm);
    mod = std::make_unique<dovra::Tfm1320>(nullptr);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    panel->Open(u"tile_docs");
  }
  ~TDocuments() {
    // Released in the reverse of their creation, so the form and the window go before the data
    // modules they use. The database is closed before its file is removed; system itself, a
    // member, outlives this body.
    mod.reset();
    frame.reset();
    dm.reset();
    calendar.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  fs::path copy;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9600> calendar;
  std::unique_ptr<dovra::Tdm9300> dm;
  std::unique_ptr<dovra::Tfm1000> frame;
  std::unique_ptr<dovra::Tfm1320> mod;
  // Not owned: it points at the panel InstallDocsPanel returned, and the destructor only lets it
  // go with the rest.
  dovra::TDocsPanel* panel = nullptr;
};

void BM_FirstShow(benchmark::State& state) {
  TDocuments d;
  for (auto _ : state) d.panel->Open(u"tile_docs");
  // Cleared after the timed loop, so "painted" counts the rows of this one repaint and can be
  // compared with "rows", the query's full record count.
  d.panel->PaintedRows.clear();
  d.panel->gr_docs_data->Repaint();
  state.counters["rows"] = d.dm->quhv_docs_data_recs->RecordCount();
  state.counters["painted"] = static_cast<double>(d.panel->PaintedRows.size());
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

void BM_LayoutChange(benchmark::State& state) {
  TDocuments d;
  int32_t position = 0;
  for (auto _ : state) {
    // Starts at 0, so the runs select 1, 0, 1 and so on, and each one is a real change of layout.
    position = position == 0 ? 1 : 0;
    d.panel->cx_docs_data_layout->SetItemIndex(position);
    d.panel->cx_docs_data_layoutChange(nullptr);
  }
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state) {
  TDocuments d;
  // Layout 1 is chosen untimed, before the entries are counted, so the count belongs to this
  // layout's filter list.
  d.panel->cx_docs_data_layout->SetItemIndex(1);
  d.panel->cx_docs_data_layoutChange(nullptr);
  int32_t entry = 0;
  const int32_t entries = d.panel->cx_docs_data_filter->Items().Count();
  for (auto _ : state) {
    // With 3 entries the runs select 1, 0, 1; with one entry or none the index stays 0 and the
    // same filter is applied again.
    entry = entry == 0 && entries > 1 ? 1 : 0;
    d.panel->cx_docs_data_filter->SetItemIndex(entry);
    d.panel->cx_docs_data_filterChange(nullptr);
  }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

void BM_FindChange(benchmark::State& state) {
  TDocuments d;
  bool typed = false;
  for (auto _ : state) {
    typed = !typed;
    // No handler is called here, unlike for the layout and the filter: the time is that of SetText
    // and what it sets off. Odd runs type "an", even runs clear it.
    d.panel->ed_docs_find->SetText(typed ? u"an" : u"");
  }
}
BENCHMARK(BM_FindChange)->Unit(benchmark::kMillisecond);

void BM_Letter(benchmark::State& state) {
  TDocuments d;
  bool m = false;
  for (auto _ : state) {
    m = !m;
    // The two calls differ only in the sender, the button found by name: M first, then B. The
    // lookup is part of the time.
    d.panel->bt_docs_AClick(d.frame->FindComponent(m ? u"bt_docs_M" : u"bt_docs_B"));
  }
}
BENCHMARK(BM_Letter)->Unit(benchmark::kMillisecond);

void BM_ModifyFormLoad(benchmark::State& state) {
  TDocuments d;
  for (auto _ : state) {
    d.mod->docspass_settings(nullptr);
    d.mod->LoadMasterData();
  }
}
BENCHMARK(BM_ModifyFormLoad)->Unit(benchmark::kMillisecond);

void BM_ModifySave(benchmark::State& state) {
  TDocuments d;
  d.mod->docspass_settings(nullptr);
  d.mod->LoadMasterData();
  // Empty when there is no current document; the benchmark then ends with an error before the id
  // is dereferenced.
  const std::optional<int32_t> id = dovra::DocsCurrentId(*d.dm);
  if (!id) {
    state.SkipWithError("no document");
    return;
  }
  dovra::TDocsEntry entry = d.mod->Entry();
  // A date plus a fraction of a day: 10:00 adds 10/24, about 0.417. Fixed, so every save carries
  // the same moment.
  const platform::TDateTime now = platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
  bool flip = false;
  for (auto _ : state) {
    // Alternates the text so that each save differs from the one before it.
    flip = !flip;
    entry.Info = flip ? u"bench" : u"-";
    dovra::DocsSaveModify(*d.dm, *d.calendar, *id, entry, now);
  }
}
BENCHMARK(BM_ModifySave)->Unit(benchmark::kMillisecond);

}  // namespace
