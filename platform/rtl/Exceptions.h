// The run-time library's exception family: the base that holds a message and
// the classes the language's checks raise (range, overflow, division).
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace platform {

// Base of every exception the system raises itself. The message is UTF-16;
// what() gives it as UTF-8.
class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  explicit Exception(std::string_view utf8Message);

  const std::u16string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 protected:
  void SetMessage(std::u16string message);

 private:
  std::u16string FMessage;
  std::string FUtf8;
};

#define DOVRA_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                \
   public:                                  \
    using Base::Base;                       \
  };

DOVRA_DECLARE_EXCEPTION(EConvertError, Exception)
DOVRA_DECLARE_EXCEPTION(EArgumentError, Exception)
DOVRA_DECLARE_EXCEPTION(EOutOfMemory, Exception)
DOVRA_DECLARE_EXCEPTION(EStreamError, Exception)
DOVRA_DECLARE_EXCEPTION(EInOutError, Exception)
// A failed operating-system call ("System Error.  Code: %d.\r\n%s").
DOVRA_DECLARE_EXCEPTION(EOSError, Exception)
DOVRA_DECLARE_EXCEPTION(EExternal, Exception)
DOVRA_DECLARE_EXCEPTION(EIntError, EExternal)
DOVRA_DECLARE_EXCEPTION(EMathError, EExternal)

// The silent exception ("Operation aborted"): it ends an operation without a
// message being shown.
class EAbort : public Exception {
 public:
  EAbort() : Exception(u"Operation aborted") {}
};

// "Abstract Error": a call of an operation that has no body in its class.
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception(u"Abstract Error") {}
};
// "Invalid class typecast": an object is not of the class a cast asks for.
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception(u"Invalid class typecast") {}
};

// "Range check error"
class ERangeError : public EIntError {
 public:
  ERangeError();
};
// "Integer overflow"
class EIntOverflow : public EIntError {
 public:
  EIntOverflow();
};
// "Division by zero" (integer division)
class EDivByZero : public EIntError {
 public:
  EDivByZero();
};
// "Floating point division by zero"
class EZeroDivide : public EMathError {
 public:
  EZeroDivide();
};
// "Floating point overflow"
class EOverflow : public EMathError {
 public:
  EOverflow();
};
// "Floating point underflow"
class EUnderflow : public EMathError {
 public:
  EUnderflow();
};
// "Invalid floating point operation"
class EInvalidOp : public EMathError {
 public:
  EInvalidOp();
};

// The message of any exception object as UTF-16: our own family's message,
// a standard exception's what(), or a fixed text for std::bad_alloc.
std::u16string ExceptionMessage(const std::exception& e);

}  // namespace platform
