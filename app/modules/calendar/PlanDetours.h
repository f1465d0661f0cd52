// Where the calendar's entries of other modules are handled: per category
// the module's start tile, its list and key, its grid and its record
// commands, which each module fills as its panel comes; the owner's
// birthday row targets the overview's owner profile.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/db/DataSet.h"

namespace dovra {

struct TPlanTarget {
  std::u16string Tile = {};  // "tile_todo"
  // The list the linked record is located in; unset: none (the owner's).
  std::function<platform::TDataSet*(TMainWindowServices&)> List = {};
  std::u16string KeyField = u"id";
  std::u16string Grid = {};  // nudged when its list holds at most one row
  // Each runs on the list's current record; unset: that tile stays off.
  TMainWindowServices::TNotifySlot View = {}, Modify = {}, Delete = {}, Copy = {};
};

// The targets by category "P", "D", "T", and "O" for the owner's row.
using TPlanTargets = std::map<std::u16string, TPlanTarget>;

// How long a detour waits for the page slider at each move.
inline constexpr uint32_t kPlanDetourWaitMs = 5000;

}  // namespace dovra
