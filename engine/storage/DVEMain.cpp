/*
 * Registers a start and stop pair with the engine through a static object; the accessors hand out
 * what the pair set up. Stop undoes start in reverse: databases go first, then the dataset list,
 * and the memory manager, acquired first, is released last. The accessors take no lock.
 */
#include "engine/storage/DVEMain.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVETempEngine.h"

namespace dve {

void TDVEDataSetList::Add(TDVECursorDataset* dataset) {
  std::lock_guard lock(FLock);
  FItems.push_back(dataset);
}

void TDVEDataSetList::Remove(TDVECursorDataset* dataset) {
  std::lock_guard lock(FLock);
  // Erases every entry equal to dataset: one added twice goes entirely, an absent one changes
  // nothing.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), dataset), FItems.end());
}

int32_t TDVEDataSetList::Count() {
  std::lock_guard lock(FLock);
  // May be outdated on return unless the caller holds LockList, which the recursive mutex permits.
  return static_cast<int32_t>(FItems.size());
}

namespace {

// Written and read on the main thread only, at start and stop.
std::unique_ptr<TDVEDataSetList> gDataSetList;
TDVEMemoryDatabaseData* gMemoryDatabase = nullptr;
TDVETemporaryDatabaseData* gTemporaryDatabase = nullptr;

void StartMain() {
  DVEAcquireMemoryManager();
  gDataSetList = std::make_unique<TDVEDataSetList>();
  {
    TDVEDatabaseDataList& databases = DVEDatabaseDataList();
    std::lock_guard lock(databases);
    auto memory = std::make_unique<TDVEMemoryDatabaseData>("MEMORY");
    // Taken before the move, which leaves memory null.
    gMemoryDatabase = memory.get();
    databases.Add(std::move(memory));
    auto temporary = std::make_unique<TDVETemporaryDatabaseData>();
    gTemporaryDatabase = temporary.get();
    databases.Add(std::move(temporary));
  }
}

void StopMain() {
  {
    TDVEDatabaseDataList& databases = DVEDatabaseDataList();
    std::lock_guard lock(databases);
    // The first database goes until none is left.
    while (databases.Count() > 0) databases.Free(databases.Get(0));
  }
  // The loop above freed both objects, so these pointers would dangle.
  gMemoryDatabase = nullptr;
  gTemporaryDatabase = nullptr;
  gDataSetList.reset();
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoMain, "DVEMain", &StartMain, &StopMain);

}  // namespace

TDVEDataSetList* DVEDataSetList() {
  return gDataSetList.get();
}
TDVEMemoryDatabaseData* DVEMemoryDatabase() {
  return gMemoryDatabase;
}
TDVETemporaryDatabaseData* DVETemporaryDatabase() {
  return gTemporaryDatabase;
}

}  // namespace dve
