// Foreign keys through the table component: the check of a record under the
// three match rules, adding and dropping keys, the referential actions of
// deletes and key updates, renaming and deleting tables of a pair, and the
// actions' depth limit, their one commit and their bounded lock waits. Over
// disk and memory databases.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::TempFolder;
using Value = std::optional<int32_t>;
using Row = std::vector<Value>;
// Stands for NULL in a row, so {1, N} is a record with 1 in its first field and NULL in its
// second.
constexpr Value N = std::nullopt;

// A key given without actions gets fkaDefault for both, which refuses to delete or renumber a
// parent that still has children. The match type comes last because few tests set it.
struct Key {
  std::u16string name;
  std::u16string columns;
  std::u16string referenced;
  TDVEForeignKeyAction onDelete = fkaDefault;
  TDVEForeignKeyAction onUpdate = fkaDefault;
  TDVEForeignKeyMatchType match = fkmtDefault;
};

enum class Store { Disk, Memory };

// The engine error of that code, as raised or as the dataset hands it on
// inside its own message.
template <class F>
::testing::AssertionResult Refuses(F&& f, int32_t code, const std::string& tail = {}) {
  // Only the end of the message is compared, so text that the dataset puts in front does not
  // matter. Code 11420 looks for " - Native error: 11420"; a given tail takes the place of that
  // ending.
  const std::string suffix = tail.empty() ? " - Native error: " + std::to_string(code) : tail;
  try {
    f();
  } catch (const std::exception& e) {
    const std::string text = e.what();
    // The size test comes first because the subtraction is unsigned and would wrap round for a
    // message shorter than the suffix.
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text;
  }
  return ::testing::AssertionFailure() << "nothing raised";
}
// The statement runs inside a lambda, so the exception is caught in Refuses and not in the test
// body. __VA_OPT__ adds the comma only when a tail is given.
#define EXPECT_REFUSED(stmt, code, ...) EXPECT_TRUE(Refuses([&] { stmt; }, code __VA_OPT__(, ) __VA_ARGS__))

// Every test runs once on disk and once in memory against a fresh database. The helpers open a
// table component for each step and close it again, so what they read back is what the engine kept
// and not the state of an older component.
class ForeignKeys : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    // The counter runs on over all tests of the process, so no two of them share a database name,
    // as in FK_DISK_1 and FK_MEM_2.
    static int serial = 0;
    name = std::string(Memory() ? "FK_MEM_" : "FK_DISK_") + std::to_string(++serial);
    db = OpenDatabase();
    db->CreateDatabase();
  }
  void TearDown() override {
    // The table components go before the database they are attached to. A memory database is then
    // closed and deleted explicitly, while the file of a disk database lies in the temporary
    // folder.
    tables.clear();
    if (Memory()) {
      db->Close();
      db->DeleteDatabase();
    }
    db.reset();
  }

  bool Memory() const { return GetParam() == Store::Memory; }

  // A database component on this test's database, in the default session
  // component or in another one (an engine session of its own either way).
  std::unique_ptr<TDVEDatabase> OpenDatabase(TDVESession* session = nullptr) {
    auto d = std::make_unique<TDVEDatabase>(nullptr);
    if (session) d->SetSession(session);
    d->SetInMemory(Memory());
    d->SetDatabaseName(name);
    // Few and short retries keep a refused lock quick, which the tests with a second session
    // depend on.
    d->LockParams().SetRetryCount(50);
    d->LockParams().SetDelay(1);
    if (!Memory()) d->SetDatabaseFileName(platform::AnsiToWide(dir.File("fk.adb")));
    return d;
  }
  // The second session's database component, open.
  std::unique_ptr<TDVEDatabase> SecondDatabase() {
    // The session is a member and the returned database is the caller's local variable, so the
    // session outlives the database that uses it.
    secondSession = std::make_unique<TDVESession>(nullptr);
    secondSession->SetSessionName(name + "_SECOND");
    std::unique_ptr<TDVEDatabase> d = OpenDatabase(secondSession.get());
    d->Open();
    return d;
  }

  TDVETable& Table(const std::u16string& tableName, const std::string& sessionName = {}) {
    // The fixture owns each component until TearDown. The vector holds pointers, so a reference
    // returned earlier stays valid when later calls make the vector grow. The table is returned
    // closed, and it need not exist yet.
    tables.push_back(std::make_unique<TDVETable>(nullptr));
    TDVETable& t = *tables.back();
    if (!sessionName.empty()) t.SetSessionName(sessionName);
    t.SetInMemory(Memory());
    t.SetDatabaseName(name);
    t.SetTableName(tableName);
    return t;
  }

  // Integer fields, the first ones the primary key "PK_" + table.
  void Create(const std::u16string& tableName, std::vector<std::u16string> fields, const std::u16string& primary,
              const std::vector<Key>& keys = {}) {
    TDVETable& t = Table(tableName);
    for (const auto& f : fields) t.FieldDefs().Add(f, platform::ftInteger);
    // An empty primary text leaves the table without a primary key.
    if (!primary.empty()) t.IndexDefs().Add(u"PK_" + tableName, primary, platform::ixPrimary);
    // Add takes the match type before the actions, whereas Key holds it after them.
    for (const Key& k : keys) t.ForeignKeyDefs().Add(k.name, k.columns, k.referenced, k.match, k.onDelete, k.onUpdate);
    t.CreateTable();
  }

  // The table must already be in an insert or edit. Values go to the fields by position, and a row
  // shorter than the table leaves the remaining fields alone.
  static void SetRow(TDVETable& t, const Row& row) {
    for (size_t i = 0; i < row.size(); ++i) {
      platform::TField* f = t.Fields(static_cast<int32_t>(i));
      if (row[i]) {
        f->SetAsInteger(*row[i]);
      } else {
        f->Clear();
      }
    }
  }

  // Meant for rows that are expected to pass, since a refused post leaves the insert pending and
  // the table open. TryInsert is the one for rows that may be refused.
  void Insert(const std::u16string& tableName, const std::vector<Row>& rows) {
    TDVETable& t = Table(tableName);
    t.Open();
    for (const Row& row : rows) {
      t.Append();
      SetRow(t, row);
      t.Post();
    }
    t.Close();
  }

  // Posts the record being changed and closes the table; a refused post is
  // cancelled first.
  static void PostAndClose(TDVETable& t) {
    try {
      t.Post();
    } catch (...) {
      t.Cancel();
      t.Close();
      // The engine's error is passed on after the cleanup, so that EXPECT_REFUSED can check its
      // code.
      throw;
    }
    t.Close();
  }

  // The post of one row; the insert is cancelled when it is refused.
  void TryInsert(const std::u16string& tableName, const Row& row) {
    TDVETable& t = Table(tableName);
    t.Open();
    t.Append();
    SetRow(t, row);
    PostAndClose(t);
  }

  // An open table on the record whose first field is id.
  TDVETable& At(const std::u16string& tableName, int32_t id) {
    // The search walks the records from the first one, so it needs no index. The table is returned
    // open and the caller has to close it. A missing row raises a text without an engine error
    // code, which EXPECT_REFUSED does not accept as a refusal.
    TDVETable& t = Table(tableName);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
      if (!t.Fields(0)->IsNull() && t.Fields(0)->AsInteger() == id) return t;
    throw std::runtime_error("no such row");
  }

  void Delete(const std::u16string& tableName, int32_t id) {
    TDVETable& t = At(tableName, id);
    // The table is closed on both paths, so a refused delete does not leave it open for the checks
    // that follow.
    try {
      t.Delete();
    } catch (...) {
      t.Close();
      throw;
    }
    t.Close();
  }

  void Update(const std::u16string& tableName, int32_t id, const std::u16string& field, Value value) {
    // The record is found by its old id, so the id field itself may be the one that changes:
    // Update(u"P", 1, u"ID", 5) finds 1 and posts 5.
    TDVETable& t = At(tableName, id);
    t.Edit();
    if (value) {
      t.FieldByName(field)->SetAsInteger(*value);
    } else {
      t.FieldByName(field)->Clear();
    }
    PostAndClose(t);
  }

  // The rows as "a,b;c,d" in physical order ("-" for NULL).
  std::string Rows(const std::u16string& tableName) {
    TDVETable& t = Table(tableName);
    t.Open();
    std::string text;
    for (t.First(); !t.Eof(); t.Next()) {
      // The separator is written before every record but the first, so the rows {1, N} and {2, 2}
      // give "1,-;2,2" and an empty table gives an empty string.
      if (!text.empty()) text += ";";
      for (int32_t i = 0; i < t.FieldCount(); ++i) {
        if (i > 0) text += ",";
        text += t.Fields(i)->IsNull() ? "-" : std::to_string(t.Fields(i)->AsInteger());
      }
    }
    t.Close();
    return text;
  }

  struct Pair {
    std::u16string name;
    std::u16string referencedTable;
    std::u16string otherHalf;
  };
  // The table's foreign keys (ctFK) or actions (ctFKAction) as the engine
  // keeps them.
  std::vector<Pair> Constraints(const std::u16string& tableName, TDVEConstraintType type) {
    TDVETable& t = Table(tableName);
    t.Open();
    std::vector<Pair> pairs;
    // The definitions belong to the open cursor, so their names are copied into pairs before the
    // table is closed.
    const TDVEConstraintDefs& defs = *t.Handle()->ConstraintDefs;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      // The type is tested before the cast because static_cast checks nothing at run time.
      if (defs.GetDef(i)->ConstraintType() != type) continue;
      const auto& d = static_cast<const TDVEConstraintDefForeignKeyAction&>(*defs.GetDef(i));
      pairs.push_back({d.Name(), d.ReferencedTableName, d.ReferencedFKName});
    }
    t.Close();
    return pairs;
  }
  size_t KeyCount(const std::u16string& tableName) { return Constraints(tableName, ctFK).size(); }
  size_t ActionCount(const std::u16string& tableName) { return Constraints(tableName, ctFKAction).size(); }

  void AddKey(const std::u16string& tableName, const Key& k) {
    TDVETable& t = Table(tableName);
    TDVEForeignKeyDef def;
    def.Name = k.name;
    def.Columns = k.columns;
    def.ReferencedTableName = k.referenced;
    def.MatchType = k.match;
    def.DeleteAction = k.onDelete;
    def.UpdateAction = k.onUpdate;
    t.AddForeignKey(def);
  }

  // A (ID, B_ID) rows 1,-;2,2 and B (ID, A_ID) rows 1,1;2,-, each with a key
  // that cascades into the other.
  void CreateCascadingIntoEachOther() {
    // B does not exist yet when A is created, so A's key can only be added at the end. Row 1 of B
    // hangs on row 1 of A, and row 2 of A on row 2 of B. A delete of A 1 therefore takes B 1 and a
    // delete of B 2 takes A 2, and neither cascade runs on in a circle.
    Create(u"A", {u"ID", u"B_ID"}, u"ID");
    Create(u"B", {u"ID", u"A_ID"}, u"ID", {{u"FK_B", u"A_ID", u"A", fkaCascade}});
    Insert(u"A", {{1, N}, {2, 2}});
    Insert(u"B", {{1, 1}, {2, N}});
    AddKey(u"A", {u"FK_A", u"B_ID", u"B", fkaCascade});
  }

  std::string name;
  TempFolder dir;
  std::unique_ptr<TDVESession> secondSession;
  std::unique_ptr<TDVEDatabase> db;
  std::vector<std::unique_ptr<TDVETable>> tables;
};

INSTANTIATE_TEST_SUITE_P(Stores, ForeignKeys, ::testing::Values(Store::Disk, Store::Memory),
                         [](const auto& info) { return info.param == Store::Disk ? "Disk" : "Memory"; });

// ---- Checking a record ----

TEST_P(ForeignKeys, EachMatchRuleTreatsNullColumnsItsOwnWay) {
  // The parent has a key of two columns and a single record, 1,1, because the match rules differ
  // only when a key is partly NULL.
  Create(u"P", {u"A", u"B"}, u"A;B");
  Insert(u"P", {{1, 1}});
  Create(u"SIMPLE", {u"ID", u"X", u"Y"}, u"ID", {{u"FK_S", u"X;Y", u"P"}});
  Create(u"FULL", {u"ID", u"X", u"Y"}, u"ID", {{u"FK_F", u"X;Y", u"P", fkaDefault, fkaDefault, fkmtFull}});
  Create(u"PARTIAL", {u"ID", u"X", u"Y"}, u"ID", {{u"FK_P", u"X;Y", u"P", fkaDefault, fkaDefault, fkmtPartial}});
  struct Case {
    const char16_t* table;
    Value x, y;
    bool accepted;
  } cases[] = {
      // Simple: one NULL column and the key is satisfied, parent or not.
      {u"SIMPLE", 9, N, true},
      {u"SIMPLE", N, N, true},
      {u"SIMPLE", 1, 1, true},
      {u"SIMPLE", 9, 9, false},
      // Full: all or none NULL.
      {u"FULL", 1, N, false},
      {u"FULL", N, N, true},
      {u"FULL", 1, 1, true},
      // Partial: the non-NULL columns are looked up.
      {u"PARTIAL", 1, N, true},
      {u"PARTIAL", 9, N, false},
      {u"PARTIAL", N, N, true},
  };
  int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.table) + " " + (c.x ? std::to_string(*c.x) : "-") + "," +
                 (c.y ? std::to_string(*c.y) : "-"));
    if (c.accepted) {
      EXPECT_NO_THROW(TryInsert(c.table, {++id, c.x, c.y}));
    } else {
      // The id is counted up for refused rows too. The three FULL cases get 5, 6 and 7, and as 5
      // is refused the table ends with 6 and 7.
      EXPECT_REFUSED(TryInsert(c.table, {++id, c.x, c.y}), 11420);
    }
  }
  EXPECT_EQ(Rows(u"FULL"), "6,-,-;7,1,1");
}

TEST_P(ForeignKeys, AKeyAddedToATableWithOrphansAddsNothingAndOneWithoutIsEnforced) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}});
  Create(u"C", {u"ID", u"P_ID"}, u"ID");
  // Row 2 points at parent 9, which does not exist, so the key cannot hold for the data already
  // there.
  Insert(u"C", {{1, 1}, {2, 9}});
  EXPECT_DVE_ERROR(AddKey(u"C", {u"FK_C", u"P_ID", u"P"}), 11586,
                   "Constraint foreign key 'FK_C' violated in table 'C' - Native error: 11586");
  // Both halves are checked, since a failed addition must leave neither the key in C nor its
  // action in P. The row with parent 8 then goes in because nothing checks it.
  EXPECT_EQ(KeyCount(u"C"), 0u);
  EXPECT_EQ(ActionCount(u"P"), 0u);
  TryInsert(u"C", {3, 8});

  // Rows 2 and 3 are the orphans. With them gone the same key can be added.
  Delete(u"C", 2);
  Delete(u"C", 3);
  AddKey(u"C", {u"FK_C", u"P_ID", u"P"});
  EXPECT_REFUSED(TryInsert(u"C", {4, 9}), 11420);
  const std::vector<Pair> actions = Constraints(u"P", ctFKAction);
  ASSERT_EQ(actions.size(), 1u);
  // The parent's half is named after the key with "_Action" added, and it points back at the table
  // and the key that it serves.
  EXPECT_EQ(actions[0].name, u"FK_C_Action");
  EXPECT_EQ(actions[0].referencedTable, u"C");
  EXPECT_EQ(actions[0].otherHalf, u"FK_C");
  // A second key with the same name and a key on an unknown column are refused with codes of their
  // own.
  EXPECT_DVE_ERROR(AddKey(u"C", {u"FK_C", u"P_ID", u"P"}), 11588);
  EXPECT_DVE_ERROR(AddKey(u"C", {u"FK_D", u"NOPE", u"P"}), 11587);
}

TEST_P(ForeignKeys, DroppingAKeyStopsItsCheckAndItsAction) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}});
  Create(u"C", {u"ID", u"P_ID"}, u"ID", {{u"FK_C", u"P_ID", u"P"}});
  Insert(u"C", {{1, 1}});
  // The key was made without a delete action, and the default refuses to delete a parent that has
  // a child.
  EXPECT_REFUSED(Delete(u"P", 1), 11455);
  EXPECT_DVE_ERROR(Table(u"C").DeleteConstraint(u"NOPE", false), 11482);
  Table(u"C").DeleteConstraint(u"FK_C", false);
  EXPECT_EQ(KeyCount(u"C"), 0u);
  EXPECT_EQ(ActionCount(u"P"), 0u);
  TryInsert(u"C", {2, 9});
  // This is the delete that was refused above. With the action gone from P it passes, and row 1 of
  // C keeps pointing at the missing parent.
  Delete(u"P", 1);
  EXPECT_EQ(Rows(u"C"), "1,1;2,9");
}

TEST_P(ForeignKeys, ASelfReferenceNeedsNoSecondTableAndDropsAsOnePair) {
  Create(u"E", {u"ID", u"BOSS"}, u"ID", {{u"FK_BOSS", u"BOSS", u"E", fkaCascade}});
  // 2 hangs on 1 and 3 on 2, so deleting 1 takes all three, while 4 has no parent and stays.
  Insert(u"E", {{1, N}, {2, 1}, {3, 2}, {4, N}});
  EXPECT_REFUSED(TryInsert(u"E", {5, 9}), 11420);
  EXPECT_EQ(ActionCount(u"E"), 1u);
  Delete(u"E", 1);
  EXPECT_EQ(Rows(u"E"), "4,-");
  // Deleting every record: the walk passes over the records that the
  // actions of earlier ones took.
  Insert(u"E", {{5, 4}, {6, 5}, {7, N}});
  TDVETable& e = Table(u"E");
  e.Open();
  e.DeleteVisibleRecords();
  e.Close();
  EXPECT_EQ(Rows(u"E"), "");
  // Key and action are in the same table here, and dropping the key once must remove both of them.
  Table(u"E").DeleteConstraint(u"FK_BOSS", false);
  EXPECT_EQ(KeyCount(u"E"), 0u);
  EXPECT_EQ(ActionCount(u"E"), 0u);
  TryInsert(u"E", {8, 9});
}

// ---- Referential actions ----

TEST_P(ForeignKeys, ADeleteRunsEachKindOfAction) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}, {2}, {3}});
  Create(u"CASCADE", {u"ID", u"P_ID"}, u"ID", {{u"FK_CASCADE", u"P_ID", u"P", fkaCascade}});
  Create(u"GRAND", {u"ID", u"C_ID"}, u"ID", {{u"FK_GRAND", u"C_ID", u"CASCADE", fkaCascade}});
  Create(u"SETNULL", {u"ID", u"P_ID"}, u"ID", {{u"FK_SETNULL", u"P_ID", u"P", fkaSetNull}});
  Create(u"SETDEFAULT", {u"ID", u"P_ID"}, u"ID", {{u"FK_SETDEFAULT", u"P_ID", u"P", fkaSetDefault}});
  Create(u"NOACTION", {u"ID", u"P_ID"}, u"ID", {{u"FK_NOACTION", u"P_ID", u"P", fkaNoAction}});
  // Rows 1 and 2 of CASCADE hang on parent 1 and row 3 on parent 2. In GRAND each row hangs on the
  // CASCADE row with the same number, so deleting parent 1 leaves just row 3 in both tables.
  Insert(u"CASCADE", {{1, 1}, {2, 1}, {3, 2}});
  Insert(u"GRAND", {{1, 1}, {2, 2}, {3, 3}});
  Insert(u"SETNULL", {{1, 1}, {2, 2}});
  Insert(u"SETDEFAULT", {{1, 1}, {2, 2}});
  Insert(u"NOACTION", {{1, 1}});
  Delete(u"P", 1);
  EXPECT_EQ(Rows(u"P"), "2;3");
  EXPECT_EQ(Rows(u"CASCADE"), "3,2");
  EXPECT_EQ(Rows(u"GRAND"), "3,3") << "grandchildren go with their parents";
  EXPECT_EQ(Rows(u"SETNULL"), "1,-;2,2");
  EXPECT_EQ(Rows(u"SETDEFAULT"), "1,-;2,2") << "a column without default becomes NULL";
  EXPECT_EQ(Rows(u"NOACTION"), "1,1") << "no action leaves the child as it is";

  // This table comes only now because its key refuses deletes. It points at parent 2, which row 3
  // of CASCADE also uses, and that row must survive the refusal.
  Create(u"REFUSE", {u"ID", u"P_ID"}, u"ID", {{u"FK_REFUSE", u"P_ID", u"P"}});
  Insert(u"REFUSE", {{1, 2}});
  EXPECT_REFUSED(Delete(u"P", 2), 11455,
                 "Cannot delete record(s) in table 'P' - constraint foreign key 'FK_REFUSE' in table 'REFUSE' "
                 "violated - Native error: 11455");
  // No child refers to parent 3, so none of the keys stands in the way.
  Delete(u"P", 3);
  EXPECT_EQ(Rows(u"P"), "2");
  EXPECT_EQ(Rows(u"CASCADE"), "3,2");
}

TEST_P(ForeignKeys, AnUpdateActsOnlyWhenThePrimaryKeyChanges) {
  Create(u"P", {u"ID", u"V"}, u"ID");
  Insert(u"P", {{1, 10}, {2, 20}});
  Create(u"REFUSE", {u"ID", u"P_ID"}, u"ID", {{u"FK_REFUSE", u"P_ID", u"P"}});
  Create(u"FOLLOW", {u"ID", u"P_ID"}, u"ID", {{u"FK_FOLLOW", u"P_ID", u"P", fkaDefault, fkaCascade}});
  Insert(u"REFUSE", {{1, 2}});
  Insert(u"FOLLOW", {{1, 1}, {2, 1}, {3, 2}});
  // V is not part of the primary key, so this passes although FK_REFUSE has a child on parent 2.
  Update(u"P", 2, u"V", 21);
  EXPECT_EQ(Rows(u"P"), "1,10;2,21");
  // The same record cannot change its id, as the default update action refuses it while a child
  // refers to the old value.
  EXPECT_REFUSED(Update(u"P", 2, u"ID", 3), 11454);
  // Only FOLLOW refers to parent 1. Its rows 1 and 2 take over the new value 5, and row 3 stays
  // with parent 2.
  Update(u"P", 1, u"ID", 5);
  EXPECT_EQ(Rows(u"P"), "5,10;2,21");
  EXPECT_EQ(Rows(u"FOLLOW"), "1,5;2,5;3,2");
}

TEST_P(ForeignKeys, DeletingEveryRecordRunsTheActionForEachAndEmptyingIsRefused) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}, {2}, {3}});
  Create(u"C", {u"ID", u"P_ID"}, u"ID", {{u"FK_C", u"P_ID", u"P", fkaCascade}});
  Insert(u"C", {{1, 1}, {2, 2}, {3, 3}, {4, N}});
  // Emptying is refused even though the key cascades, and the code depends on the kind of table.
  // Deleting the visible records below is the way that runs the actions.
  EXPECT_REFUSED(Table(u"P").EmptyTable(), Memory() ? 11494 : 11493);
  EXPECT_EQ(Rows(u"P"), "1;2;3");
  TDVETable& p = Table(u"P");
  p.Open();
  p.DeleteVisibleRecords();
  p.Close();
  EXPECT_EQ(Rows(u"P"), "");
  // Row 4 has a NULL parent, so no action reaches it.
  EXPECT_EQ(Rows(u"C"), "4,-");
}

TEST_P(ForeignKeys, ARefusedActionUndoesTheActionsBeforeIt) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}});
  Create(u"FIRST", {u"ID", u"P_ID"}, u"ID", {{u"FK_FIRST", u"P_ID", u"P", fkaCascade}});
  Create(u"SECOND", {u"ID", u"P_ID"}, u"ID", {{u"FK_SECOND", u"P_ID", u"P"}});
  Insert(u"FIRST", {{1, 1}, {2, 1}});
  Insert(u"SECOND", {{1, 1}});
  // Parent 1 has children under both keys. FK_SECOND refuses, so the rows that FK_FIRST would
  // cascade to must be there afterwards.
  EXPECT_REFUSED(Delete(u"P", 1), 11455);
  EXPECT_EQ(Rows(u"P"), "1");
  EXPECT_EQ(Rows(u"FIRST"), "1,1;2,1");
  TDVETable& p = Table(u"P");
  p.Open();
  // Deleting all visible records goes the same way: one refusal, and the children of the other key
  // are still there.
  EXPECT_REFUSED(p.DeleteVisibleRecords(), 11455);
  p.Close();
  EXPECT_EQ(Rows(u"FIRST"), "1,1;2,1");
}

// ---- Pairs and their tables ----

TEST_P(ForeignKeys, DroppingAPrimaryKeyWithCascadeTakesEveryReferencingKey) {
  Create(u"P", {u"ID"}, u"ID");
  Create(u"C1", {u"ID", u"P_ID"}, u"ID", {{u"FK_C1", u"P_ID", u"P"}});
  Create(u"C2", {u"ID", u"P_ID"}, u"ID", {{u"FK_C2", u"P_ID", u"P"}});
  // Without cascade the primary key cannot go while foreign keys refer to it.
  EXPECT_DVE_ERROR(Table(u"P").DeleteConstraint(u"PK_P", false), 11483);
  Table(u"P").DeleteConstraint(u"PK_P", true);
  EXPECT_EQ(KeyCount(u"C1"), 0u);
  EXPECT_EQ(KeyCount(u"C2"), 0u);
  EXPECT_EQ(ActionCount(u"P"), 0u);
  TDVETable& p = Table(u"P");
  p.Open();
  // The index has to disappear together with the constraint, not just the keys that relied on it.
  EXPECT_EQ(p.Handle()->GetIndexDefs()->FindPrimaryIndex(), nullptr);
  p.Close();
}

TEST_P(ForeignKeys, RenamingATableRenamesTheReferencesBothWays) {
  Create(u"A", {u"ID"}, u"ID");
  // B stands in the middle: its key refers to A, and C's key refers to it. The rename therefore
  // has to reach an action in A and a key in C.
  Create(u"B", {u"ID", u"A_ID"}, u"ID", {{u"FK_B", u"A_ID", u"A"}});
  Create(u"C", {u"ID", u"B_ID"}, u"ID", {{u"FK_C", u"B_ID", u"B"}});
  Insert(u"A", {{1}});
  Insert(u"B", {{1, 1}});
  Table(u"B").RenameTable(u"B2");
  EXPECT_EQ(Constraints(u"A", ctFKAction)[0].referencedTable, u"B2");
  EXPECT_EQ(Constraints(u"C", ctFK)[0].referencedTable, u"B2");
  // The check now looks up the parent in the renamed table, which holds row 1 but not row 9.
  EXPECT_REFUSED(TryInsert(u"C", {1, 9}), 11420);
  TryInsert(u"C", {1, 1});
  EXPECT_REFUSED(Delete(u"A", 1), 11455);
  EXPECT_REFUSED(Delete(u"B2", 1), 11455);
}

TEST_P(ForeignKeys, ATemporaryKeyNameStandsForTheNameAfterIt) {
  Create(u"P", {u"ID"}, u"ID");
  Create(u"C", {u"ID", u"P_ID"}, u"ID");
  // The prefix alone leaves no name for the key, so it is refused.
  EXPECT_DVE_ERROR(AddKey(u"C", {u"DVEFKTNP_", u"P_ID", u"P"}), 11585,
                   "Invalid foreign key tempoaray name = DVEFKTNP_ - Native error: 11585");
  // The prefix is recognised in any case and cut off, and the key is stored as FK_C.
  AddKey(u"C", {u"dvefktnp_FK_C", u"P_ID", u"P"});
  // Renaming the parent afterwards shows that the pair still belongs together under the shortened
  // name, since the key has to follow to P2.
  Table(u"P").RenameTable(u"P2");
  const std::vector<Pair> keys = Constraints(u"C", ctFK);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, u"FK_C");
  EXPECT_EQ(keys[0].referencedTable, u"P2");
  EXPECT_EQ(Constraints(u"P2", ctFKAction)[0].otherHalf, u"FK_C");
}

TEST_P(ForeignKeys, ATableOfAPairIsDeletedOnlyWithCascadeWhichTakesTheOtherHalf) {
  Create(u"P", {u"ID"}, u"ID");
  Create(u"C", {u"ID", u"P_ID"}, u"ID", {{u"FK_C", u"P_ID", u"P"}});
  EXPECT_DVE_ERROR(Table(u"P").DeleteTable(false), 11481,
                   "Cannot delete table 'P' - foreign key constraint(s) violated - Native error: 11481");
  // The referencing table is refused as well, since its key has another half in P.
  EXPECT_DVE_ERROR(Table(u"C").DeleteTable(false), 11481);
  Table(u"P").DeleteTable(true);
  EXPECT_EQ(KeyCount(u"C"), 0u);
  // Parent 9 never existed and P itself is gone, so this row passes only if C has really lost its
  // key.
  TryInsert(u"C", {1, 9});
}

// ---- Through the structure operations ----

TEST_P(ForeignKeys, AKeyReferencingARestructuredTableKeepsItsNameAndIsEnforced) {
  Create(u"P", {u"ID"}, u"ID");
  Insert(u"P", {{1}});
  Create(u"C", {u"ID", u"P_ID"}, u"ID", {{u"FK_C", u"P_ID", u"P", fkaCascade}});
  Insert(u"C", {{1, 1}});
  TDVETable& p = Table(u"P");
  p.Open();
  p.Close();
  // The added field changes the structure of the parent, while the key under test belongs to the
  // child.
  p.RestructureFieldDefs().Add(u"EXTRA", aftInteger, 0, false);
  std::string log;
  ASSERT_TRUE(p.RestructureTable(log)) << log;
  const std::vector<Pair> keys = Constraints(u"C", ctFK);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, u"FK_C");
  EXPECT_EQ(keys[0].referencedTable, u"P");
  // The names alone would not show that the key still works, so both directions are tried: the
  // check on an insert here and the cascade from the parent next.
  EXPECT_REFUSED(TryInsert(u"C", {2, 9}), 11420);
  Delete(u"P", 1);
  EXPECT_EQ(Rows(u"C"), "");
}

TEST_P(ForeignKeys, ARepairIntoAnotherDatabaseHandsTheKeysOver) {
  Create(u"P", {u"ID"}, u"ID");
  Create(u"C", {u"ID", u"P_ID"}, u"ID", {{u"FK_C", u"P_ID", u"P", fkaCascade}});
  Insert(u"P", {{1}});
  Insert(u"C", {{1, 1}});
  // Through the work table, and by the cursor itself.
  for (const bool lowLevel : {false, true}) {
    // The cursor leaves a memory table as it is.
    if (lowLevel && Memory()) continue;
    SCOPED_TRACE(lowLevel ? "low-level" : "work table");
    const std::string targetName = name + (lowLevel ? "_LOW" : "_WORK");
    TDVEDatabase target(nullptr);
    target.SetInMemory(Memory());
    target.SetDatabaseName(targetName);
    if (!Memory()) target.SetDatabaseFileName(platform::AnsiToWide(dir.File(targetName + ".adb")));
    target.CreateDatabase();
    target.Open();
    TDVEForeignKeyDefs keys;
    std::string log;
    // The target database has no table P, so the repaired table cannot carry the key itself. The
    // definition goes to the caller through keys instead.
    ASSERT_TRUE(Table(u"C").RepairTable(log, lowLevel, &target, &keys)) << log;
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys.Defs(0)->Name, u"FK_C");
    EXPECT_EQ(keys.Defs(0)->ReferencedTableName, u"P");
    EXPECT_EQ(keys.Defs(0)->DeleteAction, fkaCascade);
    // Declared after the target database, so the table component is destroyed before it.
    TDVETable repaired(nullptr);
    repaired.SetInMemory(Memory());
    repaired.SetDatabaseName(targetName);
    repaired.SetTableName(u"C");
    repaired.Open();
    EXPECT_EQ(repaired.ForeignKeyDefs().Count(), 0);
    EXPECT_EQ(repaired.RecordCount(), 1);
    repaired.Close();
    target.Close();
    // A memory database is not removed with the temporary folder, so it is deleted here.
    if (Memory()) target.DeleteDatabase();
  }
  EXPECT_EQ(KeyCount(u"C"), 1u) << "the source keeps its key";
}

// ---- The mended limits ----

// Runs f on a thread of its own under a test clock; a hang fails the test
// instead of stopping the run.
template <class F>
void WithinTestClock(F&& f) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  auto done = std::async(std::launch::async, std::forward<F>(f));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the change hangs";
  // An exception raised by f on the other thread is raised again here, so the test sees it.
  done.get();
}

TEST_P(ForeignKeys, ACycleOfCascadingKeysEndsInAnErrorWithNothingChanged) {
  Create(u"A", {u"ID", u"B_ID"}, u"ID");
  Create(u"B", {u"ID", u"A_ID"}, u"ID", {{u"FK_B", u"A_ID", u"A", fkaCascade}});
  Insert(u"A", {{1, 1}});
  Insert(u"B", {{1, 1}});
  // The rows refer to each other, so they must be in place first. With both keys active neither
  // row could be inserted before the other.
  AddKey(u"A", {u"FK_A", u"B_ID", u"B", fkaCascade});
  WithinTestClock([&] {
    TDVETable& a = Table(u"A");
    a.Open();
    // Deleting A 1 leads to B 1, which leads back to A 1. The engine has to notice that and raise,
    // and the two checks after it show that both records are still there.
    EXPECT_REFUSED(a.DeleteVisibleRecords(), 11451);
    a.Close();
  });
  EXPECT_EQ(Rows(u"A"), "1,1");
  EXPECT_EQ(Rows(u"B"), "1,1");
}

TEST_P(ForeignKeys, AChainOfActionsDeeperThanTheLimitEndsInAnErrorWithNothingChanged) {
  // The tables T0 to T(limit + 1) give one cascade more than the limit allows. With a limit of 3
  // there would be five tables and four cascades.
  constexpr int32_t kTables = TDVETableData::kDVEMaxForeignKeyActionDepth + 2;
  const auto tableName = [](int32_t i) { return u"T" + platform::AnsiToWide(std::to_string(i)); };
  Create(tableName(0), {u"ID"}, u"ID");
  Insert(tableName(0), {{1}});
  for (int32_t i = 1; i < kTables; ++i) {
    Create(tableName(i), {u"ID", u"UP"}, u"ID", {{u"FK_" + tableName(i), u"UP", tableName(i - 1), fkaCascade}});
    Insert(tableName(i), {{1, 1}});
  }
  WithinTestClock([&] { EXPECT_REFUSED(Delete(tableName(0), 1), 11450); });
  EXPECT_EQ(Rows(tableName(0)), "1");
  // The last table is the one the chain did not get to finish, and the first is where it began.
  // Both must still have their record.
  EXPECT_EQ(Rows(tableName(kTables - 1)), "1,1");
  // One table fewer stays within the limit.
  Table(tableName(kTables - 1)).DeleteTable(true);
  // The chain is now exactly as long as the limit, and the delete must run through to the last
  // remaining table.
  Delete(tableName(0), 1);
  EXPECT_EQ(Rows(tableName(kTables - 2)), "");
}

// A lock error of table B, whatever read or write of it was refused.
::testing::AssertionResult IsLockErrorOfB(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // The text is searched for and not compared as an ending, because the same lock error may come
    // from different steps and with different codes.
    if (std::string(e.what()).find("cannot lock table in 'IRW' mode, table name = 'B'") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << e.what();
  }
  return ::testing::AssertionFailure() << "nothing raised";
}

TEST_P(ForeignKeys, ACascadeIntoATableAnotherSessionHoldsWaitsBoundedAndChangesNothing) {
  CreateCascadingIntoEachOther();
  std::unique_ptr<TDVEDatabase> second = SecondDatabase();
  TDVEBaseSession& other = *second->Handle();
  // The cursor is set up by hand to reach the table data of B in the second session, because
  // LockTable is called on that data and not on a table component.
  std::unique_ptr<TDVECursor> cursor = other.CreateCursor(u"", false);
  cursor->Session = &other;
  cursor->InMemory = Memory();
  cursor->TableName = u"B";
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  // The cast is to a reference, so a cursor of another kind raises std::bad_cast and does not
  // yield a null pointer.
  TDVETableData& b = *dynamic_cast<TDVELocalCursor&>(*cursor).TableData();
  // The other session is in the middle of a change of B on this thread, as
  // when its own cascade waits for A.
  other.StartTransaction();
  b.LockTable(false, &other, 11459, false);
  // Deleting A 1 has to cascade into B 1, but B is locked by the other session. The delete must
  // give up with the lock error while that lock is still held.
  WithinTestClock([&] { EXPECT_TRUE(IsLockErrorOfB([&] { Delete(u"A", 1); })); });
  // The lock is released and the transaction ended before the rows are read, because reading B
  // opens the table again.
  b.UnlockTable(false, &other, false);
  other.Rollback();
  cursor->CloseTable();
  EXPECT_EQ(Rows(u"A"), "1,-;2,2");
  EXPECT_EQ(Rows(u"B"), "1,1;2,-");
  second->Close();
}

TEST_P(ForeignKeys, TwoSessionsCascadingIntoEachOthersTablesBothFinish) {
  CreateCascadingIntoEachOther();
  std::unique_ptr<TDVEDatabase> second = SecondDatabase();
  // Each delete cascades into the other table; a refused one is a lock
  // error (a lock, or the commit's lock of the tables it changed) and leaves
  // both tables as they were.
  const auto isLockError = [](const std::exception& e) {
    const std::string text = e.what();
    return text.find("cannot lock table") != std::string::npos || text.find("Native error: 10826") != std::string::npos;
  };
  // Both tables are opened and placed on their records before the threads start, so that the
  // concurrent part is only the two deletes.
  TDVETable& fromFirst = At(u"A", 1);
  TDVETable& fromSecond = Table(u"B", name + "_SECOND");
  fromSecond.Open();
  // The walk does not test for the end, because CreateCascadingIntoEachOther always inserts row 2
  // into B.
  for (fromSecond.First(); fromSecond.Fields(0)->AsInteger() != 2; fromSecond.Next()) {
  }
  // Each flag is written by one thread and read only after that thread has been waited for, so
  // plain variables are enough.
  bool firstDone = false;
  bool secondDone = false;
  WithinTestClock([&] {
    auto first = std::async(std::launch::async, [&] {
      try {
        fromFirst.Delete();
        firstDone = true;
      } catch (const std::exception& e) {
        EXPECT_TRUE(isLockError(e)) << e.what();
      }
    });
    try {
      fromSecond.Delete();
      secondDone = true;
    } catch (const std::exception& e) {
      EXPECT_TRUE(isLockError(e)) << e.what();
    }
    // Waiting here keeps the first delete inside the block, so both have finished when the flags
    // are read.
    first.get();
  });
  fromFirst.Close();
  fromSecond.Close();
  // The first delete takes row 1 of both tables and the second takes row 2 of both. If only the
  // first succeeds, A is "2,2" and B is "2,-". The semicolon appears only when neither succeeded
  // and both rows remain.
  EXPECT_EQ(Rows(u"A"),
            std::string(firstDone ? "" : "1,-") + (firstDone || secondDone ? "" : ";") + (secondDone ? "" : "2,2"));
  EXPECT_EQ(Rows(u"B"),
            std::string(firstDone ? "" : "1,1") + (firstDone || secondDone ? "" : ";") + (secondDone ? "" : "2,-"));
  second->Close();
}

}  // namespace
}  // namespace dve
