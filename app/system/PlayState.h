// The play list of the discs the main window plays and the player's state,
// which the books panel's marks and detail line read and the media player
// fm2100 moves through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovra {

struct TPlayEntry {
  std::u16string ID;     // the record's hv_book_hist_id as text; "-1" for a file the record view plays
  std::u16string File;   // the media file
  std::u16string State;  // "OK" playable, "ERROR" not
  std::u16string Title;  // title + " (" + artist + ")"
};

struct TPlayState {
  std::vector<TPlayEntry> vga_playlist;
  int32_t vgi_play_index = 0;      // the entry playing
  int32_t vgi_play_last = 0;       // the last entry's index
  int32_t vgi_play_count = 0;      // entries, set when the list is built
  int32_t vgi_play_mode = 1;       // 1 play one (or a film), 2 play all, 3 play mixed
  int32_t vgi_play_failures = 0;   // entries that failed one after another
  int32_t vgi_play_walk = 0;       // the running title's position; 0 starts it again
  bool vgb_disc_playing = false;   // a disc list plays for the player bar
  bool vgb_view_autoread = false;  // the record view opens the e-book reader once active

  // The entry playing, or nullptr when the index is outside the list.
  const TPlayEntry* Current() const {
    if (vgi_play_index < 0 || static_cast<size_t>(vgi_play_index) >= vga_playlist.size()) return nullptr;
    return &vga_playlist[static_cast<size_t>(vgi_play_index)];
  }
  TPlayEntry* Current() { return const_cast<TPlayEntry*>(static_cast<const TPlayState*>(this)->Current()); }
};

}  // namespace dovra
