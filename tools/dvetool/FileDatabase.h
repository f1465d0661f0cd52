// The database component through which the subcommands on whole database
// files reach them, as an application does.
#pragma once

#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {

inline std::u16string WideArg(const std::string& arg, const char* what) {
  const auto wide = platform::Utf8ToUtf16Strict(arg);
  if (!wide) throw UsageError(std::string(what) + " is not UTF-8");
  return *wide;
}

// One database component on FILE in the session "Default"; freed, and so
// closed, with the scope.
class FileDatabase {
 public:
  explicit FileDatabase(const std::string& file) : db(nullptr) {
    db.SetSession(dve::DVEDefaultSession());
    db.SetDatabaseName("dvetool");
    db.SetDatabaseFileName(WideArg(file, "FILE"));
  }
  dve::TDVEDatabase db;
};

}  // namespace dvetool
