// The program's one theme: the colours every form draws with (BGR, as
// TColor holds them: 0x2222B2 is a dark red) and the colours of the start
// tiles. The colour-scheme number is kept and passed on but chooses
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/vcl/Graphics.h"

namespace dovra {

struct TThemeColors {
  platform::vcl::TColor vgc_metro;
  platform::vcl::TColor vgc_metro_to;
  std::array<platform::vcl::TColor, 2> vgc_caption;  // the first is used, the second kept with it
  platform::vcl::TColor vgc_text;
  std::array<platform::vcl::TColor, 2> vgc_accent;
  platform::vcl::TColor vgc_frame;
  platform::vcl::TColor vgc_hover;
  platform::vcl::TColor vgc_down;
  platform::vcl::TColor vgc_light;
  platform::vcl::TColor vgc_dark;
  platform::vcl::TColor vgc_grid1;
  platform::vcl::TColor vgc_grid2;
  platform::vcl::TColor vgc_grid3;
  platform::vcl::TColor vgc_dimmed;
  std::array<platform::vcl::TColor, 6> vgc_tile;  // vgc_tile1 to vgc_tile6

  friend constexpr bool operator==(const TThemeColors&, const TThemeColors&) = default;
};

inline constexpr TThemeColors kTheme{
    .vgc_metro = 0x727272,
    .vgc_metro_to = 0x727272,
    .vgc_caption = {0x727272, 0xD6A883},
    .vgc_text = 0xFFFFFF,
    .vgc_accent = {0x2222B2, 0x2222B2},
    .vgc_frame = 0x727272,
    .vgc_hover = 0x2222B2,
    .vgc_down = 0x2222B2,
    .vgc_light = 0x868686,
    .vgc_dark = 0x646464,
    .vgc_grid1 = 0x868686,
    .vgc_grid2 = 0x727272,
    .vgc_grid3 = 0x2222B2,
    .vgc_dimmed = 0x868686,
    .vgc_tile = {0x548A94, 0xB7869B, 0x4696F7, 0x59BB9B, 0x2222B2, 0xC6AC4B},
};

// The theme of a colour-scheme number: the one theme, whatever the number.
constexpr const TThemeColors& ThemeColors(int32_t /*vpi_color*/) {
  return kTheme;
}

// Which of the six tile colours (1 to 6) a start tile takes; 0 for a name
// that is not a start tile.
constexpr int32_t StartTileColor(std::u16string_view tile) {
  struct Row {
    std::u16string_view name;
    int32_t color;
  };
  constexpr std::array<Row, 22> rows{{
      {u"tile_help", 1}, {u"tile_wine", 1}, {u"tile_search", 1}, {u"tile_imag", 1}, {u"tile_meto", 1},
      {u"tile_plan", 2}, {u"tile_bank", 2}, {u"tile_lock", 2},   {u"tile_peop", 2}, {u"tile_book", 3},
      {u"tile_docs", 3}, {u"tile_exit", 3}, {u"tile_disc", 3},   {u"tile_comp", 4}, {u"tile_post", 4},
      {u"tile_todo", 4}, {u"tile_mess", 4}, {u"tile_info", 5},   {u"tile_film", 6}, {u"tile_medc", 6},
      {u"tile_free", 6}, {u"tile_pass", 6},
  }};
  for (const Row& row : rows) {
    if (row.name == tile) {
      return row.color;
    }
  }
  return 0;
}

}  // namespace dovra
