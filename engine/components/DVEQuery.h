// The query component: the engine dataset that runs SQL text with
// parameters through an SQL processor of the engine, opening on the result
// cursor of a SELECT or changing data with ExecSQL; and its link to the
// master of a detail query.
//
// The statement (the processor) belongs to the query; the result cursor
// belongs to the statement and the dataset only borrows it, so the dataset
// forgets it before the statement is freed or run again. A query without
// parameters frees its statement with its cursor; a query prepared with
// Prepare that has parameters keeps it, to run again with new values
// without a new parse.
//
// The text rules are in DVEQueryText.cpp, preparing and running in
// DVEQueryExecute.cpp, parameter binding in DVEQueryParams.cpp, the detail
// link in DVEQueryDetail.cpp and the provider steps in DVEQueryProvider.cpp.
// Everything runs on the caller's thread (the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

namespace dve {

class TDVEQuery;
class TDVESQLParams;
class TDVESQLProcessor;
class TDVEWideStringList;

// The link of a detail query to its master: the query is opened again when
// the master's active state or its record as a whole changes.
class TDVEQueryDataLink : public platform::TDetailDataLink {
 public:
  explicit TDVEQueryDataLink(TDVEQuery* query) : FQuery(query) {}
  const char* ClassName() const override { return "TDVEQueryDataLink"; }
  platform::TDataSet* DetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(platform::TField* field) override;
  void CheckBrowseMode() override;

 private:
  TDVEQuery* FQuery;  // not owned: the query that owns the link
};

// The query a provider statement runs in: the dataset's database, the
// statement in the engine's SQL, the caller's parameters (by position into
// the names the statement has, the rest appended; all of them when it has
// none). Not run yet.
std::unique_ptr<TDVEQuery> DVENewProviderQuery(TDVEDataSet& dataSet, std::u16string_view sql,
                                               platform::TParams* params);

// The engine base type and value a query parameter binds as.
void DVEBindQueryParam(const platform::TParam& param, TDVESQLParams& target);
// Binds every parameter in order, replacing the target's (whose parameters
// of the same names in the same order take the new values in place).
void DVEBindQueryParams(const platform::TParams& params, TDVESQLParams& target);

class TDVEQuery : public TDVEDataSet {
 public:
  explicit TDVEQuery(platform::TComponent* owner);
  ~TDVEQuery() override;
  const char* ClassName() const override { return "TDVEQuery"; }

  // ---- The SQL text ----
  // Changing the list's lines fires SQLTextChanged; writing the whole text
  // through SetSQL does nothing when it is the text the query has.
  TDVEWideStringList& SQL() { return *FSQL; }
  void SetSQL(const TDVEWideStringList& value);
  // The whole text at once: the statement runs on it as written, its line
  // breaks included, until the lines are changed through SQL().
  void SetSQLText(std::u16string_view value);
  // The SQL text as last parsed.
  const std::u16string& Text() const { return FText; }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value) { FRequestLive = value; }
  // The result is read once, forward (First, then Next to its end, the
  // fields of the current row, RecordCount), right after the query opens:
  // the statement may hand its rows to the reader as it makes them instead
  // of copying them into a result table first (a join, TDVEAO::
  // OfferRowsForward); such a result then refuses any other move
  // (kDVEForwardOnlyResultError). Its rows, their order and their values
  // are the result's.
  bool Unidirectional() const { return FUnidirectional; }
  void SetUnidirectional(bool value) { FUnidirectional = value; }

  // ---- Parameters ----
  platform::TParams& Params() { return *FParams; }
  // Takes over only the values of parameters of equal names.
  void SetParams(const platform::TParams& value) { FParams->AssignValues(value); }
  uint16_t ParamCount() const { return static_cast<uint16_t>(FParams->Count()); }
  // "Parameter '%s' not found" for a missing one.
  platform::TParam* ParamByName(std::u16string_view name) const { return FParams->ParamByName(name); }

  // ---- The master of a detail query ----
  platform::TDataSource* DataSource() override;
  // "Circular datalinks are not allowed" for a source linked to the query.
  void SetDataSource(platform::TDataSource* value);
  // For every parameter named like a master field: that field, and the
  // query's own field of the name when there is one.
  void GetDetailLinkFields(std::vector<platform::TField*>& masterFields, std::vector<platform::TField*>& detailFields);

  // ---- Preparing and running ----
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool value) {
    if (value)
      Prepare();
    else
      UnPrepare();
  }
  // Binds the database (flag 1) and prepares: 30141 "Cannot perform this
  // operation on an open dataset", 30142 "No SQL statement available".
  void Prepare();
  void UnPrepare();
  // Makes the statement from the text; "Error - SQL processor is switched
  // off by compiler directives" when no processor can be made.
  void PrepareSQL(std::u16string_view value);
  // The prepared statement, or nil. Owned by the query.
  TDVESQLProcessor* StmtHandle() const { return FStmtHandle.get(); }
  // The query must be closed. 20034 "No SQL statement available" without
  // SQL lines; "Execute SQL script is blocked by database event" when the
  // database's BeforeExecuteSQL aborts.
  void ExecSQL();
  // While prepared the statement's count; otherwise that of the last
  // statement unprepared, -1 when there is none.
  int32_t RowsAffected() const;

  // ---- The dataset's own operations ----
  // Closes, then unprepares.
  void CloseDataSet() override;
  // Unprepares before the last flag goes.
  void SetDatabaseUse(int32_t flag, bool value) override;

  // ---- Provider steps ----
  void PSExecute() { ExecSQL(); }
  platform::TParams* PSGetParams() { return FParams.get(); }
  // A non-empty text replaces the SQL text.
  void PSSetCommandText(const std::u16string& commandText);
  // Non-empty parameters replace Params; the query is closed.
  void PSSetParams(const platform::TParams& params);

 protected:
  // The result cursor of the statement (borrowed), or an external one.
  TDVECursorHandle CreateCursorHandle() override;
  // Forgets the cursor; without parameters the statement goes with it.
  void FreeCursorHandle() override;
  // The engine's SQL processor for this query.
  virtual std::unique_ptr<TDVESQLProcessor> CreateSQLProcessor();

 private:
  friend class TDVEQueryDataLink;

  // A new text: closed, unprepared, the database no longer kept for it.
  void CloseAndUnprepare();
  void SQLTextChanged();
  // The text a statement is prepared from: the one SetSQLText gave, else the
  // list's lines joined with CR LF.
  std::u16string SQLText();
  // "?" parameters become :DVE_MS_Param0, :DVE_MS_Param1 ...; true when the
  // text changed (the change then ran SQLTextChanged itself).
  bool RewritePositionalParams();
  void ChangePrepared(bool value);
  void FreeStatement();
  // The statement's result cursor (nil without a result).
  TDVECursor* ExecuteStatement(bool withResult);
  void SetParamsFromMaster();
  void BindParams();
  // Closes and opens the query again on its master's new record.
  void RefreshParams();

  std::unique_ptr<TDVESQLProcessor> FStmtHandle;
  std::unique_ptr<TDVEWideStringList> FSQL;
  bool FPrepared = false;
  std::unique_ptr<platform::TParams> FParams;
  std::u16string FText;
  // The text as SetSQLText gave it. The list joins its lines with CR LF,
  // which would turn a bare LF inside a string literal into CR LF.
  std::u16string FGivenText;
  bool FHasGivenText = false;
  // The list is being changed to the given text's lines.
  bool FSettingGivenText = false;
  std::unique_ptr<TDVEQueryDataLink> FDataLink;
  int32_t FRowsAffected = -1;
  bool FRequestLive = false;
  bool FUnidirectional = false;
  bool FParamCheck = true;
  bool FExecSQL = false;
  bool FCheckRowsAffected = false;
  bool FDoNotCallFixParam = false;
};

}  // namespace dve
