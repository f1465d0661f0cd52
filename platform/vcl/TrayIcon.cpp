/*
 * A tray icon and its balloons are passed to a backend, which TTrayIcon::Show makes on first use:
 * one for the installed host, or one for the desktop. On the desktop the two take separate ways.
 * The icon waits until TrayWatch finds a tray, over D-Bus or X11, and only then becomes a
 * QSystemTrayIcon; balloons go out at once as D-Bus calls through TrayNotifications. Answers come
 * back asynchronously, so TrayNotifications and TrayWatch each number their requests in FAsked to
 * tell a late answer from the current one.
 */
#include "platform/vcl/TrayIcon.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/TrayNotifications.h"
#include "platform/vcl/TrayWatch.h"

namespace platform::vcl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBusName = QStringLiteral("dovra-notifications");
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

std::string gBusAddress;  // empty: the session bus

QDBusConnection NotificationBus() {
  if (gBusAddress.empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromStdString(gBusAddress), kBusName);
}

// The Parts write line breaks as CR LF.
QString Lines(std::u16string_view text) {
  QString s = ToQString(text);
  // CR LF goes first; were the lone CR replaced before it, each CR LF would become two line
  // breaks.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// A notification body may be read as markup; the balloon text is plain.
// The blank lines that frame a balloon's text would only pad it.
QString NotificationBody(std::u16string_view text) {
  // Lines comes first so that the trimming need look for LF alone: CR LF, Done, CR LF ends up as
  // Done.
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

// A larger value would turn negative as an int: 4294967295 would become -1, which asks the
// notification service for its own default time.
int TimeoutMs(uint32_t ms) {
  return static_cast<int>(std::min<uint32_t>(ms, INT32_MAX));
}

}  // namespace

void SetNotificationBus(const std::string& address) {
  if (address == gBusAddress) return;
  // The named connection is dropped when the address changes, since connectToBus hands back an
  // existing connection of that name whatever the address.
  if (!gBusAddress.empty()) QDBusConnection::disconnectFromBus(kBusName);
  gBusAddress = address;
}

TrayNotifications::TrayNotifications(const QDBusConnection& bus, std::function<void()> onClick)
    : FBus(bus), FOnClick(std::move(onClick)) {
  // These signals can also arrive for other programs' notifications, so the slots compare the id
  // with FShown. SLOT names the slot as text: a changed name or parameter list still compiles and
  // fails only at run time.
  FBus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
  FBus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

TrayNotifications::~TrayNotifications() {
  Close();
  FBus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(ActionInvoked(uint, QString)));
  FBus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(NotificationClosed(uint, uint)));
}

// Sends the balloon without waiting for the answer. FShown goes out as the id to replace: 0 asks
// for a new notification, another value lets the service swap that one's content in place.
void TrayNotifications::Notify(const QString& appName, const QString& icon, const QString& title, const QString& body,
                               int timeoutMs, std::function<void()> unavailable) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  // The service expects this hint as a D-Bus byte, hence uchar; a plain int would be sent as
  // another type.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{1}));
  // The desktop names, groups and may silence the notification by it.
  const QString desktopEntry = QGuiApplication::desktopFileName();
  hints.insert(QStringLiteral("desktop-entry"), desktopEntry.isEmpty() ? QStringLiteral("dovra") : desktopEntry);
  // The order of the arguments is the method's signature. The actions list pairs a key with its
  // label; "default" is the key that comes back for a click on the notification itself, and
  // ActionInvoked accepts no other.
  call << appName << FShown << icon << title << body << QStringList{QStringLiteral("default"), title} << hints
       << timeoutMs;
  const uint64_t asked = ++FAsked;
  // The watcher is a child, so an answer after this object is gone is dropped.
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this, asked, unavailable = std::move(unavailable)](QDBusPendingCallWatcher* w) {
                     QDBusPendingReply<uint> reply = *w;
                     w->deleteLater();
                     if (reply.isError()) {
                       // No notification service: the caller's other way, if it has one and
                       // this balloon is still the last; else it is lost, as on a desktop
                       // that hides balloons.
                       const QDBusError::ErrorType error = reply.error().type();
                       if ((error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected) &&
                           asked == FAsked && unavailable)
                         unavailable();
                       return;
                     }
                     // Take two quick balloons, asked as 1 and 2, with nothing shown. Answer 1
                     // brings id 7, which is stale and not FShown, so 7 is closed; answer 2 brings
                     // id 8, which is kept. Had id 5 been shown, both would replace it and bring
                     // back 5, and the comparison with FShown keeps the stale answer from closing
                     // the live balloon.
                     if (asked == FAsked) {
                       FShown = reply.value();
                     } else if (reply.value() != FShown) {
                       // A Close or a newer Notify came before this answer.
                       QDBusMessage close =
                           QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
                       close << reply.value();
                       FBus.send(close);
                     }
                   });
}

void TrayNotifications::Close() {
  // Raised even when nothing is shown, so that an answer still on its way becomes stale; with
  // FShown at 0, its notification is closed as soon as its id is known.
  ++FAsked;
  if (FShown == 0) return;
  QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
  close << FShown;
  FShown = 0;
  FBus.send(close);
}

void TrayNotifications::ActionInvoked(uint id, const QString& actionKey) {
  // FShown is 0 while no notification is known, so id 0 must not count as a match.
  if (id == 0 || id != FShown || actionKey != QLatin1String("default")) return;
  if (FOnClick) FOnClick();
}

void TrayNotifications::NotificationClosed(uint id, uint) {
  // Forgetting the id keeps the next Notify from asking to replace a notification that is gone.
  if (id == FShown) FShown = 0;
}

// ---- TrayWatch

TrayWatch& TrayWatch::Instance() {
  static QPointer<TrayWatch> watch;  // gone with the application
  if (!watch) watch = new TrayWatch(QCoreApplication::instance());
  return *watch;
}

// WatchXEmbed may find a tray before the constructor returns, when nobody can be connected to
// Appeared yet. Users must therefore ask Available() first and wait for the signal only if it says
// no.
TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
  const QString platform = QGuiApplication::platformName();
  const bool x11 = platform == QLatin1String("xcb");
  // Offscreen and the like have no tray, whatever the session bus holds.
  if (!x11 && !platform.startsWith(QLatin1String("wayland"))) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    auto* names = new QDBusServiceWatcher(
        kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    QObject::connect(names, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::AskStatusNotifierHost);
    QObject::connect(names, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
      // A question asked before the watcher left could still be answered with yes; the new number
      // voids that answer.
      ++FAsked;
      Set(FStatusNotifierHost, false);
    });
    // A watcher may come first and the panel's host a moment later.
    bus.connect(QString(), QString(), kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(AskStatusNotifierHost()));
    AskStatusNotifierHost();
  }
  if (x11) WatchXEmbed();
}

TrayWatch::~TrayWatch() {
  // The notifier goes before the connection, because xcb_disconnect closes the descriptor it
  // watches.
  delete FXEvents;
  if (FX != nullptr) xcb_disconnect(FX);
}

// The question Qt asks too, but without spending Qt's one answer: is a
// watcher there, with a host behind it?
void TrayWatch::AskStatusNotifierHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  const uint64_t asked = ++FAsked;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QDBusVariant> reply = *w;
    w->deleteLater();
    // Questions may overlap when a watcher and its host register in quick succession; only the
    // last one counts. An error, or no answer within 5000 ms, means no host.
    if (asked == FAsked) Set(FStatusNotifierHost, !reply.isError() && reply.value().variant().toBool());
  });
}

// A connection of our own to the X server, so that its event mask on the
// root window is ours alone: a tray that starts announces itself there
// (MANAGER), and the selection's owner says whether one runs now.
void TrayWatch::WatchXEmbed() {
  int screen = 0;
  FX = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(FX) != 0) {
    // xcb_connect returns an object even when it fails, and that too has to be released.
    xcb_disconnect(FX);
    FX = nullptr;
    return;
  }
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(FX));
  for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
  if (roots.rem <= 0) return;
  auto atom = [this](const std::string& name) {
    // The 0 has the server create a missing atom. Otherwise, before a first tray had ever run,
    // there would be no value to compare its announcement with.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(FX, xcb_intern_atom(FX, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const uint32_t value = reply != nullptr ? reply->atom : uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  };
  // Each screen has its own selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
  FSelection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screen));
  FManager = atom("MANAGER");
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // The mask is set before the owner is asked for, so a tray that starts in between still shows up
  // through its message. The other order would leave a gap.
  xcb_change_window_attributes(FX, roots.data->root, XCB_CW_EVENT_MASK, &mask);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(FX, xcb_get_selection_owner(FX, FSelection), nullptr);
  Set(FXembedTray, owner != nullptr && owner->owner != XCB_NONE);
  std::free(owner);
  FXEvents = new QSocketNotifier(xcb_get_file_descriptor(FX), QSocketNotifier::Read, this);
  QObject::connect(FXEvents, &QSocketNotifier::activated, this, [this] { ReadXEvents(); });
  // While waiting for the replies, xcb may have moved events from the socket into its own queue,
  // and the notifier would not signal for those.
  ReadXEvents();  // what came in with the answers
}

void TrayWatch::ReadXEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(FX)) {
    // The top bit marks an event that a client sent, as a MANAGER message is; it is masked off to
    // compare the type alone.
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      // The second data word names the selection that was taken, so managers of other things, or
      // of other screens' trays, are ignored.
      if (message->type == FManager && message->format == 32 && message->data.data32[1] == FSelection)
        Set(FXembedTray, true);
    }
    std::free(event);
  }
  // A broken connection keeps its socket readable, so the notifier would fire without end.
  if (xcb_connection_has_error(FX) != 0) FXEvents->setEnabled(false);
}

// Appeared is emitted only on the step from no tray to some tray; a second kind of tray that joins
// the first changes its flag silently. Changes to the flags should come through here, or waiting
// icons would not be told.
void TrayWatch::Set(bool& flag, bool on) {
  const bool before = Available();
  flag = on;
  if (!before && Available()) emit Appeared();
}

// Where the icon lives: the desktop, or a test's host.
class TTrayIcon::Backend {
 public:
  virtual ~Backend() = default;
  virtual void SetVisible(bool on) = 0;
  virtual void SetHint(const QString& hint) = 0;
  virtual void ShowBalloon(const TTrayIcon& icon) = 0;
};

namespace {

// The icon goes to Qt's tray once the desktop has one (at once, or when it
// comes); a balloon goes to the desktop's notification service whenever
// there is one, and to Qt's own bubble only where there is none.
class DesktopBackend final : public TTrayIcon::Backend {
 public:
  explicit DesktopBackend(TTrayIcon& owner)
      : LOwner(owner), FNotifications(NotificationBus(), [&owner] {
          if (owner.OnBalloonClick) Guarded([&] { owner.OnBalloonClick(&owner); });
        }) {}
  void SetVisible(bool on) override {
    // Stored even while no tray exists: MakeTray applies it later, so an icon hidden during the
    // wait is made hidden.
    FVisible = on;
    if (!on) FNotifications.Close();
    if (FTray) {
      FTray->setVisible(on);
      return;
    }
    // One waiting connection is enough; show, hide and show again during the wait must not add a
    // second.
    if (!on || FWaiting) return;
    TrayWatch& watch = TrayWatch::Instance();
    if (watch.Available()) {
      MakeTray();
    } else {
      // The backend is no QObject, so its member FNotifications serves as the context: the
      // connection ends when the backend is destroyed.
      FWaiting = QObject::connect(&watch, &TrayWatch::Appeared, &FNotifications, [this] {
        if (!FTray) MakeTray();
      });
    }
  }
  void SetHint(const QString& hint) override {
    FHint = hint;
    if (FTray) FTray->setToolTip(hint);
  }
  void ShowBalloon(const TTrayIcon& icon) override {
    const QString title = Lines(icon.BalloonTitle()), text = Lines(icon.BalloonHint());
    const TBalloonFlags flags = icon.BalloonFlags();
    const int timeoutMs = TimeoutMs(icon.BalloonTimeout());
    // The fallback holds copies because it runs after this call has returned, when the icon's
    // properties may have changed. It takes the unescaped text, and checks the tray and FVisible
    // at that later time.
    FNotifications.Notify(AppName(), NotificationIcon(flags), title, NotificationBody(icon.BalloonHint()), timeoutMs,
                          [this, title, text, flags, timeoutMs] {
                            if (FTray && FVisible) FTray->showMessage(title, text, TrayMessageIcon(flags), timeoutMs);
                          });
  }

 private:
  void MakeTray() {
    // Ends the wait, so that a tray which leaves and comes back does not call in here again. When
    // the tray was there at once, FWaiting is empty and this does nothing.
    QObject::disconnect(FWaiting);
    FWaiting = {};
    FTray = std::make_unique<QSystemTrayIcon>(ApplicationIcon());
    FTray->setToolTip(FHint);
    TTrayIcon& owner = LOwner;
    QObject::connect(FTray.get(), &QSystemTrayIcon::activated, FTray.get(),
                     [&owner](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger && owner.OnClick) Guarded([&] { owner.OnClick(&owner); });
                       if (reason == QSystemTrayIcon::DoubleClick && owner.OnDblClick)
                         Guarded([&] { owner.OnDblClick(&owner); });
                     });
    QObject::connect(FTray.get(), &QSystemTrayIcon::messageClicked, FTray.get(), [&owner] {
      if (owner.OnBalloonClick) Guarded([&] { owner.OnBalloonClick(&owner); });
    });
    FTray->setVisible(FVisible);
  }

  TTrayIcon& LOwner;
  TrayNotifications FNotifications;
  std::unique_ptr<QSystemTrayIcon> FTray;  // once the desktop has a tray
  QMetaObject::Connection FWaiting;        // for a tray to come
  QString FHint;
  bool FVisible = false;
};

ITrayHost* gHost = nullptr;  // not owned

class HostBackend final : public TTrayIcon::Backend {
 public:
  HostBackend(ITrayHost& host, TTrayIcon& icon) : LHost(host), LIcon(icon) {}
  // Runs from the icon's destructor, when the icon's texts are already destroyed, so Forget may
  // use the icon's address but not read its properties.
  ~HostBackend() override { LHost.Forget(LIcon); }
  void SetVisible(bool on) override { LHost.SetVisible(LIcon, on); }
  void SetHint(const QString&) override {}
  void ShowBalloon(const TTrayIcon&) override { LHost.ShowBalloon(LIcon); }

 private:
  ITrayHost& LHost;  // not owned; outlives the icon
  TTrayIcon& LIcon;
};

}  // namespace

void SetTrayHost(ITrayHost* host) {
  gHost = host;
}

void RecordingTrayHost::SetVisible(TTrayIcon& icon, bool on) {
  // Erasing first keeps an icon in the list at most once, however often it is shown.
  std::erase(FShown, &icon);
  if (on) FShown.push_back(&icon);
}

void RecordingTrayHost::ShowBalloon(TTrayIcon& icon) {
  // The values are copied, so later changes to the icon leave the record as it was shown.
  balloons.push_back({&icon, icon.BalloonTitle(), icon.BalloonHint(), icon.BalloonTimeout(), icon.BalloonFlags()});
}

void RecordingTrayHost::Forget(TTrayIcon& icon) {
  std::erase(FShown, &icon);
  // The records stay for the test to check after the icon is gone; only their pointers are
  // cleared.
  for (Balloon& b : balloons) {
    if (b.icon == &icon) b.icon = nullptr;
  }
}

bool RecordingTrayHost::Shows(const TTrayIcon& icon) const {
  return std::find(FShown.begin(), FShown.end(), &icon) != FShown.end();
}

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner) {}

// Defined here, where Backend is a complete type, because the unique_ptr needs that to delete it.
TTrayIcon::~TTrayIcon() = default;

TTrayIcon::Backend& TTrayIcon::Show() {
  if (!FBackend) {
    // Qt's own tray check is not asked here: its first answer would stay.
    if (gHost != nullptr)
      FBackend = std::make_unique<HostBackend>(*gHost, *this);
    else
      FBackend = std::make_unique<DesktopBackend>(*this);
    // Hands over a hint that was set before there was a backend, which SetHint could only store.
    FBackend->SetHint(Lines(FHint));
  }
  return *FBackend;
}

void TTrayIcon::SetVisible(bool on) {
  if (on == FVisible) return;
  FVisible = on;
  if (on || FBackend) Show().SetVisible(on);
}

void TTrayIcon::SetHint(std::u16string hint) {
  FHint = std::move(hint);
  if (FBackend) FBackend->SetHint(Lines(FHint));
}

void TTrayIcon::ShowBalloonHint() {
  if (!FVisible || (FBalloonTitle.empty() && FBalloonHint.empty())) return;
  Show().ShowBalloon(*this);
}

}  // namespace platform::vcl
