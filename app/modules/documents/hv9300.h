// The data module dm9300 of documents and passwords: the table and query
// components the start opens on the user database, as designed, each made
// closed, and the handler that keeps the main window's navigation in step
// with the panel's list.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

// The one institution every password entry names, of mode "Q".
inline constexpr char16_t kPasswordInstitution[] = u"QpassQQpassQQpassQ";

class Tdm9300 : public platform::TDataModule {
 public:
  // Named "dm9300"; the module becomes dm9300 until it goes.
  explicit Tdm9300(platform::TComponent* owner);
  ~Tdm9300() override;
  const char* ClassName() const override { return "Tdm9300"; }

  dve::TDVETable* tbhv_docs_hist = nullptr;
  dve::TDVETable* tbhv_docs_catg = nullptr;
  dve::TDVETable* tbhv_docs_type = nullptr;
  dve::TDVETable* tbhv_docs_inst = nullptr;
  dve::TDVETable* tbhv_docs_reference = nullptr;
  dve::TDVETable* tbhv_docs_data_query = nullptr;  // table hv_docs_query

  // The panel's list of the current mode: its text is the layout's.
  dve::TDVEQuery* quhv_docs_data_recs = nullptr;
  // One record of :ActualRecord and :docspass with its look-ups' texts; a
  // look-up row that is gone reads "-", so the record still loads whole.
  dve::TDVEQuery* quhv_docs_hist_full = nullptr;
  // One record's fields by :ActualRecord (its mode and reference stay).
  dve::TDVEQuery* quhv_docs_hist_update = nullptr;
  // One institution's address by :ActualRecord.
  dve::TDVEQuery* quhv_docs_inst_update = nullptr;
  dve::TDVEQuery* quhv_docs_hist_delete = nullptr;  // :ActualRecord
  // The report's text is its chooser's.
  dve::TDVEQuery* quhv_docs_hist_report = nullptr;
  // Every document, and every password entry, for the views' export.
  dve::TDVEQuery* quhv_docs_hist_export = nullptr;
  dve::TDVEQuery* quhv_pass_hist_export = nullptr;

  // The main window's documents list moved.
  void quhv_docs_data_recsAfterScroll(platform::TDataSet* set);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9300* dm9300;

}  // namespace dovra
