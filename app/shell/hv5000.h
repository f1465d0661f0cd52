// The dimming overlay fm5000: a grey, translucent form of the main window's
// bounds that lies over it while a modal dialog is open, taking no input,
// with a copy of the main window's bottom status bar so that the clock,
// the status line and progress stay readable through it. One instance,
// made with the main window; it links itself to the main window's
// services and shows over the main window's surface.
#pragma once

#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dve {
class TDVEQuery;
}  // namespace dve

namespace dovra {

// The overlay's grey, and how much of it covers the main window.
inline constexpr platform::vcl::TColor kOverlayColor = 0xA4A0A0;
inline constexpr uint8_t kOverlayAlpha = 220;

class Tfm5000 : public platform::vcl::TForm {
 public:
  // Named "fm5000", hidden; shown over main, whose services it links to.
  Tfm5000(platform::TComponent* owner, TMainWindowServices& main);
  const char* ClassName() const override { return "Tfm5000"; }

  // Places the overlay over the main window, copies the state of its
  // bottom bar into the mirror controls and shows it (not modally).
  void Display(TMainWindowServices& main);

  // The index of the entry of a new record's list (vpi_follow 1 owner, 2
  // category, type or doctor, 3 type of form vpi_form) that holds the value
  // used most in the module's records, once there are more than ten of
  // them; else 0 for the two imports (1116, 1216), -1 for the rest and for
  // a pair not listed (hv5000_autofill.cpp).
  int32_t autofill(int32_t vpi_form, int32_t vpi_follow);
  // Its statements' query on "DBBrevane", made at the first one (owned).
  dve::TDVEQuery* DVEQuery1 = nullptr;

  // Declared components (not owned: the form owns them).
  platform::pack::TSmoothPanel* asp_5000_global_bottom = nullptr;
  platform::vcl::TLabel* lb_realtimeq5000 = nullptr;
  platform::vcl::TLabel* lb_realdateq5000 = nullptr;
  platform::pack::TMetroTile* im_metro_statusq5000 = nullptr;
  platform::pack::TMetroButton* im_metro_statusbq5000 = nullptr;
  platform::pack::TSmoothPanel* pn_bott_hintq5000 = nullptr;
  platform::vcl::TLabel* lb_bott_hintq5000 = nullptr;
  platform::pack::TSmoothPanel* pn_metro_disc_listenq5000 = nullptr;
  platform::vcl::TProgressBar* pb_progress_disc_1000q5000 = nullptr;
  platform::vcl::TLabel* lb_playingnowq5000 = nullptr;
  platform::vcl::TLabel* lb_progressq5000 = nullptr;
  platform::pack::TMetroProgressBar* pb_progress_mainmenuq5000 = nullptr;
  platform::pack::TMetroTile* bts_disc_play_closeq5000 = nullptr;
  platform::pack::TMetroTile* bts_medc_alarm_5 = nullptr;

 private:
  void FormCreate(platform::TObject* sender);
};

// The clock's and the date's left on the bars and the overlay: right of the
// main panel's right edge x0 by 122 and 252, or 176 and 306 while the
// medication alarm runs (room for its tile).
struct TClockLefts {
  int32_t Time;
  int32_t Date;
};
TClockLefts ClockLefts(int32_t x0, bool alarmRunning);

}  // namespace dovra
