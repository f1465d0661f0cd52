// Shared by the layer's tests: the application object and small helpers.
#pragma once

#include <memory>

namespace platform::vcl {
class TApplication;
}

namespace platform::vcl::testing {

// Makes the one application object (offscreen under CTest).
std::unique_ptr<TApplication> StartApplication(int& argc, char** argv);

}  // namespace platform::vcl::testing
