// Counts with their one thousands separator, and count lines.
#include "app/system/CountText.h"

#include <gtest/gtest.h>

#include "data/tests/MasterTesting.h"

namespace dovra::testing {
namespace {

// The separator is set once, so 1234567 reads "1234,567" and the largest int64_t keeps all its
// leading digits together. The minus sign does not count as a digit: -999 stays whole while -1234
// becomes "-1,234".
TEST(CountText, OneSeparatorBeforeTheLastThreeDigits) {
  const struct {
    int64_t N;
    char16_t Separator;
    const char16_t* Text;
  } cases[] = {
      {0, u',', u"0"},        {999, u',', u"999"},          {1000, u',', u"1,000"},
      {1234, u'.', u"1.234"}, {1234567, u',', u"1234,567"}, {9223372036854775807, u' ', u"9223372036854775 807"},
      {-999, u',', u"-999"},  {-1234, u',', u"-1,234"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountCaption(c.N, c.Separator), c.Text) << c.N;
}

// A count below 2, zero and negatives included, gives the singular text as it stands; from 2 on,
// the formatted count goes before the plural word.
TEST(CountText, ACountLineNamesOneOrMore) {
  const struct {
    int64_t N;
    const char16_t* Line;
  } cases[] = {
      {-3, u"one entry"}, {0, u"one entry"}, {1, u"one entry"}, {2, u"2 entries"}, {1234567, u"1234,567 entries"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlanCountLine(c.N, u',', u"one entry", u"entries"), c.Line) << c.N;
}

}  // namespace
}  // namespace dovra::testing
