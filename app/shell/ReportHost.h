// The report host: what the help centre, the version history and the
// what's-new window need of the program's report form fm8000 (its labels,
// template, variables, data sets, preview and help tile), behind an
// interface the reports module registers once it exists. Until then no
// template counts as present, so those windows offer no printing.
//
// Around it, shared by every runner: the report variables quoted by the
// host's rule, the header picture written for the templates, the report
// queries built from hv_syst_repo with their values as parameters, and the
// one run of a report (labels, template, variables, preview, size, show).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Forms.h"

namespace platform {
class TDataSet;
}
namespace platform::pack {
class TSmoothPicture;
}
namespace dve {
class TDVEQuery;
class TDVETable;
}  // namespace dve

namespace dovra {

class TMainWindowServices;

class IReportHost {
 public:
  virtual ~IReportHost() = default;
  // The host's form "fm8000": its labels (lb_hvco_progname, lb_hvco_info,
  // lb_page, lb_title, lb_titleplus, lb_yes1 ...) and help tile
  // bt_question, which the runners read and write by name; sized, placed
  // and shown by them.
  virtual platform::vcl::TForm& Form() = 0;
  // The template file exists on a fixed drive.
  virtual bool CheckReportFile(const std::u16string& file) = 0;
  // The labels in the current language for the report's number.
  virtual void proc_label_text(int32_t report) = 0;
  // The template into the report.
  virtual void LoadFromFile(const std::u16string& file) = 0;
  // The report's data set of that name reads data (not owned).
  virtual void BindData(const std::u16string& dataSetName, platform::TDataSet* data) = 0;
  virtual void ClearVariables() = 0;
  // A variable's expression: a text comes quoted (QuoteReportVariable).
  virtual void SetVariable(const std::u16string& name, const std::u16string& expression) = 0;
  // The report keeps drawing into the host's preview, or not.
  virtual void AttachPreview(bool attached) = 0;
  // Prepares the report; vps_batch "Yes" afresh, "9950Begin" afresh
  // without showing, "9950End" appended to what was prepared.
  virtual void proc_preview_report(const std::u16string& vps_type, const std::u16string& vps_report,
                                   const std::u16string& vps_batch) = 0;
  // Pages of the prepared report.
  virtual int32_t PageCount() = 0;
};

// The registered host (not owned), or nullptr; a second registration
// replaces the first, nullptr removes it.
void RegisterReportHost(IReportHost* host);
IReportHost* ReportHost();

// Whether the template exists: false while no host is registered.
bool CheckReportFile(const std::u16string& file);
// The template of a report number: vgs_dir_repfr3 + "/RB" + number + ".fr3".
std::u16string ReportTemplateFile(TMainWindowServices& main, std::u16string_view number);

// A text as a report expression: in single quotes, each quote doubled, so
// that no caption can end the text early and add an expression of its own.
std::u16string QuoteReportVariable(std::u16string_view text);

// The picture drawn in the colour at size × size and saved as a PNG
// (replaced whole or not at all); an empty picture writes nothing. The
// header picture of the reports, a tile's picture in the theme colour.
void PrintandSaveImage(const platform::pack::TSmoothPicture& picture, const std::u16string& file, int32_t size,
                       platform::vcl::TColor colour);
// vgs_dir_images + "/imt_report_head.png"; written from a window's
// 128-pixel tile in vgc_metro, and deleted after the report when present.
std::u16string ReportHeadPictureFile(TMainWindowServices& main);
void WriteReportHeadPicture(TMainWindowServices& main, const platform::pack::TSmoothPicture& picture);
void DeleteReportHeadPicture(TMainWindowServices& main);

// A report query from hv_syst_repo: for every row titled title, the query
// gets the row's SQL, the lines given and the row's ordering; it keeps its
// SQL when no row has the title. The lines name their values as parameters
// (":lang"), which the caller sets after; true when a row was found.
bool BuildReportQuery(dve::TDVETable& repo, dve::TDVEQuery& query, std::u16string_view title,
                      const std::vector<std::u16string>& lines);

// One run of a report through the registered host.
struct THelpReport {
  std::u16string Number;               // "9950"
  std::u16string Style;                // "Preview"; any other prepares the variables and shows nothing
  std::u16string Report;               // "RB9950"
  std::u16string Batch;                // "Yes", "9950Begin", "9950End"
  std::u16string DataSetName;          // the host's data set ("frhv_repo_help")
  platform::TDataSet* Data = nullptr;  // not owned
  std::u16string View;                 // par_view
  bool TitlePlus = false;              // lb_titleplus takes lb_title (the help centre)
  bool Show = true;                    // the host shown modally after the preview
  std::function<void()> BuildQuery;    // the window's query, before the run
};
// Busy, the window's lb_hvco_info2 the loading text, the query, the host's
// labels, data and template, the variables; with "Preview" and the template
// there: the preview prepared, the host translated, sized to 83 % of the
// main window (at most 1200 wide), vgs_report_name set, placed and shown
// unless it shows already. Nothing without a host.
void RunHelpReport(TMainWindowServices& main, platform::vcl::TForm& window, const THelpReport& report);

}  // namespace dovra
