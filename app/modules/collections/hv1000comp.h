// The collections panel pn_comp of the main window: one collection at a
// time ("comp", "wine", "post", "free"), its list page over the layout's
// list query with its counts, filter list, find bar and alphabet bar, the
// list grid and the picture grid with the detail line and the rating tile,
// the record commands and the supplier's web site, weather and maps.
//
// Files: hv1000comp_design.cpp (the components), hv1000comp.cpp (choosing
// a collection, layouts and the list query), hv1000comp_counts.cpp (counts,
// filter, find, letters), hv1000comp_grids.cpp (painting, detail line,
// rating, view switch), hv1000comp_commands.cpp (the record commands and
// supplier services), hv1000comp_install.cpp (the panel's life on the
// window and its detours).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/modules/collections/CompListRules.h"
#include "app/modules/collections/hv9800.h"
#include "app/shell/ModuleList.h"
#include "app/shell/ModulePanel.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1000;
namespace vcl = platform::vcl;

class TCompPanel : public IModulePanel {
 public:
  // Makes pn_comp in parent with its components owned by the window.
  TCompPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9800& dm);
  TCompPanel(const TCompPanel&) = delete;
  TCompPanel& operator=(const TCompPanel&) = delete;
  ~TCompPanel() override;

  // ---- The frame's passes (hv1000comp_install.cpp) ----
  void Relayout(int32_t W, int32_t H) override;
  void MainActivated() override;
  void ThemeChanged() override;
  // The list query closes while another panel shows.
  void CloseRecordSets() override;
  // The tile's collection.
  std::u16string Open(const std::u16string& tile) override;
  std::vector<TListPage> ListPages() override;
  // The first use of an empty list: the new-item form.
  void Arrived() override;

  // ---- Choosing, layouts, the list query (hv1000comp.cpp) ----
  void bts_compClick(TObject* sender);
  void bts_wineClick(TObject* sender);
  void bts_postClick(TObject* sender);
  void bts_freeClick(TObject* sender);
  void StartComp(const std::u16string& vps_compwinepost);
  void proc_comp_Open_Queries(TObject* sender);
  void cx_comp_data_layoutChange(TObject* sender);
  void pc_compChange(TObject* sender);
  void proc_comp_data_exec_query(TObject* sender);

  // ---- Counts, filter, find, letters (hv1000comp_counts.cpp) ----
  void comp_count_recs(const std::u16string& vps_type);
  void cx_comp_data_filterChange(TObject* sender);
  void ed_comp_findChange(TObject* sender);
  void lb_comp_data_searchClick(TObject* sender);
  void bt_comp_find_closeClick(TObject* sender);
  void bt_comp_find_emptyClick(TObject* sender);
  void bt_comp_AClick(TObject* sender);
  // The number total of the last find change (the filtered rows' numbers).
  int64_t NumberTotal() const { return FNumberTotal; }

  // ---- Grids, detail line, rating, view switch (hv1000comp_grids.cpp) ----
  void gr_comp_dataDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);
  void gr_comp_dataMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_comp_dataMouseLeave(TObject* sender);
  void gr_comp_dataDblClick(TObject* sender);
  void dg_comp_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index);
  void bt_comp_imageClick(TObject* sender);
  void ds_comp_data_recsDataChange(TObject* sender);
  void bts_comp_likeClick(TObject* sender);
  void bts_comp_likeMouseEnter(TObject* sender);
  void bts_comp_likeMouseLeave(TObject* sender);
  void bts_comp_helpClick(TObject* sender);
  // The rows the list grid's painting read (their record numbers).
  std::vector<int32_t> PaintedRows;
  // What the last paint showed: the rating face, the last picture-grid
  // panel's picture (a reference or the default picture's name).
  std::u16string ShownRatingFace, ShownPicture;
  int32_t PictureDecodes() const { return FPictureDecodes; }

  // ---- Record commands and supplier services (hv1000comp_commands.cpp) ----
  void lb_comp_data_recnewClick(TObject* sender);
  void bts_comp_copyxClick(TObject* sender);
  void lb_comp_data_recviewClick(TObject* sender);
  void lb_comp_data_recmodClick(TObject* sender);
  void lb_comp_data_recdelClick(TObject* sender);
  void lb_comp_data_reportClick(TObject* sender);
  void lb_comp_data_exportClick(TObject* sender);
  void lb_comp_data_websClick(TObject* sender);
  void bts_comp_meteoClick(TObject* sender);
  void bts_comp_googlemapClick(TObject* sender);
  void bts_comp_googlemap_allClick(TObject* sender);
  void bts_comp_moveClick(TObject* sender);
  void bts_comp_histClick(TObject* sender);
  void bts_comp_importClick(TObject* sender);
  // The width the view, modify and delete forms open at: 815 with the
  // item's picture in the container.
  int32_t RecordFormWidth();
  // The current item's supplier (none without a current item or row).
  std::optional<TSupplierAddress> Supplier(bool ofCollection);
  // The current item's supplier web field.
  std::u16string SupplierWeb();

  // ---- Detours (hv1000comp_install.cpp) ----
  void OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command);

  // The components (owned by the window).
  vcl::TPanel* pn_comp = nullptr;
  vcl::TPanel* pn_comp_head = nullptr;
  vcl::TPageControl* pc_comp = nullptr;
  vcl::TTabSheet* ts_comp_data = nullptr;
  vcl::TComboBox* cx_comp_data_layout = nullptr;
  vcl::TComboBox* cx_comp_data_filter = nullptr;
  vcl::TPanel* pn_comp_find = nullptr;
  vcl::TEdit* ed_comp_find = nullptr;
  vcl::TPanel* pn_comp_deta_loaddata = nullptr;
  vcl::TPanel* pn_comp_image_bottom = nullptr;
  vcl::TPanel* pn_comp_image_bottom_text = nullptr;
  vcl::TPanel* pn_comp_score = nullptr;
  platform::pack::TSmoothPanel* pn_nav_comp = nullptr;
  vcl::TDBGrid* gr_comp_data = nullptr;
  vcl::TDBCtrlGrid* dg_comp_image = nullptr;
  vcl::TImage* im_comp_imggrid = nullptr;
  vcl::TImage* im_comp_top = nullptr;
  vcl::TLabel* lb_comp_maincaption = nullptr;
  vcl::TLabel* lb_comp_subcaption = nullptr;
  platform::pack::TMetroTile* bts_comp_like = nullptr;
  platform::TDataSource* ds_comp_data_recs = nullptr;

 private:
  friend class TCompPanelAccess;
  void MakeComponents(vcl::TWinControl& parent);
  void Choose(const std::u16string& mode);
  // The collection's view choice of the window ("D" or "I").
  std::u16string& View();
  int32_t Position() const;
  // The collection's own header text: its view label's, or the fourth
  // collection's chosen name.
  std::u16string ViewText();
  // The frame of a list command: nothing while the page changes; the
  // panel opened on the collection first.
  bool PrepareCommand();
  // The record form shown modally by name when it exists and is hidden;
  // its result, -1 not shown. The main window shows again afterwards and
  // the list takes the focus.
  int32_t ShowRecordForm(std::u16string_view name, int32_t width);
  void AfterCommand();
  void FocusList();
  void FitDetailLine(const std::u16string& line);
  // The filtered rows' number total into the number column's title.
  void ShowNumberTotal();
  void SetSupplierTiles();
  void SetRating(bool hovering);
  int32_t Stars();
  int32_t CurrentId();
  // An item's picture, decoded once until the list runs again; none
  // without one in the container.
  const vcl::TPicture* ItemPicture(const std::u16string& reference);
  TCompListState ListState(int64_t count);
  TComponent* Named(std::u16string_view name);
  std::u16string Caption(std::u16string_view name);
  std::u16string Hint(std::u16string_view name);
  // A menu item's caption, by the documents' key while it is empty.
  std::u16string ItemCaption(std::u16string_view item);
  void SetCaption(std::u16string_view name, const std::u16string& text);
  void SetEnabled(std::u16string_view name, bool on);
  bool Enabled(std::u16string_view name);

  Tfm1000& FWindow;
  Tdm9800& FData;
  TListStatement FStatement;
  int32_t FCurrentId = 0;
  // Set while the page change and the list query run: the filter list's
  // refills only set the condition; the run counts and fits once itself.
  bool FQueryRunning = false;
  int32_t FHoverRow = -1;
  int32_t FHoverX = 0;
  bool FRatingHover = false;
  int64_t FNumberTotal = 0;
  int32_t FPictureDecodes = 0;
  std::map<std::u16string, std::unique_ptr<vcl::TPicture>> FPictures;
};

// Makes the collections panel on the main window's apps page, registers it
// under "pn_comp" in place of the stand-in, fills the window's slots by the
// handlers' names, the filter and find-close handlers, ListRecordId's list
// and the detours "comp" ... "free" and "comp_hist" ... "free_hist"; the
// panel lives as long as the window.
TCompPanel& InstallCompPanel(Tfm1000& fm1000, Tdm9800& dm);

}  // namespace dovra
