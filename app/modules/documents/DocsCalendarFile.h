// A document's alert as calendar files another calendar program takes
// over: the calendar's four files (vCalendar and iCalendar, each in
// Unicode and in the ANSI code page) named "<product> - docs_<reference>",
// in the export folder. Only the description, the information, the
// reference and the two dates leave the program: never the login.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/documents/DocsSave.h"

namespace dovra {

class TMainWindowServices;

// The export row of the record: its texts, its reference, the alert date
// as the start and its registration as the last change, under the heading
// (the product, " - " and the documents' caption).
TPlanExportRow DocsAlertExportRow(const TDocsRecord& record, const std::u16string& heading);

// The lines of one of the two formats.
std::vector<std::u16string> DocsAlertLines(const TDocsRecord& record, const std::u16string& heading,
                                           TPlanCalendarFormat format, const std::u16string& product,
                                           std::optional<platform::TDateTime> stampUtc = std::nullopt);

// Writes the four files and hands the ANSI vCalendar file, written third,
// to open (no office program asks for the Unicode one); their paths in the
// order written. Throws when a file cannot be written: those written stay,
// nothing is opened.
std::vector<std::string> DocsWriteCalendarFiles(TMainWindowServices& w, const TDocsRecord& record,
                                                const std::function<void(const std::u16string& path)>& open,
                                                std::optional<platform::TDateTime> stampUtc = std::nullopt);

}  // namespace dovra
