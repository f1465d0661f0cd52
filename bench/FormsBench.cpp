// Making the forms of the program's start: 140 hidden forms of 50 controls
// each, with captions and hints, and no widget made (goal: under 100 ms).
// A run that makes a widget reports an error instead of a time.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using namespace platform;
using namespace platform::vcl;

void BM_MakeHiddenForms(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<TForm>> forms;
    for (int f = 0; f < 140; ++f) {
      // Names run from fm1000 to fm1139.
      auto form = std::make_unique<TForm>(nullptr, u"fm" + Utf8ToUtf16(std::to_string(1000 + f)));
      form->SetBounds(0, 0, 520, 300);
      for (int c = 0; c < 50; ++c) {
        const std::u16string n = Utf8ToUtf16(std::to_string(c));
        // The remainder picks the class: of 50 controls, 17 are labels, 17 panels and 16 buttons.
        // The casts give the three branches one common type.
        TControl* control = c % 3 == 0   ? static_cast<TControl*>(Make<TLabel>(u"lb_" + n, form.get()))
                            : c % 3 == 1 ? static_cast<TControl*>(Make<TPanel>(u"pn_" + n, form.get()))
                                         : static_cast<TControl*>(Make<TButton>(u"bt_" + n, form.get()));
        control->SetBounds(c * 2, c * 3, 80, 20);
        control->SetCaption(u"xxCaption " + n);
        control->SetHint(u"short hint|long hint " + n);
      }
      form->AfterConstruction();
      forms.push_back(std::move(form));
    }
    benchmark::DoNotOptimize(forms.data());
    // The check and the release of the forms stay out of the time. The check comes while the forms
    // are still alive, so a widget that one of them holds is still listed.
    state.PauseTiming();
    if (!QApplication::allWidgets().isEmpty()) {
      state.SkipWithError("a hidden form made a widget");
      break;
    }
    // Cleared while the clock is stopped; left to the end of the scope, destroying 7,000 controls
    // would be timed.
    forms.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakeHiddenForms)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the application object is made, so this comes before
  // TApplication. A value already set by the caller is kept; otherwise no display is needed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
