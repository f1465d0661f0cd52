// The database component connected: the reference count and the events of
// opening and closing, KeepConnection, adopted and shared handles, the
// session binding, the calls that connect for their own duration, the
// relays, and a session opening databases for its datasets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ExceptionHandler.h"

namespace dve {
namespace {

using platform::TComponent;

// A dataset bound to a database: it logs what the database asks of it and
// leaves the database's list as it closes.
class StandInDataSet : public TComponent, public TDVESessionBoundDataSet {
 public:
  // The log is kept by reference and written on closing, so it must be declared before the dataset
  // and outlive it.
  StandInDataSet(std::string name, std::vector<std::string>& log)
      : TComponent(nullptr), FName(std::move(name)), FLog(log) {}
  const std::string& SessionName() const override { return FSessionName; }
  void SetSessionName(const std::string& name) override { FSessionName = name; }
  void StoreSessionName(const std::string& name) override { FSessionName = name; }
  // Clearing LDatabase after leaving the list keeps the destructor from removing the dataset a
  // second time. A repeated call would only add another log entry.
  void CloseDataSet() override {
    FLog.push_back("close " + FName);
    if (LDatabase != nullptr) LDatabase->RemoveDataset(this);
    LDatabase = nullptr;
  }
  void SetCaseInsensitive(bool value) override { caseInsensitive = value; }
  // Datasets live on the test's stack while the database lives until TearDown. One that is still
  // bound must leave the list here, or the database would keep a pointer to a destroyed object.
  ~StandInDataSet() override {
    if (LDatabase != nullptr) LDatabase->RemoveDataset(this);
  }
  // Does not leave an earlier database, so a dataset that is already bound must be closed before
  // it is bound again.
  void Bind(TDVEDatabase* db) {
    LDatabase = db;
    db->AddDataSet(this);
  }
  bool caseInsensitive = false;

 private:
  std::string FName;
  std::string FSessionName;
  std::vector<std::string>& FLog;
  TDVEDatabase* LDatabase = nullptr;
};

std::u16string Wide(const std::string& s) {
  return platform::AnsiToWide(s);
}

class DatabaseConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName("Conn");
    owner = std::make_unique<TComponent>(nullptr);
  }
  // Components go before the sessions they are bound to. Locals of the test body are already
  // destroyed by now, so a handler still set on a component or session must not touch them when it
  // fires here.
  void TearDown() override {
    owner.reset();
    other.reset();
    session.reset();
    DVEDefaultSession()->SetActive(false);
  }
  // A null session means the fixture's own. The session is set first, so the name is checked among
  // the components it will live with.
  TDVEDatabase* Make(const std::string& name, TDVESession* in = nullptr) {
    auto* db = new TDVEDatabase(owner.get());
    db->SetSession(in != nullptr ? in : session.get());
    db->SetDatabaseName(name);
    return db;
  }
  // An in-memory database of a name no other test uses.
  TDVEDatabase* MakeInMemory(const std::string& name, TDVESession* in = nullptr) {
    TDVEDatabase* db = Make(name, in);
    db->SetInMemory(true);
    return db;
  }
  std::unique_ptr<TDVESession> session;
  std::unique_ptr<TDVESession> other;
  std::unique_ptr<TComponent> owner;
};

TEST_F(DatabaseConnectionTest, EveryOpenCountsAndOneCloseEndsTheConnection) {
  TDVEDatabase* db = MakeInMemory("CountedLedger");
  std::vector<std::string> log;
  db->BeforeConnect = [&](platform::TObject*) { log.push_back("before connect"); };
  db->AfterConnect = [&](platform::TObject*) { log.push_back("after connect"); };
  db->BeforeDisconnect = [&](platform::TObject*) { log.push_back("before disconnect"); };
  db->AfterDisconnect = [&](platform::TObject*) { log.push_back("after disconnect"); };
  // The session can report other events and other databases; the filter keeps only the opening and
  // closing of this component, so the log can be compared entry by entry.
  session->OnDBNotify = [&](TDVEDatabaseEvent event, const void* param) {
    if (param == db && (event == dbOpen || event == dbClose)) log.push_back(event == dbOpen ? "dbOpen" : "dbClose");
  };

  db->Open();
  TDVEBaseSession* handle = db->Handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(session->Active()) << "opening activates the session";
  EXPECT_EQ(handle->SessionComponentManager, session->Handle());
  // Only the count moves, from 1 to 2: the log compared below still holds the three entries of the
  // first opening.
  db->Open();
  EXPECT_EQ(db->Handle(), handle) << "a connected component keeps its handle";
  EXPECT_EQ(db->ReadRefCount(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"before connect", "dbOpen", "after connect"}));

  StandInDataSet first("first", log);
  StandInDataSet second("second", log);
  first.Bind(db);
  second.Bind(db);
  log.clear();
  // Close ends the connection whatever the count, here from 2 straight to 0, whereas the session's
  // CloseDatabase takes off one user at a time. Bound datasets are closed last to first, between
  // dbClose and the after event.
  db->Close();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->ReadRefCount(), 0);
  EXPECT_EQ(db->DataSetCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"before disconnect", "dbClose", "close second", "close first",
                                           "after disconnect"}));
  log.clear();
  db->Close();
  EXPECT_TRUE(log.empty()) << "closing a closed component does nothing";
  // The handler writes to the local log, and the session outlives this test body. Left in place,
  // it could be called during TearDown with a dangling reference.
  session->OnDBNotify = nullptr;
}

TEST_F(DatabaseConnectionTest, TurningKeepConnectionOffClosesOnceNoDatasetUsesTheDatabase) {
  TDVEDatabase* db = MakeInMemory("KeptLedger");
  db->Open();
  db->Open();
  // Gives back one of the two uses, so the count goes from 2 to 1 and the connection stays.
  session->CloseDatabase(db);
  EXPECT_EQ(db->ReadRefCount(), 1);
  db->SetKeepConnection(false);
  EXPECT_TRUE(db->Connected()) << "one user is left";
  // The count reaches 0 while KeepConnection is off, and this call itself disconnects.
  session->CloseDatabase(db);
  EXPECT_FALSE(db->Connected()) << "the last user gone, nothing keeps it";

  db->SetKeepConnection(true);
  db->Open();
  session->CloseDatabase(db);
  EXPECT_TRUE(db->Connected()) << "KeepConnection keeps it without users";
  // The count is already 0, so switching the property off has to close at once; no later
  // CloseDatabase would come to do it.
  db->SetKeepConnection(false);
  EXPECT_FALSE(db->Connected());
}

TEST_F(DatabaseConnectionTest, AFileOpensWithTheSettingsItWasCreatedWith) {
  testing::TempFolder dir;
  const std::string path = dir.File("user.adb");
  TDVEDatabase* creator = Make("MakesUser");
  creator->SetDatabaseFileName(Wide(path));
  // Differs from the 4096 set on the second component below, so the page size read after opening
  // shows which of the two won.
  creator->Options().SetPageSize(3072);
  // Creating the file leaves the component closed, so the second component can open it.
  creator->CreateDatabase();
  EXPECT_FALSE(creator->Connected());

  // Set up as the program's user database is.
  TDVEDatabase* db = Make("DBBrevane");
  db->SetExclusive(false);
  db->SetKeepConnection(false);
  db->Options().SetPageSize(4096);
  db->Options().SetMaxSessionCount(1);
  db->LockParams().SetRetryCount(10);
  db->LockParams().SetDelay(500);
  db->SetDatabaseFileName(Wide(path));
  db->Open();
  // Opening replaces the component's 4096 with the 3072 the file was created with. Page size set
  // before Open therefore does not change an existing file.
  EXPECT_EQ(db->Options().PageSize(), 3072u);
  EXPECT_FALSE(db->ReadOnly());
  db->Close();
}

TEST_F(DatabaseConnectionTest, AnAdoptedHandleStaysWithItsMakerAndWithItsSession) {
  TDVEDatabase* maker = MakeInMemory("AdoptedLedger");
  maker->Open();
  TDVEDatabase* adopter = MakeInMemory("AdoptingLedger");
  // The adopter counts as connected without opening anything: both components now point to the
  // same handle, and only the maker may free it.
  adopter->SetHandle(maker->Handle());
  EXPECT_EQ(adopter->Handle(), maker->Handle());
  adopter->Close();
  ASSERT_TRUE(maker->Connected());
  EXPECT_FALSE(maker->TableExists(u"T")) << "the maker's handle still works";

  adopter->SetHandle(maker->Handle());
  // Frees the handle, so each adopter has to be disconnected as well; otherwise it would go on
  // using a destroyed object.
  maker->Close();
  EXPECT_FALSE(adopter->Connected()) << "a freed handle is not kept by its adopter";

  // The earlier handle is gone, so a live one is needed to show that the refusal below comes from
  // the session and not from the handle's state.
  maker->Open();
  other = std::make_unique<TDVESession>(nullptr);
  other->SetSessionName("Elsewhere");
  TDVEDatabase* stranger = MakeInMemory("StrangerLedger", other.get());
  try {
    stranger->SetHandle(maker->Handle());
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Database handle owned by a different session");
  }
  EXPECT_FALSE(stranger->Connected());
}

TEST_F(DatabaseConnectionTest, ComponentsOfOneNameShareAHandleOnlyWhenBothAskForIt) {
  TDVEDatabase* first = MakeInMemory("SharedLedger");
  first->SetHandleShared(true);
  first->Open();
  // Made under a neutral name, because Make assigns the name before sharing can be switched on.
  // Asking for "SharedLedger" directly would be refused while the first component has it open.
  TDVEDatabase* second = MakeInMemory("Before");
  second->SetHandleShared(true);
  second->SetDatabaseName("SharedLedger");
  second->Open();
  EXPECT_EQ(second->Handle(), first->Handle());
  // Ends only the second component's use of the handle; the first keeps its connection.
  second->Close();
  EXPECT_TRUE(first->Connected());

  // Does not ask for sharing. That both components already using the name do so is not enough, and
  // the name is refused.
  TDVEDatabase* third = MakeInMemory("Before");
  try {
    third->SetDatabaseName("SharedLedger");
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    // Compares the beginning only, since the rest of the message holds serial numbers that vary
    // between runs.
    EXPECT_EQ(e.Message().rfind(u"Cannot perform this operation on an open database 3\r\n", 0), 0u);
  }
  EXPECT_EQ(third->DatabaseName(), "Before");
}

TEST_F(DatabaseConnectionTest, SettersOnAConnectedComponent) {
  struct Case {
    const char* what;
    std::function<void(TDVEDatabase&)> change;
    bool staysConnected;
  };
  // Changing what identifies the database (its name, InMemory or its file) closes the connection,
  // while assigning the value it already has does not. With the name check skipped, a rename
  // leaves it open. The same file name is the empty one, because these components never had a
  // file.
  const std::vector<Case> cases = {
      {"the same DatabaseName", [](TDVEDatabase& db) { db.SetDatabaseName(db.DatabaseName()); }, true},
      {"another DatabaseName", [](TDVEDatabase& db) { db.SetDatabaseName(db.DatabaseName() + "X"); }, false},
      {"another DatabaseName, check skipped",
       [](TDVEDatabase& db) {
         db.SetSkipDatabaseNameCheck(true);
         db.SetDatabaseName(db.DatabaseName() + "X");
       },
       true},
      {"the same InMemory", [](TDVEDatabase& db) { db.SetInMemory(true); }, true},
      {"another InMemory", [](TDVEDatabase& db) { db.SetInMemory(false); }, false},
      {"another file name", [](TDVEDatabase& db) { db.SetDatabaseFileName(u"/elsewhere.adb"); }, false},
      {"the same file name", [](TDVEDatabase& db) { db.SetDatabaseFileNameAnsi(""); }, true},
      {"ReadOnly and Exclusive wait for the next connection",
       [](TDVEDatabase& db) {
         db.SetReadOnly(true);
         db.SetExclusive(false);
       },
       true},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a name of its own, SetterLedger1 and so on, as the components of earlier rows
    // stay in the session until TearDown.
    const std::string name = "SetterLedger" + std::to_string(++serial);
    TDVEDatabase* db = MakeInMemory(name);
    db->Open();
    c.change(*db);
    EXPECT_EQ(db->Connected(), c.staysConnected);
    // One Open gives a count of 1. A setter that closes must also bring it to 0, or a later
    // opening would start from a wrong count.
    EXPECT_EQ(db->ReadRefCount(), c.staysConnected ? 1 : 0);
    db->Close();
  }
}

TEST_F(DatabaseConnectionTest, SessionNameSetterRules) {
  other = std::make_unique<TDVESession>(nullptr);
  other->SetSessionName("Spare");
  struct Case {
    const char* what;
    std::function<void(TDVEDatabase&)> prepare;
    std::string value;
    const char* error;  // nullptr: accepted
    // Whether SessionName() equals the value afterwards. A name can be stored without its session
    // being joined, so the two are checked apart.
    bool storedName;
    std::function<TDVESession*()> expectedSession;
  };
  // The first row changes both name and session, the second only the name, and the third neither,
  // because a connected component refuses to move.
  const std::vector<Case> cases = {
      {"an existing session: joined", [](TDVEDatabase&) {}, "Spare", nullptr, true, [&] { return other.get(); }},
      {"no session of that name: only stored", [](TDVEDatabase&) {}, "Nowhere", nullptr, true,
       [&] { return session.get(); }},
      {"connected", [](TDVEDatabase& db) { db.Open(); }, "Spare", "Cannot perform this operation on an open database 4",
       false, [&] { return session.get(); }},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDVEDatabase* db = MakeInMemory("NamedLedger" + std::to_string(++serial));
    c.prepare(*db);
    try {
      db->SetSessionName(c.value);
      EXPECT_EQ(c.error, nullptr) << "no exception";
    } catch (const platform::EDatabaseError& e) {
      ASSERT_NE(c.error, nullptr) << platform::WideToAnsi(e.Message());
      EXPECT_EQ(e.Message(), Wide(c.error));
    }
    EXPECT_EQ(db->SessionName() == c.value, c.storedName);
    EXPECT_EQ(db->Session(), c.expectedSession());
    db->Close();
  }

  // The name must be free in the session joined; a refused name is cleared.
  TDVEDatabase* there = MakeInMemory("ClashLedger", other.get());
  // Opening puts the name in use in the target session; a closed component of that name would not
  // block the move.
  there->Open();
  // The same name is accepted here because names are checked within one session, and the other
  // holder is in "Spare".
  TDVEDatabase* moving = MakeInMemory("ClashLedger");
  try {
    moving->SetSessionName("Spare");
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message().rfind(u"Cannot perform this operation on an open database 3\r\n", 0), 0u);
  }
  // The exception does not undo the move: the component is already in the new session, and its
  // name is cleared so that no clash remains there. A caller has to give it a new name before
  // opening it.
  EXPECT_EQ(moving->DatabaseName(), "");
  EXPECT_EQ(moving->Session(), other.get());
  there->Close();

  // While loading only the name is stored.
  platform::TDataModule module(nullptr);
  // A component made on a data module counts as loading until DoCreate runs, so setters called in
  // between only record their values.
  auto* loading = new TDVEDatabase(&module);
  TDVESession* before = loading->Session();
  loading->SetSessionName("Spare");
  EXPECT_EQ(loading->SessionName(), "Spare");
  EXPECT_EQ(loading->Session(), before);
  // Ends the loading. The stored "Spare" is looked up now, and the component moves from its first
  // session to that one.
  module.DoCreate();
  EXPECT_EQ(loading->Session(), other.get()) << "loading ends by binding the named session";
}

TEST_F(DatabaseConnectionTest, ASessionThatGoesClosesItsDatabasesAndTakesItsNameAlong) {
  other = std::make_unique<TDVESession>(nullptr);
  other->SetSessionName("Leaving");
  // The fixture's owner holds the component, not the session, so it survives the reset below and
  // can be examined afterwards.
  TDVEDatabase* db = MakeInMemory("OrphanLedger", other.get());
  db->Open();
  // The dying session closes the database and clears both its session pointer and its name. If the
  // name stayed, the next Open would look for a session that no longer exists.
  other.reset();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Session(), nullptr);
  EXPECT_EQ(db->SessionName(), "");
  // Binds a session again before connecting: with an empty name, that is the default one.
  db->Open();
  EXPECT_EQ(db->Session(), DVEDefaultSession()) << "an empty name binds the default session";
  EXPECT_TRUE(db->Connected());
}

TEST_F(DatabaseConnectionTest, AFailedOpenLeavesNoHandleAndStaysQuietWhileTheOwnerIsBeingCreated) {
  testing::TempFolder dir;
  TDVEDatabase* db = Make("MissingFile");
  db->SetDatabaseFileName(Wide(dir.File("missing.adb")));
  bool afterConnect = false;
  db->AfterConnect = [&](platform::TObject*) { afterConnect = true; };
  EXPECT_THROW(db->Open(), EDVEException);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->ReadRefCount(), 0);

  platform::TDataModule module(nullptr);
  auto* loading = new TDVEDatabase(&module);
  loading->SetDatabaseFileName(Wide(dir.File("missing.adb")));
  loading->AfterConnect = [&](platform::TObject*) { afterConnect = true; };
  // The same missing file raises nothing while the module is still being created. The caller has
  // to look at Connected() to learn that opening failed, since handle and count are as before.
  loading->Open();
  EXPECT_FALSE(loading->Connected());
  EXPECT_EQ(loading->ReadRefCount(), 0);
  EXPECT_FALSE(afterConnect);

  // The setter accepts an empty name; the refusal comes only when the component is opened.
  TDVEDatabase* unnamed = Make("");
  try {
    unnamed->Open();
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Database name missing");
  }
}

TEST_F(DatabaseConnectionTest, ConnectedIsAppliedWhenLoadingEndsAndReportedAtDesignTime) {
  platform::TDataModule module(nullptr);
  auto* streamed = new TDVEDatabase(&module);
  streamed->SetSession(session.get());
  streamed->SetInMemory(true);
  streamed->SetDatabaseName("StreamedLedger");
  // Recorded, not acted on, so a component can have its properties set in any order while it
  // loads. DoCreate then opens it once, giving a count of 1.
  streamed->SetConnected(true);
  EXPECT_FALSE(streamed->Connected()) << "only remembered while loading";
  module.DoCreate();
  EXPECT_TRUE(streamed->Connected());
  EXPECT_EQ(streamed->ReadRefCount(), 1);

  testing::TempFolder dir;
  platform::TComponent designer(nullptr);
  designer.SetDesigning(true);
  auto* designed = new TDVEDatabase(&designer);
  designed->SetSession(session.get());
  designed->SetDatabaseFileName(Wide(dir.File("missing.adb")));
  int reported = 0;
  // The hook is global, so the previous one is kept and put back right after the assignment. This
  // one counts in a local variable and must not outlive the test.
  auto previous = platform::SetApplicationExceptionHook([&](platform::TObject*, std::exception_ptr) { ++reported; });
  // On a design-time owner, the failure to open goes to the hook instead of the caller, and the
  // component simply stays disconnected.
  designed->SetConnected(true);
  platform::SetApplicationExceptionHook(previous);
  EXPECT_EQ(reported, 1) << "shown, not raised";
  EXPECT_FALSE(designed->Connected());
  DVEDesignMode = false;  // set by the component made on the designer
}

TEST_F(DatabaseConnectionTest, CallsOnADisconnectedComponentConnectForTheirDurationOnly) {
  TDVEDatabase* db = MakeInMemory("BorrowedLedger");
  int connects = 0;
  // Fires for each real connection, so the counter shows which calls had to open one.
  db->BeforeConnect = [&](platform::TObject*) { ++connects; };
  EXPECT_FALSE(db->TableExists(u""));
  EXPECT_EQ(connects, 0) << "an empty name needs no connection";
  EXPECT_FALSE(db->TableExists(u"Nothing"));
  TDVEWideStringList wide;
  db->GetTablesList(&wide);
  platform::TStringList names;
  names.Add(u"stale");
  db->GetTablesList(&names);
  EXPECT_EQ(names.Count(), 0) << "the list is cleared and filled";
  EXPECT_TRUE(db->GetTablesInfo(true).empty());
  db->GetTableState(u"Nothing");
  // One each for TableExists with a name, the two GetTablesList calls, GetTablesInfo and
  // GetTableState. TableExists with an empty name returned before connecting and adds nothing.
  EXPECT_EQ(connects, 5);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->ReadRefCount(), 0);

  db->Open();
  EXPECT_FALSE(db->TableExists(u"Nothing"));
  EXPECT_TRUE(db->Connected()) << "a connected component stays connected";
  // A call on an open component must leave the count as it found it: a lost decrement would show
  // as 2 here, one too many as 0.
  EXPECT_EQ(db->ReadRefCount(), 1);

  // The casts select the overload, since a bare nullptr would fit both. Each overload reports a
  // null list with its own error code.
  EXPECT_DVE_ERROR(db->GetTablesList(static_cast<TDVEWideStringList*>(nullptr)), 10877);
  EXPECT_DVE_ERROR(db->GetTablesList(static_cast<platform::TStrings*>(nullptr)), 11952);

  TDVEDatabase* unreachable = Make("NoFile");
  unreachable->SetDatabaseFileName(u"/nonexistent-folder/none.adb");
  // The error of the failed connection is swallowed, so a false answer does not prove that the
  // table is absent.
  EXPECT_FALSE(unreachable->TableExists(u"T")) << "a failed connection answers false";
}

TEST_F(DatabaseConnectionTest, TransactionsRunOnTheHandleOfTheConnection) {
  TDVEDatabase* db = MakeInMemory("TransactedLedger");
  db->Open();
  EXPECT_FALSE(db->InTransaction());
  EXPECT_DVE_ERROR(db->Commit(false), 10816);
  db->StartTransaction();
  EXPECT_TRUE(db->InTransaction());
  // Transactions do not nest: a second start is refused with its own code and leaves the first
  // running, as the Rollback after it shows.
  EXPECT_DVE_ERROR(db->StartTransaction(), 10814);
  db->Rollback();
  EXPECT_FALSE(db->InTransaction());
  // Left open on purpose, so that Close has a running transaction to end. The reopened component
  // must not report it as still active.
  db->StartTransaction();
  db->Close();
  db->Open();
  EXPECT_FALSE(db->InTransaction()) << "closing ended the transaction";

  TDVEDatabase* scratch = Make("TransactedScratch");
  scratch->SetTemporary(true);
  scratch->Open();
  // Refused although the component is connected: a temporary database takes no transactions.
  EXPECT_DVE_ERROR(scratch->StartTransaction(), 10831);
}

TEST_F(DatabaseConnectionTest, CaseInsensitiveReachesTheHandleAndTheBoundDatasets) {
  TDVEDatabase* db = MakeInMemory("CaseLedger");
  std::vector<std::string> log;
  StandInDataSet ds("ds", log);
  ds.Bind(db);
  // Nothing is open yet, so the value reaches the bound dataset at once but is only remembered for
  // the handle, which receives it on Open. The later change, made while connected, reaches both
  // directly.
  db->SetCaseInsensitive(true);
  EXPECT_TRUE(ds.caseInsensitive);
  db->Open();
  EXPECT_TRUE(db->Handle()->CaseInsensitive);
  db->SetCaseInsensitive(false);
  EXPECT_FALSE(db->Handle()->CaseInsensitive);
  EXPECT_FALSE(ds.caseInsensitive);
}

TEST_F(DatabaseConnectionTest, BeforeRelaysClearAbortBeforeAskingTheHandler) {
  TDVEDatabase* db = Make("Relays");
  std::vector<std::string> calls;
  // Built once and run in two rounds, first without handlers and then with them. The closures look
  // the handlers up through db when called, so handlers set in between are seen.
  const std::vector<std::pair<const char*, std::function<void(bool&)>>> relays = {
      {"insert", [&](bool& a) { db->DoBeforeInsertRecord(nullptr, u"T", {}, a); }},
      {"update", [&](bool& a) { db->DoBeforeUpdateRecord(nullptr, u"T", {}, {}, a); }},
      {"delete", [&](bool& a) { db->DoBeforeDeleteRecord(nullptr, u"T", {}, a); }},
      {"sql", [&](bool& a) { db->DoBeforeExecuteSQL(nullptr, a); }},
  };
  for (const auto& [what, relay] : relays) {
    SCOPED_TRACE(what);
    // Starts as true because the relay has to clear it; starting from false would pass even if the
    // relay did nothing.
    bool abort = true;
    relay(abort);
    EXPECT_FALSE(abort) << "without a handler";
  }
  bool seen = true;
  // Records the value the handler received before overwriting it, so what goes in and what comes
  // out are checked separately.
  auto refuse = [&](bool& abort) {
    seen = abort;
    abort = true;
  };
  db->BeforeInsertRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, bool& a) { refuse(a); };
  db->BeforeUpdateRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, TDVEFieldValues, bool& a) {
    refuse(a);
  };
  db->BeforeDeleteRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, bool& a) { refuse(a); };
  db->BeforeExecuteSQL = [&](TDVEQuery*, bool& a) { refuse(a); };
  for (const auto& [what, relay] : relays) {
    SCOPED_TRACE(what);
    bool abort = true;
    // Set back for each relay, or the false left by the previous one would hide a relay that
    // passes abort on uncleared.
    seen = true;
    relay(abort);
    EXPECT_FALSE(seen) << "the handler sees a cleared abort";
    EXPECT_TRUE(abort) << "and its answer stands";
  }

  TDVEVariant value;
  TDVEVariant* values[] = {&value};
  const TDVEVariant* got = nullptr;
  // Keeps the pointer rather than the value, to show that the handler sees the caller's own
  // variant and not a copy.
  db->AfterInsertRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues v) { got = v[0]; };
  db->DoAfterInsertRecord(nullptr, u"T", values);
  EXPECT_EQ(got, &value);

  platform::TComponent* sender = nullptr;
  // Starts with an operation other than the expected one, so finding dbopBackup afterwards proves
  // that the relay supplied it.
  TDVEDatabaseOperation operation = dbopCompact;
  db->OnProgress = [&](platform::TComponent* s, double progress, TDVEDatabaseOperation op, bool& abort) {
    sender = s;
    operation = op;
    abort = progress >= 50;
  };
  bool abort = false;
  // The handler asks to stop from 50 upwards, so 60 turns abort to true and the caller gets that
  // answer back.
  db->DoBackupProgress(abort, 60);
  EXPECT_EQ(sender, db);
  EXPECT_EQ(operation, dbopBackup);
  EXPECT_TRUE(abort);
}

TEST_F(DatabaseConnectionTest, ASessionOpensDatabasesForItsDatasetsOrAnswersNil) {
  // Both counts are taken before the failing call, to show that whatever it created on the way was
  // removed again.
  const int32_t before = session->DatabaseCount();
  const int32_t databases = DVEDatabaseDataList().Count();
  EXPECT_EQ(session->OpenDatabase("Nowhere", false, false), nullptr);
  EXPECT_EQ(session->DatabaseCount(), before) << "no component is left behind";
  EXPECT_EQ(DVEDatabaseDataList().Count(), databases) << "nor an engine database";
  platform::TStringList names;
  names.Add(u"stale");
  // Does not raise when the database cannot be opened. The list is emptied all the same, so stale
  // names are not taken for tables.
  session->GetTableNames("Nowhere", false, false, names);
  EXPECT_EQ(names.Count(), 0);

  TDVEDatabase* memory = session->OpenDatabase("MEMORY", false, false);
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(memory->InMemory()) << "the engine's memory database by its name";
  EXPECT_TRUE(memory->Connected());
  EXPECT_FALSE(memory->KeepConnection());
  // The lookup ignores case and returns the component already open, raising its count from 1 to 2.
  // Each successful OpenDatabase therefore needs its own CloseDatabase.
  EXPECT_EQ(session->OpenDatabase("memory", true, false), memory) << "found again, counted again";
  EXPECT_EQ(memory->ReadRefCount(), 2);
  session->CloseDatabase(memory);
  EXPECT_TRUE(memory->Connected());
  // The count falls from 1 to 0, and as the session made this component with KeepConnection off,
  // the connection ends here.
  session->CloseDatabase(memory);
  EXPECT_FALSE(memory->Connected()) << "closed once nobody uses it";

  TDVEDatabase* scratch = session->OpenDatabase("Scratch", false, true);
  ASSERT_NE(scratch, nullptr);
  EXPECT_TRUE(scratch->Temporary());
  EXPECT_TRUE(scratch->Connected());
  // Giving back the last use destroys the temporary component, so scratch dangles from here on and
  // the check has to go through a lookup by name.
  session->CloseDatabase(scratch);
  EXPECT_EQ(session->LookupDatabase("Scratch", false, nullptr, true), nullptr) << "a temporary one is freed";
}

TEST_F(DatabaseConnectionTest, SwitchingASessionOffClosesItsDatabasesAndFreesTheTemporaryOnes) {
  TDVEDatabase* kept = MakeInMemory("SwitchedLedger");
  kept->Open();
  TDVEDatabase* scratch = session->OpenDatabase("SwitchedScratch", false, true);
  ASSERT_NE(scratch, nullptr);
  ASSERT_TRUE(scratch->Temporary());
  // Closes every database of the session whatever its count, here one held open by the test and
  // one by the session. The temporary component is destroyed as well, so scratch must not be used
  // afterwards.
  session->SetActive(false);
  EXPECT_FALSE(kept->Connected());
  EXPECT_EQ(kept->Session(), session.get()) << "a closed component stays in its session";
  EXPECT_EQ(session->LookupDatabase("SwitchedScratch", false, nullptr, true), nullptr);
}

}  // namespace
}  // namespace dve
