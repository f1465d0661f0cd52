// Reminder files for the background program's tests, written through the
// format's encoder into a folder of the test, with their last-write times
// set against the test's "now"; and the log lines caught.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "background/BackgroundState.h"
#include "background/Log.h"
#include "data/ReminderFormat.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::background::testing {

using reminder::Fields;
using reminder::Kind;

// Local date-time of y-m-d h:n:s.
inline double At(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return platform::ComposeDateTime(platform::EncodeDate(y, m, d), platform::EncodeTime(h, n, s, 0));
}
inline double Seconds(double s) {
  return s / 86400.0;
}

// Sets a file's last write to a local date-time.
inline void SetWritten(const std::string& path, double when) {
  int y, m, d, h, n, s, ms;
  platform::DecodeDate(when, y, m, d);
  platform::DecodeTime(when, h, n, s, ms);
  struct tm local {};
  local.tm_year = y - 1900;
  local.tm_mon = m - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = n;
  local.tm_sec = s;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class ExchangeFolder {
 public:
  ExchangeFolder() { FPath = FFolder.Path() + "/"; }
  // The folder given (made with its parents), as a program's own exchange
  // folder under its data home.
  explicit ExchangeFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    FPath = folder + "/";
  }
  const std::string& Path() const { return FPath; }
  std::string PathOf(Kind kind, double stamp) const {
    return FPath + platform::Utf16ToUtf8(reminder::FileName(kind, reminder::Stamp(stamp)));
  }
  // The file of kind named by stamp, written at written (the stamp when 0).
  std::string Write(Kind kind, double stamp, const std::vector<std::u16string>& lines, double written = 0) const {
    const std::string path = PathOf(kind, stamp);
    WriteBytes(path, reminder::EncodeFile(lines), written != 0 ? written : stamp);
    return path;
  }
  void WriteBytes(const std::string& path, const std::string& bytes, double written) const {
    platform::testing::WriteTextFile(path, bytes);
    SetWritten(path, written);
  }
  std::string Detail(Kind kind, double stamp, const std::vector<Fields>& rows, double written = 0,
                     std::u16string_view medWord = u"medications") const {
    return Write(kind, stamp, reminder::DetailFileLines(kind, reminder::Stamp(stamp), rows, medWord), written);
  }
  // Start data of key-value pairs, complete unless told.
  std::string Start(double stamp, const std::vector<std::pair<std::u16string, std::u16string>>& values,
                    double written = 0, bool complete = true) const {
    std::vector<std::u16string> keyed;
    for (const auto& [key, value] : values) keyed.push_back(reminder::StartLine(key, value));
    std::vector<std::u16string> lines = reminder::StartFileLines(keyed);
    if (!complete) lines.pop_back();
    return Write(Kind::Strt, stamp, lines, written);
  }
  bool Exists(const std::string& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

 private:
  platform::testing::TempFolder FFolder;
  std::string FPath;
};

// A to-do row: outstanding and alerted, with its alert and info dates.
inline Fields Todo(std::u16string text, double alert, double info) {
  return {u"T-00000001", std::move(text), u"True",   u"True", reminder::Stamp(alert), reminder::Stamp(info),
          u"",           u"12",           u"caption"};
}
inline Fields Medicine(std::u16string id, double end, std::array<std::u16string, 5> times) {
  const std::u16string day = reminder::Stamp(end).substr(0, 8);
  return {u"M-1", std::move(id), day, times[0], times[1], times[2], times[3], times[4], u"caption"};
}

class CaughtLog {
 public:
  CaughtLog() {
    SetLogSink([this](const std::string& line) { FLines.push_back(line); });
  }
  ~CaughtLog() { SetLogSink({}); }
  CaughtLog(const CaughtLog&) = delete;
  CaughtLog& operator=(const CaughtLog&) = delete;
  const std::vector<std::string>& Lines() const { return FLines; }
  size_t CountNaming(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : FLines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  void Clear() { FLines.clear(); }

 private:
  std::vector<std::string> FLines;
};

}  // namespace dovra::background::testing
