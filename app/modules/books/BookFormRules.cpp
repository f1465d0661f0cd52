/*
 * Holds the book forms' small rules as functions without state: caption texts, layout numbers,
 * file name parts, playing time and the default loan end. Each result depends on the arguments
 * alone.
 */
#include "app/modules/books/BookFormRules.h"

#include <cmath>

#include "platform/rtl/Convert.h"

namespace dovra {

// Doubling keeps a caption from taking "&" as a shortcut mark: "A & B" becomes "A && B".
// BookTextOfShown undoes it.
std::u16string BookShownText(const std::u16string& text) {
  return platform::ReplaceAll(platform::Trim(text), u"&", u"&&");
}

std::u16string BookTextOfShown(const std::u16string& shown) {
  return platform::Trim(platform::ReplaceAll(shown, u"&&", u"&"));
}

// Moves in step with BookCloseTop: both grow by 40 for anything but a paper book, which leaves the
// distance between them at 137.
int32_t BookFormHeight(const std::u16string& mode, bool electronic) {
  return mode == u"book" && !electronic ? 415 : 455;
}

int32_t BookCloseTop(const std::u16string& mode, bool electronic) {
  return mode == u"book" && !electronic ? 278 : 318;
}

std::u16string EbookValue(const std::u16string& epubCaption) {
  // The last character is dropped; the empty test keeps size() - 1 from wrapping round.
  return epubCaption.empty() ? std::u16string() : epubCaption.substr(0, epubCaption.size() - 1);
}

TMediaFileFields MediaFileFields(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
  if (extension.size() > 3) extension = extension.substr(extension.size() - 3);
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  // "Song.MP3" gives the title "Song" and the form "mp3". Names of four characters or fewer give
  // an empty title.
  return {.Title = name.size() > 4 ? name.substr(0, name.size() - 4) : std::u16string(), .BookForm = extension};
}

bool MeasuresPlayingTime(const std::u16string& path, bool isMpegAudio) {
  if (!isMpegAudio) return false;
  const auto endsWith = [&path](std::u16string_view end) {
    return path.size() >= end.size() && std::u16string_view(path).substr(path.size() - end.size()) == end;
  };
  return !endsWith(u".m4a") && !endsWith(u".m4p");
}

std::u16string PlayingTimeText(int64_t seconds, const std::u16string& minuteWord, const std::u16string& secondWord) {
  // 125 seconds give 2 and 5, each followed by its word.
  if (seconds <= 0) return {};
  return platform::IntToStr(seconds / 60) + u" " + minuteWord + u" " + platform::IntToStr(seconds % 60) + u" " +
         secondWord + u" ";
}

std::u16string BookFileFilter(const std::u16string& mode, const std::u16string& epubCaption,
                              const std::u16string& moduleCaption, const std::vector<std::u16string>& extensions) {
  if (mode == u"book") return epubCaption + u" (*.epub)|*.epub";
  std::u16string patterns;
  for (const std::u16string& e : extensions) {
    if (!patterns.empty()) patterns += u";";
    patterns += u"*." + e;
  }
  // Extensions mp3 and ogg give "*.mp3;*.ogg", once as shown text and once as the pattern.
  return moduleCaption + u" (" + patterns + u")|" + patterns;
}

platform::TDateTime DefaultLoanEnd(platform::TDateTime from) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(from, y, m, d);
  int ny = y, nm = m + 1;
  if (nm > 12) {
    nm = 1;
    ++ny;
  }
  // The day is held to the next month's length: 31 January 2023 gives 28 February, and 15 December
  // gives 15 January.
  const int last = platform::DaysInAMonth(ny, nm);
  const platform::TDateTime time = from - std::floor(from);
  return platform::EncodeDate(ny, nm, d > last ? last : d) + time;
}

}  // namespace dovra
