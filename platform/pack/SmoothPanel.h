// Smooth panels and labels: a fill of a vertical gradient with a border,
// rounding, a shadow and a picture, painted with the model's colours only.
// The frames of the dialogs are three of them nested.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/pack/PackBase.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/CustomControl.h"

namespace platform::pack {

struct TSmoothFillProps {
  std::optional<TColor> Color = {};
  std::optional<TColor> ColorTo = {};
  std::optional<TColor> BorderColor = {};
  std::optional<int32_t> BorderWidth = {};
  std::optional<int32_t> Rounding = {};
  std::optional<int32_t> ShadowOffset = {};
  std::optional<std::u16string> Picture = {};  // a picture of the store, by name
  bool Given() const { return Color || ColorTo || BorderColor || BorderWidth || Rounding || ShadowOffset || Picture; }
};

// Color at the top to ColorTo at the bottom (clNone: Color alone); a border
// of BorderWidth pixels inside the rectangle; corners rounded by Rounding
// pixels, where the ground shows; a shadow ShadowOffset pixels to the right
// and below; the picture centred over the fill.
class TSmoothFill {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { Set(FColor, c); }
  TColor ColorTo() const { return FColorTo; }
  void SetColorTo(TColor c) { Set(FColorTo, c); }
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor c) { Set(FBorderColor, c); }
  int32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t w) { Set(FBorderWidth, std::max(w, 0)); }
  int32_t Rounding() const { return FRounding; }
  void SetRounding(int32_t r) { Set(FRounding, std::max(r, 0)); }
  int32_t ShadowOffset() const { return FShadowOffset; }
  void SetShadowOffset(int32_t o) { Set(FShadowOffset, std::max(o, 0)); }
  TSmoothPicture& Picture() { return FPicture; }
  const TSmoothPicture& Picture() const { return FPicture; }

  // Paints the fill over r; ground is what shows outside rounded corners
  // and beside the shadow.
  void Paint(vcl::TCanvas& canvas, const TRect& r, TColor ground) const;
  void Apply(const TSmoothFillProps& p);

  // Told after every change (the control repaints).
  std::function<void()> OnChange;

 private:
  template <class T>
  void Set(T& field, T value) {
    if (field == value) return;
    field = value;
    if (OnChange) OnChange();
  }
  TColor FColor = vcl::clWhite;
  TColor FColorTo = vcl::clNone;
  TColor FBorderColor = vcl::clSilver;
  int32_t FBorderWidth = 1;
  int32_t FRounding = 0;
  int32_t FShadowOffset = 0;
  TSmoothPicture FPicture;
};

// The colour a control's children see around them: a smooth panel's fill
// colour, else the control's Color.
TColor GroundOf(const vcl::TControl* control);

struct TSmoothPanelProps {
  DOVRA_PLACEMENT_PROPS
  TSmoothFillProps Fill = {};
  vcl::TFontProps CaptionFont = {};
  vcl::TFontProps CaptionHTMLFont = {};
  std::optional<TColor> CaptionColorStart = {};
  std::optional<TColor> CaptionColorEnd = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// A panel painted with its fill. Its client area is its whole rectangle
// (the frames place their children clear of the border). Caption is the
// caption's text (mini-HTML), drawn in CaptionFont on a band of
// CaptionColorStart to CaptionColorEnd at the top when not empty. Not a
// TPanel: the texts are not translated into it.
class TSmoothPanel : public vcl::TCustomControl {
 public:
  explicit TSmoothPanel(TComponent* owner);
  ~TSmoothPanel() override;

  TSmoothFill& Fill() { return FFill; }
  vcl::TFont& CaptionFont() { return FCaptionFont; }
  vcl::TFont& CaptionHTMLFont() { return FCaptionHTMLFont; }
  TColor CaptionColorStart() const { return FCaptionColorStart; }
  void SetCaptionColorStart(TColor c);
  TColor CaptionColorEnd() const { return FCaptionColorEnd; }
  void SetCaptionColorEnd(TColor c);

  using Props = TSmoothPanelProps;
  void Apply(const TSmoothPanelProps& p);
  const char* ClassName() const override { return "TSmoothPanel"; }

 protected:
  void Paint(vcl::TCanvas& canvas) override;
  void CaptionChanged() override { Invalidate(); }

 private:
  TSmoothFill FFill;
  vcl::TFont FCaptionFont;
  vcl::TFont FCaptionHTMLFont;
  TColor FCaptionColorStart = vcl::clNone;
  TColor FCaptionColorEnd = vcl::clNone;
};

struct TSmoothLabelProps {
  DOVRA_PLACEMENT_PROPS
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// A label painted over what lies beneath it: Caption (its caption's text)
// in Font, from the top left, on one line cut at the right. Not a TLabel.
class TSmoothLabel : public vcl::TCustomControl {
 public:
  explicit TSmoothLabel(TComponent* owner);
  using Props = TSmoothLabelProps;
  void Apply(const TSmoothLabelProps& p);
  const char* ClassName() const override { return "TSmoothLabel"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void Paint(vcl::TCanvas& canvas) override;
  void CaptionChanged() override { Invalidate(); }
};

// Paints a caption in the pack's mini-HTML into r of the canvas, in font
// and color where the markup sets neither, centred down r and wrapped to
// its width.
void PaintMarkup(vcl::TCanvas& canvas, const std::u16string& markup, const vcl::TFont& font, TColor color,
                 const TRect& r);

// A widget that Qt does not fill: what the parent painted shows where the
// control paints nothing (labels, silhouettes, transparent pictures).
void SeeThrough(QWidget* widget);

}  // namespace platform::pack
