// What the maintenance forms do alike around a command: its coded
// question, the start (medication reminders and the cloud timer off, the
// tiles disabled, the maintenance forms hidden, the main window cleared)
// and the end (the tiles enabled again, the forms closed, the status, hint
// and title put back, reminders and timer on again), and their texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace dovra {

class TMainWindowServices;

// The code ("[M108001] ") and its text as a confirmation with Yes and No,
// always shown (the text on the main window's lb_msg1 first); true on Yes.
bool ConfirmMaintenance(TMainWindowServices& w, const char16_t* code, const std::u16string& text);
// The code and its text as a note with OK, always shown.
void TellMaintenance(TMainWindowServices& w, const char16_t* code, const std::u16string& text,
                     platform::vcl::TMsgDlgType type);

// The cloud form's parts the maintenance calls, which the cloud fills:
// giving up the cloud contract before the database is emptied, and the
// removal of the signed-in user on the back end. Unset: skipped; the local
// cloud data go all the same.
struct TMaintenanceCloudSlots {
  std::function<void()> BAAS_Delete_Contract;
  std::function<void()> BAAS_Delete_User;
};
TMaintenanceCloudSlots& MaintenanceCloudSlots();
// Runs a cloud slot when set, swallowing what the back end answers.
void RunCloudSlot(const std::function<void()>& slot);

// The command frame over the tiles given.
void MaintenanceCommandStart(TMainWindowServices& w, const std::vector<platform::vcl::TControl*>& tiles,
                             bool closeScreens = true);
void MaintenanceCommandEnd(TMainWindowServices& w, const std::vector<platform::vcl::TControl*>& tiles);
// Medication reminders and the cloud timer on or off.
void MaintenanceTimers(TMainWindowServices& w, bool on);
// The forms of the maintenance (fm1080, fm1083, fm1091, the settings
// fm1090) hidden where they show, or closed.
void HideMaintenanceForms(TMainWindowServices& w, bool close);
// The main window's title again from the overview's head.
void CopyMainTitle(TMainWindowServices& w);
// Clears the main window for a long run (the overlay closed, the player
// stopped, no page shown).
void ClearScreensForMaintenance(TMainWindowServices& w);

// A caption of the main window, or its text row while the window has no
// such component.
std::u16string MainCaptionOf(TMainWindowServices& w, std::u16string_view name);
// The menu item of the emptying of modules: its caption, or the one the
// language switch gives it while the window has no such item.
std::u16string ModuleMenuCaption(TMainWindowServices& w);
// A caption of another form's component, or its text row (tag 0).
std::u16string FormCaptionOf(TMainWindowServices& w, std::u16string_view form, int32_t number,
                             std::u16string_view name);

// F1 opens the form's help while its help tile is enabled.
void MaintenanceHelpKey(TMainWindowServices* w, uint16_t& key, const platform::vcl::TControl& question);

}  // namespace dovra
