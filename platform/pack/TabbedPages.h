// The tabbed page control: the class library's page control with a tab
// row painted in the model's colours; a tab height or width of 1 hides the
// row, and the sheets take the whole control (the program then switches
// pages in code).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pack/PackBase.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {

// A sheet of the tabbed page control: a TTabSheet.
class TTabbedSheet : public vcl::TTabSheet {
 public:
  using vcl::TTabSheet::TTabSheet;
  const char* ClassName() const override { return "TTabbedSheet"; }
};

struct TTabbedPageControlProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> TabHeight = {};
  std::optional<int32_t> TabWidth = {};
  std::optional<TColor> ActiveColor = {};
  std::optional<TColor> DefaultColor = {};
  std::optional<TColor> HoverColor = {};
  std::optional<TColor> TextColor = {};
  std::optional<TColor> BackgroundColor = {};
  std::optional<TColor> BorderColor = {};
  vcl::TFontProps ActiveFont = {};
  DOVRA_WINCONTROL_PROPS
  vcl::TTabChangingEvent OnChanging = {};
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// Tabs of the visible sheets from the left, each TabWidth wide (0: as wide
// as its caption and 16 pixels), TabHeight high, on BackgroundColor: the
// active one in ActiveColor with ActiveFont, the one under the pointer in
// HoverColor, the others in DefaultColor, captions in TextColor (the active
// tab in ActiveFont's colour), a one-pixel line in BorderColor under the
// row. Events as the page control's: a click on a tab runs OnChanging,
// which may veto, then OnChange.
class TTabbedPageControl : public vcl::TPageControl {
 public:
  explicit TTabbedPageControl(TComponent* owner);
  int32_t TabHeight() const { return FTabHeight; }
  void SetTabHeight(int32_t h);
  int32_t TabWidth() const { return FTabWidth; }
  void SetTabWidth(int32_t w);
  // False when a tab height or width of 1 (or less) hides the row.
  bool TabsShown() const { return FTabHeight > 1 && FTabWidth != 1 && FTabWidth >= 0; }
  TColor ActiveColor() const { return FColors[0]; }
  void SetActiveColor(TColor c) { SetColorOf(0, c); }
  TColor DefaultColor() const { return FColors[1]; }
  void SetDefaultColor(TColor c) { SetColorOf(1, c); }
  TColor HoverColor() const { return FColors[2]; }
  void SetHoverColor(TColor c) { SetColorOf(2, c); }
  TColor TextColor() const { return FColors[3]; }
  void SetTextColor(TColor c) { SetColorOf(3, c); }
  TColor BackgroundColor() const { return FColors[4]; }
  void SetBackgroundColor(TColor c) { SetColorOf(4, c); }
  TColor BorderColor() const { return FColors[5]; }
  void SetBorderColor(TColor c) { SetColorOf(5, c); }
  vcl::TFont& ActiveFont() { return FActiveFont; }
  // The tab of a sheet in control coordinates (all 0 for a hidden tab or
  // row), and the sheet whose tab holds a point (-1 for none).
  TRect TabRect(int32_t pageIndex) const;
  int32_t PageAtTab(int32_t x, int32_t y) const;
  TRect ClientRect() const override;

  using Props = TTabbedPageControlProps;
  void Apply(const TTabbedPageControlProps& p);
  const char* ClassName() const override { return "TTabbedPageControl"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  void TabsChanged() override;

 private:
  friend class TabRowWidget;
  void SetColorOf(int i, TColor c);
  void SetHover(int32_t page);
  void Relayout();
  int32_t TabWidthOf(const vcl::TTabSheet& page) const;
  void PaintRow(vcl::TCanvas& canvas);
  int32_t FTabHeight = 26;
  int32_t FTabWidth = 0;
  TColor FColors[6] = {0x2222B2, 0x727272, 0x868686, vcl::clWhite, 0x727272, vcl::clWhite};
  vcl::TFont FActiveFont;
  int32_t FHover = -1;
};

}  // namespace platform::pack
