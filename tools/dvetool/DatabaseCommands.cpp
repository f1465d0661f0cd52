// dvetool create, info and check: database files through the disk database.
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseCheck.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/DVETableList.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The session starts with the defaults that ToolSession sets, and each option given replaces one
// of them. All of this has to be done before CreateDatabase, which takes its settings from the
// session.
void Create(Context& c) {
  ToolSession session(c.Arg(0));
  // ToolSession fills just one of the two names, the ANSI one if the path has one, so both are
  // passed on. The test comes first so that an existing file is refused before anything is
  // created.
  if (dve::DVEFileExistsAnsiOrUnicode(session.DatabaseFileName, session.DatabaseFileNameUnicode))
    throw Failure("cannot create " + c.Arg(0) + ": the file exists");
  if (const std::string* v = c.Option("page-size"))
    session.Options.PageSize = static_cast<uint32_t>(ParseDecimal(*v, "--page-size", 0, 4294967295LL));
  if (const std::string* v = c.Option("extent-pages"))
    session.Options.ExtentPageCount = static_cast<uint16_t>(ParseDecimal(*v, "--extent-pages", 0, 65535));
  // The option is registered as encrypt:3, so its list holds ALGORITHM, MODE and PASSWORD at
  // indexes 0 to 2.
  if (const std::vector<std::string>* e = c.OptionValues("encrypt"))
    session.CryptoParams = CryptoInfoFromNames((*e)[0], (*e)[1], (*e)[2]);
  dve::TDVEDiskDatabaseData db(session.DatabaseFileName, session.DatabaseFileNameUnicode);
  db.CreateDatabase(session);
}

void Info(Context& c) {
  const std::optional<dve::TDVECryptoInfo> crypto = PasswordCryptoInfo(c);
  // The pointer is needed only during construction, as OpenDatabase copies the settings into its
  // session.
  OpenDatabase open(c.Arg(0), crypto ? &*crypto : nullptr);
  PrintDatabaseInfo(c, open);
}

// ---- check ----

void Check(Context& c) {
  // Held in an optional so that the opening can happen inside the try block while the open
  // database lives on after it, until the command ends.
  std::optional<OpenDatabase> opened;
  try {
    const std::optional<dve::TDVECryptoInfo> crypto = PasswordCryptoInfo(c);
    opened.emplace(c.Arg(0), crypto ? &*crypto : nullptr);
  } catch (const dve::EDVEException& e) {
    // A commit cut short is a finding (the file and its journal stay as
    // they are until a read-write open restores them), and so is damage the
    // open refuses before it reads a page.
    if (e.NativeError != 50036 && e.NativeError != dve::kDVEInvalidMaxSessionCount &&
        e.NativeError != dve::kDVEPageCountDisagrees)
      throw;
    // The three errors let through by the test above count as results of the check: they are
    // printed to the output like the problems found later. Any other engine error is rethrown
    // unchanged.
    c.Print("problem: " + Utf8(e.Message()));
    throw ReportedFailure("problems found");
  }
  OpenDatabase& open = *opened;
  // Uses the ID of the session that the OpenDatabase constructor connected, so the check can run
  // only after a successful open.
  const std::vector<std::string> problems = dve::DVECheckDiskDatabase(open.db, open.session.SessionID);
  for (const std::string& problem : problems) c.Print("problem: " + problem);
  // Thrown after the loop, so every problem is printed before the command fails; "ok" appears only
  // when the list is empty.
  if (!problems.empty()) throw ReportedFailure("problems found");
  c.Print("ok");
}

// In the option list a plain name takes one value, while encrypt:3 takes three.
const Registration kCreate({"create",
                            "create FILE [--page-size N] [--extent-pages N] [--encrypt ALGORITHM MODE PASSWORD]",
                            "creates an empty database file",
                            1,
                            1,
                            {"page-size", "extent-pages", "encrypt:3"},
                            &Create});
const Registration kInfo(
    {"info", "info FILE [--password PASSWORD]", "the header and tables of a database file", 1, 1, {"password"}, &Info});
const Registration kCheck({"check",
                           "check FILE [--password PASSWORD]",
                           "walks the free-space maps, the internal files and every table's page map, rows, items "
                           "and indexes",
                           1,
                           1,
                           {"password"},
                           &Check});

}  // namespace
}  // namespace dvetool
