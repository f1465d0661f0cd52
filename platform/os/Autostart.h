// The current user's Run values as autostart entries: one .desktop file per
// value in the autostart folder, its Exec line quoted by the Desktop Entry
// rules and marked "X-Dovra-Run=<value name>". Only marked files are read
// or deleted, so values of other programs (the former product's included)
// are never touched. A value is a program path, started without arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// $XDG_CONFIG_HOME/autostart, default ~/.config/autostart.
std::string DefaultAutostartDir();

// The file that holds the value name: "dovra-" and the name in lower-case
// letters and digits, every other character "-", then ".desktop".
std::string AutostartFileName(std::u16string_view name);

// Exec quoting: the whole argument in double quotes, with " ` $ \ escaped
// by a backslash, "%" doubled, then every "\" doubled again as the file's
// string escapes want. UnquoteExecArgument reverses it (nullopt when the
// text is not one such argument).
std::string QuoteExecArgument(std::string_view argument);
std::optional<std::string> UnquoteExecArgument(std::string_view quoted);

// Writes the entry atomically (mode 0600); false on failure.
bool WriteAutostartValue(const std::string& dir, std::u16string_view name, std::u16string_view path);
// The path of a marked entry, or nullopt.
std::optional<std::u16string> ReadAutostartValue(const std::string& dir, std::u16string_view name);
// Deletes a marked entry; false when there was none.
bool DeleteAutostartValue(const std::string& dir, std::u16string_view name);

}  // namespace platform
