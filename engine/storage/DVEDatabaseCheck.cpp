/*
 * Checks an open disk database by giving each page it finds in a structure an owner and comparing
 * the result with the free-space map. The page total is read first, then the maps are checked
 * against themselves, and then the system directory leads to the internal files and through the
 * table list to the tables. Each structure claims its pages in one shared owner map, which exposes
 * pages used twice, marked free or out of range. Findings are collected as text, and exceptions
 * from reading a file or table become findings too, so one damaged structure does not hide the
 * rest.
 */
#include "engine/storage/DVEDatabaseCheck.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/DVETableList.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

// Made for a single run: the owner map and the problem list are filled as it goes and not reset.
// It keeps references to the database and its page manager, so both must outlive it.
class Checker {
 public:
  Checker(TDVEDiskDatabaseData& db, int32_t sessionID) : LDb(db), LPm(*db.DiskPageManager()), FSessionID(sessionID) {}

  void Run() {
    // Must come first, since Claim and the page loops take their upper limit from it.
    FTotal = LPm.GetTotalPageCount();
    CheckFreeSpaceMaps();
    const TDVESystemDirectory& dir = *LDb.SystemDirectory();
    Claim(dir.File().Pages(), "the system directory");
    for (const TDVESystemDirectoryListItem& item : dir.Items()) CheckFile(item);
    // These pages were gathered by CheckFreeSpaceMaps and are claimed last, so a structure that
    // wrongly uses one is named as its first owner in the message.
    for (int32_t p : FFsmPages) Claim(p, "the free-space map");
    // Pages a failed clean-up could not free are in use by nothing. A damaged
    // structure cannot claim its pages: then its own problem is the one told.
    if (FProblems.empty())
      for (int32_t p = 0; p < FTotal; ++p)
        if (!FOwners.count(p) && LPm.FreeSpaceManager()->IsPageInUse(p))
          Problem("page " + std::to_string(p) + " is in use but belongs to nothing");
    if (LPm.Suspect().IsSuspect())
      Problem("the store is suspect: " + platform::Utf16ToUtf8(LPm.Suspect().FirstErrorMessage()));
  }
  // Moves the list out, so it is to be called once, after Run.
  std::vector<std::string> TakeProblems() { return std::move(FProblems); }

 private:
  // One line a problem: an engine message may quote damaged bytes.
  void Problem(std::string text) {
    for (char& ch : text)
      if (ch == '\n' || ch == '\r') ch = ' ';
    FProblems.push_back(std::move(text));
  }

  // The first owner of a page keeps it. If table A holds page 7 and table B claims it, the
  // conflict is reported and A stays the owner; a second claim by A itself passes silently. The
  // range is tested first, so the map is not asked about a page that does not exist.
  void Claim(int32_t pageNo, const std::string& owner) {
    if (pageNo < 0 || pageNo >= FTotal) {
      Problem(owner + " uses page " + std::to_string(pageNo) + " beyond the " + std::to_string(FTotal) + " pages");
      return;
    }
    auto [it, fresh] = FOwners.emplace(pageNo, owner);
    if (!fresh) {
      if (it->second != owner)
        Problem("page " + std::to_string(pageNo) + " belongs to " + it->second + " and to " + owner);
      return;
    }
    if (!LPm.FreeSpaceManager()->IsPageInUse(pageNo))
      Problem("page " + std::to_string(pageNo) + " of " + owner + " is marked free");
  }
  void Claim(const TDVEPageArray& pages, const std::string& owner) {
    for (int32_t i = 0; i < pages.ItemCount(); ++i) Claim(pages.Items(i), owner);
  }

  void CheckFreeSpaceMaps() {
    TDVEDatabaseFreeSpaceManager& fsm = *LPm.FreeSpaceManager();
    const TDVEFSMGeometry& g = fsm.Geometry();
    int64_t free = 0;
    for (int32_t p = 0; p < FTotal; ++p) {
      const bool used = fsm.IsPageInUse(p);
      if (!used) ++free;
      if (g.IsFSMPage(p)) FFsmPages.push_back(p);
    }
    // The header's count is compared with the free pages counted one by one in the map.
    if (free != fsm.Header().FreePageCount)
      Problem("the free-space header counts " + std::to_string(fsm.Header().FreePageCount) + " free pages, the map " +
              std::to_string(free));
    for (int32_t e = 0; e < FTotal; e += g.ExtentPageCount) {
      bool any = false;
      bool all = true;
      // The last extent may be cut short: with 20 pages and extents of 8, the one at 16 ends at
      // 20, not 24. The sum is made in 64 bits so that it cannot overflow near the top of the
      // range.
      const int32_t end = std::min<int64_t>(int64_t{e} + g.ExtentPageCount, FTotal);
      for (int32_t p = e; p < end; ++p) {
        const bool used = fsm.IsPageInUse(p);
        any = any || used;
        all = all && used;
      }
      // An extent must be marked used exactly when at least one of its pages is in use.
      if (fsm.IsExtentUsed(e) != any)
        Problem("the extent at page " + std::to_string(e) +
                (any ? " holds pages in use but is marked empty" : " holds no page in use but is marked used"));
      // The full mark is compared only for complete extents; in the example of 20 pages, the
      // extent at 16 has 4 of 8 pages and is left out.
      if (end - e == g.ExtentPageCount && fsm.IsExtentFull(e) != all)
        Problem("the extent at page " + std::to_string(e) +
                (all ? " is full but not marked full" : " is marked full but has free pages"));
    }
  }

  // Reads one internal file's chain and claims its pages.
  void CheckFile(const TDVESystemDirectoryListItem& item) {
    // An exception ends only this file's check. Claims made before it stay in the map, and Run
    // goes on with the next directory entry.
    try {
      switch (item.FileID) {
        case dbftActiveSessionsList:
          Claim(LDb.ActiveSessionsFile()->File()->Pages(), "the active-session file");
          break;
        case dbftTablesList: {
          // The reference is taken first, but its pages and table names are read only after
          // GetTablesInfo has loaded the list.
          TDVETableListFile& list = *LDb.TableListFile();
          LDb.GetTablesInfo(false);  // loads it under its lock
          Claim(list.File().Pages(), "the table list");
          Claim(list.StatePages(), "the table states");
          for (int32_t i = 0; i < list.TableCount(); ++i) CheckTable(list.TableName(i));
          break;
        }
        case dbftStoredFunctionManager: {
          // Read through an object of its own that lives only for this case. The chain has to be
          // opened at the directory's page and read before Pages is asked for.
          TDVEInternalDBFile file(&LPm, diskformat::kPageTypeStoredFunctions, -1, false, false, nullptr);
          file.OpenFile(item.FirstPageNo);
          file.ReadFile(-1, dbstNone, 0);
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
    const std::string owner = "table " + platform::Utf16ToUtf8(name);
    // The table is opened by name in a temporary object, which does the inner checks and returns
    // the pages it owns. If it throws, none of its pages are claimed, and the problem recorded
    // here then keeps Run from reporting them as ownerless.
    try {
      TDVEDiskTableData table(&LDb);
      table.SetTableName(name);
      const TDVEDiskTableCheckResult result = table.CheckTable(FSessionID);
      for (int32_t pageNo : result.OwnedPages) Claim(pageNo, owner);
      for (const std::u16string& text : result.Problems) Problem(owner + ": " + platform::Utf16ToUtf8(text));
    } catch (const std::exception& e) {
      Problem(owner + ": " + e.what());
    }
  }

  TDVEDiskDatabaseData& LDb;
  TDVEDiskPageManager& LPm;
  int32_t FSessionID;
  int32_t FTotal = 0;
  std::vector<std::string> FProblems;
  std::vector<int32_t> FFsmPages;
  // Page number to the first structure that claimed it; a page missing here after all claims
  // belongs to nothing.
  std::map<int32_t, std::string> FOwners;
};

}  // namespace

std::vector<std::string> DVECheckDiskDatabase(TDVEDiskDatabaseData& db, int32_t sessionID) {
  Checker checker(db, sessionID);
  checker.Run();
  return checker.TakeProblems();
}

}  // namespace dve
