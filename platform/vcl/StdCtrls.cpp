/*
 * Implements the standard controls as models that hold their own state and push it into a Qt
 * widget, which may not exist yet. Setters store the value first and touch the widget only if
 * there is one; ApplyToWidget pushes the state as a whole. The user's changes come back through Qt
 * signals, which update the model before any event handler runs. FPushing is raised while the
 * model writes to a widget, so that signals caused by the write are not taken for the user's
 * input. The Apply methods at the end load property records and attach their own change handlers
 * after the values.
 */
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <algorithm>

#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/Timers.h"

namespace platform::vcl {

// Gives a caption as it reads on screen: a pair of marks becomes one, a single mark is dropped,
// also at the very end. "Save && E&xit" becomes "Save & Exit".
std::u16string StripAccelChars(std::u16string_view caption) {
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != u'&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == u'&') {
      out += u'&';
      // Skips the second mark of the pair, which would otherwise be read as the start of a new
      // one.
      ++i;
    }
  }
  return out;
}

namespace {

// Qt shows "&&" as "&" and underlines after a single "&", as the captions
// are written; a caption without accelerators doubles its marks.
QString MnemonicText(const std::u16string& caption, bool accel) {
  QString s = ToQString(caption);
  if (!accel) s.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return s;
}

void SetBackground(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(p);
  // The Window colour of the palette shows in a plain widget only when Qt fills its background.
  w->setAutoFillBackground(true);
}

}  // namespace

// --- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 65, 17);
}

QWidget* TLabel::MakeWidget(QWidget* parent) {
  auto* l = new QLabel(parent);
  // Captions carry texts and record data: a text that looks like HTML is
  // shown as it stands, never as rich text (which would load an <img>).
  l->setTextFormat(Qt::PlainText);
  return l;
}

void TLabel::ApplyToWidget() {
  auto* l = static_cast<QLabel*>(FWidget);
  l->setWordWrap(FWordWrap);
  l->setAlignment((FAlignment == taCenter         ? Qt::AlignHCenter
                   : FAlignment == taRightJustify ? Qt::AlignRight
                                                  : Qt::AlignLeft) |
                  Qt::AlignTop);
  // No margins and no indent: AdjustSize measures the bare text, so padding would leave less room
  // than the text needs.
  l->setContentsMargins(0, 0, 0, 0);
  l->setIndent(0);
  l->setMargin(0);
  if (FTransparent) {
    l->setAutoFillBackground(false);
  } else {
    SetBackground(l, Color());
  }
  TControl::ApplyToWidget();
}

// With accelerators on, the marks are stripped rather than underlined; with them off, the caption
// goes in whole, as a QLabel without a buddy shows its ampersands as they stand.
void TLabel::CaptionChanged() {
  if (FWidget != nullptr) {
    static_cast<QLabel*>(FWidget)->setText(
        ToQString(FShowAccelChar ? StripAccelChars(Caption()) : std::u16string(Caption())));
  }
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}

// Fits the label to its caption measured as one line, keeping the top left corner. A wrapped label
// keeps the size it was given, and before the application object exists nothing is measured, since
// Qt's font metrics need it. An empty caption gives width 0 but still the height of a line.
void TLabel::AdjustSize() {
  if (!FAutoSize || FWordWrap || QCoreApplication::instance() == nullptr) return;
  const QFontMetrics m(ToQFont(Font()));
  const std::u16string shown = FShowAccelChar ? StripAccelChars(Caption()) : Caption();
  const int w = m.horizontalAdvance(ToQString(shown));
  SetBounds(Left(), Top(), w, m.height());
}

void TLabel::SetAutoSize(bool on) {
  FAutoSize = on;
  AdjustSize();
}
void TLabel::SetWordWrap(bool on) {
  FWordWrap = on;
  if (FWidget != nullptr) ApplyToWidget();
}
void TLabel::SetTransparent(bool on) {
  FTransparent = on;
  if (FWidget != nullptr) ApplyToWidget();
}
void TLabel::SetShowAccelChar(bool on) {
  FShowAccelChar = on;
  CaptionChanged();
  // Stripping or keeping the marks changes the shown text, so its width is measured again.
  AdjustSize();
}
void TLabel::SetAlignment(TAlignment a) {
  FAlignment = a;
  if (FWidget != nullptr) ApplyToWidget();
}

// --- TPanel

class PanelWidget final : public QWidget {
 public:
  // Holds the panel by reference and reads its state at each paint, so a changed property needs
  // only a repaint. The panel must outlive this widget.
  PanelWidget(TPanel& panel, QWidget* parent) : QWidget(parent), LPanel(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    // With the parent's background on, nothing is filled and whatever lies behind shows through.
    if (!LPanel.FParentBackground) p.fillRect(r, ToQColor(LPanel.Color()));
    if (LPanel.FBevelOuter != bvNone) {
      const QColor light = palette().color(QPalette::Light);
      const QColor dark = palette().color(QPalette::Dark);
      // Light from the top left: a raised panel has light lines at the top and left and dark ones
      // at the bottom and right. Any other bevel that is not bvNone gets them the other way round.
      const bool raised = LPanel.FBevelOuter == bvRaised;
      p.fillRect(QRect(0, 0, r.width(), 1), raised ? light : dark);
      p.fillRect(QRect(0, 0, 1, r.height()), raised ? light : dark);
      // Drawn after the top and left lines, so the shared corners at the bottom left and top right
      // take the colour of these two.
      p.fillRect(QRect(0, r.height() - 1, r.width(), 1), raised ? dark : light);
      p.fillRect(QRect(r.width() - 1, 0, 1, r.height()), raised ? dark : light);
    }
    if (!LPanel.Caption().empty()) {
      p.setPen(ToQColor(LPanel.Font().Color()));
      p.setFont(font());
      const Qt::Alignment across = LPanel.FAlignment == taLeftJustify    ? Qt::AlignLeft
                                   : LPanel.FAlignment == taRightJustify ? Qt::AlignRight
                                                                         : Qt::AlignHCenter;
      // Kept off the sides by the border band; centred in the full height.
      const int b = std::min(LPanel.FBorderWidth, r.width() / 2);
      // A border of 5 on a panel 185 wide leaves 175 for the caption. The limit of half the width
      // keeps the rectangle from turning inside out on a very narrow panel.
      p.drawText(r.adjusted(b, 0, -b, 0), across | Qt::AlignVCenter, ToQString(StripAccelChars(LPanel.Caption())));
    }
  }

 private:
  TPanel& LPanel;
};

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 41);
}

QWidget* TPanel::MakeWidget(QWidget* parent) {
  return new PanelWidget(*this, parent);
}

void TPanel::ApplyToWidget() {
  TWinControl::ApplyToWidget();
  // The widget keeps no copy of the panel's own properties, so a repaint is all it takes to show
  // them.
  FWidget->update();
}

// The caption is read while painting. The widget must exist here, as there is no check.
void TPanel::CaptionChanged() {
  FWidget->update();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  FBevelOuter = bevel;
  Invalidate();
}

void TPanel::SetBorderWidth(int32_t width) {
  // A negative width counts as 0. The border narrows ClientRect, so the children are aligned
  // again.
  FBorderWidth = std::max(width, 0);
  AlignControls();
}

// The area left for children inside the border. The border is cut to half the shorter side, so the
// area never becomes negative: a border of 30 on a panel of 185 by 41 is cut to 20 and leaves 20,
// 20, 165, 21, one pixel high.
TRect TPanel::ClientRect() const {
  const int32_t b = std::min({FBorderWidth, Width() / 2, Height() / 2});
  return Rect(b, b, Width() - b, Height() - b);
}

void TPanel::SetParentBackground(bool on) {
  FParentBackground = on;
  Invalidate();
}

void TPanel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Invalidate();
}

// --- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
}

QWidget* TEdit::MakeWidget(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  // textChanged also comes when the program sets the text; TextEdited tells the two apart by
  // FPushing.
  QObject::connect(e, &QLineEdit::textChanged, Slots(), [this](const QString& t) { TextEdited(FromQString(t)); });
  return e;
}

// MaxLength limits typing only: a longer text the program sets stays whole
// (the user may shorten it, not lengthen it), so no stored value is cut.
int TEdit::WidgetLimit() const {
  // A MaxLength of 0 falls back to 32767. With MaxLength 10 and a text of 15 characters the result
  // is 15.
  const int limit = FMaxLength > 0 ? FMaxLength : 32767;
  return std::max(limit, static_cast<int>(FText.size()));
}

void TEdit::ApplyToWidget() {
  auto* e = static_cast<QLineEdit*>(FWidget);
  FPushing = true;
  // The limit goes in before the text, because setText cuts whatever exceeds the limit in force.
  e->setMaxLength(WidgetLimit());
  // Any character other than 0 switches to Qt's password mode; the character itself is not passed
  // on.
  e->setEchoMode(FPasswordChar != 0 ? QLineEdit::Password : QLineEdit::Normal);
  e->setPlaceholderText(ToQString(FTextHint));
  e->setReadOnly(FReadOnly);
  e->setText(ToQString(FText));
  e->setFrame(true);
  // The field's colour, as the rich edit's (a red field marks a wrong entry).
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  FPushing = false;
  TWinControl::ApplyToWidget();
}

std::u16string TEdit::Text() const {
  return FText;
}

// Setting the text from the program runs OnChange as typing does, but an equal text does nothing,
// which also ends a handler that sets the same text again.
void TEdit::SetText(const std::u16string& text) {
  if (text == FText) return;
  FText = text;
  if (FWidget != nullptr) {
    FPushing = true;
    auto* e = static_cast<QLineEdit*>(FWidget);
    // Raised first, so that a text longer than the old limit arrives whole.
    e->setMaxLength(WidgetLimit());
    e->setText(ToQString(FText));
    FPushing = false;
  }
  if (OnChange) Guarded([&] { OnChange(this); });
}

// The way back from the widget. The text is stored before the limit is worked out, because
// WidgetLimit reads FText: a text of 15 characters under MaxLength 10 that the user cuts to 12
// gets the limit 12, and the limit follows it down until it reaches 10.
void TEdit::TextEdited(std::u16string text) {
  if (FPushing || text == FText) return;
  FText = std::move(text);
  static_cast<QLineEdit*>(FWidget)->setMaxLength(WidgetLimit());  // never below the text: nothing is cut
  if (OnChange) Guarded([&] { OnChange(this); });
}

// Negative values count as 0. A text already longer than the new limit is kept.
void TEdit::SetMaxLength(int32_t n) {
  FMaxLength = std::max(n, 0);
  if (FWidget != nullptr) static_cast<QLineEdit*>(FWidget)->setMaxLength(WidgetLimit());
}

void TEdit::SetPasswordChar(char16_t c) {
  FPasswordChar = c;
  if (FWidget != nullptr) {
    static_cast<QLineEdit*>(FWidget)->setEchoMode(c != 0 ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void TEdit::SetTextHint(std::u16string hint) {
  FTextHint = std::move(hint);
  if (FWidget != nullptr) static_cast<QLineEdit*>(FWidget)->setPlaceholderText(ToQString(FTextHint));
}

void TEdit::SetReadOnly(bool on) {
  FReadOnly = on;
  if (FWidget != nullptr) static_cast<QLineEdit*>(FWidget)->setReadOnly(on);
}

// Without a widget the call has no effect, and it is not remembered for later.
void TEdit::SelectAll() {
  if (FWidget != nullptr) static_cast<QLineEdit*>(FWidget)->selectAll();
}

// --- TComboBox

class ComboWidget final : public QComboBox {
 public:
  // Keeps a reference to the model to read its list alignment when the list opens; the combo box
  // must outlive the widget.
  ComboWidget(TComboBox& combo, QWidget* parent) : QComboBox(parent), LCombo(combo) {}

 protected:
  void showPopup() override {
    // Qt has to open the list first, since its width and place are used below.
    QComboBox::showPopup();
    if (!LCombo.FRightList) return;
    // The list opens under the box with its right edge on the box's.
    if (QWidget* popup = view()->window(); popup != nullptr && popup != window()) {
      // Only the horizontal place changes; Qt's choice of above or below the box stays. With the
      // box's right edge at 500 and a list 200 wide, the list moves to 300.
      const QPoint rightBottom = mapToGlobal(QPoint(width(), height()));
      popup->move(rightBottom.x() - popup->width(), popup->y());
    }
  }

 private:
  TComboBox& LCombo;
};

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  // Any change reported by the item list goes through ItemsChanged, so the program can edit the
  // items directly.
  FItems.OnChange = [this](TObject*) { ItemsChanged(); };
}

QWidget* TComboBox::MakeWidget(QWidget* parent) {
  auto* c = new ComboWidget(*this, parent);
  // Qt emits activated for the user's picks only (mouse, keys, wheel).
  QObject::connect(c, &QComboBox::activated, Slots(), [this](int index) { Picked(index); });
  return c;
}

// Rebuilds the widget from the model. The order matters: the style decides whether there is a line
// edit, the items must be in before an index can be chosen, and the free text comes last.
void TComboBox::ApplyToWidget() {
  auto* c = static_cast<QComboBox*>(FWidget);
  FPushing = true;
  c->setEditable(FStyle == csDropDown);
  // Follows setEditable at once, as that call may just have created a new line edit.
  ConnectEditor();
  c->setMaxVisibleItems(std::max(FDropDownCount, 1));
  c->clear();
  for (const std::u16string& line : FItems.Lines()) c->addItem(ToQString(line));
  c->setCurrentIndex(FItemIndex);
  ApplyLimit();
  // Choosing an index puts the item's text into the line edit, so a typed text that matches no
  // item has to be written after it.
  if (FStyle == csDropDown) c->setEditText(ToQString(FText));
  FPushing = false;
  TWinControl::ApplyToWidget();
}

void TComboBox::ConnectEditor() {
  // The editable style's line edit is made anew by each change of style;
  // textEdited is its typing alone (a pick sets the text without it).
  QLineEdit* e = static_cast<QComboBox*>(FWidget)->lineEdit();
  static constexpr const char* kConnected = "dovraConnected";
  // ApplyToWidget runs many times over the life of one line edit. The mark on it prevents a second
  // connection, which would handle each keystroke twice.
  if (e == nullptr || e->property(kConnected).toBool()) return;
  e->setProperty(kConnected, true);
  QObject::connect(e, &QLineEdit::textEdited, Slots(), [this](const QString& t) { Edited(FromQString(t)); });
}

// Follows the same rule as TEdit::WidgetLimit: the limit is never below the present text. Without
// an editable style there is no line edit and nothing to limit.
void TComboBox::ApplyLimit() {
  if (FWidget == nullptr) return;
  if (QLineEdit* e = static_cast<QComboBox*>(FWidget)->lineEdit()) {
    const int limit = FMaxLength > 0 ? FMaxLength : 32767;
    e->setMaxLength(std::max(limit, static_cast<int>(FText.size())));
  }
}

void TComboBox::SetMaxLength(int32_t n) {
  FMaxLength = std::max(n, 0);
  ApplyLimit();
}

// An index beyond the shortened list becomes -1. One still in range is kept as a number, even if
// another item now stands there.
void TComboBox::ItemsChanged() {
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  if (FWidget != nullptr) ApplyToWidget();
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  FStyle = style;
  // A full rebuild, because switching the style creates or removes the line edit.
  if (FWidget != nullptr) ApplyToWidget();
}

void TComboBox::SetDropDownCount(int32_t n) {
  FDropDownCount = n;
  if (FWidget != nullptr) static_cast<QComboBox*>(FWidget)->setMaxVisibleItems(std::max(n, 1));
}

// Any index out of range means no selection. The program's choice runs neither OnSelect nor
// OnChange; picks and typing by the user do.
void TComboBox::SetItemIndex(int32_t index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  FItemIndex = index;
  // No item selected clears the edit part too, in either style.
  FText = index >= 0 ? FItems.Get(index) : std::u16string();
  if (FWidget != nullptr) {
    FPushing = true;
    auto* c = static_cast<QComboBox*>(FWidget);
    c->setCurrentIndex(index);
    // FText has already changed, so the limit is set for the new text before that text is written.
    ApplyLimit();
    if (FStyle == csDropDown) c->setEditText(ToQString(FText));
    FPushing = false;
  }
}

std::u16string TComboBox::Text() const {
  return FText;
}

// In the list style the text must be an item, so an unknown text clears the selection and Text()
// is then empty. The editable style keeps any text and sets the index to -1 if no item matches.
void TComboBox::SetText(const std::u16string& text) {
  const int32_t at = FItems.IndexOf(text);
  if (FStyle == csDropDownList) {
    SetItemIndex(at);
    return;
  }
  FText = text;
  FItemIndex = at;
  if (FWidget != nullptr) {
    FPushing = true;
    ApplyLimit();
    static_cast<QComboBox*>(FWidget)->setEditText(ToQString(FText));
    FPushing = false;
  }
}

// Index and text are both updated before the handlers run, in the order Click, OnSelect, OnChange.
// Qt also reports picking the item that was already chosen, so the handlers can run without a
// change.
void TComboBox::Picked(int index) {
  if (FPushing) return;
  FItemIndex = index;
  FText = index >= 0 && index < FItems.Count() ? FItems.Get(index) : std::u16string();
  ApplyLimit();
  // A pick from the list is the box's click (the address box navigates).
  Click();
  if (OnSelect) Guarded([&] { OnSelect(this); });
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TComboBox::Edited(std::u16string text) {
  if (FPushing || text == FText) return;
  FText = std::move(text);
  ApplyLimit();  // never below the text: nothing is cut
  // Typing an item's full text selects that item in the model; any other text leaves -1.
  FItemIndex = FItems.IndexOf(FText);
  if (OnChange) Guarded([&] { OnChange(this); });
}

// --- TListBox

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  // Edits to the item list refresh the model's index and the widget.
  FItems.OnChange = [this](TObject*) { ItemsChanged(); };
}

QWidget* TListBox::MakeWidget(QWidget* parent) {
  auto* l = new QListWidget(parent);
  QObject::connect(l, &QListWidget::currentRowChanged, Slots(), [this, l](int row) {
    // Qt sends this signal for the model's own pushes and for moves by Qt itself as well as for
    // the user's; the first are dropped here.
    if (FPushing || row == FItemIndex) return;
    if (!FromUser(l)) {
      // Focus makes Qt move to the first row; the model keeps its own.
      FPushing = true;
      // This sends the signal again from inside its own handler; FPushing makes the nested call
      // return at once.
      l->setCurrentRow(FItemIndex);
      FPushing = false;
      return;
    }
    // Stored before Click, so that a handler reads the new row.
    FItemIndex = row;
    Click();
  });
  return l;
}

void TListBox::ApplyToWidget() {
  auto* l = static_cast<QListWidget*>(FWidget);
  // Emptying the list drops the current row. With FPushing up that does not reach the model, whose
  // index is then set again on the new rows.
  FPushing = true;
  l->clear();
  for (const std::u16string& line : FItems.Lines()) l->addItem(ToQString(line));
  l->setCurrentRow(FItemIndex);
  FPushing = false;
  TWinControl::ApplyToWidget();
}

// A selection beyond the end of the list is dropped before the widget is rebuilt from it.
void TListBox::ItemsChanged() {
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  if (FWidget != nullptr) ApplyToWidget();
}

// An index out of range clears the selection. Unlike a user's choice, this does not run Click.
void TListBox::SetItemIndex(int32_t index) {
  FItemIndex = index < -1 || index >= FItems.Count() ? -1 : index;
  if (FWidget != nullptr) {
    FPushing = true;
    static_cast<QListWidget*>(FWidget)->setCurrentRow(FItemIndex);
    FPushing = false;
  }
}

// --- Check boxes and radio buttons

void TButtonControl::ApplyToWidget() {
  auto* b = static_cast<QAbstractButton*>(FWidget);
  FPushing = true;
  b->setChecked(FChecked);
  FPushing = false;
  TWinControl::ApplyToWidget();
}

void TButtonControl::CaptionChanged() {
  // setText derives a shortcut from the marked letter, so clearing it has to come afterwards, and
  // at each change of the caption.
  static_cast<QAbstractButton*>(FWidget)->setText(MnemonicText(Caption(), true));
  // The form's key handling clicks on the marked letter; Qt's own mnemonic
  // (a delayed animated click) is taken off.
  static_cast<QAbstractButton*>(FWidget)->setShortcut(QKeySequence());
}

// The program's way of changing the state: model, widget, then the siblings, then the click. An
// equal state returns early and clicks nothing.
void TButtonControl::SetChecked(bool on) {
  if (on == FChecked) return;
  FChecked = on;
  if (FWidget != nullptr) {
    FPushing = true;
    static_cast<QAbstractButton*>(FWidget)->setChecked(on);
    FPushing = false;
  }
  // Comes before Click, so that a radio button's handler finds the other buttons of the group
  // already unchecked.
  CheckedChanged();
  // Setting the state runs OnClick, as a click does (a radio button's only
  // when it becomes checked).
  if (on || ClicksWhenUnchecked()) Click();
}

// The user's way of changing the state. The widget already shows it, so only the model is brought
// in line.
void TButtonControl::Toggled(bool on) {
  if (FPushing || on == FChecked) return;
  FChecked = on;
  CheckedChanged();
  Click();
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 97, 17);
}

QWidget* TCheckBox::MakeWidget(QWidget* parent) {
  auto* b = new QCheckBox(parent);
  // clicked is the user's toggle alone (mouse, Space, the marked letter).
  QObject::connect(b, &QCheckBox::clicked, Slots(), [this](bool on) { Toggled(on); });
  return b;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
}

QWidget* TRadioButton::MakeWidget(QWidget* parent) {
  auto* b = new QRadioButton(parent);
  b->setAutoExclusive(false);  // the model keeps one checked per parent
  QObject::connect(b, &QRadioButton::clicked, Slots(), [this, b](bool on) {
    if (on) {
      Toggled(true);
    } else if (!FPushing && FChecked) {
      // A click on the checked button leaves it checked.
      FPushing = true;
      // Without auto-exclusion Qt unchecks a checked radio button on a click. FChecked is still
      // true, so the widget is set back, and no Click runs.
      b->setChecked(true);
      FPushing = false;
    }
  });
  return b;
}

// Keeps at most one radio button checked per parent: the one just checked unchecks its siblings.
// Their fields are written directly rather than through SetChecked, so they run no Click. Becoming
// unchecked changes nothing for the others, and without a parent there is no group.
void TRadioButton::CheckedChanged() {
  if (!FChecked || Parent() == nullptr) return;
  for (int32_t i = 0; i < Parent()->ControlCount(); ++i) {
    if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); other != nullptr && other != this) {
      other->FChecked = false;
      if (other->FWidget != nullptr) {
        // It is the sibling's own flag that matters here, since its widget's signals arrive at the
        // sibling.
        other->FPushing = true;
        static_cast<QAbstractButton*>(other->FWidget)->setChecked(false);
        other->FPushing = false;
      }
    }
  }
}

// --- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 105);
}

QWidget* TGroupBox::MakeWidget(QWidget* parent) {
  return new QGroupBox(parent);
}

// A box of 185 by 105 gives 2, 15, 183, 103. In a tiny box the right and bottom edges stop at the
// left and top ones, so the area becomes empty, not negative.
TRect TGroupBox::ClientRect() const {
  // Below the caption line, inside the frame.
  return Rect(2, 15, std::max(Width() - 2, 2), std::max(Height() - 2, 15));
}

void TGroupBox::CaptionChanged() {
  static_cast<QGroupBox*>(FWidget)->setTitle(MnemonicText(Caption(), true));
}

// --- TMemo

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  // The program edits the lines directly; LinesChanged carries such edits to the widget.
  FLines.OnChange = [this](TObject*) { LinesChanged(); };
}

QWidget* TMemo::MakeWidget(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  QObject::connect(e, &QPlainTextEdit::textChanged, Slots(), [this, e] {
    if (FPushing) return;
    // Writing the lines triggers LinesChanged. Without the flag it would replace the widget's
    // whole text while the user types, and OnChange would run twice. The flag is lowered before
    // OnChange, so lines changed by a handler do reach the widget.
    FPushing = true;
    FLines.SetText(FromQString(e->toPlainText()));
    FPushing = false;
    if (OnChange) Guarded([&] { OnChange(this); });
  });
  return e;
}

void TMemo::ApplyToWidget() {
  auto* e = static_cast<QPlainTextEdit*>(FWidget);
  // setPlainText sends textChanged, which would otherwise write the text back into the lines and
  // run OnChange.
  FPushing = true;
  e->setReadOnly(FReadOnly);
  e->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // A bar that is not asked for is not switched off: it still appears when the text needs it.
  const bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
  const bool horizontal = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  e->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  e->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  std::u16string text = FLines.Text();
  // The lines "a" and "b" make six characters with a break of two after each; four go to the
  // widget. An empty memo has nothing to cut.
  if (text.size() >= 2) text.resize(text.size() - 2);  // no empty line after the last
  e->setPlainText(ToQString(text));
  // The memo's colour, as an edit's (a dark memo with white text).
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  FPushing = false;
  TWinControl::ApplyToWidget();
}

// Runs for edits by the program. When the user types, the signal handler holds FPushing and runs
// OnChange itself.
void TMemo::LinesChanged() {
  if (FPushing) return;
  if (FWidget != nullptr) ApplyToWidget();
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TMemo::SetReadOnly(bool on) {
  FReadOnly = on;
  if (FWidget != nullptr) static_cast<QPlainTextEdit*>(FWidget)->setReadOnly(on);
}

void TMemo::SetWordWrap(bool on) {
  FWordWrap = on;
  if (FWidget != nullptr) ApplyToWidget();
}

void TMemo::SetScrollBars(TScrollStyle bars) {
  FScrollBars = bars;
  if (FWidget != nullptr) ApplyToWidget();
}

// --- TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 150, 17);
}

QWidget* TProgressBar::MakeWidget(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setTextVisible(false);
  return b;
}

void TProgressBar::ApplyToWidget() {
  auto* b = static_cast<QProgressBar*>(FWidget);
  // The range comes before the value, since QProgressBar ignores a value outside its range.
  b->setRange(FMin, FMax);
  b->setValue(FPosition);
  TWinControl::ApplyToWidget();
}

void TProgressBar::SetMin(int32_t v) {
  FMin = v;
  SetPosition(FPosition);
  // SetPosition may have pushed a value outside the widget's old range, which QProgressBar
  // ignores, so range and value go in again together.
  if (FWidget != nullptr) ApplyToWidget();
}

void TProgressBar::SetMax(int32_t v) {
  FMax = v;
  SetPosition(FPosition);
  if (FWidget != nullptr) ApplyToWidget();
}

// With a range of 0 to 100, 150 becomes 100. If the minimum is above the maximum, as it can be
// between SetMin and SetMax, the upper bound is raised to the minimum, because std::clamp needs
// ordered bounds.
void TProgressBar::SetPosition(int32_t v) {
  FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
  if (FWidget != nullptr) static_cast<QProgressBar*>(FWidget)->setValue(FPosition);
}

// --- Graphic controls

namespace {

class CanvasWidget final : public QWidget {
 public:
  // The control paints through this widget and is held by reference, so it must outlive it.
  CanvasWidget(TGraphicControl& control, QWidget* parent) : QWidget(parent), LControl(control) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A new canvas for each paint: brush and pen settings do not carry over from the last one, and
    // the font starts as the control's. It is declared after the painter and so goes away before
    // it.
    TCanvas canvas;
    canvas.Font.Assign(LControl.Font());
    canvas.SetPainter(&p);
    Guarded([&] { LControl.Paint(canvas); });
  }

 private:
  TGraphicControl& LControl;
};

}  // namespace

QWidget* TGraphicControl::MakeWidget(QWidget* parent) {
  return new CanvasWidget(*this, parent);
}

void TShape::SetShape(TShapeType shape) {
  FShape = shape;
  Invalidate();
}

void TShape::Paint(TCanvas& canvas) {
  canvas.Brush = FBrush;
  canvas.Pen = FPen;
  int32_t w = Width();
  int32_t h = Height();
  // These shapes take the shorter side for both and sit in the middle: a control of 100 by 60
  // draws a square of 60 at 20, 0.
  if (FShape == stSquare || FShape == stCircle || FShape == stRoundSquare) w = h = std::min(w, h);
  const TRect r = Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
  if (FShape == stEllipse || FShape == stCircle) {
    canvas.Ellipse(r);
  } else {
    canvas.Rectangle(r);
  }
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  // Loading or changing the picture repaints the image without the caller asking for it.
  FPicture.OnChange = [this] { Invalidate(); };
}

void TImage::SetStretch(bool on) {
  FStretch = on;
  Invalidate();
}
void TImage::SetProportional(bool on) {
  FProportional = on;
  Invalidate();
}
void TImage::SetCenter(bool on) {
  FCenter = on;
  Invalidate();
}

// Works out the size first and then the place. Without Stretch or Proportional the picture keeps
// its own size and is cut at the control's edges.
void TImage::Paint(TCanvas& canvas) {
  const TGraphic* g = FPicture.Graphic();
  if (g == nullptr || g->Empty()) return;
  int32_t w = g->Width();
  int32_t h = g->Height();
  // Proportional alone only shrinks a picture that is too large; together with Stretch it also
  // enlarges a small one.
  if (FStretch || (FProportional && (w > Width() || h > Height()))) {
    if (FProportional && w > 0 && h > 0) {
      // The smaller ratio lets both sides fit. A picture of 200 by 100 in a control of 100 by 100
      // gets the ratio 0.5 and is drawn 100 by 50, at y 25 if centred.
      const double scale = std::min(static_cast<double>(Width()) / w, static_cast<double>(Height()) / h);
      w = static_cast<int32_t>(w * scale);
      h = static_cast<int32_t>(h * scale);
    } else {
      w = Width();
      h = Height();
    }
  }
  // For a centred picture larger than the control this is negative, so both sides are cut equally:
  // 200 in a width of 100 starts at -50.
  const int32_t x = FCenter ? (Width() - w) / 2 : 0;
  const int32_t y = FCenter ? (Height() - h) / 2 : 0;
  canvas.StretchDraw(Bounds(x, y, w, h), *g);
}

// Changes this button alone; releasing the others of a group is done in Click.
void TSpeedButton::SetDown(bool on) {
  FDown = on;
  Invalidate();
}

// In a group the clicked button goes down and the siblings with the same group number go up, all
// before the handler runs. A second click leaves the button down. Group 0 means no group, and the
// click does not touch FDown.
void TSpeedButton::Click() {
  if (FGroupIndex != 0) {
    SetDown(true);
    if (Parent() != nullptr) {
      for (int32_t i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (other != nullptr && other != this && other->FGroupIndex == FGroupIndex) other->SetDown(false);
      }
    }
  }
  TGraphicControl::Click();
}

void TSpeedButton::Paint(TCanvas& canvas) {
  if (FFlat) {
    canvas.Brush.Color = FDown ? clBtnShadow : Color();
    // A flat button that is up paints no face, so the background shows.
    if (FDown) canvas.FillRect(Rect(0, 0, Width(), Height()));
  } else {
    // A button face: the style's raised panel, sunken while down.
    canvas.Paint([&](QPainter& p) {
      // There is no QPushButton behind this control, so the rectangle, colours and state that the
      // style reads are filled in by hand.
      QStyleOptionButton option;
      option.rect = QRect(0, 0, Width(), Height());
      option.palette = QApplication::palette();
      option.palette.setColor(QPalette::Button, ToQColor(Color()));
      option.state = (Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                     (FDown ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised);
      QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p);
    });
  }
  if (!FGlyph.Empty()) canvas.Draw((Width() - FGlyph.Width()) / 2, (Height() - FGlyph.Height()) / 2, FGlyph);
  if (!Caption().empty()) {
    // With a clear brush the face and the glyph stay visible behind the letters.
    canvas.Brush.Style = bsClear;
    const std::u16string text = StripAccelChars(Caption());
    canvas.TextOut((Width() - canvas.TextWidth(text)) / 2, (Height() - canvas.TextHeight(text)) / 2, text);
  }
}

// --- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 75, 25);
}

QWidget* TButton::MakeWidget(QWidget* parent) {
  auto* b = new QPushButton(parent);
  // Auto-default would let Qt turn a focused button in a dialog into the default one; here
  // FDefault alone decides.
  b->setAutoDefault(false);
  b->setDefault(FDefault);
  QObject::connect(b, &QPushButton::clicked, Slots(), [this] { Click(); });
  return b;
}

void TButton::SetDefault(bool on) {
  FDefault = on;
  if (FWidget != nullptr) static_cast<QPushButton*>(FWidget)->setDefault(on);
}

void TButton::CaptionChanged() {
  static_cast<QPushButton*>(FWidget)->setText(MnemonicText(Caption(), true));
  // Has to follow setText, which sets the shortcut anew.
  static_cast<QPushButton*>(FWidget)->setShortcut(QKeySequence());  // as above
}

// A button whose result is mrNone, or which stands on no form, only runs the click and leaves the
// form's result alone.
void TButton::Click() {
  // The form takes the result first, so that OnClick can take it back
  // (a check that fails keeps the dialog open).
  if (TForm* form = ParentForm(); form != nullptr && FModalResult != mrNone) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

// --- Page controls

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // A sheet starts hidden; the page control shows it once it becomes the active one.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // The page control lists its sheets by plain pointer, so a dying sheet takes itself off. If the
  // page control went first, it has cleared this link.
  if (LPageControl != nullptr) LPageControl->RemovePage(this);
}

QWidget* TTabSheet::MakeWidget(QWidget* parent) {
  return new QWidget(parent);
}

// The caption is shown in the tab row, not on the sheet, so the row is rebuilt.
void TTabSheet::CaptionChanged() {
  if (LPageControl != nullptr) LPageControl->TabsChanged();
}

// Moves the sheet between page controls: it leaves the old one, gets its new parent and then joins
// the new one. A null parent, or one that is not a page control, just makes it leave. Setting the
// same page control again does not add it twice.
void TTabSheet::SetParent(TWinControl* parent) {
  auto* pc = dynamic_cast<TPageControl*>(parent);
  if (LPageControl != nullptr && LPageControl != pc) LPageControl->RemovePage(this);
  TWinControl::SetParent(parent);
  if (pc != nullptr && LPageControl != pc) {
    // Set before InsertPage, because SetActivePage refuses a sheet that is not yet linked to the
    // control.
    LPageControl = pc;
    pc->InsertPage(this);
  }
  LPageControl = pc;
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  SetParent(pageControl);
}

// The position among all sheets, counting those whose tab is hidden, so it can differ from the
// position in the tab row. It is -1 without a page control.
int32_t TTabSheet::PageIndex() const {
  if (LPageControl == nullptr) return -1;
  const auto& pages = LPageControl->FPages;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int32_t>(it - pages.begin());
}

void TTabSheet::SetTabVisible(bool on) {
  FTabVisible = on;
  if (LPageControl != nullptr) LPageControl->TabsChanged();
}

namespace {

// The tab row over the sheets; the sheets are the control's children.
class PageWidget final : public QWidget {
 public:
  PageWidget(QWidget* parent) : QWidget(parent), FTabs(new QTabBar(this)) {
    FTabs->setDrawBase(true);
    FTabs->setExpanding(false);
  }
  QTabBar* Tabs() const { return FTabs; }

 protected:
  void resizeEvent(QResizeEvent*) override { FTabs->setGeometry(0, 0, width(), TPageControl::kTabHeight); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // An outline drawn by drawRect reaches one pixel beyond the size given. Starting at the last
    // row of the tabs, it ends exactly on the widget's last row and column: for a width of 289 the
    // right line is at 288.
    p.drawRect(QRect(0, TPageControl::kTabHeight - 1, width() - 1, height() - TPageControl::kTabHeight));
  }

 private:
  QTabBar* FTabs;  // owned by the widget
};

}  // namespace

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
  // Sheets may be destroyed after the page control; without this their destructor would call
  // RemovePage on an object that is gone.
  for (TTabSheet* page : FPages) page->LPageControl = nullptr;
}

// The area that the active sheet fills, below the tabs and inside the frame. At 289 by 193 the
// right edge is 285 and the bottom 189; in a tiny control both stop at the left and top edges.
TRect TPageControl::ClientRect() const {
  return Rect(4, kTabHeight + 2, std::max(Width() - 4, 4), std::max(Height() - 4, kTabHeight + 2));
}

QWidget* TPageControl::MakeWidget(QWidget* parent) {
  auto* w = new PageWidget(parent);
  QObject::connect(w->Tabs(), &QTabBar::tabBarClicked, Slots(), [this](int tab) {
    // Tabs of hidden sheets are not in the row.
    int shown = -1;
    // Turns a position in the tab row into a page index by counting visible tabs. With the second
    // of three sheets hidden, tab 1 is page 2. A click beside the tabs gives -1 and matches
    // nothing, as the count has reached 0 by the first comparison.
    for (int32_t i = 0; i < PageCount(); ++i) {
      if (FPages[static_cast<size_t>(i)]->TabVisible() && ++shown == tab) {
        SelectPage(i);
        break;
      }
    }
    TabsChanged();
  });
  return w;
}

void TPageControl::ApplyToWidget() {
  TWinControl::ApplyToWidget();
  TabsChanged();
}

// Adds the sheet at the end. The first one becomes active at once; later ones stay hidden until
// chosen. No event runs.
void TPageControl::InsertPage(TTabSheet* page) {
  FPages.push_back(page);
  page->SetAlign(alClient);
  if (FActive == nullptr) {
    SetActivePage(page);
  } else {
    page->SetVisible(false);
  }
  TabsChanged();
}

// Also called from the sheet's destructor. If the active sheet leaves, the first remaining one
// takes its place, without OnChanging or OnChange.
void TPageControl::RemovePage(TTabSheet* page) {
  std::erase(FPages, page);
  if (FActive == page) {
    // Cleared before the next sheet is chosen, so that SetActivePage does not try to hide the one
    // that is leaving.
    FActive = nullptr;
    if (!FPages.empty()) SetActivePage(FPages.front());
  }
  TabsChanged();
}

// Rebuilds the whole tab row from the sheets, so any change of caption, visibility, order or
// active sheet can simply call it. Before the widget exists there is nothing to do; ApplyToWidget
// calls it again then.
void TPageControl::TabsChanged() {
  if (FWidget == nullptr) return;
  QTabBar* tabs = static_cast<PageWidget*>(FWidget)->Tabs();
  // Removing and adding tabs moves Qt's current tab several times; those signals are held back.
  const QSignalBlocker block(tabs);
  while (tabs->count() > 0) tabs->removeTab(0);
  int current = -1;
  for (TTabSheet* page : FPages) {
    if (!page->TabVisible()) continue;
    const int at = tabs->addTab(MnemonicText(page->Caption(), true));
    // A position in the row, not a page index. It stays -1 if the active sheet's tab is hidden,
    // and then no tab is marked.
    if (page == FActive) current = at;
  }
  tabs->setCurrentIndex(current);
}

// The program's way to switch sheets, without events. A sheet of another page control is refused;
// nullptr is allowed and leaves no sheet shown.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page != nullptr && page->LPageControl != this) return;
  if (page == FActive) return;
  if (FActive != nullptr) FActive->SetVisible(false);
  FActive = page;
  if (FActive != nullptr) {
    FActive->SetVisible(true);
    FActive->BringToFront();
  }
  TabsChanged();
}

int32_t TPageControl::ActivePageIndex() const {
  return FActive != nullptr ? FActive->PageIndex() : -1;
}

// An index out of range leaves no sheet active.
void TPageControl::SetActivePageIndex(int32_t index) {
  SetActivePage(index >= 0 && index < PageCount() ? FPages[static_cast<size_t>(index)] : nullptr);
}

// The switch with events, used for clicks on the tabs. OnChanging can refuse by clearing allow, in
// which case the active sheet stays and OnChange does not run. True means that the switch was
// made; the sheet already active gives false.
bool TPageControl::SelectPage(int32_t index) {
  if (index == ActivePageIndex() || index < 0 || index >= PageCount()) return false;
  bool allow = true;
  if (OnChanging) Guarded([&] { OnChanging(this, allow); });
  if (!allow) return false;
  SetActivePageIndex(index);
  if (OnChange) Guarded([&] { OnChange(this); });
  return true;
}

// --- TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  Restart();
}

TTimer::~TTimer() {
  // The running timer's callback holds a pointer to this object, so it must not outlast it.
  if (FId != 0) TimerService().Stop(FId);
}

// Brings the running timer in line with FEnabled and FInterval: the old one is stopped and a new
// one is started if both allow it. An FId of 0 means that none is running, and an interval of 0
// keeps the timer off.
void TTimer::Restart() {
  AssertMainThread();
  if (FId != 0) TimerService().Stop(FId);
  FId = 0;
  if (!FEnabled || FInterval == 0) return;
  FId = TimerService().Start(FInterval, [this] {
    // OnTimer is looked up at each tick, so a handler can be attached or replaced while the timer
    // runs.
    if (OnTimer) Guarded([&] { OnTimer(this); });
  });
}

void TTimer::SetInterval(uint32_t ms) {
  // An equal interval returns early, so it does not start the running wait over.
  if (ms == FInterval) return;
  FInterval = ms;
  Restart();
}

void TTimer::SetEnabled(bool on) {
  if (on == FEnabled) return;
  FEnabled = on;
  Restart();
}

// --- Property records
namespace {

void SetLines(TStrings& lines, const std::vector<std::u16string>& given) {
  // The given lines replace the old ones. The callers skip an empty list, so a record without
  // lines leaves the present ones.
  lines.Clear();
  for (const std::u16string& line : given) lines.Add(line);
}

}  // namespace

// As in the other Apply methods, a field that is not set in the record leaves the property as it
// is.
void TLabel::Apply(const TLabelProps& p) {
  ApplyPlacement(*this, p);
  if (p.AutoSize) SetAutoSize(*p.AutoSize);
  if (p.WordWrap) SetWordWrap(*p.WordWrap);
  if (p.Transparent) SetTransparent(*p.Transparent);
  if (p.ShowAccelChar) SetShowAccelChar(*p.ShowAccelChar);
  if (p.Alignment) SetAlignment(*p.Alignment);
  ApplyControlProps(*this, p);
}

void TPanel::Apply(const TPanelProps& p) {
  ApplyPlacement(*this, p);
  if (p.BevelOuter) SetBevelOuter(*p.BevelOuter);
  if (p.BorderWidth) SetBorderWidth(*p.BorderWidth);
  if (p.ParentBackground) SetParentBackground(*p.ParentBackground);
  if (p.Alignment) SetAlignment(*p.Alignment);
  ApplyControlProps(*this, p);
}

void TEdit::Apply(const TEditProps& p) {
  ApplyPlacement(*this, p);
  if (p.MaxLength) SetMaxLength(*p.MaxLength);
  if (p.PasswordChar) SetPasswordChar(*p.PasswordChar);
  if (p.TextHint) SetTextHint(*p.TextHint);
  if (p.ReadOnly) SetReadOnly(*p.ReadOnly);
  if (p.Text) SetText(*p.Text);
  ApplyControlProps(*this, p);
  // Attached after the text, so that filling a new edit does not run the record's handler.
  SetHandler(OnChange, p.OnChange);
}

void TComboBox::Apply(const TComboBoxProps& p) {
  ApplyPlacement(*this, p);
  // The style comes before the text, because SetText treats an unknown text differently in each
  // style.
  if (p.Style) SetStyle(*p.Style);
  if (p.Sorted) SetSorted(*p.Sorted);
  if (p.DropDownCount) SetDropDownCount(*p.DropDownCount);
  if (p.MaxLength) SetMaxLength(*p.MaxLength);
  if (p.RightAlignedList) SetRightAlignedList(*p.RightAlignedList);
  if (!p.Items.empty()) SetLines(FItems, p.Items);
  // The items must be in first, or the index would be out of range and become -1. A given Text is
  // applied after the index and so has the last word.
  if (p.ItemIndex) SetItemIndex(*p.ItemIndex);
  if (p.Text) SetText(*p.Text);
  ApplyControlProps(*this, p);
  SetHandler(OnChange, p.OnChange);
  SetHandler(OnSelect, p.OnSelect);
}

void TListBox::Apply(const TListBoxProps& p) {
  ApplyPlacement(*this, p);
  if (p.Sorted) SetSorted(*p.Sorted);
  if (!p.Items.empty()) SetLines(FItems, p.Items);
  // Follows the items, since an index is checked against the list as it stands.
  if (p.ItemIndex) SetItemIndex(*p.ItemIndex);
  ApplyControlProps(*this, p);
}

void TButtonControl::Apply(const TButtonControlProps& p) {
  ApplyPlacement(*this, p);
  if (p.Checked) SetChecked(*p.Checked);  // before OnClick is set: no click
  ApplyControlProps(*this, p);
}

void TMemo::Apply(const TMemoProps& p) {
  ApplyPlacement(*this, p);
  if (p.ReadOnly) SetReadOnly(*p.ReadOnly);
  if (p.WordWrap) SetWordWrap(*p.WordWrap);
  if (p.ScrollBars) SetScrollBars(*p.ScrollBars);
  if (!p.Lines.empty()) SetLines(FLines, p.Lines);
  ApplyControlProps(*this, p);
  // Attached last, as filling the lines above already counts as a change.
  SetHandler(OnChange, p.OnChange);
}

void TProgressBar::Apply(const TProgressBarProps& p) {
  ApplyPlacement(*this, p);
  if (p.Min) SetMin(*p.Min);
  if (p.Max) SetMax(*p.Max);
  // Comes after both bounds; set earlier, it would be clamped to the old range.
  if (p.Position) SetPosition(*p.Position);
  ApplyControlProps(*this, p);
}

void TShape::Apply(const TShapeProps& p) {
  ApplyPlacement(*this, p);
  if (p.Shape) SetShape(*p.Shape);
  if (p.BrushColor) FBrush.Color = *p.BrushColor;
  if (p.BrushStyle) FBrush.Style = *p.BrushStyle;
  if (p.PenColor) FPen.Color = *p.PenColor;
  if (p.PenWidth) FPen.Width = *p.PenWidth;
  if (p.PenStyle) FPen.Style = *p.PenStyle;
  ApplyControlProps(*this, p);
}

void TImage::Apply(const TImageProps& p) {
  ApplyPlacement(*this, p);
  if (p.Stretch) SetStretch(*p.Stretch);
  if (p.Proportional) SetProportional(*p.Proportional);
  if (p.Center) SetCenter(*p.Center);
  if (p.Transparent) SetTransparent(*p.Transparent);
  ApplyControlProps(*this, p);
}

void TButton::Apply(const TButtonProps& p) {
  ApplyPlacement(*this, p);
  if (p.ModalResult) SetModalResult(*p.ModalResult);
  if (p.Default) SetDefault(*p.Default);
  if (p.Cancel) SetCancel(*p.Cancel);
  ApplyControlProps(*this, p);
}

void TSpeedButton::Apply(const TSpeedButtonProps& p) {
  ApplyPlacement(*this, p);
  if (p.Flat) SetFlat(*p.Flat);
  if (p.Down) SetDown(*p.Down);
  if (p.GroupIndex) SetGroupIndex(*p.GroupIndex);
  ApplyControlProps(*this, p);
}

void TTabSheet::Apply(const TTabSheetProps& p) {
  ApplyPlacement(*this, p);
  if (p.TabVisible) SetTabVisible(*p.TabVisible);
  ApplyControlProps(*this, p);
}

void TPageControl::Apply(const TPageControlProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
  // The placement and common properties are in place before either handler can run.
  SetHandler(OnChanging, p.OnChanging);
  SetHandler(OnChange, p.OnChange);
}

void TTimer::Apply(const TTimerProps& p) {
  // The interval goes first, so that a stopped timer switched on by the record starts once, with
  // the new interval.
  if (p.Interval) SetInterval(*p.Interval);
  if (p.Enabled) SetEnabled(*p.Enabled);
  if (p.Tag) SetTag(*p.Tag);
  SetHandler(OnTimer, p.OnTimer);
}

}  // namespace platform::vcl
