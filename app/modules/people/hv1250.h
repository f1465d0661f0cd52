// The person delete form fm1250: the person read-only as the view shows
// it, its sub-lists, and the delete of the person with everything that
// hangs on it.
#pragma once

#include "app/modules/people/PersonRecordView.h"

namespace dovra {

class Tfm1250 : public TPersonRecordForm {
 public:
  explicit Tfm1250(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1250"; }

  pack::TMetroTile* bt_delete = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void bt_deletexClick(platform::TObject* sender);
};

}  // namespace dovra
