// The overview's state on the main window and the installation of its
// routines into the window's slots. The state is a component the window
// owns, so that it lives and goes with the window.
#pragma once

#include "app/system/MainWindowServices.h"

namespace dovra::overview {

class TOverviewState : public platform::TComponent {
 public:
  explicit TOverviewState(platform::TComponent* owner);
  const char* ClassName() const override { return "TOverviewState"; }
  // The last rebuild left at least one alert.
  bool vgb_alerts_present = false;
};

// The window's overview state, made on first use.
TOverviewState& State(TMainWindowServices& w);

// Fills the window's slots of the overview's routines.
void InstallOverview(TMainWindowServices& w);

}  // namespace dovra::overview
