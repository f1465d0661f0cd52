#include "platform/vcl/TrayIcon.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <algorithm>

#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/TrayNotifications.h"

namespace platform::vcl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBusName = QStringLiteral("dovra-notifications");

std::string gBusAddress;  // empty: the session bus

QDBusConnection NotificationBus() {
  if (gBusAddress.empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromStdString(gBusAddress), kBusName);
}

// The Parts write line breaks as CR LF.
QString Lines(std::u16string_view text) {
  QString s = ToQString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// A notification body may be read as markup; the balloon text is plain.
// The blank lines that frame a balloon's text would only pad it.
QString NotificationBody(std::u16string_view text) {
  QString body = Lines(text);
  while (body.startsWith(QLatin1Char('\n'))) body.remove(0, 1);
  while (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  return body.toHtmlEscaped();
}

QString NotificationIcon(TBalloonFlags flags) {
  switch (flags) {
    case bfInfo:
      return QStringLiteral("dialog-information");
    case bfWarning:
      return QStringLiteral("dialog-warning");
    case bfError:
      return QStringLiteral("dialog-error");
    case bfNone:
      break;
  }
  return {};
}

QSystemTrayIcon::MessageIcon TrayMessageIcon(TBalloonFlags flags) {
  switch (flags) {
    case bfInfo:
      return QSystemTrayIcon::Information;
    case bfWarning:
      return QSystemTrayIcon::Warning;
    case bfError:
      return QSystemTrayIcon::Critical;
    case bfNone:
      break;
  }
  return QSystemTrayIcon::NoIcon;
}

QString AppName() {
  if (Application() != nullptr && !Application()->Title().empty()) return ToQString(Application()->Title());
  return QCoreApplication::applicationName();
}

}  // namespace

void SetNotificationBus(const std::string& address) {
  if (address == gBusAddress) return;
  if (!gBusAddress.empty()) QDBusConnection::disconnectFromBus(kBusName);
  gBusAddress = address;
}

TrayNotifications::TrayNotifications(const QDBusConnection& bus, std::function<void()> onClick)
    : bus_(bus), onClick_(std::move(onClick)) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

TrayNotifications::~TrayNotifications() {
  Close();
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(ActionInvoked(uint, QString)));
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(NotificationClosed(uint, uint)));
}

void TrayNotifications::Notify(const QString& appName, const QString& icon, const QString& title, const QString& body,
                               int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{1}));
  call << appName << shown_ << icon << title << body << QStringList{QStringLiteral("default"), title} << hints
       << timeoutMs;
  const uint64_t asked = ++asked_;
  // The watcher is a child, so an answer after this object is gone is dropped.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> reply = *w;
    w->deleteLater();
    // No notification service: the balloon is lost, as on a desktop that hides balloons.
    if (reply.isError()) return;
    if (asked == asked_) {
      shown_ = reply.value();
    } else if (reply.value() != shown_) {
      // A Close or a newer Notify came before this answer.
      QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
      close << reply.value();
      bus_.send(close);
    }
  });
}

void TrayNotifications::Close() {
  ++asked_;
  if (shown_ == 0) return;
  QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
  close << shown_;
  shown_ = 0;
  bus_.send(close);
}

void TrayNotifications::ActionInvoked(uint id, const QString& actionKey) {
  if (id == 0 || id != shown_ || actionKey != QLatin1String("default")) return;
  if (onClick_) onClick_();
}

void TrayNotifications::NotificationClosed(uint id, uint) {
  if (id == shown_) shown_ = 0;
}

// Where the icon lives: Qt's tray icon, or notifications only.
class TTrayIcon::Backend {
 public:
  virtual ~Backend() = default;
  virtual void SetVisible(bool on) = 0;
  virtual void SetHint(const QString& hint) = 0;
  virtual void ShowBalloon(const TTrayIcon& icon) = 0;
};

namespace {

class SystemTrayBackend final : public TTrayIcon::Backend {
 public:
  explicit SystemTrayBackend(TTrayIcon& owner) {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("dialog-information"));
    tray_.setIcon(icon);
    QObject::connect(&tray_, &QSystemTrayIcon::activated, [&owner](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger && owner.OnClick) Guarded([&] { owner.OnClick(&owner); });
      if (reason == QSystemTrayIcon::DoubleClick && owner.OnDblClick) Guarded([&] { owner.OnDblClick(&owner); });
    });
    QObject::connect(&tray_, &QSystemTrayIcon::messageClicked, [&owner] {
      if (owner.OnBalloonClick) Guarded([&] { owner.OnBalloonClick(&owner); });
    });
  }
  void SetVisible(bool on) override { tray_.setVisible(on); }
  void SetHint(const QString& hint) override { tray_.setToolTip(hint); }
  void ShowBalloon(const TTrayIcon& icon) override {
    tray_.showMessage(Lines(icon.BalloonTitle()), Lines(icon.BalloonHint()), TrayMessageIcon(icon.BalloonFlags()),
                      static_cast<int>(std::min<uint32_t>(icon.BalloonTimeout(), INT32_MAX)));
  }

 private:
  QSystemTrayIcon tray_;
};

class NotificationBackend final : public TTrayIcon::Backend {
 public:
  explicit NotificationBackend(TTrayIcon& owner)
      : notifications_(NotificationBus(), [&owner] {
          if (owner.OnBalloonClick) Guarded([&] { owner.OnBalloonClick(&owner); });
        }) {}
  void SetVisible(bool on) override {
    if (!on) notifications_.Close();
  }
  void SetHint(const QString&) override {}
  void ShowBalloon(const TTrayIcon& icon) override {
    notifications_.Notify(AppName(), NotificationIcon(icon.BalloonFlags()), Lines(icon.BalloonTitle()),
                          NotificationBody(icon.BalloonHint()),
                          static_cast<int>(std::min<uint32_t>(icon.BalloonTimeout(), INT32_MAX)));
  }

 private:
  TrayNotifications notifications_;
};

ITrayHost* gHost = nullptr;  // not owned

class HostBackend final : public TTrayIcon::Backend {
 public:
  HostBackend(ITrayHost& host, TTrayIcon& icon) : host_(host), icon_(icon) {}
  ~HostBackend() override { host_.Forget(icon_); }
  void SetVisible(bool on) override { host_.SetVisible(icon_, on); }
  void SetHint(const QString&) override {}
  void ShowBalloon(const TTrayIcon&) override { host_.ShowBalloon(icon_); }

 private:
  ITrayHost& host_;  // not owned; outlives the icon
  TTrayIcon& icon_;
};

}  // namespace

void SetTrayHost(ITrayHost* host) {
  gHost = host;
}

void RecordingTrayHost::SetVisible(TTrayIcon& icon, bool on) {
  std::erase(shown_, &icon);
  if (on) shown_.push_back(&icon);
}

void RecordingTrayHost::ShowBalloon(TTrayIcon& icon) {
  balloons.push_back({&icon, icon.BalloonTitle(), icon.BalloonHint(), icon.BalloonTimeout(), icon.BalloonFlags()});
}

void RecordingTrayHost::Forget(TTrayIcon& icon) {
  std::erase(shown_, &icon);
  for (Balloon& b : balloons) {
    if (b.icon == &icon) b.icon = nullptr;
  }
}

bool RecordingTrayHost::Shows(const TTrayIcon& icon) const {
  return std::find(shown_.begin(), shown_.end(), &icon) != shown_.end();
}

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner) {}

TTrayIcon::~TTrayIcon() = default;

TTrayIcon::Backend& TTrayIcon::Show() {
  if (!backend_) {
    if (gHost != nullptr)
      backend_ = std::make_unique<HostBackend>(*gHost, *this);
    else if (QSystemTrayIcon::isSystemTrayAvailable())
      backend_ = std::make_unique<SystemTrayBackend>(*this);
    else
      backend_ = std::make_unique<NotificationBackend>(*this);
    backend_->SetHint(Lines(hint_));
  }
  return *backend_;
}

void TTrayIcon::SetVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  if (on || backend_) Show().SetVisible(on);
}

void TTrayIcon::SetHint(std::u16string hint) {
  hint_ = std::move(hint);
  if (backend_) backend_->SetHint(Lines(hint_));
}

void TTrayIcon::ShowBalloonHint() {
  if (!visible_ || (balloonTitle_.empty() && balloonHint_.empty())) return;
  Show().ShowBalloon(*this);
}

}  // namespace platform::vcl
