// The start data the background program leaves for the next start:
// "dvbg - strt - yyyymmddhhnnss.txt" files in the data folder's
// "background", UTF-16 text with a byte-order mark, one "KEY. value" a
// line. The splash reads the language, colours, monitor and names from the
// newest one before any database is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace dovra {

// Which files a reader looks at: the names "<prefix>*<suffix>" of the
// folder (ASCII letters matched without case), and whether the older
// ones go.
struct TStartDataFiles {
  std::filesystem::path Folder;
  std::u16string Prefix = u"dvbg - strt";
  std::u16string Suffix = u".txt";
  bool DeleteOlder = true;
};

// The start data of the data folder (vgs_datadir, ending with "/"): its
// "background" folder.
TStartDataFiles StartDataFilesOf(const std::u16string& dataDir);

// Only files more than this many seconds old are read or deleted: a file
// still being written is left alone.
inline constexpr double kStartDataMinAgeSeconds = 5;
// A larger file is taken for one without keys and never opened.
inline constexpr uintmax_t kStartDataMaxBytes = uintmax_t{1} << 20;

// The value of the key in the newest file old enough (by its last write,
// against the clock): the characters 4 to 103 of the last line that begins
// with the key, trimmed; empty without such a file or line. The older
// files old enough are deleted when asked (regular files only). Anything
// that is not a regular file of at most 1 MiB counts as a file without
// keys and is never opened; nothing raises.
std::u16string ReadStartData(const TStartDataFiles& files, std::u16string_view key);

// The monitor key "FB.": -1 without a file or a number, 0 for a negative
// number or, on a machine of one monitor, any number above 0.
int32_t ReadStartMonitor(const TStartDataFiles& files, int32_t monitorCount);

// A file's last write as local time, or none when it cannot be read (the
// link's target for a link).
std::optional<platform::TDateTime> FileWriteTime(const std::filesystem::path& file);
// Sets it (tests and tools); false on failure.
bool SetFileWriteTime(const std::filesystem::path& file, platform::TDateTime localTime);

}  // namespace dovra
