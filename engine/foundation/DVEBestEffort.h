// When the engine may carry on past a failure. Clean-up that must not stop
// the operation it follows (giving removed pages back to the store once a
// commit has published its pages, say) runs through DVEBestEffort: a failure
// there is not dropped but kept, the first one, in the suspect mark of the
// store or table concerned, which a check then reports. Errors are dropped
// only on a path that is already raising a first error, or in a destructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace dve {

// The first secondary failure of one store or table. Thread-safe.
class TDVESuspectMark {
 public:
  TDVESuspectMark() = default;
  TDVESuspectMark(const TDVESuspectMark&) = delete;
  TDVESuspectMark& operator=(const TDVESuspectMark&) = delete;

  // Keeps the exception being handled when it is the first failure; call it
  // only inside a catch block.
  void RecordCurrentException() noexcept;
  bool IsSuspect() const;
  // The first failure: the engine's native code (0 when it was no engine
  // error) and its message.
  int32_t FirstErrorCode() const;
  std::u16string FirstErrorMessage() const;
  // Failures recorded since the last Clear, the first one included.
  uint32_t FailureCount() const;
  void Clear();

 private:
  mutable std::mutex FSync;
  uint32_t FFailureCount = 0;
  int32_t FFirstErrorCode = 0;
  std::u16string FFirstErrorMessage;
};

// Runs cleanUp; a failure marks the store or table suspect instead of
// passing on. False when it failed.
template <class F>
bool DVEBestEffort(TDVESuspectMark& mark, F&& cleanUp) noexcept {
  try {
    std::forward<F>(cleanUp)();
    return true;
  } catch (...) {
    mark.RecordCurrentException();
    return false;
  }
}

// Runs cleanUp on a path that raises a first error anyway: a failure of the
// clean-up is dropped, because the first error is the one that says what
// went wrong.
template <class F>
void DVECleanUpAfterError(F&& cleanUp) noexcept {
  try {
    std::forward<F>(cleanUp)();
  } catch (...) {
    // The first error is on its way to the caller; a second one would only hide it.
  }
}

// Runs cleanUp in a destructor, which has no way to report a failure.
template <class F>
void DVECleanUpInDestructor(F&& cleanUp) noexcept {
  try {
    std::forward<F>(cleanUp)();
  } catch (...) {
    // A destructor has nobody to tell and must not throw.
  }
}

}  // namespace dve
