// The to-do list and forms on a copy of dvfixture's database of 10,000
// items, in an offscreen main window: the list's first run of a layout, a
// layout change, a find, the open-only toggle, the modify form's opening on
// an item of the list, and a new and a modify save. The rows read are those
// a screen of the grid shows (30), so that a figure grows with what is
// shown, not with the table. Goals: a first run under 150 ms, a change of
// layout, filter or toggle under 100 ms, fm1420's opening under 100 ms and
// a save under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoPanelCommands.h"
#include "app/modules/todo/TodoSave.h"
#include "app/modules/todo/hv1420.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TTodoBench {
  TTodoBench() : window(nullptr), system(nullptr) {
    copy = fs::temp_directory_path() / "dovra-todo-bench.adb";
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
    dm = std::make_unique<dovra::Tdm9400>(nullptr);
    dm->DoCreate();
    for (platform::TDataModule* m :
         {static_cast<platform::TDataModule*>(calendar.get()), static_cast<platform::TDataModule*>(dm.get())})
      for (int32_t i = 0; i < m->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<dve::TDVETable*>(m->Components(i))) t->Open();
  }
  ~TTodoBench() {
    dm.reset();
    calendar.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  // What a screen of the grid reads: the count and the first rows.
  int64_t Screen() {
    dve::TDVEQuery& list = *dm->quhv_todo_data_recs;
    int64_t n = list.RecordCount();
    list.First();
    for (int i = 0; i < 30 && !list.Eof(); ++i, list.Next())
      n += list.FieldByName(u"Description")->AsWideString().size();
    list.First();
    return n;
  }
  dovra::TTodoEntry Entry(const std::u16string& desc) const {
    return {.Desc = desc, .Type = u"Bench", .Owner = u"Bench", .Info = u"-", .Alert = true, .AlertDate = 42400};
  }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9600> calendar;
  std::unique_ptr<dovra::Tdm9400> dm;
  dovra::TListStatement kept;
};

void BM_FirstRun(benchmark::State& state) {
  TTodoBench f;
  for (auto _ : state) {
    f.kept.Forget();
    dovra::TodoRunList(*f.dm, f.kept, {.Layout = 0});
    benchmark::DoNotOptimize(f.Screen());
  }
}
BENCHMARK(BM_FirstRun)->Unit(benchmark::kMillisecond);

void BM_LayoutChange(benchmark::State& state) {
  TTodoBench f;
  int32_t layout = 0;
  for (auto _ : state) {
    layout = (layout + 1) % 3;
    dovra::TodoRunList(*f.dm, f.kept, {.Layout = layout});
    benchmark::DoNotOptimize(f.Screen());
  }
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond);

void BM_Find(benchmark::State& state) {
  TTodoBench f;
  dovra::TodoRunList(*f.dm, f.kept, {.Layout = 0});
  int32_t n = 0;
  for (auto _ : state) {
    dovra::TodoRefilter(*f.dm, {.Layout = 0, .FindText = (++n % 2) ? u"an" : u"e"});
    benchmark::DoNotOptimize(f.Screen());
  }
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

void BM_Toggle(benchmark::State& state) {
  TTodoBench f;
  dovra::TodoRunList(*f.dm, f.kept, {.Layout = 0});
  bool openOnly = false;
  for (auto _ : state) {
    openOnly = !openOnly;
    dovra::TodoRefilter(*f.dm, {.Layout = 0, .OpenOnly = openOnly});
    benchmark::DoNotOptimize(f.Screen());
  }
}
BENCHMARK(BM_Toggle)->Unit(benchmark::kMillisecond);

void BM_ModifyFormOpening(benchmark::State& state) {
  TTodoBench f;
  dovra::TodoRunList(*f.dm, f.kept, {.Layout = 0});
  dovra::Tfm1420 form(nullptr);
  form.AfterConstruction();
  for (auto _ : state) form.FormShow(nullptr);
}
BENCHMARK(BM_ModifyFormOpening)->Unit(benchmark::kMillisecond);

void BM_NewSave(benchmark::State& state) {
  TTodoBench f;
  int32_t n = 0;
  for (auto _ : state)
    dovra::TodoSaveNew(*f.dm, *f.calendar, f.Entry(u"Bench " + platform::IntToStr(++n)),
                       {.Now = platform::Clock().Now(), .SignalDays = 5});
}
BENCHMARK(BM_NewSave)->Unit(benchmark::kMillisecond);

void BM_ModifySave(benchmark::State& state) {
  TTodoBench f;
  const int32_t id = dovra::TodoSaveNew(*f.dm, *f.calendar, f.Entry(u"Bench"), {.Now = 42000, .SignalDays = 5}).Id;
  int32_t n = 0;
  for (auto _ : state)
    dovra::TodoSaveModify(*f.dm, *f.calendar, id, f.Entry(u"Bench " + platform::IntToStr(++n)),
                          {.Now = platform::Clock().Now(), .SignalDays = 5});
}
BENCHMARK(BM_ModifySave)->Unit(benchmark::kMillisecond);

}  // namespace
