/*
 * Shows one of its pages at a time and slides between them on a timer. SetPageIndex starts a
 * change or queues it; Request asks the gate, moves the index and starts the slide, Tick moves the
 * page, and PostArrival leads to Arrive, which reports the end and takes up queued requests. Pages
 * and slider point at each other, and SetParent, AddPage, RemovePage and both destructors keep the
 * two sides in step. Handlers may destroy the slider, so FAlive is checked after each of them.
 */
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
  FFill.SetBorderWidth(0);
  FFill.OnChange = [this] { Invalidate(); };
  FFill.Picture().OnChange = [this] { Invalidate(); };
}

TPageSliderPage::~TPageSliderPage() {
  // RemovePage takes the page off the list before it places the others, so the dying page is not
  // moved any more.
  if (LSlider != nullptr) LSlider->RemovePage(this);
}

// The place in the order of adding, not a fixed number: it drops by one when an earlier page goes.
int32_t TPageSliderPage::PageIndex() const {
  if (LSlider == nullptr) return -1;
  const auto& pages = LSlider->FPages;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int32_t>(it - pages.begin());
}

void TPageSliderPage::SetParent(vcl::TWinControl* parent) {
  auto* slider = dynamic_cast<TPageSlider*>(parent);
  // Must run while LSlider still names the old slider, because RemovePage asks the page for its
  // index there.
  if (LSlider != nullptr && LSlider != slider) LSlider->RemovePage(this);
  TCustomControl::SetParent(parent);
  if (slider != nullptr && LSlider != slider) {
    // Set before AddPage, so that PageIndex already answers while the new page is being placed. A
    // page that stays with its slider is not added twice.
    LSlider = slider;
    slider->AddPage(this);
  }
  LSlider = slider;
}

void TPageSliderPage::Paint(vcl::TCanvas& canvas) {
  FFill.Paint(canvas, ClientRect(), GroundOf(Parent()));
}

void TPageSliderPage::Apply(const TPageSliderPageProps& p) {
  ApplyPlacement(*this, p);
  FFill.Apply(p.Fill);
  ApplyControlProps(*this, p);
}

// --- TPageSlider

TPageSlider::TPageSlider(TComponent* owner) : TCustomControl(owner) {
  FFill.SetBorderWidth(0);
  FFill.OnChange = [this] { Invalidate(); };
  FFill.Picture().OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 400, 300);
}

// The flag goes down first, for calls still on the stack and arrivals already posted. Pages
// destroyed later find no slider and do not call back into this one.
TPageSlider::~TPageSlider() {
  *FAlive = false;
  for (TPageSliderPage* page : FPages) page->LSlider = nullptr;
}

// The page joins at the end and does not become the one shown.
void TPageSlider::AddPage(TPageSliderPage* page) {
  FPages.push_back(page);
  PlacePages();
}

void TPageSlider::RemovePage(TPageSliderPage* page) {
  const int32_t index = page->PageIndex();
  std::erase(FPages, page);
  // Tick skips a missing page but runs on to the end of the time, so a change whose page goes in
  // mid-slide still arrives.
  if (LMoving == page) LMoving = nullptr;
  // The page shown went: the surface shows.
  if (index >= 0 && index == FPageIndex) FPageIndex = -1;
  // Keeps the same page shown: with page 2 shown, removing page 0 makes the index 1.
  if (index >= 0 && index < FPageIndex) --FPageIndex;
  PlacePages();
}

void TPageSlider::PlacePages() {
  for (int32_t i = 0; i < PageCount(); ++i) {
    TPageSliderPage* page = FPages[static_cast<size_t>(i)];
    // The sliding page keeps its Left, which belongs to Tick; the others wait just beyond the
    // right edge.
    if (page == LMoving) {
      page->SetBounds(page->Left(), 0, Width(), Height());
    } else {
      page->SetBounds(i == FPageIndex ? 0 : Width(), 0, Width(), Height());
    }
  }
  if (FPageIndex >= 0 && LMoving == nullptr) FPages[static_cast<size_t>(FPageIndex)]->BringToFront();
}

void TPageSlider::BoundsChanged(bool resized) {
  TCustomControl::BoundsChanged(resized);
  if (resized) PlacePages();
}

void TPageSlider::SetPageIndex(int32_t index) {
  // -1 is a valid request: no page, only the slider's own surface.
  if (index < -1 || index >= PageCount()) return;
  if (FChanging) {
    if (FWaiting.size() < kMaxWaitingRequests) FWaiting.push_back(index);
    return;
  }
  Request(index);
}

void TPageSlider::Request(int32_t to) {
  const int32_t from = FPageIndex;
  // A copy of the pointer, so the flag can still be read after a handler has destroyed the slider.
  const std::shared_ptr<bool> alive = FAlive;
  // A gate that fails refuses.
  bool allowed = false;
  vcl::Guarded([&] {
    bool allow = true;
    if (OnPageChanging) OnPageChanging(this, from, to, allow);
    allowed = allow;
  });
  // The count is checked again because the gate's handler may have removed pages.
  if (!*alive || !allowed || to >= PageCount()) return;
  // Set before OnPageChange, so that a page asked for in that handler waits its turn.
  FChanging = true;
  FPageIndex = to;
  if (OnPageChange) vcl::Guarded([&] { OnPageChange(this); });
  if (!*alive) return;
  if (FPageIndex != to) return;  // a handler removed the page
  TPageSliderPage* entering = to >= 0 ? FPages[static_cast<size_t>(to)] : nullptr;
  TPageSliderPage* leaving = from >= 0 && from < PageCount() ? FPages[static_cast<size_t>(from)] : nullptr;
  TPageSliderPage* moving = entering != nullptr ? entering : leaving;
  if (to == from || moving == nullptr || !Showing() || Widget() == nullptr) {
    // Nothing to be seen sliding: the pages take their places and the
    // arrival follows on the next loop turn.
    PlacePages();
    PostArrival(to);
    return;
  }
  LMoving = moving;
  // False only on the way to -1, when the old page slides out. An entering page starts at the
  // right edge and covers the old one, which stays in place beneath it.
  FEntering = moving == entering;
  LMoving->BringToFront();
  if (FEntering) LMoving->SetLeft(Width());
  FStarted = GetTickCount();
  FDuration = SlideDuration(FAnimationFactor);
  if (FTimer == nullptr) {
    // Made at the first slide: a slider never shown runs no timer.
    FTimer = std::make_unique<vcl::TTimer>(nullptr);
    FTimer->SetInterval(kSlideTickMs);
    FTimer->OnTimer = [this](TObject*) { Tick(); };
  }
  FTimer->SetEnabled(true);
}

void TPageSlider::Tick() {
  // Position comes from the time passed, not from a count of ticks, so late ticks do not make the
  // slide longer.
  const uint32_t elapsed = GetTickCount() - FStarted;
  if (LMoving != nullptr) LMoving->SetLeft(SlideLeft(Width(), elapsed, FDuration, FEntering));
  if (elapsed < FDuration) return;
  FTimer->SetEnabled(false);
  // Cleared before PlacePages, which would otherwise leave the page where the last tick put it
  // instead of at its exact place.
  LMoving = nullptr;
  PlacePages();
  PostArrival(FPageIndex);
}

void TPageSlider::PostArrival(int32_t page) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    Arrive(page);
    return;
  }
  // A weak pointer, as the slider may be gone before the loop gets to the call.
  const std::weak_ptr<bool> alive = FAlive;
  QTimer::singleShot(0, app, [alive, this, page] {
    if (const auto a = alive.lock(); a && *a) Arrive(page);
  });
}

void TPageSlider::Arrive(int32_t page) {
  // Cleared before the handler runs, so a page asked for in OnPageChanged starts at once, ahead of
  // the queue.
  FChanging = false;
  const std::shared_ptr<bool> alive = FAlive;
  if (OnPageChanged) vcl::Guarded([&] { OnPageChanged(this, page); });
  if (!*alive) return;
  // The requests made meanwhile, in their order, each asked of the gate.
  while (!FChanging && !FWaiting.empty()) {
    const int32_t next = FWaiting.front();
    FWaiting.pop_front();
    // Pages may have gone since the request was queued, so its range is checked again.
    if (next >= -1 && next < PageCount()) Request(next);
    if (!*alive) return;
  }
}

void TPageSlider::Paint(vcl::TCanvas& canvas) {
  FFill.Paint(canvas, ClientRect(), GroundOf(Parent()));
}

void TPageSlider::Apply(const TPageSliderProps& p) {
  ApplyPlacement(*this, p);
  if (p.AnimationFactor) SetAnimationFactor(*p.AnimationFactor);
  FFill.Apply(p.Fill);
  ApplyControlProps(*this, p);
  SetHandler(OnPageChanging, p.OnPageChanging);
  SetHandler(OnPageChange, p.OnPageChange);
  SetHandler(OnPageChanged, p.OnPageChanged);
}

}  // namespace platform::pack
