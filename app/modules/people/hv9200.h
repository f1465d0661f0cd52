// The data module dm9200 of people, their anniversaries and phones: the
// table and query components the start opens on the user database, as
// designed, each made closed, and the handlers that keep the main window's
// navigation and the import form in step with their data sets.
#pragma once

#include <cstdint>

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9200 : public platform::TDataModule {
 public:
  // Named "dm9200"; the module becomes dm9200 until it goes.
  explicit Tdm9200(platform::TComponent* owner);
  ~Tdm9200() override;
  const char* ClassName() const override { return "Tdm9200"; }

  dve::TDVETable* tbhv_peop_hist = nullptr;
  dve::TDVETable* tbhv_peop_anni = nullptr;
  dve::TDVETable* tbhv_peop_catg = nullptr;
  dve::TDVETable* tbhv_peop_phone = nullptr;
  dve::TDVETable* tbhv_peop_reference = nullptr;
  dve::TDVETable* tbhv_peop_data_query = nullptr;  // table hv_peop_query
  dve::TDVETable* tbhv_peop_anni_query = nullptr;  // table hv_peop_query
  dve::TDVETable* tbhv_peop_child = nullptr;
  dve::TDVETable* tbhv_peop_social = nullptr;
  dve::TDVETable* tbhv_peop_wema = nullptr;
  dve::TDVETable* tbhv_peop_import = nullptr;
  dve::TDVETable* tbhv_peop_repo_outlook = nullptr;
  dve::TDVETable* tbhv_peop_calendar = nullptr;
  dve::TDVETable* tbhv_peop_calendar_photo = nullptr;

  // The panel's two lists: their texts are set by the panel.
  dve::TDVEQuery* quhv_peop_data_recs = nullptr;
  dve::TDVEQuery* quhv_peop_anni_recs = nullptr;
  // One person with the texts of its look-ups (:ActualRecord), every person
  // so for the reports, every person for the export.
  dve::TDVEQuery* quhv_peop_hist_full = nullptr;
  dve::TDVEQuery* quhv_peop_hist_report = nullptr;
  dve::TDVEQuery* quhv_peop_hist_export = nullptr;
  dve::TDVEQuery* quhv_peop_anni = nullptr;
  dve::TDVEQuery* quhv_peop_hist_update = nullptr;  // one person's fields by :ActualRecord
  dve::TDVEQuery* quhv_peop_hist_delete = nullptr;  // :ActualRecord
  // Pending rows (status false); e-mail and web by :type.
  dve::TDVEQuery* quhv_peop_child_delete = nullptr;
  dve::TDVEQuery* quhv_peop_social_delete = nullptr;
  dve::TDVEQuery* quhv_peop_wema_delete = nullptr;
  // A person's rows (:ActualRecord; e-mail and web by :type too).
  dve::TDVEQuery* quhv_peop_child_delete_id = nullptr;
  dve::TDVEQuery* quhv_peop_social_delete_id = nullptr;
  dve::TDVEQuery* quhv_peop_wema_delete_id = nullptr;
  dve::TDVEQuery* quhv_peop_anni_delete = nullptr;
  dve::TDVEQuery* quhv_peop_anni_delete_no_partner = nullptr;
  // The import's staging table and the Outlook check (:param1).
  dve::TDVEQuery* quhv_peop_import_delete = nullptr;
  dve::TDVEQuery* quhv_peop_import_update = nullptr;
  dve::TDVEQuery* quhv_peop_import_realcount = nullptr;
  dve::TDVEQuery* quhv_peop_check_outlook = nullptr;
  dve::TDVEQuery* quhv_peop_delete_outlook = nullptr;
  // Texts set by their users.
  dve::TDVEQuery* quhv_peop_owner = nullptr;
  dve::TDVEQuery* quhv_peop_anni_calendar = nullptr;
  // The birthday calendar's table emptied, and read in its order.
  dve::TDVEQuery* quhv_peop_empty_fixed_calendar = nullptr;
  dve::TDVEQuery* quhv_peop_calendar_final = nullptr;

  // The selected rows of the import's staging table, as last counted.
  int32_t vgi_import_count = 0;
  // The import is filling its staging table: no recount on each post.
  bool vgb_import_filling = false;

  // The main window's contacts and anniversaries lists moved.
  void quhv_peop_data_recsAfterScroll(platform::TDataSet* set);
  void quhv_peop_anni_recsAfterScroll(platform::TDataSet* set);
  // A staging row (or a birthday calendar row) posted or cancelled, or the
  // staging table moved.
  void tbhv_peop_importAfterPost(platform::TDataSet* set);
  void tbhv_peop_importAfterScroll(platform::TDataSet* set);
  void tbhv_peop_importAfterCancel(platform::TDataSet* set);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9200* dm9200;

}  // namespace dovra
