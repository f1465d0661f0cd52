// The data module dm9010 of the pictures and the fourth collection: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

#include <string>
#include <vector>

namespace dovra {

class Tdm9010 : public platform::TDataModule {
 public:
  // Named "dm9010"; the module becomes dm9010 until it goes.
  explicit Tdm9010(platform::TComponent* owner);
  ~Tdm9010() override;
  const char* ClassName() const override { return "Tdm9010"; }

  dve::TDVETable* tbhv_imag_hist = nullptr;
  dve::TDVETable* tbhv_imag_main = nullptr;
  dve::TDVETable* tbhv_imag_group = nullptr;
  dve::TDVETable* tbhv_imag_type = nullptr;
  dve::TDVETable* tbhv_imag_directory = nullptr;
  dve::TDVETable* tbhv_imag_album_year = nullptr;
  dve::TDVETable* tbhv_imag_album_yearmonth = nullptr;
  dve::TDVETable* tbhv_imag_album_directory = nullptr;
  dve::TDVETable* tbhv_imag_album_peopl = nullptr;
  dve::TDVETable* tbhv_imag_album_place = nullptr;
  dve::TDVETable* tbhv_imag_album_event = nullptr;
  dve::TDVETable* tbhv_free_type = nullptr;
  dve::TDVETable* tbhv_free_lang = nullptr;
  dve::TDVETable* tbhv_free_sett = nullptr;

  dve::TDVEQuery* quhv_imag_data_recs = nullptr;
  dve::TDVEQuery* quhv_imag_group = nullptr;
  dve::TDVEQuery* quhv_imag_exec = nullptr;
  dve::TDVEQuery* quhv_imag_count = nullptr;
  dve::TDVEQuery* quhv_imag_hist_full = nullptr;
  dve::TDVEQuery* quhv_imag_hist_update = nullptr;
  dve::TDVEQuery* quhv_imag_hist_update_catg_copy = nullptr;
  dve::TDVEQuery* quhv_imag_hist_report = nullptr;
  dve::TDVEQuery* quhv_imag_hist_export = nullptr;
  dve::TDVEQuery* quhv_imag_type_clean = nullptr;
  dve::TDVEQuery* quhv_imag_diry = nullptr;
  dve::TDVEQuery* quhv_imag_album = nullptr;
};

// The picture list's lines for an album layout (0 to 6; others order as 0): the select line, the
// 23 columns under their aliases, the table line and the order line.
std::vector<std::u16string> PictureListLines(int32_t layout);

// The module while it exists (not owned), else nullptr.
extern Tdm9010* dm9010;

}  // namespace dovra
