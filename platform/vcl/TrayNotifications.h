// The tray icon's balloon as a freedesktop desktop notification, wherever
// the desktop has a notification service (with a tray or without): Notify
// with the default action and the desktop-entry hint, CloseNotification,
// and the ActionInvoked and NotificationClosed signals. Only TrayIcon.cpp
// uses it; it is a QObject because Qt delivers D-Bus signals to slots.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform::vcl {

class TrayNotifications : public QObject {
  Q_OBJECT

 public:
  // onClick runs when the user clicks the notification shown last.
  TrayNotifications(const QDBusConnection& bus, std::function<void()> onClick);
  ~TrayNotifications() override;
  TrayNotifications(const TrayNotifications&) = delete;
  TrayNotifications& operator=(const TrayNotifications&) = delete;

  // Shows a notification in place of the one shown last; the answer with
  // its id comes later through the event loop. unavailable, when given,
  // runs instead when the bus has no notification service and this is
  // still the last call.
  void Notify(const QString& appName, const QString& icon, const QString& title, const QString& body, int timeoutMs,
              std::function<void()> unavailable = {});
  // Closes the notification shown last, if any.
  void Close();

 private slots:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);

 private:
  QDBusConnection FBus;
  std::function<void()> FOnClick;
  uint FShown = 0;      // the server's id of the notification shown last, 0 for none
  uint64_t FAsked = 0;  // counts Notify and Close calls; an answer to an older one is outdated
};

}  // namespace platform::vcl
