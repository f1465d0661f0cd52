// splitmix64: the tools' source of chance from a seed. A seed gives the
// same numbers with every compiler and standard library, whose own
// generators and distributions differ; each tool draws its numbers from it
// in its own ways.
#pragma once

#include <cstdint>

namespace toolframe {

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  uint64_t FState;
};

}  // namespace toolframe
