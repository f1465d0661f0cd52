// The session list and its sessions: start-up, activation and the current
// handle, names, the sessions lock, and the database components a session
// keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMain.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using platform::TComponent;

// Exercises the process-wide session list, the sessions registered in it and the database
// components that a session tracks. A session joins the list when it is constructed and leaves it
// when freed; opening one activates the default session first. The list, the default session, the
// current handle and the sessions lock are shared by the tests, so each test has to leave them as
// it found them, and the fixture deactivates the default session at the end. Sessions and
// databases are freed by a smart pointer, an owner component, the session or the list, depending
// on how they were made.
std::string Narrow(const std::u16string& s) {
  return platform::WideToAnsi(s);
}

// Leaves the default session as the engine starts it: inactive.
class SessionListTest : public ::testing::Test {
 protected:
  // The default session is null between DVEEngineStop and DVEEngineStart. The check lets a test
  // that ends in that state still tear down.
  void TearDown() override {
    if (DVEDefaultSession() != nullptr) DVEDefaultSession()->SetActive(false);
  }
};

// A dataset component bound to its session by name.
class FakeDataSet : public TComponent, public TDVESessionBoundDataSet {
 public:
  FakeDataSet() : TComponent(nullptr) {}
  const std::string& SessionName() const override { return Name_; }
  // Counts its calls, so a test can tell a name that came through the property from one stored
  // directly by StoreSessionName.
  void SetSessionName(const std::string& name) override {
    Name_ = name;
    ++PropertyWrites;
  }
  void StoreSessionName(const std::string& name) override { Name_ = name; }
  void CloseDataSet() override {}
  void SetCaseInsensitive(bool /*value*/) override {}

  std::string Name_;
  // Stays 0 as long as the name arrives only through StoreSessionName.
  int PropertyWrites = 0;
};

TEST_F(SessionListTest, StartupMakesTheListAndTheDefaultSessionAfterTheMainUnit) {
  TDVESessionList* sessions = DVESessions();
  ASSERT_NE(sessions, nullptr);
  ASSERT_EQ(sessions->Count(), 1);
  TDVESession* session = sessions->GetSession(0);
  EXPECT_EQ(session, DVEDefaultSession());
  EXPECT_EQ(session->SessionName(), "Default");
  EXPECT_TRUE(session->IsDefault());
  EXPECT_FALSE(session->Active());
  // Lookup ignores case, and an empty name stands for the default session. An unknown name gives
  // null here, whereas GetSessionByName raises.
  EXPECT_EQ(sessions->FindSession("default"), session);
  EXPECT_EQ(sessions->FindSession(""), session);
  EXPECT_EQ(sessions->GetSessionByName(""), session);
  EXPECT_EQ(sessions->FindSession("Other"), nullptr);

  int count = 0;
  const char* const* names = DVEStartedUnitNames(count);
  // Guards the two reads from the end of the array, which need at least two names.
  ASSERT_GE(count, 2);
  EXPECT_STREQ(names[count - 2], "DVEMain");
  EXPECT_STREQ(names[count - 1], "DVESession") << "the sessions start after the built-in databases";
}

TEST_F(SessionListTest, ShutdownFreesEverySessionAndRestartMakesTheDefaultAgain) {
  auto* other = new TDVESession(nullptr);  // the list owns it
  other->SetSessionName("Other");
  // Opening this session activates the default one too, so the stop below has two active sessions
  // to shut down.
  other->Open();
  ASSERT_TRUE(DVEDefaultSession()->Active());

  // Frees the session made above as well; other must not be used or deleted from here on.
  DVEEngineStop();
  EXPECT_EQ(DVESessions(), nullptr);
  EXPECT_EQ(DVEDefaultSession(), nullptr);
  EXPECT_FALSE(DVEEngineInitialized());
  EXPECT_EQ(DVEDatabaseDataList().Count(), 0);
  EXPECT_EQ(DVEMemoryHeldAtLastRelease(), 0);

  // Only the default session comes back. "Other" was made by the test and is not remembered across
  // the restart.
  DVEEngineStart();
  ASSERT_NE(DVESessions(), nullptr);
  EXPECT_EQ(DVESessions()->Count(), 1);
  EXPECT_EQ(DVESessions()->FindSession("other"), nullptr);
  EXPECT_EQ(DVEDefaultSession()->SessionName(), "Default");
  EXPECT_EQ(DVEDatabaseDataList().Count(), 2);
}

TEST_F(SessionListTest, UnknownSessionNameRaises20002) {
  try {
    DVESessions()->GetSessionByName("Nowhere");
    FAIL() << "no exception";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 20002);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // and leaves open what follows the name.
    EXPECT_EQ(Narrow(e.Message()).rfind("Invalid session name 'Nowhere'", 0), 0u) << Narrow(e.Message());
  }
}

TEST_F(SessionListTest, SwitchingSessionsMovesTheCurrentHandle) {
  TDVESession* def = DVEDefaultSession();
  // Holds only while no session is active, which depends on earlier tests having left the default
  // session inactive.
  EXPECT_THROW(GetEngineSessionHandle(), EDVEException) << "before the first activation";
  auto second = std::make_unique<TDVESession>(nullptr);
  second->SetSessionName("Second");
  int startups = 0;
  second->OnStartup = [&](platform::TObject*) { ++startups; };

  // A single Open must activate both sessions and fire the startup event once.
  second->Open();
  EXPECT_EQ(startups, 1);
  ASSERT_TRUE(def->Active()) << "the default session comes first";
  EXPECT_TRUE(DVEEngineInitialized());
  EXPECT_EQ(DVESessions()->CurrentSession(), def) << "activating another session keeps the current handle";
  EXPECT_NE(second->Handle(), nullptr);
  // Asking a session for its handle also makes that session current, which is why the engine-wide
  // handle now belongs to the second one.
  EXPECT_EQ(GetEngineSessionHandle(), second->Handle());
  EXPECT_EQ(DVESessions()->CurrentSession(), second.get());
  // Kept in a variable so that the next Handle call is the default session's alone. With both
  // calls inside one comparison, the order in which they ran would decide which session ended up
  // current.
  TDVESessionComponentManager* secondHandle = second->Handle();
  EXPECT_NE(def->Handle(), secondHandle);
  EXPECT_EQ(DVESessions()->CurrentSession(), def);

  // Made current on purpose, so that closing it has to hand the current place back to the default
  // session.
  second->MakeSessionCurrent();
  second->Close();
  EXPECT_FALSE(second->Active());
  EXPECT_EQ(DVESessions()->CurrentSession(), def) << "the default handle is current again";

  // With both sessions closed the engine counts as not initialised: asking for the handle raises
  // 20007, and there is no current session.
  def->Close();
  EXPECT_FALSE(DVEEngineInitialized());
  try {
    GetEngineSessionHandle();
    FAIL() << "no exception";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 20007);
    EXPECT_EQ(Narrow(e.Message()).rfind("Database Engine is not initialized", 0), 0u);
  }
  EXPECT_EQ(DVESessions()->CurrentSession(), nullptr);

  // OpenSession finds or makes the session and activates it.
  TDVESession* opened = DVESessions()->OpenSession("second");
  EXPECT_EQ(opened, second.get());
  EXPECT_TRUE(opened->Active());
  TDVESession* made = DVESessions()->OpenSession("Third");
  EXPECT_TRUE(made->Active());
  EXPECT_EQ(made->SessionName(), "Third");
  // OpenSession made this session without an owner, so the test frees it; left alone it would stay
  // in the shared list for later tests.
  delete made;
  EXPECT_EQ(DVESessions()->FindSession("Third"), nullptr) << "a freed session leaves the list";
}

TEST_F(SessionListTest, NameChecksRaiseAndLeaveTheNameAsItWas) {
  auto session = std::make_unique<TDVESession>(nullptr);
  // The component name is the base of an automatic session name, hence "Checked_1" in one of the
  // cases.
  session->SetName(u"Checked");
  session->SetSessionName("Mine");
  // The prepare step brings the session into a state in which act must raise. The name expected
  // afterwards is the one prepare left, which is not "Mine" in each case.
  struct Case {
    const char* what;
    std::function<void(TDVESession&)> prepare;
    std::function<void(TDVESession&)> act;
    std::u16string message;
    std::string nameAfter;
  };
  // "DEFAULT" clashes with the default session because names are compared without case. An empty
  // name may be set; it is refused only when the session is opened.
  const std::vector<Case> cases = {
      {"active session", [](TDVESession& s) { s.Open(); }, [](TDVESession& s) { s.SetSessionName("Else"); },
       u"Cannot perform this operation on an active session", "Mine"},
      {"another session's name", [](TDVESession&) {}, [](TDVESession& s) { s.SetSessionName("DEFAULT"); },
       u"Duplicate session name 'DEFAULT'", "Mine"},
      {"automatic name", [](TDVESession& s) { s.SetAutoSessionName(true); },
       [](TDVESession& s) { s.SetSessionName("Else"); }, u"Cannot modify SessionName while AutoSessionName is enabled",
       "Checked_1"},
      {"no name", [](TDVESession& s) { s.SetSessionName(""); }, [](TDVESession& s) { s.Open(); },
       u"Session name missing", ""},
      {"automatic name while active", [](TDVESession& s) { s.Open(); },
       [](TDVESession& s) { s.SetAutoSessionName(true); }, u"Cannot perform this operation on an active session",
       "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The order matters. Neither the name nor the automatic setting can be changed while the
    // session is active, and the name can't be set while it is automatic. Switching automatic off
    // keeps "Checked_1", so the name still has to be put back.
    session->SetActive(false);
    session->SetAutoSessionName(false);
    if (session->SessionName() != "Mine") session->SetSessionName("Mine");
    c.prepare(*session);
    try {
      c.act(*session);
      // Records the failure without leaving the test, so the name check below and the remaining
      // cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const platform::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Component(), session.get());
    }
    EXPECT_EQ(session->SessionName(), c.nameAfter);
  }
  // The last case leaves the session active, and renaming would raise.
  session->SetActive(false);
  session->SetSessionName("mine");  // its own name in another case is no duplicate
  EXPECT_EQ(session->SessionName(), "mine");
}

TEST_F(SessionListTest, AutomaticNamesNumberSessionsOfTheSameNameInTwoOwners) {
  // The sessions belong to these owners and are freed with them, so the raw pointers are never
  // deleted here.
  auto owner1 = std::make_unique<TComponent>(nullptr);
  auto owner2 = std::make_unique<TComponent>(nullptr);
  auto* s1 = new TDVESession(owner1.get());
  s1->SetName(u"S");
  auto* s2 = new TDVESession(owner2.get());
  s2->SetName(u"S");
  s1->SetAutoSessionName(true);
  s2->SetAutoSessionName(true);
  // Both components are named S, and the number alone tells their sessions apart.
  EXPECT_EQ(s1->SessionName(), "S_1");
  EXPECT_EQ(s2->SessionName(), "S_2");

  // Renaming the component renames the session; the number stays.
  s2->SetName(u"R");
  EXPECT_EQ(s2->SessionName(), "R_2");

  // Switching off keeps the name and frees the number for the next one.
  s1->SetAutoSessionName(false);
  EXPECT_EQ(s1->SessionName(), "S_1");
  auto owner3 = std::make_unique<TComponent>(nullptr);
  // Number 1 was given up by the first session, which is still called S_1, while 2 remains with R.
  // The new session takes 1, and T_1 clashes with neither name.
  auto* t = new TDVESession(owner3.get());
  t->SetName(u"T");
  t->SetAutoSessionName(true);
  EXPECT_EQ(t->SessionName(), "T_1");

  // One automatic session per owner.
  try {
    // The constructor raises, so no object comes into being and the language releases its storage;
    // there is nothing to delete.
    new TDVESession(owner2.get());
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              u"Cannot add a session to the form or data-module while session 'R' has AutoSessionName enabled");
  }
  EXPECT_EQ(owner2->ComponentCount(), 1) << "the refused session never joined";
  // Accepted, because the first session of this owner no longer has automatic naming. Switching it
  // on for the second is then refused, since the owner holds two sessions.
  auto* second = new TDVESession(owner1.get());
  try {
    second->SetAutoSessionName(true);
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              u"Cannot enable AutoSessionName property with more than one session on a form or data-module");
  }
  EXPECT_FALSE(second->AutoSessionName());
  // -1 means that no number is held, so the refused attempt has not used one up.
  EXPECT_EQ(second->SessionNumber(), -1);

  // Counted while the first owner still holds two sessions, S_1 and the one whose automatic name
  // was refused; both go with it.
  const int32_t before = DVESessions()->Count();
  owner1.reset();
  EXPECT_EQ(DVESessions()->Count(), before - 2) << "sessions freed with their owner leave the list";
}

TEST_F(SessionListTest, AutomaticNameReachesTheDataSetsAndDatabasesOfTheOwner) {
  auto owner = std::make_unique<TComponent>(nullptr);
  // In the owner before the session exists, so it can get the name only when automatic naming is
  // switched on.
  auto* early = new FakeDataSet;
  owner->InsertComponent(early);
  auto* session = new TDVESession(owner.get());
  session->SetName(u"Auto");
  session->SetAutoSessionName(true);
  EXPECT_EQ(early->Name_, "Auto_1");
  EXPECT_EQ(early->PropertyWrites, 1) << "propagated through the dataset's property";

  // Inserted once the name is settled. It takes the name through StoreSessionName and its property
  // is not written.
  auto* late = new FakeDataSet;
  owner->InsertComponent(late);
  EXPECT_EQ(late->Name_, "Auto_1");
  EXPECT_EQ(late->PropertyWrites, 0) << "stored directly on insertion";

  // Made without an owner and with no session set; the insertion alone must attach it to the
  // owner's automatic session.
  auto* db = new TDVEDatabase(nullptr);
  owner->InsertComponent(db);
  EXPECT_EQ(db->Session(), session);
  EXPECT_EQ(db->SessionName(), "Auto_1");
  ASSERT_EQ(session->DatabaseCount(), 1);

  session->SetActive(false);
  // The new component name reaches the dataset and the database, and number 1 is kept: Auto_1
  // becomes Moved_1.
  session->SetName(u"Moved");
  EXPECT_EQ(early->Name_, "Moved_1");
  EXPECT_EQ(db->SessionName(), "Moved_1");
  owner.reset();
}

TEST_F(SessionListTest, StreamedActiveAppliesWhenLoadingEnds) {
  platform::TDataModule module(nullptr);
  auto* session = new TDVESession(&module);
  session->SetSessionName("Streamed");
  session->SetActive(true);
  EXPECT_FALSE(session->Active()) << "only remembered while loading";
  // Ends the module's loading, at which point the remembered activation is carried out.
  module.DoCreate();
  EXPECT_TRUE(session->Active());
  session->SetActive(false);
}

TEST_F(SessionListTest, NestedLockSessionHoldsTheLockUntilTheLastUnlock) {
  auto session = std::make_unique<TDVESession>(nullptr);
  session->SetSessionName("Locker");
  // The attempt has to come from another thread. The mutex is recursive, so the thread that holds
  // it could lock it again and would learn nothing. A lock that was obtained is released at once,
  // leaving the count as it was.
  auto otherThreadGetsLock = [] {
    bool got = false;
    std::thread t([&] {
      std::recursive_mutex& lock = DVESessions()->SessionsLock();
      got = lock.try_lock();
      if (got) lock.unlock();
    });
    t.join();
    return got;
  };
  // Three holds are taken, with both argument values mixed. After one and two unlocks, two and one
  // are left, so the lock stays taken until the third.
  session->LockSession(true);
  EXPECT_TRUE(session->Active()) << "locking activates the session";
  EXPECT_EQ(DVESessions()->CurrentSession(), session.get());
  session->LockSession(false);
  session->LockSession(true);
  for (int i = 0; i < 2; ++i) {
    session->UnlockSession();
    EXPECT_FALSE(otherThreadGetsLock()) << "after " << i + 1 << " unlocks";
  }
  session->UnlockSession();
  EXPECT_TRUE(otherThreadGetsLock());

  // A failed activation leaves the lock free.
  auto nameless = std::make_unique<TDVESession>(nullptr);
  // A session without a name can't be activated, so LockSession raises. The caller has no hold to
  // give back, and the lock must already be free.
  EXPECT_THROW(nameless->LockSession(false), platform::EDatabaseError);
  EXPECT_TRUE(otherThreadGetsLock());
  session->SetActive(false);
}

// Threads sharing one session (every thread's temporary tables live in the
// default one) each hold the lock alone, nested holds included, and leave it
// free when they are done.
TEST_F(SessionListTest, ThreadsSharingASessionHoldItsLockInTurn) {
  auto session = std::make_unique<TDVESession>(nullptr);
  session->SetSessionName("Shared");
  // Activated before the threads start, so the loop exercises locking alone and not a first
  // activation.
  session->SetActive(true);
  // Counts the threads between lock and unlock; it may never be above 1.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto worker = [&] {
    // Both threads stop early once an overlap has been seen, as more rounds would tell nothing
    // new.
    for (int i = 0; i < 20000 && !overlapped.load(); ++i) {
      session->LockSession(false);
      // Rounds 0, 3, 6 and so on take a second hold, which the same condition below gives back.
      // Holds and unlocks must balance, or the other thread would wait forever.
      if (i % 3 == 0) session->LockSession(true);
      // fetch_add returns the count from before, so anything but 0 means the other thread is
      // inside as well.
      if (inside.fetch_add(1) != 0) overlapped = true;
      // Has to come before the unlocks; afterwards the other thread could enter while this one was
      // still counted and report a false overlap.
      inside.fetch_sub(1);
      if (i % 3 == 0) session->UnlockSession();
      session->UnlockSession();
    }
  };
  std::thread a(worker);
  std::thread b(worker);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped.load()) << "two threads held the lock at once";
  std::recursive_mutex& lock = DVESessions()->SessionsLock();
  // Uses a thread of its own because a hold left by a finished worker belongs to neither the test
  // nor the probe, and try_lock would then fail.
  std::thread probe([&] {
    const bool free = lock.try_lock();
    if (free) lock.unlock();
    EXPECT_TRUE(free) << "a thread left the lock held";
  });
  probe.join();
  session->SetActive(false);
}

TEST_F(SessionListTest, DatabasesJoinLeaveAndAreFound) {
  auto session = std::make_unique<TDVESession>(nullptr);
  session->SetSessionName("Keeper");
  std::vector<std::pair<TDVEDatabaseEvent, const void*>> events;
  session->OnDBNotify = [&](TDVEDatabaseEvent e, const void* p) { events.emplace_back(e, p); };
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* plain = new TDVEDatabase(owner.get());
  plain->SetDatabaseName("Shop");
  plain->SetSession(session.get());
  // Has the same name as the first component except for case, and differs in that its handle is
  // shared.
  auto* shared = new TDVEDatabase(owner.get());
  shared->SetDatabaseName("shop");
  shared->SetHandleShared(true);
  shared->SetSession(session.get());
  // Owned by the session, it joins without a SetSession call. The other two belong to the owner
  // and were attached explicitly.
  auto* temp = new TDVEDatabase(session.get());
  temp->SetDatabaseName("B");
  temp->SetTemporary(true);
  ASSERT_EQ(session->DatabaseCount(), 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, dbAdd);
  EXPECT_EQ(events[0].second, plain);

  struct Case {
    const char* name;
    bool inMemory;
    TComponent* owner;
    bool temporary;
    TDVEDatabase* found;
  };
  // "Shop" fits two components: without an owner the plain one is found, with the owner the shared
  // one. Asking for an in-memory or a temporary "Shop" finds neither. "b" finds the temporary
  // component although the session, not the owner passed in, owns it.
  const Case cases[] = {
      {"SHOP", false, nullptr, false, plain},  {"Shop", false, owner.get(), false, shared},
      {"Shop", true, nullptr, false, nullptr}, {"Shop", false, nullptr, true, nullptr},
      {"b", false, owner.get(), true, temp},   {"Other", false, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session->LookupDatabase(c.name, c.inMemory, c.owner, c.temporary), c.found);
  }
  EXPECT_EQ(session->FindSharedSessionHandle("shop", false, false), nullptr) << "no component is connected";

  platform::TStringList names;
  // Filled beforehand to show that GetDatabaseNames replaces the contents and doesn't append to
  // them.
  names.Add(u"old");
  session->GetDatabaseNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Get(0), u"B");
  EXPECT_EQ(names.Get(1), u"Shop") << "sorted, one of the names that differ only in case";

  // Deleting the component directly must detach it from its session and send dbRemove. Afterwards
  // the pointer is only compared with the one in the event, never followed.
  delete plain;
  EXPECT_EQ(session->DatabaseCount(), 2);
  EXPECT_EQ(events.back().first, dbRemove);
  EXPECT_EQ(events.back().second, plain);

  // Switching off frees the temporary component it made and keeps the rest.
  session->SetActive(false);
  EXPECT_EQ(session->DatabaseCount(), 1);
  EXPECT_EQ(session->Databases(0), shared);
  // The shared component lives on because the owner, not the session, owns it, so its link to the
  // session has to be cleared.
  session.reset();
  EXPECT_EQ(shared->Session(), nullptr) << "a freed session lets go of its databases";
}

TEST_F(SessionListTest, CloseDatabaseCountsUsersAndKeepConnectionKeeps) {
  auto session = std::make_unique<TDVESession>(nullptr);
  session->SetSessionName("Users");
  auto* temp = new TDVEDatabase(session.get());
  temp->SetTemporary(true);
  temp->SetKeepConnection(false);
  // Set by hand to stand for two users, without opening any dataset.
  temp->RefCount() = 2;
  // Its KeepConnection is left at the default, and this component stays with the session even when
  // no user is left.
  auto* kept = new TDVEDatabase(session.get());
  kept->SetTemporary(true);
  kept->RefCount() = 1;

  // Takes the count from 2 to 1. The next call brings it to 0 and frees the component, since it is
  // temporary and doesn't keep its connection; temp is invalid after that.
  session->CloseDatabase(temp);
  EXPECT_EQ(session->DatabaseCount(), 2) << "one user is left";
  EXPECT_EQ(temp->RefCount(), 1);
  session->CloseDatabase(temp);
  EXPECT_EQ(session->DatabaseCount(), 1) << "the second hand-back frees it";

  // One user but two calls: the count goes from 1 to 0 and then stays there.
  session->CloseDatabase(kept);
  session->CloseDatabase(kept);
  EXPECT_EQ(session->DatabaseCount(), 1);
  EXPECT_EQ(kept->RefCount(), 0) << "never below 0";
  session->SetActive(false);
}

TEST_F(SessionListTest, DropConnectionsFreesOnlyUnusedTemporaryDatabases) {
  auto session = std::make_unique<TDVESession>(nullptr);
  session->SetSessionName("Dropper");
  auto owner = std::make_unique<TComponent>(nullptr);
  // The four databases differ in one respect at a time: this one is temporary with no users, the
  // next has a user, the third is not temporary, and the fourth is like the first but owned
  // elsewhere.
  auto* unused = new TDVEDatabase(session.get());
  unused->SetTemporary(true);
  auto* used = new TDVEDatabase(session.get());
  used->SetTemporary(true);
  used->RefCount() = 1;
  auto* lasting = new TDVEDatabase(owner.get());
  lasting->SetSession(session.get());
  auto* unusedElsewhere = new TDVEDatabase(owner.get());
  unusedElsewhere->SetTemporary(true);
  unusedElsewhere->SetSession(session.get());

  // Who owns a database makes no difference. Both unused temporary ones are freed, so the outside
  // owner drops from two components to one, and the remaining two keep their order.
  session->DropConnections();
  ASSERT_EQ(session->DatabaseCount(), 2);
  EXPECT_EQ(session->Databases(0), used);
  EXPECT_EQ(session->Databases(1), lasting);
  EXPECT_EQ(owner->ComponentCount(), 1);
  session->SetActive(false);
}

}  // namespace
}  // namespace dve
