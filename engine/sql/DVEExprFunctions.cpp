// The built-in function forms of the expression parser: each entry tries
// the forms of one primary group at the current token and builds the
// function node with its arguments.
#include <string>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLTypeNames.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Turns a built-in function call at the current token of a TDVEExpression into an expression node.
// The group entries pick a form method by reserved word; that method starts with Token on the
// function's word, reads on through NextToken and ParseArgument, and leaves Token just past the
// form. A null result means that the group has no form here, and Token then stands where it stood
// before; a malformed form raises EDVEException with a numeric code. The scan position is shared
// by all these methods, so one that reads ahead on trial saves TokenPosition and restores it
// before taking another path.
constexpr const char16_t* kTokenExpected = u"Token '%s' expected, but '%s' found at line %d, column %d";
// Placeholders are filled in order from the value list given to EDVEException, so a changed format
// needs the same change in the Raise function that uses it. This one takes function name, line,
// column; kTokenExpected takes expected text, found text, line, column.
constexpr const char16_t* kArgumentExpected = u"Argument expected for function '%s' at line %d, column %d";
constexpr const char16_t* kOpenExpected = u"'(' symbol expected, but '%s' found at line %d, column %d";
constexpr const char16_t* kCloseExpected = u"')' symbol expected, but '%s' found at line %d, column %d";
constexpr const char16_t* kMissingClose = u"Missing symbol ')' at line %d, column %d";
constexpr const char16_t* kStringArgumentExpected =
    u"String argument expected for function '%s', but '%s' found at line %d, column %d";
constexpr const char16_t* kNumericArgumentExpected =
    u"Numeric argument expected for function '%s', but '%s' found at line %d, column %d";
constexpr const char16_t* kDateFormatExpected =
    u"Const DateFormat string expected, but '%s' found at line %d, column %d";
constexpr const char16_t* kNilPointer = u"Nil pointer occured";

// The new code of a COALESCE argument list whose arguments are not
// separated by ",".
constexpr int32_t kCoalesceSeparatorError = 12548;
// The new code of a CAST size not closed by ")".
constexpr int32_t kCastSizeCloseError = 12550;

[[noreturn]] void RaiseTokenExpected(int32_t code, std::u16string_view expected, const TToken& t) {
  throw EDVEException(code, kTokenExpected, {std::u16string(expected), t.Text, t.LineNum, t.ColumnNum});
}
[[noreturn]] void RaiseArgumentExpected(int32_t code, std::u16string_view function, const TToken& t) {
  throw EDVEException(code, kArgumentExpected, {std::u16string(function), t.LineNum, t.ColumnNum});
}
[[noreturn]] void RaiseMissingClose(int32_t code, const TToken& t) {
  throw EDVEException(code, kMissingClose, {t.LineNum, t.ColumnNum});
}
// The caller picks the format, kStringArgumentExpected or kNumericArgumentExpected. Both take the
// same four values in the same order, and another format passed here must do so too.
[[noreturn]] void RaiseTypedArgumentExpected(int32_t code, const char16_t* fmt, std::u16string_view function,
                                             const TToken& t) {
  throw EDVEException(code, fmt, {std::u16string(function), t.Text, t.LineNum, t.ColumnNum});
}

bool IsOpen(const TToken& t) {
  return t.TokenType == tktLeftParenthesis;
}
bool IsClose(const TToken& t) {
  return t.TokenType == tktRightParenthesis;
}
bool IsComma(const TToken& t) {
  return t.TokenType == tktComma;
}
bool IsWord(const TToken& t, TReservedWord word) {
  return IsReservedWord(t, word);
}

// Looks a reserved word up in a word-to-operator table whose size is deduced from the array. The
// token type is tested first, so a name or string token cannot match, whatever its ReservedWord
// holds. On a miss op keeps the caller's value.
template <size_t N>
bool FindWord(const TToken& t, const std::pair<TReservedWord, TDVEDataOperator> (&table)[N], TDVEDataOperator& op) {
  if (t.TokenType != tktReservedWord) return false;
  for (const auto& [word, value] : table)
    if (t.ReservedWord == word) {
      op = value;
      return true;
    }
  return false;
}

// Errors that are no fault of the form and keep their own code when a
// COALESCE or CASE wraps the errors of its arguments.
bool PassesUnwrapped(const EDVEException& e) {
  // Without this test a too-deep error inside nested CASE forms would leave the innermost one as
  // 12409 and be wrapped again at each outer level, hiding the code that callers can test for.
  return e.NativeError == kDVEExpressionTooDeepError || e.NativeError == kDVENotAvailableYetError;
}

// STDDEV and STDEV are two spellings of one operator. ParseAggregate branches on the operator, not
// on the word, so both behave alike there.
constexpr std::pair<TReservedWord, TDVEDataOperator> kAggregates[] = {
    {rwSUM, doSUM},     {rwAVG, doAVG},       {rwMIN, doMIN},      {rwMAX, doMAX},
    {rwCOUNT, doCOUNT}, {rwSTDDEV, doSTDDEV}, {rwSTDEV, doSTDDEV}, {rwGROUP_CONCAT, doGROUP_CONCAT},
};

// How many arguments a numeric function takes.
enum class TArgs : uint8_t { kOne, kTwo, kOneOrTwo, kNoneOrOne };
// One row of the numeric table. A new function that fits one of the TArgs kinds needs only a row,
// as ParseArithmeticFunction works from the operator and the argument kind alone.
struct TNumericFunction {
  TReservedWord Word;
  TDVEDataOperator Operator;
  TArgs Args;
};
// Synonyms share an operator but carry their own argument kind, so both rows must be kept in step:
// POW and POWER both give doPOWER with two arguments, LN and LOG both give doLOG with one or two.
constexpr TNumericFunction kNumericFunctions[] = {
    {rwABS, doABS, TArgs::kOne},
    {rwCEIL, doCEILING, TArgs::kOne},
    {rwCEILING, doCEILING, TArgs::kOne},
    {rwFLOOR, doFLOOR, TArgs::kOne},
    {rwMOD, doMOD, TArgs::kTwo},
    {rwPOWER, doPOWER, TArgs::kTwo},
    {rwPOW, doPOWER, TArgs::kTwo},
    {rwRANDOM, doRANDOM, TArgs::kNoneOrOne},
    {rwRAND, doRANDOM, TArgs::kNoneOrOne},
    {rwROUND, doROUND, TArgs::kOneOrTwo},
    {rwSIGN, doSIGN, TArgs::kOne},
    {rwTRUNC, doTRUNCATE, TArgs::kOneOrTwo},
    {rwTRUNCATE, doTRUNCATE, TArgs::kOneOrTwo},
    {rwHEX, doHEX, TArgs::kOneOrTwo},
    {rwCUMSUM, doCUMSUM, TArgs::kOne},
    {rwCUMPROD, doCUMPROD, TArgs::kOne},
    {rwEXP, doEXP, TArgs::kOne},
    {rwLOG, doLOG, TArgs::kOneOrTwo},
    {rwLN, doLOG, TArgs::kOneOrTwo},
    {rwLOG10, doLOG10, TArgs::kOne},
    {rwCOS, doCOS, TArgs::kOne},
    {rwSIN, doSIN, TArgs::kOne},
    {rwACOS, doACOS, TArgs::kOne},
    {rwASIN, doASIN, TArgs::kOne},
    {rwATAN, doATAN, TArgs::kOne},
    {rwCOT, doCOT, TArgs::kOne},
    {rwTAN, doTAN, TArgs::kOne},
    {rwATAN2, doATAN2, TArgs::kTwo},
    {rwSQR, doSQR, TArgs::kOne},
    {rwSQUARE, doSQR, TArgs::kOne},
    {rwSQRT, doSQRT, TArgs::kOne},
    {rwDEGREES, doDEGREES, TArgs::kOne},
    {rwRADIANS, doRADIANS, TArgs::kOne},
    {rwPI, doPI, TArgs::kNoneOrOne},
};

// Functions of exactly one argument; CHR and CHAR share doCHR. A second argument ends in error
// 30091, because ParseOneArgumentTextFunction wants ")" right after the first.
constexpr std::pair<TReservedWord, TDVEDataOperator> kOneArgumentTextFunctions[] = {
    {rwUPPER, doUPPER}, {rwLOWER, doLOWER}, {rwLTRIM, doLTRIM}, {rwRTRIM, doRTRIM},
    {rwASCII, doASCII}, {rwCHR, doCHR},     {rwCHAR, doCHR},
};

// Serves both spellings of a date part, YEAR(d) and EXTRACT(YEAR FROM d). The set differs from
// DatePartOf: ISOWEEK, DAYOFYEAR, DAYNAME and MONTHNAME are only here, MILLISECOND is only there.
constexpr std::pair<TReservedWord, TDVEDataOperator> kDateParts[] = {
    {rwYEAR, doYEAR},           {rwQUARTER, doQUARTER}, {rwMONTH, doMONTH},         {rwDAY, doDAY},
    {rwWEEK, doWEEK},           {rwISOWEEK, doISOWEEK}, {rwWEEKDAY, doWEEKDAY},     {rwDAYOFWEEK, doDAYOFWEEK},
    {rwDAYOFYEAR, doDAYOFYEAR}, {rwDAYNAME, doDAYNAME}, {rwMONTHNAME, doMONTHNAME}, {rwHOUR, doHOUR},
    {rwMINUTE, doMINUTE},       {rwSECOND, doSECOND},   {rwMSECOND, doMSECOND},
};

// Maps the first argument of DATEADD and DATEDIFF to a unit. Any other token gives dpUNDEFINED
// instead of an error, and both callers hand that value on to the node constructor.
TDVEDatePart DatePartOf(const TToken& t) {
  if (t.TokenType != tktReservedWord) return dpUNDEFINED;
  switch (t.ReservedWord) {
    case rwYEAR:
      return dpYEAR;
    case rwQUARTER:
      return dpQUARTER;
    case rwMONTH:
      return dpMONTH;
    // DAYOFWEEK and WEEKDAY name the same unit as DAY here, so DATEADD(WEEKDAY, 3, d) and
    // DATEADD(DAY, 3, d) build their nodes with the same part, dpDAY.
    case rwDAY:
    case rwDAYOFWEEK:
    case rwWEEKDAY:
      return dpDAY;
    case rwWEEK:
      return dpWEEK;
    case rwHOUR:
      return dpHOUR;
    case rwMINUTE:
      return dpMINUTE;
    case rwSECOND:
      return dpSECOND;
    case rwMILLISECOND:
    case rwMSECOND:
      return dpMILLISECOND;
    default:
      return dpUNDEFINED;
  }
}

}  // namespace

// ---- Group 3: ISNULL, NULLIF, COALESCE / IFNULL, CASE -------------------

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseSpecialFunction() {
  if (IsWord(Token, rwISNULL)) return ParseIsNull();
  if (IsWord(Token, rwNULLIF)) return ParseNullIf();
  if (IsWord(Token, rwCOALESCE) || IsWord(Token, rwIFNULL)) return ParseCoalesce();
  if (IsWord(Token, rwCASE)) return ParseCase();
  return nullptr;
}

// Accepts ISNULL(x) and ISNULL(x, y). With one argument replacement stays null, and that is how
// the node can tell the two forms apart.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseIsNull() {
  NextToken();
  if (!IsOpen(Token)) RaiseAtToken(11597, kOpenExpected);
  if (!NextToken()) RaiseArgumentExpected(11598, u"ISNULL", Token);
  std::unique_ptr<TDVEExprNode> value = ParseArgument();
  std::unique_ptr<TDVEExprNode> replacement;
  if (IsComma(Token)) {
    if (!NextToken()) RaiseArgumentExpected(11598, u"ISNULL", Token);
    replacement = ParseArgument();
  }
  if (!IsClose(Token)) RaiseMissingClose(11599, Token);
  NextToken();
  return std::make_unique<TDVEExprNodeIsNullFunction>(this, doISNULLFUNCTION, std::move(value), std::move(replacement));
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseNullIf() {
  NextToken();
  if (!IsOpen(Token)) RaiseAtToken(12467, kOpenExpected);
  if (!NextToken()) RaiseArgumentExpected(12468, u"NULLIF", Token);
  std::unique_ptr<TDVEExprNode> first = ParseArgument();
  // The test short-circuits, so a missing "," and a text that ends after "," both raise 12469. The
  // token moves on only when the comma is there.
  if (!IsComma(Token) || !NextToken()) RaiseArgumentExpected(12469, u"NULLIF", Token);
  std::unique_ptr<TDVEExprNode> second = ParseArgument();
  if (!IsClose(Token)) RaiseMissingClose(12470, Token);
  NextToken();
  return std::make_unique<TDVEExprNodeNullIfFunction>(this, doNULLIFFUNCTION, std::move(first), std::move(second));
}

// Reads COALESCE and IFNULL alike, with any number of arguments from one up; messages say COALESCE
// for both words. The checks of the opening "(" stand before the try block and keep their codes
// 12403 and 12407, while an error in the list reaches the caller as 12406.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseCoalesce() {
  NextToken();
  if (!IsOpen(Token)) RaiseAtToken(12403, kOpenExpected);
  if (!NextToken()) RaiseArgumentExpected(12407, u"COALESCE", Token);
  std::vector<std::unique_ptr<TDVEExprNode>> values;
  try {
    while (!IsClose(Token)) {
      std::unique_ptr<TDVEExprNode> value = ParseArgument();
      // A null entry must not get into the list, since the node receives the vector as it is.
      if (!value) throw EDVEException(12412, kNilPointer);
      values.push_back(std::move(value));
      if (IsClose(Token)) break;
      // Only "," separates the arguments.
      if (!IsComma(Token)) RaiseTokenExpected(kCoalesceSeparatorError, u",", Token);
      if (!NextToken()) RaiseArgumentExpected(12404, u"COALESCE", Token);
    }
    NextToken();
    // Reached with no values for COALESCE(), where the loop body never runs. The throw is inside
    // the try block, so the caller sees 12406 with this message appended.
    if (values.empty())
      throw EDVEException(12410, u"Error - cannot parse COALESCE. Parameters missed at line %d, column %d.",
                          {Token.LineNum, Token.ColumnNum});
  } catch (const EDVEException& e) {
    if (PassesUnwrapped(e)) throw;
    // Token is read at the time of the catch, so line and column tell where reading stopped. The
    // message of the inner error follows after the line break.
    throw EDVEException(12406, u"Error - cannot parse COALESCE parameters at line %d, column %d. Error: \r\n%s",
                        {Token.LineNum, Token.ColumnNum, e.Message()});
  }
  return std::make_unique<TDVEExprNodeCoalesceFunction>(this, std::move(values));
}

// Collects all parts of a CASE in one flat list: the operand if there is one, then a WHEN and a
// THEN expression per branch, then the ELSE value. CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c'
// END gives simpleForm true, numWhen 2 and the six nodes x, 1, 'a', 2, 'b', 'c'.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseCase() {
  if (!NextToken()) RaiseArgumentExpected(12408, u"CASE", Token);
  std::vector<std::unique_ptr<TDVEExprNode>> nodes;
  bool simpleForm = false;
  int32_t numWhen = 0;
  try {
    // Appends one parsed expression to the list. The order of the calls fixes the layout that the
    // node relies on; nilCode only marks which part was missing.
    auto branch = [&](int32_t nilCode) {
      std::unique_ptr<TDVEExprNode> node = ParseArgument();
      if (!node) throw EDVEException(nilCode, kNilPointer);
      nodes.push_back(std::move(node));
    };
    // Anything but WHEN after CASE is taken as the operand of the simple form, and it becomes the
    // first node. In the searched form the first node is the first WHEN condition.
    if (!IsWord(Token, rwWHEN)) {
      simpleForm = true;
      branch(12413);
    }
    bool withElse = false;
    // Each pass consumes a whole WHEN or ELSE branch or raises. A text that stops before END
    // therefore ends in 12414 or a more specific error instead of looping.
    while (!IsWord(Token, rwEND)) {
      if (IsWord(Token, rwWHEN)) {
        if (!NextToken()) RaiseArgumentExpected(12415, u"CASE", Token);
        branch(12416);
        if (!IsWord(Token, rwTHEN)) RaiseTokenExpected(12418, u"THEN", Token);
        if (!NextToken()) RaiseArgumentExpected(12419, u"CASE", Token);
        branch(12420);
        ++numWhen;
      } else if (IsWord(Token, rwELSE)) {
        if (!NextToken()) RaiseArgumentExpected(12415, u"CASE", Token);
        branch(12420);
        withElse = true;
        // Requiring END straight after the ELSE value keeps ELSE last and single, so its node is
        // the final one in the list.
        if (!IsWord(Token, rwEND)) RaiseTokenExpected(12417, u"END", Token);
      } else {
        RaiseTokenExpected(12414, u"WHEN", Token);
      }
    }
    // CASE x END is refused here, while CASE x ELSE 1 END passes with numWhen 0. The check runs
    // before END is consumed, so the position reported is that of END.
    if (numWhen == 0 && !withElse)
      throw EDVEException(12411, u"Error - cannot parse CASE. Parameters missed at line %d, column %d.",
                          {Token.LineNum, Token.ColumnNum});
    NextToken();
  } catch (const EDVEException& e) {
    if (PassesUnwrapped(e)) throw;
    throw EDVEException(12409, u"Error - cannot parse CASE operator at line %d, column %d. Error: \r\n%s",
                        {Token.LineNum, Token.ColumnNum, e.Message()});
  }
  // No flag for ELSE is passed; the node count shows it. With simpleForm and numWhen 2 there are 1
  // + 2 * 2 = 5 nodes without ELSE and 6 with it.
  return std::make_unique<TDVEExprNodeCase>(this, simpleForm, numWhen, std::move(nodes));
}

// ---- Group 4: aggregates, numeric functions, POS, LENGTH, LASTAUTOINC ---

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseNumericFunction() {
  if (std::unique_ptr<TDVEExprNode> node = ParseAggregate()) return node;
  // TArgs is local to this file, so the argument kind travels as int32_t and
  // ParseArithmeticFunction casts it back. Both casts must stay in step.
  for (const TNumericFunction& f : kNumericFunctions)
    if (IsWord(Token, f.Word)) return ParseArithmeticFunction(f.Operator, static_cast<int32_t>(f.Args));
  if (IsWord(Token, rwPOS) || IsWord(Token, rwPOSITION)) return ParsePosition();
  if (IsWord(Token, rwLENGTH)) return ParseLength();
  if (IsWord(Token, rwLAST_AUTOINC)) return ParseLastAutoInc();
  return nullptr;
}

// Reads COUNT(*) by itself and the other aggregates through one common path. Once the word has
// matched, a missing "(" raises 30074; the method does not back out to let the word be read as
// something else.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseAggregate() {
  TDVEDataOperator op = doUNDEFINED;
  if (!FindWord(Token, kAggregates, op)) return nullptr;
  if (op == doCOUNT) {
    // COUNT ( * ); anything else after "COUNT (" is an ordinary COUNT.
    const int32_t start = TokenPosition();
    // The chain stops at the first token that does not fit, which leaves Token one to three tokens
    // past COUNT. The restore below puts it back on COUNT, where the common path expects it.
    if (NextToken() && IsOpen(Token) && NextToken() && IsSymbol(Token, u"*")) {
      NextToken();
      if (!IsClose(Token)) RaiseTokenExpected(30073, u")", Token);
      NextToken();
      return std::make_unique<TDVEExprNodeAggregated>(this, doCOUNTALL);
    }
    RestoreTokenPosition(start);
  }
  bool distinct = false, desc = false;
  NextToken();
  // DISTINCT is accepted before the parenthesis as well as inside it: SUM DISTINCT (x) and
  // SUM(DISTINCT x) set the same flag.
  if (IsWord(Token, rwDISTINCT)) {
    distinct = true;
    NextToken();
  }
  if (!IsOpen(Token)) RaiseTokenExpected(30074, u"(", Token);
  NextToken();
  // Modifiers may come in any order and number before the argument. ASC is consumed without
  // touching a flag, as ascending is what desc = false already says.
  for (;;) {
    if (IsWord(Token, rwDISTINCT)) {
      distinct = true;
    } else if (IsWord(Token, rwDESC)) {
      desc = true;
    } else if (!IsWord(Token, rwASC)) {
      break;
    }
    NextToken();
  }
  // The results of the NextToken calls above are not checked, so the end of the text is tested
  // once here, before ParseArgument is asked for a value.
  if (AtEndOfCommand()) RaiseArgumentExpected(30102, GetOperatorName(op), Token);
  std::unique_ptr<TDVEExprNode> value = ParseArgument();
  std::unique_ptr<TDVEExprNode> second;
  // For the other aggregates a comma is left as the current token and fails the ")" test below:
  // SUM(a, b) raises 30075.
  if ((op == doGROUP_CONCAT || op == doSTDDEV) && IsComma(Token)) {
    if (!NextToken()) RaiseArgumentExpected(11769, GetOperatorName(op), Token);
    second = ParseArgument();
    // STDDEV reads a second argument and does not use it.
    if (op == doSTDDEV) second.reset();
  }
  if (!IsClose(Token)) RaiseTokenExpected(30075, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeAggregated>(this, op, distinct, std::move(value), std::move(second), desc);
}

// Reads the argument list that argsKind allows and adds each argument as a child in source order.
// ROUND(x) gives one child and ROUND(x, 2) two; MOD(x) raises 11641 for the missing comma, and
// ABS(x, 1) raises 11644 because the comma stands where ")" must.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseArithmeticFunction(TDVEDataOperator op, int32_t argsKind) {
  const auto args = static_cast<TArgs>(argsKind);
  NextToken();
  auto node = std::make_unique<TDVEExprNodeArithmetic>(this, op, true, false);
  // PI or RAND without parentheses is complete as it stands: the node has no children, and Token
  // is already the one after the word.
  if (args == TArgs::kNoneOrOne && !IsOpen(Token)) return node;
  if (!IsOpen(Token)) RaiseAtToken(11639, kOpenExpected);
  if (!NextToken()) RaiseArgumentExpected(11640, GetOperatorName(op), Token);
  node->AddChild(ParseArgument());
  if (args == TArgs::kTwo) {
    if (!IsComma(Token)) RaiseTokenExpected(11641, u",", Token);
    if (!NextToken()) RaiseArgumentExpected(11642, GetOperatorName(op), Token);
    node->AddChild(ParseArgument());
  } else if (args == TArgs::kOneOrTwo && IsComma(Token)) {
    if (!NextToken()) RaiseArgumentExpected(11643, GetOperatorName(op), Token);
    node->AddChild(ParseArgument());
  }
  if (!IsClose(Token)) RaiseAtToken(11644, kCloseExpected);
  NextToken();
  return node;
}

// Accepts POS(sub, text) and POS(sub IN text). The substring comes first in both and is the first
// child of the node.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParsePosition() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30078, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(30079, u"POS", Token);
  // «sub IN string»: a chain would read IN as its operator, so a single term
  // followed by IN is tried first.
  const int32_t start = TokenPosition();
  std::unique_ptr<TDVEExprNode> sub = ParseExpression({.Chain = false});
  // Without IN the trial result is dropped and the argument is read again in full. For POS('a' ||
  // x, s) the trial stops after 'a' at the operator, and the second pass takes the whole
  // concatenation.
  if (!IsWord(Token, rwIN)) {
    RestoreTokenPosition(start);
    sub = ParseArgument();
  }
  // The odd quotes complete those in kTokenExpected: the message reads Token ',' or 'IN' expected.
  // ParseSubstring builds its messages in the same way.
  if (!IsComma(Token) && !IsWord(Token, rwIN)) RaiseTokenExpected(30080, u",' or 'IN", Token);
  if (!NextToken()) RaiseArgumentExpected(30081, u"POS", Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsClose(Token)) RaiseTokenExpected(30082, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeStringFunction>(this, doPOS, std::move(sub), std::move(text), attBoth, true,
                                                      false);
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseLength() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30083, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(30085, u"LENGTH", Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsClose(Token)) RaiseTokenExpected(30084, u")", Token);
  NextToken();
  // LENGTH has one operand, so the second is null. The last two values stand in the places where
  // ParseTrim passes FCaseInsensitive and FPartialKey; here they are constants, so those settings
  // of the expression do not reach the node.
  return std::make_unique<TDVEExprNodeStringFunction>(this, doLENGTH, std::move(text), nullptr, attBoth, true, false);
}

// Reads LASTAUTOINC([MEMORY] [database] table, column). The names are taken as raw token text and
// not parsed as expressions.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseLastAutoInc() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30086, u"(", Token);
  NextToken();
  bool memory = false;
  if (IsWord(Token, rwMEMORY)) {
    memory = true;
    NextToken();
  }
  // [database] table: a database name stands before the table name,
  // separated by blanks only.
  std::vector<std::u16string> names;
  // At most two names are taken. For (db tbl, id) the list is db, tbl, so the last entry is the
  // table and the first the database; a third name stays as the current token and raises 30334.
  while (!AtEndOfCommand() && !IsComma(Token) && !IsClose(Token) && names.size() < 2) {
    names.push_back(Token.Text);
    NextToken();
  }
  if (!IsComma(Token)) RaiseTokenExpected(30334, u",", Token);
  NextToken();
  const std::u16string column = AtEndOfCommand() ? std::u16string() : Token.Text;
  if (!AtEndOfCommand()) NextToken();
  if (!IsClose(Token)) RaiseTokenExpected(30089, u")", Token);
  NextToken();
  const std::u16string table = names.empty() ? std::u16string() : names.back();
  // An explicit database name wins over both defaults: the empty name for MEMORY and the
  // expression's own FDatabaseName otherwise.
  std::string database = memory ? std::string() : FDatabaseName;
  if (names.size() == 2) database = platform::WideToAnsi(names.front());
  return std::make_unique<TDVEExprNodeSystem>(this, doLASTAUTOINC, table, column, memory || FInMemory, FSessionName,
                                              database);
}

// ---- Group 5: text functions --------------------------------------------

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseStringFunction() {
  TDVEDataOperator op = doUNDEFINED;
  if (FindWord(Token, kOneArgumentTextFunctions, op)) return ParseOneArgumentTextFunction(op);
  if (IsWord(Token, rwTRIM)) return ParseTrim();
  if (IsWord(Token, rwSUBSTRING)) return ParseSubstring();
  if (IsWord(Token, rwCONCAT)) return ParseTwoArgumentTextFunction(doCONCAT, u"CONCAT");
  if (IsWord(Token, rwREPEAT)) return ParseTwoArgumentTextFunction(doREPEAT, u"REPEAT");
  if (IsWord(Token, rwTOSTRING)) return ParseTwoArgumentTextFunction(doTOString, u"TOSTRING");
  if (IsWord(Token, rwREPLACE)) return ParseReplace();
  return nullptr;
}

// Shared by every word of kOneArgumentTextFunctions. The function name in a message comes from
// GetOperatorName, so CHAR and CHR are reported under one name.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseOneArgumentTextFunction(TDVEDataOperator op) {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30090, u"(", Token);
  if (!NextToken()) RaiseTypedArgumentExpected(30092, kStringArgumentExpected, GetOperatorName(op), Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsClose(Token)) RaiseTokenExpected(30091, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeStringFunction>(this, op, std::move(text), nullptr, attBoth, true, false);
}

// Handles TRIM(s), TRIM(chars FROM s) and TRIM(LEADING, TRAILING or BOTH chars FROM s). The
// meaning of the first operand depends on the form: with FROM it is the characters to trim and the
// string comes second, without FROM it is the string itself.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseTrim() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30090, u"(", Token);
  if (!NextToken()) RaiseTypedArgumentExpected(30092, kStringArgumentExpected, u"TRIM", Token);
  TDVETrimType trimType = attBoth;
  // Kept in a variable because NextToken below moves past the word, and the later test still has
  // to know that FROM is now mandatory: TRIM(LEADING s) raises 12454.
  const bool withEnd = IsWord(Token, rwLEADING) || IsWord(Token, rwTRAILING) || IsWord(Token, rwBOTH);
  if (withEnd) {
    trimType = IsWord(Token, rwLEADING) ? attLeading : IsWord(Token, rwTRAILING) ? attTrailing : attBoth;
    if (!NextToken()) RaiseTypedArgumentExpected(12453, kStringArgumentExpected, u"TRIM", Token);
  }
  std::unique_ptr<TDVEExprNode> first = ParseArgument();
  // TRIM ( chars FROM s ) trims both ends, as with BOTH.
  if (withEnd || IsWord(Token, rwFROM)) {
    if (!IsWord(Token, rwFROM)) RaiseTokenExpected(12454, u"FROM", Token);
    if (!NextToken()) RaiseTypedArgumentExpected(12455, kStringArgumentExpected, u"TRIM", Token);
    std::unique_ptr<TDVEExprNode> text = ParseArgument();
    if (!IsClose(Token)) RaiseTokenExpected(12456, u")", Token);
    NextToken();
    // Only the form with characters has something to compare, and it takes the expression's own
    // case and partial-key settings. The plain form below passes constants.
    return std::make_unique<TDVEExprNodeStringFunction>(this, doTRIM, std::move(first), std::move(text), trimType,
                                                        FCaseInsensitive, FPartialKey);
  }
  if (!IsClose(Token)) RaiseTokenExpected(30091, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeStringFunction>(this, doTRIM, std::move(first), nullptr, attBoth, true, false);
}

// Accepts SUBSTRING(s, 2, 3) and SUBSTRING(s FROM 2 FOR 3). Each separator is tested by itself, so
// a mix such as SUBSTRING(s FROM 2, 3) is read too.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseSubstring() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30098, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(30099, u"SUBSTRING", Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsComma(Token) && !IsWord(Token, rwFROM)) RaiseTokenExpected(30100, u",' or 'from", Token);
  if (!NextToken()) RaiseArgumentExpected(30101, u"SUBSTRING", Token);
  std::unique_ptr<TDVEExprNode> start = ParseArgument();
  std::unique_ptr<TDVEExprNode> length;
  if (IsComma(Token) || IsWord(Token, rwFOR)) {
    if (!NextToken()) RaiseArgumentExpected(30101, u"SUBSTRING", Token);
    length = ParseArgument();
    if (!IsClose(Token)) RaiseTokenExpected(30104, u")", Token);
  } else if (!IsClose(Token)) {
    RaiseTokenExpected(30103, u")' or ',' or 'FOR", Token);
  }
  NextToken();
  auto node = std::make_unique<TDVEExprNodeStringFunction>(this, doSUBString, std::move(text), std::move(start),
                                                           attBoth, true, false);
  // The constructor takes two operands, so the length is added afterwards as the third child.
  // Without a length there is no third child, rather than a null one.
  if (length) node->AddChild(std::move(length));
  return node;
}

// Common reader for CONCAT, REPEAT and TOSTRING. The name is used only in messages; op decides how
// the second argument is read and which node type is built. FROM is taken as a separator as well
// as ",".
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseTwoArgumentTextFunction(TDVEDataOperator op,
                                                                           std::u16string_view name) {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30093, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(30094, name, Token);
  std::unique_ptr<TDVEExprNode> first = ParseArgument();
  if (!IsComma(Token) && !IsWord(Token, rwFROM)) RaiseTokenExpected(30095, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12477, name, Token);
  std::unique_ptr<TDVEExprNode> node;
  if (op == doTOString) {
    // The format of TOSTRING is handed to the node as text and not as a child, so it has to be a
    // quoted literal; an expression that yields a string is refused with 30096. Token.Text must be
    // used before NextToken moves on.
    if (Token.TokenType != tktQuotedString) RaiseAtToken(30096, kDateFormatExpected);
    node = std::make_unique<TDVEExprNodeDateFunction>(this, doTOString, std::move(first), Token.Text);
    NextToken();
  } else {
    std::unique_ptr<TDVEExprNode> second = ParseArgument();
    node = std::make_unique<TDVEExprNodeStringFunction>(this, op, std::move(first), std::move(second), attBoth, true,
                                                        false);
  }
  if (!IsClose(Token)) RaiseTokenExpected(30097, u")", Token);
  NextToken();
  return node;
}

// All three arguments of REPLACE are required and are separated by "," only. Their order in the
// node is the source order: text, searched string, replacement.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseReplace() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(12478, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(12479, u"REPLACE", Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsComma(Token)) RaiseTokenExpected(12480, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12481, u"REPLACE", Token);
  std::unique_ptr<TDVEExprNode> from = ParseArgument();
  if (!IsComma(Token)) RaiseTokenExpected(12482, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12483, u"REPLACE", Token);
  std::unique_ptr<TDVEExprNode> to = ParseArgument();
  if (!IsClose(Token)) RaiseTokenExpected(12484, u")", Token);
  NextToken();
  auto node = std::make_unique<TDVEExprNodeStringFunction>(this, doREPLACE, std::move(text), std::move(from), attBoth,
                                                           true, false);
  // Added after construction because the constructor has room for two operands; this makes the
  // replacement the third child.
  node->AddChild(std::move(to));
  return node;
}

// Takes ownership of both operands. Unlike CONCAT(a, b), whose node gets constant flags, a
// concatenation built here follows the expression's FCaseInsensitive and FPartialKey.
std::unique_ptr<TDVEExprNode> TDVEExpression::BuildConcatenation(std::unique_ptr<TDVEExprNode> left,
                                                                 std::unique_ptr<TDVEExprNode> right) {
  return DVEMakeConcatenation(this, std::move(left), std::move(right), FCaseInsensitive, FPartialKey);
}

// ---- Group 6: dates and times -------------------------------------------

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseDateFunction() {
  // Consumes the keyword alone and reads no parentheses. The node has neither a date operand nor a
  // format, hence the null and the empty string.
  auto clock = [&](TDVEDataOperator op) {
    NextToken();
    return std::make_unique<TDVEExprNodeDateFunction>(this, op, nullptr, u"");
  };
  if (IsWord(Token, rwSYSDATE) || IsWord(Token, rwNOW) || IsWord(Token, rwCURRENT_TIMESTAMP)) return clock(doSYSDATE);
  if (IsWord(Token, rwCURRENT_TIME)) return clock(doCURRENT_TIME);
  if (IsWord(Token, rwCURRENT_DATE)) return clock(doCURRENT_DATE);
  if (IsWord(Token, rwTODATE)) return ParseToDate();
  if (IsWord(Token, rwDATEADD)) return ParseDateAdd();
  if (IsWord(Token, rwDATEDIFF)) return ParseDateDiff();
  // Comes last as the fallback: it tests for EXTRACT and the date part words and gives the null
  // result for the whole group when none fits.
  return ParseDatePart();
}

// Reads TODATE(text, 'format'). As with TOSTRING, the format is a property of the node and must be
// a quoted literal, so a computed format raises 30109.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseToDate() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(30105, u"(", Token);
  if (!NextToken()) RaiseArgumentExpected(30107, u"ToDate", Token);
  std::unique_ptr<TDVEExprNode> text = ParseArgument();
  if (!IsComma(Token)) RaiseTokenExpected(30108, u",", Token);
  NextToken();
  if (Token.TokenType != tktQuotedString) RaiseAtToken(30109, kDateFormatExpected);
  auto node = std::make_unique<TDVEExprNodeDateFunction>(this, doTODATE, std::move(text), Token.Text);
  NextToken();
  if (!IsClose(Token)) RaiseTokenExpected(30106, u")", Token);
  NextToken();
  return node;
}

// Reads DATEADD(part, number, date). The unit is a bare word turned into a TDVEDatePart, so only
// number and date become operands: DATEADD(MONTH, 3, d) gives dpMONTH, 3 and d.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseDateAdd() {
  NextToken();
  if (!IsOpen(Token)) RaiseAtToken(12439, kOpenExpected);
  NextToken();
  const TDVEDatePart part = DatePartOf(Token);
  NextToken();
  if (!IsComma(Token)) RaiseTokenExpected(12435, u",", Token);
  if (!NextToken()) RaiseTypedArgumentExpected(12436, kNumericArgumentExpected, u"DATEADD", Token);
  std::unique_ptr<TDVEExprNode> number = ParseArgument();
  if (!IsComma(Token)) RaiseTokenExpected(12437, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12441, u"DATEADD", Token);
  std::unique_ptr<TDVEExprNode> date = ParseArgument();
  if (!IsClose(Token)) RaiseAtToken(12440, kCloseExpected);
  NextToken();
  return std::make_unique<TDVEExprNodeDateAddFunction>(this, part, std::move(number), std::move(date));
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseDateDiff() {
  NextToken();
  if (!IsOpen(Token)) RaiseAtToken(12443, kOpenExpected);
  NextToken();
  // The unit must be taken before NextToken replaces the current token. The two dates that follow
  // keep their source order, start before end, in the node.
  const TDVEDatePart part = DatePartOf(Token);
  NextToken();
  if (!IsComma(Token)) RaiseTokenExpected(12444, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12448, u"DATEDIFF", Token);
  std::unique_ptr<TDVEExprNode> start = ParseArgument();
  if (!IsComma(Token)) RaiseTokenExpected(12445, u",", Token);
  if (!NextToken()) RaiseArgumentExpected(12446, u"DATEDIFF", Token);
  std::unique_ptr<TDVEExprNode> end = ParseArgument();
  if (!IsClose(Token)) RaiseAtToken(12447, kCloseExpected);
  NextToken();
  return std::make_unique<TDVEExprNodeDateDiffFunction>(this, part, std::move(start), std::move(end));
}

// Brings YEAR(d) and EXTRACT(YEAR FROM d) to the same node, with doYEAR and d. Each branch sets op
// and stops on the token just before the date, and the shared tail reads the rest.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseDatePart() {
  TDVEDataOperator op = doUNDEFINED;
  const bool extract = IsWord(Token, rwEXTRACT);
  if (extract) {
    // EXTRACT followed by anything but "(" and a date part is no date function.
    const TToken open = PeekToken();
    // Peeking leaves Token on EXTRACT. A missing "(" raises 11601 at once, whereas a "(" without a
    // date part behind it goes back to EXTRACT and returns null, which leaves the word to the
    // caller.
    if (!IsOpen(open)) RaiseTokenExpected(11601, u"(", open);
    const int32_t start = TokenPosition();
    NextToken();
    NextToken();
    if (!FindWord(Token, kDateParts, op)) {
      RestoreTokenPosition(start);
      return nullptr;
    }
    NextToken();
    if (!IsComma(Token) && !IsWord(Token, rwFROM))
      RaiseAtToken(11602, u"FROM or ',' expected, but '%s' found at line %d, column %d");
  } else {
    if (!FindWord(Token, kDateParts, op)) return nullptr;
    NextToken();
    if (!IsOpen(Token)) RaiseTokenExpected(11603, u"(", Token);
  }
  // Steps from FROM or "," in the EXTRACT form, or from "(" in the YEAR(d) form, onto the first
  // token of the date.
  if (!NextToken()) RaiseArgumentExpected(11604, GetOperatorName(op), Token);
  std::unique_ptr<TDVEExprNode> date = ParseArgument();
  if (!IsClose(Token)) RaiseTokenExpected(11605, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeDateFunction>(this, op, std::move(date), u"");
}

// ---- Group 7: TOBLOB and CAST -------------------------------------------

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseBlobOrCastFunction() {
  if (IsWord(Token, rwTOBLOB)) return ParseToBlob();
  if (IsWord(Token, rwCAST)) return ParseCast();
  return nullptr;
}

// Reads TOBLOB('text') or TOBLOB('text', format) with HEX or MIME64 as the format. The text is not
// decoded here; the node gets it in narrow form together with its format.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseToBlob() {
  NextToken();
  if (!IsOpen(Token)) RaiseTokenExpected(11345, u"(", Token);
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseAtToken(11346, u"Const BLOB value as quoted string expected, but '%s' found at line %d, column %d");
  const std::string text = platform::WideToAnsi(Token.Text);
  NextToken();
  // MIME64 holds when no format is given, so TOBLOB('text') and TOBLOB('text', MIME64) build the
  // same node.
  TDVEBLOBValueFormat format = bvfMIME64;
  if (IsComma(Token)) {
    NextToken();
    if (IsWord(Token, rwHEX))
      format = bvfHEX;
    else if (!IsWord(Token, rwMIME64))
      RaiseAtToken(11347, u"BLOB value format expected, but '%s' found at line %d, column %d");
    NextToken();
  }
  if (!IsClose(Token)) RaiseTokenExpected(11348, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeBLOBFunction>(this, doTOBLOB, text, format);
}

// Backs out with null as long as the text may be something other than a cast, and raises only
// after the value and its AS or "," have been read. Each early return restores the position, so
// the caller finds Token on CAST again.
std::unique_ptr<TDVEExprNode> TDVEExpression::ParseCast() {
  const int32_t start = TokenPosition();
  if (!NextToken() || !IsOpen(Token) || !NextToken()) {
    RestoreTokenPosition(start);
    return nullptr;
  }
  // Required = false goes with the null test below: a missing value is a reason to back out here,
  // not an error.
  std::unique_ptr<TDVEExprNode> value = ParseExpression({.Required = false});
  if (!value || !(IsWord(Token, rwAS) || IsComma(Token))) {
    RestoreTokenPosition(start);
    return nullptr;
  }
  NextToken();
  // At the end of the text an empty name is looked up instead of whatever Token still holds.
  const TDVEAdvancedFieldType type = FindAdvancedTypeBySQLName(AtEndOfCommand() ? u"" : Token.Text);
  // Only scalar types can be the target of a cast. The message shows the SQL name of the type that
  // the lookup returned, not the word as it was typed.
  if (!IsScalarAdvancedFieldType(type))
    throw EDVEException(30077, u"Cannot convert an expression to specified type: '%s'",
                        {platform::AnsiToWide(AdvancedFieldTypeToSqlName(type))});
  NextToken();
  std::unique_ptr<TDVEExprNode> size;
  // The optional size has its own pair of parentheses. In CAST(x AS VARCHAR(20)) the first ")"
  // closes the size, with error 12550 if it is missing, and the second closes the CAST, with
  // 30076. Without a size the node gets null.
  if (IsOpen(Token)) {
    if (!NextToken()) RaiseTypedArgumentExpected(12466, kNumericArgumentExpected, u"CAST", Token);
    size = ParseArgument();
    if (!IsClose(Token)) RaiseTokenExpected(kCastSizeCloseError, u")", Token);
    NextToken();
  }
  if (!IsClose(Token)) RaiseTokenExpected(30076, u")", Token);
  NextToken();
  return std::make_unique<TDVEExprNodeCast>(this, std::move(value), type, std::move(size));
}

}  // namespace dve
