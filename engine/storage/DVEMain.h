// The engine's main unit: when the engine starts it makes the dataset list,
// puts the built-in databases "MEMORY" and then "TEMP" into the list of open
// databases; when the engine stops it frees every database left in the
// list, then the dataset list. The session list starts after this unit and
// stops before it. The unit is part of a program that uses any
// of the accessors below.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace dve {

class TDVECursorDataset;
class TDVEMemoryDatabaseData;
class TDVETemporaryDatabaseData;

// The dataset components of the process; they add and remove themselves.
// Thread-safe; the datasets are not owned.
class TDVEDataSetList {
 public:
  void LockList() { FLock.lock(); }
  void UnlockList() { FLock.unlock(); }
  void Add(TDVECursorDataset* dataset);
  void Remove(TDVECursorDataset* dataset);
  int32_t Count();

 private:
  std::recursive_mutex FLock;
  std::vector<TDVECursorDataset*> FItems;
};

// Each is nil before the engine starts and after it stops.
TDVEDataSetList* DVEDataSetList();
// Owned by the list of open databases.
TDVEMemoryDatabaseData* DVEMemoryDatabase();
TDVETemporaryDatabaseData* DVETemporaryDatabase();

}  // namespace dve
