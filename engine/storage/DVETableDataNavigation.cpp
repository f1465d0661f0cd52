// The table data's record navigation: record numbers, counts, the current
// record's buffer, Locate and FindKey, and the active record bitmaps kept in
// step after inserts and updates.
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

int32_t SessionIDOf(const TDVECursor& cursor) {
  return cursor.Session ? cursor.Session->SessionID : 0;
}

// A record read answers its failure instead of raising it; what failed is
// kept on the cursor, as the cursor's writes keep theirs, for the error the
// dataset raises. Called from a handler only.
TDVEGetRecordResult ReadFailed(TDVECursor& cursor) {
  try {
    throw;
  } catch (const EDVEException& e) {
    cursor.ErrorCode = e.NativeError;
    cursor.ErrorMessage = platform::ExceptionMessage(e);
  } catch (const std::exception& e) {
    cursor.ErrorCode = 0;
    cursor.ErrorMessage = platform::ExceptionMessage(e);
  } catch (...) {
    cursor.ErrorCode = 0;
    cursor.ErrorMessage = u"an error of unknown kind";
  }
  return grrError;
}

// A navigation's own finding when it answered grrError.
TDVEGetRecordResult KeepFailure(TDVECursor& cursor, const TDVENavigationInfo& nav) {
  if (nav.GetRecordResult == grrError && !nav.FailureMessage.empty()) {
    cursor.ErrorCode = nav.FailureCode;
    cursor.ErrorMessage = nav.FailureMessage;
  }
  return nav.GetRecordResult;
}

// The cursor's saved position, given back on every path.
class TSavedPosition {
 public:
  explicit TSavedPosition(TDVECursor& cursor) : FCursor(cursor), FPosition(cursor.SavePosition()) {}
  ~TSavedPosition() { FCursor.FreePosition(FPosition); }
  TSavedPosition(const TSavedPosition&) = delete;
  TSavedPosition& operator=(const TSavedPosition&) = delete;
  void Restore() { FCursor.RestorePosition(FPosition); }

 private:
  TDVECursor& FCursor;
  void* FPosition;
};

}  // namespace

TDVERecordBitmap& TDVETableData::CursorRecordBitmap(TDVECursor& cursor) {
  auto* bitmap = dynamic_cast<TDVERecordBitmap*>(cursor.RecordBitmap.get());
  if (!bitmap) {
    auto made = std::make_unique<TDVERecordBitmap>(this);
    bitmap = made.get();
    cursor.RecordBitmap = std::move(made);
  }
  return *bitmap;
}

TDVERecordBitmap* TDVETableData::ActiveRecordBitmap(TDVECursor& cursor) {
  // Asked at every row a cursor reads or inserts: a cursor's bitmap is a
  // table's record bitmap or none (the only kind there is).
  TDVEBaseRecordBitmap* base = cursor.RecordBitmap.get();
  DVE_ASSERT(base == nullptr || dynamic_cast<TDVERecordBitmap*>(base) != nullptr);
  auto* bitmap = static_cast<TDVERecordBitmap*>(base);
  if (!bitmap || !bitmap->Active()) return nullptr;
  if (bitmap->Cut()) BuildRecordBitmap(cursor);
  return bitmap;
}

int64_t TDVETableData::InternalGetRecordCount() {
  return FRecordManager ? FRecordManager->GetRecordCount() : 0;
}

void TDVETableData::NavigateRecord(int32_t sessionID, TDVENavigationInfo& navigationInfo) {
  if (!FRecordManager) throw EDVEException(10015, u"Nil pointer occured");
  if (!FIndexManager) throw EDVEException(10380, u"Nil pointer occured");
  if (!navigationInfo.RecordBuffer) throw EDVEException(10016, u"Nil pointer occured");
  navigationInfo.SessionID = sessionID;
  if (navigationInfo.IndexID != -1 && navigationInfo.GetRecordMode != grmCurrent) {
    // The index answers from either end with the record at that end,
    // whatever the direction; the table answers as its record managers do.
    if (navigationInfo.LastPosition && navigationInfo.GetRecordMode == grmNext) {
      navigationInfo.GetRecordResult = grrEOF;
      return;
    }
    if (navigationInfo.FirstPosition && navigationInfo.GetRecordMode == grmPrior) {
      navigationInfo.GetRecordResult = grrBOF;
      return;
    }
    FIndexManager->GetRecordBuffer(sessionID, navigationInfo);
  } else {
    FRecordManager->SetRepair(FRepair);
    FRecordManager->GetRecordBuffer(navigationInfo);
  }
}

TDVEGetRecordResult TDVETableData::ReadCursorRecord(TDVECursor& cursor, TDVEGetRecordMode getRecordMode) {
  TDVENavigationInfo nav;
  try {
    nav.GetRecordMode = getRecordMode;
    nav.IndexID = cursor.IndexID;
    nav.RecordID = cursor.CurrentRecordID;
    nav.RecordBuffer = cursor.CurrentRecordBuffer;
    nav.ReadFields = cursor.ReadFields;
    nav.OnlyFieldNos = cursor.OnlyFieldNos;
    nav.FirstPosition = cursor.FirstPosition;
    nav.LastPosition = cursor.LastPosition;
    nav.Salvage = cursor.Repair;
    // The row's page and its texts' item page are looked up in the cache
    // once for the read, not once for the row and once for every text.
    nav.KeepPages = true;
    // A scan read row by row through its cursor looks its page up in the
    // table's map once, not at every row.
    TDVECursor::TKnownRowPage& known = cursor.KnownRowPage;
    const void* owner = FRecordManager.get();
    if (known.Owner == owner) {
      nav.KnownRowPageNo = known.PageNo;
      nav.KnownRowPageChanges = known.Changes;
      nav.KnownRowPageState = known.State;
      nav.KnownRowPageSessionID = known.SessionID;
    }
    if (cursor.KeepPagesAcrossReads) nav.KeptPages = std::move(cursor.KeptPages);
    NavigateRecord(SessionIDOf(cursor), nav);
    if (cursor.KeepPagesAcrossReads) cursor.KeptPages = std::move(nav.KeptPages);
    known = {owner, nav.KnownRowPageNo, nav.KnownRowPageChanges, nav.KnownRowPageState, nav.KnownRowPageSessionID};
    cursor.CurrentRecordID = nav.RecordID;
    cursor.FirstPosition = nav.FirstPosition;
    cursor.LastPosition = nav.LastPosition;
    return KeepFailure(cursor, nav);
  } catch (...) {
    // A repair's cursor stands on the row its scan found but could not
    // load, so that its next step goes on past it.
    if (cursor.Repair && nav.IndexID == -1 && getRecordMode != grmCurrent && nav.GetRecordResult == grrOK &&
        nav.RecordID.PageNo >= 0 && !(nav.RecordID == cursor.CurrentRecordID)) {
      cursor.CurrentRecordID = nav.RecordID;
      cursor.FirstPosition = false;
      cursor.LastPosition = false;
    }
    return ReadFailed(cursor);
  }
}

bool TDVETableData::IsRecordExists(TDVECursor& cursor) {
  if (!FRecordManager) return false;
  TDVERecordID id = cursor.CurrentRecordID;
  return FRecordManager->IsRecordExists(id, SessionIDOf(cursor));
}

bool TDVETableData::KeepsRows(const TDVECursor& cursor) const {
  // A disk table's cache counts every change of what a read gives.
  return cursor.KeptRows && !FInMemory && FCache && DVEKeepLookUpRows.load(std::memory_order_relaxed);
}

TDVEKeptRows::TStamp TDVETableData::KeptRowStamp(const TDVECursor& cursor) const {
  return {.TableState = FTableState,
          .Changes = FCache->ChangeCount(),
          .SessionID = SessionIDOf(cursor),
          .ReadFields = cursor.ReadFields,
          .OnlyFieldNos = cursor.OnlyFieldNos,
          .RowSize = GetRecordBufferSize()};
}

TDVEGetRecordResult TDVETableData::GetRecordBuffer(TDVECursor& cursor, TDVEGetRecordMode getRecordMode) {
  try {
    if (InternalGetRecordCount() == 0) return grrEOF;
    if (!cursor.IsViewRestricted()) return ReadCursorRecord(cursor, getRecordMode);
    TDVERecordBitmap& bitmap = CursorRecordBitmap(cursor);
    // A cut set answers as the whole one within it; a read from the last
    // record, or one it cannot answer, has the whole set first.
    if (!bitmap.Active() || (bitmap.Cut() && cursor.LastPosition)) BuildRecordBitmap(cursor, !cursor.LastPosition);
    TDVENavigationInfo nav;
    const auto step = [&] {
      nav = TDVENavigationInfo();
      nav.GetRecordMode = getRecordMode;
      nav.RecordID = cursor.CurrentRecordID;
      nav.FirstPosition = cursor.FirstPosition;
      nav.LastPosition = cursor.LastPosition;
      bitmap.GetRecord(nav);
    };
    step();
    if (nav.GetRecordResult != grrOK && bitmap.Cut()) {
      BuildRecordBitmap(cursor);
      step();
    }
    if (nav.GetRecordResult == grrError && getRecordMode != grmCurrent && !cursor.FirstPosition &&
        !cursor.LastPosition && bitmap.GetRecNoByRecordID(cursor.CurrentRecordID) < 0)
      return StepToVisibleRecord(cursor, bitmap, getRecordMode);
    if (nav.GetRecordResult != grrOK) return nav.GetRecordResult;
    TDVEKeptRows* kept = KeepsRows(cursor) ? cursor.KeptRows : nullptr;
    if (kept && kept->Take(nav.RecordID, KeptRowStamp(cursor), cursor.CurrentRecordBuffer)) {
      DVECountWork(DVEWorkCounts().RowsTakenKept);
      cursor.CurrentRecordID = nav.RecordID;
      cursor.FirstPosition = false;
      cursor.LastPosition = false;
      return grrOK;
    }
    TDVENavigationInfo read;
    read.GetRecordMode = grmCurrent;
    read.RecordID = nav.RecordID;
    read.RecordBuffer = cursor.CurrentRecordBuffer;
    read.ReadFields = cursor.ReadFields;
    read.OnlyFieldNos = cursor.OnlyFieldNos;
    read.KeepPages = true;
    NavigateRecord(SessionIDOf(cursor), read);
    if (read.GetRecordResult == grrOK) {
      cursor.CurrentRecordID = nav.RecordID;
      cursor.FirstPosition = false;
      cursor.LastPosition = false;
      // Stamped after the read, which may itself count as a change.
      if (kept) kept->Keep(nav.RecordID, KeptRowStamp(cursor), cursor.CurrentRecordBuffer);
    }
    return KeepFailure(cursor, read);
  } catch (...) {
    return ReadFailed(cursor);
  }
}

TDVEGetRecordResult TDVETableData::StepToVisibleRecord(TDVECursor& cursor, TDVERecordBitmap& bitmap,
                                                       TDVEGetRecordMode getRecordMode) {
  // A search that filters only for itself starts on whatever record the
  // dataset shows, which the filter may hide.
  const TDVERecordID start = cursor.CurrentRecordID;
  const bool first = cursor.FirstPosition;
  const bool last = cursor.LastPosition;
  TDVERecordID previous = start;
  for (;;) {
    TDVEGetRecordResult result = ReadCursorRecord(cursor, getRecordMode);
    if (result == grrOK && bitmap.GetRecNoByRecordID(cursor.CurrentRecordID) >= 0) return grrOK;
    // A step that does not move would never end the walk.
    if (result == grrOK && cursor.CurrentRecordID == previous) result = grrError;
    previous = cursor.CurrentRecordID;
    if (result != grrOK) {
      cursor.CurrentRecordID = start;
      cursor.FirstPosition = first;
      cursor.LastPosition = last;
      return result;
    }
  }
}

bool TDVETableData::Locate(TDVECursor& cursor, TDVEBaseExpression* searchExpression) {
  if (!searchExpression) throw EDVEException(11375, u"Nil pointer occured");
  TSavedPosition saved(cursor);
  TDVERecordID found;
  bool ok = false;
  {
    platform::TOnFailure onFailure([&] { saved.Restore(); });
    ok = FindFirstRecord(cursor, searchExpression, nullptr, &found);
  }
  if (!ok) {
    saved.Restore();
    return false;
  }
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  cursor.CurrentRecordID = found;
  GetRecordBuffer(cursor, grmCurrent);
  return true;
}

bool TDVETableData::FindKey(TDVECursor& cursor, TDVESearchCondition searchCondition) {
  TSavedPosition saved(cursor);
  TDVEScanSearchCondition key;
  key.Condition = searchCondition;
  key.KeyRecordBuffer = cursor.KeyBuffer;
  key.KeyFieldCount = cursor.KeyFieldCount;
  key.IndexID = cursor.IndexID;
  TDVERecordID found;
  bool ok = false;
  {
    platform::TOnFailure onFailure([&] { saved.Restore(); });
    ok = FindFirstRecord(cursor, nullptr, &key, &found);
  }
  if (!ok) {
    saved.Restore();
    return false;
  }
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  cursor.CurrentRecordID = found;
  return true;
}

void TDVETableData::ShowRecord(TDVECursor& cursor) {
  TDVERecordBitmap& bitmap = CursorRecordBitmap(cursor);
  uint8_t* current = cursor.CurrentRecordBuffer;
  if (!current) throw EDVEException(10016, u"Nil pointer occured");
  // The walk reads prior records into the current buffer; its contents come
  // back on every path.
  const std::vector<uint8_t> kept(current, current + GetRecordBufferSize());
  platform::TScopeExit restore([buffer = current, &bytes = kept] { std::memcpy(buffer, bytes.data(), bytes.size()); });
  TDVENavigationInfo nav;
  nav.GetRecordMode = grmPrior;
  nav.IndexID = cursor.IndexID;
  nav.RecordID = cursor.CurrentRecordID;
  nav.RecordBuffer = current;
  bool found = false;
  for (;;) {
    try {
      NavigateRecord(SessionIDOf(cursor), nav);
    } catch (...) {
      // A failed read ends the walk like a read that finds nothing.
      break;
    }
    if (nav.GetRecordResult != grrOK) break;
    if (IsRecordAccepted(cursor)) {
      found = true;
      break;
    }
  }
  TDVERecordID id = cursor.CurrentRecordID;
  bitmap.InsertVisibleRecord(id, nav.RecordID, !found, false);
}

void TDVETableData::ShowInsertedRecord(TDVECursor& cursor, const void* savedPosition) {
  TDVERecordBitmap* bitmap = ActiveRecordBitmap(cursor);
  if (!bitmap) return;
  if (!IsRecordAccepted(cursor)) {
    // Without a saved position the cursor stays where the insert left it.
    if (savedPosition) cursor.RestorePosition(savedPosition);
    if (!cursor.FirstPosition && !cursor.LastPosition) GetRecordBuffer(cursor, grmCurrent);
    return;
  }
  if (cursor.IsIndexApplied()) {
    ShowRecord(cursor);
  } else {
    TDVERecordID id = cursor.CurrentRecordID;
    bitmap->InsertVisibleRecord(id, {}, false, true);
  }
}

void TDVETableData::ShowUpdatedRecord(TDVECursor& cursor) {
  TDVERecordBitmap* bitmap = ActiveRecordBitmap(cursor);
  if (!bitmap) return;
  if (IsRecordAccepted(cursor)) {
    if (cursor.IsIndexApplied() && cursor.EditRecordBuffer &&
        FIndexManager->CompareRecordBuffersByIndex(cursor.IndexID, cursor.CurrentRecordBuffer, cursor.EditRecordBuffer,
                                                   0) != 0) {
      bitmap->HideRecord(cursor.CurrentRecordID);
      ShowRecord(cursor);
    }
    return;
  }
  const TDVERecordID updated = cursor.CurrentRecordID;
  if (GetRecordBuffer(cursor, grmNext) != grrOK) {
    cursor.CurrentRecordID = updated;
    cursor.FirstPosition = false;
    cursor.LastPosition = false;
    // With neither a next nor a prior visible record the cursor stands
    // before the first, not on a record its view no longer shows.
    if (GetRecordBuffer(cursor, grmPrior) != grrOK) cursor.InternalFirst();
  }
  bitmap->HideRecord(updated);
}

int64_t TDVETableData::GetRecordCount(TDVECursor& cursor, bool /*internalCall*/) {
  if (!cursor.IsViewRestricted()) return InternalGetRecordCount();
  TDVERecordBitmap& bitmap = CursorRecordBitmap(cursor);
  if (!bitmap.Active() || bitmap.Cut()) BuildRecordBitmap(cursor);
  return bitmap.GetRecordCount();
}

void TDVETableData::SetRecNo(TDVECursor& cursor, int64_t recNo) {
  const int64_t count = GetRecordCount(cursor, true);
  if (count <= 0) return;
  if (recNo >= count) recNo = count;
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  if (cursor.IsViewRestricted()) {
    cursor.CurrentRecordID = CursorRecordBitmap(cursor).GetRecordIDByRecNo(recNo);
  } else if (cursor.IsIndexApplied()) {
    cursor.CurrentRecordID =
        FIndexManager->OpenIndex(cursor.IndexID)->GetRecordIDByRecNo(SessionIDOf(cursor), recNo, nullptr);
  } else {
    InternalSetRecNo(cursor, recNo);
  }
}

int64_t TDVETableData::GetRecNo(TDVECursor& cursor) {
  if (cursor.FirstPosition || cursor.LastPosition) return -1;
  if (GetRecordCount(cursor, true) == 0) return -1;
  if (cursor.IsViewRestricted()) return CursorRecordBitmap(cursor).GetRecNoByRecordID(cursor.CurrentRecordID);
  if (cursor.IsIndexApplied()) {
    std::vector<uint8_t> buffer(static_cast<size_t>(GetRecordBufferSize()), 0);
    TDVENavigationInfo nav;
    nav.GetRecordMode = grmCurrent;
    nav.RecordID = cursor.CurrentRecordID;
    nav.RecordBuffer = buffer.data();
    try {
      NavigateRecord(SessionIDOf(cursor), nav);
    } catch (...) {
      // A record that cannot be read has no number.
      return -1;
    }
    if (nav.GetRecordResult != grrOK) return -1;
    return FIndexManager->OpenIndex(cursor.IndexID)
        ->GetRecNoByRecordID(SessionIDOf(cursor), cursor.CurrentRecordID, buffer.data(), nullptr);
  }
  return InternalGetRecNo(cursor);
}

}  // namespace dve
