// The random statements' generator: splitmix64 from a fixed seed, so that a
// seed gives the same statements everywhere and a failure repeats, whatever
// the standard library's distributions do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/toolframe/SplitMix64.h"

namespace dvetool::testing {

class Random {
 public:
  explicit Random(uint64_t seed) : FGenerator(seed) {}
  uint64_t Next() { return FGenerator.Next(); }
  // lo .. hi, both included; lo <= hi.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  // 0 .. n-1; n > 0.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  toolframe::SplitMix64 FGenerator;
};

}  // namespace dvetool::testing
