// The dispatch from a command's leading keywords to its command class.
#include <string_view>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEDDLTable.h"
#include "engine/sql/DVESQLIndexCommands.h"
#include "engine/sql/DVESQLInsert.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/DVESQLTransactionCommands.h"
#include "engine/sql/DVESQLUpdateDelete.h"
#include "engine/sql/DVESQLViewCommands.h"
#include "engine/sql/DVEStoredFunction.h"

namespace dve {

namespace {

// The placeholders take the token's text, line and column, in the order in which RaiseAt passes
// them.
constexpr std::u16string_view kSQLTokenExpected = u"SQL token expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kObjectTypeExpected =
    u"Object type keyword expected, but '%s' found at line %d, column %d";

// Being noreturn, it can end a branch of the switches below; otherwise the CREATE case could run
// on into DROP.
[[noreturn]] void RaiseAt(int32_t code, std::u16string_view message, const TToken& token) {
  throw EDVEException(code, message, {token.Text, token.LineNum, token.ColumnNum});
}

// At the end of the command there is no token text to show, so only the position is passed.
[[noreturn]] void RaiseEnd(int32_t code, const TToken& token) {
  throw EDVEException(code, kDVEUnexpectedEndOfCommand, {token.LineNum, token.ColumnNum});
}

// Moves to the word after the first one; at the end endCode, a token that
// is no reserved word wrongCode.
void SecondWord(TDVELexer& lexer, TToken& token, int32_t wrongCode, int32_t endCode) {
  // On return the token is a reserved word, so callers can switch on its ReservedWord without
  // testing the type again.
  if (!lexer.GetNextToken(token)) RaiseEnd(endCode, token);
  if (token.TokenType != tktReservedWord) RaiseAt(wrongCode, kObjectTypeExpected, token);
}

}  // namespace

// Picks the class by the first word, or by the first two, and lets that class parse the rest.
// Where a second word is read here, the lexer already stands on it when the class takes over;
// SELECT, INSERT and other one-word cases start on the first word.
std::unique_ptr<TDVESQLCommand> TDVEBaseSQLProcessor::ParseSQLCommand(TDVELexer& lexer, TToken& token) {
  DVECountWork(DVEWorkCounts().CommandsParsed);
  // Copied on each call, before a command is made, so that a changed setting reaches the next
  // command.
  FDefaultDatabaseParams.CaseInsensitive = CaseInsensitive;
  auto make = [&]<class T>() -> std::unique_ptr<TDVESQLCommand> {
    return TDVESQLCommand::ParseNew<T>(lexer, FDefaultDatabaseParams, LStoredFunction);
  };

  // A command that opens with no reserved word can only be an assignment or a query in
  // parentheses. RESULT is reserved but can be assigned to, so it is let in here. The next token
  // is only looked at, so the assignment still starts on its target.
  if (token.TokenType != tktReservedWord || token.ReservedWord == rwRESULT) {
    TToken next;
    lexer.LookNextToken(next);
    if (next.TokenType == tktAssign) return make.operator()<TDVESQLAssign>();
    if (token.TokenType == tktLeftParenthesis) return make.operator()<TDVESQLUnion>();
    RaiseAt(30154, kSQLTokenExpected, token);
  }

  switch (token.ReservedWord) {
    // A lone SELECT goes to the union class too, where it becomes a tree with one node.
    case rwSELECT:
    case rwGET:
      return make.operator()<TDVESQLUnion>();
    case rwINSERT:
      return make.operator()<TDVESQLInsert>();
    case rwUPDATE:
      return make.operator()<TDVESQLUpdate>();
    case rwDELETE:
      return make.operator()<TDVESQLDelete>();
    case rwCREATE:
      SecondWord(lexer, token, 30147, 30148);
      switch (token.ReservedWord) {
        case rwTABLE:
          return make.operator()<TDVEDDLCreateTable>();
        case rwINDEX:
        // The lexer still stands on UNIQUE, so the index command can see that word itself.
        case rwUNIQUE:
          return make.operator()<TDVEDDLCreateIndex>();
        case rwVIEW:
          return make.operator()<TDVEDDLCreateView>();
        case rwDATABASE:
          return make.operator()<TDVECreateDatabase>();
        case rwFUNCTION:
        case rwPROCEDURE:
          return make.operator()<TDVECreateStoredFunction>();
        // «CREATE foo» and «CREATE SELECT» both end in 30147, the first in SecondWord and the
        // second here. A bare CREATE gives 30148.
        default:
          RaiseAt(30147, kObjectTypeExpected, token);
      }
    case rwDROP:
      SecondWord(lexer, token, 30149, 30150);
      switch (token.ReservedWord) {
        case rwTABLE:
          return make.operator()<TDVEDDLDropTable>();
        case rwINDEX:
          return make.operator()<TDVEDDLDropIndex>();
        case rwVIEW:
          return make.operator()<TDVEDDLDropView>();
        case rwDATABASE:
          return make.operator()<TDVEDropDatabase>();
        case rwFUNCTION:
        case rwPROCEDURE:
          return make.operator()<TDVEDropStoredFunction>();
        default:
          RaiseAt(30149, kObjectTypeExpected, token);
      }
    case rwALTER:
      SecondWord(lexer, token, 30151, 30152);
      switch (token.ReservedWord) {
        case rwTABLE:
          return make.operator()<TDVEDDLAlterTable>();
        case rwFUNCTION:
        case rwPROCEDURE:
          return make.operator()<TDVEAlterStoredFunction>();
        // ALTER knows tables, functions and procedures only, so ALTER INDEX or ALTER VIEW ends
        // here.
        default:
          RaiseAt(30151, kObjectTypeExpected, token);
      }
    case rwEMPTY:
      SecondWord(lexer, token, 12459, 12460);
      if (token.ReservedWord != rwTABLE) RaiseAt(12459, kObjectTypeExpected, token);
      return make.operator()<TDVEDDLEmptyTable>();
    case rwRENAME:
      // SecondWord does not fit, as it insists on a reserved word. TABLE may be left out here, and
      // then the table's name follows directly.
      if (!lexer.GetNextToken(token)) RaiseEnd(30353, token);
      if (IsReservedWord(token, rwTABLE)) lexer.GetNextToken(token);
      return make.operator()<TDVEDDLRenameTable>();
    case rwEXECUTE:
      SecondWord(lexer, token, 12176, 12177);
      if (token.ReservedWord != rwFUNCTION && token.ReservedWord != rwPROCEDURE)
        RaiseAt(12176, kObjectTypeExpected, token);
      return make.operator()<TDVEExecuteStoredFunction>();
    case rwSTART:
      return make.operator()<TDVEStartTransaction>();
    case rwCOMMIT:
      return make.operator()<TDVECommit>();
    case rwROLLBACK:
      return make.operator()<TDVERollback>();
    case rwBEGIN:
      return make.operator()<TDVERSQLBeginEndCommandsBlock>();
    case rwIF:
      return make.operator()<TDVESQLIfThenElse>();
    // A reserved word that starts no command gives 30153, while an opening token of another kind
    // gave 30154 above.
    default:
      RaiseAt(30153, kSQLTokenExpected, token);
  }
}

}  // namespace dve
