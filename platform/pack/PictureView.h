// Picture controls: a picture shown at its size, centred, or stretched (in
// proportion when asked), decoded at its first paint. The picture store's
// form holds its slots as these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pack/PackBase.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/CustomControl.h"

namespace platform::pack {

struct TPictureViewProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<std::u16string> Picture = {};  // a picture of the store, by name
  std::optional<bool> Transparent = {};
  std::optional<bool> Proportional = {};
  std::optional<bool> Center = {};
  std::optional<bool> Stretch = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Where the picture goes: Stretch fills the client (Proportional keeps the
// aspect, fitting inside); without Stretch it keeps its size, scaled down
// to fit when Proportional and too large; Center centres what is left, else
// it starts at the top left. Transparent lets what lies beneath show
// around it; otherwise the client is filled with Color first.
class TPictureView : public vcl::TCustomControl {
 public:
  explicit TPictureView(TComponent* owner);
  TSmoothPicture& Picture() { return FPicture; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool on);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool on);
  bool Center() const { return FCenter; }
  void SetCenter(bool on);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool on);
  // The rectangle the picture is drawn in (all 0 when empty).
  TRect PictureRect() const;

  using Props = TPictureViewProps;
  void Apply(const TPictureViewProps& p);
  const char* ClassName() const override { return "TPictureView"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void Paint(vcl::TCanvas& canvas) override;

 private:
  TSmoothPicture FPicture;
  bool FTransparent = true;
  bool FProportional = false;
  bool FCenter = false;
  bool FStretch = false;
};

// The same control in the name the forms use for their reflection images;
// no reflection is drawn.
class TReflectionImage : public TPictureView {
 public:
  using TPictureView::TPictureView;
  const char* ClassName() const override { return "TReflectionImage"; }
};

}  // namespace platform::pack
