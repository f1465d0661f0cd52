// The notification-area icon and its balloon. The icon (the program's) is
// Qt's tray icon once the desktop has a tray, at once or when one comes
// later (a program started at log-in before its panel); until then, or
// where none comes (plain GNOME, offscreen), there is no icon to show. The
// balloon is a desktop notification over D-Bus, whose click raises
// OnBalloonClick, wherever a notification service runs; Qt's own bubble
// beside its tray icon only where none does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

namespace platform::vcl {

enum TBalloonFlags : uint8_t { bfNone, bfInfo, bfWarning, bfError };

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* owner);
  ~TTrayIcon() override;

  // Hiding the icon also closes its balloon.
  bool Visible() const { return FVisible; }
  void SetVisible(bool on);
  // The tooltip; CR LF breaks lines.
  const std::u16string& Hint() const { return FHint; }
  void SetHint(std::u16string hint);
  const std::u16string& BalloonTitle() const { return FBalloonTitle; }
  void SetBalloonTitle(std::u16string title) { FBalloonTitle = std::move(title); }
  const std::u16string& BalloonHint() const { return FBalloonHint; }
  void SetBalloonHint(std::u16string text) { FBalloonHint = std::move(text); }
  uint32_t BalloonTimeout() const { return FBalloonTimeout; }
  void SetBalloonTimeout(uint32_t ms) { FBalloonTimeout = ms; }
  TBalloonFlags BalloonFlags() const { return FBalloonFlags; }
  void SetBalloonFlags(TBalloonFlags flags) { FBalloonFlags = flags; }

  // Raises the balloon with the current title, text, time-out and icon; a
  // balloon still shown is replaced. Nothing happens while the icon is
  // hidden, or when title and text are both empty.
  void ShowBalloonHint();

  // A click and a double click on the icon (only where a tray shows it),
  // and a click on the balloon or its notification.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnBalloonClick;
  const char* ClassName() const override { return "TTrayIcon"; }

  class Backend;

 private:
  Backend& Show();

  std::unique_ptr<Backend> FBackend;  // made when first shown
  bool FVisible = false;
  std::u16string FHint;
  std::u16string FBalloonTitle;
  std::u16string FBalloonHint;
  uint32_t FBalloonTimeout = 10000;
  TBalloonFlags FBalloonFlags = bfNone;
};

// Where icons show: the desktop (Qt's tray and notifications) unless a
// test installed a host of its own. An icon keeps the host it first showed
// on.
class ITrayHost {
 public:
  virtual ~ITrayHost() = default;
  virtual void SetVisible(TTrayIcon& icon, bool on) = 0;
  virtual void ShowBalloon(TTrayIcon& icon) = 0;
  // The icon goes; no call for it follows.
  virtual void Forget(TTrayIcon& icon) = 0;
};
// Not owned; nullptr restores the desktop.
void SetTrayHost(ITrayHost* host);

// Records what the icons show, for tests of the programs that use them; a
// test clicks through the icon's events itself.
class RecordingTrayHost final : public ITrayHost {
 public:
  struct Balloon {
    TTrayIcon* icon;  // not owned; nullptr once the icon is gone
    std::u16string title;
    std::u16string text;
    uint32_t timeoutMs;
    TBalloonFlags flags;
  };
  void SetVisible(TTrayIcon& icon, bool on) override;
  void ShowBalloon(TTrayIcon& icon) override;
  void Forget(TTrayIcon& icon) override;
  bool Shows(const TTrayIcon& icon) const;

  std::vector<Balloon> balloons;

 private:
  std::vector<const TTrayIcon*> FShown;  // not owned
};

// The bus that notifications go to when there is no tray: the session bus,
// or the bus at address (a test's private bus); an empty address restores
// the session bus. Icons shown afterwards use it.
void SetNotificationBus(const std::string& address);

}  // namespace platform::vcl
