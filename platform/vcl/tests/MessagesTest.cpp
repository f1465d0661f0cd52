// The application-wide hooks: OnMessage hears mouse enters, moves and wheel
// turns once each; the hint follows the control under the mouse; tooltips
// go through OnShowHint; a key-down the program sends itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

// A shown form with a panel holding a hinted button, and an unhinted
// label on the form itself.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm.SetBorderStyle(bsNone);  // the main window draws its own caption
    FForm.SetBounds(200, 100, 400, 300);
    FForm.SetHint(u"the form|the whole form");
    LPanel = Make<TPanel>(u"pn_tools", &FForm);
    LPanel->SetBounds(10, 10, 200, 100);
    LButton = Make<TButton>(u"bt_go", &FForm);
    LButton->SetParent(LPanel);
    LButton->SetBounds(20, 30, 80, 25);
    LButton->SetHint(u"Go|Starts the search");
    LButton->SetShowHint(true);
    LLabel = Make<TLabel>(u"lb_plain", &FForm);
    LLabel->SetBounds(10, 200, 100, 17);
    LLabel->SetCaption(u"plain");
    FForm.AfterConstruction();
    QCursor::setPos(0, 0);  // off the form
    FForm.Show();
    ProcessMessages();
  }
  void TearDown() override {
    app().OnMessage = nullptr;
    app().OnHint = nullptr;
    app().OnShowHint = nullptr;
    app().SetHint({});
    FForm.Hide();
    Screen().SetActiveForm(nullptr);
    QToolTip::hideText();
    QCursor::setPos(0, 0);
    ProcessMessages();
  }
  static TApplication& app() { return *Application(); }

  // Events as the window system delivers them: to the window, in its
  // coordinates.
  // The offscreen platform moves its pointer as a window system would:
  // enters, leaves and a move to the window under it.
  void MoveTo(int x, int y) {
    QCursor::setPos(FForm.Left() + x, FForm.Top() + y);
    ProcessMessages();
  }
  void Wheel(int x, int y, int delta) {
    QWheelEvent e(QPointF(x, y), QPointF(FForm.Left() + x, FForm.Top() + y), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FForm.Widget()->windowHandle(), &e);
  }
  static void Enter(QWidget* widget) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &e);
  }
  static void AskTooltip(TControl& control, QPoint local) {
    QHelpEvent e(QEvent::ToolTip, local, control.Widget()->mapToGlobal(local));
    QApplication::sendEvent(control.Widget(), &e);
  }

  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
  TForm FForm{nullptr, u"fm1000"};
  TPanel* LPanel = nullptr;
  TButton* LButton = nullptr;
  TLabel* LLabel = nullptr;
};

TEST_F(MessagesTest, OnMessageHearsEachMoveWheelAndEnterOnceWithTheControlUnderTheMouse) {
  struct Heard {
    uint32_t message;
    std::u16string control;
    int x, y, delta;
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;
  std::vector<std::u16string> entered;
  app().OnMessage = [&](TMsg& msg, bool& handled) {
    const std::u16string name = msg.control != nullptr ? msg.control->Name() : u"-";
    if (msg.message == CM_MOUSEENTER) {
      entered.push_back(name);
    } else {
      heard.push_back({msg.message, name, msg.pt.X, msg.pt.Y, msg.wheelDelta});
    }
    EXPECT_FALSE(handled);
  };
  MoveTo(10 + 20 + 5, 10 + 30 + 5);  // over the button
  EXPECT_EQ(Mouse().ControlAtPos(), LButton);
  EXPECT_EQ(Mouse().CursorPos().X, 235);
  MoveTo(15, 15);    // over the panel
  MoveTo(300, 250);  // over the form
  Wheel(35, 45, -120);
  Wheel(35, 45, 240);
  MoveTo(15, 205);  // over the label
  EXPECT_EQ(Mouse().ControlAtPos(), LLabel);
  // Enters come for controls, not for the parts Qt builds them of.
  auto* combo = Make<TComboBox>(u"cx_kind", &FForm);
  ASSERT_NE(static_cast<QComboBox*>(combo->Widget())->lineEdit(), nullptr);
  Enter(static_cast<QComboBox*>(combo->Widget())->lineEdit());
  EXPECT_EQ(entered, (std::vector<std::u16string>{u"fm1000", u"pn_tools", u"bt_go", u"lb_plain"}));
  const std::vector<Heard> expected = {
      {WM_MOUSEMOVE, u"bt_go", 235, 145, 0},    {WM_MOUSEMOVE, u"pn_tools", 215, 115, 0},
      {WM_MOUSEMOVE, u"fm1000", 500, 350, 0},   {WM_MOUSEWHEEL, u"bt_go", 235, 145, -120},
      {WM_MOUSEWHEEL, u"bt_go", 235, 145, 240}, {WM_MOUSEMOVE, u"lb_plain", 215, 305, 0}};
  EXPECT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < std::min(heard.size(), expected.size()); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].message, expected[i].message);
    EXPECT_EQ(Utf16ToUtf8(heard[i].control), Utf16ToUtf8(expected[i].control));
    EXPECT_EQ(heard[i].x, expected[i].x);
    EXPECT_EQ(heard[i].y, expected[i].y);
    EXPECT_EQ(heard[i].delta, expected[i].delta);
  }

  // Handled, the message goes no further: the control hears no move.
  int moves = 0;
  LButton->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
  app().OnMessage = [](TMsg&, bool& handled) { handled = true; };
  MoveTo(40, 50);
  EXPECT_EQ(moves, 0);
  app().OnMessage = nullptr;
  MoveTo(41, 50);
  EXPECT_EQ(moves, 1);
  // A handler that raises reaches the exception dialog; the move goes on.
  app().OnMessage = [](TMsg&, bool&) { throw Exception(u"hook failed"); };
  MoveTo(42, 50);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(FDialogs.exceptions, std::vector<std::u16string>{u"hook failed."});
}

TEST_F(MessagesTest, TheMouseFindsTheControlUnderItAndANudgeTellsItOfAMove) {
  MoveTo(35, 45);
  EXPECT_EQ(Mouse().CursorPos().X, 235);
  EXPECT_EQ(Mouse().CursorPos().Y, 145);
  EXPECT_EQ(Mouse().ControlAtPos(), LButton);
  std::vector<std::pair<int, int>> moves;
  LButton->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { moves.emplace_back(x, y); };
  // The pointer stays; the control hears a move where it is, in its own
  // coordinates, so that it draws its hover again.
  Mouse().Nudge();
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{5, 5}}));
  EXPECT_EQ(Mouse().CursorPos().X, 235);
  MoveTo(15, 205);
  EXPECT_EQ(Mouse().ControlAtPos(), LLabel);
  MoveTo(395, 295);
  EXPECT_EQ(Mouse().ControlAtPos(), &FForm);
  QCursor::setPos(0, 0);
  EXPECT_EQ(Mouse().ControlAtPos(), nullptr);
}

TEST_F(MessagesTest, TheHintFollowsTheControlUnderTheMouseAndOnHintHearsEachChange) {
  std::vector<std::u16string> hints;
  app().OnHint = [&](TObject* sender) {
    EXPECT_EQ(sender, &app());
    hints.push_back(app().Hint());
  };
  MoveTo(35, 45);   // the button
  MoveTo(36, 46);   // the same: no change
  MoveTo(15, 15);   // the panel has none: the form's
  MoveTo(15, 205);  // the label has none either
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(FForm.Widget(), &leave);
  const std::vector<std::u16string> expected = {u"Go|Starts the search", u"the form|the whole form", u""};
  EXPECT_EQ(hints, expected);
  EXPECT_EQ(GetLongHint(hints[0]), u"Starts the search");
}

// What a tooltip shows: Qt's rich text of it as plain lines.
QString ShownText(const QString& tooltip) {
  QString text = QTextDocumentFragment::fromHtml(tooltip).toPlainText();
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

TEST_F(MessagesTest, TooltipsShowTheShortHintThroughOnShowHint) {
  // The start sets the pause before a tooltip; Qt's style waits that long.
  const int32_t pause = app().HintPause();
  app().SetHintPause(150);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 150);
  app().SetHintPause(pause);
  std::vector<std::u16string> asked;
  app().OnShowHint = [&](std::u16string& hintStr, bool& canShow, THintInfo& info) {
    asked.push_back(hintStr);
    EXPECT_TRUE(canShow);
    ASSERT_EQ(info.HintControl, LButton);
    EXPECT_EQ(info.CursorPos.X, 5);
    EXPECT_EQ(info.CursorPos.Y, 6);
    // As the program places its tooltips: the long hint, under the control.
    hintStr = GetLongHint(LButton->Hint()) + u" and finds every record that matches";
    info.HintMaxWidth = 175;
    const TPoint corner = LButton->ClientToScreen({3, LButton->Height() + 3});
    info.HintPos = corner;
  };
  AskTooltip(*LButton, QPoint(5, 6));
  ProcessMessages();
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Go"});
  ASSERT_TRUE(QToolTip::isVisible());
  const QString shown = ShownText(QToolTip::text());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Starts the search"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QLatin1Char('\n')));  // wrapped at 175 pixels
  for (const QString& line : shown.split(QLatin1Char('\n'))) {
    EXPECT_LE(QFontMetrics(QToolTip::font()).horizontalAdvance(line), 175) << line.toStdString();
  }
  const TPoint corner = LButton->ClientToScreen({3, LButton->Height() + 3});
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
      EXPECT_EQ(w->pos(), QPoint(corner.X, corner.Y));
    }
  }

  // canShow false shows none; a control without ShowHint asks nobody.
  app().OnShowHint = [&](std::u16string& hintStr, bool& canShow, THintInfo&) {
    asked.push_back(hintStr);
    canShow = false;
  };
  AskTooltip(*LButton, QPoint(5, 6));
  EXPECT_FALSE(QToolTip::isVisible());
  LButton->SetShowHint(false);
  AskTooltip(*LButton, QPoint(5, 6));
  app().SetShowHint(false);
  LButton->SetShowHint(true);
  AskTooltip(*LButton, QPoint(5, 6));
  app().SetShowHint(true);
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"Go", u"Go"}));
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(MessagesTest, HintsShowAsTheyStandNeverAsMarkup) {
  const std::u16string hint = u"<b>Anna</b> <img src=\"/tmp/probe.png\">";
  LButton->SetHint(hint + u"|long");
  EXPECT_EQ(ShownText(LButton->Widget()->toolTip()), ToQString(hint));
  app().OnShowHint = [&](std::u16string& hintStr, bool&, THintInfo&) { hintStr = u"<i>" + hint + u"</i>"; };
  AskTooltip(*LButton, QPoint(5, 6));
  ProcessMessages();
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(ShownText(QToolTip::text()), ToQString(u"<i>" + hint + u"</i>"));
  app().OnShowHint = nullptr;
  QToolTip::hideText();
  LButton->SetHint(u"");
  EXPECT_TRUE(LButton->Widget()->toolTip().isEmpty());
}

TEST_F(MessagesTest, ASentKeyDownReachesThePreviewAndTheControlButNoShortCutOrKeyPress) {
  auto* grid = Make<TStringGrid>(u"gr_plan", &FForm);
  grid->SetBounds(220, 10, 170, 120);
  grid->SetRowCount(10);
  FForm.SetKeyPreview(true);
  std::vector<std::string> seen;
  FForm.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen.push_back("form " + std::to_string(key)); };
  grid->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen.push_back("grid " + std::to_string(key)); };
  grid->OnKeyPress = [&](TObject*, char16_t&) { seen.push_back("press"); };
  auto* item = Make<TMenuItem>(u"mm_down", &FForm);
  item->SetShortCut(40);
  item->OnClick = [&](TObject*) { seen.push_back("short-cut"); };
  ASSERT_NE(grid->Widget(), nullptr);

  // As the wheel handler sends it: down towards the user, up otherwise.
  EXPECT_EQ(grid->Row(), 1);
  grid->PerformKeyDown(40);
  grid->PerformKeyDown(40);
  grid->PerformKeyDown(38);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"form 40", "grid 40", "form 40", "grid 40", "form 38", "grid 38"}));
  // Moving down scrolls the selected row into view.
  for (int i = 0; i < 7; ++i) grid->PerformKeyDown(40);
  EXPECT_EQ(grid->Row(), 9);
  EXPECT_GT(grid->CellRect(grid->Col(), 9).Height(), 0);
  EXPECT_GT(grid->TopRow(), 1);

  // The preview's Key := 0 keeps it from the grid; a control without a
  // widget hears it through the model.
  seen.clear();
  FForm.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    seen.push_back("form " + std::to_string(key));
    key = 0;
  };
  grid->PerformKeyDown(38);
  EXPECT_EQ(grid->Row(), 9);
  TForm hidden(nullptr, u"fm2000");
  auto* list = Make<TStringGrid>(u"gr_hidden", &hidden);
  list->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen.push_back("hidden " + std::to_string(key)); };
  hidden.AfterConstruction();
  list->PerformKeyDown(40);
  EXPECT_EQ(list->Widget(), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"form 38", "hidden 40"}));
}

}  // namespace
}  // namespace platform::vcl
