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

std::u16string StripAccelChars(std::u16string_view caption) {
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != u'&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == u'&') {
      out += u'&';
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
  auto* l = static_cast<QLabel*>(widget_);
  l->setWordWrap(wordWrap_);
  l->setAlignment((alignment_ == taCenter         ? Qt::AlignHCenter
                   : alignment_ == taRightJustify ? Qt::AlignRight
                                                  : Qt::AlignLeft) |
                  Qt::AlignTop);
  l->setContentsMargins(0, 0, 0, 0);
  l->setIndent(0);
  l->setMargin(0);
  if (transparent_) {
    l->setAutoFillBackground(false);
  } else {
    SetBackground(l, Color());
  }
  TControl::ApplyToWidget();
}

void TLabel::CaptionChanged() {
  if (widget_ != nullptr) {
    static_cast<QLabel*>(widget_)->setText(
        ToQString(showAccelChar_ ? StripAccelChars(Caption()) : std::u16string(Caption())));
  }
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!autoSize_ || wordWrap_ || QCoreApplication::instance() == nullptr) return;
  const QFontMetrics m(ToQFont(Font()));
  const std::u16string shown = showAccelChar_ ? StripAccelChars(Caption()) : Caption();
  const int w = m.horizontalAdvance(ToQString(shown));
  SetBounds(Left(), Top(), w, m.height());
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustSize();
}
void TLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  if (widget_ != nullptr) ApplyToWidget();
}
void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  if (widget_ != nullptr) ApplyToWidget();
}
void TLabel::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  CaptionChanged();
  AdjustSize();
}
void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  if (widget_ != nullptr) ApplyToWidget();
}

// --- TPanel

class PanelWidget final : public QWidget {
 public:
  PanelWidget(TPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    if (!panel_.parentBackground_) p.fillRect(r, ToQColor(panel_.Color()));
    if (panel_.bevelOuter_ != bvNone) {
      const QColor light = palette().color(QPalette::Light);
      const QColor dark = palette().color(QPalette::Dark);
      const bool raised = panel_.bevelOuter_ == bvRaised;
      p.fillRect(QRect(0, 0, r.width(), 1), raised ? light : dark);
      p.fillRect(QRect(0, 0, 1, r.height()), raised ? light : dark);
      p.fillRect(QRect(0, r.height() - 1, r.width(), 1), raised ? dark : light);
      p.fillRect(QRect(r.width() - 1, 0, 1, r.height()), raised ? dark : light);
    }
    if (!panel_.Caption().empty()) {
      p.setPen(ToQColor(panel_.Font().Color()));
      p.setFont(font());
      p.drawText(r, Qt::AlignCenter, ToQString(StripAccelChars(panel_.Caption())));
    }
  }

 private:
  TPanel& panel_;
};

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 41);
}

QWidget* TPanel::MakeWidget(QWidget* parent) {
  return new PanelWidget(*this, parent);
}

void TPanel::ApplyToWidget() {
  TWinControl::ApplyToWidget();
  widget_->update();
}

void TPanel::CaptionChanged() {
  widget_->update();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  Invalidate();
}

void TPanel::SetBorderWidth(int32_t width) {
  borderWidth_ = std::max(width, 0);
  AlignControls();
}

TRect TPanel::ClientRect() const {
  const int32_t b = std::min({borderWidth_, Width() / 2, Height() / 2});
  return Rect(b, b, Width() - b, Height() - b);
}

void TPanel::SetParentBackground(bool on) {
  parentBackground_ = on;
  Invalidate();
}

// --- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
}

QWidget* TEdit::MakeWidget(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  QObject::connect(e, &QLineEdit::textChanged, Slots(), [this](const QString& t) { TextEdited(FromQString(t)); });
  return e;
}

// MaxLength limits typing only: a longer text the program sets stays whole
// (the user may shorten it, not lengthen it), so no stored value is cut.
int TEdit::WidgetLimit() const {
  const int limit = maxLength_ > 0 ? maxLength_ : 32767;
  return std::max(limit, static_cast<int>(text_.size()));
}

void TEdit::ApplyToWidget() {
  auto* e = static_cast<QLineEdit*>(widget_);
  pushing_ = true;
  e->setMaxLength(WidgetLimit());
  e->setEchoMode(passwordChar_ != 0 ? QLineEdit::Password : QLineEdit::Normal);
  e->setPlaceholderText(ToQString(textHint_));
  e->setReadOnly(readOnly_);
  e->setText(ToQString(text_));
  e->setFrame(true);
  // The field's colour, as the rich edit's (a red field marks a wrong entry).
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  pushing_ = false;
  TWinControl::ApplyToWidget();
}

std::u16string TEdit::Text() const {
  return text_;
}

void TEdit::SetText(const std::u16string& text) {
  if (text == text_) return;
  text_ = text;
  if (widget_ != nullptr) {
    pushing_ = true;
    auto* e = static_cast<QLineEdit*>(widget_);
    e->setMaxLength(WidgetLimit());
    e->setText(ToQString(text_));
    pushing_ = false;
  }
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TEdit::TextEdited(std::u16string text) {
  if (pushing_ || text == text_) return;
  text_ = std::move(text);
  static_cast<QLineEdit*>(widget_)->setMaxLength(WidgetLimit());  // never below the text: nothing is cut
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TEdit::SetMaxLength(int32_t n) {
  maxLength_ = std::max(n, 0);
  if (widget_ != nullptr) static_cast<QLineEdit*>(widget_)->setMaxLength(WidgetLimit());
}

void TEdit::SetPasswordChar(char16_t c) {
  passwordChar_ = c;
  if (widget_ != nullptr) {
    static_cast<QLineEdit*>(widget_)->setEchoMode(c != 0 ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void TEdit::SetTextHint(std::u16string hint) {
  textHint_ = std::move(hint);
  if (widget_ != nullptr) static_cast<QLineEdit*>(widget_)->setPlaceholderText(ToQString(textHint_));
}

void TEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (widget_ != nullptr) static_cast<QLineEdit*>(widget_)->setReadOnly(on);
}

void TEdit::SelectAll() {
  if (widget_ != nullptr) static_cast<QLineEdit*>(widget_)->selectAll();
}

// --- TComboBox

class ComboWidget final : public QComboBox {
 public:
  ComboWidget(TComboBox& combo, QWidget* parent) : QComboBox(parent), combo_(combo) {}

 protected:
  void showPopup() override {
    QComboBox::showPopup();
    if (!combo_.rightList_) return;
    // The list opens under the box with its right edge on the box's.
    if (QWidget* popup = view()->window(); popup != nullptr && popup != window()) {
      const QPoint rightBottom = mapToGlobal(QPoint(width(), height()));
      popup->move(rightBottom.x() - popup->width(), popup->y());
    }
  }

 private:
  TComboBox& combo_;
};

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  items_.OnChange = [this](TObject*) { ItemsChanged(); };
}

QWidget* TComboBox::MakeWidget(QWidget* parent) {
  auto* c = new ComboWidget(*this, parent);
  // Qt emits activated for the user's picks only (mouse, keys, wheel).
  QObject::connect(c, &QComboBox::activated, Slots(), [this](int index) { Picked(index); });
  return c;
}

void TComboBox::ApplyToWidget() {
  auto* c = static_cast<QComboBox*>(widget_);
  pushing_ = true;
  c->setEditable(style_ == csDropDown);
  ConnectEditor();
  c->setMaxVisibleItems(std::max(dropDownCount_, 1));
  c->clear();
  for (const std::u16string& line : items_.Lines()) c->addItem(ToQString(line));
  c->setCurrentIndex(itemIndex_);
  ApplyLimit();
  if (style_ == csDropDown) c->setEditText(ToQString(text_));
  pushing_ = false;
  TWinControl::ApplyToWidget();
}

void TComboBox::ConnectEditor() {
  // The editable style's line edit is made anew by each change of style;
  // textEdited is its typing alone (a pick sets the text without it).
  QLineEdit* e = static_cast<QComboBox*>(widget_)->lineEdit();
  static constexpr const char* kConnected = "dovraConnected";
  if (e == nullptr || e->property(kConnected).toBool()) return;
  e->setProperty(kConnected, true);
  QObject::connect(e, &QLineEdit::textEdited, Slots(), [this](const QString& t) { Edited(FromQString(t)); });
}

void TComboBox::ApplyLimit() {
  if (widget_ == nullptr) return;
  if (QLineEdit* e = static_cast<QComboBox*>(widget_)->lineEdit()) {
    const int limit = maxLength_ > 0 ? maxLength_ : 32767;
    e->setMaxLength(std::max(limit, static_cast<int>(text_.size())));
  }
}

void TComboBox::SetMaxLength(int32_t n) {
  maxLength_ = std::max(n, 0);
  ApplyLimit();
}

void TComboBox::ItemsChanged() {
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  if (widget_ != nullptr) ApplyToWidget();
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  if (widget_ != nullptr) ApplyToWidget();
}

void TComboBox::SetDropDownCount(int32_t n) {
  dropDownCount_ = n;
  if (widget_ != nullptr) static_cast<QComboBox*>(widget_)->setMaxVisibleItems(std::max(n, 1));
}

void TComboBox::SetItemIndex(int32_t index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  // No item selected clears the edit part too, in either style.
  text_ = index >= 0 ? items_.Get(index) : std::u16string();
  if (widget_ != nullptr) {
    pushing_ = true;
    auto* c = static_cast<QComboBox*>(widget_);
    c->setCurrentIndex(index);
    ApplyLimit();
    if (style_ == csDropDown) c->setEditText(ToQString(text_));
    pushing_ = false;
  }
}

std::u16string TComboBox::Text() const {
  return text_;
}

void TComboBox::SetText(const std::u16string& text) {
  const int32_t at = items_.IndexOf(text);
  if (style_ == csDropDownList) {
    SetItemIndex(at);
    return;
  }
  text_ = text;
  itemIndex_ = at;
  if (widget_ != nullptr) {
    pushing_ = true;
    ApplyLimit();
    static_cast<QComboBox*>(widget_)->setEditText(ToQString(text_));
    pushing_ = false;
  }
}

void TComboBox::Picked(int index) {
  if (pushing_) return;
  itemIndex_ = index;
  text_ = index >= 0 && index < items_.Count() ? items_.Get(index) : std::u16string();
  ApplyLimit();
  // A pick from the list is the box's click (the address box navigates).
  Click();
  if (OnSelect) Guarded([&] { OnSelect(this); });
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TComboBox::Edited(std::u16string text) {
  if (pushing_ || text == text_) return;
  text_ = std::move(text);
  ApplyLimit();  // never below the text: nothing is cut
  itemIndex_ = items_.IndexOf(text_);
  if (OnChange) Guarded([&] { OnChange(this); });
}

// --- TListBox

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  items_.OnChange = [this](TObject*) { ItemsChanged(); };
}

QWidget* TListBox::MakeWidget(QWidget* parent) {
  auto* l = new QListWidget(parent);
  QObject::connect(l, &QListWidget::currentRowChanged, Slots(), [this, l](int row) {
    if (pushing_ || row == itemIndex_) return;
    if (!FromUser(l)) {
      // Focus makes Qt move to the first row; the model keeps its own.
      pushing_ = true;
      l->setCurrentRow(itemIndex_);
      pushing_ = false;
      return;
    }
    itemIndex_ = row;
    Click();
  });
  return l;
}

void TListBox::ApplyToWidget() {
  auto* l = static_cast<QListWidget*>(widget_);
  pushing_ = true;
  l->clear();
  for (const std::u16string& line : items_.Lines()) l->addItem(ToQString(line));
  l->setCurrentRow(itemIndex_);
  pushing_ = false;
  TWinControl::ApplyToWidget();
}

void TListBox::ItemsChanged() {
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  if (widget_ != nullptr) ApplyToWidget();
}

void TListBox::SetItemIndex(int32_t index) {
  itemIndex_ = index < -1 || index >= items_.Count() ? -1 : index;
  if (widget_ != nullptr) {
    pushing_ = true;
    static_cast<QListWidget*>(widget_)->setCurrentRow(itemIndex_);
    pushing_ = false;
  }
}

// --- Check boxes and radio buttons

void TButtonControl::ApplyToWidget() {
  auto* b = static_cast<QAbstractButton*>(widget_);
  pushing_ = true;
  b->setChecked(checked_);
  pushing_ = false;
  TWinControl::ApplyToWidget();
}

void TButtonControl::CaptionChanged() {
  static_cast<QAbstractButton*>(widget_)->setText(MnemonicText(Caption(), true));
  // The form's key handling clicks on the marked letter; Qt's own mnemonic
  // (a delayed animated click) is taken off.
  static_cast<QAbstractButton*>(widget_)->setShortcut(QKeySequence());
}

void TButtonControl::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  if (widget_ != nullptr) {
    pushing_ = true;
    static_cast<QAbstractButton*>(widget_)->setChecked(on);
    pushing_ = false;
  }
  CheckedChanged();
  // Setting the state runs OnClick, as a click does (a radio button's only
  // when it becomes checked).
  if (on || ClicksWhenUnchecked()) Click();
}

void TButtonControl::Toggled(bool on) {
  if (pushing_ || on == checked_) return;
  checked_ = on;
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
    } else if (!pushing_ && checked_) {
      // A click on the checked button leaves it checked.
      pushing_ = true;
      b->setChecked(true);
      pushing_ = false;
    }
  });
  return b;
}

void TRadioButton::CheckedChanged() {
  if (!checked_ || Parent() == nullptr) return;
  for (int32_t i = 0; i < Parent()->ControlCount(); ++i) {
    if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); other != nullptr && other != this) {
      other->checked_ = false;
      if (other->widget_ != nullptr) {
        other->pushing_ = true;
        static_cast<QAbstractButton*>(other->widget_)->setChecked(false);
        other->pushing_ = false;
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

TRect TGroupBox::ClientRect() const {
  // Below the caption line, inside the frame.
  return Rect(2, 15, std::max(Width() - 2, 2), std::max(Height() - 2, 15));
}

void TGroupBox::CaptionChanged() {
  static_cast<QGroupBox*>(widget_)->setTitle(MnemonicText(Caption(), true));
}

// --- TMemo

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  lines_.OnChange = [this](TObject*) { LinesChanged(); };
}

QWidget* TMemo::MakeWidget(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  QObject::connect(e, &QPlainTextEdit::textChanged, Slots(), [this, e] {
    if (pushing_) return;
    pushing_ = true;
    lines_.SetText(FromQString(e->toPlainText()));
    pushing_ = false;
    if (OnChange) Guarded([&] { OnChange(this); });
  });
  return e;
}

void TMemo::ApplyToWidget() {
  auto* e = static_cast<QPlainTextEdit*>(widget_);
  pushing_ = true;
  e->setReadOnly(readOnly_);
  e->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const bool vertical = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  const bool horizontal = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
  e->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  e->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  std::u16string text = lines_.Text();
  if (text.size() >= 2) text.resize(text.size() - 2);  // no empty line after the last
  e->setPlainText(ToQString(text));
  // The memo's colour, as an edit's (a dark memo with white text).
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  pushing_ = false;
  TWinControl::ApplyToWidget();
}

void TMemo::LinesChanged() {
  if (pushing_) return;
  if (widget_ != nullptr) ApplyToWidget();
  if (OnChange) Guarded([&] { OnChange(this); });
}

void TMemo::SetReadOnly(bool on) {
  readOnly_ = on;
  if (widget_ != nullptr) static_cast<QPlainTextEdit*>(widget_)->setReadOnly(on);
}

void TMemo::SetWordWrap(bool on) {
  wordWrap_ = on;
  if (widget_ != nullptr) ApplyToWidget();
}

void TMemo::SetScrollBars(TScrollStyle bars) {
  scrollBars_ = bars;
  if (widget_ != nullptr) ApplyToWidget();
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
  auto* b = static_cast<QProgressBar*>(widget_);
  b->setRange(min_, max_);
  b->setValue(position_);
  TWinControl::ApplyToWidget();
}

void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  SetPosition(position_);
  if (widget_ != nullptr) ApplyToWidget();
}

void TProgressBar::SetMax(int32_t v) {
  max_ = v;
  SetPosition(position_);
  if (widget_ != nullptr) ApplyToWidget();
}

void TProgressBar::SetPosition(int32_t v) {
  position_ = std::clamp(v, min_, std::max(min_, max_));
  if (widget_ != nullptr) static_cast<QProgressBar*>(widget_)->setValue(position_);
}

// --- Graphic controls

namespace {

class CanvasWidget final : public QWidget {
 public:
  CanvasWidget(TGraphicControl& control, QWidget* parent) : QWidget(parent), control_(control) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    TCanvas canvas;
    canvas.Font.Assign(control_.Font());
    canvas.SetPainter(&p);
    Guarded([&] { control_.Paint(canvas); });
  }

 private:
  TGraphicControl& control_;
};

}  // namespace

QWidget* TGraphicControl::MakeWidget(QWidget* parent) {
  return new CanvasWidget(*this, parent);
}

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  Invalidate();
}

void TShape::Paint(TCanvas& canvas) {
  canvas.Brush = brush_;
  canvas.Pen = pen_;
  int32_t w = Width();
  int32_t h = Height();
  if (shape_ == stSquare || shape_ == stCircle || shape_ == stRoundSquare) w = h = std::min(w, h);
  const TRect r = Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
  if (shape_ == stEllipse || shape_ == stCircle) {
    canvas.Ellipse(r);
  } else {
    canvas.Rectangle(r);
  }
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  picture_.OnChange = [this] { Invalidate(); };
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  Invalidate();
}
void TImage::SetProportional(bool on) {
  proportional_ = on;
  Invalidate();
}
void TImage::SetCenter(bool on) {
  center_ = on;
  Invalidate();
}

void TImage::Paint(TCanvas& canvas) {
  const TGraphic* g = picture_.Graphic();
  if (g == nullptr || g->Empty()) return;
  int32_t w = g->Width();
  int32_t h = g->Height();
  if (stretch_ || (proportional_ && (w > Width() || h > Height()))) {
    if (proportional_ && w > 0 && h > 0) {
      const double scale = std::min(static_cast<double>(Width()) / w, static_cast<double>(Height()) / h);
      w = static_cast<int32_t>(w * scale);
      h = static_cast<int32_t>(h * scale);
    } else {
      w = Width();
      h = Height();
    }
  }
  const int32_t x = center_ ? (Width() - w) / 2 : 0;
  const int32_t y = center_ ? (Height() - h) / 2 : 0;
  canvas.StretchDraw(Bounds(x, y, w, h), *g);
}

void TSpeedButton::SetDown(bool on) {
  down_ = on;
  Invalidate();
}

void TSpeedButton::Click() {
  if (groupIndex_ != 0) {
    SetDown(true);
    if (Parent() != nullptr) {
      for (int32_t i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (other != nullptr && other != this && other->groupIndex_ == groupIndex_) other->SetDown(false);
      }
    }
  }
  TGraphicControl::Click();
}

void TSpeedButton::Paint(TCanvas& canvas) {
  if (flat_) {
    canvas.Brush.Color = down_ ? clBtnShadow : Color();
    if (down_) canvas.FillRect(Rect(0, 0, Width(), Height()));
  } else {
    // A button face: the style's raised panel, sunken while down.
    canvas.Paint([&](QPainter& p) {
      QStyleOptionButton option;
      option.rect = QRect(0, 0, Width(), Height());
      option.palette = QApplication::palette();
      option.palette.setColor(QPalette::Button, ToQColor(Color()));
      option.state = (Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                     (down_ ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised);
      QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p);
    });
  }
  if (!glyph_.Empty()) canvas.Draw((Width() - glyph_.Width()) / 2, (Height() - glyph_.Height()) / 2, glyph_);
  if (!Caption().empty()) {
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
  b->setAutoDefault(false);
  b->setDefault(default_);
  QObject::connect(b, &QPushButton::clicked, Slots(), [this] { Click(); });
  return b;
}

void TButton::SetDefault(bool on) {
  default_ = on;
  if (widget_ != nullptr) static_cast<QPushButton*>(widget_)->setDefault(on);
}

void TButton::CaptionChanged() {
  static_cast<QPushButton*>(widget_)->setText(MnemonicText(Caption(), true));
  static_cast<QPushButton*>(widget_)->setShortcut(QKeySequence());  // as above
}

void TButton::Click() {
  // The form takes the result first, so that OnClick can take it back
  // (a check that fails keeps the dialog open).
  if (TForm* form = ParentForm(); form != nullptr && modalResult_ != mrNone) form->SetModalResult(modalResult_);
  TWinControl::Click();
}

// --- Page controls

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  if (pageControl_ != nullptr) pageControl_->RemovePage(this);
}

QWidget* TTabSheet::MakeWidget(QWidget* parent) {
  return new QWidget(parent);
}

void TTabSheet::CaptionChanged() {
  if (pageControl_ != nullptr) pageControl_->TabsChanged();
}

void TTabSheet::SetParent(TWinControl* parent) {
  auto* pc = dynamic_cast<TPageControl*>(parent);
  if (pageControl_ != nullptr && pageControl_ != pc) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
  if (pc != nullptr && pageControl_ != pc) {
    pageControl_ = pc;
    pc->InsertPage(this);
  }
  pageControl_ = pc;
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  SetParent(pageControl);
}

int32_t TTabSheet::PageIndex() const {
  if (pageControl_ == nullptr) return -1;
  const auto& pages = pageControl_->pages_;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int32_t>(it - pages.begin());
}

void TTabSheet::SetTabVisible(bool on) {
  tabVisible_ = on;
  if (pageControl_ != nullptr) pageControl_->TabsChanged();
}

namespace {

// The tab row over the sheets; the sheets are the control's children.
class PageWidget final : public QWidget {
 public:
  PageWidget(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
    tabs_->setDrawBase(true);
    tabs_->setExpanding(false);
  }
  QTabBar* Tabs() const { return tabs_; }

 protected:
  void resizeEvent(QResizeEvent*) override { tabs_->setGeometry(0, 0, width(), TPageControl::kTabHeight); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(QRect(0, TPageControl::kTabHeight - 1, width() - 1, height() - TPageControl::kTabHeight));
  }

 private:
  QTabBar* tabs_;  // owned by the widget
};

}  // namespace

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

TRect TPageControl::ClientRect() const {
  return Rect(4, kTabHeight + 2, std::max(Width() - 4, 4), std::max(Height() - 4, kTabHeight + 2));
}

QWidget* TPageControl::MakeWidget(QWidget* parent) {
  auto* w = new PageWidget(parent);
  QObject::connect(w->Tabs(), &QTabBar::tabBarClicked, Slots(), [this](int tab) {
    // Tabs of hidden sheets are not in the row.
    int shown = -1;
    for (int32_t i = 0; i < PageCount(); ++i) {
      if (pages_[static_cast<size_t>(i)]->TabVisible() && ++shown == tab) {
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

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->SetAlign(alClient);
  if (active_ == nullptr) {
    SetActivePage(page);
  } else {
    page->SetVisible(false);
  }
  TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* page) {
  std::erase(pages_, page);
  if (active_ == page) {
    active_ = nullptr;
    if (!pages_.empty()) SetActivePage(pages_.front());
  }
  TabsChanged();
}

void TPageControl::TabsChanged() {
  if (widget_ == nullptr) return;
  QTabBar* tabs = static_cast<PageWidget*>(widget_)->Tabs();
  const QSignalBlocker block(tabs);
  while (tabs->count() > 0) tabs->removeTab(0);
  int current = -1;
  for (TTabSheet* page : pages_) {
    if (!page->TabVisible()) continue;
    const int at = tabs->addTab(MnemonicText(page->Caption(), true));
    if (page == active_) current = at;
  }
  tabs->setCurrentIndex(current);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page != nullptr && page->pageControl_ != this) return;
  if (page == active_) return;
  if (active_ != nullptr) active_->SetVisible(false);
  active_ = page;
  if (active_ != nullptr) {
    active_->SetVisible(true);
    active_->BringToFront();
  }
  TabsChanged();
}

int32_t TPageControl::ActivePageIndex() const {
  return active_ != nullptr ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int32_t index) {
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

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
  if (id_ != 0) TimerService().Stop(id_);
}

void TTimer::Restart() {
  AssertMainThread();
  if (id_ != 0) TimerService().Stop(id_);
  id_ = 0;
  if (!enabled_ || interval_ == 0) return;
  id_ = TimerService().Start(interval_, [this] {
    if (OnTimer) Guarded([&] { OnTimer(this); });
  });
}

void TTimer::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Restart();
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Restart();
}

// --- Property records
namespace {

void SetLines(TStrings& lines, const std::vector<std::u16string>& given) {
  lines.Clear();
  for (const std::u16string& line : given) lines.Add(line);
}

}  // namespace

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
  SetHandler(OnChange, p.OnChange);
}

void TComboBox::Apply(const TComboBoxProps& p) {
  ApplyPlacement(*this, p);
  if (p.Style) SetStyle(*p.Style);
  if (p.Sorted) SetSorted(*p.Sorted);
  if (p.DropDownCount) SetDropDownCount(*p.DropDownCount);
  if (p.MaxLength) SetMaxLength(*p.MaxLength);
  if (p.RightAlignedList) SetRightAlignedList(*p.RightAlignedList);
  if (!p.Items.empty()) SetLines(items_, p.Items);
  if (p.ItemIndex) SetItemIndex(*p.ItemIndex);
  if (p.Text) SetText(*p.Text);
  ApplyControlProps(*this, p);
  SetHandler(OnChange, p.OnChange);
  SetHandler(OnSelect, p.OnSelect);
}

void TListBox::Apply(const TListBoxProps& p) {
  ApplyPlacement(*this, p);
  if (p.Sorted) SetSorted(*p.Sorted);
  if (!p.Items.empty()) SetLines(items_, p.Items);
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
  if (!p.Lines.empty()) SetLines(lines_, p.Lines);
  ApplyControlProps(*this, p);
  SetHandler(OnChange, p.OnChange);
}

void TProgressBar::Apply(const TProgressBarProps& p) {
  ApplyPlacement(*this, p);
  if (p.Min) SetMin(*p.Min);
  if (p.Max) SetMax(*p.Max);
  if (p.Position) SetPosition(*p.Position);
  ApplyControlProps(*this, p);
}

void TShape::Apply(const TShapeProps& p) {
  ApplyPlacement(*this, p);
  if (p.Shape) SetShape(*p.Shape);
  if (p.BrushColor) brush_.Color = *p.BrushColor;
  if (p.BrushStyle) brush_.Style = *p.BrushStyle;
  if (p.PenColor) pen_.Color = *p.PenColor;
  if (p.PenWidth) pen_.Width = *p.PenWidth;
  if (p.PenStyle) pen_.Style = *p.PenStyle;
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
  SetHandler(OnChanging, p.OnChanging);
  SetHandler(OnChange, p.OnChange);
}

void TTimer::Apply(const TTimerProps& p) {
  if (p.Interval) SetInterval(*p.Interval);
  if (p.Enabled) SetEnabled(*p.Enabled);
  if (p.Tag) SetTag(*p.Tag);
  SetHandler(OnTimer, p.OnTimer);
}

}  // namespace platform::vcl
