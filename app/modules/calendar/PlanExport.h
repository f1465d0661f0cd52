// The calendar's exports to files: the rows of a period by their kinds, and
// the four files of an export (vCalendar in UTF-16, iCalendar in UTF-8,
// each also in Windows-1252) in the export folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/calendar/hv9600.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

// The period export's default end: the last day of next month, 00:00.
platform::TDateTime PlanDefaultPeriodEnd(platform::TDateTime today);

// A file name's key: letters, digits and "-" kept, anything else "_".
std::u16string PlanFileKey(const std::u16string& key);

// The module caption of a category's files, after the product and " - ".
std::u16string PlanCategoryText(TMainWindowServices& w, const std::u16string& catg);

struct TPlanKinds {
  bool Peop = false, Docs = true, Todo = true, Plan = true;
};
// The calendar rows in the table's order whose time lies in the period
// (both ends included) and whose kind is ticked.
std::vector<TPlanExportRow> PlanPeriodRows(TMainWindowServices& w, Tdm9600& dm, platform::TDateTime start,
                                           platform::TDateTime end, const TPlanKinds& kinds);

// Writes the four files "<product> - <module>_<key><suffix>" into the
// export folder (the calendar's "plan"; its single export's iCalendar file
// keeps its "_unciode_"); their paths in the order written, the ANSI
// vCalendar file third. Throws when a file cannot be written.
std::vector<std::string> PlanWriteCalendarFiles(TMainWindowServices& w, const std::u16string& key,
                                                const std::vector<std::u16string>& vcalendar,
                                                const std::vector<std::u16string>& icalendar, bool single,
                                                std::u16string_view module = u"plan");

}  // namespace dovra
