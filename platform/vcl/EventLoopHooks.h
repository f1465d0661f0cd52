// What the application object installs into the event loop.
#pragma once

#include <exception>
#include <functional>

namespace platform::vcl {

// Replaces the default of HandleCurrentException for every exception but
// EAbort; empty restores it (the exception dialog with the message).
void SetExceptionHandler(std::function<void(const std::exception_ptr&)> handler);

}  // namespace platform::vcl
