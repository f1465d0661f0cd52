#include "app/overview/Overview.h"

#include "app/overview/Alerts.h"
#include "app/overview/Commands.h"
#include "app/overview/ReminderFiles.h"
#include "platform/vcl/Controls.h"

namespace dovra::overview {

namespace {
constexpr std::u16string_view kStateName = u"ovr_overview_state";
}

TOverviewState::TOverviewState(platform::TComponent* owner) : TComponent(owner) {
  SetName(std::u16string(kStateName));
}

TOverviewState& State(TMainWindowServices& w) {
  if (auto* state = dynamic_cast<TOverviewState*>(w.FindComponent(kStateName))) return *state;
  return *new TOverviewState(&w);
}

void FocusIfShowing(platform::TComponent* c) {
  auto* control = dynamic_cast<platform::vcl::TWinControl*>(c);
  for (const platform::vcl::TWinControl* up = control; up; up = up->Parent())
    if (!up->Visible() || !up->Enabled()) return;
  if (control) control->SetFocus();
}

void InstallOverview(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  State(w);
  w.proc_start_alerts = [p](const std::u16string& type) { proc_start_alerts(*p, type); };
  w.background_export_details = [p](const std::u16string& kind, const std::u16string& lang,
                                    const std::u16string& inhvco) {
    background_export_details(*p, kind, lang, inhvco);
  };
  RegisterOverviewDetours(w);
  InstallOverviewCommands(w);
}

}  // namespace dovra::overview
