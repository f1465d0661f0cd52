// The date editor's corrections: days and years that are no numbers or
// out of range, and days their month lacks, by the Gregorian leap-year
// rule.
#include "app/system/DateEditor.h"

#include <gtest/gtest.h>

#include "data/tests/MasterTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// January is used throughout because its 31 days leave just the editor's own range to act on the
// day. Text that is no number falls back to day 1 or year 1900, while a number out of range goes
// to a limit: "2150" gives 2099 and year "0" gives 1. A negative day gives 31, not 1, and
// 99999999999, too large for a 32-bit integer, counts as no number and gives 1900.
TEST(DateEditor, DaysAndYearsAreHeldToTheEditorsRange) {
  const struct {
    const char16_t* Day;
    int32_t Month;
    const char16_t *Year, *WantDay, *WantYear;
  } cases[] = {
      {u"0", 1, u"2016", u"1", u"2016"},
      {u"45", 1, u"2016", u"31", u"2016"},
      {u"-5", 1, u"2016", u"31", u"2016"},
      {u"abc", 1, u"2016", u"1", u"2016"},
      {u"", 1, u"2016", u"1", u"2016"},
      {u" 7 ", 1, u"2016", u"7", u"2016"},
      {u"5", 1, u"0", u"5", u"1"},
      {u"5", 1, u"2150", u"5", u"2099"},
      {u"5", 1, u"abc", u"5", u"1900"},
      {u"5", 1, u"", u"5", u"1900"},
      {u"5", 1, u"-20", u"5", u"1"},
      {u"5", 1, u"1900", u"5", u"1900"},
      {u"5", 1, u"2099", u"5", u"2099"},
      {u"5", 1, u"2100", u"5", u"2099"},
      {u"5", 1, u"99999999999", u"5", u"1900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(std::u16string(c.Day) + u"/" + c.Year));
    const TPlanEditorDate got = PlanCorrectDate(c.Day, c.Month, c.Year);
    EXPECT_EQ(got.Day, c.WantDay);
    EXPECT_EQ(got.Year, c.WantYear);
  }
}

// Year and month are brought into range too: 29.2.2100 becomes 28.2.2099, month 13 becomes 12 and
// month 0 becomes 1. 1900 has no 29 February because a century year must divide by 400, as 2000
// does.
TEST(DateEditor, ADayTheMonthLacksBecomesItsLast) {
  const struct {
    const char16_t* Day;
    int32_t Month;
    const char16_t* Year;
    int Y, M, D;
  } cases[] = {
      {u"31", 4, u"2016", 2016, 4, 30}, {u"31", 6, u"2023", 2023, 6, 30},   {u"31", 12, u"2023", 2023, 12, 31},
      {u"30", 2, u"2024", 2024, 2, 29}, {u"29", 2, u"2016", 2016, 2, 29},   {u"29", 2, u"2023", 2023, 2, 28},
      {u"29", 2, u"1900", 1900, 2, 28}, {u"29", 2, u"2000", 2000, 2, 29},   {u"29", 2, u"2100", 2099, 2, 28},
      {u"31", 2, u"2096", 2096, 2, 29}, {u"31", 13, u"2016", 2016, 12, 31}, {u"31", 0, u"2016", 2016, 1, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(std::u16string(c.Day) + u"." + platform::IntToStr(c.Month) + u"." + c.Year));
    const TPlanEditorDate got = PlanCorrectDate(c.Day, c.Month, c.Year);
    // Date and day text are checked separately, since both must name the same corrected day.
    EXPECT_EQ(got.Date, EncodeDate(c.Y, c.M, c.D));
    EXPECT_EQ(got.Day, platform::IntToStr(c.D));
  }
}

}  // namespace
}  // namespace dovra::testing
