// dvetool sql: SQL statements from standard input, run one by one on one
// session of a database file, each statement's output written as soon as it
// has ended.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"
#include "tools/dvetool/FileDatabase.h"
#include "tools/dvetool/SqlRunner.h"

namespace dvetool {
namespace {

void Write(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  // The flush pushes each statement's output out at once, and a full disk or closed pipe shows up
  // here as an error.
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
    throw Failure("cannot write the output");
}

// A missing FILE is refused unless --create is given, and a password is refused for a file about
// to be created. Both checks come before anything touches the disk.
void Sql(Context& c) {
  const bool create = c.Option("create") != nullptr;
  const bool keepGoing = c.Option("keep-going") != nullptr;
  const std::optional<std::string> password = AnsiPasswordOption(c);
  FileDatabase file(c.Arg(0));
  const std::u16string name = WideArg(c.Arg(0), "FILE");
  const bool exists = dve::DVEFileExistsAnsiOrUnicode(platform::WideToAnsi(name), name);
  if (!exists && !create) throw Failure("cannot open " + c.Arg(0) + ": no such file");
  if (!exists && password) throw UsageError("--password is for an existing FILE, not one that --create makes");
  if (password) file.db.CryptoParams().SetPassword(*password);
  file.db.SetReadOnly(false);
  file.db.SetExclusive(false);
  if (!exists) file.db.CreateDatabase();
  file.db.Open();

  bool ok = true;
  {
    // The runner has a block of its own, so that its queries are destroyed before the database is
    // closed below.
    SqlRunner runner(file.db, [](const std::string& out, const std::string& errorLine) {
      Write(stdout, out);
      if (!errorLine.empty()) Write(stderr, errorLine + "\n");
    });
    char buffer[65536];
    for (;;) {
      // A plain read returns whatever has arrived, so a statement typed or piped in runs without
      // waiting for 64 KB to fill.
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure("cannot read standard input");
      if (n == 0) break;
      if (!runner.Feed(std::string_view(buffer, static_cast<size_t>(n)), keepGoing)) {
        ok = false;
        break;
      }
    }
    // Finish is called either way, because it also rolls back an open transaction. With
    // --keep-going neither Feed nor Finish reports a failed statement, so the failure count
    // decides the result.
    if (ok)
      ok = runner.Finish(keepGoing) && runner.Failures() == 0;
    else
      runner.Finish(keepGoing);
  }
  file.db.Close();
  if (!ok) throw ReportedFailure("a statement failed");
}

const Registration kSql({"sql",
                         "sql FILE [--password PASSWORD] [--create] [--keep-going]",
                         "runs SQL statements from standard input",
                         1,
                         1,
                         {"password", "create:0", "keep-going:0"},
                         &Sql});

}  // namespace
}  // namespace dvetool
