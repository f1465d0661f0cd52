// The person forms on a copy of dvfixture's database of 10,000 persons, in
// an offscreen main window: the modify form's opening and its save, the
// new-person save, the view's load and one step through the contacts list.
// Goals: the modify form open under 100 ms, its save under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeopleRecord.h"
#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/hv1220.h"
#include "app/modules/people/hv1290.h"
#include "app/modules/people/hv9200.h"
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
struct TPeopleForms {
  // Setup runs in a fixed order: the file is copied and opened with its key, the modules are made
  // over the open database, and the contacts list is filled before the first person is loaded.
  // Each benchmark builds this struct ahead of its timed loop, so none of this is measured.
  TPeopleForms() : window(nullptr), system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-people-records-bench.adb";
    // A copy left behind by an interrupted run is overwritten, so each fixture starts from the
    // same records.
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    window.vgb_texts_active = true;
    window.vgb_validate_clicks = false;
    window.proc_load_multi_language(u"EN");
    calendar = std::make_unique<dovra::Tdm9600>(nullptr);
    calendar->DoCreate();
    dm = std::make_unique<dovra::Tdm9200>(nullptr);
    dm->DoCreate();
    // Both modules go through one loop as their common base. The cast yields null for a component
    // that is not a table, so only tables are opened here.
    for (platform::TDataModule* m :
         {static_cast<platform::TDataModule*>(calendar.get()), static_cast<platform::TDataModule*>(dm.get())})
      for (int32_t i = 0; i < m->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<dve::TDVETable*>(m->Components(i))) t->Open();
    // The contacts query gets a plain statement over all persons, sorted by name. It is closed
    // before its text changes, and the alias ID must stay, because the lookups below read the
    // field by that name.
    dve::TDVEQuery& list = *dm->quhv_peop_data_recs;
    list.Close();
    list.SetDatabaseName("DBBrevane");
    list.SetSQLText(
        u"select hv_peop_hist_id as ID, hv_peop_hist_reference as Reference from hv_peop_hist order by "
        u"hv_peop_hist_last, hv_peop_hist_first1");
    list.Open();
    list.First();
    // The capture refers to the query owned by dm, not to the local name, so it stays valid after
    // the constructor but only as long as dm lives. The argument is ignored, and an empty list
    // gives no id.
    window.ListRecordId = [&list](const std::u16string&) -> std::optional<int32_t> {
      if (list.IsEmpty()) return std::nullopt;
      return list.FieldByName(u"ID")->AsInteger();
    };
    // Needs at least one person in the database; the first by name becomes the record that the
    // saves start from.
    id = list.FieldByName(u"ID")->AsInteger();
    dovra::LoadPersonRecord(*dm, id, {}, record);
  }
  // The modules are freed while the database is still open, and the copy is removed only after it
  // is closed.
  ~TPeopleForms() {
    dm.reset();
    calendar.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  // Only the last name differs from the loaded person; the fields not listed keep their defaults.
  dovra::TPersonEntry Entry(const std::u16string& last) const {
    return {.Last = last,
            .First = record.First,
            .Partner = record.Partner,
            .City = record.City,
            .Category = record.Category,
            .Phone1Type = record.Phone1Type,
            .Phone2Type = record.Phone2Type,
            .Country = record.Country,
            .Owner = record.Owner,
            .Born = record.Born,
            .PartnerBorn = record.PartnerBorn};
  }
  dovra::TSaveMoment Moment() const { return {.Now = platform::Clock().Now(), .LeadDays = 5}; }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9600> calendar;
  std::unique_ptr<dovra::Tdm9200> dm;
  int32_t id = 0;
  dovra::TPersonRecord record;
};

void BM_ModifyOpening(benchmark::State& state) {
  TPeopleForms f;
  dovra::Tfm1220 form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) form.FormShow(nullptr);
}
BENCHMARK(BM_ModifyOpening)->Unit(benchmark::kMillisecond);

// The same person is saved each time under a new last name, Bench 1, then Bench 2, so no save
// repeats the name before it.
void BM_ModifySave(benchmark::State& state) {
  TPeopleForms f;
  int32_t n = 0;
  for (auto _ : state)
    dovra::PeopleSaveModify(*f.dm, *f.calendar, f.id, f.Entry(u"Bench " + platform::IntToStr(++n)), {},
                            {.On = f.record.Photo}, f.Moment());
}
BENCHMARK(BM_ModifySave)->Unit(benchmark::kMillisecond);

// Saves are not undone between iterations, so later ones run on what the earlier ones left.
void BM_NewSave(benchmark::State& state) {
  TPeopleForms f;
  int32_t n = 0;
  for (auto _ : state)
    dovra::PeopleSaveNew(*f.dm, *f.calendar, f.Entry(u"Bench " + platform::IntToStr(++n)), {}, f.Moment());
}
BENCHMARK(BM_NewSave)->Unit(benchmark::kMillisecond);

void BM_ViewLoad(benchmark::State& state) {
  TPeopleForms f;
  dovra::Tfm1290 form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) form.LoadMasterData();
}
BENCHMARK(BM_ViewLoad)->Unit(benchmark::kMillisecond);

// One step forward through the list, back to its start at its end.
void BM_ViewStep(benchmark::State& state) {
  TPeopleForms f;
  dovra::Tfm1290 form(nullptr);
  form.AfterConstruction();
  dve::TDVEQuery& list = *f.dm->quhv_peop_data_recs;
  for (auto _ : state) {
    // The check comes before the step, so the loop can run for more iterations than the list has
    // rows; the return to the start is timed too.
    if (list.Eof()) list.First();
    form.Navigate(1);
  }
}
BENCHMARK(BM_ViewStep)->Unit(benchmark::kMillisecond);

}  // namespace
