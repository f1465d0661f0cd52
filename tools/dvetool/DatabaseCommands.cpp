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

void Create(Context& c) {
  ToolSession session(c.Arg(0));
  if (dve::DVEFileExistsAnsiOrUnicode(session.DatabaseFileName, session.DatabaseFileNameUnicode))
    throw Failure("cannot create " + c.Arg(0) + ": the file exists");
  if (const std::string* v = c.Option("page-size"))
    session.Options.PageSize = static_cast<uint32_t>(ParseDecimal(*v, "--page-size", 0, 4294967295LL));
  if (const std::string* v = c.Option("extent-pages"))
    session.Options.ExtentPageCount = static_cast<uint16_t>(ParseDecimal(*v, "--extent-pages", 0, 65535));
  if (const std::vector<std::string>* e = c.OptionValues("encrypt"))
    session.CryptoParams = CryptoInfoFromNames((*e)[0], (*e)[1], (*e)[2]);
  dve::TDVEDiskDatabaseData db(session.DatabaseFileName, session.DatabaseFileNameUnicode);
  db.CreateDatabase(session);
}

void Info(Context& c) {
  const std::optional<dve::TDVECryptoInfo> crypto = PasswordCryptoInfo(c);
  OpenDatabase open(c.Arg(0), crypto ? &*crypto : nullptr);
  PrintDatabaseInfo(c, open);
}

// ---- check ----

class Checker {
 public:
  Checker(dve::TDVEDiskDatabaseData& db, int32_t sessionID, Context& c)
      : db_(db), pm_(*db.DiskPageManager()), c_(c), sessionID_(sessionID) {}

  void Run() {
    total_ = pm_.GetTotalPageCount();
    CheckFreeSpaceMaps();
    const dve::TDVESystemDirectory& dir = *db_.SystemDirectory();
    Claim(dir.File().Pages(), "the system directory");
    for (const dve::TDVESystemDirectoryListItem& item : dir.Items()) CheckFile(item);
    for (int32_t p : fsmPages_) Claim(p, "the free-space map");
    // Pages a failed clean-up could not free are in use by nothing. A damaged
    // structure cannot claim its pages: then its own problem is the one told.
    if (problems_ == 0)
      for (int32_t p = 0; p < total_; ++p)
        if (!owners_.count(p) && pm_.FreeSpaceManager()->IsPageInUse(p))
          Problem("page " + std::to_string(p) + " is in use but belongs to nothing");
    if (pm_.Suspect().IsSuspect()) Problem("the store is suspect: " + Utf8(pm_.Suspect().FirstErrorMessage()));
  }
  int Problems() const { return problems_; }

 private:
  // One line a problem: an engine message may quote damaged bytes.
  void Problem(std::string text) {
    for (char& ch : text)
      if (ch == '\n' || ch == '\r') ch = ' ';
    c_.Print("problem: " + text);
    ++problems_;
  }

  void Claim(int32_t pageNo, const std::string& owner) {
    if (pageNo < 0 || pageNo >= total_) {
      Problem(owner + " uses page " + std::to_string(pageNo) + " beyond the " + std::to_string(total_) + " pages");
      return;
    }
    auto [it, fresh] = owners_.emplace(pageNo, owner);
    if (!fresh) {
      if (it->second != owner)
        Problem("page " + std::to_string(pageNo) + " belongs to " + it->second + " and to " + owner);
      return;
    }
    if (!pm_.FreeSpaceManager()->IsPageInUse(pageNo))
      Problem("page " + std::to_string(pageNo) + " of " + owner + " is marked free");
  }
  void Claim(const dve::TDVEPageArray& pages, const std::string& owner) {
    for (int32_t i = 0; i < pages.ItemCount(); ++i) Claim(pages.Items(i), owner);
  }

  void CheckFreeSpaceMaps() {
    dve::TDVEDatabaseFreeSpaceManager& fsm = *pm_.FreeSpaceManager();
    const dve::TDVEFSMGeometry& g = fsm.Geometry();
    int64_t free = 0;
    for (int32_t p = 0; p < total_; ++p) {
      const bool used = fsm.IsPageInUse(p);
      if (!used) ++free;
      if (g.IsFSMPage(p)) fsmPages_.push_back(p);
    }
    if (free != fsm.Header().FreePageCount)
      Problem("the free-space header counts " + std::to_string(fsm.Header().FreePageCount) + " free pages, the map " +
              std::to_string(free));
    for (int32_t e = 0; e < total_; e += g.ExtentPageCount) {
      bool any = false;
      bool all = true;
      const int32_t end = std::min<int64_t>(int64_t{e} + g.ExtentPageCount, total_);
      for (int32_t p = e; p < end; ++p) {
        const bool used = fsm.IsPageInUse(p);
        any = any || used;
        all = all && used;
      }
      if (fsm.IsExtentUsed(e) != any)
        Problem("the extent at page " + std::to_string(e) +
                (any ? " holds pages in use but is marked empty" : " holds no page in use but is marked used"));
      if (end - e == g.ExtentPageCount && fsm.IsExtentFull(e) != all)
        Problem("the extent at page " + std::to_string(e) +
                (all ? " is full but not marked full" : " is marked full but has free pages"));
    }
  }

  // Reads one internal file's chain and claims its pages.
  void CheckFile(const dve::TDVESystemDirectoryListItem& item) {
    try {
      switch (item.FileID) {
        case dve::dbftActiveSessionsList:
          Claim(db_.ActiveSessionsFile()->File()->Pages(), "the active-session file");
          break;
        case dve::dbftTablesList: {
          dve::TDVETableListFile& list = *db_.TableListFile();
          db_.GetTablesInfo(false);  // loads it under its lock
          Claim(list.File().Pages(), "the table list");
          Claim(list.StatePages(), "the table states");
          for (int32_t i = 0; i < list.TableCount(); ++i) CheckTable(list.TableName(i));
          break;
        }
        case dve::dbftStoredFunctionManager: {
          dve::TDVEInternalDBFile file(&pm_, dve::diskformat::kPageTypeStoredFunctions, -1, false, false, nullptr);
          file.OpenFile(item.FirstPageNo);
          file.ReadFile(-1, dve::dbstNone, 0);
          Claim(file.Pages(), "the stored-function list");
          break;
        }
        default:
          Problem("the system directory lists a file of unknown type " + std::to_string(item.FileID) + " at page " +
                  std::to_string(item.FirstPageNo));
      }
    } catch (const std::exception& e) {
      Problem(std::string("file of type ") + std::to_string(item.FileID) + " at page " +
              std::to_string(item.FirstPageNo) + ": " + e.what());
    }
  }

  // A table's files, page map, rows, items and indexes; its pages are claimed.
  void CheckTable(const std::u16string& name) {
    const std::string owner = "table " + Utf8(name);
    try {
      dve::TDVEDiskTableData table(&db_);
      table.SetTableName(name);
      const dve::TDVEDiskTableCheckResult result = table.CheckTable(sessionID_);
      for (int32_t pageNo : result.OwnedPages) Claim(pageNo, owner);
      for (const std::u16string& text : result.Problems) Problem(owner + ": " + Utf8(text));
    } catch (const std::exception& e) {
      Problem(owner + ": " + e.what());
    }
  }

  dve::TDVEDiskDatabaseData& db_;
  dve::TDVEDiskPageManager& pm_;
  Context& c_;
  int32_t sessionID_;
  int32_t total_ = 0;
  int problems_ = 0;
  std::vector<int32_t> fsmPages_;
  std::map<int32_t, std::string> owners_;
};

void Check(Context& c) {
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
    c.Print("problem: " + Utf8(e.Message()));
    throw ReportedFailure("problems found");
  }
  OpenDatabase& open = *opened;
  Checker checker(open.db, open.session.SessionID, c);
  checker.Run();
  if (checker.Problems() > 0) throw ReportedFailure("problems found");
  c.Print("ok");
}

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
