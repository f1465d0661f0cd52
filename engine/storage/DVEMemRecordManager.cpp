/*
 * Keeps the rows of a memory table in one array of fixed-size slots, beside a bitmap in which a
 * set bit marks a slot without a row. New rows go after the last live slot, deleting sets a bit
 * or, with the last row, drops both arrays, and navigation skips flagged slots between the first
 * and last live ones. With undo logging on, changes are logged first; UndoTo plays the log back
 * from its end, and CommitUndo drops it and carries out the postponed BLOB releases. An image is
 * loaded by LoadFromStream, then AddLoadedRecord for each row, then CheckLoadedRecords.
 */
#include "engine/storage/DVEMemRecordManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageStreamItems.h"

namespace dve {

using namespace streamitems;

namespace {

constexpr const char16_t* kInvalidRecordNo = u"Invalid record No = %d";
constexpr int32_t kInvalidRowTableCode = 10458;

// The live rows of one flag byte: its zero bits.
int32_t LiveSlots(uint8_t flags) {
  // Flags of 0xFC have six bits set, which leaves two live slots. The bits past the last slot must
  // be set too, or they would count as rows.
  return 8 - std::popcount(static_cast<unsigned>(flags));
}

// A row table whose numbers contradict each other would make the navigation
// read slots that hold no row.
[[noreturn]] void RaiseInvalidRowTable(int32_t code, int32_t allocated, int32_t first, int32_t last) {
  throw EDVEException(code, u"Error - invalid row table: allocated slots = %d, first slot = %d, last slot = %d",
                      {allocated, first, last});
}

}  // namespace

TDVEMemoryRecordManager::TDVEMemoryRecordManager(TDVEMemoryTableAccess* aTableData, int32_t recordBufferSize,
                                                 int32_t allocRecordsBy)
    : LTableData(aTableData), FAllocRecordsBy(allocRecordsBy) {
  // EnsureSlot divides by the row size, so zero must not get in.
  if (recordBufferSize <= 0) throw EDVEException(10011, u"Invalid record size = %d", {recordBufferSize});
  FRecordBufferSize = recordBufferSize;
}

TDVEMemoryRecordManager::~TDVEMemoryRecordManager() {
  ReleaseBuffers();
}

// Leaves the record count and the first and last slot alone; callers reset those themselves. The
// allocated count must go to 0 with the arrays, because the range checks on slots rest on it.
void TDVEMemoryRecordManager::ReleaseBuffers() {
  FRecordBuffer = TDVEMemoryBlock();
  FDeleteFlagBuffer = TDVEMemoryBlock();
  FAllocatedRecordCount = 0;
}

// Releases no BLOB values. With logging on, the arrays move into the log first and can come back
// from there.
void TDVEMemoryRecordManager::Empty(int32_t /*sessionID*/) {
  if (FUndoLogging) LogEmptied(false);
  FRecordCount = 0;
  FFirstRecordID = 0;
  FLastRecordID = 0;
  ReleaseBuffers();
}

uint8_t* TDVEMemoryRecordManager::SlotBuffer(int32_t slot) const {
  if (slot < 0 || slot >= FAllocatedRecordCount) return nullptr;
  // Multiplied in 64 bits: slot 3000000 of 1000-byte rows starts at byte 3000000000, beyond a
  // 32-bit integer.
  return FRecordBuffer.data() + static_cast<int64_t>(slot) * FRecordBufferSize;
}

bool TDVEMemoryRecordManager::IsSlotDeleted(int32_t slot) const {
  // A slot outside the array counts as deleted, so callers may pass a record number they have not
  // checked.
  if (slot < 0 || slot >= FAllocatedRecordCount) return true;
  // Slot 13 is bit 5 of byte 1, mask 0x20.
  return (FDeleteFlagBuffer.data()[slot / 8] & (1u << (slot % 8))) != 0;
}

// Does no range check: the slot must lie within the allocated ones.
void TDVEMemoryRecordManager::SetSlotDeleted(int32_t slot, bool deleted) {
  uint8_t& b = FDeleteFlagBuffer.data()[slot / 8];
  const auto bit = static_cast<uint8_t>(1u << (slot % 8));
  b = deleted ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}

// Makes the slot exist, flagged as deleted until a row is put in. Failure is reported as false and
// leaves the slots already there as they were.
bool TDVEMemoryRecordManager::EnsureSlot(int32_t slot) {
  if (slot < FAllocatedRecordCount) return true;
  try {
    int64_t newCount;
    // Widened before adding 1, which would overflow for the highest 32-bit slot.
    const int64_t needed = static_cast<int64_t>(slot) + 1;
    if (FAllocRecordsBy <= 0) {
      newCount = needed;
    } else if (FAllocatedRecordCount == 0) {
      newCount = std::max<int64_t>(FAllocRecordsBy, needed);
    } else {
      // Grown by the engine's block-size step of the whole array.
      const int64_t stepSlots = DVEChooseBlockSize(needed * FRecordBufferSize) / FRecordBufferSize;
      // With 100 slots allocated and slot 100 wanted, 101 are needed. A step worth 10 slots gives
      // 110; a step smaller than one row divides to 0, and the one missing slot is still added.
      newCount = FAllocatedRecordCount + std::max(stepSlots, needed - FAllocatedRecordCount);
    }
    // Slot numbers are 32-bit, so the array cannot grow past what they can address; checked before
    // the casts below.
    if (newCount > std::numeric_limits<int32_t>::max()) return false;
    const int64_t bytes = newCount * FRecordBufferSize;
    const int32_t oldFlagBytes = FlagByteCount(FAllocatedRecordCount);
    const int32_t newFlagBytes = FlagByteCount(static_cast<int32_t>(newCount));
    // The flags first: a larger flag block alone changes nothing visible.
    FDeleteFlagBuffer.Resize(newFlagBytes);
    // New slots start out deleted. Going from 10 to 30 slots the flags grow from 2 to 4 bytes, and
    // bytes 2 and 3 are set here.
    std::memset(FDeleteFlagBuffer.data() + oldFlagBytes, 0xFF, static_cast<size_t>(newFlagBytes - oldFlagBytes));
    // The pad bits of the old last byte were already set.
    FRecordBuffer.Resize(bytes);
    // Raised only after both arrays have grown. If growing the rows throws, the old count still
    // holds and a later call sets the same flag bytes again.
    FAllocatedRecordCount = static_cast<int32_t>(newCount);
    return true;
  } catch (...) {
    return false;
  }
}

// Appends after the last live slot and does not look for gaps. With rows in slots 0, 1 and 2,
// deleting slot 1 sends the next row to slot 3, while deleting slot 2 moves the last slot back to
// 1 and slot 2 is used again.
bool TDVEMemoryRecordManager::AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t /*sessionID*/) {
  if (!recordBuffer) return false;
  // Guards the addition below against overflow.
  if (FRecordCount > 0 && FLastRecordID == std::numeric_limits<int32_t>::max()) return false;
  const int32_t slot = FRecordCount > 0 ? FLastRecordID + 1 : 0;
  if (!EnsureSlot(slot)) return false;
  // Comes after the slot exists and before anything is changed, so an error in growing the log
  // leaves the rows as they were.
  if (FUndoLogging) LogSlot(slot);
  std::memcpy(SlotBuffer(slot), recordBuffer, static_cast<size_t>(FRecordBufferSize));
  SetSlotDeleted(slot, false);
  if (FRecordCount == 0) FFirstRecordID = slot;
  FLastRecordID = slot;
  ++FRecordCount;
  recordID.PageNo = slot;
  recordID.PageItemNo = 0;
  return true;
}

bool TDVEMemoryRecordManager::UpdateRecord(uint8_t* recordBuffer, const TDVERecordID& recordID, int32_t /*sessionID*/) {
  const int32_t slot = recordID.PageNo;
  // A flagged slot holds no row: updating it would bring a deleted row's
  // bytes (and its released BLOB values) back to life.
  if (!recordBuffer || FRecordCount == 0 || slot < FFirstRecordID || slot > FLastRecordID || IsSlotDeleted(slot))
    return false;
  try {
    if (FUndoLogging) LogSlot(slot);
    uint8_t* stored = SlotBuffer(slot);
    const TDVEFieldDefs* blobFieldDefs = LTableData ? LTableData->BLOBFieldDefs() : nullptr;
    // Two passes over the fields: the first needs the modified marks in the new row to decide
    // which old values to release, the second clears them. It clears them in the caller's buffer
    // before the copy, so the stored row has none either.
    if (blobFieldDefs) {
      const TDVEFieldDefs& defs = *blobFieldDefs;
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TDVEFieldDef& f = *defs.GetDef(i);
        if (!IsBLOBBaseFieldType(f.BaseFieldType) || DVEIsFieldNull(stored, i)) continue;
        // An old value goes when the new row is NULL there or brings a changed value. Otherwise
        // the new row still refers to the old value, which must live on.
        if (DVEIsFieldNull(recordBuffer, i) || IsBLOBModified(recordBuffer, f))
          LTableData->ClearBLOBFieldInRecordBuffer(stored, i);
      }
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TDVEFieldDef& f = *defs.GetDef(i);
        if (IsBLOBBaseFieldType(f.BaseFieldType)) SetBLOBModified(false, recordBuffer, f);
      }
    }
    std::memcpy(stored, recordBuffer, static_cast<size_t>(FRecordBufferSize));
    return true;
  } catch (...) {
    return false;
  }
}

// Releases none of the row's BLOB values itself. The record id is changed only when the row in the
// last slot goes while others remain; it then names the new last row.
bool TDVEMemoryRecordManager::DeleteRecord(TDVERecordID& recordID, int32_t sessionID) {
  const int32_t slot = recordID.PageNo;
  if (FRecordCount == 0 || slot < FFirstRecordID || slot > FLastRecordID || IsSlotDeleted(slot)) return false;
  if (FUndoLogging) LogSlot(slot);
  --FRecordCount;
  if (FRecordCount > 0) {
    SetSlotDeleted(slot, true);
    // The first and last slot must hold rows while there are any, so an end that loses its row
    // moves inward to the next live slot. The search stops at the other end, which is live because
    // a row remains.
    if (slot == FFirstRecordID) {
      int32_t s = slot + 1;
      while (s < FLastRecordID && IsSlotDeleted(s)) ++s;
      FFirstRecordID = s;
    }
    if (slot == FLastRecordID) {
      // With rows in slots 0, 3 and 5, deleting slot 5 passes the flagged slot 4 and stops at 3.
      int32_t s = slot - 1;
      while (s > FFirstRecordID && IsSlotDeleted(s)) --s;
      FLastRecordID = s;
      recordID.PageNo = s;
      recordID.PageItemNo = 0;
    }
  } else {
    // With logging on this adds a second entry after the slot's. Undone in reverse, the arrays
    // come back first and the slot's entry then restores the counters from before the delete.
    Empty(sessionID);
  }
  // From here on a record number no longer follows from the slot, and the flags have to be
  // counted.
  FNoRecordsDeleted = false;
  return true;
}

// ---- The row undo log ----

void TDVEMemoryRecordManager::LogSlot(int32_t slot) {
  // Must run before the slot, its flag or the counters change, as it records all three.
  TDVEMemoryRowUndo entry;
  entry.Kind = TDVEMemoryRowUndo::rukSlot;
  entry.Slot = slot;
  entry.SlotWasDeleted = IsSlotDeleted(slot);
  // A flagged slot holds no row, so there are no bytes worth copying.
  if (!entry.SlotWasDeleted) {
    const uint8_t* row = SlotBuffer(slot);
    entry.Row.assign(row, row + FRecordBufferSize);
  }
  entry.RecordCount = FRecordCount;
  entry.FirstRecordID = FFirstRecordID;
  entry.LastRecordID = FLastRecordID;
  entry.NoRecordsDeleted = FNoRecordsDeleted;
  FUndoLog.push_back(std::move(entry));
}

// Logs the whole table at once by moving its arrays instead of copying each row. The caller still
// has to reset the counters, which are recorded here first.
void TDVEMemoryRecordManager::LogEmptied(bool releaseBLOBs) {
  TDVEMemoryRowUndo entry;
  entry.Kind = TDVEMemoryRowUndo::rukEmptied;
  entry.RecordCount = FRecordCount;
  entry.FirstRecordID = FFirstRecordID;
  entry.LastRecordID = FLastRecordID;
  entry.NoRecordsDeleted = FNoRecordsDeleted;
  entry.AllocatedRecordCount = FAllocatedRecordCount;
  entry.ReleaseBLOBs = releaseBLOBs;
  FUndoLog.push_back(std::move(entry));
  // The arrays move only once the entry is in the log: nothing is lost when
  // the log cannot grow.
  TDVEMemoryRowUndo& logged = FUndoLog.back();
  logged.Rows = std::move(FRecordBuffer);
  logged.Flags = std::move(FDeleteFlagBuffer);
  FAllocatedRecordCount = 0;
}

// The allocated count is not among them: undoing a slot's entry does not shrink arrays that have
// grown since.
void TDVEMemoryRecordManager::RestoreCounters(const TDVEMemoryRowUndo& entry) {
  FRecordCount = entry.RecordCount;
  FFirstRecordID = entry.FirstRecordID;
  FLastRecordID = entry.LastRecordID;
  FNoRecordsDeleted = entry.NoRecordsDeleted;
}

// Releases the values that only the row now in the slot refers to, before UndoTo overwrites or
// flags it. If the old row held handle 7 and the present one holds 9, value 9 is released; if both
// hold 7, it stays.
void TDVEMemoryRecordManager::ReleaseUndoneBLOBs(const TDVEMemoryRowUndo& entry, TDVESuspectMark& suspect) {
  const TDVEFieldDefs* defs = LTableData ? LTableData->BLOBFieldDefs() : nullptr;
  if (!defs || IsSlotDeleted(entry.Slot)) return;
  uint8_t* row = SlotBuffer(entry.Slot);
  for (int32_t i = 0; i < defs->GetCount(); ++i) {
    const TDVEFieldDef& f = *defs->GetDef(i);
    if (!IsBLOBBaseFieldType(f.BaseFieldType) || DVEIsFieldNull(row, i)) continue;
    // A value the old row holds too comes back with it.
    if (!entry.SlotWasDeleted && !DVEIsFieldNull(entry.Row.data(), i) &&
        DVEGetBLOBHandle(entry.Row.data(), f) == DVEGetBLOBHandle(row, f))
      continue;
    DVEBestEffort(suspect, [&] { LTableData->ReleaseBLOBField(row, i); });
  }
}

// The mark is a log size noted earlier. With 5 entries and mark 2, the newest three are undone,
// newest first, since each entry describes the state just before its own change. Mark 0 undoes the
// whole log.
void TDVEMemoryRecordManager::UndoTo(size_t mark, TDVESuspectMark& suspect) {
  while (FUndoLog.size() > mark) {
    TDVEMemoryRowUndo& entry = FUndoLog.back();
    switch (entry.Kind) {
      case TDVEMemoryRowUndo::rukSlot:
        if (entry.Slot < FAllocatedRecordCount) {
          // Has to come before the copy below, as it reads the handles of the row about to be
          // overwritten.
          ReleaseUndoneBLOBs(entry, suspect);
          if (!entry.SlotWasDeleted)
            std::memcpy(SlotBuffer(entry.Slot), entry.Row.data(), static_cast<size_t>(FRecordBufferSize));
          // Undoing an added row only flags its slot again; the bytes stay but count for nothing.
          SetSlotDeleted(entry.Slot, entry.SlotWasDeleted);
        }
        RestoreCounters(entry);
        break;
      case TDVEMemoryRowUndo::rukEmptied:
        // Later entries are already undone, so the values of rows added after the emptying are
        // released before these arrays replace the ones that held them.
        FRecordBuffer = std::move(entry.Rows);
        FDeleteFlagBuffer = std::move(entry.Flags);
        FAllocatedRecordCount = entry.AllocatedRecordCount;
        RestoreCounters(entry);
        break;
      case TDVEMemoryRowUndo::rukRelease:
        // The value stays with the row that comes back.
        break;
    }
    FUndoLog.pop_back();
  }
}

void TDVEMemoryRecordManager::CommitUndo(TDVESuspectMark& suspect) {
  // The log is taken out of the member before any value is released, so the loop runs over a list
  // that calls back into this manager cannot change.
  std::vector<TDVEMemoryRowUndo> log = std::move(FUndoLog);
  FUndoLog.clear();
  if (!LTableData) return;
  const TDVEFieldDefs* defs = LTableData->BLOBFieldDefs();
  for (TDVEMemoryRowUndo& entry : log) {
    // Entries for single slots need no work here: the change they describe simply stays.
    if (entry.Kind == TDVEMemoryRowUndo::rukRelease) {
      DVEBestEffort(suspect, [&] { LTableData->ReleaseBLOBField(entry.Row.data(), entry.FieldNo); });
    } else if (entry.Kind == TDVEMemoryRowUndo::rukEmptied && entry.ReleaseBLOBs && defs && entry.RecordCount > 0) {
      for (int32_t slot = entry.FirstRecordID; slot <= entry.LastRecordID; ++slot) {
        if (slot >= entry.AllocatedRecordCount) break;
        // Reads the flags and rows kept in the entry, since the manager's own arrays may by now
        // hold other rows.
        if ((entry.Flags.data()[slot / 8] & (1u << (slot % 8))) != 0) continue;
        uint8_t* row = entry.Rows.data() + static_cast<int64_t>(slot) * FRecordBufferSize;
        for (int32_t i = 0; i < defs->GetCount(); ++i) {
          if (!IsBLOBBaseFieldType(defs->GetDef(i)->BaseFieldType) || DVEIsFieldNull(row, i)) continue;
          DVEBestEffort(suspect, [&] { LTableData->ReleaseBLOBField(row, i); });
        }
      }
    }
  }
}

// Copies the whole row because the later release needs the handle in it, and the caller may change
// its own buffer before CommitUndo runs. The counters stay unset, as UndoTo does not restore them
// from this kind of entry.
void TDVEMemoryRecordManager::DeferBLOBRelease(const uint8_t* recordBuffer, int32_t fieldNo) {
  TDVEMemoryRowUndo entry;
  entry.Kind = TDVEMemoryRowUndo::rukRelease;
  entry.Row.assign(recordBuffer, recordBuffer + FRecordBufferSize);
  entry.FieldNo = fieldNo;
  FUndoLog.push_back(std::move(entry));
}

// Unlike Empty, logs whether or not undo logging is on, and marks the rows' BLOB values for
// release when the log is committed.
void TDVEMemoryRecordManager::EmptyDeferringBLOBs() {
  LogEmptied(true);
  FRecordCount = 0;
  FFirstRecordID = 0;
  FLastRecordID = 0;
  ReleaseBuffers();
}

bool TDVEMemoryRecordManager::IsRecordExists(TDVERecordID& recordID, int32_t /*sessionID*/) {
  // Needs no range check, since a slot outside the array reads as deleted.
  return FRecordCount > 0 && !IsSlotDeleted(recordID.PageNo);
}

// FirstPosition stands for the place before the first row, LastPosition for the place after the
// last; with neither set, the step starts from nav.RecordID. The outcome is left in
// GetRecordResult, and only a found row changes the buffer, the record id and the two flags.
void TDVEMemoryRecordManager::GetRecordBuffer(TDVENavigationInfo& nav) {
  nav.GetRecordResult = grrOK;
  if (FRecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int32_t slot = -1;
  if (nav.FirstPosition) {
    switch (nav.GetRecordMode) {
      case grmNext:
        slot = FFirstRecordID;
        break;
      case grmPrior:
        nav.GetRecordResult = grrBOF;
        break;
      default:
        nav.GetRecordResult = grrError;
        break;
    }
  } else if (nav.LastPosition) {
    switch (nav.GetRecordMode) {
      case grmNext:
        nav.GetRecordResult = grrEOF;
        break;
      case grmPrior:
        slot = FLastRecordID;
        break;
      default:
        nav.GetRecordResult = grrError;
        break;
    }
  } else {
    // Next and prior use the number only as a starting point, so they also work from a row deleted
    // meanwhile. With rows in slots 2 and 5, next from 2 passes 3 and 4 and finds 5.
    const int32_t current = nav.RecordID.PageNo;
    switch (nav.GetRecordMode) {
      case grmCurrent:
        // Unlike next and prior, re-reading the current row needs the row itself to be there.
        if (current < FFirstRecordID || current > FLastRecordID || IsSlotDeleted(current)) {
          nav.GetRecordResult = grrError;
        } else {
          slot = current;
        }
        break;
      case grmNext: {
        // Tested before 1 is added below, which therefore cannot overflow.
        if (current >= FAllocatedRecordCount - 1 || current >= FLastRecordID) {
          nav.GetRecordResult = grrEOF;
          break;
        }
        // Slots before the first live one hold no row either.
        int32_t s = std::max(current + 1, FFirstRecordID);
        while (s <= FLastRecordID && IsSlotDeleted(s)) ++s;
        if (s > FLastRecordID) {
          nav.GetRecordResult = grrEOF;
        } else {
          slot = s;
        }
        break;
      }
      case grmPrior: {
        if (current <= 0 || current <= FFirstRecordID) {
          nav.GetRecordResult = grrBOF;
          break;
        }
        // A starting point past the last live slot is pulled back to it.
        int32_t s = std::min(current - 1, FLastRecordID);
        while (s >= FFirstRecordID && IsSlotDeleted(s)) --s;
        if (s < FFirstRecordID) {
          nav.GetRecordResult = grrBOF;
        } else {
          slot = s;
        }
        break;
      }
    }
  }
  // At either end and on an error the record id and position flags stay as they were.
  if (nav.GetRecordResult != grrOK) return;
  if (!nav.RecordBuffer) throw EDVEException(10019, u"Error retreiving record");
  std::memcpy(nav.RecordBuffer, SlotBuffer(slot), static_cast<size_t>(FRecordBufferSize));
  nav.RecordID.PageNo = slot;
  nav.RecordID.PageItemNo = 0;
  if (nav.FirstPosition) nav.FirstPosition = false;
  if (nav.LastPosition) nav.LastPosition = false;
}

int64_t TDVEMemoryRecordManager::GetApproximateRecNo(const TDVERecordID& recordID, int32_t /*sessionID*/) {
  const int32_t slot = recordID.PageNo;
  // The flags are not looked at here, so a deleted slot between the two ends is not turned away.
  if (FRecordCount == 0 || slot < FFirstRecordID || slot > FLastRecordID) return -1;
  if (FRecordCount == 1) return 1;
  const double position = static_cast<double>(slot - FFirstRecordID) / static_cast<double>(FRecordCount) *
                          static_cast<double>(FLastRecordID - FFirstRecordID);
  // The default rounding mode rounds halves to even.
  return static_cast<int64_t>(std::nearbyint(position)) + 1;
}

// Counts the live slots up to and including this one, eight at a time for whole bytes and singly
// for the rest. With slots 3 and 9 deleted, slot 10 gets 7 from byte 0 and 2 from slots 8 to 10,
// so record number 9.
int64_t TDVEMemoryRecordManager::GetRecNoBySlot(int32_t slot) const {
  if (slot < 0 || slot >= FAllocatedRecordCount) return -1;
  if (FNoRecordsDeleted) return static_cast<int64_t>(slot) + 1;
  const uint8_t* flags = FDeleteFlagBuffer.data();
  int64_t live = 0;
  const int32_t wholeBytes = slot / 8;
  for (int32_t b = 0; b < wholeBytes; ++b) live += LiveSlots(flags[b]);
  for (int32_t s = wholeBytes * 8; s <= slot; ++s)
    if (!IsSlotDeleted(s)) ++live;
  return live;
}

// The reverse of GetRecNoBySlot. With 12 slots, 3 and 9 of them deleted, record number 9 makes k
// 8. Byte 0 has 7 live slots and is skipped; in byte 1 slot 8 raises the running count to 8, slot
// 9 is passed over and slot 10 is the answer.
bool TDVEMemoryRecordManager::GetSlotByRecNo(int64_t recNo, int32_t& slot) const {
  const int64_t k = recNo - 1;
  if (k < 0 || k >= FRecordCount) return false;
  if (FNoRecordsDeleted) {
    if (k >= FAllocatedRecordCount) return false;
    slot = static_cast<int32_t>(k);
    return true;
  }
  const uint8_t* flags = FDeleteFlagBuffer.data();
  const int32_t flagBytes = FlagByteCount(FAllocatedRecordCount);
  int64_t running = 0;
  int32_t byteNo = 0;
  while (byteNo < flagBytes && running + LiveSlots(flags[byteNo]) <= k) {
    running += LiveSlots(flags[byteNo]);
    ++byteNo;
  }
  // k is below the record count, so running out of flags means that count and flags disagree; this
  // is raised as an error and not reported as a missing row.
  if (byteNo >= flagBytes)
    throw EDVEException(10457, u"Invalid bit no = %d, number of bits = %d",
                        {static_cast<int64_t>(byteNo) * 8, FAllocatedRecordCount});
  for (int32_t bit = 0; bit < 8; ++bit) {
    const int32_t s = byteNo * 8 + bit;
    if (s >= FAllocatedRecordCount) break;
    if (IsSlotDeleted(s)) continue;
    if (running == k) {
      slot = s;
      return true;
    }
    ++running;
  }
  throw EDVEException(10457, u"Invalid bit no = %d, number of bits = %d",
                      {static_cast<int64_t>(byteNo) * 8 + 8, FAllocatedRecordCount});
}

// Writes the slot table only. The rows follow from WriteImageBody, and their number is in the
// image's header.
void TDVEMemoryRecordManager::SaveToStream(TDVEStream& stream) {
  WriteI32(stream, FAllocatedRecordCount, 10444);
  WriteU8(stream, FNoRecordsDeleted ? kDVEStreamTrue : kDVEStreamFalse, 10445);
  WriteI32(stream, FFirstRecordID, 10446);
  WriteI32(stream, FLastRecordID, 10447);
  if (FAllocatedRecordCount > 0)
    DVEWriteBufferToStream(FDeleteFlagBuffer.data(), FlagByteCount(FAllocatedRecordCount), stream, 10448);
}

// Replaces the contents by empty slots as the image describes them. The record count stays 0 until
// AddLoadedRecord fills them, and an error on the way leaves the manager empty.
void TDVEMemoryRecordManager::LoadFromStream(TDVEStream& stream) {
  Empty(0);
  const int32_t allocated = ReadI32(stream, 10449);
  const bool noRecordsDeleted = ReadU8(stream, 10450) != 0;
  const int32_t first = ReadI32(stream, 10451);
  const int32_t last = ReadI32(stream, 10452);
  // The first and last slot are checked only if there are slots; otherwise what the image says of
  // them is ignored and both become 0.
  if (allocated < 0 || (allocated > 0 && (first < 0 || last < first || last >= allocated)))
    RaiseInvalidRowTable(kInvalidRowTableCode, allocated, first, last);
  if (allocated > 0) {
    // Ten slots take two flag bytes, and the second uses only bits 0 and 1. The mask 0xFF << 2
    // below sets its other six.
    const int32_t flagBytes = FlagByteCount(allocated);
    // Checked before anything is allocated for a count the stream cannot hold.
    CheckBytesLeft(stream, flagBytes, 10453);
    TDVEMemoryBlock flags(flagBytes);
    DVEReadBufferFromStream(flags.data(), flagBytes, stream, 10453);
    // The bits past the last slot count as deleted whatever the image
    // says, so that no count and no later row takes them for rows.
    if (allocated % 8 != 0) flags.data()[flagBytes - 1] |= static_cast<uint8_t>(0xFF << (allocated % 8));
    // Zeroed, so that a slot no loaded row reaches holds defined bytes.
    TDVEMemoryBlock rows(static_cast<int64_t>(allocated) * FRecordBufferSize, true);
    // The members change only now that both arrays are complete.
    FDeleteFlagBuffer = std::move(flags);
    FRecordBuffer = std::move(rows);
    FAllocatedRecordCount = allocated;
  }
  FNoRecordsDeleted = noRecordsDeleted;
  FFirstRecordID = allocated > 0 ? first : 0;
  FLastRecordID = allocated > 0 ? last : 0;
  // AddLoadedRecord's place in the flags starts over for the new image.
  FLoadingRecordInfo = TDVELoadingRecordsInfo();
}

// Puts the next row of the image into the next live slot: with only slot 1 flagged, the rows go to
// 0, 2, 3 and so on. The place reached is kept between calls, so a whole load goes through the
// flags once. Without deletions the slot is simply the number of rows loaded so far.
void TDVEMemoryRecordManager::AddLoadedRecord(uint8_t* recordBuffer, int32_t& recordPos) {
  int32_t slot;
  if (FNoRecordsDeleted) {
    if (FRecordCount >= FAllocatedRecordCount) throw EDVEException(10847, kInvalidRecordNo, {FRecordCount});
    slot = static_cast<int32_t>(FRecordCount);
  } else {
    const int32_t flagBytes = FlagByteCount(FAllocatedRecordCount);
    TDVELoadingRecordsInfo& at = FLoadingRecordInfo;
    for (;;) {
      // The flags ran out, so the image has more rows than live slots.
      if (at.ByteNo >= flagBytes) throw EDVEException(10454, kInvalidRecordNo, {FRecordCount});
      const int32_t s = at.ByteNo * 8 + at.BitNo;
      const bool deleted = (FDeleteFlagBuffer.data()[at.ByteNo] & (1u << at.BitNo)) != 0;
      // Moved on before the slot is judged, so the next call starts behind it whether or not it
      // was live.
      if (++at.BitNo == 8) {
        at.BitNo = 0;
        ++at.ByteNo;
      }
      if (!deleted) {
        slot = s;
        break;
      }
    }
    if (slot >= FAllocatedRecordCount) throw EDVEException(10847, kInvalidRecordNo, {FRecordCount});
  }
  std::memcpy(SlotBuffer(slot), recordBuffer, static_cast<size_t>(FRecordBufferSize));
  SetSlotDeleted(slot, false);
  ++FRecordCount;
  recordPos = slot;
}

void TDVEMemoryRecordManager::CheckLoadedRecords() const {
  // Rows loaded and live slots must agree exactly: flags with five live slots and a header count
  // of four would leave one slot that navigation takes for a row though none was loaded.
  int64_t live = 0;
  const int32_t flagBytes = FlagByteCount(FAllocatedRecordCount);
  for (int32_t b = 0; b < flagBytes; ++b) live += LiveSlots(FDeleteFlagBuffer.data()[b]);
  // Navigation hands out the first and last slot without looking at their flags, so both must hold
  // rows unless the table is empty.
  const bool endsLive = FRecordCount == 0 || (!IsSlotDeleted(FFirstRecordID) && !IsSlotDeleted(FLastRecordID));
  if (live != FRecordCount || !endsLive)
    RaiseInvalidRowTable(kInvalidRowTableCode, FAllocatedRecordCount, FFirstRecordID, FLastRecordID);
}

}  // namespace dve
