// The main window's base: the services every form calls on fm1000 (texts,
// the language switch and grid titles, the message box, dates, the busy
// state, file and system utilities), the state those services keep, the
// hidden carriers they write, the routines of the frame they call (virtual:
// the frame's Tfm1000 overrides them) and the event slots through which
// they reach the routines of later modules (unset: skipped).
//
// The main window's designed components (the status line, the bars, the
// start screen's panels, the overview grid ...) are the frame's: the
// services find them by name on the window, so a component the design has
// not made yet is skipped and listed (UnsetSlots). Forms of other folders
// that the services write link themselves (FormLinks.h).
//
// Files: MainWindowServices.cpp (the base, names, links, slots), Texts.cpp,
// LanguageSwitch.cpp, GridTitles.cpp, MessageBox.cpp, Status.cpp,
// SystemUtilities.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/system/DateCaptions.h"
#include "app/system/FormLinks.h"
#include "app/system/MultiTexts.h"
#include "app/system/PlayState.h"
#include "platform/net/Http.h"
#include "platform/os/Settings.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace cfs {
class TContainerFileSystem;
}

namespace dovra {

using platform::TComponent;
using platform::TObject;
using platform::vcl::TLabel;
using platform::vcl::TListBox;
using platform::vcl::TMsgDlgButtons;
using platform::vcl::TMsgDlgType;

// The bounds of one download: the body's cap and the whole request's
// deadline (the 5000 ms rule on the time to open is separate).
// What a maintenance job of the shutdown came to: done, or why not.
struct TMaintenanceOutcome {
  bool Done = false;
  std::u16string Reason;
};
// The maintenance jobs the shutdown runs when due (the maintenance form's).
class IMaintenanceJobs {
 public:
  virtual ~IMaintenanceJobs() = default;
  virtual TMaintenanceOutcome Backup(int32_t slot) = 0;
  virtual TMaintenanceOutcome Compact() = 0;
  virtual TMaintenanceOutcome CleanRefs() = 0;
};

struct TDownloadLimits {
  uint64_t MaxBytes = platform::net::kDefaultMaxReplyBytes;
  uint32_t TotalTimeoutMs = platform::net::kDefaultTotalTimeoutMs;
};

class TMainWindowServices : public platform::vcl::TForm {
 public:
  // The main window "fm1000": a plain borderless form, hidden. It becomes
  // MainWindowServices() until it goes.
  explicit TMainWindowServices(TComponent* owner);
  ~TMainWindowServices() override;
  const char* ClassName() const override { return "TMainWindowServices"; }

  // ---- State of the main window ----
  bool vgb_texts_active = false;  // single look-ups answer only while set
  bool vgb_starting = false;      // the start sequence runs
  bool vgb_started = false;
  bool vgb_busy = false;             // a multi-step operation holds the busy state
  bool vgb_validate_clicks = false;  // confirmations and information boxes on
  bool vgb_page_changing = false;
  bool vgb_grid_loading = false;
  // The collection import form fills its staging rows from a file (no
  // recount of the selected rows meanwhile), and the rows last counted as
  // selected.
  bool vgb_comp_import_filling = false;
  int32_t vgi_import_selected = 0;
  std::u16string vgs_action;  // the mode a record form opens in ("plannew", "plancopy" ...)
  bool vgb_hint_hold = false;
  // The start screen's tiles show the hourglass, not the hand (a search runs).
  bool vgb_wait_cursor = false;
  // Record views offer no new, copy, modify or delete (a search hit or the
  // intake table opened them).
  bool vgb_view_only = false;
  // The picture grids' panels in the window's client coordinates: row 0
  // the hover state, then (left, top, right, bottom) per panel.
  std::vector<std::array<int32_t, 4>> vga_panel_rects;
  // Whether pn_menu_1000 is to show, as the window's layout last decided.
  bool vgb_menu_button = false;
  TMonthNames vga_months;  // January first; empty before the first switch
  platform::TStringList vgl_months;
  platform::TDateTime vgd_today = 0;  // the day the day check last saw
  std::u16string vgs_progname = u"Dovra";
  std::u16string vgs_release;  // "2016"
  std::u16string vgs_build;    // "16.160430"
  std::u16string vgs_os;       // name and version, by Identify_OS
  std::u16string vgs_os_name;  // the name alone
  // The modes of the books panel ("book", "disc", "film"), the collections
  // ("comp", "wine", "post", "free") and the documents ("D", "Q").
  std::u16string vgs_bookmode = u"book";
  std::u16string vgs_compmode = u"comp";
  std::u16string vgs_docsmode = u"D";
  // The status picture: its mode ("UP" once the window is made: the apps
  // menu's bullet follows the main one) and whether bts_over shows its
  // normal picture (im_bluedata) rather than its attention picture.
  std::u16string vgs_status_mode = u"UP";
  bool vgb_status_normal = true;
  // The bank panel's count caption, kept by the language switch.
  std::u16string vgs_bank_1acc_hist;
  // The folders the opening of the user's data derives from the data
  // folder, and its flags.
  std::u16string vgs_exedir;  // the program's folder, ending with "/"
  std::u16string vgs_dbdir;   // the database folder: the data folder
  std::u16string vgs_dir_repfr3;
  std::u16string vgs_dir_backup;
  std::u16string vgs_dir_import;
  std::u16string vgs_dir_export;
  std::u16string vgs_dir_report;
  std::u16string vgs_db_lang;  // the user database's language, read before it opens for good
  bool vgb_first_run = false;  // the user database was made from the master at this start
  bool vgb_upgraded = false;   // the user database was upgraded at this start
  bool vgb_converted = false;  // the former product's data were taken over
  // The theme's colours (BGR) and the interface font, which the frame's
  // New_Color and Proc_SetFonts fill; these are the defaults.
  platform::vcl::TColor vgc_metro = 0x727272;
  platform::vcl::TColor vgc_metro_to = 0x727272;
  platform::vcl::TColor vgc_caption = 0x727272;
  platform::vcl::TColor vgc_text = 0xFFFFFF;
  platform::vcl::TColor vgc_accent = 0x2222B2;
  platform::vcl::TColor vgc_frame = 0x727272;
  platform::vcl::TColor vgc_hover = 0x2222B2;
  platform::vcl::TColor vgc_down = 0x2222B2;
  platform::vcl::TColor vgc_light = 0x868686;
  platform::vcl::TColor vgc_dark = 0x646464;
  platform::vcl::TColor vgc_dimmed = 0x868686;
  platform::vcl::TColor vgc_grey = 0x727272;  // the font of the panels that say data are loading
  std::u16string vgs_fontname = u"Tahoma";
  // The format settings of the user's locale (the start sets them).
  platform::TFormatSettings FormatSettings;

  // ---- What the splash's first show sets, for the whole run ----
  std::u16string vgs_datadir;        // the data home's "Dovra/" (made, 0700)
  std::u16string vgs_mydocsdir;      // documents + "/Dovra"
  std::u16string vgs_commondocsdir;  // documents + "/"
  std::u16string vgs_progtitle;      // "Dovra 2016"
  std::u16string vgs_prevform;       // "NOR-fm0000" after the splash
  int32_t vgi_min_width = 1190;
  int32_t vgi_min_height = 670;
  int32_t vgi_monitor = 0;
  int32_t vgi_monitor_count = 0;  // usable monitors
  // One record per examined monitor (at most 9), by the splash: whether its
  // work area holds the main window, and 10 on the window's monitor, else 0.
  struct TMonitorMark {
    bool Usable = false;
    int32_t Marker = 0;
  };
  std::vector<TMonitorMark> vga_monitors;
  int32_t vgi_color_scheme = 0;
  bool vgb_closing = false;
  bool vgb_db_texts = false;  // the database's texts can be used (set by the start, cleared by the splash)
  bool vgb_page_change_allowed = false;
  bool vgb_meteo_ok = false;
  bool vgb_start_rebuild = false;
  bool vgb_medc_remind = false;               // the clock runs the intake check
  int32_t vgi_menu_selected = 10001;          // the side menu's last command
  std::u16string vgs_meteo_caller = u"hvco";  // who asked for the weather
  std::u16string vgs_meteo_address;           // the pending weather request's address
  std::u16string vgs_meteo_celsfahr = u"C";   // the temperature unit
  // What a map form shows: the address key and the two-line text of one
  // address, who asked for it, and the module whose listed rows the map of
  // all marks.
  std::u16string vgs_map_data, vgs_map_title, vgs_map_caller, vgs_map_all_mode;
  // The report chooser applies its filters as shown (a module filled them).
  bool vgb_report_prefilled = false;

  // ---- Web access (WebAccess.cpp) ----
  // Whether each service may still be asked in this run; true when the
  // splash shows, cleared for good by a slow answer or an offline probe.
  bool vgb_web_dovra = true;
  bool vgb_web_google = true;
  bool vgb_web_weather = true;
  bool vgb_web_isbn = true;
  bool vgb_site_ok = true;  // the product's site answered (the version check asks nothing while clear)
  bool vgb_inet_probed = false;
  bool vgb_inet_online = false;
  std::u16string vgs_newversion;
  int32_t vgi_newversion_state = 0;  // the last version check: 0 no answer, 1 up to date, 2 newer
  // Fetches the address (accents folded) as text, past every cache, with
  // "Accept-Charset: utf-8", when the internet answered the probe and the
  // tag's service is on: "Dovra", "Google", "WunderGround" or "ISBN". A
  // service more than 5000 ms to open is switched off and its row
  // (99995 to 99998) written in hv_syst_webinfo. True only with the whole
  // body in s; s is left as it was otherwise.
  bool DownloadURL_NOCache_UniCode(const std::u16string& aUrl, std::u16string& s, const std::u16string& t,
                                   const std::u16string& u, const TDownloadLimits& limits = {});
  // The same without any request header (the weather query).
  bool DownloadURL_NOCache_UniCode_all(const std::u16string& aUrl, std::u16string& s, const std::u16string& t,
                                       const std::u16string& u, const TDownloadLimits& limits = {});
  // Whether the internet answered the run's one probe; while not, every
  // call switches the four services off and writes row 99994.
  bool Check_Internet_Connection();
  // The probe, asked once a run: connects to the probe address's host
  // (DOVRA_PROBE_URL, port 80 for http, 443 for https). Tests replace it.
  std::function<bool()> InternetProbe;
  // The client of the downloads (made on first use; tests may give one).
  std::unique_ptr<platform::net::HttpClient> HttpClient;

  // ---- Hidden carriers, made here ----
  TLabel* lb_msg1 = nullptr;  // message texts: (lb_msg1, form, number)
  TLabel* lb_msg2 = nullptr;
  TLabel* lb_dovra_date = nullptr;  // month names, tags 101 to 112
  TLabel* lb_dovra_day = nullptr;   // weekday names, tags 101 to 107
  TLabel* lb_whoami = nullptr;      // the greeting, tag 10
  TListBox* lbx_drives = nullptr;   // the fixed drives: "/"

  // ---- Texts ----
  // Loads the texts of the language (two letters; any other code loads
  // none) into a new table, which replaces the old one when complete.
  void proc_load_multi_language(const std::u16string& vps_multi);
  // The text of one key; empty while vgb_texts_active is clear, without a
  // component, or when the form's name does not carry vpi_form in
  // characters 3 to 6 or the component's name is not vps_comp.
  std::u16string proc_search_one_multi_text(const std::u16string& vps_comp, int32_t vpi_form, int32_t vpi_tag,
                                            const platform::vcl::TForm* vpf_form, const TComponent* vpf_comp);
  // Translates the components of the form: captions with tag 0, hints with 1.
  void proc_search_all_multi_text(int32_t vpi_form, int32_t vpi_tag, platform::vcl::TForm* vpf_form);
  const TMultiTexts& Texts() const { return *FTexts; }
  // The text of a key without its component; empty while vgb_texts_active
  // is clear or for none.
  std::u16string TextByKey(std::u16string_view vps_comp, int32_t vpi_form, int32_t vpi_tag);
  int32_t vgi_multi_count() const { return FTexts->Count(); }
  // Keys asked but not found, while recording (for the texts' checks):
  // "1216|lb_name|0".
  void RecordTextMisses(bool on) { FRecordMisses = on; }
  const std::set<std::u16string>& TextMisses() const { return FTextMisses; }

  // ---- Language switch and grid titles ----
  void proc_Dovra_SystemLanguage(int32_t vpi_form, const std::u16string& vps_lang);
  // While set, the language switch leaves the six modules' reminder files
  // (the start's one waits with them until its window is painted) and
  // WriteHeldReminderFiles writes them.
  bool vgb_hold_reminder_files = false;
  // Writes the modules' reminder files a held language switch left; false
  // when none were left.
  bool WriteHeldReminderFiles();
  void texts_comp(TObject* sender);
  void proc_grid_language(const std::u16string& vps_grid, int32_t vpi_index);
  void mm_tool_langClick(TObject* sender);
  // The current language: pn_bott_lang's caption, or the code of the last
  // switch while the window has no such panel.
  std::u16string CurrentLanguage();

  // ---- Message box ----
  // Without a linked message window these raise EComponentError "The
  // message window is not available".
  uint16_t Hvco_Click(const std::u16string& mytext, TMsgDlgType mydialogtype, TMsgDlgButtons mybuttons,
                      int32_t myresult);
  uint16_t My_MessageDlg(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
  void Show_9910_Temp_Only(const std::u16string& vps_numb, const std::u16string& vps_title,
                           const std::u16string& vps_mess, int32_t vpi_millisecwait);

  // ---- Dates ----
  std::u16string proc_global_datecaption(platform::TDateTime vpd_date);
  std::u16string proc_global_monthyearcaption(platform::TDateTime vpd_date);
  std::u16string proc_global_monthcaption(platform::TDateTime vpd_date);
  std::u16string proc_short_monthyearcaption(platform::TDateTime vpd_date);
  std::u16string proc_show_registered_date(platform::TDateTime vpd_date);
  std::u16string proc_global_daycaption(platform::TDateTime vpd_date);
  void NewDates_SetMonths(platform::vcl::TComboBox& vpc_combo);
  uint16_t proc_daycheck(uint16_t yr, uint16_t mh, uint16_t dy);

  // ---- Busy state ----
  // "R" busy, "G" ready; vpi_stat picks the status text (tag 9 for busy 1).
  void proc_status(int32_t vpi_stat, const std::u16string& vps_color);
  // pn_bott_allinfo: the status, the date, the confirmations panel when it
  // has a caption, the language and the build, joined by " | ".
  void ComposeStatusSummary();

  // ---- Utilities ----
  bool my_widefile_exist(const std::u16string& vps_file);
  bool CheckDriveDir(const std::u16string& vps_dir);
  std::u16string GetSpecialFolderPath(int32_t folder);
  int64_t GetFileSize(const std::u16string& fileName);
  char16_t StrToChr(const std::u16string& Str, int32_t MyPos);
  // A text or an integer; raises the system's text when the key or value
  // cannot be read.
  platform::Variant GetRegistryData(platform::TRootKey RootKey, const std::u16string& Key, const std::u16string& Value);
  std::u16string Identify_OS(int32_t vpi_id);
  // The same from the system's parts: os-release's name and the kernel's
  // release ("6.1.0-27-amd64").
  std::u16string Identify_OS(const std::string& prettyName, const std::string& kernelRelease);
  // Puts the product's site, support address and home page into
  // hv_syst_master, each changed field posted on its own.
  void set_hvcocom_website(TObject* sender);

  // ---- Pictures of records (Pictures.cpp) ----
  // The picture container the start opened (nullptr: none), where record
  // pictures live under their bare names; the images folder where a form
  // saves a new picture before JPG_Into_Smaller_File moves it in.
  std::unique_ptr<cfs::TContainerFileSystem> vgo_cfs;
  bool vgb_cfs_open = false;
  std::u16string vgs_cfsfile;
  std::u16string vgs_cfspassword;
  std::u16string vgs_dir_images;
  // The code of the report last shown ("RB9951"), which names its exports.
  std::u16string vgs_report_name;
  // The container holds the path's file name (in the 8-bit code page).
  bool cfs_file_exist(const std::u16string& vps_imgfile);
  // Loads that file as a JPEG into the picture; false when it is not held.
  // A file that is no JPEG raises EJPEG.
  bool cfs_file_read(const std::u16string& vps_imgfile, platform::vcl::TImage& vpi_image);
  // Deletes the path's file name from the container; false when it held
  // none (or there is no container).
  bool cfs_file_delete(const std::u16string& vps_imgfile);
  // The size of the path's file name in the container; none when it holds
  // none or cannot read it.
  std::optional<int64_t> cfs_file_size(const std::u16string& vps_imgfile);
  // Writes the container's copy of the path's file name to the disk file;
  // false when it holds none. A failed read or write raises.
  bool cfs_file_save(const std::u16string& vps_imgfile, const std::string& diskFile);
  // Puts the disk file into the container under its file name, replacing
  // one held; true when it was taken.
  bool cfs_file_import(const std::string& diskFile);
  // Shrinks a picture file over 50,000 bytes to 250 x 250 (the large one
  // kept as "<name>_org.<ext>" until the import) and moves it into the
  // container; both files stay unless the import takes exactly one. A file
  // that is no JPEG raises EJPEG with nothing changed.
  void JPG_Into_Smaller_File(const std::u16string& vps_file);
  void TryChangeIntoThumbnail(const std::u16string& InFileName, const std::u16string& OutFileName, int32_t Width,
                              int32_t Height, platform::vcl::TColor FillColor);
  void CreateThumbnail(platform::TStream& InStream, platform::TStream& OutStream, int32_t Width, int32_t Height,
                       platform::vcl::TColor FillColor);

  // ---- Routines of the frame (Tfm1000 overrides them) ----
  // Each base version does nothing (and is listed by UnsetSlots once run).
  virtual bool SetDovraMetroFormPos(platform::vcl::TForm* vpf_form);
  virtual bool SetDovraNormalFormPos(platform::vcl::TForm* vpf_form);
  virtual void show_metro_hint(const std::u16string& vps_type, const std::u16string& vps_hint);
  virtual bool New_Color(int32_t vpi_color);
  virtual void Proc_SetFonts(const std::u16string& vpi_type, platform::vcl::TForm* vpf_form);
  virtual void update_menu_totals(const std::u16string& pls_type);
  virtual void Update_Tile_Mess(TObject* sender);
  // The page aps_global shows (-1 the start page); none without a slider.
  virtual std::optional<int32_t> GlobalSliderPage();
  // The dialogs' show: the overlay over the main window, the theme of a
  // metro form, and three nested smooth panels made a frame around the
  // plain panel, vpi_width pixels inside; the theme's recolouring of a
  // picture (an image or a picture of the store) for a module code.
  virtual void ShowEmptyFormAndClose(TObject* sender);
  // The one re-layout of the main window, for its size and monitor.
  virtual void FormResize(TObject* sender);
  // One metro tile styled by its Tag; vps_busy ("busy", "normal") changes
  // nothing.
  virtual bool Set_MetroTile(platform::vcl::TControl* vpf_tile, const std::u16string& vps_busy);
  virtual bool Set_MetroForm(platform::vcl::TForm* vpf_form);
  virtual void Make_Asp(TControl* vsp_001, TControl* vsp_002, TControl* vsp_003, TControl* vpn_004, int32_t vpi_width);
  virtual void InvertColor(TComponent* vpi_image, int32_t vpi_size, platform::vcl::TColor vpc_color,
                           const std::u16string& vps_type);

  // ---- Event slots of later modules (unset: skipped) ----
  using TNotifySlot = platform::TNotifyEvent;
  TNotifySlot proc_book_Open_Queries;
  TNotifySlot proc_peop_Open_Queries;
  // The people panel's list reruns (its contacts and its anniversaries).
  TNotifySlot proc_peop_data_exec_query;
  TNotifySlot proc_peop_anni_exec_query;
  TNotifySlot proc_docs_Open_Queries;
  // The documents panel's list rerun, after a save, a conversion or a delete.
  TNotifySlot proc_docs_data_exec_query;
  TNotifySlot proc_todo_Open_Queries;
  TNotifySlot proc_comp_Open_Queries;
  TNotifySlot proc_bank_Open_Queries;
  TNotifySlot proc_plan_Open_Queries;
  TNotifySlot proc_medc_Open_Queries;
  // The documents panel's handler of a file dropped on the main window (an
  // existing local file); while unset the window takes no drop.
  std::function<void(const std::u16string& vps_file)> proc_docs_drop_file;
  TNotifySlot Show_Web_Info;
  TNotifySlot bts_disc_play_closeClick;
  std::function<void(const std::u16string& vps_input, const std::u16string& vps_lang, const std::u16string& vps_inhvco)>
      background_export_details;
  std::function<void(TControl* vps_grid)> Move_Grid_Width_And_Back;
  // The frame's screen and application hooks.
  TNotifySlot OnMyScreenFormChange;
  std::function<void(platform::vcl::TMsg& msg, bool& handled)> AppMessage;
  // fm1090's: the obsolete settings' removal and the end of medicines.
  TNotifySlot proc_wavefile;
  TNotifySlot Medc_Check_And_Update_End;
  // Whether fm1790's medication alarm timer runs (the clock moves left for
  // its tile); unset: it does not.
  std::function<bool()> MedicationAlarmRunning;
  // fm1790's intake check; the medication panel's query.
  TNotifySlot Medc_Inform_Usage;
  TNotifySlot proc_medc_data_exec_query;
  // The alerts' rebuild ("self" from the clock).
  std::function<void(const std::u16string& vps_from)> proc_start_alerts;
  // The calendar alarm's check (its timer's handler).
  TNotifySlot tm_planTimer;
  // The start sequence (the start timer's handler).
  TNotifySlot tm1000_01Timer;
  // The exit command: busy state, the close-requested flag, the close.
  TNotifySlot mm_file_exitClick;
  // The track the music panel plays (unset: none).
  std::function<std::u16string()> NowPlayingTrack;
  // The discs' play list and the player's state; the player bar's and the
  // books panel's play commands, and the play list kept up to date by the
  // book saves ("MODIFY", "DELETE", "LEND-YES", "LEND-NO"; the result is 1).
  TPlayState PlayState;
  TNotifySlot bts_disc_play_playClick;
  TNotifySlot bts_disc_play_stopClick;
  TNotifySlot bts_disc_play_nextClick;
  TNotifySlot tm_play_walkTimer;
  TNotifySlot bts_book_readoneClick;
  TNotifySlot bt_book_disc_playit_allClick;
  TNotifySlot bt_book_disc_playit_mixClick;
  std::function<int32_t(int32_t vpi_id, const std::u16string& vls_action)> CheckIfDiscPlaying;
  // The ID of the current row of a module's list query
  // ("quhv_book_data_recs", "quhv_comp_data_recs", "quhv_medc_data_recs"),
  // which the module fills; unset or nullopt: no record.
  std::function<std::optional<int32_t>(const std::u16string& vps_query)> ListRecordId;
  // The classic menu list's selection (fm1060): the entry and "click".
  std::function<void(int32_t vpi_menu, const std::u16string& vps_action)> Manage_Menu_1000;
  // Filled by the start-up library: the clock, the day check, the date
  // header, the version check and the help commands, and the tables.
  TNotifySlot tm_realtimeTimer;
  TNotifySlot tm_daycheckTimer;
  TNotifySlot proc_show_date_in_top;
  std::function<int32_t(TObject* sender)> proc_new_version_check;
  TNotifySlot mm_help_versionClick;
  TNotifySlot mm_help_hvcoShow;
  TNotifySlot mm_help_aboutClick;
  TNotifySlot mm_help_newClick;
  TNotifySlot proc_Global_Open_Tables;
  TNotifySlot proc_Global_Close_Tables;
  TNotifySlot proc_Global_Close_Dovra_DB;
  // The product's web page and a new mail to its support address
  // (WebPages.h), which the window fills; the built-in browser's opener of
  // an address ("New": as a new page), unset while there is no browser.
  bool vgb_internet = false;  // the user allows the built-in browser
  TNotifySlot lb_view_webaClick;
  TNotifySlot lb_view_mailClick;
  std::function<void(const std::u16string& vps_url, const std::u16string& vps_type)> lb_view_inetClick;
  // Help: a form's help page by its caption and number, and the help of a
  // help tile.
  std::function<void(const std::u16string& vps_caption, const std::u16string& vps_numb)> proc_help;
  TNotifySlot Generic_help_click;
  // Applied by fm1090 after a load or save: the finance lock's check, the
  // plan's page, the overview's grid, the medicines' usage table.
  TNotifySlot proc_block_finance_check;
  TNotifySlot pc_planChange;
  // The calendar's period data filled again (the appointment forms' saves).
  TNotifySlot proc_plan_data_exec_query;
  TNotifySlot Load_Over_Data_Grid_Info;
  TNotifySlot Medc_Fill_Usage_Table;

  // ---- The start sequence's and the shutdown's (filled by the start-up library) ----
  // The lock command; the owner's names and picture on the start screen.
  TNotifySlot mm_file_passwordClick;
  TNotifySlot TopNames;
  // The start's state that later modules read.
  bool vgb_db_replaced = false;  // the database was restored or emptied in this run
  bool vgb_first_use = false;    // the first use's language choice was confirmed in this run
  platform::TDateTime vgd_year_start = 0;
  int32_t vgi_menu_command = 0;
  // The e-book and media-file imports' source texts and four state flags;
  // the last web-information check; the browser's address and tabs.
  std::u16string vgs_import_ebook_source = u"Import";
  std::u16string vgs_import_media_source = u"Import";
  std::array<bool, 4> vga_import_flags{};
  platform::TDateTime vgd_webinfo_check = 0;
  std::u16string vgs_browser_address;
  struct TBrowserTab {
    std::u16string Address, Title, Locked = u"F", Pinned = u"F";
  };
  std::vector<TBrowserTab> vga_browser_tabs;
  // The maintenance form's jobs (unset: none runs and no date moves).
  IMaintenanceJobs* MaintenanceJobs = nullptr;
  // ---- Neighbours of the start and the shutdown (unset: skipped) ----
  // The start screen: shown ("0" without the weather, "1", "2"), laid out
  // ("all"), its pages prepared, back to the start page; two tiles' actions.
  std::function<void(const std::u16string& vps_mode)> StartMetroMenu;
  std::function<void(const std::u16string& vps_type)> CalcMetroGlobalMenu;
  TNotifySlot Prepare_APS_Global;
  TNotifySlot imt_apps_page_backClick;
  TNotifySlot tile_infoClick;
  TNotifySlot tile_messClick;
  // Later modules' parts of the start and the shutdown.
  TNotifySlot proc_book_label_show;
  TNotifySlot GlobalDovraSearchClear;
  // Ends the reads of the database on worker threads (the search's rows
  // read ahead) before the data closes.
  TNotifySlot StopBackgroundReads;
  TNotifySlot owner_empty_to_true;
  TNotifySlot Initalize_Imag_and_Check_Imag_new;
  TNotifySlot Update_Text_Alert_Plan;
  TNotifySlot tm_infomessTimer;
  TNotifySlot tm_disc_playTimer;
  TNotifySlot tb_inet_stopClick;
  std::function<void(const std::u16string& vps_type, int32_t vpi_level)> CleanupMemory;
  // The cloud: started and logged in; updated, synchronised and logged out.
  TNotifySlot BAAS_Start_and_Login;
  TNotifySlot BAAS_Update_and_LogOut;
  // ---- The language switch's (fm1092): state and the calls of later modules ----
  bool vgb_ready = false;                    // the window's timers do their work only while set
  bool vgb_add_program_messages = false;     // the next version check adds the program's messages
  platform::TDateTime vgd_web_info_day = 0;  // the day of the last web messages
  bool vgb_cloud_logged_in = false;          // the cloud account is logged in
  std::u16string vgs_free_header;            // the fourth collection's start-screen title
  std::u16string vgs_meteo_person, vgs_meteo_zipcode, vgs_meteo_city, vgs_meteo_state, vgs_meteo_country;
  TNotifySlot proc_block_menu;
  TNotifySlot tm_marketingTimer;
  TNotifySlot bts_disc_play_pauseClick;
  std::function<void(const std::u16string& vps_panel)> Show_New_Menu;
  // The weather of an address (0: off or obtained; below 0: failed).
  std::function<int32_t(const std::u16string& vps_type, const std::u16string& vps_who, const std::u16string& vps_person,
                        const std::u16string& vps_address, const std::u16string& vps_zipcode,
                        const std::u16string& vps_city, const std::u16string& vps_state,
                        const std::u16string& vps_country)>
      Meteo_Main;
  // The cloud form's: the user's record, a log line, the upload of a part.
  TNotifySlot BAAS_Update_User_Information;
  std::function<void(const std::u16string& vps_kind, const std::u16string& vps_text, int32_t vpi_count)>
      BAAS_Kinvey_Create_Logs;
  std::function<void(const std::u16string& vps_what)> BAAS_Update_Cloud_All;

  // What is not built yet, sorted: "slot <name>" for each unset slot,
  // "routine <name>" for each frame routine whose base version ran, and
  // "<form>.<component>" for each name the services looked for in vain.
  std::vector<std::u16string> UnsetSlots() const;

  // ---- Forms of other folders ----
  // A form links itself when made; raises EComponentError naming what is
  // missing when the form is not named as the link says or a control is
  // not given. A second link replaces the first.
  template <class Link>
  void RegisterLink(const Link& link);
  // The link, or nullptr while that form does not exist.
  template <class Link>
  const Link* Linked() const;
  // The form is linked and visible.
  template <class Link>
  bool LinkedVisible() const {
    const Link* l = Linked<Link>();
    return l && l->Form->Visible();
  }

  // The overlay fm5000's component of that name while the overlay is
  // linked and shows, else nullptr.
  TComponent* OnOverlay(std::u16string_view name) const;

  // The window's component of that name (not owned), or nullptr, which is
  // listed by UnsetSlots.
  TComponent* Named(std::u16string_view name);
  template <class T>
  T* NamedAs(std::u16string_view name) {
    return dynamic_cast<T*>(Named(name));
  }
  // The form of that name among the forms alive (not owned), or nullptr,
  // and its component: both listed when missing.
  platform::vcl::TForm* FindForm(std::u16string_view name);
  TComponent* NamedOn(std::u16string_view formName, std::u16string_view name);

 protected:
  void Notification(TComponent* component, platform::TOperation operation) override;
  // A frame routine's base version ran.
  void RoutineNotBuilt(const char16_t* name) const;
  // A component looked for in vain.
  void NameMissing(std::u16string_view form, std::u16string_view name) const;

 private:
  using TLinks =
      std::tuple<std::optional<TMessageWindowLink>, std::optional<TSplashLink>, std::optional<TLanguageChooserLink>,
                 std::optional<TOverlayLink>, std::optional<TUpgradeFormLink>, std::optional<TEncryptionOverlayLink>,
                 std::optional<TMaintenanceFormLink>, std::optional<TAlertWindowLink>,
                 std::optional<TWebInfoWindowLink>, std::optional<TAppsMenuLink>, std::optional<TSettingsFormLink>,
                 std::optional<TProfileFormLink>>;
  void CheckLink(std::u16string_view formName, const TForm* form, const TLinkMembers& members);

  // Texts.cpp
  void ShowLoadProgress(int32_t percent);
  void ShowGreeting();
  void RecordMiss(int32_t form, const std::u16string& code, int32_t tag);
  // LanguageSwitch.cpp
  void ApplyNameTables();

  std::unique_ptr<TMultiTexts> FTexts = std::make_unique<TMultiTexts>();
  bool FRecordMisses = false;
  std::set<std::u16string> FTextMisses;
  std::u16string FLanguage;  // the code of the last switch
  bool FReminderFilesHeld = false;
  TLinks FLinks;
  // Names of owned components, upper-cased, rebuilt after an insertion or
  // removal (a renamed component is found again by its name).
  std::unordered_map<std::u16string, TComponent*> FNames;
  bool FNamesStale = true;
  mutable std::set<std::u16string> FNotBuilt;
};

// The main window's services while it exists, else nullptr.
TMainWindowServices* MainWindowServices();

// ---- Template members ----

template <class Link>
void TMainWindowServices::RegisterLink(const Link& link) {
  CheckLink(Link::FormName, link.Form, link.Members());
  std::get<std::optional<Link>>(FLinks) = link;
  FreeNotification(link.Form);
}

template <class Link>
const Link* TMainWindowServices::Linked() const {
  const std::optional<Link>& slot = std::get<std::optional<Link>>(FLinks);
  return slot ? &*slot : nullptr;
}

}  // namespace dovra
