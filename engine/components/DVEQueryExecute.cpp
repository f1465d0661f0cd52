// Preparing, running and unpreparing the query's statement.
#include <memory>
#include <string_view>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLProcessor.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr std::u16string_view kOpenDataSet = u"Cannot perform this operation on an open dataset";
constexpr std::u16string_view kNoSQLStatement = u"No SQL statement available";
constexpr std::u16string_view kProcessorSwitchedOff = u"Error - SQL processor is switched off by compiler directives";
constexpr std::u16string_view kBlockedByDatabaseEvent = u"Execute SQL script is blocked by database event";

}  // namespace

std::unique_ptr<TDVESQLProcessor> TDVEQuery::CreateSQLProcessor() {
  return std::make_unique<TDVELocalSQLProcessor>(this, CaseInsensitive());
}

void TDVEQuery::Prepare() {
  SetDatabaseUse(dbuse::kQueryPrepared, true);
  platform::TOnFailure onFailure([&] { SetDatabaseUse(dbuse::kQueryPrepared, false); });
  ChangePrepared(true);
}

void TDVEQuery::UnPrepare() {
  ChangePrepared(false);
  SetDatabaseUse(dbuse::kQueryPrepared, false);
}

void TDVEQuery::ChangePrepared(bool value) {
  if (!value) {
    if (!FPrepared) return;
    if (FCheckRowsAffected && FStmtHandle) FRowsAffected = static_cast<int32_t>(FStmtHandle->RowsAffected);
    FreeStatement();
    FPrepared = false;
    return;
  }
  if (Handle() != nullptr) throw EDVEException(30141, kOpenDataSet);
  // A query without parameters gave its statement up with its last cursor:
  // it is made again from the text.
  if (FPrepared && FStmtHandle) return;
  FRowsAffected = -1;
  FCheckRowsAffected = true;
  const std::u16string text = SQLText();
  if (text.empty()) throw EDVEException(30142, kNoSQLStatement);
  PrepareSQL(text);
  FPrepared = true;
}

void TDVEQuery::PrepareSQL(std::u16string_view value) {
  FStmtHandle.reset();
  // Every database of this engine is local: its processor is the local one.
  std::unique_ptr<TDVESQLProcessor> statement = CreateSQLProcessor();
  if (!statement) platform::DatabaseError(kProcessorSwitchedOff, this);
  statement->CaseInsensitive = CaseInsensitive();
  statement->RequestLive = FRequestLive;
  statement->InMemory = InMemory();
  statement->PrepareStatement(value);
  FStmtHandle = std::move(statement);
}

void TDVEQuery::FreeStatement() {
  // The cursor goes with its statement: the dataset must not keep it.
  if (Handle() != nullptr) {
    if (Active())
      Close();
    else
      (void)ResetHandle();
  }
  FStmtHandle.reset();
}

TDVECursor* TDVEQuery::ExecuteStatement(bool withResult) {
  if (FSQL->Count() == 0) throw EDVEException(20034, kNoSQLStatement);
  if (TDVEDatabase* db = Database(); db != nullptr && db->BeforeExecuteSQL) {
    bool abort = false;
    db->DoBeforeExecuteSQL(this, abort);
    if (abort) platform::DatabaseError(kBlockedByDatabaseEvent, this);
  }
  {
    platform::TScopeExit back([&flag = FExecSQL] { flag = false; });
    FExecSQL = !withResult;
    ChangePrepared(true);
  }
  if (FDataLink->DataSource() != nullptr) SetParamsFromMaster();
  if (!FParams->IsEmpty()) BindParams();
  TDVECursor* cursor = nullptr;
  if (withResult) {
    FStmtHandle->ReadForwardOnce = FUnidirectional;
    cursor = FStmtHandle->OpenQuery(nullptr);
    SetResultReadOnly(FStmtHandle->ReadOnly);
    SetIsProjectionSet(cursor != nullptr && cursor->FIsProjectionSet);
  } else {
    FStmtHandle->ExecuteQuery();
    // No cursor takes the result: what the run holds goes now.
    FStmtHandle->ReleaseRun();
  }
  if (cursor != nullptr) cursor->IsDesignMode = DVEDesignMode;
  if (TDVEDatabase* db = Database(); db != nullptr && db->AfterExecuteSQL) db->DoAfterExecuteSQL(this);
  FCheckRowsAffected = cursor == nullptr;
  return cursor;
}

void TDVEQuery::BindParams() {
  DVEBindQueryParams(*FParams, *FStmtHandle->SQLParams);
}

TDVECursorHandle TDVEQuery::CreateCursorHandle() {
  return TDVECursorHandle::Borrowed(ExecuteStatement(true));
}

void TDVEQuery::FreeCursorHandle() {
  TDVEDataSet::FreeCursorHandle();
  // A cursor kept for a projection's re-open stays, and so does its
  // statement.
  if (Handle() != nullptr || !FStmtHandle) return;
  // A statement with parameters stays for the next run, without the tables
  // and result of this one.
  if (!FParams->IsEmpty()) {
    FStmtHandle->ReleaseRun();
    return;
  }
  // The statement goes as an unprepared one does: a count of its own stays.
  if (FCheckRowsAffected) FRowsAffected = static_cast<int32_t>(FStmtHandle->RowsAffected);
  FStmtHandle.reset();
}

void TDVEQuery::ExecSQL() {
  CheckInactive();
  SetDatabaseUse(dbuse::kQueryExecuting, true);
  platform::TScopeExit back([&] { SetDatabaseUse(dbuse::kQueryExecuting, false); });
  ExecuteStatement(false);
}

int32_t TDVEQuery::RowsAffected() const {
  if (FPrepared && FStmtHandle) return static_cast<int32_t>(FStmtHandle->RowsAffected);
  return FRowsAffected;
}

void TDVEQuery::CloseDataSet() {
  TDVEDataSet::CloseDataSet();
  ChangePrepared(false);
}

void TDVEQuery::SetDatabaseUse(int32_t flag, bool value) {
  if (!value && DatabaseUse(flag)) {
    bool last = true;
    for (int32_t f = 0; f < 16 && last; ++f)
      if (f != flag && DatabaseUse(f)) last = false;
    if (last) ChangePrepared(false);
  }
  TDVEDataSet::SetDatabaseUse(flag, value);
}

}  // namespace dve
