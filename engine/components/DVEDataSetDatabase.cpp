// The engine dataset's links to its bound database component: the list of
// bound datasets and the record events, with the dataset's LogComponent as
// their Sender.
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDatabase.h"

namespace dve {

// Joining and leaving go through the database's own list, so the database holds a plain pointer to
// this dataset. Neither method touches FDatabase: setting or resetting that pointer is left to the
// caller.
void TDVEDataSet::JoinDatabase(TDVEDatabase& database) {
  database.AddDataSet(this);
}

void TDVEDataSet::LeaveDatabase(TDVEDatabase& database) {
  database.RemoveDataset(this);
}

// A handler counts as assigned only while a database is bound; the null test comes first, so an
// unbound dataset answers false. The Fire methods below rely on this test before they use
// FDatabase.
bool TDVEDataSet::IsBeforeInsertRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->BeforeInsertRecord;
}
bool TDVEDataSet::IsAfterInsertRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->AfterInsertRecord;
}
bool TDVEDataSet::IsBeforeUpdateRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->BeforeUpdateRecord;
}
bool TDVEDataSet::IsAfterUpdateRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->AfterUpdateRecord;
}
bool TDVEDataSet::IsBeforeDeleteRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->BeforeDeleteRecord;
}
bool TDVEDataSet::IsAfterDeleteRecordAssigned() const {
  return FDatabase != nullptr && FDatabase->AfterDeleteRecord;
}

// Returns true when the handler asks to stop the insert. Without a handler abort stays false and
// no value array is built. PostRecord turns true into a database error before the cursor stores
// anything.
bool TDVEDataSet::FireBeforeInsertRecord() {
  bool abort = false;
  if (!IsBeforeInsertRecordAssigned()) return abort;
  const std::vector<TDVEVariant*> values = ValuePointers(FNewFieldValues);
  FDatabase->DoBeforeInsertRecord(FLogComponent, EventTableName(), values, abort);
  return abort;
}

// Runs after the row is stored, so there is no abort flag to hand back.
void TDVEDataSet::FireAfterInsertRecord() {
  if (!IsAfterInsertRecordAssigned()) return;
  const std::vector<TDVEVariant*> values = ValuePointers(FNewFieldValues);
  FDatabase->DoAfterInsertRecord(FLogComponent, EventTableName(), values);
}

// The handler gets two lists in the same field order, so oldValues[2] and newValues[2] belong to
// the same field. The pointers stay owned by the dataset's arrays, and the lists themselves last
// for this call.
bool TDVEDataSet::FireBeforeUpdateRecord() {
  bool abort = false;
  if (!IsBeforeUpdateRecordAssigned()) return abort;
  const std::vector<TDVEVariant*> oldValues = ValuePointers(FOldFieldValues);
  const std::vector<TDVEVariant*> newValues = ValuePointers(FNewFieldValues);
  FDatabase->DoBeforeUpdateRecord(FLogComponent, EventTableName(), oldValues, newValues, abort);
  return abort;
}

void TDVEDataSet::FireAfterUpdateRecord() {
  if (!IsAfterUpdateRecordAssigned()) return;
  const std::vector<TDVEVariant*> oldValues = ValuePointers(FOldFieldValues);
  const std::vector<TDVEVariant*> newValues = ValuePointers(FNewFieldValues);
  FDatabase->DoAfterUpdateRecord(FLogComponent, EventTableName(), oldValues, newValues);
}

// A delete has no new record, so the handler is given the old values, which InternalDelete
// collects beforehand.
bool TDVEDataSet::FireBeforeDeleteRecord() {
  bool abort = false;
  if (!IsBeforeDeleteRecordAssigned()) return abort;
  const std::vector<TDVEVariant*> values = ValuePointers(FOldFieldValues);
  FDatabase->DoBeforeDeleteRecord(FLogComponent, EventTableName(), values, abort);
  return abort;
}

void TDVEDataSet::FireAfterDeleteRecord() {
  if (!IsAfterDeleteRecordAssigned()) return;
  const std::vector<TDVEVariant*> values = ValuePointers(FOldFieldValues);
  FDatabase->DoAfterDeleteRecord(FLogComponent, EventTableName(), values);
}

}  // namespace dve
