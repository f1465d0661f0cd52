// The series dates window fm1681: every date of the series of the
// appointment quhv_plan_hist_full holds, read-only, the moved and deleted
// ones marked; the delete and view forms open it from their series tile.
#pragma once

#include <cstdint>

#include "app/modules/calendar/PlanDialog.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1681 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1681(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1681"; }

  vcl::TRichEdit* me_dates_show = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TLabel* lb_deleted = nullptr;
  vcl::TLabel* lb_modified = nullptr;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void me_dates_showKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);

 private:
  TPlanDialog FDialog;
};

// Opens the window over the series of the row quhv_plan_hist_full holds:
// the product's name as caption, placed, the calendar's title and the
// caller's subtitle.
void ShowPlanSeriesDates(TMainWindowServices& w, const std::u16string& subtitle);

}  // namespace dovra
