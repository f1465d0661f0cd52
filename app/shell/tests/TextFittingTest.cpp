// Fitting texts with " ..." in the layer's own font metrics: the plain
// cases, whole characters at every width, and agreement with the simple
// drop-one-unit loop wherever every unit is a character.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "app/shell/TextFitting.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Graphics.h"

namespace dovra {
namespace {

using platform::vcl::TCanvas;
using platform::vcl::TFont;

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (const char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

int32_t WidthOf(const std::u16string& text, const TFont& font, platform::vcl::TFontStyles style) {
  TCanvas canvas;
  canvas.Font.Assign(font);
  canvas.Font.SetStyle(style);
  return canvas.TextWidth(text);
}

TEST(AlignText, PlainCases) {
  const TFont font;
  const std::u16string text = u"Loading data, please wait";
  const int32_t full = WidthOf(text, font, 0);
  struct Case {
    std::u16string text;
    int32_t len;
    int32_t diff;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"   ", 0, 25, u"   "},  // blanks stay, however narrow
      {u"", 100, 25, u""},
      {text, full + 25, 25, text},                             // fits exactly: no " ..."
      {text, full + 24, 25, u"Loading data, please wai ..."},  // one pixel short: one character less
      {text, 25, 25, u" ..."},                                 // no room at all
      {text, 10, 25, u" ..."},                                 // a target narrower than its margin
      {text, -5, 0, u" ..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Align_Text(c.text, font, 0, c.len, c.diff), c.expected)
        << Utf8(c.text) << " in " << c.len << " - " << c.diff;
  }
}

TEST(AlignText, DropsWholeCharactersAtEveryWidth) {
  // "Café" with a combining accent, a letter with an accent the font
  // lacks (measured as a box of its own), and a thumb with its skin tone,
  // outside the basic plane: the only places a cut may fall.
  const std::u16string text = u"Cafe\u0301 re\u1AB0 \U0001F44D\U0001F3FB";
  const std::set<size_t> cuts = {0, 1, 2, 3, 5, 6, 7, 9, 10};
  const TFont font;
  const int32_t full = WidthOf(text, font, 0);
  for (int32_t room = -3; room <= full + 2; ++room) {
    const std::u16string shown = Align_Text(text, font, 0, room + 20, 20);
    if (room >= full) {
      EXPECT_EQ(shown, text) << room;
      continue;
    }
    ASSERT_TRUE(shown.ends_with(u" ...")) << room;
    const std::u16string kept = shown.substr(0, shown.size() - 4);
    ASSERT_TRUE(text.starts_with(kept)) << room;
    EXPECT_TRUE(cuts.contains(kept.size())) << "cut at " << kept.size() << " for room " << room;
    EXPECT_LE(WidthOf(kept, font, 0), std::max(room, 0)) << room;
  }
}

TEST(AlignText, AgreesWithTheUnitLoopOnPlainTexts) {
  // Where every unit is a character, dropping characters and dropping
  // units are the same thing.
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-äöüßéÀ";
  std::mt19937 random(20160305);
  TFont font;
  for (int i = 0; i < 500; ++i) {
    std::u16string text(std::uniform_int_distribution<size_t>(0, 60)(random), u' ');
    for (char16_t& c : text) c = letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(random)];
    const platform::vcl::TFontStyles style = i % 3 == 0 ? platform::vcl::fsBold : 0;
    font.SetHeight(-std::uniform_int_distribution<int32_t>(9, 16)(random));
    const int32_t diff = 20 + 5 * (i % 3);
    const int32_t len = std::uniform_int_distribution<int32_t>(0, WidthOf(text, font, style) + 40)(random);

    std::u16string expected = text;
    if (!platform::Trim(text).empty()) {
      TCanvas canvas;
      canvas.Font.Assign(font);
      canvas.Font.SetStyle(style);
      bool dropped = false;
      while (!expected.empty() && canvas.TextWidth(expected) > len - diff) expected.pop_back(), dropped = true;
      if (dropped) expected += u" ...";
    }
    ASSERT_EQ(Align_Text(text, font, style, len, diff), expected) << Utf8(text) << " in " << len << " - " << diff;
  }
}

TEST(AlignText, AnAnswerAskedAgainIsTheLoopsWhateverCameBefore) {
  // A grid asks for the same texts row after row and paint after paint,
  // in its font and then in another: each answer is still the loop's.
  const std::u16string texts[] = {u"Grocery Smith and Daughters | Food and drink", u"Wages | Income",
                                  u"AVA Tower, Wall Street 1 | Rent"};
  TFont font;
  using platform::vcl::TFontStyles;
  for (const TFontStyles style : {TFontStyles{0}, TFontStyles{platform::vcl::fsBold}, TFontStyles{0}}) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const int32_t len : {60, 140, 90, 140}) {
        for (const std::u16string& text : texts) {
          TCanvas canvas;
          canvas.Font.Assign(font);
          canvas.Font.SetStyle(style);
          std::u16string expected = text;
          while (!expected.empty() && canvas.TextWidth(expected) > len - 20) expected.pop_back();
          if (expected != text) expected += u" ...";
          EXPECT_EQ(Align_Text(text, font, style, len, 20), expected) << Utf8(text) << " in " << len;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dovra
