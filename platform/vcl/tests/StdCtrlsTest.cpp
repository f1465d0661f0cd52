// The standard controls as the forms set them up: what the model holds
// reaches the widget whether it was set before or after the widget was
// made, and what the user does there comes back to the model and its events.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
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

// Checks the standard controls from both sides: a test sets up controls on the fixture's form,
// reads back what the model holds, then calls Show() and compares the Qt widgets with it. Events
// sent to those widgets next must come back as model values and handler calls, which the tests log
// in local vectors and compare in order. The form, the test clock with its timer service and the
// scripted driver for modal forms and pop-up menus are shared by the helpers and made anew for
// each test. Widget pointers are fetched after the form is shown, since showing is what brings the
// widgets into being.
class StdCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm.SetBounds(0, 0, 520, 300);
    // A failure the driver reports, such as a pop-up menu without a script, fails the running test
    // without stopping it. Tests that expect such failures replace this handler with their own.
    FDriver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << Utf16ToUtf8(m); };
  }
  void TearDown() override {
    // This runs while the members still exist, so the form is hidden with its clock and timers in
    // place. A test that ended with a modal loop or hid the form itself skips the call.
    if (FForm.Visible()) FForm.Hide();
    // The screen object outlives the test, so it must let go of the form before the fixture
    // destroys it. Events still queued are then delivered while the form is there to take them.
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }
  void Show() {
    // The construction step comes before the first showing. A test that needs a modal loop calls
    // AfterConstruction() itself and goes on to ShowModal() instead of using this helper.
    FForm.AfterConstruction();
    FForm.Show();
  }
  // Sends a key press without modifiers straight to the given widget, whether or not it has the
  // focus, and returns once it has been handled. No release follows. The character travels
  // separately in the text argument, so a key that should type something, or act as Enter, is sent
  // with its text as well.
  static void SendKey(QWidget* target, int key, QString text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
  }
  // Sends one mouse event at the fixed point 3,3 of the widget, which is why logged positions read
  // "3,3". The last button argument is what is still held after the event: a press or double click
  // of the left button reports left held, its release reports none. A full click therefore takes
  // two calls.
  static void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(3, 3);
    QMouseEvent e(type, at, target->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }

  // Members are built in this order and destroyed in reverse. The clock has to come before the
  // scope that installs it and the timer service that runs on it, and the service before its own
  // scope.
  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
  Testing::ModalDriver FDriver;
  // Declared last so that it is destroyed first: the form and the controls it owns go while the
  // clock, the timers and the driver still exist.
  TForm FForm{nullptr, u"fm1810"};
};

// The same properties are set before the widgets exist and changed again afterwards, so both
// routes into the QLineEdit are covered. The change counter runs through the whole test and shows
// which steps count as a change.
TEST_F(StdCtrlsTest, EditsKeepTheirLimitMaskAndPlaceholderBeforeAndAfterTheWidget) {
  auto* name = Make<TEdit>(u"ed_name", &FForm);
  name->SetMaxLength(50);
  name->SetTextHint(u"Search");
  auto* code = Make<TEdit>(u"ed_code", &FForm);
  code->SetPasswordChar(u'*');
  int changes = 0;
  name->OnChange = [&](TObject*) { ++changes; };
  // The limit is for typing: a longer stored value stays whole.
  name->SetText(std::u16string(60, u'x'));
  EXPECT_EQ(name->Text(), std::u16string(60, u'x'));
  EXPECT_EQ(changes, 1);
  name->SetText(std::u16string(60, u'x'));
  EXPECT_EQ(changes, 1);  // the same text is no change

  Show();
  auto* nameEdit = static_cast<QLineEdit*>(name->Widget());
  auto* codeEdit = static_cast<QLineEdit*>(code->Widget());
  EXPECT_EQ(nameEdit->text().size(), 60);
  EXPECT_EQ(nameEdit->placeholderText(), QStringLiteral("Search"));
  // Shortened by the user, it may not grow again past the longer of the
  // limit and its text.
  nameEdit->setText(QString(55, u'x'));
  EXPECT_EQ(name->Text(), std::u16string(55, u'x'));
  // The text has 55 characters and the limit is 50, so 55 is the bound in force. Of the 58
  // characters set here 55 remain, which is the text already held, and OnChange has nothing to
  // report.
  nameEdit->setText(QString(58, u'x'));
  EXPECT_EQ(name->Text(), std::u16string(55, u'x'));
  name->SetText(u"short");
  // Five characters are fewer than the limit, so the bound that had been widened for the long text
  // is back at 50.
  EXPECT_EQ(nameEdit->maxLength(), 50);
  EXPECT_EQ(nameEdit->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(codeEdit->echoMode(), QLineEdit::Password);

  // Typed text reaches the model and OnChange; set later, the widget follows.
  nameEdit->setText(QStringLiteral("Dupont"));
  EXPECT_EQ(name->Text(), u"Dupont");
  // The four changes are the 60 characters, the cut to 55, "short" and "Dupont". Setting the same
  // 60 again and trying 58 added none.
  EXPECT_EQ(changes, 4);
  // A zero character takes the mask off, and the widget that is already shown follows.
  code->SetPasswordChar(0);
  EXPECT_EQ(codeEdit->echoMode(), QLineEdit::Normal);
  name->SetMaxLength(0);
  // Zero means no limit of the control's own, so the widget goes back to 32767, the length
  // QLineEdit allows by default.
  EXPECT_EQ(nameEdit->maxLength(), 32767);
}

// Three labels cover the three ways a caption is read: with marks, with marks turned off, and
// wrapped in a fixed box. In the first a single & marks the next letter and is not shown, while &&
// shows one &; in the second the & stays as written.
TEST_F(StdCtrlsTest, LabelsWrapShowMarksAndLetTheParentShowThrough) {
  auto* plain = Make<TLabel>(u"lb_save", &FForm);
  plain->SetCaption(u"&Save && close");
  auto* literal = Make<TLabel>(u"lb_mail", &FForm);
  literal->SetShowAccelChar(false);
  literal->SetCaption(u"Tom & Jerry");
  auto* wrapped = Make<TLabel>(u"lb_info", &FForm);
  // With automatic sizing left on, the caption would set the width. Turned off before the bounds
  // are given, it leaves the 80 by 60 box alone and the long text has to wrap inside it.
  wrapped->SetAutoSize(false);
  wrapped->SetBounds(0, 40, 80, 60);
  wrapped->SetWordWrap(true);
  wrapped->SetTransparent(true);
  wrapped->SetCaption(u"a long text that cannot fit on one line");
  // The bitmap is there only to lend a canvas for measuring text, so one pixel is enough.
  TBitmap measure;
  measure.SetSize(1, 1);
  EXPECT_EQ(plain->Width(), measure.Canvas().TextWidth(u"Save & close"));  // sized to the shown text
  EXPECT_EQ(wrapped->Width(), 80);

  Show();
  auto* shown = static_cast<QLabel*>(plain->Widget());
  EXPECT_EQ(shown->text(), QStringLiteral("Save & close"));
  EXPECT_TRUE(shown->autoFillBackground());
  EXPECT_EQ(static_cast<QLabel*>(literal->Widget())->text(), QStringLiteral("Tom & Jerry"));
  auto* info = static_cast<QLabel*>(wrapped->Widget());
  EXPECT_TRUE(info->wordWrap());
  EXPECT_FALSE(info->autoFillBackground());
  EXPECT_EQ(info->geometry(), QRect(0, 40, 80, 60));
  wrapped->SetTransparent(false);
  EXPECT_TRUE(info->autoFillBackground());

  // A caption that looks like markup shows as it stands.
  literal->SetCaption(u"<b>Anna</b> <img src=\"/tmp/probe.png\">");
  auto* mail = static_cast<QLabel*>(literal->Widget());
  // Left to itself a QLabel guesses whether its text is rich text, and these tags would then be
  // rendered and the image looked up. The plain format must hold for captions set after the widget
  // was made too.
  EXPECT_EQ(mail->textFormat(), Qt::PlainText);
  EXPECT_EQ(mail->text(), QStringLiteral("<b>Anna</b> <img src=\"/tmp/probe.png\">"));
}

// One box is a pure drop-down list, the other has an editable text. The difference shows when a
// text is not in the list: the first drops it and selects nothing, the second keeps it with
// ItemIndex at -1.
TEST_F(StdCtrlsTest, ComboBoxesListSortedPickAndClearTheirText) {
  auto* kind = Make<TComboBox>(u"cx_kind", &FForm);
  kind->SetStyle(csDropDownList);
  kind->SetSorted(true);
  kind->SetDropDownCount(12);
  for (const char16_t* item : {u"pear", u"apple", u"fig"}) kind->Items().Add(item);
  EXPECT_EQ(kind->Items().Lines(), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
  // Indexes count in the sorted list, not in the order of adding: pear was added first but stands
  // at 2, and fig at 1.
  kind->SetItemIndex(2);
  EXPECT_EQ(kind->Text(), u"pear");
  kind->SetText(u"fig");
  EXPECT_EQ(kind->ItemIndex(), 1);
  kind->SetText(u"plum");  // not in the list: nothing selected
  EXPECT_EQ(kind->ItemIndex(), -1);
  EXPECT_EQ(kind->Text(), u"");

  auto* owner = Make<TComboBox>(u"cx_owner", &FForm);
  owner->SetTop(30);
  owner->Items().Add(u"Anne");
  owner->Items().Add(u"Paul");
  owner->SetText(u"Someone new");
  EXPECT_EQ(owner->ItemIndex(), -1);
  EXPECT_EQ(owner->Text(), u"Someone new");
  // The program clears a box by selecting nothing: the typed text goes too.
  owner->SetItemIndex(-1);
  EXPECT_EQ(owner->Text(), u"");
  // An index past the end selects nothing, as -1 does. The list has two items, so 5 is read back
  // as -1.
  owner->SetItemIndex(5);
  EXPECT_EQ(owner->ItemIndex(), -1);

  std::vector<std::string> events;
  // The handlers are attached after the calls above, so the log starts empty. OnSelect and the
  // owner's OnChange write the text as they see it, which proves that the model is up to date
  // before they are called.
  kind->OnSelect = [&](TObject*) { events.push_back("select " + Utf16ToUtf8(kind->Text())); };
  kind->OnChange = [&](TObject*) { events.push_back("change"); };
  owner->OnChange = [&](TObject*) { events.push_back("owner " + Utf16ToUtf8(owner->Text())); };
  kind->OnClick = [&](TObject*) { events.push_back("click"); };
  owner->OnClick = [&](TObject*) { events.push_back("owner click"); };
  kind->SetItemIndex(0);  // set by the program: no event
  Show();
  auto* kindBox = static_cast<QComboBox*>(kind->Widget());
  auto* ownerBox = static_cast<QComboBox*>(owner->Widget());
  EXPECT_FALSE(kindBox->isEditable());
  EXPECT_TRUE(ownerBox->isEditable());
  EXPECT_EQ(kindBox->maxVisibleItems(), 12);
  EXPECT_EQ(kindBox->count(), 3);
  EXPECT_EQ(kindBox->currentText(), QStringLiteral("apple"));

  // A click into the box opens it and is no click of the control; the
  // user picks the last item by key, then types into the editable box.
  SendMouse(kindBox, QEvent::MouseButtonPress);
  SendMouse(kindBox, QEvent::MouseButtonRelease);
  // The press opened the list. It is closed again so that the End key acts on the box itself,
  // which moves from apple to pear, the last of three.
  kindBox->hidePopup();
  Testing::UserKey(kindBox, Qt::Key_End);
  EXPECT_EQ(kind->ItemIndex(), 2);
  Testing::UserType(ownerBox->lineEdit(), u"Pa");
  // "Pa" is only the beginning of an item, and no item is selected for it. With "ul" added the
  // text equals the second item, and the index becomes 1.
  EXPECT_EQ(owner->ItemIndex(), -1);
  Testing::UserType(ownerBox->lineEdit(), u"ul");
  EXPECT_EQ(owner->ItemIndex(), 1);
  owner->SetItemIndex(-1);
  EXPECT_EQ(ownerBox->currentText(), QString());
  // One pick by key gives click, select and change in that order. Typing gives the editable box
  // one change per character and neither a select nor a click, and clearing it from the program
  // adds nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"click", "select pear", "change", "owner P", "owner Pa", "owner Pau",
                                              "owner Paul"}));
}

// The language chooser's box lists its names to the left of its right edge.
TEST_F(StdCtrlsTest, ARightAlignedListOpensUnderTheBoxEndingAtItsRightEdge) {
  // The two boxes share their left edge and width and differ only in the alignment of the list, so
  // the second shows that the default opening place is unchanged.
  auto* right = Make<TComboBox>(u"cx_lang", &FForm);
  right->SetStyle(csDropDownList);
  right->SetBounds(300, 10, 80, 21);
  right->SetRightAlignedList(true);
  auto* left = Make<TComboBox>(u"cx_other", &FForm);
  left->SetStyle(csDropDownList);
  left->SetBounds(300, 60, 80, 21);
  for (TComboBox* box : {right, left}) {
    box->Items().Add(u"Nederlands (Nederland, België en Suriname)");
    box->Items().Add(u"Deutsch");
  }
  Show();
  for (TComboBox* box : {right, left}) {
    SCOPED_TRACE(Utf16ToUtf8(box->Name()));
    auto* combo = static_cast<QComboBox*>(box->Widget());
    combo->view()->setMinimumWidth(250);  // wider than the box, as long names make it
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    // The measurements below make sense only for a separate pop-up window, so the test stops if
    // the list's window turns out to be the form.
    ASSERT_NE(popup, FForm.Widget());
    ASSERT_TRUE(popup->isVisible());
    const QPoint boxLeft = combo->mapToGlobal(QPoint(0, 0));
    const QPoint boxRight = combo->mapToGlobal(QPoint(combo->width(), 0));
    EXPECT_GT(popup->width(), combo->width());
    if (box == right) {
      // Both sides are one past the last pixel: x plus width for the pop-up, and the box's point
      // at its full width. With a list of 250 under a box of 80 the pop-up would start 170 pixels
      // left of the box.
      EXPECT_EQ(popup->x() + popup->width(), boxRight.x());
    } else {
      EXPECT_EQ(popup->x(), boxLeft.x());
    }
    combo->hidePopup();
  }
}

TEST_F(StdCtrlsTest, AnEditableComboBoxLimitsTypingButKeepsALongerStoredText) {
  // The limit of 5 stands against a stored text of 16 characters and a list item of 21. Both come
  // from the program and must survive, while typing is cut.
  auto* doctor = Make<TComboBox>(u"cx_doctor", &FForm);
  doctor->SetMaxLength(5);
  doctor->Items().Add(u"Dr. Jonathan Longname");
  doctor->SetText(u"Dr. Stored Value");
  Show();
  auto* box = static_cast<QComboBox*>(doctor->Widget());
  ASSERT_NE(box->lineEdit(), nullptr);
  EXPECT_EQ(box->currentText(), QStringLiteral("Dr. Stored Value"));
  // Emptied first, so that the typing starts from nothing. Of the eight characters typed next, the
  // first five stay.
  doctor->SetText(u"");
  Testing::UserType(box->lineEdit(), u"abcdefgh");  // typed: the limit holds
  EXPECT_EQ(doctor->Text(), u"abcde");
  doctor->SetItemIndex(0);  // a list item longer than the limit stays whole
  EXPECT_EQ(box->currentText(), QStringLiteral("Dr. Jonathan Longname"));
  EXPECT_EQ(doctor->Text(), u"Dr. Jonathan Longname");
}

// The log holds the sender's name for each click, so it shows which changes of state count as one.
// Checking a radio button clicks that button; the one that loses its mark in exchange does not
// click.
TEST_F(StdCtrlsTest, CheckedStatesRunOnClickAndRadiosShareTheirParent) {
  auto* check = Make<TCheckBox>(u"ck_done", &FForm);
  auto* group = Make<TGroupBox>(u"gb_kind", &FForm);
  group->SetBounds(0, 30, 200, 100);
  std::vector<std::u16string> clicks;
  auto click = [&](TObject* sender) { clicks.push_back(static_cast<TComponent*>(sender)->Name()); };
  check->OnClick = click;
  std::vector<TRadioButton*> radios;
  for (const char16_t* name : {u"rb_day", u"rb_week", u"rb_month"}) {
    auto* radio = Make<TRadioButton>(name, &FForm);
    radio->SetParent(group);
    // The count is read before the new button is pushed, so the three stand at 20, 40 and 60.
    radio->SetTop(20 + 20 * static_cast<int32_t>(radios.size()));
    radio->OnClick = click;
    radios.push_back(radio);
  }
  auto* outside = Make<TRadioButton>(u"rb_other", &FForm);  // another parent, another group
  outside->SetTop(150);
  outside->SetChecked(true);
  check->SetChecked(true);  // set by the program, it clicks as the user does
  check->SetChecked(true);  // no change, no click
  radios[0]->SetChecked(true);
  // Takes the mark from the first button, because they share the group box. The button outside has
  // the form as its parent and keeps its own mark.
  radios[2]->SetChecked(true);
  EXPECT_FALSE(radios[0]->Checked());
  EXPECT_TRUE(outside->Checked());
  EXPECT_EQ(clicks, (std::vector<std::u16string>{u"ck_done", u"rb_day", u"rb_month"}));

  Show();
  EXPECT_TRUE(static_cast<QCheckBox*>(check->Widget())->isChecked());
  EXPECT_TRUE(static_cast<QRadioButton*>(radios[2]->Widget())->isChecked());
  EXPECT_FALSE(static_cast<QRadioButton*>(radios[0]->Widget())->isChecked());
  // The user's clicks on the widgets.
  clicks.clear();
  // The middle button takes the mark from the last one in the model and in the widget, and just
  // "rb_week" is logged. The check box below was on, so its click turns it off and is logged as
  // well.
  static_cast<QRadioButton*>(radios[1]->Widget())->click();
  static_cast<QCheckBox*>(check->Widget())->click();
  EXPECT_TRUE(radios[1]->Checked());
  EXPECT_FALSE(radios[2]->Checked());
  EXPECT_FALSE(static_cast<QRadioButton*>(radios[2]->Widget())->isChecked());
  EXPECT_FALSE(check->Checked());
  // A click on the checked radio button keeps it checked and clicks nothing.
  static_cast<QRadioButton*>(radios[1]->Widget())->click();
  EXPECT_TRUE(radios[1]->Checked());
  EXPECT_TRUE(static_cast<QRadioButton*>(radios[1]->Widget())->isChecked());
  EXPECT_EQ(clicks, (std::vector<std::u16string>{u"rb_week", u"ck_done"}));
}

TEST_F(StdCtrlsTest, MemosShowTheirLinesAndTypingChangesThem) {
  auto* memo = Make<TMemo>(u"me_info", &FForm);
  memo->Lines().Add(u"first line");
  memo->Lines().Add(u"zweite Zeile \u00fc");
  memo->SetWordWrap(false);
  memo->SetReadOnly(true);
  int changes = 0;
  // Attached after the two lines were added, so the counter is about what happens from the showing
  // on.
  memo->OnChange = [&](TObject*) { ++changes; };
  Show();
  auto* edit = static_cast<QPlainTextEdit*>(memo->Widget());
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf16(u"first line\nzweite Zeile \u00fc"));  // no empty last line
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(changes, 0);  // showing is no change

  memo->SetReadOnly(false);
  memo->SetWordWrap(true);
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Stands for the user's editing. The whole text arrives as one change and is split at the line
  // breaks into three lines.
  edit->setPlainText(QStringLiteral("one\ntwo\nthree"));
  EXPECT_EQ(memo->Lines().Lines(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(changes, 1);
  // A line the program adds while the memo is shown reaches the widget and counts as a change too,
  // unlike a combo box index set by the program.
  memo->Lines().Add(u"four");
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("one\ntwo\nthree\nfour"));
  EXPECT_EQ(changes, 2);
  memo->Lines().Clear();
  EXPECT_EQ(edit->toPlainText(), QString());
  EXPECT_EQ(memo->Lines().Count(), 0);
}

TEST_F(StdCtrlsTest, AControlsCursorShowsOverItAndTheDefaultIsItsOwnAgain) {
  auto* tile = Make<TPanel>(u"pn_tile", &FForm);
  tile->SetCursor(crHandPoint);
  auto* edit = Make<TEdit>(u"ed_name", &FForm);
  edit->SetTop(50);
  Show();
  EXPECT_EQ(tile->Widget()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(edit->Widget()->cursor().shape(), Qt::IBeamCursor);
  // The rows run in order on the same two controls. The default comes last, so it has to undo the
  // hourglass: the panel returns to the arrow and the edit to its text cursor, not both to one
  // shape.
  const struct {
    TCursor cursor;
    Qt::CursorShape panel, edit;
  } cases[] = {{crSizeWE, Qt::SizeHorCursor, Qt::SizeHorCursor},
               {crHourGlass, Qt::WaitCursor, Qt::WaitCursor},
               {crDefault, Qt::ArrowCursor, Qt::IBeamCursor}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cursor);
    tile->SetCursor(c.cursor);
    edit->SetCursor(c.cursor);
    EXPECT_EQ(tile->Widget()->cursor().shape(), c.panel);
    EXPECT_EQ(edit->Widget()->cursor().shape(), c.edit);
  }
}

TEST_F(StdCtrlsTest, ListBoxesAndProgressBarsHoldTheirValuesInRange) {
  auto* list = Make<TListBox>(u"lbx_drives", &FForm);
  list->SetSorted(true);
  list->Items().Add(u"/media");
  list->Items().Add(u"/");
  list->SetItemIndex(1);
  // Only two lines exist, so index 7 drops the selection that 1 had made rather than stopping at
  // the last line. The progress bar below behaves differently: it brings a value to the nearer
  // end, 55 to 40 and -3 to 0.
  list->SetItemIndex(7);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetItemIndex(0);
  auto* bar = Make<TProgressBar>(u"pb_progress", &FForm);
  bar->SetTop(120);
  bar->SetMax(40);
  bar->SetPosition(55);
  EXPECT_EQ(bar->Position(), 40);
  bar->SetPosition(-3);
  EXPECT_EQ(bar->Position(), 0);
  bar->SetPosition(10);
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };

  Show();
  auto* shownList = static_cast<QListWidget*>(list->Widget());
  ASSERT_EQ(shownList->count(), 2);
  EXPECT_EQ(shownList->item(0)->text(), QStringLiteral("/"));
  EXPECT_EQ(shownList->currentRow(), 0);
  EXPECT_EQ(clicks, 0);  // showing is no click
  // Row rectangles are in the coordinates of the list's viewport, so the click goes to the
  // viewport and not to the list widget around it.
  const QPoint row1 = shownList->visualItemRect(shownList->item(1)).center();
  Testing::UserClick(shownList->viewport(), row1.x(), row1.y());
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  list->Items().Delete(1);  // the selected line goes: nothing is selected
  EXPECT_EQ(list->ItemIndex(), -1);
  auto* shownBar = static_cast<QProgressBar*>(bar->Widget());
  EXPECT_EQ(shownBar->maximum(), 40);
  EXPECT_EQ(shownBar->value(), 10);
  // Lowering the maximum below the position pulls the position along, from 10 to 5, in the model
  // and the shown bar.
  bar->SetMax(5);
  EXPECT_EQ(bar->Position(), 5);
  EXPECT_EQ(shownBar->value(), 5);
}

TEST_F(StdCtrlsTest, ImagesDrawTheirPictureStretchedInProportionOrCentred) {
  TBitmap red;
  red.SetSize(10, 10);
  red.Canvas().Brush.Color = clRed;
  red.Canvas().FillRect(Rect(0, 0, 10, 10));
  // A picture of 10 by 10 goes into a box of 40 by 20. Centred it starts at (40-10)/2 = 15 and
  // (20-10)/2 = 5. Stretched in proportion it grows by the smaller factor, 20/10 = 2, to 20 by 20,
  // and centring then moves it to (40-20)/2 = 10.
  const struct {
    bool stretch, proportional, center;
    QRect drawn;
  } cases[] = {
      {false, false, false, QRect(0, 0, 10, 10)},
      {false, false, true, QRect(15, 5, 10, 10)},
      {true, false, false, QRect(0, 0, 40, 20)},
      {true, true, false, QRect(0, 0, 20, 20)},
      {true, true, true, QRect(10, 0, 20, 20)},
      {false, true, true, QRect(15, 5, 10, 10)},  // in proportion alone, only a larger picture shrinks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stretch) + std::to_string(c.proportional) + std::to_string(c.center));
    TImage image(nullptr);
    image.SetBounds(0, 0, 40, 20);
    image.Picture().Assign(&red);
    image.SetStretch(c.stretch);
    image.SetProportional(c.proportional);
    image.SetCenter(c.center);
    TBitmap target;
    target.SetSize(40, 20);
    target.Canvas().Brush.Color = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 40, 20));
    // The image has no form and no widget here; it paints straight into a bitmap of its own size,
    // so pixel positions are the control's coordinates.
    image.Paint(target.Canvas());
    QRect box;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 40; ++x) {
        const QColor p = target.Image().pixelColor(x, y);
        // White has full green as well as full red, so the low green is what tells the picture
        // from the background. The box grows pixel by pixel into the area drawn.
        if (p.red() > 200 && p.green() < 60) box |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_EQ(box, c.drawn);
  }
}

TEST_F(StdCtrlsTest, ShapesFillTheirBoundsOrTheSquareCentredInThem) {
  // Rectangle and ellipse fill the 40 by 20 bounds. Square and circle take the shorter side, 20,
  // and are centred on the longer one, so they start at (40-20)/2 = 10.
  const struct {
    TShapeType type;
    QRect drawn;
  } cases[] = {{stRectangle, QRect(0, 0, 40, 20)},
               {stEllipse, QRect(0, 0, 40, 20)},
               {stSquare, QRect(10, 0, 20, 20)},
               {stCircle, QRect(10, 0, 20, 20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TShape shape(nullptr);
    shape.SetBounds(0, 0, 40, 20);
    shape.SetShape(c.type);
    shape.Brush().Color = clYellow;
    shape.Pen().Color = clBlue;
    TBitmap target;
    target.SetSize(40, 20);
    target.Canvas().Brush.Color = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 40, 20));
    shape.Paint(target.Canvas());
    QRect box;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 40; ++x) {
        // Whatever is not pure white counts, so the blue outline belongs to the measured box along
        // with the yellow inside.
        if (target.Image().pixelColor(x, y) != QColor(255, 255, 255)) box |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_EQ(box, c.drawn);
    EXPECT_EQ(target.Image().pixelColor(c.drawn.center()), QColor(255, 255, 0));  // the brush inside
  }
}

// A panel's caption stands centred unless told otherwise; a header set to
// one side keeps clear of what the other side shows.
TEST_F(StdCtrlsTest, APanelsCaptionStandsWhereItsAlignmentSays) {
  const struct {
    // An empty value leaves the alignment unset, and the first row expects the same place for it
    // as the second does for an explicit centre.
    std::optional<TAlignment> alignment;
    int left, right;  // where the text's ink may lie
    int32_t border;
  } cases[] = {{{}, 100, 200, 0},
               {taCenter, 100, 200, 0},
               {taLeftJustify, 0, 60, 0},
               {taRightJustify, 240, 300, 0},
               {taRightJustify, 220, 289, 10}};  // kept off the side by the border band
  std::vector<TPanel*> panels;
  for (const auto& c : cases) {
    auto* panel = Make<TPanel>(u"pn_head" + Utf8ToUtf16(std::to_string(panels.size())), &FForm);
    // The number of panels made so far sets the top, so they stand 50 apart with a height of 40
    // and do not overlap. With a border band of 10, the last usable column of the 300 is 300-10-1
    // = 289, the right bound in the last row.
    panel->Apply({.Bounds = {0, 50 * static_cast<int32_t>(panels.size()), 300, 40},
                  .BevelOuter = bvNone,
                  .BorderWidth = c.border,
                  .Alignment = c.alignment,
                  .Color = clWhite,
                  .Font = {.Color = clBlack}});
    panel->SetCaption(u"Head");
    panels.push_back(panel);
  }
  Show();
  for (size_t k = 0; k < panels.size(); ++k) {
    SCOPED_TRACE(k);
    // Renders the widget into an image, so what is judged is the drawn caption and not a property.
    // Dark pixels on the white panel are its ink.
    const QImage image = panels[k]->Widget()->grab().toImage();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightness() < 128) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), cases[k].left);
    EXPECT_LE(ink.right(), cases[k].right);
    // The panel is 40 high, so the middle is 20. The margin of 4 is needed because the ink of the
    // word is not spread evenly about the line's middle.
    EXPECT_NEAR(ink.center().y(), 20, 4);  // always in the middle of the height
  }
}

// The handler logs each question and answers it from a flag, so the same click can be refused
// first and allowed afterwards.
TEST_F(StdCtrlsTest, ATabClickAsksOnChangingWhichMayKeepThePage) {
  auto* pages = Make<TPageControl>(u"pc_main", &FForm);
  pages->SetBounds(0, 0, 400, 200);
  std::vector<TTabSheet*> sheets;
  for (const char16_t* name : {u"ts_one", u"ts_hidden", u"ts_three"}) {
    auto* sheet = Make<TTabSheet>(name, &FForm);
    sheet->SetPageControl(pages);
    sheet->SetCaption(name);
    sheets.push_back(sheet);
  }
  // From here tab numbers and page numbers differ: the row has two tabs, and tab 1 belongs to page
  // 2.
  sheets[1]->SetTabVisible(false);
  bool allow = false;
  std::vector<std::string> events;
  pages->OnChanging = [&](TObject*, bool& allowChange) {
    events.push_back("changing from " + std::to_string(pages->ActivePageIndex()));
    allowChange = allow;
  };
  pages->OnChange = [&](TObject*) { events.push_back("change to " + std::to_string(pages->ActivePageIndex())); };
  Show();
  auto* tabs = pages->Widget()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);  // the hidden sheet has no tab
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("ts_three"));

  // Raises the tab bar's own signal, as a user's click on the second tab would, without having to
  // find the tab's place on the screen.
  emit tabs->tabBarClicked(1);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_EQ(tabs->currentIndex(), 0);  // the row shows the page kept
  allow = true;
  emit tabs->tabBarClicked(1);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(sheets[2]->Widget()->isVisible());
  EXPECT_FALSE(sheets[0]->Widget()->isVisible());
  // Set by the program, the page changes without either event.
  pages->SetActivePageIndex(0);
  // OnChanging comes while the old page is still active, so both questions report 0. OnChange
  // comes after the switch and reports 2, the page's number and not the tab's. The final return to
  // page 0 leaves no entry.
  EXPECT_EQ(events, (std::vector<std::string>{"changing from 0", "changing from 0", "change to 2"}));
  // The sheet is no longer the active one, and its bounds still match the client area.
  EXPECT_EQ(sheets[2]->BoundsRect(), pages->ClientRect());
}

// Keys are sent to the edit inside a modal loop. The form has to pass them to the right button,
// whose modal result then ends the loop and becomes the return value of ShowModal().
TEST_F(StdCtrlsTest, EnterAndEscapeClickTheVisibleDefaultAndCancelButtons) {
  auto* edit = Make<TEdit>(u"ed_desc", &FForm);
  auto* hiddenOk = Make<TButton>(u"bt_savex", &FForm);
  hiddenOk->SetDefault(true);
  hiddenOk->SetVisible(false);
  auto* panel = Make<TPanel>(u"pn_bar", &FForm);
  panel->SetAlign(alBottom);
  auto* ok = Make<TButton>(u"bt_ok", &FForm);
  ok->SetParent(panel);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Make<TButton>(u"bt_cancel", &FForm);
  cancel->SetParent(panel);
  cancel->SetLeft(100);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<std::u16string> clicks;
  for (TButton* b : {hiddenOk, ok, cancel}) {
    b->OnClick = [&clicks](TObject* sender) { clicks.push_back(static_cast<TComponent*>(sender)->Name()); };
  }
  FForm.AfterConstruction();
  // The hidden button was marked as default first, but it is passed over. The visible one counts
  // although it sits in a panel and not directly on the form.
  EXPECT_EQ(FForm.DefaultButton(), ok);
  EXPECT_EQ(FForm.CancelButton(), cancel);

  // The script is queued before ShowModal(), because that call does not return until the loop has
  // ended. The script runs inside the loop.
  FDriver.OnModal(u"fm1810", [&](TForm&) { SendKey(edit->Widget(), Qt::Key_Return, QStringLiteral("\r")); });
  EXPECT_EQ(FForm.ShowModal(), mrOk);
  FDriver.OnModal(u"fm1810", [&](TForm&) { SendKey(edit->Widget(), Qt::Key_Escape, QStringLiteral("\x1b")); });
  EXPECT_EQ(FForm.ShowModal(), mrCancel);
  // A disabled default button takes no Enter; the key goes on to the edit.
  ok->SetEnabled(false);
  FDriver.OnModal(u"fm1810", [&](TForm& f) {
    SendKey(edit->Widget(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(f.ModalResult(), mrNone);
    // With the button disabled nothing else sets a result, so the script has to end the loop
    // itself. The value mrAbort comes from neither button and shows that the script did it.
    f.SetModalResult(mrAbort);
  });
  EXPECT_EQ(FForm.ShowModal(), mrAbort);
  EXPECT_EQ(clicks, (std::vector<std::u16string>{u"bt_ok", u"bt_cancel"}));
}

// The tiles of a dialog have hidden buttons "&Save", "&Close" for their
// Alt keys, sharing the tiles' handlers.
TEST_F(StdCtrlsTest, AltAndACaptionsMarkedLetterClickTheButtonShownOrHidden) {
  auto* edit = Make<TEdit>(u"ed_desc", &FForm);
  std::vector<std::u16string> clicks;
  auto click = [&clicks](TObject* sender) { clicks.push_back(static_cast<TComponent*>(sender)->Name()); };
  // Each row is one case for the marked letter. Save and Close answer although hidden, Clear does
  // not because it is disabled, and Reload is an ordinary visible button. In the last caption &&
  // is a plain & and the mark is on C, so P finds no button, and C goes to bt_closex, which was
  // made earlier.
  const struct {
    const char16_t* name;
    const char16_t* caption;
    bool visible, enabled;
  } buttons[] = {{u"bt_savex", u"&Save", false, true},
                 {u"bt_closex", u"&Close", false, true},
                 {u"bt_clearx", u"C&lear", false, false},
                 {u"bt_reload", u"&Reload", true, true},
                 {u"bt_printx", u"Print && &Close", false, true}};
  int32_t left = 0;
  for (const auto& b : buttons) {
    auto* button = Make<TButton>(b.name, &FForm);
    button->SetBounds(left += 80, 200, 75, 25);
    button->SetCaption(b.caption);
    button->SetVisible(b.visible);
    button->SetEnabled(b.enabled);
    button->OnClick = click;
  }
  Show();
  for (int key : {Qt::Key_S, Qt::Key_C, Qt::Key_L, Qt::Key_R, Qt::Key_P}) {
    // The key press carries Alt and no text and goes to the edit, so the form has to find the
    // button from a key that arrived at another control.
    QKeyEvent alt(QEvent::KeyPress, key, Qt::AltModifier);
    QApplication::sendEvent(edit->Widget(), &alt);
  }
  // No Alt: the letter is typed.
  SendKey(edit->Widget(), Qt::Key_S, QStringLiteral("s"));
  EXPECT_EQ(clicks, (std::vector<std::u16string>{u"bt_savex", u"bt_closex", u"bt_reload"}));
  EXPECT_EQ(edit->Text(), u"s");
}

TEST_F(StdCtrlsTest, MouseEventsComeInTheirOrderAndResizesOnlyWhenTheSizeChanges) {
  auto* panel = Make<TPanel>(u"pn_tile", &FForm);
  std::vector<std::string> events;
  panel->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState shift, int x, int y) {
    // The log keeps the button's number, the held left button, the double-click flag and the
    // position, so one string shows the whole shift state that belongs to a press. The left button
    // is logged as 0 and the right one as 1.
    events.push_back("down " + std::to_string(b) + ((shift & ssLeft) ? " left" : "") +
                     ((shift & ssDouble) ? " double" : "") + " " + std::to_string(x) + "," + std::to_string(y));
  };
  panel->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int, int) {
    events.push_back("up " + std::to_string(b));
  };
  panel->OnClick = [&](TObject*) { events.push_back("click"); };
  panel->OnDblClick = [&](TObject*) { events.push_back("double"); };
  panel->OnMouseEnter = [&](TObject*) { events.push_back("enter"); };
  panel->OnMouseLeave = [&](TObject*) { events.push_back("leave"); };
  panel->OnResize = [&](TObject*) { events.push_back("resize " + std::to_string(panel->Width())); };
  Show();
  QWidget* w = panel->Widget();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &enter);
  SendMouse(w, QEvent::MouseButtonPress);
  SendMouse(w, QEvent::MouseButtonRelease);
  SendMouse(w, QEvent::MouseButtonDblClick);
  SendMouse(w, QEvent::MouseButtonRelease);
  SendMouse(w, QEvent::MouseButtonPress, Qt::RightButton);
  SendMouse(w, QEvent::MouseButtonRelease, Qt::RightButton);  // no click for the right button
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
  // Moving the panel is no resize. The new width gives the single "resize 90", and the last call
  // repeats the size the panel already has, so it adds nothing.
  panel->SetLeft(50);
  panel->SetWidth(90);
  panel->SetBounds(50, 0, 90, 41);
  // The second press of a double click is the double click: a down with
  // ssDouble after OnDblClick, and its release clicks no more.
  const std::vector<std::string> expected = {
      "enter", "down 0 left 3,3", "up 0", "click", "double",   "down 0 left double 3,3",
      "up 0",  "down 1 3,3",      "up 1", "leave", "resize 90"};
  EXPECT_EQ(events, expected);
}

TEST_F(StdCtrlsTest, AContextPopupHandlerMayTakeTheClickAndFocusMovesRaiseEnterAndExit) {
  auto* first = Make<TEdit>(u"ed_first", &FForm);
  auto* second = Make<TEdit>(u"ed_second", &FForm);
  second->SetTop(30);
  std::vector<std::string> events;
  first->OnEnter = [&](TObject*) { events.push_back("enter first"); };
  first->OnExit = [&](TObject*) { events.push_back("exit first"); };
  second->OnEnter = [&](TObject*) { events.push_back("enter second"); };
  auto* menu = Make<TPopupMenu>(u"pm_edit", &FForm);
  menu->OnPopup = [&](TObject*) { events.push_back("menu"); };
  // The edit has both a menu and a context handler. The handler runs first and reports the click
  // as handled, and "menu" is therefore absent from the log.
  first->SetPopupMenu(menu);
  first->OnContextPopup = [&](TObject*, TPoint at, bool& handled) {
    events.push_back("context " + std::to_string(at.X) + "," + std::to_string(at.Y));
    handled = true;  // the program shows its own menu
  };
  Show();
  // Qt gives the keyboard focus to a widget only in the active window, so the window is activated
  // and the events are processed before the focus is moved. If that did not work, the enter and
  // exit checks would mean nothing, hence the assertion.
  FForm.Widget()->activateWindow();
  ProcessMessages();
  ASSERT_EQ(QApplication::activeWindow(), FForm.Widget());
  first->SetFocus();
  EXPECT_TRUE(first->Focused());
  second->SetFocus();
  EXPECT_EQ(FForm.ActiveControl(), second);
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(4, 5), first->Widget()->mapToGlobal(QPoint(4, 5)));
  QApplication::sendEvent(first->Widget(), &context);
  // Leaving the first edit is reported before entering the second. The position is the one inside
  // the control, not the one on the screen.
  EXPECT_EQ(events, (std::vector<std::string>{"enter first", "exit first", "enter second", "context 4,5"}));
}

// As the amount fields do: the key-down notes the keypad's decimal key,
// the key press that follows types the locale's separator instead.
TEST_F(StdCtrlsTest, AKeyPressHandlerMayTypeAnotherCharacterOrNone) {
  auto* amount = Make<TEdit>(u"ed_amount", &FForm);
  bool decimalKey = false;
  std::vector<uint16_t> downs;
  amount->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    downs.push_back(key);
    // Set anew at each key-down, so the note holds for the one character that follows. The
    // ordinary period logs 190 and clears it, and its character stays a period.
    decimalKey = key == 110;
  };
  amount->OnKeyPress = [&](TObject*, char16_t& key) {
    if (decimalKey) key = u',';
    if (key == u'x') key = 0;
  };
  // With the preview on, the form's handler sees characters meant for the edit as well. It drops
  // the Enter by setting it to zero, after the edit's key-down has already logged 13.
  FForm.SetKeyPreview(true);
  FForm.OnKeyPress = [](TObject*, char16_t& key) {
    if (key == u'\r') key = 0;
  };
  Show();
  QWidget* w = amount->Widget();
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
  } typed[] = {{Qt::Key_1, Qt::NoModifier, "1"},          {Qt::Key_2, Qt::KeypadModifier, "2"},
               {Qt::Key_Period, Qt::KeypadModifier, "."}, {Qt::Key_5, Qt::NoModifier, "5"},
               {Qt::Key_X, Qt::NoModifier, "x"},          {Qt::Key_Period, Qt::NoModifier, "."},
               {Qt::Key_Comma, Qt::KeypadModifier, ","},  {Qt::Key_Return, Qt::NoModifier, "\r"}};
  for (const auto& t : typed) {
    QKeyEvent press(QEvent::KeyPress, t.key, t.mods, QString::fromLatin1(t.text));
    QApplication::sendEvent(w, &press);
  }
  // The keypad's period turns into a comma, the x is set to zero and vanishes, the ordinary period
  // stays, and the keypad's comma is typed as a comma. Eight keys thus leave six characters, while
  // the list of key-downs has all eight.
  EXPECT_EQ(amount->Text(), u"12,5.,");
  EXPECT_EQ(downs, (std::vector<uint16_t>{'1', 98, 110, '5', 'X', 190, 110, 13}));
}

// Under the test driver a pop-up menu waits for nobody: the queued item is
// clicked, and a menu nobody scripted is a failure.
TEST_F(StdCtrlsTest, APopupMenuChoosesTheScriptedItemWithoutAMenuLoop) {
  auto* grid = Make<TPanel>(u"pn_list", &FForm);
  auto* menu = Make<TPopupMenu>(u"pm_list", &FForm);
  std::vector<std::string> events;
  menu->OnPopup = [&](TObject*) { events.push_back("popup"); };
  const struct {
    const char16_t* name;
    bool enabled;
  } items[] = {{u"mi_open", true}, {u"mi_delete", false}, {u"mi_sort", true}};
  for (const auto& i : items) {
    auto* item = Make<TMenuItem>(i.name, &FForm);
    item->SetEnabled(i.enabled);
    // The item is captured by value because the variable ends with each turn of the loop. The log
    // is captured by reference and outlives the clicks below.
    item->OnClick = [&events, item](TObject*) { events.push_back(Utf16ToUtf8(item->Name())); };
    menu->Items().Add(item);
  }
  auto* sub = Make<TMenuItem>(u"mi_by_date", &FForm);
  sub->OnClick = [&](TObject*) { events.push_back("mi_by_date"); };
  // The form owns the items, so it finds this one by name. The new item hangs one level down,
  // which makes the third script search a submenu.
  static_cast<TMenuItem*>(FForm.FindComponent(u"mi_sort"))->Add(sub);
  grid->SetPopupMenu(menu);
  Show();
  auto rightClick = [&] {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(4, 5), grid->Widget()->mapToGlobal(QPoint(4, 5)));
    QApplication::sendEvent(grid->Widget(), &e);
  };
  // The scripts are queued, and each opening of the menu uses up one, in this order. Four right
  // clicks below match the four entries.
  FDriver.OnPopup(u"pm_list", u"mi_open");
  FDriver.OnPopup(u"pm_list", u"mi_delete");  // disabled: nothing runs
  FDriver.OnPopup(u"pm_list", u"mi_by_date");
  FDriver.OnPopup(u"pm_list", u"");  // closed without a choice
  for (int i = 0; i < 4; ++i) rightClick();
  // OnPopup runs at each opening. The disabled item adds nothing after it, and choosing the nested
  // item logs that item without its parent mi_sort.
  EXPECT_EQ(events, (std::vector<std::string>{"popup", "mi_open", "popup", "popup", "mi_by_date", "popup"}));

  std::vector<std::u16string> failures;
  // From here failures are expected, so they are collected instead of failing the test. The next
  // right click meets an empty queue, and after it the menu is opened directly with a script for
  // an item it does not have.
  FDriver.OnFailure = [&](const std::u16string& m) { failures.push_back(m); };
  rightClick();
  FDriver.OnPopup(u"pm_list", u"mi_gone");
  menu->Popup(10, 10);
  EXPECT_EQ(failures, (std::vector<std::u16string>{u"pop-up menu pm_list has no script",
                                                   u"pop-up menu pm_list shows no item mi_gone"}));
}

// The controls Tab reaches, in the window's focus chain from its first one.
std::vector<std::u16string> TabChain(TForm& form) {
  std::vector<std::u16string> names;
  QWidget* top = form.Widget();
  // The focus chain is a ring, so the walk ends when it is back at the window it started from.
  for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
    // The chain also holds widgets that Tab passes by: those that do not accept the focus by Tab
    // and those hidden within the window. Widgets without a name are left out as well, since the
    // result is compared by control names.
    if ((w->focusPolicy() & Qt::TabFocus) == 0 || !w->isVisibleTo(top)) continue;
    if (!w->objectName().isEmpty()) names.push_back(FromQString(w->objectName()));
  }
  return names;
}

TEST_F(StdCtrlsTest, TabFollowsTheTabOrderOfEachParent) {
  // The controls are made in an order unlike the expected one, so the order of making cannot pass
  // the test by chance. The numbers count within each parent: panel 1 stands between 0 and 2 on
  // the form, and its edits are numbered from 0 again and come in its place. The check box, given
  // no number, comes last.
  auto* last = Make<TEdit>(u"ed_info", &FForm);
  auto* panel = Make<TPanel>(u"pn_address", &FForm);
  panel->SetTop(60);
  auto* city = Make<TEdit>(u"ed_city", &FForm);
  city->SetParent(panel);
  auto* street = Make<TEdit>(u"ed_street", &FForm);
  street->SetParent(panel);
  auto* first = Make<TEdit>(u"ed_name", &FForm);
  first->SetTop(30);
  first->SetTabOrder(0);
  panel->SetTabOrder(1);
  street->SetTabOrder(0);
  city->SetTabOrder(1);
  auto* unnumbered = Make<TCheckBox>(u"ck_done", &FForm);
  unnumbered->SetTop(120);
  last->SetTabOrder(2);
  Show();
  EXPECT_EQ(TabChain(FForm),
            (std::vector<std::u16string>{u"ed_name", u"ed_street", u"ed_city", u"ed_info", u"ck_done"}));
  // Changed while shown, and a control added later; equal numbers keep
  // the order the controls were made in.
  last->SetTabOrder(0);
  first->SetTabOrder(3);
  // Panel and new edit both have 1 now. The panel was made earlier, so its two edits come before
  // ed_added, and ed_name follows with 3.
  auto* added = Make<TEdit>(u"ed_added", &FForm);
  added->SetTop(150);
  added->SetTabOrder(1);
  EXPECT_EQ(TabChain(FForm),
            (std::vector<std::u16string>{u"ed_info", u"ed_street", u"ed_city", u"ed_added", u"ed_name", u"ck_done"}));
}

TEST_F(StdCtrlsTest, MenuItemsCheckThemselvesAndDisabledOnesIgnoreTheirShortCut) {
  auto* view = Make<TMenuItem>(u"mm_grid", &FForm);
  // The item changes its own mark before OnClick runs, so the handler reads the new state: on at
  // the first press, off at the second.
  view->SetAutoCheck(true);
  view->SetShortCut(TextToShortCut(u"Ctrl+G"));
  auto* print = Make<TMenuItem>(u"mm_print", &FForm);
  print->SetShortCut(TextToShortCut(u"Ctrl+P"));
  print->SetEnabled(false);
  std::vector<std::string> clicks;
  view->OnClick = [&](TObject*) { clicks.push_back(view->Checked() ? "grid on" : "grid off"); };
  print->OnClick = [&](TObject*) { clicks.push_back("print"); };
  auto* edit = Make<TEdit>(u"ed_find", &FForm);
  Show();
  // Ctrl with a letter arrives with a control character as its text, here 7 for the seventh
  // letter. The event goes to the edit, and the shortcut must still reach the menu item.
  QKeyEvent ctrlG(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, QStringLiteral("\x07"));
  QApplication::sendEvent(edit->Widget(), &ctrlG);
  QApplication::sendEvent(edit->Widget(), &ctrlG);
  QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier, QStringLiteral("\x10"));
  QApplication::sendEvent(edit->Widget(), &ctrlP);
  // A disabled item refuses a direct call as it does its shortcut, and "print" is not in the log.
  print->Click();
  EXPECT_EQ(clicks, (std::vector<std::string>{"grid on", "grid off"}));
  // A shortcut is the key code combined with modifier bits: 0x4000 for Ctrl and 0x2000 for Shift.
  // Ctrl+N is 16384 + 78 = 16462, and Ctrl with Shift gives 0x6000. Upper and lower case are read
  // alike. A modifier without a key, or a function key beyond the known ones, gives 0.
  const struct {
    const char16_t* text;
    TShortCut shortCut;
  } cases[] = {{u"Ctrl+N", 16462},
               {u"F1", 112},
               {u"Shift+F2", 0x2000 | 113},
               {u"Enter", 13},
               {u"ctrl+shift+del", 0x6000 | 46},
               {u"Esc", 27},
               {u"Ctrl+", 0},
               {u"F25", 0}};
  for (const auto& c : cases) EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << Utf16ToUtf8(c.text);
}

}  // namespace
// Screen readers hear each control by its caption (marks taken off), else
// its short hint, and its long hint as the description: also the painted
// controls, which have no text of Qt's own.
TEST_F(StdCtrlsTest, ControlsAreNamedAndDescribedForScreenReaders) {
  // The button has both caption and hint, and the caption gives the name. The part of the hint
  // before the bar is the short one, the part after it the long one, which becomes the
  // description.
  auto* save = Make<TButton>(u"bt_save", &FForm);
  save->SetCaption(u"&Save && close");
  save->SetHint(u"Save|Saves the record and closes the window");
  auto* bold = Make<TSpeedButton>(u"sb_bold", &FForm);
  bold->SetHint(u"Bold|Makes the selected text bold");
  auto* grid = Make<TStringGrid>(u"sg_items", &FForm);
  grid->SetHint(u"Items");
  Show();
  EXPECT_EQ(save->Widget()->accessibleName(), QStringLiteral("Save & close"));
  EXPECT_EQ(save->Widget()->accessibleDescription(), QStringLiteral("Saves the record and closes the window"));
  EXPECT_EQ(bold->Widget()->accessibleName(), QStringLiteral("Bold"));
  EXPECT_EQ(bold->Widget()->accessibleDescription(), QStringLiteral("Makes the selected text bold"));
  EXPECT_EQ(grid->Widget()->accessibleName(), QStringLiteral("Items"));
  // While the caption was empty the short hint stood in for it. Once there is a caption it takes
  // over the name, also on a widget already shown.
  bold->SetCaption(u"&B");
  EXPECT_EQ(bold->Widget()->accessibleName(), QStringLiteral("B"));
  // A control that shows a secret keeps its fixed name whatever it shows.
  auto* code = Make<TLabel>(u"re_code", &FForm);
  // The fixed texts are set before the caption and the hint, and neither of those may replace them
  // later. The name is checked on the widget and in the model.
  code->SetAccessibleText(u"Password", u"The login code");
  code->SetCaption(u"s3cret!");
  code->SetHint(u"s3cret!");
  EXPECT_EQ(code->Widget()->accessibleName(), QStringLiteral("Password"));
  EXPECT_EQ(code->Widget()->accessibleDescription(), QStringLiteral("The login code"));
  EXPECT_EQ(code->AccessibleName(), u"Password");
}

}  // namespace platform::vcl
