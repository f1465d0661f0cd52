// The alerts of hv_syst_alert: the rebuild that raises them again from the
// dates the modules keep (anniversaries, to-dos, documents, lent items, the
// former product's leftover database, the medication alarm and the cloud
// account), the anniversary roll and the owner's birthday greeting. Each
// routine fills the main window's slot of its name (InstallOverview).
#pragma once

#include <functional>
#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/rtl/DateTime.h"

namespace dovra::overview {

// The rebuild: "self" raises every alert again, "medc" only the medication
// and cloud alerts. Calendar alerts stay while their calendar row does.
// Each signal runs on its own: one that fails is logged by name and the
// others still raise theirs.
void proc_start_alerts(TMainWindowServices& w, const std::u16string& vps_type);

// One row of hv_syst_alert, not handled, its date's caption by the window.
struct TAlert {
  std::u16string View = {};
  std::u16string ViewText = {};
  std::u16string Detail = {};
  int32_t ViewId = 0;
  std::u16string Message = {};
  platform::TDateTime DateTime = 0;
  platform::TDateTime Added = 0;
};
void InsertAlert(TMainWindowServices& w, const TAlert& a);

// The callers' step after a rebuild: the count on lb_stat_total_alert (bold
// when any), the overview's alert button, the messages tile.
void ShowAlertCount(TMainWindowServices& w);

// The same day and month a year later; 29 February becomes the 28th.
platform::TDateTime proc_anniversary(TMainWindowServices& w, platform::TDateTime vpd_date);

// The owner's birthday greeting, an information box on the day.
void proc_whoami_signal(TMainWindowServices& w);

// Where the overview's routines report a failure they keep going past
// ("the to-do signal failed: ..."); stderr unless a test listens.
using TOverviewLog = std::function<void(const std::string& line)>;
void SetOverviewLog(TOverviewLog log);
void OverviewLog(const std::string& line);

}  // namespace dovra::overview
