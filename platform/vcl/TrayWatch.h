// Whether the desktop has a tray, decided again whenever one may have come:
// a StatusNotifierItem host behind org.kde.StatusNotifierWatcher on the
// session bus, or, under X11, an owner of the XEmbed tray selection. Qt
// answers its own question once per process and keeps the answer (Qt 6.4:
// its first tray check fixes whether it uses the watcher), so the layer
// makes Qt's tray icon only once this says there is a tray. Only
// TrayIcon.cpp uses it; it is a QObject because Qt delivers D-Bus signals
// to slots.
#pragma once

#include <QObject>
#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform::vcl {

class TrayWatch : public QObject {
  Q_OBJECT

 public:
  // The one watch of the application, made at the first call.
  static TrayWatch& Instance();
  ~TrayWatch() override;
  TrayWatch(const TrayWatch&) = delete;
  TrayWatch& operator=(const TrayWatch&) = delete;

  bool Available() const { return FStatusNotifierHost || FXembedTray; }

 signals:
  // The answer turned to yes.
  void Appeared();

 private slots:
  void AskStatusNotifierHost();

 private:
  explicit TrayWatch(QObject* parent);
  void WatchXEmbed();
  void ReadXEvents();
  void Set(bool& flag, bool on);

  bool FStatusNotifierHost = false;
  bool FXembedTray = false;
  uint64_t FAsked = 0;             // the question to the watcher last asked
  xcb_connection_t* FX = nullptr;  // our own connection, owned
  uint32_t FSelection = 0;         // the atoms _NET_SYSTEM_TRAY_S<screen> and MANAGER
  uint32_t FManager = 0;
  QSocketNotifier* FXEvents = nullptr;  // a child
};

}  // namespace platform::vcl
