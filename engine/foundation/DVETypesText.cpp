#include "engine/foundation/DVETypesText.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEConst.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesTicks.h"
#include "platform/os/Threads.h"
#include "platform/rtl/Random.h"

namespace dve {
namespace {

// Writes through a volatile pointer so that the stores are not dropped as
// dead before the text is released.
void Overwrite(void* data, size_t bytes) {
  auto* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) p[i] = 0xFF;
}

}  // namespace

void DVEMakeTemporaryObjectName(std::string_view prefix, std::string& name) {
  const auto r1 = static_cast<uint32_t>(platform::Random(2147483647));
  const uint32_t t1 = DVEGetTickCount();
  const auto r2 = static_cast<uint32_t>(platform::Random(2147483647));
  const uint32_t t2 = DVEGetTickCount();
  const uint32_t x = r1 ^ t1 ^ r2 ^ t2;
  name.assign(prefix);
  name += std::to_string(x);
  name += '_';
  name += std::to_string(platform::CurrentThreadId());
}

void DVEWipeAnsiString(std::string& s, bool onlyWhileEncrypting) {
  if (!onlyWhileEncrypting || DVEIsEncryptionInUse()) Overwrite(s.data(), s.size());
  std::string().swap(s);
}

void DVEWipeWideString(std::u16string& s, bool onlyWhileEncrypting) {
  if (!onlyWhileEncrypting || DVEIsEncryptionInUse()) Overwrite(s.data(), s.size() * sizeof(char16_t));
  std::u16string().swap(s);
}

bool DVEIsUnicodeText(std::u16string_view s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return (c >> 8) != 0; });
}

void DVEGetLastTableOperationName(TDVELastTableOperation operation, std::u16string& name) {
  if (static_cast<int>(operation) >= kDVELastTableOperationCount) {
    name = u"UNKNOWN OPERATION";
    return;
  }
  name = DVELastTableOperationNames[static_cast<size_t>(operation)];
}

void DVESortTableInfoArray(std::vector<TDVETableInfo>& info, int32_t lo, int32_t hi) {
  if (info.size() <= 1) return;
  const auto count = static_cast<int32_t>(info.size());
  if (lo < 0 || hi >= count || lo > hi) return;
  DVEQuickSortPositions(
      lo, hi,
      [&info](int32_t a, int32_t b) {
        return DVECompareWideText(info[static_cast<size_t>(a)].TableName, info[static_cast<size_t>(b)].TableName, true);
      },
      [&info](int32_t a, int32_t b) { std::swap(info[static_cast<size_t>(a)], info[static_cast<size_t>(b)]); },
      [count](int32_t i, int32_t j, int32_t min, int32_t max) {
        throw EDVEException(12131,
                            u"Sorting error in TDVETableInfoArray: i = %d, j = %d, min = %d, max = %d, ItemCount = %d",
                            {i, j, min, max, count});
      });
}

uint32_t DVEGetLockWaitTime(const TDVELockParams& lockParams) {
  const int64_t retries = std::max<int32_t>(lockParams.RetryCount, 0);
  const int64_t delay = std::max<int32_t>(lockParams.Delay, 0);
  const int64_t total = lockParams.Delay != 0 ? retries * delay : retries;
  return static_cast<uint32_t>(std::min<int64_t>(total, UINT32_MAX));
}

uint16_t DVEDaysInMonth(uint16_t month, int32_t year) {
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

}  // namespace dve
