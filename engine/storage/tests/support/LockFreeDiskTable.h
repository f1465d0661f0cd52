// A disk table for tests that run without the transactional table layer:
// every table lock is granted and a session's pages are committed as the
// table cache commits them.
#pragma once

#include <memory>
#include <string>

#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskTableData.h"

namespace dve::testing {

class LockFreeDiskTable final : public TDVEDiskTableData {
 public:
  using TDVEDiskTableData::TDVEDiskTableData;
  void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) override {
    TDVETableData::ApplyChanges(state1, stateType2, state2);
  }
  void LockTable(bool, TDVEBaseSession*, int32_t, bool) override {}
  void UnlockTable(bool, TDVEBaseSession*, bool) override {}

 protected:
  bool LockTableForCursor(int32_t, bool) override { return true; }
  bool UnlockTableForCursor(int32_t, bool) override { return true; }
};

// A lock-free table of that name, registered with the database that owns it.
inline LockFreeDiskTable& RegisterLockFreeTable(TDVEDiskDatabaseData& db, const std::u16string& name) {
  auto owned = std::make_unique<LockFreeDiskTable>(&db);
  owned->SetTableName(name);
  return static_cast<LockFreeDiskTable&>(*db.RegisterTableData(std::move(owned)));
}

}  // namespace dve::testing
