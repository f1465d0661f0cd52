/*
 * Sizes, labels and colours the help centre's tile page. CalcMetroHelpMenu runs the whole pass:
 * LayTiles places the tiles first, because the badges, the names and TileTexts all measure them,
 * then pictures and captions are set, and TileTexts and ColorMenuTiles finish the look. Whether
 * reports get a place depends on the state Allowreport left on the print tile, so it has to be
 * called before the pass. Captions come from the main window, the settings form and this form's
 * hidden carriers.
 */
#include <algorithm>

#include "app/shell/Theme.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv9950.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// The settings row's "seen" flag; true (no badge) when it cannot be read.
bool MasterFlag(std::u16string_view field) {
  if (!dm9000 || !dm9000->tbhv_syst_master) return true;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  platform::TField* f = master.FindField(field);
  // A missing or null field also counts as seen, so a badge needs an explicit false.
  return !f || f->IsNull() || f->AsBoolean();
}

}  // namespace

void Tfm9950::Allowreport(bool vpb_allow) {
  // LayTiles reads this enabled state back to decide the layout; the other tiles do not move until
  // it runs again.
  Tile(THelpTile::Reps).SetEnabled(vpb_allow);
  Tile(THelpTile::Reps).SetVisible(vpb_allow);
}

void Tfm9950::LayTiles(bool bank) {
  const bool reports = Tile(THelpTile::Reps).Enabled();
  const auto boxes = HelpTileLayout(pn_help_main_panel->Width(), pn_help_main_panel->Height(), reports, bank);
  for (int i = 0; i < kHelpTiles; ++i) {
    // Boxes, tiles and labels share one index, the order of THelpTile, so the three must stay in
    // step.
    const THelpBox& b = boxes[static_cast<size_t>(i)];
    Tiles[i]->SetBounds(b.Left, b.Top, b.Width, b.Height);
    Tiles[i]->SetVisible(b.Visible);
    TileLabels[i]->SetTop(b.Height - 18);
  }
}

void Tfm9950::CalcMetroHelpMenu(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  auto* settings = dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090"));
  // Without the settings form the bank tile is allowed and the free collection counts as inactive.
  // A true freeActive therefore also proves that settings is not null, which the caption and hint
  // below rely on.
  const bool bank = !(settings && settings->vgb_block_finance);
  const bool freeActive = settings && settings->vgb_free_active;
  LayTiles(bank);
  // Badges: half the tile at its upper right corner while the part was
  // never opened.
  const std::pair<pack::TPictureView*, std::u16string_view> badges[] = {
      {im_over_new, u"hv_syst_master_new_dovra"}, {im_medc_new, u"hv_syst_master_new_medc"},
      {im_pass_new, u"hv_syst_master_new_pass"},  {im_wine_new, u"hv_syst_master_new_wine"},
      {im_free_new, u"hv_syst_master_new_free"},  {im_post_new, u"hv_syst_master_new_post"}};
  auto* store = dynamic_cast<Tfm0901*>(w->FindForm(u"fm0901"));
  for (const auto& [badge, flag] : badges) {
    const vcl::TControl* tile = badge->Parent();
    const int32_t bw = tile->Width() / 2, bh = tile->Height() / 2;
    // On a tile of 120 by 100 the badge is 60 by 50 at left 59 and top 1, leaving one pixel free
    // at the top and right.
    badge->SetBounds(tile->Width() - bw - 1, 1, bw, bh);
    // The pass can run again after a part was opened, so a badge shown earlier has to be emptied
    // and hidden here.
    if (MasterFlag(flag)) {
      badge->Picture().Clear();
      badge->SetVisible(false);
      continue;
    }
    const char16_t* colour = badge == im_pass_new ? u"G" : u"R";
    // The picture of fm0901 comes first; the stored one steps in when that form is absent or finds
    // none.
    if (pack::TPictureView* picture = store ? store->Find_New_Image(colour) : nullptr)
      badge->Picture().Assign(picture->Picture());
    else
      pack::AssignStorePicture(badge->Picture(), badge == im_pass_new ? u"im_new_green_en" : u"im_new_red_en");
    badge->SetVisible(true);
  }
  // Both pictures must be in place before TileTexts, which measures their height to set the
  // margin.
  pack::AssignStorePicture(Tile(THelpTile::Free).Picture(),
                           freeActive ? u"im_free_empty_color_64" : u"im_free_plus_48");
  pack::AssignStorePicture(Tile(THelpTile::Exit).Picture(), u"im_tile_exit_vide");
  // The owner's picture and names beside the panel.
  const pack::TMetroTile& exit = Tile(THelpTile::Exit);
  // The tile's position counts from the panel, so the panel's own left is added. With panel left
  // 10, tile left 700 and width 120 the picture starts at 794 and the names at 584.
  im_names_02->SetLeft(pn_help_main_panel->Left() + exit.Left() + exit.Width() - 36);
  for (vcl::TLabel* name : {lb_names_02_first, lb_names_02_last}) name->SetLeft(im_names_02->Left() - 210);
  // Labels.
  // A source the window lacks: the start screen's label of the same name.
  const auto label = [this](THelpTile t, const std::u16string& text) {
    TileLabels[static_cast<int>(t)]->SetCaption(text.empty() ? MainText(HelpTileLabel(t)) : text);
  };
  const std::pair<THelpTile, std::u16string_view> menus[] = {
      {THelpTile::Book, u"mm_book"}, {THelpTile::Film, u"mm_film"}, {THelpTile::Peop, u"mm_peop"},
      {THelpTile::Todo, u"mm_todo"}, {THelpTile::Docs, u"mm_docs"}, {THelpTile::Plan, u"mm_plan"},
      {THelpTile::Disc, u"mm_disc"}, {THelpTile::Bank, u"mm_bank"}, {THelpTile::Comp, u"mm_comp"},
      {THelpTile::Wine, u"mm_wine"}, {THelpTile::Post, u"mm_post"}};
  for (const auto& [t, menu] : menus) label(t, MainText(menu));
  label(THelpTile::Over, ops::Caption(bts_over));
  label(THelpTile::Imag, MainText(u"asp_10018b"));
  label(THelpTile::Reps, MainText(u"tb_report") + u" (F5)");
  label(THelpTile::Keys, lb_func->Caption());
  label(THelpTile::Webs, MainText(u"mm_docs_deta_webs"));
  label(THelpTile::Exit, ops::Caption(w->NamedOn(u"fm1090", u"bt_close")));
  const std::u16string medc = MainText(u"lb_tile_medc");
  label(THelpTile::Medc, medc.empty() ? MainText(u"lb_medc_main_desc") : medc);
  label(THelpTile::Pass, MainText(u"lb_view_pass_HM"));
  const std::u16string freeHeader = w->vgs_free_header.empty() ? MainText(u"lb_tile_free") : w->vgs_free_header;
  label(THelpTile::Free, freeActive ? settings->vgs_free_text_cp : freeHeader);
  // The fourth collection's chooser holds the hint.
  const std::u16string* freeHint = w->vgb_texts_active ? w->Texts().FindExact(u"lb_free_hint", 3001, 0) : nullptr;
  // The hint stays empty while the texts are inactive or hold no match.
  const std::u16string hint = freeHint ? *freeHint : std::u16string();
  Tile(THelpTile::Free).SetHint(freeActive ? hint + u": " + settings->vgs_free_text_lp : hint);
  for (int i = 0; i < kHelpTiles; ++i) TileTexts(*Tiles[i], *TileLabels[i]);
  ColorMenuTiles(this);
  ClearStatus();
}

void Tfm9950::TileTexts(pack::TMetroTile& vpf_tile, vcl::TLabel& vlf_text) {
  TMainWindowServices* w = MainWindowServices();
  const vcl::TColor text = w ? w->vgc_text : vcl::clWhite;
  vlf_text.Font().SetColor(text);
  vlf_text.Font().SetSize(8);
  // The label keeps 7 pixels free on both sides and sits in the bottom 18 pixels, the strip that
  // the room for the picture leaves out below.
  vlf_text.SetBounds(7, vpf_tile.Height() - 18, vpf_tile.Width() - 14, vlf_text.Height());
  // The text stands on the separate label, so the tile's own caption is emptied.
  vpf_tile.SetCaption(u"");
  vpf_tile.SetPicturePosition(pack::ppTop);
  for (pack::TTileState state : {pack::tsNormal, pack::tsHover, pack::tsDown}) {
    // The look is read, changed and written back, so the state's other colours survive.
    pack::TTileColors look = vpf_tile.Look(state);
    look.TextColor = text;
    vpf_tile.SetLook(state, look);
  }
  // The picture 25 pixels from the top (100 on a tall tile) where it fits
  // above the caption there; on a smaller panel it sits in the middle of
  // the room above the caption instead of under it.
  const int32_t margin = vpf_tile.Height() > Tile(THelpTile::Book).Height() ? 100 : 25;
  const int32_t room = vpf_tile.Height() - 18, picture = vpf_tile.Picture().Height();
  // On a normal tile 120 high the room is 102: a picture of 64 fits at 25, as 89 is within it,
  // while one of 96 would reach 121 and is centred at 3. A picture taller than the room gets 0,
  // not a negative margin.
  vpf_tile.SetPictureMarginV(margin + picture <= room ? margin : std::max(0, (room - picture) / 2));
  vpf_tile.SetPictureMarginH(0);
  vpf_tile.SetPictureAutoSize(false);
  vpf_tile.SetCursor(vcl::crHandPoint);
}

void Tfm9950::ColorMenuTiles(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // Hover, down and text colours follow the main window and fall back to the theme; the tile
  // colours below always come from the theme.
  const vcl::TColor hover = w ? w->vgc_hover : kTheme.vgc_hover, down = w ? w->vgc_down : kTheme.vgc_down;
  const vcl::TColor text = w ? w->vgc_text : kTheme.vgc_text;
  for (int i = 0; i < kHelpTiles; ++i) {
    // HelpTileColour counts from 1, so colour 1 is vgc_tile[0]; a result of 0 would index outside
    // the array.
    const vcl::TColor colour = kTheme.vgc_tile[static_cast<size_t>(HelpTileColour(static_cast<THelpTile>(i)) - 1)];
    // The border repeats the tile's colour, and the text colour serves as the active border.
    PaintTile(*Tiles[i], colour, colour, hover, down, text);
  }
}

}  // namespace dovra
