// Windowed controls that paint themselves through a canvas and keep their
// own hover and press state: the base of the grids, the data controls and
// the component pack's painted controls.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class QPainter;

namespace platform::vcl {

struct TCustomControlProps {
  DOVRA_PLACEMENT_PROPS
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// What a derived control needs to know:
// - Paint(canvas) draws the whole client, in client coordinates, onto
//   Canvas() (the same object, so that handlers the paint runs draw there
//   too). The base fills the client with Color. Paint runs only while the
//   control has a widget, so a control never shown costs no paint (nor
//   reads what it would paint). Invalidate() asks for a paint (posted and
//   coalesced), Repaint() paints at once.
// - An exception escaping Paint is caught: it reaches the exception dialog
//   once the paint is over (posted, so no dialog opens inside a paint), and
//   the widget keeps what it showed. PaintException() does the same for an
//   exception the control catches itself inside a catch block.
// - Frozen() true keeps the last picture: Paint is not called (a data
//   control whose dataset has its controls disabled).
// - The program's handlers (OnMouseDown, OnKeyDown ...) run first, from the
//   layer's event filter; the protected hooks below are the control's own
//   handling of the same input and run after them, unless the handler freed
//   the control or used the key up (Key := 0). The hooks see the user's
//   input only (and PerformKeyDown's keys, as the user's).
// - MouseInControl() and Pressed() change before MouseEnter, MouseLeave,
//   MouseDown and MouseUp run, and each change invalidates.
// - Children get widgets of their own (they draw themselves over this
//   control) unless PaintsChildren() is true; then PaintWithin paints them.
// - TabStop decides whether the control takes the focus (click and Tab);
//   WantsKey keeps Tab and Shift+Tab from moving the focus on.
// - Inside Paint (and the handlers it runs) Color and Font changes reach
//   the model only, not the widget, so that a handler setting them per
//   panel or row asks for no further paint.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;

  // The canvas of the paint in progress; between paints it draws nothing.
  TCanvas& Canvas() { return FCanvas; }
  // True between the pointer's entering and leaving the control.
  bool MouseInControl() const { return FMouseInControl; }
  // True while the left button, pressed over the control, is held.
  bool Pressed() const { return FPressed; }
  // True while Paint runs.
  bool Painting() const { return FPainting; }

  using Props = TCustomControlProps;
  void Apply(const TCustomControlProps& p);
  const char* ClassName() const override { return "TCustomControl"; }

 protected:
  virtual void Paint(TCanvas& canvas);
  virtual bool Frozen() const { return false; }
  // After each paint, also one that threw (a grid posts what its handlers
  // changed).
  virtual void PaintDone() {}
  // Whether the pointer's entering, leaving, pressing and releasing ask for
  // a paint (the faces of hover and press); a control that draws its own
  // pointer feedback says no.
  virtual bool PaintsPointerState() const { return true; }
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseMove(TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void DblClick() {}
  // One notch is 120; true when the control used the turn (else it goes on
  // to the parent).
  virtual bool MouseWheel(TShiftState /*shift*/, int32_t /*delta*/) { return false; }
  virtual void KeyDown(uint16_t& /*key*/, TShiftState /*shift*/) {}
  // Tab (9) reaches KeyDown only when this says so.
  virtual bool WantsKey(uint16_t /*key*/, TShiftState /*shift*/) const { return false; }
  // The widget's client changed size.
  virtual void Resized() {}

  // Paints with the canvas's origin at area's top-left corner and its
  // drawing clipped to area, for the length of draw; only inside Paint.
  void PaintWithin(const TRect& area, const std::function<void()>& draw);
  // Inside a catch block: the exception goes to the exception dialog once
  // the event being handled is over.
  void PaintException() noexcept;
  // Runs work (guarded) once the event being handled is over; nothing
  // without a widget, or once the widget is gone.
  void Post(std::function<void()> work);

  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  void FontChanged() override;

 private:
  friend class PaintedEvents;
  TCanvas FCanvas;
  QPainter* LPainter = nullptr;  // not owned: the paint event's, while it runs
  bool FMouseInControl = false;
  bool FPressed = false;
  bool FPainting = false;
};

}  // namespace platform::vcl
