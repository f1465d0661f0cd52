/*
 * Writes a person as a vCard 2.1 and reads vCards of versions 2.1, 3.0 and 4.0 back into form
 * fields. Writing goes from cleaned texts to a list of lines, and then to bytes through the
 * calendar's file writer. Reading decodes the bytes to UTF-16, walks the physical lines with one
 * cursor, joins continued lines into a property and cleans its value to the field's length. The
 * single and the multiple reader share ReadOneCard, which expects BEGIN to be consumed already and
 * leaves the cursor just after END. A refusal empties the result, so callers never get part of a
 * card. A step counter passes through the reading functions to measure the work done.
 */
#include "app/modules/people/PeopleCards.h"

#include <algorithm>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

using platform::TDateTime;

namespace {

bool Blank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Also strips line ends, and gives an empty text when nothing else is there. The result is a copy,
// so it may outlive the view passed in.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (Blank(s[b]) || s[b] == u'\r' || s[b] == u'\n')) ++b;
  while (e > b && (Blank(s[e - 1]) || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
  return std::u16string(s.substr(b, e - b));
}

// A stored text as the card takes it: trimmed, "-" as empty.
std::u16string Part(const std::u16string& s) {
  // Trimming comes before the comparison, so " - " counts as empty too.
  std::u16string t = Trim(s);
  return t == u"-" ? std::u16string() : t;
}

// A value on one line: line breaks and other control characters as blanks.
std::u16string OneLine(std::u16string_view s) {
  // A line break left inside a stored text would start a new line in the card and could be read as
  // a property of its own.
  std::u16string out(s);
  for (char16_t& c : out)
    if (c < 0x20 || c == 0x7F) c = u' ';
  return out;
}

// A component of N or ADR, whose ";" would shift the parts after it.
std::u16string Component(std::u16string_view s) {
  // "A;B" becomes "A\;B", which Components and Clean undo on reading. The backslash itself is
  // doubled so that it cannot pass for an escape.
  std::u16string out;
  for (const char16_t c : OneLine(s)) {
    if (c == u';' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

bool Wide(std::u16string_view s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0x7F; });
}

std::u16string Hex(unsigned char b) {
  static const char16_t* digits = u"0123456789ABCDEF";
  return std::u16string{u'=', digits[b >> 4], digits[b & 15]};
}

// Quoted-printable in the file's own bytes; "=" and the letters above
// ASCII encoded, line breaks as "=0D=0A" only where the card puts them.
std::u16string Printable(std::u16string_view s, TPeopleCardFile file) {
  // "é" becomes "=E9" in the ANSI file and "=C3=A9" in the other, matching the CHARSET that the
  // LABEL line states.
  std::u16string out;
  for (const char16_t c : OneLine(s)) {
    if (c == u'=') {
      out += u"=3D";
    } else if (c > 0x7F) {
      const std::u16string one(1, c);
      const std::string bytes = file == TPeopleCardFile::Ansi ? platform::WideToAnsi(one) : platform::Utf16ToUtf8(one);
      for (const char b : bytes) out += Hex(static_cast<unsigned char>(b));
    } else {
      out += c;
    }
  }
  return out;
}

// Pads on the left and never cuts: 5 with width 2 gives "05", while 2016 with width 1 stays
// "2016".
std::u16string Digits(int64_t n, int width) {
  std::u16string s;
  for (const char c : std::to_string(n)) s += static_cast<char16_t>(c);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

std::u16string Upper(std::u16string_view s) {
  return platform::UpperCaseWide(Trim(s));
}

bool Present(const std::u16string& number) {
  const std::u16string t = Trim(number);
  return !t.empty() && t != u"-";
}

}  // namespace

// Takes the file kind because the lines themselves differ: the CHARSET parameters and the bytes of
// the quoted-printable label depend on it.
std::vector<std::u16string> PeopleCardLines(const TPeopleCardPerson& p, TPeopleCardFile file) {
  const bool ansi = file == TPeopleCardFile::Ansi;
  // The ANSI file tells a UTF-8 reader the code page of a value above ASCII.
  auto name = [&](std::u16string_view property, std::u16string_view value) {
    std::u16string head(property);
    if (ansi && Wide(value)) head += u";CHARSET=WINDOWS-1252";
    return head + u":" + std::u16string(value);
  };
  // The last name keeps a stored "-", while the first name and the address parts turn it into
  // nothing.
  const std::u16string last = Trim(p.Last), first = Part(p.First);
  const std::u16string addr1 = Part(p.Address1), addr2 = Part(p.Address2), zip = Part(p.Zip), city = Part(p.City),
                       state = Part(p.State), country = Part(p.Country);
  const std::u16string type1 = Upper(p.Phone1Type), type2 = Upper(p.Phone2Type);
  // The address has no type of its own and follows the first telephone: WORK stays WORK, and CELL,
  // HOME or anything else gives HOME.
  const std::u16string t = type1 == u"WORK" ? u"WORK" : u"HOME";

  std::vector<std::u16string> lines = {u"BEGIN:VCARD", u"VERSION:2.1"};
  lines.push_back(name(u"N", Trim(Component(last) + u";" + Component(first))));
  lines.push_back(name(u"FN", OneLine(Trim(first + u" " + last))));
  lines.push_back(name(u"ROLE", OneLine(Trim(p.Category))));
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(p.Born, y, m, d);
  const std::u16string born = Digits(y, 1) + Digits(m, 2) + Digits(d, 2);
  // 1 January 1900 stands for no birth date, so the line is left out.
  if (born != u"19000101") lines.push_back(u"BDAY:" + born);
  // The seven parts are in the standard's order, with the unused post office box first and the
  // second address line before the first. The reader picks its parts by the same positions.
  const std::u16string adr = u";" + Component(addr2) + u";" + Component(addr1) + u";" + Component(city) + u";" +
                             Component(state) + u";" + Component(zip) + u";" + Component(country);
  lines.push_back(name(u"ADR;" + t + u";POSTAL;INTL", adr));
  // OneLine has already removed breaks inside the parts, so the two added here are the only ones
  // and mark where the label's lines end.
  const std::u16string label = OneLine(addr1) + u" " + OneLine(addr2) + u"\n" + OneLine(city) + u", " + OneLine(state) +
                               u" " + OneLine(zip) + u"\n" + OneLine(country);
  std::u16string labelHead = u"LABEL;" + t + u";POSTAL;INTL;ENCODING=QUOTED-PRINTABLE";
  if (Wide(label)) labelHead += ansi ? u";CHARSET=WINDOWS-1252" : u";CHARSET=UTF-8";
  std::u16string labelValue;
  size_t from = 0;
  // Runs one past the end so that the last line is written too. For "A\nB", k = 1 writes "A" and
  // sets from to 2; k = 3 then writes "=0D=0A" and "B". The zero in from marks the first line,
  // which gets no break before it.
  for (size_t k = 0; k <= label.size(); ++k) {
    if (k < label.size() && label[k] != u'\n') continue;
    if (from) labelValue += u"=0D=0A";
    labelValue += Printable(std::u16string_view(label).substr(from, k - from), file);
    from = k + 1;
  }
  lines.push_back(labelHead + u":" + labelValue);

  const std::u16string tel1 = OneLine(Trim(p.Phone1)), tel2 = OneLine(Trim(p.Phone2));
  // Expects the type in capitals, as Upper has made it.
  auto typed = [](const std::u16string& type) { return type == u"WORK" || type == u"HOME" || type == u"CELL"; };
  if (Present(p.Phone1)) {
    if (typed(type1)) {
      lines.push_back(u"TEL;PREF;" + type1 + u";VOICE:" + tel1);
    } else {
      // A first number of another type is written twice, once as the preferred one and once as
      // HOME; a second number of another type goes out as CELL.
      lines.push_back(u"TEL;PREF;VOICE:" + tel1);
      lines.push_back(u"TEL;HOME;VOICE:" + tel1);
    }
  }
  if (Present(p.Phone2))
    lines.push_back(typed(type2) ? u"TEL;PREF;" + type2 + u";VOICE:" + tel2 : u"TEL;CELL;VOICE:" + tel2);

  int h = 0, n = 0, s = 0, ms = 0;
  platform::DecodeDate(p.Registered, y, m, d);
  platform::DecodeTime(p.Registered, h, n, s, ms);
  // 1 January 2016 at 09:05:07 gives "20160101T090507", with no time zone.
  lines.push_back(u"REV:" + Digits(y, 1) + Digits(m, 2) + Digits(d, 2) + u"T" + Digits(h, 2) + Digits(n, 2) +
                  Digits(s, 2));
  const std::u16string email = Part(p.Email), web = Part(p.Website);
  if (!email.empty()) lines.push_back(name(u"EMAIL;PREF;INTERNET", OneLine(email)));
  if (!web.empty()) {
    lines.push_back(name(u"URL;WORK", OneLine(web)));
    lines.push_back(name(u"URL;HOME", OneLine(web)));
  }
  // Depends on the reference alone, so exporting the same person again gives the same UID.
  lines.push_back(name(u"UID", OneLine(u"HVCOPEOP" + p.Reference)));
  lines.push_back(u"END:VCARD");
  return lines;
}

// Borrows the byte layout of the calendar files, so a change to their VCalendar format changes the
// cards as well.
std::string PeopleCardBytes(const std::vector<std::u16string>& lines, TPeopleCardFile file) {
  return PlanCalendarFileBytes(lines, TPlanCalendarFormat::VCalendar,
                               file == TPeopleCardFile::Ansi ? TPlanFileEncoding::Ansi : TPlanFileEncoding::Utf16);
}

std::u16string PeopleCardFileName(const std::u16string& product, const std::u16string& reference,
                                  TPeopleCardFile file) {
  std::u16string ref = reference;
  // Turns "P/12" into "P_12", so a reference cannot add a folder to the path. The product name
  // goes in unchanged.
  for (char16_t& c : ref) {
    const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    if (!keep) c = u'_';
  }
  return product + u" - peop_" + ref + (file == TPeopleCardFile::Ansi ? u"_old.vcf" : u"_unicode.vcf");
}

// ---- Reading ----

namespace {

// Counts roughly the characters handled. Nothing here stops at a number; the total is just handed
// to the caller.
struct TSteps {
  uint64_t N = 0;
};

// Tries the surest sign first: a byte order mark, then strict UTF-8, and ANSI for what is left.
// Plain ASCII passes as UTF-8. Strictness matters, because a lenient decoder would accept ANSI
// bytes and spoil their letters.
std::u16string Decode(std::string_view b, TSteps& steps) {
  auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
  steps.N += b.size();
  if (starts("\xEF\xBB\xBF")) return platform::Utf8ToUtf16(b.substr(3));
  const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
  if (le || be) {
    std::u16string out;
    out.reserve((b.size() - 2) / 2);
    // Starts after the two mark bytes. FF FE 41 00 gives low 41 and high 00, so "A"; a single byte
    // left at the end is dropped.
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

// The physical lines one by one, without their ends.
struct TLineCursor {
  // A view, as are the lines handed out, so the decoded text must live as long as they are used.
  std::u16string_view Text;
  size_t At = 0;
  bool Next(std::u16string_view& line, TSteps& steps) {
    if (At >= Text.size()) return false;
    size_t k = At;
    while (k < Text.size() && Text[k] != u'\r' && Text[k] != u'\n') ++k;
    steps.N += k - At + 1;
    line = Text.substr(At, k - At);
    // CR, LF and CR LF each end one line; without this step CR LF would give an extra blank line.
    if (k < Text.size() && Text[k] == u'\r' && k + 1 < Text.size() && Text[k + 1] == u'\n') ++k;
    // May point one past the end of the text, which the test at the top of Next and the one in
    // NextIsFold both allow for.
    At = k + 1;
    return true;
  }
  // Looks at the start of the line not yet read, without moving the cursor.
  bool NextIsFold() const { return At < Text.size() && (Text[At] == u' ' || Text[At] == u'\t'); }
};

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (platform::UpperCaseWideChar(a[k]) != platform::UpperCaseWideChar(b[k])) return false;
  return true;
}

bool StartsNoCase(std::u16string_view s, std::u16string_view head) {
  return s.size() >= head.size() && SameNoCase(s.substr(0, head.size()), head);
}

// One property with its continued lines joined. The value stays raw here; quoted-printable and
// escapes are undone later, when the field is known.
struct TProperty {
  std::u16string Name;                // upper case, without its group
  std::vector<std::u16string> Types;  // upper case: TYPE= values and bare parameters
  std::u16string Charset, Encoding;   // upper case
  std::u16string Value;               // as written
  bool Printable() const { return Encoding == u"QUOTED-PRINTABLE"; }
};

// The colon that ends the name and parameters: not one inside a quoted
// parameter value.
size_t ValueColon(std::u16string_view line) {
  // In TEL;X="a:b":123 the colon after the closing quote is found. With a quote left open no later
  // colon counts, and the line is treated as having no value.
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    if (line[k] == u'"') quoted = !quoted;
    if (line[k] == u':' && !quoted) return k;
  }
  return std::u16string_view::npos;
}

// Splits at the separator, with quotes kept together.
std::vector<std::u16string_view> SplitOutsideQuotes(std::u16string_view s, char16_t sep) {
  // Gives at least one part, even for an empty text, so ParseHead may take the first without a
  // check. The quotes stay in the parts.
  std::vector<std::u16string_view> out;
  bool quoted = false;
  size_t from = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == u'"') quoted = !quoted;
    if (s[k] == sep && !quoted) {
      out.push_back(s.substr(from, k - from));
      from = k + 1;
    }
  }
  out.push_back(s.substr(from));
  return out;
}

std::u16string Unquoted(std::u16string_view s) {
  std::u16string t = Trim(s);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.substr(1, t.size() - 2);
  return t;
}

// The name and parameters before the value's colon.
TProperty ParseHead(std::u16string_view head) {
  // From item1.TEL;TYPE="home,cell";PREF come the name TEL and the types HOME, CELL and PREF.
  TProperty p;
  const std::vector<std::u16string_view> parts = SplitOutsideQuotes(head, u';');
  std::u16string name = Trim(parts[0]);
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name = name.substr(dot + 1);
  p.Name = platform::UpperCaseWide(name);
  for (size_t k = 1; k < parts.size(); ++k) {
    const std::u16string_view param = parts[k];
    const size_t eq = param.find(u'=');
    const std::u16string key = platform::UpperCaseWide(Trim(param.substr(0, eq)));
    if (eq == std::u16string_view::npos) {
      // Version 2.1 allows an encoding without "ENCODING=", so these bare words set the encoding
      // instead of joining the types.
      if (key == u"QUOTED-PRINTABLE" || key == u"BASE64" || key == u"8BIT" || key == u"7BIT")
        p.Encoding = key;
      else
        p.Types.push_back(key);
      continue;
    }
    const std::u16string_view value = param.substr(eq + 1);
    if (key == u"TYPE") {
      const std::u16string list = Unquoted(value);
      for (const std::u16string_view t : SplitOutsideQuotes(list, u','))
        p.Types.push_back(platform::UpperCaseWide(Trim(t)));
    } else if (key == u"CHARSET") {
      p.Charset = platform::UpperCaseWide(Unquoted(value));
    } else if (key == u"ENCODING") {
      p.Encoding = platform::UpperCaseWide(Unquoted(value));
    }
  }
  return p;
}

// The properties the fields come from; all others (PHOTO and NOTE
// included) are passed over without being copied.
bool Wanted(const std::u16string& name) {
  // Must stay in step with the branches of ReadOneCard: a property missing here is skipped before
  // it reaches them. VERSION and END are listed because their values decide the outcome.
  for (const char16_t* n :
       {u"VERSION", u"END", u"N", u"BDAY", u"ROLE", u"EMAIL", u"URL", u"ORG", u"TITLE", u"TEL", u"ADR"})
    if (name == n) return true;
  return false;
}

// A value is read up to this many characters: far beyond every field,
// and it keeps a huge value from being copied whole.
constexpr size_t kValueCap = size_t{1} << 16;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// In Latin-1 each byte is its own character code. A missing or unknown character set is tried as
// strict UTF-8 and then read as ANSI.
std::u16string BytesIn(const std::string& bytes, const std::u16string& charset) {
  if (charset == u"ISO-8859-1" || charset == u"LATIN1") {
    std::u16string out;
    for (const char b : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(b));
    return out;
  }
  if (charset == u"WINDOWS-1252" || charset == u"CP1252") return platform::AnsiToWide(bytes);
  if (auto utf8 = platform::Utf8ToUtf16Strict(bytes)) return *utf8;
  return platform::AnsiToWide(bytes);
}

// A quoted-printable value in its character set; an "=" that begins no
// byte stays as it is.
std::u16string FromPrintable(std::u16string_view v, const std::u16string& charset, TSteps& steps) {
  std::string bytes;
  steps.N += v.size();
  // Names the same character sets as BytesIn, because letters that stand unencoded in the value
  // are turned into bytes here and read back there; the two lists must agree.
  const bool utf8 =
      charset != u"ISO-8859-1" && charset != u"LATIN1" && charset != u"WINDOWS-1252" && charset != u"CP1252";
  for (size_t k = 0; k < v.size(); ++k) {
    const char16_t c = v[k];
    // Needs two hex digits after the sign: "=C3=A9" gives the bytes C3 and A9, read as "é", while
    // "=ZZ" passes through unchanged.
    if (c == u'=' && k + 2 < v.size() && HexDigit(v[k + 1]) >= 0 && HexDigit(v[k + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(v[k + 1]) * 16 + HexDigit(v[k + 2]));
      k += 2;
    } else if (c == u'=' && k + 1 == v.size()) {
      // A soft break with nothing after it.
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {
      const std::u16string one(1, c);
      bytes += utf8 ? platform::Utf16ToUtf8(one) : platform::WideToAnsi(one);
    }
  }
  steps.N += bytes.size();
  return BytesIn(bytes, charset);
}

// A component's escapes undone, control characters as blanks, trimmed and
// cut to the field.
std::u16string Clean(std::u16string_view v, size_t max, TSteps& steps) {
  std::u16string out;
  size_t k = 0;
  // The limit counts characters put out, so an escape pair counts as one and leading blanks do not
  // count. Stopping there also keeps a long value from being walked to its end.
  for (; k < v.size() && out.size() < max; ++k) {
    char16_t c = v[k];
    if (c == u'\\' && k + 1 < v.size()) {
      const char16_t n = v[k + 1];
      // "a\;b" gives "a;b", and "\n" gives a blank because the fields hold one line. Before any
      // other character the backslash stays.
      if (n == u';' || n == u',' || n == u'\\' || n == u':') {
        c = n;
        ++k;
      } else if (n == u'n' || n == u'N') {
        c = u' ';
        ++k;
      }
    }
    if (c < 0x20 || c == 0x7F) c = u' ';
    if (out.empty() && Blank(c)) continue;
    out += c;
  }
  steps.N += k + 1;
  return Trim(out);
}

// The value's first components at the ";" no "\" escapes, the last
// holding the rest.
std::vector<std::u16string_view> Components(std::u16string_view v, size_t most) {
  std::vector<std::u16string_view> out;
  size_t from = 0;
  // With most = 4, "Dupont;Anna;Marie;Dr;X" gives Dupont, Anna, Marie and "Dr;X". There is at
  // least one component, so the first may be used without a check.
  for (size_t k = 0; k < v.size() && out.size() + 1 < most; ++k) {
    if (v[k] == u'\\') {
      // Skips the escaped character, so the ";" in "\;" does not split.
      ++k;
    } else if (v[k] == u';') {
      out.push_back(v.substr(from, k - from));
      from = k + 1;
    }
  }
  out.push_back(v.substr(std::min(from, v.size())));
  return out;
}

// Accepts digits only, with no sign. There is no overflow check; ReadDate passes at most four
// digits.
std::optional<int> Number(std::u16string_view s) {
  if (s.empty()) return std::nullopt;
  int n = 0;
  for (const char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Takes "20160105" and "2016-01-05", with or without a time after "T". Other shapes, and days that
// do not exist such as 29 February 2015, give a default date.
TPeopleCardDate ReadDate(std::u16string_view v) {
  std::u16string t = Trim(v);
  if (const size_t tee = t.find_first_of(u"Tt"); tee != std::u16string::npos) t = t.substr(0, tee);
  std::u16string digits;
  if (t.size() == 10 && t[4] == u'-' && t[7] == u'-') {
    digits = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  } else if (t.size() == 8) {
    digits = t;
  }
  const auto y = Number(std::u16string_view(digits).substr(0, std::min<size_t>(4, digits.size())));
  // The length must be checked before the month and day are cut out below, because substr throws
  // when it starts beyond the end.
  if (digits.size() != 8 || !y) return {};
  const auto m = Number(std::u16string_view(digits).substr(4, 2)), d = Number(std::u16string_view(digits).substr(6, 2));
  // The month's range is tested before DaysInAMonth is asked, so the function never sees a month
  // such as 13.
  if (!m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > platform::DaysInAMonth(*y, *m)) return {};
  return {.Year = *y, .Month = *m, .Day = *d};
}

// A number with several types gets one, in the order CELL, HOME, WORK: the types WORK and CELL
// together give CELL.
std::u16string PhoneType(const std::vector<std::u16string>& types) {
  bool work = false, home = false, cell = false;
  for (const std::u16string& t : types) {
    work = work || t == u"WORK";
    home = home || t == u"HOME";
    cell = cell || t == u"CELL";
  }
  return cell ? u"CELL" : home ? u"HOME" : work ? u"WORK" : u"OTHER";
}

// The next line that is not blank; false at the end of the text.
bool NextFilled(TLineCursor& cursor, std::u16string_view& line, TSteps& steps) {
  while (cursor.Next(line, steps))
    if (!Trim(line).empty()) return true;
  return false;
}

// One card from the cursor's "BEGIN:VCARD" line (already read) to its
// "END:VCARD"; the cursor stays after it.
TPeopleCardRefusal ReadOneCard(TLineCursor& cursor, TSteps& steps, TPeopleCardFields& f) {
  // Each turn of the loop gathers one property with all its lines and then stores it. When a
  // property is repeated the last one wins, except for telephones: the first stays in Phone1, and
  // later ones go to Phone2, replacing each other.
  bool ended = false, versionOk = false, versionSeen = false;
  int phones = 0;
  std::u16string_view physical;
  while (cursor.Next(physical, steps)) {
    // Folds (a line beginning with a blank or tab continues the one before)
    // and, for quoted-printable values, soft breaks (a value ending in "="
    // continues on the next line) make one property of several lines.
    const size_t colon = ValueColon(physical);
    steps.N += std::min(colon, physical.size());
    const bool hasValue = colon != std::u16string_view::npos;
    TProperty prop = hasValue ? ParseHead(physical.substr(0, colon)) : TProperty{};
    TProperty* p = &prop;
    const bool wanted = hasValue && Wanted(p->Name);
    // Appends until the value holds kValueCap characters and drops the rest; for an unwanted
    // property it copies nothing.
    auto take = [&](std::u16string_view piece) {
      if (wanted && p->Value.size() < kValueCap) p->Value.append(piece.substr(0, kValueCap - p->Value.size()));
    };
    // Folded lines are consumed for unwanted properties as well; otherwise the inside of a photo
    // would be taken for properties.
    take(hasValue ? physical.substr(colon + 1) : std::u16string_view());
    while (cursor.NextIsFold() && cursor.Next(physical, steps)) take(physical.substr(1));
    if (p->Printable()) {
      // An open "=" before the card's end joins nothing: the end stays.
      while (!physical.empty() && physical.back() == u'=') {
        // Remembers the place before reading on, so an END line can be handed back and the outer
        // loop can close the card with it.
        const size_t at = cursor.At;
        if (!cursor.Next(physical, steps)) break;
        if (SameNoCase(Trim(physical), u"END:VCARD")) {
          cursor.At = at;
          break;
        }
        // Removes the soft break before joining: "ab=" followed by "cd" gives "abcd". The last
        // character is tested because a value cut at the cap may no longer end in the sign.
        if (wanted && !p->Value.empty() && p->Value.back() == u'=') p->Value.pop_back();
        take(Trim(physical));
      }
    }
    // Skipped only now, after the continuation lines have been consumed.
    if (!wanted) continue;
    if (p->Name == u"END") {
      // An END of something else is passed over and does not close the card.
      if (SameNoCase(Trim(p->Value), u"VCARD")) {
        ended = true;
        break;
      }
      continue;
    }
    const std::u16string value = p->Printable() ? FromPrintable(p->Value, p->Charset, steps) : p->Value;
    if (p->Name == u"VERSION") {
      const std::u16string v = Trim(value);
      versionSeen = true;
      versionOk = v == u"2.1" || v == u"3.0" || v == u"4.0";
    } else if (p->Name == u"N") {
      // The order is last name, first name, further names, and then the rest, which is not used.
      // "Anna" and "Marie" join to "Anna Marie", and the result is cut to the field's length
      // again.
      const std::vector<std::u16string_view> c = Components(value, 4);
      f.Last = Clean(c[0], kPeopleCardName, steps);
      std::u16string first = c.size() > 1 ? Clean(c[1], kPeopleCardName, steps) : std::u16string();
      const std::u16string more = c.size() > 2 ? Clean(c[2], kPeopleCardName, steps) : std::u16string();
      if (!more.empty()) first = Trim(first + u" " + more);
      f.First = Clean(first, kPeopleCardName, steps);
    } else if (p->Name == u"BDAY") {
      // Born is set even when the date cannot be read, and then holds the default date, unlike a
      // card with no BDAY.
      f.Born = ReadDate(value);
    } else if (p->Name == u"ROLE") {
      f.Category = Clean(value, kPeopleCardName, steps);
    } else if (p->Name == u"EMAIL") {
      f.Email = Clean(value, kPeopleCardLong, steps);
    } else if (p->Name == u"URL") {
      f.Website = Clean(value, kPeopleCardLong, steps);
    } else if (p->Name == u"ORG") {
      std::u16string org;
      // Units beyond the seventh stay together in the eighth part. Empty ones are left out, so
      // "Acme;;Sales" gives "Acme Sales".
      for (const std::u16string_view c : Components(value, 8)) {
        const std::u16string part = Clean(c, kPeopleCardName, steps);
        if (!part.empty()) org += (org.empty() ? u"" : u" ") + part;
      }
      f.Organisation = Clean(org, kPeopleCardName, steps);
    } else if (p->Name == u"TITLE") {
      f.Title = Clean(value, kPeopleCardName, steps);
    } else if (p->Name == u"TEL") {
      std::u16string number = Trim(value);
      // Version 4.0 may write the number as a URI; only the digits after "tel:" belong in the
      // field.
      if (StartsNoCase(number, u"tel:")) number = number.substr(4);
      TPeopleCardPhone phone{.Number = Clean(number, kPeopleCardPhone, steps), .Type = PhoneType(p->Types)};
      (phones++ == 0 ? f.Phone1 : f.Phone2) = std::move(phone);
    } else if (p->Name == u"ADR") {
      const std::vector<std::u16string_view> c = Components(value, 7);
      // A card may give fewer than seven parts, and the missing ones become empty texts.
      auto at = [&](size_t n, size_t max) { return n < c.size() ? Clean(c[n], max, steps) : std::u16string(); };
      f.Address = TPeopleCardAddress{.Address1 = at(2, kPeopleCardName),
                                     .Address2 = at(1, kPeopleCardName),
                                     .City = at(3, kPeopleCardName),
                                     .Region = at(4, kPeopleCardName),
                                     .Zip = at(5, kPeopleCardZip),
                                     .Country = at(6, kPeopleCardName)};
    }
  }
  // A missing end is reported before the version, so a cut file counts as no card whatever version
  // it names.
  if (!ended) return TPeopleCardRefusal::NotACard;
  if (!versionSeen || !versionOk) return TPeopleCardRefusal::NotVersion;
  return TPeopleCardRefusal::None;
}

}  // namespace

// Reads the first card and ignores what follows it. The steps are added to the caller's counter,
// which is not reset, so several calls can be summed.
TPeopleCardRead PeopleReadCard(std::string_view bytes, uint64_t* work) {
  TSteps steps;
  TPeopleCardRead out;
  // The way out for every result, so the steps are counted and the fields emptied on each refusal.
  auto done = [&](TPeopleCardRefusal refusal) {
    if (work) *work += steps.N;
    out.Refusal = refusal;
    if (refusal != TPeopleCardRefusal::None) out.Fields = {};
    return out;
  };
  // Tested before decoding, so an oversized file costs no conversion.
  if (bytes.size() > kPeopleCardFileMax) return done(TPeopleCardRefusal::NotACard);
  const std::u16string text = Decode(bytes, steps);
  TLineCursor cursor{.Text = text};
  // The first line that is not blank opens the card.
  std::u16string_view first;
  // An empty or blank file is answered as a wrong version, while a file that begins with other
  // text is answered as no card.
  if (!NextFilled(cursor, first, steps)) return done(TPeopleCardRefusal::NotVersion);
  if (!SameNoCase(Trim(first), u"BEGIN:VCARD")) return done(TPeopleCardRefusal::NotACard);
  return done(ReadOneCard(cursor, steps, out.Fields));
}

// Accepts all the cards or none: one bad card, or text between cards, clears those already read.
TPeopleCardsRead PeopleReadCards(std::string_view bytes, uint64_t* work) {
  TSteps steps;
  TPeopleCardsRead out;
  auto done = [&](TPeopleCardRefusal refusal) {
    if (work) *work += steps.N;
    out.Refusal = refusal;
    if (refusal != TPeopleCardRefusal::None) out.Cards.clear();
    return out;
  };
  if (bytes.size() > kPeopleCardFileMax) return done(TPeopleCardRefusal::NotACard);
  const std::u16string text = Decode(bytes, steps);
  TLineCursor cursor{.Text = text};
  std::u16string_view first;
  while (NextFilled(cursor, first, steps)) {
    // Only blank lines may stand between two cards.
    if (!SameNoCase(Trim(first), u"BEGIN:VCARD")) return done(TPeopleCardRefusal::NotACard);
    // Made anew for each card, so a property missing in one is not filled from the card before.
    TPeopleCardFields fields;
    if (const TPeopleCardRefusal refusal = ReadOneCard(cursor, steps, fields); refusal != TPeopleCardRefusal::None)
      return done(refusal);
    out.Cards.push_back(std::move(fields));
  }
  // Reached when the text is used up; no card at all gets the same answer as an empty file in
  // PeopleReadCard.
  return done(out.Cards.empty() ? TPeopleCardRefusal::NotVersion : TPeopleCardRefusal::None);
}

// The "-" for no state stands first; the US and Canadian codes follow in alphabetical order. The
// list is built on first use and shared by reference.
const std::vector<std::u16string>& PersonStateCodes() {
  static const std::vector<std::u16string> codes{
      u"-",  u"AB", u"AK", u"AL", u"AR", u"AS", u"AZ", u"BC", u"CA", u"CO", u"CT", u"DC", u"DE", u"FL", u"FM",
      u"GA", u"GU", u"HI", u"IA", u"ID", u"IL", u"IN", u"KS", u"KY", u"LA", u"MA", u"MB", u"MD", u"ME", u"MH",
      u"MI", u"MN", u"MO", u"MP", u"MS", u"MT", u"NB", u"NC", u"ND", u"NE", u"NH", u"NJ", u"NL", u"NM", u"NS",
      u"NT", u"NU", u"NV", u"NY", u"OH", u"OK", u"ON", u"OR", u"PA", u"PE", u"PR", u"PW", u"QC", u"RI", u"SC",
      u"SD", u"SK", u"TN", u"TX", u"UT", u"VA", u"VI", u"VT", u"WA", u"WI", u"WV", u"WY", u"YT"};
  return codes;
}

}  // namespace dovra
