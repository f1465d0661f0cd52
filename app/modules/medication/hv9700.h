// The data module dm9700 of medication: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9700 : public platform::TDataModule {
 public:
  // Named "dm9700"; the module becomes dm9700 until it goes.
  explicit Tdm9700(platform::TComponent* owner);
  ~Tdm9700() override;
  const char* ClassName() const override { return "Tdm9700"; }

  dve::TDVETable* tbhv_medc_doctor = nullptr;
  dve::TDVETable* tbhv_medc_drtype = nullptr;
  dve::TDVETable* tbhv_medc_format = nullptr;
  dve::TDVETable* tbhv_medc_hist = nullptr;
  dve::TDVETable* tbhv_medc_illness = nullptr;
  dve::TDVETable* tbhv_medc_pharma = nullptr;
  dve::TDVETable* tbhv_medc_desc = nullptr;
  dve::TDVETable* tbhv_medc_data_query = nullptr;  // table hv_medc_query
  dve::TDVETable* tbhv_medc_recept = nullptr;
  dve::TDVETable* tbhv_medc_supplier = nullptr;
  dve::TDVETable* tbhv_medc_usage = nullptr;
  dve::TDVETable* tbhv_medc_reference = nullptr;
  dve::TDVETable* tbhv_medc_official = nullptr;
  // The medicine lines that are not stopped, with their prescription and
  // its owner, by description (the global search's list).
  dve::TDVEQuery* quhv_medc_complete = nullptr;
  // Every field of one line (ActualRecord: its id).
  dve::TDVEQuery* quhv_medc_hist_full = nullptr;
  // One line's status (param0) and register time (param1); ActualRecord:
  // the line's id.
  dve::TDVEQuery* quhv_medc_hist_delete = nullptr;
  // Every field of one prescription with its owner's name (ActualRecord).
  dve::TDVEQuery* quhv_medc_recept_full = nullptr;
  // Empty: the prescription delete gives it its statements.
  dve::TDVEQuery* quhv_medc_delete_real = nullptr;
  // The line ids of one prescription (receptid), in id order.
  dve::TDVEQuery* quhv_medc_copy_select_medc = nullptr;
  // The number of active lines (mycount).
  dve::TDVEQuery* quhv_medc_count_active = nullptr;
  // Every line of a prescription (receptid) takes the owner userid.
  dve::TDVEQuery* quhv_medc_hist_update_user = nullptr;
};

// The module while it exists (not owned), else nullptr.
extern Tdm9700* dm9700;

}  // namespace dovra
