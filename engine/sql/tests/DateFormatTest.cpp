// The formatter's copy, which the date nodes' copies go through; the format
// language itself is in scripts/date_formats.test.
#include <gtest/gtest.h>

#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEDateFormat.h"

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

}  // namespace
}  // namespace dve
