/*
 * Turns HTML character references in a text into plain characters. SpecialHTML works in a fixed
 * order: letters followed by a combining mark are composed, line breaks and tabs flattened,
 * "&amp;" resolved, and last the numeric references decoded. FindNoCase and ReplaceNoCase do the
 * search that ignores case.
 */
#include "app/modules/books/SpecialHtml.h"

#include <array>

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// Folds only A to Z; accented letters have to match exactly.
char16_t Folded(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The twelve letters a mark combines with, and what each becomes: the bare
// letter where no precomposed one exists.
constexpr char16_t kLetters[] = u"aeiouyAEIOUY";
struct TMark {
  const char16_t* Reference;
  const char16_t* Letters;  // twelve, in kLetters' order
};
constexpr TMark kMarks[] = {
    {u"&#768;", u"\u00e0\u00e8\u00ec\u00f2\u00f9y\u00c0\u00c8\u00cc\u00d2\u00d9Y"},
    {u"&#769;", u"\u00e1\u00e9\u00ed\u00f3\u00fay\u00c1\u00c9\u00cd\u00d3\u00daY"},
    {u"&#770;", u"\u00e2\u00ea\u00ee\u00f4\u00fby\u00c2\u00ca\u00ce\u00d4\u00dbY"},
    {u"&#771;", u"\u00e3ei\u00f5uy\u00c3EI\u00d5UY"},
    {u"&#776;", u"\u00e4\u00eb\u00ef\u00f6\u00fc\u00ff\u00c4\u00cb\u00cf\u00d6\u00dcY"},
    {u"&#778;", u"\u00e5eiouy\u00c5EIOUY"},
};

}  // namespace

size_t FindNoCase(std::u16string_view text, std::u16string_view what, size_t from) {
  // The size check also covers an empty text; a start past the end finds nothing.
  if (what.empty() || what.size() > text.size()) return std::u16string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && Folded(text[i + k]) == Folded(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::u16string_view::npos;
}

std::u16string ReplaceNoCase(const std::u16string& text, std::u16string_view what, std::u16string_view with) {
  size_t at = FindNoCase(text, what);
  if (at == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  while (at != std::u16string::npos) {
    out.append(text, from, at - from);
    out.append(with);
    // The search goes on behind the match in the source, so inserted text isn't searched again:
    // "&amp;amp;" becomes "&amp;".
    from = at + what.size();
    at = FindNoCase(text, what, from);
  }
  out.append(text, from, std::u16string::npos);
  return out;
}

std::u16string SpecialHTML(const std::u16string& vps_textin) {
  std::u16string s = vps_textin;
  for (const TMark& mark : kMarks) {
    const std::u16string_view ref = mark.Reference;
    if (s.find(ref) == std::u16string::npos) continue;
    for (size_t i = 0; i < 12; ++i) {
      std::u16string pattern(1, kLetters[i]);
      pattern += ref;
      s = platform::ReplaceAll(s, pattern, std::u16string(1, mark.Letters[i]));
    }
  }
  std::u16string flat;
  flat.reserve(s.size());
  for (char16_t c : s) {
    // Line breaks vanish without a blank in their place, while a tab becomes one.
    if (c == u'\r' || c == u'\n') continue;
    flat.push_back(c == u'\t' ? u' ' : c);
  }
  s = ReplaceNoCase(flat, u"&amp;", u"&");
  // Each number's row runs over the whole text in ascending order, so a
  // reference an earlier row makes is decoded only by a later row.
  const auto decode = [&s](int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n) {
      if (s.find(u"&#") == std::u16string::npos) return;
      s = platform::ReplaceAll(s, u"&#" + platform::IntToStr(n) + u";", std::u16string(1, static_cast<char16_t>(n)));
    }
  };
  // The control characters 127 to 159 are left out, so their references stay as text.
  decode(32, 126);
  decode(160, 255);
  return s;
}

}  // namespace dovra
