// The people panel pn_peop of the main window: the contacts page (saved
// layouts, counts, filter list, find bar, alphabet bar, list or photo view
// with its detail line) and the anniversaries page (its layout, counts and
// find bar), the record commands and the detours that open a person.
//
// Files: hv1000peop_design.cpp (the components), hv1000peop_lists.cpp
// (opening, pages, layouts, the list runs, counts and painting),
// hv1000peop_commands.cpp (the commands), hv1000peop_bars.cpp (filter,
// find and letters), hv1000peop_photos.cpp (the photo view and the detail
// line), hv1000peop_install.cpp (the panel's life on the window and its
// detours).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/people/hv9200.h"
#include "app/shell/ModuleList.h"
#include "app/shell/ModulePanel.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1000;
namespace vcl = platform::vcl;

// The contacts grid's fields of column 0 to 6 for a layout index (0 to 3).
std::vector<const char16_t*> PeopleGridColumns(int32_t layout);
// The detail line of a contacts row: "[n/N] " and the layout's texts
// joined by " | ".
std::u16string PeopleDetailLine(int32_t layout, int32_t recNo, int32_t count,
                                const std::function<std::u16string(const char16_t* field)>& text);
// The photo view's rows and columns for its client size (at least one each).
struct TPhotoGridSize {
  int32_t Rows = 1, Columns = 1;
};
TPhotoGridSize PeoplePhotoGridSize(int32_t clientWidth, int32_t clientHeight);
// The filter list's condition: the layout's key column (category for
// layout 2, owner for 3) equal to the entry's value; none for entry 0 and
// the name layouts.
std::u16string PeopleFilterCondition(int32_t layout, int32_t entry, const std::u16string& value);

class TPeoplePanel : public IModulePanel {
 public:
  TPeoplePanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9200& dm);
  TPeoplePanel(const TPeoplePanel&) = delete;
  TPeoplePanel& operator=(const TPeoplePanel&) = delete;
  ~TPeoplePanel() override;

  // ---- The frame's passes (hv1000peop_install.cpp) ----
  void Relayout(int32_t W, int32_t H) override;
  void MainActivated() override;
  void ThemeChanged() override;
  void CloseRecordSets() override;
  std::u16string Open(const std::u16string& tile) override;
  std::vector<TListPage> ListPages() override;
  // An empty contacts list opens the new person form.
  void Arrived() override;
  // Anniversaries go back to the contacts.
  bool BackOneLevel() override;

  // ---- Opening, pages, layouts, runs, counts (hv1000peop_lists.cpp) ----
  void lb_view_peopClick(TObject* sender);
  void pc_peopChange(TObject* sender);
  void proc_peop_Open_Queries(TObject* sender);
  void proc_peop_data_exec_query(TObject* sender);
  void proc_peop_anni_exec_query(TObject* sender);
  void cx_peop_data_layoutChange(TObject* sender);
  void cx_peop_anni_layoutChange(TObject* sender);
  void peop_data_count_recs(const std::u16string& vps_type);
  void peop_anni_count_recs(const std::u16string& vps_type);
  void gr_peop_dataDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);
  void gr_peop_anniDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);
  void gr_peop_dataMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_peop_anniMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_peop_dataMouseLeave(TObject* sender);
  // The rows the contacts grid's painting read (their record numbers).
  std::vector<int32_t> PaintedRows;
  // The layout index each list last ran (-1: none yet).
  int32_t vgi_peop_last_layout = -1, vgi_anni_last_layout = -1;

  // ---- Commands (hv1000peop_commands.cpp) ----
  void mm_peop_deta_show_pageClick(TObject* sender);
  void mm_peop_anni_show_pageClick(TObject* sender);
  void lb_peop_data_recnewClick(TObject* sender);
  void bts_peop_copyClick(TObject* sender);
  void lb_peop_data_recmodClick(TObject* sender);
  void lb_peop_data_recdelClick(TObject* sender);
  void gr_peop_dataDblClick(TObject* sender);
  void gr_peop_anniDblClick(TObject* sender);
  void lb_peop_data_recimportClick(TObject* sender);
  void lb_peop_data_reportClick(TObject* sender);
  void lb_peop_data_exportClick(TObject* sender);
  void lb_peop_data_mailClick(TObject* sender);
  void lb_peop_data_websClick(TObject* sender);
  // The contacts list on the person, then the command (none when the
  // person is not listed).
  void OpenPerson(int32_t id, const std::function<void()>& command);

  // ---- Filter, find, letters (hv1000peop_bars.cpp) ----
  void cx_peop_data_filterChange(TObject* sender);
  void ed_peop_data_findChange(TObject* sender);
  void ed_peop_anni_findChange(TObject* sender);
  void lb_peop_data_searchClick(TObject* sender);
  void lb_peop_anni_searchClick(TObject* sender);
  void bt_peop_data_find_closeClick(TObject* sender);
  void bt_peop_anni_find_closeClick(TObject* sender);
  void bt_peop_data_find_emptyClick(TObject* sender);
  void bt_peop_anni_find_emptyClick(TObject* sender);
  void bt_peop_AClick(TObject* sender);

  // ---- Photo view and detail line (hv1000peop_photos.cpp) ----
  void bt_peop_imageClick(TObject* sender);
  void dg_peop_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index);
  void ds_peop_data_recsDataChange(TObject* sender);
  // Each photo decoded once per reference to its small form, until the
  // person is saved or deleted (Forget) or the list runs again.
  int32_t PhotoDecodes() const { return FPhotoDecodes; }
  void ForgetPhoto(const std::u16string& reference) { FPhotos.erase(reference); }
  // What each paint of a photo cell showed: a reference, or "tile_peop"
  // for the module's picture.
  std::vector<std::u16string> ShownPhotos;

  // The components (owned by the window).
  vcl::TPanel* pn_peop = nullptr;
  vcl::TPanel* pn_peop_head = nullptr;
  vcl::TPageControl* pc_peop = nullptr;
  vcl::TTabSheet* ts_peop_data = nullptr;
  vcl::TTabSheet* ts_peop_anni = nullptr;
  vcl::TComboBox* cx_peop_data_layout = nullptr;
  vcl::TComboBox* cx_peop_data_filter = nullptr;
  vcl::TComboBox* cx_peop_anni_layout = nullptr;
  vcl::TPanel* pn_peop_data_find = nullptr;
  vcl::TEdit* ed_peop_data_find = nullptr;
  vcl::TPanel* pn_peop_anni_find = nullptr;
  vcl::TEdit* ed_peop_anni_find = nullptr;
  vcl::TPanel* pn_peop_deta_loaddata = nullptr;
  vcl::TPanel* pn_peop_anni_loaddata = nullptr;
  vcl::TPanel* pn_peop_image_bottom = nullptr;
  vcl::TPanel* pn_peop_image_bottom_text = nullptr;
  vcl::TPanel* pn_peop_anni_bottom = nullptr;
  vcl::TPanel* pn_peop_anni_bottom_text = nullptr;
  vcl::TPanel* pn_peop_score = nullptr;
  vcl::TPanel* pn_anni_score = nullptr;
  vcl::TDBGrid* gr_peop_data = nullptr;
  vcl::TDBGrid* gr_peop_anni = nullptr;
  vcl::TDBCtrlGrid* dg_peop_image = nullptr;
  vcl::TLabel* lb_peop_data_maincaption = nullptr;
  vcl::TLabel* lb_peop_data_subcaption = nullptr;
  vcl::TLabel* lb_peop_anni_maincaption = nullptr;
  vcl::TLabel* lb_peop_anni_subcaption = nullptr;
  platform::TDataSource* ds_peop_data_recs = nullptr;
  platform::TDataSource* ds_peop_anni_recs = nullptr;

 private:
  friend class TPeoplePanelAccess;
  void MakeComponents(vcl::TWinControl& parent);
  void MakeContactsPage(vcl::TTabSheet& page);
  void MakeAnniversariesPage(vcl::TTabSheet& page);
  int32_t Position() const;
  bool PrepareCommand();
  void FocusList();
  void Command(int32_t command);
  void SelectedRowTiles();
  std::u16string CountLine(int64_t n, const std::u16string& singular, const std::u16string& plural) const;
  const vcl::TPicture* Photo(const std::u16string& reference);
  void PreparePhotos();
  TComponent* Named(std::u16string_view name);
  std::u16string Caption(std::u16string_view name);
  void SetCaption(std::u16string_view name, const std::u16string& text);
  void SetEnabled(std::u16string_view name, bool on);
  void CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption = true);

  Tfm1000& FWindow;
  Tdm9200& FData;
  TListStatement FStatement, FAnniStatement;
  bool FQueryRunning = false;
  int32_t FHoverRow = -1, FHoverX = 0, FAnniHoverRow = -1, FAnniHoverX = 0;
  int32_t FPhotoDecodes = 0;
  // The current person's ID as the data link last moved it (the photo
  // view's painting moves the record over each cell).
  int32_t FCurrentId = 0;
  std::map<std::u16string, std::unique_ptr<vcl::TPicture>> FPhotos;
};

// Makes the people panel on the main window's apps page, registers it
// under "pn_peop", fills the window's slots, the filter and find-close
// handlers, ListRecordId's list, the card tiles of the person forms and the
// detours "peop" and "peop_hist"; the panel lives as long as the window.
TPeoplePanel& InstallPeoplePanel(Tfm1000& fm1000, Tdm9200& dm);

}  // namespace dovra
