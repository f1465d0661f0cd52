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

// Opens target as the shell's "open" would, detached:
// - an executable file in OwnFolder() (the program's own folder) is started
//   with the split parameters;
// - an existing file given by an absolute path, or an http, https or mailto
//   address, goes to xdg-open as its one argument;
// - anything else (an option such as "-x", a "javascript:" address, a
//   relative path) is refused.
// False when refused or when nothing started.
bool ShellOpen(std::u16string_view target, std::u16string_view parameters = {});
// The same with the program folder given (tests).
bool ShellOpenFrom(const std::string& ownFolder, std::u16string_view target, std::u16string_view parameters);

// SystemParametersInfo(SPI_SETDESKWALLPAPER): applies the stored
// "Wallpaper" value of the desktop key, and the layout that
// "TileWallpaper" and "WallpaperStyle" give, through gsettings; raises
// ENotAvailable where the desktop has no such setting.
inline constexpr unsigned SPI_SETDESKWALLPAPER = 20;
void ApplyStoredWallpaper();

}  // namespace platform
