// The expression parser: recursive descent over the lexer's tokens. A chain
// of binary operators is reduced on an explicit operator stack, so that a
// long chain costs no stack; every subtree is held by std::unique_ptr until
// it is attached, so that a failure anywhere frees all of it.
#include <algorithm>
#include <utility>

#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/DVEStoredFunction.h"

namespace dve {

namespace {

// RaiseAtToken fills this message and the next one with the token's text, line and column in that
// order, so a message passed to it needs %s, %d, %d. kOperandsNotParsed takes six values and is
// thrown directly.
constexpr char16_t kExpressionExpected[] = u"Expression expected, but '%s' found at line %d, column %d";
constexpr char16_t kRightParenExpected[] = u"')' symbol expected, but '%s' found at line %d, column %d";
constexpr char16_t kOperandsNotParsed[] =
    u"Error parsing operator - some operands not parsed, operand1 = %s, operand2 = %s, operator = '%s', token = %s, "
    u"line = %d, column = %d";
constexpr char16_t kTooDeep[] = u"Expression is too deeply nested (more than %d levels) at line %d, column %d";

bool IsComparison(TDVEDataOperator op) {
  // Relies on the order of the TDVEDataOperator declaration: whatever lies between doEQ and doLE
  // counts as a comparison, here and in the choice of node in BuildOperatorNode.
  return op >= doEQ && op <= doLE;
}

// Whether an operand is a condition, so that a "||" after it is the OR. A
// text function (a concatenation) and a choice between OR and concatenation
// still open are none, and are not asked their type, which would walk all
// their operands at every link of a long chain.
bool IsCondition(TDVEExprNode* node) {
  // The kind of the node is tested before GetDataType, so that a chain of n links is not walked n
  // times.
  if (dynamic_cast<TDVEExprNodeStringFunction*>(node)) return false;
  if (auto* open = dynamic_cast<TDVEExprNodeOrConcat*>(node); open && open->Open()) return false;
  return node->GetDataType() == aftBoolean;
}

// Operators that apply to the one term before them.
bool IsPredicate(TDVEDataOperator op) {
  // An operator listed here takes no right operand from ParseChain's loop; ApplyPredicate reads
  // what follows it. Any new postfix operator has to be added here and there, or the chain would
  // go on to look for a right operand.
  switch (op) {
    case doIN:
    case doNOTIN:
    case doBETWEEN:
    case doNOTBETWEEN:
    case doLIKE:
    case doNOTLIKE:
    case doISNULL:
    case doISNOTNULL:
    case doTRUE:
    case doFALSE:
      return true;
    default:
      return false;
  }
}

// The native code of a missing operand, by operator.
int32_t MissingOperandCode(TDVEDataOperator op) {
  // Comparisons are settled first, so the switch deals with the other operators only. doFALSE
  // shares the code of doNOT, the node that BuildOperatorNode turns it into.
  if (IsComparison(op)) return 12528;
  switch (op) {
    case doNOT:
    case doFALSE:
      return 12529;
    case doISNULL:
    case doISNOTNULL:
      return 12532;
    case doBitwiseNOT:
      return 12545;
    case doBitwiseAND:
    case doBitwiseOR:
    case doSHL:
    case doSHR:
    case doXOR:
      return 12546;
    default:
      return 12530;
  }
}

// Tells whether a token can be a name. The lexer gives symbols such as "*" the type tktString too,
// so the first character decides: an ASCII letter, an underscore or anything from 0x80 up.
// Bracketed and back-quoted tokens pass whatever they contain.
bool IsWordToken(const TToken& t) {
  if (t.TokenType == tktBracketedString || t.TokenType == tktBackQuotedString) return true;
  if (t.TokenType != tktString || t.Text.empty()) return false;
  const char16_t c = t.Text[0];
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}

bool AcceptsLogical(const TDVEVariant& v) {
  return v.DataType() == bftLogical;
}
// A NULL value passes whatever its type. ParsePrimary asks this after AcceptsLogical, so a NULL
// parameter declared as text or date is taken here and does not reach AcceptsText or AcceptsDate.
bool AcceptsNumeric(const TDVEVariant& v) {
  return v.IsNull() || IsNumericBaseFieldType(v.DataType()) || v.DataType() == bftBytes;
}
// BLOBs count as texts here, while bftBytes is taken by AcceptsNumeric, which is asked earlier.
bool AcceptsText(const TDVEVariant& v) {
  return IsStringBaseFieldType(v.DataType()) || IsBLOBBaseFieldType(v.DataType());
}
bool AcceptsDate(const TDVEVariant& v) {
  return IsDateTimeBaseFieldType(v.DataType());
}

}  // namespace

// Counts one level of the parser's own recursion for as long as it lives.
class TDVEExpression::TNestingGuard {
 public:
  explicit TNestingGuard(TDVEExpression& expr) : FExpr(expr) {
    // The check comes before the increment: when it raises, the constructor has not finished, the
    // destructor will not run, and the count must not have changed.
    if (FExpr.FNestingLevel >= kDVEMaxExpressionDepth) FExpr.RaiseTooDeep();
    ++FExpr.FNestingLevel;
  }
  ~TNestingGuard() { --FExpr.FNestingLevel; }
  // A copy would lower the level twice for one increment.
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

 private:
  TDVEExpression& FExpr;
};

namespace {
// The levels held by all live TDVEQueryNestingGuard objects of this thread. FNestingLevel belongs
// to a single expression, whereas this sum spans whatever objects are being worked on in the
// thread.
thread_local int32_t tQueryNesting = 0;
}  // namespace

// Gives back just what this guard added, so guards may end in any order. The count is per thread,
// so a guard has to end on the thread where it counted. FSlot, if set, is the place of a pointer
// that is cleared here so that it does not dangle.
TDVEQueryNestingGuard::~TDVEQueryNestingGuard() {
  tQueryNesting -= FLevels;
  if (FSlot) *FSlot = nullptr;
}

void DVERaiseTooDeep(int32_t line, int32_t column) {
  throw EDVEException(kDVEExpressionTooDeepError, kTooDeep, {kDVEMaxExpressionDepth, line, column});
}

// Checks before counting: after a raise neither the thread's sum nor FLevels has changed, and the
// destructor subtracts only what earlier calls added.
void TDVEQueryNestingGuard::Add(int32_t levels, int32_t line, int32_t column) {
  if (tQueryNesting + levels > kDVEMaxExpressionDepth) DVERaiseTooDeep(line, column);
  AddUnchecked(levels);
}

// Can take the sum past the limit without raising; the levels still count against a later Add on
// the same thread. Both counters move together, as the destructor relies on FLevels.
void TDVEQueryNestingGuard::AddUnchecked(int32_t levels) {
  tQueryNesting += levels;
  FLevels += levels;
}

int32_t TDVEQueryNestingGuard::Levels() {
  return tQueryNesting;
}

// ---- Token services ----

bool TDVEExpression::NextToken() {
  return LLex->GetNextToken(Token);
}

// Looks one token ahead and leaves both Token and the lexer's position alone. A tktNone result
// means that nothing follows, which callers use to report a "(" or a prefix operator that ends the
// text.
TToken TDVEExpression::PeekToken() const {
  TToken t;
  LLex->LookNextToken(t);
  return t;
}

// Taken before a speculative read and handed to RestoreTokenPosition if the read leads nowhere.
int32_t TDVEExpression::TokenPosition() const {
  return LLex->GetCurrentTokenNo();
}

void TDVEExpression::RestoreTokenPosition(int32_t position) {
  // Token is reloaded along with the position; the two must agree, since the parse methods decide
  // by Token and advance by the lexer.
  LLex->SetCurrentTokenNo(position, Token);
}

void TDVEExpression::RaiseAtToken(int32_t code, std::u16string_view fmt) const {
  throw EDVEException(code, fmt, {Token.Text, Token.LineNum, Token.ColumnNum});
}

void TDVEExpression::RaiseExpressionExpected(int32_t code) const {
  RaiseAtToken(code, kExpressionExpected);
}

void TDVEExpression::RaiseTooDeep() const {
  DVERaiseTooDeep(Token.LineNum, Token.ColumnNum);
}

// Bounds the depth of the finished tree, while TNestingGuard bounds the parser's recursion. Both
// are needed: a chain such as a - b - c - d is parsed in a loop without recursion, yet each
// subtraction puts a level on top, giving a tree of depth 4.
void TDVEExpression::CheckDepth(int32_t depth) const {
  if (depth > kDVEMaxExpressionDepth) RaiseTooDeep();
}

// ---- Entry ----

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseExpression(TOperandForm form) {
  // The depth does not go back to the caller, who gets the bare node; it is left in FArgsDepth as
  // a maximum, where an enclosing ParseFunctionForm finds it.
  TParsedNode r = ParseChain(form);
  FArgsDepth = std::max(FArgsDepth, r.Depth);
  return std::move(r.Node);
}

// Runs one of the function parsers and works out the depth of its node from the arguments parsed
// meanwhile. With arguments of depth 2 and 1, FArgsDepth ends at 2 and the form gets 4. A form
// that does not match gives an empty result.
TDVEExpression::TParsedNode TDVEExpression::ParseFunctionForm(std::unique_ptr<TDVEExprNode> (TDVEExpression::*form)()) {
  // Forms nest, so the maximum of the outer form is put aside while this one starts from zero. The
  // depth of this form reaches the outer one later, through the ParseExpression that holds it as
  // part of an argument.
  const int32_t outer = FArgsDepth;
  FArgsDepth = 0;
  std::unique_ptr<TDVEExprNode> node = (this->*form)();
  // The form's node, and a cast it may put between it and an argument.
  const int32_t depth = FArgsDepth + 2;
  FArgsDepth = outer;
  if (!node) return {};
  CheckDepth(depth);
  return {std::move(node), depth};
}

// ---- Operators ----

TDVEDataOperator TDVEExpression::ReadOperator() {
  const TToken& t = Token;
  if (t.TokenType == tktReservedWord) {
    switch (t.ReservedWord) {
      case rwDIV:
        return doDIV;
      case rwMOD:
        return doMOD;
      case rwSHL:
        return doSHL;
      case rwSHR:
        return doSHR;
      case rwXOR:
        return doXOR;
      case rwAND:
        return doAND;
      case rwOR:
        return doOR;
      case rwIN:
        return doIN;
      case rwBETWEEN:
        return doBETWEEN;
      case rwLIKE:
        return doLIKE;
      case rwNOT: {
        // Only looks ahead: a NOT followed by none of the three words is no binary operator, and
        // Token then stays on it.
        const TToken next = PeekToken();
        TDVEDataOperator op = doUNDEFINED;
        if (IsReservedWord(next, rwBETWEEN))
          op = doNOTBETWEEN;
        else if (IsReservedWord(next, rwIN))
          op = doNOTIN;
        else if (IsReservedWord(next, rwLIKE))
          op = doNOTLIKE;
        if (op != doUNDEFINED) NextToken();
        return op;
      }
      case rwIS: {
        // IS may be followed by one or two words, more than PeekToken can see, so they are read
        // and undone if they form no known predicate.
        const int32_t start = TokenPosition();
        NextToken();
        bool negated = false;
        if (IsReservedWord(Token, rwNOT)) {
          negated = true;
          NextToken();
        }
        if (IsReservedWord(Token, rwNULL) || IsReservedWord(Token, rwUNKNOWN)) return negated ? doISNOTNULL : doISNULL;
        // The negation is folded into the operator: IS NOT TRUE becomes doFALSE and IS NOT FALSE
        // becomes doTRUE. BuildOperatorNode then makes doFALSE a NOT and leaves the operand of
        // doTRUE as it is.
        if (IsReservedWord(Token, rwTRUE)) return negated ? doFALSE : doTRUE;
        if (IsReservedWord(Token, rwFALSE)) return negated ? doTRUE : doFALSE;
        RestoreTokenPosition(start);
        return doUNDEFINED;
      }
      default:
        return doUNDEFINED;
    }
  }
  if (t.TokenType != tktString) return doUNDEFINED;
  const std::u16string& s = t.Text;
  if (s == u"*") return doMUL;
  if (s == u"/") return doDIV;
  if (s == u"%") return doMOD;
  if (s == u"&") return doBitwiseAND;
  if (s == u"<<") return doSHL;
  if (s == u">>") return doSHR;
  if (s == u"+") return doADD;
  if (s == u"-") return doSUB;
  if (s == u"^") return doXOR;
  if (s == u"|") return doBitwiseOR;
  // Read as OR at first. ParseChain knows the operand on the left and changes it to doCONCAT where
  // that applies.
  if (s == u"||") return doOR;
  if (s == u"&&") return doAND;
  if (s == u"<") return doLT;
  if (s == u">") return doGT;
  if (s == u"<=") return doLE;
  if (s == u">=") return doGE;
  const bool eq = s == u"=" || s == u"==";
  const bool ne = s == u"<>" || s == u"!=";
  if (!eq && !ne) return doUNDEFINED;
  // «x = NULL» and «x = ''» mean «x IS NULL».
  const TToken next = PeekToken();
  if (IsReservedWord(next, rwNULL) || IsEmptyQuotedString(next)) {
    // Steps onto the NULL or the empty text, which becomes the last word of the operator, so that
    // ApplyPredicate moves past it. Only the right side is examined: NULL = x stays an ordinary
    // comparison.
    NextToken();
    return eq ? doISNULL : doISNOTNULL;
  }
  return eq ? doEQ : doNE;
}

// A higher number binds tighter. AND and OR share level 0, so a OR b AND c groups from the left as
// (a OR b) AND c. "&" binds like "*", and "^" and "|" bind like "+". Comparisons and predicates
// fall to the default, 1.
int32_t TDVEExpression::GetOperatorPriority(TDVEDataOperator op) {
  switch (op) {
    case doMUL:
    case doDIV:
    case doMOD:
    case doBitwiseAND:
    case doSHL:
    case doSHR:
      return 3;
    case doADD:
    case doSUB:
    case doXOR:
    case doBitwiseOR:
    case doCONCAT:
      return 2;
    case doAND:
    case doOR:
      return 0;
    case doNOT:
    case doBitwiseNOT:
      return 4;
    default:
      return 1;
  }
}

// Makes the node for one operator and works out its depth. It takes over both operands; if it
// raises, they are freed with the parameters. The result may be the left node itself, enlarged by
// the right operand, so callers must use what is returned.
TDVEExpression::TParsedNode TDVEExpression::BuildOperatorNode(TParsedNode left, TParsedNode right,
                                                              TDVEDataOperator op) {
  // These need the left operand only. For the rest, an empty right operand raises, and ParseChain
  // counts on that to report an operator with nothing after it.
  const bool unary =
      op == doISNULL || op == doISNOTNULL || op == doTRUE || op == doFALSE || op == doNOT || op == doBitwiseNOT;
  if (!left.Node || (!unary && !right.Node))
    throw EDVEException(MissingOperandCode(op), kOperandsNotParsed,
                        {DescribeExprNode(left.Node.get()), DescribeExprNode(right.Node.get()), GetOperatorName(op),
                         Token.Text, Token.LineNum, Token.ColumnNum});
  const int32_t depth = std::max(left.Depth, right.Depth) + 1;
  CheckDepth(depth);
  // The node's kind first: a long concatenation's type walks all its operands.
  auto isText = [](TDVEExprNode* n) { return DVEIsTextNode(n); };
  // A concatenation may take the right operand into the left one; casts it
  // puts around operands count one level more.
  auto concatenation = [&]() -> TParsedNode {
    // Kept only to compare addresses after the move. If the same node comes back, the right
    // operand was taken into it: 'a' || 'b' has depth 1 + 2 = 3, and adding 'c' to that node gives
    // max(3, 1 + 2), still 3.
    const TDVEExprNode* leftNode = left.Node.get();
    std::unique_ptr<TDVEExprNode> node = BuildConcatenation(std::move(left.Node), std::move(right.Node));
    const int32_t concatDepth =
        node.get() == leftNode ? std::max(left.Depth, right.Depth + 2) : std::max(left.Depth, right.Depth) + 2;
    CheckDepth(concatDepth);
    return {std::move(node), concatDepth};
  };
  switch (op) {
    case doISNULL:
    case doISNOTNULL:
    case doNOT:
      return {std::make_unique<TDVEExprNodeBoolean>(this, op, std::move(left.Node), nullptr, nullptr, FCaseInsensitive,
                                                    FPartialKey),
              depth};
    case doTRUE:
      // IS TRUE adds no node, so the depth does not grow either.
      return left;
    case doFALSE:
      return {std::make_unique<TDVEExprNodeBoolean>(this, doNOT, std::move(left.Node), nullptr, nullptr,
                                                    FCaseInsensitive, FPartialKey),
              depth};
    case doBitwiseNOT:
      return {std::make_unique<TDVEExprNodeArithmetic>(this, doBitwiseNOT, std::move(left.Node)), depth};
    case doAND:
    case doOR:
    case doCONCAT: {
      // "||" written where a value ends is doCONCAT; it is still the OR of
      // operands that are no text.
      const bool concatSymbol = op == doCONCAT;
      if (concatSymbol) op = doOR;
      // A choice still open holds no text (a text operand would have made it
      // a concatenation) and has no type yet: the chain's next operand joins
      // it, without asking it again, which would walk all its operands.
      auto* open = dynamic_cast<TDVEExprNodeOrConcat*>(left.Node.get());
      if (open && !open->Open()) open = nullptr;
      // Either side being text is enough to make the OR a concatenation, also when it was written
      // as the word OR. An open choice on the left is not asked.
      if (op == doOR && ((!open && isText(left.Node.get())) || isText(right.Node.get()))) return concatenation();
      if (concatSymbol && open) {
        const int32_t chainDepth = std::max(left.Depth, right.Depth + 2);
        CheckDepth(chainDepth);
        // The choice stays one flat node: x || y over two unbound columns has depth 3, and a third
        // column keeps it at max(3, 1 + 2) = 3.
        open->AddOperand(std::move(right.Node));
        return {std::move(left.Node), chainDepth};
      }
      // A column's type is known once the tree is bound: the choice between
      // OR and concatenation waits for it.
      if (concatSymbol && (left.Node->GetDataType() == aftUnknown || right.Node->GetDataType() == aftUnknown)) {
        CheckDepth(depth + 1);
        return {std::make_unique<TDVEExprNodeOrConcat>(this, std::move(left.Node), std::move(right.Node),
                                                       FCaseInsensitive, FPartialKey),
                depth + 1};
      }
      auto* b = dynamic_cast<TDVEExprNodeBoolean*>(left.Node.get());
      // A run of the same operator becomes one node with many children: a AND b has depth 2, and
      // each further simple term leaves it at max(2, 1 + 1) = 2. Only the left side is merged; a
      // AND (b AND c) keeps its inner node.
      if (b && b->Operator == op) {
        b->AddChild(std::move(right.Node));
        return {std::move(left.Node), std::max(left.Depth, right.Depth + 1)};
      }
      return {std::make_unique<TDVEExprNodeBoolean>(this, op, std::move(left.Node), std::move(right.Node), nullptr,
                                                    FCaseInsensitive, FPartialKey),
              depth};
    }
    case doADD: {
      // A sum already built is no text (a text operand made it a
      // concatenation), and asking its type would walk every term again.
      auto* a = dynamic_cast<TDVEExprNodeArithmetic*>(left.Node.get());
      const bool leftIsSum = a && a->Operator == doADD;
      if ((!leftIsSum && isText(left.Node.get())) || isText(right.Node.get())) return concatenation();
      // Sums are kept flat like AND and OR, so a long a + b + c does not use up the depth limit.
      // Other arithmetic, such as subtraction, nests at each step.
      if (leftIsSum) {
        a->AddChild(std::move(right.Node));
        return {std::move(left.Node), std::max(left.Depth, right.Depth + 1)};
      }
      break;
    }
    default:
      break;
  }
  if (IsComparison(op))
    return {std::make_unique<TDVEExprNodeComparison>(this, op, std::move(left.Node), std::move(right.Node),
                                                     CompareOptions()),
            depth};
  return {std::make_unique<TDVEExprNodeArithmetic>(this, op, std::move(left.Node), std::move(right.Node), nullptr,
                                                   FCaseInsensitive, FPartialKey),
          depth};
}

// ---- Chains and operands ----

TDVEExpression::TParsedNode TDVEExpression::ParseChain(TOperandForm form) {
  // One level for each chain, and so for each parenthesis whose content is parsed as a chain.
  // Operators within the chain cost no level.
  TNestingGuard guard(*this);
  // Without form.Chain a single operand is read, with neither a predicate nor an operator after
  // it.
  TParsedNode first = form.Chain ? ParseOperand(12524) : ParseSimpleOperand(12524);
  if (!first.Node) {
    if (form.Required) RaiseExpressionExpected(12525);
    return {};
  }
  if (!form.Chain) return first;

  // There is always one operand more than there are operators between loop passes. Each reduction
  // removes one of both, so a single operand remains at the end.
  std::vector<TParsedNode> operands;
  std::vector<TDVEDataOperator> operators;
  operands.push_back(std::move(first));
  auto reduceWhile = [&](int32_t minPriority) {
    // With ">=" equal priorities are reduced first, which makes operators group from the left. In
    // 1 + 2 * 3 the "*" (3) finds "+" (2) and leaves it waiting, so 2 * 3 is built first; in 10 -
    // 4 - 3 the second "-" finds an equal one and 10 - 4 is built first.
    while (!operators.empty() && GetOperatorPriority(operators.back()) >= minPriority) {
      const TDVEDataOperator op = operators.back();
      operators.pop_back();
      TParsedNode right = std::move(operands.back());
      operands.pop_back();
      TParsedNode left = std::move(operands.back());
      operands.back() = BuildOperatorNode(std::move(left), std::move(right), op);
    }
  };

  while (!AtEndOfCommand()) {
    const int32_t start = TokenPosition();
    TDVEDataOperator op = ReadOperator();
    if (op == doUNDEFINED) break;
    // "||" after a value (not after a condition, a comparison or AND/OR)
    // binds as "+" does: «s || t = 'xy'» compares the concatenation.
    if (op == doOR && IsSymbol(Token, u"||") && (operators.empty() || GetOperatorPriority(operators.back()) >= 2) &&
        !IsCondition(operands.back().Node.get()))
      op = doCONCAT;
    // Used for the pattern of LIKE: anything but "+" and "||" ends it and is given back whole, for
    // the chain around the LIKE to read. In s LIKE 'a' || t AND b the pattern is 'a' || t.
    if (form.ConcatOnly && op != doADD && op != doCONCAT && !(op == doOR && IsSymbol(Token, u"||"))) {
      RestoreTokenPosition(start);
      break;
    }
    if (IsPredicate(op)) {
      // A predicate after a predicate: it takes what its level binds.
      reduceWhile(GetOperatorPriority(op));
      operands.back() = ApplyPredicate(std::move(operands.back()), op);
      continue;
    }
    NextToken();
    // Must come before the right operand is pushed, as the reduction works on the two topmost
    // operands.
    reduceWhile(GetOperatorPriority(op));
    TParsedNode right = ParseOperand(operands.size() == 1 ? 12535 : 12536);
    if (!right.Node) {
      operands.back() = BuildOperatorNode(std::move(operands.back()), {}, op);  // raises
      break;
    }
    operators.push_back(op);
    operands.push_back(std::move(right));
  }
  // No priority is below 0, so this empties the operator stack.
  reduceWhile(0);
  return std::move(operands.back());
}

// Reads a term or a parenthesis. lastParenCode is the error code for a "(" that ends the text,
// which lets each caller report its own place.
TDVEExpression::TParsedNode TDVEExpression::ParseSimpleOperand(int32_t lastParenCode) {
  if (Token.TokenType != tktLeftParenthesis) return ParseTerm();
  if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(lastParenCode);
  // Tried before the ordinary parenthesis, because (SELECT ...) opens the same way. With a further
  // "(" inside, the attempt gives up and the inner chain comes back here one level down.
  if (TParsedNode q = TrySubQuery(doSubQuery, false, nullptr, doEQ); q.Node) return q;
  NextToken();
  TParsedNode inner = ParseRequiredChain();
  if (Token.TokenType != tktRightParenthesis) RaiseAtToken(12518, kRightParenExpected);
  NextToken();
  return inner;
}

TDVEExpression::TParsedNode TDVEExpression::ParseOperand(int32_t lastParenCode) {
  TParsedNode term = ParseSimpleOperand(lastParenCode);
  if (!term.Node || AtEndOfCommand()) return term;
  return ParsePostfixPredicate(std::move(term));
}

TDVEExpression::TParsedNode TDVEExpression::ParsePostfixPredicate(TParsedNode term) {
  // Everything read from here on may be undone: a plain comparison such as x > 5 belongs to
  // ParseChain, which reads the operator again.
  const int32_t start = TokenPosition();
  const TDVEDataOperator op = ReadOperator();
  if (IsPredicate(op)) return ApplyPredicate(std::move(term), op);
  if (IsComparison(op)) {
    // «x > ALL (SELECT ...)», «x = ANY ...», «x <> NOT SOME ...».
    NextToken();
    const bool negated = IsReservedWord(Token, rwNOT);
    if (negated) NextToken();
    if (IsReservedWord(Token, rwANY) || IsReservedWord(Token, rwSOME) || IsReservedWord(Token, rwALL)) {
      const TDVEDataOperator form = IsReservedWord(Token, rwALL) ? doSubQueryALL : doSubQueryANY;
      NextToken();
      // If no SELECT follows, TrySubQuery has left term alone, so it can still be returned below.
      if (TParsedNode q = TrySubQuery(form, negated, &term, op); q.Node) return q;
    }
  }
  RestoreTokenPosition(start);
  return term;
}

TDVEExpression::TParsedNode TDVEExpression::ApplyPredicate(TParsedNode term, TDVEDataOperator op) {
  NextToken();  // past the predicate's last word
  switch (op) {
    case doIN:
    case doNOTIN:
      return ParseInList(std::move(term), op);
    case doBETWEEN:
    case doNOTBETWEEN:
      return ParseBetween(std::move(term), op);
    case doLIKE:
    case doNOTLIKE:
      return ParseLike(std::move(term), op);
    default:
      return BuildOperatorNode(std::move(term), {}, op);
  }
}

TDVEExpression::TParsedNode TDVEExpression::ParseInList(TParsedNode term, TDVEDataOperator op) {
  if (AtEndOfCommand()) RaiseExpressionExpected(12538);
  // Tried before the "(" is required, so both IN (SELECT ...) and IN SELECT ... are accepted.
  if (TParsedNode q = TrySubQuery(doSubQueryIN, op == doNOTIN, &term, doEQ); q.Node) return q;
  if (Token.TokenType != tktLeftParenthesis) RaiseExpressionExpected(12538);
  NextToken();
  auto node = std::make_unique<TDVEExprNodeBoolean>(this, op, std::move(term.Node), nullptr, nullptr, true, false);
  int32_t depth = term.Depth;
  for (;;) {
    TParsedNode item = ParseRequiredChain();
    // The items hang side by side under one node, so only the deepest counts: x IN (1, 2, 3) has
    // depth 2 however long the list gets.
    depth = std::max(depth, item.Depth);
    node->AddChild(std::move(item.Node));
    if (Token.TokenType == tktComma) {
      NextToken();
      continue;
    }
    if (Token.TokenType != tktRightParenthesis) RaiseAtToken(12518, kRightParenExpected);
    NextToken();
    break;
  }
  CheckDepth(depth + 1);
  return {std::move(node), depth + 1};
}

// Reads a single term or a parenthesis, not a chain. The AND after a lower bound must be left for
// ParseBetween. It follows that BETWEEN 1 * 2 AND 5 raises 12539 at the "*", while BETWEEN (1 * 2)
// AND 5 is accepted.
TDVEExpression::TParsedNode TDVEExpression::ParseBound(int32_t missingCode, int32_t lastParenCode) {
  if (AtEndOfCommand()) RaiseExpressionExpected(missingCode);
  if (Token.TokenType == tktLeftParenthesis) {
    if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(lastParenCode);
    NextToken();
    TParsedNode inner = ParseRequiredChain();
    if (Token.TokenType != tktRightParenthesis) RaiseAtToken(12518, kRightParenExpected);
    NextToken();
    return inner;
  }
  TParsedNode bound = ParseTerm();
  if (!bound.Node) RaiseExpressionExpected(missingCode);
  return bound;
}

TDVEExpression::TParsedNode TDVEExpression::ParseBetween(TParsedNode term, TDVEDataOperator op) {
  TParsedNode lower = ParseBound(12539, 12533);
  if (!IsReservedWord(Token, rwAND)) RaiseExpressionExpected(12539);
  NextToken();
  TParsedNode upper = ParseBound(12539, 12534);
  const int32_t depth = std::max({term.Depth, lower.Depth, upper.Depth}) + 1;
  CheckDepth(depth);
  return {std::make_unique<TDVEExprNodeBoolean>(this, op, std::move(term.Node), std::move(lower.Node),
                                                std::move(upper.Node), FCaseInsensitive, FPartialKey),
          depth};
}

TDVEExpression::TParsedNode TDVEExpression::ParseLike(TParsedNode term, TDVEDataOperator op) {
  if (AtEndOfCommand()) RaiseExpressionExpected(12540);
  TParsedNode pattern;
  // A pattern that starts with "(" ends with its ")". In LIKE (a) || b the "||" is left to the
  // chain around it.
  if (Token.TokenType == tktLeftParenthesis) {
    pattern = ParseBound(12540, 12544);
  } else {
    pattern = ParseChain({.Required = false, .ConcatOnly = true});
    if (!pattern.Node) RaiseExpressionExpected(12540);
  }
  // Without ESCAPE this stays empty, and the node receives a null third operand.
  TParsedNode escape;
  if (IsReservedWord(Token, rwESCAPE)) {
    NextToken();
    escape = ParseTerm();
    if (!escape.Node) RaiseExpressionExpected(12540);
  }
  const int32_t depth = std::max({term.Depth, pattern.Depth, escape.Depth}) + 1;
  CheckDepth(depth);
  return {std::make_unique<TDVEExprNodeBoolean>(this, op, std::move(term.Node), std::move(pattern.Node),
                                                std::move(escape.Node), FCaseInsensitive, FPartialKey),
          depth};
}

// ---- Terms ----

TDVEExpression::TParsedNode TDVEExpression::ParseTerm() {
  // An empty result means that no operand was found; callers decide whether that is an error.
  if (AtEndOfCommand()) return {};
  const bool isNot = IsReservedWord(Token, rwNOT) || IsSymbol(Token, u"!");
  const bool isPrefix = isNot || IsSymbol(Token, u"~") || IsSymbol(Token, u"+") || IsSymbol(Token, u"-");
  if (!isPrefix) return ParsePrimary();
  // Taken only for prefixes, since those recurse without a chain in between: in - - - x each sign
  // calls ParseTerm again.
  TNestingGuard guard(*this);
  if (isNot) {
    // NOT EXISTS becomes one sub-query node with its negation flag set, instead of a NOT over an
    // EXISTS. If no SELECT follows, the position is restored and the NOT is treated like any
    // other.
    if (IsReservedWord(Token, rwNOT) && IsReservedWord(PeekToken(), rwEXISTS)) {
      const int32_t start = TokenPosition();
      NextToken();
      NextToken();
      if (TParsedNode q = TrySubQuery(doSubQueryEXISTS, true, nullptr, doEQ); q.Node) return q;
      RestoreTokenPosition(start);
    }
    if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(12520);
    NextToken();
    TParsedNode inner = ParseRequiredChain();
    return BuildOperatorNode(std::move(inner), {}, doNOT);
  }
  if (IsSymbol(Token, u"~")) {
    if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(12521);
    NextToken();
    TParsedNode inner = ParseRequiredChain();
    return BuildOperatorNode(std::move(inner), {}, doBitwiseNOT);
  }
  if (IsSymbol(Token, u"+")) {
    if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(12522);
    NextToken();
    // A plus sign leaves no node behind; the term after it is returned as it is.
    return ParseTerm();
  }
  if (IsSymbol(Token, u"-")) {
    if (PeekToken().TokenType == tktNone) RaiseExpressionExpected(12523);
    NextToken();
    TParsedNode inner;
    // The sign takes just a parenthesis or one term, so -a * b is (-a) * b.
    if (Token.TokenType == tktLeftParenthesis) {
      inner = ParseBound(12525, 12537);
    } else {
      inner = ParseTerm();
    }
    if (!inner.Node)
      throw EDVEException(12530, kOperandsNotParsed,
                          {DescribeExprNode(nullptr), DescribeExprNode(nullptr), GetOperatorName(doSUB), Token.Text,
                           Token.LineNum, Token.ColumnNum});
    const int32_t depth = inner.Depth + 1;
    CheckDepth(depth);
    return {std::make_unique<TDVEExprNodeArithmetic>(this, doSUB, std::move(inner.Node)), depth};
  }
  return ParsePrimary();
}

// Tries each kind of operand in turn; a kind that does not match gives an empty result and the
// next one is tried. The order matters: stored functions come before variables, and variables
// before fields, so inside a routine its parameter is found before a column of the same name.
TDVEExpression::TParsedNode TDVEExpression::ParsePrimary() {
  auto leaf = [](std::unique_ptr<TDVEExprNode> node) {
    const int32_t depth = node ? 1 : 0;
    return TParsedNode{std::move(node), depth};
  };
  // 1. NULL.
  if (IsReservedWord(Token, rwNULL)) {
    auto c = std::make_unique<TDVEExprNodeConst>(this, true, false);
    // The word NULL has no type of its own; the constant is given bftSignedInt32.
    c->Value->Clear(bftSignedInt32);
    NextToken();
    return leaf(std::move(c));
  }
  // 2. Boolean literals and parameters.
  if (IsReservedWord(Token, rwTRUE) || IsReservedWord(Token, rwFALSE)) {
    auto c = std::make_unique<TDVEExprNodeConst>(this, true, false);
    c->Value->SetAsBoolean(IsReservedWord(Token, rwTRUE));
    NextToken();
    return leaf(std::move(c));
  }
  if (auto p = ParseParameterConst(&AcceptsLogical)) return leaf(std::move(p));
  // 3. EXISTS and the special forms.
  if (IsReservedWord(Token, rwEXISTS)) {
    const int32_t start = TokenPosition();
    NextToken();
    if (TParsedNode q = TrySubQuery(doSubQueryEXISTS, false, nullptr, doEQ); q.Node) return q;
    RestoreTokenPosition(start);
  }
  if (TParsedNode f = ParseFunctionForm(&TDVEExpression::ParseSpecialFunction); f.Node) return f;
  // 4. Numbers, numeric parameters, variables, fields, scalar sub-queries and
  // the numeric functions.
  if (auto n = ParseNumberLiteral()) return leaf(std::move(n));
  if (auto p = ParseParameterConst(&AcceptsNumeric)) return leaf(std::move(p));
  if (auto c = ParseStoredFunctionCall()) return leaf(std::move(c));
  if (auto v = ParseVariable()) return leaf(std::move(v));
  // Comes before the numeric, string and date functions and still leaves them their names, because
  // it turns back at a "(".
  if (auto f = ParseFieldReference()) return leaf(std::move(f));
  if (TParsedNode q = TrySubQuery(doSubQuery, false, nullptr, doEQ); q.Node) return q;
  if (TParsedNode f = ParseFunctionForm(&TDVEExpression::ParseNumericFunction); f.Node) return f;
  // 5. Texts.
  if (auto s = ParseStringLiteral()) return leaf(std::move(s));
  if (auto p = ParseParameterConst(&AcceptsText)) return leaf(std::move(p));
  if (TParsedNode f = ParseFunctionForm(&TDVEExpression::ParseStringFunction); f.Node) return f;
  // 6. Dates and times.
  if (TParsedNode f = ParseFunctionForm(&TDVEExpression::ParseDateFunction); f.Node) return f;
  if (auto p = ParseParameterConst(&AcceptsDate)) return leaf(std::move(p));
  // 7. TOBLOB and CAST.
  return ParseFunctionForm(&TDVEExpression::ParseBlobOrCastFunction);
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseParameterConst(bool (*accepts)(const TDVEVariant&)) {
  // A parameter without value (no parameter list) is no operand at all.
  if (Token.TokenType != tktParameter || !Token.ParamValue || !accepts(*Token.ParamValue)) return nullptr;
  auto c = std::make_unique<TDVEExprNodeConst>(this, true, false);
  c->Value->Assign(Token.ParamValue, true, false);
  c->Value->ConvertWideStringToAnsiStringIfNotUnicode();
  // The node remembers which parameter its value came from; it is a constant in every other
  // respect.
  c->SetParameter(Token.Text);
  NextToken();
  return c;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseNumberLiteral() {
  if (Token.TokenType != tktInt && Token.TokenType != tktFloat) return nullptr;
  auto c = std::make_unique<TDVEExprNodeConst>(this, true, false);
  c->Value->SetAsWideString(Token.Text);
  // The literal is set as text and then converted in place: whole numbers to 64 bits, the rest to
  // double.
  c->Value->Cast(Token.TokenType == tktInt ? bftSignedInt64 : bftDouble);
  NextToken();
  return c;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseStringLiteral() {
  if (Token.TokenType != tktQuotedString) return nullptr;
  auto c = std::make_unique<TDVEExprNodeConst>(this, true, false);
  c->Value->SetAsWideString(Token.Text);
  c->Value->ConvertWideStringToAnsiStringIfNotUnicode();
  NextToken();
  return c;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseVariable() {
  // Session variables are known by their name alone, so they work outside a routine too; they get
  // no routine and the index -1.
  if (Token.TokenType == tktString && IsSessionVariableName(Token.Text)) {
    auto v = std::make_unique<TDVEExprNodeVariable>(this, Token.Text, nullptr, -1);
    NextToken();
    return v;
  }
  // Inside a body: the routine's parameters, variables and RESULT.
  if (!LStoredFunction || (Token.TokenType != tktString && !IsReservedWord(Token, rwRESULT))) return nullptr;
  const int32_t index = LStoredFunction->GetParamIndex(Token.Text);
  // An unknown name is no error here: ParseFieldReference gets its turn with the same token.
  if (index < 0) return nullptr;
  auto v = std::make_unique<TDVEExprNodeVariable>(this, Token.Text, LStoredFunction, index);
  NextToken();
  return v;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseStoredFunctionCall() {
  // Stored functions are looked up only through a local session that has database data. Without
  // one, the name is left to the later steps.
  if (!IsWordToken(Token) || !LSession || !LLex || !dynamic_cast<TDVELocalSession*>(LSession) ||
      !LSession->GetDatabaseData())
    return nullptr;
  // The call keeps the name it was resolved by (a renamed routine stays
  // callable under its new name).
  const std::u16string name = Token.Text;
  std::unique_ptr<TDVEObject> arguments;
  TToken token = Token;
  if (!LSession->ParseStoredFunctionParams(*LLex, static_cast<TDVEStoredFunctionObject*>(LStoredFunction), token,
                                           arguments))
    return nullptr;
  auto node = std::make_unique<TDVEExprNodeStoredFunction>(this, name);
  if (auto* list = dynamic_cast<TDVECallArguments*>(arguments.get()); list && list->List) {
    for (int32_t i = 0; i < list->List->Count(); ++i) {
      std::unique_ptr<TDVEExprNode> root = list->List->Items(i)->ReleaseRootExprNode();
      // Each argument was parsed by an expression of its own, which goes away with the argument
      // list when this method returns. The released tree must therefore be handed over to this
      // expression.
      if (root) root->SetParentExprOfTree(this);
      node->AddChild(std::move(root));
    }
  }
  // ParseStoredFunctionParams moved the lexer itself, so Token is stale until it is read again.
  LLex->GetCurrentToken(Token);
  return node;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseFieldReference() {
  if (!IsWordToken(Token)) return nullptr;
  const int32_t start = TokenPosition();
  std::u16string tableName;
  std::u16string fieldName = Token.Text;
  NextToken();
  if (Token.TokenType == tktDot) {
    NextToken();
    // A dot with no name after it, as in t.*, is no field; the position goes back to before the
    // table name.
    if (!IsWordToken(Token)) {
      RestoreTokenPosition(start);
      return nullptr;
    }
    tableName = std::move(fieldName);
    fieldName = Token.Text;
    NextToken();
  }
  // A name before "(" is a function call, not a field.
  if (Token.TokenType == tktLeftParenthesis) {
    RestoreTokenPosition(start);
    return nullptr;
  }
  return std::make_unique<TDVEExprNodeField>(this, LCursor, fieldName, tableName);
}

// Reads a sub-query, with or without parentheses, if a SELECT stands here. If not, Token is
// restored, source is untouched and the result is empty, so callers can try something else. Once
// SELECT is seen there is no way back: the result is a node or an exception.
TDVEExpression::TParsedNode TDVEExpression::TrySubQuery(TDVEDataOperator op, bool bNot, TParsedNode* source,
                                                        TDVEDataOperator comparison) {
  const int32_t start = TokenPosition();
  const bool parenthesized = Token.TokenType == tktLeftParenthesis;
  if (parenthesized) NextToken();
  if (!IsReservedWord(Token, rwSELECT)) {
    RestoreTokenPosition(start);
    return {};
  }
  TDVESQLDatabaseParams context;
  context.Session = LSession;
  context.ParamsSet = true;
  context.DatabaseName = FDatabaseName;
  context.SessionName = FSessionName;
  context.InMemory = FInMemory;
  context.RequestLive = true;
  context.Params = FParams.get();
  context.CaseInsensitive = false;
  // Shares the lexer with the query's parser, so the sub-query goes on from the current token and
  // Token has to be fetched again afterwards.
  std::unique_ptr<TDVESQLUnion> query = TDVESQLUnion::ParseSubQuery(*LLex, context, LStoredFunction);
  LLex->GetCurrentToken(Token);
  if (parenthesized) {
    if (Token.TokenType != tktRightParenthesis) RaiseAtToken(12518, kRightParenExpected);
    NextToken();
  }
  // The query counts as one level, plus the operand it is compared with: x IN (SELECT ...) has
  // depth 2. The depth of expressions inside the query is not part of this number.
  int32_t depth = 1;
  std::unique_ptr<TDVEExprNode> sourceNode;
  if (source) {
    depth = source->Depth + 1;
    // The operand is taken from the caller only now that the query has been parsed; before this
    // point the caller may still need it.
    sourceNode = std::move(source->Node);
  }
  CheckDepth(depth);
  auto node = std::make_unique<TDVEExprNodeSubQuery>(this, op, std::move(query), bNot, std::move(sourceNode),
                                                     comparison, FCaseInsensitive, FPartialKey);
  // Now, while it is whole and the queries inside it keep theirs, so that
  // keeping it copies this query alone.
  node->KeepParsedQuery();
  return {std::move(node), depth};
}

}  // namespace dve
