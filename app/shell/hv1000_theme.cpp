// The theme's colours applied to the main window, its tiles and the
// picture store's icon sets.
#include <QImage>
#include <algorithm>
#include <array>

#include "app/shell/Theme.h"
#include "app/shell/ThemeRoutines.h"
#include "app/system/ComponentOps.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/Recolour.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using vcl::TColor;

namespace {

// A panel of either kind filled from one colour to another.
void Fill(TMainWindowServices& main, std::u16string_view name, TColor from, TColor to) {
  TComponent* c = main.Named(name);
  // Only a smooth panel can take both colours; another control gets the first one alone, so its
  // `to` value is lost. A name that finds no control is skipped silently.
  if (auto* smooth = dynamic_cast<pack::TSmoothPanel*>(c)) {
    smooth->Fill().SetColor(from);
    smooth->Fill().SetColorTo(to);
  } else if (auto* control = ops::Control(c)) {
    control->SetColor(from);
  }
}
void FontColor(TMainWindowServices& main, std::u16string_view name, TColor color) {
  if (vcl::TControl* control = ops::Control(main.Named(name))) control->Font().SetColor(color);
}

// A start tile waiting for its module keeps its picture and caption (a
// label on it) on its face dimmed halfway to the frame, without the hover:
// a user sees it is there and that it does not open yet.
void WaitingLook(pack::TMetroTile& tile, TColor color, const TMainWindowServices& main) {
  // Averages one 8-bit channel of the tile and frame colours. Masking before adding keeps a carry
  // out of the next channel: 0x40 and 0x80 give 0x60, and odd sums round down.
  const auto half = [&](int shift) {
    return static_cast<TColor>(((((color >> shift) & 0xFF) + ((main.vgc_frame >> shift) & 0xFF)) / 2) << shift);
  };
  const TColor dimmed = half(0) | half(8) | half(16);
  // Only the disabled look changes, with the text colour borrowed from the normal look, so the
  // caption reads the same while the tile waits.
  tile.SetLook(pack::tsDisabled, {dimmed, dimmed, tile.Look(pack::tsNormal).TextColor});
}

// Each look keeps the text colour it already had. The hover, down, text and frame colours come
// from main, so they must be up to date before this is called.
void TileColours(pack::TMetroTile& tile, TColor color, const TMainWindowServices& main) {
  tile.SetColor(color);
  tile.SetLook(pack::tsNormal, {color, color, tile.Look(pack::tsNormal).TextColor});
  tile.SetLook(pack::tsHover, {main.vgc_hover, main.vgc_text, tile.Look(pack::tsHover).TextColor});
  tile.SetLook(pack::tsDown, {main.vgc_down, main.vgc_text, tile.Look(pack::tsDown).TextColor});
  WaitingLook(tile, color, main);
}

// The tiles that both colouring functions below walk through. A name added here also needs a
// number from StartTileColor, and one with no tile on the form is skipped.
constexpr std::array<std::u16string_view, 22> kStartTiles{
    u"tile_help", u"tile_wine", u"tile_search", u"tile_imag", u"tile_meto", u"tile_plan", u"tile_bank", u"tile_lock",
    u"tile_peop", u"tile_book", u"tile_docs",   u"tile_exit", u"tile_disc", u"tile_comp", u"tile_post", u"tile_todo",
    u"tile_mess", u"tile_info", u"tile_film",   u"tile_medc", u"tile_free", u"tile_pass"};

constexpr std::array<std::u16string_view, 13> kModuleHeaders{
    u"over_asp_top",      u"book_asp_data_top", u"book_asp_label_top", u"comp_asp_top", u"imag_asp_top",
    u"docs_asp_top",      u"peop_asp_data_top", u"peop_asp_anni_top",  u"todo_asp_top", u"plan_asp_top",
    u"bank_asp_acts_top", u"bank_asp_1acc_top", u"bank_asp_maint_top"};

}  // namespace

// The window's colours come from vpi_color, but the tile colours are looked up through
// main.vgi_color_scheme, which is not set here. The caller must have set it to the same scheme for
// the two to match.
bool New_Color(TMainWindowServices& main, int32_t vpi_color) {
  const TThemeColors& t = ThemeColors(vpi_color);
  main.vgc_metro = t.vgc_metro;
  main.vgc_metro_to = t.vgc_metro_to;
  main.vgc_caption = t.vgc_caption[0];
  main.vgc_text = t.vgc_text;
  main.vgc_accent = t.vgc_accent[0];
  main.vgc_frame = t.vgc_frame;
  main.vgc_dimmed = t.vgc_dimmed;
  main.vgc_hover = t.vgc_hover;
  main.vgc_down = t.vgc_down;
  main.vgc_light = t.vgc_light;
  // This has to follow the assignments above, because the tile looks are built from vgc_hover,
  // vgc_down, vgc_text and vgc_frame; earlier, the tiles would take the previous theme's values.
  Set_MetroTiles_Colors(main, u"all");
  main.vgc_dark = t.vgc_dark;  // the grids' three colours are kTheme's

  // The same colour at both ends gives a flat fill.
  Fill(main, u"AdvSmoothPanel2", main.vgc_metro, main.vgc_metro);
  Fill(main, u"hvco_1000_top_menu", main.vgc_metro, main.vgc_metro_to);
  for (std::u16string_view name : {u"pn_hvco_1000", u"pn_menu_1000", u"pn_quit_1000", u"menu_asp_menu_top"}) {
    Fill(main, name, main.vgc_metro, main.vgc_metro_to);
    if (auto* smooth = main.NamedAs<pack::TSmoothPanel>(name)) smooth->CaptionFont().SetColor(main.vgc_caption);
  }
  Fill(main, u"pn_hvco_old_top_panel", main.vgc_metro_to, main.vgc_metro_to);
  for (std::u16string_view name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
    if (vcl::TControl* bar = ops::Control(main.Named(name))) bar->SetColor(main.vgc_text);
  FontColor(main, u"lb_progress", main.vgc_text);
  FontColor(main, u"lb_progressq", main.vgc_text);
  for (std::u16string_view name : {u"pn_all_new_left", u"Panel36", u"Panel31", u"Panel32", u"Panel11", u"Panel12",
                                   u"Panel127", u"Panel131", u"pn_bott_all"})
    if (vcl::TControl* panel = ops::Control(main.Named(name))) panel->SetColor(main.vgc_metro_to);
  FontColor(main, u"lb_menu_menu", main.vgc_caption);
  FontColor(main, u"lb_menu_text", main.vgc_caption);
  // Each module header and the caption labels on it.
  for (std::u16string_view name : kModuleHeaders) {
    Fill(main, name, main.vgc_metro, main.vgc_metro_to);
    // A missing header, or one that cannot hold controls, becomes null here and the loop ends at
    // once. Only labels lying directly on the header are recoloured, not those nested deeper.
    auto* header = dynamic_cast<vcl::TWinControl*>(main.Named(name));
    for (int32_t i = 0; header && i < header->ControlCount(); ++i)
      if (auto* label = dynamic_cast<vcl::TLabel*>(header->Controls(i))) label->Font().SetColor(main.vgc_caption);
  }
  return true;
}

// "all" recolours the whole start page; another type reaches only tile_mess, which is handled last
// in either case.
void Set_MetroTiles_Colors(TMainWindowServices& main, const std::u16string& vps_type) {
  const TThemeColors& t = ThemeColors(main.vgi_color_scheme);
  const auto colour = [&](std::u16string_view name) {
    // StartTileColor counts from 1 and the array from 0, so number 1 picks element 0. A result of
    // 0 would turn into a huge index in the cast.
    return t.vgc_tile[static_cast<size_t>(StartTileColor(name) - 1)];
  };
  if (vps_type == u"all") {
    for (std::u16string_view name : kStartTiles) {
      if (name == u"tile_mess") continue;  // below, by its own rule
      if (auto* tile = main.NamedAs<pack::TMetroTile>(name)) TileColours(*tile, colour(name), main);
    }
  }
  // This label's caption works as a flag: while it reads "tile_mess_down", the tile keeps the
  // colours it has, even on a full recolouring.
  if (ops::Caption(main.Named(u"lb_tile_mess_special")) == u"tile_mess_down") return;
  if (auto* mess = main.NamedAs<pack::TMetroTile>(u"tile_mess")) TileColours(*mess, colour(u"tile_mess"), main);
}

// Refreshes just the disabled look and leaves the normal, hover and down looks alone. Unlike
// Set_MetroTiles_Colors, it includes tile_mess whatever its flag says.
void KeepWaitingStartTiles(TMainWindowServices& main) {
  const TThemeColors& t = ThemeColors(main.vgi_color_scheme);
  for (std::u16string_view name : kStartTiles)
    if (auto* tile = main.NamedAs<pack::TMetroTile>(name))
      WaitingLook(*tile, t.vgc_tile[static_cast<size_t>(StartTileColor(name) - 1)], main);
}

// Names the picture view that receives a recoloured icon: 32 with "plan" gives im_plan_plan_32,
// and 64 with "comp" gives im_comp_empty_color_64. A pair outside both rules, such as 48 with
// "comp", gives an empty string, which InvertColor takes as nothing to do.
std::u16string InvertColorTarget(int32_t size, std::u16string_view kind) {
  static constexpr std::array<int32_t, 6> kPlanSizes{16, 24, 32, 48, 64, 128};
  static constexpr std::array<std::u16string_view, 4> kPlanKinds{u"plan", u"docs", u"peop", u"todo"};
  static constexpr std::array<std::u16string_view, 8> kEmptyKinds{u"comp", u"wine", u"post", u"free",
                                                                  u"book", u"disc", u"film", u"imag"};
  const std::u16string k(kind);
  if (std::ranges::find(kPlanSizes, size) != kPlanSizes.end() &&
      std::ranges::find(kPlanKinds, kind) != kPlanKinds.end())
    return u"im_plan_" + k + u"_" + platform::IntToStr(size);
  if (size == 64 && std::ranges::find(kEmptyKinds, kind) != kEmptyKinds.end()) return u"im_" + k + u"_empty_color_64";
  return {};
}

// The icon goes through a staging view of the same size, is redrawn in the new colour on a fresh
// image, and ends up in the target view. The result is true on every path, so it does not tell
// whether a picture was drawn.
bool InvertColor(TComponent& store, const pack::TSmoothPicture& vpi_im, int32_t vpi_size, TColor vpc_new,
                 const std::u16string& vps_type) {
  const std::u16string name = InvertColorTarget(vpi_size, vps_type);
  if (name.empty()) return true;
  auto* target = dynamic_cast<pack::TPictureView*>(store.FindComponent(name));
  auto* staging =
      dynamic_cast<pack::TPictureView*>(store.FindComponent(u"im_plan_tile_transpose_" + platform::IntToStr(vpi_size)));
  if (!target || !staging) return true;
  target->Picture().Clear();
  const platform::TRect r = target->ClientRect();
  staging->Picture().Clear();
  staging->Picture().Assign(vpi_im);
  // With no area to draw on, the target stays cleared while the staging view keeps the source
  // picture.
  if (r.Width() <= 0 || r.Height() <= 0) return true;
  vcl::TPngImage drawn;
  drawn.Image() = QImage(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with undefined pixels, so without this fill stray data would show around
  // the icon.
  drawn.Image().fill(Qt::transparent);
  vcl::TCanvas canvas;
  canvas.SetTarget(&drawn.Image());
  pack::DrawRecoloured(canvas, staging->Picture(), pack::ArgbOf(vpc_new), r);
  // The canvas lets go of the image before the image is handed to the target.
  canvas.SetTarget(nullptr);
  target->Picture().Assign(&drawn);
  return true;
}

void Set_Tile_Label(TMainWindowServices& main, pack::TMetroTile& tile, vcl::TLabel& label) {
  label.Font().SetColor(main.vgc_text);
  label.Font().SetSize(9);
  // The label's top lies 20 above the tile's bottom edge: a tile 150 high puts it at 130. Its own
  // width and height are kept.
  label.SetBounds(7, tile.Height() - 20, label.Width(), label.Height());
  tile.SetPicturePosition(pack::ppTop);
  // The label carries the text, so the tile's own caption is emptied to avoid showing it twice.
  tile.SetCaption(u"");
  tile.SetPictureMarginH(0);
  tile.SetPictureAutoSize(false);
  const vcl::TControl* info = ops::Control(main.Named(u"tile_info"));
  // tile_info's height is the yardstick for tile sizes. Without that tile the unit is 0 and the
  // margin stays at 30.
  const int32_t unit = info ? info->Height() : 0;
  int32_t margin = 30;
  // The larger size is tested first because it would also pass the second test. With a unit of
  // 100, heights of 100, 210 and 320 give margins of 30, 110 and 188; exactly 200 still gives 30.
  if (unit > 0 && tile.Height() > 3 * unit) {
    margin = 188;
  } else if (unit > 0 && tile.Height() > 2 * unit) {
    margin = 110;
  }
  tile.SetPictureMarginV(margin);
}

}  // namespace dovra
