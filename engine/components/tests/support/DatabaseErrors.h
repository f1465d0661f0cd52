// What a call raises, as text: the platform's database error by its
// message, anything else marked as such.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/db/DBError.h"

namespace dve::testing {

inline std::string DatabaseErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::EDatabaseError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "nothing raised";
}

}  // namespace dve::testing
