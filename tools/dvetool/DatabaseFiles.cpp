/*
 * Reads whole database files by two routes and helps put newly built ones in place. OpenDatabase
 * connects a ToolSession directly to the disk database, and PrintDatabaseInfo reads the page
 * manager and table list of such a connected object. DatabaseDumpText goes through the
 * FileDatabase component instead: it exports the SQL and then, if asked for problems, has
 * RowsNotReached read the tables again before the component is closed. For building files,
 * UnsyncedCommits turns a shared engine flag off for a scope, and ReplaceDatabaseFile renames the
 * finished file.
 */
#include "tools/dvetool/DatabaseFiles.h"

#include <cstdio>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVECryptoParams.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVETableList.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "tools/dvetool/FileDatabase.h"

namespace dvetool {
namespace {

// Each table whose rows the export did not all reach: the rows the table
// counts against those a cursor reads, in the order the export reads them.
std::vector<std::string> RowsNotReached(dve::TDVEDatabase& db) {
  std::vector<std::string> problems;
  dve::TDVEWideStringList names;
  db.GetTablesList(&names);
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::u16string name = names.GetStrings(i);
    // The names can include views, which are passed over here: only tables are counted and read.
    if (db.Handle()->FindView(name)) continue;
    dve::TDVETable table(nullptr);
    table.SetSessionName(db.SessionName());
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(name);
    table.SetReadOnly(true);
    // A first row that cannot be read does not keep the table from opening.
    table.SetRepairing(true);
    const std::string shown = "table " + platform::Utf16ToUtf8(name);
    // Kept apart from the count because Open can succeed and RecordCount still throw. Then counted
    // stays 0, why holds the error, and the reading below is tried all the same.
    bool opened = false;
    int64_t counted = 0;
    int64_t read = 0;
    // Holds the first error only, with its leading colon, ready to be appended to the problem
    // line; later errors do not overwrite it.
    std::string why;
    try {
      table.Open();
      opened = true;
      counted = table.RecordCount();
    } catch (const std::exception& e) {
      why = std::string(": ") + e.what();
    }
    // The dump goes on past a row it cannot read, and so does the count:
    // from the position after it.
    if (opened) {
      constexpr int32_t kFailedRun = 16;
      // True while the cursor stands on a row or at the end; false when a read failed and the
      // cursor must be set to next before going on.
      bool placed = true;
      int32_t next = 1;
      int32_t failed = 0;
      try {
        table.First();
      } catch (const std::exception& e) {
        if (why.empty()) why = std::string(": ") + e.what();
        placed = false;
        // The failure is put down to row 1, so reading resumes at row 2.
        next = 2;
      }
      // Each pass either reads a row or tries one position, and the limit ends the loop even if
      // the cursor never reports its end. A table that counts 10 rows gets at most 2 * 10 + 2 * 16
      // = 52 passes.
      for (int64_t steps = 0; steps < 2 * counted + 2 * kFailedRun; ++steps) {
        if (!placed) {
          // Gives up after 16 failed positions in a row, or once next lies more than 16 past the
          // counted rows.
          if (failed >= kFailedRun || next > counted + kFailedRun) break;
          try {
            table.SetRecNo(next);
            // Landing at the end or on another number means that there is no row at next, so the
            // reading is over.
            if (table.Eof() || table.RecNo() != next) break;
            placed = true;
            // Only consecutive failures count towards the limit, so a position that works starts
            // the count again.
            failed = 0;
          } catch (const std::exception& e) {
            if (why.empty()) why = std::string(": ") + e.what();
            ++failed;
            ++next;
            continue;
          }
        }
        if (table.Eof()) break;
        // Counted before Next is called: the current row was reached even if the step to the
        // following one fails.
        ++read;
        // Taken before Next, because the position cannot be relied on after a failed step.
        const int32_t at = table.RecNo();
        try {
          table.Next();
        } catch (const std::exception& e) {
          if (why.empty()) why = std::string(": ") + e.what();
          placed = false;
          // The step from at failed on the row after it, which is skipped. If Next throws on row
          // 4, row 5 is the unreadable one and reading resumes at row 6.
          next = at + 2;
        }
      }
    }
    if (!opened)
      problems.push_back(shown + " could not be read; its rows are left out" + why);
    else if (read < counted || !why.empty())
      problems.push_back(shown + ": " + std::to_string(read) + " of its " + std::to_string(counted) +
                         " rows could be read and dumped" + why);
    try {
      table.Close();
    } catch (...) {
      // The read failed already; the closing adds nothing.
    }
  }
  return problems;
}

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// A format version with at least one decimal: 13.0, 5.1.
std::string VersionText(double version) {
  char buf[64];
  // The format drops trailing zeros, so 13.0 is written as "13" and gets its ".0" back below,
  // while 5.1 already has its point. Searching for e and n as well leaves exponents, inf and nan
  // without a suffix.
  std::snprintf(buf, sizeof buf, "%.15g", version);
  std::string text = buf;
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

// session is declared before db, so its file names are ready when db is initialised from them.
// Read-only mode and encryption settings must be on the session before ConnectSession. If the
// constructor throws, the destructor does not run, so only a connected session is ever
// disconnected.
OpenDatabase::OpenDatabase(const std::string& path, const dve::TDVECryptoInfo* crypto)
    : session(path), db(session.DatabaseFileName, session.DatabaseFileNameUnicode) {
  session.ReadOnly = true;
  if (crypto) session.CryptoParams = *crypto;
  // The engine's own error for a missing file, not an empty new one.
  if (!dve::DVEFileExistsAnsiOrUnicode(session.DatabaseFileName, session.DatabaseFileNameUnicode))
    throw Failure("cannot open " + path + ": no such file");
  db.ConnectSession(session);
}

OpenDatabase::~OpenDatabase() {
  try {
    db.DisconnectSession(session);
  } catch (...) {
    // A destructor cannot report it; the process ends with the file closed.
  }
}

// exchange stores false and returns the previous value in one step. As the destructor puts that
// value back, scopes can nest: an inner one saves and restores false, and the outer one restores
// the original.
UnsyncedCommits::UnsyncedCommits() : FWas(dve::DVESyncCommits.exchange(false)) {}

UnsyncedCommits::~UnsyncedCommits() {
  dve::DVESyncCommits.store(FWas);
}

// The journal goes first; if it cannot be deleted, the function throws before the rename and the
// file at to is untouched. The folder is synced only after a successful rename.
void ReplaceDatabaseFile(const std::string& from, const std::string& to) {
  const std::string journal = dve::TDVEJournal::PathOf(from);
  if (platform::FileExists(journal) && !platform::DeleteFile(journal)) throw Failure("cannot remove " + journal);
  platform::TFileSystem& files = platform::ActiveFileSystem();
  if (!files.Rename(from, to)) throw Failure("cannot put " + from + " in the place of " + to);
  files.SyncFolder(to);
}

// Only the password is filled in; the algorithm and mode keep the defaults of TDVECryptoInfo.
std::optional<dve::TDVECryptoInfo> PasswordCryptoInfo(const Context& c) {
  const std::optional<std::string> password = AnsiPasswordOption(c);
  if (!password) return std::nullopt;
  dve::TDVECryptoInfo info;
  info.Password = crypto::SecretBytes(*password);
  return info;
}

void PrintDatabaseInfo(Context& c, OpenDatabase& open) {
  dve::TDVEDiskPageManager& pm = *open.db.DiskPageManager();
  const dve::TDVEDBHeader& h = pm.DBHeader();
  // Taken from the page manager's settings, not from the header. It decides three lines below: for
  // craNone they read "no", the name craNone, and "-" in place of a mode.
  const uint8_t algorithm = pm.CryptoInfo().CryptoAlgorithm;
  c.Print("signature: " + std::string(h.Signature.data(), h.Signature.size()));
  c.Print("format-version: " + VersionText(h.Version));
  c.Print("page-size: " + std::to_string(h.PageSize));
  c.Print("header-size: " + std::to_string(h.HeaderSize));
  c.Print("extent-page-count: " + std::to_string(h.ExtentPageCount));
  c.Print("total-pages: " + std::to_string(pm.GetTotalPageCount()));
  c.Print("free-pages: " + std::to_string(pm.GetFreePageCount()));
  c.Print(std::string("encrypted: ") + (algorithm != dve::craNone ? "yes" : "no"));
  c.Print("algorithm: " + CryptoAlgorithmName(algorithm));
  c.Print("mode: " + (algorithm != dve::craNone ? CryptoModeName(pm.CryptoInfo().CryptoMode) : std::string("-")));
  dve::TDVETableListFile& list = *open.db.TableListFile();
  open.db.GetTablesInfo(false);  // loads the list under its lock
  for (int32_t i = 0; i < list.TableCount(); ++i) {
    const std::u16string name = list.TableName(i);
    c.Print("table: " + Utf8(name) + "\t" + std::to_string(open.db.GetTableRecordCount(name)));
  }
  for (int32_t i = 0; i < list.Views().GetCount(); ++i) c.Print("view: " + Utf8(list.Views().GetDef(i)->Name()));
}

// The key, read-only and shared access are all set before Open. An empty putKey is skipped, since
// calling an empty std::function would throw.
std::string DatabaseDumpText(const std::string& path, const std::function<void(dve::TDVECryptoParamsEditor&)>& putKey,
                             std::vector<std::string>* problems) {
  FileDatabase file(path);
  if (putKey) putKey(file.db.CryptoParams());
  file.db.SetReadOnly(true);
  file.db.SetExclusive(false);
  file.db.Open();
  const std::u16string sql = file.db.ExportDatabaseToSQL({.ExportStructure = true,
                                                          .ExportIndexes = true,
                                                          .ExportData = true,
                                                          .ExportBLOBFields = true,
                                                          .UseBracketsForNames = true,
                                                          .ExportForeignKeys = true,
                                                          .ExportStoredFunctions = true,
                                                          .ExportViews = true});
  // Needs the component still open, so it precedes Close. The caller's list is replaced, not
  // extended, and with a null pointer the second reading of the tables is saved.
  if (problems) *problems = RowsNotReached(file.db);
  file.db.Close();
  return platform::Utf16ToUtf8(sql);
}

}  // namespace dvetool
