// 150 metro forms of 40 pack controls each (tiles with markup captions and
// store pictures, three-deep smooth frames, metro buttons, smooth labels, a
// glow button and navigator, a progress bar, a picture view; a page slider
// on one), made and freed without showing: what the program pays at start
// for its forms. Goal: under 150 ms for the 150. The forms make no widget
// and decode no picture (held by platform/pack/tests: HiddenForms); the
// benchmark reports both counts as a check (widgets, decoded).
// ShowOne times showing one such form with its first paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/pack/SmoothPicture.h"
#include "platform/pack/tests/support/PackForms.h"
#include "platform/vcl/EventLoop.h"

namespace {

using dovra::pack_testing::TPackForm;

std::u16string FormName(int i) {
  return u"fm_bench" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26));
}

void MakeHiddenForms(benchmark::State& state) {
  const auto widgets = QApplication::allWidgets().size();
  const uint64_t decoded = platform::pack::PicturesDecoded();
  for (auto _ : state) {
    std::vector<std::unique_ptr<TPackForm>> forms;
    forms.reserve(150);
    for (int i = 0; i < 150; ++i) forms.push_back(std::make_unique<TPackForm>(nullptr, FormName(i), i == 0));
    benchmark::DoNotOptimize(forms.data());
    state.PauseTiming();
    forms.clear();
    state.ResumeTiming();
  }
  state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size() - widgets);
  state.counters["decoded"] = static_cast<double>(platform::pack::PicturesDecoded() - decoded);
}
BENCHMARK(MakeHiddenForms)->Unit(benchmark::kMillisecond);

void ShowOne(benchmark::State& state) {
  for (auto _ : state) {
    TPackForm form(nullptr, u"fm_benchshow", true);
    form.Show();
    platform::vcl::ProcessMessages();
    benchmark::DoNotOptimize(form.Widget());
  }
}
BENCHMARK(ShowOne)->Unit(benchmark::kMillisecond);

}  // namespace
