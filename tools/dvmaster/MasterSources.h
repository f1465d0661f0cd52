// The master database's sources under data/ as the build reads them: the
// schema scripts split into statements, the table list, and the rows'
// INSERT statements taken apart so that their texts can be held against
// their columns' widths before the engine (which cuts a longer text without
// a word) stores them.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dvmaster {

// A fault of the sources, already worded "file:line: message".
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names of tables and columns compare without case, as the engine's do.
bool SameName(std::u16string_view a, std::u16string_view b);

// "file:line: message" (no line when line is 0).
std::string Where(const std::string& shownFile, int line, const std::string& message);

struct SourceFile {
  std::string Path;   // to open
  std::string Shown;  // in messages: "data/schema/book.sql"
  std::u16string Text;
};
// The file read as UTF-8; SourceError when it cannot be read or is not UTF-8.
SourceFile ReadSourceFile(const std::string& path, const std::string& shown);

struct Statement {
  std::u16string Text;  // from the end of the previous statement to its ";"
  int TextLine = 0;     // the line Text starts on
  int Line = 0;         // the line of its first token
};
// The statements of a script, as the engine's command scan ends them;
// blanks and comments between them make none.
std::vector<Statement> SplitStatements(const SourceFile& file);

// A table of tables.txt: name and upgrade kind, in table order.
struct TableListEntry {
  std::u16string Name;
  std::u16string Kind;
  int Line = 0;
};
// Lines "name<TAB>kind"; "#" starts a comment line. SourceError for a kind
// other than S, E, Z and X, and for a name given twice.
std::vector<TableListEntry> ParseTableList(const SourceFile& file);

// The table a CREATE TABLE statement makes; empty for other statements.
std::u16string CreatedTable(const Statement& statement);

// One INSERT of a row file taken apart: the table, the columns named and,
// for each, the value given as a text literal or a parameter.
struct RowValue {
  enum class Kind { Text, Parameter, Other };
  Kind What = Kind::Other;
  std::u16string Text;  // the literal's text, or the parameter's name
};
struct RowInsert {
  std::u16string Table;
  std::vector<std::u16string> Columns;
  std::vector<RowValue> Values;
};
// "INSERT INTO table (column, ...) VALUES (value, ...)" with one value per
// column; SourceError naming the statement's line for anything else.
RowInsert ParseRowInsert(const Statement& statement, const std::string& shownFile);

}  // namespace dvmaster
