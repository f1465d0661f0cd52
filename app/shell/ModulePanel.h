// How a module panel of the main window takes part in the frame and the
// start screen: each panel registers itself under its container on the
// window (fm1000->RegisterPanel({.Container = u"pn_plan", .PageControl =
// u"pc_plan", .Tiles = {u"tile_plan"}}, this)), and the window calls it
// only while that container is visible, or when one of its tiles opens it.
// Every member has a default that does nothing, so a panel takes only what
// it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace dve {
class TDVEQuery;
}

namespace dovra {

// Where a panel lives on the window.
struct TPanelSpec {
  std::u16string Container = {};           // "pn_plan"
  std::u16string PageControl = {};         // "pc_plan"; empty for none
  std::vector<std::u16string> Tiles = {};  // the start tiles that open it
};

// The components of one list page by role, restyled by the window on each
// opening (a null one is skipped). They are the window's, by their names.
struct TListPage {
  platform::vcl::TControl* Navigator = nullptr;
  std::vector<platform::vcl::TControl*> NavButtons = {};  // first, previous, next, last
  platform::vcl::TControl* Score = nullptr;
  platform::vcl::TControl* Nav = nullptr;
  platform::vcl::TControl* Right = nullptr;
  platform::vcl::TControl* Top = nullptr;
  platform::vcl::TControl* Loading = nullptr;
  std::vector<platform::vcl::TControl*> DataPanels = {};
  platform::vcl::TControl* AlphabetBar = nullptr;
  platform::vcl::TControl* Grid = nullptr;
  platform::vcl::TControl* PictureGrid = nullptr;
  platform::vcl::TControl* FindBar = nullptr;
  platform::vcl::TControl* PageControl = nullptr;
};

class IModulePanel {
 public:
  virtual ~IModulePanel() = default;
  // The window's re-layout for a client of W x H: the panel lays out its
  // own controls (vgb_closing may be read: a closing window refreshes no
  // data).
  virtual void Relayout(int32_t /*W*/, int32_t /*H*/) {}
  // The main window became the active form again: pictures recoloured,
  // grids repainted, hover drawn anew.
  virtual void MainActivated() {}
  // A mouse-wheel turn over the window: towardsUser for a negative delta.
  virtual void WheelGrids(bool /*towardsUser*/) {}
  // The theme's colours changed: the panel's headers take them.
  virtual void ThemeChanged() {}
  // The panel went out of sight: its record sets close.
  virtual void CloseRecordSets() {}
  // One of its tiles was clicked: the panel opens (its view command) and
  // gives the apps page's title, or "" to leave the title as it is.
  virtual std::u16string Open(const std::u16string& /*tile*/) { return {}; }
  // Its list pages, restyled before Open.
  virtual std::vector<TListPage> ListPages() { return {}; }
  // The slider is moving onto the apps page with the panel shown: first
  // record, grid fitted.
  virtual void PageChanging() {}
  // The slide onto the apps page ended with the panel shown: its first-use
  // actions.
  virtual void Arrived() {}
  // The back arrow: true when the panel went one level up itself (the
  // slider then stays).
  virtual bool BackOneLevel() { return false; }
  // A key the window's own rules leave (Escape levels, arrows, paging):
  // true when used.
  virtual bool KeyDown(uint16_t& /*key*/, platform::vcl::TShiftState /*shift*/) { return false; }
};

// Opens a list grid's query (closed first) on a live cursor over its table
// wherever the statement allows one (one table, an order its indexes
// serve): the grid then reads only the rows it shows and the count, where
// a copy of the result would read and write every row before the first
// paint. Rows, their order, record numbers and bookmarks are the copy's;
// the list stays read-only as the copy was. A statement that needs a copy
// (a join, an order no index serves) still gets one.
void OpenListQuery(dve::TDVEQuery& query);

}  // namespace dovra
