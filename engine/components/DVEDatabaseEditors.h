// The parameter editors of a database component: how long a session waits
// for a lock, the creation parameters of a database file, and the settings
// of backup files. The setters keep values in range; the record exchanges
// (the engine's TDVELockParams and TDVEOptions) and Assign copy values as
// they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVECryptoParams.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVELockParamsEditor : public platform::TPersistent {
 public:
  const char* ClassName() const override { return "TDVELockParamsEditor"; }
  // Another lock editor's values; any other source as TPersistent.
  void Assign(const platform::TPersistent* source) override;

  int32_t RetryCount() const { return FRetryCount; }
  // 0 or less is ignored.
  void SetRetryCount(int32_t value);
  int32_t Delay() const { return FDelay; }
  // A negative value is ignored.
  void SetDelay(int32_t value);
  TDVELockParams GetLockParams() const { return {FRetryCount, FDelay}; }
  void SetLockParams(const TDVELockParams& value);

 private:
  int32_t FRetryCount = 1000;
  int32_t FDelay = 1;
};

class TDVEOptionsEditor : public platform::TPersistent {
 public:
  const char* ClassName() const override { return "TDVEOptionsEditor"; }
  void Assign(const platform::TPersistent* source) override;

  uint32_t MaxSessionCount() const { return FOptions.MaxSessionCount; }
  // 0 becomes 1, above 2 becomes 2.
  void SetMaxSessionCount(uint32_t value);
  uint32_t PageSize() const { return FOptions.PageSize; }
  // Kept within 128 to 65535.
  void SetPageSize(uint32_t value);
  uint16_t ExtentPageCount() const { return FOptions.ExtentPageCount; }
  // Kept within 4 to 256.
  void SetExtentPageCount(uint16_t value);
  uint32_t RandomSearchRetryCount() const { return FOptions.RandomSearchRetryCount; }
  // 0 becomes 1, above 100 becomes 100.
  void SetRandomSearchRetryCount(uint32_t value);
  TDVEOptions GetOptions() const { return FOptions; }
  void SetOptions(const TDVEOptions& value) { FOptions = value; }

 private:
  TDVEOptions FOptions{2, 4096, 8, 10};
};

class TDVEBackupParamsEditor : public platform::TPersistent {
 public:
  TDVEBackupParamsEditor();
  ~TDVEBackupParamsEditor() override;
  const char* ClassName() const override { return "TDVEBackupParamsEditor"; }
  void Assign(const platform::TPersistent* source) override;

  TDVECompressionAlgorithm CompressionAlgorithm() const { return FCompressionAlgorithm; }
  void SetCompressionAlgorithm(TDVECompressionAlgorithm value) { FCompressionAlgorithm = value; }
  uint8_t CompressionMode() const { return FCompressionMode; }
  void SetCompressionMode(uint8_t value) { FCompressionMode = value; }
  TDVECryptoParamsEditor& CryptoParams() { return *FCryptoParams; }
  const TDVECryptoParamsEditor& CryptoParams() const { return *FCryptoParams; }
  void SetCryptoParams(const TDVECryptoParamsEditor& value) { FCryptoParams->Assign(&value); }
  const std::u16string& Description() const { return FDescription; }
  void SetDescription(const std::u16string& value) { FDescription = value; }
  int32_t BlockSize() const { return FBlockSize; }
  void SetBlockSize(int32_t value) { FBlockSize = value; }

 private:
  TDVECompressionAlgorithm FCompressionAlgorithm = acaNone;
  uint8_t FCompressionMode = 1;
  std::unique_ptr<TDVECryptoParamsEditor> FCryptoParams;
  std::u16string FDescription;
  int32_t FBlockSize = 102400;
};

}  // namespace dve
