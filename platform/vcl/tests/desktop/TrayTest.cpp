// The tray icon on a real desktop: trays of the test's own, an XEmbed tray
// (a window of the test's own connection that owns the tray selection of
// the test's X server) or a StatusNotifierItem watcher on the test's
// private session bus, and a notification service on that bus. Each test is
// one run of the program, so Qt answers its tray question afresh in each.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vcl/EventLoop.h"
#include "platform/vcl/TrayIcon.h"
#include "platform/vcl/tests/FakeDesktop.h"

namespace platform::vcl {
namespace {

using testing::FakeNotificationService;
using testing::FakeStatusNotifierWatcher;

// An XEmbed tray as a panel has one: it owns _NET_SYSTEM_TRAY_S0, says so
// to the root window's listeners (MANAGER), and embeds each icon that asks
// to dock in a window of its own.
class XEmbedTray {
 public:
  XEmbedTray() {
    FX = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FX)).data;
    FRoot = screen->root;
    FManager = xcb_generate_id(FX);
    xcb_create_window(FX, XCB_COPY_FROM_PARENT, FManager, FRoot, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    LPanel = xcb_generate_id(FX);
    const uint32_t black = screen->black_pixel;
    xcb_create_window(FX, XCB_COPY_FROM_PARENT, LPanel, FRoot, 900, 0, 64, 32, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &black);
    xcb_map_window(FX, LPanel);
    FSelection = Atom("_NET_SYSTEM_TRAY_S0");
    FOpcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
    FXembed = Atom("_XEMBED");
    xcb_flush(FX);
  }
  ~XEmbedTray() { xcb_disconnect(FX); }
  XEmbedTray(const XEmbedTray&) = delete;
  XEmbedTray& operator=(const XEmbedTray&) = delete;

  void Start() {
    xcb_set_selection_owner(FX, FManager, FSelection, XCB_CURRENT_TIME);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = FRoot;
    m.type = Atom("MANAGER");
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = FSelection;
    m.data.data32[2] = FManager;
    xcb_send_event(FX, 0, FRoot, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&m));
    xcb_flush(FX);
  }

  // Takes what came: an icon that asks to dock is embedded and told so.
  void Pump() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(FX)) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == FOpcode && m->data.data32[1] == 0) {
        LIcon = m->data.data32[2];
        xcb_reparent_window(FX, LIcon, LPanel, 4, 4);
        xcb_client_message_event_t notify{};
        notify.response_type = XCB_CLIENT_MESSAGE;
        notify.format = 32;
        notify.window = LIcon;
        notify.type = FXembed;
        notify.data.data32[0] = XCB_CURRENT_TIME;
        notify.data.data32[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
        notify.data.data32[3] = LPanel;
        xcb_send_event(FX, 0, LIcon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_map_window(FX, LIcon);
        xcb_flush(FX);
      }
      std::free(e);
    }
  }

  // The docked icon's pixels of the icon's blue, as the server shows them.
  int BluePixels() {
    if (LIcon == 0) return 0;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(FX, xcb_get_image(FX, XCB_IMAGE_FORMAT_Z_PIXMAP, LIcon, 0, 0, 22, 22, ~0u), nullptr);
    int n = 0;
    if (image != nullptr && xcb_get_image_data_length(image) >= 22 * 22 * 4) {
      const uint8_t* p = xcb_get_image_data(image);
      for (int i = 0; i < 22 * 22; ++i, p += 4)
        n += std::abs(p[2] - 0x2F) + std::abs(p[1] - 0x6F) + std::abs(p[0] - 0xB5) < 24;
    }
    std::free(image);
    return n;
  }

 private:
  uint32_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(FX, xcb_intern_atom(FX, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = r != nullptr ? r->atom : 0;
    std::free(r);
    return atom;
  }

  xcb_connection_t* FX;
  xcb_window_t FRoot = 0, FManager = 0, LPanel = 0, LIcon = 0;
  uint32_t FSelection = 0, FOpcode = 0, FXembed = 0;
};

class TrayTest : public ::testing::Test {
 protected:
  // The fakes answer in a thread of their own: Qt waits for some answers
  // without running this program's event loop.
  void SetUp() override {
    FServer = QDBusConnection::connectToBus(QString::fromLatin1(std::getenv("DBUS_SESSION_BUS_ADDRESS")),
                                            QStringLiteral("fake-desktop"));
    ASSERT_TRUE(FServer.isConnected());
    FNotifications.moveToThread(&FServices);
    FWatcher.moveToThread(&FServices);
    FServices.start();
  }
  void TearDown() override {
    FServer.unregisterObject(testing::kNotificationPath);
    FServer.unregisterObject(testing::kWatcherPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    FServices.quit();
    FServices.wait();
  }

  void StartNotificationService() {
    ASSERT_TRUE(FServer.registerVirtualObject(testing::kNotificationPath, &FNotifications));
    ASSERT_TRUE(FServer.registerService(testing::kNotificationService));
  }
  void StartStatusNotifierWatcher() {
    ASSERT_TRUE(FServer.registerVirtualObject(testing::kWatcherPath, &FWatcher));
    ASSERT_TRUE(FServer.registerService(testing::kWatcherService));
  }
  static bool QtBubbleShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QBalloonTip") && w->isVisible()) return true;
    return false;
  }
  static void Balloon(TTrayIcon& icon) {
    icon.SetBalloonTitle(u"Dovra Reminders: Due");
    icon.SetBalloonHint(u"Call the dentist.");
    icon.ShowBalloonHint();
  }
  // Time passing with the event loop running, as in a program at rest.
  static void Idle(uint32_t ms) {
    WaitUntil([] { return false; }, ms);
  }

  QDBusConnection FServer{QString()};
  QThread FServices;
  FakeNotificationService FNotifications;
  FakeStatusNotifierWatcher FWatcher;
};

TEST_F(TrayTest, UnderAnXEmbedTrayTheIconShowsAndItsBalloonIsANotification) {
  StartNotificationService();
  XEmbedTray tray;
  tray.Start();
  TTrayIcon icon(nullptr);
  icon.SetHint(u"Dovra Reminders");
  icon.SetVisible(true);
  EXPECT_TRUE(WaitUntil(
      [&] {
        tray.Pump();
        return tray.BluePixels() > 100;
      },
      10000))
      << "the docked icon shows the program's picture";

  Balloon(icon);
  ASSERT_TRUE(WaitUntil([&] { return !FNotifications.Notifies().empty(); }, 5000));
  const QVariantList a = FNotifications.Notifies()[0];
  EXPECT_EQ(a[3].toString(), QStringLiteral("Dovra Reminders: Due"));
  EXPECT_EQ(testing::NotifyHints(a).value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("dovra"));
  Idle(200);
  EXPECT_FALSE(QtBubbleShown()) << "the desktop's notification, not Qt's bubble beside it";
}

TEST_F(TrayTest, AStatusNotifierTrayThatComesTwoSecondsLaterGetsTheIcon) {
  TTrayIcon icon(nullptr);
  icon.SetVisible(true);
  Idle(2000);
  StartStatusNotifierWatcher();
  ASSERT_TRUE(WaitUntil([&] { return !FWatcher.Items().empty(); }, 10000)) << "the icon registered with the tray";

  QDBusMessage get = QDBusMessage::createMethodCall(FWatcher.Items()[0], QStringLiteral("/StatusNotifierItem"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
  QDBusPendingCall call = FServer.asyncCall(get, 5000);  // answered by this program's own event loop
  ASSERT_TRUE(WaitUntil([&] { return call.isFinished(); }, 6000));
  const QDBusMessage reply = call.reply();
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  const QDBusArgument pixmaps = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
  int largest = 0, colouredBytes = 0;
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray argb;
    pixmaps.beginStructure();
    pixmaps >> width >> height >> argb;
    pixmaps.endStructure();
    largest = std::max(largest, width * height);
    for (char byte : argb) colouredBytes += byte != 0;
  }
  pixmaps.endArray();
  EXPECT_GE(largest, 16 * 16);
  EXPECT_GT(colouredBytes, 100) << "the icon has a picture";
}

TEST_F(TrayTest, AnXEmbedTrayThatComesLaterGetsTheIconAndQtsBubbleServesWithoutANotificationService) {
  TTrayIcon icon(nullptr);
  icon.SetVisible(true);
  Idle(2000);
  XEmbedTray tray;
  tray.Start();
  EXPECT_TRUE(WaitUntil(
      [&] {
        tray.Pump();
        return tray.BluePixels() > 100;
      },
      10000));
  Balloon(icon);
  EXPECT_TRUE(WaitUntil(QtBubbleShown, 5000)) << "no notification service: Qt's own bubble";
}

}  // namespace
}  // namespace platform::vcl
