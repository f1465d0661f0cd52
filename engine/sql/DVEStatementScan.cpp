/*
 * Finds where the next statement of a text ends and, for a statement of one command, rewrites it
 * with its literals replaced by named parameters. The scanner feeds the text to its lexer command
 * by command and counts BEGIN and CASE against END to learn whether a semicolon closes the
 * statement. If one command was enough, its tokens, still held by the lexer, go to
 * FindValueLiterals, which picks literals by index, and the shape is spliced from the text between
 * them. A refusal at that stage leaves Shape and Literals empty but the length and flags valid.
 */
#include "engine/sql/DVEStatementScan.h"

#include <algorithm>

#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVEStoredFunction.h"

namespace dve {

namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// A whole number that fits 64 bits whatever its digits.
bool IsPlainInteger(std::u16string_view s) {
  // Eighteen nines stay below 9223372036854775807 while some 19-digit numbers do not, so the
  // length alone decides and nothing is converted.
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), IsDigit);
}

// Digits with a point or an exponent, nothing else: "1.5", ".5", "2E-3".
bool IsPlainFloat(std::u16string_view s) {
  size_t i = 0, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  bool mark = false;
  if (i < s.size() && s[i] == u'.') {
    mark = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits before and after the point count together, so "." and "E5" fail here; a double keeps 15
  // decimal digits, but not always more.
  if (digits == 0 || digits > 15) return false;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    mark = true;
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    // "2E" has no exponent digits and "1E100" has three; with two at most, the value stays far
    // inside the range of a double.
    if (exponent == 0 || exponent > 2) return false;
  }
  // "15" fails for want of a mark, and "1.2.3" because reading stops at its second point.
  return mark && i == s.size();
}

// The literal's kind, when its token is a literal that its own text alone
// makes, followed by nothing that would join a parameter's name.
bool LiteralKind(std::u16string_view text, const TToken& t, TDVEStatementLiteral::TKind& kind) {
  // The positions are a half-open range in text; a negative one must be refused before the casts
  // make it a huge offset.
  if (t.StartPos < 0 || t.EndPos <= t.StartPos || static_cast<size_t>(t.EndPos) > text.size()) return false;
  const std::u16string_view source =
      text.substr(static_cast<size_t>(t.StartPos), static_cast<size_t>(t.EndPos - t.StartPos));
  if (static_cast<size_t>(t.EndPos) < text.size()) {
    const char16_t after = text[static_cast<size_t>(t.EndPos)];
    // A letter straight after the literal would run into the parameter's name: 5 followed at once
    // by AND would give ":I1AND".
    if (!IsBlankChar(after) && after != u',' && after != u')' && after != u';') return false;
  }
  switch (t.TokenType) {
    case tktInt:
      kind = TDVEStatementLiteral::lkInteger;
      // kind is set even when the answer is false, so callers may read it only after true.
      return source == t.Text && IsPlainInteger(source);
    case tktFloat:
      kind = TDVEStatementLiteral::lkFloat;
      return source == t.Text && IsPlainFloat(source);
    // Text comes without its quotes and cannot be compared with the source; the source must open
    // and close with the same quote instead.
    case tktQuotedString:
      kind = TDVEStatementLiteral::lkText;
      // '' stands for NULL to the parse.
      return !t.Text.empty() && source.size() >= 2 && (source[0] == u'\'' || source[0] == u'"') &&
             source.back() == source[0];
    default:
      return false;
  }
}

bool IsComparison(const TToken& t) {
  for (std::u16string_view op : {u"=", u"==", u"<>", u"!=", u"<", u">", u"<=", u">="})
    if (IsSymbol(t, op)) return true;
  return false;
}

// The whole numbers of an UPDATE or DELETE that stand alone on the right of
// a comparison with a plain column name (SET's "=" too): "a = 5" followed
// by the command's end, ")", ",", AND, OR or WHERE.
bool FindComparedLiterals(std::u16string_view text, const TSQLCommand& c, std::vector<int32_t>& at,
                          std::vector<TDVEStatementLiteral::TKind>& kinds) {
  // Starts behind the leading keyword, so the first word of a SELECT does not refuse it but a
  // second SELECT does.
  for (int32_t i = 1; i < c.NumTokens; ++i) {
    const TToken& t = c.Tokens[static_cast<size_t>(i)];
    if (t.Parameter || t.TokenType == tktParameter || t.TokenType == tktAssign || IsSymbol(t, u"?")) return false;
    // A query reads rows of its own.
    if (IsReservedWord(t, rwSELECT) || IsReservedWord(t, rwLAST_AUTOINC)) return false;
  }
  // Keyword, column, operator, number is the shortest fit, so index 3 is the first possible and i
  // - 2 never reaches the keyword.
  for (int32_t i = 3; i < c.NumTokens; ++i) {
    const TToken& t = c.Tokens[static_cast<size_t>(i)];
    TDVEStatementLiteral::TKind kind;
    if (t.TokenType != tktInt || !LiteralKind(text, t, kind)) continue;
    const TToken& op = c.Tokens[static_cast<size_t>(i - 1)];
    const TToken& name = c.Tokens[static_cast<size_t>(i - 2)];
    // A number with a sign token before it fails this test and stays a literal in the text.
    if (!IsComparison(op) || (name.TokenType != tktString && name.TokenType != tktBracketedString)) continue;
    if (i + 1 < c.NumTokens) {
      const TToken& next = c.Tokens[static_cast<size_t>(i + 1)];
      // In "a = 5 + 1" the 5 is only part of a value and stays as written; the other numbers of
      // the command can still become parameters.
      if (next.TokenType != tktRightParenthesis && next.TokenType != tktComma && !IsReservedWord(next, rwAND) &&
          !IsReservedWord(next, rwOR) && !IsReservedWord(next, rwWHERE))
        continue;
    }
    at.push_back(i);
    kinds.push_back(kind);
  }
  // True also when nothing was found; Scan tests the list for that.
  return true;
}

// The literals of the command that may be parameters, as indexes of tokens;
// false when the command has no shape.
bool FindValueLiterals(std::u16string_view text, const TSQLCommand& c, std::vector<int32_t>& at,
                       std::vector<TDVEStatementLiteral::TKind>& kinds) {
  if (c.NumTokens >= 1 && (IsReservedWord(c.Tokens[0], rwUPDATE) || IsReservedWord(c.Tokens[0], rwDELETE) ||
                           IsReservedWord(c.Tokens[0], rwSELECT)))
    return FindComparedLiterals(text, c, at, kinds);
  if (c.NumTokens < 2 || !IsReservedWord(c.Tokens[0], rwINSERT) || !IsReservedWord(c.Tokens[1], rwINTO)) return false;
  int32_t valuesOpen = -1;  // the "(" of the VALUES list
  int32_t depth = 0;        // inside that list
  for (int32_t i = 2; i < c.NumTokens; ++i) {
    const TToken& t = c.Tokens[static_cast<size_t>(i)];
    if (t.Parameter || t.TokenType == tktParameter || t.TokenType == tktAssign || IsSymbol(t, u"?")) return false;
    // A query is a source of rows, not values; LASTAUTOINC holds its table
    // open from the parse on.
    if (IsReservedWord(t, rwSELECT) || IsReservedWord(t, rwLAST_AUTOINC)) return false;
    const TToken& prev = c.Tokens[static_cast<size_t>(i - 1)];
    // Up to the bracket right after VALUES, tokens such as the column list are only checked for
    // what refuses the shape.
    if (valuesOpen < 0) {
      if (t.TokenType == tktLeftParenthesis && IsReservedWord(prev, rwVALUES)) {
        valuesOpen = i;
        depth = 1;
      }
      continue;
    }
    if (t.TokenType == tktLeftParenthesis) ++depth;
    if (t.TokenType == tktRightParenthesis) --depth;
    TDVEStatementLiteral::TKind kind;
    // In "VALUES (1, Abs(2), -3)" the 2 lies at depth 2 and is passed over, which leaves 1 and 3.
    if (depth != 1 || !LiteralKind(text, t, kind)) continue;
    // A whole item of the list, signed or not.
    const TToken* before = &prev;
    // The sign is stepped over only to find where the item starts; it stays in the text, so "-3"
    // becomes a "-" before the parameter.
    if ((IsSymbol(prev, u"-") || IsSymbol(prev, u"+")) && i - 2 >= valuesOpen)
      before = &c.Tokens[static_cast<size_t>(i - 2)];
    const bool opens = before->TokenType == tktLeftParenthesis || before->TokenType == tktComma;
    const TToken* next = i + 1 < c.NumTokens ? &c.Tokens[static_cast<size_t>(i + 1)] : nullptr;
    if (opens && next && (next->TokenType == tktComma || next->TokenType == tktRightParenthesis)) {
      at.push_back(i);
      kinds.push_back(kind);
    }
  }
  return true;
}

}  // namespace

void TDVEStatementLiteral::ValueTo(TDVEVariant& value) const {
  // From no type, as the parse's new constant is.
  value.Clear(bftUnknown);
  value.SetAsWideString(Text);
  if (Kind == lkInteger) value.Cast(bftSignedInt64);
  if (Kind == lkFloat) value.Cast(bftDouble);
}

void DVEScanStatement(std::u16string_view text, TDVEStatementScan& scan) {
  TDVEStatementScanner scanner;
  scanner.Scan(text, scan);
}

TDVEStatementScanner::TDVEStatementScanner()
    : FLexer(std::make_unique<TDVELexer>(TDVELexer::TOverView{}, std::u16string_view(), nullptr)) {}

// Defined here because the header only declares TDVELexer, and unique_ptr needs the whole type to
// delete it.
TDVEStatementScanner::~TDVEStatementScanner() = default;

void TDVEStatementScanner::Scan(std::u16string_view text, TDVEStatementScan& scan) {
  // Everything is reset first, so whichever return is taken, nothing of an earlier statement is
  // left in scan.
  scan.Length = 0;
  scan.Complete = false;
  scan.HoldsToken = false;
  scan.IsQuery = false;
  scan.Shape.clear();
  scan.Literals.clear();
  TDVELexer& lexer = *FLexer;
  lexer.Restart(TDVELexer::TOverView{}, text);
  TDVECommandEnd how = ceEndOfText;
  bool first = true;
  bool routine = false;  // a statement of blocks
  bool needsBegin = false;
  int32_t depth = 0;
  int32_t commands = 0;
  while (lexer.CurrentPos() < static_cast<int32_t>(text.size())) {
    lexer.ScanNextCommand(how);  // an empty command ends a statement too
    const TSQLCommand& c = lexer.CurrentCommand();
    ++commands;
    if (c.NumTokens > 0) scan.HoldsToken = true;
    for (int32_t i = 0; i < c.NumTokens; ++i) {
      const TToken& t = c.Tokens[static_cast<size_t>(i)];
      if (first) {
        first = false;
        scan.IsQuery = t.TokenType == tktLeftParenthesis || IsReservedWord(t, rwSELECT) || IsReservedWord(t, rwGET);
        if (IsReservedWord(t, rwBEGIN) || IsReservedWord(t, rwIF)) routine = true;
        if (IsReservedWord(t, rwCREATE) && c.NumTokens > 1 &&
            (IsReservedWord(c.Tokens[1], rwFUNCTION) || IsReservedWord(c.Tokens[1], rwPROCEDURE)))
          routine = needsBegin = true;
      }
      // CASE closes with END too; uncounted, its END would be taken for that of an open BEGIN.
      if (IsReservedWord(t, rwBEGIN) || IsReservedWord(t, rwCASE)) {
        if (IsReservedWord(t, rwBEGIN)) needsBegin = false;
        ++depth;
      } else if (IsReservedWord(t, rwEND)) {
        --depth;
      }
    }
    if (!lexer.EndedAtSemicolon()) break;
    // In "CREATE FUNCTION f: INTEGER; BEGIN RESULT := 1; END;" the first ";" finds needsBegin
    // still set, the second finds depth 1, and the third ends the statement.
    if (!routine || (depth <= 0 && !needsBegin)) {
      scan.Complete = true;
      break;
    }
  }
  scan.Length = scan.Complete ? static_cast<size_t>(lexer.CurrentPos()) : text.size();
  // One command, with everything it opened closed: the lexer's current one.
  if (commands != 1 || routine || (how != ceSemicolon && how != ceEndOfText)) return;
  const TSQLCommand& firstCommand = lexer.CurrentCommand();
  std::vector<int32_t>& at = FAt;
  std::vector<TDVEStatementLiteral::TKind>& kinds = FKinds;
  at.clear();
  kinds.clear();
  if (!FindValueLiterals(text, firstCommand, at, kinds) || at.empty()) return;
  const TToken& head = firstCommand.Tokens.front();
  const TToken& tail = firstCommand.Tokens[static_cast<size_t>(firstCommand.NumTokens - 1)];
  int32_t from = head.StartPos;
  scan.Literals.reserve(at.size());
  scan.Shape.reserve(static_cast<size_t>(tail.EndPos - from) + 4 * at.size());
  // Copies the text up to each literal, then its parameter: "UPDATE t SET b = 7 WHERE a = 5"
  // becomes "UPDATE t SET b = :I1 WHERE a = :I2", with 7 and 5 kept in Literals in that order.
  for (size_t k = 0; k < at.size(); ++k) {
    const TToken& t = firstCommand.Tokens[static_cast<size_t>(at[k])];
    TDVEStatementLiteral literal;
    literal.Kind = kinds[k];
    literal.Text = t.Text;
    // The kind's value is its letter, and the number counts over all kinds, so a text and then an
    // integer give S1 and I2. Statements whose literals differ in kind thus get different shapes.
    literal.ParamName.assign(1, static_cast<char16_t>(literal.Kind));
    for (const char digit : std::to_string(k + 1)) literal.ParamName += static_cast<char16_t>(digit);
    scan.Shape.append(text.substr(static_cast<size_t>(from), static_cast<size_t>(t.StartPos - from)));
    scan.Shape += u':';
    scan.Shape += literal.ParamName;
    from = t.EndPos;
    scan.Literals.push_back(std::move(literal));
  }
  // Stops at the last token's end, as the copy began at the first token, so blanks around the
  // command do not change its shape.
  scan.Shape.append(text.substr(static_cast<size_t>(from), static_cast<size_t>(tail.EndPos - from)));
}

// When the result is false, end is the length of the whole text.
bool DVEFindStatementEnd(std::u16string_view text, size_t& end) {
  TDVEStatementScan scan;
  DVEScanStatement(text, scan);
  end = scan.Length;
  return scan.Complete;
}

}  // namespace dve
