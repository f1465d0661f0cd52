// The appointment alarm: every appointment whose alert time has come
// becomes a "plan" alert of hv_syst_alert and its alert is done; calendar
// alerts go again the kept number of days after their time.
#pragma once

#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

// The alert's text: message 100061, the long date, " - hh:nn : ", the
// description, "/" and the information; also for the language switch.
std::u16string PlanAlertText(TMainWindowServices& w, platform::TDateTime alert, const std::u16string& desc,
                             const std::u16string& info);
// "/" and the information; nothing for an empty one or the forms' "-".
std::u16string PlanAlertInfoPart(const std::u16string& info);

// One run (tm_planTimer): nothing before the start has ended, while the
// window is busy or the alert list shows; the bar, the tile and the
// messages are refreshed only when an alert was raised or expired. The
// timer tm_plan ticks every minute from then on.
void PlanAlarmRun(TMainWindowServices& w, Tdm9600& dm);

}  // namespace dovra
