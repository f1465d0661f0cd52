/*
 * Checks forms and their controls against the Qt widgets beneath them: layout, names, keys, modal
 * loops, closing, freeing inside handlers, timers, exceptions, painting and dropped files. A test
 * usually builds a form without widgets, sets its handlers, calls AfterConstruction and shows it,
 * then compares the model with the widgets. A modal test gives the driver a script before
 * ShowModal, because that call returns only when the loop has ended. The fixture puts a test
 * clock, its timer service and recorded dialogs in place, so time moves only when a test advances
 * it or waits, and dialogs answer from queues.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <thread>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

// Every form test runs on the test clock with recorded dialogs and a modal
// driver whose failures fail the test unless the test expects them.
class FormsTest : public ::testing::Test {
 protected:
  // The flag is read when a failure arrives and not here, so a test may set it at any point before
  // the ShowModal that is meant to fail.
  void SetUp() override {
    FDriver.OnFailure = [this](const std::u16string& m) {
      if (!FExpectDriverFailure) ADD_FAILURE() << Utf16ToUtf8(m);
    };
  }
  // Runs after the test body's own forms are gone, while the clock and timer service still stand,
  // so whatever those forms left in the queue is handled before the next test.
  void TearDown() override {
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }
  // The size is that of the whole window, frame included: 333 by 222 leaves a client area of 317
  // by 183. Tests that need an exact client area set ClientWidth and ClientHeight instead.
  template <class T = TForm>
  std::unique_ptr<T> NewForm(std::u16string_view name, int w = 520, int h = 300) {
    auto form = std::make_unique<T>(nullptr, name);
    form->SetBounds(0, 0, w, h);
    return form;
  }
  static void Created(TForm& form) { form.AfterConstruction(); }
  // sendEvent delivers at once and to the target itself, wherever the focus is, so the handlers
  // have run when this returns. Only the press is sent. A key that should type needs its text as
  // well, because Qt's edits insert the event's text and not its key code.
  static void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
  }

  // The order of these members matters: each scoped object refers to the one declared before it,
  // and destruction runs in reverse, so the clock goes after everything that uses it.
  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
  Testing::ModalDriver FDriver;
  bool FExpectDriverFailure = false;
};

// The bar-and-client layout of a typical dialog.
struct DialogForm {
  // Owns everything below: the plain pointers are good only as long as this form lives.
  std::unique_ptr<TForm> form;
  TPanel* bar = nullptr;
  TPanel* client = nullptr;
  TEdit* edit = nullptr;
  TPageControl* pages = nullptr;
  TButton* ok = nullptr;
};

// Returns the dialog built but not shown. With a client area of 520 by 300 and a bar of 80, the
// client panel gets the upper 220 pixels.
DialogForm BuildDialog() {
  DialogForm d;
  d.form = std::make_unique<TForm>(nullptr, u"fm1234");
  TForm* f = d.form.get();
  f->SetClientWidth(520);
  f->SetClientHeight(300);
  // Aligned before the bar exists, so the bar's later alBottom has to take its 80 pixels back from
  // this panel.
  d.client = Make<TPanel>(u"pn_client", f);
  d.client->SetAlign(alClient);
  d.bar = Make<TPanel>(u"pn_bar", f);
  d.bar->SetHeight(80);
  d.bar->SetAlign(alBottom);
  auto* label = Make<TLabel>(u"lb_title", f);
  // The form is the owner, while the parent decides where the label appears and what its bounds
  // are measured from.
  label->SetParent(d.client);
  label->SetBounds(12, 10, 300, 17);
  label->SetCaption(u"&Title");
  d.edit = Make<TEdit>(u"ed_desc", f);
  d.edit->SetParent(d.client);
  d.edit->SetBounds(12, 34, 240, 21);
  d.edit->SetMaxLength(100);
  auto* combo = Make<TComboBox>(u"cx_kind", f);
  combo->SetParent(d.client);
  combo->SetBounds(270, 34, 150, 21);
  combo->Items().Add(u"one");
  combo->Items().Add(u"two");
  // Comes after the items, as index 1 names the second of them.
  combo->SetItemIndex(1);
  auto* check = Make<TCheckBox>(u"ck_done", f);
  check->SetParent(d.client);
  check->SetBounds(12, 64, 120, 17);
  check->SetCaption(u"Done");
  d.pages = Make<TPageControl>(u"pc_main", f);
  d.pages->SetParent(d.client);
  d.pages->SetBounds(12, 90, 400, 120);
  for (const char16_t* name : {u"ts_one", u"ts_two"}) {
    auto* sheet = Make<TTabSheet>(name, f);
    sheet->SetPageControl(d.pages);
    sheet->SetCaption(name);
  }
  d.ok = Make<TButton>(u"bt_ok", f);
  d.ok->SetParent(d.bar);
  d.ok->SetBounds(420, 25, 80, 30);
  d.ok->SetCaption(u"OK");
  d.form->AfterConstruction();
  return d;
}

// Walks the tree from parent to child and compares each widget with its control. Both sides
// measure from the parent, so the rectangles compare directly. Only a TWinControl can hold further
// controls, so the walk goes deeper there and ends at the others.
void ExpectWidgetsMatchTheModel(const TWinControl& parent) {
  for (int32_t i = 0; i < parent.ControlCount(); ++i) {
    const TControl* c = parent.Controls(i);
    SCOPED_TRACE(Utf16ToUtf8(c->Name()));
    // A missing widget ends the walk of this parent only; the callers further up go on with their
    // next control.
    ASSERT_NE(c->Widget(), nullptr);
    EXPECT_EQ(c->Widget()->geometry(), ToQRect(c->BoundsRect()));
    EXPECT_EQ(c->Widget()->objectName(), ToQString(c->Name()));
    if (auto* w = dynamic_cast<const TWinControl*>(c)) ExpectWidgetsMatchTheModel(*w);
  }
}

TEST_F(FormsTest, AlignedPanelsShareTheFormAndEveryWidgetFollowsItsModel) {
  DialogForm d = BuildDialog();
  EXPECT_EQ(d.bar->BoundsRect(), Bounds(0, 220, 520, 80));
  EXPECT_EQ(d.client->BoundsRect(), Bounds(0, 0, 520, 220));
  // The alignment above was worked out in the model alone, before a single widget existed.
  EXPECT_EQ(QApplication::allWidgets().size(), 0);

  d.form->Show();
  ASSERT_NE(d.form->Widget(), nullptr);
  EXPECT_EQ(d.form->Widget()->geometry().size(), QSize(520, 300));
  ExpectWidgetsMatchTheModel(*d.form);
  EXPECT_EQ(d.pages->ActivePageIndex(), 0);
  EXPECT_TRUE(d.pages->Pages(0)->Widget()->isVisible());
  EXPECT_FALSE(d.pages->Pages(1)->Widget()->isVisible());

  // A resize re-aligns, and the widgets follow.
  d.form->SetClientWidth(600);
  d.form->SetClientHeight(400);
  // The bar keeps its height and moves to 400 - 80 = 320, and the client panel takes what is above
  // it.
  EXPECT_EQ(d.bar->BoundsRect(), Bounds(0, 320, 600, 80));
  EXPECT_EQ(d.client->BoundsRect(), Bounds(0, 0, 600, 320));
  ExpectWidgetsMatchTheModel(*d.form);
  d.bar->SetVisible(false);
  // A hidden control gives up its share: the client panel grows from 320 to the full 400.
  EXPECT_EQ(d.client->BoundsRect(), Bounds(0, 0, 600, 400));
}

TEST_F(FormsTest, ComponentsAreFoundBlindToCaseAndRenamedAtRunTime) {
  auto form = NewForm(u"fm2010");
  auto* first = Make<TPanel>(u"pn_inet", form.get());
  auto* browser = Make<TPanel>(u"InetWb1", form.get());
  // A timer has no place on the form but counts among its components, in the order they were made.
  auto* last = Make<TTimer>(u"tm_wait", form.get());
  ASSERT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(form->Components(0), first);
  EXPECT_EQ(form->Components(1), browser);
  EXPECT_EQ(form->Components(2), last);
  EXPECT_EQ(form->FindComponent(u"INETWB1"), browser);
  browser->SetName(u"InetWb2");
  EXPECT_EQ(form->FindComponent(u"InetWb1"), nullptr);
  EXPECT_EQ(form->FindComponent(u"inetwb2"), browser);
  try {
    // The clash is found blind to case too: INETWB2 meets the InetWb2 just given. The message
    // quotes the name asked for and not the one already held.
    first->SetName(u"INETWB2");
    FAIL() << "no error";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), u"A component named INETWB2 already exists");
  }
  form->Show();
  EXPECT_EQ(browser->Widget()->objectName(), QStringLiteral("InetWb2"));
}

TEST_F(FormsTest, KeyPreviewShortCutsAndTheEnterAction) {
  auto form = NewForm(u"fm1000");
  form->SetKeyPreview(true);
  auto* edit = Make<TEdit>(u"ed_find", form.get());
  std::vector<std::string> seen;
  form->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState shift) {
    // The key arrives as a Windows virtual key code, not as Qt's: F1 is 112, F2 is 113 and the
    // letter A is 65.
    seen.push_back("form " + std::to_string(key) + ((shift & ssCtrl) ? " ctrl" : ""));
    // Setting the key to 0 uses it up, so the edit never hears F1, while F2 goes on from the form
    // to the edit.
    if (key == 112) key = 0;
  };
  edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen.push_back("edit " + std::to_string(key)); };
  auto* item = Make<TMenuItem>(u"mm_new", form.get());
  item->SetShortCut(TextToShortCut(u"Ctrl+N"));
  // The Ctrl flag 0x4000 (16384) plus the code of N, 78.
  EXPECT_EQ(item->ShortCut(), 16462);
  int newClicks = 0;
  item->OnClick = [&](TObject*) { ++newClicks; };
  auto* enter = Make<TAction>(u"CaptureEnterKey", form.get());
  enter->SecondaryShortCuts().push_back(TextToShortCut(u"Enter"));
  int enters = 0;
  enter->OnExecute = [&](TObject*) { ++enters; };
  Created(*form);
  form->Show();
  QWidget* target = edit->Widget();

  SendKey(target, Qt::Key_F1);
  SendKey(target, Qt::Key_F2);
  SendKey(target, Qt::Key_N, Qt::ControlModifier, QStringLiteral("\x0e"));
  SendKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  // Ctrl+N and Enter are missing on purpose: the menu item and the action take them before either
  // OnKeyDown runs, even with preview on.
  const std::vector<std::string> expected = {"form 112", "form 113", "edit 113"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(newClicks, 1);
  EXPECT_EQ(enters, 1);

  // Without preview the form hears nothing and letters reach the edit.
  form->SetKeyPreview(false);
  seen.clear();
  SendKey(target, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  EXPECT_EQ(seen, std::vector<std::string>{"edit 65"});
  EXPECT_EQ(edit->Text(), u"a");
}

TEST_F(FormsTest, AKeyWhoseHandlerRanAModalFormIsNotHandledAgainOnItsWayToTheParents) {
  // F1 opens the help, Escape closes it; F1 then goes on to the edit's
  // parents and must not open the help once more.
  auto main = NewForm(u"fm1000");
  main->SetKeyPreview(true);
  auto* panel = Make<TPanel>(u"pn_main", main.get());
  auto* edit = Make<TEdit>(u"ed_find", panel);
  auto help = NewForm(u"fm9950", 300, 120);
  help->SetKeyPreview(true);
  auto* tile = Make<TPanel>(u"tile_exit", help.get());
  int opened = 0, escapes = 0;
  main->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    if (key != 112) return;
    ++opened;
    // The script is registered anew at each opening, so a second opening would also run through
    // and show up as opened == 2 instead of as a driver failure.
    FDriver.OnModal(u"fm9950", [&](TForm&) { SendKey(tile->Widget(), Qt::Key_Escape); });
    help->ShowModal();
  };
  help->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    if (key != 27) return;
    ++escapes;
    help->Close();
  };
  Created(*main);
  Created(*help);
  main->Show();
  SendKey(edit->Widget(), Qt::Key_F1);
  // SendKey has returned, so the help's modal loop is over and the counts are final.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(escapes, 1);
  EXPECT_FALSE(help->Visible());
}

TEST_F(FormsTest, ShowModalRunsItsScriptAfterShowAndActivate) {
  auto form = NewForm(u"fm9910", 300, 120);
  std::vector<std::string> steps;
  form->OnShow = [&](TObject*) { steps.push_back("show"); };
  form->OnActivate = [&](TObject*) { steps.push_back("activate"); };
  auto* yes = Make<TButton>(u"bt_yes", form.get());
  // The script sets no result of its own: the button's click puts mrYes on the form, and that ends
  // the loop.
  yes->SetModalResult(mrYes);
  yes->OnClick = [&](TObject*) { steps.push_back("click"); };
  Created(*form);
  FDriver.OnModal(u"fm9910", [&](TForm& f) {
    steps.push_back("script");
    EXPECT_TRUE(f.Visible());
    Testing::Click(f, u"bt_yes");
  });
  EXPECT_EQ(form->ShowModal(), mrYes);
  EXPECT_EQ(steps, (std::vector<std::string>{"show", "activate", "script", "click"}));
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
}

TEST_F(FormsTest, ClosingAModalFormGivesCancelUnlessCloseQueryVetoes) {
  auto form = NewForm(u"fm5010", 300, 120);
  bool allow = false;
  int asked = 0;
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = allow;
  };
  std::vector<TCloseAction> closes;
  form->OnClose = [&](TObject*, TCloseAction& action) { closes.push_back(action); };
  Created(*form);
  // Vetoed: the form stays open, so the driver reports the script left it.
  FExpectDriverFailure = true;
  FDriver.OnModal(u"fm5010", [](TForm& f) { f.Widget()->close(); });  // the window manager's close
  // The veto leaves the form open with its script used up, so the driver ends the loop with
  // cancel. It does so without asking again: OnCloseQuery has run once and OnClose not at all.
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(FDriver.failures, std::vector<std::u16string>{u"modal form fm5010 was left open by its script"});
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(closes.empty());
  // Tells that a close was asked for, not that it was granted, so it holds after the veto too.
  EXPECT_TRUE(form->CloseCommandReceived());

  allow = true;
  FDriver.OnModal(u"fm5010", [](TForm& f) { f.Widget()->close(); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  // Driver failures no longer fail the test by themselves here, so the unchanged count is what
  // shows that the second run closed properly.
  EXPECT_EQ(FDriver.failures.size(), 1u);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closes, std::vector<TCloseAction>{caHide});
  EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, ClosingAShownFormAsksThenHidesMinimisesOrKeepsItAsOnCloseSays) {
  auto main = NewForm(u"fm1000");
  Created(*main);
  auto form = NewForm(u"fm1800", 300, 200);
  bool allow = true;
  TCloseAction answer = caHide;
  std::vector<std::string> steps;
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    steps.push_back("query");
    canClose = allow;
  };
  form->OnClose = [&](TObject*, TCloseAction& action) {
    // Logs the action as it comes in, before the answer replaces it. It is 1, caHide, at each
    // close, so an answer given once does not carry over to the next.
    steps.push_back("close " + std::to_string(action));
    action = answer;
  };
  form->OnHide = [&](TObject*) { steps.push_back("hide"); };
  Created(*form);
  main->Show();
  form->Show();
  EXPECT_EQ(Screen().ActiveForm(), form.get());

  allow = false;
  form->Close();
  EXPECT_TRUE(form->Visible());
  allow = true;
  answer = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  answer = caMinimize;
  form->Close();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->WindowState(), wsMinimized);
  EXPECT_TRUE(form->Widget()->isMinimized());
  // Brings the form back from minimised, so that the last close starts from a normal window.
  form->SetWindowState(wsNormal);
  answer = caFree;  // the program's forms live to the end: freeing is hiding
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Widget()->isVisible());
  EXPECT_EQ(Screen().ActiveForm(), main.get());  // the form shown before it
  // Taken close by close: the veto gives "query" alone, caNone and caMinimize each give "query"
  // and "close 1", and caFree adds "hide".
  const std::vector<std::string> expected = {"query",   "query", "close 1", "query",
                                             "close 1", "query", "close 1", "hide"};
  EXPECT_EQ(steps, expected);
  main->Hide();
}

TEST_F(FormsTest, AButtonsOnClickMayTakeBackItsModalResult) {
  auto form = NewForm(u"fm1220", 300, 120);
  auto* save = Make<TButton>(u"bt_save", form.get());
  save->SetModalResult(mrOk);
  bool valid = false;
  save->OnClick = [&](TObject*) {
    // This relies on the button's mrOk being on the form before OnClick runs: the handler then
    // overwrites it with mrNone, and the loop finds nothing to end on.
    if (!valid) form->SetModalResult(mrNone);  // a field is missing: the dialog stays
  };
  Created(*form);
  FDriver.OnModal(u"fm1220", [&](TForm& f) {
    Testing::Click(f, u"bt_save");
    // Gives the form the chance to act on a result still set; only then does its being visible
    // mean something.
    ProcessMessages();
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.ModalResult(), mrNone);
    valid = true;
    Testing::Click(f, u"bt_save");
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
}

TEST_F(FormsTest, AControlFreedInItsOwnHandlerGoesWhenTheHandlerReturns) {
  auto form = NewForm(u"fm2010");
  auto* label = Make<TLabel>(u"lb_close", form.get());
  label->SetCaption(u"close");
  // The sender is deleted while its own click is still being handled, and this lambda belongs to
  // it, so nothing may follow the delete.
  label->OnClick = [&](TObject* sender) { delete sender; };
  auto* button = Make<TButton>(u"bt_close", form.get());
  // Moves the button clear of the label, which stands at the top.
  button->SetTop(40);
  button->OnClick = [&](TObject* sender) { delete sender; };
  Created(*form);
  form->Show();
  // A QPointer turns null when its widget is destroyed, so the test can ask about the widget
  // without touching freed memory. The label and button pointers must not be used after the
  // clicks.
  const QPointer<QWidget> labelWidget = label->Widget();
  const QPointer<QWidget> buttonWidget = button->Widget();
  for (QWidget* w : {labelWidget.data(), buttonWidget.data()}) {
    // Press and release go in as real mouse events, so each control is deleted while Qt is still
    // delivering to its widget.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // The model lets go at once: neither name is found and the form has no controls left, although
  // both widgets still exist.
  EXPECT_EQ(form->FindComponent(u"lb_close"), nullptr);
  EXPECT_EQ(form->FindComponent(u"bt_close"), nullptr);
  EXPECT_EQ(form->ControlCount(), 0);
  // The widgets stay, hidden, until Qt is done with their events.
  ASSERT_FALSE(labelWidget.isNull());
  EXPECT_FALSE(labelWidget->isVisible());
  EXPECT_FALSE(buttonWidget.isNull());
  // The widgets' deferred deletion happens here, with no event of theirs still under way.
  ProcessMessages();
  EXPECT_TRUE(labelWidget.isNull());
  EXPECT_TRUE(buttonWidget.isNull());
  // Freed outside a handler, a control takes its widget at once.
  auto* panel = Make<TPanel>(u"pn_info", form.get());
  // The form is already showing, so the new panel has its widget without a further Show.
  const QPointer<QWidget> panelWidget = panel->Widget();
  ASSERT_FALSE(panelWidget.isNull());
  delete panel;
  EXPECT_TRUE(panelWidget.isNull());
}

TEST_F(FormsTest, AModalFormFreedInItsOwnLoopEndsItWithCancel) {
  auto main = NewForm(u"fm1000");
  Created(*main);
  main->Show();
  // Held by a plain pointer because the button's handler deletes it; a unique_ptr would free it a
  // second time.
  auto* dialog = new TForm(nullptr, u"fm1250");
  dialog->SetBounds(40, 40, 300, 120);
  auto* close = Make<TButton>(u"bt_close", dialog);
  // The result is there to be overruled: the form is gone before mrOk can count, so ShowModal
  // gives cancel.
  close->SetModalResult(mrOk);
  close->OnClick = [dialog](TObject*) { delete dialog; };
  dialog->AfterConstruction();
  // Counted with the dialog already made, so one fewer afterwards means that exactly the dialog
  // has left the list.
  const int32_t forms = Screen().FormCount();
  FDriver.OnModal(u"fm1250", [](TForm& f) { Testing::Click(f, u"bt_close"); });
  // The dialog no longer exists when this returns; from here on its pointer must not be used.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(Screen().FormCount(), forms - 1);
  EXPECT_EQ(Screen().ActiveForm(), main.get());
  ProcessMessages();  // the dialog's widgets go now
  main->Hide();
}

TEST_F(FormsTest, AnUnscriptedModalFormGetsCancelAndFailsTheTest) {
  FExpectDriverFailure = true;
  auto form = NewForm(u"fm4711", 200, 100);
  Created(*form);
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(FDriver.failures, std::vector<std::u16string>{u"modal form fm4711 has no script"});
  // An empty script is the other way to fail: the form was expected, but nothing closed it. Both
  // ways end in cancel, so a forgotten script cannot hang the run.
  FDriver.OnModal(u"fm4711", [](TForm&) {});
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(FDriver.failures.back(), u"modal form fm4711 was left open by its script");
}

TEST_F(FormsTest, TimersTickOnTheTestClockInsideModalLoopsAndWaits) {
  auto form = NewForm(u"fm1000");
  auto* timer = Make<TTimer>(u"tm_tick", form.get());
  timer->SetInterval(100);
  int ticks = 0;
  timer->OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, timer);
    ++ticks;
  };
  Created(*form);
  // Advance runs the due ticks before it returns: 300 ms at an interval of 100 gives three, with
  // no message loop turning.
  FClock.Advance(300);
  EXPECT_EQ(ticks, 3);

  auto modal = NewForm(u"fm1100", 200, 100);
  Created(*modal);
  FDriver.OnModal(u"fm1100", [&](TForm& f) {
    // The timer belongs to the other form and ticks on while this one is modal, which takes the
    // count from 3 to 6.
    FClock.Advance(300);
    f.SetModalResult(mrOk);
  });
  EXPECT_EQ(modal->ShowModal(), mrOk);
  EXPECT_EQ(ticks, 6);

  // The condition never holds, so the wait uses up its 300 ms of test time and returns false, with
  // three more ticks on the way.
  EXPECT_FALSE(WaitUntil([] { return false; }, 300));
  EXPECT_EQ(ticks, 9);

  // A new interval starts the count again.
  FClock.Advance(50);
  timer->SetInterval(200);
  // The 50 ms already run no longer count: 150 ms after the change falls short of 200. Had they
  // been kept, 50 + 150 would have reached it and ticked here.
  FClock.Advance(150);
  EXPECT_EQ(ticks, 9);
  FClock.Advance(50);
  EXPECT_EQ(ticks, 10);
  timer->SetEnabled(false);
  FClock.Advance(1000);
  EXPECT_EQ(ticks, 10);
}

TEST_F(FormsTest, HandlerExceptionsReachTheDialogAndTheLoopGoesOn) {
  auto form = NewForm(u"fm1000");
  auto* button = Make<TButton>(u"bt_go", form.get());
  button->OnClick = [](TObject*) { throw Exception(u"Click failed"); };
  auto* quiet = Make<TButton>(u"bt_quiet", form.get());
  // EAbort is the silent exception: it ends the handler but brings up no dialog, so the list at
  // the end has no entry for it.
  quiet->OnClick = [](TObject*) { throw EAbort(); };
  auto* timer = Make<TTimer>(u"tm_fail", form.get());
  timer->SetInterval(100);
  timer->OnTimer = [](TObject*) { throw Exception(u"Timer failed"); };
  Created(*form);
  form->Show();
  // Clicking the Qt button itself sends the handler through Qt's signal, so the exception has to
  // be caught before it would pass through Qt's code.
  static_cast<QAbstractButton*>(button->Widget())->click();
  static_cast<QAbstractButton*>(quiet->Widget())->click();
  FClock.Advance(100);
  timer->SetEnabled(false);

  auto modal = NewForm(u"fm1200", 200, 100);
  // The failure is reported, yet the form still becomes modal and its script runs, so the result
  // is mrOk.
  modal->OnShow = [](TObject*) { throw Exception(u"Show failed"); };
  Created(*modal);
  FDriver.OnModal(u"fm1200", [](TForm& f) { f.SetModalResult(mrOk); });
  EXPECT_EQ(modal->ShowModal(), mrOk);
  // The dialog adds a full stop that the thrown messages do not have.
  EXPECT_EQ(FDialogs.exceptions, (std::vector<std::u16string>{u"Click failed.", u"Timer failed.", u"Show failed."}));
}

TEST_F(FormsTest, HiddenFormsMakeNoWidgetsAndShowingOneMakesOnlyItsOwn) {
  std::vector<std::unique_ptr<TForm>> forms;
  for (int f = 0; f < 140; ++f) {
    // Gives the names fm1000 to fm1139, 140 forms with 50 controls each.
    auto form = NewForm(u"fm" + Utf8ToUtf16(std::to_string(1000 + f)));
    for (int c = 0; c < 50; ++c) {
      TControl* control = c % 2 == 0
                              ? static_cast<TControl*>(Make<TLabel>(u"lb" + Utf8ToUtf16(std::to_string(c)), form.get()))
                              : Make<TPanel>(u"pn" + Utf8ToUtf16(std::to_string(c)), form.get());
      control->SetCaption(u"caption");
      control->SetHint(u"short|long");
      control->SetBounds(c, c, 40, 20);
    }
    Created(*form);
    forms.push_back(std::move(form));
  }
  EXPECT_EQ(QApplication::allWidgets().size(), 0);
  forms[7]->Show();
  const qsizetype made = QApplication::allWidgets().size();
  // One widget for the form and one for each of its 50 controls is the least; a control may be
  // made of several.
  EXPECT_GE(made, 51);
  // Each widget must sit in the shown form's window, so none of the other 139 forms has made one.
  for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(w->window(), forms[7]->Widget());
}

TEST_F(FormsTest, AGrabHasTheFormsPixelSizeAndLabelsMeasureLikeTheCanvas) {
  auto form = NewForm(u"fm3000", 333, 222);
  auto* label = Make<TLabel>(u"lb_text", form.get());
  label->SetCaption(u"Tahoma at eight points");
  Created(*form);
  const std::string file = Testing::Grab(*form, u"shown", "FormsTest");
  QImage grabbed(QString::fromStdString(file));
  // The window's pixels are its client; the window manager adds the frame.
  EXPECT_EQ(grabbed.size(), QSize(333 - 16, 222 - 39));
  EXPECT_EQ(grabbed.size(), QSize(form->ClientWidth(), form->ClientHeight()));

  // The size does not matter to measuring text; the bitmap is there for its canvas.
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  EXPECT_EQ(label->Width(), bitmap.Canvas().TextWidth(label->Caption()));
  auto* shown = static_cast<QLabel*>(label->Widget());
  // Qt's own measure of the text must agree with the canvas too, or a label sized by the model
  // would cut its text or leave a gap.
  EXPECT_EQ(shown->fontMetrics().horizontalAdvance(shown->text()), bitmap.Canvas().TextWidth(label->Caption()));
  EXPECT_EQ(shown->font().family(), QStringLiteral("Tahoma"));
}

TEST_F(FormsTest, FocusOnAHiddenControlRaisesTheLibrarysError) {
  auto form = NewForm(u"fm1000");
  auto* edit = Make<TEdit>(u"ed_one", form.get());
  edit->SetVisible(false);
  Created(*form);
  // With the form on screen, only the edit's own state can refuse the focus.
  form->Show();
  try {
    edit->SetFocus();
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Cannot focus a disabled or invisible window");
  }
  // Visible again but disabled, so the second cause of the error is tried by itself.
  edit->SetVisible(true);
  edit->SetEnabled(false);
  EXPECT_THROW(edit->SetFocus(), EInvalidOperation);
}

TEST_F(FormsTest, DroppedFilesGiveTheFirstAndTheClipboardAndFileDialogAnswer) {
  auto form = NewForm(u"fm1400");
  form->SetAcceptFiles(true);
  std::vector<std::u16string> dropped;
  form->OnDropFile = [&](TObject*, const std::u16string& file) { dropped.push_back(file); };
  Created(*form);
  form->Show();
  // The drag and drop events keep a pointer to this data, so it has to outlive them.
  QMimeData data;
  data.setUrls(
      {QUrl::fromLocalFile(QStringLiteral("/tmp/first.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/second.jpg"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Widget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Widget(), &drop);
  // Two files were dropped, but the handler runs once, with the first.
  EXPECT_EQ(dropped, std::vector<std::u16string>{u"/tmp/first.jpg"});

  Clipboard().SetAsText(u"Grüße \u20ac");
  EXPECT_EQ(Clipboard().AsText(), u"Grüße \u20ac");

  TOpenDialog dialog(nullptr);
  dialog.InitialDir = u"/home";
  dialog.Filter = u"Pictures|*.jpg;*.png";
  // Each Execute takes one answer from the queue, so the first call succeeds and the second finds
  // nothing.
  FDialogs.openAnswers.push_back(u"/home/a.jpg");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, u"/home/a.jpg");
  EXPECT_FALSE(dialog.Execute());  // the queue is empty: cancelled
  EXPECT_EQ(FDialogs.openRequests.at(0).initialDir, u"/home");

  // The folder browser: the chosen folder, or the old one kept.
  std::u16string folder = u"/old";
  FDialogs.folderAnswers.push_back(u"/home/pictures");
  EXPECT_TRUE(SelectDirectory(u"Choose the picture folder", u"/home", folder));
  EXPECT_EQ(folder, u"/home/pictures");
  // No answer is left, so this counts as cancelled and the folder keeps its value. The request is
  // recorded all the same.
  EXPECT_FALSE(SelectDirectory(u"Again", u"/tmp", folder));
  EXPECT_EQ(folder, u"/home/pictures");
  const std::vector<std::pair<std::u16string, std::u16string>> asked = {{u"Choose the picture folder", u"/home"},
                                                                        {u"Again", u"/tmp"}};
  EXPECT_EQ(FDialogs.folderRequests, asked);
}

TEST_F(FormsTest, AFormTakesNoDropUnlessItAcceptsFilesAndSkipsAddressesThatAreNoFiles) {
  auto form = NewForm(u"fm1400");
  std::vector<std::u16string> dropped;
  form->OnDropFile = [&](TObject*, const std::u16string& file) { dropped.push_back(file); };
  Created(*form);
  form->Show();
  QMimeData data;
  // The web address comes first on purpose: it names no local file, so b.jpg is the first file to
  // be reported.
  data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.jpg"))});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Set beforehand, so that the check shows what the form did with the event and not the state the
  // event started in.
  refused.setAccepted(false);
  QApplication::sendEvent(form->Widget(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  form->SetAcceptFiles(true);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(form->Widget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Widget(), &drop);
  EXPECT_EQ(dropped, std::vector<std::u16string>{u"/tmp/b.jpg"});
}

TEST_F(FormsTest, ColoursAndFontsReachTheWidgets) {
  auto form = NewForm(u"fm1500", 200, 100);
  auto* panel = Make<TPanel>(u"pn_band", form.get());
  panel->SetBounds(0, 0, 100, 50);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(0x00FF00);  // BGR: green
  auto* label = Make<TLabel>(u"lb_title", panel);
  label->SetParent(panel);
  label->SetCaption(u"Title");
  panel->Font().SetColor(clBlue);  // the label takes its parent's font
  panel->Font().SetStyle(fsBold);
  Created(*form);
  form->Show();
  const QImage pixels = panel->Widget()->grab().toImage();
  // The point lies near the lower right corner of the panel, 100 by 50, away from the label's text
  // at the top left.
  EXPECT_EQ(pixels.pixelColor(90, 45), QColor(0, 255, 0));
  auto* shown = static_cast<QLabel*>(label->Widget());
  EXPECT_TRUE(shown->font().bold());
  EXPECT_EQ(shown->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  // Changed while shown.
  label->Font().SetColor(clRed);
  EXPECT_EQ(shown->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // Giving the label a colour of its own ends its link to the panel's font.
  EXPECT_FALSE(label->ParentFont());
  panel->SetColor(clBlue);
  // Blue tells the byte order apart where green cannot: green is the middle byte either way, but
  // blue read as RGB would come out red.
  EXPECT_EQ(panel->Widget()->grab().toImage().pixelColor(90, 45), QColor(0, 0, 255));
  form->Hide();
}

#ifndef NDEBUG
TEST(FormsDeathTest, ControlsMadeOffTheMainThreadStopADebugBuild) {
  // This style runs the death test in a freshly started process instead of a bare fork, which is
  // unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([] { TLabel label(nullptr); });
        worker.join();
      },
      "off the main thread");
}
#endif

}  // namespace
}  // namespace platform::vcl
