/*
 * Fills a TFormatSettings from ICU's data for a locale whose name can come from the environment.
 * FormatSettingsForLocale starts from the built-in defaults and replaces a field only when ICU
 * gives a usable answer, so a failed step leaves a working setting. Date and time patterns are
 * read as text by PatternOf, rewritten by PatternToFormat, and the rewritten short forms then
 * yield the separators.
 */
#include "platform/rtl/LocaleSettings.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

std::u16string ToU16(const icu::UnicodeString& s) {
  // The length is passed because ICU's buffer need not end in a zero. The text is copied, so s may
  // be a temporary.
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// An ICU date pattern in the library's specifiers: y -> yyyy or yy, M -> m,
// H/h -> h (with AMPM where the pattern has a), m -> n, a -> AMPM; quoted
// text stays quoted; E (weekday) -> ddd/dddd.
std::u16string PatternToFormat(const std::u16string& p) {
  std::u16string out;
  size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    // ICU quotes literals with apostrophes, the result with double quotes. A doubled apostrophe
    // inside stands for one: h 'o''clock' becomes h "o'clock".
    if (c == u'\'') {
      size_t j = i + 1;
      std::u16string lit;
      while (j < p.size()) {
        if (p[j] == u'\'') {
          if (j + 1 < p.size() && p[j + 1] == u'\'') {
            lit.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        lit.push_back(p[j++]);
      }
      // Two apostrophes with nothing between them are a literal apostrophe, not an empty text.
      if (lit.empty() && j == i + 1) lit = u"'";
      out += u"\"" + lit + u"\"";
      i = j + 1;
      continue;
    }
    // The length of a run of one letter chooses the form, so the whole run is handled at once:
    // "MMM" gives "mmm".
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    auto rep = [&](std::u16string_view s) { out.append(s); };
    switch (c) {
      case u'y':
        // Two letters alone mean a short year; a single "y" is a full year in ICU.
        rep(n == 2 ? u"yy" : u"yyyy");
        break;
      case u'M':
      case u'L':
        rep(n == 1 ? u"m" : n == 2 ? u"mm" : n == 3 ? u"mmm" : u"mmmm");
        break;
      case u'd':
        rep(n == 1 ? u"d" : u"dd");
        break;
      case u'E':
        rep(n <= 3 ? u"ddd" : u"dddd");
        break;
      case u'H':
      case u'h':
      case u'k':
      case u'K':
        rep(n == 1 ? u"h" : u"hh");
        break;
      case u'm':
        rep(n == 1 ? u"n" : u"nn");
        break;
      case u's':
        rep(n == 1 ? u"s" : u"ss");
        break;
      case u'S':
        rep(u"zzz");
        break;
      case u'a':
        rep(u"AMPM");
        break;
      case u'G':
      case u'z':
      case u'Z':
      case u'v':
      case u'V':
      case u'O':
      case u'X':
      case u'x':
        break;  // eras and zones have no specifier
      case u'\u00A0':
      case u'\u202F':
        out.append(n, u' ');
        break;  // no-break spaces read as blanks
      default:
        // Other letters are ICU fields with no counterpart here and are dropped; punctuation and
        // letters beyond ASCII are copied.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) break;
        out.append(n, c);
        break;
    }
    i += n;
  }
  // Trim blanks left where a dropped field was.
  while (!out.empty() && out.back() == u' ') out.pop_back();
  while (!out.empty() && out.front() == u' ') out.erase(out.begin());
  return out;
}

std::u16string PatternOf(icu::DateFormat* f) {
  auto* s = dynamic_cast<icu::SimpleDateFormat*>(f);
  // Covers a null f as well as a formatter of another class; callers take the empty text as no
  // pattern.
  if (!s) return {};
  icu::UnicodeString pattern;
  s->toPattern(pattern);
  return ToU16(pattern);
}

// The first character that is not a letter, a quote or a blank.
char16_t SeparatorOf(const std::u16string& format, char16_t fallback) {
  bool quoted = false;
  for (char16_t c : format) {
    // The closing quote clears the flag but is itself skipped by the test below. "d.m.yyyy" gives
    // ".", and a format without such a character gives the fallback.
    if (c == u'"') quoted = !quoted;
    if (quoted || c == u'"' || c == u' ' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) continue;
    return c;
  }
  return fallback;
}

}  // namespace

std::string LocaleNameFromEnvironment(std::initializer_list<const char*> variables) {
  for (const char* var : variables) {
    const char* v = std::getenv(var);
    // The first variable that is set and not empty decides; later ones are not looked at, even if
    // this one names the plain C locale.
    if (v && *v) {
      std::string name(v);
      // Cuts the encoding and modifier: "de_DE.UTF-8" becomes "de_DE". Done before the comparison
      // so that "C.UTF-8" counts as "C".
      const auto cut = name.find_first_of(".@");
      if (cut != std::string::npos) name.resize(cut);
      if (name == "C" || name == "POSIX") return "";
      return name;
    }
  }
  return "";
}

std::string UserLocaleName() {
  // One name serves numbers and dates alike, so LC_TIME matters only when LC_ALL and LC_NUMERIC
  // are unset or empty.
  return LocaleNameFromEnvironment({"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"});
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  TFormatSettings fs;
  // An empty name stands for no locale and gives the defaults; ICU is not asked.
  if (localeName.empty()) return fs;
  const icu::Locale locale(localeName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    const std::u16string dec = ToU16(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    const std::u16string group = ToU16(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    // The field holds one UTF-16 unit, so a longer symbol cannot be stored and the default stays.
    if (dec.size() == 1) fs.DecimalSeparator = dec[0];
    if (group.size() == 1) fs.ThousandSeparator = group[0];
    const std::u16string currency = ToU16(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    if (!currency.empty()) fs.CurrencyString = currency;
  }
  // The create functions hand over ownership and may return null, hence the smart pointers and the
  // tests below.
  std::unique_ptr<icu::DateFormat> shortDate(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  std::unique_ptr<icu::DateFormat> longDate(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
  std::unique_ptr<icu::DateFormat> shortTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  // Medium already has seconds; ICU's long style would add a time zone, which has no specifier.
  std::unique_ptr<icu::DateFormat> longTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  if (shortDate) {
    std::u16string f = PatternToFormat(PatternOf(shortDate.get()));
    // The library shows four-digit years in the short date.
    const auto yy = f.find(u"yy");
    // The second search is needed because "yy" is also found inside "yyyy", which would grow to
    // six letters. "m/d/yy" becomes "m/d/yyyy".
    if (yy != std::u16string::npos && f.find(u"yyyy") == std::u16string::npos) f.replace(yy, 2, u"yyyy");
    if (!f.empty()) {
      fs.ShortDateFormat = f;
      fs.DateSeparator = SeparatorOf(f, fs.DateSeparator);
    }
  }
  if (longDate) {
    const std::u16string f = PatternToFormat(PatternOf(longDate.get()));
    if (!f.empty()) fs.LongDateFormat = f;
  }
  if (shortTime) {
    const std::u16string f = PatternToFormat(PatternOf(shortTime.get()));
    if (!f.empty()) {
      fs.ShortTimeFormat = f;
      fs.TimeSeparator = SeparatorOf(f, fs.TimeSeparator);
    }
  }
  if (longTime) {
    const std::u16string f = PatternToFormat(PatternOf(longTime.get()));
    if (!f.empty()) fs.LongTimeFormat = f;
  }
  // ICU calls do nothing when handed a status that already holds an error, so a failure with the
  // number symbols must not carry over.
  status = U_ZERO_ERROR;
  icu::DateFormatSymbols dfs(locale, status);
  if (U_SUCCESS(status)) {
    int32_t count = 0;
    // The arrays belong to dfs, so their texts are copied while it lives. Each call also sets
    // count, which is checked before indexing.
    const icu::UnicodeString* am = dfs.getAmPmStrings(count);
    if (count >= 2) {
      fs.TimeAMString = ToU16(am[0]);
      fs.TimePMString = ToU16(am[1]);
    }
    const icu::UnicodeString* months =
        dfs.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    if (count >= 12)
      for (size_t k = 0; k < 12; ++k) fs.LongMonthNames[k] = ToU16(months[k]);
    months = dfs.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    if (count >= 12)
      for (size_t k = 0; k < 12; ++k) fs.ShortMonthNames[k] = ToU16(months[k]);
    // ICU's weekday arrays start at index 1 (Sunday).
    const icu::UnicodeString* days =
        dfs.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    // Eight entries are needed for seven days, since index 0 is unused.
    if (count >= 8)
      for (size_t k = 0; k < 7; ++k) fs.LongDayNames[k] = ToU16(days[k + 1]);
    days = dfs.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    if (count >= 8)
      for (size_t k = 0; k < 7; ++k) fs.ShortDayNames[k] = ToU16(days[k + 1]);
  }
  return fs;
}

}  // namespace platform
