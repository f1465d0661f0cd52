#include "engine/foundation/DVEExcept.h"

namespace dve {

std::u16string DVENativeErrorSuffix(int32_t nativeErrorCode) {
  return u" - Native error: " + platform::Format(u"%.5d", {nativeErrorCode});
}

EDVEException::EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg)
    : platform::Exception(std::u16string(errorMsg) + DVENativeErrorSuffix(nativeErrorCode)),
      NativeError(nativeErrorCode) {}

EDVEException::EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg,
                             std::initializer_list<FormatArg> args)
    : EDVEException(nativeErrorCode, errorMsg, std::span<const FormatArg>(args.begin(), args.size())) {}

namespace {
std::u16string FormatOrFallBack(std::u16string_view errorMsg, std::span<const FormatArg> args) {
  try {
    return platform::Format(errorMsg, args);
  } catch (...) {
    return std::u16string(errorMsg) + u" Arguments are invalid!";
  }
}
}  // namespace

EDVEException::EDVEException(int32_t nativeErrorCode, std::u16string_view errorMsg, std::span<const FormatArg> args)
    : platform::Exception(FormatOrFallBack(errorMsg, args) + DVENativeErrorSuffix(nativeErrorCode)),
      NativeError(nativeErrorCode) {}

}  // namespace dve
