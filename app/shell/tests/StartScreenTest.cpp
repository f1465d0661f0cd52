// The start screen's rules without a window: number texts under three
// locales, the totals' count text, the tile grid for the panel sizes and
// its variations, the two-key shortcuts and the dialogs' help numbers.
#include <gtest/gtest.h>

#include "app/shell/StartScreen.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {
namespace {

// Sets just the two separators; the other fields keep the defaults of TFormatSettings, so a case
// depends on nothing but what it names.
platform::TFormatSettings Locale(char16_t thousands, char16_t decimal) {
  platform::TFormatSettings s;
  s.ThousandSeparator = thousands;
  s.DecimalSeparator = decimal;
  return s;
}

TEST(NumberTexts, GroupInTheLocalesSeparatorAndReadBack) {
  struct Case {
    char16_t Thousands, Decimal;
    std::u16string Text;
  };
  const Case cases[] = {
      {u',', u'.', u"1,234,567"}, {u'.', u',', u"1.234.567"}, {u'\u00A0', u',', u"1\u00A0234\u00A0567"}};
  for (const Case& c : cases) {
    const platform::TFormatSettings s = Locale(c.Thousands, c.Decimal);
    EXPECT_EQ(MyIntToStr(1234567, s), c.Text);
    // The French separator is read back too (it used to raise).
    EXPECT_EQ(MyStrToInt(c.Text, s), 1234567);
  }
  const platform::TFormatSettings en = Locale(u',', u'.');
  EXPECT_EQ(MyIntToStr(0, en), u"0");
  EXPECT_EQ(MyIntToStr(999, en), u"999");
  EXPECT_EQ(MyIntToStr(-1000, en), u"-1,000");
  // The point is the decimal sign in this locale, yet between groups of three it still reads as a
  // separator: "1.000" gives 1000, not 1.
  EXPECT_EQ(MyStrToInt(u"1.000", en), 1000);
  // Letters, a lone blank, an empty text and an ordinary space between groups must all raise
  // instead of giving 0 or a partial number. The no-break space passes above only under the locale
  // that groups with it.
  for (const std::u16string bad : {u"12a", u" ", u"", u"1 000"})
    EXPECT_THROW(MyStrToInt(bad, en), platform::EConvertError) << platform::Utf16ToUtf8(bad);
}

// Unlike MyIntToStr, CountText puts in one separator at most, so 1234567 becomes "1234,567" and
// not "1,234,567". Below 1000 there is none.
TEST(NumberTexts, TheTotalsPutOneSeparatorBeforeTheLastThreeDigits) {
  EXPECT_EQ(CountText(999, u','), u"999");
  EXPECT_EQ(CountText(1000, u','), u"1,000");
  EXPECT_EQ(CountText(1234567, u','), u"1234,567");
  EXPECT_EQ(CountText(1000, u'.'), u"1.000");
}

TEST(StartTileGrid, SevenColumnsOfThreeRowsFillThePanel) {
  struct Case {
    int32_t W, H, TileW, TileH;
    std::array<int32_t, 7> X;
    std::array<int32_t, 3> Y;
    int32_t Double, Triple;
  };
  // The gaps are 9 pixels and divisions round down. For 1055 x 464 the width is (1055 - 6 * 9) / 7
  // = 143 and the height (464 - 2 * 9) / 3 = 148, so columns start 152 apart and rows 157 apart. A
  // double tile takes in the gap it covers, 2 * 148 + 9 = 305, and a triple one two gaps, 3 * 148
  // + 18 = 462.
  const Case cases[] = {
      {1055, 490, 143, 157, {0, 152, 304, 456, 608, 760, 912}, {0, 166, 332}, 323, 489},
      {1055, 464, 143, 148, {0, 152, 304, 456, 608, 760, 912}, {0, 157, 314}, 305, 462},
      {1465, 794, 201, 258, {0, 210, 420, 630, 840, 1050, 1260}, {0, 267, 534}, 525, 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    const TStartGrid all = StartTileGrid(c.W, c.H, {.LockEnabled = true, .WeatherShown = true});
    EXPECT_EQ(all.TileWidth, c.TileW);
    EXPECT_EQ(all.TileHeight, c.TileH);
    const char16_t* topRow[] = {u"tile_info", u"tile_book", u"tile_plan", u"tile_todo",
                                u"tile_free", u"tile_imag", u"tile_exit"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(all.Find(topRow[i])->Left, c.X[static_cast<size_t>(i)]);
    EXPECT_EQ(all.Find(u"tile_mess")->Top, c.Y[1]);
    EXPECT_EQ(all.Find(u"tile_meto")->Top, c.Y[2]);
    // Double and triple tiles of the variations.
    const TStartGrid noLockNoWeather = StartTileGrid(c.W, c.H, {.LockEnabled = false});
    EXPECT_EQ(noLockNoWeather.Find(u"tile_exit")->Height, c.Triple);
    // With the bank hidden, the tile above it grows over the free cell, so the column keeps its
    // full height.
    const TStartGrid bank = StartTileGrid(c.W, c.H, {.BankHidden = true});
    EXPECT_EQ(bank.Find(u"tile_disc")->Height, c.Double);
    EXPECT_FALSE(bank.Find(u"tile_bank")->Visible);
  }
}

TEST(StartTileGrid, TheLastColumnFollowsTheLockAndTheWeather) {
  struct Case {
    bool Lock, Weather;
    int32_t ExitHeight;
    bool LockShown;
    int32_t LockTop, LockHeight;
    bool WeatherShown;
  };
  // Exit, lock and weather share the three rows of the last column. A missing weather tile gives
  // its row to the lock, or to exit when the lock is off too; a missing lock gives its row to
  // exit.
  const Case cases[] = {
      {true, true, 148, true, 157, 148, true},
      {false, true, 305, false, 0, 0, true},
      {true, false, 148, true, 157, 305, false},
      {false, false, 462, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Lock << c.Weather);
    const TStartGrid g = StartTileGrid(1055, 464, {.LockEnabled = c.Lock, .WeatherShown = c.Weather});
    EXPECT_EQ(g.Find(u"tile_exit")->Height, c.ExitHeight);
    EXPECT_EQ(g.Find(u"tile_lock")->Visible, c.LockShown);
    // Where the lock is hidden the table's zeros only fill the columns, so its place is compared
    // only when it shows.
    if (c.LockShown) {
      EXPECT_EQ(g.Find(u"tile_lock")->Top, c.LockTop);
      EXPECT_EQ(g.Find(u"tile_lock")->Height, c.LockHeight);
    }
    EXPECT_EQ(g.Find(u"tile_meto")->Visible, c.WeatherShown);
    if (c.WeatherShown) {
      EXPECT_EQ(g.Find(u"tile_meto")->Top, 314);
    }
  }
}

TEST(StartTileKeys, RowAndColumnPickATile) {
  EXPECT_EQ(TileOfKeys(u'1', u'2', true, true), u"tile_book");
  EXPECT_EQ(TileOfKeys(u'2', u'2', true, true), u"tile_peop");
  // The seventh cell of the top row is the exit tile in the grid, but the keys give an empty name
  // for it, so two digits cannot leave the program.
  EXPECT_EQ(TileOfKeys(u'1', u'7', true, true), u"");
  EXPECT_EQ(TileOfKeys(u'3', u'5', true, true), u"tile_bank");
  // With the third argument false the bank's cell answers with the tile that has grown over it. A
  // weather tile that is off gives an empty name instead, as does a row beyond the third.
  EXPECT_EQ(TileOfKeys(u'3', u'5', false, true), u"tile_disc");
  EXPECT_EQ(TileOfKeys(u'3', u'7', true, false), u"");
  EXPECT_EQ(TileOfKeys(u'4', u'1', true, true), u"");
  EXPECT_EQ(StartModuleTile(3), u"tile_film");
  EXPECT_EQ(StartModuleTile(16), u"");
}

TEST(DialogHelp, TheFormsNumberOrItsGroupsPage) {
  struct Case {
    const char16_t* Form;
    const char16_t* Mode;
    const char16_t* Number;
  };
  // The answer is a form's name or a number kept as text. Some forms give their own name, such as
  // fm1210, others a name or number they share: fm1820 and fm8800 both give 81.
  const Case cases[] = {
      {u"fm1210", u"comp", u"fm1210"}, {u"fm1090", u"comp", u"-1"},     {u"fm1750", u"comp", u"77"},
      {u"fm2001", u"comp", u"fm1101"}, {u"fm1820", u"wine", u"81"},     {u"fm8800", u"wine", u"81"},
      {u"fm3001", u"comp", u"83"},     {u"fm1962", u"comp", u"69"},     {u"fm8900", u"comp", u"69"},
      {u"fm8777", u"comp", u"fm8777"}, {u"fm1000", u"comp", u"fm1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpNumberOfForm(c.Form, c.Mode), c.Number) << platform::Utf16ToUtf8(c.Form);
}

}  // namespace
}  // namespace dovra
