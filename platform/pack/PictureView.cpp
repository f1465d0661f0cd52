/*
 * Turns four flags and the client size into a rectangle, then draws the picture rendered to
 * exactly that size. The setters record a flag and invalidate, so PictureRect works the placement
 * out afresh at each paint.
 */
#include "platform/pack/PictureView.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/pack/TileLayout.h"

namespace platform::pack {

TPictureView::TPictureView(TComponent* owner) : TCustomControl(owner) {
  FPicture.OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 105, 105);
}

void TPictureView::SetTransparent(bool on) {
  FTransparent = on;
  // Before the widget exists the flag is only stored, and MakeWidget applies it later.
  if (Widget() != nullptr) Widget()->setAttribute(Qt::WA_OpaquePaintEvent, !on);
  Invalidate();
}

void TPictureView::SetProportional(bool on) {
  FProportional = on;
  Invalidate();
}

void TPictureView::SetCenter(bool on) {
  FCenter = on;
  Invalidate();
}

void TPictureView::SetStretch(bool on) {
  FStretch = on;
  Invalidate();
}

TRect TPictureView::PictureRect() const {
  if (FPicture.Empty() || Width() <= 0 || Height() <= 0) return {};
  TPoint size{FPicture.Width(), FPicture.Height()};
  if (FStretch && !FProportional) {
    size = {Width(), Height()};
  } else if (FProportional) {
    // For a client of 100 by 100, a picture of 200 by 100 becomes 100 by 50 either way; one of 50
    // by 25 grows to 100 by 50 only with FStretch.
    size = FitSize(size.X, size.Y, Width(), Height(), FStretch);
  }
  if (!FCenter) return Bounds(0, 0, size.X, size.Y);
  return CentredIn(Rect(0, 0, Width(), Height()), size);
}

QWidget* TPictureView::MakeWidget(QWidget* parent) {
  QWidget* w = TCustomControl::MakeWidget(parent);
  if (FTransparent) SeeThrough(w);
  return w;
}

void TPictureView::Paint(vcl::TCanvas& canvas) {
  if (!FTransparent) TCustomControl::Paint(canvas);
  const TRect r = PictureRect();
  // An empty picture gives a zero rectangle and ends here, after any background has been filled.
  if (r.Width() <= 0) return;
  const QImage image = FPicture.Rendered(r.Width(), r.Height());
  canvas.Paint([&](QPainter& p) { p.drawImage(r.Left, r.Top, image); });
}

void TPictureView::Apply(const TPictureViewProps& p) {
  ApplyPlacement(*this, p);
  if (p.Picture) AssignStorePicture(FPicture, *p.Picture);
  if (p.Transparent) SetTransparent(*p.Transparent);
  if (p.Proportional) SetProportional(*p.Proportional);
  if (p.Center) SetCenter(*p.Center);
  if (p.Stretch) SetStretch(*p.Stretch);
  ApplyControlProps(*this, p);
}

}  // namespace platform::pack
