// The view form fm1890 of a collection item: the panel list's current item
// read-only, stepping through the list, and the item commands from its own
// tiles (new, copy, modify, delete, the movement history, the supplier's web
// site and the linked file).
#pragma once

#include "app/modules/collections/CompRecordView.h"

namespace dovra {

class Tfm1890 : public TCompRecordForm {
 public:
  explicit Tfm1890(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1890"; }

  pack::TMetroTile *bts_comp_new = nullptr, *bts_comp_copy = nullptr, *bts_comp_mod = nullptr, *bts_comp_del = nullptr,
                   *bts_comp_report = nullptr, *bt_history = nullptr, *bt_googlemap = nullptr,
                   *bts_comp_view_meteo = nullptr, *bts_comp_supp_webs = nullptr, *bt_compfile = nullptr;
  pack::TMetroTile *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
                   *bt_nav_rightmax = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  // The navigation tiles, and the panel's, from the list's position.
  void NavigateButtons();
  void Navigate(int32_t step);  // -2 first, -1 previous, 1 next, 2 last
  void bts_comp_newClick(platform::TObject* sender);
  void bts_comp_copyClick(platform::TObject* sender);
  void bts_comp_modClick(platform::TObject* sender);
  void bts_comp_delClick(platform::TObject* sender);
  void bt_historyxClick(platform::TObject* sender);
  void bts_comp_supp_websxClick(platform::TObject* sender);
  void bt_compfilexClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 private:
  // Hides the view, opens the form and closes the view when it returns.
  void Leave(const char16_t* formName, const std::u16string& action, bool withPicture);
};

}  // namespace dovra
