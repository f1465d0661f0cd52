/*
 * Runs the background program as a chain of timers that share FState. StartTimer fires once and
 * enables RunTimer, whose first tick reads the reminder files and then enables WebTimer. WebTimer
 * only raises flags in FState; a later RunTimer tick sees them and calls ShowIt with the tray
 * icon. A click on the icon or its balloon hides the icon and starts the main program. These
 * handlers run inside Handler, so an exception ends one run and not the program.
 */
#include "background/hvbg_1000.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <exception>

#include "background/DueItems.h"
#include "background/Log.h"
#include "background/Readers.h"
#include "data/Product.h"
#include "platform/net/Http.h"
#include "platform/os/Clock.h"
#include "platform/os/Folders.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TrayIcon.h"

namespace dovra::background {
namespace {

using platform::vcl::TTimer;

TTimer* MakeTimer(platform::TComponent* owner, const char16_t* name, uint32_t interval, bool enabled,
                  platform::TNotifyEvent onTimer) {
  auto* timer = new TTimer(owner);
  timer->SetName(name);
  timer->Apply({.Interval = interval, .Enabled = enabled, .OnTimer = std::move(onTimer)});
  return timer;
}

// An error that reaches a handler ends its run, told in the log.
template <class F>
void Handler(const char* name, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    Log(std::string(name) + ": " + e.what());
  } catch (...) {
    Log(std::string(name) + ": an unknown error");
  }
}

}  // namespace

std::string Tfmbg_1000::ExchangeFolder(const std::u16string& specialFolder) {
  if (specialFolder.empty()) return {};
  return platform::Utf16ToUtf8(specialFolder) + "/Dovra/background/";
}

// FWeb refers to *FClient, so FClient must stay declared before FWeb in the class: members are
// initialised in the order of their declaration.
Tfmbg_1000::Tfmbg_1000(platform::TComponent* owner, std::unique_ptr<platform::net::HttpClient> client)
    : platform::TComponent(owner),
      FClient(client ? std::move(client) : std::make_unique<platform::net::HttpClient>()),
      FWeb{*FClient} {
  SetName(u"fmbg_1000");
  TrayIcon1 = new platform::vcl::TTrayIcon(this);
  TrayIcon1->SetName(u"TrayIcon1");
  TrayIcon1->SetBalloonTimeout(5000);
  TrayIcon1->SetBalloonFlags(platform::vcl::bfInfo);
  auto click = [this](platform::TObject* sender) { TrayIcon1BalloonClick(sender); };
  TrayIcon1->OnClick = click;
  TrayIcon1->OnDblClick = click;
  TrayIcon1->OnBalloonClick = click;
  StartTimer =
      MakeTimer(this, u"StartTimer", kStartDelayMs, true, [this](platform::TObject* s) { StartTimerTimer(s); });
  // An interval of 1 ms makes the first read follow the start's wait at once; RunTimerTimer then
  // sets the regular kTickMs.
  RunTimer = MakeTimer(this, u"RunTimer", 1, false, [this](platform::TObject* s) { RunTimerTimer(s); });
  WebTimer = MakeTimer(this, u"WebTimer", kFirstWebCheckMs, false, [this](platform::TObject* s) { WebTimerTimer(s); });
  tm_hello = MakeTimer(this, u"tm_hello", kHelloMs, true, [this](platform::TObject* s) { tm_helloTimer(s); });

  FState.vgs_bgdir = ExchangeFolder(platform::GetSpecialFolderPath(platform::CSIDL_COMMON_APPDATA));
  FState.vgs_bgexedir = platform::OwnFolder();
  const double now = platform::Now();
  FState.vgd_startdate = std::floor(now);
  FState.vgd_webinfo_date = now;
  // The first read comes minutes after the start: the log says where and when.
  Log("reads the reminder files of \"" + FState.vgs_bgdir + "\" every " + std::to_string(kTickMs / 1000) + " s from " +
      std::to_string(kStartDelayMs / 60000) + " minutes after its start");
}

Tfmbg_1000::~Tfmbg_1000() {
  // The event handlers capture this and use FState and FWeb, so the components go here, while
  // those members still exist.
  DestroyComponents();
}

std::vector<bool> Tfmbg_1000::Primaries() const {
  if (monitorPrimaries) return monitorPrimaries();
  std::vector<bool> primaries;
  const int32_t count = platform::vcl::Screen().MonitorCount();
  for (int32_t i = 0; i < count; ++i) primaries.push_back(platform::vcl::Screen().Monitors(i).Primary);
  return primaries;
}

void Tfmbg_1000::StartTimerTimer(platform::TObject*) {
  Handler("StartTimer", [&] {
    StartTimer->SetEnabled(false);
    RunTimer->SetEnabled(true);
    // Sixteen minutes back: 960 s is more than the 900 s of kShowRefSeconds, so the first tick may
    // show at once unless the files it reads set another reference.
    FState.vgd_showref = platform::Now() - 960.0 / 86400.0;
  });
}

void Tfmbg_1000::RunTimerTimer(platform::TObject*) {
  Handler("RunTimer", [&] {
    const double now = platform::Now();
    // Any change of date, forward or back, starts the medication slots' counts afresh.
    if (std::floor(now) != FState.vgd_startdate) {
      FState.vgi_slotcount = {0, 0, 0, 0, 0};
      FState.vgd_startdate = std::floor(now);
    }
    // Set before the reading: if that throws, the next tick still comes after 30 s and not after 1
    // ms.
    RunTimer->SetInterval(kTickMs);
    RunReaders(FState, now, Primaries());
    // The web addresses come from the start data, so the web checks wait for a first read.
    if (!WebTimer->Enabled()) WebTimer->SetEnabled(true);
    // Rounding to whole milliseconds keeps the limit exact: 900000 ms does not pass, 900001 does.
    if ((FState.vgb_new || FState.vgb_medactive) &&
        std::llround((now - FState.vgd_showref) * 86400000.0) > kShowRefSeconds * 1000) {
      ShowIt(FState, *TrayIcon1, now);
    }
  });
}

void Tfmbg_1000::WebTimerTimer(platform::TObject*) {
  Handler("WebTimer", [&] {
    // Changed before the fetches, so an error in them cannot leave the interval at the first five
    // minutes.
    if (WebTimer->Interval() != kWebCheckMs) WebTimer->SetInterval(kWebCheckMs);
    if (Check_Newversion(FState, FWeb) == 2) {
      FState.vgb_newversion = true;
      FState.vgb_new = true;
    }
    if (Check_WebInfo_Message(FState, FWeb) == 2) {
      FState.vgb_webinfo = true;
      FState.vgb_new = true;
    }
  });
}

void Tfmbg_1000::tm_helloTimer(platform::TObject*) {
  tm_hello->SetEnabled(false);
}

void Tfmbg_1000::TrayIcon1BalloonClick(platform::TObject*) {
  Handler("TrayIcon1BalloonClick", [&] {
    // Hidden first, so the icon goes even when no program can be started.
    TrayIcon1->SetVisible(false);
    const std::string program = FState.vgs_bgexedir + kMainProgram;
    struct stat st {};
    // A directory can carry the execute bit too, hence the test for a regular file.
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) return;
    if (!platform::Processes().SpawnDetached({program, kToMessagesArgument})) {
      Log("\"" + program + "\" did not start");
    }
  });
}

void Tfmbg_1000::Shutdown() {
  TrayIcon1->SetVisible(false);
}

}  // namespace dovra::background
