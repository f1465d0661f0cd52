/*
 * Cuts an SQL script into commands at semicolons and each command into typed tokens with their
 * positions. GetNextCommand raises on malformed text, while ScanNextCommand answers how the
 * command ended; both run TokenizeCommand. It walks the characters: BeginToken opens a token and
 * reads quoted texts and operators whole, AppendToToken extends names and numbers, and CloseToken
 * settles the final type. TScanState carries what they share during one command; the read
 * position, line and token list stay in the lexer. The token methods then move over the finished
 * list by number, so stepping back needs no rescan. The next command replaces that list and its
 * parameter values.
 */
#include "engine/sql/DVELexer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Convert.h"

namespace dve {

namespace {

// Tokens of a common statement: the list keeps this room from its first use.
constexpr size_t kTokensReserved = 32;

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool OpensQuotedToken(char16_t c) {
  return c == u'\'' || c == u'"' || c == u'`' || c == u'[';
}

// A character that may follow the digits of a number: hexadecimal digits,
// an exponent sign and the "x" of "0x".
bool AllowedInNumber(char16_t c) {
  return IsDigit(c) || c == u'.' || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'+' || c == u'-' ||
         c == u'x';
}

// Decides between tktInt and tktFloat when a number is closed: while it is being read, "1.5" and
// "1E-5" both have the type tktInt.
bool HasFloatMark(const std::u16string& text) {
  return text.find_first_of(u".Ee") != std::u16string::npos;
}

// The decimal text of a hexadecimal one, as a signed 64-bit value (wider
// texts wrap, as the 64-bit arithmetic does).
std::u16string HexToDecimal(const std::u16string& hex) {
  // "1F" gives 1, then (1 << 4) | 15 = 31. Sixteen F digits set all 64 bits and come out as "-1".
  uint64_t value = 0;
  for (char16_t c : hex) {
    uint64_t digit = 0;
    if (IsDigit(c))
      digit = c - u'0';
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else
      continue;  // signs can only follow an exponent, which made the number a float
    value = (value << 4) | digit;
  }
  const std::string decimal = std::to_string(static_cast<int64_t>(value));
  return std::u16string(decimal.begin(), decimal.end());
}

}  // namespace

// The state of one command's scan.
struct TDVELexer::TScanState {
  // Opened minus closed parentheses so far. Only BeginToken changes it, so parentheses inside
  // quoted texts and comments do not count.
  int32_t Depth = 0;
  bool Open = false;  // a token is being read
  bool Hex = false;   // the open number is hexadecimal
  // The last character passed; StartsToken needs it to tell the sign of an exponent from an
  // operator.
  char16_t Prev = u' ';
  // These pairs are overwritten by each parenthesis, so an error names the last one read: for "(a
  // (b)" that is the second "(".
  int32_t LeftParenLine = 0, LeftParenColumn = 0;
  int32_t RightParenLine = 0, RightParenColumn = 0;
  bool Unterminated = false;  // the script ended inside a quoted token
  bool UnterminatedName = false;
  int32_t StringLine = 0, StringColumn = 0;
  bool InComment = false;  // the script ended inside a block comment
};

// The lexer keeps its own copy, so the caller's text may go away. The view points into that copy,
// which therefore has to be initialized first.
TDVELexer::TDVELexer(std::u16string_view sqlScript, TDVESQLParams* sqlParams)
    : FOwnScript(sqlScript),
      FSQLScript(FOwnScript),
      FSQLParams(sqlParams),
      FSQLScriptLength(static_cast<int32_t>(FSQLScript.size())) {}

// Nothing is copied here: the caller's text must stay alive and unchanged while the lexer reads
// from it.
TDVELexer::TDVELexer(TOverView, std::u16string_view sqlScript, TDVESQLParams* sqlParams)
    : FSQLScript(sqlScript), FSQLParams(sqlParams), FSQLScriptLength(static_cast<int32_t>(FSQLScript.size())) {}

// Reuses the lexer for another text, which is viewed and not copied. The SQL parameters given at
// construction stay in force; the tokens and parameter values of the last command are gone.
void TDVELexer::Restart(TOverView, std::u16string_view sqlScript) {
  FOwnScript.clear();
  FSQLScript = sqlScript;
  FSQLScriptLength = static_cast<int32_t>(FSQLScript.size());
  FCurrentPos = 0;
  FCommandStartPos = 0;
  FCurrentCommandNo = -1;
  FCurrentCommand.Tokens.clear();
  FCurrentCommand.NumTokens = 0;
  FCurrentCommand.CurrentTokenNo = 0;
  FParamValues.clear();
  FSaveScript = false;
  FSaveScriptStart = -1;
  FLine = 1;
  FColumn = 1;
  FEndedAtSemicolon = false;
}

// False means a command without tokens, which is not only the end of the script: the empty text
// between the semicolons of ";;" gives it too. The command number goes up in either case.
bool TDVELexer::GetNextCommand() {
  ++FCurrentCommandNo;
  TokenizeCommand(true);
  return FCurrentCommand.NumTokens > 0;
}

// Raises none of the syntax errors 30059 to 30062, so it suits a script that may still be
// incomplete; how reports what was left open.
bool TDVELexer::ScanNextCommand(TDVECommandEnd& how) {
  ++FCurrentCommandNo;
  how = TokenizeCommand(false);
  return FCurrentCommand.NumTokens > 0;
}

void TDVELexer::Advance(TScanState& st) {
  // Only a character of the script is passed.
  DVE_ASSERT(FCurrentPos >= 0 && FCurrentPos < FSQLScriptLength);
  // A CR takes no column, so CR LF and a lone LF give the same positions.
  const char16_t c = FSQLScript[FCurrentPos];
  if (c == u'\n') {
    ++FLine;
    FColumn = 1;
  } else if (c != u'\r') {
    ++FColumn;
  }
  st.Prev = c;
  ++FCurrentPos;
}

TDVECommandEnd TDVELexer::TokenizeCommand(bool raiseErrors) {
  FCurrentCommand.Tokens.clear();
  // A lexer made per statement would otherwise grow its list a few times
  // for every statement.
  FCurrentCommand.Tokens.reserve(kTokensReserved);
  FCurrentCommand.NumTokens = 0;
  FCurrentCommand.CurrentTokenNo = 0;
  // Frees the values that tokens of the previous command point to, so a token copied from it must
  // not have its ParamValue used any more.
  FParamValues.clear();
  // A command starts where the last one ended, within the script.
  DVE_ASSERT(FCurrentPos >= FCommandStartPos && FCurrentPos <= FSQLScriptLength);
  FCommandStartPos = FCurrentPos;
  // Columns count from the start of the command, while FLine runs on through the script. After "A;
  // B" the second command's first character, the blank, is column 1.
  FColumn = 1;
  TScanState st;
  bool semicolon = false;
  const std::u16string_view s = FSQLScript;
  // Quoted texts never meet the tests below, because BeginToken reads them to their end. That is
  // why a ";" or "--" inside quotes neither ends the command nor starts a comment.
  while (FCurrentPos < FSQLScriptLength) {
    const char16_t c = s[FCurrentPos];
    // A blank stands in for the character after the end, so the tests for two-character marks
    // simply fail there.
    const char16_t next = FCurrentPos + 1 < FSQLScriptLength ? s[FCurrentPos + 1] : u' ';
    if (c == u';') {
      // The command's last token ends before its ";".
      if (st.Depth <= 0) CloseToken(st);
      Advance(st);
      // A negative depth ends the command too, so a surplus ")" is reported for its own command
      // and does not swallow the ones that follow.
      if (st.Depth <= 0) {
        semicolon = true;
        break;
      }
      continue;  // inside parentheses a ";" belongs to nothing
    }
    if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/')) {
      // The line is counted at once; the LF is consumed with the comment.
      ++FLine;
      FColumn = 1;
      while (FCurrentPos < FSQLScriptLength && s[FCurrentPos] != u'\n') ++FCurrentPos;
      if (FCurrentPos < FSQLScriptLength) ++FCurrentPos;
      continue;
    }
    if (c == u'/' && next == u'*') {
      FCurrentPos += 2;
      FColumn += 2;
      st.InComment = true;
      while (FCurrentPos < FSQLScriptLength) {
        if (s[FCurrentPos] == u'*' && FCurrentPos + 1 < FSQLScriptLength && s[FCurrentPos + 1] == u'/') {
          FCurrentPos += 2;
          FColumn += 2;
          st.InComment = false;
          break;
        }
        Advance(st);
      }
      continue;
    }
    const bool blank = IsBlankChar(c);
    // Close before begin: in "a=b" the "=" first ends the name "a", then the test below opens a
    // new token at the same character.
    if (st.Open && (blank || StartsToken(c, st))) CloseToken(st);
    if (!st.Open && !blank) {
      // BeginToken has already passed at least one character, so the loop goes on without another
      // Advance.
      BeginToken(st);
      continue;
    }
    if (st.Open) AppendToToken(c, st, raiseErrors);
    Advance(st);
  }
  // Ends a name or number that runs up to the end of the script; without an open token this does
  // nothing.
  CloseToken(st);
  FCurrentCommand.NumTokens = static_cast<int32_t>(FCurrentCommand.Tokens.size());
  FEndedAtSemicolon = semicolon;

  // Parentheses are checked before strings here, so "('abc" raises 30059. The answers below take
  // the opposite order, and the same text gives ceInString.
  if (raiseErrors) {
    if (st.Depth > 0)
      throw EDVEException(30059, u"Missing symbol ')' at line %d, column %d", {st.LeftParenLine, st.LeftParenColumn});
    if (st.Depth < 0)
      throw EDVEException(30060, u"Unexpected symbol ')' found at line %d, column %d",
                          {st.RightParenLine, st.RightParenColumn});
    if (st.Unterminated)
      throw EDVEException(30061, u"Unterminated string at line %d, column %d", {st.StringLine, st.StringColumn});
  }
  if (st.Unterminated) return st.UnterminatedName ? ceInName : ceInString;
  if (st.InComment) return ceInComment;
  if (st.Depth > 0) return ceInParenthesis;
  if (st.Depth < 0) return ceExtraParenthesis;
  return semicolon ? ceSemicolon : ceEndOfText;
}

// Called only while a token is open, since it looks at the last token of the list. The second
// character of "<=" or ":=" would count as a start here, so BeginToken must take it together with
// the first.
bool TDVELexer::StartsToken(char16_t c, const TScanState& st) const {
  const TTokenType open = FCurrentCommand.Tokens.back().TokenType;
  switch (c) {
    case u'>':
    case u'<':
    case u'=':
    case u'(':
    case u')':
    case u',':
    case u'/':
    case u'*':
    case u':':
    case u'|':
      return true;
    case u'.':
      return open != tktInt;  // "1.5" stays one number, "t.f" is three tokens
    default:
      break;
  }
  if (open == tktDot) return !IsDigit(c);  // ".5" stays one number
  if (c == u'+' || c == u'-') {
    if (open == tktString) return true;
    // "2-1" becomes the three tokens "2", "-" and "1", so a minus sign is not part of a decimal
    // number's text.
    if (open == tktInt) return st.Prev != u'E' && st.Prev != u'e';  // "1E-5" stays one number
  }
  return false;
}

void TDVELexer::BeginToken(TScanState& st) {
  const std::u16string_view s = FSQLScript;
  auto& tokens = FCurrentCommand.Tokens;
  tokens.emplace_back();
  // The reference stays valid to the end of the method because nothing called from here adds to
  // the list.
  TToken& t = tokens.back();
  t.LineNum = FLine;
  t.ColumnNum = FColumn;
  t.StartPos = FCurrentPos;
  st.Open = true;
  st.Hex = false;
  auto nextChar = [&] { return FCurrentPos < FSQLScriptLength ? s[FCurrentPos] : u' '; };

  char16_t c = s[FCurrentPos];
  std::u16string prefix;
  if (c == u':') {
    Advance(st);
    while (FCurrentPos < FSQLScriptLength && IsBlankChar(s[FCurrentPos])) Advance(st);
    t.Parameter = true;
    // The ":" stays in front of the name until CloseToken removes exactly one character and makes
    // the token a parameter.
    prefix = u":";
    if (FCurrentPos >= FSQLScriptLength) {
      t.TokenType = tktString;
      t.Text = prefix;
      return;
    }
    c = s[FCurrentPos];
    if (c == u'=') {
      Advance(st);
      // Clearing the mark keeps CloseToken from treating the assignment as a parameter. As blanks
      // were skipped, ": =" is read as ":=" too.
      t.Parameter = false;
      t.TokenType = tktAssign;
      t.Text = u":=";
      CloseToken(st);
      return;
    }
  }

  if (OpensQuotedToken(c)) {
    // Single and double quotes both give tktQuotedString; back quotes and brackets have types of
    // their own, which also decide below whether an unterminated token counts as a name.
    t.TokenType = c == u'`' ? tktBackQuotedString : c == u'[' ? tktBracketedString : tktQuotedString;
    const char16_t closing = c == u'[' ? u']' : c;
    t.Text = prefix;
    Advance(st);
    bool closed = false;
    while (FCurrentPos < FSQLScriptLength) {
      // The characters up to the next closing one join the text at once.
      const int32_t run = FCurrentPos;
      while (FCurrentPos < FSQLScriptLength && s[FCurrentPos] != closing) Advance(st);
      t.Text.append(s.substr(static_cast<size_t>(run), static_cast<size_t>(FCurrentPos - run)));
      if (FCurrentPos >= FSQLScriptLength) break;
      const char16_t d = s[FCurrentPos];
      if (d == closing) {
        Advance(st);
        // For 'it''s' the run "it" is followed by two quotes, so one quote joins the text and
        // reading goes on; the quote after "s" has no twin and closes the token as "it's".
        if (nextChar() != closing || FCurrentPos >= FSQLScriptLength) {
          closed = true;
          break;
        }
        // A doubled closing character stands for one.
        Advance(st);
      }
      t.Text += d;
      if (d != closing) Advance(st);
    }
    if (!closed && !st.Unterminated) {
      st.Unterminated = true;
      st.UnterminatedName = t.TokenType != tktQuotedString;
      st.StringLine = t.LineNum;
      st.StringColumn = t.ColumnNum;
    }
    // Closed even when the text is empty, so '' still gives a token. EndPos lies after the closing
    // character, although Text holds only the content.
    CloseToken(st);
    return;
  }

  t.Text = prefix;
  t.Text += c;
  Advance(st);
  switch (c) {
    case u'$':
      t.TokenType = tktInt;
      // The "$" is only a mark: the digits that follow are collected alone and CloseToken turns
      // them into decimal text, "$1F" into "31".
      t.Text.clear();
      st.Hex = true;
      return;
    case u'!':
      t.TokenType = tktString;
      if (nextChar() == u'=' && FCurrentPos < FSQLScriptLength) {
        t.Text += u'=';
        Advance(st);
      }
      CloseToken(st);
      return;
    case u'~':
      t.TokenType = tktString;
      CloseToken(st);
      return;
    case u'(':
      t.TokenType = tktLeftParenthesis;
      ++st.Depth;
      st.LeftParenLine = t.LineNum;
      st.LeftParenColumn = t.ColumnNum;
      CloseToken(st);
      return;
    case u')':
      t.TokenType = tktRightParenthesis;
      --st.Depth;
      st.RightParenLine = t.LineNum;
      st.RightParenColumn = t.ColumnNum;
      CloseToken(st);
      return;
    case u'.':
      // Left open because the next character decides: a digit turns it into a number such as ".5",
      // anything else starts a new token.
      t.TokenType = tktDot;
      return;
    case u',':
      t.TokenType = tktComma;
      CloseToken(st);
      return;
    default:
      break;
  }
  t.TokenType = IsDigit(c) ? tktInt : tktString;
  const bool more = FCurrentPos < FSQLScriptLength;
  const char16_t n = nextChar();
  // Only noted here and carried out at the end, since CloseToken takes EndPos from the read
  // position and a second operator character may still follow.
  bool close = c == u'-' || c == u'+' || c == u'*' || c == u'/' || c == u'=';
  if ((c == u'|' && n == u'|') || (c == u'<' && (n == u'=' || n == u'>')) || (c == u'>' && n == u'=')) {
    if (more) {
      t.Text += n;
      Advance(st);
    }
  }
  if (c == u'|' || c == u'<' || c == u'>') close = true;
  if ((c == u'<' || c == u'>' || c == u'&' || c == u'|' || c == u'=') && FCurrentPos < FSQLScriptLength &&
      nextChar() == c) {
    t.Text += c;  // "<<", ">>", "&&", "==", "|||"
    Advance(st);
  }
  if (close) CloseToken(st);
}

void TDVELexer::AppendToToken(char16_t c, TScanState& st, bool raiseErrors) {
  TToken& t = FCurrentCommand.Tokens.back();
  if (t.TokenType == tktDot && IsDigit(c)) {
    t.TokenType = tktInt;
  } else if (t.TokenType == tktInt || t.TokenType == tktFloat) {
    // The caller advances after this call, so FLine and FColumn still name the offending
    // character: "12k" is reported at the "k". Without raiseErrors the character simply joins the
    // number.
    if (!AllowedInNumber(c) && raiseErrors)
      throw EDVEException(30062, u"Invalid numeric symbol '%s' at line %d, column %d",
                          {std::u16string(1, c), FLine, FColumn});
    if (c == u'x') {
      // Drops the "0" of "0x", so that only the hexadecimal digits remain: "0x1F" is collected as
      // "1F".
      t.Text.clear();
      st.Hex = true;
      return;
    }
  }
  t.Text += c;
}

// Needs SQL parameters; CloseToken asks only when the lexer has them.
const TDVESQLParam* TDVELexer::FindParam(const std::u16string& name) const {
  return FSQLParams->GetParamByName(name);
}

void TDVELexer::CloseToken(TScanState& st) {
  // Makes a second call harmless, so callers need not know whether BeginToken has already closed
  // the token.
  if (!st.Open) return;
  st.Open = false;
  TToken& t = FCurrentCommand.Tokens.back();
  t.EndPos = FCurrentPos;
  if (t.TokenType == tktInt) {
    if (HasFloatMark(t.Text))
      t.TokenType = tktFloat;
    else if (st.Hex)
      t.Text = HexToDecimal(t.Text);
  }
  st.Hex = false;
  // This comes before the reserved-word test, so a parameter named like a keyword, such as
  // ":select", stays a parameter.
  if (t.Parameter &&
      (t.TokenType == tktString || t.TokenType == tktQuotedString || t.TokenType == tktBackQuotedString)) {
    t.Text.erase(0, 1);
    t.TokenType = tktParameter;
    if (FSQLParams) {
      // FParamValues owns the value and the token only points to it; held by unique_ptr, it stays
      // in place when the list grows. A name that is not among the parameters keeps the bftUnknown
      // value.
      auto value = std::make_unique<TDVEVariant>(bftUnknown);
      if (const TDVESQLParam* p = FindParam(t.Text)) value->Assign(p, true, false);
      t.ParamValue = value.get();
      FParamValues.push_back(std::move(value));
    }
  }
  // Quoted names have other types and are never looked up, so a keyword in quotes can serve as a
  // name.
  if (t.TokenType == tktString) {
    const int word = DVEFindReservedWord(t.Text);
    if (word >= 0) {
      t.TokenType = tktReservedWord;
      t.ReservedWord = static_cast<TReservedWord>(word);
    }
  }
}

bool TDVELexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand& c = FCurrentCommand;
  if (c.CurrentTokenNo >= 0 && c.CurrentTokenNo < c.NumTokens) {
    token = c.Tokens[c.CurrentTokenNo];
    return true;
  }
  // Only the type changes when there is no token; the caller's text, line and column stay as they
  // were, so test the type first.
  token.TokenType = tktNone;
  return false;
}

bool TDVELexer::LookNextToken(TToken& token) const {
  const TSQLCommand& c = FCurrentCommand;
  const int32_t n = c.CurrentTokenNo + 1;
  if (n >= 0 && n < c.NumTokens) {
    token = c.Tokens[n];
    return true;
  }
  token.TokenType = tktNone;
  return false;
}

bool TDVELexer::GetNextToken(TToken& token) {
  const bool found = LookNextToken(token);
  // Moves on even when there is no next token, so the number can pass the end of the list.
  // GetCurrentToken then answers false until SetCurrentTokenNo goes back.
  ++FCurrentCommand.CurrentTokenNo;
  return found;
}

bool TDVELexer::SetCurrentTokenNo(int32_t tokenNo, TToken& token) {
  // The number is stored unchecked; one outside the list makes this and later reads answer false.
  FCurrentCommand.CurrentTokenNo = tokenNo;
  return GetCurrentToken(token);
}

void TDVELexer::ReplaceTokensBeforeCurrent(std::vector<TToken> prefix) {
  TSQLCommand& c = FCurrentCommand;
  // With tokens A B C D, the current one C and the prefix X, the list becomes X C D with X
  // current. FParamValues is left alone, so the kept tokens' values remain valid.
  const auto from = static_cast<size_t>(std::clamp(c.CurrentTokenNo, 0, c.NumTokens));
  prefix.insert(prefix.end(), c.Tokens.begin() + static_cast<std::ptrdiff_t>(from), c.Tokens.begin() + c.NumTokens);
  c.Tokens = std::move(prefix);
  c.NumTokens = static_cast<int32_t>(c.Tokens.size());
  c.CurrentTokenNo = 0;
}

void TDVELexer::SetNumTokensInCurrentCommand(int32_t newNumTokens) {
  if (newNumTokens < 0) newNumTokens = 0;
  // A larger number than before adds empty tokens at the end; a smaller one cuts the list.
  FCurrentCommand.Tokens.resize(static_cast<size_t>(newNumTokens));
  FCurrentCommand.NumTokens = newNumTokens;
  FCurrentCommand.CurrentTokenNo = 0;
}

void TDVELexer::StartSaveScript() {
  if (FSaveScript) return;
  FSaveScript = true;
  FSaveScriptStart = FCurrentPos;
  // Separators and blanks left over from the previous command do not belong to the saved text.
  while (FSaveScriptStart < FSQLScriptLength &&
         (FSQLScript[FSaveScriptStart] == u';' || IsBlankChar(FSQLScript[FSaveScriptStart])))
    ++FSaveScriptStart;
}

void TDVELexer::StartSaveScriptAtCommand() {
  // Called for its flag; the start it sets is replaced at once by that of the current command,
  // even when saving was already on.
  StartSaveScript();
  FSaveScriptStart = FCommandStartPos;
  while (FSaveScriptStart < FSQLScriptLength &&
         (FSQLScript[FSaveScriptStart] == u';' || IsBlankChar(FSQLScript[FSaveScriptStart])))
    ++FSaveScriptStart;
}

// Saving ends whether or not the text is wanted, so a second call in a row answers an empty text.
// The text is cut at the end of the script.
std::u16string TDVELexer::StopSaveScript(bool getResult) {
  if (!FSaveScript) return {};
  std::u16string result;
  if (getResult) {
    const int32_t start = FSaveScriptStart;
    int32_t n = FCurrentPos - start + 1;
    if (start + n < FSQLScriptLength && FSQLScript[start + n - 1] == u';') ++n;
    if (start + n < FSQLScriptLength && FSQLScript[start + n - 1] == u'\r') ++n;
    if (start < FSQLScriptLength && n > 0)
      result = std::u16string(
          FSQLScript.substr(static_cast<size_t>(start), static_cast<size_t>(std::min(n, FSQLScriptLength - start))));
  }
  FSaveScript = false;
  FSaveScriptStart = -1;
  return result;
}

// Looks without moving the current token. NOT counts only directly before LIKE.
bool TDVELexer::DVEIsBoooleanOperator() const {
  TToken t;
  if (!GetCurrentToken(t)) return false;
  if (t.TokenType == tktReservedWord) {
    switch (t.ReservedWord) {
      case rwAND:
      case rwBETWEEN:
      case rwIN:
      case rwIS:
      case rwLIKE:
      case rwOR:
        return true;
      case rwNOT: {
        TToken n;
        return LookNextToken(n) && IsReservedWord(n, rwLIKE);
      }
      default:
        return false;
    }
  }
  for (std::u16string_view op : {u">", u"<", u"=", u"==", u"<>", u"!=", u">=", u"<="})
    if (IsSymbol(t, op)) return true;
  return false;
}

bool IsReservedWord(const TToken& token, TReservedWord word) {
  // Passing rwNone asks for any reserved word at all.
  return token.TokenType == tktReservedWord && (word == rwNone || token.ReservedWord == word);
}

bool IsSymbol(const TToken& token, std::u16string_view text) {
  // The quoted types are excluded because their Text lacks the quotes: the string '=' would
  // otherwise pass for the operator.
  return token.Text == text && token.TokenType != tktQuotedString && token.TokenType != tktBracketedString &&
         token.TokenType != tktBackQuotedString;
}

bool IsEmptyQuotedString(const TToken& token) {
  return token.TokenType == tktQuotedString && token.Text.empty();
}

bool IsNameOrStringToken(const TToken& token) {
  return token.TokenType == tktString || token.TokenType == tktQuotedString || token.TokenType == tktBracketedString ||
         token.TokenType == tktBackQuotedString;
}

// Bracketed names are not included here, unlike in IsNameOrStringToken.
bool IsQuotedToken(const TToken& token) {
  return token.TokenType == tktQuotedString || token.TokenType == tktBackQuotedString;
}

bool IsBlankChar(char16_t c) {
  return c == u'\t' || c == u'\r' || c == u'\n' || c == u' ';
}

// Clamps instead of failing: "3000000000" gives 2147483647. A leading "-" can come from a
// hexadecimal text that wrapped, and then the lower limit is used. Text that is no number gives
// the upper limit unless it starts with "-".
int32_t IntTokenValue(const TToken& token) {
  int32_t value = 0;
  if (platform::TryStrToInt(token.Text, value)) return value;
  return !token.Text.empty() && token.Text[0] == u'-' ? std::numeric_limits<int32_t>::min()
                                                      : std::numeric_limits<int32_t>::max();
}

}  // namespace dve
