// Controls: the model of every visible component (bounds, alignment,
// texts, colours, font, events) with its Qt widget made only when pixels
// are needed: at the form's first show, a grab or a repaint. Until then a
// control costs no widget, so the many forms made at start stay cheap.
//
// Events. A program event (OnClick, OnChange, OnSelect...) fires for the
// user's input (mouse, wheel or keys reaching the control; see FromUser),
// or where the class library fires it for a change made in code; each
// control's declaration gives its rule under "Events:". Focus alone fires
// none of them (only OnEnter and OnExit), nor do Qt's own changes (a list
// that selects its first row on focus), nor does a widget function a test
// calls. Every Qt connection of a control takes Slots() as its context.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Align.h"
#include "platform/vcl/Graphics.h"

class QObject;
class QWidget;

namespace platform::vcl {

class TWinControl;
class TForm;
class TPopupMenu;
struct TControlProps;
struct TWinControlProps;

// "Cannot focus a disabled or invisible window"
DOVRA_DECLARE_EXCEPTION(EInvalidOperation, Exception)

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

enum TShiftFlag : uint16_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64
};
using TShiftState = uint16_t;
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Which scroll bars a control shows.
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// The width of a vertical scroll bar (the height of a horizontal one), as
// every bar of the layer draws it: the desktop style's, 17 before the
// application object exists.
int32_t SystemScrollBarWidth();

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;

// Where a component's caption and hint come from, for the check that holds
// the texts table against every form: the texts table (translated, the
// default), the program's code at run time, or fixed as designed.
enum TTextRole : uint8_t { trTranslated, trByCode, trFixed };

// The short part of a hint "short|long", and the long one (the whole hint
// when it has no bar).
std::u16string GetShortHint(const std::u16string& hint);
std::u16string GetLongHint(const std::u16string& hint);
// The control's hint, or its nearest parent's when it has none.
class TControl;
std::u16string GetHint(const TControl* control);

// A control that its form takes as a button (TButton, the pack's tiles):
// Enter clicks the shown, enabled default one, Escape the cancel one, Alt
// and a letter the one whose accelerator caption marks it ("&Save").
class IFormButton {
 public:
  virtual bool IsDefaultButton() const = 0;
  virtual bool IsCancelButton() const = 0;
  virtual std::u16string AcceleratorCaption() const = 0;

 protected:
  ~IFormButton() = default;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return LParent; }
  virtual void SetParent(TWinControl* parent);

  int32_t Left() const { return FBounds.Left; }
  int32_t Top() const { return FBounds.Top; }
  int32_t Width() const { return FBounds.Width(); }
  int32_t Height() const { return FBounds.Height(); }
  void SetLeft(int32_t v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int32_t v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return FBounds; }
  // The area children are placed in, in the control's own coordinates.
  virtual TRect ClientRect() const { return Rect(0, 0, Width(), Height()); }
  int32_t ClientWidth() const { return ClientRect().Width(); }
  int32_t ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int32_t w) { SetWidth(Width() - ClientWidth() + w); }
  void SetClientHeight(int32_t h) { SetHeight(Height() - ClientHeight() + h); }
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  // The control whose mouse handlers get the event at a point of this one
  // (a control grid's painted child; this control by default), with the
  // point moved into its coordinates.
  virtual TControl& MouseReceiver(TPoint& /*at*/) { return *this; }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent up to a shown form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);
  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(std::u16string caption);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(std::u16string hint);
  // A fixed accessible name and description in place of the caption's and
  // the hint's: a control that shows a secret names itself by its label.
  void SetAccessibleText(std::u16string name, std::u16string description);
  // The accessible name and description the control gives.
  std::u16string AccessibleName() const;
  std::u16string AccessibleDescription() const;
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool show);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool parentFont);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  TPopupMenu* PopupMenu() const { return LPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu) { LPopupMenu = menu; }
  TTextRole TextRole() const { return FTextRole; }
  void SetTextRole(TTextRole role) { FTextRole = role; }

  void BringToFront();
  void SendToBack();
  // Paints at once when the control has pixels; nothing otherwise. Both
  // reach the client widget too (a scroll area's viewport).
  void Repaint();
  void Invalidate();
  // The form the control sits on, or nullptr.
  TForm* ParentForm() const;

  // Runs OnClick (and what the control does on a click) guarded.
  virtual void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;

  // The widget, or nullptr while none is needed.
  QWidget* Widget() const { return FWidget; }
  // The widget whose top-left corner is the client's origin and which the
  // mouse events of the client reach: the widget itself, or a scroll
  // area's viewport inside its frame. nullptr without a widget.
  virtual QWidget* ClientWidget() const { return FWidget; }
  // Makes the widget (and its parents') when it does not exist yet.
  QWidget* HandleNeeded();
  bool HandleAllocated() const { return FWidget != nullptr; }
  // The context object of every Qt connection the control makes to its
  // widget: made with the widget and deleted first when the widget goes
  // (DestroyWidget), which cuts the connections, so that no slot runs on a
  // control that is being destroyed. Used by the layer's controls.
  QObject* Slots();

  using Props = TControlProps;
  void Apply(const TControlProps& p);

  // The name is the widget's object name too.
  void SetName(const std::u16string& newName) override;
  const char* ClassName() const override { return "TControl"; }

 protected:
  // Makes the Qt widget of the control under the parent's widget.
  virtual QWidget* MakeWidget(QWidget* parent) = 0;
  // Mouse presses end here (labels, panels, painted controls) instead of
  // going on to the parent; controls with their own click signal do not
  // click on a mouse release.
  virtual bool ConsumesMouse() const { return false; }
  virtual bool ClicksOnRelease() const { return true; }
  // Pushes the whole model into a newly made widget; overrides call it.
  virtual void ApplyToWidget();
  // Invalidate or Repaint was called (with or without a widget): a control
  // that keeps a picture of its own draws it anew.
  virtual void Invalidated() {}
  // Called after the bounds changed (the widget is moved by the base).
  virtual void BoundsChanged(bool resized);
  virtual void FontChanged();
  // The caption as shown: accelerator marks ("&Save") removed.
  virtual void CaptionChanged() {}
  // Accessible name and description from Caption and Hint (also for the
  // painted controls: grid, speed and tool buttons).
  void AccessibleChanged();
  // The caption changed, with or without a widget (an auto-sized label
  // measures it).
  virtual void CaptionModelChanged() {}
  virtual void DestroyWidget();
  // Where the widget's geometry comes from: the bounds, except for forms.
  virtual void PlaceWidget();
  void Realign();

  TWinControl* LParent = nullptr;   // not owned; the parent lists this control
  QWidget* FWidget = nullptr;       // owned: deleted with the control (or its parent's widget)
  std::unique_ptr<QObject> FSlots;  // the connections' context while FWidget exists

 private:
  friend class TWinControl;
  friend class ControlEvents;
  void ParentFontChanged(const TFont& font);
  void SetBoundsFromAlign(const TRect& r);

  TRect FBounds = Bounds(0, 0, 0, 0);
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentFont = true;
  std::u16string FCaption;
  std::u16string FHint;
  std::optional<std::pair<std::u16string, std::u16string>> FAccessibleText;
  TColor FColor = clBtnFace;
  TFont FFont;
  TCursor FCursor = crDefault;
  TPopupMenu* LPopupMenu = nullptr;  // not owned
  TTextRole FTextRole = trTranslated;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // Children in the order they were given this parent.
  int32_t ControlCount() const { return static_cast<int32_t>(FChildren.size()); }
  TControl* Controls(int32_t i) const { return FChildren.at(static_cast<size_t>(i)); }
  // The place among the parent's windowed controls when Tab moves the
  // focus; -1 (the default) comes after the numbered ones, in creation
  // order.
  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool tabStop) { FTabStop = tabStop; }
  // Multi-line text controls keep Enter and Escape for themselves (no
  // default or cancel button).
  virtual bool WantReturns() const { return false; }
  // Raises EInvalidOperation on a hidden or disabled control.
  virtual void SetFocus();
  bool Focused() const;
  // Re-runs the alignment of the children.
  void AlignControls();
  // True for a control that draws its children itself (a control grid's
  // panels): they get no widgets of their own, and a widget-less child
  // takes no focus.
  virtual bool PaintsChildren() const { return false; }
  // The key-down message alone, as the program sends it: the form's
  // preview, OnKeyDown, then the control's own handling (a grid moves its
  // selection). No short-cut runs, and no key press or key up follows.
  void PerformKeyDown(uint16_t key, TShiftState shift = 0);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  using Props = TWinControlProps;
  void Apply(const TWinControlProps& p);

  const char* ClassName() const override { return "TWinControl"; }

 protected:
  void ApplyToWidget() override;
  void BoundsChanged(bool resized) override;
  void FontChanged() override;
  void DestroyWidget() override;
  // Makes the children's widgets under this one.
  void MakeChildWidgets();
  // The children with ParentFont take this control's font (FontChanged
  // does it, after the widget's).
  void ChildrenFontChanged();
  // Orders the focus chain of the window this control is in by TabOrder.
  void ApplyTabOrder();

 private:
  friend class TControl;
  std::vector<TControl*> FChildren;  // not owned (the owner holds them)
  int32_t FTabOrder = -1;
  bool FTabStop = true;
};

// ---- Declaring forms ---------------------------------------------------
//
// A form reads like its table of controls: one statement per component,
// with its name, where it goes, and a property record of its class written
// with designated initialisers, handlers bound in the same place:
//
//   lb_text = Make<TLabel>(u"lb_text", pn_004,
//                          {.Bounds = {8, 8, 440, 90}, .Align = alClient, .WordWrap = true,
//                           .Caption = u"...", .OnMouseEnter = Bind(this, &Tfm9910::lb_textMouseEnter)});
//
// - A misspelt property does not compile, and neither does a property out
//   of its record's order: every record lists, in this order, the placement
//   (Bounds = {Left, Top, Width, Height}, Align), the class's own properties
//   (as its record declares them), the texts and look of
//   DOVRA_CONTROL_PROPS (Caption, Hint, ShowHint, TextRole, Color, Font,
//   ParentFont, Cursor, Visible, Enabled, Tag, PopupMenu; then TabOrder,
//   TabStop for windowed controls), the class's own events, and the events
//   of DOVRA_CONTROL_EVENTS (OnClick ... OnContextPopup; then OnEnter ...
//   OnKeyPress for windowed controls).
// - A field left out keeps the class's default. The record is applied in
//   its order when the component is made, before any handler of it is set,
//   so that setting Checked or Text there fires nothing; an auto-sized
//   label measures its caption after the bounds.
// - The one-setter-per-line style (SetBounds, SetCaption ...) stays for
//   what code changes at run time.
//
// A new control class declares its record beside it and gives the class
//   using Props = TMyControlProps;
//   void Apply(const TMyControlProps& p);  // ApplyPlacement, own, ApplyControlProps
// (see TLabel). Records nest the font as a record of its own (.Font =
// {.Name = u"Tahoma", .Size = 8, .Style = fsBold}).

// Left, Top, Width, Height; Left at its default means "not given".
struct TBoundsProp {
  static constexpr int32_t kNotGiven = std::numeric_limits<int32_t>::min();
  int32_t Left = kNotGiven;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Given() const { return Left != kNotGiven; }
};

struct TFontProps {
  std::optional<std::u16string> Name = {};
  std::optional<int32_t> Size = {};    // points (8)
  std::optional<int32_t> Height = {};  // pixels (-11), after Size
  std::optional<TColor> Color = {};
  std::optional<TFontStyles> Style = {};
  bool Given() const { return Name || Size || Height || Color || Style; }
  void ApplyTo(TFont& font) const;
};

#define DOVRA_PLACEMENT_PROPS \
  TBoundsProp Bounds = {};    \
  std::optional<TAlign> Align = {};

#define DOVRA_CONTROL_PROPS                   \
  std::optional<std::u16string> Caption = {}; \
  std::optional<std::u16string> Hint = {};    \
  std::optional<bool> ShowHint = {};          \
  std::optional<TTextRole> TextRole = {};     \
  std::optional<TColor> Color = {};           \
  TFontProps Font = {};                       \
  std::optional<bool> ParentFont = {};        \
  std::optional<TCursor> Cursor = {};         \
  std::optional<bool> Visible = {};           \
  std::optional<bool> Enabled = {};           \
  std::optional<int64_t> Tag = {};            \
  TPopupMenu* PopupMenu = nullptr; /* not owned */

#define DOVRA_WINCONTROL_PROPS          \
  DOVRA_CONTROL_PROPS                   \
  std::optional<int32_t> TabOrder = {}; \
  std::optional<bool> TabStop = {};

#define DOVRA_CONTROL_EVENTS        \
  TNotifyEvent OnClick = {};        \
  TNotifyEvent OnDblClick = {};     \
  TMouseEvent OnMouseDown = {};     \
  TMouseEvent OnMouseUp = {};       \
  TMouseMoveEvent OnMouseMove = {}; \
  TNotifyEvent OnMouseEnter = {};   \
  TNotifyEvent OnMouseLeave = {};   \
  TNotifyEvent OnResize = {};       \
  TContextPopupEvent OnContextPopup = {};

#define DOVRA_WINCONTROL_EVENTS \
  DOVRA_CONTROL_EVENTS          \
  TNotifyEvent OnEnter = {};    \
  TNotifyEvent OnExit = {};     \
  TKeyEvent OnKeyDown = {};     \
  TKeyEvent OnKeyUp = {};       \
  TKeyPressEvent OnKeyPress = {};

// The records of controls with nothing of their own.
struct TControlProps {
  DOVRA_PLACEMENT_PROPS
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};
struct TWinControlProps {
  DOVRA_PLACEMENT_PROPS
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Sets a handler when the record gives one.
template <class Slot, class Handler>
void SetHandler(Slot& slot, const Handler& handler) {
  if (handler) slot = handler;
}

// Sets what a record gives: the placement, then texts, look and events.
// Classes call them around their own properties in their Apply.
template <class P>
void ApplyPlacement(TControl& c, const P& p) {
  if (p.Bounds.Given()) c.SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width, p.Bounds.Height);
  if (p.Align) c.SetAlign(*p.Align);
}

template <class P>
void ApplyControlProps(TControl& c, const P& p) {
  if (p.Font.Given()) p.Font.ApplyTo(c.Font());
  if (p.ParentFont) c.SetParentFont(*p.ParentFont);
  if (p.Caption) c.SetCaption(*p.Caption);
  if (p.Hint) c.SetHint(*p.Hint);
  if (p.ShowHint) c.SetShowHint(*p.ShowHint);
  if (p.TextRole) c.SetTextRole(*p.TextRole);
  if (p.Color) c.SetColor(*p.Color);
  if (p.Cursor) c.SetCursor(*p.Cursor);
  if (p.Visible) c.SetVisible(*p.Visible);
  if (p.Enabled) c.SetEnabled(*p.Enabled);
  if (p.Tag) c.SetTag(*p.Tag);
  if (p.PopupMenu != nullptr) c.SetPopupMenu(p.PopupMenu);
  if constexpr (requires { p.TabOrder; }) {
    auto& w = static_cast<TWinControl&>(c);
    if (p.TabOrder) w.SetTabOrder(*p.TabOrder);
    if (p.TabStop) w.SetTabStop(*p.TabStop);
  }
  // A class whose OnClick has its own signature (the navigator's) sets it
  // itself.
  if constexpr (std::is_assignable_v<TNotifyEvent&, decltype(p.OnClick)>) SetHandler(c.OnClick, p.OnClick);
  SetHandler(c.OnDblClick, p.OnDblClick);
  SetHandler(c.OnMouseDown, p.OnMouseDown);
  SetHandler(c.OnMouseUp, p.OnMouseUp);
  SetHandler(c.OnMouseMove, p.OnMouseMove);
  SetHandler(c.OnMouseEnter, p.OnMouseEnter);
  SetHandler(c.OnMouseLeave, p.OnMouseLeave);
  SetHandler(c.OnResize, p.OnResize);
  SetHandler(c.OnContextPopup, p.OnContextPopup);
  if constexpr (requires { p.OnEnter; }) {
    auto& w = static_cast<TWinControl&>(c);
    SetHandler(w.OnEnter, p.OnEnter);
    SetHandler(w.OnExit, p.OnExit);
    SetHandler(w.OnKeyDown, p.OnKeyDown);
    SetHandler(w.OnKeyUp, p.OnKeyUp);
    SetHandler(w.OnKeyPress, p.OnKeyPress);
  }
}

// The component that owns what is made at where: where itself when it is a
// form or a data module, else the first of its owners that is one (so that
// a label made on a panel belongs to the panel's form); where when none is.
TComponent* DesignOwner(TComponent* where);
// Puts a made component at where: a control on a windowed control becomes
// its child, a menu item goes into a menu or under an item.
void PlaceAt(TComponent* made, TComponent* where);

// Makes a component of class T named name at where (its owner is
// DesignOwner(where); see PlaceAt), without a record.
template <class T>
T* Make(std::u16string_view name, TComponent* where) {
  auto* made = new T(DesignOwner(where));
  made->SetName(std::u16string(name));
  PlaceAt(made, where);
  return made;
}

// A class with a property record.
template <class T>
concept Declarable = requires {
  typename T::Props;
};

// The same with the class's property record (see "Declaring forms").
template <Declarable T>
T* Make(std::u16string_view name, TComponent* where, const typename T::Props& props) {
  T* made = Make<T>(name, where);
  made->Apply(props);
  return made;
}

// A handler bound to a member function: Bind(this, &Tfm1234::FormShow).
template <class C, class R, class... A>
std::function<R(A...)> Bind(C* object, R (C::*method)(A...)) {
  return [object, method](A... args) { return (object->*method)(std::forward<A>(args)...); };
}

}  // namespace platform::vcl
