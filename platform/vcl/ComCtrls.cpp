/*
 * Implements an up-down, a text edit, a tree view and a tool bar with its buttons. The model lives
 * in the controls' own members, and setters change it first and then the Qt widget, if one has
 * been made; ApplyToWidget copies the state into a new widget. User changes come back through Qt
 * signals. The edit and the tree raise FPushing while they fill their widget, so that the signals
 * this causes are not taken for new input. The tool bar has no such traffic: its buttons report
 * changes to it and ArrangeButtons lays them out again.
 */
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
    for (QToolButton* b : {FUp, FDown}) {
      b->setParent(this);
      // A button held down keeps emitting clicked, so the value goes on stepping; without focus of
      // their own the buttons leave the keyboard where it was.
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
    }
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    // Slots() is the context object of both connections: Qt drops them when it is destroyed, which
    // matters because the lambdas hold upDown by reference.
    QObject::connect(FUp, &QToolButton::clicked, upDown.Slots(), [&upDown] { upDown.Step(btNext); });
    QObject::connect(FDown, &QToolButton::clicked, upDown.Slots(), [&upDown] { upDown.Step(btPrev); });
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int half = height() / 2;
    FUp->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    FDown->setGeometry(0, half, width(), height() - half);
  }

 private:
  QToolButton* FUp = new QToolButton();    // owned by the widget once parented
  QToolButton* FDown = new QToolButton();  // the same
};

}  // namespace

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 17, 21);
}

TUpDown::~TUpDown() {
  if (LAssociate != nullptr) LAssociate->RemoveFreeNotification(this);
}

QWidget* TUpDown::MakeWidget(QWidget* parent) {
  return new UpDownWidget(*this, parent);
}

// Forgets the edit when it is removed first; otherwise the destructor and the next SetPosition
// would use a freed object. SetAssociate asks for this notice with FreeNotification.
void TUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == LAssociate) LAssociate = nullptr;
}

void TUpDown::Clamp() {
  // The limits may stand in either order, as they do for a moment when Min is set before Max;
  // std::clamp needs the lower one first. FMin 10 and FMax 5 mean the range 5 to 10.
  FPosition = std::clamp(FPosition, std::min(FMin, FMax), std::max(FMin, FMax));
}

void TUpDown::SetMin(int32_t v) {
  FMin = v;
  // Setting the position to itself clamps it to the new range and brings the edit's text up to
  // date.
  SetPosition(FPosition);
}

void TUpDown::SetMax(int32_t v) {
  FMax = v;
  SetPosition(FPosition);
}

void TUpDown::SetPosition(int32_t v) {
  FPosition = v;
  Clamp();
  // The text is compared first, so an edit that already shows the number is not written again.
  if (LAssociate != nullptr && LAssociate->Text() != IntToStr(FPosition)) LAssociate->SetText(IntToStr(FPosition));
}

// Links the buttons to an edit, or unlinks them with nullptr. The position wins over whatever the
// edit held: the closing SetPosition writes it there.
void TUpDown::SetAssociate(TEdit* edit) {
  if (edit == LAssociate) return;
  if (LAssociate != nullptr) LAssociate->RemoveFreeNotification(this);
  LAssociate = edit;
  if (LAssociate == nullptr) return;
  LAssociate->FreeNotification(this);
  // The buttons stand at the edit's right edge, as high as the edit.
  if (LAssociate->Parent() != nullptr) SetParent(LAssociate->Parent());
  SetBounds(LAssociate->Left() + LAssociate->Width(), LAssociate->Top(), Width(), LAssociate->Height());
  SetPosition(FPosition);
}

// Moves the value by one increment, shows it in the edit and then raises Click, so that a click
// handler already sees the new position. Text that is not a number is ignored and the step starts
// from FPosition.
void TUpDown::Step(TUDBtnType button) {
  // The edit may hold a number typed since; the step starts from it.
  int32_t from = FPosition;
  if (LAssociate != nullptr) {
    int32_t typed = 0;
    if (TryStrToInt(LAssociate->Text(), typed)) from = typed;
  }
  const int64_t lo = std::min(FMin, FMax);
  const int64_t hi = std::max(FMin, FMax);
  // Computed in 64 bits, since a typed number near the 32-bit limit plus the increment would
  // overflow.
  int64_t next = static_cast<int64_t>(from) + (button == btNext ? FIncrement : -static_cast<int64_t>(FIncrement));
  // Wrapping lands on the opposite end, not on the remainder: with range 0 to 10 and increment 3,
  // a step up from 9 gives 12 and then 0. Without FWrap the clamp below makes it 10.
  if (FWrap && next > hi) next = lo;
  if (FWrap && next < lo) next = hi;
  FPosition = static_cast<int32_t>(std::clamp(next, lo, hi));
  if (LAssociate != nullptr) LAssociate->SetText(IntToStr(FPosition));
  Click();
}

// --- TRichEdit

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  // Every change of the lines ends in LinesChanged, whether it came through SetText or from code
  // editing the list directly.
  FLines.OnChange = [this](TObject*) { LinesChanged(); };
}

namespace {

// The text as the model holds it: lines joined by CR LF, no break after
// the last.
std::u16string JoinedLines(const TStringList& lines) {
  std::u16string text = lines.Text();
  // Only one break is cut, so an empty last line survives: "a", CR LF, CR LF becomes "a", CR LF.
  if (text.size() >= 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  return text;
}

// Positions in the model's text count a line break as two characters;
// the widget's document counts one.
int32_t ToDocument(const std::u16string& text, int32_t at) {
  // The CR of a pair is skipped and its LF counted. In "ab", CR LF, "cd" the model position 4,
  // before the c, gives 3; position 3, between CR and LF, gives 2, the end of the first line.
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
  // The user's typing goes into FLines with FPushing raised, so that LinesChanged returns at once;
  // otherwise it would reset the selection and refill the widget at each key. OnChange is then
  // raised here, once.
  QObject::connect(e, &QTextEdit::textChanged, Slots(), [this, e] {
    if (FPushing) return;
    FPushing = true;
    FLines.SetText(FromQString(e->toPlainText()));
    FPushing = false;
    if (OnChange) Guarded([&] { OnChange(this); });
  });
  return e;
}

void TRichEdit::ApplyToWidget() {
  auto* e = static_cast<QTextEdit*>(FWidget);
  // setPlainText emits textChanged; the flag keeps that handler from writing the text back into
  // FLines and raising OnChange.
  FPushing = true;
  e->setReadOnly(FReadOnly);
  e->setLineWrapMode(FWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  e->setPlainText(ToQString(JoinedLines(FLines)));
  QPalette palette = e->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  e->setPalette(palette);
  FPushing = false;
  // Filling the document loses its selection, so the one held by the model is set again.
  PushSelection();
  TWinControl::ApplyToWidget();
}

// Handles changes made by the program. The old selection may lie beyond the new text, so it goes
// back to the start before the widget is refilled.
void TRichEdit::LinesChanged() {
  if (FPushing) return;
  FSelStart = FSelLength = 0;
  if (FWidget != nullptr) ApplyToWidget();
  if (OnChange) Guarded([&] { OnChange(this); });
}

std::u16string TRichEdit::Text() const {
  return JoinedLines(FLines);
}

void TRichEdit::SetText(const std::u16string& text) {
  FLines.SetText(text);
}

void TRichEdit::SetReadOnly(bool on) {
  FReadOnly = on;
  if (FWidget != nullptr) static_cast<QTextEdit*>(FWidget)->setReadOnly(on);
}

void TRichEdit::SetWordWrap(bool on) {
  FWordWrap = on;
  if (FWidget != nullptr) {
    static_cast<QTextEdit*>(FWidget)->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  }
}

int32_t TRichEdit::SelStart() const {
  if (FWidget == nullptr) return FSelStart;
  const QTextCursor c = static_cast<QTextEdit*>(FWidget)->textCursor();
  // The widget knows where the user last put the caret, so its cursor is asked while it exists;
  // FSelStart and FSelLength answer only without a widget.
  return FromDocument(Text(), c.selectionStart());
}

int32_t TRichEdit::SelLength() const {
  if (FWidget == nullptr) return FSelLength;
  const QTextCursor c = static_cast<QTextEdit*>(FWidget)->textCursor();
  const std::u16string text = Text();
  return FromDocument(text, c.selectionEnd()) - FromDocument(text, c.selectionStart());
}

void TRichEdit::SetSelStart(int32_t start) {
  FSelStart = std::clamp(start, 0, static_cast<int32_t>(Text().size()));
  FSelLength = 0;
  PushSelection();
}

void TRichEdit::SetSelLength(int32_t length) {
  // The start is read back first, because the user may have moved the caret since it was set. In a
  // text of 5 characters with start 3, a length of 10 is cut to 2.
  FSelStart = SelStart();
  FSelLength = std::clamp(length, 0, static_cast<int32_t>(Text().size()) - FSelStart);
  PushSelection();
}

void TRichEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = static_cast<int32_t>(Text().size());
  PushSelection();
}

void TRichEdit::PushSelection() {
  if (FWidget == nullptr) return;
  auto* e = static_cast<QTextEdit*>(FWidget);
  const std::u16string text = Text();
  QTextCursor c = e->textCursor();
  c.setPosition(ToDocument(text, FSelStart));
  // The first setPosition places the anchor and this one moves only the caret, which selects the
  // text between them.
  c.setPosition(ToDocument(text, FSelStart + FSelLength), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}

std::u16string TRichEdit::SelText() const {
  const std::u16string text = Text();
  // substr throws when the start lies past the end, hence the clamp.
  const auto start = static_cast<size_t>(std::clamp(SelStart(), 0, static_cast<int32_t>(text.size())));
  return text.substr(start, static_cast<size_t>(std::max(SelLength(), 0)));
}

void TRichEdit::CopyToClipboard() const {
  const std::u16string plain = SelText();
  // With nothing selected the clipboard keeps what it has.
  if (plain.empty()) return;
  const QString html = QTextDocumentFragment::fromPlainText(ToQString(plain)).toHtml();
  Clipboard().SetAsRichText(FromQString(html), plain);
}

// --- TTreeNode and TTreeNodes

TTreeNode::TTreeNode(TTreeNodes& owner, TTreeNode* parent, std::u16string text)
    : LOwner(owner), LParent(parent), FText(std::move(text)) {}

TTreeNode::~TTreeNode() {
  // Children go first, so NodeGone hears of a whole subtree from the leaves up while this node
  // still exists.
  FChildren.clear();
  LOwner.LView.NodeGone(this);
}

void TTreeNode::SetText(std::u16string text) {
  FText = std::move(text);
  LOwner.Changed();
}

int32_t TTreeNode::Level() const {
  int32_t level = 0;
  for (const TTreeNode* up = LParent; up != nullptr; up = up->LParent) ++level;
  return level;
}

int32_t TTreeNode::Index() const {
  const auto& siblings = LParent != nullptr ? LParent->FChildren : LOwner.FTop;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int32_t>(i);
  }
  return -1;
}

// The place in tree order, counted over all levels: with A holding A1 and A2, followed by B, the
// node B has index 3. The list is built anew at each call.
int32_t TTreeNode::AbsoluteIndex() const {
  const std::vector<TTreeNode*> all = LOwner.All();
  const auto it = std::find(all.begin(), all.end(), this);
  return it == all.end() ? -1 : static_cast<int32_t>(it - all.begin());
}

void TTreeNode::SetExpanded(bool on, bool recurse) {
  // A node without children is never marked expanded. Only the model changes here; Expand and
  // Collapse update the widget afterwards, once for the whole subtree.
  FExpanded = on && HasChildren();
  if (recurse) {
    for (auto& child : FChildren) child->SetExpanded(on, true);
  }
}

void TTreeNode::Expand(bool recurse) {
  SetExpanded(true, recurse);
  LOwner.LView.NodeExpandedChanged(this);
}

void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false, recurse);
  LOwner.LView.NodeExpandedChanged(this);
}

bool TTreeNode::Selected() const {
  return LOwner.LView.Selected() == this;
}

void TTreeNode::Delete() {
  LOwner.Delete(this);
}

TTreeNodes::~TTreeNodes() {
  // A raised count also keeps NodeGone from raising OnChange.
  ++FUpdating;  // the view is going: no rebuilds
  FTop.clear();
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
  for (const auto& node : FTop) Collect(node.get(), all);
  return all;
}

int32_t TTreeNodes::Count() const {
  return static_cast<int32_t>(All().size());
}

// Walks the whole tree for each call, as Count does; a loop over many nodes is better served by
// one call of All. An index out of range gives nullptr.
TTreeNode* TTreeNodes::Item(int32_t absoluteIndex) const {
  const std::vector<TTreeNode*> all = All();
  return absoluteIndex >= 0 && absoluteIndex < static_cast<int32_t>(all.size())
             ? all[static_cast<size_t>(absoluteIndex)]
             : nullptr;
}

// The sibling only chooses the level: the new node goes to the end of that level, not next to the
// sibling. nullptr means the top level.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::u16string text) {
  return AddChild(sibling != nullptr ? sibling->LParent : nullptr, std::move(text));
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::u16string text) {
  auto node = std::make_unique<TTreeNode>(*this, parent, std::move(text));
  TTreeNode* made = node.get();
  (parent != nullptr ? parent->FChildren : FTop).push_back(std::move(node));
  // Rebuilds the widget for each node added, so larger fills belong between BeginUpdate and
  // EndUpdate.
  Changed();
  return made;
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (node == nullptr) return;
  auto& siblings = node->LParent != nullptr ? node->LParent->FChildren : FTop;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == node; });
  if (it == siblings.end()) return;
  // The node leaves its list before it is destroyed: NodeGone may raise OnChange, and a handler
  // walking the tree must not find it there.
  std::unique_ptr<TTreeNode> gone = std::move(*it);
  siblings.erase(it);
  TTreeNode* parent = gone->LParent;
  gone.reset();
  // The last child is gone, and a node without children does not count as expanded.
  if (parent != nullptr && !parent->HasChildren()) parent->FExpanded = false;
  Changed();
}

void TTreeNodes::Clear() {
  // While the count is raised, NodeGone drops the selection without raising OnChange, and the
  // widget is rebuilt once at the end.
  ++FUpdating;
  FTop.clear();
  --FUpdating;
  Changed();
}

void TTreeNodes::BeginUpdate() {
  ++FUpdating;
}

void TTreeNodes::EndUpdate() {
  // Calls nest, and only the outermost one rebuilds; a call without its BeginUpdate does nothing.
  if (FUpdating > 0 && --FUpdating == 0) Changed();
}

void TTreeNodes::Changed() {
  if (FUpdating == 0) LView.Rebuild();
}

// --- TTreeView

namespace {

TTreeNode* NodeOf(const QTreeWidgetItem* item) {
  // Each item carries its node's address, put there by AddItems. It is a plain pointer that owns
  // nothing, so items must be rebuilt after nodes are freed.
  return item != nullptr ? static_cast<TTreeNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void AddItems(QTreeWidgetItem* parentItem, QTreeWidget* tree, TTreeNode* node, TTreeNode* selected,
              QTreeWidgetItem*& current) {
  auto* item = parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
  item->setText(0, ToQString(node->Text()));
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
  // Reports the selected node's item to the caller; current stays as it was when the node is not
  // in this subtree.
  if (node == selected) current = item;
  for (int32_t i = 0; i < node->Count(); ++i) AddItems(item, tree, node->Item(i), selected, current);
  item->setExpanded(node->Expanded());
}

}  // namespace

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TTreeNodes>(*this)) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
}

TTreeView::~TTreeView() {
  // The widget goes before the nodes its items point to. During the reset FItems is already null,
  // so the nodes' NodeGone calls raise no OnChange.
  DestroyWidget();
  FItems.reset();
}

QWidget* TTreeView::MakeWidget(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  QObject::connect(tree, &QTreeWidget::itemExpanded, Slots(), [this](QTreeWidgetItem* item) {
    // Stores what the user opened or closed, so that the next Rebuild shows the tree the same way.
    if (TTreeNode* node = NodeOf(item); node != nullptr && !FPushing) node->FExpanded = true;
  });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, Slots(), [this](QTreeWidgetItem* item) {
    if (TTreeNode* node = NodeOf(item); node != nullptr && !FPushing) node->FExpanded = false;
  });
  QObject::connect(tree, &QTreeWidget::currentItemChanged, Slots(),
                   [this, tree](QTreeWidgetItem* item, QTreeWidgetItem*) {
                     if (FPushing || NodeOf(item) == LSelected) return;
                     if (!FromUser(tree)) {
                       // Focus makes Qt move to the first node; the model keeps its own.
                       PushSelected();
                       return;
                     }
                     LSelected = NodeOf(item);
                     if (OnChange) Guarded([&] { OnChange(this, LSelected); });
                   });
  return tree;
}

void TTreeView::ApplyToWidget() {
  Rebuild();
  TWinControl::ApplyToWidget();
}

void TTreeView::Rebuild() {
  if (FWidget == nullptr || FItems == nullptr) return;
  auto* tree = static_cast<QTreeWidget*>(FWidget);
  // Clearing, expanding and choosing the current item all emit signals; without the flag their
  // handlers would overwrite FExpanded and LSelected with passing states.
  FPushing = true;
  tree->clear();
  QTreeWidgetItem* current = nullptr;
  for (const auto& node : FItems->FTop) AddItems(nullptr, tree, node.get(), LSelected, current);
  tree->setCurrentItem(current);
  FPushing = false;
}

void TTreeView::NodeExpandedChanged(TTreeNode*) {
  // During an update nothing is pushed: the rebuild at EndUpdate reads the same FExpanded values.
  // Otherwise all items are matched to their nodes, since a recursive call may have changed many.
  if (FWidget == nullptr || FItems == nullptr || FItems->FUpdating > 0) return;
  auto* tree = static_cast<QTreeWidget*>(FWidget);
  FPushing = true;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    if (TTreeNode* node = NodeOf(*it)) (*it)->setExpanded(node->Expanded());
  }
  FPushing = false;
}

// Called by every node's destructor, so that LSelected never keeps the address of a freed node.
void TTreeView::NodeGone(TTreeNode* node) {
  if (node != LSelected) return;
  LSelected = nullptr;
  if (FItems != nullptr && FItems->FUpdating == 0 && OnChange) Guarded([&] { OnChange(this, nullptr); });
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node == LSelected) return;
  LSelected = node;
  PushSelected();
  // OnChange is raised for the program's choice as well as for the user's, but not when the node
  // is selected already.
  if (OnChange) Guarded([&] { OnChange(this, LSelected); });
}

void TTreeView::PushSelected() {
  if (FWidget == nullptr) return;
  auto* tree = static_cast<QTreeWidget*>(FWidget);
  FPushing = true;
  QTreeWidgetItem* current = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    if (NodeOf(*it) == LSelected) current = *it;
  }
  // With no matching item current is nullptr, which leaves the tree without a current item.
  tree->setCurrentItem(current);
  FPushing = false;
}

void TTreeView::FullExpand() {
  // All already lists every level, so no recursion is needed, and the widget is brought up to date
  // once at the end.
  for (TTreeNode* node : FItems->All()) node->SetExpanded(true, false);
  NodeExpandedChanged(nullptr);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* node : FItems->All()) node->SetExpanded(false, false);
  NodeExpandedChanged(nullptr);
}

TTreeNode* TTreeView::GetNodeAt(int32_t x, int32_t y) const {
  if (FWidget == nullptr) return nullptr;
  auto* tree = static_cast<QTreeWidget*>(FWidget);
  // x and y count from the widget's corner, while itemAt expects viewport coordinates, which
  // differ by the frame.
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
  FStyle = style;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetDown(bool on) {
  FDown = on;
  Invalidate();
}

void TToolButton::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TGraphicControl::SetVisible(visible);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::BoundsChanged(bool resized) {
  TGraphicControl::BoundsChanged(resized);
  // ArrangeButtons itself resizes buttons and so comes back here; its FArranging flag ends that
  // circle.
  if (TToolBar* bar = ToolBar(); bar != nullptr && resized) bar->ArrangeButtons();
}

void TToolButton::CaptionChanged() {
  Invalidate();
}

void TToolButton::Click() {
  if (FStyle == tbsSeparator || FStyle == tbsDivider || !Enabled()) return;
  // Toggled before the click is raised, so that a handler reads the new state in Down.
  if (FStyle == tbsCheck) SetDown(!FDown);
  TGraphicControl::Click();
}

void TToolButton::Paint(TCanvas& canvas) {
  const TRect all = Rect(0, 0, Width(), Height());
  if (FStyle == tbsSeparator) return;
  if (FStyle == tbsDivider) {
    canvas.Brush.Color = clBtnShadow;
    canvas.FillRect(Bounds(Width() / 2, 2, 1, Height() - 4));
    return;
  }
  canvas.Brush.Color = FDown ? clBtnShadow : Color();
  canvas.FillRect(all);
  if (FDown) {
    canvas.Brush.Color = clBtnText;
    canvas.FrameRect(all);
  }
  const TToolBar* bar = ToolBar();
  if (bar != nullptr && bar->ShowCaptions() && !Caption().empty()) {
    canvas.Brush.Style = bsClear;
    canvas.Font.SetColor(Enabled() ? clBtnText : clGrayText);
    const std::u16string text = StripAccelChars(Caption());
    // Centred across the button, with two pixels left free below the text.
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
    // i counts down only at tool buttons, because the test before it fails for other controls. A
    // negative i or one past the last gives nullptr.
    if (auto* b = dynamic_cast<TToolButton*>(Controls(c)); b != nullptr && i-- == 0) return b;
  }
  return nullptr;
}

// Lays the visible buttons out from the left in rows and counts the rows in FRows, which stays 0
// when none is visible. Separators and dividers keep their own width, at least 1; the others get
// FButtonWidth.
void TToolBar::ArrangeButtons() {
  if (FArranging) return;
  FArranging = true;
  int32_t x = 0;
  int32_t y = 0;
  FRows = 0;
  for (int32_t i = 0; i < ButtonCount(); ++i) {
    TToolButton* b = Buttons(i);
    if (!b->Visible()) continue;
    const bool gap = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    const int32_t w = gap ? std::max(b->Width(), 1) : FButtonWidth;
    if (FRows == 0) FRows = 1;
    // With a client width of 50 and buttons of 23, the third would end at 69 and starts a new row.
    // The test x > 0 keeps a button wider than the bar from leaving an empty row above it.
    if (FWrapable && x > 0 && x + w > ClientWidth()) {
      x = 0;
      y += FButtonHeight;
      ++FRows;
    }
    b->SetBounds(x, y, w, FButtonHeight);
    x += w;
  }
  FArranging = false;
}

void TToolBar::SetButtonWidth(int32_t w) {
  FButtonWidth = std::max(w, 0);
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int32_t h) {
  FButtonHeight = std::max(h, 0);
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool on) {
  FShowCaptions = on;
  for (int32_t i = 0; i < ButtonCount(); ++i) Buttons(i)->Invalidate();
}

void TToolBar::SetWrapable(bool on) {
  FWrapable = on;
  ArrangeButtons();
}

void TToolBar::SetFlat(bool on) {
  FFlat = on;
  Invalidate();
}

// --- Property records

void TUpDown::Apply(const TUpDownProps& p) {
  ApplyPlacement(*this, p);
  // The limits come before the position, which would otherwise be clamped to the old range. The
  // edit comes after it, since SetAssociate writes the position into the edit and takes its bounds
  // from there.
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
  // Set after the text, so that filling the control does not call the handler given here.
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
