// The theme put to work: the colours into the main window's state and its
// fixed panels, the start tiles' six colours, the icon sets of the picture
// store recoloured for a colour, and a start tile with its caption label.
// One-colour drawing itself is the pack's DrawRecoloured (the colour from
// the argument, the alpha from the picture).
#pragma once

#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

// The one theme, whatever the number, then the start tiles and the fixed
// panels repainted; true.
bool New_Color(TMainWindowServices& main, int32_t vpi_color);
// "all": every start tile its colour; any type: the messages tile too,
// unless lb_tile_mess_special says it is shown pressed ("tile_mess_down").
void Set_MetroTiles_Colors(TMainWindowServices& main, const std::u16string& vps_type);
// Each start tile's disabled look once more after its tile style has been
// applied (the main window's activation), which paints a disabled tile
// white under its white caption and picture.
void KeepWaitingStartTiles(TMainWindowServices& main);
// The picture drawn in the colour into the store's slot of that size and
// kind (im_plan_<kind>_<size>, or im_<kind>_empty_color_64), through the
// staging slot im_plan_tile_transpose_<size>; other sizes and kinds change
// nothing. The slots are the store form's picture views, by name. True.
bool InvertColor(platform::TComponent& store, const platform::pack::TSmoothPicture& vpi_im, int32_t vpi_size,
                 platform::vcl::TColor vpc_new, const std::u16string& vps_type);
// The store slot InvertColor writes for a size and kind; empty for none.
std::u16string InvertColorTarget(int32_t size, std::u16string_view kind);
// A start tile with its caption label: the label white, size 9, at (7,
// height − 20); the picture above, margin 30, or 110 and 188 for a tile
// more than two and three times as high as tile_info.
void Set_Tile_Label(TMainWindowServices& main, platform::pack::TMetroTile& tile, platform::vcl::TLabel& label);

}  // namespace dovra
