/*
 * Repeating timers come from Qt unless another service is installed, such as the one here that
 * runs over a test clock. There, FireDue and Poll pick the timers to run and pass them to Fire,
 * which sets the next due tick before it calls the handler. A timer whose handler is still running
 * is marked busy and passed over.
 */
#include "platform/vcl/Timers.h"

#include <QTimer>
#include <map>

namespace platform::vcl {
namespace {

class QtTimerService final : public ITimerService {
 public:
  int Start(uint32_t intervalMs, std::function<void()> onTick) override {
    const int id = FNextId++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(static_cast<int>(std::max<uint32_t>(intervalMs, 1)));
    // A handler that runs a nested event loop lets the timer time out again; that tick is dropped,
    // not postponed.
    auto busy = std::make_shared<bool>(false);
    QObject::connect(timer.get(), &QTimer::timeout, [onTick = std::move(onTick), busy] {
      if (*busy) return;
      *busy = true;
      onTick();
      *busy = false;
    });
    timer->start();
    FTimers[id] = std::move(timer);
    return id;
  }
  void Stop(int id) override {
    auto it = FTimers.find(id);
    if (it == FTimers.end()) return;
    // A timer stopped from its own tick is deleted once the tick returns.
    it->second->stop();
    // Released from the map's pointer first, or erase would delete the timer at once, perhaps
    // inside its own signal.
    it->second.release()->deleteLater();
    FTimers.erase(it);
  }

 private:
  std::map<int, std::unique_ptr<QTimer>> FTimers;
  int FNextId = 1;
};

QtTimerService& QtTimers() {
  static QtTimerService* service = new QtTimerService();  // lives to the end, after the last QTimer user
  return *service;
}

ITimerService* gService = nullptr;

// The signed difference survives the wrap of the 32-bit tick: due 5 with now 4294967291 gives 10,
// and due 100 with now 130 gives -30. It holds while the two are less than 2^31 ticks apart.
int32_t Until(uint32_t due, uint32_t now) {
  return static_cast<int32_t>(due - now);
}

}  // namespace

ITimerService& TimerService() {
  return gService != nullptr ? *gService : QtTimers();
}

void SetTimerService(ITimerService* service) {
  gService = service;
}

ClockTimerService::ClockTimerService(TestClock& clock) : FClock(clock) {
  FClock.SetListener(this);
}

ClockTimerService::~ClockTimerService() {
  FClock.SetListener(nullptr);
}

int ClockTimerService::Start(uint32_t intervalMs, std::function<void()> onTick) {
  const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
  const int id = FNextId++;
  FTimers.push_back(
      Timer{id, interval, FClock.TickCount() + interval, std::make_shared<std::function<void()>>(std::move(onTick))});
  return id;
}

void ClockTimerService::Stop(int id) {
  std::erase_if(FTimers, [id](const Timer& t) { return t.id == id; });
}

ClockTimerService::Timer* ClockTimerService::Earliest() {
  Timer* best = nullptr;
  const uint32_t now = FClock.TickCount();
  for (Timer& t : FTimers) {
    if (t.busy) continue;
    if (best == nullptr || Until(t.due, now) < Until(best->due, now)) best = &t;
  }
  return best;
}

std::optional<uint32_t> ClockTimerService::NextDue() {
  const Timer* t = Earliest();
  if (t == nullptr) return std::nullopt;
  return t->due;
}

void ClockTimerService::Fire(Timer& timer, uint32_t nextDue) {
  timer.due = nextDue;
  timer.busy = true;
  const int id = timer.id;
  const auto onTick = timer.onTick;  // kept alive should the handler stop the timer
  (*onTick)();
  // The handler may have started or stopped timers and so moved or erased the elements; the
  // reference may be stale, and the entry is looked up again by id.
  for (Timer& t : FTimers) {
    if (t.id == id) t.busy = false;
  }
}

void ClockTimerService::FireDue() {
  Timer* t = Earliest();
  if (t == nullptr) return;
  // An overdue timer (its handler ran long, or the clock slept) fires once,
  // then keeps its interval from now.
  const uint32_t now = FClock.TickCount();
  // With interval 100 and due 100, firing at 100 sets 200, while firing at 350 sets 450.
  Fire(*t, Until(t->due, now) < 0 ? now + t->interval : t->due + t->interval);
}

void ClockTimerService::Poll() {
  const uint32_t now = FClock.TickCount();
  // Ids are collected first because a handler may change FTimers; a timer stopped by an earlier
  // handler is then simply not found.
  std::vector<int> due;
  for (const Timer& t : FTimers) {
    if (!t.busy && Until(t.due, now) <= 0) due.push_back(t.id);
  }
  for (int id : due) {
    for (Timer& t : FTimers) {
      // Overdue ticks are not queued up: one tick, then a full interval.
      if (t.id == id && !t.busy) {
        Fire(t, now + t.interval);
        break;
      }
    }
  }
}

}  // namespace platform::vcl
