// The table component: key entry and key search, ranges, and the
// master/detail link as a single-key range.
#include <cstring>
#include <functional>
#include <vector>

#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

// ---- Key buffer header ----------------------------------------------------

TDVEKeyBufferHeader DVEReadKeyBufferHeader(const uint8_t* buffer, int32_t keyOffset) {
  // The header lies keyOffset bytes into the key buffer; callers pass the cursor's KeyOffset, so
  // the field values in front of it stay untouched.
  const uint8_t* at = buffer + keyOffset;
  TDVEKeyBufferHeader header;
  header.Modified = at[keybuffer::kModifiedOffset] != 0;
  header.Exclusive = at[keybuffer::kExclusiveOffset] != 0;
  const uint8_t* count = at + keybuffer::kFieldCountOffset;
  // The count is put together byte by byte, lowest first, so neither alignment nor the machine's
  // byte order matters. Bytes 2, 1, 0, 0 give 2 + 1 * 256 = 258.
  header.FieldCount =
      static_cast<int32_t>(static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
                           static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24);
  return header;
}

// Writes the same layout DVEReadKeyBufferHeader reads, so the two must change together. All three
// header values are overwritten; a caller that wants to change one reads the header first and
// writes it back.
void DVEWriteKeyBufferHeader(uint8_t* buffer, int32_t keyOffset, const TDVEKeyBufferHeader& header) {
  uint8_t* at = buffer + keyOffset;
  at[keybuffer::kModifiedOffset] = header.Modified ? 1 : 0;
  at[keybuffer::kExclusiveOffset] = header.Exclusive ? 1 : 0;
  const auto count = static_cast<uint32_t>(header.FieldCount);
  uint8_t* to = at + keybuffer::kFieldCountOffset;
  to[0] = static_cast<uint8_t>(count);
  to[1] = static_cast<uint8_t>(count >> 8);
  to[2] = static_cast<uint8_t>(count >> 16);
  to[3] = static_cast<uint8_t>(count >> 24);
}

namespace {

// Turns a missing cursor into an exception. The code differs from caller to caller and so tells
// which operation met the closed table.
TDVECursor& CursorOrNil(TDVECursor* cursor, int32_t code) {
  if (cursor == nullptr) throw EDVEException(code, tbtext::kNilPointer);
  return *cursor;
}

}  // namespace

// ---- Key entry --------------------------------------------------------------

uint8_t* TDVETable::CurrentKeyBuffer(int32_t nilCursorCode) {
  // The cursor is checked before the state, so a table without a cursor reports the caller's code
  // and not the edit-mode error.
  CursorOrNil(Handle(), nilCursorCode);
  if (State() != dsSetKey) DatabaseError(tbtext::kNotInEditMode, this);
  return KeyBuffers(FKeyBufferIndex);
}

// Common start of the six key-entry methods. With clear the buffer starts empty; without it the
// values of the last entry stay and can be changed. FKeyBufferIndex remembers the buffer for
// CurrentKeyBuffer and EndKeyEdit.
void TDVETable::BeginKeyEdit(int32_t buffer, bool clear, int32_t nilCursorCode) {
  TDVECursor& c = CursorOrNil(Handle(), nilCursorCode);
  CheckBrowseMode();
  FKeyBufferIndex = buffer;
  uint8_t* b = KeyBuffers(buffer);
  SetKeyBuffer(b);
  if (clear) InitKeyBuffer(b);
  SetState(dsSetKey);
  // The dataset's modified flag is loaded from the buffer's header here and stored back by
  // EndKeyEdit, so reopening a buffer with an Edit method keeps the fact that it was changed
  // earlier.
  SetModified(DVEReadKeyBufferHeader(b, c.KeyOffset).Modified);
  DataEvent(deDataSetChange, 0);
}

// Ends key entry without writing a record: the values stay in the key buffer, and just the
// header's Modified flag is brought up to date. Exclusive and FieldCount survive because the
// header is read before it is rewritten.
void TDVETable::EndKeyEdit() {
  TDVECursor& c = CursorOrNil(Handle(), 10288);
  UpdateRecord();
  uint8_t* b = KeyBuffers(FKeyBufferIndex);
  TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, c.KeyOffset);
  header.Modified = Modified();
  DVEWriteKeyBufferHeader(b, c.KeyOffset, header);
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

// In key entry there is no record to post, so Post closes the entry instead; in other states the
// base class does the work.
void TDVETable::Post() {
  if (State() == dsSetKey) {
    EndKeyEdit();
    return;
  }
  TDVEDataSet::Post();
}

void TDVETable::SetKey() {
  BeginKeyEdit(keybuffer::kSearch, true, 10286);
}

void TDVETable::EditKey() {
  BeginKeyEdit(keybuffer::kSearch, false, 10286);
}

void TDVETable::SetRangeStart() {
  BeginKeyEdit(keybuffer::kRangeStart, true, 10286);
}

void TDVETable::SetRangeEnd() {
  BeginKeyEdit(keybuffer::kRangeEnd, true, 10286);
}

void TDVETable::EditRangeStart() {
  BeginKeyEdit(keybuffer::kRangeStart, false, 10286);
}

void TDVETable::EditRangeEnd() {
  BeginKeyEdit(keybuffer::kRangeEnd, false, 10286);
}

// Works during key entry only: CurrentKeyBuffer raises an error in any state but dsSetKey. The
// flag belongs to the buffer being edited, so search key, range start and range end each have
// their own.
bool TDVETable::KeyExclusive() {
  const int32_t keyOffset = CursorOrNil(Handle(), 10282).KeyOffset;
  return DVEReadKeyBufferHeader(CurrentKeyBuffer(10282), keyOffset).Exclusive;
}

void TDVETable::SetKeyExclusive(bool value) {
  const int32_t keyOffset = CursorOrNil(Handle(), 10283).KeyOffset;
  uint8_t* b = CurrentKeyBuffer(10283);
  TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, keyOffset);
  header.Exclusive = value;
  DVEWriteKeyBufferHeader(b, keyOffset, header);
}

int32_t TDVETable::KeyFieldCount() {
  const int32_t keyOffset = CursorOrNil(Handle(), 10284).KeyOffset;
  return DVEReadKeyBufferHeader(CurrentKeyBuffer(10284), keyOffset).FieldCount;
}

void TDVETable::SetKeyFieldCount(int32_t value) {
  const int32_t keyOffset = CursorOrNil(Handle(), 10285).KeyOffset;
  uint8_t* b = CurrentKeyBuffer(10285);
  TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, keyOffset);
  header.FieldCount = value;
  DVEWriteKeyBufferHeader(b, keyOffset, header);
}

// Fills a key buffer from code without a visible key entry: the state is switched temporarily, so
// none of BeginKeyEdit's data events is sent from here.
void TDVETable::FillKeyBuffer(int32_t buffer, const std::function<void(uint8_t* keyBuffer)>& fill) {
  uint8_t* b = KeyBuffers(buffer);
  const TDataSetState saved = SetTempState(dsSetKey);
  // Set up before the buffer index changes, so the old index is captured. The guard also runs when
  // fill throws, for instance on a value a field refuses, and puts back index, buffer and state.
  platform::TScopeExit back([&t = *this, state = saved, index = FKeyBufferIndex] {
    t.FKeyBufferIndex = index;
    t.SetKeyBuffer(t.KeyBuffers(index));
    t.RestoreState(state);
  });
  FKeyBufferIndex = buffer;
  SetKeyBuffer(b);
  InitKeyBuffer(b);
  fill(b);
}

void TDVETable::SetKeyFields(int32_t buffer, const TDVEKeyValues& values) {
  TDVECursor& c = CursorOrNil(Handle(), 10289);
  if (!IsIndexActive()) DatabaseError(tbtext::kNoIndexActive, this);
  FillKeyBuffer(buffer, [&](uint8_t* b) {
    // Values go to the index fields by position. More values than the index has fields ends in the
    // range error of IndexFields.
    for (size_t i = 0; i < values.size(); ++i) IndexFields(static_cast<int32_t>(i))->SetValue(values[i]);
    TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, c.KeyOffset);
    // Fewer values than index fields make a partial key: two values on a three-field index store
    // 2, and the search or range then uses the first two fields.
    header.FieldCount = static_cast<int32_t>(values.size());
    header.Modified = Modified();
    DVEWriteKeyBufferHeader(b, c.KeyOffset, header);
  });
}

// ---- Key search -------------------------------------------------------------

bool TDVETable::GotoKey() {
  // Searches with what the search buffer holds, whether it came from SetKey or from FindKey. The
  // Exclusive flag plays no part in an exact search.
  TDVECursor& c = CursorOrNil(Handle(), 10290);
  CheckBrowseMode();
  DoBeforeScroll();
  uint8_t* b = KeyBuffers(keybuffer::kSearch);
  const TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, c.KeyOffset);
  c.KeyBuffer = b;
  // A count of 0 means the whole key. On a three-field index, 0 becomes 3, while a stored 1 stays
  // 1.
  c.KeyFieldCount = header.FieldCount == 0 ? IndexFieldCount() : header.FieldCount;
  // On a miss the method leaves before Resync and the after-scroll event, although the
  // before-scroll event has already been sent.
  if (!c.FindKey(scEqual)) return false;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

void TDVETable::GotoNearest() {
  TDVECursor& c = CursorOrNil(Handle(), 10291);
  CheckBrowseMode();
  uint8_t* b = KeyBuffers(keybuffer::kSearch);
  const TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, c.KeyOffset);
  c.KeyBuffer = b;
  c.KeyFieldCount = header.FieldCount == 0 ? IndexFieldCount() : header.FieldCount;
  // Exclusive asks for a key strictly past the given one: with keys 10, 20, 30 in ascending order,
  // searching 20 finds 30 when exclusive and 20 otherwise. When no key qualifies, the table goes
  // to its last record.
  if (!c.FindKey(header.Exclusive ? scGreater : scGreaterEqual)) {
    Last();
    return;
  }
  DoBeforeScroll();
  // The cursor stands on the found record, not on the window's.
  CursorPosChanged();
  Resync(rmCenter);
  DoAfterScroll();
}

bool TDVETable::FindKey(const TDVEKeyValues& keyValues) {
  // Settled before the buffer is filled, because FillKeyBuffer replaces the dataset state for a
  // while and a pending edit must not be caught in that.
  CheckBrowseMode();
  SetKeyFields(keybuffer::kSearch, keyValues);
  return GotoKey();
}

void TDVETable::FindNearest(const TDVEKeyValues& keyValues) {
  CheckBrowseMode();
  SetKeyFields(keybuffer::kSearch, keyValues);
  GotoNearest();
}

// ---- Ranges -----------------------------------------------------------------

bool TDVETable::SetCursorRange() {
  // Hands the range to the cursor and tells whether anything changed. False means both ends equal
  // the applied copies, so the cursor is left alone and callers can skip repositioning.
  TDVECursor& c = CursorOrNil(Handle(), 10296);
  const auto size = static_cast<size_t>(c.KeyBufferSize);
  uint8_t* start = KeyBuffers(keybuffer::kRangeStart);
  uint8_t* end = KeyBuffers(keybuffer::kRangeEnd);
  uint8_t* appliedStart = KeyBuffers(keybuffer::kAppliedRangeStart);
  uint8_t* appliedEnd = KeyBuffers(keybuffer::kAppliedRangeEnd);
  if (std::memcmp(start, appliedStart, size) == 0 && std::memcmp(end, appliedEnd, size) == 0) return false;
  std::memcpy(appliedStart, start, size);
  std::memcpy(appliedEnd, end, size);
  // The cursor keeps the applied copies: editing the next range leaves the
  // active one alone.
  const TDVEKeyBufferHeader first = DVEReadKeyBufferHeader(appliedStart, c.KeyOffset);
  const TDVEKeyBufferHeader last = DVEReadKeyBufferHeader(appliedEnd, c.KeyOffset);
  // Each end has its own field count and Exclusive flag, so a range may start on a partial key and
  // end on a full one. Here too a count of 0 stands for all index fields.
  c.ApplyRange(appliedStart, appliedEnd, first.FieldCount == 0 ? IndexFieldCount() : first.FieldCount,
               last.FieldCount == 0 ? IndexFieldCount() : last.FieldCount, first.Exclusive, last.Exclusive);
  return true;
}

void TDVETable::ApplyRange() {
  CheckBrowseMode();
  // The table moves to the first record only for a new range; applying the same one again keeps
  // the current position.
  if (SetCursorRange()) First();
}

void TDVETable::SetRange(const TDVEKeyValues& startValues, const TDVEKeyValues& endValues) {
  CheckBrowseMode();
  SetKeyFields(keybuffer::kRangeStart, startValues);
  SetKeyFields(keybuffer::kRangeEnd, endValues);
  ApplyRange();
}

void TDVETable::CancelRange() {
  CheckBrowseMode();
  // The cursor is brought to the current record before the range goes, so that Resync can rebuild
  // the window around that record.
  UpdateCursorPos();
  if (ResetCursorRange()) Resync(0);
}

// ---- Master/detail ----------------------------------------------------------

TDataSource* TDVETable::MasterSource() const {
  return FMasterLink->DataSource();
}

void TDVETable::SetMasterSource(TDataSource* value) {
  // Refuses a source that already depends on this table, since master and detail would then drive
  // each other in a circle.
  if (value != nullptr && value->IsLinkedTo(this)) DatabaseError(tbtext::kCircularDataLink, this);
  FMasterLink->SetDataSource(value);
}

const std::u16string& TDVETable::MasterFields() const {
  return FMasterLink->FieldNames();
}

void TDVETable::SetMasterFields(const std::u16string& value) {
  FMasterLink->SetFieldNames(value);
}

TDataSource* TDVETable::DataSource() {
  return FMasterLink->DataSource();
}

// Builds the detail range from the master's current record. Master fields pair with index fields
// by position, not by name, so their order must follow the active index. It only fills the
// buffers; SetCursorRange puts them into effect.
void TDVETable::SetLinkRanges() {
  TDVECursor& c = CursorOrNil(Handle(), 10299);
  const std::vector<TField*>& masterFields = FMasterLink->Fields();
  FillKeyBuffer(keybuffer::kRangeStart, [&](uint8_t* start) {
    TDVEKeyBufferHeader header;
    header.Modified = true;
    DVEWriteKeyBufferHeader(start, c.KeyOffset, header);
    for (size_t i = 0; i < masterFields.size(); ++i) {
      TField* master = masterFields[i];
      TField* detail = IndexFields(static_cast<int32_t>(i));
      // Large integers take a path of their own through AsLargeInt, and a null master value has to
      // be cleared explicitly there. Other types leave both to Assign.
      if (master->DataType() != ftLargeint) {
        detail->Assign(master);
      } else if (master->IsNull()) {
        detail->Clear();
      } else {
        detail->SetAsLargeInt(master->AsLargeInt());
      }
    }
    // With two linked fields on a three-field index the count is 2, so the range takes in detail
    // records with any value in the third field.
    header.FieldCount = static_cast<int32_t>(masterFields.size());
    DVEWriteKeyBufferHeader(start, c.KeyOffset, header);
    // A single key: the end is the start.
    std::memcpy(KeyBuffers(keybuffer::kRangeEnd), start, static_cast<size_t>(c.KeyBufferSize));
  });
}

// Sets the link range without moving to the first record, unlike MasterChanged. SetIndexText calls
// it after switching the index and does its own Resync afterwards.
void TDVETable::ApplyMasterRange() {
  if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
  SetLinkRanges();
  SetCursorRange();
}

void TDVETable::MasterChanged(TObject* /*sender*/) {
  // A pending detail edit is settled while the old range still applies, before the buffers take
  // the new master's values.
  CheckBrowseMode();
  SetLinkRanges();
  ApplyRange();
}

void TDVETable::MasterDisabled(TObject* /*sender*/) {
  CancelRange();
}

void TDVETable::AfterCursorOpened() {
  ApplyMasterRange();
}

// A new detail record takes its key fields from the master's current record, so it falls within
// the linked range. Without an active link, the base class's initial values stand.
void TDVETable::InitRecord(TRecordBuffer buffer) {
  TDVEDataSet::InitRecord(buffer);
  if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
  const std::vector<TField*>& masterFields = FMasterLink->Fields();
  // The new record is the active one while its key fields are written.
  const TDataSetState saved = SetTempState(dsInsert);
  platform::TScopeExit back([&t = *this, state = saved] { t.RestoreState(state); });
  for (size_t i = 0; i < masterFields.size(); ++i) IndexFields(static_cast<int32_t>(i))->Assign(masterFields[i]);
}

}  // namespace dve
