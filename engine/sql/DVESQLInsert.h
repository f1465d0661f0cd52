// INSERT: one row from a VALUES list or of defaults, written through a table
// component opened on the target table for one execution, so that defaults,
// autoincrement values, constraints, indexes and locks are the table layer's.
//
// Ownership: the command owns its column names and value expressions; the
// table component lives only while ExecSQL runs.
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

  std::unique_ptr<TDVEWideStringList> FFieldNames;
  std::unique_ptr<TDVEExpressions> FFieldValues;
  std::unique_ptr<TDVESQLCommand> FInternalSelecter;  // INSERT ... SELECT; nil otherwise
};

}  // namespace dve
