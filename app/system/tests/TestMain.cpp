// The services' tests: the engine started once, one application object
// (offscreen), and the stand-in controls known as kinds.
#include <gtest/gtest.h>

#include "app/system/tests/SystemTesting.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  dve::TDVEEngineScope engine;
  auto app = platform::vcl::testing::StartApplication(argc, argv);
  dovra::testing::RegisterTestKinds();
  const int result = RUN_ALL_TESTS();
  app.reset();
  return result;
}
