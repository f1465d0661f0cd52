// What the version history fm9960, the what's-new window fm0001 and the
// about box fm9900 share: their keys (Esc closes, F1 the help centre on the
// overview topic while the help tile is enabled and the centre is not
// showing, F5 the print tile while it is enabled), the help tile's caption
// and its click, and the title made of a menu caption.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TMainWindowServices;

// The keys of a help window; print is run for F5 while the print tile (may
// be null) is enabled. The key is set to 0 when it was used.
void HelpWindowKeys(platform::vcl::TForm& form, uint16_t& key, platform::pack::TMetroTile& question,
                    platform::pack::TMetroTile* printTile, const std::function<void()>& print);

// The help tile's caption: the main window's asp_10015b and " (F1)".
std::u16string HelpTileCaption(TMainWindowServices& main);
// The help tile's click: the main window's help of a help tile.
void HelpTileClick(platform::pack::TMetroTile& tile);

// The print tile's click: the question "[<code>] " with the print question's
// text; on Yes the window is repainted and run prints with the picture as the
// report's header, which is deleted again whatever the report does.
void AskAndPrintHelpWindow(platform::vcl::TForm& form, std::u16string_view code,
                           const platform::pack::TSmoothPicture& picture, const std::function<void()>& run);

// The header's second information line of a help window, at 86, 53 below
// the status line, as wide as the header allows.
platform::vcl::TLabel* MakeHelpWindowInfoLine(platform::pack::TSmoothPanel& header, int32_t width);

// A menu caption as a title: every "..." removed, blanks trimmed.
std::u16string TitleOfMenuCaption(std::u16string caption);

}  // namespace dovra
