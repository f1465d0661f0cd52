// Painted controls: the order of the program's handlers and the control's
// own handling, hover and press, exceptions while painting, children the
// control paints itself; and the grids' frame and scroll bars.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/CustomControl.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/VclTesting.h"

namespace platform::vcl {
namespace {

using Log = std::vector<std::string>;

// Writes one line to the log per hook call, with the hover or press state as it stands at that
// moment. Tests let their OnMouseDown, OnClick and OnDblClick handlers write to the same log, so
// one comparison checks the order of handlers and hooks together.
class TProbe : public TCustomControl {
 public:
  TProbe(TComponent* owner, Log& log) : TCustomControl(owner), FLog(log) {}
  bool failPaint = false;
  bool children = false;
  int paints = 0;

 protected:
  void Paint(TCanvas& canvas) override {
    // Counted before the throw, so a paint that fails still counts as one.
    ++paints;
    TCustomControl::Paint(canvas);
    if (failPaint) throw EConvertError(u"'x' is not a valid integer value");
  }
  bool PaintsChildren() const override { return children; }
  // The state is read inside the hook, so the log tells whether it changed before or after the
  // hook ran.
  void MouseEnter() override { FLog.push_back(MouseInControl() ? "enter in" : "enter out"); }
  void MouseLeave() override { FLog.push_back(MouseInControl() ? "leave in" : "leave out"); }
  void MouseDown(TMouseButton, TShiftState, int32_t x, int32_t y) override {
    FLog.push_back("down " + std::to_string(x) + "," + std::to_string(y) + (Pressed() ? " pressed" : ""));
  }
  void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override {
    FLog.push_back(Pressed() ? "up pressed" : "up");
  }
  void DblClick() override { FLog.push_back("double"); }
  void KeyDown(uint16_t& key, TShiftState) override {
    // Logged before the key is cleared, so the log shows 9 although the caller gets 0 back.
    FLog.push_back("key " + std::to_string(key));
    if (key == 9) key = 0;
  }
  bool WantsKey(uint16_t key, TShiftState) const override { return key == 9; }

 private:
  // The log must outlive the probe: PaintedForm and the key test both declare it before the form
  // that owns the probe.
  Log& FLog;  // not owned
};

// Members are destroyed in reverse order, so the form goes first, taking its probe along, while
// the log and the seams still stand. The form is left unshown, so a test can set handlers and
// flags before the widgets are made.
struct PaintedForm {
  PaintedForm() : form(nullptr, u"fm0991") {
    form.SetBounds(0, 0, 400, 300);
    probe = new TProbe(&form, log);
    probe->SetName(u"cc_probe");
    probe->SetParent(&form);
    probe->SetBounds(10, 10, 200, 100);
    probe->SetTabStop(true);
    form.AfterConstruction();
  }
  testing::FormSeams seams;
  Log log;
  TForm form;
  TProbe* probe = nullptr;
};

TEST(CustomControl, TheProgramsHandlersRunFirstThenTheControlsOwnWithItsPressState) {
  PaintedForm f;
  f.probe->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { f.log.push_back("OnMouseDown"); };
  f.probe->OnDblClick = [&](TObject*) { f.log.push_back("OnDblClick"); };
  f.probe->OnClick = [&](TObject*) { f.log.push_back("OnClick"); };
  f.form.Show();
  EXPECT_EQ(f.probe->Widget()->focusPolicy(), Qt::StrongFocus);
  // The last argument makes it a double click. The first press gives down, OnClick and up; the
  // second gives OnDblClick ahead of OnMouseDown and no second OnClick. By the time of "up" the
  // press state is already cleared, hence no "up pressed".
  Testing::UserClick(f.probe->Widget(), 5, 6, true);
  EXPECT_EQ(f.log, (Log{"OnMouseDown", "down 5,6 pressed", "OnClick", "up", "OnDblClick", "OnMouseDown", "double",
                        "down 5,6 pressed", "up"}));
  EXPECT_FALSE(f.probe->Pressed());

  // Tab stays with a control that wants it; a handler's Key := 0 keeps a
  // key from the control's own handling.
  f.log.clear();
  f.probe->PerformKeyDown(9);
  f.probe->PerformKeyDown(40);
  f.probe->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { key = 0; };
  // The handler zeroes the key before the hook would see it, so this second 40 leaves no line in
  // the log.
  f.probe->PerformKeyDown(40);
  EXPECT_EQ(f.log, (Log{"key 9", "key 40"}));
}

TEST(CustomControl, HoverIsSetBeforeTheHooksAndAPaintErrorIsShownOnceThePaintIsOver) {
  PaintedForm f;
  f.form.Show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), f.probe->Widget()->mapToGlobal(QPointF(5, 5)));
  // sendEvent delivers at once, so the hover state can be checked without running the event loop.
  QApplication::sendEvent(f.probe->Widget(), &enter);
  EXPECT_TRUE(f.probe->MouseInControl());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(f.probe->Widget(), &leave);
  EXPECT_EQ(f.log, (Log{"enter in", "leave out"}));

  ProcessMessages();  // the window is exposed
  EXPECT_GT(f.probe->paints, 0);
  f.probe->failPaint = true;
  // Repaint paints before it returns: the count must be exactly one higher on the next line, with
  // the error still held back.
  const int before = f.probe->paints;
  f.probe->Repaint();
  EXPECT_EQ(f.probe->paints, before + 1);
  EXPECT_TRUE(f.seams.dialogs.exceptions.empty());  // not inside the paint
  ProcessMessages();
  // The message is thrown without a full stop and shown with one. A single entry also proves that
  // the error is not reported twice.
  EXPECT_EQ(f.seams.dialogs.exceptions, (std::vector<std::u16string>{u"'x' is not a valid integer value."}));
}

TEST(CustomControl, ChildrenOfAControlThatPaintsThemGetNoWidgets) {
  PaintedForm f;
  // Set before the children are made and the form is shown, so the probe gives the same answer
  // throughout.
  f.probe->children = true;
  auto* label = Make<TLabel>(u"lb_inside", f.probe, {.Bounds = {4, 4, 80, 17}, .Caption = u"inside"});
  auto* panel = Make<TPanel>(u"pn_inside", f.probe, {.Bounds = {4, 30, 80, 40}});
  auto* deeper = Make<TLabel>(u"lb_deeper", panel, {.Bounds = {2, 2, 40, 17}});
  f.form.Show();
  ASSERT_NE(f.probe->Widget(), nullptr);
  EXPECT_EQ(label->Widget(), nullptr);
  EXPECT_EQ(panel->Widget(), nullptr);
  // The rule reaches through the panel to a grandchild, and even an explicit request for a handle
  // gives null.
  EXPECT_EQ(deeper->HandleNeeded(), nullptr);
  // A child added once the form is showing is treated like the earlier ones.
  auto* late = Make<TLabel>(u"lb_late", f.probe, {.Bounds = {4, 80, 80, 17}});
  EXPECT_EQ(late->Widget(), nullptr);
}

TEST(CustomControl, ADisabledControlGetsNoMouseHandlersOrHooks) {
  PaintedForm f;
  f.probe->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { f.log.push_back("OnMouseDown"); };
  f.probe->OnClick = [&](TObject*) { f.log.push_back("OnClick"); };
  f.form.Show();
  f.probe->SetEnabled(false);
  Testing::UserClick(f.probe->Widget(), 5, 6);
  EXPECT_TRUE(f.log.empty());
  // The same click on the enabled control gives the full sequence, which shows that the empty log
  // came from the disabled state and not from a click that missed.
  f.probe->SetEnabled(true);
  Testing::UserClick(f.probe->Widget(), 5, 6);
  EXPECT_EQ(f.log, (Log{"OnMouseDown", "down 5,6 pressed", "OnClick", "up"}));
}

// The key filter remembers the last key's target: a later key (whose event
// may stand where the last one stood) is handled after that target went.
TEST(CustomControl, AKeySentAfterTheLastKeysControlWentIsHandled) {
  testing::FormSeams seams;
  Log log;
  for (int i = 0; i < 3; ++i) {
    // The form and its probe are destroyed at the end of each round, so the next round's key finds
    // the previous target gone.
    auto form = std::make_unique<TForm>(nullptr, u"fm0994");
    auto* probe = new TProbe(form.get(), log);
    probe->SetParent(form.get());
    probe->SetBounds(0, 0, 50, 50);
    form->AfterConstruction();
    form->Show();
    probe->PerformKeyDown(40);
  }
  EXPECT_EQ(log, (Log{"key 40", "key 40", "key 40"}));
}

// A grid's cells are on its viewport: a change of a cell repaints them.
TEST(GridFrame, AChangedCellRepaintsTheViewport) {
  testing::FormSeams seams;
  TForm form(nullptr, u"fm0993");
  form.SetBounds(0, 0, 300, 200);
  int drawn = 0;
  auto* grid = Make<TStringGrid>(
      u"sg_cells", &form,
      {.Bounds = {0, 0, 200, 100}, .OnDrawCell = [&](TObject*, int32_t, int32_t, TRect, TGridDrawState) { ++drawn; }});
  form.AfterConstruction();
  form.Show();
  // Repaints are posted, not immediate, so several rounds of the loop with short sleeps give them
  // time to arrive.
  auto settle = [] {
    for (int i = 0; i < 4; ++i) {
      ProcessMessages();
      QThread::msleep(10);
    }
  };
  settle();
  // Cleared after settling, so the draws caused by showing the form are not taken for the effect
  // of the changed cell.
  drawn = 0;
  grid->SetCells(1, 1, u"changed");
  settle();
  EXPECT_GT(drawn, 0);
}

// The frame costs 2 px a side with the 3D look, 1 without; the vertical
// bar always shows, disabled while the rows fit; the horizontal one only
// while the columns are wider than the cells' width beside the vertical.
TEST(GridFrame, BorderClientAndBars) {
  testing::FormSeams seams;
  TForm form(nullptr, u"fm0992");
  form.SetBounds(0, 0, 600, 400);
  auto* grid = Make<TStringGrid>(u"sg_frame", &form,
                                 {.Bounds = {0, 0, 400, 300},
                                  .ColCount = 2,
                                  .RowCount = 3,
                                  .FixedCols = 0,
                                  .DefaultRowHeight = 20,
                                  .ScrollBars = ssBoth});
  form.AfterConstruction();
  // 400 less 2 px on both sides is 396; the flat frame below leaves 398, and no border the full
  // 400.
  EXPECT_EQ(grid->ClientWidth(), 396);
  grid->SetCtl3D(false);
  EXPECT_EQ(grid->ClientWidth(), 398);
  grid->SetBorderStyle(bsNone);
  EXPECT_EQ(grid->ClientWidth(), 400);
  form.Show();
  auto* area = static_cast<QAbstractScrollArea*>(grid->Widget());
  QScrollBar* vertical = area->verticalScrollBar();
  QScrollBar* horizontal = area->horizontalScrollBar();
  EXPECT_TRUE(vertical->isVisible());
  EXPECT_FALSE(vertical->isEnabled());
  EXPECT_EQ(vertical->width(), SystemScrollBarWidth());
  // With no border left, the viewport is what remains beside the vertical bar.
  EXPECT_EQ(area->viewport()->width(), grid->CellsWidth());

  // Two columns with their lines filling the cells' width exactly.
  const int32_t cells = 400 - SystemScrollBarWidth();
  grid->SetColWidths(0, 100);
  // The widths and their two lines add up to the limit: 100 + (cells - 100 - 2 lines) + 2 lines =
  // cells. That still fits, so there is no horizontal bar; the one pixel added to column 0 below
  // brings it up.
  grid->SetColWidths(1, cells - 100 - 2 * TCustomGrid::kGridLineWidth);
  EXPECT_FALSE(grid->HorizontalBarShown());
  EXPECT_FALSE(horizontal->isVisible());
  grid->SetColWidths(0, 101);
  EXPECT_TRUE(grid->HorizontalBarShown());
  EXPECT_TRUE(horizontal->isVisible());
  // The horizontal bar takes its thickness from the height of the cells, 300 without a border.
  EXPECT_EQ(grid->CellsHeight(), 300 - SystemScrollBarWidth());

  // 30 rows of 20 px need at least 600 px, more than the 300 px of the grid, so the vertical bar
  // becomes enabled.
  grid->SetRowCount(30);
  EXPECT_TRUE(vertical->isEnabled());
  // A page step on the bar moves the grid's top row, and the bar's value is that row's index, not
  // a pixel offset.
  vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(grid->TopRow(), 1);
  EXPECT_EQ(vertical->value(), grid->TopRow());
  grid->SetScrollBars(ssNone);
  EXPECT_FALSE(vertical->isVisible());
  EXPECT_EQ(grid->CellsWidth(), 400);
}

}  // namespace
}  // namespace platform::vcl
