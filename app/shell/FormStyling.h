// Placing and dressing the program's dialogs over the main window: the
// width, the place a third of the way down, the help tile and the hints of
// the save, clear and close tiles; the two looks of a metro form, the tile
// styles by Tag, the one-pixel frames, the dimming overlay under every
// modal dialog and the interface font. The main window's frame calls these
// from its overrides; they read the theme from the window's state.
#pragma once

#include <cstdint>
#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Forms.h"

namespace dovra {

// Where a dialog of that size goes: over the main window's bounds when it
// is visible (centred, a third of the free height down), else in the work
// area the same way; never above the top of the monitor's bounds + 50.
struct TDialogPlacement {
  bool MainVisible = false;
  platform::TRect Main;
  platform::TRect WorkArea;       // of the main window's monitor
  platform::TRect MonitorBounds;  // of the same monitor
  int32_t Width = 0;
  int32_t Height = 0;
};
platform::TPoint DialogPosition(const TDialogPlacement& p);

// "MET-" or "NOR-" and the active form's name ("fm0000" when it has none and
// noNameDefault is set), as vgs_prevform keeps it.
std::u16string PrevFormTag(bool noNameDefault = true);

// The metro dialog gets its table width (0 keeps the designed one), its
// shadow, its place, the help tile and the tiles' hints; fm0003 is 627 x
// 287 whatever the table says.
bool SetDovraMetroFormPos(TMainWindowServices& main, platform::vcl::TForm& dialog);
// A plain dialog: its place only.
bool SetDovraNormalFormPos(TMainWindowServices& main, platform::vcl::TForm& dialog);
// The look titled "Dovra" (accent caption, white ground) or the grey one.
bool Set_MetroForm(TMainWindowServices& main, platform::pack::TMetroForm& form);
// The tile's look by its Tag; a Tag without a style keeps the design.
bool Set_MetroTile(TMainWindowServices& main, platform::pack::TMetroTile& tile);
// The restyling of a form that becomes active, component by component:
// tiles through main's Set_MetroTile ("busy" while a busy line is held,
// else "normal"), labels transparent without accelerators, data grids
// without user column sizing, Tag 99 panels in the frame colour, the
// smooth panels of Tags 9945 (border) and 892015 (picture). A dialog also
// gets its look through main's Set_MetroForm and enabled glow navigators;
// the main window itself (dialog false) neither.
void RestyleComponents(TMainWindowServices& main, platform::vcl::TForm& form, bool dialog);
// Three nested smooth panels made a one-pixel frame, the plain panel fitted
// inside them with a margin of width.
void Make_Asp(TMainWindowServices& main, platform::pack::TSmoothPanel& outer, platform::pack::TSmoothPanel& middle,
              platform::pack::TSmoothPanel& inner, platform::vcl::TControl& plain, int32_t width);
// Closes the overlay when it shows, then shows it afresh over the visible
// main window (the overlay's link; nothing without one).
void ShowEmptyFormAndClose(TMainWindowServices& main);
// The interface font ("Tahoma"; "Segoe UI" where the screen has it) and the
// colours that go with it, on the form, or on every form for "all".
void Proc_SetFonts(TMainWindowServices& main, const std::u16string& vpi_type, platform::vcl::TForm* vpf_form);

// The cloud account is active (hv_syst_master_cloud_active); false without
// the system data.
bool CloudAccountActive();

}  // namespace dovra
