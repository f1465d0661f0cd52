// One entry for the test programs that run on a real X server: their own
// Xvfb and session bus, Qt's xcb platform, one application object for all
// tests. A program's main calls RunXTests with what it adds.
#pragma once

#include <functional>

#include "platform/vcl/Application.h"

namespace platform::vcl::testing {

struct TXTestRun {
  const char* Program = "";                       // names the program in a failure
  const char* Screen = "1024x768x24";             // the server's screen, Xvfb's W x H x depth
  std::function<void()> BeforeApplication = {};   // e.g. a desktop palette
  std::function<void(TApplication&)> Start = {};  // e.g. the main form
};

// Listing runs without a server; otherwise 1 when the server or the bus
// does not start, else the tests' result.
int RunXTests(int argc, char** argv, const TXTestRun& run);

}  // namespace platform::vcl::testing
