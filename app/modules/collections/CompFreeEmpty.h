// Emptying the fourth collection, as the emptying of chosen modules and a
// change of its kind call it: a backup first, then every "free" row of the
// collection tables and its ratings in one transaction, and its pictures
// after the commit.
#pragma once

#include <cstdint>
#include <string>

#include "app/system/MainWindowServices.h"

namespace dovra {

struct TFreeEmptied {
  bool Done = false;
  std::u16string Reason;  // why nothing was emptied
  int32_t Items = 0;      // the items removed
};

// Runs the maintenance jobs' backup into the slot, then empties the fourth
// collection: its items, movements, categories, types, classes, locations,
// suppliers and reference counters, its ratings, and the master's last
// order of the collection set back to 0; the pictures of its items go once
// that is committed. Without maintenance jobs, or when the backup fails,
// nothing is emptied and the reason says why. The tables' errors reach the
// caller with nothing of the transaction left.
TFreeEmptied EmptyFreeCollection(TMainWindowServices& w, int32_t backupSlot);

}  // namespace dovra
