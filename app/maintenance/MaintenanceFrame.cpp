/*
 * Brackets a maintenance command: a caller asks through ConfirmMaintenance, calls
 * MaintenanceCommandStart, does its work and finishes with MaintenanceCommandEnd, passing the same
 * tiles to both. Forms and components are looked up by name at each use, and a missing form is
 * skipped rather than treated as an error. The caption helpers prefer a live component and fall
 * back to the text rows through TextByKey. State that outlives a call sits in the main window
 * services and in the one shared set of cloud slots.
 */
#include "app/maintenance/MaintenanceFrame.h"

#include <exception>

#include "app/shell/hv1092.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

bool ConfirmMaintenance(TMainWindowServices& w, const char16_t* code, const std::u16string& text) {
  ops::SetCaption(w.lb_msg1, text);
  return w.Hvco_Click(code + text, vcl::mtConfirmation, vcl::mbYesNo, 99999) == vcl::mrYes;
}

void TellMaintenance(TMainWindowServices& w, const char16_t* code, const std::u16string& text, vcl::TMsgDlgType type) {
  ops::SetCaption(w.lb_msg1, text);
  w.Hvco_Click(code + text, type, vcl::mbOK, 99999);
}

TMaintenanceCloudSlots& MaintenanceCloudSlots() {
  // Built on the first call and shared from then on, so a slot filled through the returned
  // reference is seen by later callers.
  static TMaintenanceCloudSlots slots;
  return slots;
}

void RunCloudSlot(const std::function<void()>& slot) {
  if (!slot) return;
  try {
    slot();
  } catch (const std::exception&) {
    // The back end's errors and an absent network change nothing here.
  }
}

void MaintenanceTimers(TMainWindowServices& w, bool on) {
  w.vgb_medc_remind = on;
  // The cast gives null when the timer is absent or of another type; then only the reminder flag
  // changes.
  if (auto* cloud = dynamic_cast<vcl::TTimer*>(w.NamedOn(u"fm7000", u"tm_dovracloud"))) cloud->SetEnabled(on);
}

void HideMaintenanceForms(TMainWindowServices& w, bool close) {
  for (const char16_t* name : {u"fm1080", u"fm1083", u"fm1091", u"fm1090", u"fm3001"}) {
    vcl::TForm* f = w.FindForm(name);
    if (!f || !f->Visible()) continue;
    if (close)
      f->Close();
    else
      f->Hide();
  }
}

void ClearScreensForMaintenance(TMainWindowServices& w) {
  if (auto* language = dynamic_cast<Tfm1092*>(w.FindForm(u"fm1092"))) language->Close_Screens_AndGoBack();
}

void MaintenanceCommandStart(TMainWindowServices& w, const std::vector<vcl::TControl*>& tiles, bool closeScreens) {
  MaintenanceTimers(w, false);
  for (vcl::TControl* t : tiles) t->SetEnabled(false);
  HideMaintenanceForms(w, false);
  if (closeScreens) ClearScreensForMaintenance(w);
}

void CopyMainTitle(TMainWindowServices& w) {
  platform::TComponent* title = w.FindComponent(u"lb_imt_global_main_title");
  platform::TComponent* head = w.FindComponent(u"pn_over_head");
  if (!title || !head) return;
  std::u16string caption = ops::Caption(head);
  // Cuts off the last four characters: a caption of 10 keeps its first 6, one of 4 or fewer
  // becomes empty. The length test keeps the unsigned subtraction from wrapping round.
  caption = caption.size() > 4 ? caption.substr(0, caption.size() - 4) : std::u16string();
  ops::SetCaption(title, platform::Trim(caption));
  ops::Repaint(title);
}

void MaintenanceCommandEnd(TMainWindowServices& w, const std::vector<vcl::TControl*>& tiles) {
  for (vcl::TControl* t : tiles) t->SetEnabled(true);
  HideMaintenanceForms(w, true);
  ops::SetCaption(w.FindComponent(u"lb_alerts_update_status"), u"");
  w.vgb_hint_hold = false;
  w.show_metro_hint(u"", u"");
  CopyMainTitle(w);
  // Mirrors the start, which stops them first: reminders and the cloud timer stay off until the
  // window is restored.
  MaintenanceTimers(w, true);
}

std::u16string MainCaptionOf(TMainWindowServices& w, std::u16string_view name) {
  if (const platform::TComponent* c = w.FindComponent(name)) return ops::Caption(c);
  return w.TextByKey(name, 1000, 0);
}

std::u16string ModuleMenuCaption(TMainWindowServices& w) {
  if (const platform::TComponent* c = w.FindComponent(u"mm_tool_maint_module")) return ops::Caption(c);
  return MainCaptionOf(w, u"lb_emptymodule") + u" " + MainCaptionOf(w, u"mm_view");
}

std::u16string FormCaptionOf(TMainWindowServices& w, std::u16string_view form, int32_t number,
                             std::u16string_view name) {
  if (vcl::TForm* f = w.FindForm(form))
    if (const platform::TComponent* c = f->FindComponent(name)) return ops::Caption(c);
  return w.TextByKey(name, number, 0);
}

void MaintenanceHelpKey(TMainWindowServices* w, uint16_t& key, const vcl::TControl& question) {
  // The command start disables the tiles it is given, so a question tile among them also blocks F1
  // while the command runs.
  if (key != 112 || !question.Enabled() || !w || !w->proc_help) return;  // F1
  if (vcl::TForm* help = w->FindForm(u"fm9950"); help && help->Visible()) return;
  // A zeroed key counts as handled in the VCL, so F1 is not processed further.
  key = 0;
  w->proc_help(u"", u"-1");
}

}  // namespace dovra
