/*
 * Copies settings between editors of the same kind and keeps directly set values in range. Each
 * Assign tests the source's type with a dynamic_cast, copies the values of a match and leaves any
 * other source, null included, to the base class. The lock setters ignore a bad value and keep the
 * old one, while the option setters move it to the nearest limit.
 */
#include "engine/components/DVEDatabaseEditors.h"

#include <algorithm>

namespace dve {

void TDVELockParamsEditor::Assign(const platform::TPersistent* source) {
  if (const auto* other = dynamic_cast<const TDVELockParamsEditor*>(source)) {
    SetLockParams(other->GetLockParams());
    return;
  }
  TPersistent::Assign(source);
}

void TDVELockParamsEditor::SetRetryCount(int32_t value) {
  if (value > 0) FRetryCount = value;
}

void TDVELockParamsEditor::SetDelay(int32_t value) {
  if (value >= 0) FDelay = value;
}

// Takes both numbers unchecked, so a record with RetryCount 0 is stored here although
// SetRetryCount would ignore it.
void TDVELockParamsEditor::SetLockParams(const TDVELockParams& value) {
  FRetryCount = value.RetryCount;
  FDelay = value.Delay;
}

void TDVEOptionsEditor::Assign(const platform::TPersistent* source) {
  if (const auto* other = dynamic_cast<const TDVEOptionsEditor*>(source)) {
    SetOptions(other->GetOptions());
    return;
  }
  TPersistent::Assign(source);
}

void TDVEOptionsEditor::SetMaxSessionCount(uint32_t value) {
  FOptions.MaxSessionCount = std::clamp<uint32_t>(value, 1, 2);
}

void TDVEOptionsEditor::SetPageSize(uint32_t value) {
  FOptions.PageSize = std::clamp<uint32_t>(value, 128, 65535);
}

void TDVEOptionsEditor::SetExtentPageCount(uint16_t value) {
  // For example, 3 is stored as 4 and 300 as 256.
  FOptions.ExtentPageCount = std::clamp<uint16_t>(value, 4, 256);
}

void TDVEOptionsEditor::SetRandomSearchRetryCount(uint32_t value) {
  FOptions.RandomSearchRetryCount = std::clamp<uint32_t>(value, 1, 100);
}

// The nested editor exists from construction on, which lets CryptoParams() dereference it without
// a null test.
TDVEBackupParamsEditor::TDVEBackupParamsEditor() : FCryptoParams(std::make_unique<TDVECryptoParamsEditor>()) {}

TDVEBackupParamsEditor::~TDVEBackupParamsEditor() = default;

void TDVEBackupParamsEditor::Assign(const platform::TPersistent* source) {
  if (const auto* other = dynamic_cast<const TDVEBackupParamsEditor*>(source)) {
    FCompressionAlgorithm = other->FCompressionAlgorithm;
    FCompressionMode = other->FCompressionMode;
    // Copies into the existing object instead of replacing it, so references handed out by
    // CryptoParams() stay valid.
    FCryptoParams->Assign(other->FCryptoParams.get());
    FDescription = other->FDescription;
    FBlockSize = other->FBlockSize;
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace dve
