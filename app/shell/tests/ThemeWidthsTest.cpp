// The dialog widths and the theme, each against its table as the design
// writes it: grouped by width, and colour by colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/DialogWidths.h"
#include "app/shell/Theme.h"

namespace dovra {
namespace {

// The expected table is grouped by width, so each name is looked up on its own and a failure
// prints the name.
TEST(DialogWidths, EveryListedNameHasItsWidth) {
  struct Group {
    int32_t width;
    std::vector<std::u16string> names;
  };
  const std::vector<Group> groups = {
      {326, {u"fm3999"}},
      {352, {u"fm1093"}},
      {425, {u"fm1116", u"fm1681"}},
      {445, {u"fm1825"}},
      {450, {u"fm1281", u"fm1282", u"fm1285"}},
      {460, {u"fm1091", u"fm1580"}},
      {462, {u"fm1216"}},
      {475, {u"fm1289", u"fm9910"}},
      {492, {u"fm1040"}},
      {500, {u"fm1964"}},
      {530, {u"fm1085"}},
      {550, {u"fm1060", u"fm1963"}},
      {560, {u"fm1092", u"fm6000"}},
      {570, {u"fm1895", u"fm1966"}},
      {585, {u"fm1695"}},
      {592, {u"fm1080"}},
      {600, {u"fm0001", u"fm1960", u"fm9960"}},
      {615, {u"fm2001"}},
      {620,
       {u"fm1180", u"fm1261", u"fm1262", u"fm1265", u"fm1269", u"fm1271", u"fm1272", u"fm1275", u"fm1279", u"fm1410",
        u"fm1420", u"fm1450", u"fm1490", u"fm1561", u"fm1562", u"fm1565", u"fm1569", u"fm1571", u"fm1572", u"fm1575",
        u"fm1579", u"fm1610", u"fm1620", u"fm1650", u"fm1690", u"fm1792", u"fm1795", u"fm9945"}},
      {625,
       {u"fm1005", u"fm8100", u"fm8200", u"fm8400", u"fm8500", u"fm8600", u"fm8777", u"fm8800", u"fm8900", u"fm9920",
        u"fm9998"}},
      {630, {u"fm1720", u"fm1750", u"fm1790"}},
      {640, {u"fm1510", u"fm1520", u"fm1550", u"fm1590", u"fm3001"}},
      {680, {u"fm1083", u"fm1090", u"fm9900"}},
      {685, {u"fm1097", u"fm1098"}},
      {700, {u"fm1680"}},
      {725, {u"fm1020", u"fm9930", u"fm9935"}},
      {734, {u"fm1962"}},
      {735, {u"fm1969"}},
      {750, {u"fm7000"}},
      {802, {u"fm1115", u"fm1215", u"fm1815"}},
      {865, {u"fm1710"}},
      {1216, {u"fm0901"}},
  };
  // Counts the names really checked, so that a name lost from the table shows up as a wrong total
  // instead of a silently smaller test.
  size_t listed = 0;
  for (const Group& group : groups) {
    for (const std::u16string& name : group.names) {
      EXPECT_EQ(SetMetroFormWidth(name), group.width) << std::string(name.begin(), name.end());
      ++listed;
    }
  }
  EXPECT_EQ(listed, 92u);  // the list above is whole
}

// A width of 0 means the name is not listed. Names must match exactly: fm1090 gives 680, but the
// same name with a blank before or after it, or with a capital F, gives 0.
TEST(DialogWidths, OtherNamesKeepTheDesignedWidth) {
  // The main window, the overlay and the splash; another case, a prefix,
  // a longer name, blanks and the empty name.
  for (const std::u16string_view name : {u"fm1000", u"fm5000", u"fm0000", u"fm1234", u"FM1093", u"Fm1090", u"fm109",
                                         u"fm10900", u"fm1090 ", u" fm1090", u""}) {
    EXPECT_EQ(SetMetroFormWidth(name), 0) << std::string(name.begin(), name.end());
  }
}

// The values are written out here instead of being taken from the theme's constants, so any change
// to a colour has to be made in both places. They are blue first, as in 0x2222B2 with red 0xB2.
TEST(Theme, OneThemeWhateverTheNumber) {
  const TThemeColors& theme = ThemeColors(0);
  EXPECT_EQ(theme.vgc_metro, 0x727272);
  EXPECT_EQ(theme.vgc_metro_to, 0x727272);
  EXPECT_EQ(theme.vgc_caption[0], 0x727272);
  EXPECT_EQ(theme.vgc_caption[1], 0xD6A883);
  EXPECT_EQ(theme.vgc_text, 0xFFFFFF);
  EXPECT_EQ(theme.vgc_accent[0], 0x2222B2);
  EXPECT_EQ(theme.vgc_accent[1], 0x2222B2);
  EXPECT_EQ(theme.vgc_frame, 0x727272);
  EXPECT_EQ(theme.vgc_hover, 0x2222B2);
  EXPECT_EQ(theme.vgc_down, 0x2222B2);
  EXPECT_EQ(theme.vgc_light, 0x868686);
  EXPECT_EQ(theme.vgc_dark, 0x646464);
  EXPECT_EQ(theme.vgc_grid1, 0x868686);
  EXPECT_EQ(theme.vgc_grid2, 0x727272);
  EXPECT_EQ(theme.vgc_grid3, 0x2222B2);
  EXPECT_EQ(theme.vgc_dimmed, 0x868686);
  // The array counts from 0 but tile colours count from 1: colour 5 is entry 4, 0x2222B2, and
  // colour 4 is entry 3, 0x59BB9B.
  EXPECT_EQ(theme.vgc_tile,
            (std::array<platform::vcl::TColor, 6>{0x548A94, 0xB7869B, 0x4696F7, 0x59BB9B, 0x2222B2, 0xC6AC4B}));
  // The scheme number is ignored, even when negative or large, so a caller needs no range check
  // before asking.
  for (const int32_t scheme : {1, 5, -1, 99}) {
    EXPECT_EQ(ThemeColors(scheme), theme) << scheme;
  }
}

// StartTileColor answers a number from 1 to 6 that picks an entry of vgc_tile, one lower in the
// array. For tile_info it is 5, so entry 4, the colour New_Color gives that tile.
TEST(Theme, StartTilesTakeTheirColour) {
  const std::vector<std::pair<int32_t, std::vector<std::u16string_view>>> table = {
      {1, {u"tile_help", u"tile_wine", u"tile_search", u"tile_imag", u"tile_meto"}},
      {2, {u"tile_plan", u"tile_bank", u"tile_lock", u"tile_peop"}},
      {3, {u"tile_book", u"tile_docs", u"tile_exit", u"tile_disc"}},
      {4, {u"tile_comp", u"tile_post", u"tile_todo", u"tile_mess"}},
      {5, {u"tile_info"}},
      {6, {u"tile_film", u"tile_medc", u"tile_free", u"tile_pass"}},
  };
  for (const auto& [color, tiles] : table) {
    for (const std::u16string_view tile : tiles) {
      EXPECT_EQ(StartTileColor(tile), color) << std::string(tile.begin(), tile.end());
    }
  }
  // The answer 0 means no tile colour and must not be used as an index, since one less would fall
  // before the array. A capital letter or the bare prefix is enough to miss the table.
  for (const std::u16string_view other : {u"tile_Help", u"tile_", u"bts_metro_top_min", u""}) {
    EXPECT_EQ(StartTileColor(other), 0);
  }
}

}  // namespace
}  // namespace dovra
