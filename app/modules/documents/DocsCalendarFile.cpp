/*
 * Turns a document's alert into the lines of two calendar formats and has them written as files.
 * DocsWriteCalendarFiles calls DocsAlertLines once per format with the same heading and stamp, and
 * each call builds its row with DocsAlertExportRow.
 */
#include "app/modules/documents/DocsCalendarFile.h"

#include "app/modules/calendar/PlanExport.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

// Start, End and Alert all take the alert date, so the entry has no length; the document's own
// date is not exported.
TPlanExportRow DocsAlertExportRow(const TDocsRecord& record, const std::u16string& heading) {
  return {.Catg = u"D",
          .Desc = record.Entry.Desc,
          .Info = record.Entry.Info,
          .Reference = record.Reference,
          .Category = heading,
          .Start = record.Entry.AlertDate,
          .End = record.Entry.AlertDate,
          .Alert = record.Entry.AlertDate,
          .Registered = record.Registered};
}

std::vector<std::u16string> DocsAlertLines(const TDocsRecord& record, const std::u16string& heading,
                                           TPlanCalendarFormat format, const std::u16string& product,
                                           std::optional<platform::TDateTime> stampUtc) {
  return PlanAlertExportLines(DocsAlertExportRow(record, heading), format, product, record.Entry.Alert, stampUtc);
}

std::vector<std::string> DocsWriteCalendarFiles(TMainWindowServices& w, const TDocsRecord& record,
                                                const std::function<void(const std::u16string& path)>& open,
                                                std::optional<platform::TDateTime> stampUtc) {
  const std::u16string heading = PlanCategoryText(w, u"D");
  const std::vector<std::string> paths = PlanWriteCalendarFiles(
      w, record.Reference, DocsAlertLines(record, heading, TPlanCalendarFormat::VCalendar, w.vgs_progname, stampUtc),
      DocsAlertLines(record, heading, TPlanCalendarFormat::ICalendar, w.vgs_progname, stampUtc), true, u"docs");
  // Index 2 is the third path, so fewer than three paths open nothing, nor does an empty open; the
  // path is turned to UTF-16 for it.
  if (paths.size() >= 3 && open) open(platform::Utf8ToUtf16(paths[2]));
  return paths;
}

}  // namespace dovra
