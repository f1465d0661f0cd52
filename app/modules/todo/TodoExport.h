// One to-do item as four calendar files in the export folder: vCalendar
// 1.0 (an event of one minute on its alert date with its DALARM) and
// iCalendar 2.0 (a task due then, with a display alarm only while its alert
// is on), each once for programs that read Unicode (the vCalendar file in
// UTF-16, the iCalendar file in UTF-8) and once in Windows-1252.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/todo/TodoRecord.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

// The export row of the item: "T", its texts, its alert date as start,
// end and alarm, the category the product and the module's name.
TPlanExportRow TodoExportRow(TMainWindowServices& w, const TTodoRecord& item);

// "<product> - todo_<reference>" with the four suffixes, in the order
// written: "_unicode_vcal.vcs", "_unicode_ical.ics", "_ansi_vcal.vcs",
// "_ansi_ical.ics". The reference is kept to letters, digits and "-".
std::vector<std::u16string> TodoExportFileNames(TMainWindowServices& w, const std::u16string& reference);

// Writes the four files, each iCalendar file with its own stamp (stampUtc
// asked once per file), each between the busy and ready states whatever
// vgb_busy says; their paths. Throws when a file cannot be written (the
// files before it stay).
std::vector<std::string> TodoWriteCalendarFiles(TMainWindowServices& w, const TTodoRecord& item,
                                                const std::function<platform::TDateTime()>& stampUtc);

// The export as the view's tile and the panel's command run it: [M149010]
// asked, then the files written and the ANSI vCalendar file (the third)
// handed to open (no program asks for the UTF-16 one). False when the
// question was refused.
bool TodoCalendarExport(TMainWindowServices& w, const TTodoRecord& item,
                        const std::function<bool(std::u16string_view path)>& open);

// The moment of a file's stamp: the installed clock's local time in UTC.
platform::TDateTime TodoStampNow();

}  // namespace dovra
