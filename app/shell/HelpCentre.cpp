/*
 * Holds the fixed tables and arithmetic that tie help numbers, tiles, positions, colours and key
 * pairs together, without touching a window or keeping state. A help number is first reduced by
 * HelpTopicNumber, and its numeric value can then be turned into a tile or a storage row.
 * THelpTile's numeric value indexes both the name table and the layout array, so the enum's order
 * binds them.
 */
#include "app/shell/HelpCentre.h"

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

using T = THelpTile;

// In the order of THelpTile. Inserting or moving an enumerator without its name here would
// silently give tiles each other's names.
constexpr std::u16string_view kNames[kHelpTiles] = {
    u"tile_over", u"tile_book", u"tile_disc", u"tile_film", u"tile_peop", u"tile_docs", u"tile_pass",
    u"tile_todo", u"tile_bank", u"tile_plan", u"tile_imag", u"tile_medc", u"tile_comp", u"tile_wine",
    u"tile_post", u"tile_free", u"tile_keys", u"tile_reps", u"tile_webs", u"tile_exit"};

struct TTopicTile {
  int32_t Topic;
  THelpTile Tile;
};
// Keys, Reps, Webs and Exit have no topic. The overview is listed under -1, so topic 0 finds no
// tile.
constexpr TTopicTile kTopicTiles[] = {{-1, T::Over}, {1, T::Book},  {2, T::Peop},  {3, T::Docs},
                                      {4, T::Todo},  {5, T::Bank},  {6, T::Plan},  {7, T::Disc},
                                      {17, T::Film}, {30, T::Pass}, {69, T::Imag}, {77, T::Medc},
                                      {80, T::Comp}, {81, T::Wine}, {82, T::Post}, {83, T::Free}};

}  // namespace

std::u16string_view HelpTileName(THelpTile tile) {
  return kNames[static_cast<int>(tile)];
}

std::u16string HelpTileLabel(THelpTile tile) {
  return u"lb_" + std::u16string(HelpTileName(tile));
}

std::optional<THelpTile> HelpTileNamed(std::u16string_view name) {
  for (int i = 0; i < kHelpTiles; ++i)
    if (kNames[i] == name) return static_cast<THelpTile>(i);
  return std::nullopt;
}

std::u16string HelpTopicNumber(std::u16string_view helpNumb, std::u16string_view bookmode,
                               std::u16string_view docsmode) {
  std::u16string n(helpNumb);
  // Any six-character text is taken as a form name, and its digit then runs through the mapping
  // below: fm1210 gives 2, fm1180 gives 1 and so 17 in film mode, fm9950 gives 9 and so 0.
  if (n.size() == 6) n = n.substr(3, 1);
  if (n == u"1") {
    if (bookmode == u"film") return u"17";
    if (bookmode == u"disc") return u"7";
  }
  if (n == u"3" && docsmode == u"Q") return u"30";
  if (n == u"9") return u"0";
  return n;
}

std::optional<THelpTile> HelpTileOfTopic(int32_t topic) {
  for (const TTopicTile& t : kTopicTiles)
    if (t.Topic == topic) return t.Tile;
  return std::nullopt;
}

int32_t HelpRowNumber(std::u16string_view number) {
  int32_t n = 0;
  if (!platform::TryStrToInt(std::u16string(number), n)) return 0;
  // Only numbers of three or more digits shrink: 9950 goes to 995, 99 and 9, while two-digit
  // topics such as 17 or 83 stay whole.
  if (n > 99) {
    while (n > 9) n /= 10;
  }
  return n == -1 ? 0 : n;
}

std::array<THelpBox, kHelpTiles> HelpTileLayout(int32_t width, int32_t height, bool reports, bool bank) {
  // 36 is six gaps of 6 and 14 two gaps of 7; h2 is two rows with the gap between them. A panel of
  // 736 x 614 gives w 100, h 200 and h2 407, with column 1 at 106 and row 1 at 207. Division
  // remainders stay unused at the right and bottom.
  const int32_t w = (width - 36) / 7, h = (height - 14) / 3, h2 = 2 * h + 7;
  std::array<THelpBox, kHelpTiles> boxes{};
  // Sets Visible to true each time, so a tile is hidden only after its call.
  const auto at = [&](T tile, int32_t column, int32_t row, int32_t high) {
    boxes[static_cast<size_t>(tile)] = {column * (w + 6), row * (h + 7), w, high, true};
  };
  // Without reports the overview stretches over the hidden Reps box, which still gets its bounds.
  // Disc and Bank share column 4 the same way.
  at(T::Over, 0, 0, reports ? h : h2);
  at(T::Reps, 0, 1, h);
  boxes[static_cast<size_t>(T::Reps)].Visible = reports;
  at(T::Keys, 0, 2, h);
  at(T::Book, 1, 0, h);
  at(T::Peop, 1, 1, h);
  at(T::Pass, 1, 2, h);
  at(T::Plan, 2, 0, h);
  at(T::Medc, 2, 1, h);
  at(T::Comp, 2, 2, h);
  at(T::Todo, 3, 0, h);
  at(T::Wine, 3, 1, h);
  at(T::Docs, 3, 2, h);
  at(T::Free, 4, 0, h);
  at(T::Disc, 4, 1, bank ? h : h2);
  at(T::Bank, 4, 2, h);
  boxes[static_cast<size_t>(T::Bank)].Visible = bank;
  at(T::Imag, 5, 0, h);
  at(T::Post, 5, 1, h);
  at(T::Film, 5, 2, h);
  at(T::Exit, 6, 0, h2);
  at(T::Webs, 6, 2, h);
  return boxes;
}

int32_t HelpTileColour(THelpTile tile) {
  switch (tile) {
    case T::Webs:
    case T::Keys:
    case T::Wine:
    case T::Imag:
      return 1;
    case T::Plan:
    case T::Bank:
    case T::Peop:
      return 2;
    case T::Book:
    case T::Docs:
    case T::Exit:
    case T::Disc:
      return 3;
    case T::Reps:
    case T::Comp:
    case T::Post:
    case T::Todo:
      return 4;
    case T::Over:
      return 5;
    case T::Medc:
    case T::Film:
    case T::Free:
    case T::Pass:
      return 6;
  }
  // Reached only by a value outside the enumerators.
  return 1;
}

std::optional<THelpTile> HelpTwoKeyTile(char16_t row, char16_t key, bool reports, bool bank) {
  const std::optional<THelpTile> none;
  // This check keeps k within 0 to 6, the bounds of the seven-entry arrays below.
  if (key < u'1' || key > u'7') return none;
  const int k = key - u'1';
  switch (row) {
    case u'1': {
      // Key 7 has no tile here or in row 2, where the exit tile stands in the last column.
      const std::optional<THelpTile> tiles[] = {T::Over, T::Book, T::Plan, T::Todo, T::Free, T::Imag, none};
      return tiles[k];
    }
    case u'2': {
      const std::optional<THelpTile> tiles[] = {T::Over, T::Peop, reports ? T::Reps : T::Plan, T::Wine, T::Disc,
                                                T::Post, none};
      return tiles[k];
    }
    case u'3': {
      // Without the bank, key 5 opens Disc, whose tile then covers the bank's place too.
      const std::optional<THelpTile> tiles[] = {T::Keys, T::Pass, T::Comp, T::Docs, bank ? T::Bank : T::Disc,
                                                T::Film, T::Webs};
      return tiles[k];
    }
    default:
      return none;
  }
}

}  // namespace dovra
