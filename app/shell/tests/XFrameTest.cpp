// The main window on a real X server (Xvfb of the screen size
// DOVRA_X_SCREEN gives, "1190x670", Qt's xcb platform, no window manager): where the server
// puts it, its class, frame and least size as xdotool and xprop read them,
// and its pixels as the server has them after the activation pass and a
// clock tick on Saturday 5 March 2016, 9:05, in English. The screenshot
// goes to screens/<test>/fm1000-frame-<size>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/hv1000.h"
#include "app/startup/MainWindowRoutines.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/tests/FakeDesktop.h"
#include "platform/vcl/tests/VclTesting.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;

// The screen size of this run, "1190x670" unless DOVRA_X_SCREEN names one.
const std::string kScreen = [] {
  const char* v = std::getenv("DOVRA_X_SCREEN");
  return std::string(v != nullptr && *v != '\0' ? v : "1190x670");
}();

struct Size {
  int32_t Width, Height;
};
Size ScreenSize() {
  int w = 0, h = 0;
  std::sscanf(kScreen.c_str(), "%dx%d", &w, &h);
  return {w, h};
}

// What a program prints, run with the test's display.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

QImage ServerPixels(const vcl::TForm& form) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, form.Left(), form.Top(), form.Width(), form.Height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

void ExpectRgb(const QImage& image, int x, int y, int r, int g, int b) {
  const QColor c = image.pixelColor(x, y);
  EXPECT_EQ(c.red(), r) << "at " << x << "," << y;
  EXPECT_EQ(c.green(), g) << "at " << x << "," << y;
  EXPECT_EQ(c.blue(), b) << "at " << x << "," << y;
}

int WhitePixels(const QImage& image, const vcl::TControl& label, int left, int top) {
  int n = 0;
  for (int y = top; y < top + label.Height() && y < image.height(); ++y)
    for (int x = left; x < left + label.Width() && x < image.width(); ++x)
      n += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  return n;
}

TEST(XFrame, TheWindowOnTheServerAndItsPixels) {
  const Size screen = ScreenSize();
  // The window: the screen's size on a small screen, else 1600 x 1000 at
  // (160, 100).
  const bool small = screen.Width <= 1190;
  const int32_t W = small ? 1190 : 1600, H = small ? 670 : 1000;
  const int32_t left = small ? 0 : 160, top = small ? 0 : 100;

  vcl::testing::FormSeams seams;
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 5, 0, 0) + 0.5 / 86400000.0);
  testing::ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  auto w = std::make_unique<Tfm1000>(nullptr);
  w->AfterConstruction();
  InstallStartupRoutines(*w);
  w->pn_bott_lang->SetCaption(u"EN");
  w->vgb_texts_active = true;
  w->proc_load_multi_language(u"EN");
  for (int32_t tag = 101; tag <= 112; ++tag)
    w->vga_months[static_cast<size_t>(tag - 101)] =
        w->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, w.get(), w->lb_dovra_date);
  vcl::Screen().OnActiveFormChange = w->OnMyScreenFormChange;

  w->apn_global->SetVisible(true);
  w->SetBounds(left, top, W, H);
  w->Show();
  w->aps_global->SetPageIndex(-1);
  vcl::Screen().SetActiveForm(w.get());
  w->tm_realtimeTimer(w.get());
  w->FormResize(w.get());
  w->Repaint();
  ASSERT_TRUE(vcl::WaitUntil([&] { return w->Widget()->isVisible(); }, 60000))
      << "the window was not shown within 60 s";
  vcl::ProcessMessages();

  // Where the server has it, and what it says of itself.
  const std::string id = std::to_string(w->Widget()->winId());
  const std::string geometry = Output("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Position: " + std::to_string(left) + "," + std::to_string(top)), std::string::npos)
      << geometry;
  EXPECT_NE(geometry.find("Geometry: " + std::to_string(W) + "x" + std::to_string(H)), std::string::npos) << geometry;
  const std::string props = Output("xprop -id " + id + " WM_CLASS _MOTIF_WM_HINTS WM_NORMAL_HINTS");
  EXPECT_NE(props.find("\"dovra\""), std::string::npos) << props;
  // Motif hints: flags with the decorations bit, and no decorations.
  EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x"), std::string::npos) << props;
  const size_t motif = props.find("_MOTIF_WM_HINTS");
  if (motif != std::string::npos) {
    const std::string line = props.substr(motif, props.find('\n', motif) - motif);
    EXPECT_NE(line.find(", 0x0,"), std::string::npos) << line;  // decorations 0
  }
  EXPECT_NE(props.find("minimum size: 1190 by 670"), std::string::npos) << props;

  EXPECT_EQ(w->lb_realtime->Caption(), u"9:05");
  EXPECT_EQ(w->lb_realdate->Caption(), u"Saturday, March 5, 2016");
  const QImage pixels = ServerPixels(*w);
  const std::string dir = "screens/XFrame_" + kScreen;
  QDir().mkpath(QString::fromStdString(dir));
  pixels.save(QString::fromStdString(dir + "/fm1000-frame-" + std::to_string(W) + "x" + std::to_string(H) + ".png"));
  ExpectRgb(pixels, 40, 4, 178, 34, 34);
  ExpectRgb(pixels, 1100, 4, 178, 34, 34);
  ExpectRgb(pixels, 50, 300, 114, 114, 114);
  const int32_t barTop = 26 + w->apn_global_bottom->Top();
  EXPECT_EQ(w->lb_realtime->Left(), small ? 1033 : 1443);
  EXPECT_EQ(barTop, small ? 590 : 920);
  EXPECT_GE(WhitePixels(pixels, *w->lb_realtime, w->lb_realtime->Left(), barTop), 20);
  EXPECT_GE(WhitePixels(pixels, *w->lb_realdate, w->lb_realdate->Left(), barTop + 50), 20);
  w->Hide();
  vcl::Screen().OnActiveFormChange = nullptr;
}

}  // namespace
}  // namespace dovra

int main(int argc, char** argv) {
  dve::TDVEEngineScope engine;
  const std::string screen = dovra::kScreen + "x24";
  return platform::vcl::testing::RunXTests(argc, argv, {.Program = "XFrameTest", .Screen = screen.c_str()});
}
