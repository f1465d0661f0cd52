// A metro form of 40 pack controls as the Parts' forms hold them: three
// frames of Make_Asp's nesting (outer, middle at 1, 1 and inner at 1, 1,
// each 2 px smaller), tiles with markup captions and store pictures (some
// holding a caption label), metro buttons, smooth labels, a glow button,
// a glow navigator, a progress bar and a picture view; a page slider with
// one page on the form that asks for it. Used by the hidden-forms test and
// by bench/PackFormsBench.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PageSlider.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"

namespace dovra::pack_testing {

using namespace platform::pack;  // NOLINT(google-build-using-namespace)

// Make_Asp's frames at b on parent; returns the inner one.
inline TSmoothPanel* MakeFrames(TWinControl* parent, const std::u16string& name, TBoundsProp b,
                                std::vector<TControl*>& made) {
  auto* outer = Make<TSmoothPanel>(name + u"_out", parent,
                                   {.Bounds = b, .Fill = {.Color = 0x727272, .BorderColor = clWhite, .Rounding = 4}});
  auto* middle = Make<TSmoothPanel>(
      name + u"_mid", outer,
      {.Bounds = {1, 1, b.Width - 2, b.Height - 2}, .Fill = {.Color = 0x606060, .BorderColor = 0x808080}});
  auto* inner = Make<TSmoothPanel>(
      name + u"_in", middle,
      {.Bounds = {1, 1, b.Width - 4, b.Height - 4}, .Fill = {.Color = 0x505050, .ColorTo = 0x303030}});
  made.insert(made.end(), {outer, middle, inner});
  return inner;
}

class TPackForm : public TMetroForm {
 public:
  static constexpr int32_t kControls = 40;

  TPackForm(TComponent* owner, std::u16string_view name, bool withSlider) : TMetroForm(owner, name) {
    Apply({.Bounds = {0, 0, 800, 600}, .BorderIcons = biSystemMenu | biHelp, .Caption = u"Dovra"});
    TSmoothPanel* frames[4];
    for (int i = 0; i < 4; ++i) {
      frames[i] =
          MakeFrames(this, u"pn_frame" + std::u16string(1, char16_t(u'0' + i)), {10 + 195 * i, 40, 190, 300}, made);
    }
    const char16_t* pictures[] = {u"im_metro_dovra_64", u"im_dovra_mess", u"im_sun48", u"im_sett48"};
    for (int i = 0; i < 12; ++i) {
      const std::u16string n(1, char16_t(u'a' + i));
      auto* tile = Make<TMetroTile>(
          u"tile_" + n, frames[i % 4],
          {.Bounds = {4, 4 + 95 * (i / 4), 176, 90},
           .Picture = pictures[i % 4],
           .PictureMarginV = 10,
           .Caption = u"<FONT size=\"10\" face=\"Tahoma\"><B>" + n +
                      u"<P align=\"center\"></P></B></FONT><FONT size=\"8\">stars<P align=\"center\"></P></FONT>"});
      made.push_back(tile);
      if (i < 4) made.push_back(Make<TSmoothLabel>(u"lb_tile_" + n, tile, {.Bounds = {7, 70, 100, 17}, .Caption = n}));
    }
    for (int i = 0; i < 8; ++i) {
      made.push_back(Make<TMetroButton>(u"bt_nav_" + std::u16string(1, char16_t(u'a' + i)), this,
                                        {.Bounds = {10 + 30 * i, 350, 25, 25}, .Picture = u"im_metro_find"}));
    }
    made.push_back(Make<TGlowButton>(u"bt_glow", this, {.Bounds = {300, 350, 90, 25}, .Caption = u"&Save"}));
    made.push_back(Make<TGlowNavigator>(u"dn_glow", this, {.Bounds = {400, 350, 120, 25}}));
    made.push_back(Make<TMetroProgressBar>(u"pb_progress", this, {.Bounds = {10, 390, 300, 10}, .Position = 40}));
    made.push_back(
        Make<TPictureView>(u"im_view", this, {.Bounds = {320, 390, 64, 64}, .Picture = u"im_book_empty_white_64"}));
    if (withSlider) {
      auto* slider = Make<TPageSlider>(u"ps_main", this, {.Bounds = {400, 390, 380, 200}});
      made.push_back(slider);
      made.push_back(Make<TPageSliderPage>(u"ps_page", slider, {.Fill = {.Color = 0x2222B2}}));
    }
    AfterConstruction();
  }

  std::vector<TControl*> made;  // the pack controls, not owned (the form owns them)
};

}  // namespace dovra::pack_testing
