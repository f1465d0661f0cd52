// The main window's frame at work, each against its share of a 100-ms
// panel switch: the re-layout of Tfm1000 at 1190 x 670 and 1600 x 1000
// (goal 5 ms), the activation pass of the main window and of a metro dialog
// of 40 controls (goal 10 ms), the status line (a busy text shown and
// cleared on both bars and the overlay; goal 2 ms) and the bank grid's text
// fitting over 10,000 shown rows (goal 50 ms for all of them); FitOnly is
// the fitting alone, without the rows' writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/FormStyling.h"
#include "app/shell/GridFitting.h"
#include "app/shell/StatusLine.h"
#include "app/shell/TextFitting.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv5000.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"
#include "platform/tests/RowsDataSet.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using dovra::Tfm1000;
using vcl::Make;

std::unique_ptr<Tfm1000> ShownFrame() {
  auto w = std::make_unique<Tfm1000>(nullptr);
  w->AfterConstruction();
  w->apn_global->SetVisible(true);
  w->SetBounds(0, 0, 1190, 670);
  w->Show();
  vcl::ProcessMessages();
  return w;
}

// Each iteration sizes the window to the size given and one pixel wider in
// turn: one re-layout through the resize event that moves what depends on
// the size.
void BM_FormResize(benchmark::State& state) {
  auto w = ShownFrame();
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  int32_t extra = 0;
  for (auto _ : state) {
    extra = 1 - extra;
    w->SetBounds(0, 0, width + extra, height);
  }
  w->Hide();
}
BENCHMARK(BM_FormResize)->Args({1190, 670})->Args({1600, 1000})->Unit(benchmark::kMillisecond);

void BM_ActivateMainWindow(benchmark::State& state) {
  auto w = ShownFrame();
  vcl::Screen().OnActiveFormChange = w->OnMyScreenFormChange;
  for (auto _ : state) {
    vcl::Screen().SetActiveForm(nullptr);
    vcl::Screen().SetActiveForm(w.get());
  }
  vcl::Screen().OnActiveFormChange = nullptr;
  w->Hide();
}
BENCHMARK(BM_ActivateMainWindow)->Unit(benchmark::kMillisecond);

void BM_ActivateDialogOf40Controls(benchmark::State& state) {
  auto w = ShownFrame();
  platform::pack::TMetroForm dialog(nullptr, u"fm1234");
  dialog.SetBounds(300, 200, 600, 400);
  for (int i = 0; i < 40; ++i) {
    const std::u16string n = platform::IntToStr(i);
    switch (i % 4) {
      case 0:
        vcl::Make<dovra::TMetroTile>(u"bt_" + n, &dialog, {.Bounds = {i * 10, 10, 80, 25}, .Tag = 69});
        break;
      case 1:
        vcl::Make<vcl::TLabel>(u"lb_" + n, &dialog, {.Bounds = {i * 10, 40, 80, 14}, .Caption = u"Label " + n});
        break;
      case 2:
        vcl::Make<dovra::TPanel>(u"pn_" + n, &dialog, {.Bounds = {i * 10, 60, 80, 30}, .Tag = 99});
        break;
      default:
        vcl::Make<dovra::TSmoothPanel>(u"asp_" + n, &dialog, {.Bounds = {i * 10, 100, 80, 30}, .Tag = 9945});
    }
  }
  dialog.AfterConstruction();
  dialog.Show();
  vcl::Screen().OnActiveFormChange = w->OnMyScreenFormChange;
  for (auto _ : state) {
    vcl::Screen().SetActiveForm(nullptr);
    vcl::Screen().SetActiveForm(&dialog);
  }
  vcl::Screen().OnActiveFormChange = nullptr;
  dialog.Hide();
  w->Hide();
}
BENCHMARK(BM_ActivateDialogOf40Controls)->Unit(benchmark::kMillisecond);

// A main window of 1190 x 670 with both bars' status controls and the
// overlay showing over it.
struct StatusWindow {
  dovra::TMainWindowServices main{nullptr};
  dovra::Tfm5000* overlay = nullptr;
  StatusWindow() {
    main.SetBounds(0, 0, 1190, 670);
    Make<vcl::TLabel>(u"lb_loaddata", &main, {.Caption = u"Loading data ...", .Visible = false});
    for (const std::u16string s : {u"", u"q"}) {
      auto* bar = Make<vcl::TPanel>(u"apn_bar" + s, &main, {.Bounds = {0, 590, 1190, 80}});
      Make<pack::TMetroButton>(u"im_metro_statusb" + s, bar, {.Bounds = {100, 12, 55, 55}});
      Make<pack::TMetroTile>(u"im_metro_status" + s, bar, {.Bounds = {40, 12, 55, 55}});
      auto* panel = Make<vcl::TPanel>(u"pn_bott_hint" + s, bar, {.Bounds = {165, 25, 728, 30}});
      Make<vcl::TLabel>(u"lb_bott_hint" + s, panel, {.Bounds = {0, 4, 728, 22}, .AutoSize = false});
    }
    overlay = new dovra::Tfm5000(&main, main);
    overlay->AfterConstruction();
    main.Show();
    dovra::ShowEmptyFormAndClose(main);
  }
};

void StatusLine(benchmark::State& state) {
  StatusWindow w;
  for (auto _ : state) {
    dovra::show_metro_hint(w.main, u"busy", u"Saving the record of the household's bank account statements");
    dovra::show_metro_hint(w.main, u"", u"");
  }
}
BENCHMARK(StatusLine)->Unit(benchmark::kMillisecond);

void CheckAndModifyWidthRows(benchmark::State& state) {
  dovra_test::TRowsDataSet rows(nullptr, {{u"hv_bank_1acc_show_partycatg", platform::ftWideString, 200}});
  for (int i = 0; i < 10000; ++i) rows.AddRow({platform::Variant(u"x")});
  rows.Open();
  const vcl::TFont font;
  const std::u16string text =
      u"Grocery Smith and Daughters, Market Street 12 | Food, drink and household goods of the week";
  for (auto _ : state) {
    for (rows.First(); !rows.Eof(); rows.Next())
      dovra::CheckAndModifyWidth(u"bank_1acc", text, 0, font, 272, rows, u"hv_bank_1acc_show_partycatg");
  }
}
BENCHMARK(CheckAndModifyWidthRows)->Unit(benchmark::kMillisecond);

// Every row a text of its own, as a first load of a varied statement:
// nothing fitted before helps (reported, no goal).
void CheckAndModifyWidthDistinctRows(benchmark::State& state) {
  dovra_test::TRowsDataSet rows(nullptr, {{u"hv_bank_1acc_show_partycatg", platform::ftWideString, 200}});
  std::vector<std::u16string> texts;
  for (int i = 0; i < 10000; ++i) {
    rows.AddRow({platform::Variant(u"x")});
    texts.push_back(u"Grocery " + platform::IntToStr(i) +
                    u" and Daughters, Market Street 12 | Food, drink and household goods of the week");
  }
  rows.Open();
  const vcl::TFont font;
  for (auto _ : state) {
    size_t i = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
      dovra::CheckAndModifyWidth(u"bank_1acc", texts[i++], 0, font, 272, rows, u"hv_bank_1acc_show_partycatg");
  }
}
BENCHMARK(CheckAndModifyWidthDistinctRows)->Unit(benchmark::kMillisecond);

void FitOnly(benchmark::State& state) {
  const vcl::TFont font;
  const std::u16string text =
      u"Grocery Smith and Daughters, Market Street 12 | Food, drink and household goods of the week";
  vcl::TCanvas canvas;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(dovra::DropToFit(canvas, text, 252));
  }
}
BENCHMARK(FitOnly)->Unit(benchmark::kMillisecond);

}  // namespace
