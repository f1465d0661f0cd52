#include "platform/vcl/ComCtrls.h"

#include <QHeaderView>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/rtl/Convert.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

// --- TUpDown

namespace {

// Two arrow buttons, one above the other.
class UpDownWidget final : public QWidget {
 public:
  UpDownWidget(TUpDown& upDown, QWidget* parent) : QWidget(parent) {
    for (QToolButton* b : {up_, down_}) {
      b->setParent(this);
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    QObject::connect(up_, &QToolButton::clicked, upDown.Slots(), [&upDown] { upDown.Step(btNext); });
    QObject::connect(down_, &QToolButton::clicked, upDown.Slots(), [&upDown] { upDown.Step(btPrev); });
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
  }

 private:
  QToolButton* up_ = new QToolButton();    // owned by the widget once parented
  QToolButton* down_ = new QToolButton();  // the same
};

}  // namespace

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 17, 21);
}

TUpDown::~TUpDown() {
  if (associate_ != nullptr) associate_->RemoveFreeNotification(this);
}

QWidget* TUpDown::MakeWidget(QWidget* parent) {
  return new UpDownWidget(*this, parent);
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == associate_) associate_ = nullptr;
}

void TUpDown::Clamp() {
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
}

void TUpDown::SetMin(int32_t v) {
  min_ = v;
  SetPosition(position_);
}

void TUpDown::SetMax(int32_t v) {
  max_ = v;
  SetPosition(position_);
}

void TUpDown::SetPosition(int32_t v) {
  position_ = v;
  Clamp();
  if (associate_ != nullptr && associate_->Text() != IntToStr(position_)) associate_->SetText(IntToStr(position_));
}

void TUpDown::SetAssociate(TEdit* edit) {
  if (edit == associate_) return;
  if (associate_ != nullptr) associate_->RemoveFreeNotification(this);
  associate_ = edit;
  if (associate_ == nullptr) return;
  associate_->FreeNotification(this);
  // The buttons stand at the edit's right edge, as high as the edit.
  if (associate_->Parent() != nullptr) SetParent(associate_->Parent());
  SetBounds(associate_->Left() + associate_->Width(), associate_->Top(), Width(), associate_->Height());
  SetPosition(position_);
}

void TUpDown::Step(TUDBtnType button) {
  // The edit may hold a number typed since; the step starts from it.
  int32_t from = position_;
  if (associate_ != nullptr) {
    int32_t typed = 0;
    if (TryStrToInt(associate_->Text(), typed)) from = typed;
  }
  const int64_t lo = std::min(min_, max_);
  const int64_t hi = std::max(min_, max_);
  int64_t next = static_cast<int64_t>(from) + (button == btNext ? increment_ : -static_cast<int64_t>(increment_));
  if (wrap_ && next > hi) next = lo;
  if (wrap_ && next < lo) next = hi;
  position_ = static_cast<int32_t>(std::clamp(next, lo, hi));
  if (associate_ != nullptr) associate_->SetText(IntToStr(position_));
  Click();
}

// --- TRichEdit

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  lines_.OnChange = [this](TObject*) { LinesChanged(); };
}

namespace {

// The text as the model holds it: lines joined by CR LF, no break after
// the last.
std::u16string JoinedLines(const TStringList& lines) {
  std::u16string text = lines.Text();
  if (text.size() >= 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  return text;
}

// Positions in the model's text count a line break as two characters;
// the widget's document counts one.
int32_t ToDocument(const std::u16string& text, int32_t at) {
  int32_t doc = 0;
  for (int32_t i = 0; i < at && i < static_cast<int32_t>(text.size()); ++i) {
    if (text[static_cast<size_t>(i)] == u'\r' && i + 1 < static_cast<int32_t>(text.size()) &&
        text[static_cast<size_t>(i) + 1] == u'\n') {
      continue;
    }
    ++doc;
  }
  return doc;
}

int32_t FromDocument(const std::u16string& text, int32_t doc) {
  int32_t at = 0;
  for (int32_t seen = 0; seen < doc && at < static_cast<int32_t>(text.size()); ++at) {
    if (text[static_cast<size_t>(at)] == u'\r' && at + 1 < static_cast<int32_t>(text.size()) &&
        text[static_cast<size_t>(at) + 1] == u'\n') {
      continue;
    }
    ++seen;
  }
  return at;
}

}  // namespace

QWidget* TRichEdit::MakeWidget(QWidget* parent) {
  auto* e = new QTextEdit(parent);
  e->setAcceptRichText(false);
  QObject::connect(e, &QTextEdit::textChanged, Slots(), [this, e] {
    if (pushing_) return;
    pushing_ = true;
    lines_.SetText(FromQString(e->toPlainText()));
    pushing_ = false;
    if (OnChange) Guarded([&] { OnChange(this); });
  });
  return e;
}

void TRichEdit::ApplyToWidget() {
  auto* e = static_cast<QTextEdit*>(widget_);
  pushing_ = true;
  e->setReadOnly(readOnly_);
  e->setLineWrapMode(wordWrap_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  e->setPlainText(ToQString(JoinedLines(lines_)));
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  pushing_ = false;
  PushSelection();
  TWinControl::ApplyToWidget();
}

void TRichEdit::LinesChanged() {
  if (pushing_) return;
  selStart_ = selLength_ = 0;
  if (widget_ != nullptr) ApplyToWidget();
  if (OnChange) Guarded([&] { OnChange(this); });
}

std::u16string TRichEdit::Text() const {
  return JoinedLines(lines_);
}

void TRichEdit::SetText(const std::u16string& text) {
  lines_.SetText(text);
}

void TRichEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (widget_ != nullptr) static_cast<QTextEdit*>(widget_)->setReadOnly(on);
}

void TRichEdit::SetWordWrap(bool on) {
  wordWrap_ = on;
  if (widget_ != nullptr) {
    static_cast<QTextEdit*>(widget_)->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  }
}

int32_t TRichEdit::SelStart() const {
  if (widget_ == nullptr) return selStart_;
  const QTextCursor c = static_cast<QTextEdit*>(widget_)->textCursor();
  return FromDocument(Text(), c.selectionStart());
}

int32_t TRichEdit::SelLength() const {
  if (widget_ == nullptr) return selLength_;
  const QTextCursor c = static_cast<QTextEdit*>(widget_)->textCursor();
  const std::u16string text = Text();
  return FromDocument(text, c.selectionEnd()) - FromDocument(text, c.selectionStart());
}

void TRichEdit::SetSelStart(int32_t start) {
  selStart_ = std::clamp(start, 0, static_cast<int32_t>(Text().size()));
  selLength_ = 0;
  PushSelection();
}

void TRichEdit::SetSelLength(int32_t length) {
  selStart_ = SelStart();
  selLength_ = std::clamp(length, 0, static_cast<int32_t>(Text().size()) - selStart_);
  PushSelection();
}

void TRichEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = static_cast<int32_t>(Text().size());
  PushSelection();
}

void TRichEdit::PushSelection() {
  if (widget_ == nullptr) return;
  auto* e = static_cast<QTextEdit*>(widget_);
  const std::u16string text = Text();
  QTextCursor c = e->textCursor();
  c.setPosition(ToDocument(text, selStart_));
  c.setPosition(ToDocument(text, selStart_ + selLength_), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}

std::u16string TRichEdit::SelText() const {
  const std::u16string text = Text();
  const auto start = static_cast<size_t>(std::clamp(SelStart(), 0, static_cast<int32_t>(text.size())));
  return text.substr(start, static_cast<size_t>(std::max(SelLength(), 0)));
}

void TRichEdit::CopyToClipboard() const {
  const std::u16string plain = SelText();
  if (plain.empty()) return;
  const QString html = QTextDocumentFragment::fromPlainText(ToQString(plain)).toHtml();
  Clipboard().SetAsRichText(FromQString(html), plain);
}

// --- TTreeNode and TTreeNodes

TTreeNode::TTreeNode(TTreeNodes& owner, TTreeNode* parent, std::u16string text)
    : owner_(owner), parent_(parent), text_(std::move(text)) {}

TTreeNode::~TTreeNode() {
  children_.clear();
  owner_.view_.NodeGone(this);
}

void TTreeNode::SetText(std::u16string text) {
  text_ = std::move(text);
  owner_.Changed();
}

int32_t TTreeNode::Level() const {
  int32_t level = 0;
  for (const TTreeNode* up = parent_; up != nullptr; up = up->parent_) ++level;
  return level;
}

int32_t TTreeNode::Index() const {
  const auto& siblings = parent_ != nullptr ? parent_->children_ : owner_.top_;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TTreeNode::AbsoluteIndex() const {
  const std::vector<TTreeNode*> all = owner_.All();
  const auto it = std::find(all.begin(), all.end(), this);
  return it == all.end() ? -1 : static_cast<int32_t>(it - all.begin());
}

void TTreeNode::SetExpanded(bool on, bool recurse) {
  expanded_ = on && HasChildren();
  if (recurse) {
    for (auto& child : children_) child->SetExpanded(on, true);
  }
}

void TTreeNode::Expand(bool recurse) {
  SetExpanded(true, recurse);
  owner_.view_.NodeExpandedChanged(this);
}

void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false, recurse);
  owner_.view_.NodeExpandedChanged(this);
}

bool TTreeNode::Selected() const {
  return owner_.view_.Selected() == this;
}

void TTreeNode::Delete() {
  owner_.Delete(this);
}

TTreeNodes::~TTreeNodes() {
  ++updating_;  // the view is going: no rebuilds
  top_.clear();
}

namespace {

// Tree order: each node, then its children.
void Collect(TTreeNode* node, std::vector<TTreeNode*>& out) {
  out.push_back(node);
  for (int32_t i = 0; i < node->Count(); ++i) Collect(node->Item(i), out);
}

}  // namespace

std::vector<TTreeNode*> TTreeNodes::All() const {
  std::vector<TTreeNode*> all;
  for (const auto& node : top_) Collect(node.get(), all);
  return all;
}

int32_t TTreeNodes::Count() const {
  return static_cast<int32_t>(All().size());
}

TTreeNode* TTreeNodes::Item(int32_t absoluteIndex) const {
  const std::vector<TTreeNode*> all = All();
  return absoluteIndex >= 0 && absoluteIndex < static_cast<int32_t>(all.size())
             ? all[static_cast<size_t>(absoluteIndex)]
             : nullptr;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::u16string text) {
  return AddChild(sibling != nullptr ? sibling->parent_ : nullptr, std::move(text));
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::u16string text) {
  auto node = std::make_unique<TTreeNode>(*this, parent, std::move(text));
  TTreeNode* made = node.get();
  (parent != nullptr ? parent->children_ : top_).push_back(std::move(node));
  Changed();
  return made;
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (node == nullptr) return;
  auto& siblings = node->parent_ != nullptr ? node->parent_->children_ : top_;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == node; });
  if (it == siblings.end()) return;
  std::unique_ptr<TTreeNode> gone = std::move(*it);
  siblings.erase(it);
  TTreeNode* parent = gone->parent_;
  gone.reset();
  if (parent != nullptr && !parent->HasChildren()) parent->expanded_ = false;
  Changed();
}

void TTreeNodes::Clear() {
  ++updating_;
  top_.clear();
  --updating_;
  Changed();
}

void TTreeNodes::BeginUpdate() {
  ++updating_;
}

void TTreeNodes::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) Changed();
}

void TTreeNodes::Changed() {
  if (updating_ == 0) view_.Rebuild();
}

// --- TTreeView

namespace {

TTreeNode* NodeOf(const QTreeWidgetItem* item) {
  return item != nullptr ? static_cast<TTreeNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void AddItems(QTreeWidgetItem* parentItem, QTreeWidget* tree, TTreeNode* node, TTreeNode* selected,
              QTreeWidgetItem*& current) {
  auto* item = parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
  item->setText(0, ToQString(node->Text()));
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
  if (node == selected) current = item;
  for (int32_t i = 0; i < node->Count(); ++i) AddItems(item, tree, node->Item(i), selected, current);
  item->setExpanded(node->Expanded());
}

}  // namespace

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TTreeNodes>(*this)) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
}

TTreeView::~TTreeView() {
  DestroyWidget();
  items_.reset();
}

QWidget* TTreeView::MakeWidget(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  QObject::connect(tree, &QTreeWidget::itemExpanded, Slots(), [this](QTreeWidgetItem* item) {
    if (TTreeNode* node = NodeOf(item); node != nullptr && !pushing_) node->expanded_ = true;
  });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, Slots(), [this](QTreeWidgetItem* item) {
    if (TTreeNode* node = NodeOf(item); node != nullptr && !pushing_) node->expanded_ = false;
  });
  QObject::connect(tree, &QTreeWidget::currentItemChanged, Slots(),
                   [this, tree](QTreeWidgetItem* item, QTreeWidgetItem*) {
                     if (pushing_ || NodeOf(item) == selected_) return;
                     if (!FromUser(tree)) {
                       // Focus makes Qt move to the first node; the model keeps its own.
                       PushSelected();
                       return;
                     }
                     selected_ = NodeOf(item);
                     if (OnChange) Guarded([&] { OnChange(this, selected_); });
                   });
  return tree;
}

void TTreeView::ApplyToWidget() {
  Rebuild();
  TWinControl::ApplyToWidget();
}

void TTreeView::Rebuild() {
  if (widget_ == nullptr || items_ == nullptr) return;
  auto* tree = static_cast<QTreeWidget*>(widget_);
  pushing_ = true;
  tree->clear();
  QTreeWidgetItem* current = nullptr;
  for (const auto& node : items_->top_) AddItems(nullptr, tree, node.get(), selected_, current);
  tree->setCurrentItem(current);
  pushing_ = false;
}

void TTreeView::NodeExpandedChanged(TTreeNode*) {
  if (widget_ == nullptr || items_ == nullptr || items_->updating_ > 0) return;
  auto* tree = static_cast<QTreeWidget*>(widget_);
  pushing_ = true;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    if (TTreeNode* node = NodeOf(*it)) (*it)->setExpanded(node->Expanded());
  }
  pushing_ = false;
}

void TTreeView::NodeGone(TTreeNode* node) {
  if (node != selected_) return;
  selected_ = nullptr;
  if (items_ != nullptr && items_->updating_ == 0 && OnChange) Guarded([&] { OnChange(this, nullptr); });
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node == selected_) return;
  selected_ = node;
  PushSelected();
  if (OnChange) Guarded([&] { OnChange(this, selected_); });
}

void TTreeView::PushSelected() {
  if (widget_ == nullptr) return;
  auto* tree = static_cast<QTreeWidget*>(widget_);
  pushing_ = true;
  QTreeWidgetItem* current = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    if (NodeOf(*it) == selected_) current = *it;
  }
  tree->setCurrentItem(current);
  pushing_ = false;
}

void TTreeView::FullExpand() {
  for (TTreeNode* node : items_->All()) node->SetExpanded(true, false);
  NodeExpandedChanged(nullptr);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* node : items_->All()) node->SetExpanded(false, false);
  NodeExpandedChanged(nullptr);
}

TTreeNode* TTreeView::GetNodeAt(int32_t x, int32_t y) const {
  if (widget_ == nullptr) return nullptr;
  auto* tree = static_cast<QTreeWidget*>(widget_);
  const QPoint at = tree->viewport()->mapFrom(tree, QPoint(x, y));
  return NodeOf(tree->itemAt(at));
}

// --- TToolButton and TToolBar

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 23, 22);
}

void TToolButton::SetParent(TWinControl* parent) {
  TGraphicControl::SetParent(parent);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

TToolBar* TToolButton::ToolBar() const {
  return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  style_ = style;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetDown(bool on) {
  down_ = on;
  Invalidate();
}

void TToolButton::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TGraphicControl::SetVisible(visible);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::BoundsChanged(bool resized) {
  TGraphicControl::BoundsChanged(resized);
  if (TToolBar* bar = ToolBar(); bar != nullptr && resized) bar->ArrangeButtons();
}

void TToolButton::CaptionChanged() {
  Invalidate();
}

void TToolButton::Click() {
  if (style_ == tbsSeparator || style_ == tbsDivider || !Enabled()) return;
  if (style_ == tbsCheck) SetDown(!down_);
  TGraphicControl::Click();
}

void TToolButton::Paint(TCanvas& canvas) {
  const TRect all = Rect(0, 0, Width(), Height());
  if (style_ == tbsSeparator) return;
  if (style_ == tbsDivider) {
    canvas.Brush.Color = clBtnShadow;
    canvas.FillRect(Bounds(Width() / 2, 2, 1, Height() - 4));
    return;
  }
  canvas.Brush.Color = down_ ? clBtnShadow : Color();
  canvas.FillRect(all);
  if (down_) {
    canvas.Brush.Color = clBtnText;
    canvas.FrameRect(all);
  }
  const TToolBar* bar = ToolBar();
  if (bar != nullptr && bar->ShowCaptions() && !Caption().empty()) {
    canvas.Brush.Style = bsClear;
    canvas.Font.SetColor(Enabled() ? clBtnText : clGrayText);
    const std::u16string text = StripAccelChars(Caption());
    canvas.TextOut((Width() - canvas.TextWidth(text)) / 2, Height() - canvas.TextHeight(text) - 2, text);
  }
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

QWidget* TToolBar::MakeWidget(QWidget* parent) {
  ArrangeButtons();
  auto* w = new QWidget(parent);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  w->setPalette(palette);
  w->setAutoFillBackground(true);
  return w;
}

void TToolBar::BoundsChanged(bool resized) {
  TWinControl::BoundsChanged(resized);
  if (resized) ArrangeButtons();
}

int32_t TToolBar::ButtonCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ControlCount(); ++i) n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr ? 1 : 0;
  return n;
}

TToolButton* TToolBar::Buttons(int32_t i) const {
  for (int32_t c = 0; c < ControlCount(); ++c) {
    if (auto* b = dynamic_cast<TToolButton*>(Controls(c)); b != nullptr && i-- == 0) return b;
  }
  return nullptr;
}

void TToolBar::ArrangeButtons() {
  if (arranging_) return;
  arranging_ = true;
  int32_t x = 0;
  int32_t y = 0;
  rows_ = 0;
  for (int32_t i = 0; i < ButtonCount(); ++i) {
    TToolButton* b = Buttons(i);
    if (!b->Visible()) continue;
    const bool gap = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    const int32_t w = gap ? std::max(b->Width(), 1) : buttonWidth_;
    if (rows_ == 0) rows_ = 1;
    if (wrapable_ && x > 0 && x + w > ClientWidth()) {
      x = 0;
      y += buttonHeight_;
      ++rows_;
    }
    b->SetBounds(x, y, w, buttonHeight_);
    x += w;
  }
  arranging_ = false;
}

void TToolBar::SetButtonWidth(int32_t w) {
  buttonWidth_ = std::max(w, 0);
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int32_t h) {
  buttonHeight_ = std::max(h, 0);
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool on) {
  showCaptions_ = on;
  for (int32_t i = 0; i < ButtonCount(); ++i) Buttons(i)->Invalidate();
}

void TToolBar::SetWrapable(bool on) {
  wrapable_ = on;
  ArrangeButtons();
}

void TToolBar::SetFlat(bool on) {
  flat_ = on;
  Invalidate();
}

// --- Property records

void TUpDown::Apply(const TUpDownProps& p) {
  ApplyPlacement(*this, p);
  if (p.Min) SetMin(*p.Min);
  if (p.Max) SetMax(*p.Max);
  if (p.Position) SetPosition(*p.Position);
  if (p.Increment) SetIncrement(*p.Increment);
  if (p.Wrap) SetWrap(*p.Wrap);
  if (p.Associate != nullptr) SetAssociate(p.Associate);
  ApplyControlProps(*this, p);
}

void TRichEdit::Apply(const TRichEditProps& p) {
  ApplyPlacement(*this, p);
  if (p.ReadOnly) SetReadOnly(*p.ReadOnly);
  if (p.WordWrap) SetWordWrap(*p.WordWrap);
  if (p.PlainText) SetPlainText(*p.PlainText);
  if (p.Text) SetText(*p.Text);
  ApplyControlProps(*this, p);
  SetHandler(OnChange, p.OnChange);
}

void TTreeView::Apply(const TTreeViewProps& p) {
  ApplyPlacement(*this, p);
  if (p.ReadOnly) SetReadOnly(*p.ReadOnly);
  ApplyControlProps(*this, p);
  SetHandler(OnChange, p.OnChange);
}

void TToolButton::Apply(const TToolButtonProps& p) {
  ApplyPlacement(*this, p);
  if (p.Style) SetStyle(*p.Style);
  if (p.Down) SetDown(*p.Down);
  if (p.ImageIndex) SetImageIndex(*p.ImageIndex);
  ApplyControlProps(*this, p);
}

void TToolBar::Apply(const TToolBarProps& p) {
  ApplyPlacement(*this, p);
  if (p.ButtonWidth) SetButtonWidth(*p.ButtonWidth);
  if (p.ButtonHeight) SetButtonHeight(*p.ButtonHeight);
  if (p.ShowCaptions) SetShowCaptions(*p.ShowCaptions);
  if (p.Wrapable) SetWrapable(*p.Wrapable);
  if (p.Flat) SetFlat(*p.Flat);
  ApplyControlProps(*this, p);
}

}  // namespace platform::vcl
