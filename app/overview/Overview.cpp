/*
 * Ties the overview to the window: its state component, the routines put into the window's slots,
 * and the page slider's moves. InstallOverview fills the slots first and then, on a frame that can
 * take the page, makes it and publishes its commands by name. Nearly everything reaches the window
 * through a captured pointer, so the slots must not be run once the window is gone.
 */
#include "app/overview/Overview.h"

#include "app/overview/Alerts.h"
#include "app/overview/Commands.h"
#include "app/overview/ReminderFiles.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/shell/StatusLine.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/EventLoop.h"

namespace dovra::overview {

namespace {
constexpr std::u16string_view kStateName = u"ovr_overview_state";
// How long a slide may take before the move gives up.
constexpr uint32_t kSlideLimitMs = 5000;
}  // namespace

TOverviewState::TOverviewState(platform::TComponent* owner) : TComponent(owner) {
  SetName(std::u16string(kStateName));
}

// Defined here because the header only declares TOverviewPanel, and the unique_ptr needs the full
// type to delete the page.
TOverviewState::~TOverviewState() = default;

TOverviewState& State(TMainWindowServices& w) {
  if (auto* state = dynamic_cast<TOverviewState*>(w.FindComponent(kStateName))) return *state;
  // The window becomes the owner and the constructor sets the name, so the next call finds this
  // object.
  return *new TOverviewState(&w);
}

TSlides SliderMoves(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  const auto slider = [p] { return dynamic_cast<platform::pack::TPageSlider*>(p->Named(u"aps_global")); };
  TSlides moves;
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {  // the main window's own waits
    moves.ToStart = [frame] { frame->ReturnToStartAndWait(u"overview"); };
    moves.OpenTile = [frame](const std::u16string& tile) { frame->OpenTileAndWait(tile, u"overview"); };
    return moves;
  }
  moves.ToStart = [p, slider] {
    platform::pack::TPageSlider* s = slider();
    if (!s) return;
    // This must precede the index change below, which would hide that the slider stood on page 0.
    if (s->PageIndex() == 0) ShowBackSign(*p);
    p->vgb_page_change_allowed = true;
    ops::SetCaption(p->Named(u"lb_alerts_update_status"), u"");
    if (s->PageIndex() != -1) s->SetPageIndex(-1);
    // The index may already be -1 while the slide still runs, so both conditions count.
    platform::vcl::WaitUntil([s] { return s->PageIndex() == -1 && !s->Changing(); }, kSlideLimitMs);
  };
  moves.OpenTile = [p, slider](const std::u16string& tile) {
    auto* t = dynamic_cast<platform::vcl::TControl*>(p->Named(tile));
    platform::pack::TPageSlider* s = slider();
    if (!t || !s) return;
    t->Click();
    platform::vcl::WaitUntil([s] { return !s->Changing(); }, kSlideLimitMs);
  };
  return moves;
}

void InstallOverview(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  TOverviewState& state = State(w);
  w.proc_start_alerts = [p](const std::u16string& type) { proc_start_alerts(*p, type); };
  w.background_export_details = [p](const std::u16string& kind, const std::u16string& lang,
                                    const std::u16string& inhvco) {
    background_export_details(*p, kind, lang, inhvco);
  };
  RegisterOverviewDetours(w);
  InstallOverviewCommands(w);
  InstallSearch(w, state.Page.get());
  auto* frame = dynamic_cast<Tfm1000*>(&w);
  // A repeated call stops here once the page exists, having only refilled the slots above.
  if (!frame || !frame->pn_apps_overview || state.Page) return;
  TOverviewPanel& page = MakeOverviewPage(*frame);
  InstallPageCommands(w, page);
  InstallSearch(w, &page);
  // The window runs the page's commands by name too (the start screen's
  // arrivals, the side menu): each command there now, through the page.
  for (const auto& [name, command] : state.Commands) {
    if (!command || frame->HasSlot(name)) continue;
    // The command is looked up at each run, so a later replacement takes effect.
    frame->Slot(name) = [p, name = name](platform::TObject* s) {
      if (const auto& run = Command(*p, name)) run(s);
    };
  }
  if (!state.Slides.ToStart && !state.Slides.OpenTile) state.Slides = SliderMoves(w);
}

}  // namespace dovra::overview
