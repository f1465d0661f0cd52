// The background program's frame: a model of the main form that is never
// shown, with the notification-area icon, the start, reading and web
// timers, the shared state and the icon's click.
#pragma once

#include <memory>
#include <vector>

#include "background/BackgroundState.h"
#include "background/WebChecks.h"
#include "platform/net/Http.h"
#include "platform/rtl/Classes.h"

namespace platform::vcl {
class TTimer;
class TTrayIcon;
}  // namespace platform::vcl

namespace dovra::background {

inline constexpr char16_t kApplicationTitle[] = u"Dovra Background";
inline constexpr uint32_t kStartDelayMs = 300000;
inline constexpr uint32_t kTickMs = 30000;
inline constexpr uint32_t kFirstWebCheckMs = 300000;
inline constexpr uint32_t kWebCheckMs = 1800000;
inline constexpr uint32_t kHelloMs = 7000;
// A check is held back until this long after the display reference.
inline constexpr int64_t kShowRefSeconds = 900;

class Tfmbg_1000 : public platform::TComponent {
 public:
  // client: the web checks' (owned; a libcurl one when none is given).
  explicit Tfmbg_1000(platform::TComponent* owner, std::unique_ptr<platform::net::HttpClient> client = nullptr);
  ~Tfmbg_1000() override;
  const char* ClassName() const override { return "Tfmbg_1000"; }

  // The exchange folder of the shell folder: "<folder>/Dovra/background/",
  // empty when the folder is empty.
  static std::string ExchangeFolder(const std::u16string& specialFolder);

  void StartTimerTimer(platform::TObject* sender);
  void RunTimerTimer(platform::TObject* sender);
  void WebTimerTimer(platform::TObject* sender);
  void tm_helloTimer(platform::TObject* sender);
  void TrayIcon1BalloonClick(platform::TObject* sender);
  // The end: the icon hidden, its notification closed.
  void Shutdown();

  TBackgroundState& State() { return FState; }
  WebAccess& Web() { return FWeb; }
  // Where monitors come from in place of the screen (tests); empty uses it.
  std::function<std::vector<bool>()> monitorPrimaries;

  platform::vcl::TTrayIcon* TrayIcon1;  // owned through the component list
  platform::vcl::TTimer* StartTimer;
  platform::vcl::TTimer* RunTimer;
  platform::vcl::TTimer* WebTimer;
  platform::vcl::TTimer* tm_hello;

 private:
  std::vector<bool> Primaries() const;

  TBackgroundState FState;
  std::unique_ptr<platform::net::HttpClient> FClient;
  WebAccess FWeb;
};

}  // namespace dovra::background
