/*
 * Paints the gradient fills, the mini-HTML captions and the plain labels. TSmoothFill::Paint works
 * from back to front: ground, shadow, border, inner fill, picture, each laid over the one before.
 * TSmoothPanel passes its parent's colour as the ground, then adds the caption band and the
 * caption over the fill. Changes to the fill, its picture or the caption font come back through
 * OnChange callbacks and repaint the panel.
 */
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
    // A square face without a shadow reaches every edge of r, so the ground is needed only in the
    // other cases.
    if (FRounding > 0 || FShadowOffset > 0) p.fillRect(whole, ToQColor(ground));
    p.setRenderHint(QPainter::Antialiasing, FRounding > 0);
    // The face gives up room so that the shadow stays inside r: with an offset of 4, a rectangle
    // of 100 by 40 has a face of 96 by 36, and the shadow ends at 100, 40.
    const QRectF face = whole.adjusted(0, 0, -FShadowOffset, -FShadowOffset);
    // Held to half the shorter side: a rounding of 30 on a face of 100 by 40 becomes 20.
    const qreal radius = std::min<qreal>(FRounding, std::min(face.width(), face.height()) / 2);
    auto shape = [&](const QRectF& box) {
      QPainterPath path;
      if (radius > 0) {
        path.addRoundedRect(box, radius, radius);
      } else {
        path.addRect(box);
      }
      return path;
    };
    if (FShadowOffset > 0) {
      p.fillPath(shape(face.translated(FShadowOffset, FShadowOffset)), QColor(0, 0, 0, 64));
    }
    const QPainterPath outer = shape(face);
    // The border is not stroked: the whole outer shape takes its colour, and the inner fill then
    // covers all but a rim b pixels wide.
    if (FBorderWidth > 0 && FBorderColor != vcl::clNone) p.fillPath(outer, ToQColor(FBorderColor));
    const qreal b = FBorderColor == vcl::clNone ? 0 : std::min<qreal>(FBorderWidth, face.height() / 2);
    const QRectF inner = face.adjusted(b, b, -b, -b);
    // A border can use up the face: at height 10 and width 5 nothing is left inside, and neither
    // fill nor picture is drawn.
    if (inner.isEmpty()) return;
    QBrush brush(ToQColor(FColor));
    if (FColorTo != vcl::clNone && FColorTo != FColor) {
      QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
      gradient.setColorAt(0, ToQColor(FColor));
      gradient.setColorAt(1, ToQColor(FColorTo));
      brush = QBrush(gradient);
    }
    // Taking the border off the radius keeps the rim equally wide round the corners: radius 10
    // with a border of 3 leaves 7 inside. A border as wide as the radius gives square inner
    // corners.
    const qreal innerRadius = std::max<qreal>(radius - b, 0);
    QPainterPath fill;
    if (innerRadius > 0) {
      fill.addRoundedRect(inner, innerRadius, innerRadius);
    } else {
      fill.addRect(inner);
    }
    if (FColor != vcl::clNone) p.fillPath(fill, brush);
    if (!FPicture.Empty()) {
      const int32_t w = FPicture.Width();
      const int32_t h = FPicture.Height();
      // The picture is drawn unscaled, so a larger one starts left of or above the inner box; the
      // clip keeps it off the border and the rounded corners.
      p.setClipPath(fill, Qt::IntersectClip);
      p.drawImage(QPointF(inner.left() + (inner.width() - w) / 2, inner.top() + (inner.height() - h) / 2),
                  FPicture.Rendered(w, h));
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
  // This bypasses Set, so the fill's own OnChange does not run for it. A name the store lacks
  // raises EPictureStoreError, with the properties above already applied.
  if (p.Picture) FPicture.Assign(TPictureStore::Instance().Picture(*p.Picture));
}

TColor GroundOf(const vcl::TControl* control) {
  if (control == nullptr) return vcl::clBtnFace;
  if (auto* panel = dynamic_cast<const TSmoothPanel*>(control)) {
    // The cast is there because Fill() has no const form; the panel is only read. Over a gradient
    // this is the top colour alone.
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
  // The width comes first because wrapping to it decides the height read on the next line.
  doc.setTextWidth(r.Width());
  // Text taller than r loses the same amount at both ends: 30 pixels of text in a height of 20
  // start 5 above r, and the clip cuts them.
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
  FFill.OnChange = [this] { Invalidate(); };
  // The picture reports its changes through its own callback, so the fill's callback alone would
  // miss them.
  FFill.Picture().OnChange = [this] { Invalidate(); };
  FCaptionFont.OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 185, 41);
}

TSmoothPanel::~TSmoothPanel() = default;

void TSmoothPanel::SetCaptionColorStart(TColor c) {
  if (c == FCaptionColorStart) return;
  FCaptionColorStart = c;
  Invalidate();
}

void TSmoothPanel::SetCaptionColorEnd(TColor c) {
  if (c == FCaptionColorEnd) return;
  FCaptionColorEnd = c;
  Invalidate();
}

void TSmoothPanel::Paint(vcl::TCanvas& canvas) {
  FFill.Paint(canvas, ClientRect(), GroundOf(Parent()));
  if (Caption().empty()) return;
  // A font height can be negative, hence the abs: -11 gives a band of 26 pixels, cut to the
  // panel's height if that is less.
  const int32_t band = std::abs(FCaptionFont.Height()) * 2 + 4;
  const TRect top = Bounds(0, 0, Width(), std::min(band, Height()));
  // The start colour decides whether there is a band at all; an end colour alone draws none, and a
  // start colour alone gives a flat one.
  if (FCaptionColorStart != vcl::clNone) {
    canvas.Paint([&](QPainter& p) {
      QLinearGradient g(0, top.Top, 0, top.Bottom);
      g.setColorAt(0, ToQColor(FCaptionColorStart));
      g.setColorAt(1, ToQColor(FCaptionColorEnd == vcl::clNone ? FCaptionColorStart : FCaptionColorEnd));
      p.fillRect(vcl::ToQRect(top), g);
    });
  }
  PaintMarkup(canvas, Caption(), FCaptionFont, FCaptionFont.Color(), Rect(4, 0, Width() - 4, top.Bottom));
}

void TSmoothPanel::Apply(const TSmoothPanelProps& p) {
  ApplyPlacement(*this, p);
  FFill.Apply(p.Fill);
  if (p.CaptionFont.Given()) p.CaptionFont.ApplyTo(FCaptionFont);
  if (p.CaptionHTMLFont.Given()) p.CaptionHTMLFont.ApplyTo(FCaptionHTMLFont);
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
  // A clear brush keeps the text from filling a box behind itself, which would hide what lies
  // beneath the label.
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextRect(ClientRect(), 0, 0, Caption());
}

void TSmoothLabel::Apply(const TSmoothLabelProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

}  // namespace platform::pack
