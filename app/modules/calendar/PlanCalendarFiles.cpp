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

// The minute-one stamp: the date, "T0001" and the seconds.
std::u16string MinuteOneStamp(TDateTime at) {
  int y, mo, d, h, mi, s;
  Split(at, y, mo, d, h, mi, s);
  return DateDigits(at) + u"T0001" + Digits(s, 2);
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
  // Lines 2 to 8 of an event: its state, category, stamp and texts.
  void Body(Lines& out, const TPlanExportRow& r) const {
    out.push_back(u"SEQUENCE:1");
    out.push_back(u"STATUS:ACCEPTED");
    out.push_back(Coded(u"CATEGORIES", r.Category));
    out.push_back(Coded(u"LOCATION", r.Category));
    out.push_back(u"LAST-MODIFIED:" + PlanTimeStamp(r.Registered));
    out.push_back(Coded(u"SUMMARY", SummaryText(r)));
    out.push_back(Coded(u"DESCRIPTION", SummaryText(r)));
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
  std::u16string DAlarm(const TPlanExportRow& r) const {
    return u"DALARM:" + PlanTimeStamp(r.Alert) + u";PT15M;2;" + Trim(r.Desc);
  }
};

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

std::vector<std::u16string> PlanSingleExportLines(const TPlanExportRow& r, TPlanCalendarFormat format,
                                                  const std::u16string& product) {
  const TWriter w{format};
  Lines out;
  w.Head(out, product);
  out.push_back(u"BEGIN:VEVENT");
  w.Body(out, r);
  out.push_back(u"DTSTART:" + PlanTimeStamp(r.Start));
  out.push_back(u"DTEND:" + PlanTimeStamp(r.End));
  if (w.V()) out.push_back(w.DAlarm(r));
  out.push_back(u"PRIORITY:1");
  out.push_back(u"UID:HVCOPLAN" + r.Reference);
  if (!w.V() && PlanTimeStamp(r.Start) > PlanTimeStamp(r.Alert)) w.Alarm(out, w.AbsoluteTrigger(r.Alert), r);
  out.push_back(u"END:VEVENT");
  out.push_back(u"END:VCALENDAR");
  return out;
}

std::vector<std::u16string> PlanPeriodExportLines(const std::vector<TPlanExportRow>& rows, TPlanCalendarFormat format,
                                                  const std::u16string& product) {
  if (rows.empty()) return {};
  const TWriter w{format};
  Lines out;
  w.Head(out, product);
  for (const TPlanExportRow& r : rows) {
    const bool todo = !w.V() && r.Catg == u"T";
    const std::u16string end = r.Catg == u"A" ? PlanTimeStamp(r.End) : MinuteOneStamp(r.Start);
    out.push_back(todo ? u"BEGIN:VTODO" : u"BEGIN:VEVENT");
    w.Body(out, r);
    if (!todo) out.push_back(u"DTSTART:" + PlanTimeStamp(r.Start));
    out.push_back(u"PRIORITY:1");
    if (!todo) out.push_back(u"DTEND:" + end);
    if (todo) out.push_back(u"DUE:" + PlanTimeStamp(r.Start));
    if (w.V()) out.push_back(w.DAlarm(r));
    out.push_back(u"UID:HVCOPLAN" + r.Reference);
    if (!w.V()) w.Alarm(out, r.Catg == u"P" ? w.AbsoluteTrigger(r.Alert) : u"TRIGGER:-PT15M", r);
    out.push_back(todo ? u"END:VTODO" : u"END:VEVENT");
  }
  out.push_back(u"END:VCALENDAR");
  return out;
}

std::string PlanCalendarFileBytes(const std::vector<std::u16string>& lines, bool utf16) {
  std::u16string text;
  for (const std::u16string& l : lines) text += l + u"\r\n";
  if (!utf16) return platform::WideToAnsi(text);
  std::string out("\xFF\xFE", 2);
  out.resize(2 + 2 * text.size());
  platform::StoreUtf16LE(text, reinterpret_cast<uint8_t*>(out.data() + 2));
  return out;
}

int32_t PlanAlarmIndexOfMinutes(int64_t m) {
  static constexpr int64_t kUpTo[] = {15, 30, 60, 120, 360, 720, 1440, 2880};
  if (m < 0) return 8;
  for (int32_t k = 0; k < 8; ++k)
    if (m <= kUpTo[k]) return k;
  return 8;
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

TDateTime UtcToLocal(TDateTime utc) {
  const double seconds = std::round((utc - 25569.0) * 86400.0);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return utc;
  TDateTime date = 0, time = 0;
  if (!platform::TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date) ||
      !platform::TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0, time))
    return utc;
  return date + time;
}

// A wall time of the zone in UTC, by ICU; nullopt for a zone it does not
// know (IANA names, then Windows names).
std::optional<TDateTime> ZoneToUtc(const std::u16string& zone, int y, int mo, int d, int h, int mi, int s) {
  if (zone.empty() || zone.size() > 64) return std::nullopt;
  const icu::UnicodeString id(zone.data(), static_cast<int32_t>(zone.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  icu::TimeZone::getIDForWindowsID(id, nullptr, canonical, status);
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(
      U_SUCCESS(status) && !canonical.isBogus() && canonical.length() > 0 ? canonical : id));
  if (!tz || *tz == icu::TimeZone::getUnknown()) return std::nullopt;
  status = U_ZERO_ERROR;
  icu::GregorianCalendar cal(tz.release(), status);
  if (U_FAILURE(status)) return std::nullopt;
  cal.clear();
  cal.set(y, mo - 1, d, h, mi, s);
  const UDate ms = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return 25569.0 + ms / 86400000.0;
}

struct TWhen {
  TDateTime At = 0;
  bool DateOnly = false;
};

// DATE, or DATE-TIME floating, in UTC ("Z") or of a zone; nullopt for a
// value that is neither.
std::optional<TWhen> ReadWhen(const TProperty& p, TSteps& steps) {
  std::u16string v = Trim(p.Value.substr(0, 64));
  steps.N += std::min<size_t>(p.Value.size(), 64) + 15;  // the trim and the six numbers
  const bool utc = !v.empty() && (v.back() == u'Z' || v.back() == u'z');
  if (utc) v.pop_back();
  const auto y = Number(std::u16string_view(v).substr(0, 4));
  const auto mo = v.size() >= 6 ? Number(std::u16string_view(v).substr(4, 2)) : std::nullopt;
  const auto d = v.size() >= 8 ? Number(std::u16string_view(v).substr(6, 2)) : std::nullopt;
  TDateTime date = 0;
  if (!y || !mo || !d || v.size() < 8 || !platform::TryEncodeDate(*y, *mo, *d, date)) return std::nullopt;
  if (v.size() == 8) return TWhen{date, true};
  if (v.size() != 15 || (v[8] != u'T' && v[8] != u't')) return std::nullopt;
  const auto h = Number(std::u16string_view(v).substr(9, 2));
  const auto mi = Number(std::u16string_view(v).substr(11, 2));
  const auto s = Number(std::u16string_view(v).substr(13, 2));
  TDateTime time = 0;
  if (!h || !mi || !s || !platform::TryEncodeTime(*h, *mi, std::min(*s, 59), 0, time)) return std::nullopt;
  if (utc) return TWhen{UtcToLocal(date + time)};
  ++steps.N;  // the zone's look-up
  if (const auto zoned = ZoneToUtc(p.Param(u"TZID", steps), *y, *mo, *d, *h, *mi, *s)) return TWhen{UtcToLocal(*zoned)};
  return TWhen{date + time};
}

// A duration before the start in minutes ("-P1W2DT3H4M5S"); nullopt when
// it is no duration or does not lie before the start.
std::optional<int64_t> MinutesBefore(std::u16string_view v, TSteps& steps) {
  v = std::u16string_view(v).substr(0, 64);
  steps.N += v.size();
  if (v.empty() || v[0] != u'-') return std::nullopt;
  v.remove_prefix(1);
  if (v.empty() || v[0] != u'P') return std::nullopt;
  v.remove_prefix(1);
  int64_t seconds = 0, n = 0;
  bool digits = false, any = false, inTime = false;
  for (char16_t c : v) {
    if (c >= u'0' && c <= u'9') {
      n = std::min<int64_t>(n * 10 + (c - u'0'), 1'000'000'000);
      digits = true;
      continue;
    }
    if (c == u'T') {
      if (digits || inTime) return std::nullopt;
      inTime = true;
      continue;
    }
    if (!digits) return std::nullopt;
    switch (c) {
      case u'W':
        seconds += n * 7 * 86400;
        break;
      case u'D':
        seconds += n * 86400;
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
  return seconds / 60;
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
  // One pass for the checks and the last event's lines.
  std::u16string_view first, last;
  bool version2 = false, any = false;
  size_t begin = SIZE_MAX, end = SIZE_MAX;
  ForEachLine(text, steps, [&](std::u16string_view line, size_t n) {
    const std::u16string_view t = TrimView(line);
    if (!any) first = line;
    any = true;
    last = line;
    version2 = version2 || t == u"VERSION:2.0";
    if (t == u"BEGIN:VEVENT") begin = n;
    if (t == u"END:VEVENT") end = n;
  });
  if (!any || TrimView(first) != u"BEGIN:VCALENDAR" || TrimView(last) != u"END:VCALENDAR") {
    result.Refusal = TPlanImportRefusal::NotACalendar;
    return result;
  }
  if (!version2) {
    result.Refusal = TPlanImportRefusal::NotVersion2;
    return result;
  }
  if (begin == SIZE_MAX || end == SIZE_MAX || end < begin) return result;
  TPlanImported& e = result.Entry;
  std::optional<TWhen> start, finish;
  std::optional<int64_t> before;
  std::optional<TDateTime> absoluteTrigger;
  int depth = 0;  // inside a VALARM or another nested block
  ForEachLine(text, steps, [&](std::u16string_view line, size_t n) {
    if (n <= begin || n >= end) return;
    const auto p = Parse(line, steps);
    if (!p) return;
    if (p->Name == u"BEGIN") ++depth;
    if (p->Name == u"END" && depth > 0) --depth;
    if (p->Name == u"TRIGGER") {
      if (platform::UpperCaseWide(p->Param(u"VALUE", steps)) == u"DATE-TIME") {
        if (const auto when = ReadWhen(*p, steps)) absoluteTrigger = when->At;
      } else {
        before = MinutesBefore(TrimView(p->Value), steps);
      }
      return;
    }
    if (depth > 0) return;
    // Texts are read from their first 64 KiB.
    if (p->Name == u"SUMMARY") e.Desc = Clean(Unescaped(p->Value.substr(0, 65536), steps), 100, steps);
    if (p->Name == u"LOCATION") e.Info = Clean(Unescaped(p->Value.substr(0, 65536), steps), 250, steps);
    if (p->Name == u"DTSTART") start = ReadWhen(*p, steps);
    if (p->Name == u"DTEND") finish = ReadWhen(*p, steps);
  });
  if (start) e.Start = start->At;
  if (finish) {
    // A date's end is exclusive: the day before, at 23:59.
    TDateTime at = finish->DateOnly ? finish->At - 1 + 1439 * kMinute : finish->At;
    if (start && std::floor(at) > std::floor(start->At)) {
      e.LaterEnd = at;
      at = std::floor(start->At) + 1439 * kMinute;
    }
    e.End = at;
  }
  if (absoluteTrigger && start) before = static_cast<int64_t>(std::llround((start->At - *absoluteTrigger) * 1440.0));
  if (before) e.Alarm = PlanAlarmIndexOfMinutes(*before);
  return result;
}

}  // namespace dovra
