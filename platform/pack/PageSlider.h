// The page slider: its own surface is page -1, and each of its pages (0
// and up) slides in over it from the right edge and out to it again. The
// start screen and the help centre are each one slider with one page.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/pack/PackBase.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {

class TPageSlider;

using TPageChangingEvent = std::function<void(TObject* sender, int32_t fromPage, int32_t toPage, bool& allowChange)>;
using TPageChangedEvent = std::function<void(TObject* sender, int32_t page)>;

struct TPageSliderPageProps {
  DOVRA_PLACEMENT_PROPS
  TSmoothFillProps Fill = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// A page of a slider, painted with its fill; made at a slider, it is the
// slider's next page. It covers the slider's client and stands off to its
// right while another page shows. Not a TPanel.
class TPageSliderPage : public vcl::TCustomControl {
 public:
  explicit TPageSliderPage(TComponent* owner);
  ~TPageSliderPage() override;
  TSmoothFill& Fill() { return FFill; }
  TPageSlider* Slider() const { return LSlider; }
  int32_t PageIndex() const;
  void SetParent(vcl::TWinControl* parent) override;

  using Props = TPageSliderPageProps;
  void Apply(const TPageSliderPageProps& p);
  const char* ClassName() const override { return "TPageSliderPage"; }

 protected:
  void Paint(vcl::TCanvas& canvas) override;

 private:
  friend class TPageSlider;
  TSmoothFill FFill;
  TPageSlider* LSlider = nullptr;  // not owned
};

struct TPageSliderProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> AnimationFactor = {};
  TSmoothFillProps Fill = {};
  DOVRA_WINCONTROL_PROPS
  TPageChangingEvent OnPageChanging = {};
  TNotifyEvent OnPageChange = {};
  TPageChangedEvent OnPageChanged = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events, in this order for every request: OnPageChanging(from, to, allow)
// the gate, asked also when to is the page shown; then, when it allows,
// inside SetPageIndex, PageIndex becomes to and OnPageChange runs; the page
// slides for 100 ms times AnimationFactor on a 10-ms timer, its Left taken
// from the clock; OnPageChanged(to) comes on the loop turn after the last
// tick (at once when to is the page shown, or the slider is not on screen).
// A request during a slide waits for that slide's OnPageChanged and is then
// asked of the gate; a refused request changes nothing and posts nothing.
class TPageSlider : public vcl::TCustomControl {
 public:
  explicit TPageSlider(TComponent* owner);
  ~TPageSlider() override;

  int32_t PageIndex() const { return FPageIndex; }
  // -1 (the surface) to PageCount() - 1; other values do nothing.
  void SetPageIndex(int32_t index);
  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  TPageSliderPage* Pages(int32_t i) const { return FPages.at(static_cast<size_t>(i)); }
  int32_t AnimationFactor() const { return FAnimationFactor; }
  void SetAnimationFactor(int32_t factor) { FAnimationFactor = factor; }
  TSmoothFill& Fill() { return FFill; }
  // Between an allowed change and its OnPageChanged.
  bool Changing() const { return FChanging; }

  TPageChangingEvent OnPageChanging;
  TNotifyEvent OnPageChange;
  TPageChangedEvent OnPageChanged;

  using Props = TPageSliderProps;
  void Apply(const TPageSliderProps& p);
  const char* ClassName() const override { return "TPageSlider"; }

 protected:
  void Paint(vcl::TCanvas& canvas) override;
  void BoundsChanged(bool resized) override;

 private:
  friend class TPageSliderPage;
  void AddPage(TPageSliderPage* page);
  void RemovePage(TPageSliderPage* page);
  void Request(int32_t to);
  void Tick();
  void Arrive(int32_t page);
  void PostArrival(int32_t page);
  void PlacePages();

  std::vector<TPageSliderPage*> FPages;  // not owned (the owner holds them)
  int32_t FPageIndex = -1;
  int32_t FAnimationFactor = 3;
  TSmoothFill FFill;
  std::unique_ptr<vcl::TTimer> FTimer;  // the slides' ticks, from the first slide on
  bool FChanging = false;
  std::deque<int32_t> FWaiting;  // requests made during a change
  // The slide under way.
  TPageSliderPage* LMoving = nullptr;  // not owned
  bool FEntering = false;
  uint32_t FStarted = 0;
  uint32_t FDuration = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace platform::pack
