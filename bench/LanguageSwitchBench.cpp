// The language switch on dvfixture's database of 10,000 records per module,
// with the settings and language forms: English to German and back, each
// switch timed on its own (goal under 500 ms).
#include <benchmark/benchmark.h>

#include "app/shell/hv1090.h"
#include "app/shell/hv1092.h"
#include "bench/FixtureDatabase.h"
#include "bench/OpenSystem.h"

namespace {

void BM_LanguageSwitch(benchmark::State& state) {
  dovra::bench::TOpenSystem open(dovra::bench::TenThousandRecordDatabase());
  open.window.vgb_texts_active = true;
  open.window.proc_Dovra_SystemLanguage(1000, u"EN");
  dovra::Tfm1090 settings(nullptr);
  dovra::Tfm1092 languages(nullptr);
  languages.AfterConstruction();
  bool german = false;
  for (auto _ : state) {
    german = !german;
    languages.RunSwitch(german ? u"DE" : u"EN");
  }
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
