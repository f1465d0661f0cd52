/*
 * Turns the master's source files into checked pieces, with faults raised as SourceError carrying
 * file and, where known, line. A file is read as strict UTF-8 and then goes one of two ways: a
 * table list is parsed line by line, while SQL text is cut into statements that remember where
 * they stood. CreatedTable and ParseRowInsert take such a statement, run the lexer over it again
 * and match the tokens by position. No state is kept between calls.
 */
#include "tools/dvmaster/MasterSources.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "data/ListFile.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVEStoredFunction.h"
#include "platform/rtl/Encoding.h"

namespace dvmaster {
namespace {

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The tokens of the statement's first command.
std::vector<dve::TToken> Tokens(const Statement& statement) {
  dve::TDVELexer lexer(statement.Text, nullptr);
  // Makes the tokens count lines from the start of the file, not of the statement; SplitStatements
  // takes the line for messages from them.
  lexer.SetFirstLine(statement.TextLine);
  dve::TDVECommandEnd how;
  // Text without a command gives no tokens, which SplitStatements uses to drop it.
  if (!lexer.ScanNextCommand(how)) return {};
  const dve::TSQLCommand& command = lexer.CurrentCommand();
  return std::vector<dve::TToken>(command.Tokens.begin(), command.Tokens.begin() + command.NumTokens);
}

}  // namespace

// Ignores case by folding both sides to upper case, the same folding ParseTableList uses to find
// duplicates.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return platform::UpperCaseWide(a) == platform::UpperCaseWide(b);
}

namespace {

// Quoted, bracketed and back-quoted tokens never count as keywords, so a table written [VALUES] is
// not mistaken for the word VALUES.
bool IsWord(const dve::TToken& token, std::u16string_view word) {
  return token.TokenType != dve::tktQuotedString && token.TokenType != dve::tktBracketedString &&
         token.TokenType != dve::tktBackQuotedString && SameName(token.Text, word);
}

// A table or column name: a plain word or a bracketed one.
bool IsName(const dve::TToken& token) {
  // Reserved words pass even without brackets, since a table or column may bear one as its name;
  // parameters and quoted texts do not.
  return !token.Parameter && (token.TokenType == dve::tktString || token.TokenType == dve::tktBracketedString ||
                              token.TokenType == dve::tktReservedWord);
}

}  // namespace

// A line of 0 means the whole file: "a.sql: cannot be read" against "a.sql:12: message".
std::string Where(const std::string& shownFile, int line, const std::string& message) {
  return shownFile + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
}

SourceFile ReadSourceFile(const std::string& path, const std::string& shown) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(Where(shown, 0, "cannot be read"));
  std::stringstream bytes;
  // An empty file sets the stream's fail bit here, but str() still yields an empty text, so it is
  // accepted as a source without statements.
  bytes << in.rdbuf();
  const std::optional<std::u16string> text = platform::Utf8ToUtf16Strict(bytes.str());
  if (!text) throw SourceError(Where(shown, 0, "is not UTF-8 text"));
  return {path, shown, *text};
}

std::vector<Statement> SplitStatements(const SourceFile& file) {
  std::vector<Statement> statements;
  std::u16string_view rest(file.Text);
  int line = 1;
  while (!rest.empty()) {
    size_t length = 0;
    // The last statement may lack its terminator; the rest of the file is then taken whole.
    if (!dve::DVEFindStatementEnd(rest, length)) length = rest.size();
    Statement s{std::u16string(rest.substr(0, length)), line, 0};
    line += static_cast<int>(std::count(s.Text.begin(), s.Text.end(), u'\n'));
    rest.remove_prefix(length);
    const std::vector<dve::TToken> tokens = Tokens(s);
    if (tokens.empty()) continue;
    s.Line = tokens.front().LineNum;
    statements.push_back(std::move(s));
  }
  return statements;
}

std::vector<TableListEntry> ParseTableList(const SourceFile& file) {
  std::vector<TableListEntry> entries;
  std::set<std::u16string> seen;
  dovra::ForEachListLine(Utf8(file.Text), [&](const std::string& text, int lineNo) {
    const size_t tab = text.find('\t');
    // Exactly one tab is allowed and the name may not be empty. An empty kind gets past this and
    // is refused by the next check.
    if (tab == std::string::npos || tab == 0 || text.find('\t', tab + 1) != std::string::npos)
      throw SourceError(Where(file.Shown, lineNo, "expected a table name, a tab and a kind"));
    TableListEntry e{platform::Utf8ToUtf16(text.substr(0, tab)), platform::Utf8ToUtf16(text.substr(tab + 1)), lineNo};
    if (e.Kind != u"S" && e.Kind != u"E" && e.Kind != u"Z" && e.Kind != u"X")
      throw SourceError(Where(file.Shown, lineNo, "the kind of " + Utf8(e.Name) + " is not S, E, Z or X"));
    // The key is upper case, so "Book" and "BOOK" collide, while the entry keeps the spelling of
    // the list.
    if (!seen.insert(platform::UpperCaseWide(e.Name)).second)
      throw SourceError(Where(file.Shown, lineNo, "table " + Utf8(e.Name) + " is listed twice"));
    entries.push_back(std::move(e));
  });
  return entries;
}

// Gives an empty name for any statement that does not create a table; it raises no SourceError of
// its own.
std::u16string CreatedTable(const Statement& statement) {
  const std::vector<dve::TToken> t = Tokens(statement);
  if (t.size() < 3 || !IsWord(t[0], u"CREATE") || !IsWord(t[1], u"TABLE")) return {};
  size_t at = 2;
  // The name is token 2, or token 5 after IF NOT EXISTS. The size check ensures token 5 exists.
  if (t.size() > 5 && IsWord(t[2], u"IF") && IsWord(t[3], u"NOT") && IsWord(t[4], u"EXISTS")) at = 5;
  return at < t.size() && IsName(t[at]) ? t[at].Text : std::u16string();
}

RowInsert ParseRowInsert(const Statement& statement, const std::string& shownFile) {
  const std::vector<dve::TToken> t = Tokens(statement);
  // Always throws, and the code after each call relies on that: nothing below handles a refused
  // token.
  const auto fail = [&](const std::string& why) -> void { throw SourceError(Where(shownFile, statement.Line, why)); };
  const char* kShape = "a row is written INSERT INTO table (column, ...) VALUES (value, ...)";
  size_t at = 0;
  // Takes one token per call and refuses a statement that ends early, which also ends the loops
  // below. The references stay valid because t is not changed.
  const auto next = [&]() -> const dve::TToken& {
    if (at >= t.size()) fail(kShape);
    return t[at++];
  };
  if (!IsWord(next(), u"INSERT") || !IsWord(next(), u"INTO")) fail(kShape);
  RowInsert row;
  const dve::TToken& table = next();
  if (!IsName(table)) fail(kShape);
  row.Table = table.Text;
  // The column list is required: INSERT INTO t VALUES (...) fails here.
  if (next().TokenType != dve::tktLeftParenthesis) fail(kShape);
  for (;;) {
    const dve::TToken& column = next();
    if (!IsName(column)) fail(kShape);
    row.Columns.push_back(column.Text);
    const dve::TToken& after = next();
    if (after.TokenType == dve::tktRightParenthesis) break;
    if (after.TokenType != dve::tktComma) fail(kShape);
  }
  if (!IsWord(next(), u"VALUES") || next().TokenType != dve::tktLeftParenthesis) fail(kShape);
  // Values up to the closing parenthesis, split at the commas outside
  // parentheses; a value of one text or parameter token is kept.
  int depth = 0;
  std::vector<dve::TToken> value;
  // Closes the collected value. A lone parameter or quoted text keeps its content; anything else,
  // such as a number or an expression, keeps RowValue's default kind without text. An empty value,
  // as in (1,,2) or (), is refused.
  const auto endValue = [&] {
    RowValue v;
    if (value.size() == 1 && value[0].Parameter) {
      v.What = RowValue::Kind::Parameter;
      // The colon is dropped because the settings hold their parameters without it: ":new_year" is
      // looked up as "new_year".
      v.Text = value[0].Text.substr(value[0].Text.starts_with(u":") ? 1 : 0);
    } else if (value.size() == 1 && value[0].TokenType == dve::tktQuotedString) {
      v.What = RowValue::Kind::Text;
      v.Text = value[0].Text;
    } else if (value.empty()) {
      fail(kShape);
    }
    row.Values.push_back(std::move(v));
    value.clear();
  };
  // For (1, F(2, 3), 'x') the comma between 2 and 3 is met at depth 1 and stays inside the second
  // value, giving three values.
  for (;;) {
    const dve::TToken& token = next();
    if (depth == 0 && token.TokenType == dve::tktRightParenthesis) {
      endValue();
      break;
    }
    if (depth == 0 && token.TokenType == dve::tktComma) {
      endValue();
      continue;
    }
    if (token.TokenType == dve::tktLeftParenthesis) ++depth;
    // Cannot fall below zero, since a closing parenthesis at depth 0 has already ended the loop.
    if (token.TokenType == dve::tktRightParenthesis) --depth;
    value.push_back(token);
  }
  // Nothing may follow the closing parenthesis, so a second row in the same VALUES is refused.
  if (at != t.size()) fail(kShape);
  if (row.Values.size() != row.Columns.size())
    fail(std::to_string(row.Columns.size()) + " columns but " + std::to_string(row.Values.size()) + " values");
  return row;
}

}  // namespace dvmaster
