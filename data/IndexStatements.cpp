/*
 * Turns one index row into the SQL lines that drop its index and build it again, with a separate
 * test for whether those lines are run.
 */
#include "data/IndexStatements.h"

namespace dovra {

std::vector<std::u16string> IndexStatements(const TIndexRow& row) {
  const std::u16string& t = row.TableName;
  const std::u16string& i = row.IndexName;
  std::vector<std::u16string> lines{u"DROP INDEX IF EXISTS " + t + u"." + i + u";"};
  // Create is not looked at here: a primary key is added whatever it holds.
  if (row.IndexType == kIndexPrimary) {
    lines.push_back(u"ALTER TABLE " + t + u" ADD PRIMARY KEY " + i + u" (" + row.FieldName + u");");
  } else if (row.Create) {
    const std::u16string unique = row.IndexType == kIndexUnique ? u"UNIQUE " : u"";
    lines.push_back(u"CREATE " + unique + u"INDEX " + i + u" ON " + t + u" (" + row.FieldName + u");");
  }
  return lines;
}

bool IndexStatementsRun(const TIndexRow& row) {
  return row.TableType != u"S";
}

}  // namespace dovra
