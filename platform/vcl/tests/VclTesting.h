// Shared by the layer's tests: the application object and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
class TApplication;
}

namespace platform::vcl::testing {

// Makes the one application object (offscreen under CTest).
std::unique_ptr<TApplication> StartApplication(int& argc, char** argv);

// The seams of a form test for its scope: the test clock with its timers,
// recorded dialogs, and a modal driver whose failures fail the test.
struct FormSeams {
  FormSeams() {
    driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << Utf16ToUtf8(m); };
  }
  TestClock clock;
  ScopedClock useClock{clock};
  ClockTimerService timers{clock};
  ScopedTimerService useTimers{timers};
  Testing::RecordingDialogs dialogs;
  Testing::ModalDriver driver;
};

}  // namespace platform::vcl::testing
