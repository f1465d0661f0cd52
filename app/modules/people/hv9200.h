// The data module dm9200 of people, their anniversaries and phones: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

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
};

// The module while it exists (not owned), else nullptr.
extern Tdm9200* dm9200;

}  // namespace dovra
