// What the book record forms call outside the module's forms, as the
// books panel, the media player, the e-book reader and the audio reader
// fill it in; each unset slot is skipped (nothing plays, nothing is read,
// no playing time is measured).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/rtl/Classes.h"

namespace dovra {

struct TBookFormLinks {
  // The panel's record list and label list run again.
  platform::TNotifyEvent proc_book_data_exec_query;
  platform::TNotifyEvent proc_book_label_exec_query;
  // The record list placed on the row whose column ("reference", "id")
  // holds the value.
  std::function<void(const std::u16string& column, const std::u16string& value)> LocateBookRecord;
  // The media player told that a disc's record changed ("MODIFY", "DELETE",
  // "LEND-YES", "LEND-NO").
  std::function<void(int32_t id, const std::u16string& action)> CheckIfDiscPlaying;
  // The player bar shows with a play list that is not empty.
  std::function<bool()> DiscPlayerShowing;
  // The panel's play-one command (a disc's track, a film).
  platform::TNotifyEvent bts_book_readoneClick;
  // The e-book opened for reading.
  std::function<void(const std::u16string& file, const std::u16string& title)> Epub_Reading_Epub_File;
  // Set by the panel's read command: the view form opens the e-book on
  // its first activation.
  bool vgb_view_autoread = false;
  // The audio outputs the system has.
  std::function<int32_t()> AudioOutputCount;
  // Whether the file is MPEG audio, and its length in whole seconds as the
  // player measures it (nullopt: the player failed).
  std::function<bool(const std::u16string& path)> IsMpegAudio;
  std::function<std::optional<int64_t>(const std::u16string& path)> PlayingSeconds;
};

// The one set of links of the program.
TBookFormLinks& BookFormLinks();

}  // namespace dovra
