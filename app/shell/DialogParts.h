// What the metro dialogs are made of alike: the header panel with its
// title and status labels, the frame of three nested smooth panels around
// the plain body panel (as the frame's Make_Asp lays it out with a width
// of 2), and the tiles in the theme's grey and hover red.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TMainWindowServices;

struct TDialogHeader {
  platform::pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  platform::vcl::TLabel* lb_hvco_progname = nullptr;  // 19-pixel title at 85, 8
  platform::vcl::TLabel* lb_hvco_info = nullptr;      // the status line at 86, 35
};
// The header across the top of the form, 75 high.
TDialogHeader MakeDialogHeader(platform::vcl::TWinControl* form, int32_t width);

struct TDialogFrame {
  platform::pack::TSmoothPanel* asp_001 = nullptr;
  platform::pack::TSmoothPanel* asp_002 = nullptr;
  platform::pack::TSmoothPanel* asp_003 = nullptr;
  platform::vcl::TPanel* pn_004 = nullptr;
};
// The frame at the bounds inside parent; pn_004 is 8 pixels smaller both
// ways, in the colour given.
TDialogFrame MakeDialogFrame(platform::vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width,
                             int32_t height, platform::vcl::TColor body);

// The tiles' grey look and their hover and pressed red.
inline constexpr platform::pack::TTileColors kDialogTileNormal{
    .Color = 0x646464, .BorderColor = platform::vcl::clWhite, .TextColor = platform::vcl::clWhite};
inline constexpr platform::pack::TTileColors kDialogTileHover{
    .Color = 0x2222B2, .BorderColor = platform::vcl::clWhite, .TextColor = platform::vcl::clWhite};

// The header in the theme: its fill from vgc_metro to vgc_metro_to, the
// labels in vgc_text.
void ThemeDialogHeader(platform::pack::TSmoothPanel& header, std::initializer_list<platform::vcl::TLabel*> labels);

// The body under the 75-high header of a form of that client size: the
// grey panel Panel4 and the frame inside it with a border of 5.
TDialogFrame MakeDialogBody(platform::vcl::TWinControl* form, int32_t width, int32_t height);

// The style tag of the dialogs' tiles: their own colours, the caption in
// the theme's text colour, a disabled tile white with a grey caption.
inline constexpr int64_t kDialogTileTag = 1000;

// A tile of the dialogs' look (the props' own looks, font and tag win).
platform::pack::TMetroTile* MakeDialogTile(std::u16string_view name, platform::vcl::TWinControl* parent,
                                           platform::pack::TMetroTileProps props);

// The clock of the lock screen and the chooser at the header's right: the
// time 34 high, the day and date under it.
struct TDialogClock {
  platform::vcl::TLabel* lb_realtime = nullptr;
  platform::vcl::TLabel* lb_realdate = nullptr;
};
TDialogClock MakeDialogClock(platform::vcl::TWinControl* header, int32_t width);
// Now as "h:nn", and the weekday, ", " and the long date when both have a
// text (none while no texts are loaded).
void ShowDialogClock(platform::vcl::TLabel& time, platform::vcl::TLabel& date);

// Centred on the work area of the chosen monitor (vgi_monitor), a third
// down, divisions truncating toward zero.
void PlaceOnWorkArea(platform::vcl::TForm& form);

// The tile's hint line while the mouse is over it, empty once it leaves.
void HoverHint(platform::pack::TMetroTile& tile, std::function<std::u16string()> text,
               std::function<void(const std::u16string&)> show);

// The enabled languages as "<code> - <long name>" into the list, the
// stored code selected: one not enabled takes the language in force, else
// English. The code selected, or the stored one when none is enabled.
std::u16string FillEnabledLanguages(platform::vcl::TComboBox& list, const std::u16string& stored);

// The caption of a component of the main window, or its text of the
// window where the window makes none (a classic menu's item); its hint
// likewise.
std::u16string DialogMainCaption(TMainWindowServices& w, std::u16string_view name);
std::u16string DialogMainHint(TMainWindowServices& w, std::u16string_view name);
// A text another issue's form owns, looked up without asking for it.
std::u16string DialogBorrowedText(TMainWindowServices& w, std::u16string_view component, int32_t form, int32_t tag);
// A message "[M<code>] " + its text of lb_msg1 (form, code).
std::u16string DialogMessage(TMainWindowServices& w, int32_t form, int32_t code);

}  // namespace dovra
