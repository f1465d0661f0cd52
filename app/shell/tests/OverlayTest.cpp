// The dimming overlay over a main window of the frame's bar: its bounds,
// grey and disabled state, the mirrored clock and status line, the one
// overlay rebuilt by each dialog, and its pixels over the main window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "app/shell/FormStyling.h"
#include "app/shell/hv5000.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using vcl::Make;

// A main window at (100, 50), 1190 x 670, with the parts of the bottom bar
// that the overlay copies, a white and a black area under it.
struct Fixture {
  // The raw pointers below are not deleted here: the controls are made with this window, or a
  // control inside it, as their parent.
  TMainWindowServices main{nullptr};
  vcl::TPanel* global = nullptr;
  pack::TMetroTile* mode = nullptr;
  vcl::TLabel* hint = nullptr;
  vcl::TControl* close = nullptr;
  Tfm5000* overlay = nullptr;
  int shows = 0;
  int hides = 0;
  Fixture() {
    main.SetBounds(100, 50, 1190, 670);
    global = Make<vcl::TPanel>(u"apn_global", &main,
                               {.Bounds = {10, 0, 1180, 670}, .BevelOuter = vcl::bvNone, .Color = vcl::clWhite});
    Make<vcl::TPanel>(u"pn_global_main_panel", global,
                      {.Bounds = {20, 100, 1100, 400}, .BevelOuter = vcl::bvNone, .Color = vcl::clWhite});
    // The panel covers x 10 to 110 and y 0 to 100 of the window, since its parent starts at x 10.
    // The pixel test reads black at (50, 50) and white at (600, 300).
    Make<vcl::TPanel>(u"pn_black", global,
                      {.Bounds = {0, 0, 100, 100}, .BevelOuter = vcl::bvNone, .Color = vcl::clBlack});
    auto* bar = Make<vcl::TPanel>(u"asp_apps_global_bottom", global,
                                  {.Bounds = {0, 590, 1180, 80}, .BevelOuter = vcl::bvNone, .Color = 0x727272});
    Make<vcl::TLabel>(u"lb_realtimeq", bar, {.Caption = u"9:05"});
    Make<vcl::TLabel>(u"lb_realdateq", bar, {.Caption = u"Saturday, March 5, 2016"});
    auto* hintPanel = Make<vcl::TPanel>(u"pn_bott_hintq", bar, {.Bounds = {165, 25, 703, 30}});
    hint =
        Make<vcl::TLabel>(u"lb_bott_hintq", hintPanel, {.Caption = u"Saving the record.", .Font = {.Color = 0xFFFFFF}});
    mode = Make<pack::TMetroTile>(u"im_metro_statusq", bar, {.Caption = u"busy"});
    close = Make<pack::TMetroTile>(u"bts_disc_play_closeq", bar, {.Bounds = {900, 10, 30, 30}, .Hint = u"Stop"});
    overlay = new Tfm5000(&main, main);
    // A plain new runs only the constructor, so this step is called by hand. The two counters are
    // hooked up after it and count from the first real show.
    overlay->AfterConstruction();
    overlay->OnShow = [this](platform::TObject*) { ++shows; };
    overlay->OnHide = [this](platform::TObject*) { ++hides; };
  }
};

TEST(Overlay, DisplayCopiesTheMainWindowsBar) {
  Fixture f;
  // The main window holds a link to the overlay once this is built. ShowEmptyFormAndClose is given
  // the main window alone.
  EXPECT_EQ(f.main.Linked<TOverlayLink>()->Form, f.overlay);
  EXPECT_EQ(f.overlay->AlphaBlendValue(), 220);
  EXPECT_TRUE(f.overlay->AlphaBlend());

  ShowEmptyFormAndClose(f.main);
  EXPECT_FALSE(f.overlay->Visible()) << "no overlay over a hidden main window";
  f.main.Show();
  ShowEmptyFormAndClose(f.main);
  ASSERT_TRUE(f.overlay->Visible());
  EXPECT_EQ(f.overlay->BoundsRect(), f.main.BoundsRect());
  EXPECT_EQ(f.overlay->Color(), 0xA4A0A0u);
  // Disabled, so the overlay dims the window without taking clicks or keys meant for the dialog
  // above it.
  EXPECT_FALSE(f.overlay->Enabled());
  EXPECT_EQ(f.overlay->asp_5000_global_bottom->Height(), 80);
  EXPECT_EQ(f.overlay->lb_realdateq5000->Left(), 878);
  EXPECT_EQ(f.overlay->lb_realtimeq5000->Left(), 1008);
  EXPECT_EQ(f.overlay->lb_realdateq5000->Top(), 50);
  EXPECT_EQ(f.overlay->lb_realtimeq5000->Top(), 0);
  EXPECT_EQ(f.overlay->lb_realtimeq5000->Caption(), u"9:05");
  EXPECT_EQ(f.overlay->lb_realdateq5000->Caption(), u"Saturday, March 5, 2016");
  EXPECT_EQ(f.overlay->pn_bott_hintq5000->Width(), 703);
  EXPECT_EQ(f.overlay->lb_bott_hintq5000->Caption(), u"Saving the record.");
  EXPECT_TRUE(f.overlay->lb_bott_hintq5000->Visible());
  EXPECT_EQ(f.overlay->im_metro_statusq5000->Caption(), u"busy");
  EXPECT_TRUE(f.overlay->im_metro_statusq5000->Visible());
  EXPECT_FALSE(f.overlay->bts_disc_play_closeq5000->Visible()) << "the player's close tile never shows here";
  EXPECT_EQ(f.overlay->bts_disc_play_closeq5000->Hint(), u"Stop");
  EXPECT_FALSE(f.overlay->pb_progress_mainmenuq5000->Visible()) << "main has no progress bar showing";
  EXPECT_NE(vcl::Screen().ActiveForm(), f.overlay) << "the overlay never becomes the active form";

  // A second dialog closes the one overlay and shows it again, rebuilt.
  f.hint->SetCaption(u"Open file.");
  f.mode->SetVisible(false);
  // A running alarm moves the clock to the left, which the two Left checks below measure.
  f.main.MedicationAlarmRunning = [] { return true; };
  ShowEmptyFormAndClose(f.main);
  // One hide and two shows: the first call, over the hidden main window, added to neither count.
  // The same form is hidden and shown again, so no second overlay piles up on the first.
  EXPECT_EQ(f.hides, 1);
  EXPECT_EQ(f.shows, 2);
  EXPECT_EQ(f.overlay->lb_bott_hintq5000->Caption(), u"Open file.");
  EXPECT_FALSE(f.overlay->im_metro_statusq5000->Visible());
  // Date and time both move by 54 pixels, from 878 to 824 and from 1008 to 954, so the distance of
  // 130 between them stays.
  EXPECT_EQ(f.overlay->lb_realdateq5000->Left(), 824);
  EXPECT_EQ(f.overlay->lb_realtimeq5000->Left(), 954);
}

TEST(Overlay, DimsTheMainWindowsPixels) {
  Fixture f;
  f.main.Show();
  ShowEmptyFormAndClose(f.main);
  // The overlay has no window of its own: the main window's pixels show it.
  const std::string file = vcl::Testing::Grab(f.main, u"over-main", "OverlayTest");
  const QImage shot(QString::fromStdString(file));
  ASSERT_FALSE(shot.isNull());
  // Keeps the folder part up to the last slash and changes only the file name. Without a slash,
  // rfind plus 1 wraps to 0 and the file goes to the current folder.
  const std::string named = file.substr(0, file.rfind('/') + 1) + "fm5000-over-main.png";
  // An older picture of this name is removed first, so the rename does not depend on how the
  // system treats an existing target. The image was already read into memory above.
  std::filesystem::remove(named);
  std::filesystem::rename(file, named);
  // The grab can have more pixels than the window has units on a scaled screen. Points are given
  // in window units and multiplied by this factor.
  const qreal scale = shot.width() / 1190.0;
  const auto at = [&](int x, int y) {
    return shot.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
  };
  // Allows a difference of 2 in each channel, because blending rounds.
  const auto near = [](const QColor& c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
  };
  const QColor white = at(600, 300);
  const QColor black = at(50, 50);
  // The overlay colour 0xA4A0A0 is stored as blue, green, red, so red is 160 and blue 164. At
  // alpha 220 of 255, white gives 160 * 220 / 255 + 255 * 35 / 255, about 173, and blue about 176.
  // Black keeps only the first part, 138 and 141.
  EXPECT_TRUE(near(white, 173, 173, 176)) << white.red() << "," << white.green() << "," << white.blue();
  EXPECT_TRUE(near(black, 138, 138, 141)) << black.red() << "," << black.green() << "," << black.blue();

  // The overlay takes no input: a click on it reaches nothing of its own.
  EXPECT_FALSE(f.overlay->Widget()->isEnabled());
  // With the overlay hidden the same point must be pure white again, which shows that the dimming
  // was drawn over the window and changed nothing in it.
  f.overlay->Hide();
  const QImage plain = f.main.Widget()->grab().toImage();
  EXPECT_EQ(plain.pixelColor(static_cast<int>(600 * scale), static_cast<int>(300 * scale)), QColor(255, 255, 255));
}

}  // namespace
}  // namespace dovra
