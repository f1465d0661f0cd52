// The settings form fm1090: the editor of the settings row (hv_syst_master)
// and the four folders (hv_syst_directory), and at once the program's copy
// of the settings in memory: its combos and the copies below, which the
// loader fills and the save writes back and applies. Files: hv1090.cpp
// (the form, show, change, folders, close), hv1090_load.cpp (load and
// save), hv1090_logon.cpp (the log-on entries and the background
// program), hv1090_actions.cpp (toggles, resets, the end of medicines).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/pack/TabbedPages.h"
#include "platform/vcl/StdCtrls.h"

namespace dve {
class TDVEQuery;
class TDVETable;
}  // namespace dve

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The program's name of the background program, in the program's folder.
inline constexpr std::u16string_view kBackgroundProgram = u"dovra_bg";
// The log-on entries.
inline constexpr std::u16string_view kAutorunValue = u"Dovra";
inline constexpr std::u16string_view kBackgroundValue = u"Dovra Background";

class Tfm1090 : public pack::TMetroForm {
 public:
  // 680 wide, hidden; tables of its own on the user database's alias.
  explicit Tfm1090(platform::TComponent* owner);
  ~Tfm1090() override;
  const char* ClassName() const override { return "Tfm1090"; }

  // ---- The settings in memory (set by load and save) ----
  int32_t vgi_start_page = 0;
  bool vgb_backup_auto = false;
  bool vgb_compact_auto = false;
  bool vgb_clean_auto = false;
  bool vgb_autorun = false;
  bool vgb_block_finance = false;
  bool vgb_allow_meteo = false;
  bool vgb_allow_hint = false;
  bool vgb_autofill = false;
  bool vgb_alpha_right = false;
  bool vgb_small_icons = false;
  bool vgb_over_view = false;
  bool vgb_show_toolbar = false;
  bool vgb_internet = false;
  std::u16string vgs_lang;
  int32_t vgi_todo_signal = 5;
  bool vgb_todo_open_only = false;
  bool vgb_book_label_open = false;
  bool vgb_disc_label_open = false;
  bool vgb_film_label_open = false;
  bool vgb_book_read_yes = false;
  bool vgb_disc_read_yes = false;
  bool vgb_film_read_yes = false;
  int32_t vgi_peop_signal = 5;
  int32_t vgi_plan_alert_days = 5;
  std::array<int32_t, 5> vga_medc_times = {600, 900, 1300, 1800, 2200};  // hhmm
  bool vgb_free_active = false;
  std::u16string vgs_free_text_cp = u"-", vgs_free_text_cs = u"-", vgs_free_text_lp = u"-", vgs_free_text_ls = u"-";
  bool vgb_sett_changed = false;
  bool vgb_sett_autoclose = false;  // a show applies the settings and closes
  std::u16string vgs_recmod_base;
  std::u16string LanguageAtLoad() const { return FLangAtLoad; }
  std::u16string LanguageChosen() const { return FLangChosen; }

  // ---- Controls ----
  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TTabbedPageControl* pc_sett = nullptr;
  pack::TTabbedSheet* ts_sett_glob = nullptr;
  pack::TTabbedSheet* ts_sett_view = nullptr;
  pack::TTabbedSheet* ts_sett_diry = nullptr;
  pack::TTabbedSheet* ts_sett_medc = nullptr;
  vcl::TPanel* Panel89 = nullptr;   // the tiles' bar
  vcl::TPanel* Panel106 = nullptr;  // around the pages
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  // General
  vcl::TComboBox *cx_sett_glob_start = nullptr, *cx_sett_glob_mt_backup = nullptr, *cx_sett_glob_dt_backup = nullptr,
                 *cx_sett_glob_mt_compact = nullptr, *cx_sett_glob_dt_compact = nullptr,
                 *cx_sett_glob_mt_clean = nullptr, *cx_sett_glob_dt_clean = nullptr, *cx_sett_glob_autorun = nullptr,
                 *cx_sett_glob_background = nullptr, *cx_sett_block_finance = nullptr,
                 *cx_sett_glob_hvco_click = nullptr, *cx_sett_allow_meteo = nullptr, *cx_sett_allow_hint = nullptr,
                 *cx_sett_glob_autofill = nullptr;
  // Hidden
  vcl::TComboBox *cx_sett_glob_alpha_right = nullptr, *cx_sett_glob_iconsize = nullptr, *cx_sett_glob_view = nullptr,
                 *cx_sett_glob_show_toolbar = nullptr, *cx_sett_glob_language = nullptr;
  // Lists and reminders
  vcl::TComboBox *cx_sett_todo_signal = nullptr, *cx_sett_todo_openyn = nullptr, *cx_sett_book_labelyn = nullptr,
                 *cx_sett_disc_labelyn = nullptr, *cx_sett_film_labelyn = nullptr, *cx_sett_book_readyn = nullptr,
                 *cx_sett_disc_readyn = nullptr, *cx_sett_film_readyn = nullptr, *cx_sett_peop_signal = nullptr,
                 *cx_sett_plan_signal = nullptr;
  // Intake times: hour and minute of early, morning, noon, evening, late
  std::array<vcl::TComboBox*, 5> cx_hour{};
  std::array<vcl::TComboBox*, 5> cx_minu{};
  // Folders
  vcl::TPanel *pn_diry_backup = nullptr, *pn_diry_import = nullptr, *pn_diry_export = nullptr,
              *pn_diry_report = nullptr, *pn_diry_exe = nullptr, *pn_diry_data = nullptr;
  vcl::TLabel *lb_diry_backup = nullptr, *lb_diry_import = nullptr, *lb_diry_export = nullptr,
              *lb_diry_report = nullptr;
  pack::TMetroTile *bt_diry_backup = nullptr, *bt_diry_import = nullptr, *bt_diry_export = nullptr,
                   *bt_diry_report = nullptr;
  // Tiles
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_close = nullptr, *bts_database = nullptr,
                   *bt_question = nullptr, *bts_language = nullptr, *bts_whoami = nullptr, *bt_resetnew = nullptr;
  // Hidden carriers
  vcl::TLabel *lb_screen = nullptr, *lb_openfolder = nullptr, *lb_panelcolor = nullptr, *lb_syst_medc = nullptr,
              *lb_sett_glob_language = nullptr;
  vcl::TPanel *pn_sett_head = nullptr, *pn_sett_recmod = nullptr;
  vcl::TTimer* tm_today = nullptr;

  // ---- Load and save (hv1090_load.cpp) ----
  void proc_global_Load_Settings(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void bt_clearxClick(platform::TObject* sender);

  // ---- The form (hv1090.cpp) ----
  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void cx_sett_glob_startChange(platform::TObject* sender);
  void pc_settxChange(platform::TObject* sender);
  void ChangeColors();
  // The folder choice of a folder panel; longer paths than a panel keeps
  // are refused with a message, and cancel changes nothing.
  void ChooseFolder(vcl::TPanel* panel, vcl::TLabel* label);
  void bt_diry_backupxClick(platform::TObject*) { ChooseFolder(pn_diry_backup, lb_diry_backup); }
  void bt_diry_importxClick(platform::TObject*) { ChooseFolder(pn_diry_import, lb_diry_import); }
  void bt_diry_exportxClick(platform::TObject*) { ChooseFolder(pn_diry_export, lb_diry_export); }
  void bt_diry_reportxClick(platform::TObject*) { ChooseFolder(pn_diry_report, lb_diry_report); }

  // ---- Log-on start and the background program (hv1090_logon.cpp) ----
  void proc_ex_autorun(bool vpb_autorun);
  // False, and nothing else, when the program is not in our folder on a
  // local disk.
  bool proc_background_run(bool vpb_background);
  bool processExists(const std::u16string& exeFileName);
  void proc_wavefile(platform::TObject* sender);
  // Where the programs are (the running program's folder, ending "/") and
  // the log-on entries go; tests put their own.
  std::u16string OwnFolder() const;
  std::u16string vgs_own_folder;    // empty: the running program's
  std::string vgs_autostart_dir;    // empty: the desktop's
  std::u16string vgs_program_file;  // empty: the running program

  // ---- Actions (hv1090_actions.cpp) ----
  void proc_toggle_internet(platform::TObject* sender);
  void proc_toggle_alpha_right(platform::TObject* sender);
  void SetReset(platform::TObject* sender);
  void bt_resetnewClick(platform::TObject* sender);
  void Medc_Check_And_Update_End(platform::TObject* sender);
  static bool CheckPWCharacters(const std::u16string& vps_text);
  void bts_databasexClick(platform::TObject* sender);
  void bts_languagexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void tm_todayTimer(platform::TObject* sender);

  // The two texts of a Yes/No combo (item 0 yes).
  static bool IsYes(const vcl::TComboBox& c) { return c.ItemIndex() == 0; }
  static void SetYes(vcl::TComboBox& c, bool yes) { c.SetItemIndex(yes ? 0 : 1); }
  // Every combo of the form, for the change handler and the layout test.
  const std::vector<vcl::TComboBox*>& Combos() const { return FCombos; }

 private:
  void Design();
  void FillYesNoCombos();
  void FillStartPages();
  void FillLanguages(const std::u16string& current);
  void ShowConfirmationsMark();
  void EnableFrequencies();
  void SetBusy(bool busy);
  // After a language switch at close: the language stored, the new-version
  // check due again (marketing 90 days back).
  void SaveLanguageSwitch();
  // The first row of the settings, open.
  dve::TDVETable& Master();
  std::u16string Text(std::u16string_view component, int32_t form, int32_t tag) const;
  dve::TDVEQuery& Query();

  std::vector<vcl::TComboBox*> FCombos;
  std::u16string FLangAtLoad, FLangChosen;
  std::unique_ptr<dve::TDVEQuery> FQuery;
};

}  // namespace dovra
