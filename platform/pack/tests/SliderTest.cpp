// The page slider on the test clock: the gate, the change inside the
// setter, the slide's Left from the clock and the arrival on the loop turn
// after it; requests during a slide, refused and same-page requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pack/PageSlider.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"

namespace platform::pack {
namespace {

using Log = std::vector<std::string>;

struct SliderForm {
  explicit SliderForm(bool show = true) : form(nullptr, u"fm_pack") {
    form.SetBounds(0, 0, 1000, 600);
    slider = Make<TPageSlider>(
        u"ps_main", &form,
        {.Bounds = {0, 0, 1000, 600},
         .AnimationFactor = 3,
         .Fill = {.Color = 0x727272},
         .OnPageChanging =
             [this](TObject*, int32_t from, int32_t to, bool& allow) {
               log.push_back("changing " + std::to_string(from) + " " + std::to_string(to));
               allow = gate(from, to);
             },
         .OnPageChange = [this](TObject*) { log.push_back("change " + std::to_string(slider->PageIndex())); },
         .OnPageChanged = [this](TObject*, int32_t page) { log.push_back("changed " + std::to_string(page)); }});
    page = Make<TPageSliderPage>(u"ps_start", slider, {.Fill = {.Color = 0x2222B2}});
    form.AfterConstruction();
    if (show) {
      form.Show();
      ProcessMessages();
    }
  }
  vcl::testing::FormSeams seams;
  TForm form;
  TPageSlider* slider = nullptr;
  TPageSliderPage* page = nullptr;
  Log log;
  std::function<bool(int32_t, int32_t)> gate = [](int32_t, int32_t) { return true; };
};

TEST(PageSlider, TheChangeRunsInsideTheSetterAndTheArrivalAfterTheSlide) {
  SliderForm f;
  EXPECT_EQ(f.page->Left(), 1000);  // off to the right
  f.slider->SetPageIndex(0);
  EXPECT_EQ(f.log, (Log{"changing -1 0", "change 0"}));
  EXPECT_EQ(f.slider->PageIndex(), 0);
  EXPECT_TRUE(f.slider->Changing());

  f.seams.clock.Advance(150);
  EXPECT_EQ(f.page->Left(), 250);
  const QImage image = test::GrabImage(f.form, u"slider-150ms");
  EXPECT_TRUE(test::Near(image.pixelColor(100, 300), QColor(0x72, 0x72, 0x72), 0));  // the surface
  EXPECT_TRUE(test::Near(image.pixelColor(300, 300), QColor(0xB2, 0x22, 0x22), 0));  // the page

  f.seams.clock.Advance(150);
  EXPECT_EQ(f.page->Left(), 0);
  EXPECT_EQ(f.log.size(), 2u);  // never at the last tick
  ProcessMessages();
  EXPECT_EQ(f.log, (Log{"changing -1 0", "change 0", "changed 0"}));
  f.seams.clock.Advance(100);
  ProcessMessages();
  EXPECT_EQ(f.log.size(), 3u) << "once";
  EXPECT_FALSE(f.slider->Changing());
}

TEST(PageSlider, ARefusingGateChangesNothingAndPostsNothing) {
  SliderForm f;
  f.gate = [](int32_t, int32_t) { return false; };
  f.slider->SetPageIndex(0);
  f.seams.clock.Advance(400);
  ProcessMessages();
  EXPECT_EQ(f.log, (Log{"changing -1 0"}));
  EXPECT_EQ(f.slider->PageIndex(), -1);
  EXPECT_EQ(f.page->Left(), 1000);
  // A gate that throws refuses as well (its error goes to the dialog).
  f.gate = [](int32_t, int32_t) -> bool { throw EConvertError(u"bad"); };
  f.slider->SetPageIndex(0);
  ProcessMessages();
  EXPECT_EQ(f.slider->PageIndex(), -1);
  EXPECT_FALSE(f.slider->Changing());
}

TEST(PageSlider, ARequestDuringASlideIsAskedAfterItsArrival) {
  SliderForm f;
  f.slider->SetPageIndex(0);
  f.seams.clock.Advance(50);
  f.slider->SetPageIndex(-1);
  EXPECT_EQ(f.log, (Log{"changing -1 0", "change 0"}));
  f.seams.clock.Advance(250);
  ProcessMessages();
  // The back slide starts from the arrival: the page leaves to the right.
  EXPECT_EQ(f.log, (Log{"changing -1 0", "change 0", "changed 0", "changing 0 -1", "change -1"}));
  f.seams.clock.Advance(150);
  EXPECT_EQ(f.page->Left(), 1000 - 250);
  f.seams.clock.Advance(150);
  ProcessMessages();
  EXPECT_EQ(f.log.back(), "changed -1");
  EXPECT_EQ(f.page->Left(), 1000);
}

// 7.120: the start page is asked for while it shows; the Part's gate
// refuses (0, 0); an allowed same-page request arrives without a slide, so
// that a wait for the arrival always ends.
TEST(PageSlider, ARequestForThePageShownIsAskedAndArrivesWithoutASlide) {
  SliderForm f;
  f.slider->SetPageIndex(0);
  f.seams.clock.Advance(300);
  ProcessMessages();
  f.log.clear();
  f.gate = [](int32_t from, int32_t to) { return from != to; };
  f.slider->SetPageIndex(0);
  ProcessMessages();
  EXPECT_EQ(f.log, (Log{"changing 0 0"}));
  f.gate = [](int32_t, int32_t) { return true; };
  f.slider->SetPageIndex(0);
  EXPECT_EQ(f.log, (Log{"changing 0 0", "changing 0 0", "change 0"}));
  ProcessMessages();
  EXPECT_EQ(f.log.back(), "changed 0");
  EXPECT_EQ(f.page->Left(), 0);
}

// A slider not on screen slides nothing, runs no timer, and still arrives.
TEST(PageSlider, AHiddenSliderArrivesOnTheNextLoopTurn) {
  SliderForm f(false);
  f.slider->SetPageIndex(0);
  EXPECT_EQ(f.seams.timers.RunningCount(), 0u);
  EXPECT_EQ(f.page->Left(), 0);
  EXPECT_EQ(f.page->Widget(), nullptr);
  ProcessMessages();
  EXPECT_EQ(f.log, (Log{"changing -1 0", "change 0", "changed 0"}));
}

}  // namespace
}  // namespace platform::pack
