// What the appointment forms share: the date editor's corrections, the
// alarm table both ways and a series' count line.
#include <gtest/gtest.h>

#include "app/modules/calendar/PlanFormParts.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;

TEST(FormParts, TheDateEditorCorrectsItsDayAndYear) {
  struct {
    const char16_t *Day, *Year;
    int32_t Month;
    const char16_t *WantDay, *WantYear;
  } const cases[] = {
      {u"0", u"2016", 1, u"1", u"2016"},   {u"45", u"2016", 1, u"31", u"2016"}, {u"-5", u"2016", 1, u"31", u"2016"},
      {u"abc", u"2016", 1, u"1", u"2016"}, {u"5", u"0", 1, u"5", u"1"},         {u"5", u"2150", 1, u"5", u"2099"},
      {u"5", u"abc", 1, u"5", u"1900"},    {u"31", u"2016", 4, u"30", u"2016"}, {u"30", u"2024", 2, u"29", u"2024"},
      {u"29", u"2023", 2, u"28", u"2023"}, {u"29", u"1900", 2, u"28", u"1900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Day, c.Day + std::char_traits<char16_t>::length(c.Day)).c_str());
    const TPlanEditorDate got = PlanCorrectDate(c.Day, c.Month, c.Year);
    EXPECT_EQ(got.Day, c.WantDay);
    EXPECT_EQ(got.Year, c.WantYear);
  }
  EXPECT_EQ(PlanCorrectDate(u"31", 4, u"2016").Date, EncodeDate(2016, 4, 30));
}

TEST(FormParts, EveryAlarmMapsBackToItsChoice) {
  const platform::TDateTime start = EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0);
  EXPECT_NEAR(PlanAlertOf(start, 7), EncodeDate(2024, 3, 10) + EncodeTime(9, 0, 0, 0), 1e-9);
  for (int32_t k = 0; k < kPlanAlarmChoices; ++k) EXPECT_EQ(PlanAlarmChoiceOf(start, PlanAlertOf(start, k)), k) << k;
  EXPECT_EQ(PlanAlarmChoiceOf(start, start - 3.0 / 24), 3);  // 3 hours before
  EXPECT_EQ(PlanAlarmChoiceOf(start, start - 4), 7);         // 4 days before
  EXPECT_EQ(PlanAlarmChoiceOf(start, start + 1.0 / 24), 8);  // after the start
  EXPECT_NEAR(PlanAlertOf(start, -1), start - 900.0 / 86400, 1e-9);
}

TEST(FormParts, ACountLineHasOneThousandsSeparator) {
  EXPECT_EQ(PlanCountLine(1234, u',', u"one entry", u"entries"), u"1,234 entries");
  EXPECT_EQ(PlanCountLine(1234, u'.', u"ein Eintrag", u"Einträge"), u"1.234 Einträge");
  EXPECT_EQ(PlanCountLine(999, u',', u"one entry", u"entries"), u"999 entries");
  EXPECT_EQ(PlanCountLine(1, u',', u"one entry", u"entries"), u"one entry");
  EXPECT_EQ(PlanCountLine(0, u',', u"one entry", u"entries"), u"one entry");
}

}  // namespace
}  // namespace dovra
