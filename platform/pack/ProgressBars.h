// The pack's two progress bars: the smooth one (a real position between
// Minimum and Maximum, its text and progress fonts) and the flat metro one
// (whole numbers between Min and Max in one colour).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pack/PackBase.h"
#include "platform/vcl/CustomControl.h"

namespace platform::pack {

struct TSmoothProgressBarProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<double> Minimum = {};
  std::optional<double> Maximum = {};
  std::optional<double> Position = {};
  std::optional<TColor> ProgressColor = {};
  std::optional<bool> ShowPercentage = {};
  vcl::TFontProps TextFont = {};
  vcl::TFontProps ProgressFont = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// The share of Position between Minimum and Maximum filled from the left in
// ProgressColor over Color; with ShowPercentage the share as "n %" in
// TextFont over the empty part and ProgressFont over the filled one. A
// position outside the range is held to it.
class TSmoothProgressBar : public vcl::TCustomControl {
 public:
  explicit TSmoothProgressBar(TComponent* owner);
  double Minimum() const { return FMinimum; }
  void SetMinimum(double v);
  double Maximum() const { return FMaximum; }
  void SetMaximum(double v);
  double Position() const { return FPosition; }
  void SetPosition(double v);
  TColor ProgressColor() const { return FProgressColor; }
  void SetProgressColor(TColor c);
  bool ShowPercentage() const { return FShowPercentage; }
  void SetShowPercentage(bool on);
  vcl::TFont& TextFont() { return FTextFont; }
  vcl::TFont& ProgressFont() { return FProgressFont; }
  // The filled share, 0 to 1.
  double Share() const;

  using Props = TSmoothProgressBarProps;
  void Apply(const TSmoothProgressBarProps& p);
  const char* ClassName() const override { return "TSmoothProgressBar"; }

 protected:
  void Paint(vcl::TCanvas& canvas) override;

 private:
  double FMinimum = 0;
  double FMaximum = 100;
  double FPosition = 0;
  TColor FProgressColor = 0x2222B2;
  bool FShowPercentage = false;
  vcl::TFont FTextFont;
  vcl::TFont FProgressFont;
};

struct TMetroProgressBarProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> Min = {};
  std::optional<int32_t> Max = {};
  std::optional<int32_t> Position = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// A flat bar: the share of Position between Min and Max filled from the
// left in Color, the rest in Color at a quarter of its strength over what
// lies beneath.
class TMetroProgressBar : public vcl::TCustomControl {
 public:
  explicit TMetroProgressBar(TComponent* owner);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t v);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t v);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t v);
  double Share() const;

  using Props = TMetroProgressBarProps;
  void Apply(const TMetroProgressBarProps& p);
  const char* ClassName() const override { return "TMetroProgressBar"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void Paint(vcl::TCanvas& canvas) override;

 private:
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
};

}  // namespace platform::pack
