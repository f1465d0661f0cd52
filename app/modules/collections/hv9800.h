// The data module dm9800 of collections: the table and query components the
// start opens on the user database, as designed, each made closed, and the
// five events that keep the navigation controls of the main window's list,
// of the movement history fm1895 and of the import form fm1815 in step with
// their rows.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9800 : public platform::TDataModule {
 public:
  // Named "dm9800"; the module becomes dm9800 until it goes.
  explicit Tdm9800(platform::TComponent* owner);
  ~Tdm9800() override;
  const char* ClassName() const override { return "Tdm9800"; }

  dve::TDVETable* tbhv_comp_move = nullptr;
  dve::TDVETable* tbhv_comp_type = nullptr;
  dve::TDVETable* tbhv_comp_class = nullptr;
  dve::TDVETable* tbhv_comp_extern = nullptr;
  dve::TDVETable* tbhv_comp_location = nullptr;
  dve::TDVETable* tbhv_comp_hist = nullptr;
  dve::TDVETable* tbhv_comp_catg = nullptr;
  dve::TDVETable* tbhv_comp_reference = nullptr;
  dve::TDVETable* tbhv_comp_data_query = nullptr;  // table hv_comp_query
  dve::TDVETable* tbhv_comp_import = nullptr;

  // The list of the chosen layout: the panel gives its statement.
  dve::TDVEQuery* quhv_comp_data_recs = nullptr;
  // One item with its look-ups' texts and its supplier (:ActualRecord).
  dve::TDVEQuery* quhv_comp_hist_full = nullptr;
  // The saving and deleting forms give their statements.
  dve::TDVEQuery* quhv_comp_hist_update = nullptr;
  dve::TDVEQuery* quhv_comp_hist_delete = nullptr;  // :ActualRecord
  // One item's movements, newest first (:mynumb the item, :myview the
  // collection).
  dve::TDVEQuery* quhv_comp_move_hist = nullptr;
  dve::TDVEQuery* quhv_comp_move_delete = nullptr;  // :ActualRecord
  // A collection's items for the list export (:compwinepost); the stamps'
  // with their second size and values.
  dve::TDVEQuery* quhv_comp_hist_export = nullptr;
  dve::TDVEQuery* quhv_comp_hist_export_postonly = nullptr;
  // The report chooser rewrites it before every use.
  dve::TDVEQuery* quhv_comp_hist_report = nullptr;
  // A collection's number total as mytotal (:compwinepost); the totals
  // write their own statements into it as well.
  dve::TDVEQuery* quhv_comp_count_numb = nullptr;
  dve::TDVEQuery* quhv_comp_import_delete = nullptr;
  dve::TDVEQuery* quhv_comp_import_realcount = nullptr;  // the selected staging rows as realcount
  dve::TDVEQuery* quhv_comp_import_update = nullptr;     // every staging row selected

  // The import form's row selection (its Grid_RowSelect), set by that form.
  platform::TNotifyEvent OnImportRowSelect;

  void quhv_comp_data_recsAfterScroll(platform::TDataSet* dataSet);
  void quhv_comp_move_histAfterScroll(platform::TDataSet* dataSet);
  void tbhv_comp_importAfterPost(platform::TDataSet* dataSet);
  void tbhv_comp_importAfterScroll(platform::TDataSet* dataSet);
  void tbhv_comp_importAfterCancel(platform::TDataSet* dataSet);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9800* dm9800;

}  // namespace dovra
