// INSERT: one row from a VALUES list or of defaults, written through a table
// component opened on the target table for one execution, so that defaults,
// autoincrement values, constraints, indexes and locks are the table layer's.
//
// Ownership: the command owns its column names and value expressions, and
// the table component it opens on the target for each run: open only while
// ExecSQL runs, closed between runs, and made again after a run that failed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLCommand.h"

namespace platform {
class TField;
}

namespace dve {

class TDVEExpressions;
class TDVEVariant;

// Writes value into field (of an open dataset in insert or edit state): a
// NULL clears it; dates, times and large integers through their typed
// setters, BLOB and memo columns through a BLOB stream, the rest through
// the platform variant. 30359 without value.
void AssignVariantToField(const TDVEVariant* value, platform::TField& field);

class TDVESQLInsert : public TDVESQLCommand {
 public:
  TDVESQLInsert(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVESQLInsert() override;

  const char16_t* ClassName() const override { return u"TDVESQLInsert"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  const TDVEWideStringList& FieldNames() const { return *FFieldNames; }

 private:
  void ParseValues();
  // The closed component of the last run, named for this run's target, or a
  // new one.
  std::unique_ptr<TDVETable> TakeTargetTable();
  // Closes the component of a run that succeeded and keeps it for the next,
  // as a new one would open: without the definitions this open read.
  void KeepTargetTable(std::unique_ptr<TDVETable> table);

  // INSERT ... SELECT.
  void InsertFromQuery(TDVETable& table, bool isRoot);
  // Whether the query's rows may be read from its source table while they
  // are written, instead of from a copy made first: see InsertFromQuery.
  bool StreamsSource(TDVETable& table) const;

  std::unique_ptr<TDVEWideStringList> FFieldNames;
  std::unique_ptr<TDVEExpressions> FFieldValues;
  std::unique_ptr<TDVESQLCommand> FInternalSelecter;  // INSERT ... SELECT; nil otherwise
  // As parsed: the query reads columns of one table of the target's
  // database (FStreamSourceName), which is not the target.
  std::u16string FStreamSourceName;
  // A component made and freed per run costs more than a row's write (a
  // statement re-run with new values inserts one row each time).
  std::unique_ptr<TDVETable> FKeptTable;
};

}  // namespace dve
