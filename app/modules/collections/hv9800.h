// The data module dm9800 of collections: the table and query components the
// start opens on the user database, as designed, each made closed.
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
};

// The module while it exists (not owned), else nullptr.
extern Tdm9800* dm9800;

}  // namespace dovra
