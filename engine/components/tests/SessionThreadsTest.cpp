// Sessions of one process on threads of their own over one database file:
// one reads a table's rows again and again while another opens, reads and
// closes that table and others, and a third adds rows to a table of its
// own. Every thread checks each row it reads. The tables' open, kept and
// exclusive flags, their nested lock counts and the database's names and
// object ids are shared by the threads (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::TempFolder;

constexpr char kDatabase[] = "SHARED_ROWS";
constexpr int32_t kItems = 120;
constexpr int32_t kPlaces = 40;

std::u16string Wide(const std::string& s) {
  return platform::AnsiToWide(s);
}

std::u16string ItemName(int32_t id) {
  return u"item " + Wide(std::to_string(id * 7919));
}

// A session and a database component of its own on the file, as a worker
// thread makes them; members go in reverse: the tables first.
struct TConnection {
  TConnection(const std::string& sessionName, const std::string& file) {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName(sessionName);
    database = std::make_unique<TDVEDatabase>(nullptr);
    database->SetSession(session.get());
    database->SetDatabaseName(kDatabase);
    database->SetDatabaseFileName(Wide(file));
    database->SetKeepConnection(true);
  }
  ~TConnection() {
    tables.clear();
    database->Close();
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  TDVETable& Table(const char16_t* name) {
    tables.push_back(std::make_unique<TDVETable>(nullptr));
    TDVETable& t = *tables.back();
    t.SetSessionName(session->SessionName());
    t.SetDatabaseName(kDatabase);
    t.SetTableName(name);
    return t;
  }

  std::unique_ptr<TDVESession> session;
  std::unique_ptr<TDVEDatabase> database;
  std::vector<std::unique_ptr<TDVETable>> tables;
};

// The rows of an open table from the first: each ID once, in order from 1,
// each with its name; the count read.
int32_t CheckedRows(TDVETable& t, const char* what) {
  int32_t expected = 1;
  for (t.First(); !t.Eof(); t.Next(), ++expected) {
    const int32_t id = t.FieldByName(u"ID")->AsInteger();
    EXPECT_EQ(id, expected) << what;
    EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), ItemName(id)) << what;
    if (id != expected) break;
  }
  return expected - 1;
}

// A thread's work; what it raises is the test's failure.
std::thread OnItsThread(const char* what, std::function<void()> work) {
  return std::thread([what, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": " << e.what();
    } catch (...) {
      // Recorded: the thread must not end the program.
      ADD_FAILURE() << what << ": an exception that is no std::exception";
    }
  });
}

class SessionThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    TConnection maker("ThreadsMaker", file);
    maker.database->CreateDatabase();
    for (const auto& [name, rows] : {std::pair{u"ITEMS", kItems}, std::pair{u"PLACES", kPlaces}}) {
      TDVETable& t = maker.Table(name);
      t.FieldDefs().Add(u"ID", platform::ftInteger);
      t.FieldDefs().Add(u"NAME", platform::ftString, 30);
      t.IndexDefs().Add(u"BY_NAME", u"NAME", 0);
      t.CreateTable();
      t.Open();
      for (int32_t id = 1; id <= rows; ++id) {
        t.Append();
        t.FieldByName(u"ID")->SetAsInteger(id);
        t.FieldByName(u"NAME")->SetAsString(ItemName(id));
        t.Post();
      }
      t.Close();
    }
    TDVETable& log = maker.Table(u"LOG");
    log.FieldDefs().Add(u"ID", platform::ftInteger);
    log.FieldDefs().Add(u"NAME", platform::ftString, 30);
    log.CreateTable();
  }
  void TearDown() override { DVEDefaultSession()->SetActive(false); }

  TempFolder dir;
  const std::string file = dir.File("threads.adb");
};

TEST_F(SessionThreads, AReaderAnOpenerAndAWriterEachReadWhatTheTablesHold) {
  constexpr int kPasses = 25;
  std::thread reader = OnItsThread("reader", [&] {
    TConnection c("ThreadsReader", file);
    TDVETable& items = c.Table(u"ITEMS");
    items.Open();
    for (int pass = 0; pass < kPasses; ++pass) {
      // Now and then the reader's own cursor goes and comes back too.
      if (pass % 5 == 4) {
        items.Close();
        items.Open();
      }
      ASSERT_EQ(CheckedRows(items, "reader"), kItems) << "pass " << pass;
    }
  });
  std::thread opener = OnItsThread("opener", [&] {
    TConnection c("ThreadsOpener", file);
    TDVETable& items = c.Table(u"ITEMS");
    TDVETable& places = c.Table(u"PLACES");
    for (int pass = 0; pass < kPasses; ++pass) {
      for (auto [t, rows] : {std::pair{&items, kItems}, std::pair{&places, kPlaces}}) {
        t->Open();
        ASSERT_EQ(CheckedRows(*t, "opener"), rows) << "pass " << pass;
        // The index's order names the same rows.
        t->SetIndexName(u"BY_NAME");
        EXPECT_EQ(t->RecordCount(), rows);
        ASSERT_TRUE(t->FindKey({ItemName(rows)}));
        EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), rows);
        t->Close();
        t->SetIndexName(u"");
      }
    }
  });
  std::thread writer = OnItsThread("writer", [&] {
    TConnection c("ThreadsWriter", file);
    TDVETable& log = c.Table(u"LOG");
    for (int32_t id = 1; id <= kPasses; ++id) {
      log.Open();
      log.Append();
      log.FieldByName(u"ID")->SetAsInteger(id);
      log.FieldByName(u"NAME")->SetAsString(ItemName(id));
      log.Post();
      ASSERT_EQ(CheckedRows(log, "writer"), id);
      log.Close();
    }
  });
  reader.join();
  opener.join();
  writer.join();

  // What the writer added stands for a session that comes afterwards.
  TConnection after("ThreadsAfter", file);
  TDVETable& log = after.Table(u"LOG");
  log.Open();
  EXPECT_EQ(CheckedRows(log, "afterwards"), kPasses);
}

// A session ending a transaction over a table lets its object go (the
// rollback forgets what the close kept) while another session finds that
// object and opens it: the object goes only when nobody holds it, and each
// open reads the table whole.
TEST_F(SessionThreads, ATableLetGoByOneSessionWhileAnotherOpensItStaysForTheOpener) {
  constexpr int kRounds = 300;
  std::thread opener = OnItsThread("opener", [&] {
    TConnection c("ThreadsOpener", file);
    TDVETable& places = c.Table(u"PLACES");
    for (int round = 0; round < kRounds; ++round) {
      places.Open();
      ASSERT_EQ(CheckedRows(places, "opener"), kPlaces) << "round " << round;
      places.Close();
    }
  });
  std::thread ender = OnItsThread("ender", [&] {
    TConnection c("ThreadsEnder", file);
    c.database->Open();
    TDVETable& places = c.Table(u"PLACES");
    for (int round = 0; round < kRounds; ++round) {
      c.database->StartTransaction();
      places.Open();
      places.First();
      ASSERT_EQ(places.FieldByName(u"ID")->AsInteger(), 1) << "round " << round;
      places.Close();
      c.database->Rollback();
    }
  });
  opener.join();
  ender.join();
}

// Every database component starts in the default session and moves to its
// own: threads making and freeing theirs at once change the default
// session's lists together, and none may keep a freed database in them.
TEST(SessionMoves, DatabasesMadeAndFreedOnManyThreadsLeaveTheDefaultSessionAsItWas) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  TDVESession* const shared = DVEDefaultSession();
  const int32_t before = shared->DatabaseCount();
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.push_back(OnItsThread("maker", [n] {
      auto own = std::make_unique<TDVESession>(nullptr);
      own->SetSessionName("Mover" + std::to_string(n));
      for (int round = 0; round < kRounds; ++round) {
        auto database = std::make_unique<TDVEDatabase>(nullptr);
        database->SetSession(own.get());
        database.reset();
        TDVEDatabase stays(nullptr);  // freed while still in the default session
      }
    }));
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared->DatabaseCount(), before);
  // A database made now joins and leaves the default session's lists whole.
  { TDVEDatabase last(nullptr); }
  EXPECT_EQ(shared->DatabaseCount(), before);
}

}  // namespace
}  // namespace dve
