// The batch move between table components of one database: the modes, the
// batches of commits, aborting, side tables and the counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEBatchMove.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

// A disk database with tables of an ID integer and a NAME string; the
// source holds the given number of rows, ID 1 .. n, NAME "name<ID>".
class BatchMoveRig {
 public:
  // The database gets its name and its file before it is created, and is open when the constructor
  // returns, so the tables made later can find it by name.
  BatchMoveRig() {
    db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName(kName);
    db->SetDatabaseFileName(platform::Utf8ToUtf16(dir.File("batch.adb")));
    db->CreateDatabase();
    db->Open();
  }
  // The table components go first, while their database is still open. Left to the members' own
  // destruction they would outlive the Close call.
  ~BatchMoveRig() {
    tables.clear();
    db->Close();
  }

  // Creates the table on disk and returns its component closed. The reference stays good while
  // more tables are added, because the vector holds pointers and growing it moves only those.
  TDVETable& Table(const char16_t* name, int32_t nameSize = 20, bool keyed = false) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName(kName);
    t->SetTableName(name);
    // The last argument marks the field as required, so a keyed table has both a required ID and a
    // primary index on it.
    t->FieldDefs().Add(u"ID", platform::ftInteger, 0, keyed);
    t->FieldDefs().Add(u"NAME", platform::ftString, nameSize);
    if (keyed) t->IndexDefs().Add(u"PK", u"ID", platform::ixPrimary);
    t->CreateTable();
    tables.push_back(std::move(t));
    return *tables.back();
  }
  // The source is keyed, and that lets the copy test see whether index and required flag travel.
  // It is returned closed.
  TDVETable& Source(int32_t rows, int32_t nameSize = 20) {
    TDVETable& t = Table(u"SRC", nameSize, true);
    t.Open();
    // All rows go in under one transaction, so even the 2500 rows of the commit test need a single
    // commit.
    db->StartTransaction();
    for (int32_t i = 1; i <= rows; ++i) {
      t.Append();
      t.FieldByName(u"ID")->SetAsInteger(i);
      t.FieldByName(u"NAME")->SetAsString(u"name" + platform::AnsiToWide(std::to_string(i)));
      t.Post();
    }
    db->Commit(false);
    t.Close();
    return t;
  }
  // Opens the table if needed and closes it again only if it was closed before. A table that was
  // open stays open but stands at its end, so a test has to move before reading a field.
  static std::vector<int32_t> Ids(TDVETable& t) {
    const bool active = t.Active();
    t.Open();
    std::vector<int32_t> ids;
    for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName(u"ID")->AsInteger());
    if (!active) t.Close();
    return ids;
  }
  // Both ends are included: Range(5, 14) gives ten numbers. A start above the end gives an empty
  // list.
  static std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> r;
    for (int32_t i = from; i <= to; ++i) r.push_back(i);
    return r;
  }

  // The database and its tables must use the same name; it is how the components find each other.
  static constexpr const char* kName = "BATCHDB";
  testing::TempFolder dir;
  std::unique_ptr<TDVEDatabase> db;
  std::vector<std::unique_ptr<TDVETable>> tables;
};

TEST(BatchMoveTest, CopyMakesTheDestinationLikeTheSourceAndMovesEveryRecord) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(30);
  TDVETable& dest = rig.Table(u"COPY");
  std::vector<TDVETableOperation> operations;
  dest.OnProgress = [&](platform::TComponent*, double, TDVETableOperation op, bool&) { operations.push_back(op); };
  EXPECT_EQ(dest.BatchMove(src, batCopy), 30);
  EXPECT_EQ(BatchMoveRig::Ids(dest), BatchMoveRig::Range(1, 30));
  ASSERT_FALSE(operations.empty());
  EXPECT_EQ(operations.front(), tbopBatchCopy);
  dest.Open();
  // The destination was created without a key, so the index and the required ID checked next can
  // only have come from the source.
  EXPECT_EQ(dest.IndexDefs().Count(), 1);
  EXPECT_TRUE(dest.IndexDefs().Items(0)->Options() & platform::ixPrimary);
  EXPECT_TRUE(dest.AdvFieldDefs().Find(u"ID")->Required);
  EXPECT_EQ(dest.FieldByName(u"NAME")->AsString(), u"name1");
  dest.Close();
  EXPECT_FALSE(src.Active()) << "a closed source is closed again";
}

// Commits follow every CommitCount records and the last one; only the last
// flushes the file.
TEST(BatchMoveTest, CommitsComeInBatchesAndOnlyTheLastFlushes) {
  platform::testing::TFaultInjectionFileSystem fs;
  // Put in place before the rig, so the database file is created, used and closed through the
  // counting file system, and taken away only after the rig is gone.
  platform::TActiveFileSystemScope scope(fs);
  BatchMoveRig rig;
  // CommitCount keeps its default here. The expected commits at 1000 and 2000 leave 500 records
  // for the commit after the loop.
  TDVETable& src = rig.Source(2500);
  TDVETable& dest = rig.Table(u"DEST");
  TDVEBatchMove move(nullptr);
  move.SetSource(&src);
  move.SetDestination(&dest);
  std::vector<int64_t> committedAt;
  std::vector<int64_t> syncsAtCommit;
  int64_t processed = 0;
  int64_t syncsBefore = 0;
  move.OnProgress = [&](platform::TComponent*, double, TDVETableOperation, bool&) {
    ++processed;
    // A batch commit is visible from the event because it is raised after the commit and before
    // the next transaction starts; for other records a transaction is open.
    if (!rig.db->InTransaction()) {
      committedAt.push_back(processed);
      // The difference covers the work since the previous event, which is one record plus the
      // commit that followed it.
      syncsAtCommit.push_back(fs.Syncs() - syncsBefore);
    }
    syncsBefore = fs.Syncs();
  };
  // Returns the sync count as it stood at the last event. The syncs beyond it belong to what
  // Execute does after the loop, the final commit included.
  const int64_t syncsBeforeEnd = [&] {
    move.Execute();
    return syncsBefore;
  }();
  EXPECT_EQ(committedAt, (std::vector<int64_t>{1000, 2000}));
  EXPECT_EQ(move.MovedCount(), 2500);
  // The last commit, after the loop, flushes: it syncs more than a batch's.
  const int64_t lastCommitSyncs = fs.Syncs() - syncsBeforeEnd;
  ASSERT_EQ(syncsAtCommit.size(), 2u);
  EXPECT_GT(lastCommitSyncs, syncsAtCommit[0]);
  EXPECT_EQ(syncsAtCommit[0], syncsAtCommit[1]);
  EXPECT_FALSE(rig.db->InTransaction());
  EXPECT_EQ(BatchMoveRig::Ids(dest).size(), 2500u);
}

TEST(BatchMoveTest, AnAbortKeepsWhatWasCommitted) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(400);
  TDVETable& dest = rig.Table(u"DEST");
  TDVEBatchMove move(nullptr);
  move.SetSource(&src);
  move.SetDestination(&dest);
  move.CommitCount = 100;
  int64_t processed = 0;
  move.OnProgress = [&](platform::TComponent*, double progress, TDVETableOperation, bool& abort) {
    ++processed;
    // The batch move reports a fraction of one, not a percentage: the first of 400 records gives
    // 0.0025.
    EXPECT_DOUBLE_EQ(progress, static_cast<double>(processed) / 400);
    // Commits fell at 100 and 200. The abort at 250 drops the fifty records after that, which
    // leaves IDs 1 to 200.
    abort = processed == 250;
  };
  move.Execute();
  EXPECT_FALSE(rig.db->InTransaction());
  EXPECT_EQ(BatchMoveRig::Ids(dest), BatchMoveRig::Range(1, 200));
}

TEST(BatchMoveTest, ARecordCountStartsAtTheSourcesCurrentRecord) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(30);
  TDVETable& dest = rig.Table(u"DEST");
  src.Open();
  src.First();
  // Four steps from ID 1 lead to ID 5, so ten records end at ID 14.
  src.MoveBy(4);
  TDVEBatchMove move(nullptr);
  move.SetSource(&src);
  move.SetDestination(&dest);
  move.RecordCount = 10;
  move.Execute();
  EXPECT_EQ(BatchMoveRig::Ids(dest), BatchMoveRig::Range(5, 14));
  EXPECT_EQ(src.FieldByName(u"ID")->AsInteger(), 5) << "an open source keeps its place";
}

TEST(BatchMoveTest, ATextTooLongForTheDestinationStopsOrGoesToTheProblemTable) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(3);
  TDVETable& narrow = rig.Table(u"NARROW", 5);
  // "name1" and "name2" fit five characters; the last name does not.
  src.Open();
  src.Last();
  src.Edit();
  src.FieldByName(u"NAME")->SetAsString(u"a longer name");
  src.Post();
  src.Close();
  TDVEBatchMove move(nullptr);
  move.SetSource(&src);
  move.SetDestination(&narrow);
  try {
    move.Execute();
    ADD_FAILURE() << "the move went through";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(platform::Utf16ToUtf8(e.Message()),
              "Batch move aborted due to problem with fields trimming in destination table");
  }
  // The first two names fit, but they were still in the uncommitted batch when the third failed,
  // so they are gone too.
  EXPECT_EQ(BatchMoveRig::Ids(narrow), (std::vector<int32_t>{}));
  EXPECT_FALSE(rig.db->InTransaction()) << "the records before it are rolled back";

  // The same component runs again on the emptied destination. Now the misfit is set aside and the
  // move goes on.
  move.AbortOnProblem = false;
  move.ProblemTableName = u"PROBLEMS";
  move.Execute();
  EXPECT_EQ(move.ProblemCount(), 1);
  EXPECT_EQ(move.MovedCount(), 2);
  EXPECT_EQ(BatchMoveRig::Ids(narrow).size(), 2u);
  auto problems = std::make_unique<TDVETable>(nullptr);
  problems->SetDatabaseName(BatchMoveRig::kName);
  problems->SetTableName(u"PROBLEMS");
  problems->Open();
  ASSERT_EQ(problems->RecordCount(), 1);
  // The full 13 characters are there, so the problem table follows the source's width and not the
  // destination's five.
  EXPECT_EQ(problems->FieldByName(u"NAME")->AsString(), u"a longer name");
  problems->Close();
}

TEST(BatchMoveTest, UpdateCountsOnlyKeysTheDestinationHasAndAppendUpdateInsertsTheOthers) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(3);
  TDVETable& dest = rig.Table(u"KEYED", 20, true);
  dest.Open();
  dest.Append();
  dest.FieldByName(u"ID")->SetAsInteger(2);
  dest.FieldByName(u"NAME")->SetAsString(u"old");
  dest.Post();
  // The update modes find matching records through the destination's active index; the last part
  // of the test removes it and gets an error.
  dest.SetIndexName(u"PK");
  TDVEBatchMove move(nullptr);
  move.SetSource(&src);
  move.SetDestination(&dest);
  move.Mode = batUpdate;
  move.ChangedTableName = u"CHANGED";
  move.Execute();
  // Of the source's IDs 1, 2 and 3 only 2 exists in the destination. The other two are passed over
  // and not counted as moved.
  EXPECT_EQ(move.MovedCount(), 1);
  EXPECT_EQ(move.ChangedCount(), 1);
  EXPECT_EQ(BatchMoveRig::Ids(dest), (std::vector<int32_t>{2}));
  // Needed because collecting the IDs left the open table at its end.
  dest.First();
  EXPECT_EQ(dest.FieldByName(u"NAME")->AsString(), u"name2");

  // Now ID 2 is updated again and 1 and 3 are inserted, so all three count as moved.
  move.Mode = batAppendUpdate;
  move.ChangedTableName.clear();
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 3);
  EXPECT_EQ(BatchMoveRig::Ids(dest), (std::vector<int32_t>{1, 2, 3}));

  // Without an active index neither mode runs.
  dest.SetIndexName(u"");
  try {
    move.Execute();
    ADD_FAILURE() << "the move went through";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("should have active index"), std::string::npos);
  }
  dest.Close();
}

TEST(BatchMoveTest, ParametersAreChecked) {
  BatchMoveRig rig;
  TDVETable& src = rig.Source(1);
  TDVEBatchMove move(nullptr);
  // Gives the error's text, or "no error" when the move runs. Only database errors are turned into
  // text; another exception escapes and fails the test.
  auto message = [&] {
    try {
      move.Execute();
    } catch (const platform::EDatabaseError& e) {
      return platform::Utf16ToUtf8(e.Message());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(), "Invalid batch move parameters");
  move.SetSource(&src);
  // A table may not be moved into itself; the message is the same as for missing tables.
  move.SetDestination(&src);
  EXPECT_EQ(message(), "Invalid batch move parameters");
  // With both tables valid, the commit count is the one parameter left to object to.
  move.SetDestination(&rig.Table(u"DEST"));
  move.CommitCount = 0;
  EXPECT_EQ(message(), "Invalid batch move commit count");
  // A destination that goes is forgotten.
  rig.tables.pop_back();
  // The removed table is the last one the rig made, which is the destination; the source, made
  // earlier, is still alive.
  EXPECT_EQ(move.Destination(), nullptr);
}

}  // namespace
}  // namespace dve
