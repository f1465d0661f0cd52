/*
 * Works out the player's numbers and texts from plain arguments, so it keeps no state and calls
 * can come in any order. The time texts all pass through ClockText, which takes whole seconds and
 * pads through TwoDigits. The seek helpers work on percentages until SeekStart turns one back into
 * milliseconds. Both film sizes are capped at 90 % of the main window, then narrowed to the
 * video's aspect ratio.
 */
#include "app/modules/books/BookPlayRules.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Convert.h"

namespace dovra {

std::u16string PlayTitleText(const std::u16string& title, const std::u16string* author, bool trim) {
  std::u16string text = author ? title + u" (" + *author + u")" : title;
  return trim ? platform::Trim(text) : text;
}

int32_t NextAllIndex(int32_t index, int32_t last) {
  return index + 1 > last ? 0 : index + 1;
}

// With last 4, index 3 and step 3 give 6, which is past the end and becomes 2.
int32_t NextMixedIndex(int32_t index, int32_t last, int32_t step) {
  const int32_t next = index + step;
  return next > last ? next - last : next;
}

int32_t TitleBlanks(int32_t labelWidth, int32_t textWidth, int32_t blankWidth) {
  // A blank width of 0 would divide by zero below. Otherwise a label of 200, a text of 150 and a
  // blank of 4 give n = 12, so 13 blanks.
  if (blankWidth <= 0) return 5;
  const int32_t n = (labelWidth - textWidth) / blankWidth;
  return n > 0 ? n + 1 : 5;
}

std::u16string WalkedTitle(const std::u16string& padded, int32_t position) {
  // Position 1 is the unshifted title, and a position past the end is treated alike, so substr
  // can't go out of range. For "abcd", position 3 gives "cdab".
  if (padded.empty() || position <= 1 || static_cast<size_t>(position) > padded.size()) return padded;
  const size_t p = static_cast<size_t>(position - 1);
  return padded.substr(p) + padded.substr(0, p);
}

int32_t NextWalk(int32_t walk, int32_t length) {
  return walk + 1 > length ? 1 : walk + 1;
}

namespace {

std::u16string TwoDigits(int64_t v) {
  const std::u16string s = u"00" + platform::IntToStr(v);
  return s.substr(s.size() - 2);
}

}  // namespace

// The seconds are the whole time, hours included: 1 and 3725 leave 125, so "01:02:05".
std::u16string ClockText(int64_t hours, int64_t seconds) {
  const int64_t rest = seconds - hours * 3600;
  const std::u16string ms = TwoDigits(rest / 60) + u":" + TwoDigits(rest % 60);
  return hours > 0 ? TwoDigits(hours) + u":" + ms : ms;
}

TTimeTexts TimeTexts(int64_t lengthMs, int64_t positionMs) {
  const int64_t total = lengthMs / 1000;
  // The position is rounded while the length is cut: 1500 ms played shows 2 seconds, a length of
  // 1999 ms shows 1.
  const int64_t elapsed = std::llround(static_cast<double>(positionMs) / 1000.0);
  const int64_t remaining = total - elapsed;
  auto text = [](int64_t seconds) { return ClockText(seconds / 3600, seconds); };
  TTimeTexts t;
  t.Length = ClockText(lengthMs / 3600000, total);
  t.Elapsed = u"+ " + text(elapsed);
  t.Remaining = u"- " + text(remaining);
  t.Bar = platform::Trim(text(elapsed));
  return t;
}

int32_t PlayedPercent(int64_t positionMs, int64_t lengthMs) {
  if (lengthMs <= 0) return 0;
  return static_cast<int32_t>(positionMs * 100 / lengthMs);
}

int32_t SeekBack(int32_t percent) {
  return std::max(0, percent - 10);
}
int32_t SeekOn(int32_t percent) {
  // The cap of 99 keeps a step on from reaching the very end: 95 goes to 99.
  return std::min(99, percent + 10);
}
int64_t SeekStart(int32_t percent, int64_t lengthMs) {
  return std::llround(static_cast<double>(percent) * static_cast<double>(lengthMs) / 100.0);
}

TFilmWindow FilmStartSize(int32_t videoWidth, int32_t videoHeight, int32_t frameWidth, int32_t mainWidth,
                          int32_t mainHeight) {
  TFilmWindow f;
  // The same 154 is taken off again before the aspect ratio is applied. A 640 x 480 video with a
  // frame of 16 in a 1920 x 1080 window gives height 634, width 656, then 640 by aspect.
  f.Height = videoHeight + 154;
  const int32_t maxHeight = static_cast<int32_t>(std::lround(mainHeight * 0.9));
  if (f.Height > maxHeight) f.Height = maxHeight;
  f.Width = std::max(450, frameWidth + videoWidth);
  const int32_t maxWidth = static_cast<int32_t>(std::lround(mainWidth * 0.9));
  if (f.Width > maxWidth) f.Width = maxWidth;
  const double r = videoHeight == 0 ? 1.0 : static_cast<double>(videoWidth) / videoHeight;
  const int32_t byAspect = static_cast<int32_t>(std::lround(r * (f.Height - 154)));
  if (byAspect < f.Width) f.Width = byAspect;
  return f;
}

TFilmWindow FilmLargeSize(int32_t videoWidth, int32_t videoHeight, int32_t formClientWidth, int32_t areaHeight,
                          int32_t areaClientWidth, int32_t mainWidth, int32_t mainHeight) {
  const double r = videoHeight == 0 ? 1.0 : static_cast<double>(videoWidth) / videoHeight;
  TFilmWindow f;
  f.Height = static_cast<int32_t>(std::lround(mainHeight * 0.9));
  // The form grows by what the video area lacks: client width 820, area 600 high and 700 wide,
  // ratio 4:3 give 820 + 800 - 700 + 51 = 971.
  f.Width = formClientWidth + static_cast<int32_t>(std::lround(areaHeight * r)) - areaClientWidth + 51;
  const int32_t maxWidth = static_cast<int32_t>(std::lround(mainWidth * 0.9));
  if (f.Width > maxWidth) f.Width = maxWidth;
  const int32_t byAspect = static_cast<int32_t>(std::lround(r * (f.Height - 154)));
  if (byAspect < f.Width) f.Width = byAspect;
  return f;
}

}  // namespace dovra
