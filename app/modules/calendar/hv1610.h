// The new appointment form fm1610: an empty appointment, or a copy of the
// one the calendar table stands on (dated today, without its series),
// saved as one row or, with a rule from the recurrence dialog, as one row
// for each date of the series.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/calendar/PlanEntryForm.h"
#include "app/modules/calendar/PlanState.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1610 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1610(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1610"; }

  vcl::TLabel* lb_hvco_info2 = nullptr;  // the copy note
  TPlanEntryFields Fields;
  pack::TMetroTile* bt_save = nullptr;
  pack::TMetroTile* bt_clear = nullptr;
  pack::TMetroTile* bt_import = nullptr;
  pack::TMetroTile* bt_plan_multi = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TPanel* pn_plan_recnew = nullptr;
  vcl::TOpenDialog* OpenDialog1 = nullptr;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void LoadMasterData();
  void LoadCopyInfo();
  void ed_descChange(platform::TObject* sender);
  void dt_fromdateChange(platform::TObject* sender);
  void bt_plan_multixClick(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries();
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void bt_importxClick(platform::TObject* sender);
  // One event of a calendar file into an empty entry (vps_prog: no effect).
  void proc_loadvcf(const std::u16string& vps_prog);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

  bool Changed() const { return FChanged; }
  platform::TDateTime WorkingStart() const { return FStart; }
  platform::TDateTime WorkingEnd() const { return FEnd; }

  // The calendar's view state while its panel stands (not owned): a
  // layout other than the year's gives a new entry the calendar's date.
  const TPlanState* LPlanState = nullptr;

 private:
  // Header text tag, the changed flag and the working start and end.
  void MarkChanged();
  void Recompute();
  std::u16string StateText(int32_t tag);
  // A pending series discarded, the tile enabled, a single entry shown.
  void ResetSeries();
  TPlanDialog FDialog;
  bool FChanged = false;
  bool FLoading = false;
  platform::TDateTime FStart = 0, FEnd = 0;
};

}  // namespace dovra
