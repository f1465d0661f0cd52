// The import of one event of a calendar file into a new appointment: the
// question, the open dialog in the import folder with the people form's
// card filter turned to calendar files, the file read (at most
// kPlanCalendarFileMax bytes) by PlanReadCalendarFile and a refusal shown;
// the form fills its editors from the event.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/system/MainWindowServices.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

// A text of the people form's card import with every "VCard" as
// "iCalendar" and every "*.vcf" as "*.ics" (any case), trimmed.
std::u16string PlanCardTextAsCalendar(std::u16string_view text);

// Asks "[M161010] ", shows the dialog; once a file is chosen runs
// loadEmpty (the form's empty entry, marked changed), makes the file's
// folder the import folder and reads the file. The event read; nothing
// when the answer was not Yes, no file was chosen, or the file was refused
// ("[M161011] " or "[M161012] " shown, also with confirmations off).
std::optional<TPlanImported> PlanImportCalendarFile(TMainWindowServices& w, platform::vcl::TOpenDialog& dialog,
                                                    const std::function<void()>& loadEmpty);

// The information an imported event fills in (PlanImportedInfoText) in
// the window's language.
std::u16string PlanImportedInfo(TMainWindowServices& w, const TPlanImported& entry, const std::u16string& endWord);

}  // namespace dovra
