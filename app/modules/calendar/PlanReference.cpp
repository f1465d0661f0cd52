/*
 * Both forms end in NextReference with the calendar's counter columns; the one without a table
 * takes dm9600's and raises an error when that module is null.
 */
#include "app/modules/calendar/PlanReference.h"

#include "app/modules/calendar/hv9600.h"
#include "app/system/ReferenceCounter.h"
#include "platform/rtl/Classes.h"

namespace dovra {

std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_type) {
  return NextReference(counters, kPlanCounterColumns, vps_type);
}

std::u16string proc_CalcReference(const std::u16string& vps_type) {
  if (!dm9600) throw platform::EComponentError(u"The calendar's data module is not available");
  return proc_CalcReference(*dm9600->tbhv_plan_reference, vps_type);
}

}  // namespace dovra
