// ALTER TABLE and RENAME TABLE: the action keywords, their clauses, and the
// change through a table component (a rebuild to the edited restructure
// definitions, or the component's own rename and constraint operations).
#include <memory>
#include <string>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEDDLTable.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Works in two phases joined by AlterType. Parsing reads the table name, lets the action keywords
// choose the AlterType, and stores the clause in the matching members. ExecSQL then switches on
// AlterType: adding, dropping and modifying columns and adding a primary key edit the restructure
// definitions and end in one rebuild, while renames, dropping a constraint and adding foreign keys
// call the table component directly. A table comment bypasses the table component altogether.
// Parse, or Assign from a parsed command, must therefore come before ExecSQL.
constexpr std::u16string_view kActionExpected =
    u"ADD, DROP or ALTER keyword expected, but '%s' found at line %d, column %d";

// Both parts are tested, so a token of another type is not taken for a keyword because of what its
// ReservedWord holds.
bool IsWord(const TToken& t, TReservedWord word) {
  return t.TokenType == tktReservedWord && t.ReservedWord == word;
}

}  // namespace

TDVEDDLAlterTable::TDVEDDLAlterTable(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
    : TDVEDDLTableManipulation(databaseParams, storedFunction) {}

TDVEDDLAlterTable::~TDVEDDLAlterTable() = default;

// ---- Parsing ----

void TDVEDDLAlterTable::Parse() {
  if (!NextToken()) throw EDVEException(30261, kDVEBlankSQLCommand);
  ParseTableName();
  ParseAlterAction();
  // Remembers a parenthesis opened straight after ADD or DROP. It has to be read after
  // ParseAlterAction, which sets the flag.
  bool closingParenthesis = bLeftParethesis;
  switch (AlterType) {
    case atAdd:
      // The list reads its own ")".
      ParseColumnList();
      closingParenthesis = false;
      break;
    case atDrop:
      // This is a parenthesis after the COLUMN word, as in DROP COLUMN (a, b), and it is closed
      // right here. In DROP (a, b) the action parser has already taken the opening one, so the
      // second branch runs and the closing one is read after the switch.
      if (Token.TokenType == tktLeftParenthesis) {
        NextToken();
        ParseNameList(DropColumnNamesList);
        if (Token.TokenType != tktRightParenthesis) CheckEnd();
        NextToken();
      } else {
        ParseNameList(DropColumnNamesList);
      }
      break;
    case atModify:
      // The comment clause is tried first; if it is not there, the tokens are read as column
      // definitions. The flag tells ExecSQL which of the two was given.
      if (ParseTableComment())
        FModifyComment = true;
      else
        ParseColumnList();
      break;
    case atRenameColumn:
      ParseRenameColumn();
      break;
    case atRenameTable:
      ParseNewTableName();
      break;
    case atDropConstraint:
      ParseDropConstraint();
      break;
    case atAddConstraintPrimaryKey:
      ParsePrimaryKeyConstraint();
      break;
    case atAddConstraintForeignKey:
      // ADD CONSTRAINT name PRIMARY KEY (...) is a primary key too.
      if (ParsePrimaryKeyConstraint())
        AlterType = atAddConstraintPrimaryKey;
      else if (!ParseForeignKeyConstraint())
        CheckEnd();
      break;
    default:
      break;
  }
  if (closingParenthesis) {
    if (Token.TokenType != tktRightParenthesis) CheckEnd();
    NextToken();
  }
  // Whatever follows a complete action is checked here for all branches.
  CheckEnd();
}

// Chooses AlterType and leaves the token on the first word of the clause. COLUMN is optional: ADD
// COLUMN a and ADD a both give atAdd with the token on a.
void TDVEDDLAlterTable::ParseAlterAction() {
  // A token that is no reserved word and a reserved word that is no action share one message but
  // have separate codes, 30253 here and 30252 below.
  if (Token.TokenType != tktReservedWord) RaiseAtToken(30253, kActionExpected);
  // ADD and DROP may put their list in parentheses; the closing one is
  // expected after the list.
  const auto takeWordAndParenthesis = [this] {
    NextToken();
    if (Token.TokenType == tktLeftParenthesis) {
      bLeftParethesis = true;
      NextToken();
    }
  };
  switch (Token.ReservedWord) {
    case rwADD:
      takeWordAndParenthesis();
      if (IsWord(Token, rwCOLUMN)) {
        NextToken();
        AlterType = atAdd;
      } else if (IsWord(Token, rwPRIMARY)) {
        // PRIMARY, FOREIGN and CONSTRAINT are not consumed here, unlike COLUMN, so the constraint
        // parsers called from Parse still find them as the current token.
        AlterType = atAddConstraintPrimaryKey;
      } else if (IsWord(Token, rwFOREIGN) || IsWord(Token, rwCONSTRAINT)) {
        AlterType = atAddConstraintForeignKey;
      } else {
        AlterType = atAdd;
      }
      break;
    case rwALTER:
      NextToken();
      if (IsWord(Token, rwCOLUMN)) NextToken();
      AlterType = atModify;
      break;
    case rwMODIFY:
      NextToken();
      AlterType = atModify;
      break;
    case rwDROP:
      takeWordAndParenthesis();
      if (IsWord(Token, rwCOLUMN)) {
        NextToken();
        AlterType = atDrop;
      } else if (IsWord(Token, rwCONSTRAINT)) {
        NextToken();
        AlterType = atDropConstraint;
      } else {
        AlterType = atDrop;
      }
      break;
    case rwRENAME:
      NextToken();
      // TO directly after RENAME means the table itself gets the new name; anything else starts a
      // column rename, as in RENAME COLUMN a TO b.
      if (IsWord(Token, rwTO)) {
        NextToken();
        AlterType = atRenameTable;
      } else {
        if (IsWord(Token, rwCOLUMN)) NextToken();
        AlterType = atRenameColumn;
      }
      break;
    default:
      RaiseAtToken(30252, kActionExpected);
  }
}

void TDVEDDLAlterTable::ParseNewTableName() {
  // Checked before the token is read, so a statement that stops too early raises 30161 instead of
  // storing a name. RENAME TABLE shares this check.
  if (AtEndOfCommand()) RaiseUnexpectedEnd(30161);
  NewTableName = Token.Text;
  NextToken();
}

void TDVEDDLAlterTable::ParseRenameColumn() {
  if (AtEndOfCommand()) RaiseUnexpectedEnd(30161);
  // Old and new names are kept in two lists in which the same index belongs to one rename, so both
  // must grow together. A statement adds one pair.
  RenameColumnOldNamesList.push_back(Token.Text);
  NextToken();
  if (!IsWord(Token, rwTO)) RaiseTokenExpected(30352, u"TO");
  ExpectNextToken({}, 30161, kDVEUnexpectedEndOfCommand);
  RenameColumnNewNamesList.push_back(Token.Text);
  NextToken();
}

void TDVEDDLAlterTable::ParseDropConstraint() {
  // RESTRICT is the default: when the statement ends after the constraint name, the method returns
  // with the flag still false.
  DropConstraintCascade = false;
  if (!kDVENameTokens.Contains(Token.TokenType))
    RaiseAtToken(11495, u"Constraint name expected, but '%s' found at line %d, column %d");
  DropConstraintName = Token.Text;
  if (!NextToken()) return;
  if (!IsWord(Token, rwRESTRICT) && !IsWord(Token, rwCASCADE)) RaiseTokenExpected(11496, u"CASCADE or RESTRICT");
  DropConstraintCascade = IsWord(Token, rwCASCADE);
  NextToken();
}

void TDVEDDLRenameTable::Parse() {
  if (!ReadCurrentToken()) throw EDVEException(30354, kDVEBlankSQLCommand);
  // No action keyword is parsed in this statement, so the type is set here; ExecSQL then takes its
  // table rename branch.
  AlterType = atRenameTable;
  ParseTableName();
  if (!IsWord(Token, rwTO)) RaiseTokenExpected(30355, u"TO");
  NextToken();
  ParseNewTableName();
  CheckEnd();
}

// ---- Execution ----

void TDVEDDLAlterTable::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  if (!Session()) throw EDVEException(12100, kDVENilPointer);
  // A comment change goes through the session and returns, so the table is neither opened nor
  // rebuilt for it.
  if (FModifyComment) {
    Session()->SetTableComment(TableName, FComment);
    return;
  }
  // The statement's columns go to the restructure definitions, not to the
  // definitions the table is opened with.
  std::unique_ptr<TDVETable> table = TDVESQLCommand::CreateTargetTable();
  // Has to be set before Open below, so that the table is opened exclusively.
  table->SetExclusive(true);
  DVEGuardedWrapAll(30265, u"Error altering teble: '%s'", [&] {
    // Opening loads the table's definitions and their restructure copies.
    table->Open();
    // The definitions loaded by Open are still used after the Close; the changes below are made on
    // the closed table.
    table->Close();
    // The branches that set this have just edited definitions in memory. The table changes when
    // RestructureTable runs after the switch, so an error raised while editing leaves it as it
    // was.
    bool rebuild = false;
    switch (AlterType) {
      case atAdd:
        ApplyAddColumns(*table);
        rebuild = true;
        break;
      case atDrop:
        ApplyDropColumns(*table);
        rebuild = true;
        break;
      case atModify:
        ApplyModifyColumns(*table);
        rebuild = true;
        break;
      case atRenameColumn:
        ApplyRenameColumns(*table);
        break;
      case atRenameTable:
        table->RenameTable(NewTableName);
        break;
      case atDropConstraint:
        table->DeleteConstraint(DropConstraintName, DropConstraintCascade);
        break;
      case atAddConstraintPrimaryKey:
        AddPrimaryKeyIndex(*table, table->RestructureIndexDefs());
        rebuild = true;
        break;
      case atAddConstraintForeignKey:
        AddForeignKeys(*table);
        break;
      default:
        break;
    }
    if (rebuild) {
      std::string log;
      // A failed rebuild is reported through the return value, with the reason in log; it is
      // turned into an exception here so that the statement does not end as if it had worked.
      if (!table->RestructureTable(log))
        throw EDVEException(30347, u"Restructure table error: '%s'", {platform::AnsiToWide(log)});
    }
  });
}

void TDVEDDLAlterTable::ApplyAddColumns(TDVETable& table) {
  TDVEAdvFieldDefs& defs = table.RestructureFieldDefs();
  for (int32_t i = 0; i < SQLFieldDefs.Count(); ++i) {
    const TSQLFieldDef& column = *SQLFieldDefs.Items(i);
    // The lookup runs against the growing list, so it covers the columns the table has and those
    // this loop has already added.
    if (defs.Find(column.FieldName))
      throw EDVEException(30351, u"Field by name '%s' already exists", {column.FieldName});
    CopyFieldDefinition(column, *defs.AddFieldDef());
  }
  AddUniqueIndexes(table, table.RestructureIndexDefs());
  // Column-level PRIMARY KEY clauses and FOREIGN KEY elements of the list
  // join the rebuild, so the columns and their keys come in one change.
  AddPrimaryKeyIndex(table, table.RestructureIndexDefs());
  if (FForeignKeyDefs) {
    for (int32_t i = 0; i < FForeignKeyDefs->Count(); ++i)
      table.RestructureForeignKeyDefs().AddForeignKeyDef()->Assign(FForeignKeyDefs->Defs(i));
  }
}

void TDVEDDLAlterTable::ApplyDropColumns(TDVETable& table) {
  // Without a name list there is nothing to remove. The names are deleted from the restructure
  // definitions, and the columns themselves go with the rebuild in ExecSQL.
  if (!DropColumnNamesList) return;
  for (int32_t i = 0; i < DropColumnNamesList->Count(); ++i)
    table.RestructureFieldDefs().DeleteFieldDef(DropColumnNamesList->GetStrings(i));
}

void TDVEDDLAlterTable::ApplyModifyColumns(TDVETable& table) {
  for (int32_t i = 0; i < SQLFieldDefs.Count(); ++i) {
    const TSQLFieldDef& column = *SQLFieldDefs.Items(i);
    // The definition found is edited in place, so the column keeps its position, and columns the
    // statement does not name keep their definitions. An unknown name raises 30259 with the table
    // name in front, as in "Orders.Total".
    TDVEAdvFieldDef* def = table.RestructureFieldDefs().Find(column.FieldName);
    if (!def) throw EDVEException(30259, u"Field '%s' not found", {TableName + u"." + column.FieldName});
    CopyFieldDefinition(column, *def);
  }
}

void TDVEDDLAlterTable::ApplyRenameColumns(TDVETable& table) {
  // Renames run one after the other in statement order, directly on the table and without a
  // rebuild. The double bound keeps the index valid in both lists.
  for (size_t i = 0; i < RenameColumnOldNamesList.size() && i < RenameColumnNewNamesList.size(); ++i)
    table.RenameField(RenameColumnOldNamesList[i], RenameColumnNewNamesList[i]);
}

// Used for ADD CONSTRAINT, where the keys are put on the existing table one by one. Keys that come
// with new columns take the other way, through the restructure definitions in ApplyAddColumns.
void TDVEDDLAlterTable::AddForeignKeys(TDVETable& table) {
  if (!FForeignKeyDefs) return;
  for (int32_t i = 0; i < FForeignKeyDefs->Count(); ++i) table.AddForeignKey(*FForeignKeyDefs->Defs(i));
}

// ---- Copies ----

std::unique_ptr<TDVESQLCommand> TDVEDDLAlterTable::CreateCopy() const {
  // The new command has just the constructor's settings; the parsed statement is carried over by
  // Assign.
  return std::make_unique<TDVEDDLAlterTable>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLAlterTable::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  // The cast is unchecked, so source must be an ALTER TABLE command or one derived from it.
  const auto& s = static_cast<const TDVEDDLAlterTable&>(*source);
  AlterType = s.AlterType;
  if (s.DropColumnNamesList) {
    // The list is copied by content because each command owns its own; sharing the pointer would
    // have two owners for one list.
    if (!DropColumnNamesList) DropColumnNamesList = std::make_unique<TDVEWideStringList>();
    DropColumnNamesList->Assign(s.DropColumnNamesList.get());
  } else {
    // Clears names left from an earlier statement, since ApplyDropColumns takes a missing list to
    // mean nothing to drop.
    DropColumnNamesList.reset();
  }
  RenameColumnOldNamesList = s.RenameColumnOldNamesList;
  RenameColumnNewNamesList = s.RenameColumnNewNamesList;
  NewTableName = s.NewTableName;
  NewDatabaseName = s.NewDatabaseName;
  NewInMemory = s.NewInMemory;
  DropConstraintName = s.DropConstraintName;
  DropConstraintCascade = s.DropConstraintCascade;
  FModifyComment = s.FModifyComment;
}

std::unique_ptr<TDVESQLCommand> TDVEDDLRenameTable::CreateCopy() const {
  // Creates the derived type, so that parsing with the copy still follows the RENAME TABLE syntax
  // and not that of ALTER TABLE.
  return std::make_unique<TDVEDDLRenameTable>(FDatabaseParams, LStoredFunction);
}

}  // namespace dve
