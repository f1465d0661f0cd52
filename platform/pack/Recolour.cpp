#include "platform/pack/Recolour.h"

#include <QImage>
#include <QPainter>

#include "platform/vcl/QtBridge.h"

namespace platform::pack {

TArgb ArgbOf(vcl::TColor color) {
  // Through the layer's one conversion of TColor, so that BGR and system
  // colours are read as everywhere else.
  return vcl::ToQColor(color).rgb() | 0xFF000000u;
}

void Silhouette(QImage& premultiplied, const QColor& color) {
  QPainter p(&premultiplied);
  // Source-in keeps the destination's alpha and takes the colour: in
  // premultiplied pixels that is the colour times the pixel's alpha.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(premultiplied.rect(), QColor(color.red(), color.green(), color.blue()));
}

void DrawRecoloured(vcl::TCanvas& canvas, const TSmoothPicture& picture, TArgb argb, const TRect& rect) {
  if (picture.Empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  QImage shape = picture.Rendered(rect.Width(), rect.Height());
  Silhouette(shape, QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                           static_cast<int>(argb & 0xFF)));
  canvas.Paint([&](QPainter& p) { p.drawImage(rect.Left, rect.Top, shape); });
}

}  // namespace platform::pack
