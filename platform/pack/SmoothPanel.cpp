#include "platform/pack/SmoothPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "platform/pack/MiniHtml.h"
#include "platform/pack/PictureStore.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {

using vcl::ToQColor;

void TSmoothFill::Paint(vcl::TCanvas& canvas, const TRect& r, TColor ground) const {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  canvas.Paint([&](QPainter& p) {
    const QRectF whole(r.Left, r.Top, r.Width(), r.Height());
    if (rounding_ > 0 || shadowOffset_ > 0) p.fillRect(whole, ToQColor(ground));
    p.setRenderHint(QPainter::Antialiasing, rounding_ > 0);
    const QRectF face = whole.adjusted(0, 0, -shadowOffset_, -shadowOffset_);
    const qreal radius = std::min<qreal>(rounding_, std::min(face.width(), face.height()) / 2);
    auto shape = [&](const QRectF& box) {
      QPainterPath path;
      if (radius > 0) {
        path.addRoundedRect(box, radius, radius);
      } else {
        path.addRect(box);
      }
      return path;
    };
    if (shadowOffset_ > 0) {
      p.fillPath(shape(face.translated(shadowOffset_, shadowOffset_)), QColor(0, 0, 0, 64));
    }
    const QPainterPath outer = shape(face);
    if (borderWidth_ > 0 && borderColor_ != vcl::clNone) p.fillPath(outer, ToQColor(borderColor_));
    const qreal b = borderColor_ == vcl::clNone ? 0 : std::min<qreal>(borderWidth_, face.height() / 2);
    const QRectF inner = face.adjusted(b, b, -b, -b);
    if (inner.isEmpty()) return;
    QBrush brush(ToQColor(color_));
    if (colorTo_ != vcl::clNone && colorTo_ != color_) {
      QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
      gradient.setColorAt(0, ToQColor(color_));
      gradient.setColorAt(1, ToQColor(colorTo_));
      brush = QBrush(gradient);
    }
    const qreal innerRadius = std::max<qreal>(radius - b, 0);
    QPainterPath fill;
    if (innerRadius > 0) {
      fill.addRoundedRect(inner, innerRadius, innerRadius);
    } else {
      fill.addRect(inner);
    }
    if (color_ != vcl::clNone) p.fillPath(fill, brush);
    if (!picture_.Empty()) {
      const int32_t w = picture_.Width();
      const int32_t h = picture_.Height();
      p.setClipPath(fill, Qt::IntersectClip);
      p.drawImage(QPointF(inner.left() + (inner.width() - w) / 2, inner.top() + (inner.height() - h) / 2),
                  picture_.Rendered(w, h));
    }
  });
}

void TSmoothFill::Apply(const TSmoothFillProps& p) {
  if (p.Color) SetColor(*p.Color);
  if (p.ColorTo) SetColorTo(*p.ColorTo);
  if (p.BorderColor) SetBorderColor(*p.BorderColor);
  if (p.BorderWidth) SetBorderWidth(*p.BorderWidth);
  if (p.Rounding) SetRounding(*p.Rounding);
  if (p.ShadowOffset) SetShadowOffset(*p.ShadowOffset);
  if (p.Picture) picture_.Assign(TPictureStore::Instance().Picture(*p.Picture));
}

TColor GroundOf(const vcl::TControl* control) {
  if (control == nullptr) return vcl::clBtnFace;
  if (auto* panel = dynamic_cast<const TSmoothPanel*>(control)) {
    return const_cast<TSmoothPanel*>(panel)->Fill().Color();
  }
  return control->Color();
}

void SeeThrough(QWidget* widget) {
  widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
  widget->setAutoFillBackground(false);
}

void PaintMarkup(vcl::TCanvas& canvas, const std::u16string& markup, const vcl::TFont& font, TColor color,
                 const TRect& r) {
  if (markup.empty() || r.Width() <= 0 || r.Height() <= 0) return;
  TMarkupDocument doc;
  BuildDocument(ParseMarkup(markup), font, color, doc);
  doc.setTextWidth(r.Width());
  const qreal top = r.Top + (r.Height() - doc.size().height()) / 2;
  canvas.Paint([&](QPainter& p) {
    p.setClipRect(vcl::ToQRect(r), Qt::IntersectClip);
    p.translate(r.Left, top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ToQColor(color));
    doc.documentLayout()->draw(&p, context);
  });
}

// --- TSmoothPanel

TSmoothPanel::TSmoothPanel(TComponent* owner) : TCustomControl(owner) {
  fill_.OnChange = [this] { Invalidate(); };
  fill_.Picture().OnChange = [this] { Invalidate(); };
  captionFont_.OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 185, 41);
}

TSmoothPanel::~TSmoothPanel() = default;

void TSmoothPanel::SetCaptionColorStart(TColor c) {
  if (c == captionColorStart_) return;
  captionColorStart_ = c;
  Invalidate();
}

void TSmoothPanel::SetCaptionColorEnd(TColor c) {
  if (c == captionColorEnd_) return;
  captionColorEnd_ = c;
  Invalidate();
}

void TSmoothPanel::Paint(vcl::TCanvas& canvas) {
  fill_.Paint(canvas, ClientRect(), GroundOf(Parent()));
  if (Caption().empty()) return;
  const int32_t band = std::abs(captionFont_.Height()) * 2 + 4;
  const TRect top = Bounds(0, 0, Width(), std::min(band, Height()));
  if (captionColorStart_ != vcl::clNone) {
    canvas.Paint([&](QPainter& p) {
      QLinearGradient g(0, top.Top, 0, top.Bottom);
      g.setColorAt(0, ToQColor(captionColorStart_));
      g.setColorAt(1, ToQColor(captionColorEnd_ == vcl::clNone ? captionColorStart_ : captionColorEnd_));
      p.fillRect(vcl::ToQRect(top), g);
    });
  }
  PaintMarkup(canvas, Caption(), captionFont_, captionFont_.Color(), Rect(4, 0, Width() - 4, top.Bottom));
}

void TSmoothPanel::Apply(const TSmoothPanelProps& p) {
  ApplyPlacement(*this, p);
  fill_.Apply(p.Fill);
  if (p.CaptionFont.Given()) p.CaptionFont.ApplyTo(captionFont_);
  if (p.CaptionHTMLFont.Given()) p.CaptionHTMLFont.ApplyTo(captionHTMLFont_);
  if (p.CaptionColorStart) SetCaptionColorStart(*p.CaptionColorStart);
  if (p.CaptionColorEnd) SetCaptionColorEnd(*p.CaptionColorEnd);
  ApplyControlProps(*this, p);
}

// --- TSmoothLabel

TSmoothLabel::TSmoothLabel(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 120, 20);
}

QWidget* TSmoothLabel::MakeWidget(QWidget* parent) {
  QWidget* w = TCustomControl::MakeWidget(parent);
  SeeThrough(w);
  return w;
}

void TSmoothLabel::Paint(vcl::TCanvas& canvas) {
  canvas.Font.Assign(Font());
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextRect(ClientRect(), 0, 0, Caption());
}

void TSmoothLabel::Apply(const TSmoothLabelProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

}  // namespace platform::pack
