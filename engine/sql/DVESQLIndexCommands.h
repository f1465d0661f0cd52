// CREATE INDEX and DROP INDEX: each execution opens its own table component
// exclusively on the table, changes the index through it and frees it.
//
//   CREATE [UNIQUE] INDEX [IF NOT EXISTS] ix ON [MEMORY] t
//          ( col [ASC | DESC] [CASE | NOCASE] {, ...} )
//   DROP INDEX [IF EXISTS] [MEMORY] t.ix
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DVESQLCommand.h"

namespace dve {

class TDVEDDLCreateIndex : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVEDDLCreateIndex"; }

  // The current token is UNIQUE or INDEX. 30266 to 30274, 11236 to 11239,
  // 11301; 30275 for a token after the column list.
  void Parse() override;
  // Errors of the table component (a missing table, a taken name, an
  // unknown column) pass unchanged.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool Unique = false;
  bool IfNotExists = false;
  std::u16string IndexName;
  std::vector<TDVEIndexField> DVEIndexFields;
};

class TDVEDDLDropIndex : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVEDDLDropIndex"; }

  // The current token is INDEX. 30278 to 30281, 11241 to 11243, 11302;
  // 30282 for a token after the index name.
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool IfExists = false;
  std::u16string IndexName;
};

}  // namespace dve
