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
  double Minimum() const { return minimum_; }
  void SetMinimum(double v);
  double Maximum() const { return maximum_; }
  void SetMaximum(double v);
  double Position() const { return position_; }
  void SetPosition(double v);
  TColor ProgressColor() const { return progressColor_; }
  void SetProgressColor(TColor c);
  bool ShowPercentage() const { return showPercentage_; }
  void SetShowPercentage(bool on);
  vcl::TFont& TextFont() { return textFont_; }
  vcl::TFont& ProgressFont() { return progressFont_; }
  // The filled share, 0 to 1.
  double Share() const;

  using Props = TSmoothProgressBarProps;
  void Apply(const TSmoothProgressBarProps& p);
  const char* ClassName() const override { return "TSmoothProgressBar"; }

 protected:
  void Paint(vcl::TCanvas& canvas) override;

 private:
  double minimum_ = 0;
  double maximum_ = 100;
  double position_ = 0;
  TColor progressColor_ = 0x2222B2;
  bool showPercentage_ = false;
  vcl::TFont textFont_;
  vcl::TFont progressFont_;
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
  int32_t Min() const { return min_; }
  void SetMin(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  double Share() const;

  using Props = TMetroProgressBarProps;
  void Apply(const TMetroProgressBarProps& p);
  const char* ClassName() const override { return "TMetroProgressBar"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void Paint(vcl::TCanvas& canvas) override;

 private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
};

}  // namespace platform::pack
