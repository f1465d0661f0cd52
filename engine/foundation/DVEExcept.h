// The engine's one error type: a message followed by " - Native error: "
// and a five-digit code that names the place in the engine that failed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace dve {

using platform::FormatArg;

class EDVEException : public platform::Exception {
 public:
  EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg);
  // Formats errorMsg with args; when formatting fails for any reason the text
  // is errorMsg followed by " Arguments are invalid!". Never fails itself.
  EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg, std::initializer_list<FormatArg> args);
  EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg, std::span<const FormatArg> args);

  const int32_t NativeError;
};

// The suffix every engine message ends with.
std::u16string DVENativeErrorSuffix(int32_t nativeErrorCode);

// Runs f; an EDVEException passes through, any other exception of the
// standard family (ours included) becomes EDVEException(code, fmt) with the
// foreign message as its one argument; anything else passes through.
template <class F>
decltype(auto) DVEGuarded(int32_t code, std::u16string_view fmt, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const EDVEException&) {
    throw;
  } catch (const std::exception& e) {
    throw EDVEException(code, fmt, {platform::ExceptionMessage(e)});
  }
}

// As DVEGuarded, but engine errors are wrapped too (the memory manager's
// allocation and reallocation report every failure under their own code).
template <class F>
decltype(auto) DVEGuardedWrapAll(int32_t code, std::u16string_view fmt, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& e) {
    throw EDVEException(code, fmt, {platform::ExceptionMessage(e)});
  }
}

}  // namespace dve
