// The application's exception handler as a hook: code that catches an
// exception it cannot report itself passes it on here. The window toolkit
// installs its message box; without a hook the message goes to standard
// error. EAbort is silent either way.
#pragma once

#include <exception>
#include <functional>

namespace platform {

class TObject;

using ApplicationExceptionHook = std::function<void(TObject* sender, std::exception_ptr error)>;

// Installs the handler; an empty function removes it. Returns the one it
// replaced, so that a test can put it back.
ApplicationExceptionHook SetApplicationExceptionHook(ApplicationExceptionHook hook);
// Hands error (by default the exception being handled) to the installed
// handler. Never raises: a handler that raises is not asked again for the
// same call.
void HandleApplicationException(TObject* sender, std::exception_ptr error = std::current_exception());

}  // namespace platform
