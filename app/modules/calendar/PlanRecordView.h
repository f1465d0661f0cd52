// The read-only view of one appointment that the delete form fm1650 and
// the view form fm1690 show alike: its labels and field panels in the
// field area, filled from quhv_plan_hist_full.
#pragma once

#include <cstdint>
#include <string>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/calendar/PlanFormData.h"

namespace dovra {

struct TPlanRecordView {
  platform::vcl::TLabel *lb_ref = nullptr, *lb_regdate = nullptr, *lb_desc = nullptr, *lb_type = nullptr,
                        *lb_owner = nullptr, *lb_fromdate = nullptr, *lb_fromtime = nullptr, *lb_totime = nullptr,
                        *lb_alarm = nullptr, *lb_info = nullptr, *lb_occurences = nullptr;
  platform::vcl::TLabel *pn_reference = nullptr, *pn_registered = nullptr, *pn_desc = nullptr, *pn_type = nullptr,
                        *pn_owner = nullptr, *pn_date = nullptr, *pn_fromtime = nullptr, *pn_totime = nullptr,
                        *pn_alarm = nullptr, *pn_alarmdate = nullptr, *pn_info = nullptr, *pn_occ_yesno = nullptr,
                        *pn_occs = nullptr;
  // Hidden: the yes and no words.
  platform::vcl::TLabel *lb_yes = nullptr, *lb_no = nullptr;
};

// The labels and panels in the field area of that inner width; the rows'
// total height is kPlanRecordViewHeight.
TPlanRecordView MakePlanRecordView(platform::vcl::TForm* form, platform::vcl::TWinControl* area, int32_t width);
inline constexpr int32_t kPlanRecordViewHeight = 9 * 30 + 8;

// The view filled for the calendar row (the busy state around it unless a
// caller holds it); the row as read, Id 0 when it is gone.
TPlanFullRow LoadPlanRecordView(TMainWindowServices& w, Tdm9600& dm, TPlanRecordView& v, int32_t histId);

// The current row of tbhv_plan_hist, 0 for none.
int32_t PlanCurrentHistId(Tdm9600& dm);

}  // namespace dovra
