/*
 * Creates the application object for the test programs and passes its ownership to the caller.
 */
#include "platform/vcl/tests/VclTesting.h"

#include "platform/vcl/Application.h"

namespace platform::vcl::testing {

std::unique_ptr<TApplication> StartApplication(int& argc, char** argv) {
  return std::make_unique<TApplication>(argc, argv);
}

}  // namespace platform::vcl::testing
