/*
 * Draws two bars from one calculation: ShareOf turns position and range into a fraction, and each
 * Paint multiplies it by the client width to find the pixel where the filled part ends. The
 * setters store values as given, without holding them to the range, so bounds and position can be
 * set in any order.
 */
#include "platform/pack/ProgressBars.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {
namespace {

double ShareOf(double min, double max, double position) {
  // The negated comparison also catches a NaN bound, and an empty or reversed range gives 0
  // instead of a division by zero. An infinite position counts as 0 too, not as full.
  if (!(max > min) || !std::isfinite(position)) return 0;
  // In a range of 0 to 200, position 50 gives 0.25, while 250 gives 1.25 and is held to 1.
  return std::clamp((position - min) / (max - min), 0.0, 1.0);
}

}  // namespace

// --- TSmoothProgressBar

TSmoothProgressBar::TSmoothProgressBar(TComponent* owner) : TCustomControl(owner) {
  SetColor(0xE0E0E0);
  FTextFont.SetColor(vcl::clBlack);
  FProgressFont.SetColor(vcl::clWhite);
  // Callers change the fonts through the references the accessors return, so the bar learns of it
  // only by these callbacks.
  FTextFont.OnChange = [this] { Invalidate(); };
  FProgressFont.OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 150, 17);
}

void TSmoothProgressBar::SetMinimum(double v) {
  FMinimum = v;
  Invalidate();
}

void TSmoothProgressBar::SetMaximum(double v) {
  FMaximum = v;
  Invalidate();
}

void TSmoothProgressBar::SetPosition(double v) {
  if (v == FPosition) return;
  FPosition = v;
  Invalidate();
}

void TSmoothProgressBar::SetProgressColor(TColor c) {
  FProgressColor = c;
  Invalidate();
}

void TSmoothProgressBar::SetShowPercentage(bool on) {
  FShowPercentage = on;
  Invalidate();
}

double TSmoothProgressBar::Share() const {
  return ShareOf(FMinimum, FMaximum, FPosition);
}

void TSmoothProgressBar::Paint(vcl::TCanvas& canvas) {
  const TRect client = ClientRect();
  // Halves round up: a bar 150 pixels wide at a share of 0.25 fills 38 pixels, from 37.5.
  const int32_t filled = static_cast<int32_t>(std::lround(client.Width() * Share()));
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = Color();
  canvas.FillRect(client);
  canvas.Brush.Color = FProgressColor;
  canvas.FillRect(Rect(0, 0, filled, client.Bottom));
  if (!FShowPercentage) return;
  // The number is rounded apart from the pixels: a share of 0.996 reads 100 % while a bar of 150
  // pixels has 149 filled.
  const std::u16string text = vcl::FromQString(QString::number(std::lround(Share() * 100)) + QStringLiteral(" %"));
  canvas.Brush.Style = vcl::bsClear;
  // The text is drawn once for each part and cut to it, so a digit lying across the edge changes
  // colour within itself. Each pass measures with its own font, so the two halves meet only while
  // both fonts give the same text size.
  for (const bool over : {false, true}) {
    canvas.Font.Assign(over ? FProgressFont : FTextFont);
    const int32_t x = (client.Width() - canvas.TextWidth(text)) / 2;
    const int32_t y = (client.Height() - canvas.TextHeight(text)) / 2;
    canvas.TextRect(over ? Rect(0, 0, filled, client.Bottom) : Rect(filled, 0, client.Right, client.Bottom), x, y,
                    text);
  }
}

void TSmoothProgressBar::Apply(const TSmoothProgressBarProps& p) {
  ApplyPlacement(*this, p);
  if (p.Minimum) SetMinimum(*p.Minimum);
  if (p.Maximum) SetMaximum(*p.Maximum);
  if (p.Position) SetPosition(*p.Position);
  if (p.ProgressColor) SetProgressColor(*p.ProgressColor);
  if (p.ShowPercentage) SetShowPercentage(*p.ShowPercentage);
  if (p.TextFont.Given()) p.TextFont.ApplyTo(FTextFont);
  if (p.ProgressFont.Given()) p.ProgressFont.ApplyTo(FProgressFont);
  ApplyControlProps(*this, p);
}

// --- TMetroProgressBar

TMetroProgressBar::TMetroProgressBar(TComponent* owner) : TCustomControl(owner) {
  SetColor(vcl::clWhite);
  SetBounds(0, 0, 150, 5);
}

void TMetroProgressBar::SetMin(int32_t v) {
  FMin = v;
  Invalidate();
}

void TMetroProgressBar::SetMax(int32_t v) {
  FMax = v;
  Invalidate();
}

void TMetroProgressBar::SetPosition(int32_t v) {
  if (v == FPosition) return;
  FPosition = v;
  Invalidate();
}

double TMetroProgressBar::Share() const {
  // The whole numbers become doubles before ShareOf subtracts them, so even the widest int32_t
  // range cannot overflow.
  return ShareOf(FMin, FMax, FPosition);
}

QWidget* TMetroProgressBar::MakeWidget(QWidget* parent) {
  QWidget* w = TCustomControl::MakeWidget(parent);
  // The empty part is painted half-transparent, so the parent's painting has to be there beneath
  // it.
  SeeThrough(w);
  return w;
}

void TMetroProgressBar::Paint(vcl::TCanvas& canvas) {
  const TRect client = ClientRect();
  const int32_t filled = static_cast<int32_t>(std::lround(client.Width() * Share()));
  const QColor bar = vcl::ToQColor(Color());
  canvas.Paint([&](QPainter& p) {
    QColor track = bar;
    track.setAlpha(64);
    // The two rectangles meet at filled without overlapping, so the faint track never tints the
    // solid part.
    p.fillRect(vcl::ToQRect(Rect(filled, 0, client.Right, client.Bottom)), track);
    p.fillRect(vcl::ToQRect(Rect(0, 0, filled, client.Bottom)), bar);
  });
}

void TMetroProgressBar::Apply(const TMetroProgressBarProps& p) {
  ApplyPlacement(*this, p);
  if (p.Min) SetMin(*p.Min);
  if (p.Max) SetMax(*p.Max);
  if (p.Position) SetPosition(*p.Position);
  ApplyControlProps(*this, p);
}

}  // namespace platform::pack
