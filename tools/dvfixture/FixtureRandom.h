// The fixture's one source of chance: splitmix64, with its own ways of
// drawing numbers, so that a seed gives the same database with every
// compiler and standard library (their distributions differ). Below draws
// without the bias of a plain remainder.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/toolframe/SplitMix64.h"

namespace dvfixture {

class FixtureRandom {
 public:
  explicit FixtureRandom(uint64_t seed) : FGenerator(seed) {}

  uint64_t Next() { return FGenerator.Next(); }
  // A whole number from 0 to n - 1, every one as likely (n > 0).
  uint64_t Below(uint64_t n) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
      const uint64_t x = Next();
      if (x < limit) return x % n;
    }
  }
  // From lo to hi, both included.
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Below(static_cast<uint64_t>(hi - lo) + 1));
  }
  // True once in n.
  bool OneIn(uint64_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  toolframe::SplitMix64 FGenerator;
};

}  // namespace dvfixture
