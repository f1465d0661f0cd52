// The table definition commands: CREATE, DROP and EMPTY TABLE, ALTER TABLE
// and RENAME TABLE, over one base that parses what a table definition can
// hold (columns with their types and options, PRIMARY KEY, UNIQUE, FOREIGN
// KEY, the table comment).
//
// Execution never reaches the table layer directly: each run makes a table
// component on the command's target table, fills or reads its definitions,
// calls its structure operation and frees it. A failure inside the
// operation is raised again under the statement's own code with the caught
// message inside (30248 create, 30250 drop, 12458 empty, 30265 alter).
//
// Every one of these commands ends at its last clause: a token after it
// raises 30246 naming it.
//
// Ownership: a command owns its column definitions, foreign-key definitions
// and name lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLCommand.h"
#include "engine/sql/DVESQLFieldDefs.h"

namespace platform {
class TIndexDefs;
}

namespace dve {

class TDVEAdvFieldDef;
class TDVEForeignKeyDef;
class TDVEForeignKeyDefs;
class TDVETable;

class TDVEDDLTableManipulation : public TDVESQLCommand {
 public:
  TDVEDDLTableManipulation(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVEDDLTableManipulation() override;

  // The base's binding, then the definitions cleared and one advanced field
  // definition per column of the statement.
  std::unique_ptr<TDVETable> CreateTargetTable() override;
  void Assign(const TDVESQLCommand* source) override;

  // Copies the given attributes of a column onto a field definition.
  static void CopyFieldDefinition(const TSQLFieldDef& source, TDVEAdvFieldDef& dest);

  // ---- Parse results ----
  // Nil until the first foreign key.
  std::unique_ptr<TDVEForeignKeyDefs> FForeignKeyDefs;
  TSQLFieldDefs SQLFieldDefs;
  // Empty: a generated name.
  std::u16string PrimaryIndexName;
  // Column-level and table-level PRIMARY KEY both append here.
  std::vector<TDVEIndexField> PrimaryKeyFields;
  std::vector<std::u16string> UniqueFields;
  // The opening "(" of the column list was read by the caller.
  bool bLeftParethesis = false;
  std::u16string FComment;

 protected:
  // "(" element {"," element} ")", each element a column, a PRIMARY KEY or
  // a FOREIGN KEY; 30226 without "(", 30227 to 30236 and the key errors.
  void ParseColumnList();
  // COMMENT text; false (nothing read) for another token.
  bool ParseTableComment();
  // At an element's first word; false, with nothing read, when the element
  // is no table PRIMARY KEY.
  bool ParsePrimaryKeyConstraint();
  // The same for FOREIGN KEY.
  bool ParseForeignKeyConstraint();
  // The end check of every table command (30246).
  void CheckEnd() const;

  // The primary index into one of the component's index lists (IndexDefs
  // to create the table, RestructureIndexDefs to rebuild it: the table is
  // opened for a rebuild with IndexDefs, before the new columns exist),
  // named PrimaryIndexName or "C_PK" + "$" + each key column with a
  // generated suffix; nothing without key columns.
  void AddPrimaryKeyIndex(TDVETable& table, platform::TIndexDefs& into) const;
  // One unique index per UNIQUE column, "C_Unique$" + column with a
  // generated suffix, likewise.
  void AddUniqueIndexes(TDVETable& table, platform::TIndexDefs& into) const;

 private:
  void ParseColumn();
  void ParseFieldType(TSQLFieldDef& def);
  void ParseDecimalType(TSQLFieldDef& def);
  void ParseAutoincOptions(TSQLFieldDef& def);
  void ParseColumnOptions(TSQLFieldDef& def);
  void ParseNullability(TSQLFieldDef& def);
  // DEFAULT, MINVALUE and MAXVALUE: NULL or a value expression evaluated
  // now and converted to the column's type.
  void ParseColumnValue(TSQLFieldDef& def, TDVEVariant& value);
  void ParseColumnDefault(TSQLFieldDef& def);
  void ParseColumnPrimaryKey(TSQLFieldDef& def);
  void ParseColumnUnique(TSQLFieldDef& def);
  // ASC, DESC, CASE and NOCASE after a key column, in any number and order.
  void ParseKeyColumnOptions(TDVEIndexField& field);
  void ParseReferentialAction(bool updateEvent, TDVEForeignKeyDef& def);
  // The next token as a 64-bit integer, "-" directly before it allowed.
  int64_t ReadIntegerValue();
  // Advances; the token must be a name, a word, ")" or "," (30229).
  void CheckAdvance();
  // Back to a token number read before, with Token refreshed.
  void GoBackTo(int32_t tokenNo);
};

class TDVEDDLCreateTable : public TDVEDDLTableManipulation {
 public:
  using TDVEDDLTableManipulation::TDVEDDLTableManipulation;
  const char16_t* ClassName() const override { return u"TDVEDDLCreateTable"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FIfNotExists = false;
};

class TDVEDDLDropTable : public TDVEDDLTableManipulation {
 public:
  using TDVEDDLTableManipulation::TDVEDDLTableManipulation;
  const char16_t* ClassName() const override { return u"TDVEDDLDropTable"; }
  void Parse() override;
  // A missing table is no error.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FCascade = false;
};

class TDVEDDLEmptyTable : public TDVEDDLTableManipulation {
 public:
  using TDVEDDLTableManipulation::TDVEDDLTableManipulation;
  const char16_t* ClassName() const override { return u"TDVEDDLEmptyTable"; }
  void Parse() override;
  // 12457 for a missing table unless IF EXISTS.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FIfExists = false;
};

// The actions of ALTER TABLE (the last two belong to stored functions).
enum TAlterType : uint8_t {
  atAdd,
  atDrop,
  atModify,
  atRenameColumn,
  atRenameTable,
  atDropConstraint,
  atAddConstraintPrimaryKey,
  atAddConstraintForeignKey,
  atModifyFunction,
  atRenameFunction,
};

class TDVEDDLAlterTable : public TDVEDDLTableManipulation {
 public:
  TDVEDDLAlterTable(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVEDDLAlterTable() override;
  const char16_t* ClassName() const override { return u"TDVEDDLAlterTable"; }
  void Parse() override;
  // 12100 without session; any failure of the change becomes 30265.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  TAlterType AlterType = atAdd;
  std::unique_ptr<TDVEWideStringList> DropColumnNamesList;
  std::vector<std::u16string> RenameColumnOldNamesList;
  std::vector<std::u16string> RenameColumnNewNamesList;  // at the same positions
  std::u16string NewTableName;
  std::string NewDatabaseName;  // not set by the grammar
  bool NewInMemory = false;     // not set by the grammar
  std::u16string DropConstraintName;
  bool DropConstraintCascade = false;
  // The statement changes only the table comment.
  bool FModifyComment = false;

 protected:
  // The new name of a table rename; the token after it is current.
  void ParseNewTableName();

 private:
  void ParseAlterAction();
  void ParseRenameColumn();
  void ParseDropConstraint();
  void ApplyAddColumns(TDVETable& table);
  void ApplyDropColumns(TDVETable& table);
  void ApplyModifyColumns(TDVETable& table);
  void ApplyRenameColumns(TDVETable& table);
  void AddForeignKeys(TDVETable& table);
};

// RENAME [TABLE] t TO u.
class TDVEDDLRenameTable : public TDVEDDLAlterTable {
 public:
  using TDVEDDLAlterTable::TDVEDDLAlterTable;
  const char16_t* ClassName() const override { return u"TDVEDDLRenameTable"; }
  void Parse() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
};

}  // namespace dve
