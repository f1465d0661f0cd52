// The texts service at the program's start: loading one language of a
// texts table of 88,000 rows (eleven languages of 8,000), translating a
// main window of 3,000 components (captions, then hints) and a form of 60,
// and 1,000 single look-ups; the same load on the built master's table.
// Goal: the load and the main window's translation under 250 ms together,
// their share of the one-second start.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/DatabaseKey.h"
#include "data/Languages.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;
using dovra::TMainWindowServices;
using platform::IntToStr;

constexpr int kMainComponents = 3000;
constexpr int kFormComponents = 60;
// Must exceed 2 * 3000 + 2 * 60 = 6120, the rows of the main window and the form; the remaining
// 1880 become message rows, which BM_ThousandSingleLookUps draws on.
constexpr int kRowsPerLanguage = 8000;

std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}

// The texts table: for every language the main window's captions and
// hints, the form's, and other forms' rows up to 8,000, interleaved by
// language as an upgrade writes them.
std::string MakeTextsDatabase(const fs::path& folder) {
  const std::string file = (folder / "Texts.adb").string();
  dve::TDVEDatabase db(nullptr);
  // The query below finds this database by its name, not by a pointer, so both SetDatabaseName
  // calls must give the same text.
  db.SetDatabaseName("TextsBench");
  db.SetDatabaseFileName(Wide(file));
  db.CreateDatabase();
  db.Open();
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("TextsBench");
  q.SetSQLText(
      u"CREATE TABLE hv_syst_multi (hv_syst_multi_id AUTOINC(INTEGER), hv_syst_multi_lang WIDESTRING(2), "
      u"hv_syst_multi_code WIDESTRING(50), hv_syst_multi_text WIDESTRING(1000), hv_syst_multi_form WIDESTRING(4), "
      u"hv_syst_multi_tag WIDESTRING(7))");
  q.ExecSQL();
  q.SetSQLText(
      u"INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, "
      u"hv_syst_multi_tag) VALUES (:lang, :code, :text, :form, :tag)");
  q.Prepare();
  // One transaction holds the inserts of all languages, so that filling the table does not pay for
  // a commit per row.
  db.StartTransaction();
  for (int row = 0; row < kRowsPerLanguage; ++row) {
    std::u16string code, form, tag;
    // Two rows in turn share a code, tag 0 for the caption and tag 1 for the hint: row 5 gives c2
    // with tag 1, row 6001 gives f0 with tag 1. From row 6120 on the code stays lb_msg1 and the
    // tag alone tells the rows apart, starting at 121600 + 6120 = 127720 and ending at 129599.
    if (row < 2 * kMainComponents) {
      code = u"c" + IntToStr(row / 2), form = u"1000", tag = IntToStr(row % 2);
    } else if (row < 2 * kMainComponents + 2 * kFormComponents) {
      const int i = row - 2 * kMainComponents;
      code = u"f" + IntToStr(i / 2), form = u"1216", tag = IntToStr(i % 2);
    } else {
      code = u"lb_msg1", form = u"1216", tag = IntToStr(121600 + row);
    }
    // The languages form the inner loop, so the rows of one language lie scattered over the whole
    // table and a load cannot profit from finding them side by side.
    for (const dovra::texts::Language& l : dovra::texts::Languages()) {
      q.ParamByName(u"lang")->SetAsWideString(Wide(std::string(l.code)));
      q.ParamByName(u"code")->SetAsWideString(code);
      q.ParamByName(u"text")->SetAsWideString(u"&Text of " + code + u" in " + Wide(std::string(l.code)));
      q.ParamByName(u"form")->SetAsWideString(form);
      q.ParamByName(u"tag")->SetAsWideString(tag);
      q.ExecSQL();
    }
  }
  db.Commit();
  q.UnPrepare();
  db.Close();
  return file;
}

struct Setup {
  Setup() {
    // A writable array, since mkdtemp puts the folder's real name in place of the X's.
    char pattern[] = "/tmp/dovra-texts-bench-XXXXXX";
    folder = mkdtemp(pattern);
    file = MakeTextsDatabase(folder);
    window = std::make_unique<TMainWindowServices>(nullptr);
    window->vgb_texts_active = true;
    auto* menu = vcl::Make<vcl::TMainMenu>(u"mm_bench", window.get());
    for (int i = 0; i < kMainComponents; ++i) {
      // The names c0 to c2999 equal the codes MakeTextsDatabase writes for form 1000, so each
      // component has a caption and a hint row in every language. Labels, panels and menu items
      // take turns, 1000 of each.
      const std::u16string name = u"c" + IntToStr(i);
      if (i % 3 == 0)
        vcl::Make<vcl::TLabel>(name, window.get());
      else if (i % 3 == 1)
        vcl::Make<vcl::TPanel>(name, window.get());
      else
        vcl::Make<vcl::TMenuItem>(name, menu);
    }
    form = std::make_unique<vcl::TForm>(nullptr, u"fm1216");
    for (int i = 0; i < kFormComponents; ++i) vcl::Make<vcl::TLabel>(u"f" + IntToStr(i), form.get());
    // No crypto parameters here, as MakeTextsDatabase created the file without setting them; the
    // master's benchmark does set them.
    dm = std::make_unique<dovra::Tdm9000>(nullptr);
    dm->DovraDataBase->SetDatabaseFileName(Wide(file));
    dm->DovraDataBase->Open();
    dm->tbhv_syst_multi->Open();
  }
  // The members would otherwise be destroyed only after this body, and the folder would be deleted
  // while the data module still had its database open.
  ~Setup() {
    dm.reset();
    form.reset();
    window.reset();
    fs::remove_all(folder);
  }
  fs::path folder;
  std::string file;
  std::unique_ptr<TMainWindowServices> window;
  std::unique_ptr<vcl::TForm> form;
  std::unique_ptr<dovra::Tdm9000> dm;
};

// Benchmark functions receive nothing but the state, so they share the one Setup through this
// pointer. It is set in main, because Setup needs the engine and the application first, and holds
// only while the benchmarks run.
Setup* gSetup = nullptr;

void BM_LoadOneLanguage(benchmark::State& state) {
  for (auto _ : state) gSetup->window->proc_load_multi_language(u"EN");
  state.counters["rows"] = gSetup->window->vgi_multi_count();
}
BENCHMARK(BM_LoadOneLanguage)->Unit(benchmark::kMillisecond);

void BM_TranslateMainWindow(benchmark::State& state) {
  // Loaded before the loop, so that only the translation is timed. The second argument of the two
  // passes matches the rows' tags: 0 for captions, 1 for hints.
  gSetup->window->proc_load_multi_language(u"EN");
  for (auto _ : state) {
    gSetup->window->proc_search_all_multi_text(1000, 0, gSetup->window.get());
    gSetup->window->proc_search_all_multi_text(1000, 1, gSetup->window.get());
  }
}
BENCHMARK(BM_TranslateMainWindow)->Unit(benchmark::kMillisecond);

// The goal's figure: a language switch's load and the main window's texts.
void BM_LoadAndTranslateMainWindow(benchmark::State& state) {
  for (auto _ : state) {
    // The load stands inside the loop here, so each iteration's time is the sum of load and both
    // passes.
    gSetup->window->proc_load_multi_language(u"DE");
    gSetup->window->proc_search_all_multi_text(1000, 0, gSetup->window.get());
    gSetup->window->proc_search_all_multi_text(1000, 1, gSetup->window.get());
  }
}
BENCHMARK(BM_LoadAndTranslateMainWindow)->Unit(benchmark::kMillisecond);

void BM_TranslateForm(benchmark::State& state) {
  // Form 1216 also owns the message rows in the table, but the two passes ask for tags 0 and 1.
  gSetup->window->proc_load_multi_language(u"EN");
  for (auto _ : state) {
    gSetup->window->proc_search_all_multi_text(1216, 0, gSetup->form.get());
    gSetup->window->proc_search_all_multi_text(1216, 1, gSetup->form.get());
  }
}
BENCHMARK(BM_TranslateForm)->Unit(benchmark::kMicrosecond);

void BM_ThousandSingleLookUps(benchmark::State& state) {
  TMainWindowServices& w = *gSetup->window;
  w.proc_load_multi_language(u"EN");
  for (auto _ : state) {
    // The tags run from 127800 to 128799, those of rows 6200 to 7199, so every look-up has a row
    // to find. The offset of 200 clears the form's 120 rows; with more than 100 form components
    // the first look-ups would ask for tags that were never written.
    for (int i = 0; i < 1000; ++i)
      benchmark::DoNotOptimize(w.proc_search_one_multi_text(u"lb_msg1", 1216, 121600 + 2 * kMainComponents + 200 + i,
                                                            gSetup->form.get(), w.lb_msg1));
  }
}
BENCHMARK(BM_ThousandSingleLookUps)->Unit(benchmark::kMicrosecond);

// The built master's own table, as the first start reads it.
void BM_LoadOneLanguageOfTheMaster(benchmark::State& state) {
  const fs::path copy = gSetup->folder / "Master.adb";
  fs::copy_file(DOVRA_BENCH_MASTER, copy, fs::copy_options::overwrite_existing);
  // From here on the shared data module reads the master's copy, not Texts.adb, and nothing
  // switches it back. A benchmark that needs the generated table must therefore be registered
  // before this one.
  gSetup->dm->DovraDataBase->Close();
  gSetup->dm->DovraDataBase->SetDatabaseFileName(Wide(copy.string()));
  dovra::PutDatabaseCryptoParams(gSetup->dm->DovraDataBase->CryptoParams());
  gSetup->dm->DovraDataBase->Open();
  for (auto _ : state) gSetup->window->proc_load_multi_language(u"EN");
  state.counters["rows"] = gSetup->window->vgi_multi_count();
}
BENCHMARK(BM_LoadOneLanguageOfTheMaster)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the application is created, and only when the caller has not chosen a platform.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  dve::TDVEEngineScope engine;
  vcl::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Declared after the engine and the application, so it is destroyed before them, while its
  // components and database can still be taken down.
  Setup setup;
  gSetup = &setup;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gSetup = nullptr;
  return 0;
}
