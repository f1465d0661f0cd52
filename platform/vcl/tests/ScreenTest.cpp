// The screen and the window system as forms meet them: monitors from the
// seam, the screen's cursor, points mapped to the screen, the end of a
// window-system drag, and the symbol font's bullet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <algorithm>

#include "platform/os/Clock.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Screen().SetCursor(crDefault);
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }

  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
};

TEST_F(ScreenTest, MonitorsComeFromTheSeamWithWorkAreasAndThePrimary) {
  {
    // A second monitor left of the primary, with a task bar at the bottom.
    Testing::FakeMonitors fakes({{Bounds(-1280, 0, 1280, 1024), Bounds(-1280, 0, 1280, 984), false},
                                 {Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1040), true}});
    ASSERT_EQ(Screen().MonitorCount(), 2);
    EXPECT_EQ(Screen().Monitors(0).WorkareaRect, Bounds(-1280, 0, 1280, 984));
    EXPECT_FALSE(Screen().Monitors(0).Primary);
    EXPECT_TRUE(Screen().Monitors(1).Primary);
    // The screen's size is the primary monitor's, wherever it is listed.
    EXPECT_EQ(Screen().Width(), 1920);
    EXPECT_EQ(Screen().Height(), 1080);
    EXPECT_THROW(Screen().Monitors(2), std::out_of_range);
  }
  // Without fakes, Qt's screens: the offscreen one, primary and listed first.
  ASSERT_GE(Screen().MonitorCount(), 1);
  EXPECT_TRUE(Screen().Monitors(0).Primary);
  EXPECT_GT(Screen().Monitors(0).WorkareaRect.Width(), 0);
}

TEST_F(ScreenTest, TheScreenCursorOverridesEveryWidgetUntilItIsDefaultAgain) {
  struct Case {
    TCursor cursor;
    Qt::CursorShape shape;
  };
  const Case cases[] = {{crHourGlass, Qt::WaitCursor},
                        {crHandPoint, Qt::PointingHandCursor},
                        {crSizeNS, Qt::SizeVerCursor},
                        {crSizeNWSE, Qt::SizeFDiagCursor},
                        {crSizeWE, Qt::SizeHorCursor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    Screen().SetCursor(c.cursor);
    EXPECT_EQ(Screen().Cursor(), c.cursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), c.shape);
  }
  // One override at a time: a single return to the default removes it.
  Screen().SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  Screen().SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ScreenTest, ClientToScreenAddsEveryParentBeforeAndAfterTheWidgetsExist) {
  TForm form(nullptr, u"fm1500");
  form.SetBounds(100, 50, 520, 300);
  auto* pages = Make<TPageControl>(u"pc_main", &form);
  pages->SetBounds(10, 20, 400, 200);
  auto* sheet = Make<TTabSheet>(u"ts_one", &form);
  sheet->SetPageControl(pages);
  auto* group = Make<TGroupBox>(u"gb_box", &form);
  group->SetParent(sheet);
  group->SetBounds(5, 6, 200, 100);
  auto* edit = Make<TEdit>(u"ed_name", &form);
  edit->SetParent(group);
  edit->SetBounds(7, 30, 100, 21);
  form.AfterConstruction();

  // The form's outer bounds hold its frame; its children sit in the client.
  const TFormFrame frame = FrameOf(form.BorderStyle());
  EXPECT_EQ(frame.Left, 8);
  EXPECT_EQ(frame.Top, 31);
  const TPoint expected{100 + frame.Left + 10 + sheet->Left() + 5 + 7 + 1,
                        50 + frame.Top + 20 + sheet->Top() + 6 + 30 + 2};
  EXPECT_EQ(edit->ClientToScreen({1, 2}).X, expected.X);
  EXPECT_EQ(edit->ClientToScreen({1, 2}).Y, expected.Y);
  form.Show();
  ASSERT_NE(edit->Widget(), nullptr);
  EXPECT_EQ(edit->ClientToScreen({1, 2}).X, expected.X);
  EXPECT_EQ(edit->ClientToScreen({1, 2}).Y, expected.Y);
  const TPoint back = edit->ScreenToClient(expected);
  EXPECT_EQ(back.X, 1);
  EXPECT_EQ(back.Y, 2);
  form.Hide();
}

TEST_F(ScreenTest, ADragEndsOnceTheWindowHasNotMovedForItsQuietTime) {
  TForm form(nullptr, u"fm1000");
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 400, 300);
  std::vector<std::string> steps;
  form.OnMoveSizeStart = [&](TObject*) { steps.push_back("start"); };
  form.OnMoveSizeEnd = [&](TObject* sender) {
    auto* f = static_cast<TForm*>(sender);
    steps.push_back("end at " + std::to_string(f->Left()) + "," + std::to_string(f->Top()));
  };
  form.AfterConstruction();
  form.Show();

  form.MoveSizeBegan();
  EXPECT_TRUE(form.MovingOrSizing());
  for (int step = 1; step <= 3; ++step) {
    FClock.Advance(TForm::kMoveSizeQuietMs - 1);
    form.Widget()->setGeometry(step * 50, step * 10, 400, 300);  // as the window system moves it
    ProcessMessages();
  }
  EXPECT_EQ(steps, std::vector<std::string>{"start"});
  FClock.Advance(TForm::kMoveSizeQuietMs - 1);
  EXPECT_TRUE(form.MovingOrSizing());
  FClock.Advance(1);
  EXPECT_FALSE(form.MovingOrSizing());
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "end at 150,30"}));
  EXPECT_EQ(FTimers.RunningCount(), 0u);

  // A release ends it at once; a platform that refuses to drag ends it too.
  form.MoveSizeBegan();
  form.MoveSizeEnded();
  form.StartSystemMove();
  EXPECT_FALSE(form.MovingOrSizing());
  EXPECT_EQ(steps.size(), 6u);
  FClock.Advance(1000);
  EXPECT_EQ(steps.size(), 6u);
  form.Hide();
}

// The active-form hook restyles each form that becomes active: a modal
// dialog over the main window, then the main window again.
TEST_F(ScreenTest, AModalFormIsActiveInItsLoopAndThePreviousOneAfterwards) {
  Testing::ModalDriver driver;
  driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << std::string(m.begin(), m.end()); };
  TForm main(nullptr, u"fm1000");
  main.SetBounds(0, 0, 400, 300);
  main.AfterConstruction();
  TForm dialog(nullptr, u"fm1220");
  dialog.SetBounds(50, 50, 200, 100);
  dialog.AfterConstruction();
  std::vector<std::u16string> changes;
  Screen().OnActiveFormChange = [&](TObject*) {
    changes.push_back(Screen().ActiveForm() != nullptr ? Screen().ActiveForm()->Name() : u"-");
  };
  main.Show();
  driver.OnModal(u"fm1220", [&](TForm& f) {
    EXPECT_EQ(Screen().ActiveForm(), &f);
    f.SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(Screen().ActiveForm(), &main);
  main.Hide();
  EXPECT_EQ(Screen().ActiveForm(), nullptr);
  Screen().OnActiveFormChange = nullptr;
  EXPECT_EQ(changes, (std::vector<std::u16string>{u"fm1000", u"fm1220", u"fm1000", u"-"}));
}

// The overlay and the main window: no frame, translucent, above the rest;
// set before or after the widget exists.
TEST_F(ScreenTest, BorderlessTranslucentStayOnTopFormsReachTheirWindows) {
  TForm overlay(nullptr, u"fm5000");
  overlay.SetBorderStyle(bsNone);
  overlay.SetAlphaBlend(true);
  overlay.SetAlphaBlendValue(220);
  overlay.AfterConstruction();
  overlay.Show();
  QWidget* w = overlay.Widget();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_NEAR(w->windowOpacity(), 220 / 255.0, 0.01);
  overlay.SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(w->isVisible());  // new window flags keep it shown
  overlay.SetAlphaBlend(false);
  EXPECT_NEAR(w->windowOpacity(), 1.0, 0.01);
  overlay.SetBorderStyle(bsSizeable);
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  overlay.Hide();
}

// The ink of a text drawn black on white: its bounding box and how much of
// the box is filled.
struct Ink {
  QRect box;
  double fill = 0;
};

Ink InkOf(const std::u16string& fontName, std::u16string_view text) {
  TBitmap bitmap;
  bitmap.SetSize(40, 40);
  TCanvas& c = bitmap.Canvas();
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, 40, 40));
  c.Font.SetName(fontName);
  c.Font.SetHeight(-20);
  c.Font.SetColor(clBlack);
  c.Brush.Style = bsClear;
  c.TextOut(10, 5, text);
  const QImage& img = bitmap.Image();
  QRect box;
  int dark = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixelColor(x, y).lightness() < 128) {
        box |= QRect(x, y, 1, 1);
        ++dark;
      }
    }
  }
  return {box, box.isEmpty() ? 0.0 : static_cast<double>(dark) / (box.width() * box.height())};
}

TEST_F(ScreenTest, WingdingsDrawsItsLetterLAsAFilledCircle) {
  const std::vector<std::u16string> fonts = Screen().Fonts();
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), u"Wingdings"), fonts.end());
  EXPECT_EQ(std::find(fonts.begin(), fonts.end(), u"Segoe UI"), fonts.end());
  const Ink bullet = InkOf(u"Wingdings", u"l");
  ASSERT_FALSE(bullet.box.isEmpty());
  EXPECT_GE(bullet.box.width(), 8);
  EXPECT_LE(std::abs(bullet.box.width() - bullet.box.height()), 2);
  EXPECT_GT(bullet.fill, 0.65);  // a disc fills about 79 % of its box
  // The symbol font's private-use code of the letter draws the same disc.
  const Ink privateUse = InkOf(u"Wingdings", u"\uF06C");
  EXPECT_EQ(privateUse.box, bullet.box);
  // The same letter in the interface font is a thin stroke.
  const Ink letter = InkOf(u"Tahoma", u"l");
  EXPECT_LT(letter.box.width() * 2, letter.box.height());
}

}  // namespace
}  // namespace platform::vcl
