// The start screen's rules that need no window: the number texts every
// module shows its counts in, the count text of the totals, and the grid
// of the 22 start tiles for a panel size and the variations of the bank,
// lock and weather tiles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Format.h"

namespace dovra {

// The number grouped in thousands with the locale's separator, no
// decimals, "-" before a negative one.
std::u16string MyIntToStr(int64_t value, const platform::TFormatSettings& settings);
// A count read back: every ",", "." and the locale's thousands separator
// removed, the rest a decimal integer; anything else (a blank, letters, an
// empty text) raises EConvertError.
int32_t MyStrToInt(std::u16string_view text, const platform::TFormatSettings& settings);
// A count as the totals write it: the separator once before the last three
// digits of a longer text ("1234,567").
std::u16string CountText(int64_t value, char16_t separator);

// What changes the start grid.
struct TStartGridOptions {
  bool BankHidden = false;
  bool LockEnabled = true;
  bool WeatherShown = false;
};

// One tile's place on the tile panel.
struct TStartCell {
  std::u16string_view Tile;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
};

// Seven columns of three rows with 9 pixels between them; hidden tiles
// keep their last place (Visible false, bounds 0).
struct TStartGrid {
  int32_t TileWidth = 0, TileHeight = 0;
  std::vector<TStartCell> Cells;
  const TStartCell* Find(std::u16string_view tile) const;
};
TStartGrid StartTileGrid(int32_t panelWidth, int32_t panelHeight, const TStartGridOptions& options);

// The 22 start tiles: name, caption label, badge ("" for none).
struct TStartTile {
  std::u16string_view Tile, Label, Badge;
};
extern const std::array<TStartTile, 22> kStartTileList;

// The two-key tile shortcuts: row "1" to "3", key '1' to '7'; "" for none
// (the bank and weather cells depend on whether those tiles show).
std::u16string_view TileOfKeys(char16_t row, char16_t key, bool bankVisible, bool weatherVisible);

// The start module setting's tile (1 books ... 15 fourth collection); ""
// for another value.
std::u16string_view StartModuleTile(int32_t code);

// The help number of a dialog's help tile by the dialog's name ("fm1210"):
// the system dialogs "-1", medication "77", the collections' forms by the
// collection shown, the pictures' "69", else the name itself.
std::u16string HelpNumberOfForm(std::u16string_view form, std::u16string_view compmode);

}  // namespace dovra
