/*
 * Paints a row of tabs above the sheets and turns mouse events on it into page changes. The widget
 * holds no state of its own: it passes painting to PaintRow, and clicks and moves through
 * PageAtTab to SelectPage and SetHover. Painting and hit testing both take their places from
 * TabRect, so a tab is clickable exactly where it is drawn. Setters that can move the sheets go
 * through Relayout, while those for colours and hover only repaint.
 */
#include "platform/pack/TabbedPages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "platform/vcl/QtBridge.h"

namespace platform::pack {

// The control's widget: the tab row painted at the top over the
// background; the sheets are its children in ClientRect.
class TabRowWidget final : public QWidget {
 public:
  TabRowWidget(QWidget* parent, TTabbedPageControl& control) : QWidget(parent), LControl(control) {
    // Without tracking, Qt sends move events only while a button is held, and the hover colour
    // would not follow the pointer.
    setMouseTracking(true);
    // This tells Qt that the widget paints all its pixels itself, so PaintRow has to fill the
    // whole area before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    TCanvas canvas;
    canvas.SetPainter(&painter);
    LControl.PaintRow(canvas);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const int32_t page = LControl.PageAtTab(e->position().toPoint().x(), e->position().toPoint().y());
    if (page >= 0) LControl.SelectPage(page);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    LControl.SetHover(LControl.PageAtTab(e->position().toPoint().x(), e->position().toPoint().y()));
  }
  // No move event arrives once the pointer is outside, so the hovered tab is reset here.
  void leaveEvent(QEvent* /*event*/) override { LControl.SetHover(-1); }

 private:
  TTabbedPageControl& LControl;
};

TTabbedPageControl::TTabbedPageControl(TComponent* owner) : TPageControl(owner) {
  FActiveFont.SetColor(clWhite);
  // Tab widths are measured anew at each use, so a repaint is enough when the font changes.
  FActiveFont.OnChange = [this] { TabsChanged(); };
}

void TTabbedPageControl::SetTabHeight(int32_t h) {
  if (h == FTabHeight) return;
  FTabHeight = h;
  Relayout();
}

void TTabbedPageControl::SetTabWidth(int32_t w) {
  if (w == FTabWidth) return;
  FTabWidth = w;
  Relayout();
}

void TTabbedPageControl::SetColorOf(int i, TColor c) {
  if (FColors[i] == c) return;
  FColors[i] = c;
  Invalidate();
}

void TTabbedPageControl::SetHover(int32_t page) {
  // Moves within one tab end here, so the row is repainted only when the pointer reaches another
  // tab or leaves them.
  if (page == FHover) return;
  FHover = page;
  Invalidate();
}

void TTabbedPageControl::Relayout() {
  // The height decides where ClientRect begins, and a width of 1 hides the row, so the sheets must
  // be aligned again after either changes.
  AlignControls();
  Invalidate();
}

TRect TTabbedPageControl::ClientRect() const {
  if (!TabsShown()) return Rect(0, 0, Width(), Height());
  // In a control lower than the row, the top is held at the control's height, which leaves the
  // sheets an empty area and not a negative one.
  return Rect(0, std::min(FTabHeight, Height()), Width(), Height());
}

int32_t TTabbedPageControl::TabWidthOf(const TTabSheet& page) const {
  if (FTabWidth > 0) return FTabWidth;
  TCanvas measure;
  // The active tab is measured in its own font, so with automatic widths a page change can shift
  // the tabs to its right.
  measure.Font.Assign(page.PageIndex() == ActivePageIndex() ? FActiveFont : Font());
  return measure.TextWidth(StripAccelChars(page.Caption())) + 16;
}

// Adds up the widths of the visible tabs before the one asked for; hidden sheets take no room.
// With TabWidth 80 and the middle one of three sheets hidden, the last tab runs from 80 to 160.
// The bottom is one pixel short of the row height, which leaves that pixel for the border line.
TRect TTabbedPageControl::TabRect(int32_t pageIndex) const {
  if (!TabsShown() || pageIndex < 0 || pageIndex >= PageCount()) return {};
  int32_t x = 0;
  for (int32_t i = 0; i < PageCount(); ++i) {
    const TTabSheet& page = *Pages(i);
    if (!page.TabVisible()) {
      if (i == pageIndex) return {};
      continue;
    }
    const int32_t w = TabWidthOf(page);
    if (i == pageIndex) return Rect(x, 0, x + w, FTabHeight - 1);
    x += w;
  }
  return {};
}

int32_t TTabbedPageControl::PageAtTab(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < PageCount(); ++i) {
    const TRect r = TabRect(i);
    // Right and bottom edges are exclusive: a point on the edge between two tabs belongs to the
    // right one, and the all-0 rectangle of a hidden tab matches no point.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return i;
  }
  return -1;
}

void TTabbedPageControl::PaintRow(TCanvas& canvas) {
  canvas.Brush.Color = BackgroundColor();
  canvas.FillRect(Rect(0, 0, Width(), Height()));
  if (!TabsShown()) return;
  canvas.Brush.Color = BorderColor();
  canvas.FillRect(Rect(0, FTabHeight - 1, Width(), FTabHeight));
  for (int32_t i = 0; i < PageCount(); ++i) {
    const TRect r = TabRect(i);
    if (r.Width() <= 0) continue;
    const bool active = i == ActivePageIndex();
    // Active is tested first, so the active tab keeps its colour under the pointer.
    canvas.Brush.Color = active ? ActiveColor() : i == FHover ? HoverColor() : DefaultColor();
    canvas.FillRect(r);
    canvas.Font.Assign(active ? FActiveFont : Font());
    if (!active) canvas.Font.SetColor(TextColor());
    const std::u16string text = StripAccelChars(Pages(i)->Caption());
    // The clear brush keeps the tab's fill behind the caption; it must be solid again before the
    // next tab is filled.
    canvas.Brush.Style = bsClear;
    canvas.TextRect(r, r.Left + (r.Width() - canvas.TextWidth(text)) / 2,
                    r.Top + (r.Height() - canvas.TextHeight(text)) / 2, text);
    canvas.Brush.Style = bsSolid;
  }
}

QWidget* TTabbedPageControl::MakeWidget(QWidget* parent) {
  return new TabRowWidget(parent, *this);
}

void TTabbedPageControl::TabsChanged() {
  Invalidate();
}

void TTabbedPageControl::Apply(const TTabbedPageControlProps& p) {
  ApplyPlacement(*this, p);
  // A property left out keeps its present value. The page events are attached after the other
  // properties are applied.
  if (p.TabHeight) SetTabHeight(*p.TabHeight);
  if (p.TabWidth) SetTabWidth(*p.TabWidth);
  if (p.ActiveColor) SetActiveColor(*p.ActiveColor);
  if (p.DefaultColor) SetDefaultColor(*p.DefaultColor);
  if (p.HoverColor) SetHoverColor(*p.HoverColor);
  if (p.TextColor) SetTextColor(*p.TextColor);
  if (p.BackgroundColor) SetBackgroundColor(*p.BackgroundColor);
  if (p.BorderColor) SetBorderColor(*p.BorderColor);
  if (p.ActiveFont.Given()) p.ActiveFont.ApplyTo(FActiveFont);
  ApplyControlProps(*this, p);
  SetHandler(OnChanging, p.OnChanging);
  SetHandler(OnChange, p.OnChange);
}

}  // namespace platform::pack
