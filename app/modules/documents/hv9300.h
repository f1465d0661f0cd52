// The data module dm9300 of documents and passwords: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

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
};

// The module while it exists (not owned), else nullptr.
extern Tdm9300* dm9300;

}  // namespace dovra
