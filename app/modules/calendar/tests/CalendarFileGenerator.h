// Seeded RFC 5545 files with known answers: one event (now and then after
// another) with a start of every shape (in an IANA zone, a Windows-named
// one, a zone only the file's VTIMEZONE defines, floating, UTC, a date),
// an end by DTEND, by DURATION or by neither, an alarm of every form,
// escaped texts with non-ASCII characters, folded lines and names in any
// case. The generator works each answer out from its own zone rules, not
// from any reader's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/modules/calendar/tests/CalendarFileCases.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra::calendarcases {

// A deterministic draw (the standard distributions differ between
// libraries).
struct TDraw {
  uint64_t State;
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

// A zone's rule: its winter offset in minutes and, with a summer time, the
// days it starts and ends (the n-th Sunday of a month, -1 the last; the
// changes lie before 04:00, so that 06:00 on such a day is after them).
struct TRule {
  int Winter, Summer;
  int StartMonth = 0, StartNth = 0, EndMonth = 0, EndNth = 0;
};
inline const TRule kEurope{60, 120, 3, -1, 10, -1};
inline const TRule kUsEast{-300, -240, 3, 2, 11, 1};
inline const TRule kSydney{600, 660, 10, 1, 4, 1};
inline const TRule kTokyo{540, 540};
inline const TRule kIndia{330, 330};

inline int SundayOf(int year, int month, int nth) {
  const int length = platform::DaysInAMonth(year, month);
  const int64_t first = platform::DaysFromCivil(year, month, 1);
  if (nth > 0) return 1 + (1 - platform::DayOfWeekFromDays(first) + 7) % 7 + (nth - 1) * 7;
  return length - (platform::DayOfWeekFromDays(first + length - 1) - 1 + 7) % 7;
}

// The offset in minutes at a wall time of 06:00 to 23:59.
inline int OffsetOn(const TRule& r, int year, int month, int day) {
  if (r.StartMonth == 0) return r.Winter;
  const auto key = [](int m, int d) { return m * 100 + d; };
  const int on = key(month, day);
  const int start = key(r.StartMonth, SundayOf(year, r.StartMonth, r.StartNth));
  const int end = key(r.EndMonth, SundayOf(year, r.EndMonth, r.EndNth));
  const bool summer = start < end ? on >= start && on < end : on >= start || on < end;
  return summer ? r.Summer : r.Winter;
}

inline std::string Two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}
inline std::string Offset(int minutes) {
  const int a = minutes < 0 ? -minutes : minutes;
  return (minutes < 0 ? "-" : "+") + Two(a / 60) + Two(a % 60);
}
inline std::string ByDay(int nth) {
  return "FREQ=YEARLY;BYDAY=" + std::to_string(nth) + "SU;BYMONTH=";
}
inline std::string RuleZone(const std::string& id, const TRule& r, const std::string& extra) {
  if (r.StartMonth == 0) return FixedZone(id, Offset(r.Winter));
  return SummerZone(id, Offset(r.Winter), Offset(r.Summer), ByDay(r.StartNth) + std::to_string(r.StartMonth),
                    ByDay(r.EndNth) + std::to_string(r.EndMonth), "20000101T020000", "20000101T030000", extra);
}

// A wall time as seconds from 0001-01-01, and back.
inline int64_t Wall(int y, int mo, int d, int h, int mi) {
  return platform::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}
inline TTime TimeOf(int64_t seconds, bool utc) {
  int64_t y;
  int mo, d;
  platform::CivilFromDays(platform::FloorDiv(seconds, 86400), y, mo, d);
  const int64_t rest = platform::FloorMod(seconds, 86400);
  return {static_cast<int>(y), mo, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), utc};
}
inline std::string StampOf(int64_t seconds, bool date = false) {
  const TTime t = TimeOf(seconds, false);
  std::string s = std::to_string(t.Year) + Two(t.Month) + Two(t.Day);
  return date ? s : s + "T" + Two(t.Hour) + Two(t.Minute) + "00";
}

// A name as some program writes it: upper, lower or mixed case.
inline std::string AnyCase(const std::string& name, TDraw& draw) {
  std::string out = name;
  const int how = draw.Below(4);
  for (size_t k = 0; k < out.size(); ++k) {
    const char c = out[k];
    const bool lower = how == 1 || (how == 2 && k > 0) || (how == 3 && k % 2 == 1);
    if (lower && c >= 'A' && c <= 'Z') out[k] = static_cast<char>(c - 'A' + 'a');
  }
  return how == 0 ? name : out;
}

// The line folded at UTF-8 character starts after 20 to 74 bytes.
inline std::string Folded(const std::string& line, TDraw& draw, const std::string& eol) {
  if (line.size() <= 40 || !draw.Chance(50)) return line + eol;
  std::string out;
  size_t used = 0;
  const size_t width = 20 + static_cast<size_t>(draw.Below(55));
  for (size_t k = 0; k < line.size(); ++k) {
    const bool starts = (static_cast<unsigned char>(line[k]) & 0xC0) != 0x80;
    if (starts && used >= width) {
      out += eol + (draw.Chance(80) ? " " : "\t");
      used = 0;
    }
    out += line[k];
    ++used;
  }
  return out + eol;
}

struct TGenerated {
  TCase Case;
  // The texts and parameter names an outside reader may take otherwise:
  // escapes, a line break in the summary, names not in upper case.
  bool Plain = true;
  // The start's shape: "iana", "windows", "file", "floating", "utc", "date".
  std::string Shape;
};

inline TGenerated GeneratedFile(TDraw& draw, int number) {
  struct TNamed {
    const char* Name;
    const TRule* Rule;
  };
  static const TNamed kIana[] = {{"Europe/Paris", &kEurope},     {"Europe/Berlin", &kEurope},
                                 {"America/New_York", &kUsEast}, {"Australia/Sydney", &kSydney},
                                 {"Asia/Tokyo", &kTokyo},        {"Asia/Kolkata", &kIndia}};
  static const TNamed kWindows[] = {{"Romance Standard Time", &kEurope}, {"W. Europe Standard Time", &kEurope},
                                    {"Eastern Standard Time", &kUsEast}, {"AUS Eastern Standard Time", &kSydney},
                                    {"Tokyo Standard Time", &kTokyo},    {"India Standard Time", &kIndia}};
  static const TNamed kFile[] = {{"Canberra, Melbourne, Sydney", &kSydney},
                                 {"GMT +0100 (Standard) / GMT +0200 (Daylight)", &kEurope},
                                 {"(UTC-05:00) Eastern Time (US & Canada)", &kUsEast},
                                 {"Осака, Саппоро, Токио", &kTokyo},
                                 {"custom_Asia/Kolkata", &kIndia},
                                 {"Zone of server 7", &kEurope}};
  static const char* const kWords[] = {"Dentist",
                                       "Caf\xC3\xA9",
                                       "\xE2\x82\xAC 20",
                                       "\xC2\xAB Oui \xC2\xBB",
                                       "\xE6\x97\xA5\xE6\x9C\xAC",
                                       "\xF0\x9F\x98\x80",
                                       "Room 4",
                                       "Meeting",
                                       "with Sam",
                                       "budget"};
  TGenerated g;
  TCase& c = g.Case;
  c.Name = "generated";
  const std::string eol = draw.Chance(85) ? "\r\n" : "\n";
  // A third of the files are written in upper case without escapes, as
  // most programs write them.
  const bool upper = draw.Chance(33);
  auto name = [&](const std::string& n) {
    const std::string out = upper ? n : AnyCase(n, draw);
    g.Plain = g.Plain && out == n;
    return out;
  };
  // A component's name, which compares in any case too.
  auto value = [&](const std::string& n) { return upper ? n : AnyCase(n, draw); };

  // The summary: words, now and then an escaped comma, semicolon,
  // backslash or line break (which the import reads as a blank).
  std::string summary, expected;
  for (int k = 0, n = 1 + draw.Below(6); k < n; ++k) {
    if (k > 0) {
      const int sep = draw.Below(10);
      const char* const written[] = {"\\, ", "\\; ", " \\\\ ", "\\n"};
      const char* const read[] = {", ", "; ", " \\ ", " "};
      if (sep < 4 && !upper) {
        summary += written[sep];
        expected += read[sep];
        g.Plain = false;
      } else {
        summary += " ";
        expected += " ";
      }
    }
    const char* word = kWords[draw.Below(10)];
    summary += word;
    expected += word;
  }
  summary += " #" + std::to_string(number);
  expected += " #" + std::to_string(number);
  c.Desc = platform::Utf8ToUtf16(expected);

  // The start.
  const int year = 2012 + draw.Below(19), month = 1 + draw.Below(12);
  const int day = 1 + draw.Below(platform::DaysInAMonth(year, month));
  const int hour = 6 + draw.Below(14), minute = draw.Below(4) * 15 + (draw.Chance(20) ? 7 : 0);
  const int shape = draw.Below(6);
  const bool date = shape == 5, utc = shape == 4;
  const int64_t wall = date ? Wall(year, month, day, 0, 0) : Wall(year, month, day, hour, minute);
  static const char* const kShapes[] = {"iana", "windows", "file", "floating", "utc", "date"};
  g.Shape = kShapes[shape];
  std::string zones, tzid;
  const TRule* rule = nullptr;
  if (shape <= 2) {
    const TNamed& z = (shape == 0 ? kIana : shape == 1 ? kWindows : kFile)[draw.Below(6)];
    rule = z.Rule;
    tzid = z.Name;
    // Mail programs send the zones they name, known ones too.
    if (shape == 2 || draw.Chance(40)) zones = RuleZone(z.Name, *z.Rule, "");
  }
  const int offset = rule ? OffsetOn(*rule, year, month, day) : 0;
  // A wall time of the event's zone as the file writes it, and as the
  // generator knows it.
  auto written = [&](int64_t at) { return utc ? StampOf(at - offset * 60) + "Z" : StampOf(at, date); };
  auto known = [&](int64_t at) { return rule ? TimeOf(at - offset * 60, true) : TimeOf(at, utc); };
  auto zoneParam = [&] {
    if (tzid.empty()) return std::string();
    const bool quote = tzid.find_first_of(",;:") != std::string::npos || draw.Chance(20);
    return ";" + name("TZID") + "=" + (quote ? "\"" + tzid + "\"" : tzid);
  };
  const std::string dateParam = date ? ";" + name("VALUE") + "=DATE" : "";
  std::vector<std::string> lines;
  lines.push_back(name("DTSTART") + zoneParam() + dateParam + ":" + written(wall));
  c.Start = known(wall);

  // The end: DTEND, DURATION or neither.
  const int endShape = draw.Below(3);
  int64_t end = wall;
  if (date) {
    const int days = 1 + draw.Below(3);
    end = wall + days * 86400;
    if (endShape == 0) lines.push_back(name("DTEND") + dateParam + ":" + StampOf(end, true));
    if (endShape == 1) lines.push_back(name("DURATION") + ":P" + std::to_string(days) + "D");
    if (endShape == 2) end = wall + 86400;
    c.End = TimeOf(end - 60, false);  // the last day's 23:59
  } else {
    const int minutes = std::min(15 * (1 + draw.Below(20)), (23 - hour) * 60 + 59 - minute);
    if (endShape == 0) {
      end = wall + minutes * 60;
      lines.push_back(name("DTEND") + zoneParam() + ":" + written(end));
    } else if (endShape == 1) {
      end = wall + minutes * 60;
      const std::string d = minutes >= 60 ? std::to_string(minutes / 60) + "H" : "";
      lines.push_back(name("DURATION") + ":PT" + d +
                      (minutes % 60 || d.empty() ? std::to_string(minutes % 60) + "M" : ""));
    }
    c.End = known(end);
  }

  // The alarm.
  const int alarm = draw.Below(11);
  std::string trigger;
  auto relative = [&](int64_t seconds, bool fromEnd) {
    const int64_t base = fromEnd ? end - wall : 0;
    const int64_t before = -(base + seconds);  // seconds before the start
    if (before >= 0) c.Alarm = PlanAlarmIndexOfMinutes(before / 60);
  };
  if (alarm == 1) {
    const int m = 1 + draw.Below(3000);
    trigger = "-PT" + std::to_string(m) + "M";
    relative(-m * 60, false);
  } else if (alarm == 2) {
    const int h = 1 + draw.Below(30);
    trigger = "-PT" + std::to_string(h) + "H";
    relative(-h * 3600, false);
  } else if (alarm == 3) {
    const int d = 1 + draw.Below(6);
    trigger = ";" + name("VALUE") + "=DURATION:-P" + std::to_string(d) + "D";
    relative(-d * 86400, false);
  } else if (alarm == 4) {
    trigger = "-P1DT2H";
    relative(-(86400 + 7200), false);
  } else if (alarm == 5) {
    trigger = "-P1W";
    relative(-7 * 86400, false);
  } else if (alarm == 6) {
    const int m = 5 * draw.Below(100);
    trigger = ";" + name("RELATED") + "=END:-PT" + std::to_string(m) + "M";
    relative(-m * 60, true);
  } else if (alarm == 7 || alarm == 8) {
    // At a time: before the start, or after it (left unread).
    const int64_t m = alarm == 7 ? draw.Below(3000) : 1 + draw.Below(60);
    const int64_t at = (rule ? wall - offset * 60 : wall) + (alarm == 7 ? -m : m) * 60;
    if (!date) {
      trigger = ";" + name("VALUE") + "=DATE-TIME:" + (rule || utc ? StampOf(at) + "Z" : StampOf(at));
      if (alarm == 7) c.Alarm = PlanAlarmIndexOfMinutes(m);
    }
  } else if (alarm == 9) {
    trigger = "PT0S";
    relative(0, false);
  } else if (alarm == 10) {
    trigger = "+PT5M";
  }
  if (!trigger.empty()) {
    if (trigger[0] != ';') trigger = ":" + trigger;
    lines.push_back(name("BEGIN") + ":" + value("VALARM"));
    lines.push_back(name("ACTION") + ":DISPLAY");
    lines.push_back(name("TRIGGER") + trigger);
    lines.push_back(name("END") + ":" + value("VALARM"));
  }

  // The file: the zones, now and then an event before the one read.
  std::string file = name("BEGIN") + ":" + value("VCALENDAR") + eol + name("VERSION") + ":2.0" + eol + name("PRODID") +
                     ":-//Generator//EN" + eol;
  for (size_t at = 0; at < zones.size();) {
    const size_t next = zones.find("\r\n", at);
    file += zones.substr(at, next - at) + eol;
    at = next + 2;
  }
  if (draw.Chance(20))
    file +=
        "BEGIN:VEVENT" + eol + "SUMMARY:An earlier one" + eol + "DTSTART:20100101T100000Z" + eol + "END:VEVENT" + eol;
  file += name("BEGIN") + ":" + value("VEVENT") + eol;
  file += name("UID") + ":" + std::to_string(number) + "@generator" + eol;
  file += Folded(name("SUMMARY") + ":" + summary, draw, eol);
  for (const std::string& l : lines) file += Folded(l, draw, eol);
  file += name("END") + ":" + value("VEVENT") + eol + name("END") + ":" + value("VCALENDAR") + eol;
  c.File = std::move(file);
  return g;
}

inline std::vector<TGenerated> GeneratedFiles(uint64_t seed, int count) {
  TDraw draw{seed};
  std::vector<TGenerated> out;
  for (int k = 0; k < count; ++k) out.push_back(GeneratedFile(draw, k));
  return out;
}

}  // namespace dovra::calendarcases
