// The desktop services the tray icon talks to, as tests' own: a private
// session bus (dbus-daemon, ended with the test, however it ends), a
// notification service and a StatusNotifierItem watcher on it; and an X
// server (Xvfb).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>
#include <string>
#include <vector>

namespace platform::vcl::testing {

inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(out[1], STDOUT_FILENO);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The address is the first line the daemon prints.
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (FPid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') FAddress += c;
    ::close(out[0]);
  }
  ~PrivateBus() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& Address() const { return FAddress; }

 private:
  pid_t FPid = -1;
  std::string FAddress;
};

// An X server of the test's own on a free display, gone with the test;
// its one screen of the size given ("1024x768x24").
class Xvfb {
 public:
  explicit Xvfb(const char* screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, however it ends
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0;
    while (got < 15) {
      const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0 || std::memchr(buffer, '\n', got + n) != nullptr) {
        got += n > 0 ? n : 0;
        break;
      }
      got += n;
    }
    close(fds[0]);
    if (got > 0) FDisplay = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
  }
  ~Xvfb() { Stop(); }
  // Ends the server now, as a session's end does.
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = -1;
  std::string FDisplay;
};

// A test program's own desktop for Qt's xcb platform: its X server and its
// session bus, put into the environment; Failure() names what did not
// start (empty once both run).
class XSession {
 public:
  explicit XSession(const char* screen = "1024x768x24") : FServer(screen) {
    if (FServer.Display().empty()) {
      FFailure = "Xvfb did not start (scripts/setup installs it)";
      return;
    }
    if (FBus.Address().empty()) {
      FFailure = "dbus-daemon did not start (scripts/setup installs it)";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", FBus.Address().c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("DISPLAY", FServer.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("QT_QPA_PLATFORMTHEME");
  }
  const std::string& Failure() const { return FFailure; }

 private:
  Xvfb FServer;
  PrivateBus FBus;
  std::string FFailure;
};

// What a fake recorded, read by the test while the fake may answer in
// another thread.
template <typename T>
class Recorded {
 public:
  void Add(T value) {
    std::lock_guard lock(FMutex);
    FValues.push_back(std::move(value));
  }
  std::vector<T> All() const {
    std::lock_guard lock(FMutex);
    return FValues;
  }

 private:
  mutable std::mutex FMutex;
  std::vector<T> FValues;
};

// The hints of a recorded Notify (its seventh argument, a{sv}).
inline QVariantMap NotifyHints(const QVariantList& notify) {
  return notify.size() > 6 ? qdbus_cast<QVariantMap>(notify[6]) : QVariantMap();
}

// A round trip from the fake's connection, then one from the icon's: every
// message sent so far has reached the icon's connection, and the event loop
// delivers it next.
inline bool DrainNotifications(QDBusConnection& server, const std::string& busAddress) {
  const auto ping = [] {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
  };
  if (server.call(ping(), QDBus::Block, 5000).type() != QDBusMessage::ReplyMessage) return false;
  QDBusConnection icon =
      QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("dovra-notifications"));
  return icon.call(ping(), QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// org.freedesktop.Notifications as far as the icon uses it: Notify answers
// a new id, or the replaced one; CloseNotification is recorded.
class FakeNotificationService final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kNotificationService) return false;
    if (message.member() == QLatin1String("Notify") && message.arguments().size() == 8) {
      FNotifies.Add(message.arguments());
      const uint replaces = message.arguments()[1].toUInt();
      connection.send(message.createReply(QVariant::fromValue(replaces != 0 ? replaces : FNextId++)));
      return true;
    }
    if (message.member() == QLatin1String("CloseNotification") && message.arguments().size() == 1) {
      FClosed.Add(message.arguments()[0].toUInt());
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
  std::vector<QVariantList> Notifies() const { return FNotifies.All(); }
  std::vector<uint> Closed() const { return FClosed.All(); }

 private:
  Recorded<QVariantList> FNotifies;
  Recorded<uint> FClosed;
  uint FNextId = 41;  // only the answering thread
};

// org.kde.StatusNotifierWatcher with a host behind it, as a panel's tray
// has: it answers its properties and records the items that register.
// Qt asks it while it waits for the answer, so the watcher must live in a
// thread of its own (moveToThread) when it runs in the program it serves.
class FakeStatusNotifierWatcher final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QVariantList a = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
      const std::vector<QString> items = FItems.All();
      QVariantMap all{{QStringLiteral("RegisteredStatusNotifierItems"), QStringList(items.begin(), items.end())},
                      {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                      {QStringLiteral("ProtocolVersion"), 0}};
      if (message.member() == QLatin1String("Get") && a.size() == 2 && all.contains(a[1].toString())) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(a[1].toString())))));
        return true;
      }
      if (message.member() == QLatin1String("GetAll")) {
        connection.send(message.createReply(all));
        return true;
      }
      return false;
    }
    if (message.interface() != kWatcherService || a.size() != 1) return false;
    if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
      // A service name, or a path on the caller's own connection.
      const QString item = a[0].toString();
      FItems.Add(item.startsWith(QLatin1Char('/')) ? message.service() : item);
    } else if (message.member() != QLatin1String("RegisterStatusNotifierHost")) {
      return false;
    }
    connection.send(message.createReply());
    return true;
  }
  // The bus names of the items that registered.
  std::vector<QString> Items() const { return FItems.All(); }

 private:
  Recorded<QString> FItems;
};

}  // namespace platform::vcl::testing
