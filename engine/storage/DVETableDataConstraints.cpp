// The table data's constraint checks and constraint removal.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"

namespace dve {

void TDVETableData::CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer,
                                     uint8_t* oldRecordBuffer, bool toInsert, const TDVERecordID& currentRecordID,
                                     bool skipFKCheck) {
  if (FConstraintManager && !FConstraintManager->Empty())
    FConstraintManager->CheckConstraints(cursor, sessionID, newRecordBuffer, oldRecordBuffer, toInsert, currentRecordID,
                                         skipFKCheck);
}

void TDVETableData::DeleteConstraint(TDVECursor&, const std::u16string&, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteConstraint");
}

}  // namespace dve
