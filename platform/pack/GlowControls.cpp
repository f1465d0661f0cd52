/*
 * Draws two-tone faces for a push button and for the buttons of a data navigator. Both pick a
 * TGlowColors for the pointer state and hand it to PaintGlowFace, then draw a caption or an arrow
 * on top. The control's own Color is the upper half of the resting face, so changing it restyles
 * that state alone. Apply takes over the props that are given and leaves the rest as they were.
 */
#include "platform/pack/GlowControls.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/pack/MetroTile.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {

// An empty or inverted rect draws nothing. An odd row goes to the lower half: Top 0 and height 31
// give half = 15, so 15 rows above and 16 below. The frame comes last because the two fills cover
// the edge.
void PaintGlowFace(vcl::TCanvas& canvas, const TRect& r, const TGlowColors& colors) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const int32_t half = r.Top + r.Height() / 2;
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = colors.Color;
  canvas.FillRect(Rect(r.Left, r.Top, r.Right, half));
  canvas.Brush.Color = colors.MirrorColor;
  canvas.FillRect(Rect(r.Left, half, r.Right, r.Bottom));
  canvas.Brush.Color = colors.BorderColor;
  canvas.FrameRect(r);
}

// --- TGlowButton

TGlowButton::TGlowButton(TComponent* owner) : TCustomControl(owner) {
  SetColor(0xF4F4F4);
  SetTabStop(true);
  SetBounds(0, 0, 100, 32);
}

// Down is tested before hot, since a button shown as down has the pointer over it as well.
TGlowColors TGlowButton::Look(bool hot, bool down) const {
  if (down) return {0xF1C79F, 0xE8AC73, 0x8C5A22};
  if (hot) return {0xFBE6D1, 0xF7D3AE, 0xB2722B};
  return {Color(), 0xE4E4E4, 0xA0A0A0};
}

// The form's result is set before the inherited Click, so whatever that runs finds it in place and
// can still change it.
void TGlowButton::Click() {
  GiveModalResult(*this, FModalResult);
  TCustomControl::Click();
}

void TGlowButton::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  ClickOnSpace(*this, key, shift);
}

// Mid grey 0x808080 has luma 128. On the resting face 0xF4F4F4 over 0xE4E4E4 (244 and 228) the
// gaps are 116 and 100, so the grey stays; on the down face (191 and 161) they are 63 and 33, so
// the caption turns black.
TColor GlowCaptionColor(TColor font, const TGlowColors& face) {
  // Luma of a BGR colour, 0 to 255.
  const auto luma = [](TColor c) {
    return (299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF)) / 1000;
  };
  const int32_t lighter = std::max(luma(face.Color), luma(face.MirrorColor));
  const int32_t darker = std::min(luma(face.Color), luma(face.MirrorColor));
  const int32_t text = static_cast<int32_t>(luma(font));
  // Legible on both halves of the face: else black on a light face, white
  // on a dark one.
  if (std::abs(text - static_cast<int32_t>(lighter)) >= 96 && std::abs(text - static_cast<int32_t>(darker)) >= 96)
    return font;
  return lighter >= 128 ? vcl::clBlack : vcl::clWhite;
}

void TGlowButton::Paint(vcl::TCanvas& canvas) {
  // Sliding off with the mouse button held shows the resting face again; a disabled button keeps
  // that face throughout.
  const bool down = Pressed() && MouseInControl();
  const TGlowColors face = Look(MouseInControl() && Enabled(), down && Enabled());
  PaintGlowFace(canvas, ClientRect(), face);
  // The caption without its accelerator marks, centred.
  const std::u16string text = StripAccelChars(Caption());
  canvas.Font.Assign(Font());
  canvas.Font.SetColor(Enabled() ? GlowCaptionColor(Font().Color(), face) : kDisabledGrey);
  canvas.Brush.Style = vcl::bsClear;
  // A caption wider than the button gives a negative x, so it overhangs both sides equally.
  const int32_t x = (Width() - canvas.TextWidth(text)) / 2;
  const int32_t y = (Height() - canvas.TextHeight(text)) / 2;
  canvas.TextRect(ClientRect(), x, y, text);
}

void TGlowButton::Apply(const TGlowButtonProps& p) {
  ApplyPlacement(*this, p);
  if (p.InitRepeatPause) SetInitRepeatPause(*p.InitRepeatPause);
  if (p.RepeatPause) SetRepeatPause(*p.RepeatPause);
  if (p.ModalResult) SetModalResult(*p.ModalResult);
  if (p.Default) SetDefault(*p.Default);
  if (p.Cancel) SetCancel(*p.Cancel);
  ApplyControlProps(*this, p);
}

// --- TGlowNavigator

TGlowNavigator::TGlowNavigator(TComponent* owner) : TDBNavigator(owner) {
  SetColor(0xF4F4F4);
}

TGlowColors TGlowNavigator::Normal() const {
  return {Color(), FMirror, FBorder};
}

void TGlowNavigator::SetMirrorColor(TColor c) {
  FMirror = c;
  Restyle();
}

void TGlowNavigator::SetBorderColor(TColor c) {
  FBorder = c;
  Restyle();
}

void TGlowNavigator::SetHot(const TGlowColors& c) {
  FHot = c;
  Restyle();
}

void TGlowNavigator::SetDown(const TGlowColors& c) {
  FDown = c;
  Restyle();
}

// The faces are drawn button by button in PaintButton, so each button has to be invalidated.
void TGlowNavigator::Restyle() {
  for (int32_t i = 0; i < vcl::kNavigateButtonCount; ++i) Buttons(static_cast<vcl::TNavigateBtn>(i))->Invalidate();
}

void TGlowNavigator::PaintButton(vcl::TCanvas& canvas, vcl::TNavigateBtn button, const TRect& rect,
                                 const vcl::TNavButtonState& state) {
  // Enabled is tested first, so a disabled button shows neither the hot nor the down face.
  const TGlowColors look = !state.Enabled ? Normal() : state.Down ? FDown : state.Hot ? FHot : Normal();
  PaintGlowFace(canvas, rect, look);
  // An arrow of 4 px a side, with a bar before first and after last.
  const int32_t cx = rect.Left + rect.Width() / 2;
  const int32_t cy = rect.Top + rect.Height() / 2;
  const bool left = button == vcl::nbFirst || button == vcl::nbPrior;
  canvas.Pen.Color = state.Enabled ? look.BorderColor : kDisabledGrey;
  canvas.Pen.Width = 1;
  // Column i reaches i pixels above and below cy, growing from the tip to the base. For next and
  // last the tip is at cx + 2 and the base at cx - 2; the bar at cx + 4 leaves one column free
  // beside the tip.
  for (int32_t i = 0; i <= 4; ++i) {
    const int32_t x = left ? cx - 2 + i : cx + 2 - i;
    canvas.MoveTo(x, cy - i);
    canvas.LineTo(x, cy + i + 1);
  }
  if (button == vcl::nbFirst || button == vcl::nbLast) {
    const int32_t x = button == vcl::nbFirst ? cx - 4 : cx + 4;
    canvas.MoveTo(x, cy - 4);
    canvas.LineTo(x, cy + 5);
  }
}

void TGlowNavigator::Apply(const TGlowNavigatorProps& p) {
  ApplyPlacement(*this, p);
  // A null DataSource or an empty Hints list means "not given": neither can be cleared through
  // Apply. Hints that are given replace the whole list.
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  if (!p.Hints.empty()) {
    Hints().Clear();
    for (const auto& h : p.Hints) Hints().Add(h);
  }
  // The fields are written directly instead of through the setters, so one Restyle at the end
  // serves all the colours.
  if (p.MirrorColor) FMirror = *p.MirrorColor;
  if (p.BorderColor) FBorder = *p.BorderColor;
  if (p.HotColor) FHot.Color = *p.HotColor;
  if (p.HotMirrorColor) FHot.MirrorColor = *p.HotMirrorColor;
  if (p.HotBorderColor) FHot.BorderColor = *p.HotBorderColor;
  if (p.DownColor) FDown.Color = *p.DownColor;
  if (p.DownMirrorColor) FDown.MirrorColor = *p.DownMirrorColor;
  if (p.DownBorderColor) FDown.BorderColor = *p.DownBorderColor;
  ApplyControlProps(*this, p);
  SetHandler(OnClick, p.OnClick);
  Restyle();
}

}  // namespace platform::pack
