// Helpers for tests that drive the disk page manager over a real file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEFreeSpaceManager.h"

namespace dve::testing {

inline std::unique_ptr<TDVEDiskPageManager> CreateDiskStore(const std::string& path, uint16_t pageSize = 4096,
                                                            uint16_t extentPageCount = 8,
                                                            const TDVECryptoInfo* crypto = nullptr) {
  auto pm = std::make_unique<TDVEDiskPageManager>(TDVELockParams{.RetryCount = 10, .Delay = 100});
  if (crypto) pm->SetCryptoInfo(*crypto);
  pm->CreateAndOpenDatabase(path, u"", 10, pageSize, extentPageCount, true);
  return pm;
}

inline std::unique_ptr<TDVEDiskPageManager> OpenDiskStore(const std::string& path, bool exclusive = true,
                                                          const TDVECryptoInfo* crypto = nullptr,
                                                          bool readOnly = false) {
  auto pm = std::make_unique<TDVEDiskPageManager>(TDVELockParams{.RetryCount = 10, .Delay = 100});
  if (crypto) pm->SetCryptoInfo(*crypto);
  pm->OpenDatabase(path, u"", readOnly, exclusive, false);
  return pm;
}

}  // namespace dve::testing
