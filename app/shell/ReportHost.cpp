/*
 * Runs a report through whichever host is registered in one pointer, and prepares what a run
 * needs: the template path, the head picture and the query text. A window hands RunHelpReport its
 * THelpReport; the run calls back for the query, lets the host fill its labels and only then
 * copies them into report variables, so the order of these calls matters. BuildReportQuery only
 * composes SQL. Without a host CheckReportFile answers false and a run ends early, while the path,
 * picture and query functions need none.
 */
#include "app/shell/ReportHost.h"

#include <algorithm>
#include <cmath>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/os/FileSystem.h"
#include "platform/pack/Recolour.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

IReportHost* registeredHost = nullptr;  // not owned: the reports module's

constexpr int32_t kMaxHostWidth = 1200;

std::u16string Label(IReportHost& host, std::u16string_view name) {
  return ops::Caption(host.Form().FindComponent(name));
}
void SetLabel(IReportHost& host, std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(host.Form().FindComponent(name), text);
}

}  // namespace

void RegisterReportHost(IReportHost* host) {
  registeredHost = host;
}

IReportHost* ReportHost() {
  return registeredHost;
}

bool CheckReportFile(const std::u16string& file) {
  return registeredHost && registeredHost->CheckReportFile(file);
}

std::u16string ReportTemplateFile(TMainWindowServices& main, std::u16string_view number) {
  // The number is used as text, so it must be spelt as in the file's name: "9950" gives
  // "/RB9950.fr3".
  return main.vgs_dir_repfr3 + u"/RB" + std::u16string(number) + u".fr3";
}

std::u16string QuoteReportVariable(std::u16string_view text) {
  std::u16string quoted = u"'";
  for (char16_t c : text) {
    // Doubling happens inside the outer quotes: it's becomes 'it''s', and an empty text becomes
    // '', still a complete expression.
    if (c == u'\'') quoted += u'\'';
    quoted += c;
  }
  return quoted + u"'";
}

void PrintandSaveImage(const platform::pack::TSmoothPicture& picture, const std::u16string& file, int32_t size,
                       platform::vcl::TColor colour) {
  // Returns before anything is written, so a file from an earlier call stays as it was.
  if (picture.Empty() || size <= 0) return;
  platform::pack::TSmoothPicture drawn;
  platform::vcl::TCanvas& canvas = drawn.StartDrawing(size, size);
  platform::pack::DrawRecoloured(canvas, picture, platform::pack::ArgbOf(colour), platform::Rect(0, 0, size, size));
  drawn.SaveToPngFile(platform::Utf16ToUtf8(file));
}

std::u16string ReportHeadPictureFile(TMainWindowServices& main) {
  return main.vgs_dir_images + u"/imt_report_head.png";
}

void WriteReportHeadPicture(TMainWindowServices& main, const platform::pack::TSmoothPicture& picture) {
  PrintandSaveImage(picture, ReportHeadPictureFile(main), 128, main.vgc_metro);
}

void DeleteReportHeadPicture(TMainWindowServices& main) {
  const std::u16string file = ReportHeadPictureFile(main);
  if (main.my_widefile_exist(file)) platform::ActiveFileSystem().Delete(platform::Utf16ToUtf8(file));
}

// Reads the table to its end even after a hit, so of several rows with one title the last one's
// SQL stays in the query. The title must match exactly, case included. The table is left open.
bool BuildReportQuery(dve::TDVETable& repo, dve::TDVEQuery& query, std::u16string_view title,
                      const std::vector<std::u16string>& lines) {
  if (!repo.Active()) repo.Open();
  bool found = false;
  for (repo.First(); !repo.Eof(); repo.Next()) {
    if (repo.FieldByName(u"hv_syst_repo_title")->AsWideString() != title) continue;
    std::u16string sql = repo.FieldByName(u"hv_syst_repo_sql")->AsWideString();
    // The lines land between the stored SQL and its ordering, each on a line of its own, so they
    // have to continue that statement, as further conditions do.
    for (const std::u16string& line : lines) sql += u"\n" + line;
    sql += u"\n" + repo.FieldByName(u"hv_syst_repo_order_by")->AsWideString();
    // Closed before its text is replaced and not reopened here, as the parameters are still to be
    // set.
    query.Close();
    query.SetSQLText(sql);
    found = true;
  }
  return found;
}

void RunHelpReport(TMainWindowServices& main, platform::vcl::TForm& window, const THelpReport& report) {
  IReportHost* host = registeredHost;
  main.proc_status(1, u"R");
  if (platform::TComponent* info2 = window.FindComponent(u"lb_hvco_info2")) {
    ops::SetCaption(info2, ops::Caption(main.Named(u"lb_loaddata")));
    // Painted at once, because the query and the preparation that follow keep the window from
    // repainting by itself.
    ops::Repaint(info2);
  }
  if (!host) {
    main.proc_status(0, u"G");
    return;
  }
  // Called only when a host exists, and before BindData, so that the data set is ready when the
  // report is tied to it.
  if (report.BuildQuery) report.BuildQuery();
  const int32_t number = platform::StrToInt(report.Number);
  const std::u16string code = u"RB" + report.Number;

  platform::vcl::TForm& form = host->Form();
  form.SetCaption(main.vgs_progname);
  SetLabel(*host, u"lb_hvco_progname",
           ops::Caption(window.FindComponent(u"lb_hvco_progname")) + u" - " + ops::Caption(main.Named(u"mm_reps")));
  SetLabel(*host, u"lb_hvco_info", code);
  // Has to precede the variables below, which read their texts from the labels filled here.
  host->proc_label_text(number);

  host->BindData(report.DataSetName, report.Data);
  const std::u16string file = ReportTemplateFile(main, report.Number);
  const bool present = main.my_widefile_exist(file);
  if (present) host->LoadFromFile(file);

  std::u16string alertRun;
  if (platform::vcl::TForm* alerts = main.FindForm(u"fm9930")) {
    main.proc_search_all_multi_text(9930, 0, alerts);
    alertRun = ops::Caption(alerts->FindComponent(u"lb_alert_run"));
  }
  // Drops what an earlier run left, so that no variable of another report survives into this one.
  host->ClearVariables();
  // Quotes each value on its way to the host, so callers pass plain text; quoting it beforehand
  // would print the quotes.
  const auto set = [host](const char16_t* name, const std::u16string& text) {
    host->SetVariable(name, QuoteReportVariable(text));
  };
  set(u"par_hvco", main.vgs_progtitle);
  set(u"par_reppage", Label(*host, u"lb_page"));
  set(u"par_reptitle", Label(*host, u"lb_title"));
  set(u"par_repname", main.vgs_progname + u" - " + alertRun + u" " + code);
  set(u"par_yes1", Label(*host, u"lb_yes1"));
  set(u"par_yes2", Label(*host, u"lb_yes2"));
  set(u"par_no1", Label(*host, u"lb_no1"));
  set(u"par_no2", Label(*host, u"lb_no2"));
  set(u"par_end_of_report", Label(*host, u"lb_end_of_report"));
  set(u"par_eor_records", Label(*host, u"lb_eor_records"));
  set(u"par_now_text", Label(*host, u"lb_now"));
  // The folder as it is: another case is another folder here.
  set(u"par_imagedir", main.vgs_dir_images);
  set(u"par_view", report.View);

  // Any other style, or a missing template, ends the run here with the variables set and nothing
  // prepared or shown.
  if (report.Style == u"Preview" && present) {
    host->proc_preview_report(u"Preview", report.Report, report.Batch);
    SetLabel(*host, u"lb_hvco_info", code);
    main.proc_search_all_multi_text(8000, 0, &form);
    main.proc_search_all_multi_text(8000, 1, &form);
    // Only the width is capped: a main window of 1600 x 900 gives 1328, cut to 1200, by 747; one
    // 1000 wide gives 830.
    const int32_t width = std::min(kMaxHostWidth, static_cast<int32_t>(std::lround(main.Width() * 0.83)));
    const int32_t height = static_cast<int32_t>(std::lround(main.Height() * 0.83));
    form.SetBounds(form.Left(), form.Top(), width, height);
    // Taken before the page count is added to the same label, so the name holds no "1/12" part.
    main.vgs_report_name = Label(*host, u"lb_hvco_info");
    SetLabel(*host, u"lb_hvco_info",
             code + u" (" + Label(*host, u"lb_page") + u" 1/" + platform::IntToStr(host->PageCount()) + u")");
    SetLabel(*host, u"lb_titleplus", report.TitlePlus ? Label(*host, u"lb_title") : std::u16string());
    // Reset before ShowModal, which returns only when the form is closed; otherwise the busy
    // status would last as long as the report is open.
    main.proc_status(0, u"G");
    main.SetDovraMetroFormPos(&form);
    if (report.Show && !form.Visible()) form.ShowModal();
  }
  main.proc_status(0, u"G");
}

}  // namespace dovra
