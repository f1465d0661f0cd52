// The status line as a state machine over its mode: the table of requests
// from each state, both bars and the overlay's copy in agreement, the hint
// event, tooltips only over a dialog, and the back sign on the test clock.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/shell/FormStyling.h"
#include "app/shell/StatusLine.h"
#include "app/shell/hv5000.h"
#include "platform/os/Clock.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using vcl::Make;

// A main window of 1190 x 670 with both bars' status controls; the hint
// panels are 728 wide, as at that size.
struct Fixture {
  // The shared controls hang on this window or on shutdown, and the functions under test are
  // handed only the window, so the pointers below exist for the tests to read results.
  TMainWindowServices main{nullptr};
  std::array<vcl::TLabel*, 2> labels{};
  std::array<pack::TMetroButton*, 2> buttons{};
  std::array<pack::TMetroTile*, 2> modes{};
  vcl::TForm shutdown{nullptr, u"fm9998"};
  Tfm5000* overlay = nullptr;
  Fixture() {
    main.SetBounds(0, 0, 1190, 670);
    main.SetColor(0x727272);
    // The main panel's right edge at 1155 puts the clock at 1033.
    auto* global = Make<vcl::TPanel>(u"apn_global", &main,
                                     {.Bounds = {0, 0, 1190, 590}, .BevelOuter = vcl::bvNone, .Color = 0x727272});
    Make<vcl::TPanel>(u"pn_global_main_panel", global,
                      {.Bounds = {100, 100, 1055, 464}, .BevelOuter = vcl::bvNone, .Color = 0x727272});
    Make<vcl::TLabel>(u"lb_loaddata", &main, {.Caption = u"Loading data ...", .Visible = false});
    Make<vcl::TLabel>(u"lb_pleasewait", &shutdown, {.Caption = u"Please wait"});
    const std::array<std::u16string, 2> suffixes{u"", u"q"};
    // Index 0 builds the bar without a suffix and index 1 the one ending in q, the only visible
    // one. Both get the same children, so a test can compare them by index.
    for (size_t i = 0; i < 2; ++i) {
      const std::u16string& s = suffixes[i];
      // Only the module pages' bar shows, as on a module page.
      auto* bar = Make<vcl::TPanel>(
          u"apn_bar" + s, &main,
          {.Bounds = {0, 590, 1190, 80}, .BevelOuter = vcl::bvNone, .Color = 0x727272, .Visible = i == 1});
      // The button carries the status picture, while the tile beneath keeps the current mode as
      // its caption.
      buttons[i] = Make<pack::TMetroButton>(u"im_metro_statusb" + s, bar, {.Bounds = {100, 12, 55, 55}});
      modes[i] = Make<pack::TMetroTile>(u"im_metro_status" + s, bar, {.Bounds = {40, 12, 55, 55}});
      auto* panel = Make<vcl::TPanel>(u"pn_bott_hint" + s, bar,
                                      {.Bounds = {165, 25, 728, 30}, .BevelOuter = vcl::bvNone, .Color = 0x727272});
      labels[i] = Make<vcl::TLabel>(
          u"lb_bott_hint" + s, panel,
          {.Bounds = {0, 4, 728, 22}, .AutoSize = false, .Transparent = true, .Font = {.Height = -16}});
      // Left edge 1033 plus width 120 ends at 1153, just inside the main panel's right edge of
      // 1155. The hint panel ends at 165 + 728 = 893, so the two do not overlap.
      Make<vcl::TLabel>(u"lb_realtime" + s, bar,
                        {.Bounds = {1033, 0, 120, 59},
                         .AutoSize = false,
                         .Transparent = true,
                         .Alignment = vcl::taRightJustify,
                         .Caption = u"9:05",
                         .Font = {.Height = -40, .Color = vcl::clWhite}});
    }
    // The overlay is built last, once the bars exist. AfterConstruction is called by hand because
    // C++ does not run it after a constructor as Delphi does.
    overlay = new Tfm5000(&main, main);
    overlay->AfterConstruction();
  }
  // Reads the mode from the tile's caption on the visible bar. An empty string means no mode is
  // set.
  std::u16string Mode() const { return modes[1]->Caption(); }
  std::u16string Shown() const { return labels[1]->Caption(); }
};

// Each row gets its own fixture, so no mode, text or hold leaks from one row into the next. The
// window must be shown first, because requests to a hidden one leave text and mode alone.
TEST(StatusLine, RequestsFromEachState) {
  const std::u16string longText(400, u'w');
  struct Case {
    const char* what;
    // The state before: a request made first (empty type: none), the hold.
    std::u16string beforeType, beforeHint;
    // Set only after the first request, so it can affect just the second one.
    bool hold;
    std::u16string type, hint;
    std::u16string shown;  // "=" unchanged
    std::u16string mode;
    bool picture;
  };
  // Rows pair a starting state with one request. For example, busy with "Saving" and no hold,
  // followed by an empty type and text, ends with no text, no mode and no picture; with the hold
  // set, the same request changes nothing.
  const std::vector<Case> cases = {
      {"the load-data text", u"", u"", false, u"busy", u"Loading data ...", u"Loading data, please wait ...", u"busy",
       true},
      {"another busy text gets a full stop", u"", u"", false, u"busy", u"Saving the record", u"Saving the record.",
       u"busy", true},
      {"a question keeps its mark", u"", u"", false, u"info", u"Done?", u"Done?", u"info", true},
      {"information never replaces busy", u"busy", u"Saving", false, u"info", u"Open file", u"=", u"busy", true},
      {"a held busy line ignores a clear", u"busy", u"Saving", true, u"", u"", u"=", u"busy", true},
      {"a clear without the hold", u"busy", u"Saving", false, u"", u"", u"", u"", false},
      {"an empty type re-shows the mode", u"info", u"Done?", false, u"", u"New text", u"New text.", u"info", true},
      {"an empty busy text clears", u"info", u"Done?", false, u"busy", u"  ", u"", u"", false},
      {"another type resets colours only", u"busy", u"Saving", false, u"xyz", u"x", u"=", u"busy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.main.Show();
    if (!c.beforeType.empty()) show_metro_hint(f.main, c.beforeType, c.beforeHint);
    // Taken as displayed, after any punctuation was added, so a row marked "=" need not spell out
    // the finished text.
    const std::u16string before = f.Shown();
    f.main.vgb_hint_hold = c.hold;
    show_metro_hint(f.main, c.type, c.hint);
    EXPECT_EQ(f.Shown(), c.shown == u"=" ? before : c.shown);
    EXPECT_EQ(f.Mode(), c.mode);
    // Bar 0 is hidden, yet its button must still report the expected Visible value: that is the
    // control's own flag, not whether it can be seen on screen.
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(f.labels[i]->Caption(), f.Shown()) << "both bars agree";
      EXPECT_EQ(f.buttons[i]->Visible(), c.picture);
      EXPECT_EQ(f.buttons[i]->Picture().Empty(), !c.picture);
      EXPECT_FALSE(f.modes[i]->Visible()) << "the mode tiles are state only";
    }
  }
}

TEST(StatusLine, FitsItsPanelAndReachesTheOverlay) {
  Fixture f;
  // The main window hidden: colours only.
  show_metro_hint(f.main, u"busy", u"x");
  EXPECT_EQ(f.Mode(), u"");
  EXPECT_EQ(f.Shown(), u"");

  f.main.Show();
  // Brings up the overlay, whose copy of the line is checked from here on.
  ShowEmptyFormAndClose(f.main);
  ASSERT_TRUE(f.overlay->Visible());
  const std::u16string longText(400, u'w');
  show_metro_hint(f.main, u"info", longText);
  // Fatal on failure, because the next steps cut exactly these four characters off the end.
  ASSERT_TRUE(f.Shown().ends_with(u" ...")) << "no full stop after the ellipsis";
  vcl::TCanvas canvas;
  // Measuring needs the label's own font, or the widths would not match those the text was fitted
  // with.
  canvas.Font.Assign(f.labels[1]->Font());
  const std::u16string fitted = f.Shown().substr(0, f.Shown().size() - 4);
  // The pair of checks pins the longest prefix: it fits in 728 less the margin, and one more
  // letter would not. The ellipsis is left out of the measured width.
  EXPECT_LE(canvas.TextWidth(fitted), 728 - kStatusMargin);
  EXPECT_GT(canvas.TextWidth(fitted + u"w"), 728 - kStatusMargin);
  EXPECT_EQ(f.overlay->lb_bott_hintq5000->Caption(), f.Shown());
  EXPECT_EQ(f.overlay->im_metro_statusq5000->Caption(), u"info");
  EXPECT_TRUE(f.overlay->im_metro_statusbq5000->Visible());

  // The hint event shows the long part.
  global_displayhint(f.main, u"  Open|Opens the list ");
  // The part after the bar is used, its trailing blank is trimmed and a full stop is added.
  EXPECT_EQ(f.Shown(), u"Opens the list.");
  EXPECT_EQ(f.overlay->lb_bott_hintq5000->Caption(), u"Opens the list.");
  show_metro_hint(f.main, u"", u"");
  EXPECT_EQ(f.overlay->lb_bott_hintq5000->Caption(), u"");
  EXPECT_FALSE(f.overlay->im_metro_statusbq5000->Visible());
}

TEST(StatusLine, TooltipsOnlyOverADialog) {
  Fixture f;
  f.main.Show();
  vcl::TForm dialog(nullptr, u"fm1260");
  dialog.Apply({.BorderStyle = vcl::bsNone});
  dialog.SetBounds(200, 100, 600, 400);
  auto* save = Make<vcl::TButton>(u"bt_save", &dialog, {.Bounds = {10, 20, 80, 30}});
  auto* strip = Make<vcl::TPanel>(u"pn_nav", &dialog, {.Bounds = {100, 300, 200, 40}});
  auto* nav = Make<vcl::TButton>(u"bt_nav_leftone", strip, {.Bounds = {5, 5, 30, 30}});
  dialog.Show();
  bool showHints = true;
  // Makes one tooltip request and returns whether it may show and where. It reads showHints by
  // reference, so later changes count. The long text and the width of 175 are expected even when
  // the tooltip is refused.
  const auto ask = [&](vcl::TControl* control) {
    std::u16string text = u"Save|Saves the record";
    bool canShow = true;
    vcl::THintInfo info{.HintControl = control};
    MyShowHint(f.main, showHints, text, canShow, info);
    EXPECT_EQ(text, u"Saves the record");
    EXPECT_EQ(info.HintMaxWidth, 175);
    return std::make_pair(canShow, info.HintPos);
  };
  // The dialog is already showing here, but the overlay is not, and that alone refuses the
  // tooltip.
  EXPECT_FALSE(ask(save).first) << "no dialog over the main window";
  ShowEmptyFormAndClose(f.main);
  showHints = false;
  EXPECT_FALSE(ask(save).first) << "the setting is off";
  showHints = true;
  const auto [shows, at] = ask(save);
  EXPECT_TRUE(shows);
  const platform::TPoint origin = save->ClientToScreen({0, 0});
  // Three to the right of the control's left edge and three below its bottom: the button is 30
  // high, hence 33 down from its top.
  EXPECT_EQ(at, (platform::TPoint{origin.X + 3, origin.Y + 30 + 3}));
  const platform::TPoint stripOrigin = strip->ClientToScreen({0, 0});
  // A button on the navigation strip is anchored to the strip instead of itself, so the offset
  // uses the strip's height of 40.
  EXPECT_EQ(ask(nav).second, (platform::TPoint{stripOrigin.X + 3, stripOrigin.Y + 40 + 3}));
}

TEST(StatusLine, BackSignWaitsOnTheClock) {
  Fixture f;
  auto* back = Make<pack::TMetroTile>(u"imt_apps_page_back", &f.main, {});
  platform::TestClock clock;
  // Declared after the clock it installs, so it is destroyed first and the clock outlives its use.
  platform::ScopedClock installed(clock);
  const uint32_t start = clock.TickCount();
  ShowBackSign(f.main);
  // The wait runs on the test clock, so exactly 150 ticks pass by the time the call returns.
  EXPECT_EQ(clock.TickCount() - start, 150u);
  EXPECT_EQ(back->Look(pack::tsNormal).BorderColor, vcl::clWhite);
  EXPECT_EQ(back->Color(), f.main.vgc_hover);
}

TEST(StatusLine, Screens) {
  Fixture f;
  f.main.Show();
  show_metro_hint(f.main, u"busy", u"Loading data ...");
  vcl::Testing::Grab(f.main, u"busy", "StatusLineTest");

  // A metro dialog over the overlay: the status line stays readable.
  ShowEmptyFormAndClose(f.main);
  pack::TMetroForm dialog(nullptr, u"fm9910");
  dialog.SetCaption(u"Rename");
  dialog.SetBounds(0, 0, 520, 200);
  Make<vcl::TLabel>(
      u"lb_text", &dialog,
      {.Bounds = {20, 60, 400, 20}, .Caption = u"Rename the value", .Font = {.Height = -14, .Color = vcl::clWhite}});
  Set_MetroForm(f.main, dialog);
  RestyleComponents(f.main, dialog, true);
  SetDovraMetroFormPos(f.main, dialog);
  dialog.Show();
  // The dialog is a window of its own: its pixels are laid over the main
  // window's (with the overlay) where it stands.
  const std::string file = vcl::Testing::Grab(f.main, u"dialog", "StatusLineTest");
  // The two grabs go to separate files; this one is only a source for the picture composed below.
  const std::string own = vcl::Testing::Grab(dialog, u"over-overlay", "StatusLineTest");
  QImage shot(QString::fromStdString(file));
  const QImage over(QString::fromStdString(own));
  ASSERT_FALSE(shot.isNull());
  ASSERT_FALSE(over.isNull());
  // The grab may have more pixels than the window has units. At 2380 pixels wide the scale is 2,
  // and the 520 by 200 dialog is drawn at 1040 by 400.
  const qreal scale = shot.width() / 1190.0;
  QPainter painter(&shot);
  // The dialog's position serves directly as an offset into the picture because the main window
  // sits at 0, 0.
  painter.drawImage(
      QRectF(dialog.Left() * scale, dialog.Top() * scale, dialog.Width() * scale, dialog.Height() * scale), over);
  // Painting must end before the image is saved over the first grab.
  painter.end();
  EXPECT_TRUE(shot.save(QString::fromStdString(file)));
}

}  // namespace
}  // namespace dovra
