// The tests' entry: one application object for all, offscreen, with the
// layer's style and fonts.
#include <gtest/gtest.h>

#include "platform/vcl/Application.h"
#include "platform/vcl/tests/VclTesting.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto app = platform::vcl::testing::StartApplication(argc, argv);
  const int result = RUN_ALL_TESTS();
  app.reset();
  return result;
}
