/*
 * Answers, from a collection's mode or the panel's layout index, which fields, years, tags and
 * labels the item forms use, and turns stored text into caption text and back. It keeps no state
 * and touches no window. Each lookup has a fallback, so an unknown mode still gets an answer.
 */
#include "app/modules/collections/CompFieldSet.h"

#include <algorithm>

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

constexpr int32_t kFirstYear = 1950;
constexpr int32_t kLastYear = 2025;

std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
  // The search resumes behind the inserted text; otherwise doubling "&" would find its own output
  // again and never end.
  for (size_t at = 0; (at = text.find(from, at)) != std::u16string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TCompFieldSet CompFieldSet(std::u16string_view mode) {
  if (mode == u"post") return {.SizeTag = 20, .SizeWidth = 95, .SecondFields = true, .Value1Tag = 20, .InfoWidth = 200};
  return {};
}

std::vector<std::u16string> CompYears(const std::u16string& stored) {
  std::vector<std::u16string> years;
  for (int32_t y = kFirstYear; y <= kLastYear; ++y) years.push_back(platform::IntToStr(y));
  // Both calls compare as text, which orders four-digit years like numbers: "1949" goes to the
  // front, "2030" to the end.
  if (!stored.empty() && std::find(years.begin(), years.end(), stored) == years.end())
    years.insert(std::lower_bound(years.begin(), years.end(), stored), stored);
  return years;
}

std::u16string CompNewYear(int32_t clockYear) {
  // A clock at 2026 is past the last year and gives "1950", not "2025".
  return platform::IntToStr(clockYear >= kFirstYear && clockYear <= kLastYear ? clockYear : kFirstYear);
}

// Must follow the place of yeardesc in CompColumnFields.
std::optional<int32_t> CompYearColumn(int32_t layoutIndex) {
  switch (layoutIndex) {
    case 0:
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 5;
    default:
      return std::nullopt;
  }
}

int32_t CompHelpNumber(std::u16string_view mode) {
  if (mode == u"wine") return 81;
  if (mode == u"post") return 82;
  if (mode == u"free") return 83;
  return 80;
}

int32_t CompTitleTag(std::u16string_view mode, bool changed) {
  const int32_t base = mode == u"wine" ? 20 : mode == u"post" ? 30 : 10;
  return base + (changed ? 1 : 0);
}

std::u16string CompViewLabel(std::u16string_view mode) {
  if (mode == u"wine") return u"lb_view_wine";
  if (mode == u"post") return u"lb_view_post";
  if (mode == u"free") return {};
  return u"lb_view_comp";
}

std::u16string CaptionText(const std::u16string& text) {
  return platform::Trim(Replaced(text, u"&", u"&&"));
}

std::u16string FromCaptionText(const std::u16string& caption) {
  return platform::Trim(Replaced(caption, u"&&", u"&"));
}

}  // namespace dovra
