// The data module dm9100 of books, music and films: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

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
};

// The module while it exists (not owned), else nullptr.
extern Tdm9100* dm9100;

}  // namespace dovra
