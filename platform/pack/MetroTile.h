// Metro tiles and metro buttons: flat painted controls with a look for each
// state. A tile shows a picture and a caption in the pack's mini-HTML and
// may hold children (caption labels, "new" badges); it carries a modal
// result and may be the form's default or cancel button. A metro button is
// a picture drawn as a silhouette in the colour of its state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pack/PackBase.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/pack/TileLayout.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/Forms.h"

class QTextDocument;

namespace platform::pack {

enum TTileState : uint8_t { tsNormal, tsHover, tsDown, tsDisabled };

struct TTileColors {
  TColor Color = vcl::clGray;
  TColor BorderColor = vcl::clGray;
  TColor TextColor = vcl::clWhite;
  friend bool operator==(const TTileColors&, const TTileColors&) = default;
};

struct TMetroTileProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TTileColors> Normal = {};
  std::optional<TTileColors> Hover = {};
  std::optional<TTileColors> Down = {};
  std::optional<TTileColors> Disabled = {};
  std::optional<std::u16string> Picture = {};  // a picture of the store, by name
  std::optional<TPicturePosition> PicturePosition = {};
  std::optional<int32_t> PictureMarginH = {};
  std::optional<int32_t> PictureMarginV = {};
  std::optional<bool> PictureAutoSize = {};
  std::optional<int32_t> TextMarginH = {};
  std::optional<int32_t> TextMarginV = {};
  std::optional<bool> ShowFocus = {};
  std::optional<int32_t> ModalResult = {};
  std::optional<bool> Default = {};
  std::optional<bool> Cancel = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// The look drawn: disabled, else pressed while the left button is held
// down inside, else hover while the pointer is over it, else normal. The
// normal fill is the control's Color. The tile fills its client, frames it
// one pixel in the border colour, and draws the picture in PictureRect and
// the caption in TextRect (TileLayout.h), in the state's text colour and
// the tile's Font. A focused tile that shows its focus gets a dotted frame.
//
// Events: OnClick for the user's click, for Space on a focused tile, for
// Enter or Escape when it is the default or cancel button, for Alt and the
// marked letter of a plain caption, and for Click(); the form's ModalResult
// becomes the tile's first (when set).
class TMetroTile : public vcl::TCustomControl, public vcl::IFormButton {
 public:
  explicit TMetroTile(TComponent* owner);
  ~TMetroTile() override;

  TTileColors Look(TTileState state) const;
  void SetLook(TTileState state, const TTileColors& colors);
  // The look the tile shows now.
  TTileState State() const;

  TSmoothPicture& Picture() { return FPicture; }
  TPicturePosition PicturePosition() const { return FGeometry.Position; }
  void SetPicturePosition(TPicturePosition p);
  int32_t PictureMarginH() const { return FGeometry.PictureMarginH; }
  void SetPictureMarginH(int32_t m);
  int32_t PictureMarginV() const { return FGeometry.PictureMarginV; }
  void SetPictureMarginV(int32_t m);
  bool PictureAutoSize() const { return FGeometry.PictureAutoSize; }
  void SetPictureAutoSize(bool on);
  int32_t TextMarginH() const { return FGeometry.TextMarginH; }
  void SetTextMarginH(int32_t m);
  int32_t TextMarginV() const { return FGeometry.TextMarginV; }
  void SetTextMarginV(int32_t m);
  bool ShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool on);
  // Where the picture and the caption go (all 0 when there is none).
  TRect PictureRect() const { return Rects().Picture; }
  TRect TextRect() const { return Rects().Text; }

  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t result) { FModalResult = result; }
  bool Default() const { return FDefault; }
  void SetDefault(bool on) { FDefault = on; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool on) { FCancel = on; }
  void Click() override;

  using Props = TMetroTileProps;
  void Apply(const TMetroTileProps& p);
  const char* ClassName() const override { return "TMetroTile"; }

  // IFormButton
  bool IsDefaultButton() const override { return FDefault; }
  bool IsCancelButton() const override { return FCancel; }
  std::u16string AcceleratorCaption() const override;

 protected:
  void Paint(vcl::TCanvas& canvas) override;
  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  void CaptionChanged() override;
  void FontChanged() override;

 private:
  TTileRects Rects() const;
  void Changed();
  TTileColors FLooks[4];
  TSmoothPicture FPicture;
  TTileGeometry FGeometry{};
  bool FShowFocus = true;
  int32_t FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
  // The caption's document, made at the first paint after a change of the
  // caption, font or text colour.
  std::unique_ptr<QTextDocument> FDocument;
  TColor FDocumentColor = vcl::clNone;
};

struct TMetroButtonProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<std::u16string> Picture = {};  // a picture of the store, by name
  std::optional<TColor> PictureColor = {};
  std::optional<TColor> PictureColorHot = {};
  std::optional<TColor> PictureColorDown = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// The picture as a silhouette centred in the button (scaled down to fit,
// keeping its aspect), in PictureColorDown while pressed inside, in
// PictureColorHot while the pointer is over it, else in PictureColor; a
// disabled button draws it in the disabled grey 0x868686. What lies beneath
// shows around it.
class TMetroButton : public vcl::TCustomControl {
 public:
  explicit TMetroButton(TComponent* owner);
  TSmoothPicture& Picture() { return FPicture; }
  TColor PictureColor() const { return FColors[0]; }
  void SetPictureColor(TColor c) { SetColorOf(0, c); }
  TColor PictureColorHot() const { return FColors[1]; }
  void SetPictureColorHot(TColor c) { SetColorOf(1, c); }
  TColor PictureColorDown() const { return FColors[2]; }
  void SetPictureColorDown(TColor c) { SetColorOf(2, c); }
  // The colour the picture has now.
  TColor DrawnColor() const;

  using Props = TMetroButtonProps;
  void Apply(const TMetroButtonProps& p);
  const char* ClassName() const override { return "TMetroButton"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void Paint(vcl::TCanvas& canvas) override;

 private:
  void SetColorOf(int i, TColor c);
  TSmoothPicture FPicture;
  TColor FColors[3] = {vcl::clWhite, 0x2222B2, 0x2222B2};
};

// The disabled grey of the pack's pictures and texts.
inline constexpr TColor kDisabledGrey = 0x868686;

// What the pack's buttons (tiles, glow buttons) share with TButton: a
// click gives the form the button's modal result (when set) before
// OnClick, which may take it back; Space on the focused button clicks it
// (true when the key was used).
void GiveModalResult(TControl& button, int32_t modalResult);
bool ClickOnSpace(TControl& button, uint16_t& key, TShiftState shift);

// The store picture of that name put into picture (shared, undecoded).
void AssignStorePicture(TSmoothPicture& picture, const std::u16string& name);

}  // namespace platform::pack
