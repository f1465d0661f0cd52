/*
 * Finds the start data files of a folder, picks the last by name among those old enough, and takes
 * one key's value from it. Each read lists the folder afresh and, when asked, removes the older
 * files before it opens the newest, so nothing is kept between two keys. File times are turned
 * into local day numbers with a fraction for the time of day, which lets them be subtracted from
 * the current time directly. The monitor number is a read of one key with its own limits on top.
 */
#include "app/startup/StartData.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace fs = std::filesystem;

namespace {

// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Folds a to z and returns every other character unchanged, so accented letters must match
// exactly.
char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameAscii(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// The length test comes first: it keeps both substr calls in range and stops prefix and suffix
// from sharing characters. With the default mask a name needs at least 11 + 4 = 15 characters.
bool MatchesMask(std::u16string_view name, const TStartDataFiles& files) {
  return name.size() >= files.Prefix.size() + files.Suffix.size() &&
         SameAscii(name.substr(0, files.Prefix.size()), files.Prefix) &&
         SameAscii(name.substr(name.size() - files.Suffix.size()), files.Suffix);
}

// One matching entry. An oversized regular file has Regular set and Readable clear: it may be
// deleted as an older file but is not opened.
struct TListed {
  fs::path Path;
  std::u16string Name;
  bool Readable = false;  // a regular file within the size cap
  bool Regular = false;
};

// The files old enough, in name order (the time stamp in the name makes it
// time order).
std::vector<TListed> ListOldEnough(const TStartDataFiles& files) {
  std::vector<TListed> listed;
  std::error_code ec;
  fs::directory_iterator it(files.Folder, ec);
  // A folder that cannot be opened, such as a missing one, gives an empty list and no error.
  if (ec) return listed;
  const platform::TDateTime now = platform::Now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::u16string name = platform::Utf8ToUtf16(it->path().filename().string());
    if (!MatchesMask(name, files)) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;  // a dangling link
    const std::optional<platform::TDateTime> written = FileWriteTime(it->path());
    if (!written) continue;
    const double ageSeconds = (now - *written) * 86400.0;
    // A write time in the future gives a negative age and is skipped too.
    if (!(ageSeconds > kStartDataMinAgeSeconds)) continue;
    const bool regular = S_ISREG(st.st_mode);
    // Directories and oversized files stay in the list, so one that sorts last still counts as the
    // newest and hides the files before it.
    listed.push_back({it->path(), name, regular && static_cast<uintmax_t>(st.st_size) <= kStartDataMaxBytes, regular});
  }
  std::sort(listed.begin(), listed.end(), [](const TListed& a, const TListed& b) { return a.Name < b.Name; });
  return listed;
}

}  // namespace

TStartDataFiles StartDataFilesOf(const std::u16string& dataDir) {
  return {.Folder = fs::path(platform::Utf16ToUtf8(dataDir)) / "background"};
}

std::optional<platform::TDateTime> FileWriteTime(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  std::tm local{};
  const time_t seconds = st.st_mtim.tv_sec;
  if (!localtime_r(&seconds, &local)) return std::nullopt;
  platform::TDateTime day = 0;
  if (!platform::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day)) return std::nullopt;
  // Noon is 43200 seconds, which adds 0.5 to the day number.
  const double secondOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + st.st_mtim.tv_nsec / 1e9;
  return day + secondOfDay / 86400.0;
}

bool SetFileWriteTime(const fs::path& file, platform::TDateTime localTime) {
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(localTime, year, month, day);
  const double seconds = (localTime - std::floor(localTime)) * 86400.0;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // A negative value makes mktime work out for itself whether summer time applies on that date.
  local.tm_isdst = -1;
  const double whole = std::floor(seconds);
  // The whole time of day goes in as seconds, with hours and minutes left at 0; mktime accepts a
  // value above 59 and normalises it.
  local.tm_sec = static_cast<int>(whole);
  const time_t at = std::mktime(&local);
  if (at == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  // Access and modification time are both set to the same moment.
  times[0].tv_sec = times[1].tv_sec = at;
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

std::u16string ReadStartData(const TStartDataFiles& files, std::u16string_view key) {
  std::u16string value;
  try {
    const std::vector<TListed> listed = ListOldEnough(files);
    if (listed.empty()) return value;
    if (files.DeleteOlder) {
      std::error_code ec;
      // The bound i + 1 spares the last entry. A file that cannot be removed is passed over, since
      // the error code is not looked at.
      for (size_t i = 0; i + 1 < listed.size(); ++i)
        if (listed[i].Regular) fs::remove(listed[i].Path, ec);
    }
    const TListed& newest = listed.back();
    // There is no falling back to an older file when the newest is not readable.
    if (!newest.Readable) return value;
    platform::TStringList lines;
    lines.LoadFromFile(newest.Path.string());
    for (const std::u16string& line : lines.Lines()) {
      if (line.size() < key.size() || line.compare(0, key.size(), key) != 0) continue;
      // The value starts at index 3 whatever the key's length, which suits keys of two letters and
      // a dot: "FB. 2" gives " 2", trimmed to "2". The loop runs on after a match, so a later line
      // with the key replaces the value, even with an empty one.
      value = line.size() > 3 ? platform::Trim(std::u16string_view(line).substr(3, 100)) : std::u16string();
    }
  } catch (...) {
    // Start data is optional: a file that cannot be read gives what was read
    // before it failed, and the start goes on without the rest.
  }
  return value;
}

int32_t ReadStartMonitor(const TStartDataFiles& files, int32_t monitorCount) {
  int32_t index = -1;
  if (!platform::TryStrToInt(ReadStartData(files, u"FB."), index)) return -1;
  if (index < 0) return 0;
  // With "FB. 2" one monitor gives 0; with more than one monitor the 2 is returned as read.
  if (index > 0 && monitorCount == 1) return 0;
  return index;
}

}  // namespace dovra
