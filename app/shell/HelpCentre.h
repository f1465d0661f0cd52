// The help centre's rules that need no window: its tiles, the topic a help
// number asks for, the row a topic is stored under, the tile page's grid
// for a panel size, the tiles' colours and the two-key shortcuts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovra {

enum class THelpTile : uint8_t {
  Over,
  Book,
  Disc,
  Film,
  Peop,
  Docs,
  Pass,
  Todo,
  Bank,
  Plan,
  Imag,
  Medc,
  Comp,
  Wine,
  Post,
  Free,
  Keys,
  Reps,
  Webs,
  Exit
};
inline constexpr int kHelpTiles = 20;

// "tile_over" ... and its label "lb_tile_over" ...
std::u16string_view HelpTileName(THelpTile tile);
std::u16string HelpTileLabel(THelpTile tile);
std::optional<THelpTile> HelpTileNamed(std::u16string_view name);

// The activation's mapping of vgs_help_numb: a form name ("fm1210") by its
// fourth character, then "1" by the books mode ("disc" 7, "film" 17),
// "3" by the documents mode ("Q" 30), "9" to "0".
std::u16string HelpTopicNumber(std::u16string_view helpNumb, std::u16string_view bookmode,
                               std::u16string_view docsmode);
// The tile a topic number opens; none for 0, 8, 999 and the like.
std::optional<THelpTile> HelpTileOfTopic(int32_t topic);
// The stored topic of a number: above 99 its first digit, -1 the
// overview's 0. A text that is no number is 0.
int32_t HelpRowNumber(std::u16string_view number);

struct THelpBox {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  friend bool operator==(const THelpBox&, const THelpBox&) = default;
};
// The tiles on a panel of that size: seven columns of W = (width - 36)
// div 7, three rows of H = (height - 14) div 3, 6 and 7 pixels apart; the
// overview tile over two rows without the print tile, the music tile over
// two without the bank, the exit tile over the first two.
std::array<THelpBox, kHelpTiles> HelpTileLayout(int32_t width, int32_t height, bool reports, bool bank);

// The tile's colour: 1 to 6, vgc_tile1 to vgc_tile6.
int32_t HelpTileColour(THelpTile tile);

// The tile of a first key "1", "2" or "3" and a second key "1" to "7";
// none where the table has no tile.
std::optional<THelpTile> HelpTwoKeyTile(char16_t row, char16_t key, bool reports, bool bank);

}  // namespace dovra
