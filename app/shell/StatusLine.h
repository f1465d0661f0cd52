// The status line of the main window's two bottom bars (and the overlay's
// copy while it shows): a busy or information sign with one line of text.
// Its state is the caption of the hidden mode tile im_metro_statusq: "",
// "busy" or "info"; an information text never replaces a busy one, and
// while vgb_hint_hold is set a clear is ignored.
#pragma once

#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/vcl/Application.h"

namespace dovra {

// The margin a status text keeps from its panel's right edge.
inline constexpr int32_t kStatusMargin = 25;

// type "busy", "info" or "" (the mode shown, with the new text); any other
// type only resets the colours and hides the mode tiles.
void show_metro_hint(TMainWindowServices& main, const std::u16string& vps_type, const std::u16string& vps_hint);
// The application's hint, trimmed, its long part as information, while the
// main window shows.
void global_displayhint(TMainWindowServices& main, const std::u16string& hint);
// Tooltips only over an open dialog (the overlay shows) and with the
// tooltip setting (vgb_show_hints) on: the long hint, at most 175 wide, 3
// pixels right of and below the control (its strip for the navigation
// buttons).
void MyShowHint(TMainWindowServices& main, bool vgb_show_hints, std::u16string& hintStr, bool& canShow,
                platform::vcl::THintInfo& hintInfo);
// The back arrow lights up for 150 ms (on the installed clock).
void ShowBackSign(TMainWindowServices& main);

}  // namespace dovra
