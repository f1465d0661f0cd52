// The help menu's history message, about box and what's-new window.
#include "app/startup/MainWindowRoutines.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/db/Fields.h"

namespace dovra {

namespace vcl = platform::vcl;

void ShowHistoryMessage(TMainWindowServices& w) {
  // Read once, so the closing proc_status(0) matches the opening call even if vgb_busy changes in
  // between. When the window is busy already, neither call is made and the outer work keeps its
  // own status.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  if (dm9000) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    // The table is opened when needed and left open afterwards; the flag goes into its first row.
    if (!master.Active()) master.Open();
    master.First();
    master.Edit();
    master.FieldByName(u"hv_syst_master_history_message")->SetAsBoolean(true);
    master.Post();
  }
  ops::SetVisible(w.Named(u"bt_over_stat_history"), true);
  platform::TComponent* count = w.Named(u"lb_stat_total_history");
  ops::SetCaption(count, u"1");
  if (auto* control = ops::Control(count)) control->Font().SetStyle(vcl::fsBold);
  w.Update_Tile_Mess(&w);
  if (bracket) w.proc_status(0, u"G");
}

namespace {

// Places the form and shows it modally unless it shows already.
void ShowHelpForm(TMainWindowServices& w, vcl::TForm& form) {
  w.SetDovraMetroFormPos(&form);
  // A form that is showing already is only placed again, so a repeated command does not enter a
  // second modal loop.
  if (!form.Visible()) form.ShowModal();
}

}  // namespace

void ShowAbout(TMainWindowServices& w) {
  vcl::TForm* about = w.FindForm(u"fm9900");
  if (!about) return;
  about->SetCaption(w.vgs_progname);
  ShowHelpForm(w, *about);
}

void ShowWhatsNew(TMainWindowServices& w) {
  vcl::TForm* news = w.FindForm(u"fm0001");
  if (!news) return;
  news->SetHeight(500);
  news->SetCaption(u".");
  ShowHelpForm(w, *news);
}

}  // namespace dovra
