/*
 * Gives a borderless form a caption strip that is painted and operated by a child control. The
 * form holds the colours, the title font and the icon set, and its setters only store a value and
 * invalidate the strip. The strip reads them back through its reference to the form whenever it
 * paints. IconRect is the one source of icon positions, used for drawing as well as hit testing,
 * so the two cannot drift apart. A left press is remembered and acted on at release, while a press
 * beside the icons starts a window move at once.
 */
#include "platform/pack/MetroForm.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "platform/vcl/CustomControl.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {

// The caption strip: a painted child of the form, no component of it (the
// texts and the component walk do not see it), behind every other child.
class TMetroCaption final : public vcl::TCustomControl {
 public:
  // The null owner keeps the strip out of the component tree, so the form's unique_ptr is what
  // frees it.
  explicit TMetroCaption(TMetroForm& form) : TCustomControl(nullptr), FForm(form) {}
  const char* ClassName() const override { return "TMetroCaption"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    QWidget* w = TCustomControl::MakeWidget(parent);
    // The strip follows the window's activation: it is drawn in the active
    // caption colour only while the form is the active one.
    w->window()->installEventFilter(&FWatcher);
    return w;
  }

  void Paint(vcl::TCanvas& canvas) override {
    canvas.Brush.Style = vcl::bsSolid;
    canvas.Brush.Color = FForm.StripColor();
    canvas.FillRect(ClientRect());
    int32_t right = Width();
    // Each shown icon moves the right limit of the title further left; a hidden one has an empty
    // rect and takes no room.
    for (const TBorderIcon icon : {biSystemMenu, biMinimize, biHelp}) {
      const TRect r = FForm.IconRect(icon);
      if (r.Width() > 0) {
        PaintIcon(canvas, icon, r);
        right = std::min(right, r.Left);
      }
    }
    canvas.Font.Assign(FForm.FCaptionFont);
    canvas.Font.SetColor(FForm.FTitleColor);
    canvas.Brush.Style = vcl::bsClear;
    const std::u16string& title = FForm.Caption();
    const int32_t y = (kMetroCaptionHeight - canvas.TextHeight(title)) / 2;
    // Centring uses the full strip width, not the room left of the icons: a 100 px title on a 400
    // px strip starts at 150 whatever icons are shown. The rect below ends 4 px before the
    // leftmost icon.
    const int32_t x = FForm.FTitleAlignment == taTitleCenter ? (Width() - canvas.TextWidth(title)) / 2 : 8;
    canvas.TextRect(Rect(0, 0, std::max(right - 4, 0), kMetroCaptionHeight), x, y, title);
  }

  void MouseDown(vcl::TMouseButton button, vcl::TShiftState, int32_t x, int32_t y) override {
    if (button != vcl::mbLeft) return;
    FPressed = IconAt(x, y);
    Invalidate();
    // No icon was hit, so FPressed is already 0 and the move does not depend on a later release to
    // clear it.
    if (FPressed == 0) FForm.StartSystemMove();
  }

  void MouseMove(vcl::TShiftState, int32_t x, int32_t y) override {
    const TBorderIcon hot = IconAt(x, y);
    // Repaints only when the pointer crosses into another icon or off the icons, not on every
    // move.
    if (hot == FHot) return;
    FHot = hot;
    Invalidate();
  }

  void MouseLeave() override {
    FHot = TBorderIcon(0);
    Invalidate();
  }

  void MouseUp(vcl::TMouseButton button, vcl::TShiftState, int32_t x, int32_t y) override {
    if (button != vcl::mbLeft) return;
    // The press is copied and cleared before anything runs, so the form's handlers meet a strip
    // that is already released. The action needs the release on the same icon as the press;
    // dragging off cancels it.
    const TBorderIcon pressed = FPressed;
    FPressed = TBorderIcon(0);
    Invalidate();
    if (pressed == 0 || IconAt(x, y) != pressed || !FForm.Enabled()) return;
    switch (pressed) {
      case biSystemMenu:
        FForm.Close();
        break;
      case biHelp:
        // As the F1 key: the form's preview and its OnKeyDown.
        FForm.PerformKeyDown(112);
        break;
      case biMinimize:
        FForm.SetWindowState(vcl::wsMinimized);
        break;
      default:
        break;
    }
  }

 private:
  class Watcher final : public QObject {
   public:
    explicit Watcher(TMetroCaption& strip) : FStrip(strip) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ActivationChange) FStrip.Invalidate();
      // False lets the event travel on to the window, which still has to handle its own
      // activation.
      return false;
    }

   private:
    TMetroCaption& FStrip;  // not owned
  };

  TBorderIcon IconAt(int32_t x, int32_t y) const {
    for (const TBorderIcon icon : {biSystemMenu, biMinimize, biHelp}) {
      const TRect r = FForm.IconRect(icon);
      // The right and bottom edges are exclusive, so neighbouring icons never both match. The
      // empty rect of a hidden icon contains no point and cannot be hit.
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return icon;
    }
    return TBorderIcon(0);
  }

  void PaintIcon(vcl::TCanvas& canvas, TBorderIcon icon, const TRect& r) {
    // The first match wins: disabled, pressed, hot, normal. Pressed and hot also need the pointer
    // in the strip, so a pressed icon loses its colour when the pointer leaves.
    const TColor color = !FForm.Enabled()                       ? FForm.FIconColors[3]
                         : FPressed == icon && MouseInControl() ? FForm.FIconColors[2]
                         : FHot == icon && MouseInControl()     ? FForm.FIconColors[1]
                                                                : FForm.FIconColors[0];
    canvas.Paint([&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      QPen pen(vcl::ToQColor(color), 1.6);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      // The shapes are drawn around the icon's centre. For the close icon of a 400 px wide form,
      // at 370 to 400, that is (385, 15), and the cross runs from (380, 10) to (390, 20).
      const QPointF c(r.Left + r.Width() / 2.0, r.Top + r.Height() / 2.0);
      if (icon == biSystemMenu) {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
      } else if (icon == biMinimize) {
        p.drawLine(c + QPointF(-5, 4), c + QPointF(5, 4));
      } else {
        QFont f = vcl::ToQFont(FForm.FCaptionFont);
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(r.Left, r.Top, r.Width(), r.Height()), Qt::AlignCenter, QStringLiteral("?"));
      }
    });
  }

  TMetroForm& FForm;  // not owned
  Watcher FWatcher{*this};
  TBorderIcon FHot = TBorderIcon(0);
  TBorderIcon FPressed = TBorderIcon(0);
};

TMetroForm::TMetroForm(TComponent* owner, std::u16string_view name) : TForm(owner, name) {
  SetBorderStyle(vcl::bsNone);
  FCaptionFont.SetColor(vcl::clWhite);
  // Callers change the font through the reference CaptionFont() returns, past any setter, so the
  // repaint has to hang on the font itself.
  FCaptionFont.OnChange = [this] { StripChanged(); };
  FStrip = std::make_unique<TMetroCaption>(*this);
  FStrip->SetParent(this);
  FStrip->SetBounds(0, 0, ClientWidth(), kMetroCaptionHeight);
}

// The callback is cut first so that no font change reaches a strip being torn down. The strip is
// then freed by hand while the font and colours it refers to still exist; left to member order,
// FCaptionFont would be destroyed before it.
TMetroForm::~TMetroForm() {
  FCaptionFont.OnChange = nullptr;
  FStrip.reset();
}

void TMetroForm::StripChanged() {
  // FStrip is null until the constructor has made it, and again during destruction.
  if (FStrip) FStrip->Invalidate();
}

void TMetroForm::BoundsChanged(bool resized) {
  TForm::BoundsChanged(resized);
  // A mere move leaves the strip alone, as its bounds are relative to the form; only a new size
  // changes its width.
  if (FStrip && resized) FStrip->SetBounds(0, 0, ClientWidth(), kMetroCaptionHeight);
}

void TMetroForm::CaptionChanged() {
  TForm::CaptionChanged();
  StripChanged();
}

void TMetroForm::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  StripChanged();
}

void TMetroForm::SetCaptionActiveColor(TColor c) {
  FCaptionActive = c;
  StripChanged();
}

void TMetroForm::SetCaptionColor(TColor c) {
  FCaptionColor = c;
  StripChanged();
}

void TMetroForm::SetTitleColor(TColor c) {
  FTitleColor = c;
  StripChanged();
}

void TMetroForm::SetTitleAlignment(TTitleAlignment a) {
  FTitleAlignment = a;
  StripChanged();
}

// The index is shared with PaintIcon: 0 normal, 1 hot, 2 pressed, 3 disabled.
void TMetroForm::SetSystemIconColor(TColor c) {
  FIconColors[0] = c;
  StripChanged();
}

void TMetroForm::SetSystemIconColorHot(TColor c) {
  FIconColors[1] = c;
  StripChanged();
}

void TMetroForm::SetSystemIconColorPressed(TColor c) {
  FIconColors[2] = c;
  StripChanged();
}

void TMetroForm::SetSystemIconColorDisabled(TColor c) {
  FIconColors[3] = c;
  StripChanged();
}

// Icons are packed from the right without gaps. At a client width of 400 with all three shown,
// close is 370 to 400, minimise 340 to 370 and help 310 to 340; without minimise, help moves up to
// 340 to 370. biMaximize is not in the list, so it yields the empty rect even when set.
TRect TMetroForm::IconRect(TBorderIcon icon) const {
  int32_t right = ClientWidth();
  for (const TBorderIcon shown : {biSystemMenu, biMinimize, biHelp}) {
    if ((FBorderIcons & shown) == 0) continue;
    if (shown == icon) return Rect(right - kMetroCaptionHeight, 0, right, kMetroCaptionHeight);
    right -= kMetroCaptionHeight;
  }
  return {};
}

TColor TMetroForm::StripColor() const {
  // Asked anew at each paint, not stored; the strip's activation watcher triggers the repaint that
  // picks up the other colour.
  return vcl::Screen().ActiveForm() == this ? FCaptionActive : FCaptionColor;
}

void TMetroForm::Apply(const TMetroFormProps& p) {
  ApplyFormBounds(*this, p);
  if (p.KeyPreview) SetKeyPreview(*p.KeyPreview);
  if (p.BorderIcons) SetBorderIcons(*p.BorderIcons);
  if (p.CaptionActiveColor) SetCaptionActiveColor(*p.CaptionActiveColor);
  if (p.CaptionColor) SetCaptionColor(*p.CaptionColor);
  if (p.TitleColor) SetTitleColor(*p.TitleColor);
  if (p.TitleAlignment) SetTitleAlignment(*p.TitleAlignment);
  if (p.CaptionFont.Given()) p.CaptionFont.ApplyTo(FCaptionFont);
  if (p.SystemIconColor) SetSystemIconColor(*p.SystemIconColor);
  if (p.SystemIconColorHot) SetSystemIconColorHot(*p.SystemIconColorHot);
  if (p.SystemIconColorPressed) SetSystemIconColorPressed(*p.SystemIconColorPressed);
  if (p.SystemIconColorDisabled) SetSystemIconColorDisabled(*p.SystemIconColorDisabled);
  if (p.Shadow) SetShadow(*p.Shadow);
  ApplyControlProps(*this, p);
  ApplyFormEvents(*this, p);
}

}  // namespace platform::pack
