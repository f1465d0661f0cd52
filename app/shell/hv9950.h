// The help centre fm9950: a page slider with a page of tiles, one a help
// topic, and a topic page that shows one topic's text (or the keyboard
// shortcuts) under a title bar with a back tile. It opens on the topic
// that fits the help number the main window stored, prints all help
// through the report host, and opens the web help.
//
// Files: hv9950.cpp (the design, show and activation), hv9950_topics.cpp
// (topics, pages, closing, keys), hv9950_layout.cpp (the tile page),
// hv9950_keys.cpp (the shortcut list), hv9950_reports.cpp (printing).
// HelpCentre.h holds the rules that need no window.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/HelpCentre.h"
#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PageSlider.h"
#include "platform/pack/PictureView.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TMainWindowServices;

class Tfm9950 : public pack::TMetroForm {
 public:
  // Hidden; the main window sizes it to 83 % of itself when it opens it.
  explicit Tfm9950(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9950"; }

  vcl::TPanel* pn_metro_line = nullptr;  // the client
  pack::TPageSlider* aps_help = nullptr;
  // The tile page (the slider's own surface).
  vcl::TPanel* pn_help_main_panel = nullptr;
  vcl::TLabel* lb_imt_help_main_title = nullptr;
  pack::TPictureView* im_names_02 = nullptr;
  vcl::TLabel* lb_names_02_first = nullptr;
  vcl::TLabel* lb_names_02_last = nullptr;
  pack::TMetroTile* Tiles[kHelpTiles] = {};  // in the order of THelpTile
  vcl::TLabel* TileLabels[kHelpTiles] = {};
  pack::TPictureView* im_over_new = nullptr;
  pack::TPictureView* im_medc_new = nullptr;
  pack::TPictureView* im_pass_new = nullptr;
  pack::TPictureView* im_wine_new = nullptr;
  pack::TPictureView* im_free_new = nullptr;
  pack::TPictureView* im_post_new = nullptr;
  // The topic page.
  pack::TPageSliderPage* aps_help_01_page = nullptr;
  vcl::TPanel* aps_help_01_page_top = nullptr;
  pack::TMetroTile* imt_help_page_back = nullptr;
  vcl::TLabel* lb_imt_help_page_title = nullptr;
  pack::TPictureView* im_tile_showtile_help = nullptr;
  pack::TPictureView* imt_help_page_show = nullptr;
  vcl::TPanel* aps_memo_container = nullptr;
  vcl::TPanel* pn_help_views = nullptr;
  vcl::TPanel* aps_panel_data = nullptr;
  vcl::TMemo* aps_memo_data_memoformat = nullptr;
  vcl::TPanel* pn_func = nullptr;
  vcl::TDBGrid* dg_over_key = nullptr;
  platform::TDataSource* ds_help = nullptr;
  platform::TDataSource* ds_over_key = nullptr;
  // Hidden carriers: the main window's view captions, the form's own texts.
  vcl::TButton* bts_over = nullptr;
  vcl::TButton* bts_book = nullptr;
  vcl::TButton* bts_disc = nullptr;
  vcl::TButton* bts_film = nullptr;
  vcl::TButton* bts_peop = nullptr;
  vcl::TButton* bts_docs = nullptr;
  vcl::TButton* bts_todo = nullptr;
  vcl::TButton* bts_bank = nullptr;
  vcl::TButton* bts_plan = nullptr;
  vcl::TButton* bts_help = nullptr;
  vcl::TButton* bts_comp = nullptr;
  vcl::TButton* bts_wine = nullptr;
  vcl::TButton* bts_post = nullptr;
  vcl::TButton* bts_webhelp = nullptr;
  vcl::TLabel* lb_func = nullptr;
  // The shortcut list's column titles.
  vcl::TLabel* lb_key_function = nullptr;
  vcl::TLabel* lb_key_other = nullptr;
  vcl::TLabel* lb_key_control = nullptr;
  vcl::TLabel* lb_key_action = nullptr;
  pack::TPictureView* imt_show_help_128 = nullptr;  // the printed header's picture

  pack::TMetroTile& Tile(THelpTile tile) { return *Tiles[static_cast<int>(tile)]; }

  // State of the form.
  bool vgb_help_slide_allowed = false;
  bool vgb_help_closing = false;
  std::u16string vgs_page_title;  // the title proc_load_help made

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void AdvMetroFormKeyPress(platform::TObject* sender, char16_t& key);
  void AdvMetroFormCloseQuery(platform::TObject* sender, bool& canClose);
  void AdvMetroFormClose(platform::TObject* sender, vcl::TCloseAction& action);
  void aps_helpPageChanging(platform::TObject* sender, int32_t fromPage, int32_t toPage, bool& allowChange);
  void aps_helpPageChanged(platform::TObject* sender, int32_t page);

  // Locates the topic's row in the current language and makes the title.
  void proc_load_help(const std::u16string& vps_helpnumb);
  // A topic tile, the print tile or the exit tile.
  void tile_overClick(platform::TObject* sender);
  void tile_websClick(platform::TObject* sender);
  void bts_webhelpClick(platform::TObject* sender);
  void imt_help_page_back2Click(platform::TObject* sender);
  void CalcMetroHelpMenu(platform::TObject* sender);
  void TileTexts(pack::TMetroTile& vpf_tile, vcl::TLabel& vlf_text);
  void ColorMenuTiles(platform::TObject* sender);
  void Allowreport(bool vpb_allow);
  void dg_over_keyDrawColumnCell(platform::TObject* sender, const platform::TRect& rect, int32_t dataCol,
                                 vcl::TColumn* column, vcl::TGridDrawState state);

  // Printing (hv9950_reports.cpp): the query of a report number, one run,
  // and the print of all help.
  void proc_query_prepare(const std::u16string& vps_repnum);
  void proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                            const std::u16string& vps_report, const std::u16string& vps_special);
  void bt_printhelp_allxClick(platform::TObject* sender);

  // How long the back and close moves pause (200 ms as designed).
  uint32_t vgi_pause_ms = 200;

 private:
  void OpenTopicOf(const char16_t* numb);
  void LayTiles(bool bank);
  bool FTopicFound = false;
  std::u16string FTopicText;  // the located row's text, or none
  void ClearStatus();
  void SetHelpNumbZero();
  void BusyHint();
  void ShortcutFilter();
  void Pause();
  std::u16string HelpWord();
  // A caption (or hint) of the main window; the text row its translation
  // would give while the window lacks the component, else the menu entry
  // the view label stands beside.
  std::u16string MainText(std::u16string_view name, bool hint = false);
  void PaintTile(pack::TMetroTile& tile, vcl::TColor colour, vcl::TColor border, vcl::TColor hover, vcl::TColor down,
                 vcl::TColor activeBorder);
  THelpTile TileOf(const platform::TObject* sender) const;
};

}  // namespace dovra
