// The SQL lexer: splits a script into commands at ";" and each command into
// tokens, which every SQL reader of the engine walks by token number. Also
// the rewrite of positional "?" parameters into named ones.
//
// Ownership: the lexer owns its copy of the script (or, made over a view,
// reads the caller's text, which must outlive it), the tokens of the
// current command and every parameter value it made for them; it never owns
// the parameter list. A token copied out shares its ParamValue with the
// lexer, which frees it at the next command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEConst.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

enum TTokenType : uint8_t {
#define DVE_TOKEN_TYPE(id) id,
#include "engine/sql/DVETokenTypes.def"
#undef DVE_TOKEN_TYPE
};

inline constexpr int kDVETokenTypeCount = tktAssign + 1;
// "tktNone" .. "tktAssign", for messages naming an unexpected token's type.
inline constexpr std::array<std::u16string_view, kDVETokenTypeCount> DVETokenTypeNames = {
#define DVE_TOKEN_TYPE(id) u"" #id,
#include "engine/sql/DVETokenTypes.def"
#undef DVE_TOKEN_TYPE
};

struct TToken {
  TTokenType TokenType = tktNone;
  // Set on a token that began with ":"; decides parameter binding.
  bool Parameter = false;
  TReservedWord ReservedWord = rwNone;
  std::u16string Text;
  // The value of a parameter token when the lexer has a parameter list;
  // owned by the lexer, valid until its next command.
  TDVEVariant* ParamValue = nullptr;
  int32_t LineNum = 0;    // from 1
  int32_t ColumnNum = 0;  // from 1
  // Where the token lies in the script: from its first character (a
  // parameter's ":") to the character after it (0-based).
  int32_t StartPos = 0;
  int32_t EndPos = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t NumTokens = 0;
  int32_t CurrentTokenNo = 0;
};

// How the text of a command ended, for callers that split input into
// commands with the lexer's own rules (an interactive reader asks for more
// input unless the command ended with ";" or at the end of a complete text).
enum TDVECommandEnd : uint8_t {
  ceSemicolon,         // a ";" outside parentheses, strings, names and comments
  ceEndOfText,         // the text ended with everything closed
  ceInString,          // the text ended inside a '...' or "..." literal
  ceInName,            // ... inside a [...] or `...` name
  ceInComment,         // ... inside a /* comment
  ceInParenthesis,     // ... with a "(" not closed
  ceExtraParenthesis,  // the command closed more ")" than it opened
};

class TDVELexer {
 public:
  // Copies the script; params (may be nil) is not owned and must outlive
  // the lexer.
  TDVELexer(std::u16string_view sqlScript, TDVESQLParams* sqlParams);
  // Reads the script where it lies, without a copy: for a scan of the next
  // statement of a long input.
  struct TOverView {};
  TDVELexer(TOverView, std::u16string_view sqlScript, TDVESQLParams* sqlParams);
  // Reads another text where it lies, from its start, as a lexer made over
  // it with the same parameters does; the room of the token list stays.
  void Restart(TOverView, std::u16string_view sqlScript);
  TDVELexer(const TDVELexer&) = delete;
  TDVELexer& operator=(const TDVELexer&) = delete;

  // Tokenizes the next command; false when it has no token (";;", only
  // blanks or comments, the end of the script): callers stop there. Raises
  // 30059 "Missing symbol ')'", 30060 "Unexpected symbol ')' found", 30061
  // "Unterminated string" and 30062 "Invalid numeric symbol", each with
  // line and column; the lexer is not to be used after such an error.
  bool GetNextCommand();
  // The same command scan without those errors: how tells how the command
  // ended. Tokens are read as GetNextCommand reads them.
  bool ScanNextCommand(TDVECommandEnd& how);
  // Whether the last command scanned ended at a ";" (also one that closed
  // more ")" than it opened) rather than at the end of the text.
  bool EndedAtSemicolon() const { return FEndedAtSemicolon; }
  // Character positions of the current command's start and of the next
  // command's start (0-based, into the script).
  int32_t CommandStartPos() const { return FCommandStartPos; }
  int32_t CurrentPos() const { return FCurrentPos; }
  // The line number of the script's first line (a script that continues a
  // longer input); set before the first command.
  void SetFirstLine(int32_t line) { FLine = line; }

  // Copies the token at the current number and answers true; past the last
  // token sets only token.TokenType to tktNone and answers false.
  bool GetCurrentToken(TToken& token) const;
  // The same for the next token, without moving.
  bool LookNextToken(TToken& token) const;
  // LookNextToken, then the number moves on (also past the end).
  bool GetNextToken(TToken& token);
  int32_t GetCurrentTokenNo() const { return FCurrentCommand.CurrentTokenNo; }
  bool SetCurrentTokenNo(int32_t tokenNo, TToken& token);
  // The tokens before the current one give way to prefix (a command that
  // rewrites itself into another); the number goes to 0.
  void ReplaceTokensBeforeCurrent(std::vector<TToken> prefix);
  // Cuts (or grows) the current command's tokens; the number goes to 0.
  void SetNumTokensInCurrentCommand(int32_t newNumTokens);
  const TSQLCommand& CurrentCommand() const { return FCurrentCommand; }
  int32_t CurrentCommandNo() const { return FCurrentCommandNo; }

  // Records the source text of the commands read in between, with the ";"
  // that ends the last of them and a following CR LF.
  void StartSaveScript();
  // The same from the start of the current command.
  void StartSaveScriptAtCommand();
  std::u16string StopSaveScript(bool getResult);
  bool SaveScript() const { return FSaveScript; }

  // The current token is AND, BETWEEN, IN, IS, LIKE, OR, NOT before LIKE,
  // or one of > < = == <> != >= <=.
  bool DVEIsBoooleanOperator() const;

 private:
  struct TScanState;
  TDVECommandEnd TokenizeCommand(bool raiseErrors);
  void BeginToken(TScanState& st);
  void AppendToToken(char16_t c, TScanState& st, bool raiseErrors);
  void CloseToken(TScanState& st);
  bool StartsToken(char16_t c, const TScanState& st) const;
  // Moves past the character at the position, counting lines and columns.
  void Advance(TScanState& st);
  const TDVESQLParam* FindParam(const std::u16string& name) const;

  std::u16string FOwnScript;  // empty over a view
  std::u16string_view FSQLScript;
  TDVESQLParams* FSQLParams;  // not owned; may be nil
  int32_t FSQLScriptLength;
  int32_t FCurrentPos = 0;
  int32_t FCommandStartPos = 0;
  int32_t FCurrentCommandNo = -1;
  TSQLCommand FCurrentCommand;
  // The values of the current command's parameter tokens.
  std::vector<std::unique_ptr<TDVEVariant>> FParamValues;
  bool FSaveScript = false;
  int32_t FSaveScriptStart = -1;
  int32_t FLine = 1;  // never reset between commands
  int32_t FColumn = 1;
  bool FEndedAtSemicolon = false;
};

// Token predicates shared by the SQL parsers.
// rwNone as word accepts any reserved word.
bool IsReservedWord(const TToken& token, TReservedWord word);
// The text is equal and the token is not a quoted, bracketed or
// back-quoted one.
bool IsSymbol(const TToken& token, std::u16string_view text);
bool IsEmptyQuotedString(const TToken& token);
bool IsNameOrStringToken(const TToken& token);
bool IsQuotedToken(const TToken& token);
// TAB, CR, LF or space.
bool IsBlankChar(char16_t c);
// The value of an integer token as a 32-bit number; digits beyond that range
// give its largest value (a count or position no table reaches).
int32_t IntTokenValue(const TToken& token);

// Rewrites every "?" token as :DVE_MS_Param0, :DVE_MS_Param1 ... (counted
// across all commands); every token is written followed by one blank, every
// command by "; ". Text comes back unchanged when it has no "?" token.
// The lexer's errors pass to the caller.
void ConvertPositionalParamsToNamed(std::u16string_view text, std::u16string& result);

}  // namespace dve
