/*
 * Checks typed ISBNs, turns three look-up replies into one set of form values, and builds the
 * preview address. The check digit decides whether a look-up is offered; each reader then turns
 * one service's reply into a TIsbnResult, leaving empty what it did not find. FillFromResults
 * merges the three in service order and passes on the reference by which PreviewAddress chooses
 * between its two address forms. The readers search plain text instead of parsing XML, so the
 * order of their steps matters. Apart from the language rows, built once, nothing is kept between
 * calls.
 */
#include "app/modules/books/BookIsbn.h"

#include "app/modules/books/SpecialHtml.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

using platform::Trim;

// A character that is no digit counts 0 instead of failing, so the sums in CheckISBN need no error
// path.
int32_t DigitValue(char16_t c) {
  return c >= u'0' && c <= u'9' ? c - u'0' : 0;
}

// Positions count from 1, like the ISBN weights. One outside the text reads as "0", so a text
// shorter than the length claimed is not read past its end.
char16_t CharAt(const std::u16string& s, int32_t position) {
  return position >= 1 && static_cast<size_t>(position) <= s.size() ? s[static_cast<size_t>(position - 1)] : u'0';
}

bool IsX(char16_t c) {
  return c == u'x' || c == u'X';
}

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// The content of the first element opened by open, up to the first close
// after it; the text then starts after that close, trimmed. False when
// either tag is missing (the text stays).
bool TakeElement(std::u16string& text, std::u16string_view open, std::u16string_view close, std::u16string& content) {
  const size_t p = text.find(open);
  if (p == std::u16string::npos) return false;
  // The search starts behind the opening tag, so a stray closing tag earlier in the text is not
  // paired with it.
  const size_t q = text.find(close, p + open.size());
  if (q == std::u16string::npos) return false;
  content = text.substr(p + open.size(), q - p - open.size());
  // Everything in front of the element is dropped along with it. Callers therefore have to take
  // elements in the order in which the reply holds them.
  text = Trim(std::u16string_view(text).substr(q + close.size()));
  return true;
}

void Append(std::u16string& to, const std::u16string& value, std::u16string_view separator) {
  if (!to.empty()) to += separator;
  to += value;
}

// The text after the first element opened by open, cut after its "/>".
void SkipEmptyElement(std::u16string& text, std::u16string_view open) {
  const size_t p = text.find(open);
  if (p == std::u16string::npos) return;
  const size_t q = text.find(u"/>", p);
  if (q == std::u16string::npos) return;
  text = Trim(std::u16string_view(text).substr(q + 2));
}

std::vector<std::u16string> Lines(const std::u16string& reply) {
  std::vector<std::u16string> lines;
  size_t from = 0;
  for (size_t i = 0; i <= reply.size(); ++i) {
    // The extra pass at i == size closes a last line that has no line break. The empty run between
    // CR and LF is skipped, so "a", CR, LF, "b" gives just "a" and "b".
    if (i == reply.size() || reply[i] == u'\r' || reply[i] == u'\n') {
      if (i > from) lines.push_back(reply.substr(from, i - from));
      from = i + 1;
    }
  }
  return lines;
}

std::u16string Encoded(const std::u16string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  // Encoding works on UTF-8 bytes, so one character can give several groups: U+00FC becomes
  // "%C3%BC". Only the unreserved characters of RFC 3986 pass unchanged.
  for (unsigned char b : platform::Utf16ToUtf8(text)) {
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~';
    if (plain) {
      out.push_back(static_cast<char16_t>(b));
    } else {
      out.push_back(u'%');
      out.push_back(static_cast<char16_t>(kHex[b >> 4]));
      out.push_back(static_cast<char16_t>(kHex[b & 15]));
    }
  }
  return out;
}

}  // namespace

bool CheckISBN(int32_t vpi_length, const std::u16string& vps_text) {
  if (vpi_length == 10) {
    const char16_t last = CharAt(vps_text, 10);
    // X stands for 10, the one remainder of a division by 11 that a single digit cannot show.
    const int32_t check = IsX(last) ? 10 : DigitValue(last);
    int32_t sum = 0;
    for (int32_t i = 1; i <= 9; ++i) {
      const char16_t c = CharAt(vps_text, i);
      sum += i * (IsX(c) ? 10 : DigitValue(c));
    }
    // "0306406152" gives a weighted sum of 145, and 145 % 11 is 2, its last digit.
    return sum % 11 == check;
  }
  if (vpi_length == 13) {
    int32_t sum = 0;
    for (int32_t i = 1; i <= 12; ++i) sum += DigitValue(CharAt(vps_text, i)) * (i % 2 == 1 ? 1 : 3);
    // "9780306406157" gives the sum 93, so the check digit is 10 - 3 = 7. A sum ending in 0 gives
    // 10 here, which the next line turns into 0.
    int32_t check = 10 - sum % 10;
    if (check == 10) check = 0;
    return check == DigitValue(CharAt(vps_text, 13));
  }
  return false;
}

TIsbnField IsbnFieldState(const std::u16string& text, bool serviceAllowed) {
  TIsbnField f{.Text = Trim(text), .Background = kIsbnWhite, .Font = kIsbnBlack};
  if (f.Text.empty() || f.Text == u"-") return f;
  f.Background = kIsbnRed;
  f.Font = kIsbnWhite;
  const int32_t n = static_cast<int32_t>(f.Text.size());
  // The length is that of the trimmed text, and hyphens inside it count towards it. Passing the
  // real length also means that CheckISBN meets no missing position.
  if ((n == 10 || n == 13) && CheckISBN(n, f.Text)) {
    f.Background = kIsbnGreen;
    f.Preview = true;
    f.LookUp = serviceAllowed;
  }
  return f;
}

TIsbnResult ReadGoogleReply(const std::u16string& reply) {
  TIsbnResult r;
  std::u16string text = Trim(SpecialHTML(reply));
  const size_t entry = text.find(u"<entry>");
  // An Atom feed has a title of its own outside the entries. Cutting the text down to the first
  // entry keeps that title from being taken for the book's.
  if (entry != std::u16string::npos && entry > 0) {
    text.erase(0, entry);
    const size_t end = text.find(u"</entry>");
    if (end != std::u16string::npos) text.resize(end + 8);
  }
  const size_t title = text.find(u"<title type=");
  if (title != std::u16string::npos) {
    const size_t end = text.find(u"</title>", title);
    if (end != std::u16string::npos) {
      // The opening tag with its value: <title type='text'>.
      const size_t from = title + 19;
      // The positions are unsigned, so without this test an opening tag shorter than 19 characters
      // could make end - from wrap round. An empty element leaves the title empty.
      if (end > from) r.Title = text.substr(from, end - from);
      text = Trim(std::u16string_view(text).substr(end + 8));
    }
  }
  // Both calls discard the text up to the end of their element; when it is absent the text stays
  // as it is.
  SkipEmptyElement(text, u"<gbs:embeddability value");
  SkipEmptyElement(text, u"<gbs:viewability value");
  std::u16string content;
  // Each hit shortens the text, so the next turn finds the next creator and the first miss ends
  // the loop. Creators, description, formats, identifiers and publishers are taken in this order
  // because a hit loses all that stood before it.
  for (int i = 0; i < 5 && TakeElement(text, u"<dc:creator>", u"</dc:creator>", content); ++i)
    Append(r.Author, content, u", ");
  if (TakeElement(text, u"<dc:description>", u"</dc:description>", content)) r.Info = content;
  for (int i = 0; i < 3 && TakeElement(text, u"<dc:format>", u"</dc:format>", content); ++i) {
    // "312 pages" sets Pages to "312", and a later format of that kind replaces it. Other formats
    // are joined, as in "Book, print".
    if (Lower(content).find(u"pages") != std::u16string::npos)
      r.Pages = Trim(ReplaceNoCase(content, u"pages", u""));
    else
      Append(r.BookForm, content, u", ");
  }
  // An identifier naming ISBN is dropped but still uses up one of the three turns. The others are
  // run together without a separator.
  for (int i = 0; i < 3 && TakeElement(text, u"<dc:identifier>", u"</dc:identifier>", content); ++i)
    if (FindNoCase(content, u"ISBN") == std::u16string::npos) r.Identifier += content;
  for (int i = 0; i < 3 && TakeElement(text, u"<dc:publisher>", u"</dc:publisher>", content); ++i)
    Append(r.Publisher, content, u", ");
  return r;
}

TIsbnResult ReadIsbnDbReply(const std::u16string& reply) {
  TIsbnResult r;
  // Removes both tags and takes the whole rest of the line as the value, so an element is expected
  // alone on its line. The line itself is changed, and the calls that follow see it without those
  // tags.
  const auto take = [](std::u16string& line, std::u16string_view open, std::u16string_view close, std::u16string& to) {
    if (line.find(open) == std::u16string::npos) return;
    line = ReplaceNoCase(ReplaceNoCase(line, open, u""), close, u"");
    to = line;
  };
  for (std::u16string line : Lines(reply)) {
    line = SpecialHTML(line);
    take(line, u"<Title>", u"</Title>", r.Title);
    take(line, u"<AuthorsText>", u"</AuthorsText>", r.Author);
    take(line, u"<Summary>", u"</Summary>", r.Info);
    if (line.find(u"<PublisherText publisher_id") != std::u16string::npos) {
      line = ReplaceNoCase(ReplaceNoCase(line, u"<PublisherText publisher_id", u""), u"</PublisherText>", u"");
      // What is left of the opening tag, the id and its ">", still stands before the name. Without
      // a ">" the publisher becomes empty.
      const size_t gt = line.find(u'>');
      r.Publisher = Trim(gt == std::u16string::npos ? std::u16string_view() : std::u16string_view(line).substr(gt + 1));
    }
  }
  return r;
}

TIsbnResult ReadXIsbnReply(const std::u16string& reply, const std::u16string& isbn,
                           const std::vector<std::u16string>& languageRows) {
  TIsbnResult r;
  for (std::u16string line : Lines(reply)) {
    line = SpecialHTML(Trim(line));
    if (line.compare(0, 5, u"<isbn") != 0) continue;
    line = Trim(ReplaceNoCase(line, u"<isbn", u""));
    line = ReplaceNoCase(line, u"/isbn>", u"");
    // The two replacements above leave the ISBN between ">" and "<" at the end of the line.
    // Removing it here keeps it out of the last attribute's value.
    line = ReplaceNoCase(line, u">" + isbn + u"<", u"");
    // Takes everything from the key to the end of the line, then cuts the line at the key. The
    // calls below must therefore run from the last attribute to the first; reading an earlier one
    // first would swallow those behind it.
    const auto value = [&line](std::u16string_view key, std::u16string& to) {
      const size_t at = line.find(key);
      if (at == std::u16string::npos) return;
      std::u16string v = Trim(std::u16string_view(line).substr(at + key.size(), 1000));
      v = Trim(platform::ReplaceAll(v, u"\"", u""));
      to = v;
      line.resize(at);
    };
    value(u"publisher=", r.Publisher);
    value(u"author=", r.Author);
    value(u"title=", r.Title);
    value(u"ed=", r.Info);
    value(u"lang=", r.Language);
    value(u"year=", r.Year);
    // A city attribute after the publisher is not part of it.
    const size_t city = FindNoCase(r.Publisher, u"city");
    if (city != std::u16string::npos) r.Publisher = Trim(std::u16string_view(r.Publisher).substr(0, city));
    if (!r.Language.empty()) {
      for (const std::u16string& row : languageRows) {
        // With both sides three characters long, a match at 0 means equality: "fre" meets
        // "FRE-French" and becomes "French". The size test keeps substr(4) within the row, and a
        // code without a row stays as it came.
        if (row.size() < 4 || r.Language.size() != 3 || FindNoCase(row.substr(0, 3), r.Language) != 0) continue;
        r.Language = Trim(std::u16string_view(row).substr(4, 100));
        break;
      }
    }
  }
  return r;
}

std::u16string FieldValue(const std::u16string& value, size_t width) {
  std::u16string out;
  for (char16_t c : value)
    if (c >= u' ' && c != 0x7F) out.push_back(c);
  if (out.size() > width) {
    // When the cut falls inside a surrogate pair, the result is one unit shorter than width.
    out.resize(width);
    // A surrogate pair is not cut in two.
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  }
  return out;
}

TIsbnFill FillFromResults(const std::array<TIsbnResult, 3>& results, const std::u16string& isbnText) {
  TIsbnFill fill;
  // The field is passed as a member pointer, so one loop serves all columns. Values are cleaned
  // before the test, and one made only of control characters counts as empty and lets the next
  // service answer.
  const auto first = [&results](std::u16string TIsbnResult::*field, size_t width) -> std::optional<std::u16string> {
    for (const TIsbnResult& r : results) {
      const std::u16string v = FieldValue(r.*field, width);
      if (!v.empty()) return v;
    }
    return std::nullopt;
  };
  fill.Title = first(&TIsbnResult::Title, 100);
  if (fill.Title && !isbnText.empty() && fill.Title->find(isbnText) != std::u16string::npos) fill.Title.reset();
  fill.Author = first(&TIsbnResult::Author, 100);
  fill.Info = first(&TIsbnResult::Info, 250);
  fill.Publisher = first(&TIsbnResult::Publisher, 100);
  // Pages and book form can come only from the first reader, language and year only from the
  // third.
  fill.Pages = first(&TIsbnResult::Pages, 10);
  fill.BookForm = first(&TIsbnResult::BookForm, 100);
  fill.Language = first(&TIsbnResult::Language, 100);
  fill.Year = first(&TIsbnResult::Year, 4);
  // Only the first service supplies a reference. Without one, GoogleRef keeps "NoRef", which
  // PreviewAddress reads as none.
  const std::u16string ref = FieldValue(results[0].Identifier, 100);
  if (!ref.empty()) fill.GoogleRef = ref;
  return fill;
}

std::u16string PreviewAddress(const std::u16string& host, const std::u16string& isbn, const std::u16string& googleRef,
                              const std::u16string& language) {
  // The lower-cased copy serves the scheme test alone; the address is built from the host as
  // given.
  const std::u16string lower = Lower(host);
  size_t schemeEnd = 0;
  if (lower.rfind(u"https://", 0) == 0)
    schemeEnd = 8;
  else if (lower.rfind(u"http://", 0) == 0)
    schemeEnd = 7;
  else
    return {};
  const size_t hostEnd = host.find_first_of(u"/?#", schemeEnd);
  const std::u16string name = host.substr(schemeEnd, hostEnd == std::u16string::npos ? host.npos : hostEnd - schemeEnd);
  if (name.empty() || name.find_first_of(u" @") != std::u16string::npos) return {};
  std::u16string base = host;
  if (base.back() != u'/') base += u'/';
  const std::u16string lang = Encoded(Lower(language));
  if (googleRef.empty() || googleRef == u"NoRef") return base + u"books?q=" + Encoded(isbn) + u"&hl=" + lang;
  return base + u"books?id=" + Encoded(googleRef) + u"&dq=isbn:" + Encoded(isbn) + u"&hl=" + lang;
}

}  // namespace dovra

namespace dovra {

// The rows are built on the first call and live until the program ends, so callers may keep the
// reference.
const std::vector<std::u16string>& LanguageCodeRows() {
  static const std::vector<std::u16string> rows = {
#include "app/modules/books/LanguageCodes.inc"
  };
  return rows;
}

}  // namespace dovra
