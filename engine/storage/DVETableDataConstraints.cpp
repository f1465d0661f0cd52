// The table data's constraint checks.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVEExcept.h"

namespace dve {

// Passes each record check to the constraint manager and answers whether a unique constraint's
// index would refuse a record. A table with no constraints skips the check.
void TDVETableData::CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer,
                                     uint8_t* oldRecordBuffer, bool toInsert, const TDVERecordID& currentRecordID,
                                     bool skipFKCheck) {
  if (FConstraintManager && !FConstraintManager->Empty())
    FConstraintManager->CheckConstraints(cursor, sessionID, newRecordBuffer, oldRecordBuffer, toInsert, currentRecordID,
                                         skipFKCheck);
}

bool TDVETableData::IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID, const uint8_t* newRecordBuffer,
                                             const uint8_t* oldRecordBuffer, bool toInsert,
                                             const TDVERecordID& /*currentRecordID*/) {
  // With no records nothing can collide, so the index is not opened and a missing index manager
  // raises no error.
  if (InternalGetRecordCount() <= 0) return false;
  if (!FIndexManager) throw EDVEException(20018, u"Index not found");
  TDVEIndex* index = FIndexManager->OpenIndex(indexID);
  // An update also hands over the old record, because the index judges the change from one record
  // to the other.
  return toInsert ? !index->CanInsertRecord(sessionID, newRecordBuffer)
                  : !index->CanUpdateRecord(sessionID, oldRecordBuffer, newRecordBuffer);
}

}  // namespace dve
