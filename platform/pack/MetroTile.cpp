/*
 * Implements a tile with a picture and a markup caption, and a small button that is just a
 * recoloured picture, plus click helpers that other buttons share. Both controls derive their look
 * from the enabled, pressed and pointer state at paint time, so no state variable has to be kept
 * in step. The tile works out its layout afresh on request from its geometry settings and current
 * sizes. Its parsed caption, in contrast, is cached between paints and must be dropped whenever
 * something it was built from changes.
 */
#include "platform/pack/MetroTile.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/pack/MiniHtml.h"
#include "platform/pack/PictureStore.h"
#include "platform/pack/Recolour.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {

void AssignStorePicture(TSmoothPicture& picture, const std::u16string& name) {
  picture.Assign(TPictureStore::Instance().Picture(name));
}

// A button with mrNone leaves the form's result untouched instead of resetting it, and a button
// without a parent form does nothing here.
void GiveModalResult(TControl& button, int32_t modalResult) {
  if (vcl::TForm* form = button.ParentForm(); form != nullptr && modalResult != vcl::mrNone) {
    form->SetModalResult(modalResult);
  }
}

// Only a bare space (key code 32) counts; with any modifier the key passes through unchanged. It
// is zeroed before Click, which marks it as handled by the time the click's handlers run.
bool ClickOnSpace(TControl& button, uint16_t& key, TShiftState shift) {
  if (key != 32 || shift != 0) return false;
  key = 0;
  button.Click();
  return true;
}

// --- TMetroTile

TMetroTile::TMetroTile(TComponent* owner) : TCustomControl(owner) {
  FLooks[tsNormal] = {vcl::clGray, vcl::clGray, vcl::clWhite};
  FLooks[tsHover] = {0x2222B2, vcl::clWhite, vcl::clWhite};
  FLooks[tsDown] = {0x2222B2, vcl::clWhite, vcl::clWhite};
  FLooks[tsDisabled] = {vcl::clWhite, kDisabledGrey, kDisabledGrey};
  SetColor(FLooks[tsNormal].Color);
  FPicture.OnChange = [this] { Changed(); };
  SetTabStop(true);
  SetBounds(0, 0, 100, 100);
}

TMetroTile::~TMetroTile() = default;

TTileColors TMetroTile::Look(TTileState state) const {
  TTileColors look = FLooks[state];
  // For the normal state the control's Color is the authority and the stored entry's Color is
  // ignored, so a plain SetColor restyles the resting tile too.
  if (state == tsNormal) look.Color = Color();
  return look;
}

void TMetroTile::SetLook(TTileState state, const TTileColors& colors) {
  if (state == tsNormal) SetColor(colors.Color);
  // For the normal state this compares after SetColor has run. If only Color differed, Look
  // already equals colors and nothing is left to store; a new border or text colour still goes on
  // to FLooks.
  if (Look(state) == colors) return;
  FLooks[state] = colors;
  Changed();
}

// Disabled outranks the pointer. A press dragged off the tile reads as normal, and as down again
// once the pointer returns.
TTileState TMetroTile::State() const {
  if (!Enabled()) return tsDisabled;
  if (Pressed() && MouseInControl()) return tsDown;
  if (MouseInControl()) return tsHover;
  return tsNormal;
}

void TMetroTile::SetPicturePosition(TPicturePosition p) {
  FGeometry.Position = p;
  Changed();
}

void TMetroTile::SetPictureMarginH(int32_t m) {
  FGeometry.PictureMarginH = m;
  Changed();
}

void TMetroTile::SetPictureMarginV(int32_t m) {
  FGeometry.PictureMarginV = m;
  Changed();
}

void TMetroTile::SetPictureAutoSize(bool on) {
  FGeometry.PictureAutoSize = on;
  Changed();
}

void TMetroTile::SetTextMarginH(int32_t m) {
  FGeometry.TextMarginH = m;
  Changed();
}

void TMetroTile::SetTextMarginV(int32_t m) {
  FGeometry.TextMarginV = m;
  Changed();
}

void TMetroTile::SetShowFocus(bool on) {
  FShowFocus = on;
  Invalidate();
}

TTileRects TMetroTile::Rects() const {
  // Works on a copy: the tile and picture sizes are filled in at each call, so FGeometry itself
  // holds only the settings and cannot go stale after a resize or a new picture.
  TTileGeometry g = FGeometry;
  g.Width = Width();
  g.Height = Height();
  g.PictureWidth = FPicture.Width();
  g.PictureHeight = FPicture.Height();
  return LayOutTile(g);
}

void TMetroTile::Changed() {
  Invalidate();
}

void TMetroTile::CaptionChanged() {
  // The cached document was built from the old caption; Paint builds a new one when it next needs
  // it.
  FDocument.reset();
  Invalidate();
}

void TMetroTile::FontChanged() {
  // The font is built into the document as well, so it is dropped before the inherited handling.
  FDocument.reset();
  TCustomControl::FontChanged();
}

void TMetroTile::Click() {
  GiveModalResult(*this, FModalResult);
  TCustomControl::Click();
}

std::u16string TMetroTile::AcceleratorCaption() const {
  // A caption in markup marks no letter ("&amp;" is an entity).
  return Caption().find(u'<') == std::u16string::npos && Caption().find(u';') == std::u16string::npos
             ? Caption()
             : std::u16string();
}

void TMetroTile::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  ClickOnSpace(*this, key, shift);
}

void TMetroTile::Paint(vcl::TCanvas& canvas) {
  const TTileColors look = Look(State());
  const TRect client = ClientRect();
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Color;
  canvas.FillRect(client);
  canvas.Brush.Color = look.BorderColor;
  canvas.FrameRect(client);
  const TTileRects r = Rects();
  if (!FPicture.Empty() && r.Picture.Width() > 0) {
    const QImage image = FPicture.Rendered(r.Picture.Width(), r.Picture.Height());
    canvas.Paint([&](QPainter& p) { p.drawImage(r.Picture.Left, r.Picture.Top, image); });
  }
  if (r.Text.Width() > 0 && !Caption().empty()) {
    // The text colour is part of the document, so a state with another colour forces a rebuild.
    // With the default looks, going from normal to hover keeps white text and reuses it; being
    // disabled turns the text grey and does not.
    if (!FDocument || FDocumentColor != look.TextColor) {
      FDocument = std::make_unique<TMarkupDocument>();
      BuildDocument(ParseMarkup(Caption()), Font(), look.TextColor, *FDocument);
      FDocumentColor = look.TextColor;
    }
    // The width must be set before size() is read, because wrapping decides the height. A 40 px
    // document in a 60 px text rect starts 10 px down; one taller than the rect gets a negative
    // offset and is cut at both ends by the clip.
    FDocument->setTextWidth(r.Text.Width());
    const qreal top = r.Text.Top + (r.Text.Height() - FDocument->size().height()) / 2;
    canvas.Paint([&](QPainter& p) {
      // The clip is set before the translation because r.Text is in tile coordinates.
      p.setClipRect(vcl::ToQRect(r.Text), Qt::IntersectClip);
      p.translate(r.Text.Left, top);
      QAbstractTextDocumentLayout::PaintContext context;
      context.palette.setColor(QPalette::Text, vcl::ToQColor(look.TextColor));
      FDocument->documentLayout()->draw(&p, context);
    });
  }
  if (FShowFocus && TabStop() && Focused()) {
    canvas.Paint([&](QPainter& p) {
      QPen pen(vcl::ToQColor(look.TextColor), 1, Qt::DotLine);
      pen.setCosmetic(true);
      p.setPen(pen);
      // The half-pixel offset puts the one-pixel pen on whole pixels: on a 100 px tile the dotted
      // frame runs from 2.5 to 96.5, inside the border.
      p.drawRect(QRectF(2.5, 2.5, Width() - 6, Height() - 6));
    });
  }
}

void TMetroTile::Apply(const TMetroTileProps& p) {
  ApplyPlacement(*this, p);
  if (p.Normal) SetLook(tsNormal, *p.Normal);
  if (p.Hover) SetLook(tsHover, *p.Hover);
  if (p.Down) SetLook(tsDown, *p.Down);
  if (p.Disabled) SetLook(tsDisabled, *p.Disabled);
  if (p.Picture) AssignStorePicture(FPicture, *p.Picture);
  if (p.PicturePosition) SetPicturePosition(*p.PicturePosition);
  if (p.PictureMarginH) SetPictureMarginH(*p.PictureMarginH);
  if (p.PictureMarginV) SetPictureMarginV(*p.PictureMarginV);
  if (p.PictureAutoSize) SetPictureAutoSize(*p.PictureAutoSize);
  if (p.TextMarginH) SetTextMarginH(*p.TextMarginH);
  if (p.TextMarginV) SetTextMarginV(*p.TextMarginV);
  if (p.ShowFocus) SetShowFocus(*p.ShowFocus);
  if (p.ModalResult) SetModalResult(*p.ModalResult);
  if (p.Default) SetDefault(*p.Default);
  if (p.Cancel) SetCancel(*p.Cancel);
  ApplyControlProps(*this, p);
}

// --- TMetroButton

TMetroButton::TMetroButton(TComponent* owner) : TCustomControl(owner) {
  FPicture.OnChange = [this] { Invalidate(); };
  SetBounds(0, 0, 25, 25);
}

// The index follows DrawnColor: 0 at rest, 1 under the pointer, 2 while pressed. The disabled grey
// is fixed there and has no slot.
void TMetroButton::SetColorOf(int i, TColor c) {
  if (FColors[i] == c) return;
  FColors[i] = c;
  Invalidate();
}

TColor TMetroButton::DrawnColor() const {
  if (!Enabled()) return kDisabledGrey;
  if (Pressed() && MouseInControl()) return FColors[2];
  if (MouseInControl()) return FColors[1];
  return FColors[0];
}

QWidget* TMetroButton::MakeWidget(QWidget* parent) {
  QWidget* w = TCustomControl::MakeWidget(parent);
  // Paint fills no background, so the widget is made see-through to let what lies behind it show
  // around the picture.
  SeeThrough(w);
  return w;
}

void TMetroButton::Paint(vcl::TCanvas& canvas) {
  if (FPicture.Empty()) return;
  // The picture is fitted to the button and centred, then drawn in the colour of the current
  // state, so one picture serves all of them.
  const TRect at = CentredIn(ClientRect(), FitSize(FPicture.Width(), FPicture.Height(), Width(), Height(), false));
  DrawRecoloured(canvas, FPicture, ArgbOf(DrawnColor()), at);
}

void TMetroButton::Apply(const TMetroButtonProps& p) {
  ApplyPlacement(*this, p);
  if (p.Picture) AssignStorePicture(FPicture, *p.Picture);
  if (p.PictureColor) SetPictureColor(*p.PictureColor);
  if (p.PictureColorHot) SetPictureColorHot(*p.PictureColorHot);
  if (p.PictureColorDown) SetPictureColorDown(*p.PictureColorDown);
  ApplyControlProps(*this, p);
}

}  // namespace platform::pack
