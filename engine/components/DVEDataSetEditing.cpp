// The engine dataset: the editing steps as cursor calls with the database's
// record events, and the bulk changes of the SQL layer.
#include <cstring>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

namespace {

// Adds the step's prefix to the cause's message and raises it as a database error naming the
// component. It never returns, which lets callers end a catch block with it.
[[noreturn]] void RaiseWithCause(std::u16string_view prefix, const std::exception& cause, const TComponent* c) {
  DatabaseError(std::u16string(prefix) + ExceptionMessage(cause), c);
}

std::u16string BoolText(bool value) {
  return value ? u"-1" : u"0";
}

}  // namespace

// ---- Value arrays --------------------------------------------------------

void TDVEDataSet::CreateFieldValueArrays() {
  // Drops the earlier arrays first, so a second call does not append to them. Both arrays then
  // hold one value per field definition, and the index is the zero-based field number that
  // CollectFieldValues passes on.
  FreeFieldValueArrays();
  for (int32_t i = 0; i < FAdvFieldDefs->Count(); ++i) {
    FOldFieldValues.push_back(std::make_unique<TDVEVariant>(bftUnknown));
    FNewFieldValues.push_back(std::make_unique<TDVEVariant>(bftUnknown));
  }
}

void TDVEDataSet::FreeFieldValueArrays() {
  FOldFieldValues.clear();
  FNewFieldValues.clear();
}

void TDVEDataSet::CollectFieldValues(std::vector<std::unique_ptr<TDVEVariant>>& values) {
  // Reset before reading, so that a later true means a field was written after these values were
  // taken. SetFieldData raises the flag and PostRecord asks for it.
  FValuesChangedByEventHandler = false;
  for (size_t i = 0; i < values.size(); ++i) GetFieldValue(*values[i], static_cast<int32_t>(i), false, true);
}

void TDVEDataSet::ClearFieldValues(std::vector<std::unique_ptr<TDVEVariant>>& values) {
  for (auto& v : values) v->Clear(bftUnknown);
}

std::vector<TDVEVariant*> TDVEDataSet::ValuePointers(const std::vector<std::unique_ptr<TDVEVariant>>& values) {
  // The list borrows the values and must not outlive the array or a call of FreeFieldValueArrays.
  std::vector<TDVEVariant*> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(v.get());
  return out;
}

std::u16string TDVEDataSet::EventTableName() const {
  const TDVECursor* c = FHandle.Get();
  return c != nullptr ? c->TableName : std::u16string(kDVEUnknownTableName);
}

void TDVEDataSet::FreeEditRecordBuffer() {
  // The cursor may still point at this buffer after a failed post, so its pointer is cleared
  // before the memory goes. With the cursor already gone, the memory returns straight to the
  // engine's memory manager.
  if (FEditRecordBuffer == nullptr) return;
  if (TDVECursor* c = FHandle.Get()) {
    if (c->EditRecordBuffer == FEditRecordBuffer) c->EditRecordBuffer = nullptr;
    c->FreeRecordBuffer(FEditRecordBuffer);
  } else {
    DVEMemoryManager().FreeAndNilMem(FEditRecordBuffer);
  }
}

// ---- A. Insert -----------------------------------------------------------

void TDVEDataSet::InternalInsert() {
  // The base inserts only from browsing and enters dsInsert after this step.
  DVE_ASSERT(State() == dsBrowse);
  TDVECursor* c = FHandle.Get();
  if (c == nullptr || FReadOnly) return;
  // The cursor works on whichever buffer CurrentRecordBuffer names, so it is set before each
  // cursor step; reading field values can have moved it.
  c->CurrentRecordBuffer = ActiveRecordBuffer();
  c->InternalInsert();
}

// ---- B. Edit -------------------------------------------------------------

void TDVEDataSet::InternalEdit() {
  // The base edits only from browsing and enters dsEdit after this step.
  DVE_ASSERT(State() == dsBrowse);
  if (FReadOnly) return;
  TDVECursor& c = CheckedCursor(10065);
  uint8_t* active = ActiveRecordBuffer();
  if (active == nullptr) throw EDVEException(10067, dstext::kNilPointer);
  c.CurrentRecordBuffer = active;
  // A database error passes through unchanged and must be caught first, or the general handler
  // would wrap it a second time. Other exceptions become database errors with the step's prefix.
  try {
    c.InternalEdit();
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    RaiseWithCause(dstext::kErrorEditing, e, this);
  }
  if (c.ErrorCode == -9) DatabaseError(dstext::kUpdateTemporary, this);
  if (c.ErrorCode != 0) return;
  // Takes a copy of the record before the user changes any field. PostRecord later lends it to the
  // cursor, which then has both the old and the new record. A copy left from an earlier edit is
  // freed first.
  FreeEditRecordBuffer();
  FEditRecordBuffer = c.AllocateRecordBuffer();
  std::memcpy(FEditRecordBuffer, active, static_cast<size_t>(c.RecordSize));
  // The old values must be read now, while the active buffer still holds the unchanged record.
  if (IsUpdateEventAssigned()) CollectFieldValues(FOldFieldValues);
}

// ---- C. Post -------------------------------------------------------------

void TDVEDataSet::InternalPost() {
  if (!Active()) throw EDVEException(10029, dstext::kDataSetNotOpened);
  if (State() != dsEdit && State() != dsInsert) throw EDVEException(10030, dstext::kNotInInsertOrEditMode);
  if (FReadOnly) throw EDVEException(10032, dstext::kReadOnlyMode);
  // The state picks insert or update; 10048 is the error code used if the cursor is missing.
  PostRecord(State() == dsInsert, 10048, ActiveRecordBuffer());
}

// Stores the cursor's current record and turns a failure into an exception, so callers may treat a
// normal return as success. The cursor reports in two ways, by exception or by ErrorCode, and both
// are handled here.
void TDVEDataSet::PostToCursor(TDVECursor& c, bool insert, int32_t nilCursorCode) {
  try {
    c.InternalPost(insert);
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    RaiseWithCause(insert ? dstext::kErrorInserting : dstext::kErrorUpdating, e, this);
  }
  // The copy from InternalEdit is given up only after a successful update. After a failure it
  // stays, so the edit can be posted again or cancelled.
  if (!insert && c.ErrorCode == 0) {
    c.EditRecordBuffer = nullptr;
    FreeEditRecordBuffer();
  }
  if (c.ErrorCode != 0) {
    // The code also tells which caller this is: 10078 comes from InternalAddRecord. With ErrorCode
    // -1 that caller gets a message with the table name and two flags, while a normal post with
    // 10048 gets the cursor's own message.
    if (nilCursorCode == 10078 && c.ErrorCode == -1) {
      DatabaseErrorFmt(dstext::kErrorAdding, {c.TableName, BoolText(c.InMemory), BoolText(c.Temporary)}, this);
    }
    DatabaseError(c.ErrorMessage, this);
  }
}

// ---- Direct rows ---------------------------------------------------------

bool TDVEDataSet::BeginDirectRows() {
  // Admits temporary tables only; BeginDirectCopy takes any table but asks more of the handlers
  // and fields.
  TDVECursor* c = FHandle.Get();
  if (c == nullptr || !c->IsTemporaryTable()) return false;
  return BeginDirectRowsOfAnyTable();
}

bool TDVEDataSet::BeginDirectCopy() {
  // Direct rows bypass SetFieldData, so field validation and change events would not run. A
  // dataset that has such handlers, cancel handlers or read-only fields is therefore refused and
  // must use normal inserts.
  if (BeforeCancel || AfterCancel) return false;
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TField* f = Fields(i);
    if (f->ReadOnly() || f->OnValidate || f->OnChange) return false;
  }
  return BeginDirectRowsOfAnyTable();
}

bool TDVEDataSet::BeginDirectRowsOfAnyTable() {
  // True means direct rows may start, and the caller must finish with EndDirectRows. Every
  // condition names something a normal insert would serve and direct rows skip: record events,
  // dataset handlers, data sources, filters, calculated, required or BLOB fields. All tests come
  // before the allocation, so a refusal leaves nothing to release.
  TDVECursor* c = FHandle.Get();
  if (c == nullptr || !Active() || State() != dsBrowse || FReadOnly || Filtered() || HasDataSources() ||
      CalcFieldsSize() != 0 || IsInsertEventAssigned() || !c->VisibleFieldDefs)
    return false;
  if (BeforeInsert || AfterInsert || OnNewRecord || BeforePost || AfterPost || BeforeScroll || AfterScroll ||
      OnCalcFields || OnPostError)
    return false;
  for (int32_t i = 0; i < c->VisibleFieldDefs->GetCount(); ++i)
    if (IsBLOBAdvancedFieldType(c->VisibleFieldDefs->GetDef(i)->AdvancedFieldType)) return false;
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (Fields(i)->Required() || Fields(i)->FieldKind() != platform::fkData) return false;
  if (!FDirectRow) FDirectRow = AllocRecordBuffer();
  // Remembered so that EndDirectRows can point the cursor back at the buffer it had before.
  LDirectRowsBefore = c->CurrentRecordBuffer;
  FDirectRowsPosted = false;
  return true;
}

// Prepares FDirectRow as an empty record and starts an insert on the cursor alone. This step does
// not go through the dataset's own Insert. The order per row is StartDirectRow, the field setters,
// then PostDirectRow or CancelDirectRow.
void TDVEDataSet::StartDirectRow() {
  TDVECursor& c = CheckedCursor(10054);
  InternalInitRecord(FDirectRow);
  c.CurrentRecordBuffer = FDirectRow;
  c.InternalInsert();
}

void TDVEDataSet::SetDirectFieldValue(TDVEVariant& value, int32_t fieldNo) {
  TDVECursor& c = CheckedCursor(10316);
  c.CurrentRecordBuffer = FDirectRow;
  c.SetFieldValue(value, fieldNo, false, nullptr);
}

void TDVEDataSet::PostDirectRow() {
  TDVECursor& c = CheckedCursor(10048);
  c.CurrentRecordBuffer = FDirectRow;
  PostToCursor(c, true, 10048);
  // Reached only when PostToCursor did not throw, so the flag means at least one row was really
  // stored.
  FDirectRowsPosted = true;
  FInsertOrEditComplete = true;
}

void TDVEDataSet::CancelDirectRow() {
  TDVECursor& c = CheckedCursor(10066);
  c.CurrentRecordBuffer = FDirectRow;
  c.InternalCancel(true);
}

// The bytes must already be in the engine's form, as none of SetFieldData's conversions happen
// here. The record is passed explicitly, so the cursor's current buffer does not matter. FieldNo
// counts from 1, the cursor from 0.
void TDVEDataSet::SetDirectFieldBytes(const TField& field, const void* bytes) {
  TDVECursor& c = CheckedCursor(10051);
  c.SetFieldData(field.FieldNo() - 1, bytes, FDirectRow);
}

void TDVEDataSet::EndDirectRows() {
  // The window takes the last row posted from its buffer, as after a Post.
  platform::TScopeExit release([this] {
    // Runs on every way out, also when Resync throws. The old buffer is put back only if the
    // cursor still points at the direct row, since Resync may have moved it, and this must precede
    // freeing that row.
    if (TDVECursor* c = FHandle.Get(); c && c->CurrentRecordBuffer == FDirectRow)
      c->CurrentRecordBuffer = LDirectRowsBefore;
    if (FDirectRow) FreeRecordBuffer(FDirectRow);
    FDirectRow = nullptr;
  });
  // With no row stored the window is still right and needs no resync.
  if (!FDirectRowsPosted) return;
  FDirectRowsPosted = false;
  CursorPosChanged();
  Resync(0);
}

void TDVEDataSet::PostRecord(bool insert, int32_t nilCursorCode, uint8_t* record) {
  // Both callers refused any other state.
  DVE_ASSERT(State() == (insert ? dsInsert : dsEdit));
  TDVECursor& c = CheckedCursor(nilCursorCode);
  // Runs however the method is left, so a blocked or failed post leaves no new values behind.
  platform::TScopeExit clearValues([&d = *this, insert = insert] {
    ClearFieldValues(d.FNewFieldValues);
    if (!insert) ClearFieldValues(d.FOldFieldValues);
  });

  c.CurrentRecordBuffer = record;
  // Comes before the values are collected and the handlers run, so an exception here stops the
  // post before any event.
  TDataSet::InternalPost();
  if (!insert) c.EditRecordBuffer = FEditRecordBuffer;
  if (insert ? IsInsertEventAssigned() : IsUpdateEventAssigned()) CollectFieldValues(FNewFieldValues);
  if (insert) {
    // DatabaseError throws, so a blocked record never reaches the cursor and the dataset stays in
    // its state.
    if (FireBeforeInsertRecord()) DatabaseError(dstext::kInsertBlocked, this);
  } else {
    if (FireBeforeUpdateRecord()) DatabaseError(dstext::kUpdateBlocked, this);
  }
  c.CurrentRecordBuffer = record;  // reading the values used the active buffer
  PostToCursor(c, insert, nilCursorCode);
  FInsertOrEditComplete = true;
  if (insert ? IsAfterInsertRecordAssigned() : IsAfterUpdateRecordAssigned()) {
    // The before handler may have written fields. Collecting set the flag to false and
    // SetFieldData set it to true, so the values are read again and the after handler sees what
    // was stored.
    if (FValuesChangedByEventHandler) CollectFieldValues(FNewFieldValues);
    if (insert) {
      FireAfterInsertRecord();
    } else {
      FireAfterUpdateRecord();
    }
  }
}

// ---- D. Adding a complete record -----------------------------------------

void TDVEDataSet::InternalAddRecord(const void* buffer, bool /*append*/) {
  if (!Active()) throw EDVEException(10075, dstext::kDataSetNotOpened);
  if (State() != dsInsert) throw EDVEException(10076, dstext::kNotInInsertOrEditMode);
  if (FReadOnly) throw EDVEException(10077, dstext::kReadOnlyMode);
  CheckedCursor(10078);
  // The caller's buffer is posted itself, without a copy; the const is cast away because the
  // cursor's current buffer is a writable pointer.
  PostRecord(true, 10078, static_cast<uint8_t*>(const_cast<void*>(buffer)));
}

// ---- E. Cancel -----------------------------------------------------------

void TDVEDataSet::InternalCancel() {
  // The base class cancels only an edit or an insert.
  DVE_ASSERT(State() == dsEdit || State() == dsInsert);
  if (State() == dsEdit && IsUpdateEventAssigned()) ClearFieldValues(FOldFieldValues);
  TDVECursor& c = CheckedCursor(10066);
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  // The cursor lets go of the copy before it is freed, and both happen before the cursor's own
  // cancel, which is told whether an insert or an edit ends.
  if (c.EditRecordBuffer == FEditRecordBuffer) c.EditRecordBuffer = nullptr;
  FreeEditRecordBuffer();
  c.InternalCancel(State() == dsInsert);
}

// ---- F. Delete -----------------------------------------------------------

void TDVEDataSet::InternalDelete() {
  if (!Active()) throw EDVEException(10068, dstext::kDataSetNotOpened);
  if (FReadOnly) throw EDVEException(10069, dstext::kReadOnlyMode);
  TDVECursor& c = CheckedCursor(10070);
  if (ActiveRecordBuffer() == nullptr) throw EDVEException(10071, dstext::kNilPointer);
  // An open edit is dropped first, so the delete works on the record without pending changes. The
  // active buffer is asked for again afterwards, because Cancel may change it.
  if (State() == dsEdit) Cancel();
  platform::TScopeExit clearValues([&d = *this] { ClearFieldValues(d.FOldFieldValues); });
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  // Read before the cursor deletes; the after handler is given these same values once the record
  // is gone.
  if (IsDeleteEventAssigned()) CollectFieldValues(FOldFieldValues);
  if (FireBeforeDeleteRecord()) DatabaseError(dstext::kDeleteBlocked, this);
  try {
    c.InternalDelete();
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    RaiseWithCause(dstext::kErrorDeleting, e, this);
  }
  // The cases need no break, since DatabaseError does not return. Known codes get their own text,
  // the rest the cursor's message.
  switch (c.ErrorCode) {
    case 0:
      break;
    case -10:
      DatabaseError(dstext::kDeleteTemporary, this);
    case -3:
      DatabaseError(std::u16string(dstext::kErrorDeleting) + c.ErrorMessage, this);
    case -5:
      DatabaseError(dstext::kDeleteModified, this);
    case -7:
      DatabaseError(dstext::kDeleteDeleted, this);
    default:
      DatabaseError(c.ErrorMessage, this);
  }
  FDeleteRecordFlag = true;
  if (IsAfterDeleteRecordAssigned()) FireAfterDeleteRecord();
}

// ---- Bulk changes ----------------------------------------------------------

void TDVEDataSet::DeleteVisibleRecords() {
  if (!Active()) throw EDVEException(11304, dstext::kDataSetNotOpened);
  if (FReadOnly) throw EDVEException(11305, dstext::kReadOnlyMode);
  TDVECursor& c = CheckedCursor(11306);
  // Puts the dataset on the first record and gives the cursor that buffer before the bulk delete.
  // The record events of InternalDelete are not fired from here.
  First();
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  c.DeleteVisibleRecords();
}

void TDVEDataSet::RememberReadTexts(bool remember) {
  if (TDVECursor* c = FHandle.Get()) c->SetRememberReadTexts(remember);
}

void TDVEDataSet::UpdateVisibleRecords(TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values) {
  if (!Active()) throw EDVEException(11463, dstext::kDataSetNotOpened);
  if (FReadOnly) throw EDVEException(11464, dstext::kReadOnlyMode);
  TDVECursor& c = CheckedCursor(11465);
  // The same preparation as for the bulk delete. The rows are changed by the cursor in one call,
  // without PostRecord and its events.
  First();
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  c.UpdateVisibleRecords(fieldNames, values, false);
}

}  // namespace dve
