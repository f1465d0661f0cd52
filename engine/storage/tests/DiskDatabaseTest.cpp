// The disk database and its table list over real database files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/DVETableList.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::TempFolder;

using Session = testing::DiskSession;

// Makes a database file and leaves it closed, so that a test can open it through whatever object
// it is about. The page size travels in the session's options.
void Create(const std::string& file, uint32_t pageSize = 4096) {
  Session s(file);
  s.Options.PageSize = pageSize;
  TDVEDiskDatabaseData db(file, u"");
  db.CreateDatabase(s);
  EXPECT_FALSE(db.IsOpened());
}

// A view over the given children.
std::unique_ptr<TDVEViewDef> View(const char16_t* name, std::initializer_list<const char16_t*> children) {
  TDVEWideStringList list;
  for (const char16_t* c : children) list.Add(c);
  // The comment is derived from the name, so a test can tell whose comment it got back, such as
  // "about c" for the view c.
  return std::make_unique<TDVEViewDef>(name, u"SELECT 1", list, nullptr, false, u"about " + std::u16string(name));
}

TEST(DiskDatabase, ANewDatabaseHasItsSystemFilesOnPagesFourToSix) {
  TempFolder dir;
  const std::string file = dir.File("new.adb");
  Create(file);
  auto pm = std::make_unique<TDVEDiskPageManager>(TDVELockParams{.RetryCount = 10, .Delay = 1});
  // Goes in by reference as true: the test only looks at the file and changes nothing.
  bool readOnly = true;
  pm->OpenDatabase(file, u"", readOnly, false, false);
  // The directory works through a plain pointer to the page manager, so the manager has to outlive
  // it; being declared later, the directory is destroyed first.
  TDVESystemDirectory sysdir(pm.get());
  sysdir.LoadDirectory();
  ASSERT_EQ(sysdir.Items().size(), 3u);
  EXPECT_EQ(sysdir.GetFileFirstPageNo(dbftActiveSessionsList), 4);
  EXPECT_EQ(sysdir.GetFileFirstPageNo(dbftTablesList), 5);
  EXPECT_EQ(sysdir.GetFileFirstPageNo(dbftStoredFunctionManager), 6);
  EXPECT_EQ(sysdir.Items()[0].FileID, dbftActiveSessionsList);
  // Seven pages numbered 0 to 6, so page 6 is the last one and nothing follows the three system
  // files.
  EXPECT_EQ(pm->GetTotalPageCount(), 7);
  pm->CloseDatabase();
}

TEST(DiskDatabase, SessionsShareOneOpenFileAndTakeTheSmallestFreeIds) {
  TempFolder dir;
  const std::string file = dir.File("shared.adb");
  Create(file);
  TDVEDiskDatabaseData db(file, u"");
  Session a(file), b(file), c(file);
  // Options flow both ways on connecting: this value goes from the first session to the database
  // object, while the page size comes from the file to the session.
  a.Options.RandomSearchRetryCount = 33;
  db.ConnectSession(a);
  TDVEDiskPageManager* first = db.DiskPageManager();
  db.ConnectSession(b);
  EXPECT_EQ(db.DiskPageManager(), first);  // opened once
  EXPECT_EQ(a.SessionID, 1);
  EXPECT_EQ(b.SessionID, 2);
  EXPECT_EQ(a.Options.PageSize, 4096u);  // the file's options
  EXPECT_EQ(db.Options().RandomSearchRetryCount, 33u);
  db.DisconnectSession(a);
  db.ConnectSession(c);
  // The id 1 became free when a left, and it is taken before 3 although b still holds 2.
  EXPECT_EQ(c.SessionID, 1);
  db.DisconnectSession(b);
  // c is still connected, so the file stays open; it closes with the last session to leave.
  EXPECT_TRUE(db.IsOpened());
  db.DisconnectSession(c);
  EXPECT_FALSE(db.IsOpened());
}

TEST(DiskDatabase, AnOpenObjectIsNotFreedAndAClosedOneIs) {
  TempFolder dir;
  const std::string file = dir.File("free.adb");
  Create(file);
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  // The list owns the object and db only points to it. The list is also shared by the whole
  // process, so the test has to get its entry out again.
  auto* db = static_cast<TDVEDiskDatabaseData*>(list.Add(std::make_unique<TDVEDiskDatabaseData>(file, u"")));
  Session s(file);
  db->ConnectSession(s);
  EXPECT_DVE_ERROR(list.Free(db), 10499, "Error - database file is not closed - Native error: 10499");
  db->FreeIfNoSessionsConnected();  // a session is connected: nothing happens
  EXPECT_EQ(FindDatabaseData(false, false, file, u""), db);
  db->DisconnectSession(s);
  // With no session left this frees the object, and db points to nothing valid from here on. That
  // is why the last check looks it up by file name.
  db->FreeIfNoSessionsConnected();
  EXPECT_EQ(FindDatabaseData(false, false, file, u""), nullptr);
}

TEST(DiskDatabase, FileQuestionsWorkOnClosedFilesAndNeverRaiseForNonDatabases) {
  TempFolder dir;
  const std::string file = dir.File("q.adb");
  Create(file);
  TDVEDiskDatabaseData db(file, u"");
  Session s(file);
  // No session has connected: these questions open the file by themselves and close it again, as
  // the IsOpened check after them confirms.
  EXPECT_DOUBLE_EQ(db.GetFormatVersion(s), 13.0);
  // Agrees with the seven pages of a new database, none of which is free.
  EXPECT_EQ(db.GetTotalPageCount(s), 7);
  EXPECT_EQ(db.GetFreePageCount(s), 0);
  EXPECT_TRUE(db.IsVivadozudDatabaseFile(s));
  EXPECT_FALSE(db.IsDatabaseEncrypted(s));
  EXPECT_TRUE(db.IsCryptoParamsValid(s));
  EXPECT_FALSE(db.IsOpened());

  const std::string missing = dir.File("missing.adb");
  TDVEDiskDatabaseData none(missing, u"");
  Session m(missing);
  // A missing file gets plain answers and no exception: not a database, not encrypted, and crypto
  // parameters that count as valid.
  EXPECT_FALSE(none.IsVivadozudDatabaseFile(m));
  EXPECT_FALSE(none.IsDatabaseEncrypted(m));
  EXPECT_TRUE(none.IsCryptoParamsValid(m));

  const std::string broken = dir.File("broken.adb");
  std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
  // The rest of the file is an intact copy, so the missing signature alone must make the answer
  // no.
  bytes[0] = 'X';  // no signature
  testing::WriteWholeFile(broken, bytes);
  TDVEDiskDatabaseData bad(broken, u"");
  Session b(broken);
  EXPECT_FALSE(bad.IsVivadozudDatabaseFile(b));
  EXPECT_FALSE(bad.IsDatabaseEncrypted(b));
}

TEST(DiskDatabase, StreamsAreNotAvailableAndTableObjectsAreDiskTables) {
  TempFolder dir;
  const std::string file = dir.File("s.adb");
  Create(file);
  TDVEDiskDatabaseData db(file, u"");
  Session s(file);
  TDVEMemoryStream stream;
  EXPECT_THROW(db.LoadDatabaseFromStream(s, stream), platform::EAbstractError);
  EXPECT_THROW(db.SaveDatabaseToStream(s, stream, acaNone, 0, 0), platform::EAbstractError);
  FakeCursor c;
  c.TableName = u"T";
  TDVETableData* table = db.CreateTableData(c);
  // The returned pointer is of the base type; the cast shows that the disk database made its own
  // kind of table. The database keeps the object, hence the count of 1.
  ASSERT_NE(dynamic_cast<TDVEDiskTableData*>(table), nullptr);
  EXPECT_EQ(table->TableName(), u"T");
  EXPECT_EQ(db.TableDataCount(), 1);
}

// A disk table object found through its database stays while anyone holds
// it, whoever asks for it to be freed; the last hold given back frees it.
TEST(DiskDatabase, AHeldTableObjectGoesOnlyWithItsLastHold) {
  TempFolder dir;
  const std::string file = dir.File("h.adb");
  Create(file);
  TDVEDiskDatabaseData db(file, u"");
  FakeCursor c;
  c.TableName = u"T";
  // Both calls take a hold, the first by making the object and the second by finding it, so two
  // holds exist after them.
  TDVETableData* made = db.FindOrCreateTableData(c);
  TDVETableData* found = db.FindOrCreateTableData(c);
  ASSERT_EQ(found, made);
  // Neither of these two requests may free the object while holds remain.
  made->FreeIfNoSessionsConnected();
  db.FreeTableDataIfUnused(made);
  EXPECT_EQ(db.TableDataCount(), 1);
  // Holds go from 2 to 1 here, to 2 with HoldTableData, then to 1 and to 0 with the last two
  // releases. FindTableData takes none, otherwise the final release would not free the object.
  db.LetGoTableData(made);
  EXPECT_EQ(db.FindTableData(c), made);
  db.HoldTableData(*made);
  db.LetGoTableData(made);
  EXPECT_EQ(db.FindTableData(c), made) << "one hold is left";
  db.LetGoTableData(found);
  EXPECT_EQ(db.FindTableData(c), nullptr);
  EXPECT_EQ(db.TableDataCount(), 0);
}

TEST(DiskDatabase, TableListOperationsNeedAnOpenFileAndKeepViews) {
  TempFolder dir;
  const std::string file = dir.File("v.adb");
  Create(file);
  TDVEDiskDatabaseData db(file, u"");
  Session s(file);
  TDVEWideStringList list;
  EXPECT_DVE_ERROR(db.GetTablesList(s, list), 11798);  // closed
  db.ConnectSession(s);
  db.CreateView(s, u"V1", View(u"V1", {u"T"}));
  // The name differs from V1 only in case and is taken for the same one.
  EXPECT_DVE_ERROR(db.CreateView(s, u"v1", View(u"v1", {u"T"})), 12568,
                   "Table 'v1' already exists - Native error: 12568");
  db.SetTableComment(u"V1", u"changed");
  // An unknown table gives an empty state and no error.
  EXPECT_EQ(db.GetTableState(u"none"), TDVETableState{});
  // This was the only session, so the file closes here, and the view and its changed comment have
  // to be stored by then.
  db.DisconnectSession(s);

  // Reopened: the views of a database without tables are still there.
  db.ConnectSession(s);
  db.GetTablesList(s, list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetStrings(0), u"V1");
  // The view was created as V1 and is found as v1, with the comment set later and not the "about
  // V1" it was made with.
  EXPECT_EQ(db.GetTableComment(u"v1"), u"changed");
  ASSERT_NE(db.FindView(s, u"V1"), nullptr);
  EXPECT_TRUE(db.TableExists(s, u"V1"));
  db.DropView(s, u"V1", false);
  EXPECT_EQ(db.FindView(s, u"V1"), nullptr);
  db.DisconnectSession(s);
}

// The table list over an open store, with a lock around each cycle.
struct OpenList {
  // Opens the store in the order the parts depend on each other: the directory must be loaded
  // before it can tell on which page the tables list starts. Passing load as false leaves the list
  // unread, for tests that expect Load itself to fail.
  explicit OpenList(const std::string& file, bool load = true) {
    pm = std::make_unique<TDVEDiskPageManager>(TDVELockParams{.RetryCount = 10, .Delay = 1});
    bool readOnly = false;
    pm->OpenDatabase(file, u"", readOnly, true, false);
    sysdir = std::make_unique<TDVESystemDirectory>(pm.get());
    sysdir->LoadDirectory();
    list = std::make_unique<TDVETableListFile>(pm.get());
    list->OpenFile(sysdir->GetFileFirstPageNo(dbftTablesList));
    if (load) list->Load();
  }
  // The list and the directory both point to the page manager, so they go before the database is
  // closed. Save is not called here; a test that wants its changes found by the next OpenList
  // calls it first.
  ~OpenList() {
    list.reset();
    sysdir.reset();
    pm->CloseDatabase();
  }
  // Adds a table the way a caller would, with a new id and an empty state. On a name clash
  // CreateTable raises, so SaveTableState is not reached.
  void AddTable(const std::u16string& name) {
    TDVETableListItem item;
    item.TableID = list->GetNewTableID();
    list->CreateTable(item, {}, name, u"");
    list->SaveTableState(item, {});  // as the disk table does right after
  }
  // Declared first and so destroyed last, which also keeps the order right if the constructor
  // throws and the destructor body does not run.
  std::unique_ptr<TDVEDiskPageManager> pm;
  std::unique_ptr<TDVESystemDirectory> sysdir;
  std::unique_ptr<TDVETableListFile> list;
};

TEST(TableList, StateSlotsFillPagesOfTwoHundredAndFiftySixAndGoWithTheirTables) {
  TempFolder dir;
  const std::string file = dir.File("t.adb");
  Create(file);
  OpenList l(file);
  EXPECT_EQ(l.list->StatesPerPage(), 256);
  // 257 is one more than a page holds: tables 0 to 255 fill the first state page and table 256 has
  // to start a second one.
  for (int i = 0; i < 257; ++i) {
    const std::string n = "T" + std::to_string(i);
    // Widening character by character is enough here, as the names are plain ASCII.
    l.AddTable(std::u16string(n.begin(), n.end()));
  }
  const TDVETableListItem& first = l.list->Item(0);
  const TDVETableListItem& second = l.list->Item(1);
  const TDVETableListItem& last = l.list->Item(256);
  EXPECT_EQ(first.TableStateAddress.PageItemNo, 0);
  EXPECT_EQ(second.TableStateAddress.PageNo, first.TableStateAddress.PageNo);
  // PageItemNo is a byte offset and not an index: a state takes 16 bytes, and 256 of them fill the
  // 4096 bytes of a page.
  EXPECT_EQ(second.TableStateAddress.PageItemNo, 16);
  EXPECT_NE(last.TableStateAddress.PageNo, first.TableStateAddress.PageNo);
  EXPECT_EQ(last.TableStateAddress.PageItemNo, 0);
  EXPECT_EQ(l.list->StatePages().ItemCount(), 2);

  TDVETableState state;
  state.TableState = 77;
  l.list->SaveTableState(last, state);
  EXPECT_EQ(l.list->LoadTableState(last).TableState, 77u);

  // The only table on the second page: its page goes.
  const std::u16string lastName = l.list->TableName(256);
  // The table is given by checksum and name together. The name was copied out beforehand, so it
  // stays valid while its entry is removed.
  l.list->DeleteTable(DVECalcWideStringCRC(lastName, true), lastName);
  EXPECT_EQ(l.list->StatePages().ItemCount(), 1);
  l.list->Save();
  // After saving, the header agrees with the list: 257 tables less one is 256, and they fit on one
  // state page.
  EXPECT_EQ(l.list->Header().StatePageCount, 1u);
  EXPECT_EQ(l.list->Header().TableCount, 256u);
}

TEST(TableList, NamesClashWithoutCaseAndWithViews) {
  TempFolder dir;
  const std::string file = dir.File("n.adb");
  Create(file);
  OpenList l(file);
  l.AddTable(u"ORDERS");
  EXPECT_DVE_ERROR(l.AddTable(u"Orders"), 30394,
                   "Cannot create table. Table 'Orders' already exists - Native error: 30394");
  l.list->CreateView(u"Sales", View(u"Sales", {u"ORDERS"}));
  // Tables and views share one set of names, so a view called Sales blocks a table called SALES.
  EXPECT_DVE_ERROR(l.AddTable(u"SALES"), 30394);
  // Sales depends on ORDERS, found here in lower case; with false the call raises and does not
  // delete the view.
  EXPECT_DVE_ERROR(l.list->DeleteViewsByTable(u"orders", false), 12580);
  EXPECT_DVE_ERROR(l.list->DeleteTable(DVECalcWideStringCRC(u"X", true), u"X"), 40003);

  // The new name equals the old one apart from case, and the table must not be taken as clashing
  // with itself.
  l.list->RenameTable(u"ORDERS", u"orders");
  EXPECT_EQ(l.list->TableName(0), u"orders");
  // The checksum ignores case when its second argument is true, so it is the same before and after
  // the renaming.
  EXPECT_EQ(l.list->Item(0).TableNameCRC, DVECalcWideStringCRC(u"ORDERS", true));
}

TEST(TableList, InfoIsSortedWithViewsAsOperationFifteen) {
  TempFolder dir;
  const std::string file = dir.File("i.adb");
  Create(file);
  OpenList l(file);
  // Added in the order b, A, so a result that merely followed creation would put b first.
  l.AddTable(u"b");
  l.AddTable(u"A");
  l.list->CreateView(u"c", View(u"c", {u"A"}));
  const TDVETableInfoArray infos = l.list->GetTablesInfo(true);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].TableName, u"A");
  EXPECT_EQ(infos[1].TableName, u"b");
  EXPECT_EQ(infos[2].TableName, u"c");
  // A view has no table state of its own to load, so its entry is recognised by this last
  // operation.
  EXPECT_EQ(infos[2].TableState.LastTableOperation, ltoCreateView);
  EXPECT_EQ(infos[2].Comment, u"about c");
}

TEST(TableList, SavedListsReadBackAndEmptyListsStayEmpty) {
  TempFolder dir;
  const std::string file = dir.File("r.adb");
  Create(file);
  {
    // The inner blocks matter: the destructor closes the database before the next OpenList opens
    // the same file.
    OpenList l(file);
    EXPECT_EQ(l.list->TableCount(), 0);
    // An empty list is stored as no bytes at all, not as a header with zero counts.
    EXPECT_EQ(l.list->File().Size(), 0u);
    l.AddTable(u"One");
    l.AddTable(u"Two");
    l.list->CreateView(u"V", View(u"V", {u"One"}));
    l.list->Save();
  }
  {
    OpenList l(file);
    ASSERT_EQ(l.list->TableCount(), 2);
    EXPECT_EQ(l.list->TableName(1), u"Two");
    EXPECT_EQ(l.list->Views().GetCount(), 1);
    l.list->DeleteTable(DVECalcWideStringCRC(u"One", true), u"One");
    l.list->DeleteTable(DVECalcWideStringCRC(u"Two", true), u"Two");
    EXPECT_EQ(l.list->StatePages().ItemCount(), 0);
    l.list->DropView(u"V", false);
    l.list->Save();
    // With both tables and the view gone, saving must bring the file back to 0 bytes, and the last
    // open must accept that as an empty list.
    EXPECT_EQ(l.list->File().Size(), 0u);
  }
  OpenList l(file);
  EXPECT_EQ(l.list->TableCount(), 0);
  EXPECT_EQ(l.list->Views().GetCount(), 0);
}

TEST(TableList, ADamagedViewListIsReportedNotDropped) {
  TempFolder dir;
  const std::string file = dir.File("d.adb");
  Create(file);
  {
    OpenList l(file);
    l.list->CreateView(u"V", View(u"V", {u"T"}));
    l.list->Save();
    // Cut the stored view list short.
    TDVEMemoryStream& s = *l.list->File().DataStream();
    // s refers to the file's own stream, and the view list stands at its end, so dropping 3 bytes
    // damages just that part.
    s.SetSize(s.Size() - 3);
    // Stores the altered stream as it stands; the list's own Save is left out, since it is the
    // damaged bytes that must reach the disk.
    l.list->File().WriteFile(-1, dbstNone, 0);
  }
  // Taken after the damage and with the database closed, to compare with the file once the failed
  // load is over.
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  {
    OpenList l(file, false);
    EXPECT_DVE_ERROR(l.list->Load(), 11959);
    EXPECT_TRUE(l.list->NotLoaded());
  }
  // Neither the failed Load nor the closing may write: an empty list saved over the damaged one
  // would lose the tables for good.
  EXPECT_EQ(testing::ReadWholeFile(file), before);
}

TEST(TableList, NamesThatDoNotMatchTheTableCountAreRefused) {
  TempFolder dir;
  const std::string file = dir.File("c.adb");
  Create(file);
  {
    OpenList l(file);
    l.AddTable(u"One");
    l.AddTable(u"Two");
    l.list->Save();
    // The stored names give way to a list of one name.
    TDVEMemoryStream& s = *l.list->File().DataStream();
    // A copy is needed because s is emptied further down, before the pieces are put together
    // again.
    std::vector<uint8_t> stored(s.Buffer(), s.Buffer() + s.Size());
    // The first four bytes give the length of the names block, counted from the start of the
    // stream, so stored.data() + namesSize is where the rest begins.
    const uint32_t namesSize = platform::GetU32(stored.data());
    TDVEObjectNameArray one;
    one.Add(u"One");
    TDVEMemoryStream replaced;
    one.SaveToStream(replaced, false);
    // Everything behind the names is taken over unchanged, so the comments and the table entries
    // still speak of two tables.
    replaced.Write(stored.data() + namesSize, static_cast<int32_t>(stored.size() - namesSize));
    // Emptying the stream first keeps old bytes from staying behind, as the new content with one
    // name is shorter than the old.
    s.SetSize(0);
    s.Write(replaced.Buffer(), static_cast<int32_t>(replaced.Size()));
    l.list->File().WriteFile(-1, dbstNone, 0);
  }
  OpenList l(file, false);
  // Nothing is cut short here and the parts can be read one by one; the load fails only because 1
  // name does not match 2 tables.
  EXPECT_DVE_ERROR(l.list->Load(), 11960,
                   "Error - the tables list holds 1 names and 2 comments for 2 tables - Native error: 11960");
  EXPECT_TRUE(l.list->NotLoaded());
}

}  // namespace
}  // namespace dve
