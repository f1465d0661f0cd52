// The data module dm9400 of to-do items: the table and query components the
// start opens on the user database, as designed, each made closed.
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
};

// The module while it exists (not owned), else nullptr.
extern Tdm9400* dm9400;

}  // namespace dovra
