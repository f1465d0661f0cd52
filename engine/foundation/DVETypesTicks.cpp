#include "engine/foundation/DVETypesTicks.h"

#include "platform/os/Clock.h"

namespace dve {

uint32_t DVEGetTickCount() {
  return platform::GetTickCount();
}

uint32_t DVEGetTickDiff(uint32_t a, uint32_t b) {
  // Unsigned subtraction is exactly the difference across one wrap.
  return a - b;
}

uint8_t DVEGetWaitLevel(uint32_t startTick, uint32_t maxWait) {
  if (maxWait == 0) return 255;
  const uint32_t elapsed = DVEGetTickDiff(DVEGetTickCount(), startTick);
  if (elapsed <= 1) return 0;
  if (elapsed >= maxWait) return 255;
  const uint32_t divisor = maxWait <= 255 ? 1 : maxWait / 255 + 1;
  return static_cast<uint8_t>(elapsed / divisor);
}

}  // namespace dve
