// The player's arithmetic: the steps through the list, the running title,
// the time texts, the seeks and the film window.
#include <gtest/gtest.h>

#include <set>

#include "app/modules/books/BookPlayRules.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

TEST(BookPlayRules, PlayAllWrapsWithoutEndAndMixedStepsNeverLandOnTheFirstFromElsewhere) {
  EXPECT_EQ(NextAllIndex(2, 4), 3);
  EXPECT_EQ(NextAllIndex(4, 4), 0);
  EXPECT_EQ(NextAllIndex(0, 0), 0) << "a list of one plays it again and again";
  EXPECT_EQ(NextMixedIndex(2, 4, 3), 1);
  EXPECT_EQ(NextMixedIndex(0, 0, 0), 0);
  for (int32_t last : {1, 2, 4, 9}) {
    std::set<int32_t> fromFirst;
    for (int32_t index = 0; index <= last; ++index)
      for (int32_t step = 0; step < last; ++step) {
        const int32_t next = NextMixedIndex(index, last, step);
        EXPECT_GE(next, 0);
        EXPECT_LE(next, last);
        if (next == 0) {
          EXPECT_TRUE(index == 0 && step == 0) << index << " + " << step << " of " << last;
        }
        if (index == 0) fromFirst.insert(next);
      }
    std::set<int32_t> allButLast;
    for (int32_t i = 0; i < last; ++i) allButLast.insert(i);
    EXPECT_EQ(fromFirst, allButLast) << "last " << last;
  }
}

TEST(BookPlayRules, TheRunningTitleGetsItsBlanksAndRotatesOneCharacterATick) {
  struct Case {
    int32_t label, text, blank, blanks;
  } cases[] = {
      {100, 300, 4, 5},  // wider than the bar
      {100, 100, 4, 5},  // as wide: n is 0
      {100, 60, 4, 11},  // n = 10
      {100, 97, 4, 5},   // n = 0 after the division
      {100, 60, 0, 5},   // no blank width measured
  };
  for (const Case& c : cases) EXPECT_EQ(TitleBlanks(c.label, c.text, c.blank), c.blanks) << c.label << "/" << c.text;
  const std::u16string padded = u"Echo (-).  ";
  EXPECT_EQ(Utf8(WalkedTitle(padded, 1)), "Echo (-).  ");
  EXPECT_EQ(Utf8(WalkedTitle(padded, 2)), "cho (-).  E");
  EXPECT_EQ(Utf8(WalkedTitle(padded, 11)), " Echo (-). ");
  int32_t walk = 0;
  for (int i = 0; i < 11; ++i) walk = NextWalk(walk, 11);
  EXPECT_EQ(walk, 11);
  EXPECT_EQ(NextWalk(walk, 11), 1) << "past the length it starts again";
}

TEST(BookPlayRules, TimeTexts) {
  struct Case {
    int64_t length, position;
    const char *z, *y, *x, *bar;
  } cases[] = {
      {3725000, 0, "01:02:05", "+ 00:00", "- 01:02:05", "00:00"},
      {59000, 0, "00:59", "+ 00:00", "- 00:59", "00:00"},
      {59000, 30000, "00:59", "+ 00:30", "- 00:29", "00:30"},
      {59000, 29600, "00:59", "+ 00:30", "- 00:29", "00:30"},  // rounded
      {0, 0, "00:00", "+ 00:00", "- 00:00", "00:00"},
      {3725000, 3600000, "01:02:05", "+ 01:00:00", "- 02:05", "01:00:00"},
  };
  for (const Case& c : cases) {
    const TTimeTexts t = TimeTexts(c.length, c.position);
    EXPECT_EQ(Utf8(t.Length), c.z) << c.length;
    EXPECT_EQ(Utf8(t.Elapsed), c.y) << c.position;
    EXPECT_EQ(Utf8(t.Remaining), c.x) << c.position;
    EXPECT_EQ(Utf8(t.Bar), c.bar);
  }
  EXPECT_EQ(PlayedPercent(500, 0), 0) << "a length of 0 plays nothing";
  EXPECT_EQ(PlayedPercent(999, 1000), 99) << "the fraction is dropped";
  EXPECT_EQ(PlayedPercent(1000, 1000), 100);
}

TEST(BookPlayRules, SeeksStepTenAndStopShortOfTheEnd) {
  EXPECT_EQ(SeekOn(95), 99);
  EXPECT_EQ(SeekOn(40), 50);
  EXPECT_EQ(SeekBack(5), 0);
  EXPECT_EQ(SeekBack(50), 40);
  EXPECT_EQ(SeekStart(99, 1000), 990);
  EXPECT_EQ(SeekStart(33, 2005), 662) << "rounded";
}

TEST(BookPlayRules, TheFilmWindowFollowsTheVideoWithinTheMainWindow) {
  // 320 x 240 at 1280 x 800: the client as wide as the video, at least
  // 450, then the aspect rule brings it back to 320.
  TFilmWindow f = FilmStartSize(320, 240, 0, 1280, 800);
  EXPECT_EQ(f.Height, 394);
  EXPECT_EQ(f.Width, 320);
  // A video taller than the main window: 90 % of its height.
  f = FilmStartSize(1920, 1080, 0, 1280, 800);
  EXPECT_EQ(f.Height, 720);
  EXPECT_EQ(f.Width, 1006);  // 16/9 x 566 rounded, under 90 % of 1280
  // No picture height: the ratio is 1.
  f = FilmStartSize(0, 0, 0, 1280, 800);
  EXPECT_EQ(f.Height, 154);
  EXPECT_EQ(f.Width, 0);
  // Large at 1280 x 900: 90 % of the height; the area's 660 by the ratio
  // gives 931, which the aspect rule brings to 875.
  f = FilmLargeSize(320, 240, 320, 660, 320, 1280, 900);
  EXPECT_EQ(f.Height, 810);
  EXPECT_EQ(f.Width, 875);
  // Capped at 90 % of the main window's width first.
  f = FilmLargeSize(1920, 800, 320, 660, 320, 1000, 900);
  EXPECT_EQ(f.Width, 900);
  EXPECT_EQ(Utf8(PlayTitleText(u" Echo ", nullptr, true)), "Echo");
  const std::u16string artist = u"-";
  EXPECT_EQ(Utf8(PlayTitleText(u"Echo", &artist, true)), "Echo (-)");
  EXPECT_EQ(Utf8(PlayTitleText(u"Echo ", &artist, false)), "Echo  (-)");
}

}  // namespace
}  // namespace dovra
