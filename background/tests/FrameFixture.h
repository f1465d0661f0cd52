// A frame of the background program on the test clock and its timers, with
// its exchange folder and its own folder in folders of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "background/hvbg_1000.h"
#include "background/tests/Fixture.h"
#include "platform/os/Clock.h"
#include "platform/vcl/Timers.h"

namespace dovra::background::testing {

class FrameFixture : public ::testing::Test {
 protected:
  FrameFixture() { ::setenv("XDG_DATA_HOME", (FHome.Path() + "/data").c_str(), 1); }
  void Make() {
    FFrame = std::make_unique<Tfmbg_1000>(nullptr);
    FFrame->State().vgs_bgdir = FFolder.Path();
    FFrame->State().vgs_bgexedir = FHome.Path() + "/";
    FFrame->monitorPrimaries = [] { return std::vector<bool>{true}; };
  }

  platform::TestClock FClock{1000, At(2016, 3, 5, 9)};
  platform::ScopedClock FUseClock{FClock};
  platform::vcl::ClockTimerService FTimers{FClock};
  platform::vcl::ScopedTimerService FUseTimers{FTimers};
  platform::testing::TempFolder FHome;
  ExchangeFolder FFolder;
  CaughtLog FLog;
  std::unique_ptr<Tfmbg_1000> FFrame;
};

}  // namespace dovra::background::testing
