// The books panel on a copy of dvfixture's database of 10,000 records per
// module, on an offscreen main window of 1280 x 800: the mode's entry (the
// first show: layouts, the list query, filter list, counts), a layout
// change, a filter change, a letter, and the picture grid's first paint.
// Goals: the first show under 150 ms; a layout, filter, find or letter
// change under 100 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/books/hv1000book.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TBooks {
  TBooks() : system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-books-bench.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    dm = std::make_unique<dovra::Tdm9100>(nullptr);
    dm->DoCreate();
    frame = std::make_unique<dovra::Tfm1000>(nullptr);
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->Show();
    panel = &dovra::InstallBookPanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    panel->mm_book_deta_show_pageClick(nullptr);
  }
  ~TBooks() {
    frame.reset();
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  fs::path copy;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9100> dm;
  std::unique_ptr<dovra::Tfm1000> frame;
  dovra::TBookPanel* panel = nullptr;
};

void BM_FirstShow(benchmark::State& state) {
  TBooks b;
  for (auto _ : state) b.panel->mm_book_deta_show_pageClick(nullptr);
  state.counters["rows"] = b.dm->quhv_book_data_recs->RecordCount();
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

void BM_LayoutChange(benchmark::State& state) {
  TBooks b;
  int32_t position = 0;
  for (auto _ : state) {
    position = position == 0 ? 1 : 0;
    b.panel->cx_book_data_layout->SetItemIndex(position);
    b.panel->cx_book_data_layoutChange(nullptr);
  }
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state) {
  TBooks b;
  b.panel->cx_book_data_layout->SetItemIndex(1);
  b.panel->cx_book_data_layoutChange(nullptr);
  int32_t entry = 0;
  const int32_t entries = b.panel->cx_book_data_filter->Items().Count();
  for (auto _ : state) {
    entry = entry == 0 && entries > 1 ? 1 : 0;
    b.panel->cx_book_data_filter->SetItemIndex(entry);
    b.panel->cx_book_data_filterChange(nullptr);
  }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

void BM_FindChange(benchmark::State& state) {
  TBooks b;
  bool typed = false;
  for (auto _ : state) {
    typed = !typed;
    b.panel->ed_book_find->SetText(typed ? u"an" : u"");
  }
}
BENCHMARK(BM_FindChange)->Unit(benchmark::kMillisecond);

void BM_Letter(benchmark::State& state) {
  TBooks b;
  bool m = false;
  for (auto _ : state) {
    m = !m;
    b.panel->bt_book_AClick(b.frame->FindComponent(m ? u"bt_book_M" : u"bt_book_B"));
  }
}
BENCHMARK(BM_Letter)->Unit(benchmark::kMillisecond);

void BM_PictureGridFirstPaint(benchmark::State& state) {
  TBooks b;
  b.panel->bt_book_imageClick(nullptr);
  for (auto _ : state) {
    // A re-run forgets the decoded covers: each paint is a first one.
    b.panel->proc_book_data_exec_query(nullptr);
    b.panel->dg_book_image->Repaint();
  }
}
BENCHMARK(BM_PictureGridFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
