/*
 * Keeps a window of record buffers over a cursor supplied by a derived class, and moves, edits and
 * reports through it. New records are read into a spare last buffer and then swapped or rotated
 * into place. FActiveRecord is the window row the user stands on, while FCurrentRecord is the row
 * the cursor stands on, -1 when that is not known, so code that needs the cursor calls
 * UpdateCursorPos first. Events go from the dataset to its data sources and from each source to
 * its links, which show a range of the window; the widest link decides the window's size. First,
 * Last, MoveBy and the insert calls settle a pending edit before they touch the window.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBError.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

bool IsEditState(TDataSetState s) {
  return s == dsEdit || s == dsInsert;
}

// Restores a value when the scope ends, also on an exception.
template <typename T>
class TRestore {
 public:
  TRestore(T& place, T value) : LPlace(place), FSaved(place) { LPlace = value; }
  ~TRestore() { LPlace = FSaved; }
  // A copy would put the old value back a second time, perhaps over a newer one.
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& LPlace;
  T FSaved;
};

}  // namespace

// One instance is made on the first call and shared from then on; whoever copies the pointer
// shares its ownership.
const std::shared_ptr<const TFormatSettings>& TDataSet::DefaultFormatSettings() {
  static const std::shared_ptr<const TFormatSettings> settings = std::make_shared<const TFormatSettings>();
  return settings;
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFields(this), FFieldDefs(this), FIndexDefs(this) {}

// Each SetDataSet(nullptr) comes back through RemoveDataSource, which takes the source off the
// list, and so the loop ends. Fields still listed after DestroyFields lose their pointer to this
// dataset, so that they cannot reach it once it is gone.
TDataSet::~TDataSet() {
  Destroying();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  DestroyFields();
  for (TField* f : FFields) f->LDataSet = nullptr;
  FFields.Clear();
}

// ---- Opening and closing -------------------------------------------------

void TDataSet::SetActive(bool value) {
  // During loading the request is only noted; Loaded acts on it once the component has been read
  // in.
  if (HasState(csLoading)) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    {
      // Undone in reverse: the cursor closed, then the state. A failing close
      // is dropped, so the first error is the one reported.
      TOnFailure inactive([&] { FState = dsInactive; });
      TOnFailure close([&] { CloseCursor(); });
      OpenCursor(false);
    }
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    const bool destroying = HasState(csDestroying);
    if (!destroying) Fire(BeforeClose);
    // The state changes before the cursor closes, so with controls enabled the links turn inactive
    // while the buffers they show still exist.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) Fire(AfterClose);
  }
}

// Opens the dataset if loading asked for it. At design time a failed opening is reported through
// InternalHandleException and loading goes on; at run time the error reaches the caller.
void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!FStreamedActive) return;
  try {
    SetActive(true);
  } catch (...) {
    if (!HasState(csDesigning)) throw;
    InternalHandleException();
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Noted before InternalOpen, so that fields created during the opening do not count as fields
  // that were there already.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  AllocateBuffers();
  InternalFirst();
  GetNextRecords();
  // GetNextRecord clears FBof as the first record enters the window; the active row is still the
  // first one, so the flag is set again.
  FBof = true;
}

// Also undoes a failed opening, so it has to cope with buffers never allocated and a cursor that
// never opened.
void TDataSet::CloseCursor() {
  ClearBuffers();
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // The state is set directly, not by SetState, so no event goes out. The guard below is destroyed
  // first, so the cursor closes while the state is still dsOpening.
  TRestore<TDataSetState> opening(FState, dsOpening);
  // Closing the information cursor must not hide an error of reading it.
  TScopeExit closeAfter([&] {
    try {
      if (IsCursorOpen()) InternalClose();
    } catch (...) {
      // What was read stands, or the reading's own error reaches the caller.
    }
  });
  OpenCursor(true);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(dbtext::kDataSetClosed, this);
}

// At design time an open dataset is closed instead of raising the error, so that a property can be
// changed in place.
void TDataSet::CheckInactive() {
  if (!Active()) return;
  if (HasState(csDesigning)) {
    Close();
    return;
  }
  DatabaseError(dbtext::kDataSetOpen, this);
}

// Settles whatever is pending before the caller moves or changes the window. UpdateRecord comes
// before the test of FModified because links write their values then, and such a write sets the
// flag. A changed record is posted, an untouched one cancelled.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(dbtext::kDataSetReadOnly, this);
}

// Each new state starts unmodified. Setting the present state again does nothing, so FModified
// survives and no event is sent.
void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  FState = value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state unheard: the raised FDisableCount keeps events from the data sources. Pair it
// with RestoreState and hand that the returned state; FModified is not kept across the pair.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState old = FState;
  FState = value;
  ++FDisableCount;
  FModified = false;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  FState = value;
  if (FDisableCount > 0) --FDisableCount;
  FModified = false;
}

// ---- Buffers -------------------------------------------------------------

void TDataSet::AllocateBuffers() {
  FreeBuffers();
  // One buffer more than the window has rows: with FBufferCount 10 there are 11, and index 10 is
  // the temporary one.
  FBuffers.reserve(static_cast<size_t>(FBufferCount) + 1);
  for (int32_t i = 0; i <= FBufferCount; ++i) FBuffers.push_back(AllocRecordBuffer());
  ClearBuffers();
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : FBuffers) {
    if (b != nullptr) FreeRecordBuffer(b);
  }
  FBuffers.clear();
  // It may refer to a buffer just freed.
  FCalcBuffer = nullptr;
}

// Empties the window but keeps its buffers for reuse. An empty window counts as being at both
// ends, and -1 makes the next SetCurrentRecord move the cursor.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBof = true;
  FEof = true;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
}

TRecordBuffer TDataSet::TempBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FBufferCount)];
}

// Brings the cursor to a row of the window, or does nothing if it is known to be there. A row
// flagged bfBOF or bfEOF stands for a place at an end of the data, so the cursor goes to that end
// instead of to a record.
void TDataSet::SetCurrentRecord(int32_t index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
    default:
      InternalSetToRecord(buffer);
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Reads the record after the window's last row. Returns -1 if there is none, 0 if the window grew
// by a row and 1 if it was full and slid on by one; MoveBy adds up these slides.
int TDataSet::GetNextRecord() {
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  const auto temp = static_cast<size_t>(FBufferCount);
  if (GetRecord(FBuffers[temp], gmNext, true) != grOK) {
    CursorPosChanged();
    return -1;
  }
  if (FRecordCount == 0) FBof = FEof = false;
  if (FRecordCount < FBufferCount) {
    std::swap(FBuffers[static_cast<size_t>(FRecordCount)], FBuffers[temp]);
    ++FRecordCount;
    FCurrentRecord = FRecordCount - 1;
    return 0;
  }
  // The window is full: its first record leaves it.
  std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
  // Rows a b c with d in the temporary buffer are now b c d, with a as the temporary. An active c
  // moves from row 2 to row 1 and stays active; if a was active, row 0 is now b.
  FActiveRecord = std::max(FActiveRecord - 1, 0);
  FCurrentRecord = FRecordCount - 1;
  return 1;
}

// The mirror of GetNextRecord, with the same results: reads the record before the first row and
// puts it in front.
int TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const auto temp = static_cast<size_t>(FBufferCount);
  if (GetRecord(FBuffers[temp], gmPrior, true) != grOK) {
    CursorPosChanged();
    return -1;
  }
  int result = 0;
  if (FRecordCount == 0) {
    FBof = FEof = false;
    std::swap(FBuffers[0], FBuffers[temp]);
    FRecordCount = 1;
    FActiveRecord = 0;
  } else if (FRecordCount < FBufferCount) {
    std::swap(FBuffers[static_cast<size_t>(FRecordCount)], FBuffers[temp]);
    // With rows a b and the new record p, the swap gives a b p and the rotation p a b.
    // FActiveRecord rises by one so that the same record stays active.
    std::rotate(FBuffers.begin(), FBuffers.begin() + FRecordCount, FBuffers.begin() + FRecordCount + 1);
    ++FRecordCount;
    ++FActiveRecord;
  } else {
    // The window is full: its last record leaves it.
    std::rotate(FBuffers.begin(), FBuffers.end() - 1, FBuffers.end());
    // Rows a b c with p in the temporary buffer are now p a b, with c as the temporary. If c was
    // active, the last row, now b, takes its place.
    FActiveRecord = std::min(FActiveRecord + 1, FBufferCount - 1);
    result = 1;
  }
  FCurrentRecord = 0;
  return result;
}

// Fills the free rows at the end of the window and returns how many records came in. It stops at a
// full window, so no row slides out.
int32_t TDataSet::GetNextRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord() >= 0) ++n;
  return n;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord() >= 0) ++n;
  return n;
}

// Resizes the window, to one row at least. While no buffers exist only the number is kept, for
// AllocateBuffers to use.
void TDataSet::SetBufferCount(int32_t count) {
  count = std::max(count, 1);
  if (count == FBufferCount) return;
  if (FBuffers.empty()) {
    FBufferCount = count;
    return;
  }
  // The temporary buffer has to stay last, so it is taken off while rows are added or removed and
  // put back afterwards.
  TRecordBuffer temp = FBuffers.back();
  FBuffers.pop_back();
  if (count > FBufferCount) {
    for (int32_t i = FBufferCount; i < count; ++i) FBuffers.push_back(AllocRecordBuffer());
    FBuffers.push_back(temp);
    FBufferCount = count;
    // Reading moves the cursor, so while a record is being edited or inserted the new rows stay
    // empty. Otherwise they are filled with later records first, then with earlier ones.
    if (FRecordCount > 0 && !IsEditState(FState)) {
      GetNextRecords();
      GetPriorRecords();
    }
  } else {
    // Keep the active record in the smaller window; the records before it go.
    const int32_t dropFront = std::max(0, FActiveRecord - (count - 1));
    // With ten records, the active one in row 7 and a new count of 5, dropFront is 3: rows 3 to 7
    // become 0 to 4, the active row becomes 4 and the record count 5.
    std::rotate(FBuffers.begin(), FBuffers.begin() + dropFront, FBuffers.end());
    FActiveRecord -= dropFront;
    FRecordCount = std::clamp(FRecordCount - dropFront, 0, count);
    // The rows have moved, so the remembered row no longer names the record the cursor is on.
    FCurrentRecord = -1;
    for (size_t i = static_cast<size_t>(count); i < FBuffers.size(); ++i) FreeRecordBuffer(FBuffers[i]);
    FBuffers.resize(static_cast<size_t>(count));
    FBuffers.push_back(temp);
    FBufferCount = count;
  }
}

// Gives the window the rows of the widest link on any attached source, or a single row without
// links. The active links then set their ranges again, since the active row may have moved.
void TDataSet::UpdateBufferCount() {
  int32_t count = 1;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FLinks) count = std::max(count, link->FBufferCount);
  }
  SetBufferCount(count);
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FLinks) {
      if (link->FActive) link->UpdateRange(0);
    }
  }
}

// Sets the row without moving the cursor or sending an event. An index out of range is ignored,
// but 0 is accepted even for an empty window.
void TDataSet::SetActiveRecordIndex(int32_t index) {
  if (index >= 0 && index < std::max(FRecordCount, 1)) FActiveRecord = index;
}

// ---- Navigation ----------------------------------------------------------

void TDataSet::DoBeforeScroll() {
  Fire(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  Fire(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    // The old rows are already gone when reading fails, so the links are told to show what is
    // left.
    TOnFailure onFailure([&] {
      FBof = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalFirst();
    GetNextRecords();
  }
  // Set again because the first record read cleared it. FEof stays false once a record has come
  // in, even a single one; MoveBy sets it when it finds nothing further.
  FBof = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    TOnFailure onFailure([&] {
      FEof = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalLast();
    // Reading backwards puts each record in front and raises FActiveRecord: after three records it
    // is 2, the last one, as wanted here.
    GetPriorRecords();
  }
  FEof = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Moves by up to distance records and returns the signed number really moved. From the last but
// one record, MoveBy(3) takes one step, fails on the second, sets FEof and returns 1.
int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
    const int32_t oldRecords = FRecordCount;
    int32_t shifted = 0;
    {
      TOnFailure onFailure([&] { DataEvent(deDataSetChange, 0); });
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          const int r = GetNextRecord();
          if (r < 0) {
            FEof = true;
            break;
          }
          shifted += r;
          // The record just read is in the last row, whether the window grew or slid.
          FActiveRecord = FRecordCount - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          const int r = GetPriorRecord();
          if (r < 0) {
            FBof = true;
            break;
          }
          shifted -= r;
          FActiveRecord = 0;
        }
        ++distance;
        --moved;
      }
    }
    // A step away from one end leaves that end; the flag of the other end was set in the loop if a
    // read failed there.
    if (moved > 0) FBof = false;
    if (moved < 0) FEof = false;
    // A window that gained rows needs a full redraw. Otherwise the links get the number of rows it
    // slid, positive towards the end, so that they can scroll instead.
    if (FRecordCount != oldRecords) {
      DataEvent(deDataSetChange, 0);
    } else {
      DataEvent(deDataSetScroll, shifted);
    }
    DoAfterScroll();
  }
  return moved;
}

// A cheap step for loops over records. It takes the short way only in browse state with no data
// source and no scroll handler attached, and falls back to MoveBy(1) otherwise.
void TDataSet::NextUnheard() {
  if (FState != dsBrowse || !FDataSources.empty() || BeforeScroll || AfterScroll) {
    MoveBy(1);
    return;
  }
  // MoveBy(1) less its browse check (nothing to post in browse state), its
  // scroll handlers and data events.
  if (FEof) return;
  if (FActiveRecord < FRecordCount - 1) {
    ++FActiveRecord;
  } else {
    if (GetNextRecord() < 0) {
      FEof = true;
      return;
    }
    FActiveRecord = FRecordCount - 1;
  }
  FBof = false;
}

// The base knows only its window, so it answers -1 for the count; RecNo does the same, and
// SetRecNo ignores the request.
int32_t TDataSet::RecordCount() {
  return -1;
}

int32_t TDataSet::RecNo() {
  return -1;
}

void TDataSet::SetRecNo(int32_t) {}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // Puts the cursor on the active record, so that Resync can find that record again after the
  // refresh.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

// Rebuilds the window around the record the cursor is on, so the caller has to place the cursor
// first. With rmExact that record must still exist, or an error is raised. Without it the next
// record will do, then the prior one, which is what a deletion needs; if none is found the window
// ends up empty.
void TDataSet::Resync(TResyncMode mode) {
  const auto temp = static_cast<size_t>(FBufferCount);
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(FBuffers[temp], gmCurrent, true) != grOK) DatabaseError(dbtext::kRecordNotFound, this);
  } else if (GetRecord(FBuffers[temp], gmCurrent, false) != grOK && GetRecord(FBuffers[temp], gmNext, false) != grOK &&
             GetRecord(FBuffers[temp], gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // How many records to keep ahead of the active one: in a window of 10, rmCenter asks for 4, and
  // otherwise the record keeps the row it had.
  int32_t before = (mode & rmCenter) != 0 ? (FBufferCount - 1) / 2 : FActiveRecord;
  std::swap(FBuffers[0], FBuffers[temp]);
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBof = FEof = false;
  // Sent at the end of the scope even if filling the window fails, since the old rows are no
  // longer shown.
  TScopeExit back([&] { DataEvent(deDataSetChange, 0); });
  while (before > 0 && GetPriorRecord() >= 0) --before;
  GetNextRecords();
  // Near the end of the data too few records follow, so the rows left free are filled with earlier
  // ones.
  GetPriorRecords();
}

// ---- Editing -------------------------------------------------------------

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
  // Repeats the operation until it succeeds or the handler gives up. Without a handler the action
  // stays daFail and the error goes on; daAbort replaces it with a silent EAbort, and any other
  // action tries again. An EAbort from the operation is passed on without asking the handler.
  for (;;) {
    try {
      (this->*operation)();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      TDataAction action = daFail;
      if (onError) onError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

// The common end of Insert and Append, called when the new row is already in the window and
// active.
void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  {
    // If OnNewRecord fails, the insert is taken back. The cursor has to be placed first, because
    // Resync reads from where it stands.
    TOnFailure onFailure([&] {
      UpdateCursorPos();
      SetState(dsBrowse);
      Resync(0);
    });
    Fire(OnNewRecord);
  }
  // Values set by OnNewRecord do not count as a change, so CheckBrowseMode cancels an insert that
  // nobody filled in.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, while the active row is still the record to insert in front of.
  const TBookmark before = GetBookmark();
  const bool empty = FRecordCount == 0;
  if (empty) FActiveRecord = 0;
  // The new buffer goes in at the active place; a full window loses its last
  // record to the temporary buffer.
  std::rotate(FBuffers.begin() + FActiveRecord, FBuffers.begin() + FRecordCount, FBuffers.begin() + FRecordCount + 1);
  // Rows a b c with b active and a fourth row free become a, new, b, c. In a full window of three
  // they become a, new, b, and c ends up in the temporary buffer.
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (empty || before.empty()) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    // The new row borrows the bookmark of the record it goes in front of, so that the cursor can
    // be placed there.
    SetBookmarkData(buffer, before.data());
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The rows have shifted, so the next UpdateCursorPos has to move the cursor anew.
  FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBof = false;
  // The new row is the only one and carries bfEOF, so the first read sends the cursor to the end
  // by InternalLast and goes backwards from there. The last records thus fill the rows above the
  // new one.
  GetPriorRecords();
  FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

// Marks the buffer bfInserted as a start; Insert and Append may replace the flag to say where the
// row belongs.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

// Does nothing if an edit or insert is under way. With no record to edit it starts an insert; on a
// closed dataset this path ends in the error of CheckActive.
void TDataSet::Edit() {
  if (IsEditState(FState)) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  // InternalEdit works on the cursor's record, so the cursor must be on the active row first.
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

// Asks the links to write the values they still hold into the record. They do so through
// UpdateData, and may change fields here.
void TDataSet::UpdateRecord() {
  if (!IsEditState(FState) && FState != dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

// The links' values come first, so that BeforePost sees the complete record. The event
// deCheckBrowseMode then lets detail datasets settle their own edits. If InternalPost fails for
// good, the state stays as it was and the record can be corrected.
void TDataSet::Post() {
  if (!IsEditState(FState)) return;
  UpdateRecord();
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  // The posted record may now stand elsewhere in the order, so the window is read again around it.
  Resync(0);
  Fire(AfterPost);
  DoAfterScroll();
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

// Raises an error for the first required field that is null. Read-only and auto-increment fields
// are let through, since the user is not the one to fill them.
void TDataSet::CheckRequiredFields() {
  for (TField* f : FFields) {
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->DataType() != ftAutoInc && f->IsNull()) {
      DatabaseErrorFmt(dbtext::kFieldRequired, {f->DisplayName()}, this);
    }
  }
}

void TDataSet::Cancel() {
  if (!IsEditState(FState)) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  // Cancelling an insert makes another record active, so the scroll handlers run; cancelling an
  // edit stays on its record. This is noted here because SetState changes FState below.
  const bool scrolls = FState == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (scrolls) DoAfterScroll();
}

// A record still being inserted is not stored yet, so deleting it means cancelling. Otherwise the
// cursor's record is deleted and Resync moves to the next record, or to the prior one if the last
// was deleted.
void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(dbtext::kDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalHandleException() {
  HandleApplicationException(this);
}

// ---- Controls and events -------------------------------------------------

void TDataSet::DisableControls() {
  // Only the outermost call notes the state and the event to catch up with; nested calls just
  // count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

// The last of the nested calls makes up for the silence: a state event if the state differs, then
// one event for the data if the dataset was open before and is open now. A surplus call is
// ignored.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

// Updates the dataset's own state first, then passes the event to the sources unless controls are
// disabled. For deFieldChange info holds the TField pointer, which may be null.
void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      if (field != nullptr && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) {
        // Writing a purely calculated field does not make the record modified, and does not start
        // a recalculation either.
        FModified = true;
        if (FState != dsSetKey && FAutoCalcFields && FCalcFieldsSize > 0) GetCalcFields(ActiveBuffer());
      }
      if (field != nullptr) field->Change();
      break;
    }
    case dePropertyChange:
      FFieldDefs.SetUpdated(false);
      break;
    default:
      break;
  }
  if (FDisableCount == 0) {
    // A handler may attach or detach sources, which would upset a loop over FDataSources itself.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources) s->DataEvent(event, info);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    // A dataset closed and reopened while controls are disabled shows no change of state at the
    // end, so this stronger event is kept for EnableControls to send.
    FEnableEvent = deLayoutChange;
  }
}

// Computes the calculated fields in the given buffer. The state and FCalcBuffer are set only for
// that time and without events, and come back even if the handler throws.
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize <= 0) return;
  TRestore<TDataSetState> state(FState, dsCalcFields);
  TRestore<TRecordBuffer> calc(FCalcBuffer, buffer);
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // The handler starts from cleared fields, so one it leaves out does not keep the value of the
  // buffer's earlier record.
  ClearCalcFields(buffer);
  Fire(OnCalcFields);
}

// ---- Bookmarks and searching ---------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // Only a row flagged bfCurrent stands for a stored record. For a new row, an empty window or
  // another state the bookmark is empty, and GotoBookmark takes an empty one as nothing to do.
  const bool available =
      (FState == dsBrowse || IsEditState(FState)) && FRecordCount > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
  if (!available || FBookmarkSize <= 0) return {};
  TBookmark b(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // The bookmarked record itself must be found, or an error is raised; it is shown in the middle
  // of the window.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

// Tells only empty bookmarks from filled ones, a filled one sorting before an empty one. The
// content is not looked at, so two filled ones give 0.
int32_t TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return -1;
  if (a.empty()) return 1;
  return 0;
}

// The base has no search of its own: Locate and FindRecord report no match, and Lookup gives null.
bool TDataSet::Locate(std::u16string_view, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(std::u16string_view, const Variant&, std::u16string_view) {
  return Variant::Null();
}

bool TDataSet::FindRecord(bool, bool) {
  return false;
}

// ---- Fields --------------------------------------------------------------

std::vector<TField*> TDataSet::GetFieldList(std::u16string_view fieldNames) const {
  std::vector<TField*> out;
  for (const std::u16string& name : SplitFieldNames(fieldNames)) out.push_back(FieldByName(name));
  return out;
}

// Creates a field for each definition that has none yet, so fields set up beforehand are kept. The
// new field is attached last, once its name, size and required flag are set.
void TDataSet::CreateFields() {
  for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef* def = FFieldDefs.Items(i);
    if (FindField(def->Name()) != nullptr) continue;
    TField* field = CreateFieldForType(def->DataType(), this);
    if (field == nullptr) DatabaseErrorFmt(dbtext::kFieldTypeUnsupported, {def->Name(), int(def->DataType())}, this);
    field->SetFieldName(def->Name());
    // A size of 0 is handed on for blobs only; other fields keep the size they were created with.
    if (def->Size() > 0 || IsBlobType(def->DataType())) field->SetSize(def->Size());
    field->SetRequired(def->Required());
    field->SetDataSet(this);
  }
}

// Deletes only the fields this dataset owns, the latest first. The loop runs over a copy, so a
// field that leaves FFields as it dies does not disturb it.
void TDataSet::DestroyFields() {
  const std::vector<TField*> fields(FFields.begin(), FFields.end());
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if ((*it)->Owner() == this) delete *it;
  }
}

// Ties the fields to their definitions, or resets their numbers when binding is false. Data and
// internally calculated fields take the number of their definition, and a missing definition is an
// error; the rest get -1 and a place in the area for calculated values.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  for (TField* f : FFields) {
    if (!binding) {
      f->FFieldNo = 0;
      continue;
    }
    if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
      const TFieldDef* def = FFieldDefs.FindDef(f->FieldName());
      if (def == nullptr) DatabaseErrorFmt(dbtext::kFieldNotFound, {f->DisplayName()}, this);
      f->FFieldNo = def->FieldNo();
    } else {
      f->FFieldNo = -1;
      f->FOffset = FCalcFieldsSize;
      // Each field takes its data size plus one byte: fields of 4 and 8 bytes get the offsets 0
      // and 5, and the total is 14.
      FCalcFieldsSize += f->DataSize() + 1;
    }
  }
}

// A null buffer only asks whether the field has a value. Otherwise the native bytes go through a
// scratch buffer of at least 32 bytes, or the data size plus 16 if that is more, and are converted
// from there.
bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  if (nativeFormat) return GetFieldData(field, buffer);
  std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 16)) + 16);
  const bool has = GetFieldData(field, buffer != nullptr ? native.data() : nullptr);
  if (has && buffer != nullptr) DataConvert(field, native.data(), buffer, false);
  return has;
}

bool TDataSet::GetFieldText(TField* field, int32_t size, std::u16string& text) {
  // The field's bytes are read into the text itself, then cut at its end.
  text.assign(static_cast<size_t>(size) + 2, u'\0');
  // With size 10 there is room for 12 characters; if the field holds three and then a zero, the
  // text is cut to 3. A null field gives false and an empty text.
  if (!GetFieldData(field, text.data(), true)) {
    text.clear();
    return false;
  }
  size_t n = 0;
  while (n < static_cast<size_t>(size) && text[n] != 0) ++n;
  text.resize(n);
  return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  if (nativeFormat || buffer == nullptr) return SetFieldData(field, buffer);
  std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 16)) + 16);
  DataConvert(field, buffer, native.data(), true);
  SetFieldData(field, native.data());
}

// A plain copy of DataSize bytes in either direction, so dest needs room for that many.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool /*toNative*/) {
  std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return nullptr;
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  // The links of the new source may need more rows than the window has.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  auto it = std::find(FDataSources.begin(), FDataSources.end(), source);
  if (it != FDataSources.end()) FDataSources.erase(it);
  // Resizing could allocate buffers and read records, which must not happen in a dataset that is
  // being destroyed.
  if (!HasState(csDestroying)) UpdateBufferCount();
}

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Each link that lets go is taken off FLinks by RemoveDataLink, which ends the loop. The links go
// first, so the dataset is released with nobody listening.
TDataSource::~TDataSource() {
  Destroying();
  while (!FLinks.empty()) FLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The dataset is not owned and may be destroyed first; the FreeNotification in SetDataSet asks
  // for this call.
  if (operation == opRemove && component == LDataSet) SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == LDataSet) return;
  if (LDataSet != nullptr) {
    LDataSet->RemoveDataSource(this);
    RemoveFreeNotification(LDataSet);
    // The links see the old dataset go (an open one closes for them), so
    // that from one open dataset to another they bind their fields anew.
    LDataSet = nullptr;
    UpdateState();
  }
  LDataSet = dataSet;
  if (LDataSet != nullptr) {
    FreeNotification(LDataSet);
    // Attached before UpdateState, so that the window already has the rows the links need when
    // they turn active.
    LDataSet->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

// Mirrors the dataset's state; a disabled source or one without a dataset counts as inactive,
// which closes its links. Only a real change is passed on.
void TDataSource::UpdateState() {
  const TDataSetState state = FEnabled && LDataSet != nullptr ? LDataSet->State() : dsInactive;
  if (state == FState) return;
  FState = state;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
}

// Follows the chain from this source's dataset to its master and on upwards, and tells whether
// dataSet is among them, the first one included. Beyond 1000 steps the answer is false.
bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  const TDataSet* d = LDataSet;
  // A chain of masters is short; the bound stops a cycle made elsewhere.
  for (int hops = 0; d != nullptr && hops < 1000; ++hops) {
    if (d == dataSet) return true;
    TDataSource* master = const_cast<TDataSet*>(d)->DataSource();
    d = master != nullptr ? master->DataSet() : nullptr;
  }
  return false;
}

// Starts an edit only from browse state and with FAutoEdit set; otherwise it does nothing, and
// TDataLink::Edit tells its caller by returning false.
void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse && LDataSet != nullptr) LDataSet->Edit();
}

// Links that show a single record hear an event before those that show several. The copy lets a
// handler add or remove links during the loops.
void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* l : links) {
    if (l->FBufferCount == 1) l->DataEvent(event, info);
  }
  for (TDataLink* l : links) {
    if (l->FBufferCount > 1) l->DataEvent(event, info);
  }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // A disabled source stays silent even while its dataset is open. For the other events the links
  // come before the source's own handlers.
  if (FState == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  FLinks.push_back(link);
  if (LDataSet != nullptr) LDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  auto it = std::find(FLinks.begin(), FLinks.end(), link);
  if (it != FLinks.end()) FLinks.erase(it);
  if (LDataSet != nullptr && !LDataSet->HasState(csDestroying)) LDataSet->UpdateBufferCount();
}

// ---- TDataLink -------------------------------------------------------------

TDataLink::~TDataLink() {
  // UpdateState is not called here, because ActiveChanged and EditingChanged would no longer reach
  // the derived class.
  if (LDataSource != nullptr) LDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == LDataSource) return;
  if (LDataSource != nullptr) LDataSource->RemoveDataLink(this);
  // Set before AddDataLink, whose resizing of the window may update this link's range and reaches
  // the dataset through LDataSource.
  LDataSource = source;
  if (LDataSource != nullptr) LDataSource->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return LDataSource != nullptr ? LDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  UpdateState();
}

// Activity is settled before editing, so on opening ActiveChanged comes ahead of EditingChanged. A
// read-only link does not count as editing, whatever the source's state.
void TDataLink::UpdateState() {
  const TDataSetState state = LDataSource != nullptr ? LDataSource->State() : dsInactive;
  SetActive(state != dsInactive);
  SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  if (value) {
    // The range is set first, so that ActiveChanged already sees the right rows.
    UpdateRange(0);
  } else {
    FFirstRecord = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

void TDataLink::SetBufferCount(int32_t count) {
  count = std::max(count, 1);
  if (count == FBufferCount) return;
  FBufferCount = count;
  if (TDataSet* d = DataSet()) d->UpdateBufferCount();
}

// Chooses which rows of the window the link shows, moving no more than the active row requires.
// FFirstRecord follows the shift, so the same records stay in view. With 5 rows from row 0, ten
// records and row 7 active, the range starts at 7 - 5 + 1 = 3. The last two steps avoid empty rows
// at the bottom and a start below 0.
void TDataLink::UpdateRange(int32_t shifted) {
  const TDataSet* d = DataSet();
  if (d == nullptr) return;
  int32_t first = FFirstRecord - shifted;
  const int32_t active = d->FActiveRecord;
  if (active < first) first = active;
  if (active >= first + FBufferCount) first = active - FBufferCount + 1;
  first = std::min(first, d->FRecordCount - FBufferCount);
  FFirstRecord = std::max(first, 0);
}

// Counted from the link's own first row: window row 7 in a range that starts at 3 is row 4.
int32_t TDataLink::ActiveRecord() const {
  const TDataSet* d = DataSet();
  return d != nullptr && FActive ? d->FActiveRecord - FFirstRecord : 0;
}

// Changes the active row of the whole dataset without any event, so until the old index is put
// back every other user sees this row as the active one.
void TDataLink::SetActiveRecord(int32_t index) {
  if (TDataSet* d = DataSet()) d->SetActiveRecordIndex(index + FFirstRecord);
}

// The rows really filled in this link's range: ten records with the range starting at 3 leave 7,
// which a link of 5 rows cuts to 5.
int32_t TDataLink::RecordCount() const {
  const TDataSet* d = DataSet();
  if (d == nullptr || !FActive) return 0;
  return std::clamp(d->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && LDataSource != nullptr) LDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While the link writes its own value, DataEvent holds back the RecordChanged that this write
  // would cause.
  TRestore<bool> updating(FUpdating, true);
  UpdateData();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      const int32_t shifted = event == deDataSetScroll ? static_cast<int32_t>(info) : 0;
      // Where the range would start if it had stayed on the same records. In a full window of 5
      // rows shown whole, a step past the last row slides by 1: this is -1, UpdateRange goes back
      // to 0, and DataSetScrolled gets 1.
      const int32_t oldFirst = FFirstRecord - shifted;
      if (LDataSource->State() != dsSetKey) UpdateRange(shifted);
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        DataSetScrolled(FFirstRecord - oldFirst);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ---- TMasterDataLink -------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::u16string& names) {
  if (names == FFieldNames) return;
  FFieldNames = names;
  ActiveChanged();
}

// Here LDataSet is the detail and DataSet() the master it follows. The master's fields are looked
// up anew, and an open detail is told either to follow them or, without a master or fields, to
// stop. A detail that is closed or being destroyed is told nothing.
void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    TOnFailure onFailure([&] { FFields.clear(); });
    FFields = DataSet()->GetFieldList(FFieldNames);
  }
  if (!LDataSet->Active() || LDataSet->HasState(csDestroying)) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

// Reached when the master is about to leave its record, so that the detail's pending edit is
// settled while its master is still the right one.
void TMasterDataLink::CheckBrowseMode() {
  if (LDataSet->Active()) LDataSet->CheckBrowseMode();
}

// A null field means the whole record changed. Otherwise only a change of a linking field restarts
// the detail, so editing some other field of the master leaves the detail's rows alone.
void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || !LDataSet->Active() || FFields.empty()) return;
  if (field != nullptr && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}

}  // namespace platform
