#include "app/modules/todo/TodoExport.h"

#include <stdexcept>

#include "app/modules/calendar/PlanExport.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

TPlanExportRow TodoExportRow(TMainWindowServices& w, const TTodoRecord& item) {
  return {.Catg = u"T",
          .Desc = item.Desc,
          .Info = item.Info,
          .Reference = item.Reference,
          .Category = PlanCategoryText(w, u"T"),
          .Start = item.AlertDate,
          .End = item.AlertDate,
          .Alert = item.AlertDate,
          .Registered = item.Registered};
}

// A slash is added only to a folder that is set and lacks one: "out" becomes "out/", while an
// empty folder stays empty and gives relative names.
std::vector<std::u16string> TodoExportFileNames(TMainWindowServices& w, const std::u16string& reference) {
  std::u16string folder = w.vgs_dir_export;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const std::u16string stem = folder + w.vgs_progname + u" - todo_" + PlanFileKey(reference);
  return {stem + u"_unicode_vcal.vcs", stem + u"_unicode_ical.ics", stem + u"_ansi_vcal.vcs", stem + u"_ansi_ical.ics"};
}

std::vector<std::string> TodoWriteCalendarFiles(TMainWindowServices& w, const TTodoRecord& item,
                                                const std::function<platform::TDateTime()>& stampUtc) {
  using enum TPlanCalendarFormat;
  using enum TPlanFileEncoding;
  const TPlanExportRow row = TodoExportRow(w, item);
  const std::vector<std::u16string> names = TodoExportFileNames(w, item.Reference);
  const struct {
    TPlanCalendarFormat Format;
    TPlanFileEncoding Encoding;
  } files[] = {{VCalendar, Utf16}, {ICalendar, Utf8}, {VCalendar, Ansi}, {ICalendar, Ansi}};
  std::vector<std::string> paths;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = platform::Utf16ToUtf8(names[i]);
    w.proc_status(1, u"R");
    // Runs at the end of each pass, also when the write below throws, so the ready state is back
    // before the exception leaves.
    platform::TScopeExit ready([&] { w.proc_status(0, u"G"); });
    // Only the iCalendar passes (i = 1 and 3) ask for a stamp; with an empty stampUtc they go
    // without one.
    const std::vector<std::u16string> lines =
        PlanAlertExportLines(row, files[i].Format, w.vgs_progname, item.Alert,
                             files[i].Format == ICalendar && stampUtc ? std::optional(stampUtc()) : std::nullopt);
    if (!platform::WriteFileAtomically(path, PlanCalendarFileBytes(lines, files[i].Format, files[i].Encoding), 0600))
      throw std::runtime_error("the calendar file " + path + " cannot be written");
    paths.push_back(path);
  }
  return paths;
}

platform::TDateTime TodoStampNow() {
  return PlanLocalToUtc(platform::Clock().Now());
}

bool TodoCalendarExport(TMainWindowServices& w, const TTodoRecord& item,
                        const std::function<bool(std::u16string_view path)>& open) {
  const std::u16string question = u"[M149010] " + w.TextByKey(u"lb_msg1", 1490, 149010);
  if (w.Hvco_Click(question, platform::vcl::mtConfirmation, platform::vcl::mbYesNo, platform::vcl::mrYes) !=
      platform::vcl::mrYes)
    return false;
  const std::vector<std::string> paths = TodoWriteCalendarFiles(w, item, TodoStampNow);
  // The result of open is dropped: true means that the files were written, not that a program took
  // one.
  if (paths.size() >= 3 && open) open(platform::Utf8ToUtf16(paths[2]));
  return true;
}

}  // namespace dovra
