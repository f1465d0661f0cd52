// Undo by scope: state set for the length of a block is put back by a guard
// made right after it, on every way out of the block, instead of by a
// hand-written catch that undoes and rethrows.
//
//   SetInUse(true);
//   TScopeExit back([&] { SetInUse(false); });
//
// The undo follows one rule. While the scope unwinds from an error, a failing
// undo is dropped: the first error is the one that says what went wrong, and
// it is the one the caller gets. On a normal exit the undo is the block's last
// step, and its failure is the block's own error, raised as it would be by a
// last statement. TOnFailure undoes only while unwinding: the undo of a step
// that stands once the block has done its work.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace platform {

namespace scope_detail {

#if defined(__GLIBCXX__)
// The runtime keeps the thread's count of exceptions in flight in a record of
// the thread's exception state (the C++ ABI's eh_globals: the caught
// exceptions' list, then the count), whose place stays for the thread's life.
// Every guard reads the count twice, and std::uncaught_exceptions() is a call
// into the runtime and a look-up of its thread data each time: the place is
// found once per thread and the count read from it.
inline constinit thread_local const unsigned int* tUncaughtCount = nullptr;

[[gnu::noinline, gnu::cold]] inline const unsigned int* FindUncaughtCount() noexcept {
  auto* record = reinterpret_cast<const unsigned char*>(abi::__cxa_get_globals());
  tUncaughtCount = reinterpret_cast<const unsigned int*>(record + sizeof(void*));
  return tUncaughtCount;
}

inline int ExceptionsInFlight() noexcept {
  const unsigned int* count = tUncaughtCount;
  if (count == nullptr) [[unlikely]]
    count = FindUncaughtCount();
  return static_cast<int>(*count);
}
#else
inline int ExceptionsInFlight() noexcept {
  return std::uncaught_exceptions();
}
#endif

// Exceptions in flight now, against those when a guard was made: more means
// the guard's scope is being left by an error. A count, not a flag, so that a
// guard made inside a destructor that runs during unwinding still tells a
// normal exit of its own scope from an error.
inline bool Unwinding(int uncaughtAtMaking) noexcept {
  return ExceptionsInFlight() > uncaughtAtMaking;
}

template <class F>
void RunDroppingErrors(F& undo) noexcept {
  try {
    undo();
  } catch (...) {
    // The first error is on its way to the caller; a second one would only hide it.
  }
}

}  // namespace scope_detail

// Runs the undo when the scope ends, whichever way (see above for errors).
template <class F>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(F undo) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FUndo(std::move(undo)), FUncaught(scope_detail::ExceptionsInFlight()) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  ~TScopeExit() noexcept(false) {
    if (!FArmed) return;
    if (scope_detail::Unwinding(FUncaught))
      scope_detail::RunDroppingErrors(FUndo);
    else
      FUndo();
  }

  // The state is the caller's to keep (or was put back another way).
  void Dismiss() noexcept { FArmed = false; }

 private:
  F FUndo;
  int FUncaught;
  bool FArmed = true;
};

// Runs the undo only when the scope is left by an error; a failing undo is
// dropped, so that the first error reaches the caller.
template <class F>
class [[nodiscard]] TOnFailure {
 public:
  explicit TOnFailure(F undo) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FUndo(std::move(undo)), FUncaught(scope_detail::ExceptionsInFlight()) {}
  TOnFailure(const TOnFailure&) = delete;
  TOnFailure& operator=(const TOnFailure&) = delete;

  ~TOnFailure() {
    if (FArmed && scope_detail::Unwinding(FUncaught)) scope_detail::RunDroppingErrors(FUndo);
  }

  // The work is done and stands: no undo even if a later step of the scope fails.
  void Dismiss() noexcept { FArmed = false; }

 private:
  F FUndo;
  int FUncaught;
  bool FArmed = true;
};

}  // namespace platform
