// The overview's state on the main window and the installation of its
// routines into the window's slots. The state is a component the window
// owns, so that it lives and goes with the window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/overview/Detours.h"
#include "app/overview/Messages.h"
#include "app/system/MainWindowServices.h"

namespace dovra::overview {

class TOverviewPanel;

class TOverviewState : public platform::TComponent {
 public:
  explicit TOverviewState(platform::TComponent* owner);
  ~TOverviewState() override;
  const char* ClassName() const override { return "TOverviewState"; }
  // The last rebuild left at least one alert.
  bool vgb_alerts_present = false;
  // The modules' filter handlers and find-bar close handlers by view.
  std::map<std::u16string, TMainWindowServices::TNotifySlot> FilterHandlers;
  std::map<std::u16string, TMainWindowServices::TNotifySlot> FindCloseHandlers;
  // The product messages are to be put in at the next cycle that passes
  // its 30 days (a first start of a new version, a language change).
  bool vgb_product_messages_due = false;
  // The weather form's request and its last parts.
  std::function<int32_t(const TMeteoRequest&)> MeteoMain;
  TMeteoRequest LastMeteo;
  // The sources messages open by module code, the page slider's moves and
  // the overview's commands by name.
  std::map<std::u16string, TDetour> Detours;
  TSlides Slides;
  std::map<std::u16string, TMainWindowServices::TNotifySlot> Commands;
  // The settings that hide totals rows: the fourth collection on and its
  // name, the bank blocked.
  bool vgb_free_active = false;
  std::u16string vgs_free_name;
  bool vgb_finance_blocked = false;
  // The page pn_over, once made.
  std::unique_ptr<TOverviewPanel> Page;
};

// The window's overview state, made on first use.
TOverviewState& State(TMainWindowServices& w);

// Fills the window's slots of the overview's routines; on the frame it
// also makes the page pn_over, its timers, and the page slider's two moves
// while the start screen has not set its own.
void InstallOverview(TMainWindowServices& w);

// The page slider's moves over the frame's aps_global: to the start screen
// (page -1), and into a module by clicking its start tile, each waiting,
// bounded, for the slide to end.
TSlides SliderMoves(TMainWindowServices& w);

}  // namespace dovra::overview
