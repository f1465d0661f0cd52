#include "engine/foundation/DVEBestEffort.h"

#include <exception>

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

void TDVESuspectMark::RecordCurrentException() noexcept {
  int32_t code = 0;
  std::u16string message;
  try {
    try {
      throw;
    } catch (const EDVEException& e) {
      code = e.NativeError;
      message = e.Message();
    } catch (const std::exception& e) {
      message = platform::ExceptionMessage(e);
    } catch (...) {
      message = u"Unknown error";
    }
  } catch (...) {
    // No memory for the text: the failure still counts.
    message.clear();
  }
  std::lock_guard<std::mutex> lock(FSync);
  if (FFailureCount++ == 0) {
    FFirstErrorCode = code;
    FFirstErrorMessage.swap(message);
  }
}

bool TDVESuspectMark::IsSuspect() const {
  std::lock_guard<std::mutex> lock(FSync);
  return FFailureCount > 0;
}

int32_t TDVESuspectMark::FirstErrorCode() const {
  std::lock_guard<std::mutex> lock(FSync);
  return FFirstErrorCode;
}

std::u16string TDVESuspectMark::FirstErrorMessage() const {
  std::lock_guard<std::mutex> lock(FSync);
  return FFirstErrorMessage;
}

uint32_t TDVESuspectMark::FailureCount() const {
  std::lock_guard<std::mutex> lock(FSync);
  return FFailureCount;
}

void TDVESuspectMark::Clear() {
  std::lock_guard<std::mutex> lock(FSync);
  FFailureCount = 0;
  FFirstErrorCode = 0;
  FFirstErrorMessage.clear();
}

}  // namespace dve
