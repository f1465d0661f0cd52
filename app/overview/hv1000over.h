// The overview page pn_over of the main window: its components, made on
// fm1000 under their design names, the page's entry, its three grid modes
// (totals, messages, search hits) told apart by the grid's data source, the
// grid's widths, painting and pointer, the view command, the command tiles'
// column and the overview's two timers.
//
// Files: hv1000over_design.cpp (the components), hv1000over.cpp (entry,
// modes, widths, painting, pointer, layout).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ModulePanel.h"
#include "app/system/MainWindowServices.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1000;

namespace overview {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The grid's mode, by its data source.
enum class TGridMode { None, Totals, Messages, Hits };

class TOverviewPanel : public IModulePanel {
 public:
  // Makes pn_over in parent, its components owned by the window; what the
  // window already holds under a name (the start screen's today list, its
  // markers) is kept and placed, not made again.
  TOverviewPanel(TMainWindowServices& fm1000, vcl::TWinControl& parent);
  TOverviewPanel(const TOverviewPanel&) = delete;
  TOverviewPanel& operator=(const TOverviewPanel&) = delete;
  ~TOverviewPanel() override = default;

  // ---- IModulePanel ----
  void Relayout(int32_t W, int32_t H) override;
  void MainActivated() override;
  void WheelGrids(bool towardsUser) override;
  void ThemeChanged() override;

  // ---- The page and its modes ----
  void lb_view_overClick(TObject* sender);
  void bts_over_infoClick(TObject* sender);
  // A command tile whose command is not there yet (its module or form not
  // built) is disabled, not dead.
  void DisableUnbuiltCommands();
  void bts_over_messClick(TObject* sender);
  void Load_Over_Data_Grid_Mess(TObject* sender);
  // Loads the totals into the grid with their widths; the number of rows.
  int32_t Load_Over_Data_Grid_Info(TObject* sender);
  void bts_over_viewClick(TObject* sender);
  TGridMode Mode() const;

  // ---- The grid ----
  void gr_over_data_123DrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol,
                                      vcl::TColumn* column, vcl::TGridDrawState state);
  void gr_over_data_123CellClick(vcl::TColumn* column);
  void gr_over_data_123DblClick(TObject* sender);
  void gr_over_data_123MouseMove(TObject* sender, vcl::TShiftState shift, int32_t x, int32_t y);
  void gr_over_data_123MouseLeave(TObject* sender);
  // The last column takes what the others leave (4 in totals and messages,
  // 2 for the hits).
  void FitLastColumn();
  int32_t vgi_over_hover_row = -1000;

  // ---- Components ----
  vcl::TPanel* pn_over = nullptr;
  vcl::TPanel* pn_over_head = nullptr;
  vcl::TLabel* lb_over_maincaption = nullptr;
  vcl::TLabel* lb_over_subcaption = nullptr;
  vcl::TImage* imt_over_show = nullptr;
  // The find bar.
  vcl::TPanel* pn_over_find = nullptr;
  vcl::TLabel* lb_over_find = nullptr;
  vcl::TEdit* ed_over_globsearch = nullptr;
  vcl::TComboBox* cx_over_search = nullptr;
  vcl::TLabel* lb_over_globsearch_recs = nullptr;
  pack::TMetroTile* bt_over_globsearch = nullptr;
  pack::TMetroTile* bt_over_find_empty = nullptr;
  vcl::TButton* bt_over_globsearch_result = nullptr;
  // The grid in its frame, with its bottom bar.
  vcl::TPanel* pn_over_metro = nullptr;
  vcl::TPanel* pn_over_grid_left = nullptr;
  vcl::TPanel* pn_over_grid_top = nullptr;
  vcl::TDBGrid* gr_over_data_123 = nullptr;
  vcl::TPanel* pn_over_data_bottom_global = nullptr;
  vcl::TPanel* pn_over_data_bottom_left = nullptr;
  vcl::TPanel* pn_over_data_bottom_text = nullptr;
  platform::TDataSource* ds_mess = nullptr;
  platform::TDataSource* ds_totals = nullptr;
  platform::TDataSource* ds_globsearch = nullptr;
  // The tiles' column: navigation, count, mode, grid and command tiles.
  vcl::TPanel* pn_over_tiles = nullptr;
  vcl::TPanel* pn_nav_over = nullptr;
  pack::TMetroTile* bt_nav_leftmax_over = nullptr;
  pack::TMetroTile* bt_nav_leftone_over = nullptr;
  pack::TMetroTile* bt_nav_rightone_over = nullptr;
  pack::TMetroTile* bt_nav_rightmax_over = nullptr;
  pack::TGlowNavigator* nv_over_data = nullptr;
  vcl::TPanel* pn_over_score = nullptr;
  pack::TMetroTile* bts_over_mess = nullptr;
  pack::TMetroTile* bts_over_info = nullptr;
  pack::TMetroTile* bts_over_search = nullptr;
  pack::TMetroTile* bts_over_view = nullptr;
  pack::TMetroTile* bts_over_report = nullptr;
  // The hidden statistics panel with the messages' counters.
  vcl::TPanel* pn_over_stats = nullptr;
  vcl::TPanel* pn_over_old = nullptr;
  vcl::TTimer* tm_marketing = nullptr;
  vcl::TTimer* tm_meteo = nullptr;

 private:
  void MakeComponents(vcl::TWinControl& parent);
  pack::TMetroTile* MakeTile(const char16_t* name, vcl::TWinControl* parent, const char16_t* picture);
  template <class T>
  T* Own(const char16_t* name, vcl::TWinControl* parent, const typename T::Props& props);
  // Sets the captions and hints of the page in the current language.
  void PageTexts();
  void StylePage();
  void StackTiles();
  // The grid's columns: fields, titles, visible 0 to 4.
  void BindColumns(const char16_t* const fields[5], const std::u16string titles[5]);
  // Widths by content: column 0 the row count + 30, then per column the
  // larger of its title and its widest value plus its extra.
  void ContentWidths(const int32_t extra[4], const bool iconColumn[4]);
  void RefreshKeepingRow();
  void ShowCount(int32_t n);
  // A module's 16-pixel icon of the picture store, drawn at (x, y).
  void DrawIcon(vcl::TCanvas& canvas, int32_t x, int32_t y, const std::u16string& code);
  TMainWindowServices& FWindow;
  std::map<const platform::TComponent*, std::unique_ptr<vcl::TPicture>> FIcons;
  std::vector<pack::TMetroTile*> FCommandTiles;
};

// The window's overview page; nullptr until made.
TOverviewPanel* OverviewPage(TMainWindowServices& w);
// Makes the page on the frame's pn_apps_overview and registers "pn_over"
// with it; the page lives with the window.
TOverviewPanel& MakeOverviewPage(Tfm1000& frame);
// The same in any parent (a window without the frame).
TOverviewPanel& MakeOverviewPage(TMainWindowServices& w, vcl::TWinControl& parent);

// "1,234,567": the count with every thousands separator.
std::u16string GroupedCount(int64_t count, char16_t separator);

}  // namespace overview
}  // namespace dovra
