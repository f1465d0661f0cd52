// The data module dm9400 of to-do items: the table and query components the
// start opens on the user database, as designed, each made closed, and the
// handler that keeps the main window's to-do navigation in step with the
// list.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9400 : public platform::TDataModule {
 public:
  // Named "dm9400"; the module becomes dm9400 until it goes.
  explicit Tdm9400(platform::TComponent* owner);
  ~Tdm9400() override;
  const char* ClassName() const override { return "Tdm9400"; }

  dve::TDVETable* tbhv_todo_hist = nullptr;
  dve::TDVETable* tbhv_todo_type = nullptr;
  dve::TDVETable* tbhv_todo_reference = nullptr;
  dve::TDVETable* tbhv_todo_data_query = nullptr;  // table hv_todo_query

  // One item with its owner's and type's texts (:ActualRecord); an item
  // whose look-up row is gone is still found, the text "-".
  dve::TDVEQuery* quhv_todo_hist_full = nullptr;
  // The panel's list: its text is set by the panel for the layout.
  dve::TDVEQuery* quhv_todo_data_recs = nullptr;
  // One item's fields by position: desc, info, ownerid, alertdate,
  // alertinfodate, alertyesno, openyesno, mymemo, mynow, typeid, then
  // :ActualRecord. The reference is never touched.
  dve::TDVEQuery* quhv_todo_hist_update = nullptr;
  dve::TDVEQuery* quhv_todo_hist_delete = nullptr;         // :ActualRecord
  dve::TDVEQuery* quhv_todo_hist_delete_closed = nullptr;  // every done item
  // The "T" calendar rows of every done item (older data may hold some).
  dve::TDVEQuery* quhv_todo_plan_delete_closed = nullptr;
  // The "T" calendar rows of the item :ActualRecord (one, unless older data
  // left more): their ids and original dates, read without a copy.
  dve::TDVEQuery* quhv_todo_plan_row = nullptr;
  dve::TDVEQuery* quhv_todo_hist_archive = nullptr;  // :ActualRecord done, alert off
  dve::TDVEQuery* quhv_todo_hist_open = nullptr;     // :ActualRecord open, alert off
  // Every item for the reports (no memo, no order) and for the list export.
  dve::TDVEQuery* quhv_todo_hist_report = nullptr;
  dve::TDVEQuery* quhv_todo_hist_export = nullptr;

  // The main window's to-do list moved.
  void quhv_todo_data_recsAfterScroll(platform::TDataSet* set);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9400* dm9400;

}  // namespace dovra
