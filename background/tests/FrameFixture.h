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
  FrameFixture() { ::setenv("XDG_DATA_HOME", (home_.Path() + "/data").c_str(), 1); }
  void Make() {
    frame_ = std::make_unique<Tfmbg_1000>(nullptr);
    frame_->State().vgs_bgdir = folder_.Path();
    frame_->State().vgs_bgexedir = home_.Path() + "/";
    frame_->monitorPrimaries = [] { return std::vector<bool>{true}; };
  }

  platform::TestClock clock_{1000, At(2016, 3, 5, 9)};
  platform::ScopedClock useClock_{clock_};
  platform::vcl::ClockTimerService timers_{clock_};
  platform::vcl::ScopedTimerService useTimers_{timers_};
  platform::testing::TempFolder home_;
  ExchangeFolder folder_;
  CaughtLog log_;
  std::unique_ptr<Tfmbg_1000> frame_;
};

}  // namespace dovra::background::testing
