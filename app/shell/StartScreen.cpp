/*
 * Turns counts into text and back, and maps panel sizes, shortcut keys and setting codes to start
 * tiles. Tiles are known throughout by their name, which links the grid, the tile list and both
 * lookups. StartTileGrid places every cell first and then lets neighbours grow over the hidden
 * ones; TileOfKeys follows the same layout, so a change to the grid's order has to be made in its
 * key table too. Nothing here keeps state between calls.
 */
#include "app/shell/StartScreen.h"

#include <algorithm>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

std::u16string MyIntToStr(int64_t value, const platform::TFormatSettings& settings) {
  const bool negative = value < 0;
  // Digits of the magnitude without overflow at the lowest value.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string out;
  int digits = 0;
  // Digits are gathered from the last to the first and reversed at the end. 1234567 builds
  // "765,432,1" and becomes "1,234,567". The loop body runs once even for 0, which gives "0".
  do {
    // Checked before a digit is added, so a separator always has a digit on both sides and 123
    // gets none. A separator of 0 turns grouping off.
    if (digits > 0 && digits % 3 == 0 && settings.ThousandSeparator != 0) out += settings.ThousandSeparator;
    out += static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  // Appended last so that the reversal brings it to the front.
  if (negative) out += u'-';
  std::reverse(out.begin(), out.end());
  return out;
}

// Separators are dropped wherever they stand, without checking the groups, so "1,234,567" and
// "1234,567" both give 1234567, and "1.5" gives 15. Use it for counts only, not for decimals.
int32_t MyStrToInt(std::u16string_view text, const platform::TFormatSettings& settings) {
  std::u16string digits;
  for (char16_t c : text)
    if (c != u',' && c != u'.' && c != settings.ThousandSeparator) digits += c;
  // StrToInt allows blanks around the number; the counts do not.
  if (digits.empty() || digits != platform::Trim(digits))
    throw platform::EConvertError(u"'" + std::u16string(text) + u"' is not a valid integer value");
  return platform::StrToInt(digits);
}

std::u16string CountText(int64_t value, char16_t separator) {
  std::u16string text = platform::IntToStr(value);
  if (text.size() > 3) text.insert(text.size() - 3, 1, separator);
  return platform::Trim(text);
}

// The pointer leads into Cells, so it is valid only while the grid lives and Cells is not changed.
// Hidden tiles are found too, so check Visible; a name outside the grid, such as tile_help, gives
// nullptr.
const TStartCell* TStartGrid::Find(std::u16string_view tile) const {
  for (const TStartCell& c : Cells)
    if (c.Tile == tile) return &c;
  return nullptr;
}

namespace {

// Column by column, rows 0 to 2.
constexpr std::array<std::array<std::u16string_view, 3>, 7> kGrid{{
    {u"tile_info", u"tile_mess", u"tile_search"},
    {u"tile_book", u"tile_peop", u"tile_pass"},
    {u"tile_plan", u"tile_medc", u"tile_comp"},
    {u"tile_todo", u"tile_wine", u"tile_docs"},
    {u"tile_free", u"tile_disc", u"tile_bank"},
    {u"tile_imag", u"tile_post", u"tile_film"},
    {u"tile_exit", u"tile_lock", u"tile_meto"},
}};

}  // namespace

TStartGrid StartTileGrid(int32_t W, int32_t H, const TStartGridOptions& o) {
  constexpr int32_t g = 9;
  TStartGrid grid;
  // Six gaps lie between seven columns and two between three rows. The division rounds down: a
  // width of 1000 gives (1000 - 54) / 7 = 135, leaving one pixel free at the right. A panel
  // smaller than its gaps gives 0, not a negative size.
  grid.TileWidth = std::max(0, (W - 6 * g) / 7);
  grid.TileHeight = std::max(0, (H - 2 * g) / 3);
  const int32_t w = grid.TileWidth;
  const int32_t h = grid.TileHeight;
  // The height of several rows with the gaps between them: at h = 194, two rows take 2 * 194 + 9 =
  // 397.
  auto span = [&](int rows) { return rows * h + (rows - 1) * g; };
  for (int c = 0; c < 7; ++c) {
    for (int r = 0; r < 3; ++r)
      grid.Cells.push_back({.Tile = kGrid[c][r], .Left = c * (w + g), .Top = r * (h + g), .Width = w, .Height = h});
  }
  // The result of the search is used unchecked, so the name must be one from kGrid. The references
  // stay valid below because no cell is added any more.
  auto cell = [&](std::u16string_view name) -> TStartCell& {
    return *std::find_if(grid.Cells.begin(), grid.Cells.end(), [&](const TStartCell& x) { return x.Tile == name; });
  };
  if (o.BankHidden) {
    // Overwriting the whole cell clears its bounds but keeps its position in Cells. tile_disc lies
    // directly above and takes over the space.
    cell(u"tile_bank") = {.Tile = u"tile_bank", .Visible = false};
    cell(u"tile_disc").Height = span(2);
  }
  TStartCell& exit = cell(u"tile_exit");
  TStartCell& lock = cell(u"tile_lock");
  TStartCell& meto = cell(u"tile_meto");
  if (!o.LockEnabled) lock = {.Tile = u"tile_lock", .Visible = false};
  if (!o.WeatherShown) meto = {.Tile = u"tile_meto", .Visible = false};
  // Exit, lock and weather share the last column from top to bottom. Without the lock, exit covers
  // two rows, or all three when the weather is hidden as well; with the lock but no weather, the
  // lock covers the lower two.
  if (!o.LockEnabled) exit.Height = span(o.WeatherShown ? 2 : 3);
  if (o.LockEnabled && !o.WeatherShown) lock.Height = span(2);
  return grid;
}

// Follows the grid column by column, with tile_help added at the end, which has no cell there.
const std::array<TStartTile, 22> kStartTileList{{
    {u"tile_info", u"lb_tile_info", u"im_info_new"},
    {u"tile_mess", u"lb_tile_mess", u""},
    {u"tile_search", u"lb_tile_search", u""},
    {u"tile_book", u"lb_tile_book", u""},
    {u"tile_peop", u"lb_tile_peop", u""},
    {u"tile_pass", u"lb_tile_pass", u"im_pass_new"},
    {u"tile_plan", u"lb_tile_plan", u""},
    {u"tile_medc", u"lb_tile_medc", u"im_medc_new"},
    {u"tile_comp", u"lb_tile_comp", u""},
    {u"tile_todo", u"lb_tile_todo", u""},
    {u"tile_wine", u"lb_tile_wine", u"im_wine_new"},
    {u"tile_docs", u"lb_tile_docs", u""},
    {u"tile_free", u"lb_tile_free", u"im_free_new"},
    {u"tile_disc", u"lb_tile_disc", u""},
    {u"tile_bank", u"lb_tile_bank", u""},
    {u"tile_imag", u"lb_tile_imag", u""},
    {u"tile_post", u"lb_tile_post", u"im_post_new"},
    {u"tile_film", u"lb_tile_film", u""},
    {u"tile_exit", u"lb_tile_exit", u""},
    {u"tile_lock", u"lb_tile_lock", u""},
    {u"tile_meto", u"lb_tile_meto", u""},
    {u"tile_help", u"lb_tile_help", u""},
}};

std::u16string_view TileOfKeys(char16_t row, char16_t key, bool bankVisible, bool weatherVisible) {
  static constexpr std::array<std::array<std::u16string_view, 7>, 3> kKeys{{
      {u"tile_info", u"tile_book", u"tile_plan", u"tile_todo", u"tile_free", u"tile_imag", u""},
      {u"tile_mess", u"tile_peop", u"tile_medc", u"tile_wine", u"tile_disc", u"tile_post", u""},
      {u"tile_search", u"tile_pass", u"tile_comp", u"tile_docs", u"tile_bank", u"tile_film", u"tile_meto"},
  }};
  // Must come before the lookup, as the characters are turned into indexes by subtracting '1'.
  if (row < u'1' || row > u'3' || key < u'1' || key > u'7') return {};
  std::u16string_view tile = kKeys[static_cast<size_t>(row - u'1')][static_cast<size_t>(key - u'1')];
  // tile_disc covers the place of the hidden bank tile, so row 3, key 5 still opens the tile seen
  // there.
  if (tile == u"tile_bank" && !bankVisible) return u"tile_disc";
  if (tile == u"tile_meto" && !weatherVisible) return {};
  return tile;
}

// Codes count from 1, so the order of the table is the meaning of the setting. Unlike TileOfKeys
// it ignores visibility: 12 gives tile_bank even when that tile is hidden.
std::u16string_view StartModuleTile(int32_t code) {
  static constexpr std::array<std::u16string_view, 15> kTiles{
      u"tile_book", u"tile_disc", u"tile_film", u"tile_comp", u"tile_wine", u"tile_post", u"tile_imag", u"tile_peop",
      u"tile_docs", u"tile_todo", u"tile_plan", u"tile_bank", u"tile_pass", u"tile_medc", u"tile_free"};
  if (code < 1 || code > 15) return {};
  return kTiles[static_cast<size_t>(code - 1)];
}

}  // namespace dovra
