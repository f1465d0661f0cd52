// How a module panel of the main window takes part in the frame's passes:
// each panel registers itself under the name of its container on the
// window (fm1000->RegisterPanel(u"pn_plan", this)), and the frame calls it
// only while that container is visible.
#pragma once

#include <cstdint>

namespace dovra {

class IModulePanel {
 public:
  virtual ~IModulePanel() = default;
  // The window's re-layout for a client of W x H: the panel lays out its
  // own controls (vgb_closing may be read: a closing window refreshes no
  // data).
  virtual void Relayout(int32_t W, int32_t H) = 0;
  // The main window became the active form again: pictures recoloured,
  // grids repainted, hover drawn anew.
  virtual void MainActivated() {}
  // A mouse-wheel turn over the window: towardsUser for a negative delta.
  virtual void WheelGrids(bool /*towardsUser*/) {}
  // The theme's colours changed: the panel's headers take them.
  virtual void ThemeChanged() {}
};

}  // namespace dovra
