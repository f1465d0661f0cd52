// The book record forms on a copy of dvfixture's database of 10,000
// records per module and mode, in an offscreen main window: each form's
// opening on a book of the list (new, modify, view, delete, lend), and a
// new and a modify save. Goals: an opening under 100 ms, a save under
// 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/books/BookEntrySave.h"
#include "app/modules/books/hv1110.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/hv1150.h"
#include "app/modules/books/hv1180.h"
#include "app/modules/books/hv1190.h"
#include "app/modules/books/hv9100.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

// The forms over their own copy of the database (the saves write).
struct TBookForms {
  // The order matters: the file name and the crypto parameters are set before the database opens,
  // and the tables and the query need it open. The book found at the end is the one that all the
  // forms and saves work on.
  TBookForms() : window(nullptr), system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-book-forms-bench.adb";
    // Overwriting gives each TBookForms the untouched records again, whatever earlier saves added
    // or a broken-off run left behind.
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    window.vgb_texts_active = true;
    window.vgb_validate_clicks = false;
    window.proc_load_multi_language(u"EN");
    dm = std::make_unique<dovra::Tdm9100>(nullptr);
    dm->DoCreate();
    // The cast picks out the tables among the module's components; the others are passed over.
    for (int32_t i = 0; i < dm->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"select top 1 hv_book_hist_id from hv_book_hist where hv_book_hist_disc = 'book'");
    q.Open();
    id = q.FieldByName(u"hv_book_hist_id")->AsInteger();
    // Stands in for the list's selected row: whatever the argument, the answer is the one book's
    // id. The lambda holds this, so the object must stay where it was built.
    window.ListRecordId = [this](const std::u16string&) -> std::optional<int32_t> { return id; };
    record = *dovra::ReadBookRecord(id);
  }
  // The data module goes first, as its tables are open on the database; the file is removed only
  // once the database is closed.
  ~TBookForms() {
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  // All but the title and the time of saving comes from the record read at the start, so a save
  // carries values that a stored book already has.
  dovra::TBookEntry Entry(const std::u16string& title) const {
    return {.Mode = u"book",
            .Title = title,
            .Publisher = record.Publisher,
            .Whereis = record.Whereis,
            .BookForm = record.BookForm,
            .Content = record.Content,
            .Language = record.MyLanguage,
            .Country = record.MyCountry,
            .Author = record.Author,
            .Owner = record.Owner,
            .Saved = platform::Clock().Now()};
  }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9100> dm;
  int32_t id = 0;
  dovra::TBookRecord record;
};

// The form is built once, outside the timing, and only FormShow is repeated; the figure is
// therefore that of showing an existing form, without its construction.
template <class TForm>
void BM_Opening(benchmark::State& state) {
  TBookForms f;
  TForm form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) form.FormShow(nullptr);
}
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1110)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1120)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1190)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1150)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1180)->Unit(benchmark::kMillisecond);

// The counter makes each title different: Bench 1, Bench 2 and so on. Every iteration adds a book,
// so the table grows during a run; the next run of the function starts from a new copy.
void BM_NewSave(benchmark::State& state) {
  TBookForms f;
  int32_t n = 0;
  for (auto _ : state) dovra::BookSaveNew(f.window, f.Entry(u"Bench " + platform::IntToStr(++n)), {});
}
BENCHMARK(BM_NewSave)->Unit(benchmark::kMillisecond);

// Saves the same book over and over, so the table does not grow. The new title each time means
// that there is a real change to write, while the id, reference and picture flag stay those of the
// record read at the start.
void BM_ModifySave(benchmark::State& state) {
  TBookForms f;
  int32_t n = 0;
  for (auto _ : state)
    dovra::BookSaveChanges(f.window, f.Entry(u"Bench " + platform::IntToStr(++n)),
                           {.Id = f.id, .Reference = f.record.Reference}, {.Present = f.record.ImageYn});
}
BENCHMARK(BM_ModifySave)->Unit(benchmark::kMillisecond);

}  // namespace
