// The built-in function forms of the expression parser: each entry tries
// the forms of one primary group at the current token.
#include "engine/foundation/DVENotAvailable.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

// A reserved word that starts one of the forms not built yet.
bool StartsFormOf(const TToken& token, std::initializer_list<TReservedWord> words) {
  for (TReservedWord w : words)
    if (IsReservedWord(token, w)) return true;
  return false;
}

}  // namespace

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseSpecialFunction() {
  if (StartsFormOf(Token, {rwISNULL, rwNULLIF, rwCOALESCE, rwIFNULL, rwCASE})) DVERaiseNotAvailableYet(Token.Text);
  return nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseNumericFunction() {
  if (StartsFormOf(Token, {rwCOUNT, rwSUM, rwAVG, rwMIN, rwMAX, rwPOSITION, rwPOS, rwLENGTH}))
    DVERaiseNotAvailableYet(Token.Text);
  return nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseStringFunction() {
  if (StartsFormOf(Token, {rwUPPER, rwLOWER, rwTRIM, rwSUBSTRING, rwCONCAT})) DVERaiseNotAvailableYet(Token.Text);
  return nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseDateFunction() {
  if (StartsFormOf(Token, {rwSYSDATE, rwNOW, rwCURRENT_DATE, rwCURRENT_TIME, rwCURRENT_TIMESTAMP, rwTODATE, rwEXTRACT}))
    DVERaiseNotAvailableYet(Token.Text);
  return nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::ParseBlobOrCastFunction() {
  if (StartsFormOf(Token, {rwTOBLOB, rwCAST})) DVERaiseNotAvailableYet(Token.Text);
  return nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExpression::BuildConcatenation(std::unique_ptr<TDVEExprNode> /*left*/,
                                                                 std::unique_ptr<TDVEExprNode> /*right*/) {
  DVERaiseNotAvailableYet(u"concatenation");
}

bool TDVEExpression::IsStringFunctionNode(const TDVEExprNode* /*node*/) {
  return false;
}

}  // namespace dve
