// The table definition base (construction, copying, the definitions it
// hands a table component) and CREATE, DROP and EMPTY TABLE.
#include "engine/sql/DVEDDLTable.h"

#include <memory>
#include <string>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// The name taken with a generated suffix, drawn again while the table or
// the list being filled already has an index of that name.
std::u16string FreeIndexName(const std::u16string& base, TDVETable& table, const platform::TIndexDefs& into) {
  // Both lists are searched because `into` need not be the table's own IndexDefs: a rebuild fills
  // a separate list, and a name free in one may be taken in the other. Each retry draws a new
  // suffix onto the unchanged base, so the name does not grow.
  std::u16string name;
  do {
    std::string suffix;
    DVEMakeTemporaryObjectName("", suffix);
    name = base + platform::AnsiToWide(suffix);
  } while (table.IndexDefs().FindIndexDef(name) != nullptr || into.FindIndexDef(name) != nullptr);
  return name;
}

// The three field arguments are ";"-separated lists. descFields and caseInsFields repeat names out
// of fields, and an empty one means that no column has that property.
void AddIndexDef(platform::TIndexDefs& defs, const std::u16string& name, const std::u16string& fields,
                 platform::TIndexOptions options, const std::u16string& descFields,
                 const std::u16string& caseInsFields) {
  platform::TIndexDef* def = defs.Add(name, fields, options);
  def->SetDescFields(descFields);
  def->SetCaseInsFields(caseInsFields);
}

// The separator goes in only before a second or later name: "" takes a and becomes "a", then takes
// b and becomes "a;b".
void AppendName(std::u16string& list, const std::u16string& name) {
  if (!list.empty()) list += u';';
  list += name;
}

}  // namespace

// ---- The base ----

TDVEDDLTableManipulation::TDVEDDLTableManipulation(const TDVESQLDatabaseParams& databaseParams,
                                                   TDVEStoredFunction* storedFunction)
    : TDVESQLCommand(databaseParams, storedFunction) {}

// Defined here because the header only forward-declares TDVEForeignKeyDefs, and the unique_ptr
// member needs the complete type to delete it.
TDVEDDLTableManipulation::~TDVEDDLTableManipulation() = default;

// The cast is unchecked, so source must be a table definition command.
void TDVEDDLTableManipulation::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVEDDLTableManipulation&>(*source);
  // The foreign keys are copied into a list this command owns, so neither command depends on the
  // other's lifetime. A source without any clears the ones left here, so that repeated use of
  // Assign cannot mix two statements.
  if (s.FForeignKeyDefs) {
    if (!FForeignKeyDefs) FForeignKeyDefs = std::make_unique<TDVEForeignKeyDefs>();
    FForeignKeyDefs->Assign(s.FForeignKeyDefs.get());
  } else {
    FForeignKeyDefs.reset();
  }
  SQLFieldDefs.Assign(s.SQLFieldDefs);
  UniqueFields = s.UniqueFields;
  PrimaryIndexName = s.PrimaryIndexName;
  PrimaryKeyFields = s.PrimaryKeyFields;
  bLeftParethesis = s.bLeftParethesis;
  FComment = s.FComment;
}

// Since the definitions are rebuilt from SQLFieldDefs alone, DROP and EMPTY, which parse no
// columns, get a component with no field definitions.
std::unique_ptr<TDVETable> TDVEDDLTableManipulation::CreateTargetTable() {
  std::unique_ptr<TDVETable> table = TDVESQLCommand::CreateTargetTable();
  table->ClearDefinitions();
  for (int32_t i = 0; i < SQLFieldDefs.Count(); ++i)
    CopyFieldDefinition(*SQLFieldDefs.Items(i), *table->AdvFieldDefs().AddFieldDef());
  return table;
}

// Only the name is copied unconditionally. Every other attribute moves only when its "new" flag
// says that the statement gave it, so whatever dest already holds survives for the rest. A new
// attribute in the parser needs its flag set there and tested here.
void TDVEDDLTableManipulation::CopyFieldDefinition(const TSQLFieldDef& source, TDVEAdvFieldDef& dest) {
  dest.Name = source.FieldName;
  if (source.newFieldType) dest.DataType = source.FieldType;
  if (source.newLength) dest.Size = source.Length;
  if (source.newRequired) dest.Required = source.Required;
  if (source.newAutoincIncrement) dest.AutoincIncrement = source.AutoincIncrement;
  // The parser keeps INITIALVALUE in AutoincLastValue, so INITIALVALUE 100 arrives here as an
  // AutoincInitialValue of 100.
  if (source.newAutoincLastValue) dest.AutoincInitialValue = source.AutoincLastValue;
  if (source.newAutoincMinValue) dest.AutoincMinValue = source.AutoincMinValue;
  if (source.newAutoincMaxValue) dest.AutoincMaxValue = source.AutoincMaxValue;
  if (source.newAutoincCycled) dest.AutoincCycled = source.AutoincCycled;
  if (source.newBlobBlockSize) dest.BlobBlockSize = source.BlobBlockSize;
  // The cast between the two enumerations keeps the number, so both must give an algorithm the
  // same value.
  if (source.newBlobCompressionAlgorithm)
    dest.BlobCompressionAlgorithm = static_cast<TCompressionAlgorithm>(source.BlobCompressionAlgorithm);
  if (source.newBlobCompressionMode) dest.BlobCompressionMode = source.BlobCompressionMode;
  // The three values are assigned into variants that dest must already own; the pointers
  // themselves are not replaced.
  if (source.newDefaultValue) dest.DefaultValue->Assign(source.DefaultValue.get(), true, false);
  if (source.newMinValue) dest.MinValue->Assign(source.MinValue.get(), true, false);
  if (source.newMaxValue) dest.MaxValue->Assign(source.MaxValue.get(), true, false);
}

// PRIMARY KEY (a, b DESC) gives the base name "C_PK$a$b", the fields "a;b" and the descending
// fields "b". The key order is the order in which the parser appended the columns.
void TDVEDDLTableManipulation::AddPrimaryKeyIndex(TDVETable& table, platform::TIndexDefs& into) const {
  if (PrimaryKeyFields.empty()) return;
  std::u16string name = u"C_PK";
  std::u16string fields, descFields, caseInsFields;
  for (const TDVEIndexField& f : PrimaryKeyFields) {
    name += u'$';
    name += f.FieldName;
    AppendName(fields, f.FieldName);
    if (f.desc) AppendName(descFields, f.FieldName);
    if (f.nocase) AppendName(caseInsFields, f.FieldName);
  }
  // A name given in the statement is used exactly as written, with no search for a duplicate; only
  // the generated form goes through FreeIndexName.
  name = PrimaryIndexName.empty() ? FreeIndexName(name, table, into) : PrimaryIndexName;
  AddIndexDef(into, name, fields, platform::ixPrimary, descFields, caseInsFields);
}

// Each definition is added before the next name is drawn, so a later draw sees the earlier names.
// UNIQUE on a and on b makes two indexes of one column each, not one index over both.
void TDVEDDLTableManipulation::AddUniqueIndexes(TDVETable& table, platform::TIndexDefs& into) const {
  for (const std::u16string& column : UniqueFields)
    AddIndexDef(into, FreeIndexName(u"C_Unique$" + column, table, into), column, platform::ixUnique, u"", u"");
}

// ---- CREATE TABLE ----

void TDVEDDLCreateTable::Parse() {
  // False means that nothing is left of the command, which is reported as a blank statement.
  if (!NextToken()) throw EDVEException(30249, kDVEBlankSQLCommand);
  if (Token.TokenType == tktReservedWord && Token.ReservedWord == rwIF) {
    ExpectNextToken({}, 12464, kDVETokenExpected);
    if (!IsReservedWord(Token, rwNOT)) RaiseTokenExpected(12464, u"NOT EXISTS");
    ExpectNextToken({}, 12465, kDVETokenExpected);
    if (!IsReservedWord(Token, rwEXISTS)) RaiseTokenExpected(12465, u"EXISTS");
    // Moves from EXISTS to the table name, where ParseTableName expects to start.
    NextToken();
    FIfNotExists = true;
  }
  // The order is the grammar: the comment is accepted only after the closing parenthesis of the
  // column list, and CheckEnd rejects what follows it.
  ParseTableName();
  ParseColumnList();
  ParseTableComment();
  CheckEnd();
}

// CreateTargetTable has already turned the columns into field definitions; what remains is to add
// the indexes, the foreign keys and the comment before CreateTable uses them.
void TDVEDDLCreateTable::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVETable> table = CreateTargetTable();
  const bool exists = table->Exists();
  // An existing table is left as it is, even if its columns differ from those in the statement.
  if (exists && FIfNotExists) return;
  // Raised outside the guarded block, so the caller sees 30247 itself and not 30248 around it.
  if (exists) throw EDVEException(30247, u"Cannot create table. Table '%s' already exists", {TableName});
  DVEGuardedWrapAll(30248, u"Error creating table: '%s'", [&] {
    AddPrimaryKeyIndex(*table, table->IndexDefs());
    AddUniqueIndexes(*table, table->IndexDefs());
    if (FForeignKeyDefs && FForeignKeyDefs->Count() > 0) table->ForeignKeyDefs().Assign(FForeignKeyDefs.get());
    table->SetComment(FComment);
    table->CreateTable();
  });
}

// The new command shares the database parameters and the stored function but holds no parse
// results; Assign brings those over.
std::unique_ptr<TDVESQLCommand> TDVEDDLCreateTable::CreateCopy() const {
  return std::make_unique<TDVEDDLCreateTable>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLCreateTable::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  FIfNotExists = static_cast<const TDVEDDLCreateTable&>(*source).FIfNotExists;
}

// ---- DROP TABLE ----

void TDVEDDLDropTable::Parse() {
  // IF EXISTS is checked for syntax but sets no flag, because ExecSQL passes over a missing table
  // with or without it.
  if (!NextToken()) throw EDVEException(30251, kDVEBlankSQLCommand);
  if (IsReservedWord(Token, rwIF)) {
    ExpectNextToken({}, 12463, kDVETokenExpected);
    if (!IsReservedWord(Token, rwEXISTS)) RaiseTokenExpected(12463, u"EXISTS");
    NextToken();
  }
  ParseTableName();
  if (IsReservedWord(Token, rwCASCADE)) {
    FCascade = true;
    // RESTRICT needs no field of its own: it is the behaviour with FCascade left false, so the
    // word is only consumed.
    NextToken();
  } else if (IsReservedWord(Token, rwRESTRICT)) {
    NextToken();
  }
  CheckEnd();
}

// Exclusive use is requested before the table is touched. The existence test is inside the guarded
// block, so a failure of the test also comes out as 30250.
void TDVEDDLDropTable::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVETable> table = CreateTargetTable();
  table->SetExclusive(true);
  DVEGuardedWrapAll(30250, u"Error dropping table: '%s'", [&] {
    if (table->Exists()) table->DeleteTable(FCascade);
  });
}

std::unique_ptr<TDVESQLCommand> TDVEDDLDropTable::CreateCopy() const {
  return std::make_unique<TDVEDDLDropTable>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLDropTable::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  FCascade = static_cast<const TDVEDDLDropTable&>(*source).FCascade;
}

// ---- EMPTY TABLE ----

void TDVEDDLEmptyTable::Parse() {
  // The same opening as DROP TABLE, but here IF EXISTS is remembered, since ExecSQL treats a
  // missing table as an error without it.
  if (!NextToken()) throw EDVEException(12461, kDVEBlankSQLCommand);
  if (IsReservedWord(Token, rwIF)) {
    ExpectNextToken({}, 12462, kDVETokenExpected);
    if (!IsReservedWord(Token, rwEXISTS)) RaiseTokenExpected(12462, u"EXISTS");
    NextToken();
    FIfExists = true;
  }
  ParseTableName();
  CheckEnd();
}

// The existence test stands before the guarded block, so a missing table raises 12457 unwrapped,
// while a failure of EmptyTable becomes 12458.
void TDVEDDLEmptyTable::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVETable> table = CreateTargetTable();
  const bool exists = table->Exists();
  if (!exists && !FIfExists) throw EDVEException(12457, u"Table '%s' does not exist", {TableName});
  table->SetExclusive(true);
  // Reached with a missing table only under IF EXISTS: the statement then succeeds and does
  // nothing.
  if (!exists) return;
  DVEGuardedWrapAll(12458, u"Error in executing EMPTY TABLE SQL statement: %s", [&] { table->EmptyTable(); });
}

std::unique_ptr<TDVESQLCommand> TDVEDDLEmptyTable::CreateCopy() const {
  return std::make_unique<TDVEDDLEmptyTable>(FDatabaseParams, LStoredFunction);
}

// FIfExists must travel with the copy, or a copied EMPTY TABLE IF EXISTS would raise 12457 on a
// missing table.
void TDVEDDLEmptyTable::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  FIfExists = static_cast<const TDVEDDLEmptyTable&>(*source).FIfExists;
}

}  // namespace dve
