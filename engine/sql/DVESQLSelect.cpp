// One SELECT: its grammar, its FROM items and joins, and the operator tree
// built for it.
#include "engine/sql/DVESQLSelect.h"

#include <string>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEAOGroupBy.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVEQueryScope.h"
#include "engine/sql/DVERelOperators.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr std::u16string_view kPseudonymExpected = u"Field pseudonym expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kIntegerExpected = u"Integer expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kNotApplicable = u"Search condition is not applicable";

// Wraps text in quote and doubles each quote inside it, so the lexer can read the result back as
// one token: with a single quote, it's becomes 'it''s'. Empty text gives just the two quotes.
std::u16string Quoted(const std::u16string& text, char16_t quote) {
  std::u16string out(1, quote);
  for (const char16_t c : text) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

// Tells ParseJoins whether another join follows the one just finished. Other reserved words, such
// as WHERE or GROUP, end the FROM item and are left for the caller.
bool IsJoinWord(const TToken& token) {
  for (const TReservedWord w : {rwCROSS, rwNATURAL, rwINNER, rwLEFT, rwRIGHT, rwFULL, rwOUTER, rwJOIN})
    if (IsReservedWord(token, w)) return true;
  return false;
}

// Null gives null, so optional clauses can be copied without a check. The copy starts with the
// session and local parameters of its source; UpdateExpressionParams must run before it serves a
// command that has others.
std::unique_ptr<TDVEExpression> CopyExpression(const TDVEExpression* source) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_unique<TDVEExpression>(source->Session(), source->LocalParams());
  copy->Assign(*source, true);
  return copy;
}

}  // namespace

// ---- TDVETableReference ----

TDVETableReference::TDVETableReference() = default;
// The special members are defined here because the header only forward-declares the classes behind
// the unique_ptr members, and destroying or moving those needs the complete types.
TDVETableReference::~TDVETableReference() = default;
TDVETableReference::TDVETableReference(TDVETableReference&&) noexcept = default;
TDVETableReference& TDVETableReference::operator=(TDVETableReference&&) noexcept = default;

// Each owned part is reset before it is copied, so a part that source lacks does not survive from
// an earlier value. For the same reason source must be another object than this one. Joined items
// are copied recursively, down to the single tables.
void TDVETableReference::Assign(const TDVETableReference* source) {
  if (source == nullptr) throw EDVEException(12189, kDVENilPointer);
  TableType = source->TableType;
  SessionName = source->SessionName;
  DatabaseName = source->DatabaseName;
  TableName = source->TableName;
  SubQuerySQL = source->SubQuerySQL;
  Pseudonym = source->Pseudonym;
  InMemory = source->InMemory;
  NaturalJoin = source->NaturalJoin;
  JoinType = source->JoinType;
  SystemTable = source->SystemTable;
  Params.reset();
  if (source->Params) {
    Params = std::make_unique<platform::TParams>();
    Params->Assign(source->Params.get());
  }
  LeftTable.reset();
  if (source->LeftTable) {
    LeftTable = std::make_unique<TDVETableReference>();
    LeftTable->Assign(source->LeftTable.get());
  }
  RightTable.reset();
  if (source->RightTable) {
    RightTable = std::make_unique<TDVETableReference>();
    RightTable->Assign(source->RightTable.get());
  }
  UsingFields.reset();
  if (source->UsingFields) {
    UsingFields = std::make_unique<TDVEWideStringList>();
    UsingFields->Assign(source->UsingFields.get());
  }
  SearchCondition = CopyExpression(source->SearchCondition.get());
}

void TDVETableReference::MakeJoin(std::unique_ptr<TDVETableReference> right, TDVEJoinType joinType, bool natural,
                                  std::unique_ptr<TDVEWideStringList> usingFields,
                                  std::unique_ptr<TDVEExpression> onCondition) {
  // The whole item moves into a new left operand, then this object is set back to defaults: a move
  // leaves plain members such as InMemory and SystemTable as they were, and they would otherwise
  // describe the join too. Joining A with B and then with C through the same item gives ((A, B),
  // C).
  auto left = std::make_unique<TDVETableReference>(std::move(*this));
  *this = TDVETableReference();
  TableType = attJoinedTable;
  LeftTable = std::move(left);
  RightTable = std::move(right);
  JoinType = joinType;
  NaturalJoin = natural;
  UsingFields = std::move(usingFields);
  SearchCondition = std::move(onCondition);
}

// Works from the joined items upwards and binds each ON condition to the new owner before the
// expression refreshes itself. Without a session the conditions are still bound, but the names of
// session and database stay as they are.
void TDVETableReference::UpdateExpressionParams(TDVEStoredFunction* storedFunction, TDVEBaseSession* session,
                                                TDVESQLParams* params) {
  if (LeftTable) LeftTable->UpdateExpressionParams(storedFunction, session, params);
  if (RightTable) RightTable->UpdateExpressionParams(storedFunction, session, params);
  if (SearchCondition) {
    SearchCondition->SetStoredFunction(storedFunction);
    SearchCondition->SetSession(session);
    SearchCondition->SetLocalParams(params);
    SearchCondition->UpdateExpressionParams();
  }
  if (session == nullptr) return;
  TDVESQLDatabaseParams context;
  session->SetDatabaseParams(context);
  SessionName = context.SessionName;
  // An item already in memory keeps its own database name and takes the session's only when it has
  // none. For other items both the name and the in-memory setting come from the session.
  if (!InMemory) {
    InMemory = context.InMemory;
    DatabaseName = context.DatabaseName;
  }
  if (DatabaseName.empty()) DatabaseName = context.DatabaseName;
}

// ---- TDVESQLSelect: construction and copying ----

TDVESQLSelect::TDVESQLSelect(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction,
                             bool doNotParseOrderBy, bool subQuery)
    : TDVESQLCursorCommand(databaseParams, storedFunction),
      SelectList(std::make_unique<TDVEFields>()),
      GroupByFields(std::make_unique<TDVEFields>()),
      FDoNotParseOrderBy(doNotParseOrderBy || subQuery) {
  FSubQuery = subQuery;
  SelectList->CaseInsensitive = databaseParams.CaseInsensitive;
  GroupByFields->CaseInsensitive = databaseParams.CaseInsensitive;
}

// RootAO is a member of the base class, which is destroyed after the members declared here.
// Without the explicit call the clauses would be gone before the tree.
TDVESQLSelect::~TDVESQLSelect() {
  // The tree holds what it took from the clauses: it goes first.
  FreeTree();
}

// Returns an empty command with the same context. Assign then fills in the clauses, and also the
// sub-query and ORDER BY flags that the constructor call leaves at their defaults.
std::unique_ptr<TDVESQLCommand> TDVESQLSelect::CreateCopy() const {
  return std::make_unique<TDVESQLSelect>(FDatabaseParams, LStoredFunction);
}

// The cast is unchecked: source must be a TDVESQLSelect. Clauses are copied deeply, so building a
// tree from the copy, which uses them up, leaves the source able to build its own.
void TDVESQLSelect::Assign(const TDVESQLCommand* source) {
  TDVESQLCursorCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLSelect&>(*source);
  Distinct = s.Distinct;
  TopRowCount = s.TopRowCount;
  FirstRowNo = s.FirstRowNo;
  AllFields = s.AllFields;
  SelectList->Assign(s.SelectList.get());
  FromTables.clear();
  for (const auto& item : s.FromTables) {
    auto copy = std::make_unique<TDVETableReference>();
    copy->Assign(item.get());
    FromTables.push_back(std::move(copy));
  }
  SearchCondition = CopyExpression(s.SearchCondition.get());
  GroupByFields->Assign(s.GroupByFields.get());
  HavingCondition = CopyExpression(s.HavingCondition.get());
  FDoNotParseOrderBy = s.FDoNotParseOrderBy;
  FSubQuery = s.FSubQuery;
  // Shared, not copied: the source and its copies refer to one scope object.
  FScope = s.FScope;
}

// Rebinds every clause to this command's stored function, session and local parameters, which a
// copy still takes from its source. WHERE and HAVING are also told their command; the ON
// conditions, reached through the FROM items, are not.
void TDVESQLSelect::UpdateExpressionParams() {
  TDVEBaseSession* session = Session();
  SelectList->UpdateExpressionParams(LStoredFunction, session, LParams);
  for (const auto& item : FromTables) item->UpdateExpressionParams(LStoredFunction, session, LParams);
  for (TDVEExpression* e : {SearchCondition.get(), HavingCondition.get()}) {
    if (e == nullptr) continue;
    e->SetStoredFunction(LStoredFunction);
    e->SetSession(session);
    e->SetLocalParams(LParams);
    e->SetSQLCommand(this);
    e->UpdateExpressionParams();
  }
  GroupByFields->UpdateExpressionParams(LStoredFunction, session, LParams);
}

// Gathers raw pointers into the parsed clauses, so it must run before BuildAOTree moves parts of
// them away, and the pointers last no longer than the clauses. The order is select list, GROUP BY,
// ON conditions, WHERE, HAVING. A sub-query in FROM adds nothing here, being held as text with its
// own Params.
void TDVESQLSelect::CollectParsedParamNodes(std::vector<TDVEExprNode*>& nodes) {
  for (TDVEFields* list : {SelectList.get(), GroupByFields.get()})
    for (TDVESelectListItem& item : list->Items)
      if (item.ValueExpr != nullptr) item.ValueExpr->ExtractAllParameterNodes(nodes);
  // A lambda cannot name itself, so it receives itself as its first argument to recurse. A join's
  // own ON is visited before those of its left and right items.
  auto visit = [&](auto& self, TDVETableReference* item) -> void {
    if (item == nullptr) return;
    if (item->SearchCondition) item->SearchCondition->ExtractAllParameterNodes(nodes);
    self(self, item->LeftTable.get());
    self(self, item->RightTable.get());
  };
  for (const auto& item : FromTables) visit(visit, item.get());
  for (TDVEExpression* e : {SearchCondition.get(), HavingCondition.get()})
    if (e != nullptr) e->ExtractAllParameterNodes(nodes);
}

// ---- TDVESQLSelect: the grammar ----

void TDVESQLSelect::Parse() {
  if (AtEndOfCommand()) throw EDVEException(30155, kDVEBlankSQLCommand);
  if (IsReservedWord(Token, rwGET)) {
    ParseGetTables();
    return;
  }
  if (!IsReservedWord(Token, rwSELECT))
    RaiseAtToken(30156, u"SQL token expected, but '%s' found at line %d, column %d");
  // The guard lives until Parse returns, and FJoinLevels gives ParseFrom and ParseJoins access to
  // it meanwhile. Both add one level for each further table, because the tree of joins grows one
  // deeper with it.
  TDVEQueryNestingGuard joins(FJoinLevels);
  NextToken();
  if (IsReservedWord(Token, rwALL)) {
    NextToken();
  } else if (IsReservedWord(Token, rwDISTINCT)) {
    Distinct = true;
    NextToken();
  }
  // The select list has to be read before any condition: ParseCondition looks up its pseudonyms
  // there, for ON as well as for WHERE and HAVING.
  ParseTop();
  ParseSelectList();
  ParseInto();
  ParseFrom();
  // INTO was already tried ahead of FROM, so one found here is misplaced. The check gives it a
  // message of its own; otherwise the parse would simply stop at this token.
  if (IsReservedWord(Token, rwINTO))
    throw EDVEException(11337, u"INTO clause should be before FROM, line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  if (IsReservedWord(Token, rwWHERE)) {
    NextToken();
    SearchCondition = ParseCondition();
  }
  if (IsReservedWord(Token, rwGROUP)) {
    if (!NextToken() || !IsReservedWord(Token, rwBY)) RaiseTokenExpected(30185, u"BY");
    NextToken();
    ParseFieldList(GroupByFields);
  }
  if (IsReservedWord(Token, rwHAVING)) {
    // Without grouping nothing would apply it.
    if (GroupByFields->ItemCount() == 0 && !HasAggregateItem())
      throw EDVEException(kDVEHavingWithoutGroupingError,
                          u"HAVING needs GROUP BY or an aggregate in the select list, line %d, column %d",
                          {Token.LineNum, Token.ColumnNum});
    NextToken();
    HavingCondition = ParseCondition();
  }
  if (!FDoNotParseOrderBy) ParseOrderBy();
  // Comes last, when the list of FROM items is complete. BuildAOTree makes the matching call,
  // DVEApplyQueryScope, before it builds. GET TABLES has returned earlier and does not pass here.
  DVEOpenQueryScope(*this);
}

// Produces the same members as a SELECT * over one system table with an ORDER BY on a column
// number. The column is 1 unless an integer follows: GET TABLES 2 sorts by the second column.
void TDVESQLSelect::ParseGetTables() {
  if (!NextToken() || !IsReservedWord(Token, rwTABLES)) RaiseTokenExpected(11978, u"TABLES");
  AllFields = true;
  auto item = std::make_unique<TDVETableReference>();
  item->TableName = u"TABLES";
  item->SystemTable = true;
  item->InMemory = IsInMemory();
  item->DatabaseName = GetDatabaseName();
  item->SessionName = GetSessionName();
  FromTables.push_back(std::move(item));
  TDVESortSpecification order;
  order.ColumnNumber = 1;
  if (NextToken()) {
    if (Token.TokenType == tktInt) order.ColumnNumber = IntTokenValue(Token);
    NextToken();
  }
  OrderBySpecs.push_back(order);
}

// TOP 10, 5 sets TopRowCount to 10 and FirstRowNo to 5; TOP 10 leaves FirstRowNo at -1. Without
// TOP both stay -1, and BuildAOTree takes a negative count as no limit, so TOP 0 is still a limit.
void TDVESQLSelect::ParseTop() {
  if (!IsReservedWord(Token, rwTOP)) return;
  if (!NextToken() || Token.TokenType != tktInt) RaiseAtToken(30158, kIntegerExpected);
  TopRowCount = IntTokenValue(Token);
  NextToken();
  if (Token.TokenType != tktComma) return;
  if (!NextToken() || Token.TokenType != tktInt) RaiseAtToken(30159, kIntegerExpected);
  FirstRowNo = IntTokenValue(Token);
  NextToken();
}

void TDVESQLSelect::ParseSelectList() {
  // The token type matters because the text of a string token comes without its quotes: the
  // literal '*' has the same text as the asterisk but is an expression.
  if (Token.Text == u"*" && Token.TokenType != tktQuotedString) {
    AllFields = true;
    NextToken();
    return;
  }
  for (;;) {
    TDVESelectListItem item;
    // t.* is no expression: read it here.
    const int32_t start = LLex->GetCurrentTokenNo();
    bool tableAsterisk = false;
    if (kDVENameOrReservedTokens.Contains(Token.TokenType)) {
      const std::u16string table = Token.Text;
      // Looks up to two tokens past the name. For t.* all three are consumed. For t.price * 2 the
      // third token is price, so the lexer goes back to t and the expression parser starts from
      // there. The same return covers a name that is the last token.
      if (NextToken() && Token.TokenType == tktDot && NextToken() && Token.Text == u"*") {
        item.TableName = table;
        item.FieldName = u"*";
        item.AllFields = true;
        tableAsterisk = true;
        NextToken();
      } else {
        LLex->SetCurrentTokenNo(start, Token);
      }
    }
    if (!tableAsterisk) {
      std::unique_ptr<TDVEExpression> expression = NewExpression();
      // Kept for the error message: once the expression parser has moved the lexer, Token no
      // longer shows where the expression began.
      const TToken first = Token;
      if (AtEndOfCommand()) RaiseAtToken(30160, u"Expression expected, but '%s' found at line %d, column %d");
      expression->ParseForValueExpression(*LLex);
      // The expression reads from the lexer directly and leaves Token behind. This brings Token up
      // to the first token after the expression, which the alias and comma checks below rely on.
      ReadCurrentToken();
      if (expression->IsEmpty())
        throw EDVEException(30160, u"Expression expected, but '%s' found at line %d, column %d",
                            {first.Text, first.LineNum, first.ColumnNum});
      // A plain column is stored by its table and field names with no ValueExpr; the temporary
      // expression is then freed. Anything else keeps its expression, and HasAggregateItem looks
      // only at those items.
      if (expression->IsField()) {
        expression->GetFieldInfo(item.TableName, item.FieldName);
      } else {
        item.IsExpression = true;
        item.ValueExpr = expression.release();
      }
    }
    // Appended before the alias: the list frees the expression on an error.
    SelectList->Append(item);
    // The alias has to go into the list's own element, as item is just the local value it was made
    // from. The reference is used only until the next Append, which may move the elements.
    TDVESelectListItem& added = SelectList->Items.back();
    if (IsReservedWord(Token, rwAS)) {
      if (!NextToken() || !kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(30162, kPseudonymExpected);
      added.Pseudonym = Token.Text;
      // An alias without AS may be a reserved word too, so FROM and INTO must be ruled out: in
      // SELECT a FROM t the word FROM would otherwise become the alias of a. After AS there is no
      // such doubt, and any reserved word is accepted.
      NextToken();
    } else if (kDVENameOrReservedTokens.Contains(Token.TokenType) && !IsReservedWord(Token, rwFROM) &&
               !IsReservedWord(Token, rwINTO)) {
      added.Pseudonym = Token.Text;
      NextToken();
    }
    if (Token.TokenType != tktComma) return;
    NextToken();
  }
}

// ParseTableName leaves its result in TableName and DatabaseName, which are cleared first so that
// nothing from earlier use remains. The result is then kept as IntoTable and IntoDatabase.
void TDVESQLSelect::ParseInto() {
  TableName.clear();
  DatabaseName.clear();
  IntoMemory = false;
  if (!IsReservedWord(Token, rwINTO)) return;
  if (!NextToken() || !kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(30165, kDVETableNameExpected);
  ParseTableName();
  IntoTable = TableName;
  IntoDatabase = DatabaseName;
}

// Serves ON, WHERE and HAVING. Pseudonyms are resolved against the select list once the condition
// is parsed; a lone * has no items and thus no pseudonyms. Token is then read again, because the
// expression advanced the lexer itself.
std::unique_ptr<TDVEExpression> TDVESQLSelect::ParseCondition() {
  std::unique_ptr<TDVEExpression> condition = NewExpression();
  condition->ParseForBooleanExpression(*LLex);
  if (!AllFields) condition->ReplacePseudonyms(SelectList->Items);
  ReadCurrentToken();
  return condition;
}

// Makes a query without GROUP BY a grouping one, as in SELECT COUNT(*) FROM t. Parse uses it to
// accept HAVING and BuildAOTree to add the grouping operator, so both must judge alike. A lone *
// holds no expressions.
bool TDVESQLSelect::HasAggregateItem() const {
  if (AllFields) return false;
  for (const TDVESelectListItem& item : SelectList->Items)
    if (item.IsExpression && item.ValueExpr != nullptr && item.ValueExpr->IsAggregated()) return true;
  return false;
}

// ---- FROM ----

void TDVESQLSelect::ParseFrom() {
  if (!IsReservedWord(Token, rwFROM)) RaiseTokenExpected(30184, u"FROM");
  constexpr TTokenTypeSet kItemStart = kDVENameOrReservedTokens + TTokenTypeSet{tktLeftParenthesis};
  if (!NextToken() || !kItemStart.Contains(Token.TokenType)) RaiseAtToken(30180, kDVETableNameExpected);
  for (;;) {
    auto item = std::make_unique<TDVETableReference>();
    // The error code tells the first item of the list from the later ones: 30183 for the first,
    // 30182 after a comma.
    const int32_t code = FromTables.empty() ? 30183 : 30182;
    if (!ParseFromItem(*item)) RaiseAtToken(code, kDVETableNameExpected);
    FromTables.push_back(std::move(item));
    if (Token.TokenType != tktComma) return;
    if (!NextToken() || !kItemStart.Contains(Token.TokenType)) RaiseAtToken(30181, kDVETableNameExpected);
    // The tables of a FROM list are joined one after another.
    if (FJoinLevels) FJoinLevels->Add(1, Token.LineNum, Token.ColumnNum);
  }
}

// Reads a table name, a sub-query or an item in parentheses, then any joins behind it, so on
// return item may have become a join. False is returned with the current token untouched, and the
// caller chooses the error.
bool TDVESQLSelect::ParseFromItem(TDVETableReference& item) {
  if (kDVENameOrReservedTokens.Contains(Token.TokenType)) {
    if (IsReservedWord(Token, rwMEMORY)) {
      item.InMemory = true;
      item.DatabaseName = "MEMORY";
      NextToken();
    } else {
      item.InMemory = IsInMemory();
      item.DatabaseName = GetDatabaseName();
    }
    item.TableType = attTable;
    item.SessionName = GetSessionName();
    item.TableName = Token.Text;
    NextToken();
    // The name just read turns out to be the database: for sales.orders it moves to DatabaseName,
    // narrowed to that member's type, and orders becomes the table.
    if (Token.TokenType == tktDot) {
      item.DatabaseName = platform::WideToAnsi(item.TableName);
      NextToken();
      item.TableName = Token.Text;
      NextToken();
    }
    if (IsReservedWord(Token, rwAS)) {
      if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(30177, kPseudonymExpected);
      item.Pseudonym = Token.Text;
      // Unlike in the select list, a reserved word is not accepted as a pseudonym here. In FROM a
      // LEFT JOIN b the word LEFT must stay current for ParseJoins.
      NextToken();
    } else if (kDVENameTokens.Contains(Token.TokenType)) {
      item.Pseudonym = Token.Text;
      NextToken();
    }
  } else if (Token.TokenType == tktLeftParenthesis && IsReservedWord(PeekToken(), rwSELECT)) {
    // The parenthesis is followed by SELECT, known from a peek that did not consume it. Any other
    // parenthesis encloses a FROM item, which is read by recursion and may contain joins of its
    // own.
    NextToken();
    ParseSubQueryItem(item);
  } else if (Token.TokenType == tktLeftParenthesis) {
    NextToken();
    if (!ParseFromItem(item)) RaiseAtToken(30179, kDVEFieldNameExpected);
    if (Token.TokenType == tktRightParenthesis) NextToken();
  } else {
    return false;
  }
  ParseJoins(item);
  return true;
}

std::u16string DVETokenSourceText(const TToken& token) {
  switch (token.TokenType) {
    case tktQuotedString:
      return Quoted(token.Text, u'\'');
    case tktBracketedString:
      return u"[" + token.Text + u"]";
    case tktBackQuotedString:
      return Quoted(token.Text, u'`');
    // The name is quoted even when it is a simple one: parameter id is written as :'id', so a name
    // with spaces or quotes in it stays one token.
    case tktParameter:
      return u":" + Quoted(token.Text, u'\'');
    default:
      return token.Text;
  }
}

// Entered with SELECT current. The query is not parsed but written back as text, token by token
// with single spaces, up to its closing parenthesis. From (SELECT MAX(x) FROM t) q comes the text
// SELECT MAX ( x ) FROM t and the pseudonym q.
void TDVESQLSelect::ParseSubQueryItem(TDVETableReference& item) {
  std::u16string text = Token.Text;
  const TToken select = Token;
  if (!NextToken())
    throw EDVEException(11656, u"Error parsing sub-query - invalid SQL statement: \r\n%s", {select.Text});
  item.TableType = attSubQuery;
  DVECountNestedQuery();
  item.DatabaseName = GetDatabaseName();
  item.SessionName = GetSessionName();
  // The item gets its own copy of the query parameters, because its text may still contain
  // parameters when it is parsed later. BuildItem takes this copy.
  item.Params = std::make_unique<platform::TParams>();
  if (FDatabaseParams.Params != nullptr && FDatabaseParams.Params->Count() > 0)
    item.Params->Assign(FDatabaseParams.Params);
  // Counts the parenthesis that ParseFromItem has already passed. In (SELECT MAX(x) FROM t) it
  // goes from 1 to 2 and back to 1 around x, then reaches 0 at the end of the sub-query.
  int32_t depth = 1;
  // The text is parsed when the table opens; its nesting counts here, with
  // the queries around it, so that a nesting too deep is refused at once.
  const int32_t outer = TDVEQueryNestingGuard::Levels();
  for (;;) {
    if (AtEndOfCommand())
      throw EDVEException(11657, u"Missing symbol ')' at line %d, column %d", {Token.LineNum, Token.ColumnNum});
    if (Token.TokenType == tktLeftParenthesis && ++depth + outer > kDVEMaxExpressionDepth)
      DVERaiseTooDeep(Token.LineNum, Token.ColumnNum);
    // Leaves before the token is appended, so the closing parenthesis does not enter the text.
    if (Token.TokenType == tktRightParenthesis && --depth == 0) break;
    text += u' ';
    text += DVETokenSourceText(Token);
    // Running out of tokens means that the parenthesis was not closed. The last token read is put
    // back so that the command and the message both point to a real position.
    const TToken last = Token;
    if (!NextToken()) {
      Token = last;
      throw EDVEException(11657, u"Missing symbol ')' at line %d, column %d", {last.LineNum, last.ColumnNum});
    }
  }
  item.SubQuerySQL = std::move(text);
  NextToken();
  if (IsReservedWord(Token, rwAS)) {
    if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(11659, kPseudonymExpected);
    item.Pseudonym = Token.Text;
    NextToken();
  } else if (kDVENameTokens.Contains(Token.TokenType)) {
    item.Pseudonym = Token.Text;
    NextToken();
  }
}

// The right operand is read by ParseFromItem, which takes the joins directly behind it first. So a
// JOIN b ON x JOIN c ON y gives ((a, b), c), as the ON ends the operand, while a CROSS JOIN b
// CROSS JOIN c gives (a, (b, c)). Likewise in a JOIN b JOIN c ON y ON x the first ON belongs to b
// and c.
void TDVESQLSelect::ParseJoins(TDVETableReference& item) {
  while (Token.TokenType == tktReservedWord) {
    bool natural = false;
    bool joinWord = false;
    TDVEJoinType type = ajtInner;
    // Steps over one word of a join and requires another reserved word after it. It also records
    // that a join has begun, from which point a missing JOIN is an error.
    auto word = [&](int32_t code) {
      joinWord = true;
      if (!NextToken() || Token.TokenType != tktReservedWord) RaiseAtToken(code, kDVEUnexpectedToken);
    };
    if (IsReservedWord(Token, rwCROSS)) {
      type = ajtCross;
      word(30168);
    } else {
      if (IsReservedWord(Token, rwNATURAL)) {
        natural = true;
        word(30169);
      }
      bool outerAllowed = natural;
      if (IsReservedWord(Token, rwINNER)) {
        word(30170);
        outerAllowed = false;
      } else if (IsReservedWord(Token, rwLEFT)) {
        type = ajtLeftOuter;
        word(30171);
        outerAllowed = true;
      } else if (IsReservedWord(Token, rwRIGHT)) {
        type = ajtRightOuter;
        word(30172);
        outerAllowed = true;
      } else if (IsReservedWord(Token, rwFULL)) {
        type = ajtFullOuter;
        word(30173);
        outerAllowed = true;
      }
      // OUTER changes nothing in the join type; it is just skipped where the words before it
      // permit it. After INNER or CROSS it is not accepted, and the check for JOIN below reports
      // it.
      if (outerAllowed && IsReservedWord(Token, rwOUTER)) word(30174);
    }
    if (!IsReservedWord(Token, rwJOIN)) {
      // With no join word read, this is the normal end, as at WHERE in FROM a WHERE. In FROM a
      // LEFT WHERE a join has begun, so the missing JOIN is raised.
      if (!joinWord) return;
      RaiseTokenExpected(30175, u"JOIN");
    }
    NextToken();
    if (FJoinLevels) FJoinLevels->Add(1, Token.LineNum, Token.ColumnNum);
    auto right = std::make_unique<TDVETableReference>();
    if (!ParseFromItem(*right)) RaiseAtToken(30176, kDVETableNameExpected);
    std::unique_ptr<TDVEExpression> on;
    std::unique_ptr<TDVEWideStringList> usingFields;
    if (IsReservedWord(Token, rwON)) {
      NextToken();
      on = ParseCondition();
    } else if (IsReservedWord(Token, rwUSING)) {
      if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30167, u"(");
      NextToken();
      ParseNameList(usingFields);
      if (Token.TokenType == tktRightParenthesis) NextToken();
    }
    // The item itself becomes the join, so the next round of the loop wraps it again as the left
    // operand.
    item.MakeJoin(std::move(right), type, natural, std::move(usingFields), std::move(on));
    if (!IsJoinWord(Token)) return;
  }
}

// ---- The operator tree ----

std::unique_ptr<TDVEAO> TDVESQLSelect::BuildItem(TDVETableReference& item, TDVEBaseSession* session,
                                                 TDVESQLParams* params, bool whereJoins) {
  if (item.TableType == attJoinedTable) return BuildJoin(item, session, params, whereJoins);
  // The parameters serve this one build.
  std::unique_ptr<platform::TParams> queryParams = std::move(item.Params);
  // QueryParams points into queryParams, which is freed when this method returns. Since the
  // parameters were moved out of the item, a second build needs a fresh copy of the parse.
  auto ao = std::make_unique<TDVEAOTable>(
      session, params,
      TDVEAOTableSource{.DatabaseName = item.DatabaseName.empty() ? GetDatabaseName() : item.DatabaseName,
                        .SessionName = item.SessionName,
                        .TableName = item.TableName,
                        .TableAlias = item.Pseudonym,
                        .SubQuerySQL = item.SubQuerySQL,
                        .QueryParams = queryParams.get(),
                        .InMemory = item.InMemory,
                        .RequestLive = FRequestLive,
                        .SystemTable = item.SystemTable});
  ao->SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
  return ao;
}

// Builds both sides first, because the join columns are resolved against their operators, and
// makes the join last, as it takes the sides over. ON is moved out of the item and must be used up
// completely by the end.
std::unique_ptr<TDVEAO> TDVESQLSelect::BuildJoin(TDVETableReference& item, TDVEBaseSession* session,
                                                 TDVESQLParams* params, bool whereJoins) {
  std::unique_ptr<TDVEExpression> on = std::move(item.SearchCondition);
  const bool leftGetsNulls = item.JoinType == ajtRightOuter || item.JoinType == ajtFullOuter;
  const bool rightGetsNulls = item.JoinType == ajtLeftOuter || item.JoinType == ajtFullOuter;
  // A side that can be NULL-extended loses the right to take join columns from WHERE, and so does
  // everything below it. In a LEFT JOIN (b JOIN c), the inner join of b and c must leave WHERE b.x
  // = c.x alone, while an inner join within a would still use such a condition. A FULL join blocks
  // both sides.
  std::unique_ptr<TDVEAO> left = BuildItem(*item.LeftTable, session, params, whereJoins && !leftGetsNulls);
  std::unique_ptr<TDVEAO> right = BuildItem(*item.RightTable, session, params, whereJoins && !rightGetsNulls);
  TDVEFields fields1;
  TDVEFields fields2;
  if (!item.NaturalJoin && item.JoinType != ajtCross) {
    if (item.UsingFields) {
      // Each side resolves its own list.
      for (int32_t i = 0; i < item.UsingFields->Count(); ++i) {
        TDVESelectListItem column;
        column.FieldName = item.UsingFields->GetStrings(i);
        TDVESelectListItem same = column;
        fields1.Append(column);
        fields2.Append(same);
      }
    } else {
      // With ON a.id = b.id AND a.x > 5 the equality can supply the two key columns, one in each
      // list at the same position; the rest stays in ON and goes to the join through PushOn.
      if (on) on->ExtractJoinConditions(left.get(), right.get(), fields1, fields2);
      // An outer join's keys come from its ON alone: a WHERE equality
      // between the sides filters the joined rows, NULL-extended ones too.
      if (item.JoinType == ajtInner && whereJoins && SearchCondition)
        SearchCondition->ExtractJoinConditions(left.get(), right.get(), fields1, fields2);
    }
  }
  auto join = std::make_unique<TDVEAOJoin>(session, params, std::move(left), std::move(right), item.JoinType,
                                           item.NaturalJoin, item.UsingFields != nullptr, &fields1, &fields2);
  join->SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
  // What the keys did not take is handed to the finished join. A remainder after that belongs to
  // no operator, and raising here keeps it from being silently dropped.
  if (on && !on->IsEmpty()) {
    on->PushOn(join.get());
    if (!on->IsEmpty()) throw EDVEException(12230, kNotApplicable);
  }
  return join;
}

// Joins the comma-separated items from left to right: FROM a, b, c becomes ((a, b), c). At each
// step WHERE may supply keys between the tree so far and the next item, making an inner join;
// without any it is a cross join with no key lists. FromTables must not be empty, which a finished
// parse ensures.
std::unique_ptr<TDVEAO> TDVESQLSelect::BuildFromTree(TDVEBaseSession* session, TDVESQLParams* params) {
  std::unique_ptr<TDVEAO> tree = BuildItem(*FromTables.front(), session, params, true);
  for (size_t i = 1; i < FromTables.size(); ++i) {
    std::unique_ptr<TDVEAO> right = BuildItem(*FromTables[i], session, params, true);
    TDVEFields fields1;
    TDVEFields fields2;
    int32_t found = 0;
    if (SearchCondition) found = SearchCondition->ExtractJoinConditions(tree.get(), right.get(), fields1, fields2);
    auto join = std::make_unique<TDVEAOJoin>(session, params, std::move(tree), std::move(right),
                                             found > 0 ? ajtInner : ajtCross, false, false,
                                             found > 0 ? &fields1 : nullptr, found > 0 ? &fields2 : nullptr);
    join->SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
    tree = std::move(join);
  }
  return tree;
}

// Uses up the clauses, so one parse can be built once. WHERE is pushed before grouping so that it
// filters rows ahead of the aggregates, HAVING after it, and the select list is set in between.
// The caller owns the returned root.
std::unique_ptr<TDVEAO> TDVESQLSelect::BuildAOTree(TDVEBaseSession* session, TDVESQLParams* params) {
  DVEApplyQueryScope(*this);
  std::unique_ptr<TDVEAO> root;
  {
    platform::TOnFailure onFailure([&] { SelectList->Clear(); });
    root = BuildFromTree(session, params);
  }
  const bool grouping = GroupByFields->ItemCount() > 0 || HasAggregateItem();
  // First of two passes: what cannot be placed yet may remain until the end of the build. The call
  // stands left of the || on purpose, since with the operands swapped a true FCorrelated would
  // skip the push itself.
  if (SearchCondition && !SearchCondition->IsEmpty())
    FCorrelated = SearchCondition->PushWhere(root.get(), FSubQuery, true) || FCorrelated;
  if (grouping) {
    platform::TOnFailure onFailure([&] { SelectList->Clear(); });
    auto group = std::make_unique<TDVEAOGroupBy>(session, params, std::move(root), GroupByFields.get());
    group->SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
    root = std::move(group);
  }
  if (TopRowCount >= 0) root->SetTopRowCount(FirstRowNo, TopRowCount);
  if (FSubQuery) root->DeferOuterColumns();
  // A lone * has no entry in SelectList, so a single all-fields item stands in for it, passed as a
  // span of length one.
  if (AllFields) {
    TDVESelectListItem all;
    all.FieldName = u"*";
    all.AllFields = true;
    root->SetResultFields({&all, 1}, Distinct);
  } else {
    root->SetResultFields(SelectList->Items, Distinct);
  }
  // HAVING gets just this one pass. If WHERE has already shown the query to be correlated, the
  // result is not assigned, so FCorrelated cannot fall back to false.
  if (grouping && HavingCondition && !HavingCondition->IsEmpty()) {
    if (FCorrelated)
      HavingCondition->PushHaving(root.get(), true, false);
    else
      FCorrelated = HavingCondition->PushHaving(root.get(), FSubQuery, true);
    if (!HavingCondition->IsEmpty()) {
      // Goes first so that an unknown column name can be reported as such; the general error
      // follows if the names raise nothing.
      HavingCondition->CheckInvalidFieldNames();
      throw EDVEException(12428, kNotApplicable);
    }
  }
  // Follows SetResultFields because a sort specification can name its column by number, which
  // needs the result columns in place.
  ApplyOrderBy(*root);
  // Second pass for the parts of WHERE that the first one left. Now nothing may remain, because a
  // condition without an operator would not filter any row. As with HAVING, a query already known
  // as correlated stays so.
  if (SearchCondition && !SearchCondition->IsEmpty()) {
    if (FCorrelated)
      SearchCondition->PushWhere(root.get(), true, false);
    else
      FCorrelated = SearchCondition->PushWhere(root.get(), FSubQuery, false);
    if (!SearchCondition->IsEmpty()) {
      SearchCondition->CheckInvalidFieldNames();
      throw EDVEException(30144, kNotApplicable);
    }
  }
  return root;
}

}  // namespace dve
