// The components list data/schema/components.tsv: every table and query
// component the program reads the master's tables through, with its data
// module, its table or design-time SQL and the columns the code reads.
// The master's build and the tests hold the built file against it, and each
// data module holds its declared fields against it.
//
// One entry a line, fields separated by tabs; "#" starts a comment line:
//   use  module  component  database  table  filter  index  params  columns  sql
// use: "open" for the components the start opens, in their order; "run" for
// a statement the start runs at that point of the opening; "other" for the
// rest. database: the component's alias. columns: names separated by ", ".
// params: "name=value" pairs separated by ", ", the values a check opens a
// query with. sql: the design-time text, lines separated by "\n" (a
// backslash is written "\\"); empty for a table.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dovra {

struct TComponentEntry {
  int Line = 0;  // in the file, from 1
  std::string Use;
  std::string Module;
  std::string Component;
  std::string Database;
  std::string Table;
  std::string Filter;
  std::string Index;
  std::vector<std::pair<std::string, std::string>> Params;
  std::vector<std::string> Columns;
  std::string Sql;  // UTF-8, lines separated by "\n"

  bool IsQuery() const { return Table.empty(); }
};

// The entries in file order; a malformed line raises std::runtime_error
// naming shownName and the line.
std::vector<TComponentEntry> ParseComponentList(const std::string& text, const std::string& shownName);
std::vector<TComponentEntry> ReadComponentList(const std::string& path, const std::string& shownName);

}  // namespace dovra
