// Controls: the model of every visible component (bounds, alignment,
// texts, colours, font, events) with its Qt widget made only when pixels
// are needed: at the form's first show, a grab or a repaint. Until then a
// control costs no widget, so the many forms made at start stay cheap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Align.h"
#include "platform/vcl/Graphics.h"

class QWidget;

namespace platform::vcl {

class TWinControl;
class TForm;
class TPopupMenu;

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

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;

// The short part of a hint "short|long", and the long one (the whole hint
// when it has no bar).
std::u16string GetShortHint(const std::u16string& hint);
std::u16string GetLongHint(const std::u16string& hint);
// The control's hint, or its nearest parent's when it has none.
class TControl;
std::u16string GetHint(const TControl* control);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int32_t Left() const { return bounds_.Left; }
  int32_t Top() const { return bounds_.Top; }
  int32_t Width() const { return bounds_.Width(); }
  int32_t Height() const { return bounds_.Height(); }
  void SetLeft(int32_t v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int32_t v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return bounds_; }
  // The area children are placed in, in the control's own coordinates.
  virtual TRect ClientRect() const { return Rect(0, 0, Width(), Height()); }
  int32_t ClientWidth() const { return ClientRect().Width(); }
  int32_t ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int32_t w) { SetWidth(Width() - ClientWidth() + w); }
  void SetClientHeight(int32_t h) { SetHeight(Height() - ClientHeight() + h); }
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent up to a shown form.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string caption);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

  void BringToFront();
  void SendToBack();
  // Paints at once when the control has pixels; nothing otherwise.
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
  QWidget* Widget() const { return widget_; }
  // Makes the widget (and its parents') when it does not exist yet.
  QWidget* HandleNeeded();
  bool HandleAllocated() const { return widget_ != nullptr; }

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
  // Called after the bounds changed (the widget is moved by the base).
  virtual void BoundsChanged(bool resized);
  virtual void FontChanged();
  // The caption as shown: accelerator marks ("&Save") removed.
  virtual void CaptionChanged() {}
  // The caption changed, with or without a widget (an auto-sized label
  // measures it).
  virtual void CaptionModelChanged() {}
  virtual void DestroyWidget();
  // Where the widget's geometry comes from: the bounds, except for forms.
  virtual void PlaceWidget();
  void Realign();

  TWinControl* parent_ = nullptr;  // not owned; the parent lists this control
  QWidget* widget_ = nullptr;      // owned: deleted with the control (or its parent's widget)

 private:
  friend class TWinControl;
  friend class ControlEvents;
  void ParentFontChanged(const TFont& font);
  void SetBoundsFromAlign(const TRect& r);

  TRect bounds_ = Bounds(0, 0, 0, 0);
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  bool parentFont_ = true;
  std::u16string caption_;
  std::u16string hint_;
  TColor color_ = clBtnFace;
  TFont font_;
  TCursor cursor_ = crDefault;
  TPopupMenu* popupMenu_ = nullptr;  // not owned
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // Children in the order they were given this parent.
  int32_t ControlCount() const { return static_cast<int32_t>(children_.size()); }
  TControl* Controls(int32_t i) const { return children_.at(static_cast<size_t>(i)); }
  // The place among the parent's windowed controls when Tab moves the
  // focus; -1 (the default) comes after the numbered ones, in creation
  // order.
  int32_t TabOrder() const { return tabOrder_; }
  void SetTabOrder(int32_t order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
  // Multi-line text controls keep Enter and Escape for themselves (no
  // default or cancel button).
  virtual bool WantReturns() const { return false; }
  // Raises EInvalidOperation on a hidden or disabled control.
  virtual void SetFocus();
  bool Focused() const;
  // Re-runs the alignment of the children.
  void AlignControls();
  // The key-down message alone, as the program sends it: the form's
  // preview, OnKeyDown, then the control's own handling (a grid moves its
  // selection). No short-cut runs, and no key press or key up follows.
  void PerformKeyDown(uint16_t key, TShiftState shift = 0);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  const char* ClassName() const override { return "TWinControl"; }

 protected:
  void ApplyToWidget() override;
  void BoundsChanged(bool resized) override;
  void FontChanged() override;
  void DestroyWidget() override;
  // Makes the children's widgets under this one.
  void MakeChildWidgets();
  // Orders the focus chain of the window this control is in by TabOrder.
  void ApplyTabOrder();

 private:
  friend class TControl;
  std::vector<TControl*> children_;  // not owned (the owner holds them)
  int32_t tabOrder_ = -1;
  bool tabStop_ = true;
};

// Makes a component of class T owned by owner, named name (and when it is
// a control and owner a windowed control, parented to it as well).
template <class T>
T* Make(std::u16string_view name, TComponent* owner) {
  auto* made = new T(owner);
  made->SetName(std::u16string(name));
  if constexpr (std::is_base_of_v<TControl, T>) {
    if (auto* parent = dynamic_cast<TWinControl*>(owner)) made->SetParent(parent);
  }
  return made;
}

// A handler bound to a member function: Bind(this, &Tfm1234::FormShow).
template <class C, class R, class... A>
std::function<R(A...)> Bind(C* object, R (C::*method)(A...)) {
  return [object, method](A... args) { return (object->*method)(std::forward<A>(args)...); };
}

}  // namespace platform::vcl
