// The data module dm9100 of books, music and films: the table and query components the
// start opens on the user database, as designed, each made closed; and its
// events, which keep the main window's list buttons and the import form's
// count in step with their data sets.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class TMainWindowServices;

class Tdm9100 : public platform::TDataModule {
 public:
  // Named "dm9100"; the module becomes dm9100 until it goes.
  explicit Tdm9100(platform::TComponent* owner);
  ~Tdm9100() override;
  const char* ClassName() const override { return "Tdm9100"; }

  dve::TDVETable* tbhv_book_author = nullptr;
  dve::TDVETable* tbhv_book_publisher = nullptr;
  dve::TDVETable* tbhv_book_bookform = nullptr;
  dve::TDVETable* tbhv_book_content = nullptr;
  dve::TDVETable* tbhv_book_issn = nullptr;
  dve::TDVETable* tbhv_book_series = nullptr;
  dve::TDVETable* tbhv_book_reference = nullptr;
  dve::TDVETable* tbhv_book_hist = nullptr;
  dve::TDVETable* tbhv_book_label = nullptr;
  dve::TDVEQuery* quhv_book_label = nullptr;
  dve::TDVETable* tbhv_book_data_query = nullptr;   // table hv_book_query
  dve::TDVETable* tbhv_book_label_query = nullptr;  // table hv_book_query
  dve::TDVETable* tbhv_book_import = nullptr;
  dve::TDVETable* tbhv_book_sync = nullptr;
  dve::TDVETable* tbhv_book_whereis = nullptr;
  dve::TDVETable* tbhv_book_lend = nullptr;

  // The panel's lists (their statements come from the layouts).
  dve::TDVEQuery* quhv_book_data_recs = nullptr;
  dve::TDVEQuery* quhv_book_label_recs = nullptr;
  // One record with its look-up texts (ActualRecord); a record lacking one
  // of them is not returned.
  dve::TDVEQuery* quhv_book_hist_full = nullptr;
  dve::TDVEQuery* quhv_book_hist_update = nullptr;
  dve::TDVEQuery* quhv_book_hist_delete = nullptr;
  dve::TDVEQuery* quhv_book_lend_update = nullptr;
  dve::TDVEQuery* quhv_book_label_delete = nullptr;
  dve::TDVEQuery* quhv_disc_label_delete = nullptr;
  dve::TDVEQuery* quhv_film_label_delete = nullptr;
  dve::TDVEQuery* quhv_all3_label_double_delete = nullptr;
  dve::TDVEQuery* quhv_book_isbn = nullptr;
  dve::TDVEQuery* quhv_book_synctype = nullptr;
  dve::TDVEQuery* quhv_book_hist_export = nullptr;
  dve::TDVEQuery* quhv_disc_hist_export = nullptr;
  dve::TDVEQuery* quhv_film_hist_export = nullptr;
  dve::TDVEQuery* quhv_book_hist_report = nullptr;
  dve::TDVEQuery* quhv_book_import_realcount = nullptr;
  dve::TDVEQuery* quhv_book_import_update = nullptr;
  dve::TDVEQuery* quhv_book_import_delete = nullptr;
  dve::TDVEQuery* quhv_book_sync = nullptr;

  // The main window whose controls the events set (not owned; unset, they
  // change nothing).
  TMainWindowServices* LWindow = nullptr;
  // The import form's loading flag: set while it fills the staging table,
  // so that the count is not taken for every row.
  bool vgb_book_import_loading = false;
  // The last count of selected staging rows.
  int32_t vgi_import_selected = 0;
  // Set by the music and film scan while the import form shows its rows;
  // the records' origin word ("Import" from a file or e-books, "Sync" from
  // the scan).
  bool vgb_import_from_scan = false;
  std::u16string vgs_book_inputtype = u"Import";

  void quhv_book_data_recsAfterScroll(platform::TDataSet* dataSet);
  void quhv_book_label_recsAfterScroll(platform::TDataSet* dataSet);
  void tbhv_book_importAfterPost(platform::TDataSet* dataSet);
  void tbhv_book_importAfterScroll(platform::TDataSet* dataSet);
  void tbhv_book_importAfterCancel(platform::TDataSet* dataSet);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9100* dm9100;

}  // namespace dovra
