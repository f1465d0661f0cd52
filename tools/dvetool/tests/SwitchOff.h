// One of the engine's switches turned off for a scope and put back as it
// was, so that a test can compare a path with the one it shortcuts.
#pragma once

#include <atomic>

namespace dvetool::scripts {

class TSwitchOff {
 public:
  explicit TSwitchOff(std::atomic<bool>& on) : FOn(on), FOld(on.exchange(false)) {}
  ~TSwitchOff() { FOn.store(FOld); }
  TSwitchOff(const TSwitchOff&) = delete;
  TSwitchOff& operator=(const TSwitchOff&) = delete;

 private:
  std::atomic<bool>& FOn;
  bool FOld;
};

}  // namespace dvetool::scripts
