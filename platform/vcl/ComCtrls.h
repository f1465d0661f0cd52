// The common controls the forms use beside the standard ones: the up-down
// buttons of the date editors, the rich edit, the tree view of history and
// favourites, and the tool bar with its tool buttons. Like every control
// they keep their state in the model and make a widget only when shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {

enum TUDBtnType : uint8_t { btNext, btPrev };

struct TUpDownProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> Min = {};
  std::optional<int32_t> Max = {};
  std::optional<int32_t> Position = {};
  std::optional<int32_t> Increment = {};
  std::optional<bool> Wrap = {};
  TEdit* Associate = nullptr;  // not owned
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Up and down buttons that step a number between Min and Max. With an
// associated edit the step starts from the number the edit shows and
// writes the new one back into it (so the edit's OnChange runs).
// Events: OnClick for the user's press of a button (and Step); Position
// set in code runs none.
class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* owner);
  ~TUpDown() override;
  int32_t Min() const { return FMin; }
  void SetMin(int32_t v);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t v);
  // Held within Min and Max; setting it also sets the associate's text.
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t v);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t v) { FIncrement = v; }
  // Past Max goes on at Min (and back), instead of stopping.
  bool Wrap() const { return FWrap; }
  void SetWrap(bool on) { FWrap = on; }
  TEdit* Associate() const { return LAssociate; }
  void SetAssociate(TEdit* edit);
  // A press of one button, as the user makes it; then OnClick.
  void Step(TUDBtnType button);
  using Props = TUpDownProps;
  void Apply(const TUpDownProps& p);
  const char* ClassName() const override { return "TUpDown"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  bool ClicksOnRelease() const override { return false; }
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Clamp();
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  int32_t FIncrement = 1;
  bool FWrap = false;
  TEdit* LAssociate = nullptr;  // not owned; cleared when it is freed
};

struct TRichEditProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> ReadOnly = {};
  std::optional<bool> WordWrap = {};
  std::optional<bool> PlainText = {};
  std::optional<std::u16string> Text = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// A multi-line edit over plain text: the program keeps lines in it, shows
// read-only texts and copies selections. Copying offers the text plain and
// as rich text, as the system's rich edit does.
// Events: OnChange for every change of the text, typed or made in code.
class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TComponent* owner);
  TStringList& Lines() { return FLines; }
  std::u16string Text() const;
  void SetText(const std::u16string& text);
  void Clear() { FLines.Clear(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool on);
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool on) { FPlainText = on; }
  // The selection, in characters of Text (line breaks count as CR LF).
  int32_t SelStart() const;
  void SetSelStart(int32_t start);
  int32_t SelLength() const;
  void SetSelLength(int32_t length);
  std::u16string SelText() const;
  void SelectAll();
  void CopyToClipboard() const;
  bool WantReturns() const override { return true; }
  TNotifyEvent OnChange;
  using Props = TRichEditProps;
  void Apply(const TRichEditProps& p);
  const char* ClassName() const override { return "TRichEdit"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  void LinesChanged();
  void PushSelection();
  TStringList FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
  bool FPlainText = false;
  int32_t FSelStart = 0;
  int32_t FSelLength = 0;
  bool FPushing = false;
};

class TTreeView;
class TTreeNodes;

// One node of a tree view; owned by its parent node (or the tree's list).
class TTreeNode {
 public:
  TTreeNode(TTreeNodes& owner, TTreeNode* parent, std::u16string text);
  ~TTreeNode();
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const std::u16string& Text() const { return FText; }
  void SetText(std::u16string text);
  TTreeNode* Parent() const { return LParent; }
  // 0 for a top node.
  int32_t Level() const;
  int32_t Count() const { return static_cast<int32_t>(FChildren.size()); }
  TTreeNode* Item(int32_t i) const { return FChildren.at(static_cast<size_t>(i)).get(); }
  bool HasChildren() const { return !FChildren.empty(); }
  // The place among its siblings, and in the whole tree from the top.
  int32_t Index() const;
  int32_t AbsoluteIndex() const;
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t i) { FImageIndex = i; }
  int32_t SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int32_t i) { FSelectedIndex = i; }
  bool Expanded() const { return FExpanded; }
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  // Frees the node and its children.
  void Delete();

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  void SetExpanded(bool on, bool recurse);
  TTreeNodes& LOwner;
  TTreeNode* LParent;  // not owned; nullptr for a top node
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
  std::u16string FText;
  int32_t FImageIndex = -1;
  int32_t FSelectedIndex = -1;
  bool FExpanded = false;
};

// The nodes of one tree view, walked in tree order (a node, then its
// children) by absolute index.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView& view) : LView(view) {}
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  int32_t Count() const;
  // By absolute index; nullptr outside the tree.
  TTreeNode* Item(int32_t absoluteIndex) const;
  TTreeNode* GetFirstNode() const { return FTop.empty() ? nullptr : FTop.front().get(); }
  // A new last node beside sibling (a top node when sibling is nullptr).
  TTreeNode* Add(TTreeNode* sibling, std::u16string text);
  // A new last child of parent (a top node when parent is nullptr).
  TTreeNode* AddChild(TTreeNode* parent, std::u16string text);
  void Delete(TTreeNode* node);
  void Clear();
  // Changes between these two reach the widget once.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeNode;
  friend class TTreeView;
  void Changed();
  std::vector<TTreeNode*> All() const;
  TTreeView& LView;
  std::vector<std::unique_ptr<TTreeNode>> FTop;
  int FUpdating = 0;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;

struct TTreeViewProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> ReadOnly = {};
  DOVRA_WINCONTROL_PROPS
  TTVChangedEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnChange after the selection moved, by the user (a click, the
// arrow keys) or in code (Selected set, the selected node deleted); focus
// runs none.
class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  TTreeNodes& Items() { return *FItems; }
  TTreeNode* Selected() const { return LSelected; }
  void SetSelected(TTreeNode* node);
  void FullExpand();
  void FullCollapse();
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  // The node drawn at a client point, or nullptr (needs the widget).
  TTreeNode* GetNodeAt(int32_t x, int32_t y) const;
  TTVChangedEvent OnChange;
  using Props = TTreeViewProps;
  void Apply(const TTreeViewProps& p);
  const char* ClassName() const override { return "TTreeView"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  bool ClicksOnRelease() const override { return false; }

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  void Rebuild();
  void PushSelected();
  void NodeExpandedChanged(TTreeNode* node);
  void NodeGone(TTreeNode* node);
  std::unique_ptr<TTreeNodes> FItems;
  TTreeNode* LSelected = nullptr;  // not owned; one of FItems
  bool FReadOnly = false;
  bool FPushing = false;
};

enum TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

struct TToolButtonProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TToolButtonStyle> Style = {};
  std::optional<bool> Down = {};
  std::optional<int32_t> ImageIndex = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

// A button of a tool bar; the bar places and sizes it.
// Events: OnClick for the user's click and for Click(); Down set in code
// runs none.
class TToolButton : public TGraphicControl {
 public:
  explicit TToolButton(TComponent* owner);
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle style);
  bool Down() const { return FDown; }
  void SetDown(bool on);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t i) { FImageIndex = i; }
  TToolBar* ToolBar() const;
  void SetParent(TWinControl* parent) override;
  void SetVisible(bool visible) override;
  // A check button toggles Down before OnClick.
  void Click() override;
  void Paint(TCanvas& canvas) override;
  using Props = TToolButtonProps;
  void Apply(const TToolButtonProps& p);
  const char* ClassName() const override { return "TToolButton"; }

 protected:
  void CaptionChanged() override;
  // A separator's width is its own: the bar lays out again.
  void BoundsChanged(bool resized) override;

 private:
  TToolButtonStyle FStyle = tbsButton;
  bool FDown = false;
  int32_t FImageIndex = -1;
};

struct TToolBarProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> ButtonWidth = {};
  std::optional<int32_t> ButtonHeight = {};
  std::optional<bool> ShowCaptions = {};
  std::optional<bool> Wrapable = {};
  std::optional<bool> Flat = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Lays its visible tool buttons out left to right in creation order, each
// ButtonWidth × ButtonHeight (separators their own width), starting a new
// row where one would pass the bar's right edge when Wrapable.
class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* owner);
  int32_t ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int32_t w);
  int32_t ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int32_t h);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool on);
  bool Wrapable() const { return FWrapable; }
  void SetWrapable(bool on);
  bool Flat() const { return FFlat; }
  void SetFlat(bool on);
  int32_t ButtonCount() const;
  TToolButton* Buttons(int32_t i) const;
  // The rows the buttons take after the last layout.
  int32_t RowCount() const { return FRows; }
  // Places the buttons again.
  void ArrangeButtons();
  using Props = TToolBarProps;
  void Apply(const TToolBarProps& p);
  const char* ClassName() const override { return "TToolBar"; }

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void BoundsChanged(bool resized) override;

 private:
  int32_t FButtonWidth = 23;
  int32_t FButtonHeight = 22;
  bool FShowCaptions = false;
  bool FWrapable = true;
  bool FFlat = true;
  int32_t FRows = 0;
  bool FArranging = false;
};

}  // namespace platform::vcl
