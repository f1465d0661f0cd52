// The stock movement form fm1825: the panel's current item with its number,
// and a signed quantity set only by the up and down tiles; saved, the
// movement's row and the item's new number are written together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/DialogParts.h"
#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The quantity panel's look for a value: white with black text at 0, green
// above, red below, white text on both; the save tile only off 0.
struct TMoveValueLook {
  vcl::TColor Color, Text;
  bool SaveOn;
};
TMoveValueLook MoveValueLook(int32_t value);

class Tfm1825 : public pack::TMetroForm {
 public:
  explicit Tfm1825(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1825"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel3 = nullptr;  // the column of tiles
  vcl::TLabel *lb_desc = nullptr, *lb_catg = nullptr, *lb_type = nullptr, *lb_year = nullptr, *lb_number = nullptr,
              *lb_value = nullptr;
  vcl::TPanel *pn_desc = nullptr, *pn_catg = nullptr, *pn_type = nullptr, *pn_year = nullptr, *pn_number = nullptr,
              *pn_value = nullptr;
  pack::TMetroTile *bt_down = nullptr, *bt_up = nullptr, *bt_save = nullptr, *bt_question = nullptr,
                   *bt_close = nullptr;
  vcl::TButton *bt_downx = nullptr, *bt_upx = nullptr, *bt_savex = nullptr;
  // Hidden carriers of texts: the tiles' hint and the help screen's title.
  vcl::TLabel* lb_plusminushint = nullptr;
  vcl::TPanel* pn_comp_move = nullptr;

  // The store's face of the item's rating.
  std::u16string Face;
  // The item loaded, none without a current row.
  std::optional<int32_t> Item() const { return FItem; }

  void FormShow(platform::TObject* sender);
  void LoadMasterData(platform::TObject* sender);
  void bt_upxClick(platform::TObject* sender);
  void bt_downxClick(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 private:
  std::u16string Mode();
  void Step(int32_t by);
  void ShowValue(int32_t value);

  TDialogFrame FFrame{};
  std::optional<int32_t> FItem;
};

}  // namespace dovra
