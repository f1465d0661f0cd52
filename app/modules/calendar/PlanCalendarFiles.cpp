#include "app/modules/calendar/PlanCalendarFiles.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

using platform::TDateTime;
using Lines = std::vector<std::u16string>;  // a file's lines as written

constexpr TDateTime kMinute = 1.0 / 1440;

std::u16string_view TrimView(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}
std::u16string Trim(std::u16string_view s) {
  return std::u16string(TrimView(s));
}

std::u16string Digits(int64_t n, int width) {
  std::u16string s = platform::Utf8ToUtf16(std::to_string(n));
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

// Whole seconds, rounded, so that 09:30 never prints as 09:29:59.
void Split(TDateTime at, int& y, int& mo, int& d, int& h, int& mi, int& s) {
  const double seconds = std::round(at * 86400.0);
  const double day = std::floor(seconds / 86400.0);
  int64_t rest = static_cast<int64_t>(seconds - day * 86400.0);
  platform::DecodeDate(day, y, mo, d);
  h = static_cast<int>(rest / 3600);
  mi = static_cast<int>(rest / 60 % 60);
  s = static_cast<int>(rest % 60);
}

std::u16string DateDigits(TDateTime at) {
  int y, mo, d, h, mi, s;
  Split(at, y, mo, d, h, mi, s);
  return Digits(y, 4) + Digits(mo, 2) + Digits(d, 2);
}

std::u16string SummaryText(const TPlanExportRow& r) {
  const std::u16string info = Trim(r.Info) == u"-" ? u"" : Trim(r.Info);
  return Trim(Trim(r.Desc) + u" " + info);
}

// A value declared quoted-printable: "=" is the one character of ours
// that would read as a code.
std::u16string QuotedPrintable(std::u16string_view v) {
  std::u16string out;
  for (char16_t c : v) {
    if (c == u'=') {
      out += u"=3D";
    } else if (c == u'\r') {
      out += u"=0D";
    } else if (c == u'\n') {
      out += u"=0A";
    } else {
      out += c;
    }
  }
  return out;
}

// An iCalendar TEXT value.
std::u16string Escaped(std::u16string_view v) {
  std::u16string out;
  for (char16_t c : v) {
    if (c == u'\\' || c == u';' || c == u',') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c != u'\r') {
      out += c;
    }
  }
  return out;
}

struct TWriter {
  TPlanCalendarFormat Format;
  std::u16string Stamp;  // DTSTAMP's value
  bool V() const { return Format == TPlanCalendarFormat::VCalendar; }
  std::u16string Coded(const char16_t* name, std::u16string_view value) const {
    return V() ? std::u16string(name) + u";ENCODING=QUOTED-PRINTABLE:" + QuotedPrintable(value)
               : std::u16string(name) + u":" + Escaped(value);
  }
  std::u16string Text(std::u16string_view value) const { return V() ? std::u16string(value) : Escaped(value); }
  void Head(Lines& out, const std::u16string& product) const {
    out.push_back(u"BEGIN:VCALENDAR");
    out.push_back(V() ? u"VERSION:1.0" : u"VERSION:2.0");
    out.push_back(u"PRODID:-//Tormalin//" + product + u"//EN");
  }
  // Lines 2 to 8 of an event: its state, category, stamp and texts. An
  // iCalendar event is confirmed (ACCEPTED is an attendee's answer, not a
  // status), a task has none.
  void Body(Lines& out, const TPlanExportRow& r, bool todo) const {
    out.push_back(u"SEQUENCE:1");
    if (V()) {
      out.push_back(u"STATUS:ACCEPTED");
    } else {
      out.push_back(u"DTSTAMP:" + Stamp);
      if (!todo) out.push_back(u"STATUS:CONFIRMED");
    }
    out.push_back(Coded(u"CATEGORIES", r.Category));
    out.push_back(Coded(u"LOCATION", r.Category));
    out.push_back(u"LAST-MODIFIED:" + PlanTimeStamp(r.Registered));
    out.push_back(Coded(u"SUMMARY", SummaryText(r)));
    out.push_back(Coded(u"DESCRIPTION", SummaryText(r)));
  }
  // An appointment's start and end lines; iCalendar's all-day one as its
  // day (the end's date is the day after).
  std::pair<std::u16string, std::u16string> Times(const TPlanExportRow& r) const {
    if (!V() && PlanIsAllDay(r.Start, r.End))
      return {u"DTSTART;VALUE=DATE:" + DateDigits(r.Start), u"DTEND;VALUE=DATE:" + DateDigits(std::floor(r.Start) + 1)};
    return {u"DTSTART:" + PlanTimeStamp(r.Start), u"DTEND:" + PlanTimeStamp(r.End)};
  }
  void Alarm(Lines& out, const std::u16string& trigger, const TPlanExportRow& r) const {
    out.push_back(u"BEGIN:VALARM");
    out.push_back(trigger);
    out.push_back(u"ACTION:DISPLAY");
    out.push_back(u"DESCRIPTION:" + Text(Trim(r.Desc)));
    out.push_back(u"REPEAT:2");
    out.push_back(u"DURATION:PT15M");
    out.push_back(u"END:VALARM");
  }
  std::u16string AbsoluteTrigger(TDateTime alert) const {
    return u"TRIGGER;VALUE=DATE-TIME:" + PlanTimeStamp(PlanLocalToUtc(alert)) + u"Z";
  }
  // A description with a line break is quoted-printable, as SUMMARY is:
  // a raw break would end the line.
  std::u16string DAlarm(const TPlanExportRow& r) const {
    const std::u16string desc = Trim(r.Desc);
    const std::u16string head = PlanTimeStamp(r.Alert) + u";PT15M;2;";
    if (desc.find_first_of(u"\r\n") == std::u16string::npos) return u"DALARM:" + head + desc;
    return u"DALARM;ENCODING=QUOTED-PRINTABLE:" + head + QuotedPrintable(desc);
  }
};

std::u16string StampOf(std::optional<TDateTime> stampUtc) {
  if (!stampUtc) {
    const std::time_t now = std::time(nullptr);
    stampUtc = 25569.0 + static_cast<double>(now) / 86400.0;
  }
  return PlanTimeStamp(*stampUtc) + u"Z";
}

// A line's bytes folded at 75: CR LF and a blank before the byte that
// would pass it, never before a UTF-8 continuation byte.
void AppendFolded(std::string& out, std::string_view line, bool utf8) {
  constexpr size_t kOctets = 75;
  size_t used = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    size_t len = 1;
    if (utf8) {
      while (k + len < line.size() && (static_cast<unsigned char>(line[k + len]) & 0xC0) == 0x80) ++len;
    }
    if (used + len > kOctets) {
      out += "\r\n ";
      used = 1;
    }
    out.append(line.substr(k, len));
    used += len;
    k += len - 1;
  }
  out += "\r\n";
}

}  // namespace

std::u16string PlanTimeStamp(TDateTime at) {
  int y, mo, d, h, mi, s;
  Split(at, y, mo, d, h, mi, s);
  return Digits(y, 4) + Digits(mo, 2) + Digits(d, 2) + u"T" + Digits(h, 2) + Digits(mi, 2) + Digits(s, 2);
}

TDateTime PlanLocalToUtc(TDateTime local) {
  int y, mo, d, h, mi, s;
  Split(local, y, mo, d, h, mi, s);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return local;
  return 25569.0 + static_cast<double>(t) / 86400.0;  // 1970-01-01
}

bool PlanIsAllDay(TDateTime start, TDateTime end) {
  const auto minutes = [](TDateTime at) { return std::llround(at * 1440.0); };
  const int64_t day = minutes(std::floor(start));
  return minutes(start) == day && minutes(end) == day + 1439;
}

std::vector<std::u16string> PlanSingleExportLines(const TPlanExportRow& r, TPlanCalendarFormat format,
                                                  const std::u16string& product, std::optional<TDateTime> stampUtc) {
  const TWriter w{format, StampOf(stampUtc)};
  Lines out;
  w.Head(out, product);
  out.push_back(u"BEGIN:VEVENT");
  w.Body(out, r, false);
  const auto [start, end] = w.Times(r);
  out.push_back(start);
  out.push_back(end);
  if (w.V()) out.push_back(w.DAlarm(r));
  out.push_back(u"PRIORITY:1");
  out.push_back(u"UID:HVCOPLAN" + r.Reference);
  if (!w.V() && PlanTimeStamp(r.Start) > PlanTimeStamp(r.Alert)) w.Alarm(out, w.AbsoluteTrigger(r.Alert), r);
  out.push_back(u"END:VEVENT");
  out.push_back(u"END:VCALENDAR");
  return out;
}

std::vector<std::u16string> PlanPeriodExportLines(const std::vector<TPlanExportRow>& rows, TPlanCalendarFormat format,
                                                  const std::u16string& product, std::optional<TDateTime> stampUtc) {
  if (rows.empty()) return {};
  const TWriter w{format, StampOf(stampUtc)};
  Lines out;
  w.Head(out, product);
  for (const TPlanExportRow& r : rows) {
    const bool todo = !w.V() && r.Catg == u"T";
    out.push_back(todo ? u"BEGIN:VTODO" : u"BEGIN:VEVENT");
    w.Body(out, r, todo);
    // The other kinds are moments: a minute long, so that the end is
    // after the start at any time of day.
    const auto [start, end] =
        r.Catg == u"A" ? w.Times(r)
                       : std::pair{u"DTSTART:" + PlanTimeStamp(r.Start), u"DTEND:" + PlanTimeStamp(r.Start + kMinute)};
    if (!todo) out.push_back(start);
    out.push_back(u"PRIORITY:1");
    if (!todo) out.push_back(end);
    if (todo) out.push_back(u"DUE:" + PlanTimeStamp(r.Start));
    if (w.V()) out.push_back(w.DAlarm(r));
    out.push_back(u"UID:HVCOPLAN" + r.Reference);
    if (!w.V()) w.Alarm(out, r.Catg == u"P" ? w.AbsoluteTrigger(r.Alert) : u"TRIGGER:-PT15M", r);
    out.push_back(todo ? u"END:VTODO" : u"END:VEVENT");
  }
  out.push_back(u"END:VCALENDAR");
  return out;
}

std::vector<std::u16string> PlanTodoExportLines(const TPlanExportRow& r, TPlanCalendarFormat format,
                                                const std::u16string& product, bool alertOn,
                                                std::optional<TDateTime> stampUtc) {
  const TWriter w{format, StampOf(stampUtc)};
  Lines out;
  w.Head(out, product);
  if (w.V()) {
    out.push_back(u"BEGIN:VEVENT");
    w.Body(out, r, false);
    out.push_back(u"DTSTART:" + PlanTimeStamp(r.Start));
    // A minute long: the start's stamp with its minutes "01".
    std::u16string end = PlanTimeStamp(r.Start);
    end.replace(11, 2, u"01");
    out.push_back(u"DTEND:" + end);
    out.push_back(w.DAlarm(r));
    out.push_back(u"PRIORITY:1");
    out.push_back(u"UID:HVCOPLAN" + r.Reference);
    out.push_back(u"END:VEVENT");
  } else {
    out.push_back(u"BEGIN:VTODO");
    w.Body(out, r, true);
    out.push_back(u"UID:HVCOPLAN" + r.Reference);
    out.push_back(u"DUE:" + PlanTimeStamp(r.Start));
    out.push_back(u"PRIORITY:1");
    if (alertOn) w.Alarm(out, u"TRIGGER:-PT15M", r);
    out.push_back(u"END:VTODO");
  }
  out.push_back(u"END:VCALENDAR");
  return out;
}

std::string PlanCalendarFileBytes(const std::vector<std::u16string>& lines, TPlanCalendarFormat format,
                                  TPlanFileEncoding encoding) {
  if (encoding == TPlanFileEncoding::Utf16) {
    std::u16string text;
    for (const std::u16string& l : lines) text += l + u"\r\n";
    std::string out("\xFF\xFE", 2);
    out.resize(2 + 2 * text.size());
    platform::StoreUtf16LE(text, reinterpret_cast<uint8_t*>(out.data() + 2));
    return out;
  }
  const bool utf8 = encoding == TPlanFileEncoding::Utf8;
  std::string out;
  for (const std::u16string& l : lines) {
    const std::string bytes = utf8 ? platform::Utf16ToUtf8(l) : platform::WideToAnsi(l);
    if (format == TPlanCalendarFormat::ICalendar) {
      AppendFolded(out, bytes, utf8);
    } else {
      out += bytes + "\r\n";
    }
  }
  return out;
}

int32_t PlanAlarmIndexOfMinutes(int64_t m) {
  static constexpr int64_t kUpTo[] = {15, 30, 60, 120, 360, 720, 1440, 2880};
  if (m < 0) return 8;
  for (int32_t k = 0; k < 8; ++k)
    if (m <= kUpTo[k]) return k;
  return 8;
}

int64_t PlanAlarmMinutesOfIndex(int32_t index) {
  static constexpr int64_t kMinutes[] = {15, 30, 60, 120, 360, 720, 1440, 2880, 7200};
  return index >= 0 && index < 9 ? kMinutes[index] : 15;
}

std::u16string PlanImportedInfoText(const TPlanImported& entry, const std::u16string& endWord,
                                    const std::u16string& longEndDate, const platform::TFormatSettings& settings) {
  if (!entry.LaterEnd) return entry.Info;
  // Held to the information's length, as the reader holds the event's own.
  return (endWord + u" " + longEndDate + u" " + platform::FormatDateTime(u"hh:nn", *entry.LaterEnd, settings) + u" - " +
          entry.Info)
      .substr(0, kPlanInfoLength);
}

// ---- Reading ----

namespace {

// The reader's work: one step for each character a loop of it looks at
// and each library call it makes on the text.
struct TSteps {
  uint64_t N = 0;
};

std::u16string Decode(std::string_view b, TSteps& steps) {
  auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
  steps.N += b.size();
  if (starts("\xEF\xBB\xBF")) return platform::Utf8ToUtf16(b.substr(3));
  const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
  if (le || be) {
    std::u16string out;
    out.reserve((b.size() - 2) / 2);
    for (size_t k = 2; k + 1 < b.size(); k += 2) {
      const auto lo = static_cast<unsigned char>(b[le ? k : k + 1]);
      const auto hi = static_cast<unsigned char>(b[le ? k + 1 : k]);
      out += static_cast<char16_t>(lo | (hi << 8));
    }
    return out;
  }
  if (auto utf8 = platform::Utf8ToUtf16Strict(b)) return *utf8;
  steps.N += b.size();
  return platform::AnsiToWide(b);
}

// The text without its folds: a line ending followed by a blank or a tab
// joins the two lines.
template <class S>
S Unfold(std::basic_string_view<typename S::value_type> b, TSteps& steps) {
  using C = typename S::value_type;
  S out;
  out.reserve(b.size());
  for (size_t k = 0; k < b.size(); ++k) {
    ++steps.N;
    const size_t eol = b[k] == C('\r') && k + 1 < b.size() && b[k + 1] == C('\n') ? 2
                       : (b[k] == C('\n') || b[k] == C('\r'))                     ? 1
                                                                                  : 0;
    if (eol > 0 && k + eol < b.size() && (b[k + eol] == C(' ') || b[k + eol] == C('\t'))) {
      k += eol;  // the line ending and the blank that begins the next
      continue;
    }
    out += b[k];
  }
  return out;
}

// Each line (CR LF, LF or CR end one; a final line ending makes no empty
// line after it) with its number, as a view into the text.
template <class F>
void ForEachLine(std::u16string_view text, TSteps& steps, F&& f) {
  size_t start = 0, n = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    ++steps.N;
    if (text[k] != u'\r' && text[k] != u'\n') continue;
    f(text.substr(start, k - start), n++);
    if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++k;
    start = k + 1;
  }
  if (start < text.size()) f(text.substr(start), n);
}

struct TProperty {
  std::u16string Name;
  std::vector<std::pair<std::u16string, std::u16string>> Params;
  std::u16string_view Value;  // into the file's text
  std::u16string Param(std::u16string_view name, TSteps& steps) const {
    for (const auto& [n, v] : Params) {
      steps.N += 1 + n.size();
      if (platform::UpperCaseWide(n) == name) return v;
    }
    return {};
  }
};

// NAME;P=V;P="quoted:value":value; nullopt without a ":" outside quotes.
// Names and parameters longer than any we read are cut, and only the first
// 16 parameters are kept.
std::optional<TProperty> Parse(std::u16string_view line, TSteps& steps) {
  constexpr size_t kName = 64, kParamValue = 256, kParams = 16;
  // Every character is looked at once by the loops below, the name's
  // again by its trim and upper case.
  steps.N += 1 + line.size() + std::min(line.size(), kName);
  TProperty p;
  size_t k = 0;
  while (k < line.size() && line[k] != u';' && line[k] != u':') ++k;
  p.Name = platform::UpperCaseWide(TrimView(line.substr(0, std::min(k, kName))));
  while (k < line.size() && line[k] == u';') {
    ++k;
    std::u16string name, value;
    while (k < line.size() && line[k] != u'=' && line[k] != u';' && line[k] != u':') {
      if (name.size() < kName) name += line[k];
      ++k;
    }
    if (k < line.size() && line[k] == u'=') {
      ++k;
      bool quoted = false;
      while (k < line.size() && (quoted || (line[k] != u';' && line[k] != u':'))) {
        if (line[k] == u'"') {
          quoted = !quoted;
        } else if (value.size() < kParamValue) {
          value += line[k];
        }
        ++k;
      }
    }
    if (p.Params.size() < kParams) p.Params.emplace_back(Trim(name), std::move(value));
  }
  if (k >= line.size() || line[k] != u':') return std::nullopt;
  p.Value = line.substr(k + 1);
  return p;
}

std::u16string Unescaped(std::u16string_view v, TSteps& steps) {
  std::u16string out;
  for (size_t k = 0; k < v.size(); ++k) {
    ++steps.N;
    if (v[k] == u'\\' && k + 1 < v.size()) {
      const char16_t n = v[++k];
      out += (n == u'n' || n == u'N') ? u' ' : n;
    } else {
      out += v[k];
    }
  }
  return out;
}

// Control characters out, at most max characters, trimmed.
std::u16string Clean(std::u16string_view v, size_t max, TSteps& steps) {
  std::u16string out;
  steps.N += v.size();
  for (char16_t c : v)
    if (c >= u' ' && c != 0x7F) out += c;
  out = Trim(out);
  if (out.size() > max) {
    out.resize(max);
    // A surrogate pair is not split.
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  }
  return Trim(out);
}

std::optional<int> Number(std::u16string_view s) {
  if (s.empty()) return std::nullopt;
  int n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// ---- Times ----
//
// A time is counted in seconds from 0001-01-01 00:00: a wall time of some
// zone, or an instant in UTC.

constexpr int64_t kDay = 86400;

int64_t CivilSeconds(int y, int mo, int d, int h, int mi, int s) {
  return platform::DaysFromCivil(y, mo, d) * kDay + h * 3600 + mi * 60 + s;
}

const int64_t kUnixEpoch = platform::DaysFromCivil(1970, 1, 1) * kDay;
const int64_t kDateTimeEpoch = platform::DaysFromCivil(1899, 12, 30) * kDay;

TDateTime AsDateTime(int64_t seconds) {
  return static_cast<double>(seconds - kDateTimeEpoch) / kDay;
}

struct TCivil {
  int64_t Year;
  int Month, Day;
};
TCivil CivilOf(int64_t seconds) {
  TCivil c{};
  platform::CivilFromDays(platform::FloorDiv(seconds, kDay), c.Year, c.Month, c.Day);
  return c;
}

// An instant in the user's local time; the instant as it is where the
// system cannot tell.
TDateTime UtcToLocal(int64_t utc) {
  const auto t = static_cast<std::time_t>(utc - kUnixEpoch);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return AsDateTime(utc);
  TDateTime date = 0, time = 0;
  if (!platform::TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date) ||
      !platform::TryEncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), 0, time))
    return AsDateTime(utc);
  return date + time;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(a[k]) != up(b[k])) return false;
  }
  return true;
}

// "yyyymmdd" or "yyyymmddThhnnss" with an optional "Z".
struct TStamp {
  int64_t Wall = 0;
  bool DateOnly = false, Utc = false;
};
std::optional<TStamp> ReadStamp(std::u16string_view value, TSteps& steps) {
  std::u16string_view v = TrimView(value.substr(0, 64));
  steps.N += std::min<size_t>(value.size(), 64) + 15;  // the trim and the six numbers
  TStamp st;
  st.Utc = !v.empty() && (v.back() == u'Z' || v.back() == u'z');
  if (st.Utc) v.remove_suffix(1);
  if (v.size() != 8 && v.size() != 15) return std::nullopt;
  const auto y = Number(v.substr(0, 4)), mo = Number(v.substr(4, 2)), d = Number(v.substr(6, 2));
  TDateTime date = 0;
  if (!y || !mo || !d || !platform::TryEncodeDate(*y, *mo, *d, date)) return std::nullopt;
  if (v.size() == 8) {
    st.DateOnly = true;
    st.Utc = false;
    st.Wall = CivilSeconds(*y, *mo, *d, 0, 0, 0);
    return st;
  }
  if (v[8] != u'T' && v[8] != u't') return std::nullopt;
  const auto h = Number(v.substr(9, 2)), mi = Number(v.substr(11, 2)), s = Number(v.substr(13, 2));
  TDateTime time = 0;
  if (!h || !mi || !s || !platform::TryEncodeTime(*h, *mi, std::min(*s, 59), 0, time)) return std::nullopt;
  st.Wall = CivilSeconds(*y, *mo, *d, *h, *mi, std::min(*s, 59));
  return st;
}

// [+-]P, then weeks, or days and a time of hours, minutes and seconds;
// in seconds, a day as 86400.
std::optional<int64_t> ReadDuration(std::u16string_view v, TSteps& steps) {
  v = TrimView(v.substr(0, 64));
  steps.N += v.size() + 1;
  bool negative = false;
  if (!v.empty() && (v[0] == u'-' || v[0] == u'+')) {
    negative = v[0] == u'-';
    v.remove_prefix(1);
  }
  if (v.empty() || (v[0] != u'P' && v[0] != u'p')) return std::nullopt;
  v.remove_prefix(1);
  int64_t seconds = 0, n = 0;
  bool digits = false, any = false, inTime = false;
  for (char16_t c : v) {
    if (c >= u'0' && c <= u'9') {
      n = std::min<int64_t>(n * 10 + (c - u'0'), 1'000'000'000);
      digits = true;
      continue;
    }
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c == u'T') {
      if (digits || inTime) return std::nullopt;
      inTime = true;
      continue;
    }
    if (!digits) return std::nullopt;
    switch (c) {
      case u'W':
        if (inTime) return std::nullopt;
        seconds += n * 7 * kDay;
        break;
      case u'D':
        if (inTime) return std::nullopt;
        seconds += n * kDay;
        break;
      case u'H':
        if (!inTime) return std::nullopt;
        seconds += n * 3600;
        break;
      case u'M':
        if (!inTime) return std::nullopt;
        seconds += n * 60;
        break;
      case u'S':
        if (!inTime) return std::nullopt;
        seconds += n;
        break;
      default:
        return std::nullopt;
    }
    n = 0;
    digits = false;
    any = true;
  }
  if (digits || !any) return std::nullopt;
  return negative ? -seconds : seconds;
}

// "+0100", "-0500", "+053000": seconds east of UTC.
std::optional<int32_t> ReadOffset(std::u16string_view v) {
  v = TrimView(v);
  if (v.size() != 5 && v.size() != 7) return std::nullopt;
  if (v[0] != u'+' && v[0] != u'-') return std::nullopt;
  const auto h = Number(v.substr(1, 2)), m = Number(v.substr(3, 2));
  const auto s = v.size() == 7 ? Number(v.substr(5, 2)) : std::optional<int>(0);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  const int32_t seconds = *h * 3600 + *m * 60 + *s;
  return v[0] == u'-' ? -seconds : seconds;
}

// ---- Zones ----

// A zone by its name, as ICU knows it (IANA names, then Windows names);
// null for one it does not know.
std::unique_ptr<icu::TimeZone> IcuZone(std::u16string_view zone, TSteps& steps) {
  if (zone.empty() || zone.size() > 64) return nullptr;
  ++steps.N;
  const icu::UnicodeString id(zone.data(), static_cast<int32_t>(zone.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  icu::TimeZone::getIDForWindowsID(id, nullptr, canonical, status);
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(
      U_SUCCESS(status) && !canonical.isBogus() && canonical.length() > 0 ? canonical : id));
  if (!tz || *tz == icu::TimeZone::getUnknown()) return nullptr;
  return tz;
}

// A wall time of an ICU zone in UTC; a repeated one is the first.
std::optional<int64_t> IcuWallToUtc(std::unique_ptr<icu::TimeZone> tz, int64_t wall) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar cal(tz.release(), status);
  if (U_FAILURE(status)) return std::nullopt;
  cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  const TCivil c = CivilOf(wall);
  const int64_t rest = platform::FloorMod(wall, kDay);
  cal.clear();
  cal.set(static_cast<int32_t>(c.Year), c.Month - 1, c.Day, static_cast<int32_t>(rest / 3600),
          static_cast<int32_t>(rest / 60 % 60), static_cast<int32_t>(rest % 60));
  const UDate ms = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return kUnixEpoch + static_cast<int64_t>(std::floor(ms / 1000.0));
}

// A STANDARD or DAYLIGHT block of a VTIMEZONE: from its start (a wall time
// in the offset before it) and each yearly or listed date after it, the
// offset To holds.
struct TObservance {
  std::optional<int64_t> Start;
  std::optional<int32_t> From, To;
  bool Yearly = false;
  int Month = 0, Nth = 0, Weekday = 0;  // Weekday 1 Sunday .. 7 Saturday, 0 none
  std::vector<int> MonthDays;
  std::optional<TStamp> Until;
  int64_t Count = 0;
  std::vector<int64_t> Dates;
};

struct TZone {
  std::u16string Id, Location;
  std::vector<TObservance> Rules;
};

// What a file may hold at most: more is not read.
constexpr size_t kZones = 16, kRules = 16, kDates = 16, kMonthDays = 8;

// The yearly rule's date in a year at the start's time of day, if the
// year has it.
std::optional<int64_t> YearlyOnset(const TObservance& o, int64_t year) {
  const TCivil start = CivilOf(*o.Start);
  const int month = o.Month > 0 ? o.Month : start.Month;
  const int length = platform::DaysInAMonth(year, month);
  if (length == 0 || year < 1 || year > 9999) return std::nullopt;
  const int64_t first = platform::DaysFromCivil(year, month, 1);
  int day = 0;
  if (o.Weekday > 0 && o.Nth > 0) {
    day = 1 + (o.Weekday - platform::DayOfWeekFromDays(first) + 7) % 7 + (o.Nth - 1) * 7;
  } else if (o.Weekday > 0 && o.Nth < 0) {
    day = length - (platform::DayOfWeekFromDays(first + length - 1) - o.Weekday + 7) % 7 + (o.Nth + 1) * 7;
  } else if (o.Weekday > 0) {
    for (int d : o.MonthDays)
      if (d >= 1 && d <= length && platform::DayOfWeekFromDays(first + d - 1) == o.Weekday) {
        day = d;
        break;
      }
    if (o.MonthDays.empty()) day = 1 + (o.Weekday - platform::DayOfWeekFromDays(first) + 7) % 7;
  } else {
    day = o.MonthDays.empty() ? start.Day : o.MonthDays.front();
  }
  if (day < 1 || day > length) return std::nullopt;
  return (first + day - 1) * kDay + platform::FloorMod(*o.Start, kDay);
}

struct TOnset {
  int64_t At;  // UTC
  int32_t From, To;
};

// The zone's changes near a year: every start and listed date, and the
// yearly dates of the year before, the year and the year after (and the
// last ones of a rule that ended earlier).
std::vector<TOnset> OnsetsNear(const TZone& zone, int64_t year, TSteps& steps) {
  std::vector<TOnset> out;
  for (const TObservance& o : zone.Rules) {
    if (!o.Start || !o.To) continue;
    const int32_t from = o.From.value_or(*o.To);
    auto add = [&](int64_t wall) {
      ++steps.N;
      out.push_back({wall - from, from, *o.To});
    };
    add(*o.Start);
    for (int64_t d : o.Dates) add(d);
    if (!o.Yearly) continue;
    const int64_t startYear = CivilOf(*o.Start).Year;
    std::vector<int64_t> years = {year - 1, year, year + 1};
    if (o.Until) years.push_back(CivilOf(o.Until->Wall).Year), years.push_back(CivilOf(o.Until->Wall).Year - 1);
    if (o.Count > 0) years.push_back(startYear + o.Count - 1), years.push_back(startYear + o.Count - 2);
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    for (int64_t y : years) {
      ++steps.N;
      if (y <= startYear) continue;  // the start itself is one
      if (o.Count > 0 && y - startYear >= o.Count) continue;
      const auto wall = YearlyOnset(o, y);
      if (!wall || *wall <= *o.Start) continue;
      if (o.Until && (o.Until->Utc ? *wall - from > o.Until->Wall : *wall > o.Until->Wall)) continue;
      add(*wall);
    }
  }
  return out;
}

// The offset in force at an instant: the latest change at or before it,
// before every change the first one's offset before it.
int32_t OffsetAt(const std::vector<TOnset>& onsets, int64_t utc, TSteps& steps) {
  const TOnset* latest = nullptr;
  const TOnset* earliest = nullptr;
  for (const TOnset& o : onsets) {
    ++steps.N;
    if (o.At <= utc && (!latest || o.At > latest->At)) latest = &o;
    if (!earliest || o.At < earliest->At) earliest = &o;
  }
  return latest ? latest->To : earliest->From;
}

// A wall time of the file's own zone in UTC. Of the offsets that give it,
// the larger one (the first of a repeated hour); in a skipped hour the
// offset before the change.
std::optional<int64_t> RulesWallToUtc(const TZone& zone, int64_t wall, TSteps& steps) {
  const std::vector<TOnset> onsets = OnsetsNear(zone, CivilOf(wall).Year, steps);
  if (onsets.empty()) return std::nullopt;
  std::vector<int32_t> offsets;
  for (const TOnset& o : onsets)
    for (int32_t v : {o.From, o.To})
      if (std::find(offsets.begin(), offsets.end(), v) == offsets.end()) offsets.push_back(v);
  steps.N += offsets.size() * onsets.size();
  std::optional<int32_t> best;
  for (int32_t c : offsets)
    if (OffsetAt(onsets, wall - c, steps) == c && (!best || c > *best)) best = c;
  if (best) return wall - *best;
  const int32_t largest = *std::max_element(offsets.begin(), offsets.end());
  return wall - OffsetAt(onsets, wall - largest, steps);
}

// "/mozilla.org/20050126_1/America/New_York": its last three and last two
// parts, shorter than the whole.
std::vector<std::u16string_view> TrailingAreaCity(std::u16string_view id) {
  std::vector<std::u16string_view> out;
  size_t cut = id.size();
  for (int parts = 1; parts <= 3; ++parts) {
    const size_t slash = cut == 0 ? std::u16string_view::npos : id.rfind(u'/', cut - 1);
    if (slash == std::u16string_view::npos) break;
    cut = slash;
    if (parts >= 2 && slash > 0) out.insert(out.begin(), id.substr(slash + 1));
  }
  return out;
}

// A wall time of a named zone in UTC: ICU's zone of the name, else the
// file's VTIMEZONE of that id by ICU's zone of its location or of the
// id's trailing Area/City, else by its own rules; nullopt when the zone is
// found nowhere.
std::optional<int64_t> ZoneWallToUtc(std::u16string_view id, int64_t wall, const std::vector<TZone>& zones,
                                     TSteps& steps) {
  if (id.empty()) return std::nullopt;
  if (auto tz = IcuZone(id, steps)) return IcuWallToUtc(std::move(tz), wall);
  const TZone* zone = nullptr;
  for (const TZone& z : zones) {
    steps.N += 1 + z.Id.size();
    if (z.Id == id) {
      zone = &z;
      break;
    }
  }
  if (zone && !zone->Location.empty())
    if (auto tz = IcuZone(zone->Location, steps)) return IcuWallToUtc(std::move(tz), wall);
  for (std::u16string_view tail : TrailingAreaCity(id))
    if (auto tz = IcuZone(tail, steps)) return IcuWallToUtc(std::move(tz), wall);
  if (zone) return RulesWallToUtc(*zone, wall, steps);
  return std::nullopt;
}

// A time as the file gives it: an instant in UTC, or a wall time taken as
// written (floating, a date, or a zone found nowhere).
struct TWhen {
  int64_t Seconds = 0;
  bool Utc = false, DateOnly = false;
  TDateTime Local() const { return Utc ? UtcToLocal(Seconds) : AsDateTime(Seconds); }
};

TWhen Resolve(const TStamp& st, std::u16string_view zone, const std::vector<TZone>& zones, TSteps& steps) {
  if (st.DateOnly) return {st.Wall, false, true};
  if (st.Utc) return {st.Wall, true, false};
  if (const auto utc = ZoneWallToUtc(zone, st.Wall, zones, steps)) return {*utc, true, false};
  return {st.Wall, false, false};
}

std::optional<TWhen> ReadWhen(const TProperty& p, const std::vector<TZone>& zones, TSteps& steps) {
  const auto st = ReadStamp(p.Value, steps);
  if (!st) return std::nullopt;
  return Resolve(*st, p.Param(u"TZID", steps), zones, steps);
}

// ---- The file's VTIMEZONE blocks ----

void ReadRule(TObservance& o, std::u16string_view v, TSteps& steps) {
  steps.N += v.size();
  std::u16string upper = platform::UpperCaseWide(v.substr(0, 512));
  std::u16string_view rest = upper;
  while (!rest.empty()) {
    const size_t semi = rest.find(u';');
    const std::u16string_view part = rest.substr(0, semi);
    rest = semi == std::u16string_view::npos ? std::u16string_view() : rest.substr(semi + 1);
    const size_t eq = part.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    const std::u16string_view key = TrimView(part.substr(0, eq)), value = TrimView(part.substr(eq + 1));
    const std::u16string_view first = value.substr(0, value.find(u','));
    if (key == u"FREQ") o.Yearly = value == u"YEARLY";
    if (key == u"BYMONTH") o.Month = Number(first).value_or(0) <= 12 ? Number(first).value_or(0) : 0;
    if (key == u"COUNT") o.Count = Number(value.substr(0, 6)).value_or(0);
    if (key == u"UNTIL") o.Until = ReadStamp(value, steps);
    if (key == u"BYMONTHDAY") {
      std::u16string_view list = value;
      while (!list.empty() && o.MonthDays.size() < kMonthDays) {
        const size_t comma = list.find(u',');
        if (const auto d = Number(list.substr(0, std::min<size_t>(comma, 2)))) o.MonthDays.push_back(*d);
        list = comma == std::u16string_view::npos ? std::u16string_view() : list.substr(comma + 1);
      }
    }
    if (key == u"BYDAY" && first.size() >= 2) {
      static constexpr std::u16string_view kDays[] = {u"SU", u"MO", u"TU", u"WE", u"TH", u"FR", u"SA"};
      const std::u16string_view name = first.substr(first.size() - 2);
      for (int k = 0; k < 7; ++k)
        if (name == kDays[k]) o.Weekday = k + 1;
      std::u16string_view nth = first.substr(0, first.size() - 2);
      const bool minus = !nth.empty() && nth[0] == u'-';
      if (!nth.empty() && (nth[0] == u'-' || nth[0] == u'+')) nth.remove_prefix(1);
      const int n = nth.empty() ? 0 : Number(nth.substr(0, 1)).value_or(0);
      o.Nth = minus ? -n : n;
      if (o.Weekday == 0) o.Nth = 0;
    }
  }
}

void ReadDates(TObservance& o, std::u16string_view v, TSteps& steps) {
  while (!v.empty() && o.Dates.size() < kDates) {
    const size_t comma = v.find(u',');
    std::u16string_view one = v.substr(0, comma);
    one = one.substr(0, one.find(u'/'));  // a period's start
    if (const auto st = ReadStamp(one, steps); st && !st->Utc) o.Dates.push_back(st->Wall);
    v = comma == std::u16string_view::npos ? std::u16string_view() : v.substr(comma + 1);
  }
}

// Collects the VTIMEZONE blocks outside the event, line by line.
struct TZoneReader {
  std::vector<TZone>& LZones;  // the file's zones, filled
  int Depth = 0, ZoneAt = -1, RuleAt = -1;

  void Take(const TProperty& p, TSteps& steps) {
    if (p.Name == u"BEGIN") {
      ++Depth;
      const std::u16string_view what = TrimView(p.Value.substr(0, 16));
      if (ZoneAt < 0 && SameNoCase(what, u"VTIMEZONE") && LZones.size() < kZones) {
        LZones.emplace_back();
        ZoneAt = Depth;
      } else if (ZoneAt >= 0 && Depth == ZoneAt + 1 &&
                 (SameNoCase(what, u"STANDARD") || SameNoCase(what, u"DAYLIGHT")) &&
                 LZones.back().Rules.size() < kRules) {
        LZones.back().Rules.emplace_back();
        RuleAt = Depth;
      }
      return;
    }
    if (p.Name == u"END") {
      if (Depth == RuleAt) RuleAt = -1;
      if (Depth == ZoneAt) ZoneAt = -1;
      if (Depth > 0) --Depth;
      return;
    }
    if (ZoneAt < 0) return;
    if (Depth == ZoneAt) {
      const std::u16string_view v = p.Value.substr(0, 256);
      if (p.Name == u"TZID") LZones.back().Id = Trim(Unescaped(v, steps));
      if (p.Name == u"X-LIC-LOCATION") LZones.back().Location = Trim(Unescaped(v, steps));
      return;
    }
    if (Depth != RuleAt) return;
    TObservance& o = LZones.back().Rules.back();
    if (p.Name == u"DTSTART")
      if (const auto st = ReadStamp(p.Value, steps); st && !st->Utc) o.Start = st->Wall;
    if (p.Name == u"TZOFFSETFROM") o.From = ReadOffset(p.Value.substr(0, 16));
    if (p.Name == u"TZOFFSETTO") o.To = ReadOffset(p.Value.substr(0, 16));
    if (p.Name == u"RRULE") ReadRule(o, p.Value, steps);
    if (p.Name == u"RDATE") ReadDates(o, p.Value.substr(0, 4096), steps);
  }
};

bool StartsNoCase(std::u16string_view line, std::u16string_view head) {
  return line.size() >= head.size() && SameNoCase(line.substr(0, head.size()), head);
}

}  // namespace

TPlanImport PlanReadCalendarFile(std::string_view bytes, uint64_t* work) {
  TSteps steps;
  platform::TScopeExit report([&] {
    if (work) *work = steps.N;
  });
  TPlanImport result;
  if (bytes.size() > kPlanCalendarFileMax) {
    result.Refusal = TPlanImportRefusal::NotACalendar;
    return result;
  }
  // Folds go before the text is decoded: a fold may split a UTF-8
  // character.
  const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
  const std::u16string text =
      utf16 ? Unfold<std::u16string>(Decode(bytes, steps), steps) : Decode(Unfold<std::string>(bytes, steps), steps);
  // One pass for the checks and the last event's lines; blank lines before
  // and after the calendar count for nothing.
  std::u16string_view first, last;
  bool version2 = false, versioned = false, any = false;
  size_t begin = SIZE_MAX, end = SIZE_MAX;
  ForEachLine(text, steps, [&](std::u16string_view line, size_t n) {
    const std::u16string_view t = TrimView(line);
    if (t.empty()) return;
    if (!any) first = t;
    any = true;
    last = t;
    if (StartsNoCase(t, u"VERSION") && t.size() > 7 && (t[7] == u':' || t[7] == u';')) {
      versioned = true;
      steps.N += t.size();  // the search for its value
      const size_t colon = t.find(u':');
      version2 = version2 || (colon != t.npos && TrimView(t.substr(colon + 1)) == u"2.0");
    }
    if (SameNoCase(t, u"BEGIN:VEVENT")) begin = n;
    if (SameNoCase(t, u"END:VEVENT")) end = n;
  });
  if (!any || !SameNoCase(first, u"BEGIN:VCALENDAR") || !SameNoCase(last, u"END:VCALENDAR")) {
    result.Refusal = TPlanImportRefusal::NotACalendar;
    return result;
  }
  // Some exporters leave the version out of a file that holds an event.
  const bool event = begin != SIZE_MAX && end != SIZE_MAX && end > begin;
  if (!version2 && (versioned || !event)) {
    result.Refusal = TPlanImportRefusal::NotVersion2;
    return result;
  }
  if (!event) return result;
  TPlanImported& e = result.Entry;
  std::vector<TZone> zones;
  TZoneReader zoneReader{zones};
  std::optional<TProperty> dtstart, dtend, duration, trigger;
  int depth = 0;  // inside a VALARM or another nested block
  ForEachLine(text, steps, [&](std::u16string_view line, size_t n) {
    if (n == begin || n == end) return;
    auto p = Parse(line, steps);
    if (!p) return;
    if (n < begin || n > end) {
      zoneReader.Take(*p, steps);
      return;
    }
    if (p->Name == u"BEGIN") ++depth;
    if (p->Name == u"END" && depth > 0) --depth;
    if (p->Name == u"TRIGGER") {
      trigger = std::move(*p);
      return;
    }
    if (depth > 0) return;
    // Texts are read from their first 64 KiB.
    if (p->Name == u"SUMMARY") e.Desc = Clean(Unescaped(p->Value.substr(0, 65536), steps), 100, steps);
    if (p->Name == u"LOCATION") e.Info = Clean(Unescaped(p->Value.substr(0, 65536), steps), 250, steps);
    if (p->Name == u"DTSTART") dtstart = std::move(*p);
    if (p->Name == u"DTEND") dtend = std::move(*p);
    if (p->Name == u"DURATION") duration = std::move(*p);
  });
  const std::optional<TWhen> start = dtstart ? ReadWhen(*dtstart, zones, steps) : std::nullopt;
  // Without DTEND: the start and its DURATION (its days as days of the
  // start's zone), else a date's own day, else the start itself.
  std::optional<TDateTime> finish;
  bool finishIsDate = false;
  if (dtend) {
    if (const auto when = ReadWhen(*dtend, zones, steps)) {
      finish = when->Local();
      finishIsDate = when->DateOnly;
    }
  } else if (start) {
    const auto st = ReadStamp(dtstart->Value, steps);
    std::optional<int64_t> length = int64_t{0};
    if (duration)
      length = ReadDuration(duration->Value, steps);
    else if (start->DateOnly)
      length = kDay;
    if (length && *length >= 0 && st) {
      TStamp later = *st;
      later.Wall += *length / kDay * kDay;
      TWhen when = Resolve(later, dtstart->Param(u"TZID", steps), zones, steps);
      when.Seconds += *length % kDay;
      finish = when.Local();
      finishIsDate = start->DateOnly && *length % kDay == 0;
    }
  }
  if (start) e.Start = start->Local();
  std::optional<TDateTime> trueEnd = finish;
  if (finish) {
    // A date's end is exclusive: the day before, at 23:59.
    TDateTime at = finishIsDate ? *finish - 1 + 1439 * kMinute : *finish;
    if (start && std::floor(at) > std::floor(*e.Start)) {
      e.LaterEnd = at;
      at = std::floor(*e.Start) + 1439 * kMinute;
    }
    e.End = at;
  }
  // The alarm: seconds before the start; one after it has no entry in the
  // list and is left unread.
  std::optional<int64_t> before;
  if (trigger) {
    const auto seconds = [](TDateTime a, TDateTime b) { return std::llround((a - b) * 86400.0); };
    if (platform::UpperCaseWide(trigger->Param(u"VALUE", steps)) == u"DATE-TIME") {
      if (const auto when = ReadWhen(*trigger, zones, steps); when && e.Start)
        before = seconds(*e.Start, when->Local());
    } else if (const auto offset = ReadDuration(trigger->Value, steps)) {
      if (platform::UpperCaseWide(trigger->Param(u"RELATED", steps)) == u"END") {
        if (e.Start && trueEnd) before = seconds(*e.Start, *trueEnd) - *offset;
      } else {
        before = -*offset;
      }
    }
  }
  if (before && *before >= 0) e.Alarm = PlanAlarmIndexOfMinutes(*before / 60);
  return result;
}

}  // namespace dovra
