// The local session: how it finds, makes, attaches to, borrows and releases
// the database objects of the global database list, its transactions, the
// errors of a detached session, and views over a stand-in SQL processor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/sql/DVELexer.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVEMemRecordManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETempEngine.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::TempFolder;

// Text that the detached-session tests expect. Each appends its own code, so 10813 gives "Nil
// pointer occured - Native error: 10813".
constexpr char kNil[] = "Nil pointer occured - Native error: ";

// The tests compare this count with an earlier reading, not with zero, because the list can
// already hold objects that a test did not make, such as "MEMORY".
int32_t ListCount() {
  return DVEDatabaseDataList().Count();
}

// Compares the address only and never reads through d, so a test may ask about an object that has
// already been freed. The answer means something only while no newer object can have taken that
// address.
bool InList(const TDVEDatabaseData* d) {
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  // Held for the whole walk, so the count and the indexes stay true while other threads add or
  // remove objects.
  std::lock_guard lock(list);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Get(i) == d) return true;
  return false;
}

// A session over one disk file with the database component's defaults.
std::unique_ptr<TDVELocalSession> DiskSession(const std::string& file) {
  auto s = std::make_unique<TDVELocalSession>();
  s->DatabaseFileName = file;
  // Designated initializers have to name the members in the order in which the struct declares
  // them.
  s->Options = {.MaxSessionCount = 4, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
  // Far more patient than a bare session, whose RetryCount starts at 1.
  s->LockParams = {.RetryCount = 100, .Delay = 1};
  return s;
}

// An in-memory database session: the component puts the name in both.
std::unique_ptr<TDVELocalSession> MemorySession(const std::string& name) {
  auto s = std::make_unique<TDVELocalSession>();
  s->InMemory = true;
  s->DatabaseName = name;
  s->DatabaseFileName = name;
  return s;
}

// Sets no name: the Temporary flag alone leads the session to the shared temporary object.
std::unique_ptr<TDVELocalSession> TempSession() {
  auto s = std::make_unique<TDVELocalSession>();
  s->Temporary = true;
  return s;
}

// Gives each test its own folder with one freshly created database file, and checks afterwards
// that the global list is back to its earlier size. A test that connects must therefore disconnect
// or destroy its sessions, or the check in TearDown fails.
class LocalSessionDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir.File("local.adb");
    auto maker = DiskSession(file);
    maker->CreateDatabase();
    // Read after the creation. The maker is still alive here but already detached, so it adds
    // nothing to the baseline.
    startCount = ListCount();
  }
  // Runs after the locals of the test body are destroyed, so a session that a test left connected
  // has already disconnected through its destructor.
  void TearDown() override { EXPECT_EQ(ListCount(), startCount) << "a database object was left behind"; }

  // A fixture member, so it outlasts every session that a test body makes over its files.
  TempFolder dir;
  std::string file;
  int32_t startCount = 0;
};

// SessionID -1 marks a session that no database object has numbered; the first session to connect
// to an object gets 1.
TEST(LocalSession, StartsDetachedWithOneLockRetryAndEmptySessionVariables) {
  TDVELocalSession s;
  EXPECT_FALSE(s.GetConnected());
  EXPECT_EQ(s.DatabaseData(), nullptr);
  EXPECT_EQ(s.Transaction(), nullptr);
  EXPECT_EQ(s.SessionID, -1);
  EXPECT_EQ(s.LockParams.RetryCount, 1);
  ASSERT_NE(s.SessionVariables, nullptr);
  EXPECT_EQ(s.SessionVariables->Count(), 0);
  EXPECT_TRUE(s.IsLocalSession());
}

TEST_F(LocalSessionDisk, ConnectingTwiceConnectsOnceAndDisconnectingADetachedSessionDoesNothing) {
  auto s = DiskSession(file);
  s->SetConnected(false);
  EXPECT_FALSE(s->GetConnected());
  s->SetConnected(true);
  TDVEDatabaseData* d = s->DatabaseData();
  ASSERT_NE(d, nullptr);
  // If this connected a second time, the count below would be 2 and the single disconnect at the
  // end would not free the object.
  s->SetConnected(true);
  EXPECT_EQ(s->DatabaseData(), d);
  EXPECT_EQ(d->GetSessionsCount(), 1);
  EXPECT_EQ(s->SessionID, 1);
  EXPECT_EQ(ListCount(), startCount + 1);
  s->SetConnected(false);
  // The count went from 1 to 0, which frees a disk object. From here on d may only be compared,
  // not used.
  EXPECT_FALSE(InList(d));
}

TEST_F(LocalSessionDisk, TwoSessionsShareOneObjectThatTheLastDisconnectFrees) {
  auto a = DiskSession(file);
  auto b = DiskSession(file);
  // With the narrow name emptied, b can find the object only through the UTF-16 name, which shows
  // that both forms lead to the same list entry.
  b->DatabaseFileName.clear();
  // Widens each char by itself, which gives the right UTF-16 only for an ASCII path.
  b->DatabaseFileNameUnicode = std::u16string(file.begin(), file.end());  // the other form of the name
  a->SetConnected(true);
  b->SetConnected(true);
  // The cast also checks that a session with a file name gets the disk kind of object.
  auto* d = dynamic_cast<TDVEDiskDatabaseData*>(a->DatabaseData());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(b->DatabaseData(), d);
  EXPECT_EQ(d->GetSessionsCount(), 2);
  EXPECT_NE(a->SessionID, b->SessionID);

  a->SetConnected(false);
  // An ASSERT, because the next line reads through d and must not run if the object is gone.
  ASSERT_TRUE(InList(d));
  EXPECT_TRUE(d->IsOpened());
  EXPECT_FALSE(b->TableExists(u"none"));
  b->SetConnected(false);
  EXPECT_FALSE(InList(d));
}

// Four sessions race to find or make the object for one file. If the search and the insertion were
// not one step under a lock, two threads could each make an object, and the pointer and list count
// checks would fail.
TEST_F(LocalSessionDisk, SessionsConnectingOnSeveralThreadsFindOneObject) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<TDVELocalSession>> sessions;
  // All sessions exist before the first thread starts, because the threads keep references to the
  // vector's elements and a growing vector would move them.
  for (int i = 0; i < kThreads; ++i) sessions.push_back(DiskSession(file));
  {
    std::vector<std::thread> threads;
    for (auto& s : sessions) threads.emplace_back([&s] { s->SetConnected(true); });
    // The joins come before any check, so the main thread reads the sessions only when nobody
    // writes to them.
    for (auto& t : threads) t.join();
  }
  TDVEDatabaseData* d = sessions[0]->DatabaseData();
  ASSERT_NE(d, nullptr);
  for (auto& s : sessions) EXPECT_EQ(s->DatabaseData(), d);
  EXPECT_EQ(d->GetSessionsCount(), kThreads);
  EXPECT_EQ(ListCount(), startCount + 1);
  {
    std::vector<std::thread> threads;
    // The disconnects race as well. TearDown then checks that the object was freed although no
    // thread could know in advance that it would be the last.
    for (auto& s : sessions) threads.emplace_back([&s] { s->SetConnected(false); });
    for (auto& t : threads) t.join();
  }
}

// Attaching and connecting are two states. Asking for the version gives the session an object, and
// GetConnected answers true from then on, but the object's own session count stays at 0.
TEST_F(LocalSessionDisk, TheFormatVersionAttachesWithoutConnecting) {
  auto s = DiskSession(file);
  EXPECT_GT(s->GetFormatVersion(), 0.0);
  TDVEDatabaseData* d = s->DatabaseData();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(s->GetConnected());
  EXPECT_EQ(d->GetSessionsCount(), 0);
  // Already "connected": the object never sees this session connect.
  s->SetConnected(true);
  EXPECT_EQ(d->GetSessionsCount(), 0);
  // Releases the object even though its count never rose, so the release cannot depend on a count
  // going from 1 to 0.
  s->SetConnected(false);
  EXPECT_FALSE(InList(d));
  EXPECT_FALSE(s->GetConnected());
}

// The session count sees only the connected session, so it drops from 1 to 0 while another session
// still points at the object. Freeing on that count alone would leave the attached session with a
// dangling pointer.
TEST_F(LocalSessionDisk, AnAttachedSessionKeepsTheObjectItUsesWhenTheLastConnectedOneLeaves) {
  auto connected = DiskSession(file);
  connected->SetConnected(true);
  TDVEDatabaseData* d = connected->DatabaseData();
  auto attached = DiskSession(file);
  const double version = attached->GetFormatVersion();
  ASSERT_EQ(attached->DatabaseData(), d);
  connected->SetConnected(false);
  // The attached session still answers from a live object.
  ASSERT_TRUE(InList(d));
  EXPECT_EQ(attached->GetFormatVersion(), version);
  EXPECT_GT(attached->GetTotalPageCount(), 0);
  attached->SetConnected(false);
  EXPECT_FALSE(InList(d));
}

TEST_F(LocalSessionDisk, TheOtherAttachingCallsAttachToo) {
  // Each entry pairs a name for the failure trace with a call that checks its own result; the loop
  // checks the attachment that all of them share.
  const std::vector<std::pair<const char*, std::function<void(TDVELocalSession&)>>> calls = {
      {"GetTotalPageCount", [](TDVELocalSession& s) { EXPECT_GT(s.GetTotalPageCount(), 0); }},
      {"GetFreePageCount", [](TDVELocalSession& s) { EXPECT_GE(s.GetFreePageCount(), 0); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    auto s = DiskSession(file);
    call(*s);
    ASSERT_NE(s->DatabaseData(), nullptr);
    EXPECT_EQ(s->DatabaseData()->GetSessionsCount(), 0);
    // Has to be explicit: the list is checked while s is still alive, so its destructor would come
    // too late.
    s->SetConnected(false);
    EXPECT_EQ(ListCount(), startCount);
  }
}

// Unlike the attaching calls, these take an object only for the length of the call. Afterwards the
// session is detached again and the list has its old size.
TEST_F(LocalSessionDisk, TheBorrowingCallsLeaveNothingBehind) {
  // Each lambda returns false for the plain, unencrypted database file of the fixture. The third
  // negates its answer for that reason, so one EXPECT_FALSE serves all entries.
  const std::vector<std::pair<const char*, std::function<bool(TDVELocalSession&)>>> calls = {
      {"IsDatabaseEncrypted", [](TDVELocalSession& s) { return s.IsDatabaseEncrypted(); }},
      {"IsDatabaseEncryptedByPassword", [](TDVELocalSession& s) { return s.IsDatabaseEncryptedByPassword(); }},
      {"IsVivadozudDatabaseFile", [](TDVELocalSession& s) { return !s.IsVivadozudDatabaseFile(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    auto s = DiskSession(file);
    EXPECT_FALSE(call(*s));
    EXPECT_EQ(s->DatabaseData(), nullptr);
    EXPECT_EQ(ListCount(), startCount);
  }
}

// A borrowing call may find an object that somebody else holds. It must then give it back without
// closing it and without changing the holder's count of 1.
TEST_F(LocalSessionDisk, ABorrowingCallUsesTheObjectAnotherSessionHoldsAndLeavesItOpen) {
  auto holder = DiskSession(file);
  holder->SetConnected(true);
  TDVEDatabaseData* d = holder->DatabaseData();
  auto s = DiskSession(file);
  EXPECT_TRUE(s->IsVivadozudDatabaseFile());
  EXPECT_EQ(s->DatabaseData(), nullptr);
  EXPECT_TRUE(InList(d));
  EXPECT_EQ(d->GetSessionsCount(), 1);
  // An attached session keeps its own object.
  s->SetConnected(true);
  // The borrowing call must not drop the pointer that the session held before the call.
  EXPECT_FALSE(s->IsDatabaseEncrypted());
  EXPECT_EQ(s->DatabaseData(), d);
  s->SetConnected(false);
  holder->SetConnected(false);
}

// The refusal looks at the whole process, not at the calling session: s is detached, and the open
// object belongs to holder.
TEST_F(LocalSessionDisk, CreatingADatabaseThatIsOpenInTheProcessRaises20092) {
  auto holder = DiskSession(file);
  holder->SetConnected(true);
  auto s = DiskSession(file);
  EXPECT_DVE_ERROR(s->CreateDatabase(), 20092,
                   "Cannot create database. Database is already open - Native error: 20092");
  // The refused session must not stay attached to the object that it ran into.
  EXPECT_EQ(s->DatabaseData(), nullptr);
  holder->SetConnected(false);
}

TEST_F(LocalSessionDisk, CreatingADatabaseLeavesTheSessionDetached) {
  auto s = DiskSession(dir.File("new.adb"));
  s->CreateDatabase();
  EXPECT_FALSE(s->GetConnected());
  EXPECT_EQ(ListCount(), startCount);
  EXPECT_TRUE(s->GetDatabaseExists());
  s->SetConnected(true);
  // A count of 1 and not 2 shows that the creation left no session registered behind.
  EXPECT_EQ(s->DatabaseData()->GetSessionsCount(), 1);
  s->SetConnected(false);

  // A failed creation releases the new object too.
  auto bad = DiskSession(dir.File("missing/folder.adb"));
  EXPECT_ANY_THROW(bad->CreateDatabase());
  EXPECT_FALSE(bad->GetConnected());
  EXPECT_EQ(ListCount(), startCount);
}

// A session that holds an object counts as connected, so a failed connect has to let go of the
// object again, or GetConnected would answer true for a database that never opened.
TEST_F(LocalSessionDisk, AFailedConnectLeavesTheSessionDetachedAndTheObjectReleased) {
  auto s = DiskSession(dir.File("absent.adb"));
  EXPECT_ANY_THROW(s->SetConnected(true));
  EXPECT_FALSE(s->GetConnected());
  EXPECT_EQ(ListCount(), startCount);
}

TEST_F(LocalSessionDisk, TheDatabaseExistsByItsFileOrAMemoryDatabaseByTheList) {
  auto wide = std::make_unique<TDVELocalSession>();
  wide->DatabaseFileNameUnicode = std::u16string(file.begin(), file.end());
  // No file of this name exists, so a true answer can come only from the UTF-16 name.
  wide->DatabaseFileName = dir.File("other.adb");  // the UTF-16 name wins
  EXPECT_TRUE(wide->GetDatabaseExists());
  EXPECT_FALSE(DiskSession(dir.File("other.adb"))->GetDatabaseExists());
  // With no name in either form the answer is false, not an error.
  EXPECT_FALSE(TDVELocalSession().GetDatabaseExists());

  auto memory = MemorySession("EXISTS_MEM");
  // Asking must not make the database: TearDown would notice the extra list entry.
  EXPECT_FALSE(memory->GetDatabaseExists());
  // Nothing in this test makes "MEMORY"; it is found because it already stands in the list.
  EXPECT_TRUE(MemorySession("MEMORY")->GetDatabaseExists());
}

TEST_F(LocalSessionDisk, CloseWithoutDatabaseLeavesTheObjectsSessionCount) {
  auto s = DiskSession(file);
  s->SetConnected(true);
  TDVEDatabaseData* d = s->DatabaseData();
  // Drops the session's pointer without telling the object, so the object still counts one session
  // and stays in the list.
  s->CloseLocalSessionWithoutDatabase();
  EXPECT_FALSE(s->GetConnected());
  EXPECT_EQ(d->GetSessionsCount(), 1);
  EXPECT_TRUE(InList(d));
  // What the engine's owner of the object does in a real run.
  d->DisconnectSession(*s);
  d->FreeIfNoSessionsConnected();
}

// ---- In-memory databases and "TEMP" ----

TEST(LocalSessionMemory, SessionsOfAMemoryDatabaseTakeIdsFromItsCounter) {
  const int32_t before = ListCount();
  auto a = MemorySession("IDS_MEM");
  auto b = MemorySession("IDS_MEM");
  a->SetConnected(true);
  b->SetConnected(true);
  EXPECT_EQ(a->DatabaseData(), b->DatabaseData());
  EXPECT_TRUE(a->DatabaseData()->InMemory());
  EXPECT_EQ(a->SessionID, 1);
  EXPECT_EQ(b->SessionID, 2);
  // Kept before the disconnects, which clear the pointer in both sessions.
  TDVEDatabaseData* d = a->DatabaseData();
  a->SetConnected(false);
  b->SetConnected(false);
  // A memory database lives for the rest of the run.
  EXPECT_TRUE(InList(d));
  EXPECT_EQ(ListCount(), before + 1);
  // Memory databases outlive their last session, so the test removes its own. Left in the list, it
  // would be found again if the test ran twice in one process, and the growth by one would no
  // longer hold.
  DVEDatabaseDataList().Free(d);
}

TEST(LocalSessionMemory, TableExistsAttachesWithoutConnecting) {
  auto s = MemorySession("TABLES_MEM");
  EXPECT_FALSE(s->TableExists(u"T"));
  TDVEDatabaseData* d = s->DatabaseData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSessionsCount(), 0);
  // Does nothing, since the attached session already counts as connected; the object's count
  // therefore stays at 0.
  s->SetConnected(true);
  EXPECT_EQ(d->GetSessionsCount(), 0);
  s->SetConnected(false);
  EXPECT_EQ(s->DatabaseData(), nullptr);
  DVEDatabaseDataList().Free(d);
}

TEST(LocalSessionMemory, CreatingAMemoryDatabaseLeavesItInTheList) {
  auto s = MemorySession("CREATED_MEM");
  s->CreateDatabase();
  EXPECT_FALSE(s->GetConnected());
  EXPECT_TRUE(s->GetDatabaseExists());
  // Refused although no session is connected: for a memory database, standing in the list is
  // enough to count as open.
  EXPECT_DVE_ERROR(s->CreateDatabase(), 20092);
  // The session is detached after the creation and has no pointer to offer, so the object is
  // looked up in the list by its name.
  TDVEDatabaseData* d = FindDatabaseData(true, false, "CREATED_MEM", {});
  ASSERT_NE(d, nullptr);
  DVEDatabaseDataList().Free(d);
}

TEST(LocalSessionMemory, ATemporarySessionFindsTEMP) {
  auto s = TempSession();
  s->SetConnected(true);
  EXPECT_EQ(s->DatabaseData(), DVETemporaryDatabase());
  s->SetConnected(false);
  // The shared temporary object outlives the session, so unlike the named memory databases it is
  // not freed here.
  EXPECT_TRUE(InList(DVETemporaryDatabase()));
}

// A memory table with an integer and a text field, its rows put in and read
// back through the table object.
class MemoryTableRows {
 public:
  // The session must already be connected or attached, because its database object makes the
  // table. The table then stays with that object.
  MemoryTableRows(TDVELocalSession& session, const char16_t* name) {
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = name;
    table = dynamic_cast<TDVEMemoryTableData*>(session.DatabaseData()->CreateTableData(cursor));
    TDVEFieldDefs fields;
    // The order of the two calls fixes the field numbers that Insert and Read use: 0 for Id and 1
    // for Name.
    Add(fields, u"Id", aftInteger, 0);
    Add(fields, u"Name", aftString, 20);
    table->CreateTable(cursor, &fields, nullptr, nullptr);
  }
  // Puts the row straight into the record manager, past the cursor layer. The transaction tests
  // use it before StartTransaction, so these rows must survive a rollback.
  void Insert(int32_t id, const char* text) {
    const TDVEFieldDefs& defs = table->FieldManager()->FieldDefs();
    std::vector<uint8_t> r(static_cast<size_t>(table->GetRecordBufferSize()), 0);
    // All bits set means that every field starts as NULL, and storing a value clears the field's
    // bit. A null text skips the store, so Insert(2, nullptr) later reads as "2:<NULL>".
    std::memset(r.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
    SetRecordBufferFieldData(0, defs, &id, r.data());
    if (text) SetRecordBufferFieldData(1, defs, text, r.data());
    TDVERecordID rid;
    // ASSERT leaves only this function, not the calling test, and it needs the void return type.
    ASSERT_TRUE(table->RecordManager()->AddRecord(r.data(), rid, cursor.Session->SessionID));
  }
  // "id:name" per live row, "<NULL>" for a NULL name.
  static std::vector<std::string> Read(TDVEMemoryTableData& t) {
    // Rows come out in slot order, so the expected lists in the tests follow the order of
    // insertion. Static, so that it can also read a table that was loaded from a stream and has no
    // helper object.
    std::vector<std::string> rows;
    TDVEMemoryRecordManager& m = *t.MemoryRecordManager();
    const TDVEFieldDefs& defs = t.FieldManager()->FieldDefs();
    for (int32_t slot = 0; slot < m.AllocatedRecordCount(); ++slot) {
      // The allocated count includes deleted slots, whose buffers would otherwise show up as rows.
      if (m.IsSlotDeleted(slot)) continue;
      int32_t id = 0;
      // The Name field's 20 characters and a terminating zero.
      char name[21] = {};
      GetRecordBufferFieldData(0, defs, &id, m.SlotBuffer(slot));
      const bool hasName = GetRecordBufferFieldData(1, defs, name, m.SlotBuffer(slot));
      rows.push_back(std::to_string(id) + ":" + (hasName ? name : "<NULL>"));
    }
    return rows;
  }

  testing::FakeCursor cursor;
  // Not deleted here. It stays readable after the session disconnects, but not once the database
  // object has been freed.
  TDVEMemoryTableData* table = nullptr;

 private:
  static void Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
  }
};

TEST(LocalSessionMemory, ADatabaseSavedThroughOneSessionLoadsWithTheSameRowsThroughAnother) {
  auto source = MemorySession("SAVED_MEM");
  auto target = MemorySession("LOADED_MEM");
  source->SetConnected(true);
  target->SetConnected(true);
  MemoryTableRows people(*source, u"People");
  people.Insert(1, "Ann");
  people.Insert(2, nullptr);
  MemoryTableRows pets(*source, u"Pets");
  pets.Insert(7, "Cat");

  TDVEMemoryStream image;
  source->SaveDatabaseToStream(image, acaZLIB, 1, 0);
  // Saving leaves the position behind the last byte written, and loading reads from the current
  // position, so the stream has to be rewound.
  image.SetPosition(0);
  target->LoadDatabaseFromStream(image);

  TDVEWideStringList names;
  target->GetTablesList(names);
  ASSERT_EQ(names.Count(), 2);
  for (auto* original : {people.table, pets.table}) {
    SCOPED_TRACE(std::string(original->TableName().begin(), original->TableName().end()));
    // A search needs only the table name; this cursor has no session.
    testing::FakeCursor find;
    find.TableName = original->TableName();
    auto* loaded = dynamic_cast<TDVEMemoryTableData*>(target->DatabaseData()->FindTableData(find));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MemoryTableRows::Read(*loaded), MemoryTableRows::Read(*original));
  }
  // Pins the source to literal rows. Without this, two empty tables would also pass the comparison
  // in the loop.
  EXPECT_EQ(MemoryTableRows::Read(*people.table), (std::vector<std::string>{"1:Ann", "2:<NULL>"}));

  for (TDVELocalSession* s : {source.get(), target.get()}) {
    TDVEDatabaseData* d = s->DatabaseData();
    s->SetConnected(false);
    DVEDatabaseDataList().Free(d);
  }
}

// ---- Transactions ----

TEST(LocalSessionTransactions, TEMPRefusesOneAndAMemoryDatabaseAcceptsOne) {
  auto temp = TempSession();
  temp->SetConnected(true);
  EXPECT_DVE_ERROR(temp->StartTransaction(), 10831,
                   "Cannot start transaction. Only disk databases are allowed for this - Native error: 10831");
  EXPECT_FALSE(temp->GetInTransaction());

  // "MEMORY" is the standing memory database, so the test leaves it in the list.
  auto s = MemorySession("MEMORY");
  s->SetConnected(true);
  s->StartTransaction();
  ASSERT_TRUE(s->GetInTransaction());
  EXPECT_EQ(s->GetTransaction(), s->Transaction());
  EXPECT_EQ(s->Transaction()->DatabaseData(), s->DatabaseData());
  EXPECT_EQ(s->Transaction()->Session(), s.get());
  // The refused second start must leave the first transaction open, because the Commit that
  // follows has to succeed.
  EXPECT_DVE_ERROR(s->StartTransaction(), 10814,
                   "Transaction already started in database 'MEMORY' - Native error: 10814");
  s->Commit(false);
  EXPECT_FALSE(s->GetInTransaction());
  EXPECT_DVE_ERROR(s->Commit(true), 10816, "Transaction is not started in database 'MEMORY' - Native error: 10816");
  EXPECT_DVE_ERROR(s->Rollback(), 10818, "Transaction is not started in database 'MEMORY' - Native error: 10818");
  s->StartTransaction();
  s->Rollback();
  EXPECT_FALSE(s->GetInTransaction());
}

// The check for a missing object comes before the check for a missing transaction: Commit gives
// 10815 here, but 10816 on a connected session with no transaction.
TEST(LocalSessionTransactions, ADetachedSessionHasNoneToStartOrEnd) {
  TDVELocalSession s;
  EXPECT_DVE_ERROR(s.StartTransaction(), 10813, std::string(kNil) + "10813");
  EXPECT_DVE_ERROR(s.Commit(false), 10815, std::string(kNil) + "10815");
  EXPECT_DVE_ERROR(s.Rollback(), 10817, std::string(kNil) + "10817");
}

TEST(LocalSessionTransactions, DisconnectingRollsTheOpenTransactionBack) {
  auto s = MemorySession("ROLLBACK_MEM");
  s->SetConnected(true);
  MemoryTableRows rows(*s, u"T");
  rows.Insert(1, "kept");
  // False skips the search for a view, so this is a plain table cursor.
  std::unique_ptr<TDVECursor> c = s->CreateCursor(u"T", false);
  c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  uint8_t* buffer = c->AllocateRecordBuffer();
  c->CurrentRecordBuffer = buffer;
  // Started after the row "kept" went in, so only the row posted below belongs to the transaction.
  s->StartTransaction();
  c->InternalInitRecord(c->CurrentRecordBuffer, true);
  const int32_t id = 2;
  c->SetFieldData(0, &id, c->CurrentRecordBuffer);
  c->SetFieldData(1, "gone", c->CurrentRecordBuffer);
  c->InternalPost(true);
  // The post reports failure through the cursor's error fields, so without this check a failed
  // post would show up only as a missing row.
  ASSERT_EQ(c->ErrorCode, 0) << platform::Utf16ToUtf8(c->ErrorMessage);
  // An uncommitted row already stands in the table's slots, so the rollback has something real to
  // remove.
  EXPECT_EQ(MemoryTableRows::Read(*rows.table), (std::vector<std::string>{"1:kept", "2:gone"}));
  TDVEDatabaseData* d = s->DatabaseData();
  s->SetConnected(false);
  EXPECT_FALSE(s->GetInTransaction());
  // The table can still be read after the disconnect because a memory database stays in the list.
  EXPECT_EQ(MemoryTableRows::Read(*rows.table), std::vector<std::string>{"1:kept"});
  // The order matters: the buffer goes back to the cursor that allocated it, then the cursor goes,
  // and the database under both is freed last.
  c->FreeRecordBuffer(buffer);
  c.reset();
  DVEDatabaseDataList().Free(d);
}

// Two sessions share one memory database. One holds a shared lock on the table, which makes the
// other's commit fail; the failed commit must leave a transaction that can still be rolled back.
TEST(LocalSessionTransactions, AFailedCommitKeepsTheTransactionUntilTheRollback) {
  platform::TestClock clock;
  // Puts the test clock in place for this scope, so that waiting for the lock does not hang on
  // real time.
  platform::ScopedClock scoped(clock);
  auto a = MemorySession("COMMIT_MEM");
  auto b = MemorySession("COMMIT_MEM");
  a->SetConnected(true);
  b->SetConnected(true);
  MemoryTableRows rows(*a, u"T");
  rows.Insert(1, "kept");
  std::unique_ptr<TDVECursor> c = a->CreateCursor(u"T", false);
  c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  uint8_t* buffer = c->AllocateRecordBuffer();
  c->CurrentRecordBuffer = buffer;
  a->StartTransaction();
  c->InternalInitRecord(c->CurrentRecordBuffer, true);
  const int32_t id = 2;
  c->SetFieldData(0, &id, c->CurrentRecordBuffer);
  c->SetFieldData(1, "new", c->CurrentRecordBuffer);
  c->InternalPost(true);
  ASSERT_EQ(c->ErrorCode, 0) << platform::Utf16ToUtf8(c->ErrorMessage);
  // The other session is reading the table.
  ASSERT_TRUE(rows.table->TryToLockTableS(b->SessionID, false));
  EXPECT_DVE_ERROR(a->Commit(false), 10826);
  EXPECT_TRUE(a->GetInTransaction());
  // The posted row is already out of the table's slots after the failed commit, although the
  // transaction still counts as open until the rollback.
  EXPECT_EQ(MemoryTableRows::Read(*rows.table), std::vector<std::string>{"1:kept"});
  // Locks are kept by session number, so the release has to name the session that took the lock.
  ASSERT_TRUE(rows.table->TryToUnlockTableS(b->SessionID));
  a->Rollback();
  EXPECT_FALSE(a->GetInTransaction());
  c->FreeRecordBuffer(buffer);
  c.reset();
  // Read before the disconnect clears it. Both sessions must leave before the object is freed,
  // since both point at it.
  TDVEDatabaseData* d = a->DatabaseData();
  a->SetConnected(false);
  b->SetConnected(false);
  DVEDatabaseDataList().Free(d);
}

TEST_F(LocalSessionDisk, DisconnectingEndsAnOpenTransaction) {
  auto s = DiskSession(file);
  s->SetConnected(true);
  s->StartTransaction();
  s->SetConnected(false);
  EXPECT_FALSE(s->GetInTransaction());
  // Also shows that an open transaction does not keep the database object alive.
  EXPECT_EQ(ListCount(), startCount);
  // Destroying a session in a transaction disconnects it as well.
  s->SetConnected(true);
  s->StartTransaction();
  // No check follows here: the list check in TearDown fails if the destructor leaves the object
  // behind.
  s.reset();
}

// ---- A detached session ----

TEST(LocalSessionDetached, ForwardsThatNeedTheObjectRaiseNilPointerEachWithItsCode) {
  TDVELocalSession s;
  TDVELexer lexer(u"", nullptr);
  TToken token;
  TDVEVariant result;
  TDVESQLParams params;
  platform::TStringList names;
  TDVEWideStringList wideNames;
  std::u16string sql;
  const std::vector<std::pair<int32_t, std::function<void()>>> calls = {
      {11235, [&] { s.FlushFileBuffers(); }},
      {11969, [&] { s.SetTableComment(u"T", u"c"); }},
      {12000, [&] { s.CreateStoredFunction(u"CREATE FUNCTION F"); }},
      {12104, [&] { s.CreateStoredFunction(nullptr, u"CREATE FUNCTION F"); }},
      {12108,
       [&] {
         std::unique_ptr<TDVEObject> f;
         std::u16string script = u"old";
         // The error is caught only to look at the output text, then thrown on so that the check
         // in the loop below still sees its code.
         try {
           s.ParseStoredFunction(lexer, token, f, script);
         } catch (...) {
           EXPECT_TRUE(script.empty());  // the out text is cleared first
           throw;
         }
       }},
      {12001, [&] { s.DropStoredFunction(u"F"); }},
      {12209, [&] { s.AlterStoredFunction(u"F", u"x"); }},
      {12223, [&] { s.AlterStoredFunctionRename(u"F", u"G"); }},
      {12002, [&] { s.ExecuteStoredFunction(u"F", result, params); }},
      {12003, [&] { s.FindStoredFunction(u"F"); }},
      {12475, [&] { s.GetStoredFunctionByName(u"F"); }},
      {12090,
       [&] {
         std::unique_ptr<TDVEObject> p;
         s.ParseStoredFunctionParams(lexer, nullptr, token, p);
       }},
      {12004, [&] { s.GetStoredFunctions(names, nullptr, true); }},
      {12005, [&] { s.GetStoredFunctions(wideNames, nullptr, true); }},
      {12139, [&] { s.ExportStoredFunctionsToSQL(sql); }},
      {12565, [&] { s.CreateView(u"V", u"SELECT * FROM T", nullptr, false, u""); }},
      {12566, [&] { s.DropView(u"V", false); }},
  };
  for (const auto& [code, call] : calls) {
    SCOPED_TRACE(code);
    EXPECT_DVE_ERROR(call(), code, std::string(kNil) + std::to_string(code));
  }
}

TEST(LocalSessionDetached, QueriesAnswerEmpty) {
  TDVELocalSession s;
  TDVEWideStringList list;
  // The entry that survives shows that a detached session neither clears the caller's list nor
  // adds to it.
  list.Add(u"kept");
  s.GetTablesList(list);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(s.GetTablesInfo(true).empty());
  const TDVETableState state = s.GetTableState(u"T");
  EXPECT_EQ(state, TDVETableState());
  EXPECT_TRUE(s.GetTableComment(u"T").empty());
  EXPECT_EQ(s.FindView(u"V"), nullptr);
  // This call and the next have no result to check; the test is that they raise nothing without an
  // object.
  s.RemoveAllLocks();
  s.ClearCache();
  EXPECT_FALSE(s.GetConnected());
}

// ---- Views over a stand-in processor ----

// A query cursor with named visible fields.
class QueryCursor : public testing::FakeCursor {
 public:
  // Only the names are set, since the view code under test compares the field count and renames
  // the fields but reads no rows.
  explicit QueryCursor(const std::vector<std::u16string>& fields) {
    VisibleFieldDefs = std::make_unique<TDVEFieldDefs>();
    for (const auto& f : fields) VisibleFieldDefs.Mutable().AddCreated()->SetName(f);
  }
};

// Answers every statement with a cursor of these fields reading these
// objects; the cursor stays with the processor unless given away.
class StandInProcessor : public TDVESQLProcessor {
 public:
  StandInProcessor(std::vector<std::u16string> fields, std::vector<std::u16string> reads, bool givesCursor)
      : Fields(std::move(fields)), Reads(std::move(reads)), GivesCursor(givesCursor) {}
  // The table names are reported before the check for a cursor, so a processor without a cursor
  // can still name its tables. The pointer returned stays owned by Result and dies with the
  // processor unless it is taken over.
  TDVECursor* OpenQuery(TDVEWideStringList* tableNames) override {
    if (tableNames)
      for (const auto& r : Reads) tableNames->Add(r);
    if (!GivesCursor) return nullptr;
    Result = std::make_unique<QueryCursor>(Fields);
    return Result.get();
  }
  // Moves the cursor out, so the caller may destroy the processor and keep the cursor.
  std::unique_ptr<TDVECursor> ResetRootAOCursorInResultDataset() override { return std::move(Result); }

  std::vector<std::u16string> Fields;
  std::vector<std::u16string> Reads;
  bool GivesCursor;
  std::unique_ptr<TDVECursor> Result;
};

// Replaces the one step that would need a real SQL engine. Statements are never parsed: the answer
// depends only on Fields, Reads and GivesCursor, and every statement asked for is recorded.
class ViewSession : public TDVELocalSession {
 public:
  std::unique_ptr<TDVESQLProcessor> InternalCreateSQLProcessor(const std::u16string& sqlStatement) override {
    Statements.push_back(sqlStatement);
    // The processor gets copies, so changing these members in a test affects only the statements
    // that come later.
    return std::make_unique<StandInProcessor>(Fields, Reads, GivesCursor);
  }
  std::vector<std::u16string> Fields = {u"A", u"B"};
  std::vector<std::u16string> Reads = {u"T"};
  bool GivesCursor = true;
  std::vector<std::u16string> Statements;
};

// Every test here names its view "V", so each needs an empty database; freeing the object in
// TearDown provides it.
class LocalSessionViews : public ::testing::Test {
 protected:
  void SetUp() override {
    s.InMemory = true;
    s.DatabaseName = s.DatabaseFileName = "VIEWS_MEM";
    s.SetConnected(true);
  }
  void TearDown() override {
    // Read first, because disconnecting clears the session's pointer while the memory database
    // stays in the list.
    TDVEDatabaseData* d = s.DatabaseData();
    s.SetConnected(false);
    DVEDatabaseDataList().Free(d);
  }
  static std::unique_ptr<TDVEWideStringList> Names(std::initializer_list<const char16_t*> names) {
    auto list = std::make_unique<TDVEWideStringList>();
    for (const char16_t* n : names) list->Add(n);
    return list;
  }
  // Destroyed after TearDown, when it is already detached and no longer points at the freed
  // object.
  ViewSession s;
};

// The tables come from the processor's report, not from the text of the statement, so an empty
// Reads list alone causes the refusal. Nothing may be stored before this check, as the search
// afterwards shows.
TEST_F(LocalSessionViews, AStatementThatReadsNoTableRaises12570) {
  s.Reads.clear();
  EXPECT_DVE_ERROR(s.CreateView(u"V", u"SELECT 1", nullptr, false, u""), 12570,
                   "Error - cannot create view 'V'. Invalid SQL statement - no tables returned: \r\nSELECT 1 - Native "
                   "error: 12570");
  EXPECT_EQ(s.FindView(u"V"), nullptr);
}

TEST_F(LocalSessionViews, MoreColumnNamesThanFieldsRaise12577AndFewerAreAccepted) {
  auto three = Names({u"X", u"Y", u"Z"});
  EXPECT_DVE_ERROR(s.CreateView(u"V", u"SELECT A, B FROM T", three.get(), false, u""), 12577,
                   "Error - cannot create view 'V'. Invalid columns count specified ( 3 ), query returns 2 columns, "
                   "SQL statement: \r\nSELECT A, B FROM T - Native error: 12577");
  EXPECT_EQ(s.FindView(u"V"), nullptr);

  auto one = Names({u"X"});
  s.CreateView(u"V", u"SELECT A, B FROM T", one.get(), true, u"note");
  std::unique_ptr<TDVEViewDef> v = s.FindView(u"V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->SelectStatement, u"SELECT A, B FROM T");
  EXPECT_EQ(v->Comment, u"note");
  EXPECT_TRUE(v->WithCheckOption);
  ASSERT_EQ(v->ColumnNames->Count(), 1);
  EXPECT_EQ(v->ColumnNames->GetString(0), u"X");
  // The tables that the query reported are kept with the view as its children.
  EXPECT_TRUE(v->FindChild(std::u16string_view(u"T")));
  // The database refuses a second view of that name and keeps the first.
  EXPECT_DVE_ERROR(s.CreateView(u"V", u"SELECT B FROM T", nullptr, false, u""), 12623);
  // The statement tells the two definitions apart: had the second replaced the first, it would
  // read only B.
  EXPECT_EQ(s.FindView(u"V")->SelectStatement, u"SELECT A, B FROM T");
  s.DropView(u"V", false);
  EXPECT_EQ(s.FindView(u"V"), nullptr);
}

TEST_F(LocalSessionViews, AViewCursorCarriesTheViewAndItsColumnNames) {
  auto columns = Names({u"X", u"Y"});
  s.CreateView(u"V", u"SELECT A, B FROM T", columns.get(), true, u"note");
  // Creating the view already ran its statement once, so the record is emptied to show what
  // opening the view runs.
  s.Statements.clear();
  std::unique_ptr<TDVECursor> c = s.CreateCursor(u"V", true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(s.Statements, std::vector<std::u16string>{u"SELECT A, B FROM T"});
  EXPECT_TRUE(c->IsView);
  EXPECT_TRUE(c->IsViewWithCheckOption);
  EXPECT_EQ(c->ViewName, u"V");
  EXPECT_EQ(c->Comment, u"note");
  EXPECT_EQ(c->ViewSelect, u"SELECT A, B FROM T");
  // The names are joined with commas and no spaces.
  EXPECT_EQ(c->ViewColumns, u"X,Y");
  // The query delivers A and B; the view's names replace them by position.
  EXPECT_EQ(c->VisibleFieldDefs->GetDef(0)->Name(), u"X");
  EXPECT_EQ(c->VisibleFieldDefs->GetDef(1)->Name(), u"Y");
  // The cursor goes by the view's name, not by the table T that the query reads.
  EXPECT_EQ(c->TableName, u"V");
  EXPECT_EQ(c->Session, &s);
}

TEST_F(LocalSessionViews, AViewWithoutColumnNamesKeepsTheQuerysNames) {
  s.CreateView(u"V", u"SELECT A, B FROM T", nullptr, false, u"");
  std::unique_ptr<TDVECursor> c = s.CreateCursor(u"V", true);
  EXPECT_TRUE(c->ViewColumns.empty());
  EXPECT_FALSE(c->IsViewWithCheckOption);
  EXPECT_EQ(c->VisibleFieldDefs->GetDef(1)->Name(), u"B");
}

TEST_F(LocalSessionViews, AViewWhoseQueryGivesNoCursorRaises12574) {
  s.CreateView(u"V", u"SELECT A, B FROM T", nullptr, false, u"");
  // Switched off only after the view exists, so that opening it, not creating it, meets the
  // missing cursor.
  s.GivesCursor = false;
  EXPECT_DVE_ERROR(s.CreateCursor(u"V", true), 12574,
                   "Error - cannot create view 'V'. Invalid SQL statement - no cursor returned: \r\nSELECT A, B FROM T "
                   "- Native error: 12574");
}

TEST_F(LocalSessionViews, AViewNamingMoreColumnsThanItsQueryNowHasFailsCleanly) {
  auto columns = Names({u"X", u"Y"});
  s.CreateView(u"V", u"SELECT A, B FROM T", columns.get(), false, u"");
  s.Fields = {u"A"};  // the table lost a column since
  // Two names meet a query with one field. This has to end in an error before the second name is
  // applied to a field that is not there.
  EXPECT_ANY_THROW(s.CreateCursor(u"V", true));
}

TEST_F(LocalSessionViews, WithoutOpenViewNoViewIsLookedFor) {
  s.CreateView(u"V", u"SELECT A, B FROM T", nullptr, false, u"");
  s.Statements.clear();
  std::unique_ptr<TDVECursor> c = s.CreateCursor(u"V", false);
  EXPECT_NE(dynamic_cast<TDVELocalCursor*>(c.get()), nullptr);
  EXPECT_FALSE(c->IsView);
  // CreateCursor only prepares the cursor; opening it is left to the caller.
  EXPECT_FALSE(c->IsOpen);
  EXPECT_EQ(c->TableName, u"V");
  EXPECT_EQ(c->Session, &s);
  EXPECT_TRUE(s.Statements.empty());
  // A name that is no view gives the table cursor as well.
  EXPECT_NE(dynamic_cast<TDVELocalCursor*>(s.CreateCursor(u"T", true).get()), nullptr);
}

// The factory sets neither session nor table name, so the caller has to fill in both before using
// the cursor.
TEST(LocalCursorFactory, TheTableLayerGetsANewLocalCursor) {
  std::unique_ptr<TDVECursor> c = DVENewLocalCursor();
  EXPECT_NE(dynamic_cast<TDVELocalCursor*>(c.get()), nullptr);
  EXPECT_EQ(c->Session, nullptr);
  EXPECT_TRUE(c->TableName.empty());
}

}  // namespace
}  // namespace dve
