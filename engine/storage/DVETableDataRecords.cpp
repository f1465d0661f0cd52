// The table data's record changes and the BLOB values of record buffers.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVERecordBuffer.h"

namespace dve {

// ---- BLOB values in record buffers ----

namespace {
const TDVEFieldDef& BLOBFieldDef(TDVEBaseFieldManager* fieldManager, int32_t fieldNo) {
  if (!fieldManager) throw EDVEException(10632, u"Nil pointer occured");
  const TDVEFieldDefs& defs = fieldManager->FieldDefs();
  if (fieldNo < 0 || fieldNo >= defs.GetCount())
    throw EDVEException(10632, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, defs.GetCount()});
  return *defs.GetDef(fieldNo);
}
}  // namespace

std::unique_ptr<TDVEStream> TDVETableData::InternalCreateBlobStream(TDVECursor& cursor, bool /*toInsert*/,
                                                                    int32_t fieldNo, TDVEBLOBOpenMode openMode) {
  return DVECreateBLOBValueStream(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, cursor.CurrentRecordBuffer,
                                  openMode, FBLOBValues);
}

void TDVETableData::WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream) {
  const TDVEFieldDef& f = BLOBFieldDef(FFieldManager.get(), fieldNo);
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!recordBuffer) throw EDVEException(10632, u"Nil pointer occured");
  DVEWriteBLOBStreamToRecordBuffer(f, fieldNo, blobStream, recordBuffer, FBLOBValues,
                                   [&] { ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo); });
}

void TDVETableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
  if (!FBLOBFieldsPresent || !recordBuffer) return;
  DVEClearBLOBValue(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, recordBuffer, FBLOBValues, true);
}

void TDVETableData::ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer) {
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBLOBBaseFieldType(defs.GetDef(i)->BaseFieldType)) ClearBLOBFieldInRecordBuffer(recordBuffer, i);
}

void TDVETableData::ClearTemporaryBLOBValues(TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i) && IsBLOBModified(recordBuffer, f))
      ClearBLOBFieldInRecordBuffer(recordBuffer, i);
  }
}

void TDVETableData::SetBLOBValuesModified(bool modified, TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i))
      SetBLOBModified(modified, recordBuffer, f);
  }
}

void TDVETableData::CancelRecord(TDVECursor& cursor, bool /*toInsert*/) {
  ClearTemporaryBLOBValues(cursor);
}

bool TDVETableData::IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  return dve::IsBLOBModified(recordBuffer, fieldDef);
}
void TDVETableData::SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  dve::SetBLOBModified(modified, recordBuffer, fieldDef);
}

bool TDVEAdvancedTableData::InsertRecord(TDVECursor*&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.InsertRecord");
}
bool TDVEAdvancedTableData::DeleteRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.DeleteRecord");
}
bool TDVEAdvancedTableData::UpdateRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UpdateRecord");
}
void TDVEAdvancedTableData::EditRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.EditRecord");
}
void TDVEAdvancedTableData::CancelRecord(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.CancelRecord");
}

int64_t TDVEAdvancedTableData::LastAutoincValue(int32_t, TDVEBaseSession*) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.LastAutoincValue");
}
void TDVEAdvancedTableData::SetLastAutoincValue(int64_t, int32_t, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.SetLastAutoincValue");
}

}  // namespace dve
