#include "platform/vcl/tests/desktop/XTestMain.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/vcl/tests/FakeDesktop.h"

// libxkbcommon-x11 hands strndup a length past its string's end (Debian
// 12's 1.5); the sanitizer build would stop in Qt's connection to the
// server. Merged with ASAN_OPTIONS, which keeps its other flags.
extern "C" const char* __asan_default_options() {
  return "intercept_strndup=0";
}
// Under xcb Qt talks to the session bus; libdbus keeps one buffer to the end.
// A program that plays media keeps PulseAudio's context as well (see the
// tests' media files).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libpulse.so\n";
}

namespace platform::vcl::testing {

int RunXTests(int argc, char** argv, const TXTestRun& run) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  XSession session(run.Screen);
  if (!session.Failure().empty()) {
    std::fprintf(stderr, "%s: %s\n", run.Program, session.Failure().c_str());
    return 1;
  }
  if (run.BeforeApplication) run.BeforeApplication();
  TApplication app(argc, argv);
  if (run.Start) run.Start(app);
  return RUN_ALL_TESTS();
}

}  // namespace platform::vcl::testing
