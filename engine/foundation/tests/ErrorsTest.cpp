#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Checked.h"
#include "support/ExpectDVEError.h"

namespace dve {
namespace {

// The test build checks the engine's invariants: a failed one stops the
// program at once with its condition and place.
TEST(EngineAsserts, AFailedInvariantStopsTheTestBuild) {
#if defined(DOVRA_ASSERTS) && DOVRA_ASSERTS
  EXPECT_DEATH(DVE_ASSERT(1 + 1 == 3), "ErrorsTest.cpp:[0-9]+: engine invariant violated: 1 \\+ 1 == 3");
#else
  GTEST_SKIP() << "invariant checks are off in this build";
#endif
}

TEST(EngineErrors, SuffixPadsCodeToFiveDigits) {
  struct Case {
    int32_t code;
    const char* message;
  } cases[] = {
      {7, "x - Native error: 00007"},       {12, "x - Native error: 00012"},  {30289, "x - Native error: 30289"},
      {123456, "x - Native error: 123456"}, {-7, "x - Native error: -00007"},
  };
  for (const Case& c : cases) {
    EDVEException e(c.code, u"x");
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.NativeError, c.code);
  }
}

TEST(EngineErrors, FormattedMessage) {
  EDVEException e(30009, u"Sequence '%s' overflow", {u"S1"});
  EXPECT_STREQ(e.what(), "Sequence 'S1' overflow - Native error: 30009");
  EXPECT_EQ(e.Message(), u"Sequence 'S1' overflow - Native error: 30009");
}

TEST(EngineErrors, BadArgumentsFallBackToUnformattedText) {
  EDVEException missing(11612, u"Invalid index %s, count = %s", {u"5"});
  EXPECT_STREQ(missing.what(), "Invalid index %s, count = %s Arguments are invalid! - Native error: 11612");
  EXPECT_EQ(missing.NativeError, 11612);
  EDVEException wrongType(1, u"%d", {u"text"});
  EXPECT_STREQ(wrongType.what(), "%d Arguments are invalid! - Native error: 00001");
}

TEST(EngineErrors, EmptyMessageStartsWithSuffix) {
  EDVEException e(3, u"");
  EXPECT_STREQ(e.what(), " - Native error: 00003");
}

TEST(EngineErrors, GuardWrapsForeignExceptionsOnly) {
  auto division = [](int a, int b) {
    return DVEGuarded(30128, u"Division error: %s", [&] { return platform::CheckedDiv(a, b); });
  };
  EXPECT_EQ(division(7, 2), 3);
  EXPECT_DVE_ERROR(division(7, 0), 30128, "Division error: Division by zero - Native error: 30128");
  // An engine error inside passes through with its own code.
  EXPECT_DVE_ERROR(DVEGuarded(30128, u"Division error: %s", [] { throw EDVEException(10, u"inner"); }), 10,
                   "inner - Native error: 00010");
  // A standard exception is of the family too.
  EXPECT_DVE_ERROR(DVEGuarded(5, u"E: %s", [] { throw std::runtime_error("boom"); }), 5,
                   "E: boom - Native error: 00005");
  // Something that is not an exception object passes through unchanged.
  EXPECT_THROW(DVEGuarded(5, u"E: %s", [] { throw 42; }), int);
}

TEST(EngineErrors, WrapAllReplacesEngineErrorsToo) {
  EXPECT_DVE_ERROR(DVEGuardedWrapAll(30015, u"GetMem error: %s", [] { throw EDVEException(30340, u"inner"); }), 30015,
                   "GetMem error: inner - Native error: 30340 - Native error: 30015");
}

}  // namespace
}  // namespace dve
