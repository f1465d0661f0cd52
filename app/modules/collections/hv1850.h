// The delete form fm1850: one collection item shown as the view shows it,
// deleted on confirmation: its row and its stock movements first, then its
// picture in the container and both picture files on the disk; its rating
// stays.
#pragma once

#include "app/modules/collections/CompRecordView.h"

namespace dovra {

class Tfm1850 : public TCompRecordForm {
 public:
  explicit Tfm1850(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1850"; }

  pack::TMetroTile* bt_delete = nullptr;
  vcl::TButton* bt_deletex = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void bt_deletexClick(platform::TObject* sender);
};

}  // namespace dovra
