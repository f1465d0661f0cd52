/*
 * Turns the tokens of CREATE VIEW and DROP VIEW into member values in Parse and passes those to
 * the session in ExecSQL, so Parse has to come first. The query of a new view is not executed
 * here; it is carried as text rebuilt from its tokens. To duplicate a parsed command, CreateCopy
 * makes a blank one with the same database parameters and stored function, and Assign then fills
 * in the parsed values.
 */
#include "engine/sql/DVESQLViewCommands.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVESQLSelect.h"

namespace dve {

namespace {
constexpr std::u16string_view kViewNameExpected = u"View name expected, but '%s' found at line %d, column %d";
}  // namespace

void TDVEDDLCreateView::Parse() {
  if (!NextToken()) throw EDVEException(12585, kDVEBlankSQLCommand);
  if (IsReservedWord(Token, rwIF)) {
    if (!NextToken() || !IsReservedWord(Token, rwNOT)) RaiseTokenExpected(12586, u"NOT EXISTS");
    if (!NextToken() || !IsReservedWord(Token, rwEXISTS)) RaiseTokenExpected(12587, u"EXISTS");
    NextToken();
    FIfNotExists = true;
  }
  if (!kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(12599, kViewNameExpected);
  TableName = Token.Text;
  if (!NextToken()) RaiseUnexpectedEnd(12600);
  if (Token.TokenType == tktLeftParenthesis) {
    FColumnNames = std::make_unique<TDVEWideStringList>();
    if (!NextToken()) RaiseUnexpectedEnd(12588);
    // Commas are skipped at the head of a pass, so (a, b) adds a, stops on the comma, steps over
    // it and adds b.
    while (Token.TokenType != tktRightParenthesis) {
      if (Token.TokenType == tktComma && !NextToken()) RaiseUnexpectedEnd(12589);
      FColumnNames->Add(Token.Text);
      if (!NextToken()) RaiseUnexpectedEnd(12590);
      if (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis)
        RaiseAtToken(12591, u"')' or ',' symbol expected, but '%s' found at line %d, column %d");
    }
    if (!NextToken()) RaiseUnexpectedEnd(12592);
    // Empty parentheses count as no column list, so ExecSQL hands the session nil in both cases.
    if (FColumnNames->Count() == 0) FColumnNames.reset();
  }
  if (!IsReservedWord(Token, rwAS)) RaiseTokenExpected(12593, u"AS");
  if (!NextToken()) RaiseUnexpectedEnd(12594);
  if (!IsReservedWord(Token, rwSELECT)) RaiseTokenExpected(12595, u"SELECT");
  FSelectStatement = Token.Text;
  // The check option becomes a flag and stays out of the stored text: SELECT a FROM t WITH CHECK
  // OPTION leaves "SELECT a FROM t" and FWithCheckOption true.
  while (NextToken()) {
    if (ParseTableComment()) break;
    if (IsReservedWord(Token, rwWITH)) {
      if (!NextToken()) RaiseUnexpectedEnd(12596);
      if (IsReservedWord(Token, rwCHECK)) {
        if (!NextToken()) RaiseUnexpectedEnd(12597);
        if (IsReservedWord(Token, rwOPTION)) {
          FWithCheckOption = true;
          continue;
        }
        // Looking ahead has already consumed WITH and CHECK, so both are written back before the
        // current token; otherwise the query would lose them.
        FSelectStatement += u" WITH CHECK " + DVETokenSourceText(Token);
        continue;
      }
      FSelectStatement += u" WITH " + DVETokenSourceText(Token);
      continue;
    }
    // The query keeps its literals and quoted names as written: the bare
    // texts would read 'abc' back as a column abc.
    FSelectStatement += u" " + DVETokenSourceText(Token);
  }
  CheckEnd();
}

void TDVEDDLCreateView::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  TDVEBaseSession* session = Session();
  if (session == nullptr) throw EDVEException(12598, kDVENilPointer);
  // With IF NOT EXISTS a name already taken ends the command quietly; without it the name goes to
  // CreateView unchecked.
  if (FIfNotExists && session->TableExists(TableName)) return;
  session->CreateView(TableName, FSelectStatement, FColumnNames.get(), FWithCheckOption, FComment);
}

std::unique_ptr<TDVESQLCommand> TDVEDDLCreateView::CreateCopy() const {
  return std::make_unique<TDVEDDLCreateView>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLCreateView::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  // The cast is unchecked: source must be a TDVEDDLCreateView.
  const auto& s = static_cast<const TDVEDDLCreateView&>(*source);
  FIfNotExists = s.FIfNotExists;
  FWithCheckOption = s.FWithCheckOption;
  FSelectStatement = s.FSelectStatement;
  FComment = s.FComment;
  // Dropped first so that a source without column names leaves none behind from an earlier use.
  FColumnNames.reset();
  if (s.FColumnNames) {
    FColumnNames = std::make_unique<TDVEWideStringList>();
    FColumnNames->Assign(s.FColumnNames.get());
  }
}

void TDVEDDLDropView::Parse() {
  if (!NextToken()) throw EDVEException(12601, kDVEBlankSQLCommand);
  // CASCADE has to be written to take effect; RESTRICT or neither word leaves this false.
  FCascade = false;
  if (IsReservedWord(Token, rwIF)) {
    if (!NextToken() || !IsReservedWord(Token, rwEXISTS)) RaiseTokenExpected(12602, u"EXISTS");
    NextToken();
  }
  if (!kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(12604, kViewNameExpected);
  TableName = Token.Text;
  // The result is ignored because the view name may be the last token.
  NextToken();
  if (IsReservedWord(Token, rwCASCADE)) {
    FCascade = true;
    NextToken();
  } else if (IsReservedWord(Token, rwRESTRICT)) {
    NextToken();
  }
  CheckEnd();
}

void TDVEDDLDropView::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  TDVEBaseSession* session = Session();
  if (session == nullptr) throw EDVEException(12605, kDVENilPointer);
  session->DropView(TableName, FCascade);
}

std::unique_ptr<TDVESQLCommand> TDVEDDLDropView::CreateCopy() const {
  return std::make_unique<TDVEDDLDropView>(FDatabaseParams, LStoredFunction);
}

void TDVEDDLDropView::Assign(const TDVESQLCommand* source) {
  TDVEDDLTableManipulation::Assign(source);
  FCascade = static_cast<const TDVEDDLDropView&>(*source).FCascade;
}

}  // namespace dve
