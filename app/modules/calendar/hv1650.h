// The delete form fm1650: one appointment shown read-only, deleted on its
// date alone (a date of a series is marked deleted) or, for a series, with
// every date of it.
#pragma once

#include <cstdint>

#include "app/modules/calendar/PlanRecordView.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1650 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1650(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1650"; }

  TPlanRecordView View;
  pack::TMetroTile* bt_delete = nullptr;
  pack::TMetroTile* bt_delete_multi = nullptr;
  pack::TMetroTile* bt_plan_multi = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_closex = nullptr;
  vcl::TButton* bt_deletex = nullptr;
  vcl::TButton* bt_delete_multix = nullptr;
  vcl::TPanel* pn_plan_recdel = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void bt_deletexClick(platform::TObject* sender);
  void bt_delete_multixClick(platform::TObject* sender);
  void bt_plan_multixClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);

 private:
  TPlanDialog FDialog;
  TPlanFullRow FRow;
};

}  // namespace dovra
