// The main window as a frame, headless: the layout at both sizes read from
// the model, the classic menu button's threshold, the max tile's picture,
// the module panels' passes, the monitor a move ends on (the Part's cases
// and the mended ones), the grips, the top bar and the manager's commands.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/shell/FrameRules.h"
#include "app/shell/hv1000.h"
#include "app/shell/tests/ShellTesting.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
using platform::Bounds;
using platform::TRect;

using testing::Box;
using testing::BoxOf;

// The frame with the routines of other files recorded.
class TRecordingFrame : public Tfm1000 {
 public:
  using Tfm1000::Tfm1000;
  // Each entry is the type and the text joined by a bar, as in "busy|Loading data ...", so one
  // comparison checks both.
  std::vector<std::u16string> Hints;
  // Stands in for the frame's own routine: a hint is only noted down, and a test can read what was
  // asked for and in which order.
  void show_metro_hint(const std::u16string& type, const std::u16string& hint) override {
    Hints.push_back(type + u"|" + hint);
  }
};

// A panel that counts its passes.
class TCountingPanel : public IModulePanel {
 public:
  // One width and height pair per pass, in call order, so the length of the list is also the
  // number of passes.
  std::vector<std::pair<int32_t, int32_t>> Layouts;
  int Activated = 0;
  std::vector<bool> Wheels;
  void Relayout(int32_t W, int32_t H) override { Layouts.emplace_back(W, H); }
  void MainActivated() override { ++Activated; }
  void WheelGrids(bool towardsUser) override { Wheels.push_back(towardsUser); }
};

// Shared setting of the frame tests. The fakes are declared before the frame, and members die in
// reverse order, so the frame goes first while its clock, timers and monitors are still in place.
// Keep w as the last member.
class FrameTest : public ::testing::Test {
 protected:
  // AfterConstruction is called by hand because make_unique runs no more than the constructor.
  void SetUp() override {
    w->AfterConstruction();
    w->apn_global->SetVisible(true);
  }
  // A new size lays the window out through its resize event.
  void SizeTo(int32_t width, int32_t height) {
    // Setting bounds equal to the present ones changes no size, so that case calls the resize
    // handler itself. Either way one layout pass has run when SizeTo returns.
    if (w->Width() == width && w->Height() == height) {
      w->FormResize(w.get());
    } else {
      w->SetBounds(0, 0, width, height);
    }
  }

  // Time moves only when a test calls Advance, so quiet periods end at an exact point and no test
  // really waits.
  platform::TestClock clock;
  platform::ScopedClock useClock{clock};
  // Built on the same fake clock, so that Advance is also what makes the timers due.
  vcl::ClockTimerService timers{clock};
  vcl::ScopedTimerService useTimers{timers};
  // Held in an optional so that a test can drop this single monitor and emplace its own set. The
  // second rectangle is the work area, here 40 pixels shorter than the monitor.
  std::optional<vcl::Testing::FakeMonitors> monitors{
      std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1040), true}}};
  std::unique_ptr<TRecordingFrame> w = std::make_unique<TRecordingFrame>(nullptr);
};

// Each size is laid out twice, with the alarm off and then on. The three bottom items then stand
// 54 further left or narrower: at width 1190 the time goes from 1033 to 979, the date from 903 to
// 849 and the hint's width from 728 to 674.
TEST_F(FrameTest, LaysItselfOutForEachSizeWithTheClockMovedWhileTheAlarmRuns) {
  testing::TLinkedForms forms(*w);
  vcl::TForm& overlay = forms.Overlay();
  // These three stand on the overlay form, not on the frame, under names ending in 5000. The
  // checks below expect them at the same places as the frame's own labels and hint panel.
  auto* dateOver = vcl::Make<vcl::TLabel>(u"lb_realdateq5000", &overlay);
  auto* timeOver = vcl::Make<vcl::TLabel>(u"lb_realtimeq5000", &overlay);
  auto* hintOver = vcl::Make<vcl::TPanel>(u"pn_bott_hintq5000", &overlay);
  overlay.Show();
  // Expected values for one window size. The three alarm fields hold the same time, date and hint
  // values as they are while the alarm runs.
  struct Case {
    int32_t W, H;
    Box bottom, main;
    int32_t close, min, time, date, hint;
    int32_t alarmTime, alarmDate, alarmHint;
    Box overview;
  };
  // The items keep fixed distances from the window's edges, which a new case can be worked out
  // from: close is W - 20, min W - 37, time W - 157, date W - 287, hint W - 462. The main panel is
  // W - 135 by H - 206, so 1190 x 670 gives 1055 x 464 and 1600 x 1000 gives 1465 x 794.
  const Case cases[] = {
      {1190,
       670,
       {0, 564, 1190, 80},
       {100, 100, 1055, 464},
       1170,
       1153,
       1033,
       903,
       728,
       979,
       849,
       674,
       {96, 3, 1067, 561}},
      {1600,
       1000,
       {0, 894, 1600, 80},
       {100, 100, 1465, 794},
       1580,
       1563,
       1443,
       1313,
       1138,
       1389,
       1259,
       1084,
       {96, 3, 1477, 891}},
  };
  bool alarm = false;
  // The callback reads the local flag by reference, so changing the flag is enough; the frame asks
  // again in its next layout pass.
  w->MedicationAlarmRunning = [&] { return alarm; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    // The previous case left the alarm on. It has to be off before SizeTo, since that already runs
    // the layout that is checked next.
    alarm = false;
    SizeTo(c.W, c.H);
    EXPECT_EQ(BoxOf(*w->apn_global_bottom), c.bottom);
    EXPECT_EQ(BoxOf(*w->pn_global_main_panel), c.main);
    EXPECT_EQ(w->bts_metro_top_close->Left(), c.close);
    EXPECT_EQ(w->bts_metro_top_min->Left(), c.min);
    EXPECT_EQ(w->bts_metro_top_close->Top(), 8);
    EXPECT_EQ(w->pn_metro_size_bottom->Height(), 0);
    EXPECT_EQ(BoxOf(*w->pn_apps_overview), c.overview);
    EXPECT_EQ(w->asp_apps_global_bottom->Height(), 80);
    EXPECT_EQ(BoxOf(overlay), (Box{0, 0, c.W, c.H}));
    // The frame's two labels and the overlay's one must agree, so one expected value serves all
    // three. The dates and hints below are checked the same way.
    for (vcl::TLabel* time : {w->lb_realtime, w->lb_realtimeq, timeOver}) {
      EXPECT_EQ(time->Left(), c.time);
      EXPECT_EQ(time->Top(), 0);
    }
    for (vcl::TLabel* date : {w->lb_realdate, w->lb_realdateq, dateOver}) {
      EXPECT_EQ(date->Left(), c.date);
      EXPECT_EQ(date->Top(), 50);
    }
    for (vcl::TPanel* hint : {w->pn_bott_hint, w->pn_bott_hintq, hintOver}) EXPECT_EQ(hint->Width(), c.hint);

    alarm = true;
    // The size has not changed, so the handler is called directly to let the new alarm state take
    // effect.
    w->FormResize(w.get());
    EXPECT_EQ(w->lb_realtime->Left(), c.alarmTime);
    EXPECT_EQ(w->lb_realdateq->Left(), c.alarmDate);
    EXPECT_EQ(w->pn_bott_hint->Width(), c.alarmHint);
    // The overlay's hint has to follow the alarm as well, not just the frame's own.
    EXPECT_EQ(hintOver->Width(), c.alarmHint);
  }
  overlay.Hide();
}

// The button belongs to a window that is too small in either direction: 1279 x 800 fails by width
// alone, 1280 x 767 by height alone, and 1280 x 768 is the first size without it.
TEST_F(FrameTest, TheMenuButtonBelow1280By768AndTheMaxTilesPicture) {
  const struct {
    int32_t W, H;
    bool button;
  } sizes[] = {{1190, 670, true}, {1279, 800, true}, {1280, 767, true}, {1280, 768, false}};
  for (const auto& s : sizes) {
    SizeTo(s.W, s.H);
    EXPECT_EQ(w->vgb_menu_button, s.button) << s.W << " x " << s.H;
    EXPECT_EQ(w->pn_menu_1000->Visible(), s.button) << s.W << " x " << s.H;
  }

  // Smaller than the 1920 x 1040 work area: the picture to maximise; as
  // large: the one to restore. The tile shows either way.
  w->Show();
  SizeTo(1190, 670);
  // A reference, not a copy: after the next SizeTo it shows the tile's new picture, which the
  // later comparisons rely on.
  const platform::pack::TSmoothPicture& picture = w->bts_metro_top_max->Picture();
  platform::pack::TSmoothPicture tomax;
  platform::pack::AssignStorePicture(tomax, u"im_topform_plus_tomax");
  EXPECT_EQ(picture.Image(), tomax.Image());
  // Exactly the work area of the fixture's monitor, the border case: equal size already counts as
  // maximised.
  SizeTo(1920, 1040);
  EXPECT_NE(picture.Image(), tomax.Image());
  platform::pack::TSmoothPicture tomin;
  platform::pack::AssignStorePicture(tomin, u"im_topform_plus_tomin");
  EXPECT_EQ(picture.Image(), tomin.Image());
  EXPECT_TRUE(w->bts_metro_top_max->Visible());
  w->Hide();
}

// Layout reaches a registered panel by way of its named control: only while that control is
// visible, and once for each resize of the window.
TEST_F(FrameTest, EachVisiblePanelLaysItselfOutOncePerPass) {
  auto* plan = vcl::Make<vcl::TPanel>(u"pn_plan", w.get());
  // Starts hidden, so the first two passes must leave its panel alone although it is registered.
  auto* book = vcl::Make<vcl::TPanel>(u"pn_book", w.get(), {.Visible = false});
  TCountingPanel planPanel, bookPanel;
  w->RegisterPanel(u"pn_plan", &planPanel);
  w->RegisterPanel(u"pn_book", &bookPanel);
  // Two different sizes, each of which should add exactly one entry to the visible panel's list.
  SizeTo(1190, 670);
  SizeTo(1600, 1000);
  EXPECT_EQ(planPanel.Layouts, (std::vector<std::pair<int32_t, int32_t>>{{1190, 670}, {1600, 1000}}));
  EXPECT_TRUE(bookPanel.Layouts.empty());
  book->SetVisible(true);
  plan->SetVisible(false);
  // The visibility changes alone lay nothing out in the expected lists; this pass does. The plan
  // stays at two entries and the book gets its first, with the present size 1600 x 1000.
  w->FormResize(w.get());
  EXPECT_EQ(planPanel.Layouts.size(), 2u);
  EXPECT_EQ(bookPanel.Layouts, (std::vector<std::pair<int32_t, int32_t>>{{1600, 1000}}));
  // The book's control is still visible here, so an unchanged count after the next pass can only
  // come from the removal.
  w->UnregisterPanel(&bookPanel);
  w->FormResize(w.get());
  EXPECT_EQ(bookPanel.Layouts.size(), 1u);
}

// ---- Moving between monitors ----

TEST(MonitorAfterMove, ChoosesOnlyAMonitorTheWindowOverlaps) {
  const TRect first = Bounds(0, 0, 1920, 1080);
  // Builds the monitor list with the first always usable at index 0 and the varied one at index 1.
  const auto two = [&](TRect second, bool usable = true) {
    return std::vector<TMonitorArea>{{first, true}, {second, usable}};
  };
  // The default top 205 is the centred one on a 1080 high monitor: (1080 - 670) / 2.
  const auto window = [](int32_t left, int32_t top = 205) { return Bounds(left, top, 1190, 670); };
  struct Case {
    const char* what;
    std::vector<TMonitorArea> monitors;
    TRect window;
    int32_t from;
    // An index into the monitors, or no value when the window stays with the one it came from.
    std::optional<int32_t> chosen;
  };
  // At left 1000 the window spans 1000 to 2190, with 920 columns on the first monitor and 270 on
  // the second, and the second is still chosen. At left 300 it ends at 1490 and touches the first
  // alone, so nothing changes. A monitor not marked usable is passed over even when the window
  // lies fully on it.
  const Case cases[] = {
      {"onto the right one", two(Bounds(1920, 0, 1920, 1080)), window(2100), 0, 1},
      {"staying on the first", two(Bounds(1920, 0, 1920, 1080)), window(300), 0, std::nullopt},
      {"back to the first", two(Bounds(1920, 0, 1920, 1080)), window(200), 1, 0},
      {"across the edge, more on the right", two(Bounds(1920, 0, 1920, 1080)), window(1000), 0, 1},
      {"the second left of the first", two(Bounds(-1920, 0, 1920, 1080)), window(200), 0, std::nullopt},
      {"the second below the first", two(Bounds(0, 1080, 1920, 1080)), window(200, 100), 0, std::nullopt},
      {"onto the one below", two(Bounds(0, 1080, 1920, 1080)), window(200, 1500), 0, 1},
      {"an unusable one", two(Bounds(1920, 0, 1024, 768), false), window(2100), 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MonitorAfterMove(c.monitors, c.window, c.from), c.chosen) << c.what;
  // Half the free width added to the monitor's left edge: 1920 + (1920 - 1190) / 2 = 1920 + 365 =
  // 2285.
  EXPECT_EQ(CentredIn(Bounds(1920, 0, 1920, 1080), 1190, 670).X, 2285);
  // The odd height tests the rounding. The free 409 rows are halved to 204 first and the negative
  // top is added afterwards; halving the whole sum could round the other way.
  EXPECT_EQ(CentredIn(Bounds(0, -1080, 1920, 1080), 1190, 671).Y, -1080 + 204);
}

// Runs a whole move for each case: begin, new bounds, quiet time, then the end. The window
// finishes centred whether or not the monitor changed, and the reminder comes only with a change.
TEST_F(FrameTest, ADropEndsCentredOnItsMonitorWithTheReminderOnAChange) {
  struct Case {
    TRect second;
    int32_t from, left, top;
    int32_t monitor;
    platform::TPoint at;
    bool reminder;
  };
  // Centred on the first monitor is always 365, 205, from (1920 - 1190) / 2 and (1080 - 670) / 2.
  // The 1024 x 768 monitor is too small for the window, so a drop there goes back to the first.
  const Case cases[] = {
      {Bounds(1920, 0, 1920, 1080), 0, 2100, 205, 1, {2285, 205}, true},
      {Bounds(1920, 0, 1920, 1080), 0, 300, 205, 0, {365, 205}, false},
      {Bounds(1920, 0, 1920, 1080), 1, 200, 205, 0, {365, 205}, true},
      {Bounds(-1920, 0, 1920, 1080), 0, 200, 205, 0, {365, 205}, false},
      {Bounds(0, 1080, 1920, 1080), 0, 200, 100, 0, {365, 205}, false},
      {Bounds(1920, 0, 1024, 768), 0, 2100, 205, 0, {365, 205}, false},
  };
  w->pn_bott_lang->SetCaption(u"EN");
  std::vector<std::u16string> reminders;
  // Replaces the export by a record of its three arguments, joined by commas, so that the kind,
  // the language and the last flag are checked together.
  w->background_export_details = [&](const std::u16string& kind, const std::u16string& lang,
                                     const std::u16string& running) {
    reminders.push_back(kind + u"," + lang + u"," + running);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("monitor 1 at " + std::to_string(c.second.Left) + "," + std::to_string(c.second.Top) + ", from " +
                 std::to_string(c.from) + " to " + std::to_string(c.left));
    monitors.reset();
    // Work area and monitor are the same rectangle here, so the expected centre does not depend on
    // which of the two is used.
    monitors.emplace(std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1080), true},
                                                {c.second, c.second, false}});
    // Usable means that the least window size fits: 1024 is below 1190, so that monitor is not.
    const bool secondUsable = c.second.Width() >= 1190 && c.second.Height() >= 670;
    // The marker 10 sits on the monitor the window is on and 0 on the other. The end of a move has
    // to keep this in step with vgi_monitor, as checked below.
    w->vga_monitors = {{true, c.from == 0 ? 10 : 0}, {secondUsable, c.from == 1 ? 10 : 0}};
    w->vgi_monitor = c.from;
    reminders.clear();
    // Must come before the new bounds: it notes the starting monitor's index as text in lb_oldact,
    // so that the end of the move can tell whether the monitor changed.
    w->MoveSizeBegan();
    EXPECT_EQ(w->lb_oldact->Caption(), platform::IntToStr(c.from));
    w->SetBounds(c.left, c.top, 1190, 670);
    // The move counts as finished once no change has come for this long. Until then the window
    // keeps the bounds it was given.
    clock.Advance(vcl::TForm::kMoveSizeQuietMs);
    EXPECT_FALSE(w->MovingOrSizing());
    EXPECT_EQ(w->vgi_monitor, c.monitor);
    EXPECT_EQ(w->Left(), c.at.X);
    EXPECT_EQ(w->Top(), c.at.Y);
    EXPECT_EQ(w->vga_monitors[static_cast<size_t>(c.monitor)].Marker, 10);
    // With two monitors, 1 - monitor is the index of the other one, whose marker must have been
    // cleared.
    EXPECT_EQ(w->vga_monitors[static_cast<size_t>(1 - c.monitor)].Marker, 0);
    // A change gives exactly one reminder, with the language taken from pn_bott_lang; a drop on
    // the same monitor gives an empty list.
    EXPECT_EQ(reminders, c.reminder ? std::vector<std::u16string>{u"strt,EN,yes"} : std::vector<std::u16string>{});
  }
}

// Here no one calls MoveSizeBegan. The form has to notice by itself that the shown window was
// moved from outside, and must not take its own SetBounds for such a move.
TEST_F(FrameTest, AManagersMoveOfTheShownWindowEndsByTheMonitorRule) {
  monitors.reset();
  monitors.emplace(std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1080), true},
                                              {Bounds(1920, 0, 1920, 1080), Bounds(1920, 0, 1920, 1080), false}});
  w->vga_monitors = {{true, 10}, {true, 0}};
  w->SetBounds(365, 205, 1190, 670);
  w->Show();
  // Lets the events of showing the window pass first, so that they are not mixed up with the move
  // tested next.
  vcl::ProcessMessages();
  // The program's own placement begins nothing.
  w->SetBounds(300, 205, 1190, 670);
  vcl::ProcessMessages();
  // Checked before the clock moves, so a move-size wrongly begun by SetBounds would still be seen
  // as running.
  EXPECT_FALSE(w->MovingOrSizing());
  // The manager puts the window elsewhere, as an Alt+drag does.
  w->Widget()->move(2100, 205);
  vcl::ProcessMessages();
  // A drag is a row of moves. The second one, still before the quiet time is over, belongs to the
  // same move-size.
  w->Widget()->move(2150, 215);
  vcl::ProcessMessages();
  EXPECT_TRUE(w->MovingOrSizing());
  // Now the end runs as after any drop: the window lies on the second monitor and is centred
  // there, at 1920 + 365 = 2285 and 205.
  clock.Advance(vcl::TForm::kMoveSizeQuietMs);
  EXPECT_EQ(w->vgi_monitor, 1);
  EXPECT_EQ(w->Left(), 2285);
  EXPECT_EQ(w->Top(), 205);
  w->Hide();
}

// ---- Grips, top bar, manager's commands ----

TEST_F(FrameTest, GripsTopBarAndTiles) {
  monitors.reset();
  monitors.emplace(std::vector<vcl::TMonitor>{{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1080), true}});
  w->vga_monitors = {{true, 10}};
  // Off centre on purpose, so that the centring at the end of the first move-size can be seen.
  w->SetBounds(10, 10, 1190, 670);
  w->Show();
  // A press on the top bar begins a move-size: the monitor is noted, and
  // the end (here at once: no window system drags) centres the window.
  w->lb_oldact->SetCaption(u"");
  vcl::Testing::UserClick(w->pn_metro_top->Widget(), 300, 10);
  EXPECT_EQ(w->lb_oldact->Caption(), u"0");
  EXPECT_EQ(w->Left(), 365);
  EXPECT_EQ(w->Top(), 205);

  // For each grip, the text kept in lb_dragstat while it is held and the screen cursor that goes
  // with it.
  const struct {
    vcl::TPanel* grip;
    const char16_t* kind;
    vcl::TCursor cursor;
  } grips[] = {{w->pn_metro_size_bottom, u"NS", vcl::crSizeNS},
               {w->aapn_metro_size_right, u"WE", vcl::crSizeWE},
               {w->pn_metro_size_corner_br, u"NWSE", vcl::crSizeNWSE}};
  for (const auto& g : grips) {
    w->lb_oldact->SetCaption(u"");
    // The handler is called directly with the grip as sender, which is how it knows the direction.
    w->GripMouseDown(g.grip, vcl::mbLeft, 0, 0, 0);
    EXPECT_EQ(w->lb_dragstat->Caption(), g.kind);
    EXPECT_EQ(w->lb_oldact->Caption(), u"0");  // a size began
    EXPECT_EQ(vcl::Screen().Cursor(), g.cursor);
    // A resize pass comes in the middle of every real drag and must not put the cursor back.
    w->FormResize(w.get());
    EXPECT_EQ(vcl::Screen().Cursor(), g.cursor);
    // Letting go has to clear the direction and give back the default cursor, or the next grip
    // would start from a stale state.
    w->GripMouseUp(g.grip, vcl::mbLeft, 0, 0, 0);
    EXPECT_EQ(w->lb_dragstat->Caption(), u"");
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
  }

  // Double click and the max tile: the whole work area, then back where
  // the window was; the tile beside the minimise tile, its picture the way
  // it goes next.
  const TRect before = w->BoundsRect();
  platform::pack::TSmoothPicture tomax, tomin;
  platform::pack::AssignStorePicture(tomax, u"im_topform_plus_tomax");
  platform::pack::AssignStorePicture(tomin, u"im_topform_plus_tomin");
  // The double click and the tile work on one shared state: this maximises by double click and
  // restores by tile, and the lines after do it the other way round.
  w->pn_metro_top->OnDblClick(w->pn_metro_top);
  EXPECT_EQ(w->BoundsRect(), Bounds(0, 0, 1920, 1080));
  EXPECT_EQ(w->bts_metro_top_max->Picture().Image(), tomin.Image());
  // The same 17 lies between the minimise and close tiles, as in 1170 - 1153 at width 1190, so the
  // three stand in an even row.
  EXPECT_EQ(w->bts_metro_top_max->Left(), w->bts_metro_top_min->Left() - 17);
  w->bts_metro_top_max->Click();
  EXPECT_EQ(w->BoundsRect(), before);
  EXPECT_EQ(w->bts_metro_top_max->Picture().Image(), tomax.Image());
  w->bts_metro_top_max->Click();
  EXPECT_EQ(w->BoundsRect(), Bounds(0, 0, 1920, 1080));
  w->pn_metro_top->OnDblClick(w->pn_metro_top);
  EXPECT_EQ(w->BoundsRect(), before);

  // The close tile: the busy line, then the exit command once.
  int exits = 0;
  w->mm_file_exitClick = [&](platform::TObject*) {
    // Checked inside the command, so it proves the order too: the busy hint must already be out
    // when the exit starts.
    EXPECT_EQ(w->Hints.size(), 1u);
    ++exits;
  };
  w->bts_metro_top_close->Click();
  EXPECT_EQ(w->Hints, std::vector<std::u16string>{u"busy|Loading data ..."});
  EXPECT_EQ(exits, 1);

  // No context menu on the window's surface.
  bool handled = false;
  // Reporting the event as handled is what keeps a default menu from opening at that point.
  w->apn_global->OnContextPopup(w->apn_global, {5, 5}, handled);
  EXPECT_TRUE(handled);

  // The manager's close sets the closing flag.
  EXPECT_FALSE(w->vgb_closing);
  w->WindowCloseRequested();
  EXPECT_TRUE(w->vgb_closing);
  w->Hide();
}

// The least size, 1190 x 670, is the same pair that decides in the monitor tests whether a monitor
// is usable, so the two have to be changed together.
TEST_F(FrameTest, TheWindowIsFramelessWithItsLeastSize) {
  EXPECT_EQ(w->BorderStyle(), vcl::bsNone);
  EXPECT_EQ(w->MinimumSize().X, 1190);
  EXPECT_EQ(w->MinimumSize().Y, 670);
  EXPECT_EQ(w->Caption(), u"Dovra");
  EXPECT_EQ(w->pn_metro_top->Caption(), u" Dovra");
  EXPECT_EQ(w->pn_metro_top->Height(), 26);
  for (TMetroTile* tile : {w->bts_metro_top_min, w->bts_metro_top_close, w->bts_metro_top_max})
    EXPECT_EQ(tile->Tag(), 1001);
  EXPECT_FALSE(w->pn_dovra->Visible());
}

}  // namespace
}  // namespace dovra
