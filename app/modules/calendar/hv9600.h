// The data module dm9600 of the calendar: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9600 : public platform::TDataModule {
 public:
  // Named "dm9600"; the module becomes dm9600 until it goes.
  explicit Tdm9600(platform::TComponent* owner);
  ~Tdm9600() override;
  const char* ClassName() const override { return "Tdm9600"; }

  dve::TDVETable* tbhv_plan_hist = nullptr;
  dve::TDVETable* tbhv_plan_data_query = nullptr;  // table hv_plan_query
  dve::TDVETable* tbhv_plan_reference = nullptr;
  dve::TDVETable* tbhv_plan_type = nullptr;
  dve::TDVETable* tbhv_plan_repo_6000 = nullptr;
  dve::TDVETable* tbhv_plan_repo_month = nullptr;
  dve::TDVETable* tbhv_plan_repo_week = nullptr;
  dve::TDVETable* tbhv_plan_dates = nullptr;
  dve::TDVETable* tbhv_plan_multi = nullptr;
  dve::TDVETable* tbhv_plan_Dpage = nullptr;  // table hv_plan_DPage
};

// The module while it exists (not owned), else nullptr.
extern Tdm9600* dm9600;

}  // namespace dovra
