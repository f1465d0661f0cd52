// The maintenance menu fm1091, which the settings open: the renaming of
// list values, the database maintenance and the emptying of modules, each
// opened over it; and, while a cloud account is active, the removal of the
// account with all cloud data kept on this computer.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1091 : public pack::TMetroForm {
 public:
  // The heights without and with the cloud tile, and the close tile's top
  // in each.
  static constexpr int32_t kHeight = 302, kCloudHeight = 357, kCloseTop = 165, kCloudCloseTop = 220;
  // Hidden, 460 wide, the cloud tile hidden.
  explicit Tfm1091(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1091"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel205 = nullptr;  // behind the tiles
  vcl::TPanel* Panel203 = nullptr;  // behind the icons
  pack::TMetroTile* bts_maint_fields = nullptr;
  pack::TMetroTile* bts_maint_global = nullptr;
  pack::TMetroTile* bts_maint_module = nullptr;
  pack::TMetroTile* bts_delete_brut_cloud = nullptr;
  vcl::TButton* bts_maint_fieldsx = nullptr;
  vcl::TButton* bts_maint_globalx = nullptr;
  vcl::TButton* bts_maint_modulex = nullptr;
  // The icons beside the tiles: fields, global, module, cloud.
  pack::TMetroTile *AdvMetroTile1 = nullptr, *AdvMetroTile2 = nullptr, *AdvMetroTile3 = nullptr,
                   *AdvMetroTile5 = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_closex = nullptr;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bts_maint_fieldsxClick(platform::TObject* sender);
  void bts_maint_globalxClick(platform::TObject* sender);
  void bts_maint_modulexClick(platform::TObject* sender);
  void bts_delete_brut_cloudClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);

  // Whether hv_syst_cloud holds an active account; the form's height, the
  // close tile's top and the cloud tiles for it.
  static bool CloudActive();
  void FitToCloud(bool active);

 private:
  void OpenOver(const char16_t* form);
};

}  // namespace dovra
