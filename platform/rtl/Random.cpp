#include "platform/rtl/Random.h"

#include <atomic>

#include "platform/os/Clock.h"

namespace platform {

namespace {

std::atomic<uint32_t> gSeed{0};

uint32_t NextSeed() {
  uint32_t old = gSeed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = old * 0x08088405u + 1u;
  } while (!gSeed.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

double Random() {
  return static_cast<double>(NextSeed()) / 4294967296.0;
}

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(NextSeed()) * static_cast<uint64_t>(range)) >> 32);
}

void Randomize() {
  SetRandSeed(static_cast<uint32_t>(Now() * 86400000.0) ^ GetTickCount());
}

void SetRandSeed(uint32_t seed) {
  gSeed.store(seed, std::memory_order_relaxed);
}
uint32_t RandSeed() {
  return gSeed.load(std::memory_order_relaxed);
}

}  // namespace platform
