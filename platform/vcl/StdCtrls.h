// The standard controls the forms are built of: labels, panels, edits,
// combo and list boxes, check and radio buttons, group boxes, memos,
// progress bars, shapes, images, buttons, page controls, and the timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace platform::vcl {

class TTimer;

// The caption as shown: "&&" is one "&", a single "&" marks the next
// letter as the accelerator and is dropped.
std::u16string StripAccelChars(std::u16string_view caption);

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

struct TLabelProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> AutoSize = {};
  std::optional<bool> WordWrap = {};
  std::optional<bool> Transparent = {};
  std::optional<bool> ShowAccelChar = {};
  std::optional<TAlignment> Alignment = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  using Props = TLabelProps;
  void Apply(const TLabelProps& p);
  const char* ClassName() const override { return "TLabel"; }

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  void CaptionChanged() override;
  void CaptionModelChanged() override { AdjustSize(); }
  void FontChanged() override;

 private:
  void AdjustSize();
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  bool showAccelChar_ = true;
  TAlignment alignment_ = taLeftJustify;
};

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised };

struct TPanelProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TBevelCut> BevelOuter = {};
  std::optional<int32_t> BorderWidth = {};
  std::optional<bool> ParentBackground = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);
  // A band of the panel's colour inside its bevel: the children's area
  // shrinks by it on every side.
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t width);
  TRect ClientRect() const override;
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool on);
  using Props = TPanelProps;
  void Apply(const TPanelProps& p);
  const char* ClassName() const override { return "TPanel"; }

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  void CaptionChanged() override;

 private:
  friend class PanelWidget;
  TBevelCut bevelOuter_ = bvRaised;
  int32_t borderWidth_ = 0;
  bool parentBackground_ = false;
};

struct TEditProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> MaxLength = {};
  std::optional<char16_t> PasswordChar = {};
  std::optional<std::u16string> TextHint = {};
  std::optional<bool> ReadOnly = {};
  std::optional<std::u16string> Text = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnChange for every change of Text, typed or set in code.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  std::u16string Text() const;
  void SetText(const std::u16string& text);
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t n);
  char16_t PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char16_t c);
  const std::u16string& TextHint() const { return textHint_; }
  void SetTextHint(std::u16string hint);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  void SelectAll();
  TNotifyEvent OnChange;
  using Props = TEditProps;
  void Apply(const TEditProps& p);
  const char* ClassName() const override { return "TEdit"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  void TextEdited(std::u16string text);
  int WidgetLimit() const;
  std::u16string text_;
  int32_t maxLength_ = 0;
  char16_t passwordChar_ = 0;
  std::u16string textHint_;
  bool readOnly_ = false;
  bool pushing_ = false;
};

enum TComboBoxStyle : uint8_t { csDropDown, csDropDownList };

struct TComboBoxProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TComboBoxStyle> Style = {};
  std::optional<bool> Sorted = {};
  std::optional<int32_t> DropDownCount = {};
  std::optional<int32_t> MaxLength = {};
  std::optional<bool> RightAlignedList = {};
  std::vector<std::u16string> Items = {};  // empty: not given
  std::optional<int32_t> ItemIndex = {};
  std::optional<std::u16string> Text = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnChange = {};
  TNotifyEvent OnSelect = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: a pick from the list (mouse, arrow keys, wheel) runs OnClick,
// OnSelect, then OnChange; each typed change runs OnChange; ItemIndex and
// Text set in code run none.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);
  TStringList& Items() { return items_; }
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool on) { items_.SetSorted(on); }
  int32_t DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int32_t n);
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t index);
  std::u16string Text() const;
  void SetText(const std::u16string& text);
  // Limits typing in the editable style (0: none); a longer text the
  // program sets stays whole, as in an edit.
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t n);
  // The drop-down list opens right-aligned under the box.
  bool RightAlignedList() const { return rightList_; }
  void SetRightAlignedList(bool on) { rightList_ = on; }
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  using Props = TComboBoxProps;
  void Apply(const TComboBoxProps& p);
  const char* ClassName() const override { return "TComboBox"; }

 protected:
  bool ClicksOnRelease() const override { return false; }
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  friend class ComboWidget;
  void ItemsChanged();
  void Picked(int index);
  void Edited(std::u16string text);
  void ConnectEditor();
  void ApplyLimit();
  TStringList items_;
  TComboBoxStyle style_ = csDropDown;
  int32_t maxLength_ = 0;
  int32_t dropDownCount_ = 8;
  int32_t itemIndex_ = -1;
  std::u16string text_;
  bool rightList_ = false;
  bool pushing_ = false;
};

struct TListBoxProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> Sorted = {};
  std::vector<std::u16string> Items = {};  // empty: not given
  std::optional<int32_t> ItemIndex = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnClick when the user moves the selection (a click on another
// line, the arrow keys); ItemIndex set in code, focus and changes of the
// lines run none.
class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);
  TStringList& Items() { return items_; }
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool on) { items_.SetSorted(on); }
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t index);
  using Props = TListBoxProps;
  void Apply(const TListBoxProps& p);
  const char* ClassName() const override { return "TListBox"; }

 protected:
  bool ClicksOnRelease() const override { return false; }
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  void ItemsChanged();
  TStringList items_;
  int32_t itemIndex_ = -1;
  bool pushing_ = false;
};

struct TButtonControlProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> Checked = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnClick when the user toggles the box, and when Checked changes
// in code (a radio button's only when it becomes checked).
class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  using Props = TButtonControlProps;
  void Apply(const TButtonControlProps& p);
  const char* ClassName() const override { return "TButtonControl"; }

 protected:
  bool ClicksOnRelease() const override { return false; }
  void ApplyToWidget() override;
  void CaptionChanged() override;
  // From the widget: the user toggled it.
  void Toggled(bool on);
  virtual void CheckedChanged() {}
  // Whether Checked set to false in code runs OnClick.
  virtual bool ClicksWhenUnchecked() const { return true; }
  bool checked_ = false;
  bool pushing_ = false;
};

class TCheckBox : public TButtonControl {
 public:
  explicit TCheckBox(TComponent* owner);
  const char* ClassName() const override { return "TCheckBox"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
};

class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner);
  const char* ClassName() const override { return "TRadioButton"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void CheckedChanged() override;
  bool ClicksWhenUnchecked() const override { return false; }
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  TRect ClientRect() const override;
  const char* ClassName() const override { return "TGroupBox"; }

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void CaptionChanged() override;
};

struct TMemoProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> ReadOnly = {};
  std::optional<bool> WordWrap = {};
  std::optional<TScrollStyle> ScrollBars = {};
  std::vector<std::u16string> Lines = {};  // empty: not given
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnChange for every change of the lines, typed or made in code.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  TStringList& Lines() { return lines_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  // A bar named here always shows; the others only while needed.
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle bars);
  bool WantReturns() const override { return true; }
  TNotifyEvent OnChange;
  using Props = TMemoProps;
  void Apply(const TMemoProps& p);
  const char* ClassName() const override { return "TMemo"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  void LinesChanged();
  TStringList lines_;
  bool readOnly_ = false;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = ssNone;
  bool pushing_ = false;
};

struct TProgressBarProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> Min = {};
  std::optional<int32_t> Max = {};
  std::optional<int32_t> Position = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* owner);
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  void SetPosition(int32_t v);
  using Props = TProgressBarProps;
  void Apply(const TProgressBarProps& p);
  const char* ClassName() const override { return "TProgressBar"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;

 private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
};

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// Controls that draw themselves through a canvas.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TGraphicControl"; }
  // Draws the control onto the canvas, in its own coordinates.
  virtual void Paint(TCanvas& canvas) = 0;

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
};

struct TShapeProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TShapeType> Shape = {};
  std::optional<TColor> BrushColor = {};
  std::optional<TBrushStyle> BrushStyle = {};
  std::optional<TColor> PenColor = {};
  std::optional<int32_t> PenWidth = {};
  std::optional<TPenStyle> PenStyle = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* owner) : TGraphicControl(owner) {}
  TBrush& Brush() { return brush_; }
  TPen& Pen() { return pen_; }
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);
  void Paint(TCanvas& canvas) override;
  using Props = TShapeProps;
  void Apply(const TShapeProps& p);
  const char* ClassName() const override { return "TShape"; }

 private:
  TBrush brush_;
  TPen pen_;
  TShapeType shape_ = stRectangle;
};

struct TImageProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> Stretch = {};
  std::optional<bool> Proportional = {};
  std::optional<bool> Center = {};
  std::optional<bool> Transparent = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  TPicture& Picture() { return picture_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);
  // Kept for the designs: the picture's own alpha is always drawn, so what
  // lies beneath shows through its transparent parts either way.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; }
  void Paint(TCanvas& canvas) override;
  using Props = TImageProps;
  void Apply(const TImageProps& p);
  const char* ClassName() const override { return "TImage"; }

 private:
  TPicture picture_;
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
  bool transparent_ = false;
};

struct TButtonProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> ModalResult = {};
  std::optional<bool> Default = {};
  std::optional<bool> Cancel = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnClick for the user's click, Space, Enter or Escape (as default
// or cancel button) and the caption's marked letter, and for Click().
class TButton : public TWinControl, public IFormButton {
 public:
  explicit TButton(TComponent* owner);
  int32_t ModalResult() const { return modalResult_; }
  void SetModalResult(int32_t result) { modalResult_ = result; }
  bool Default() const { return default_; }
  // The default button carries its mark (Qt's default frame); Enter is the
  // form's key handling, not Qt's.
  void SetDefault(bool on);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; }
  // The form's ModalResult becomes the button's (when set), then OnClick,
  // which may set it back to mrNone.
  void Click() override;
  using Props = TButtonProps;
  void Apply(const TButtonProps& p);
  const char* ClassName() const override { return "TButton"; }
  bool IsDefaultButton() const override { return default_; }
  bool IsCancelButton() const override { return cancel_; }
  std::u16string AcceleratorCaption() const override { return Caption(); }

 protected:
  bool ClicksOnRelease() const override { return false; }
  QWidget* MakeWidget(QWidget* parent) override;
  void CaptionChanged() override;

 private:
  int32_t modalResult_ = 0;
  bool default_ = false;
  bool cancel_ = false;
};

class TBitBtn : public TButton {
 public:
  using TButton::TButton;
  TBitmap& Glyph() { return glyph_; }
  const char* ClassName() const override { return "TBitBtn"; }

 private:
  TBitmap glyph_;
};

struct TSpeedButtonProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> Flat = {};
  std::optional<bool> Down = {};
  std::optional<int32_t> GroupIndex = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

// Events: OnClick for the user's click and for Click(); Down set in code
// runs none.
class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* owner) : TGraphicControl(owner) {}
  bool Flat() const { return flat_; }
  void SetFlat(bool on) { flat_ = on; }
  bool Down() const { return down_; }
  void SetDown(bool on);
  int32_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int32_t g) { groupIndex_ = g; }
  TBitmap& Glyph() { return glyph_; }
  void Click() override;
  void Paint(TCanvas& canvas) override;
  using Props = TSpeedButtonProps;
  void Apply(const TSpeedButtonProps& p);
  const char* ClassName() const override { return "TSpeedButton"; }

 private:
  TBitmap glyph_;
  bool flat_ = false;
  bool down_ = false;
  int32_t groupIndex_ = 0;
};

class TPageControl;

struct TTabSheetProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<bool> TabVisible = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  // Also parents the sheet to the page control.
  void SetPageControl(TPageControl* pageControl);
  int32_t PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on);
  void SetParent(TWinControl* parent) override;
  using Props = TTabSheetProps;
  void Apply(const TTabSheetProps& p);
  const char* ClassName() const override { return "TTabSheet"; }

 protected:
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void CaptionChanged() override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;  // not owned
  bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

struct TPageControlProps {
  DOVRA_PLACEMENT_PROPS
  DOVRA_WINCONTROL_PROPS
  TTabChangingEvent OnChanging = {};
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: a click on a tab runs OnChanging, which may veto, then OnChange
// (SelectPage does the same); ActivePage set in code runs neither.
class TPageControl : public TWinControl {
 public:
  // The tab row's height above the sheets.
  static constexpr int32_t kTabHeight = 24;

  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  TTabSheet* Pages(int32_t i) const { return pages_.at(static_cast<size_t>(i)); }
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int32_t ActivePageIndex() const;
  void SetActivePageIndex(int32_t index);
  TRect ClientRect() const override;
  // Selects a page as a click on its tab does: OnChanging may veto, then
  // OnChange follows.
  bool SelectPage(int32_t index);

  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;
  using Props = TPageControlProps;
  void Apply(const TPageControlProps& p);
  const char* ClassName() const override { return "TPageControl"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  // The sheets, a caption, a tab's visibility or the active page changed:
  // the tab row follows. A control with a widget of its own overrides it.
  virtual void TabsChanged();

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  std::vector<TTabSheet*> pages_;  // not owned
  TTabSheet* active_ = nullptr;    // not owned
  bool pushing_ = false;
};

struct TTimerProps {
  std::optional<uint32_t> Interval = {};
  std::optional<bool> Enabled = {};
  std::optional<int64_t> Tag = {};
  TNotifyEvent OnTimer = {};
};

// A timer component: ticks every Interval ms while Enabled and OnTimer is
// set; a new Interval starts the count again.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Read at each tick; an empty handler lets the ticks pass.
  TNotifyEvent OnTimer;
  using Props = TTimerProps;
  void Apply(const TTimerProps& p);
  const char* ClassName() const override { return "TTimer"; }

 private:
  void Restart();
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  int id_ = 0;
};

}  // namespace platform::vcl
