// Glow buttons and the glow navigator: faces lit in their hot colour while
// the pointer is over them and in their down colour while pressed, the
// lower half in a mirror colour of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dbctrls/DBCtrls.h"
#include "platform/pack/PackBase.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/Forms.h"

namespace platform::pack {

// The colours of a glowing face in one state: the upper half, the lower
// (mirror) half and the frame.
struct TGlowColors {
  TColor Color;
  TColor MirrorColor;
  TColor BorderColor;
  friend bool operator==(const TGlowColors&, const TGlowColors&) = default;
};

// Paints a glowing face into r: the upper half in Color, the lower in
// MirrorColor, a one-pixel frame in BorderColor.
void PaintGlowFace(vcl::TCanvas& canvas, const TRect& r, const TGlowColors& colors);
// The colour a caption is written in on the face: the font's own where it
// stands out from both halves, else black on a light face and white on a
// dark one (a white caption on the light face was unreadable).
TColor GlowCaptionColor(TColor font, const TGlowColors& face);

struct TGlowButtonProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> InitRepeatPause = {};
  std::optional<int32_t> RepeatPause = {};
  std::optional<int32_t> ModalResult = {};
  std::optional<bool> Default = {};
  std::optional<bool> Cancel = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// A push button with a glowing face and its Caption centred in Font.
// InitRepeatPause and RepeatPause are kept (the program sets them to 0); a
// held button does not repeat its click.
//
// Events: OnClick for the user's click, Space when focused, Enter or
// Escape as default or cancel button, Alt and the caption's marked letter,
// and Click(); the form's ModalResult becomes the button's first.
class TGlowButton : public vcl::TCustomControl, public vcl::IFormButton {
 public:
  explicit TGlowButton(TComponent* owner);

  TGlowColors Look(bool hot, bool down) const;
  int32_t InitRepeatPause() const { return FInitRepeatPause; }
  void SetInitRepeatPause(int32_t ms) { FInitRepeatPause = ms; }
  int32_t RepeatPause() const { return FRepeatPause; }
  void SetRepeatPause(int32_t ms) { FRepeatPause = ms; }
  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t result) { FModalResult = result; }
  bool Default() const { return FDefault; }
  void SetDefault(bool on) { FDefault = on; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool on) { FCancel = on; }
  void Click() override;

  using Props = TGlowButtonProps;
  void Apply(const TGlowButtonProps& p);
  const char* ClassName() const override { return "TGlowButton"; }

  bool IsDefaultButton() const override { return FDefault; }
  bool IsCancelButton() const override { return FCancel; }
  std::u16string AcceleratorCaption() const override { return Caption(); }

 protected:
  void Paint(vcl::TCanvas& canvas) override;
  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  void CaptionChanged() override { Invalidate(); }

 private:
  int32_t FInitRepeatPause = 400;
  int32_t FRepeatPause = 100;
  int32_t FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
};

struct TGlowNavigatorProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::vector<std::u16string> Hints = {};
  std::optional<TColor> MirrorColor = {};
  std::optional<TColor> BorderColor = {};
  std::optional<TColor> HotColor = {};
  std::optional<TColor> HotMirrorColor = {};
  std::optional<TColor> HotBorderColor = {};
  std::optional<TColor> DownColor = {};
  std::optional<TColor> DownMirrorColor = {};
  std::optional<TColor> DownBorderColor = {};
  DOVRA_WINCONTROL_PROPS
  vcl::TNavClickEvent OnClick = {};
  TNotifyEvent OnDblClick = {};
  vcl::TMouseEvent OnMouseDown = {};
  vcl::TMouseEvent OnMouseUp = {};
  vcl::TMouseMoveEvent OnMouseMove = {};
  TNotifyEvent OnMouseEnter = {};
  TNotifyEvent OnMouseLeave = {};
  TNotifyEvent OnResize = {};
  vcl::TContextPopupEvent OnContextPopup = {};
  TNotifyEvent OnEnter = {};
  TNotifyEvent OnExit = {};
  vcl::TKeyEvent OnKeyDown = {};
  vcl::TKeyEvent OnKeyUp = {};
  vcl::TKeyPressEvent OnKeyPress = {};
};

// The data navigator (first, prior, next, last; its enabled rule, hints and
// clicks) with glowing buttons: the normal face in Color over MirrorColor
// (the control's own Color is the normal upper half), hot and down faces in
// their three colours each, arrows in the border colour of the state, a
// disabled button's arrow in the disabled grey.
class TGlowNavigator : public vcl::TDBNavigator {
 public:
  explicit TGlowNavigator(TComponent* owner);
  TGlowColors Normal() const;
  void SetMirrorColor(TColor c);
  void SetBorderColor(TColor c);
  TGlowColors Hot() const { return FHot; }
  void SetHot(const TGlowColors& c);
  TGlowColors Down() const { return FDown; }
  void SetDown(const TGlowColors& c);

  using Props = TGlowNavigatorProps;
  void Apply(const TGlowNavigatorProps& p);
  const char* ClassName() const override { return "TGlowNavigator"; }

 protected:
  void PaintButton(vcl::TCanvas& canvas, vcl::TNavigateBtn button, const TRect& rect,
                   const vcl::TNavButtonState& state) override;

 private:
  void Restyle();
  TColor FMirror = 0xE8E8E8;
  TColor FBorder = 0x868686;
  TGlowColors FHot = {0xFBE6D1, 0xF7D3AE, 0xB2722B};
  TGlowColors FDown = {0xF1C79F, 0xE8AC73, 0x8C5A22};
};

}  // namespace platform::pack
