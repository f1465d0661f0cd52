#include "platform/rtl/Exceptions.h"

#include <new>

#include "platform/rtl/Encoding.h"

namespace platform {

Exception::Exception(std::u16string message) {
  SetMessage(std::move(message));
}

Exception::Exception(std::string_view utf8Message) {
  SetMessage(Utf8ToUtf16(utf8Message));
}

void Exception::SetMessage(std::u16string message) {
  FMessage = std::move(message);
  FUtf8 = Utf16ToUtf8(FMessage);
}

ERangeError::ERangeError() : EIntError(u"Range check error") {}
EIntOverflow::EIntOverflow() : EIntError(u"Integer overflow") {}
EDivByZero::EDivByZero() : EIntError(u"Division by zero") {}
EZeroDivide::EZeroDivide() : EMathError(u"Floating point division by zero") {}
EOverflow::EOverflow() : EMathError(u"Floating point overflow") {}
EUnderflow::EUnderflow() : EMathError(u"Floating point underflow") {}
EInvalidOp::EInvalidOp() : EMathError(u"Invalid floating point operation") {}

std::u16string ExceptionMessage(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return u"Out of memory";
  return Utf8ToUtf16(e.what());
}

}  // namespace platform
