// The formatter's copy, which the date nodes' copies go through; the format
// language itself is in scripts/date_formats.test.
#include <gtest/gtest.h>

#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEDateFormat.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

class TOtherFormater : public TDateFormater {
 public:
  using TDateFormater::TDateFormater;
  std::u16string ClassName() const override { return u"TOtherFormater"; }
};

TEST(DateFormater, AssignCopiesTheTokensAndRefusesOtherSources) {
  const TDVEFormatSettingsScope english{platform::TFormatSettings{}};
  const platform::TDateTime day = platform::EncodeDate(2016, 4, 3);
  TDateFormater target(u"YYYY");
  const TDateFormater source(u"DD.MM 'x'");
  target.Assign(&source);
  EXPECT_EQ(target.TOString(day), u"03.04 x");
  EXPECT_EQ(target.DebugGetTokenList(), source.DebugGetTokenList());

  EXPECT_DVE_ERROR(target.Assign(nullptr), 12200, "Nil pointer occured - Native error: 12200");
  const TOtherFormater other(u"YY");
  EXPECT_DVE_ERROR(target.Assign(&other), 12201,
                   "Error in Assign method - invalid source class. Self.ClassName = TDateFormater, "
                   "Source.ClassName = TOtherFormater - Native error: 12201");
  EXPECT_EQ(target.TOString(day), u"03.04 x");
}

// The numbers of year, month, day, hour, minute, second and millisecond as
// the platform's date formatting writes them, over the calendar's and the
// clock's edges; a value outside the calendar raises the same error.
TEST(DateFormater, NumbersOfTheDateAreThoseOfTheDateFormatting) {
  const TDVEFormatSettingsScope english{platform::TFormatSettings{}};
  const platform::TFormatSettings settings;
  const struct {
    std::u16string_view format, spec;
  } formats[] = {
      {u"YYYYMMDD MMDD YEAR-MM-DD D.M YY 'D' Mon", u"yyyymmdd mmdd yyyy-mm-dd d.m yy 'D' mmm"},
      // The search's date window compares dates written so.
      {u"YYYYMMDDHH24NNSS", u"yyyymmddhhnnss"},
      {u"HH24-NN-SS ZZZ H24 N S Z", u"hh-nn-ss zzz h n s z"},
      {u"SS.ZZZ DD", u"ss.zzz dd"},
  };
  const platform::TDateTime march5 = platform::EncodeDate(2016, 3, 5);
  for (const auto& f : formats) {
    const TDateFormater formater(f.format);
    for (const platform::TDateTime at :
         {march5 + 0.75, platform::EncodeDate(2016, 2, 29), platform::EncodeDate(1, 1, 1),
          platform::EncodeDate(9999, 12, 31) + 0.999, platform::EncodeDate(5, 10, 9), 0.0, -0.5, -693594.0, -800000.25,
          2958465.5, 1e12,
          // 09:05:03.007, a millisecond before midnight, half a millisecond
          // before it, noon before 1899.
          march5 + (9 * 3600000 + 5 * 60000 + 3 * 1000 + 7) / 86400000.0, march5 + 86399999 / 86400000.0,
          march5 + 86399999.5 / 86400000.0, -1.5, -36522.25}) {
      std::u16string expected;
      try {
        expected = platform::FormatDateTime(f.spec, at, settings);
      } catch (const platform::EConvertError& e) {
        expected = u"error: " + e.Message();
      }
      std::u16string got;
      try {
        got = formater.TOString(at);
      } catch (const platform::EConvertError& e) {
        got = u"error: " + e.Message();
      }
      EXPECT_EQ(got, expected) << platform::Utf16ToUtf8(std::u16string(f.format)) << " " << at;
    }
  }
}

}  // namespace
}  // namespace dve
