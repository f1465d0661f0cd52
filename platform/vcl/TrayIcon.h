// The notification-area icon and its balloon. Where the desktop has a tray
// the icon is Qt's tray icon; elsewhere (plain GNOME, offscreen, Xvfb) there
// is no icon to show, and the balloon becomes a desktop notification over
// D-Bus whose click raises OnBalloonClick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

namespace platform::vcl {

enum TBalloonFlags : uint8_t { bfNone, bfInfo, bfWarning, bfError };

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* owner);
  ~TTrayIcon() override;

  // Hiding the icon also closes its balloon.
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  // The tooltip; CR LF breaks lines.
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string hint);
  const std::u16string& BalloonTitle() const { return balloonTitle_; }
  void SetBalloonTitle(std::u16string title) { balloonTitle_ = std::move(title); }
  const std::u16string& BalloonHint() const { return balloonHint_; }
  void SetBalloonHint(std::u16string text) { balloonHint_ = std::move(text); }
  uint32_t BalloonTimeout() const { return balloonTimeout_; }
  void SetBalloonTimeout(uint32_t ms) { balloonTimeout_ = ms; }
  TBalloonFlags BalloonFlags() const { return balloonFlags_; }
  void SetBalloonFlags(TBalloonFlags flags) { balloonFlags_ = flags; }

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

  std::unique_ptr<Backend> backend_;  // made when first shown
  bool visible_ = false;
  std::u16string hint_;
  std::u16string balloonTitle_;
  std::u16string balloonHint_;
  uint32_t balloonTimeout_ = 10000;
  TBalloonFlags balloonFlags_ = bfNone;
};

// The bus that notifications go to when there is no tray: the session bus,
// or the bus at address (a test's private bus); an empty address restores
// the session bus. Icons shown afterwards use it.
void SetNotificationBus(const std::string& address);

}  // namespace platform::vcl
