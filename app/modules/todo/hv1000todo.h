// The to-do panel pn_todo of the main window: one list of the items with
// its three layouts, the filter list, the find bar, the count line, the
// open-only toggle, the record commands into the to-do forms, close and
// reopen of the selected item, the purge of the done items and the
// selected item's calendar files. Its rules are TodoListRules and
// TodoPanelCommands; here they meet the window.
#pragma once

#include <memory>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoPanelCommands.h"
#include "app/shell/ModulePanel.h"
#include "app/system/MainWindowServices.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TTodoPanel : public IModulePanel {
 public:
  // Makes pn_todo in parent with its components owned by the window.
  TTodoPanel(TMainWindowServices& w, vcl::TWinControl& parent, Tdm9400& dm, Tdm9600* calendar);
  TTodoPanel(const TTodoPanel&) = delete;
  TTodoPanel& operator=(const TTodoPanel&) = delete;

  // ---- The frame's passes ----
  std::u16string Open(const std::u16string& tile) override;
  void Arrived() override;
  void CloseRecordSets() override;
  void MainActivated() override;

  // What the list shows: vgb_todo_open_only, the layout, the find text and
  // the filter list's condition.
  TTodoListChoice Choice;

  vcl::TPanel *pn_todo = nullptr, *pn_todo_head = nullptr, *pn_todo_score = nullptr, *pn_todo_find = nullptr,
              *pn_todo_data_bottom = nullptr, *pn_nav_todo = nullptr;
  vcl::TLabel* lb_todo_subcaption = nullptr;
  vcl::TPageControl* pc_todo = nullptr;
  vcl::TComboBox *cx_todo_data_layout = nullptr, *cx_todo_data_filter = nullptr;
  vcl::TEdit* ed_todo_find = nullptr;
  vcl::TDBGrid* gr_todo_data = nullptr;
  platform::TDataSource* ds_todo_data_recs = nullptr;
  pack::TMetroTile *bts_todo_new = nullptr, *bts_todo_copy = nullptr, *bts_todo_mod = nullptr, *bts_todo_del = nullptr,
                   *bts_todo_view = nullptr, *bts_todo_search = nullptr, *bts_todo_data_vcal = nullptr,
                   *bts_todo_toggle_doneyn = nullptr, *bts_todo_history_delete = nullptr,
                   *bts_todo_openarchive = nullptr;

  void lb_view_todoClick(TObject* sender);
  void proc_todo_Open_Queries(TObject* sender);
  void proc_todo_data_exec_query(TObject* sender);
  // "Y" after a list run, "N" after a filter, find or toggle change.
  void todo_count_recs(const std::u16string& vps_type);
  void cx_todo_data_layoutChange(TObject* sender);
  void cx_todo_data_filterChange(TObject* sender);
  void lb_todo_data_searchClick(TObject* sender);
  void ed_todo_findChange(TObject* sender);
  void bt_todo_find_closeClick(TObject* sender);
  void lb_todo_toggle_doneynClick(TObject* sender);
  void lb_todo_history_deleteClick(TObject* sender);
  void bts_todo_openarchiveClick(TObject* sender);
  void lb_todo_data_vcalClick(TObject* sender);
  void lb_todo_data_recnewClick(TObject* sender);
  void bts_todo_copyClick(TObject* sender);
  void lb_todo_data_recmodClick(TObject* sender);
  void lb_todo_data_recdelClick(TObject* sender);
  void lb_todo_data_recviewClick(TObject* sender);
  void gr_todo_dataDrawColumnCell(TObject* sender, const platform::TRect& rect, int32_t dataCol, vcl::TColumn* column,
                                  vcl::TGridDrawState state);

 private:
  void MakeComponents(vcl::TWinControl& parent);
  // Runs the form on the list's item inside the record-command frame.
  void RecordCommand(std::u16string_view form, const char16_t* action);
  // The grid's columns in the layout's order.
  void SetColumns();
  // The tiles that follow the selected item.
  void ItemTiles();
  platform::TComponent* Named(std::u16string_view name) const { return LWindow.FindComponent(name); }
  TMainWindowServices& LWindow;
  Tdm9400& LData;
  Tdm9600* LCalendar;  // not owned
  TListStatement FStatement;
};

// The panel made on the window (under pn_apps_overview), registered as
// "pn_todo" when the window is the frame, with its slots, filter handler,
// list rerun and the forms' detours; it goes with the window.
TTodoPanel& InstallTodoPanel(TMainWindowServices& w, Tdm9400& dm, Tdm9600* calendar);

}  // namespace dovra
