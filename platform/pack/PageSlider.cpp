#include "platform/pack/PageSlider.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/os/Clock.h"
#include "platform/pack/SlideTiming.h"
#include "platform/vcl/EventLoop.h"

namespace platform::pack {

// Requests made during a change beyond this many are dropped (a loop that
// asks for pages while one slides must not grow without end).
constexpr size_t kMaxWaitingRequests = 16;

// --- TPageSliderPage

TPageSliderPage::TPageSliderPage(TComponent* owner) : TCustomControl(owner) {
  fill_.SetBorderWidth(0);
  fill_.OnChange = [this] { Invalidate(); };
  fill_.Picture().OnChange = [this] { Invalidate(); };
}

TPageSliderPage::~TPageSliderPage() {
  if (slider_ != nullptr) slider_->RemovePage(this);
}

int32_t TPageSliderPage::PageIndex() const {
  if (slider_ == nullptr) return -1;
  const auto& pages = slider_->pages_;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int32_t>(it - pages.begin());
}

void TPageSliderPage::SetParent(vcl::TWinControl* parent) {
  auto* slider = dynamic_cast<TPageSlider*>(parent);
  if (slider_ != nullptr && slider_ != slider) slider_->RemovePage(this);
  TCustomControl::SetParent(parent);
  if (slider != nullptr && slider_ != slider) {
    slider_ = slider;
    slider->AddPage(this);
  }
  slider_ = slider;
}

void TPageSliderPage::Paint(vcl::TCanvas& canvas) {
  fill_.Paint(canvas, ClientRect(), GroundOf(Parent()));
}

void TPageSliderPage::Apply(const TPageSliderPageProps& p) {
  ApplyPlacement(*this, p);
  fill_.Apply(p.Fill);
  ApplyControlProps(*this, p);
}

// --- TPageSlider

TPageSlider::TPageSlider(TComponent* owner) : TCustomControl(owner) {
  fill_.SetBorderWidth(0);
  fill_.OnChange = [this] { Invalidate(); };
  fill_.Picture().OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 400, 300);
}

TPageSlider::~TPageSlider() {
  *alive_ = false;
  for (TPageSliderPage* page : pages_) page->slider_ = nullptr;
}

void TPageSlider::AddPage(TPageSliderPage* page) {
  pages_.push_back(page);
  PlacePages();
}

void TPageSlider::RemovePage(TPageSliderPage* page) {
  const int32_t index = page->PageIndex();
  std::erase(pages_, page);
  if (moving_ == page) moving_ = nullptr;
  // The page shown went: the surface shows.
  if (index >= 0 && index == pageIndex_) pageIndex_ = -1;
  if (index >= 0 && index < pageIndex_) --pageIndex_;
  PlacePages();
}

void TPageSlider::PlacePages() {
  for (int32_t i = 0; i < PageCount(); ++i) {
    TPageSliderPage* page = pages_[static_cast<size_t>(i)];
    if (page == moving_) {
      page->SetBounds(page->Left(), 0, Width(), Height());
    } else {
      page->SetBounds(i == pageIndex_ ? 0 : Width(), 0, Width(), Height());
    }
  }
  if (pageIndex_ >= 0 && moving_ == nullptr) pages_[static_cast<size_t>(pageIndex_)]->BringToFront();
}

void TPageSlider::BoundsChanged(bool resized) {
  TCustomControl::BoundsChanged(resized);
  if (resized) PlacePages();
}

void TPageSlider::SetPageIndex(int32_t index) {
  if (index < -1 || index >= PageCount()) return;
  if (changing_) {
    if (waiting_.size() < kMaxWaitingRequests) waiting_.push_back(index);
    return;
  }
  Request(index);
}

void TPageSlider::Request(int32_t to) {
  const int32_t from = pageIndex_;
  const std::shared_ptr<bool> alive = alive_;
  // A gate that fails refuses.
  bool allowed = false;
  vcl::Guarded([&] {
    bool allow = true;
    if (OnPageChanging) OnPageChanging(this, from, to, allow);
    allowed = allow;
  });
  if (!*alive || !allowed || to >= PageCount()) return;
  changing_ = true;
  pageIndex_ = to;
  if (OnPageChange) vcl::Guarded([&] { OnPageChange(this); });
  if (!*alive) return;
  if (pageIndex_ != to) return;  // a handler removed the page
  TPageSliderPage* entering = to >= 0 ? pages_[static_cast<size_t>(to)] : nullptr;
  TPageSliderPage* leaving = from >= 0 && from < PageCount() ? pages_[static_cast<size_t>(from)] : nullptr;
  TPageSliderPage* moving = entering != nullptr ? entering : leaving;
  if (to == from || moving == nullptr || !Showing() || Widget() == nullptr) {
    // Nothing to be seen sliding: the pages take their places and the
    // arrival follows on the next loop turn.
    PlacePages();
    PostArrival(to);
    return;
  }
  moving_ = moving;
  entering_ = moving == entering;
  moving_->BringToFront();
  if (entering_) moving_->SetLeft(Width());
  started_ = GetTickCount();
  duration_ = SlideDuration(animationFactor_);
  if (timer_ == nullptr) {
    // Made at the first slide: a slider never shown runs no timer.
    timer_ = std::make_unique<vcl::TTimer>(nullptr);
    timer_->SetInterval(kSlideTickMs);
    timer_->OnTimer = [this](TObject*) { Tick(); };
  }
  timer_->SetEnabled(true);
}

void TPageSlider::Tick() {
  const uint32_t elapsed = GetTickCount() - started_;
  if (moving_ != nullptr) moving_->SetLeft(SlideLeft(Width(), elapsed, duration_, entering_));
  if (elapsed < duration_) return;
  timer_->SetEnabled(false);
  moving_ = nullptr;
  PlacePages();
  PostArrival(pageIndex_);
}

void TPageSlider::PostArrival(int32_t page) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    Arrive(page);
    return;
  }
  const std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, app, [alive, this, page] {
    if (const auto a = alive.lock(); a && *a) Arrive(page);
  });
}

void TPageSlider::Arrive(int32_t page) {
  changing_ = false;
  const std::shared_ptr<bool> alive = alive_;
  if (OnPageChanged) vcl::Guarded([&] { OnPageChanged(this, page); });
  if (!*alive) return;
  // The requests made meanwhile, in their order, each asked of the gate.
  while (!changing_ && !waiting_.empty()) {
    const int32_t next = waiting_.front();
    waiting_.pop_front();
    if (next >= -1 && next < PageCount()) Request(next);
    if (!*alive) return;
  }
}

void TPageSlider::Paint(vcl::TCanvas& canvas) {
  fill_.Paint(canvas, ClientRect(), GroundOf(Parent()));
}

void TPageSlider::Apply(const TPageSliderProps& p) {
  ApplyPlacement(*this, p);
  if (p.AnimationFactor) SetAnimationFactor(*p.AnimationFactor);
  fill_.Apply(p.Fill);
  ApplyControlProps(*this, p);
  SetHandler(OnPageChanging, p.OnPageChanging);
  SetHandler(OnPageChange, p.OnPageChange);
  SetHandler(OnPageChanged, p.OnPageChanged);
}

}  // namespace platform::pack
