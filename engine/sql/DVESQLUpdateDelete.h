// UPDATE and DELETE: each rewrites its own tokens into an internal
// SELECT * over the target table that keeps the statement's WHERE (and the
// clauses a SELECT reads after it), runs it live under a write lock and
// changes or deletes the rows of its result: all of them in one call to the
// table layer when no record-level handler must see each one (and, for
// UPDATE, every value is a constant that needs no BLOB write), otherwise
// record by record.
//
// Ownership: a command owns its SET lists and its internal SELECT. Without
// parameters every execution frees the SELECT (and with it the result, its
// tables and locks) when it ends. A statement with parameters keeps its
// internal SELECT as parsed, whose parameter nodes take each run's values,
// and runs a copy of it, which stays with its operator tree for the next run
// as a prepared query's does: its tables close at the end of every run, and
// a failed run frees it. A re-run parses nothing and holds no table between
// runs.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLCommand.h"

namespace dve {

class TDVEExpressions;
class TDVESQLSelect;

class TDVESQLUpdate : public TDVESQLCommand {
 public:
  TDVESQLUpdate(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVESQLUpdate() override;

  const char16_t* ClassName() const override { return u"TDVESQLUpdate"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  // The kept internal SELECT's parse and tree take the values too.
  void UpdateParams(TDVESQLParams& sqlParams) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  // Set when the last execution changed the rows in one call.
  bool LastRunWasBulk = false;

 private:
  std::unique_ptr<TDVEWideStringList> FFieldNames;
  std::unique_ptr<TDVEExpressions> FFieldValues;
  std::unique_ptr<TDVESQLSelect> FInternalSelecter;
  std::unique_ptr<TDVESQLSelect> FParsedSelect;  // nil without parameters
  bool FSelectRan = false;                       // FInternalSelecter kept from a run
};

class TDVESQLDelete : public TDVESQLCommand {
 public:
  TDVESQLDelete(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVESQLDelete() override;

  const char16_t* ClassName() const override { return u"TDVESQLDelete"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateParams(TDVESQLParams& sqlParams) override;
  // The internal SELECT reads a routine's variables of the run.
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  // Set when the last execution deleted the rows in one call.
  bool LastRunWasBulk = false;

 private:
  std::unique_ptr<TDVESQLSelect> FInternalSelecter;
  std::unique_ptr<TDVESQLSelect> FParsedSelect;  // nil without parameters
  bool FSelectRan = false;                       // FInternalSelecter kept from a run
};

}  // namespace dve
