/*
 * Prints the help as one combined report made of two runs, the help topics under 9950 and the key
 * actions under 9951. The click handler sets up the header picture and the window state, hides the
 * help window, starts both runs in that order, and leaves the undoing to a scope guard. Each run
 * hands over a callback that leads back to proc_query_prepare, which builds the statement of the
 * dataset belonging to that report number.
 */
#include "app/shell/ReportHost.h"
#include "app/shell/hv9950.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

// The report number picks both the query and its conditions. For 9950 the rows whose
// hv_syst_help_repo_num is "99" stay out; a number other than these two leaves both queries
// untouched.
void Tfm9950::proc_query_prepare(const std::u16string& vps_repnum) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  // The language reaches the statements as a parameter only.
  const auto build = [&](dve::TDVEQuery& query, const char16_t* title, const std::vector<std::u16string>& lines) {
    BuildReportQuery(*dm9000->tbhv_syst_repo, query, title, lines);
    // FindParam may find nothing, and a statement without a lang parameter is then left as it
    // stands.
    if (platform::TParam* lang = query.Params().FindParam(u"lang")) lang->SetAsWideString(w->CurrentLanguage());
  };
  if (vps_repnum == u"9950")
    build(*dm9000->quhv_repo_help, u"RB9950",
          {u"where hv_syst_help_lang = :lang", u"and hv_syst_help_repo_num <> \"99\""});
  else if (vps_repnum == u"9951")
    build(*dm9000->quhv_help_func, u"RB9951", {u"where hv_syst_key_action_language = :lang"});
}

void Tfm9950::proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                                   const std::u16string& vps_report, const std::u16string& vps_special) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  const bool keys = vps_repnum == u"9951";
  RunHelpReport(*w, *this,
                {.Number = vps_repnum,
                 .Style = vps_repstyle,
                 .Report = vps_report,
                 .Batch = vps_special,
                 .DataSetName = keys ? u"frhv_repo_func" : u"frhv_repo_help",
                 .Data = keys ? dm9000->quhv_help_func : dm9000->quhv_repo_help,
                 .View = MainText(u"mm_help"),
                 .TitlePlus = true,
                 // The end of the combined report shows it; its start waits.
                 .Show = keys,
                 .BuildQuery = [this, vps_repnum] { proc_query_prepare(vps_repnum); }});
}

void Tfm9950::bt_printhelp_allxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  IReportHost* host = ReportHost();
  // Nothing has been painted, disabled or hidden yet, so leaving here needs no undoing.
  if (!w || !host) return;
  pack::TMetroTile& reps = Tile(THelpTile::Reps);
  PaintTile(reps, w->vgc_down, w->vgc_text, w->vgc_down, w->vgc_down, w->vgc_text);
  reps.Repaint();
  // No help can be asked for from the preview meanwhile.
  platform::TComponent* question = host->Form().FindComponent(u"bt_question");
  ops::SetEnabled(question, false);
  WriteReportHeadPicture(*w, imt_show_help_128->Picture());
  // Set up before the window is hidden, so every later way out of this function, an exception
  // included, drops the header picture, enables bt_question again and brings the help window back.
  platform::TScopeExit after([this, w, question] {
    DeleteReportHeadPicture(*w);
    ops::SetEnabled(question, true);
    if (!Visible()) Show();
  });
  host->AttachPreview(false);
  Hide();
  // The order matters: 9950Begin starts the combined report without showing it, and 9950End adds
  // the key actions with Show set.
  proc_run_help_report(u"9950", u"Preview", u"RB9950", u"9950Begin");
  proc_run_help_report(u"9951", u"Preview", u"RB9951", u"9950End");
}

}  // namespace dovra
