// Database files for the statement tests: the file open with dvetool sql's
// statement runner on it, in the test's own process from the tool's own
// sources.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "InProcessCheck.h"
#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEWideStringList.h"
#include "tools/dvetool/FileDatabase.h"
#include "tools/dvetool/SqlRunner.h"

namespace dve::testing {

// The database file open read-write (which puts back a commit cut short)
// with a statement runner on it; the output of every statement and the
// error line of a failing one are kept.
class SqlFile {
 public:
  explicit SqlFile(const std::string& file) : f(file) {
    f.db.SetReadOnly(false);
    f.db.SetExclusive(false);
    f.db.Open();
    runner = std::make_unique<dvetool::SqlRunner>(f.db, [this](const std::string& o, const std::string& e) {
      out += o;
      if (!e.empty()) out += e + "\n";
    });
  }
  ~SqlFile() {
    try {
      runner.reset();
      f.db.Close();
    } catch (const std::exception&) {
      // After a crash the closing may fail; the reopened file is what the
      // tests look at.
    }
  }
  SqlFile(const SqlFile&) = delete;
  SqlFile& operator=(const SqlFile&) = delete;

  // Runs text, statement by statement, going on past a failure; false when
  // one failed.
  bool Run(const std::string& text) {
    const int32_t failures = runner->Failures();
    runner->Feed(text, true);
    return runner->Failures() == failures;
  }
  std::vector<std::u16string> Tables() {
    TDVEWideStringList list;
    f.db.GetTablesList(&list);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.GetStrings(i));
    std::sort(names.begin(), names.end());
    return names;
  }

  dvetool::FileDatabase f;
  std::unique_ptr<dvetool::SqlRunner> runner;
  std::string out;
};

}  // namespace dve::testing
