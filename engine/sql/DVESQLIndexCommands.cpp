// CREATE INDEX and DROP INDEX.
#include "engine/sql/DVESQLIndexCommands.h"

#include "engine/components/DVETable.h"
#include "engine/foundation/DVEExcept.h"

namespace dve {

namespace {

// Settles only the kind of token; the word itself is tested afterwards. Hence two error numbers
// per keyword, such as 11236 for a token of another kind and 11237 for a reserved word other than
// NOT.
constexpr TTokenTypeSet kReservedWord = {tktReservedWord};

constexpr std::u16string_view kIndexExpected = u"'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kNotExpected = u"'NOT' keyword expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kExistsExpected = u"'EXISTS' keyword expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kIndexNameExpected = u"index name expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kOnExpected = u"'ON' keyword expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kLeftParenExpected = u"'(' symbol expected, but '%s' found at line %d, column %d";

// The names of the columns that pass, joined by ";".
template <class Pred>
std::u16string JoinFields(const std::vector<TDVEIndexField>& fields, Pred pass) {
  // Keeps the order of the columns and yields an empty string when none passes; the separator is
  // written only before a second or later name.
  std::u16string list;
  for (const TDVEIndexField& f : fields) {
    if (!pass(f)) continue;
    if (!list.empty()) list += u';';
    list += f.FieldName;
  }
  return list;
}

// The table component of an index command, open exclusively.
std::unique_ptr<TDVETable> OpenExclusively(std::unique_ptr<TDVETable> table) {
  // Set before Open, so that the open itself is the exclusive one. If Open throws, the unique_ptr
  // frees the component.
  table->SetExclusive(true);
  table->Open();
  return table;
}

}  // namespace

// ---- CREATE INDEX ----

void TDVEDDLCreateIndex::Parse() {
  if (!ReadCurrentToken()) throw EDVEException(30266, kDVEBlankSQLCommand);
  if (IsReservedWord(Token, rwUNIQUE)) {
    Unique = true;
    ExpectNextToken(kReservedWord, 30267, kIndexExpected);
  }
  if (!IsReservedWord(Token, rwINDEX)) RaiseAtToken(30268, kIndexExpected);
  // Only peeks, so INDEX stays current when the clause is absent. Either way, on INDEX or on
  // EXISTS, the index name is the next token.
  if (IsReservedWord(PeekToken(), rwIF)) {
    NextToken();
    ExpectNextToken(kReservedWord, 11236, kNotExpected);
    if (!IsReservedWord(Token, rwNOT)) RaiseAtToken(11237, kNotExpected);
    ExpectNextToken(kReservedWord, 11238, kExistsExpected);
    if (!IsReservedWord(Token, rwEXISTS)) RaiseAtToken(11239, kExistsExpected);
    IfNotExists = true;
  }
  ExpectNextToken(kDVENameOrReservedTokens, 30269, kIndexNameExpected);
  IndexName = Token.Text;
  ExpectNextToken(kReservedWord, 30270, kOnExpected);
  if (!IsReservedWord(Token, rwON)) RaiseAtToken(30271, kOnExpected);
  ExpectNextToken(kDVENameOrReservedTokens, 30272, kDVETableNameExpected);
  IntoMemory = false;
  // MEMORY is a marker in front of the name, so one more token is read to reach the table name
  // itself.
  if (IsReservedWord(Token, rwMEMORY)) {
    IntoMemory = true;
    ExpectNextToken(kDVENameOrReservedTokens, 11301, kDVETableNameExpected);
  }
  TableName = Token.Text;
  ExpectNextToken({tktLeftParenthesis}, 30273, kLeftParenExpected);
  // Token is "(" on entry, so the body runs at least once and "()" fails with 30274 for want of a
  // column name. Each pass ends on "," or ")"; after a comma another name must follow.
  while (Token.TokenType != tktRightParenthesis) {
    ExpectNextToken(kDVENameOrReservedTokens, 30274, kDVEFieldNameExpected);
    // The reference holds only until the next emplace_back, so it must not outlive this pass.
    TDVEIndexField& field = DVEIndexFields.emplace_back(TDVEIndexField{.FieldName = Token.Text});
    // The column's options, up to the "," or ")" that ends it; a word that
    // is none of them would otherwise vanish without a trace.
    for (;;) {
      ExpectNextToken({}, 30161, {});
      if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
      // Options may come in either order, and a later one overrides an earlier: "a ASC DESC"
      // leaves desc true.
      if (IsReservedWord(Token, rwASC))
        field.desc = false;
      else if (IsReservedWord(Token, rwDESC))
        field.desc = true;
      else if (IsReservedWord(Token, rwCASE))
        field.nocase = false;
      else if (IsReservedWord(Token, rwNOCASE))
        field.nocase = true;
      else
        RaiseAtToken(30276, kDVEUnexpectedToken);
    }
  }
  NextToken();
  CheckEndOfCommand(30275);
}

void TDVEDDLCreateIndex::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  // AddIndex takes the columns as parallel name lists: (a DESC CASE, b ASC NOCASE) gives fields
  // "a;b", descFields "a" and caseInsFields "b".
  const std::u16string fields = JoinFields(DVEIndexFields, [](const TDVEIndexField&) { return true; });
  const std::u16string descFields = JoinFields(DVEIndexFields, [](const TDVEIndexField& f) { return f.desc; });
  const std::u16string caseInsFields = JoinFields(DVEIndexFields, [](const TDVEIndexField& f) { return f.nocase; });
  std::unique_ptr<TDVETable> table = OpenExclusively(CreateTargetTable());
  // Only the name is compared, so an index of that name on other columns also ends the command
  // quietly. Without IF NOT EXISTS a taken name is left for AddIndex to refuse.
  if (IfNotExists && table->IndexDefs().IndexOf(IndexName) >= 0) return;
  table->AddIndex(IndexName, fields, Unique ? platform::TIndexOptions(platform::ixUnique) : platform::TIndexOptions(0),
                  descFields, caseInsFields);
  table->Close();
}

// Carries over just the construction arguments; the parsed state follows when the caller runs
// Assign on the copy.
std::unique_ptr<TDVESQLCommand> TDVEDDLCreateIndex::CreateCopy() const {
  return std::make_unique<TDVEDDLCreateIndex>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLCreateIndex::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  // The cast is unchecked: source must be a TDVEDDLCreateIndex.
  const auto& s = static_cast<const TDVEDDLCreateIndex&>(*source);
  Unique = s.Unique;
  IfNotExists = s.IfNotExists;
  IndexName = s.IndexName;
  TableName = s.TableName;
  DVEIndexFields = s.DVEIndexFields;
}

// ---- DROP INDEX ----

void TDVEDDLDropIndex::Parse() {
  // Steps past INDEX, on which the command starts, to IF, MEMORY or the table name.
  if (!NextToken()) RaiseUnexpectedEnd(30278);
  if (IsReservedWord(Token, rwIF)) {
    ExpectNextToken(kReservedWord, 11241, kExistsExpected);
    if (!IsReservedWord(Token, rwEXISTS)) RaiseAtToken(11242, kExistsExpected);
    IfExists = true;
    // Leaves Token where it would stand without the clause, so the code below serves both forms.
    if (!NextToken()) RaiseUnexpectedEnd(11243);
  }
  IntoMemory = false;
  if (IsReservedWord(Token, rwMEMORY)) {
    IntoMemory = true;
    ExpectNextToken(kDVENameOrReservedTokens, 11302, kDVETableNameExpected);
  }
  // The qualified name arrives as three tokens: for "t.ix" these are t, the dot and ix, with the
  // table first.
  TableName = Token.Text;
  if (!NextToken()) RaiseUnexpectedEnd(30279);
  if (Token.TokenType != tktDot) RaiseTokenExpected(30280, u".");
  if (!NextToken()) RaiseUnexpectedEnd(30281);
  IndexName = Token.Text;
  // The command may end here, so the result is ignored and CheckEndOfCommand judges what is left.
  NextToken();
  CheckEndOfCommand(30282);
}

void TDVEDDLDropIndex::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVETable> table = OpenExclusively(CreateTargetTable());
  // The table is already open by now, so IF EXISTS excuses a missing index but not a missing
  // table.
  if (IfExists && table->IndexDefs().IndexOf(IndexName) < 0) return;
  table->DeleteIndex(IndexName);
  table->Close();
}

std::unique_ptr<TDVESQLCommand> TDVEDDLDropIndex::CreateCopy() const {
  return std::make_unique<TDVEDDLDropIndex>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLDropIndex::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  // As in CREATE INDEX, source must be of this same class.
  const auto& s = static_cast<const TDVEDDLDropIndex&>(*source);
  IfExists = s.IfExists;
  TableName = s.TableName;
  IndexName = s.IndexName;
}

}  // namespace dve
