// dovra_bg: the background reminder program. One instance per user, no
// window; it ends on SIGTERM, SIGINT or SIGHUP, or with the display.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include "background/Instance.h"
#include "background/Log.h"
#include "background/hvbg_1000.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"

namespace {

int gSignalPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// DOVRA_BG_START_DELAY_MS (decimal digits, below the usual five minutes)
// shortens the wait before the first read, for the desktop check that runs
// the program as it is; any other value is refused in the log and changes
// nothing.
void ShortenStartDelay(dovra::background::Tfmbg_1000& frame) {
  const char* text = std::getenv("DOVRA_BG_START_DELAY_MS");
  if (text == nullptr) return;
  const std::string value = text;
  uint64_t ms = 0;
  bool valid = !value.empty() && value.size() <= 9;
  for (const char c : value) {
    valid = valid && c >= '0' && c <= '9';
    if (valid) ms = ms * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!valid || ms >= dovra::background::kStartDelayMs) {
    dovra::background::Log("DOVRA_BG_START_DELAY_MS \"" + value + "\" is no delay below " +
                           std::to_string(dovra::background::kStartDelayMs) + " ms; the usual one stays");
    return;
  }
  frame.StartTimer->SetInterval(static_cast<uint32_t>(ms == 0 ? 1 : ms));
  dovra::background::Log("the first read comes " + std::to_string(ms) + " ms after the start");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dovra::background;
  int lockFd = -1;
  const std::string lockPath = InstanceLockPath();
  switch (TakeInstanceLock(lockPath, lockFd)) {
    case LockResult::Busy:
      Log("already running");
      return 0;
    case LockResult::Failed:
      Log("cannot lock \"" + lockPath + "\"; running without the one-instance check");
      break;
    case LockResult::Taken:
      break;
  }
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Log("cannot make the signal pipe");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);

  platform::vcl::TApplication app(argc, argv);
  app.SetTitle(kApplicationTitle);
  int result = 0;
  {
    Tfmbg_1000 frame(nullptr);
    ShortenStartDelay(frame);
    QSocketNotifier ended(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, [&app] { app.Terminate(); });
    app.Run();
    frame.Shutdown();
    // The notification's close goes out over the bus before the end.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200) {
      app.ProcessMessages();
      ::usleep(10000);
    }
  }
  if (lockFd >= 0) ::close(lockFd);
  return result;
}
