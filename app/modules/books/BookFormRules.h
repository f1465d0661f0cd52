// The book forms' rules that need no window: texts as captions show them,
// the form's height and layout by mode, the media and e-book files with
// their playing time and dialog filter, and the default loan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dovra {

// A value as a caption shows it: trimmed, every "&" doubled.
std::u16string BookShownText(const std::u16string& text);
// What a caption shows read back: every "&&" a single "&", trimmed.
std::u16string BookTextOfShown(const std::u16string& shown);

// The height of a record form: 415 for a paper book, 455 for an e-book,
// a disc or a film (the file row shows).
int32_t BookFormHeight(const std::u16string& mode, bool electronic);
// The close tile's top: 278 without the file row, 318 with it.
int32_t BookCloseTop(const std::u16string& mode, bool electronic);

// The e-book value of the book form: the import tile's caption without
// its last character.
std::u16string EbookValue(const std::u16string& epubCaption);

// The file chosen for a disc or film: its name without its last four
// characters as the title (as chosen), the last three characters of its
// extension, lower-cased, as the book form.
struct TMediaFileFields {
  std::u16string Title, BookForm;
};
TMediaFileFields MediaFileFields(const std::u16string& path);

// Whether a file's playing time is measured: MPEG audio, and no ".m4a" or
// ".m4p" (compared with case).
bool MeasuresPlayingTime(const std::u16string& path, bool isMpegAudio);
// The playing time as the ISBN field shows it: "62 min 5 s " (whole
// minutes, never hours, no padding); empty for no length.
std::u16string PlayingTimeText(int64_t seconds, const std::u16string& minuteWord, const std::u16string& secondWord);

// The file dialog's filter: an e-book's, or the mode's media files by
// their extensions ("Music (*.flac;*.mp3)|*.flac;*.mp3").
std::u16string BookFileFilter(const std::u16string& mode, const std::u16string& epubCaption,
                              const std::u16string& moduleCaption, const std::vector<std::u16string>& extensions);

// The loan's default end: the same day of the next month, or its last day
// when that month is shorter.
platform::TDateTime DefaultLoanEnd(platform::TDateTime from);

}  // namespace dovra
