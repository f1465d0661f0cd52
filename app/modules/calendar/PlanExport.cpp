/*
 * Picks the calendar rows of a period and writes calendar files from lines that are already
 * prepared. PlanPeriodRows filters the table by category and start time and returns copies.
 * PlanWriteCalendarFiles writes the vCalendar and iCalendar lines in two encodings each and
 * returns the paths in the order written.
 */
#include "app/modules/calendar/PlanExport.h"

#include <stdexcept>

#include "app/system/ComponentOps.h"
#include "platform/os/AtomicFile.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

// Gives the last day of the following month at 00:00. From 15 December 2024 the month becomes 13,
// turns into January 2025, and the result is 31 January 2025.
platform::TDateTime PlanDefaultPeriodEnd(platform::TDateTime today) {
  int y, m, d;
  platform::DecodeDate(today, y, m, d);
  ++m;
  if (m > 12) m = 1, ++y;
  return platform::EncodeDate(y, m, platform::DaysInAMonth(y, m));
}

// Only ASCII letters, digits and the hyphen stay, so "A/1 b" becomes "A_1_b". Different keys can
// give the same name.
std::u16string PlanFileKey(const std::u16string& key) {
  std::u16string out = key;
  for (char16_t& c : out) {
    const bool keep = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
    if (!keep) c = u'_';
  }
  return out;
}

// Any category other than D, T or P gets the plan caption.
std::u16string PlanCategoryText(TMainWindowServices& w, const std::u16string& catg) {
  const char16_t* name = catg == u"D"   ? u"lb_view_docs"
                         : catg == u"T" ? u"lb_view_todo"
                         : catg == u"P" ? u"mm_peop_anni"
                                        : u"lb_view_plan";
  return w.vgs_progname + u" - " + ops::Caption(w.Named(name));
}

std::vector<TPlanExportRow> PlanPeriodRows(TMainWindowServices& w, Tdm9600& dm, platform::TDateTime start,
                                           platform::TDateTime end, const TPlanKinds& kinds) {
  dve::TDVETable& hist = *dm.tbhv_plan_hist;
  if (!hist.Active()) hist.Open();
  std::vector<TPlanExportRow> rows;
  auto text = [&](const char16_t* f) { return hist.FieldByName(f)->AsString(); };
  auto when = [&](const char16_t* f) { return hist.FieldByName(f)->AsDateTime(); };
  // Walks the whole table with its own cursor and leaves it at the end. Rows keep the table's
  // current order.
  for (hist.First(); !hist.Eof(); hist.Next()) {
    const std::u16string catg = text(u"hv_plan_hist_catg");
    const bool ticked = (catg == u"P" && kinds.Peop) || (catg == u"D" && kinds.Docs) || (catg == u"T" && kinds.Todo) ||
                        (catg == u"A" && kinds.Plan);
    const platform::TDateTime at = when(u"hv_plan_hist_datetime");
    // Both limits are included and only the start counts: an appointment that began before the
    // period is left out even if it ends inside it.
    if (!ticked || at < start || at > end) continue;
    rows.push_back({.Catg = catg,
                    .Desc = text(u"hv_plan_hist_desc"),
                    .Info = text(u"hv_plan_hist_info"),
                    .Reference = text(u"hv_plan_hist_reference"),
                    .Category = PlanCategoryText(w, catg),
                    .Start = at,
                    .End = when(u"hv_plan_hist_end_datetime"),
                    .Alert = when(u"hv_plan_hist_alert_datetime"),
                    .Registered = when(u"hv_plan_hist_register_datetime")});
  }
  return rows;
}

std::vector<std::string> PlanWriteCalendarFiles(TMainWindowServices& w, const std::u16string& key,
                                                const std::vector<std::u16string>& vcalendar,
                                                const std::vector<std::u16string>& icalendar, bool single,
                                                std::u16string_view module) {
  std::u16string folder = w.vgs_dir_export;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const std::u16string stem = folder + w.vgs_progname + u" - " + std::u16string(module) + u"_" + PlanFileKey(key);
  const bool plan = module == u"plan";
  // The "unicode" iCalendar file is UTF-8, the one charset its readers
  // take; the vCalendar one stays UTF-16.
  using enum TPlanCalendarFormat;
  using enum TPlanFileEncoding;
  // Lines refers to the caller's vectors without copying them, so each one serves two files.
  struct {
    const char16_t* Suffix;
    const std::vector<std::u16string>& Lines;
    TPlanCalendarFormat Format;
    TPlanFileEncoding Encoding;
  } const files[] = {{u"_unicode_vcal.vcs", vcalendar, VCalendar, Utf16},
                     {single && plan ? u"_unciode_ical.ics" : u"_unicode_ical.ics", icalendar, ICalendar, Utf8},
                     {u"_ansi_vcal.vcs", vcalendar, VCalendar, Ansi},
                     {u"_ansi_ical.ics", icalendar, ICalendar, Ansi}};
  std::vector<std::string> paths;
  for (const auto& f : files) {
    const std::string path = platform::Utf16ToUtf8(stem + f.Suffix);
    // The guard sets the status back after each file, also when the write fails and the exception
    // leaves the loop.
    w.proc_status(1, u"R");
    platform::TScopeExit ready([&] { w.proc_status(0, u"G"); });
    // A failure stops the remaining files, while those written in earlier passes stay on disk.
    // Mode 0600 lets only the owner read and write the file.
    if (!platform::WriteFileAtomically(path, PlanCalendarFileBytes(f.Lines, f.Format, f.Encoding), 0600))
      throw std::runtime_error("the calendar file " + path + " cannot be written");
    paths.push_back(path);
  }
  return paths;
}

}  // namespace dovra
