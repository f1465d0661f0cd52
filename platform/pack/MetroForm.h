// The metro form: a frameless form that draws its own caption strip, the
// top 30 pixels of its client area (controls may sit on it): the title at
// the left and the system icons (help, minimise, close) at the right. A
// drag on the strip moves the window; the help icon sends F1 through the
// form's key path, the minimise icon minimises, the close icon runs Close.
// No shadow is drawn (it would need a compositor).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pack/PackBase.h"
#include "platform/vcl/Forms.h"

namespace platform::pack {

enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum TTitleAlignment : uint8_t { taTitleLeft, taTitleCenter };

inline constexpr int32_t kMetroCaptionHeight = 30;

struct TMetroFormProps {
  TBoundsProp Bounds = {};
  std::optional<int32_t> ClientWidth = {};
  std::optional<int32_t> ClientHeight = {};
  std::optional<bool> KeyPreview = {};
  std::optional<TBorderIcons> BorderIcons = {};
  std::optional<TColor> CaptionActiveColor = {};
  std::optional<TColor> CaptionColor = {};
  std::optional<TColor> TitleColor = {};
  std::optional<TTitleAlignment> TitleAlignment = {};
  vcl::TFontProps CaptionFont = {};
  std::optional<TColor> SystemIconColor = {};
  std::optional<TColor> SystemIconColorHot = {};
  std::optional<TColor> SystemIconColorPressed = {};
  std::optional<TColor> SystemIconColorDisabled = {};
  std::optional<bool> Shadow = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnCreate = {};
  TNotifyEvent OnDestroy = {};
  TNotifyEvent OnShow = {};
  TNotifyEvent OnHide = {};
  TNotifyEvent OnActivate = {};
  TNotifyEvent OnDeactivate = {};
  vcl::TCloseQueryEvent OnCloseQuery = {};
  vcl::TCloseEvent OnClose = {};
  TNotifyEvent OnMoveSizeStart = {};
  TNotifyEvent OnMoveSizeEnd = {};
  DOVRA_WINCONTROL_EVENTS
};

class TMetroCaption;

// Colours: the strip in CaptionActiveColor while the form is the active
// one, else in CaptionColor; the title in TitleColor and CaptionFont; the
// icons in SystemIconColor, SystemIconColorHot under the pointer,
// SystemIconColorPressed while pressed and SystemIconColorDisabled on a
// disabled form; the rest of the client in Color. A metro form is a TForm
// of border style bsNone.
class TMetroForm : public vcl::TForm {
 public:
  TMetroForm(TComponent* owner, std::u16string_view name);
  ~TMetroForm() override;

  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TColor CaptionActiveColor() const { return FCaptionActive; }
  void SetCaptionActiveColor(TColor c);
  TColor CaptionColor() const { return FCaptionColor; }
  void SetCaptionColor(TColor c);
  TColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor c);
  TTitleAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TTitleAlignment a);
  vcl::TFont& CaptionFont() { return FCaptionFont; }
  TColor SystemIconColor() const { return FIconColors[0]; }
  void SetSystemIconColor(TColor c);
  TColor SystemIconColorHot() const { return FIconColors[1]; }
  void SetSystemIconColorHot(TColor c);
  TColor SystemIconColorPressed() const { return FIconColors[2]; }
  void SetSystemIconColorPressed(TColor c);
  TColor SystemIconColorDisabled() const { return FIconColors[3]; }
  void SetSystemIconColorDisabled(TColor c);
  // Kept for the program's styling; nothing is drawn.
  bool Shadow() const { return FShadow; }
  void SetShadow(bool on) { FShadow = on; }

  // Where the strip's icons are, in client coordinates, from the right:
  // close, minimise, help, each 30 x 30 (all 0 for an icon not shown).
  TRect IconRect(TBorderIcon icon) const;
  // The strip's colour now.
  TColor StripColor() const;

  using Props = TMetroFormProps;
  void Apply(const TMetroFormProps& p);
  const char* ClassName() const override { return "TMetroForm"; }

 protected:
  void BoundsChanged(bool resized) override;
  void CaptionChanged() override;

 private:
  friend class TMetroCaption;
  void StripChanged();
  std::unique_ptr<TMetroCaption> FStrip;  // owned; a child of the form, no component of it
  TBorderIcons FBorderIcons = biSystemMenu;
  TColor FCaptionActive = 0x2222B2;
  TColor FCaptionColor = 0x727272;
  TColor FTitleColor = vcl::clWhite;
  TTitleAlignment FTitleAlignment = taTitleLeft;
  vcl::TFont FCaptionFont;
  TColor FIconColors[4] = {vcl::clWhite, 0x0000FF, 0x0000B9, 0x808080};
  bool FShadow = true;
};

}  // namespace platform::pack
