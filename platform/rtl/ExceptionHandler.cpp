#include "platform/rtl/ExceptionHandler.h"

#include <cstdio>
#include <mutex>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace platform {
namespace {

std::mutex gHookMutex;
ApplicationExceptionHook gHook;

void WriteToStandardError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", Utf16ToUtf8(ExceptionMessage(e)).c_str());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

}  // namespace

ApplicationExceptionHook SetApplicationExceptionHook(ApplicationExceptionHook hook) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  std::swap(gHook, hook);
  return hook;
}

void HandleApplicationException(TObject* sender, std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
    // Any other error goes on to the hook below.
  }
  ApplicationExceptionHook hook;
  {
    std::lock_guard<std::mutex> guard(gHookMutex);
    hook = gHook;
  }
  if (!hook) {
    WriteToStandardError(error);
    return;
  }
  try {
    hook(sender, error);
  } catch (...) {
    // The handler of last resort failed: report the first error plainly.
    WriteToStandardError(error);
  }
}

}  // namespace platform
