// The database component before it connects: the name check against the
// other components of its session, the format version, and the engine's
// design mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

// Pads to eight uppercase digits, so 0x2A gives "0000002A". The ninth char of the buffer holds
// snprintf's terminator and is not copied. Widening char by char works because hex digits are
// ASCII.
std::u16string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return std::u16string(text, text + 8);
}

class DatabaseComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName("Names");
    owner = std::make_unique<platform::TComponent>(nullptr);
  }
  // The owner goes first, so its components are destroyed while the session they are bound to
  // still exists. The default session is not the fixture's to free; it is only switched off, since
  // components made on no session join it.
  void TearDown() override {
    owner.reset();
    session.reset();
    DVEDefaultSession()->SetActive(false);
  }
  // The owner frees the component, so tests need not delete it. The session is set before the name
  // because the name is checked against the components of the session the component is in at that
  // moment.
  TDVEDatabase* Make(const std::string& name) {
    auto* db = new TDVEDatabase(owner.get());
    db->SetSession(session.get());
    db->SetDatabaseName(name);
    return db;
  }
  std::unique_ptr<TDVESession> session;
  std::unique_ptr<platform::TComponent> owner;
};

TEST_F(DatabaseComponentTest, ANameInUseByAnotherComponentIsRefusedNamingBoth) {
  struct Case {
    const char* what;
    // Written into the other component's reference count and expected in the message as a single
    // character, so it must stay between 0 and 9.
    int32_t otherCount;
    bool otherShared;
    bool selfShared;
    bool otherInMemory;
    bool skipCheck;
    const char* newName;
    bool refused;
  };
  // A refusal needs the name in use (count above zero, compared without regard to case) by a
  // component of the same kind, with the check on. Sharing lifts it only when both sides ask for
  // it: the fifth row, where one side shares, is still refused.
  const Case cases[] = {
      {"in use", 1, false, false, false, false, "Shop", true},
      {"in use, other case", 2, false, false, false, false, "SHOP", true},
      {"not in use", 0, false, false, false, false, "Shop", false},
      {"both share their handle", 1, true, true, false, false, "Shop", false},
      {"only the other shares", 1, true, false, false, false, "Shop", true},
      {"other kind", 1, false, false, true, false, "Shop", false},
      {"check skipped", 1, false, false, false, true, "Shop", false},
      {"another name", 1, false, false, false, false, "Stock", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDVEDatabase* other = Make("Shop");
    other->SetInMemory(c.otherInMemory);
    other->SetHandleShared(c.otherShared);
    // RefCount() hands out a reference, so the other component can be made to look in use without
    // opening anything.
    other->RefCount() = c.otherCount;
    // Starts under a name that cannot clash, so that the rename below is the only assignment under
    // test. The flags must be set before that rename, because it is what runs the check.
    TDVEDatabase* self = Make("Before");
    self->SetHandleShared(c.selfShared);
    self->SetSkipDatabaseNameCheck(c.skipCheck);
    try {
      self->SetDatabaseName(c.newName);
      EXPECT_FALSE(c.refused) << "no exception";
      EXPECT_EQ(self->DatabaseName(), c.newName);
    } catch (const platform::EDatabaseError& e) {
      EXPECT_TRUE(c.refused) << platform::WideToAnsi(e.Message());
      // The message repeats the spelling that was asked for: the second row expects "SHOP",
      // although the other component is called "Shop".
      const std::u16string name(c.newName, c.newName + std::char_traits<char>::length(c.newName));
      // "Database" carries the serial number of the component holding the name, "Self" that of the
      // one refused. The digit comes from adding the count to u'0', so a count of 2 reads
      // "RefCount = 2".
      EXPECT_EQ(e.Message(),
                u"Cannot perform this operation on an open database 3\r\nTemporary = False\r\nRefCount = " +
                    std::u16string(1, static_cast<char16_t>(u'0' + c.otherCount)) + u"\r\nName = " + name +
                    u"\r\nDatabase = " + Hex8(other->SerialNumber()) + u"\r\nSelf = " + Hex8(self->SerialNumber()));
      EXPECT_EQ(e.Component(), self);
      EXPECT_EQ(self->DatabaseName(), "Before") << "a refused name is not taken";
    }
    // Both must go before the next row: a leftover "Shop" with its count still set would make the
    // next Make("Shop") throw outside the try block.
    delete self;
    delete other;
  }
}

TEST_F(DatabaseComponentTest, EachFileNameFormClearsTheOther) {
  TDVEDatabase* db = Make("Files");
  db->SetDatabaseFileNameUnicode(u"/data/wide.adb");
  db->SetDatabaseFileNameAnsi("/data/narrow.adb");
  EXPECT_EQ(db->DatabaseFileNameAnsi(), "/data/narrow.adb");
  EXPECT_TRUE(db->DatabaseFileNameUnicode().empty());
  EXPECT_TRUE(db->DatabaseFileName().empty());
  // The general setter fills the wide form and clears the narrow one. Its getter follows the wide
  // form too, which is why it was empty while only the narrow name was set.
  db->SetDatabaseFileName(u"/data/wide.adb");
  EXPECT_EQ(db->DatabaseFileNameUnicode(), u"/data/wide.adb");
  EXPECT_EQ(db->DatabaseFileName(), u"/data/wide.adb");
  EXPECT_TRUE(db->DatabaseFileNameAnsi().empty());
}

TEST_F(DatabaseComponentTest, DatabaseWideCallsOnADisconnectedComponentRaiseDatabaseIsNotOpened) {
  TDVEDatabase* db = Make("Closed");
  TDVEVariant value;
  TDVESQLParams params;
  TDVEWideStringList wide;
  platform::TStringList names;
  std::u16string sql;
  // The closures hold the locals above by reference and run only in the loop below, so those
  // locals have to stay declared before the table and outlive it.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"InTransaction", [&] { db->InTransaction(); }},
      {"StartTransaction", [&] { db->StartTransaction(); }},
      {"Commit", [&] { db->Commit(true); }},
      {"Rollback", [&] { db->Rollback(); }},
      {"FlushFileBuffers", [&] { db->FlushFileBuffers(); }},
      {"GetTableComment", [&] { db->GetTableComment(u"T"); }},
      {"SetTableComment", [&] { db->SetTableComment(u"T", u"c"); }},
      {"CreateStoredFunction", [&] { db->CreateStoredFunction(u"CREATE FUNCTION F() RETURNS INTEGER BEGIN END"); }},
      {"DropStoredFunction", [&] { db->DropStoredFunction(u"F"); }},
      {"AlterStoredFunction", [&] { db->AlterStoredFunction(u"F", u"x"); }},
      {"ExecuteStoredFunction", [&] { db->ExecuteStoredFunction(u"F", value, params); }},
      {"FindStoredFunction", [&] { db->FindStoredFunction(u"F"); }},
      {"GetStoredFunctions", [&] { db->GetStoredFunctions(names, nullptr, true); }},
      {"GetStoredFunctions (wide)", [&] { db->GetStoredFunctions(wide, nullptr, false); }},
      {"ExportStoredFunctionsToSQL", [&] { db->ExportStoredFunctionsToSQL(sql); }},
      {"CreateView", [&] { db->CreateView(u"V", u"SELECT 1", nullptr, false, u""); }},
      {"DropView", [&] { db->DropView(u"V", false); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const platform::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"Database is not opened");
      EXPECT_EQ(e.Component(), db);
    }
  }
  // These only act on a connection.
  db->RemoveAllLocks();
  // No expectation is needed: an exception leaving either call would fail the test.
  db->ClearCache();
}

TEST_F(DatabaseComponentTest, EveryComponentHasItsOwnSerialNumberAndDefaultName) {
  TDVEDatabase* a = Make("A");
  TDVEDatabase* b = Make("B");
  EXPECT_NE(a->SerialNumber(), b->SerialNumber());
  // Built directly instead of through Make, which would replace both the default name and the
  // default session checked here.
  TDVEDatabase* c = new TDVEDatabase(owner.get());
  TDVEDatabase* d = new TDVEDatabase(owner.get());
  // rfind with position 0 yields 0 only if the name begins with the given text. What follows the
  // second underscore is left open, apart from having to differ between components.
  EXPECT_EQ(c->DatabaseName().rfind("VivadozudDB_" + std::to_string(c->SerialNumber()) + "_", 0), 0u)
      << c->DatabaseName();
  EXPECT_NE(c->DatabaseName(), d->DatabaseName());
  EXPECT_EQ(c->Session(), DVEDefaultSession()) << "made on no session, it joins the default one";
  EXPECT_TRUE(c->Exclusive());
  EXPECT_TRUE(c->KeepConnection());
}

TEST_F(DatabaseComponentTest, DisconnectedComponentReportsFormatVersion13AndIgnoresAssignment) {
  TDVEDatabase* db = Make("Any");
  EXPECT_FALSE(db->Connected());
  EXPECT_DOUBLE_EQ(db->FormatVersion(), 13.0);
  // The assignment raises nothing and is dropped, so a caller can only notice by reading the
  // version back.
  db->SetFormatVersion(5.0);
  EXPECT_DOUBLE_EQ(db->FormatVersion(), 13.0);
  // Nothing is connected: the checks pass.
  db->CheckClosed();
  db->CheckDisconnected();
}

TEST_F(DatabaseComponentTest, AComponentMadeOnADesignTimeOwnerSetsTheDesignModeUntilTheEngineRestarts) {
  // The flag is global. If an earlier test had left it set, the checks below would prove nothing,
  // so the test stops here.
  ASSERT_FALSE(DVEDesignMode);
  Make("Running");
  EXPECT_FALSE(DVEDesignMode);
  platform::TComponent designer(nullptr);
  designer.SetDesigning(true);
  new TDVEDatabase(&designer);
  EXPECT_TRUE(DVEDesignMode);

  // The fixture's components and session have to be gone before the engine stops.
  TearDown();
  DVEEngineStop();
  DVEEngineStart();
  EXPECT_FALSE(DVEDesignMode);
  // Runs after the engine is up again, because it creates a session. The framework's own TearDown
  // then finds a complete fixture.
  SetUp();
}

}  // namespace
}  // namespace dve
