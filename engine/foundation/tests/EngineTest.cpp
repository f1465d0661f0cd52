#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/DVEEngine.h"

namespace dve {
namespace {

std::vector<std::string> gEvents;

// Registered out of order on purpose: the start order comes from the numbers.
const TDVEUnitRegistration kLate(
    uoMain + 5, "TestLate", [] { gEvents.push_back("start late"); }, [] { gEvents.push_back("stop late"); });
const TDVEUnitRegistration kEarly(
    uoMemory - 5, "TestEarly", [] { gEvents.push_back("start early"); }, [] { gEvents.push_back("stop early"); });

TEST(EngineStart, UnitsStartInOrder) {
  // The test main started the engine.
  ASSERT_TRUE(DVEEngineStarted());
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[0], "start early");
  EXPECT_EQ(gEvents[1], "start late");
  int count = 0;
  const char* const* names = DVEStartedUnitNames(count);
  ASSERT_GE(count, 2);
  EXPECT_STREQ(names[0], "TestEarly");
  EXPECT_STREQ(names[count - 1], "TestLate");
}

TEST(EngineStart, StopRunsInReverseAndIsIdempotent) {
  DVEEngineStop();
  DVEEngineStop();
  ASSERT_EQ(gEvents.size(), 4u);
  EXPECT_EQ(gEvents[2], "stop late");
  EXPECT_EQ(gEvents[3], "stop early");
  EXPECT_FALSE(DVEEngineStarted());
  DVEEngineStart();  // leave it as the test main expects
  EXPECT_TRUE(DVEEngineStarted());
}

}  // namespace
}  // namespace dve
