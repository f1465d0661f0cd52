#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/ScopeGuard.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace dve {
namespace {

struct Unit {
  int order;
  int seq;
  const char* name;
  TDVEUnitProc start;
  TDVEUnitProc stop;
};

struct Registry {
  std::mutex mutex;
  std::vector<Unit> units;
  std::vector<Unit> started;
  std::vector<const char*> startedNames;
  bool running = false;
};

// Constructed on first use, so registrations from any static initialiser work.
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: stops may run at exit
  return *registry;
}

void StopUnits(std::vector<Unit>& started) {
  while (!started.empty()) {
    Unit u = started.back();
    started.pop_back();
    if (u.stop) u.stop();
  }
}

}  // namespace

TDVEUnitRegistration::TDVEUnitRegistration(int order, const char* name, TDVEUnitProc start, TDVEUnitProc stop) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.units.push_back({order, static_cast<int>(r.units.size()), name, start, stop});
}

void DVEEngineStart() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (r.running) return;
  std::vector<Unit> units = r.units;
  std::stable_sort(units.begin(), units.end(),
                   [](const Unit& a, const Unit& b) { return a.order != b.order ? a.order < b.order : a.seq < b.seq; });
  r.started.clear();
  r.startedNames.clear();
  {
    platform::TOnFailure onFailure([&] {
      StopUnits(r.started);
      r.startedNames.clear();
    });
    for (const Unit& u : units) {
      if (u.start) u.start();
      r.started.push_back(u);
      r.startedNames.push_back(u.name);
    }
  }
  r.running = true;
}

void DVEEngineStop() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (!r.running) return;
  StopUnits(r.started);
  r.running = false;
}

bool DVEEngineStarted() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.running;
}

const char* const* DVEStartedUnitNames(int& count) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  count = static_cast<int>(r.startedNames.size());
  return r.startedNames.data();
}

}  // namespace dve
