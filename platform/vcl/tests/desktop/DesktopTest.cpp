// The layer's windows on a real X server: each test program starts its own
// Xvfb on a free display (-displayfd), runs its tests under Qt's xcb
// platform and stops the server. The offscreen platform cannot show these
// faults: it exposes at once, has no window properties and no server-side
// pixels. Before the application starts a dark palette is set, as a dark
// desktop theme would, and the session bus is a private one of the test's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/FakeDesktop.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

namespace platform::vcl {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The 32-bit values (or bytes) of a window property, as the server has them.
std::vector<uint32_t> Property32(WId window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr);
  std::vector<uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(v, v + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::string PropertyBytes(WId window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr);
  std::string bytes;
  if (reply != nullptr && reply->format == 8) {
    bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  }
  std::free(reply);
  return bytes;
}

// The screen's pixels where the widget is, read back from the X server.
QImage ServerPixels(QWidget* w) {
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  }
  return n;
}

// The splash of the start: shown once, then only repainted while the
// program makes its forms, with no event loop running.
TEST(DesktopTest, ASplashShownOnceShowsEachRepaintWithoutALoop) {
  TForm splash(nullptr, u"fm_splash");
  splash.SetBorderStyle(bsNone);
  splash.SetBounds(100, 100, 480, 200);
  splash.SetColor(clWhite);
  auto* status = Make<TLabel>(u"lb_status", &splash);
  status->SetBounds(20, 150, 440, 30);
  status->Font().SetHeight(-20);
  status->SetCaption(u"Starting");
  splash.Show();
  const QImage before = ServerPixels(status->Widget());
  EXPECT_EQ(DifferentPixels(before, status->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32)), 0)
      << "the first show reached the screen";

  status->SetCaption(u"Making the forms: 140 of 150");
  splash.Repaint();
  const QImage after = ServerPixels(status->Widget());
  const QImage drawn = status->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(DifferentPixels(before, drawn), 200) << "the two captions differ";
  EXPECT_EQ(DifferentPixels(after, drawn), 0) << "the server shows the new caption";
}

// A dialog is a dialog window of fixed size, transient for the form that
// was active; the main form stays a normal, sizeable window.
TEST(DesktopTest, ADialogFormIsAFixedDialogWindowTransientForItsParent) {
  TForm* main = Application()->MainForm();
  ASSERT_NE(main, nullptr);
  main->Show();
  TForm dialog(nullptr, u"fm_dialog");
  dialog.SetBorderStyle(bsDialog);
  dialog.SetClientWidth(300);
  dialog.SetClientHeight(120);
  auto* ok = Make<TButton>(u"bt_ok", &dialog);
  ok->SetDefault(true);
  dialog.Show();

  const WId window = dialog.Widget()->winId();
  const std::vector<uint32_t> types = Property32(window, Atom("_NET_WM_WINDOW_TYPE"));
  EXPECT_NE(std::find(types.begin(), types.end(), Atom("_NET_WM_WINDOW_TYPE_DIALOG")), types.end());
  EXPECT_EQ(Property32(window, XCB_ATOM_WM_TRANSIENT_FOR), std::vector<uint32_t>{uint32_t(main->Widget()->winId())});
  // WM_NORMAL_HINTS: flags, 4 unused, then minimum and maximum size.
  const std::vector<uint32_t> hints = Property32(window, XCB_ATOM_WM_NORMAL_HINTS);
  ASSERT_GE(hints.size(), 9u);
  constexpr uint32_t kMinSize = 16, kMaxSize = 32;
  EXPECT_EQ(hints[0] & (kMinSize | kMaxSize), kMinSize | kMaxSize);
  EXPECT_EQ(std::vector<uint32_t>(hints.begin() + 5, hints.begin() + 9), (std::vector<uint32_t>{300, 120, 300, 120}));
  const std::vector<uint32_t> mainHints = Property32(main->Widget()->winId(), XCB_ATOM_WM_NORMAL_HINTS);
  EXPECT_TRUE(mainHints.empty() || (mainHints[0] & kMaxSize) == 0) << "the main form can be resized";
  EXPECT_TRUE(static_cast<QPushButton*>(ok->Widget())->isDefault());
  main->Hide();
}

// The top-level windows of the server, bottom to top (no window manager
// here: ours are the root's children).
std::vector<uint32_t> Stacking() {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  std::vector<uint32_t> order;
  if (tree != nullptr) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    order.assign(children, children + xcb_query_tree_children_length(tree));
  }
  std::free(tree);
  return order;
}

void SyncWithServer() {
  for (int i = 0; i < 5; ++i) {
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// A modal form (frameless, as the metro dialogs are) over its owner, with no
// window manager to stack it: above the owner and focused when shown, and
// still above when the owner is shown or focused again from its loop; the
// window manager is told its owner.
TEST(DesktopTest, AModalFormStaysAboveItsOwnerWithTheFocus) {
  TForm owner(nullptr, u"fm_owner");
  owner.SetBorderStyle(bsNone);
  owner.SetBounds(50, 50, 600, 400);
  owner.Show();
  TForm question(nullptr, u"fm_question");
  question.SetBorderStyle(bsNone);
  question.SetBounds(150, 150, 300, 120);
  bool checked = false;
  question.OnShow = [&](TObject*) {
    QTimer::singleShot(0, [&] {
      checked = true;
      const auto above = [&] {
        SyncWithServer();
        const std::vector<uint32_t> order = Stacking();
        const auto at = [&](TForm& f) {
          return std::find(order.begin(), order.end(), uint32_t(f.Widget()->winId())) - order.begin();
        };
        return at(question) > at(owner);
      };
      EXPECT_TRUE(above()) << "shown above its owner";
      EXPECT_EQ(QGuiApplication::focusWindow(), question.Widget()->windowHandle());
      EXPECT_EQ(Property32(question.Widget()->winId(), XCB_ATOM_WM_TRANSIENT_FOR),
                std::vector<uint32_t>{uint32_t(owner.Widget()->winId())});
      owner.Show();  // shown again: raised
      EXPECT_TRUE(above()) << "after the owner was shown again";
      owner.SetFocus();
      EXPECT_TRUE(above()) << "after the owner was focused";
      question.SetModalResult(mrOk);
    });
  };
  EXPECT_EQ(question.ShowModal(), mrOk);
  EXPECT_TRUE(checked);
  owner.Hide();
}

// The desktop sees "dovra": window class, icon; the palette is the pinned
// light one although the desktop's is dark.
TEST(DesktopTest, WindowsAreDovrasWithItsIconAndTheLightPalette) {
  TForm form(nullptr, u"fm_plain");
  form.SetBounds(50, 50, 200, 100);
  form.Show();
  const std::string wmClass = PropertyBytes(form.Widget()->winId(), XCB_ATOM_WM_CLASS);
  EXPECT_EQ(wmClass.substr(wmClass.find('\0') + 1), std::string("dovra", 6)) << "instance and class";
  const std::vector<uint32_t> icon = Property32(form.Widget()->winId(), Atom("_NET_WM_ICON"));
  ASSERT_GE(icon.size(), 2u + 16 * 16);
  EXPECT_GT(icon[0] * icon[1], 0u);

  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(239, 239, 239));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
  EXPECT_EQ(form.Widget()->palette().color(QPalette::Window), QColor(239, 239, 239));
}

struct TfmMain : TForm {
  explicit TfmMain(TComponent* owner) : TForm(owner, u"fm_main") {}
};

}  // namespace
}  // namespace platform::vcl

int main(int argc, char** argv) {
  return platform::vcl::testing::RunXTests(
      argc, argv,
      {.Program = "DesktopTest",
       .BeforeApplication =
           [] {
             // as a dark desktop theme before the start
             QApplication::setPalette(QPalette(QColor(0x20, 0x20, 0x20), QColor(0x30, 0x30, 0x30)));
           },
       .Start = [](platform::vcl::TApplication& app) { app.CreateForm<platform::vcl::TfmMain>(); }});
}
