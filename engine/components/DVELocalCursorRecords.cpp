// Records of the local cursor: reading and numbering through the table
// object, and the record changes, which report their failures in ErrorCode
// and ErrorMessage instead of raising (the dataset raises); autoincrement
// counters, the table state and the table lock.
#include <cstring>
#include <exception>
#include <string>

#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesRecordID.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace dve {

namespace {

constexpr int32_t kInsertFailed = -1;
constexpr int32_t kUpdateFailed = -2;
constexpr int32_t kDeleteFailed = -3;
// Set by the table object when a constraint or a view's CHECK OPTION
// refuses the record; kept in place of the insert's or update's code.
constexpr int32_t kRefusedByConstraint = -8;
constexpr int32_t kEditOfTemporaryTable = -9;
constexpr int32_t kDeleteOfTemporaryTable = -10;
constexpr int32_t kCancelOfTemporaryTable = -11;

constexpr int32_t kTableLockError = 11892;

constexpr const char16_t* kUpdateFailedText = u"Error updating record: ";

const char16_t* NumberText(bool value) {
  return value ? u"-1" : u"0";
}

}  // namespace

bool TDVELocalCursor::IsRecordExists() {
  return CheckedTableData().IsRecordExists(*this);
}

int64_t TDVELocalCursor::GetRecordCount() {
  if (LRowSource) return LRowSource->RowCount();
  return CheckedTableData().GetRecordCount(*this, false);
}

TDVEGetRecordResult TDVELocalCursor::GetRecordBuffer(TDVEGetRecordMode getRecordMode) {
  if (LRowSource) return GetHandedRow(getRecordMode);
  const TDVEGetRecordResult result = CheckedTableData().GetRecordBuffer(*this, getRecordMode);
  if (result == grrOK) GetCalcFieldsAndBookMarkData(false);
  return result;
}

void TDVELocalCursor::SetRecNo(int64_t value) {
  if (LRowSource)
    throw EDVEException(kDVEForwardOnlyResultError, u"A forward-only result cannot go to row %d", {value});
  CheckedTableData().SetRecNo(*this, value);
}

int64_t TDVELocalCursor::GetRecNo() {
  if (LRowSource) return FHandedRows;
  return CheckedTableData().GetRecNo(*this);
}

void TDVELocalCursor::HandRowsFrom(TDVERowSource& source) {
  LRowSource = &source;
  FHandedRows = 0;
  FHandedAll = false;
  FHandedRow.clear();
  InternalFirst();
}

TDVEGetRecordResult TDVELocalCursor::GetHandedRow(TDVEGetRecordMode getRecordMode) {
  const auto show = [&] {
    std::memcpy(CurrentRecordBuffer, FHandedRow.data(), FHandedRow.size());
    CurrentRecordID = TDVERecordID{};
    CurrentRecordID.PageNo = static_cast<int32_t>(FHandedRows);
    GetCalcFieldsAndBookMarkData(false);
    return grrOK;
  };
  switch (getRecordMode) {
    case grmCurrent:
      if (FirstPosition || LastPosition || FHandedRow.empty()) return FirstPosition ? grrBOF : grrEOF;
      return show();
    case grmPrior:
      // Before the first row there is nothing to go back to.
      if (FirstPosition && FHandedRows == 0) return grrBOF;
      throw EDVEException(kDVEForwardOnlyResultError, u"A forward-only result cannot go back");
    case grmNext:
      break;
  }
  if (FirstPosition && FHandedRows > 0) {
    // The dataset reads the first row again when it goes to the first row
    // (opening reads it already): while that is the only row read, it is
    // still there.
    if (FHandedRows > 1) throw EDVEException(kDVEForwardOnlyResultError, u"A forward-only result cannot go back");
    FirstPosition = false;
    return show();
  }
  if (LastPosition || FHandedAll) {
    LastPosition = true;
    FirstPosition = false;
    return grrEOF;
  }
  if (!LRowSource->NextRow(*this, CurrentRecordBuffer)) {
    FHandedAll = true;
    LastPosition = true;
    FirstPosition = false;
    return grrEOF;
  }
  ++FHandedRows;
  FirstPosition = false;
  FHandedRow.assign(CurrentRecordBuffer, CurrentRecordBuffer + RecordSize);
  return show();
}

void TDVELocalCursor::InternalEdit() {
  TDVETableData& table = CheckedTableData();
  ErrorCode = 0;
  if (table.Temporary()) {
    ErrorCode = kEditOfTemporaryTable;
    return;
  }
  table.EditRecord(*this);
}

void TDVELocalCursor::InternalCancel(bool toInsert) {
  TDVETableData& table = CheckedTableData();
  ErrorCode = 0;
  if (table.Temporary()) {
    ErrorCode = kCancelOfTemporaryTable;
    return;
  }
  // No written BLOB value may reach the record the table object cancels.
  ClearBLOBStreams(true);
  table.CancelRecord(*this, toInsert);
}

void TDVELocalCursor::InternalPost(bool toInsert) {
  TDVETableData& table = CheckedTableData();
  ErrorCode = 0;
  ErrorMessage.clear();
  // Linked write streams are written into the record as the dataset closes
  // them; unlinked ones are dropped.
  ClearBLOBStreams(true);
  if (toInsert) {
    // The text is made only for a failure, from the cursor as it was
    // before the insert.
    auto failureText = [tableName = TableName, inMemory = InMemory, temporary = Temporary] {
      return platform::Format(u"Error adding record, table name = %s, InMemory = %s, Temporary = %s",
                              {tableName, NumberText(inMemory), NumberText(temporary)});
    };
    try {
      TDVECursor* self = this;
      if (!table.InsertRecord(self)) {
        ErrorCode = kInsertFailed;
        ErrorMessage = failureText();
      }
    } catch (const std::exception& e) {
      if (ErrorCode != kRefusedByConstraint) ErrorCode = kInsertFailed;
      ErrorMessage = failureText() + u"\r\n" + platform::ExceptionMessage(e);
    }
    GetCalcFieldsAndBookMarkData(true);
    return;
  }
  try {
    if (CurrentRecordBuffer) CurrentRecordID = DVELoadRecordID(CurrentRecordBuffer + BookmarkOffset);
    if (!table.UpdateRecord(*this)) {
      ErrorCode = kUpdateFailed;
      ErrorMessage = kUpdateFailedText;
    }
  } catch (const std::exception& e) {
    if (ErrorCode != kRefusedByConstraint) ErrorCode = kUpdateFailed;
    ErrorMessage = kUpdateFailedText + platform::ExceptionMessage(e);
  }
}

void TDVELocalCursor::InternalDelete() {
  TDVETableData& table = CheckedTableData();
  ErrorMessage.clear();
  if (table.Temporary()) {
    ErrorCode = kDeleteOfTemporaryTable;
    return;
  }
  if (CurrentRecordBuffer) CurrentRecordID = DVELoadRecordID(CurrentRecordBuffer + BookmarkOffset);
  ErrorCode = 0;
  try {
    if (!table.DeleteRecord(*this)) ErrorCode = kDeleteFailed;
  } catch (const std::exception& e) {
    ErrorCode = kDeleteFailed;
    ErrorMessage = platform::ExceptionMessage(e);
  }
}

void TDVELocalCursor::SetRememberReadTexts(bool remember) {
  if (FTableData && FTableData->RecordManager()) FTableData->RecordManager()->SetRememberReadTexts(remember);
}

void TDVELocalCursor::DeleteVisibleRecords() {
  CheckedTableData().DeleteVisibleRecords(*this);
}

void TDVELocalCursor::UpdateVisibleRecords(TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values,
                                           bool skipFKCheck) {
  CheckedTableData().UpdateVisibleRecords(*this, fieldNames, values, skipFKCheck);
}

int64_t TDVELocalCursor::LastAutoincValue(int32_t fieldNo) {
  return CheckedTableData().LastAutoincValue(fieldNo, Session);
}

void TDVELocalCursor::SetLastAutoincValue(int64_t value, int32_t fieldNo) {
  CheckedTableData().SetLastAutoincValue(value, fieldNo, *this);
}

// A disk table reads its state afresh from the file; the others answer with
// the state they hold.
TDVETableState TDVELocalCursor::GetTableState() {
  return CheckedTableData().LoadTableState();
}

void TDVELocalCursor::LockTable(bool bWriteMode) {
  // The table lock is the session's; the thread lock is not taken again.
  CheckedTableData().LockTable(bWriteMode, Session, kTableLockError, true);
}

void TDVELocalCursor::UnlockTable(bool bWriteMode) {
  CheckedTableData().UnlockTable(bWriteMode, Session, true);
}

}  // namespace dve
