// The splash fm0000, the only window while the program starts: its first
// show sets up what needs no database (folders, monitor and placement,
// release and build, colours, the main window's display reset) from the
// start data the last run left, and its clock shows the time and the date
// in the last language. Files: Splash.cpp (the form and its show),
// SplashClock.cpp (the clock and the date text).
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "app/startup/Monitors.h"
#include "app/startup/StartData.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TMainWindowServices;

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The splash's date text: "EN" month d, y; "DE" d. month y; the nine other
// languages d month y; any other code nothing.
std::u16string SplashDateText(const std::u16string& month, const std::u16string& lang, platform::TDateTime date);

// The text cut to the width (in the label's font) with " ..." after it when
// it is wider.
std::u16string FitWithEllipsis(const std::u16string& text, const vcl::TFont& font, int32_t width);

class Tfm0000 : public pack::TMetroForm {
 public:
  explicit Tfm0000(platform::TComponent* owner);
  ~Tfm0000() override;
  const char* ClassName() const override { return "Tfm0000"; }

  // ---- Controls, as designed ----
  pack::TSmoothPanel* AdvSmoothPanel1 = nullptr;  // the background
  vcl::TPanel* pn_metro_line = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;  // the side band
  pack::TSmoothPanel* asp_002 = nullptr;  // the clock's panel
  pack::TSmoothPanel* asp_003 = nullptr;  // the bottom band
  vcl::TPanel* pn_004 = nullptr;          // under the bars
  vcl::TLabel* lb_head = nullptr;
  vcl::TPanel* pn_hv_0000 = nullptr;  // the caption panel (hidden)
  vcl::TLabel* lb_hvco_version = nullptr;
  vcl::TPanel* pn_hv_0000_build = nullptr;    // hidden: the build the version check reads
  vcl::TPanel* pn_hv_0000_release = nullptr;  // hidden: the release
  vcl::TPanel* pn_whoami01 = nullptr;         // the greeting
  vcl::TLabel* lb_hvco_text = nullptr;        // the progress text
  vcl::TLabel* lb_oldhvcotext_hidden = nullptr;
  vcl::TLabel* lb_realtime = nullptr;
  vcl::TLabel* lb_realdate = nullptr;
  vcl::TPanel* pn_9940_newdirs = nullptr;  // the folders' move, step "1/7" ...
  vcl::TLabel* lb_0000_newdirs = nullptr;
  vcl::TProgressBar* pg_0000 = nullptr;  // hidden: the start's steps
  vcl::TProgressBar* pg_0001 = nullptr;  // hidden: the creation's steps
  pack::TMetroProgressBar* pg_new = nullptr;
  pack::TMetroProgressBar* pg_cfs = nullptr;  // the picture container's import
  vcl::TListBox* lbx_files = nullptr;
  vcl::TListBox* lbx_lines = nullptr;
  vcl::TTimer* tm_00_timer = nullptr;    // 2000 ms: repaints
  vcl::TTimer* tm_nodb_timer = nullptr;  // 777 ms: the clock

  // ---- Start data ----
  // Where the readers look: the data folder's "background" (vgs_datadir
  // once the first show set it). Tests may point it elsewhere.
  std::filesystem::path StartDataFolder() const;
  std::u16string ReadStrtFile_ForText();
  std::u16string ReadStrtFile_ForLanguage();
  std::u16string ReadStrtFile_ForColor();
  std::u16string ReadStrtFile_For_MonthNames(const std::u16string& vps_code);
  std::u16string ReadStrtFile_For_DayNames(const std::u16string& vps_code);
  int32_t ReadStrtFile_ForMonitor();

  // ---- Handlers ----
  void FormShow(platform::TObject* sender);
  void FormClose(platform::TObject* sender, vcl::TCloseAction& action);
  void tm_nodb_timerTimer(platform::TObject* sender);
  void tm_00_timerTimer(platform::TObject* sender);
  std::u16string proc_local00_datecaption(const std::u16string& vps_month, const std::u16string& vps_lang,
                                          platform::TDateTime vpd_date);
  // The picture container's import progress on pg_cfs.
  void cfs_0000_onprogress(platform::TObject* sender, bool& cancel, double percentDone);

  // The month names (January first) and day names (Monday first) of the
  // last language, English where the start data have none.
  std::array<std::u16string, 12> vga_splash_months;
  std::array<std::u16string, 7> vga_splash_days;

 private:
  void FirstShow(TMainWindowServices& w);
  TStartDataFiles Files() const;
  bool FShown = false;
};

// The splash while it exists (not owned), else nullptr.
extern Tfm0000* fm0000;

}  // namespace dovra
