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
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool on);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool on);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool on);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool on);
  TAlignment Alignment() const { return FAlignment; }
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
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TAlignment FAlignment = taLeftJustify;
};

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised };

struct TPanelProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TBevelCut> BevelOuter = {};
  std::optional<int32_t> BorderWidth = {};
  std::optional<bool> ParentBackground = {};
  std::optional<TAlignment> Alignment = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut bevel);
  // A band of the panel's colour inside its bevel: the children's area
  // shrinks by it on every side.
  int32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t width);
  TRect ClientRect() const override;
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool on);
  // The caption's place across the panel; it is always centred vertically.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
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
  TBevelCut FBevelOuter = bvRaised;
  int32_t FBorderWidth = 0;
  bool FParentBackground = false;
  TAlignment FAlignment = taCenter;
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
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t n);
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char16_t c);
  const std::u16string& TextHint() const { return FTextHint; }
  void SetTextHint(std::u16string hint);
  bool ReadOnly() const { return FReadOnly; }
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
  std::u16string FText;
  int32_t FMaxLength = 0;
  char16_t FPasswordChar = 0;
  std::u16string FTextHint;
  bool FReadOnly = false;
  bool FPushing = false;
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
  TStringList& Items() { return FItems; }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style);
  bool Sorted() const { return FItems.Sorted(); }
  void SetSorted(bool on) { FItems.SetSorted(on); }
  int32_t DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int32_t n);
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t index);
  std::u16string Text() const;
  void SetText(const std::u16string& text);
  // Limits typing in the editable style (0: none); a longer text the
  // program sets stays whole, as in an edit.
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t n);
  // The drop-down list opens right-aligned under the box.
  bool RightAlignedList() const { return FRightList; }
  void SetRightAlignedList(bool on) { FRightList = on; }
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
  TStringList FItems;
  TComboBoxStyle FStyle = csDropDown;
  int32_t FMaxLength = 0;
  int32_t FDropDownCount = 8;
  int32_t FItemIndex = -1;
  std::u16string FText;
  bool FRightList = false;
  bool FPushing = false;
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
  TStringList& Items() { return FItems; }
  bool Sorted() const { return FItems.Sorted(); }
  void SetSorted(bool on) { FItems.SetSorted(on); }
  int32_t ItemIndex() const { return FItemIndex; }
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
  TStringList FItems;
  int32_t FItemIndex = -1;
  bool FPushing = false;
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
  bool Checked() const { return FChecked; }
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
  bool FChecked = false;
  bool FPushing = false;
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
  TStringList& Lines() { return FLines; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool on);
  // A bar named here always shows; the others only while needed.
  TScrollStyle ScrollBars() const { return FScrollBars; }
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
  TStringList FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FPushing = false;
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
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t Position() const { return FPosition; }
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
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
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
  TBrush& Brush() { return FBrush; }
  TPen& Pen() { return FPen; }
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType shape);
  void Paint(TCanvas& canvas) override;
  using Props = TShapeProps;
  void Apply(const TShapeProps& p);
  const char* ClassName() const override { return "TShape"; }

 private:
  TBrush FBrush;
  TPen FPen;
  TShapeType FShape = stRectangle;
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
  TPicture& Picture() { return FPicture; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool on);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool on);
  bool Center() const { return FCenter; }
  void SetCenter(bool on);
  // Kept for the designs: the picture's own alpha is always drawn, so what
  // lies beneath shows through its transparent parts either way.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool on) { FTransparent = on; }
  void Paint(TCanvas& canvas) override;
  using Props = TImageProps;
  void Apply(const TImageProps& p);
  const char* ClassName() const override { return "TImage"; }

 private:
  TPicture FPicture;
  bool FStretch = false;
  bool FProportional = false;
  bool FCenter = false;
  bool FTransparent = false;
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
  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t result) { FModalResult = result; }
  bool Default() const { return FDefault; }
  // The default button carries its mark (Qt's default frame); Enter is the
  // form's key handling, not Qt's.
  void SetDefault(bool on);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool on) { FCancel = on; }
  // The form's ModalResult becomes the button's (when set), then OnClick,
  // which may set it back to mrNone.
  void Click() override;
  using Props = TButtonProps;
  void Apply(const TButtonProps& p);
  const char* ClassName() const override { return "TButton"; }
  bool IsDefaultButton() const override { return FDefault; }
  bool IsCancelButton() const override { return FCancel; }
  std::u16string AcceleratorCaption() const override { return Caption(); }

 protected:
  bool ClicksOnRelease() const override { return false; }
  QWidget* MakeWidget(QWidget* parent) override;
  void CaptionChanged() override;

 private:
  int32_t FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
};

class TBitBtn : public TButton {
 public:
  using TButton::TButton;
  TBitmap& Glyph() { return FGlyph; }
  const char* ClassName() const override { return "TBitBtn"; }

 private:
  TBitmap FGlyph;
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
  bool Flat() const { return FFlat; }
  void SetFlat(bool on) { FFlat = on; }
  bool Down() const { return FDown; }
  void SetDown(bool on);
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t g) { FGroupIndex = g; }
  TBitmap& Glyph() { return FGlyph; }
  void Click() override;
  void Paint(TCanvas& canvas) override;
  using Props = TSpeedButtonProps;
  void Apply(const TSpeedButtonProps& p);
  const char* ClassName() const override { return "TSpeedButton"; }

 private:
  TBitmap FGlyph;
  bool FFlat = false;
  bool FDown = false;
  int32_t FGroupIndex = 0;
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
  TPageControl* PageControl() const { return LPageControl; }
  // Also parents the sheet to the page control.
  void SetPageControl(TPageControl* pageControl);
  int32_t PageIndex() const;
  bool TabVisible() const { return FTabVisible; }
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
  TPageControl* LPageControl = nullptr;  // not owned
  bool FTabVisible = true;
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
  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  TTabSheet* Pages(int32_t i) const { return FPages.at(static_cast<size_t>(i)); }
  TTabSheet* ActivePage() const { return FActive; }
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
  std::vector<TTabSheet*> FPages;  // not owned
  TTabSheet* FActive = nullptr;    // not owned
  bool FPushing = false;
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
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);
  // Read at each tick; an empty handler lets the ticks pass.
  TNotifyEvent OnTimer;
  using Props = TTimerProps;
  void Apply(const TTimerProps& p);
  const char* ClassName() const override { return "TTimer"; }

 private:
  void Restart();
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  int FId = 0;
};

}  // namespace platform::vcl
