// The player's arithmetic without a window: the steps through the play
// list, the running title, the time texts, the seek steps and the film
// window's size.
#pragma once

#include <cstdint>
#include <string>

#include "app/system/PlayState.h"

namespace dovra {

// An entry's title text: title + " (" + artist + ")", or the title alone
// without an artist row; trimmed when asked (the list's build trims, the
// modify save does not).
std::u16string PlayTitleText(const std::u16string& title, const std::u16string* author, bool trim);

// The next index in play-all mode: past the last it wraps to 0.
int32_t NextAllIndex(int32_t index, int32_t last);
// The next index in mixed mode with a random step from 0 to last - 1 (0
// for a list of one): index + step, less last when past it.
int32_t NextMixedIndex(int32_t index, int32_t last, int32_t step);

// The running title's blanks: with n = (label width - text width) / blank
// width, n + 1 blanks when n is above 0, else five.
int32_t TitleBlanks(int32_t labelWidth, int32_t textWidth, int32_t blankWidth);
// The title at walk position p (1-based): characters p to the end, then 1
// to p - 1; the walk's next position (past the length back to 1).
std::u16string WalkedTitle(const std::u16string& padded, int32_t position);
int32_t NextWalk(int32_t walk, int32_t length);

// "hh:mm:ss" with at least one hour, else "mm:ss"; seconds of a whole.
std::u16string ClockText(int64_t hours, int64_t seconds);
struct TTimeTexts {
  std::u16string Length;     // pn_ztime
  std::u16string Elapsed;    // pn_ytime: "+ ..."
  std::u16string Remaining;  // pn_xtime: "- ..."
  std::u16string Bar;        // the main window's pn_ytime: elapsed without "+"
};
TTimeTexts TimeTexts(int64_t lengthMs, int64_t positionMs);
// The percentage played, fraction dropped; 0 for a length of 0.
int32_t PlayedPercent(int64_t positionMs, int64_t lengthMs);

// The seek tiles' percentages: 10 back (not below 0) or on (at most 99)
// from the one shown; the start position for a percentage, rounded.
int32_t SeekBack(int32_t percent);
int32_t SeekOn(int32_t percent);
int64_t SeekStart(int32_t percent, int64_t lengthMs);

// The film window at its start: the video's size, the form's width less
// its client width, the main window's size; the form's width and height.
struct TFilmWindow {
  int32_t Width = 0;
  int32_t Height = 0;
};
TFilmWindow FilmStartSize(int32_t videoWidth, int32_t videoHeight, int32_t frameWidth, int32_t mainWidth,
                          int32_t mainHeight);
// The film window made large: 90 % of the main window's height, the width
// from the video area's height (panel height, client width, its client
// width) by the aspect ratio, at most 90 % of the main window's width.
TFilmWindow FilmLargeSize(int32_t videoWidth, int32_t videoHeight, int32_t formClientWidth, int32_t areaHeight,
                          int32_t areaClientWidth, int32_t mainWidth, int32_t mainHeight);

}  // namespace dovra
