// The media player fm2100: a film in its own window, shown modally, or the
// discs of the play list in the background with the form hidden, moving
// from entry to entry and driving the main window's player bar and
// now-playing strips; it keeps the play list up to date when a record in
// it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/system/PlayState.h"

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/MediaPlayer.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TMainWindowServices;

class Tfm2100 : public platform::pack::TMetroForm {
 public:
  explicit Tfm2100(platform::TComponent* owner);
  ~Tfm2100() override;
  const char* ClassName() const override { return "Tfm2100"; }

  // ---- Controls ----
  platform::pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;  // the header
  platform::vcl::TLabel* lb_hvco_progname = nullptr;
  platform::vcl::TLabel* lb_hvco_info = nullptr;
  platform::vcl::TLabel* lb_hvco_info2 = nullptr;
  platform::vcl::TPanel* Panel2010 = nullptr;  // the video area
  platform::pack::TSmoothPanel* asp_001 = nullptr;
  platform::pack::TSmoothPanel* asp_002 = nullptr;
  platform::pack::TSmoothPanel* asp_003 = nullptr;
  platform::vcl::TPanel* pn_004 = nullptr;
  platform::vcl::TPanel* Panel201 = nullptr;  // the display
  platform::vcl::TPanel* Panel202 = nullptr;  // the control strip
  platform::vcl::TPanel* Panel203 = nullptr;
  platform::vcl::TPanel* pn_panel99 = nullptr;
  platform::vcl::TMediaPlayer* medplay = nullptr;
  platform::pack::TMetroTile* mp_green = nullptr;
  platform::pack::TMetroTile* mp_yellow = nullptr;
  platform::pack::TMetroTile* mp_red = nullptr;
  platform::pack::TMetroTile* sb_first = nullptr;
  platform::pack::TMetroTile* sb_prev = nullptr;
  platform::pack::TMetroTile* sb_next = nullptr;
  platform::pack::TMetroTile* sb_last = nullptr;
  platform::pack::TMetroTile* bt_maxmin = nullptr;
  platform::pack::TMetroTile* bt_close = nullptr;
  platform::pack::TMetroTile* bt_question = nullptr;
  platform::vcl::TButton* bt_closex = nullptr;
  platform::pack::TMetroProgressBar* pb_progress_2100 = nullptr;
  platform::vcl::TLabel* lb_count = nullptr;
  platform::vcl::TPanel* pn_count = nullptr;
  platform::vcl::TPanel* pn_time = nullptr;
  platform::vcl::TPanel* pn_ztime = nullptr;
  platform::vcl::TPanel* pn_ytime = nullptr;
  platform::vcl::TPanel* pn_xtime = nullptr;
  platform::vcl::TLabel* lb_filminfohint = nullptr;
  platform::vcl::TLabel* lb_filmbigsmallhint = nullptr;
  platform::vcl::TTimer* Timer1 = nullptr;
  platform::vcl::TTimer* Timer2 = nullptr;
  platform::vcl::TTimer* tm_start = nullptr;

  // ---- State ----
  int32_t vgi_video_width = 0;
  int32_t vgi_video_height = 0;
  bool vgb_seek_pending = false;
  bool vgb_size_large = false;
  // The random steps of mixed play: a number from 0 to range - 1.
  std::function<int32_t(int32_t range)> RandomStep;
  // The books panel's detail line, refreshed when its picture grid shows.
  std::function<void()> RefreshDetailLine;

  // ---- Handlers ----
  void FormShow(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void StartPlay();
  void medplaynext();
  void medplayNotify(platform::TObject* sender);
  void medplayFailure(platform::TObject* sender);
  void medplayClick(platform::TObject* sender, platform::vcl::TMPBtnType button, bool& doDefault);
  void medplayPostClick(platform::TObject* sender, platform::vcl::TMPBtnType button);
  void ShowTime(const std::u16string& pls_type);
  void my_own_close_query();
  int32_t CheckIfDiscPlaying(int32_t vpi_id, const std::u16string& vls_action);
  void Timer1Timer(platform::TObject* sender);
  void Timer2Timer(platform::TObject* sender);
  void tm_startTimer(platform::TObject* sender);
  void mp_greenClick(platform::TObject* sender);
  void mp_yellowClick(platform::TObject* sender);
  void mp_redClick(platform::TObject* sender);
  void sb_firstxClick(platform::TObject* sender);
  void sb_prevxClick(platform::TObject* sender);
  void sb_nextxClick(platform::TObject* sender);
  void sb_lastxClick(platform::TObject* sender);
  void bt_maxminxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);

  // The control's file for a play-list entry: its file when it exists on
  // a fixed drive and the entry is "OK", else none (the start then takes
  // the failure path without opening anything).
  std::u16string EntryFile(const TMainWindowServices& w, bool playable) const;

 private:
  void Layout();
  void SetTiles(bool play, bool pause, bool stop);
  void SetBarTiles(bool play, bool pause, bool stop);
  void SetSeekTiles(bool on);
  void SetProgress(int32_t position);
  void SetProgressMax(int32_t max);
  bool TryStart(TMainWindowServices& w);
  bool AdvanceAfterFailure(TMainWindowServices& w);
  bool PrepareEntry(TMainWindowServices& w);
  int32_t Step(const TPlayState& P) const;
  void SeekTo(int32_t percent, bool toStart);
  bool BeginSeek();
  void CloseOrNext();
  void RefreshNowPlaying();
  void FrameVideo();

  bool FRanOut = false;  // the entry stopped at "100": it counts as run to its end
};

// The form while it exists (not owned), else nullptr.
extern Tfm2100* fm2100;

}  // namespace dovra
