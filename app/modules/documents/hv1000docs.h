// The documents and passwords panel pn_docs of the main window: one list
// in one of two modes (vgs_docsmode "D" documents, "Q" password entries)
// over the mode's saved layouts, with its counts, filter list, find bar and
// alphabet bar, the list grid, the record commands that open fm1310,
// fm1320, fm1350 and fm1390, the document's own commands and the files
// dropped on the window.
//
// Files: hv1000docs_design.cpp (the components), hv1000docs.cpp (modes,
// layouts and the list query), hv1000docs_counts.cpp (counts, filter,
// find, letters, painting), hv1000docs_commands.cpp (the commands and the
// drops), hv1000docs_install.cpp (the panel's life on the window and its
// detours).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/documents/DocsListRules.h"
#include "app/modules/documents/hv9300.h"
#include "app/shell/ModuleList.h"
#include "app/shell/ModulePanel.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1000;
namespace vcl = platform::vcl;

class TDocsPanel : public IModulePanel {
 public:
  // Makes pn_docs in parent with its components owned by the window.
  TDocsPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9300& dm);
  TDocsPanel(const TDocsPanel&) = delete;
  TDocsPanel& operator=(const TDocsPanel&) = delete;
  ~TDocsPanel() override = default;

  // ---- The frame's passes (hv1000docs_install.cpp) ----
  void Relayout(int32_t W, int32_t H) override;
  void MainActivated() override;
  void ThemeChanged() override;
  void CloseRecordSets() override;
  // The tile's mode: "tile_pass" password entries, else documents.
  std::u16string Open(const std::u16string& tile) override;
  std::vector<TListPage> ListPages() override;
  // The first use of an empty mode: the new form.
  void Arrived() override;

  // ---- Modes, layouts, the list query (hv1000docs.cpp) ----
  void lb_view_docsClick(TObject* sender);
  void pc_docsChange(TObject* sender);
  void proc_docs_Open_Queries(TObject* sender);
  void cx_docs_data_layoutChange(TObject* sender);
  void proc_docs_data_exec_query(TObject* sender);

  // ---- Counts, filter, find, letters, painting (hv1000docs_counts.cpp) ----
  void docs_count_recs(const std::u16string& vps_type);
  void cx_docs_data_filterChange(TObject* sender);
  void ed_docs_findChange(TObject* sender);
  void lb_docs_data_searchClick(TObject* sender);
  void bt_docs_find_closeClick(TObject* sender);
  void bt_docs_find_emptyClick(TObject* sender);
  void bt_docs_AClick(TObject* sender);
  void gr_docs_dataDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);
  void gr_docs_dataMouseMove(TObject* sender, vcl::TShiftState shift, int x, int y);
  void gr_docs_dataMouseLeave(TObject* sender);
  void gr_docs_dataDblClick(TObject* sender);
  // The selected record's own commands: calendar file, file, map, weather.
  void RefreshRowCommands();
  // The rows the grid's painting read (their record numbers).
  std::vector<int32_t> PaintedRows;

  // ---- Commands (hv1000docs_commands.cpp) ----
  void lb_docs_data_recnewClick(TObject* sender);
  void bts_docs_copyClick(TObject* sender);
  void lb_docs_data_recmodClick(TObject* sender);
  void lb_docs_data_recdelClick(TObject* sender);
  void lb_docs_data_recviewClick(TObject* sender);
  void lb_docs_data_exportClick(TObject* sender);
  void lb_docs_data_reportClick(TObject* sender);
  void lb_docs_data_mailClick(TObject* sender);
  void lb_docs_data_websClick(TObject* sender);
  void bts_docs_fileClick(TObject* sender);
  void lb_docs_data_vcalClick(TObject* sender);
  void bts_docs_to_passClick(TObject* sender);
  void bts_docs_helpClick(TObject* sender);
  void mm_docs_deta_show_pageClick(TObject* sender);
  // A file dropped on the window (proc_docs_drop_file): kept in
  // lbx_dragdrop; on the documents list the new-document form opens with
  // it.
  void ShowDroppedDocument(const std::u16string& vps_file);
  // The whole drop: the first of the paths, only while the window is the
  // active one and only an existing regular file.
  void DropFiles(const std::vector<std::u16string>& paths, bool windowActive);
  // The desktop's "open" of a file, a mail or a web address (ShellOpen
  // unless a test records it).
  std::function<bool(std::u16string_view target)> OpenTarget;

  // ---- Detours (hv1000docs_install.cpp) ----
  // The mode's list on the record, then the command (none when the list
  // lacks it).
  void OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command);

  // The components (owned by the window).
  vcl::TPanel* pn_docs = nullptr;
  vcl::TPanel* pn_docs_head = nullptr;
  vcl::TPageControl* pc_docs = nullptr;
  vcl::TTabSheet* ts_docs_data = nullptr;
  vcl::TComboBox* cx_docs_data_layout = nullptr;
  vcl::TComboBox* cx_docs_data_filter = nullptr;
  vcl::TPanel* pn_docs_find = nullptr;
  vcl::TEdit* ed_docs_find = nullptr;
  vcl::TPanel* pn_docs_deta_loaddata = nullptr;
  vcl::TPanel* pn_docs_data_bottom = nullptr;
  vcl::TPanel* pn_docs_data_bottom_text = nullptr;
  vcl::TPanel* pn_docs_score = nullptr;
  vcl::TDBGrid* gr_docs_data = nullptr;
  vcl::TLabel* lb_docs_maincaption = nullptr;
  vcl::TLabel* lb_docs_subcaption = nullptr;
  vcl::TListBox* lbx_dragdrop = nullptr;
  platform::TDataSource* ds_docs_data_recs = nullptr;

 private:
  friend class TDocsPanelAccess;
  void MakeComponents(vcl::TWinControl& parent);
  int32_t Position() const;
  const std::u16string& Mode() const;
  bool Passwords() const;
  // The frame of a list command: nothing while the page changes; the
  // panel opened on its list page first.
  bool PrepareCommand();
  // The form shown modally by name when it exists and is hidden, the
  // settings run first; its result, -1 not shown.
  int32_t ShowRecordForm(std::u16string_view name, const std::function<void(vcl::TForm&)>& settings);
  std::optional<int32_t> SelectedId();
  void FocusList();
  TComponent* Named(std::u16string_view name);
  std::u16string Caption(std::u16string_view name);
  void SetCaption(std::u16string_view name, const std::u16string& text);
  void SetEnabled(std::u16string_view name, bool on);
  bool Enabled(std::u16string_view name);
  void CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption = true);

  Tfm1000& FWindow;
  Tdm9300& FData;
  TListStatement FStatement;
  bool FQueryRunning = false;
  int32_t FHoverRow = -1;
  int32_t FHoverX = 0;
};

// Makes the documents panel on the main window's apps page, registers it
// under "pn_docs", fills the window's slots by the handlers' names, the
// filter and find-close handlers, the drop slot, ListRecordId's list, the
// side-menu numbers' handlers, the detours "docs", "docs_hist" and
// "pass_hist" and the calendar's documents entries; the panel lives as long
// as the window.
TDocsPanel& InstallDocsPanel(Tfm1000& fm1000, Tdm9300& dm);

}  // namespace dovra
