// Assertions on engine errors: the native code and the whole message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

// Runs f and checks that it raises EDVEException with this code and, when
// given, exactly this message (suffix included).
template <class F>
::testing::AssertionResult RaisesDVE(F&& f, int32_t code, const std::string& wholeMessage = {}) {
  try {
    f();
  } catch (const EDVEException& e) {
    if (e.NativeError != code)
      return ::testing::AssertionFailure() << "code " << e.NativeError << " (" << e.what() << "), expected " << code;
    if (!wholeMessage.empty() && wholeMessage != e.what())
      return ::testing::AssertionFailure() << "message \"" << e.what() << "\", expected \"" << wholeMessage << "\"";
    return ::testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "other exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "nothing raised";
}

}  // namespace dve::testing

#define EXPECT_DVE_ERROR(stmt, code, ...) \
  EXPECT_TRUE(::dve::testing::RaisesDVE([&] { stmt; }, code __VA_OPT__(, ) __VA_ARGS__))
#define ASSERT_DVE_ERROR(stmt, code, ...) \
  ASSERT_TRUE(::dve::testing::RaisesDVE([&] { stmt; }, code __VA_OPT__(, ) __VA_ARGS__))
