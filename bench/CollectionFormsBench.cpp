// The collection record forms on a copy of dvfixture's database of 10,000
// items per collection, in an offscreen main window: each form's opening on
// an item of the list (new, modify, view, delete, movement, history), and a
// new and a modify save and a stock movement. Goals: an opening under
// 100 ms, a save or a movement under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/collections/CompEntrySave.h"
#include "app/modules/collections/hv1810.h"
#include "app/modules/collections/hv1820.h"
#include "app/modules/collections/hv1825.h"
#include "app/modules/collections/hv1850.h"
#include "app/modules/collections/hv1890.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/hv9800.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

// The forms over their own copy of the database (the saves write).
struct TCompForms {
  TCompForms() : window(nullptr), system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-collection-forms-bench.adb";
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    window.vgb_texts_active = true;
    window.vgb_validate_clicks = false;
    window.proc_load_multi_language(u"EN");
    window.vgs_compmode = u"comp";
    dm = std::make_unique<dovra::Tdm9800>(nullptr);
    dm->DoCreate();
    for (int32_t i = 0; i < dm->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"select top 1 hv_comp_hist_id from hv_comp_hist where hv_comp_hist_compwinepost = 'comp'");
    q.Open();
    id = q.FieldByName(u"hv_comp_hist_id")->AsInteger();
    window.ListRecordId = [this](const std::u16string&) -> std::optional<int32_t> { return id; };
    record = *dovra::ReadCompRecord(id);
  }
  ~TCompForms() {
    dm.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  dovra::TCompEntry Entry(const std::u16string& desc) const {
    return {.Mode = u"comp",
            .Desc = desc,
            .Category = record.Category,
            .Type = record.Type,
            .Location = record.Location,
            .Class = record.Class,
            .Owner = record.Owner,
            .Supplier = record.Supplier,
            .Year = record.Year,
            .City = record.City,
            .State = record.State,
            .Country = record.Country,
            .Web = record.SupplierWeb,
            .Saved = platform::Clock().Now()};
  }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9800> dm;
  int32_t id = 0;
  dovra::TCompRecord record;
};

template <class TForm>
void BM_Opening(benchmark::State& state) {
  TCompForms f;
  TForm form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) form.FormShow(nullptr);
}
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1810)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1820)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1890)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1850)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Opening, dovra::Tfm1825)->Unit(benchmark::kMillisecond);

void BM_HistoryOpening(benchmark::State& state) {
  TCompForms f;
  dovra::Tfm1895 form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) {
    form.FormShow(nullptr);
    f.dm->quhv_comp_move_hist->Close();
  }
}
BENCHMARK(BM_HistoryOpening)->Unit(benchmark::kMillisecond);

void BM_NewSave(benchmark::State& state) {
  TCompForms f;
  int32_t n = 0;
  for (auto _ : state) dovra::CompSaveNew(f.window, f.Entry(u"Bench " + platform::IntToStr(++n)), 1, {});
}
BENCHMARK(BM_NewSave)->Unit(benchmark::kMillisecond);

void BM_ModifySave(benchmark::State& state) {
  TCompForms f;
  int32_t n = 0;
  for (auto _ : state)
    dovra::CompSaveChanges(f.window, f.Entry(u"Bench " + platform::IntToStr(++n)),
                           {.Id = f.id, .Reference = f.record.Reference, .Number = f.record.Number},
                           {.Present = f.record.ImageYn});
}
BENCHMARK(BM_ModifySave)->Unit(benchmark::kMillisecond);

void BM_Movement(benchmark::State& state) {
  TCompForms f;
  for (auto _ : state) dovra::CompSaveMovement(f.id, u"comp", 1, platform::Clock().Now());
}
BENCHMARK(BM_Movement)->Unit(benchmark::kMillisecond);

}  // namespace
