// The books, music and films panel pn_book of the main window: one mode at
// a time ("book", "disc", "film"), a list page over the layout's list
// query with its counts, filter list, find bar and alphabet bar, the list
// grid and the picture grid with the detail line and the rating tile, the
// record commands, and the label page with its print queue.
//
// Files: hv1000book_design.cpp (the components), hv1000book.cpp (modes,
// pages, layouts and the list query), hv1000book_counts.cpp (counts,
// filter, find, letters), hv1000book_grids.cpp (painting, detail line,
// rating, view switch), hv1000book_commands.cpp (the record commands),
// hv1000book_labels.cpp (the label page), hv1000book_install.cpp (the
// panel's life on the window and its detours).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/modules/books/BookListRules.h"
#include "app/modules/books/hv9100.h"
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

class TBookPanel : public IModulePanel {
 public:
  // Makes pn_book in parent with its components owned by the window.
  TBookPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9100& dm);
  TBookPanel(const TBookPanel&) = delete;
  TBookPanel& operator=(const TBookPanel&) = delete;
  ~TBookPanel() override;

  // ---- The frame's passes (hv1000book_install.cpp) ----
  void Relayout(int32_t W, int32_t H) override;
  void MainActivated() override;
  void ThemeChanged() override;
  // The list and label queries close while another panel shows.
  void CloseRecordSets() override;
  // The tile's mode entry.
  std::u16string Open(const std::u16string& tile) override;
  std::vector<TListPage> ListPages() override;
  // The first use of an empty list: the new form for books, the sync for
  // music and films.
  void Arrived() override;

  // ---- Modes, pages, layouts, the list query (hv1000book.cpp) ----
  void mm_book_deta_show_pageClick(TObject* sender);
  void mm_disc_deta_show_pageClick(TObject* sender);
  void mm_film_deta_show_pageClick(TObject* sender);
  void lb_view_bookClick(TObject* sender);
  void pc_bookChange(TObject* sender);
  void proc_book_Open_Queries(TObject* sender);
  void cx_book_data_layoutChange(TObject* sender);
  void proc_book_data_exec_query(TObject* sender);

  // ---- Counts, filter, find, letters (hv1000book_counts.cpp) ----
  void book_count_recs(const std::u16string& vps_type);
  void cx_book_data_filterChange(TObject* sender);
  void ed_book_findChange(TObject* sender);
  void lb_book_data_searchClick(TObject* sender);
  void bt_book_find_closeClick(TObject* sender);
  void bt_book_find_emptyClick(TObject* sender);
  void bt_book_AClick(TObject* sender);

  // ---- Grids, detail line, rating, view switch (hv1000book_grids.cpp) ----
  void gr_book_dataDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);
  void gr_book_dataMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_book_dataMouseLeave(TObject* sender);
  void gr_book_dataCellClick(vcl::TColumn* column);
  void gr_book_dataDblClick(TObject* sender);
  void dg_book_imagePaintPanel(vcl::TDBCtrlGrid* grid, int32_t index);
  void dg_book_imageMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void dg_book_imageMouseLeave(TObject* sender);
  void dg_book_imageClick(TObject* sender);
  void im_book_imggridClick(TObject* sender);
  void im_book_imggridMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void im_book_imggridMouseLeave(TObject* sender);
  void bt_book_imageClick(TObject* sender);
  void ds_book_data_recsDataChange(TObject* sender);
  void bts_book_likeClick(TObject* sender);
  void bts_book_likeMouseEnter(TObject* sender);
  void bts_book_likeMouseLeave(TObject* sender);
  void bts_book_helpClick(TObject* sender);
  // Moves the alphabet bars to the other side (the shared handler of the
  // modules' swap tiles).
  void bt_book_alpha_swapClick(TObject* sender);
  // The selected row as the marks read it (found in hv_book_hist by ID).
  books::TRowState RowState();
  // Each cover decoded, by file name, until the list is run again.
  int32_t CoverDecodes() const { return FCoverDecodes; }
  // The rows the list grid's painting read (their record numbers).
  std::vector<int32_t> PaintedRows;
  // What the last paint gave the side menu's slots 15 and 17, the rating
  // tile and the last picture-grid panel (a cover's reference or the
  // default picture's name).
  std::u16string ShownSlot15, ShownSlot17, ShownRatingFace, ShownCover;
  // The ID of the disc playing now (the player's); unset: none.
  std::function<int32_t()> PlayingId;

  // ---- Record commands (hv1000book_commands.cpp) ----
  void lb_book_data_recnewClick(TObject* sender);
  void bts_book_copyClick(TObject* sender);
  void lb_book_data_recmodClick(TObject* sender);
  void lb_book_data_recdelClick(TObject* sender);
  void lb_book_data_recviewClick(TObject* sender);
  void lb_book_data_reclendClick(TObject* sender);
  void lb_book_data_recimportClick(TObject* sender);
  void bt_book_epub_importClick(TObject* sender);
  void lb_book_syncClick(TObject* sender);
  void lb_book_data_reportClick(TObject* sender);
  void lb_book_data_exportClick(TObject* sender);
  // The width a record form opens at: 815 with a cover in the container.
  int32_t RecordFormWidth();

  // ---- The label page (hv1000book_labels.cpp) ----
  void proc_book_label_exec_query(TObject* sender);
  void proc_book_label_show(TObject* sender);
  void lb_book_label_printClick(TObject* sender);
  void lb_book_label_toggle_ynClick(TObject* sender);
  void lb_book_label_delete_histClick(TObject* sender);
  void cx_book_label_layoutChange(TObject* sender);
  void lb_book_label_detaClick(TObject* sender);
  void lb_book_data_labelClick(TObject* sender);
  void bts_book_label_viewClick(TObject* sender);
  void label_count_recs();
  // The label grid's cells: stripes by record number, the selected row,
  // its position number and dot in the first column.
  void gr_book_labelDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                   vcl::TGridDrawState state);
  void gr_book_labelMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_book_labelMouseLeave(TObject* sender);
  void gr_book_labelCellClick(vcl::TColumn* column);
  // Whether the mode's label list shows only the labels to print (the
  // settings' choice, toggled for the run).
  bool& LabelToPrint(const std::u16string& mode);

  // ---- Detours (hv1000book_install.cpp) ----
  // The mode's list on the record, then the command (none when the list
  // lacks it).
  void OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command);

  // The components (owned by the window).
  vcl::TPanel* pn_book = nullptr;
  vcl::TPanel* pn_book_head = nullptr;
  vcl::TPageControl* pc_book = nullptr;
  vcl::TTabSheet* ts_book_data = nullptr;
  vcl::TTabSheet* ts_book_label = nullptr;
  vcl::TComboBox* cx_book_data_layout = nullptr;
  vcl::TComboBox* cx_book_data_filter = nullptr;
  vcl::TComboBox* cx_book_label_layout = nullptr;
  vcl::TPanel* pn_book_find = nullptr;
  vcl::TEdit* ed_book_find = nullptr;
  vcl::TPanel* pn_book_deta_loaddata = nullptr;
  vcl::TPanel* pn_book_image_bottom = nullptr;
  vcl::TPanel* pn_book_image_bottom_text = nullptr;
  vcl::TPanel* pn_book_score = nullptr;
  platform::pack::TSmoothPanel* pn_nav_book = nullptr;
  vcl::TDBGrid* gr_book_data = nullptr;
  vcl::TDBCtrlGrid* dg_book_image = nullptr;
  vcl::TImage* im_book_imggrid = nullptr;
  vcl::TDBGrid* gr_book_label = nullptr;
  vcl::TPanel* pn_book_label_bottom = nullptr;
  vcl::TPanel* pn_book_label_bottom_text = nullptr;
  vcl::TPanel* pn_book_label_score = nullptr;
  vcl::TLabel* lb_book_data_maincaption = nullptr;
  vcl::TLabel* lb_book_data_subcaption = nullptr;
  vcl::TLabel* lb_book_label_maincaption = nullptr;
  vcl::TLabel* lb_book_label_subcaption = nullptr;
  platform::pack::TMetroTile* bts_book_like = nullptr;
  platform::TDataSource* ds_book_data_recs = nullptr;
  platform::TDataSource* ds_book_label_recs = nullptr;

 private:
  friend class TBookPanelAccess;
  void MakeComponents(vcl::TWinControl& parent);
  void MakeListPage(vcl::TTabSheet& page);
  void MakeLabelPage(vcl::TTabSheet& page);
  void ModeEntry(const std::u16string& mode, const char16_t* sideMenu, int32_t command);
  // The mode's view choice of the window ("D" or "I").
  std::u16string& View();
  int32_t Position() const;
  // The record form shown modally by name when it exists and is hidden,
  // with the frame every record command has; its result, -1 not shown.
  int32_t ShowRecordForm(std::u16string_view name, int32_t width);
  // The frame of a list command: nothing while the page changes; the
  // panel opened on its list page first.
  bool PrepareCommand();
  void FocusList();
  void FitDetailLine(const std::u16string& line);
  void SetRecordTiles(const books::TRowState& row);
  // A click on a list or the cover: the hand cursor over a list with rows,
  // else the default one and no status hint; with focusFind the find edit
  // takes the focus back while the find bar shows.
  void PointAtList(vcl::TControl& control, platform::TDataSet& list, bool focusFind);
  void SetRating(bool hovering);
  int32_t Stars();
  // A cover's picture, decoded once until the list runs again; none
  // without one in the container.
  const vcl::TPicture* Cover(const std::u16string& reference);
  // Notes a cover the container holds over 50,000 bytes, once per file for
  // the panel's life; the paint only reads, the shrinking runs after it.
  void QueueCoverShrink(const std::u16string& file);
  void ShrinkQueuedCovers();
  TComponent* Named(std::u16string_view name);
  std::u16string Caption(std::u16string_view name);
  void SetCaption(std::u16string_view name, const std::u16string& text);
  void SetEnabled(std::u16string_view name, bool on);
  void CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption = true);
  void CopyCaptionHintOrKey(std::u16string_view to, const std::u16string& from);
  std::u16string MenuItem(const std::u16string& ending) const;
  std::u16string LabelItem(const std::u16string& ending) const;

  Tfm1000& FWindow;
  Tdm9100& FData;
  TListStatement FStatement;
  // The current record's ID as the data link last moved it (the picture
  // grid's painting moves the record over each panel).
  int32_t FCurrentId = 0;
  // Set while the page change and the list query run: the filter list's
  // refills only set the condition; the run counts and fits once itself.
  bool FQueryRunning = false;
  // Set while a page change runs the list query right after refilling the
  // filter list: the query's own refill would read the same values again.
  bool FFilterListFresh = false;
  int32_t FHoverRow = -1;
  int32_t FHoverX = 0;
  int32_t FLabelHoverRow = -1;
  int32_t FLabelHoverX = 0;
  bool FRatingHover = false;
  int32_t FCoverDecodes = 0;
  std::map<std::u16string, std::unique_ptr<vcl::TPicture>> FCovers;
  std::set<std::u16string> FCoversSized;
  std::vector<std::u16string> FCoversToShrink;
  // Work posted for later runs only while the panel lives.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  bool FLabelToPrint[3] = {true, true, true};
};

// Makes the books panel on the main window's apps page, registers it under
// "pn_book", fills the window's slots by the handlers' names, the filter
// and find-close handlers, ListRecordId's list and the detours "book",
// "disc", "film", "book_hist", "disc_hist", "film_hist"; the panel lives
// as long as the window.
TBookPanel& InstallBookPanel(Tfm1000& fm1000, Tdm9100& dm);

}  // namespace dovra
