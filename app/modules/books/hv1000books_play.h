// Playing discs and films from the books panel: the play list built from
// the panel's list query, the play commands, the player bar at the bottom
// of the main window with its running title, and the bar's tiles; the
// media player fm2100 plays each entry.
//
// The panel calls (through the main window's slots of the same names, or
// on the player returned by InstallBookPlayer):
// - bts_book_readoneClick: read or play the selected record (play one);
// - bt_book_disc_playit_allClick: every disc of the list from the selected
//   one on;
// - bt_book_disc_playit_mixClick: the list in random steps;
// - CheckIfDiscPlaying(id, "MODIFY" | "DELETE" | "LEND-YES" | "LEND-NO"):
//   the play list kept up to date by the saves;
// and reads the main window's PlayState for its marks and detail line. The
// frame's commands by name carry the same (bts_book_readoneClick,
// bt_book_disc_playit_allClick, bt_book_disc_playit_mixClick,
// bts_disc_play_closeClick), and the side menu's 50111, 50211 and 50311
// run mm_book_play_oneClick, mm_book_play_allClick and mm_book_play_mixClick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/Classes.h"

namespace dovra {

class TMainWindowServices;
class Tdm9100;
class Tfm2100;

// One record of hv_book_hist as the play list takes it: its file, title,
// artist ("disc" author row; none without one) and lend flag (1 not lent).
struct TDiscRecord {
  std::u16string File;
  std::u16string Title;
  std::optional<std::u16string> Author;
  int32_t Lend = 1;
};
std::optional<TDiscRecord> ReadDiscRecord(int32_t id);

// The close tile's caption of the record view fm1190, which the player
// borrows; the fallback while that form does not exist.
std::u16string CloseCaption(TMainWindowServices& w, const std::u16string& fallback);

// A component of the main window, which owns it; the window's slots are
// bound to it.
class TBookPlayer : public platform::TComponent {
 public:
  TBookPlayer(TMainWindowServices& w, Tfm2100& player);
  ~TBookPlayer() override;
  const char* ClassName() const override { return "TBookPlayer"; }

  // ---- Play commands ----
  void bt_book_bookdiscfilm_playitClick(platform::TObject* sender);
  void bt_book_disc_playit_oneClick(platform::TObject* sender);
  void bt_book_disc_playit_allClick(platform::TObject* sender);
  void bt_book_disc_playit_mixClick(platform::TObject* sender);
  void bt_book_film_playit_oneClick(platform::TObject* sender);
  void bts_book_readoneClick(platform::TObject* sender);
  // The side menu's play commands by the panel's mode: 50111 (one, or the
  // book's reader), 50211 (all), 50311 (mixed); false for another.
  bool Activate_Menus_Actions(int32_t command);
  // Builds the play list (vpi_id -1 with vpi_total 1: the file the record
  // view gives); true when an entry is playable.
  bool LoadDiscPlay(int32_t vpi_id, int32_t vpi_total, const std::u16string& vps_author,
                    const std::u16string& vps_title, const std::u16string& vps_file);

  // ---- The player bar ----
  void bts_disc_play_playClick(platform::TObject* sender);
  void bts_disc_play_pauseClick(platform::TObject* sender);
  void bts_disc_play_stopClick(platform::TObject* sender);
  void bts_disc_play_nextClick(platform::TObject* sender);
  void bts_disc_play_closeClick(platform::TObject* sender);
  void tm_disc_playTimer(platform::TObject* sender);
  void tm_play_walkTimer(platform::TObject* sender);
  void show_pn_bott_all_music();

  // The view command of the panel, run for a book's reader (unset: none).
  platform::TNotifyEvent ViewCommand;

 private:
  void PlayCommand();
  void RefreshNowPlaying();
  void SetBarTiles(bool play, bool pause, bool stop);
  void SetWalk(bool on);
  std::optional<int32_t> SelectedId();

  TMainWindowServices& LWindow;  // not owned
  Tfm2100& LPlayer;              // not owned
};

// Makes the media player fm2100 and the player on the main window (both
// owned by it, named "fm2100" and "BookPlayer") and binds the window's play
// slots and its player bar's timers to them.
TBookPlayer& InstallBookPlayer(TMainWindowServices& w);

}  // namespace dovra
