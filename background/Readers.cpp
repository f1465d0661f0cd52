/*
 * Reads the newest settled file of each kind from a folder into the shared state and marks the
 * rows whose time has come. For each kind, Choose picks the file and deletes older ones, LoadLines
 * reads it within a size limit, and a parser stores the result. The name kept as lastFile stops a
 * finished file from being read twice, while an incomplete one is tried again on the next call.
 * Detail rows are parsed into a local list first, so a damaged file leaves the previous rows in
 * place. Mark then runs whether or not a file was read.
 */
#include "background/Readers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "background/Log.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra::background {
namespace {

using reminder::Kind;

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return std::u16string(s);
}

// The text from character n (1-based) on, at most count characters.
std::u16string_view From(std::u16string_view line, size_t n, size_t count) {
  return n - 1 < line.size() ? line.substr(n - 1, count) : std::u16string_view();
}

std::string Quote(const std::u16string& name) {
  return "\"" + platform::Utf16ToUtf8(name) + "\"";
}

// Tells something about a file once for as long as its name is around.
void LogOnce(TBackgroundState& state, const std::u16string& name, const std::string& text) {
  // The name alone is the key, so a second, different message about the same file stays out of the
  // log until the name is erased.
  if (!state.logged.insert(name).second) return;
  Log(Quote(name) + ": " + text);
}

struct Candidate {
  std::u16string name;
  std::string path;
};

// The settled regular files of kind, oldest name first.
std::vector<Candidate> ListSettled(TBackgroundState& state, Kind kind, double now) {
  std::vector<Candidate> taken;
  if (state.vgs_bgdir.empty()) return taken;
  std::error_code ec;
  std::filesystem::directory_iterator it(state.vgs_bgdir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const std::u16string name = platform::Utf8ToUtf16(file);
    if (!reminder::IsFileOf(kind, name)) continue;
    const std::string path = it->path().string();
    struct stat st {};
    // Links are followed; what is not a regular file then is never opened.
    if (::stat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      LogOnce(state, name, "not a regular file; left alone");
      continue;
    }
    const double written = LocalDateTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    const int64_t ageMs = std::llround((now - written) * 86400000.0);
    // A file changed within the last kSettledSeconds may still be in the middle of being written.
    // A time in the future gives a negative age and also waits.
    if (ageMs > kSettledSeconds * 1000) taken.push_back({name, path});
  }
  std::sort(taken.begin(), taken.end(), [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  return taken;
}

// The candidate: every older settled file is deleted.
bool Choose(TBackgroundState& state, Kind kind, double now, Candidate& candidate) {
  std::vector<Candidate> taken = ListSettled(state, kind, now);
  if (taken.empty()) return false;
  // The condition i + 1 < size spares the last entry, which has the newest name. Forgetting the
  // deleted names keeps the logged set from growing.
  for (size_t i = 0; i + 1 < taken.size(); ++i) {
    ::unlink(taken[i].path.c_str());
    state.logged.erase(taken[i].name);
  }
  candidate = taken.back();
  return true;
}

// The lines of a regular file of at most kMaxFileBytes; false with a reason.
bool LoadLines(const std::string& path, std::vector<std::u16string>& lines, std::string& reason, bool& vanished) {
  vanished = false;
  // The path may have changed since it was listed: O_NONBLOCK keeps the open of a pipe from
  // waiting for a writer, and fstat then tests the file really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A file gone since the listing is no fault of its content; the callers then neither log it
    // nor remember its name.
    vanished = errno == ENOENT;
    reason = "cannot be opened";
    return false;
  }
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) reason = "not a regular file";
  if (ok && static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    ok = false;
    reason = "larger than 1 MiB";
  }
  if (ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        if (!ok) reason = "cannot be read";
        break;
      }
      bytes.append(buffer, static_cast<size_t>(n));
      // The file can grow after fstat, so the limit is applied again to the bytes read.
      if (bytes.size() > kMaxFileBytes) {
        ok = false;
        reason = "larger than 1 MiB";
        break;
      }
    }
  }
  ::close(fd);
  return ok && reminder::DecodeFile(bytes, lines, reason);
}

// ---------------------------------------------------------------- start data

struct StartError {
  std::string reason;
};

int StartInteger(std::u16string_view value, const char* what) {
  int32_t v = 0;
  if (!platform::TryStrToInt(value, v)) throw StartError{std::string(what) + " is not a number"};
  return v;
}

void StoreStartValue(StartData& strt, TBackgroundState& state, std::u16string_view key, std::u16string_view line) {
  // Column 4 suits both key lengths: "N. abc" has its text there, and "CA. 5" has the blank there,
  // which Trim removes.
  const std::u16string value = Trim(From(line, 4, 100));
  if (key == u"F") {
    strt.values[u"F"] = std::u16string(From(line, 4, 2));
  } else if (key == u"G") {
    double when = 0;
    // Twelve digits reach to the minute, so 202403050830 is parsed as 20240305083000. The stored
    // text keeps its own length.
    if (value.size() < 12 || !reminder::ParseStamp(value.substr(0, 12) + u"00", when)) {
      throw StartError{"\"G.\" is not a valid date and time"};
    }
    strt.values[u"G"] = value;
    state.vgd_showref = when;
  } else if (key == u"CA") {
    strt.colour = StartInteger(value, "\"CA.\"");
  } else if (key == u"FA") {
    strt.monitorCount = StartInteger(value, "\"FA.\"");
  } else if (key == u"FB") {
    strt.monitorIndex = StartInteger(value, "\"FB.\"");
  } else if (key == u"GA") {
    strt.messageCount = StartInteger(value, "\"GA.\"");
  } else if (key == u"V") {
    std::u16string quit;
    for (char16_t c : value) {
      if (c != u'&') quit += c;
    }
    strt.values[u"V"] = Trim(quit);
  } else if (key == u"AA") {
    strt.values[u"AA"] = value + u".";
  } else {
    strt.values[std::u16string(key)] = value;
  }
}

// Values go into the state line by line, but lastFile and vgb_new are set only after a complete
// file. A bad or unfinished one is therefore read again, and that pass overwrites the values it
// finds.
void ParseStart(TBackgroundState& state, const Candidate& file, const std::vector<std::u16string>& lines) {
  StartData& strt = state.strt;
  bool begin = false;
  bool complete = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    try {
      if (StartsWith(line, reminder::kBegin)) {
        begin = true;
      } else if (StartsWith(line, reminder::kEnd)) {
        complete = complete || begin;
      } else if (StartsWith(line, reminder::kPeopSignalPrefix)) {
        strt.peopSignal = StartInteger(Trim(From(line, 10, 2)), "\"H.\"");
      } else if (StartsWith(line, reminder::kTodoSignalPrefix)) {
        strt.todoSignal = StartInteger(Trim(From(line, 10, 2)), "\"I.\"");
      } else {
        for (std::u16string_view key : reminder::kStartKeys) {
          if (key == u"H" || key == u"I") continue;
          // The dot right after the key keeps F from matching a line that belongs to FA.
          if (line.size() > key.size() && StartsWith(line, key) && line[key.size()] == u'.') {
            StoreStartValue(strt, state, key, line);
            break;
          }
        }
      }
    } catch (const StartError& e) {
      LogOnce(state, file.name, "line " + std::to_string(i + 1) + ": " + e.reason + "; read again at the next tick");
      return;
    }
  }
  if (!complete) {
    LogOnce(state, file.name, "incomplete (no \"Z. End\"); read again at the next tick");
    return;
  }
  state.vgb_new = true;
  strt.lastFile = file.name;
}

// -------------------------------------------------------------- detail kinds

struct Damage {
  size_t line;
  std::string reason;
};

bool IsTrue(const std::u16string& f) {
  return f == u"True";
}

void NeedStamp(const std::u16string& field, int number, size_t line) {
  double when = 0;
  // The exact length matters because Mark compares these fields with the present stamp as text,
  // which needs 14 characters on both sides.
  if (field.size() != 14 || !reminder::ParseStamp(field, when)) {
    throw Damage{line, "field " + std::to_string(number) + " is not a date of 14 digits"};
  }
}

void NeedDay(const std::u16string& field, int number, size_t line) {
  double when = 0;
  if (field.size() < 8 || !reminder::ParseStamp(std::u16string_view(field).substr(0, 8), when)) {
    throw Damage{line, "field " + std::to_string(number) + " is not a date of 8 digits"};
  }
}

// An intake time: "0000" (none) or a valid hhmm.
bool ValidIntake(const std::u16string& f) {
  // stoi throws on text without digits, so the digits are tested before it. 2360 fails on its
  // minutes, as 2360 % 100 is 60.
  if (f.size() != 4 || !std::all_of(f.begin(), f.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    return false;
  }
  const int v = std::stoi(platform::Utf16ToUtf8(f));
  return v / 100 < 24 && v % 100 < 60;
}

// The row's fields that the marking and the check read must be sound.
void CheckRow(Kind kind, const reminder::Fields& f, size_t line) {
  // Fields count from 0 here, while column 0 of a Row is its number, so f[4] is row[5] in Mark.
  // The messages give the 1-based number.
  switch (kind) {
    case Kind::Todo:
      if (IsTrue(f[2]) && IsTrue(f[3])) {
        NeedStamp(f[4], 5, line);
        NeedStamp(f[5], 6, line);
      }
      break;
    case Kind::Docs:
    case Kind::Peop:
      if (IsTrue(f[3])) NeedStamp(f[5], 6, line);
      break;
    case Kind::Book:
      if (IsTrue(f[3])) NeedDay(f[4], 5, line);
      break;
    case Kind::Plan:
      if (f[3] == u"False") NeedStamp(f[5], 6, line);
      break;
    case Kind::Medc:
      NeedDay(f[2], 3, line);
      for (int j = 3; j < 8; ++j) {
        if (!ValidIntake(f[static_cast<size_t>(j)])) {
          throw Damage{line, "intake time in field " + std::to_string(j + 1) + " is not hhmm"};
        }
      }
      break;
    case Kind::Strt:
      break;
  }
}

// Whether the file was complete; its rows go to kind when it was.
bool ParseDetail(TBackgroundState& state, Kind kind, const std::vector<std::u16string>& lines) {
  // The flags advance in one direction: begin, rows, after, end. The count is accepted only before
  // the rows start, and other lines between the two row markers are decoded as rows. Lines outside
  // them that match no marker are passed over.
  const std::u16string_view startMarker =
      kind == Kind::Medc ? reminder::kMedcRowsStartMarker : reminder::kRowsStartMarker;
  bool begin = false, rows = false, after = false, end = false;
  int64_t n = 0;
  std::vector<Row> work;
  std::u16string medWord = state.vgs_medword;
  size_t endLine = 0;
  for (size_t i = 0; i < lines.size() && !end; ++i) {
    const std::u16string& line = lines[i];
    const size_t number = i + 1;
    if (StartsWith(line, reminder::kBegin)) {
      begin = true;
    } else if (!rows && StartsWith(line, u"E.")) {
      if (!platform::TryStrToInt64(Trim(From(line, 4, 10)), n) || n < 0) {
        throw Damage{number, "the row count is not a number"};
      }
    } else if (kind == Kind::Medc && !rows && !after && StartsWith(line, u"F.")) {
      medWord = Trim(From(line, 4, 100));
    } else if (begin && !rows && !after && StartsWith(line, startMarker)) {
      rows = true;
    } else if (begin && rows && !after && StartsWith(line, reminder::kRowsEndMarker)) {
      after = true;
      endLine = number;
    } else if (after && StartsWith(line, reminder::kEnd)) {
      end = true;
    } else if (rows && !after) {
      // Tested before decoding, so a count that is too small stops the work at the first surplus
      // row. Without a count line n is 0 and the first row is refused.
      if (static_cast<int64_t>(work.size()) >= n) throw Damage{number, "more rows than its count"};
      reminder::Fields fields;
      if (!reminder::DecodeRow(line, fields)) throw Damage{number, "a row lacks a field marker"};
      CheckRow(kind, fields, number);
      Row row;
      row[0] = platform::Utf8ToUtf16(std::to_string(work.size() + 1));
      // Fields move up by one because column 0 takes the row number; column 10 later takes the
      // mark.
      for (size_t j = 0; j < fields.size(); ++j) row[j + 1] = fields[j];
      work.push_back(std::move(row));
    }
  }
  // A missing end is not treated as damage: false makes the caller try again, while a throw makes
  // it give the file up.
  if (!end) return false;
  if (static_cast<int64_t>(work.size()) != n) throw Damage{endLine, "fewer rows than its count"};
  DetailKind& detail = state.Detail(kind);
  detail.rows = std::move(work);
  detail.rowCount = static_cast<int>(n);
  detail.flagged = 0;
  if (kind == Kind::Medc) {
    state.vgi_medcount = 0;
    state.vgs_medword = medWord;
  }
  return true;
}

// Day number of the first 8 characters (validated when the rows were read).
int64_t DayOf(const std::u16string& field) {
  double when = 0;
  if (field.size() < 8 || !reminder::ParseStamp(std::u16string_view(field).substr(0, 8), when)) return 0;
  return static_cast<int64_t>(std::floor(when));
}

void Flag(TBackgroundState& state, DetailKind& detail, Row& row, const char16_t* flag) {
  // Must run once for a row, or the total in the window texts would be too high; Mark skips marked
  // rows before it gets here.
  row[10] = flag;
  state.vgb_new = true;
  ++detail.flagged;
}

void Mark(TBackgroundState& state, Kind kind, double now) {
  DetailKind& detail = state.Detail(kind);
  const std::u16string nowStamp = reminder::Stamp(now);
  const int64_t today = static_cast<int64_t>(std::floor(now));
  // Dates are 14 digits, so text order is number order.
  auto reached = [&nowStamp](const std::u16string& field) { return field.size() == 14 && nowStamp >= field; };
  if (kind == Kind::Medc) {
    // Rebuilt on each call: the flag is set by loaded rows, even ended ones, while the count takes
    // those whose last day is not past.
    state.vgb_medactive = false;
    state.vgi_medcount = 0;
    for (Row& row : detail.rows) {
      state.vgb_medactive = true;
      if (today > DayOf(row[3])) continue;
      // vgb_new is raised for the first mark alone; otherwise each call would report the same rows
      // as new.
      if (row[10].empty()) state.vgb_new = true;
      row[10] = kAlertInfo;
      ++state.vgi_medcount;
    }
    return;
  }
  for (Row& row : detail.rows) {
    if (!row[10].empty()) continue;
    switch (kind) {
      case Kind::Todo:
        if (IsTrue(row[3]) && IsTrue(row[4])) {
          // The first date wins when both are reached. A row marked through the second date keeps
          // that mark, since marked rows are skipped.
          if (reached(row[5])) {
            Flag(state, detail, row, kAlert);
          } else if (reached(row[6])) {
            Flag(state, detail, row, kAlertInfo);
          }
        }
        break;
      case Kind::Docs:
      case Kind::Peop:
        if (IsTrue(row[4]) && reached(row[6])) Flag(state, detail, row, kAlertInfo);
        break;
      case Kind::Book:
        // Marked from seven days ahead: a date of the 20th counts from the 13th on.
        if (IsTrue(row[4]) && DayOf(row[5]) - 7 <= today) Flag(state, detail, row, kAlertInfo);
        break;
      case Kind::Plan:
        if (row[4] == u"False" && reached(row[6])) Flag(state, detail, row, kAlertInfo);
        break;
      case Kind::Medc:
      case Kind::Strt:
        break;
    }
  }
}

void ReadDetail(TBackgroundState& state, Kind kind, double now) {
  DetailKind& detail = state.Detail(kind);
  Candidate candidate;
  if (Choose(state, kind, now, candidate) && candidate.name != detail.lastFile) {
    if (kind == Kind::Medc) {
      // A new medication file: the next check runs at once, counters afresh.
      state.vgd_lastmedcheck = now - 600.0 / 86400.0;
      state.vgi_slotcount = {0, 0, 0, 0, 0};
    }
    std::vector<std::u16string> lines;
    std::string reason;
    bool vanished = false;
    if (!LoadLines(candidate.path, lines, reason, vanished)) {
      if (!vanished) {
        // A refused file is remembered by name, so it is not read again on the next call.
        LogOnce(state, candidate.name, "refused: " + reason);
        detail.lastFile = candidate.name;
      }
    } else {
      try {
        if (ParseDetail(state, kind, lines)) {
          detail.lastFile = candidate.name;
          state.logged.erase(candidate.name);
        } else {
          LogOnce(state, candidate.name, "incomplete (no \"Z. End\" after the rows); read again at the next tick");
        }
      } catch (const Damage& d) {
        LogOnce(state, candidate.name, "line " + std::to_string(d.line) + ": refused: " + d.reason);
        detail.lastFile = candidate.name;
      }
    }
  }
  // Time moves on without new files, so the rows are tested on each call.
  Mark(state, kind, now);
}

void ReadStart(TBackgroundState& state, double now) {
  Candidate candidate;
  if (!Choose(state, Kind::Strt, now, candidate) || candidate.name == state.strt.lastFile) return;
  std::vector<std::u16string> lines;
  std::string reason;
  bool vanished = false;
  if (!LoadLines(candidate.path, lines, reason, vanished)) {
    // Unlike with the detail kinds, a refused start file is not remembered and is tried again on
    // the next call; LogOnce keeps that from filling the log.
    if (!vanished) LogOnce(state, candidate.name, "refused: " + reason);
    return;
  }
  ParseStart(state, candidate, lines);
}

}  // namespace

std::u16string StartData::Value(std::u16string_view key) const {
  // find leaves the map unchanged, and a missing key reads the same as an empty value.
  const auto it = values.find(key);
  return it == values.end() ? std::u16string() : it->second;
}

size_t DetailIndex(reminder::Kind kind) {
  // The kind with value 1 gets slot 0. A value of 0 would wrap round to a huge index, so such a
  // kind must not be passed.
  return static_cast<size_t>(kind) - 1;
}

double LocalDateTimeOf(int64_t seconds, int64_t nanoseconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  ::localtime_r(&t, &local);
  double date = 0;
  double time = 0;
  // tm counts years from 1900 and months from 0, and a leap second, 60, is taken as 59. When
  // encoding fails the result is 0, which makes a file look long settled to ListSettled.
  if (!platform::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
      !platform::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time)) {
    return 0;
  }
  return platform::ComposeDateTime(date, time) + static_cast<double>(nanoseconds) / 1e9 / 86400.0;
}

void ReadKind(TBackgroundState& state, reminder::Kind kind, double now) {
  if (kind == Kind::Strt) {
    ReadStart(state, now);
  } else {
    ReadDetail(state, kind, now);
  }
}

void CountMonitors(TBackgroundState& state, const std::vector<bool>& primaries) {
  state.strt.monitorCount = static_cast<int>(primaries.size());
  // An index of -1 asks for the primary monitor to be searched; another index is kept as it is.
  // Without a primary among the first ten the index becomes 0.
  if (state.strt.monitorIndex != -1) return;
  state.strt.monitorIndex = 0;
  for (size_t i = 0; i < primaries.size() && i < 10; ++i) {
    if (primaries[i]) {
      state.strt.monitorIndex = static_cast<int>(i);
      break;
    }
  }
}

void RunReaders(TBackgroundState& state, double now, const std::vector<bool>& primaries) {
  // The monitors come last because the start data read here can set the index to -1 and would
  // overwrite the count.
  for (Kind kind : reminder::kReadOrder) ReadKind(state, kind, now);
  CountMonitors(state, primaries);
}

}  // namespace dovra::background
