// The modify appointment form fm1620: the appointment the calendar table
// stands on, changed alone or, for a date of a series, with every
// remaining date of the series (only the opened date moves), or its series
// replaced by a new rule from the recurrence dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/calendar/PlanEntryForm.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1620 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1620(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1620"; }

  TPlanEntryFields Fields;
  vcl::TLabel* lb_ref = nullptr;
  vcl::TLabel* pn_reference = nullptr;
  vcl::TLabel* lb_regdate = nullptr;
  vcl::TLabel* pn_registered = nullptr;
  pack::TMetroTile* bt_save = nullptr;
  pack::TMetroTile* bt_clear = nullptr;
  pack::TMetroTile* bt_plan_multi = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TPanel* pn_plan_recmod = nullptr;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void LoadMasterData();
  void ed_descChange(platform::TObject* sender);
  void dt1_dayeditChange(platform::TObject* sender);
  void bt_plan_multixClick(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries(const std::u16string& vps_button);
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

  bool Changed() const { return FChanged; }
  platform::TDateTime WorkingStart() const { return FStart; }
  platform::TDateTime WorkingEnd() const { return FEnd; }

  const TPlanOpened& Opened() const { return FOpened; }

 private:
  // Header text tag, the changed flag and the working start and end.
  void MarkChanged();
  void Recompute();
  std::u16string StateText(int32_t tag);
  TPlanDialog FDialog;
  bool FChanged = false;
  bool FLoading = false;
  platform::TDateTime FStart = 0, FEnd = 0;
  TPlanOpened FOpened;
  std::u16string FPrefix;  // the header: loaded text, the reference, ")"
};

}  // namespace dovra
