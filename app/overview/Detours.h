// Opening what an overview message is about: one registry by module code
// (its start tile, the list the record is found in, its key field, its
// grid and the command run on the record), the slide to the start screen
// and into a module that every opening takes, and the view command of the
// messages, which comes back to the messages on the same one.
#pragma once

#include <functional>
#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/db/DataSet.h"

namespace dovra::overview {

struct TDetour {
  // The start tile that opens the module ("tile_book"); empty for none.
  std::u16string Tile = {};
  // The list the record is located in; unset when the command takes the
  // module as it opens.
  std::function<platform::TDataSet*(TMainWindowServices&)> List = {};
  std::u16string KeyField = {};
  // The module's grid, repainted when its list holds at most one row.
  std::u16string Grid = {};
  // Run on the located record (or at once without a list), with its id.
  std::function<void(TMainWindowServices&, int32_t id)> Command = {};
};

// The module's entry, replacing an earlier one of the code.
void RegisterDetour(TMainWindowServices& w, const std::u16string& code, TDetour detour);
const TDetour* FindDetour(TMainWindowServices& w, std::u16string_view code);

// The page slider's two moves, filled by the start screen: to the start
// screen, and into a module through its start tile, each returning once
// it has arrived. Unset: nothing moves.
struct TSlides {
  std::function<void()> ToStart;
  std::function<void(const std::u16string& tile)> OpenTile;
};
TSlides& Slides(TMainWindowServices& w);

// The overview's command of the name (its tile's click), filled by the
// forms it opens; unset does nothing.
TMainWindowServices::TNotifySlot& Command(TMainWindowServices& w, const std::u16string& name);

// Goes to the start screen, then opens the code's module and runs its
// command on the record with the id; false when the code has no entry or
// the record is not found (nothing is opened).
bool OpenSource(TMainWindowServices& w, std::u16string_view code, int32_t id);

// The messages view's command on the current message of quhv_syst_mess:
// an alert or today's item opens its source and comes back on the same
// message; a notice is deleted and runs its command.
void gr_over_data_mess_showit(TMainWindowServices& w);

// The product count lowered by one, never below 0.
void LowerProductCount(TMainWindowServices& w);

// Registers the cloud account's entry ("sclo").
void RegisterOverviewDetours(TMainWindowServices& w);

}  // namespace dovra::overview
