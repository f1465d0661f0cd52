// The main window fm1000 as a frame: a borderless window that draws its
// own top bar (with its minimise and close tiles), its two bottom bars and
// its grips; lays itself out for its size and the work area of its monitor;
// follows a move to another monitor; restyles every form that becomes
// active; holds the hidden classic layer with its tool bar.
//
// Files: hv1000_design.cpp (the components as designed), hv1000_frame.cpp
// (the re-layout, moves and sizes, the screen and message hooks),
// hv1000_activate.cpp (the activation pass of the main window),
// hv1000_toolbar.cpp (the tool bar and the settings openers),
// hv1000_place.cpp (placement and styling of the dialogs, the theme),
// hv1000_status.cpp (the status line). Module panels plug in through
// ModulePanel.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/CountMemo.h"
#include "app/shell/ModulePanel.h"
#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PageSlider.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Menus.h"

namespace platform::vcl {
class TDBGrid;
}
#include "platform/vcl/StdCtrls.h"

namespace dovra {

using platform::pack::TMetroButton;
using platform::pack::TMetroProgressBar;
using platform::pack::TMetroTile;
using platform::pack::TPageSlider;
using platform::pack::TPageSliderPage;
using platform::pack::TSmoothPanel;
using platform::vcl::TMenuItem;
using platform::vcl::TPanel;
using platform::vcl::TPopupMenu;
using platform::vcl::TToolBar;
using platform::vcl::TToolButton;

class Tfm1000 : public TMainWindowServices {
 public:
  // The main window "fm1000", hidden: frameless, at least 1190 x 670, the
  // metro layer over the hidden classic layer.
  explicit Tfm1000(TComponent* owner);
  ~Tfm1000() override;
  const char* ClassName() const override { return "Tfm1000"; }

  // ---- The metro layer ----
  TPanel* apn_global = nullptr;    // the whole client
  TPanel* pn_metro_top = nullptr;  // the top bar, 26 high, " Dovra"
  TMetroTile* bts_metro_top_min = nullptr;
  TMetroTile* bts_metro_top_close = nullptr;
  TMetroTile* bts_metro_top_max = nullptr;  // hidden; its picture follows the size
  TPanel* pn_metro_line = nullptr;
  TPanel* aapn_metro_size_right = nullptr;  // grips: right, its corner, the bottom
  TPanel* pn_metro_size_corner_br = nullptr;
  TPanel* pn_global_client = nullptr;
  TPanel* apn_global_top = nullptr;        // the 15-pixel strip
  TPageSlider* aps_global = nullptr;       // page -1: the start tiles; 0: the apps
  TPanel* pn_global_main_panel = nullptr;  // the start tiles' panel
  // The start page's bar and its twin on the apps page (suffix q).
  TPanel* apn_global_bottom = nullptr;
  TPanel* pn_metro_size_bottom = nullptr;
  platform::vcl::TLabel* lb_realdate = nullptr;
  platform::vcl::TLabel* lb_realtime = nullptr;
  TPanel* pn_bott_hint = nullptr;
  platform::vcl::TLabel* lb_bott_hint = nullptr;
  TMetroButton* im_metro_statusb = nullptr;
  TMetroTile* im_metro_status = nullptr;  // hidden: its caption is the line's mode
  TPanel* pn_metro_disc_listen = nullptr;
  platform::vcl::TLabel* lb_playingnow = nullptr;
  TMetroProgressBar* pb_progress_disc_1000 = nullptr;
  TMetroProgressBar* pb_progress_mainmenu = nullptr;
  TPageSliderPage* aps_global_apps = nullptr;
  TSmoothPanel* asp_apps_global = nullptr;
  TSmoothPanel* asp_apps_global_client = nullptr;
  TSmoothPanel* asp_apps_global_top = nullptr;
  TSmoothPanel* asp_apps_global_top_nep = nullptr;
  TMetroTile* imt_apps_page_back = nullptr;
  TPanel* pn_apps_overview = nullptr;
  TSmoothPanel* asp_apps_global_bottom = nullptr;
  platform::vcl::TLabel* lb_realdateq = nullptr;
  platform::vcl::TLabel* lb_realtimeq = nullptr;
  TPanel* pn_bott_hintq = nullptr;
  platform::vcl::TLabel* lb_bott_hintq = nullptr;
  TMetroButton* im_metro_statusbq = nullptr;
  TMetroTile* im_metro_statusq = nullptr;
  TPanel* pn_metro_disc_listenq = nullptr;
  platform::vcl::TLabel* lb_playingnowq = nullptr;
  TMetroProgressBar* pb_progress_disc_1000q = nullptr;
  TMetroProgressBar* pb_progress_mainmenuq = nullptr;
  TPanel* pn_bott_lang = nullptr;  // the language in force (hidden)
  // The stop tiles beside the two now-playing strips.
  TMetroTile* bts_disc_play_close = nullptr;
  TMetroTile* bts_disc_play_closeq = nullptr;
  // The player bar at the bottom of the window (0 high and hidden while
  // nothing plays), its running title, its time and its tiles.
  TPanel* pn_bott_all_atop = nullptr;
  TSmoothPanel* asp_bott_all_music = nullptr;
  TPanel* pn_bott_all_music = nullptr;
  TPanel* pn_play_filename = nullptr;
  TPanel* pn_ytime = nullptr;
  TMetroTile* bts_disc_play_play = nullptr;
  TMetroTile* bts_disc_play_pause = nullptr;
  TMetroTile* bts_disc_play_stop = nullptr;
  TMetroTile* bts_disc_play_next = nullptr;
  platform::vcl::TLabel* lb_stop_playing = nullptr;  // the stop tiles' hint
  platform::vcl::TTimer* tm_play_walk = nullptr;

  // ---- Hidden state and carriers ----
  platform::vcl::TLabel* lb_dragstat = nullptr;  // "NS", "WE", "NWSE" or empty
  platform::vcl::TLabel* lb_oldact = nullptr;    // the monitor a move began on
  platform::vcl::TLabel* lb_loaddata = nullptr;  // "Loading data ..."
  platform::vcl::TLabel* lb_hintsave = nullptr;
  platform::vcl::TLabel* lb_hintclear = nullptr;
  platform::vcl::TLabel* lb_dovra_close_hint = nullptr;
  platform::vcl::TLabel* lb_pn_playingnow = nullptr;
  TPanel* pn_playingnow = nullptr;     // its caption leads the now-playing text
  TSmoothPanel* asp_10015b = nullptr;  // the help entry's caption
  TMenuItem* mm_help = nullptr;        // its hint is the help tile's
  // The pictures panel's album list, made with the window so that the
  // window's creation finds it and has its list open right-aligned; the
  // panel takes it onto its bar.
  platform::vcl::TComboBox* cx_imag_data_filter = nullptr;

  // ---- The classic layer (never shown) ----
  TPanel* pn_dovra = nullptr;
  TPanel* pn_menu_1000 = nullptr;
  TPanel* pn_bott_view = nullptr;  // the view panel's caption
  platform::vcl::TLabel* lb_view_sett = nullptr;
  platform::vcl::TLabel* lb_view_whoami = nullptr;
  TPanel* pn_toolbar_main = nullptr;
  TToolBar* tb_main = nullptr;
  TPopupMenu* pm_icontool = nullptr;
  TMenuItem* tm_tb_main_large_icons = nullptr;
  TMenuItem* tm_tb_main_small_icons = nullptr;
  TMenuItem* tm_tb_main_show_toolbar = nullptr;
  TMenuItem* tm_tb_main_hide_toolbar = nullptr;
  TMenuItem* tm_file_save_icon_sett = nullptr;
  TMenuItem* tm_file_save_toolbar_sett = nullptr;
  TMenuItem* mm_tool = nullptr;
  TMenuItem* mm_tool_bar = nullptr;
  TMenuItem* mm_tool_bar_large_icons = nullptr;
  TMenuItem* mm_tool_bar_small_icons = nullptr;
  TMenuItem* mm_tool_bar_show_toolbar = nullptr;
  TMenuItem* mm_tool_bar_hide_toolbar = nullptr;
  TMenuItem* mm_tool_bar_save_icon_sett = nullptr;
  TMenuItem* mm_tool_bar_save_toolbar_sett = nullptr;
  TMenuItem* mm_tool_sett = nullptr;
  TMenuItem* mm_tool_whoami = nullptr;
  TMenuItem* mm_tool_maint = nullptr;  // opens the maintenance menu fm1091 through the settings' tile
  // The tool bar's buttons.
  TToolButton* tb_file_exit = nullptr;
  TToolButton* tb_view_over = nullptr;
  TToolButton* tb_view_book = nullptr;
  TToolButton* tb_view_disc = nullptr;
  TToolButton* tb_view_film = nullptr;
  TToolButton* tb_view_peop = nullptr;
  TToolButton* tb_view_docs = nullptr;
  TToolButton* tb_view_todo = nullptr;
  TToolButton* tb_view_plan = nullptr;
  TToolButton* tb_view_bank = nullptr;
  TToolButton* tb_view_inet = nullptr;
  TToolButton* tb_view_weba = nullptr;
  TToolButton* tb_view_mail = nullptr;
  TToolButton* tb_recnew = nullptr;
  TToolButton* tb_recmod = nullptr;
  TToolButton* tb_recdel = nullptr;
  TToolButton* tb_recview = nullptr;
  TToolButton* tb_search = nullptr;
  TToolButton* tb_lend = nullptr;
  TToolButton* tb_report = nullptr;
  TToolButton* tb_export = nullptr;
  TToolButton* tb_view_sett = nullptr;
  TToolButton* tb_view_whoami = nullptr;
  TToolButton* tb_password = nullptr;
  TToolButton* tb_help = nullptr;

  // ---- State of the frame ----
  bool vgb_small_icons = false;
  bool vgb_toolbar_show = true;
  bool vgb_whoami_internet = false;
  bool vgb_show_hints = true;
  // fm1090's: the main window's internet entries shown or hidden by
  // vgb_internet (unset: skipped).
  TNotifySlot proc_toggle_internet;

  // ---- Re-layout, moves and sizes (hv1000_frame.cpp) ----
  void FormResize(TObject* sender) override;
  std::optional<int32_t> GlobalSliderPage() override;
  // The move-size loop: its start notes the monitor, its end picks the
  // monitor and centres the window on it.
  void FormMoveSizeStart(TObject* sender);
  void FormMoveSizeEnd(TObject* sender);
  // Grips and top bar.
  void GripMouseDown(TObject* sender, platform::vcl::TMouseButton button, platform::vcl::TShiftState shift, int32_t x,
                     int32_t y);
  void GripMouseUp(TObject* sender, platform::vcl::TMouseButton button, platform::vcl::TShiftState shift, int32_t x,
                   int32_t y);
  void GripMouseEnter(TObject* sender);
  void GripMouseLeave(TObject* sender);
  void pn_metro_topMouseDown(TObject* sender, platform::vcl::TMouseButton button, platform::vcl::TShiftState shift,
                             int32_t x, int32_t y);
  void pn_metro_topMouseLeave(TObject* sender);
  void pn_metro_topDblClick(TObject* sender);
  void bts_metro_top_minClick(TObject* sender);
  void bts_metro_top_closeClick(TObject* sender);
  // The manager's close command.
  void FormCloseCommand(TObject* sender);
  void FormContextPopup(TObject* sender, platform::TPoint mousePos, bool& handled);
  // The screen's active-form change and the application's message hook.
  void ScreenFormChange(TObject* sender);
  void ApplicationMessage(platform::vcl::TMsg& msg, bool& handled);

  // ---- Module panels ----
  // The panel's passes run for its container (a component of the window)
  // while the container is visible; a second registration of a name
  // replaces the first. The panel is not owned. A module's container
  // named alone ("pn_plan") takes its usual page control and tiles.
  void RegisterPanel(const std::u16string& container, IModulePanel* panel);
  void RegisterPanel(const TPanelSpec& spec, IModulePanel* panel);
  void UnregisterPanel(IModulePanel* panel);
  // The panel registered under the container; nullptr for none.
  IModulePanel* PanelOf(std::u16string_view container) const;

  // ---- Tool bar and openers (hv1000_toolbar.cpp) ----
  void tm_tb_main_large_iconsClick(TObject* sender);
  void tm_tb_main_small_iconsClick(TObject* sender);
  void tm_tb_main_show_toolbarClick(TObject* sender);
  void tm_tb_main_hide_toolbarClick(TObject* sender);
  void tm_file_save_icon_settClick(TObject* sender);
  void tm_file_save_toolbar_settClick(TObject* sender);
  void lb_view_settClick(TObject* sender);
  void mm_tool_whoamiClick(TObject* sender);
  void mm_tool_maintClick(TObject* sender);

  // ---- Placement, styling and theme (hv1000_place.cpp) ----
  // The base's routines, each the free function of FormStyling.h on this
  // window (hv1000_frame.cpp).
  bool SetDovraMetroFormPos(platform::vcl::TForm* vpf_form) override;
  bool SetDovraNormalFormPos(platform::vcl::TForm* vpf_form) override;
  bool Set_MetroForm(platform::vcl::TForm* vpf_form) override;
  bool Set_MetroTile(platform::vcl::TControl* vpf_tile, const std::u16string& vps_busy) override;
  void Make_Asp(platform::vcl::TControl* vsp_001, platform::vcl::TControl* vsp_002, platform::vcl::TControl* vsp_003,
                platform::vcl::TControl* vpn_004, int32_t vpi_width) override;
  void ShowEmptyFormAndClose(TObject* sender) override;
  void Proc_SetFonts(const std::u16string& vpi_type, platform::vcl::TForm* vpf_form) override;
  // [place: further members of hv1000_place.cpp go here]

  // The theme put to work (ThemeRoutines.h's New_Color on this window).
  bool New_Color(int32_t vpi_color) override;

  // ---- Status line (hv1000_status.cpp) ----
  // StatusLine.h's show_metro_hint on this window (hv1000_frame.cpp).
  void show_metro_hint(const std::u16string& vps_type, const std::u16string& vps_hint) override;
  // [place: members of hv1000_status.cpp go here]

  // ==== [tiles] The start screen and the module panels ====
  // Files: hv1000_tiles.cpp (the tiles as designed, their layout),
  // hv1000_totals.cpp (the counts), hv1000_menus.cpp (the record commands), hv1000_slider.cpp (the page slider,
  // the tile actions), hv1000_keys.cpp, hv1000_panels.cpp (the panels, the
  // stand-in, the help entry points).
  TPanel* pn_start_tiles_carriers = nullptr;  // hidden carriers of the start screen
  TMetroTile* tile_over_tag = nullptr;        // Tag: the pending action
  TMetroTile* tile_keyboard_az = nullptr;     // the letter typed
  TMetroTile* tile_9945 = nullptr;
  TMetroTile* tile_syst_medc = nullptr;
  TMetroTile* tile_search_back = nullptr;
  platform::vcl::TLabel* lb_tile_mess_special = nullptr;
  platform::vcl::TLabel* lb_tile_mess_value = nullptr;
  platform::vcl::TLabel* lb_tile_meto_value = nullptr;
  platform::vcl::TLabel* lb_alerts_update_status = nullptr;
  platform::vcl::TLabel* lb_tempmeteo = nullptr;
  platform::vcl::TLabel* lb_imt_global_main_title = nullptr;
  platform::vcl::TLabel* lb_imt_apps_page_title = nullptr;
  platform::vcl::TLabel* lb_apps_recs_total = nullptr;
  platform::vcl::TLabel* lb_names_01_first = nullptr;
  platform::vcl::TLabel* lb_names_01_last = nullptr;
  platform::vcl::TLabel* lb_module_unavailable = nullptr;
  TSmoothPanel* asp_im_names_01 = nullptr;
  TMetroButton* bt1000_help = nullptr;
  platform::pack::TPictureView* im_tile_showtile_apps = nullptr;
  platform::pack::TPictureView* im_names_01 = nullptr;
  TPanel* pn_unavailable = nullptr;  // the stand-in's page, on the apps page

  // The state of the start screen.
  bool vgb_on_start_page = false;
  bool vgb_on_apps_page = false;
  std::u16string vgs_list_filter;
  std::u16string vgs_tile_keyrow = u"0";
  int32_t vgi_mess_count = 0;
  int32_t vgi_comp_count = 0, vgi_wine_count = 0, vgi_post_count = 0;
  std::u16string vgs_help_numb, vgs_help_screen;
  bool vgb_imag_viewer = false, vgb_imag_modsame = false;
  std::u16string vgs_plan_layout = u"Y", vgs_plan_layout_prev = u"Y";

  // A command by its handler's name ("lb_book_data_recnewClick"), which
  // the module that owns it fills; unset does nothing and fails the rule
  // that needs it.
  TNotifySlot& Slot(std::u16string_view handler);
  bool RunSlot(std::u16string_view handler);
  // Whether the command is there to run: a tile whose command is not (its
  // module not built yet) is drawn disabled instead of doing nothing.
  bool HasSlot(std::u16string_view handler) const;
  // The side menu's and apps menu's command by its number (30171 the
  // calendar's View ...): runs the handler's slot; false for a number
  // without a command or a slot still unset.
  bool Activate_Menus_Actions(int32_t vpi_menu_action);

  // Tiles and counts.
  int32_t CalcMetroGlobalMenu(const std::u16string& vps_typs);
  void update_menu_totals(const std::u16string& pls_type) override;
  void Update_Tile_Mess(TObject* sender) override;
  // The record commands off, the global entries on by the counts
  // (hv1000_menus.cpp); the shortcuts cleared, then given to one module's
  // items ("mm_book_deta_"); the bank hidden or shown everywhere (the base's
  // proc_block_finance_check reads the setting and runs it).
  void proc_block_menu();
  void proc_global_menu_delete_shortcuts();
  void SetModuleShortcuts(std::u16string_view prefix);
  void ApplyFinanceBlock(bool hidden);
  void Prepare_APS_Global(TObject* sender);
  // Statements update_menu_totals ran, while recording.
  std::vector<std::u16string>* vgl_totals_log = nullptr;  // not owned
  // The counts of the tables not changed since they were read.
  TCountMemo FCountMemo;

  // The lists' views (hv1000_views.cpp): the columns fitted and the data
  // reloaded on the same record; list or pictures by the view's mode ("D",
  // "I"), which the settings row keeps. The sizers (show_pn_*) and the
  // navigation buttons (bt_nav_*Click) are slots by their names.
  std::u16string vgs_view_book = u"D", vgs_view_disc = u"D", vgs_view_film = u"D", vgs_view_peop = u"D";
  std::u16string vgs_view_comp = u"D", vgs_view_wine = u"D", vgs_view_post = u"D", vgs_view_free = u"D";
  int32_t vgi_row_height = 24;
  void ChangeColumnWidths(platform::vcl::TDBGrid* DBGrid, bool aChangeAll);
  void Update_Data_Image(const std::u16string& vps_view, bool vpb_visible);

  // The page slider and the tile actions.
  void StartMetroMenu(const std::u16string& vps_type);
  void aps_globalPageChanging(TObject* sender, int32_t fromPage, int32_t toPage, bool& allowChange);
  void aps_globalPageChange(TObject* sender);
  void aps_globalPageChanged(TObject* sender, int32_t page);
  void imt_apps_page_backClick(TObject* sender);
  void tile_infoClick(TObject* sender);
  // To the start page and back once the slider arrived there (at most 5 s
  // on the clock); false at the limit, logged with the caller.
  bool ReturnToStartAndWait(const std::u16string& caller);
  // A tile clicked and the arrival on the apps page waited for (5 s).
  bool OpenTileAndWait(const std::u16string& tile, const std::u16string& caller);
  // What a wait at its limit logged: "<caller>: ...".
  std::vector<std::u16string> vgl_wait_log;

  // Keys.
  void FormKeyDown(TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void FormKeyPress(TObject* sender, char16_t& key);
  void CaptureEnterKeyExecute(TObject* sender);

  // Panels and help.
  void ShowFrames(const std::u16string& vps_activeframe);
  void btc_menu_compClick(TObject* sender);
  void btc_menu_wineClick(TObject* sender);
  void btc_menu_postClick(TObject* sender);
  void btc_menu_freeClick(TObject* sender);
  void mm_help_helpClick(TObject* sender);
  void bt1000_helpClick(TObject* sender);
  // The base's proc_help and Generic_help_click are filled with these.
  void OpenHelpCentre(const std::u16string& vps_screen, const std::u16string& vps_numb);
  void DialogHelpClick(TObject* sender);
  // ==== [tiles] end ====

  // ---- The overlay's link (hv5000) ----
  // [place: members the overlay needs of the main window go here]

 private:
  void Design();
  void ActivateMainWindow();  // hv1000_activate.cpp
  void ShowToolBar(bool show);
  void StoreToolBarSetting(const char16_t* field, bool value, int32_t message);
  std::vector<std::pair<std::u16string, IModulePanel*>> FPanels;
  // Where the window was before the caption strip maximised it.
  std::optional<platform::TRect> FRestoreBounds;
  // [tiles]
  void DesignStartScreen();  // hv1000_tiles.cpp
  void DesignModelMenus();   // hv1000_menus.cpp
  void DesignViewSlots();    // hv1000_views.cpp
  std::u16string* ViewMode(std::u16string_view view);
  void LayoutStartTile(TMetroTile& tile, platform::vcl::TLabel& label);
  void OpenModuleTile(TMetroTile& tile);
  void RestylePanel(IModulePanel& panel);
  void ArriveAtApps();
  void ArriveAtStart();
  bool StandInFor(std::u16string_view tile);
  void ShowTodayList(int64_t today, const std::u16string& day, const std::u16string& md);
  bool WaitFor(const bool& flag, const std::u16string& caller);
  std::vector<TPanelSpec> FPanelSpecs;
  std::map<std::u16string, TNotifySlot, std::less<>> FSlots;
  std::vector<std::unique_ptr<IModulePanel>> FStandIns;
  bool FInTileClick = false;
};

}  // namespace dovra
