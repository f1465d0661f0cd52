// The engine dataset: record buffers, fetching, record numbers, bookmarks,
// key buffers and the index-field map.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

namespace {

// The cursor's saved position, given back when the scope ends.
class TSavedPosition {
 public:
  explicit TSavedPosition(TDVECursor& cursor) : FCursor(cursor), FPosition(cursor.SavePosition()) {}
  ~TSavedPosition() {
    // The position is restored before it is freed, as restoring still needs it.
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
  }
  // The object owns the saved position, and a copy would free it a second time.
  TSavedPosition(const TSavedPosition&) = delete;
  TSavedPosition& operator=(const TSavedPosition&) = delete;

 private:
  TDVECursor& FCursor;
  void* FPosition;
};

// A record buffer of the cursor, freed when the scope ends.
class TScratchBuffer {
 public:
  explicit TScratchBuffer(TDVECursor& cursor) : FCursor(cursor), FBuffer(cursor.AllocateRecordBuffer()) {}
  ~TScratchBuffer() { FCursor.FreeRecordBuffer(FBuffer); }
  // Copying is ruled out for the same reason as above: the buffer has one owner and is freed once.
  TScratchBuffer(const TScratchBuffer&) = delete;
  TScratchBuffer& operator=(const TScratchBuffer&) = delete;
  uint8_t* Get() const { return FBuffer; }

 private:
  TDVECursor& FCursor;
  uint8_t* FBuffer;
};

TDVERecordID InsertedRecordID() {
  // InternalInitRecord stores this ID in a new record and RecNo compares with it, so both must
  // take it from here.
  return {-1, 0xFFFF};
}

}  // namespace

// ---- Record buffers ------------------------------------------------------

TRecordBuffer TDVEDataSet::AllocRecordBuffer() {
  return CheckedCursor(10052).AllocateRecordBuffer();
}

void TDVEDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // A buffer can still be handed back when the cursor is gone; the memory manager then frees it
  // directly.
  if (TDVECursor* c = FHandle.Get()) {
    c->FreeRecordBuffer(buffer);
  } else {
    DVEMemoryManager().FreeAndNilMem(buffer);
  }
}

int32_t TDVEDataSet::GetRecordSize() {
  return CheckedCursor(10055).RecordSize;
}

// The state decides which buffer counts as the record. Code that wants another record read sets
// FFilterBuffer and enters dsFilter, as LocateRecord does. A null answer means there is no record,
// and RecNo turns it into -1.
uint8_t* TDVEDataSet::ActiveRecordBuffer() {
  if (!FHandle) return nullptr;
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsSetKey:
      return FKeyBuffer;
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

void TDVEDataSet::InternalInitRecord(TRecordBuffer buffer) {
  TDVECursor& c = CheckedCursor(10054);
  if (buffer == nullptr) throw EDVEException(10054, dstext::kNilPointer);
  c.InternalInitRecord(buffer, true);
  ClearCalcFields(buffer);
  // The flag and the ID are both needed: RecNo takes a record for a new one only when the two
  // agree.
  buffer[c.BookmarkOffset + bookmark::kFlagOffset] = bookmark::kFlagInserted;
  DVEStoreRecordID(InsertedRecordID(), buffer + c.BookmarkOffset);
}

void TDVEDataSet::ClearCalcFields(TRecordBuffer buffer) {
  TDVECursor& c = CheckedCursor(10039);
  // Without calculated fields there is no area to clear, and a null buffer is let through quietly,
  // unlike in InternalInitRecord.
  if (CalcFieldsSize() == 0 || buffer == nullptr) return;
  std::memset(buffer + c.CalculatedFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TDVEDataSet::ClearAndGetCalcFields(uint8_t* recordBuffer) {
  // The platform's pass clears the buffer's calculated fields, then fills
  // them.
  GetCalcFields(recordBuffer);
}

// ---- Fetching ------------------------------------------------------------

TGetResult TDVEDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TDVECursor& c = CheckedCursor(10041);
  // Once an insert or edit is complete the cursor's working buffer already holds the record, so a
  // fetch of the current one takes it from there instead of reading it again.
  const bool reuse = FInsertOrEditComplete && mode == gmCurrent;
  // The copy is left out when the working buffer is the target itself, as memcpy must not be given
  // overlapping memory.
  if (reuse && c.CurrentRecordBuffer != nullptr && c.CurrentRecordBuffer != buffer) {
    std::memcpy(buffer, c.CurrentRecordBuffer, static_cast<size_t>(c.RecordSize));
  }
  c.CurrentRecordBuffer = buffer;
  // A set FDeleteRecordFlag, or a cursor standing before the first or after the last record, means
  // that the cursor's own position counts and must not be replaced by the platform's. SetRecNo
  // relies on this.
  if (!FDeleteRecordFlag && !reuse && !c.FirstPosition && !c.LastPosition && Active() && ActiveBuffer() != nullptr) {
    // Next and prior move from the record the platform regards as current.
    const int32_t current = CurrentRecord();
    // The current index can lie outside the buffers held; the cursor's ID is then left as it is.
    if (current >= 0 && current < BufferCount()) {
      c.CurrentRecordID = DVELoadRecordID(Buffer(current) + c.BookmarkOffset);
    }
  }
  TDVEGetRecordResult result = grrOK;
  // The starting ID is kept so that the repair loop can tell a cursor that has not moved.
  const TDVERecordID before = c.CurrentRecordID;
  if (!reuse) {
    // The table is indexed by the fetch mode, so its order must follow the values of gmCurrent,
    // gmNext and gmPrior.
    static constexpr TDVEGetRecordMode kModes[] = {grmCurrent, grmNext, grmPrior};
    // A failed read leaves what failed in the cursor's error fields.
    c.ErrorCode = 0;
    c.ErrorMessage.clear();
    // A throw and a returned grrError end up as the same result, so the repair loop and the
    // doCheck branch handle both alike.
    const auto read = [&] {
      try {
        return c.GetRecordBuffer(kModes[mode]);
      } catch (const std::exception& e) {
        c.ErrorMessage = platform::ExceptionMessage(e);
        return grrError;  // a cursor failure is the error result; DoCheck decides
      }
    };
    result = read();
    // A repair's scan goes on past a row it cannot load: its cursor then
    // stands on that row. Each step must move to a row not passed yet, and
    // no more rows are passed than the table can hold.
    if (result == grrError && c.Repair && mode != gmCurrent) {
      // If reads fail on row B, then on C, then on B again, B and C are passed over and the loop
      // stops at the second B with the result still grrError.
      std::vector<TDVERecordID> passed;
      // A negative count is taken as 0. With 100 records at most 116 rows are passed, and with
      // none 16.
      const int64_t most = std::max<int64_t>(c.GetRecordCount(), 0) + 16;
      while (result == grrError && !c.FirstPosition && !c.LastPosition && !(c.CurrentRecordID == before) &&
             std::find(passed.begin(), passed.end(), c.CurrentRecordID) == passed.end() &&
             static_cast<int64_t>(passed.size()) < most) {
        passed.push_back(c.CurrentRecordID);
        ++FRowsPassedOver;
        c.ErrorCode = 0;
        c.ErrorMessage.clear();
        result = read();
      }
    }
  } else {
    // No read ran on this path, so the calculated fields and bookmark data are brought up to date
    // here; the result stays grrOK.
    c.GetCalcFieldsAndBookMarkData(false);
  }
  // Both flags hold for one fetch. They are cleared before the switch so that a throw there does
  // not carry them into the next fetch.
  FInsertOrEditComplete = false;
  FDeleteRecordFlag = false;
  switch (result) {
    case grrOK:
      return grOK;
    case grrBOF:
      return grBOF;
    case grrEOF:
      return grEOF;
    default:
      if (doCheck) {
        // The storage layer's cause, with its page and code, is the useful part.
        if (c.ErrorMessage.empty()) throw EDVEException(10026, dstext::kCannotRetrieveRecord);
        throw EDVEException(10026, std::u16string(dstext::kCannotRetrieveRecord) + u": " + c.ErrorMessage);
      }
      return grError;
  }
}

bool TDVEDataSet::GetCurrentRecord(uint8_t* buffer) {
  TDVECursor* c = FHandle.Get();
  if (c == nullptr || IsEmpty() || ActiveBuffer() == nullptr) return false;
  // Only a record that stands in the table can be read again; one flagged as inserted, or as
  // before the first or after the last, gives false.
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // This moves the cursor to the active record, which the read below then takes as its current
  // one.
  UpdateCursorPos();
  uint8_t* saved = c->CurrentRecordBuffer;
  c->CurrentRecordBuffer = buffer;
  bool ok = false;
  try {
    ok = c->GetRecordBuffer(grmCurrent) == grrOK;
  } catch (const std::exception&) {
    ok = false;  // the record cannot be read: the answer is false
  }
  // The catch above falls through to here, so the cursor gets its own buffer back after a failed
  // read too.
  c->CurrentRecordBuffer = saved;
  return ok;
}

TDVERecordID TDVEDataSet::GetCurrentRecordID() {
  return CheckedCursor(11352).CurrentRecordID;
}

void TDVEDataSet::InternalFirst() {
  CheckedCursor(10044).InternalFirst();
}

void TDVEDataSet::InternalLast() {
  CheckedCursor(10045).InternalLast();
}

void TDVEDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  TDVECursor& c = CheckedCursor(10046);
  if (buffer == nullptr) throw EDVEException(10047, dstext::kNilPointer);
  c.CurrentRecordID = DVELoadRecordID(buffer + c.BookmarkOffset);
  // An ID alone does not set the position: while either flag is on, GetRecord regards the cursor
  // as standing at an end of the table.
  c.FirstPosition = false;
  c.LastPosition = false;
}

// ---- Bookmarks -----------------------------------------------------------

TBookmarkFlag TDVEDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  TDVECursor& c = CheckedCursor(10059);
  if (buffer == nullptr) throw EDVEException(10060, dstext::kNilPointer);
  const uint8_t flag = buffer[c.BookmarkOffset + bookmark::kFlagOffset];
  // A byte outside the range bfBOF to bfInserted is read as bfCurrent, so the cast yields a valid
  // flag.
  return flag >= bfBOF && flag <= bfInserted ? static_cast<TBookmarkFlag>(flag) : bfCurrent;
}

void TDVEDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  TDVECursor& c = CheckedCursor(10057);
  if (buffer == nullptr) throw EDVEException(10057, dstext::kNilPointer);
  buffer[c.BookmarkOffset + bookmark::kFlagOffset] = flag;
}

void TDVEDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  TDVECursor& c = CheckedCursor(10034);
  if (buffer == nullptr) throw EDVEException(10035, dstext::kNilPointer);
  if (data == nullptr) throw EDVEException(10036, dstext::kNilPointer);
  // Only the record ID goes into a bookmark; the flag beside it has its own accessors.
  std::memcpy(data, buffer + c.BookmarkOffset, kDVERecordIDSize);
}

void TDVEDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  TDVECursor& c = CheckedCursor(10058);
  // Null data leaves the buffer's bookmark unchanged. It is tested first, so a null buffer is no
  // error in that case.
  if (data == nullptr) return;
  if (buffer == nullptr) throw EDVEException(10061, dstext::kNilPointer);
  std::memcpy(buffer + c.BookmarkOffset, data, kDVERecordIDSize);
}

void TDVEDataSet::InternalGotoBookmark(const void* bookmark) {
  TDVECursor& c = CheckedCursor(10037);
  if (bookmark == nullptr) throw EDVEException(10038, dstext::kNilPointer);
  c.CurrentRecordID = DVELoadRecordID(static_cast<const uint8_t*>(bookmark));
  c.FirstPosition = false;
  c.LastPosition = false;
}

int32_t TDVEDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  // Empty bookmarks sort after filled ones, and two empty ones are equal. These cases need no open
  // cursor.
  if (bookmark1.empty() && bookmark2.empty()) return 0;
  if (bookmark2.empty()) return -1;
  if (bookmark1.empty()) return 1;
  TDVECursor& c = CheckedCursor(10063);
  // A bookmark whose record is gone keeps -1 and so sorts before those with a number. Bookmarks on
  // records 3 and 7 compare as -1, and two that are both invalid as 0.
  int64_t numbers[2] = {-1, -1};
  {
    // The order of these locals matters, since they are undone in reverse: the cursor gets its
    // buffer back, then the scratch buffer is freed, then the position is restored.
    TSavedPosition position(c);
    uint8_t* savedBuffer = c.CurrentRecordBuffer;
    TScratchBuffer scratch(c);
    platform::TScopeExit back([&c = c, saved = savedBuffer] { c.CurrentRecordBuffer = saved; });
    c.CurrentRecordBuffer = scratch.Get();
    const TBookmark* marks[2] = {&bookmark1, &bookmark2};
    for (int i = 0; i < 2; ++i) {
      // BookmarkValid moves the cursor and puts it back, so the ID has to be set after this call.
      if (!BookmarkValid(*marks[i])) continue;
      c.CurrentRecordID = DVELoadRecordID(marks[i]->data());
      c.FirstPosition = false;
      c.LastPosition = false;
      numbers[i] = c.GetRecNo();
    }
  }
  if (numbers[0] == numbers[1]) return 0;
  return numbers[0] > numbers[1] ? 1 : -1;
}

bool TDVEDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.empty()) return false;
  TDVECursor& c = CheckedCursor(10064);
  // The test works by moving the cursor to the bookmark's ID; this object brings it back, also
  // when the test throws.
  TSavedPosition position(c);
  c.CurrentRecordID = DVELoadRecordID(bookmark.data());
  return c.IsRecordExists();
}

// ---- Record numbers ------------------------------------------------------

int32_t TDVEDataSet::RecordCount() {
  if (!Active()) return 0;
  try {
    return static_cast<int32_t>(CheckedCursor(10056).GetRecordCount());
  } catch (const std::exception&) {
    return 0;  // a count that cannot be read is 0
  }
}

int32_t TDVEDataSet::RecNo() {
  if (State() == dsInsert) return -1;
  uint8_t* buffer = ActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  TDVECursor& c = CheckedCursor(10043);
  try {
    // The cursor is moved to the active record to be asked for its number, and it stays there
    // afterwards.
    c.CurrentRecordID = DVELoadRecordID(buffer + c.BookmarkOffset);
    c.FirstPosition = false;
    c.LastPosition = false;
    // A new record has no place in the table yet, so it answers -1 without asking the cursor.
    if (buffer[c.BookmarkOffset + bookmark::kFlagOffset] == bookmark::kFlagInserted &&
        c.CurrentRecordID == InsertedRecordID()) {
      return -1;
    }
    return static_cast<int32_t>(c.GetRecNo());
  } catch (const std::exception&) {
    return -1;  // a number that cannot be read is -1
  }
}

void TDVEDataSet::SetRecNo(int32_t value) {
  // Record numbers start at 1.
  if (value <= 0) throw EDVEException(11622, dstext::kInvalidRecNo, {value});
  TDVECursor& c = CheckedCursor(10042);
  DoBeforeScroll();
  c.SetRecNo(value);
  // Without this flag the first fetch in Resync would overwrite the cursor's new position with the
  // ID of the platform's current record.
  FDeleteRecordFlag = true;
  Resync(rmCenter);
  DoAfterScroll();
}

// ---- Going to another dataset's record -----------------------------------

void TDVEDataSet::GotoCurrent(TDVEDataSet& source) {
  if (!Active() || !source.Active() || !FHandle || !source.FHandle) {
    // DatabaseError throws, so both handles are known to be set when they are dereferenced below.
    DatabaseError(dstext::kGotoCurrentNotOpened, this);
  }
  TDVECursor& mine = *FHandle.Get();
  TDVECursor& theirs = *source.FHandle.Get();
  // Two datasets match when the database and table names have equal checksums and both are of the
  // same kind: a table in memory does not match one of the same name on disk.
  const bool same = DVECalcWideStringCRC(AnsiToWide(FDatabaseName), true) ==
                        DVECalcWideStringCRC(AnsiToWide(source.FDatabaseName), true) &&
                    DVECalcWideStringCRC(mine.TableName, true) == DVECalcWideStringCRC(theirs.TableName, true) &&
                    mine.InMemory == theirs.InMemory && mine.Temporary == theirs.Temporary;
  if (!same) DatabaseError(dstext::kGotoCurrentDifferent, this);
  // The two end flags and the ID make up the position together, so all three are taken over.
  mine.FirstPosition = theirs.FirstPosition;
  mine.LastPosition = theirs.LastPosition;
  mine.CurrentRecordID = theirs.CurrentRecordID;
  DoBeforeScroll();
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// ---- Sizes ---------------------------------------------------------------

int32_t TDVEDataSet::GetOptimalPageSize() {
  if (!Active()) throw EDVEException(11623, dstext::kDataSetNotOpened);
  const int32_t r = CheckedCursor(11624).GetDiskRecordSize();
  if (r <= 0) throw EDVEException(11626, dstext::kInvalidRecordSize);
  // The page may take up to 65535 bytes, header included, so this much is left for records.
  constexpr int32_t kRoom = 65535 - kDVEPageHeaderSize;
  // This is the largest whole number of records that fits. With room for 65000 bytes and records
  // of 300, the remainder is 200 and the size 64800, which is 216 records.
  int32_t size = kRoom - (kRoom % r);
  // A record larger than the room leaves 0 above; the page is then made to hold that one record,
  // and the answer goes beyond 65535.
  if (size <= 0) size = r;
  return size + kDVEPageHeaderSize;
}

int32_t TDVEDataSet::GetDiskRecordSize() {
  if (!Active()) throw EDVEException(11627, dstext::kDataSetNotOpened);
  const int32_t r = CheckedCursor(11628).GetDiskRecordSize();
  if (r <= 0) throw EDVEException(11629, dstext::kInvalidRecordSize);
  return r;
}

void TDVEDataSet::LockTable(bool bWriteMode) {
  CheckActive();
  if (TDVECursor* c = FHandle.Get()) c->LockTable(bWriteMode);
}

void TDVEDataSet::UnlockTable(bool bWriteMode) {
  CheckActive();
  if (TDVECursor* c = FHandle.Get()) c->UnlockTable(bWriteMode);
}

// ---- Key buffers, index-field map and range -------------------------------

void TDVEDataSet::AllocKeyBuffers() {
  CheckedCursor(10280);
  // The buffers are only marked as due here; KeyBuffers makes them on first use, so a dataset that
  // never asks for one does not allocate them.
  FKeyBuffersDue = true;
}

void TDVEDataSet::MakeKeyBuffers() const {
  TDVECursor* c = FHandle.Get();
  if (c == nullptr) return;
  // A throw halfway frees the buffers held so far, so a partly made set does not leak.
  platform::TOnFailure onFailure([&] {
    for (uint8_t*& b : FKeyBuffers)
      if (b != nullptr) c->FreeRecordBuffer(b);
  });
  for (uint8_t*& b : FKeyBuffers) {
    // A buffer that exists keeps its contents; only empty slots are filled.
    if (b != nullptr) continue;
    b = c->AllocateKeyRecordBuffer();
    c->InternalInitKeyBuffer(b);
  }
}

uint8_t* TDVEDataSet::KeyBuffers(int32_t index) const {
  // This is a reference to the slot, so the return below sees the pointer that MakeKeyBuffers
  // stores. The index must be that of an existing slot, and the answer is null when the buffers
  // are not due or there is no cursor.
  uint8_t*& b = FKeyBuffers[static_cast<size_t>(index)];
  if (b == nullptr && FKeyBuffersDue) MakeKeyBuffers();
  return b;
}

void TDVEDataSet::FreeKeyBuffers() {
  TDVECursor& c = CheckedCursor(10281);
  // With the mark left on, a later KeyBuffers call could make the buffers anew.
  FKeyBuffersDue = false;
  for (uint8_t*& b : FKeyBuffers) {
    if (b != nullptr) c.FreeRecordBuffer(b);
  }
  // FKeyBuffer can point at one of the buffers just freed, and ActiveRecordBuffer hands it out in
  // dsSetKey.
  FKeyBuffer = nullptr;
}

void TDVEDataSet::InitKeyBuffer(uint8_t* buffer) {
  CheckedCursor(10280).InternalInitKeyBuffer(buffer);
}

bool TDVEDataSet::IsKeyBufferSet(int32_t index) const {
  // A buffer not made yet is as it would have been made: not set.
  const uint8_t* b = FKeyBuffers[static_cast<size_t>(index)];
  const TDVECursor* c = FHandle.Get();
  // A nonzero byte at KeyOffset marks a key buffer as set.
  return b != nullptr && c != nullptr && b[c->KeyOffset] != 0;
}

void TDVEDataSet::BuildIndexFieldMap() {
  TDVECursor* c = FHandle.Get();
  // The old map is dropped before the early return, so a cursor without an index ends up with an
  // empty map and zero sizes.
  FIndexFieldMap.clear();
  FIndexFieldCount = 0;
  FKeySize = 0;
  if (c == nullptr || c->IndexName().empty()) return;
  TDVEIndexDefs* defs = c->GetIndexDefs();
  const TDVEIndexDef* index = defs != nullptr ? defs->GetIndexDefByName(c->IndexName()) : nullptr;
  if (index == nullptr) throw EDVEException(10325, dstext::kCannotFindIndex, {c->IndexName()});
  FIndexFieldCount = index->ColumnCount();
  for (int32_t i = 0; i < FIndexFieldCount; ++i) {
    const std::u16string& name = index->GetIndexColumn(i).FieldName();
    const int32_t at = c->VisibleFieldDefs->GetDefNumberByName(name);
    // Entries are field numbers, which start at 1, so a definition at 2 is stored as 3. A column
    // with no visible field, found at -1, is stored as 0; it keeps its place in the map but adds
    // nothing to the key size.
    FIndexFieldMap.push_back(static_cast<uint16_t>(at + 1));
    if (at >= 0) FKeySize += c->VisibleFieldDefs->GetDef(at)->MemoryDataSize;
  }
}

bool TDVEDataSet::IsIndexField(TField* field) {
  // Field numbers of 0 and below are refused here, so a field cannot match the 0 that stands for a
  // column without a visible field.
  if (field == nullptr || field->FieldNo() <= 0) return false;
  CheckedCursor(10381);
  for (uint16_t n : FIndexFieldMap) {
    if (n == field->FieldNo()) return true;
  }
  return false;
}

void TDVEDataSet::SwitchIndex(const std::u16string& indexName) {
  TDVECursor& c = CheckedCursor(10287);
  // The range belongs to the old index, so it is dropped before the switch.
  ResetCursorRange();
  // The cursor is brought to the active record while the old index is still in force.
  UpdateCursorPos();
  if (c.RecordBitmap) c.DisableRecordBitmap();
  c.SetIndexName(indexName);
  FKeySize = 0;
  FIndexFieldCount = 0;
  // The map and key size describe the columns of the active index and have to be built again after
  // each switch.
  BuildIndexFieldMap();
}

bool TDVEDataSet::ResetCursorRange() {
  TDVECursor& c = CheckedCursor(10287);
  // With an SQL filter expression on the cursor, the range and key buffers are left alone.
  if (c.SQLFilterExpression) return false;
  bool result = false;
  // One set buffer is enough to reset both. MakeKeyBuffers fills all slots together, so when one
  // is set the other exists too.
  if (IsKeyBufferSet(kDVERangeStartKeyBuffer) || IsKeyBufferSet(kDVERangeEndKeyBuffer)) {
    InitKeyBuffer(FKeyBuffers[kDVERangeStartKeyBuffer]);
    InitKeyBuffer(FKeyBuffers[kDVERangeEndKeyBuffer]);
    result = true;
  }
  // The cursor's range is reset even if no key buffer was set; the result only tells whether one
  // was.
  c.ResetRange();
  return result;
}

bool TDVEDataSet::IsIndexActive() const {
  const TDVECursor* c = FHandle.Get();
  // An IndexID of -1 means that no index is in use.
  return c != nullptr && c->IndexID != -1;
}

// ---- A walk that reads a few fields ----

TDVEReadSomeFields::TDVEReadSomeFields(TDVEDataSet& dataSet, std::initializer_list<std::u16string_view> names)
    : LDataSet(dataSet) {
  TDVECursor* cursor = dataSet.Handle();
  // An outer walk's fields stay: it reads them, this one only some of them.
  if (!dataSet.Active() || !cursor || !cursor->FieldDefs || cursor->ReadFields) return;
  const TDVEFieldDefs& defs = *cursor->FieldDefs;
  FFields.assign(static_cast<size_t>(defs.GetCount()), false);
  for (const std::u16string_view name : names) {
    const int32_t fieldNo = defs.GetDefNumberByName(name);
    // One unknown name gives up the whole restriction. Nothing is attached to the cursor yet, so
    // the walk reads all fields, and the destructor finds LCursor unset and does nothing.
    if (fieldNo < 0 || fieldNo >= defs.GetCount()) return;
    FFields[static_cast<size_t>(fieldNo)] = true;
  }
  // The numbers come out in ascending order without repeats, however the names were given: names
  // for fields 4, 1 and 4 give 1 and 4.
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i]) FFieldNos.push_back(static_cast<int32_t>(i));
  // The cursor now points into this object's own lists, so they must stay unchanged until the
  // destructor detaches them.
  cursor->ReadFields = &FFields;
  cursor->OnlyFieldNos = &FFieldNos;
  LCursor = cursor;
  dataSet.FReadingSomeFields = true;
}

TDVEReadSomeFields::~TDVEReadSomeFields() {
  if (!LCursor) return;
  // A dataset closed meanwhile has freed the cursor, and holds no record.
  if (LDataSet.Handle() != LCursor) {
    LDataSet.FReadingSomeFields = false;
    return;
  }
  // The lists are detached before Resync, so that it reads the records with all their fields.
  LCursor->ReadFields = nullptr;
  LCursor->OnlyFieldNos = nullptr;
  // An inactive dataset holds no records to read again, so it counts as whole from the start.
  bool whole = !LDataSet.Active();
  if (!whole)
    DVECleanUpInDestructor([&] {
      // If Resync throws, the next line is not reached; whole stays false and the dataset is
      // closed below.
      LDataSet.Resync(0);
      whole = true;
    });
  // Records that could not be read again whole are not left to an edit.
  if (!whole) DVECleanUpInDestructor([&] { LDataSet.Close(); });
  // The flag is cleared last, so it is still on while Resync and Close run.
  LDataSet.FReadingSomeFields = false;
}

}  // namespace dve
