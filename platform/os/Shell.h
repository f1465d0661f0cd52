// The shell's "open" verb and the desktop's wallpaper. Nothing reaches a
// shell: a document or address goes to xdg-open as one argument, and our
// own programs are started directly, all through Processes().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The parameter text of an "open" split into arguments: blanks separate
// them outside double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitParameters(std::string_view parameters);

// Opens a document or an address as the shell's "open" would, detached: an
// existing file given by an absolute path, or an http, https or mailto
// address, goes to xdg-open as its one argument. Refused, as a desktop
// would run them: a program (a file with an execute permission, or one
// that starts as a program does: ELF, "#!", or "MZ", which Wine would
// run) and a desktop entry (".desktop", or a "[Desktop Entry]" head); and
// anything else (a folder, an option such as "-x", a "javascript:"
// address, a relative path). False when refused or when nothing started.
bool ShellOpen(std::u16string_view target);

// Starts one of our own programs, name in OwnFolder(), detached with the
// split parameters; false when name is not a bare file name or nothing
// started.
bool StartOwnProgram(std::string_view name, std::u16string_view parameters);

// SystemParametersInfo(SPI_SETDESKWALLPAPER): applies the stored
// "Wallpaper" value of the desktop key, and the layout that
// "TileWallpaper" and "WallpaperStyle" give, through gsettings on a GNOME
// desktop (XDG_CURRENT_DESKTOP names it); raises ENotAvailable on any other
// desktop, whose settings these are not, or where gsettings cannot set it.
inline constexpr unsigned SPI_SETDESKWALLPAPER = 20;
void ApplyStoredWallpaper();

}  // namespace platform
