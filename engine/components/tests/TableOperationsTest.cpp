// The table component changing a table as a whole: creating it from field
// or advanced field definitions, indexes, emptying, renaming and deleting,
// the refusals of a read-only database and of a disk table that is not
// exclusive, and the system-table question. Over memory, temporary and disk
// tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVETempEngine.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;

// The engine's definition of an index of the open table.
const TDVEIndexDef& EngineIndex(TDVETable& t, const std::u16string& name) {
  // The definition is read from the engine's cursor, which an open table has, not from the
  // component's own IndexDefs list. That way a test sees what the engine really built.
  const TDVEIndexDef* def = t.Handle()->GetIndexDefs()->GetIndexDefByName(name);
  // An unknown name gives null. Raising here stops the caller's test with a clear reason instead
  // of binding the returned reference to nothing.
  if (def == nullptr) throw std::runtime_error("no index");
  return *def;
}

// One index column reduced to the two things the tests compare. Collation, position and the like
// are left out on purpose; the position is carried by the place in the vector.
struct Column {
  std::u16string name;
  bool descending;
};

// The columns are copied in index order, so comparing two vectors checks the order as well: TOWN,
// NAME is not equal to NAME, TOWN.
std::vector<Column> Columns(const TDVEIndexDef& def) {
  std::vector<Column> columns;
  for (int32_t i = 0; i < def.ColumnCount(); ++i)
    columns.push_back({def.GetIndexColumn(i).FieldName(), def.GetIndexColumn(i).Descending});
  return columns;
}

// EXPECT_EQ on vectors of Column compares element by element through this operator. It stands in
// the same namespace as Column so that the lookup from inside the library finds it.
bool operator==(const Column& a, const Column& b) {
  return a.name == b.name && a.descending == b.descending;
}

// Constraints of other kinds are skipped, so the count answers just how many fields the engine
// guards against null.
int32_t NotNullConstraints(const TDVEConstraintDefs& defs) {
  int32_t n = 0;
  for (int32_t i = 0; i < defs.GetCount(); ++i) n += defs.GetDef(i)->ConstraintType() == ctNotNull ? 1 : 0;
  return n;
}

// CreateTable accepts either list of definitions and fills the other from it. Size and Required
// must survive the translation, not the type alone, which is why NAME is given both.
TEST(TableCreateTest, FieldDefsAloneFillTheAdvancedDefinitionsAndTheOtherWayRound) {
  auto fromFields = MemoryTable(UniqueTableName(u"FROM_FIELDS"));
  fromFields->FieldDefs().Add(u"ID", platform::ftInteger);
  fromFields->FieldDefs().Add(u"NAME", platform::ftString, 12, true);
  fromFields->CreateTable();
  ASSERT_EQ(fromFields->AdvFieldDefs().Count(), 2);
  EXPECT_EQ(fromFields->AdvFieldDefs().Defs(0)->DataType, aftInteger);
  EXPECT_EQ(fromFields->AdvFieldDefs().Defs(1)->DataType, aftString);
  EXPECT_EQ(fromFields->AdvFieldDefs().Defs(1)->Size, 12);
  EXPECT_TRUE(fromFields->AdvFieldDefs().Defs(1)->Required);

  auto fromAdvanced = MemoryTable(UniqueTableName(u"FROM_ADVANCED"));
  // An auto-increment type is used because the insert below can prove it: ID gets no value from
  // the test, yet reads 1 after the first Post.
  fromAdvanced->AdvFieldDefs().Add(u"ID", aftAutoIncInteger, 0, false);
  fromAdvanced->AdvFieldDefs().Add(u"NOTE", aftMemo, 0, false);
  fromAdvanced->CreateTable();
  ASSERT_EQ(fromAdvanced->FieldDefs().Count(), 2);
  EXPECT_EQ(fromAdvanced->FieldDefs().Items(0)->Name(), u"ID");
  EXPECT_EQ(fromAdvanced->FieldDefs().Items(1)->DataType(), platform::ftMemo);
  fromAdvanced->Open();
  fromAdvanced->Append();
  fromAdvanced->FieldByName(u"NOTE")->SetAsString(u"first");
  fromAdvanced->Post();
  EXPECT_EQ(fromAdvanced->FieldByName(u"ID")->AsInteger(), 1);
}

// A text field added with size 0 is created with 20 characters. Both the open table's field and
// the advanced definition must show 20, so that a definition reused later describes the table as
// it is.
TEST(TableCreateTest, ATextFieldOfSizeZeroGetsSizeTwenty) {
  auto t = MemoryTable(UniqueTableName(u"SIZE_ZERO"));
  t->AdvFieldDefs().Add(u"NAME", aftString, 0, false);
  t->CreateTable();
  t->Open();
  EXPECT_EQ(t->FieldByName(u"NAME")->Size(), 20);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"NAME")->Size, 20);
}

// The same required definition is created twice, and just the kind of table differs. The memory
// table must hold one not-null constraint and the temporary one none.
TEST(TableCreateTest, ARequiredFieldIsNotNullExceptInATemporaryTable) {
  for (const bool temporary : {false, true}) {
    SCOPED_TRACE(temporary ? "temporary" : "memory");
    auto t = std::make_unique<TDVETable>(nullptr);
    if (temporary) {
      // No table name is set on this path; CreateTable has to supply it, which the last check in
      // the loop looks for.
      t->SetTemporary(true);
    } else {
      t->SetInMemory(true);
      t->SetTableName(UniqueTableName(u"REQUIRED"));
    }
    t->FieldDefs().Add(u"NAME", platform::ftString, 10, true);
    t->CreateTable();
    EXPECT_EQ(NotNullConstraints(t->DVEConstraintDefs()), temporary ? 0 : 1);
    if (temporary) {
      EXPECT_FALSE(t->TableName().empty()) << "the engine names a temporary table";
    }
  }
}

// Two refusals that come before any change: a missing name and a table that is already open.
TEST(TableCreateTest, WithoutNameOrOnAnOpenTableNothingIsCreated) {
  auto unnamed = MemoryTable(u"");
  unnamed->FieldDefs().Add(u"ID", platform::ftInteger);
  EXPECT_DB_ERROR(unnamed->CreateTable(), u"Missing TableName property");
  EXPECT_EQ(unnamed->Database(), nullptr) << "the frame lets the database go";
  auto open = PeopleTable();
  EXPECT_DB_ERROR(open->CreateTable(), u"Cannot perform this operation on an open dataset");
  // PeopleTable holds four records. Still counting four shows that the refused creation neither
  // replaced nor emptied the open table.
  EXPECT_EQ(open->RecordCount(), 4);
}

// The separator makes no difference to the columns. Without a list of descending fields
// ixDescending applies to both columns; with the list NAME it applies to that one, and TOWN stays
// ascending.
TEST(TableIndexOperationsTest, CommaAndSemicolonListTheSameColumnsAndTheDescendingOptionTurnsAllOfThem) {
  auto t = PeopleTable();
  // The indexes are added while the table is closed. It is opened again afterwards because
  // EngineIndex needs the cursor of an open table.
  t->Close();
  const struct {
    const char16_t* name;
    const char16_t* fields;
    platform::TIndexOptions options;
    const char16_t* descFields;
    std::vector<Column> columns;
  } cases[] = {
      {u"BY_COMMA", u"TOWN,NAME", 0, u"", {{u"TOWN", false}, {u"NAME", false}}},
      {u"BY_SEMICOLON", u"TOWN;NAME", 0, u"", {{u"TOWN", false}, {u"NAME", false}}},
      {u"ALL_DESC", u"TOWN;NAME", platform::ixDescending, u"", {{u"TOWN", true}, {u"NAME", true}}},
      {u"NAME_DESC", u"TOWN;NAME", platform::ixDescending, u"NAME", {{u"TOWN", false}, {u"NAME", true}}},
  };
  for (const auto& c : cases) t->AddIndex(c.name, c.fields, c.options, c.descFields);
  t->Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.name));
    EXPECT_EQ(Columns(EngineIndex(*t, c.name)), c.columns);
  }
  // With both columns descending the towns run Chur, Bern, Aarau. Within Bern, Carl comes before
  // Anna, so the expected list proves the second column's direction too.
  t->SetIndexName(u"ALL_DESC");
  EXPECT_EQ(Names(*t), (std::vector<std::u16string>{u"Bea", u"Carl", u"Anna", u"Dora"}));
}

TEST(TableIndexOperationsTest, EmptyNamesAndListsAreRefusedAndIndexesCanBeDropped) {
  auto t = PeopleTable();
  EXPECT_DVE_ERROR(t->AddIndex(u"", u"NAME", 0), 20046, "Invalid index name '' - Native error: 20046");
  EXPECT_DVE_ERROR(t->AddIndex(u"X", u"", 0), 20047, "Cannot find index field '' - Native error: 20047");
  // An open memory table is changed through its own cursor.
  t->AddIndex(u"BY_ID", u"ID", platform::ixUnique);
  // IndexDefs is the component's copy. Update reads it again from the table, and without it
  // IndexOf could answer from before the change.
  t->IndexDefs().Update();
  EXPECT_GE(t->IndexDefs().IndexOf(u"BY_ID"), 0);
  t->DeleteIndex(u"BY_ID");
  t->IndexDefs().Update();
  EXPECT_LT(t->IndexDefs().IndexOf(u"BY_ID"), 0);
  // From here the table is closed, so DeleteAllIndexes has to reach it without the caller's
  // cursor. It must leave the component's Exclusive property as it found it, which is false.
  t->Close();
  t->DeleteAllIndexes();
  t->IndexDefs().Update();
  EXPECT_EQ(t->IndexDefs().Count(), 0);
  EXPECT_FALSE(t->Exclusive()) << "Exclusive is given back";
}

// The steps build on each other: the table is emptied, renamed, given a new field name and
// deleted, each time from the closed state, and opened in between to see the result.
TEST(TableOperationsTest, EmptyRenameRenameFieldAndDelete) {
  auto t = PeopleTable();
  t->Close();
  t->EmptyTable();
  t->Open();
  EXPECT_TRUE(t->IsEmpty());
  t->Close();
  const std::u16string newName = UniqueTableName(u"RENAMED");
  // The old name is saved first, because a successful RenameTable also changes the component's
  // TableName.
  const std::u16string oldName = t->TableName();
  t->RenameTable(newName);
  EXPECT_EQ(t->TableName(), newName);
  EXPECT_TRUE(t->Exists());
  // A second component has to ask about the old name, since t now answers for the new one.
  EXPECT_FALSE(MemoryTable(oldName)->Exists());
  // TOWN is in indexes, which the table layer refuses to rename under.
  EXPECT_DVE_ERROR(t->RenameField(u"TOWN", u"CITY"), 11489);
  // ID is in none of the people table's indexes, so the rename that was refused for TOWN goes
  // through here.
  t->RenameField(u"ID", u"PERSON_ID");
  t->Open();
  EXPECT_NE(t->FindField(u"PERSON_ID"), nullptr);
  EXPECT_EQ(t->FindField(u"ID"), nullptr);
  t->Close();
  t->DeleteTable();
  EXPECT_FALSE(t->Exists());
  // An operation on a closed table borrows the database for its own duration; afterwards the
  // component must hold none.
  EXPECT_EQ(t->Database(), nullptr);
}

// The answer depends on the name, without regard to case, and on no real table of that name
// existing. Once a table called Tables has been created the answer is false, whether it is open or
// closed.
TEST(TableOperationsTest, TheSystemTableIsAMissingTableCalledTables) {
  const struct {
    const char16_t* name;
    bool create;
    bool open;
    bool expected;
  } cases[] = {
      {u"tables", false, false, true}, {u"TABLES", false, false, true}, {u"TABLES2", false, false, false},
      {u"Tables", true, false, false}, {u"Tables", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.name));
    auto t = MemoryTable(c.name);
    if (c.create) {
      t->FieldDefs().Add(u"ID", platform::ftInteger);
      t->CreateTable();
    }
    if (c.open) t->Open();
    EXPECT_EQ(t->IsSystemTable(), c.expected);
    if (c.create) {
      // Close comes first because one case has the table open. The deletion lets the next case
      // create the same name again in the shared memory database.
      t->Close();
      t->DeleteTable();
    }
  }
}

// The refusals come from different places: the missing referenced table, the constraint that
// cannot be found, and finally the table itself.
TEST(TableOperationsTest, ForeignKeysReachTheTableLayer) {
  auto t = PeopleTable();
  t->Close();
  TDVEForeignKeyDef key;
  key.Name = u"FK_TOWN";
  key.Columns = u"TOWN";
  key.ReferencedTableName = u"TOWNS";
  // The referenced table does not exist; the key was never added.
  EXPECT_DVE_ERROR(t->AddForeignKey(key), 12434);
  EXPECT_DVE_ERROR(t->DeleteConstraint(u"FK_TOWN", false), 11482);
  // With the same key on a table that does not exist, the error names that table and not TOWNS, so
  // the component's own table is looked at first.
  auto missing = MemoryTable(UniqueTableName(u"MISSING"));
  EXPECT_DB_ERROR(missing->AddForeignKey(key), u"Table '" + missing->TableName() + u"' does not exist");
}

// A disk database of its own, through a component of the default session.
class DiskTableTest : public ::testing::Test {
 protected:
  // Tables find this component by its database name, so Table gives each of them the same name.
  // CreateDatabase makes the file in the fixture's folder before a test can open anything in it.
  void SetUp() override {
    db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName(name);
    db->SetDatabaseFileName(platform::AnsiToWide(dir.File("ops.adb")));
    db->CreateDatabase();
  }
  void TearDown() override {
    // The tables use the database component, so they are freed before it.
    tables.clear();
    db.reset();
  }
  // The vector owns the tables through pointers. A reference returned earlier therefore stays
  // valid when a later call makes the vector grow.
  TDVETable& Table(const std::u16string& tableName) {
    tables.push_back(std::make_unique<TDVETable>(nullptr));
    TDVETable& t = *tables.back();
    t.SetDatabaseName(name);
    t.SetTableName(tableName);
    return t;
  }
  // Leaves a table on disk with one record, 1 and Anna, and no index. Tests open it through
  // another component.
  void CreatePeople() {
    TDVETable& t = Table(u"PEOPLE");
    t.FieldDefs().Add(u"ID", platform::ftInteger);
    t.FieldDefs().Add(u"NAME", platform::ftString, 20);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName(u"ID")->SetAsInteger(1);
    t.FieldByName(u"NAME")->SetAsString(u"Anna");
    t.Post();
    // The table must not stay open here: this component lives until TearDown, and its cursor would
    // stand in the way of the exclusive open in a test.
    t.Close();
  }
  const std::string name = "TABLE_OPS_DISK";
  // Declared before the database and the tables, so the folder is destroyed after them, when their
  // files are no longer in use.
  TempFolder dir;
  std::unique_ptr<TDVEDatabase> db;
  std::vector<std::unique_ptr<TDVETable>> tables;
};

TEST_F(DiskTableTest, AddIndexOnAnOpenTableThatIsNotExclusiveIsRefusedAndTheTableStaysOpen) {
  CreatePeople();
  TDVETable& t = Table(u"PEOPLE");
  t.Open();
  EXPECT_DVE_ERROR(t.AddIndex(u"BY_NAME", u"NAME", 0), 11617,
                   "Error - table 'PEOPLE' is not opened in exclusive mode - Native error: 11617");
  // BY_NAME does not exist at this point, as its creation has just been refused. Each of the three
  // operations has a code of its own, so a test can tell which one was turned down.
  EXPECT_DVE_ERROR(t.DeleteIndex(u"BY_NAME"), 11618);
  EXPECT_DVE_ERROR(t.DeleteAllIndexes(), 11619);
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), u"Anna");
  t.Close();
  // The property is changed between Close and Open, so the next cursor is the exclusive one. The
  // AddIndex refused above then succeeds on the open table.
  t.SetExclusive(true);
  t.Open();
  t.AddIndex(u"BY_NAME", u"NAME", 0);
  t.SetIndexName(u"BY_NAME");
  // Finding Anna shows that the new index was filled with the record already there and can be
  // searched without opening the table again.
  EXPECT_TRUE(t.FindKey({u"Anna"}));
}

TEST_F(DiskTableTest, AReadOnlyDatabaseRefusesTheChangesAndKeepsTheData) {
  CreatePeople();
  // The table and its record have to be made before this, because a read-only database would
  // refuse them as well.
  db->SetReadOnly(true);
  db->Open();
  ASSERT_TRUE(db->ReadOnly());
  TDVETable& t = Table(u"PEOPLE");
  EXPECT_DB_ERROR(t.EmptyTable(), u"Error - database is in read only mode");
  EXPECT_DB_ERROR(t.DeleteTable(), u"Error - database is in read only mode");
  EXPECT_DB_ERROR(t.RenameTable(u"OTHER"), u"Error - database is in read only mode");
  // A refused rename must leave the property alone, or the Open below would look for a table
  // called OTHER.
  EXPECT_EQ(t.TableName(), u"PEOPLE");
  t.Open();
  // One record left means that neither the refused emptying nor the refused deletion had got part
  // of the way.
  EXPECT_EQ(t.RecordCount(), 1);
}

}  // namespace
}  // namespace dve

namespace dve {
namespace {

using namespace dve::testing;

// The SQL layer's result table: temporary, named by the engine, filled and
// read, gone again.
TEST(TableTemporaryTest, AResultTableIsCreatedFilledAndReadUnderTheNameTheEngineGives) {
  TDVETable t(nullptr);
  t.SetTemporary(true);
  t.AdvFieldDefs().Add(u"Expr", aftInteger, 0, true);
  // The index is defined before CreateTable, which builds it together with the table; the name can
  // then be chosen while the table is still closed.
  t.IndexDefs().Add(u"Index", u"Expr", 0);
  t.CreateTable();
  ASSERT_FALSE(t.TableName().empty());
  t.SetIndexName(u"Index");
  t.Open();
  // The values go in as 3, 1, 2 and are read as 1, 2, 3, so the order must come from the index and
  // not from the order of insertion.
  for (const int32_t v : {3, 1, 2}) {
    t.Append();
    t.FieldByName(u"Expr")->SetAsInteger(v);
    t.Post();
  }
  std::vector<int32_t> values;
  for (t.First(); !t.Eof(); t.Next()) values.push_back(t.FieldByName(u"Expr")->AsInteger());
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(t.FindKey({2}));
  EXPECT_TRUE(t.Exists());
}

// One statement's result table after another: the second finds the first's
// database component kept, connected and unused, and a table of its own;
// dropping the unused connections frees the component, and the next table
// makes and keeps another.
TEST(TableTemporaryTest, ResultTablesOneAfterAnotherShareTheKeptTemporaryDatabase) {
  // Counts are compared with this starting value, not with zero, since earlier tests may have left
  // tables in the temporary database.
  const int32_t tablesBefore = DVETemporaryDatabase()->TableDataCount();
  auto resultTable = [&](int32_t value) {
    TDVETable t(nullptr);
    t.SetTemporary(true);
    t.AdvFieldDefs().Add(u"Expr", aftInteger, 0, true);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0) << "a new table";
    t.Append();
    t.FieldByName(u"Expr")->SetAsInteger(value);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
    // The pointer is read before t is destroyed. It stays usable afterwards because the session
    // keeps the connected database component when its last table goes.
    return t.Database();
  };
  TDVEDatabase* first = resultTable(1);
  ASSERT_NE(first, nullptr);
  TDVESession* session = first->Session();
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(first->Connected());
  EXPECT_EQ(first->ReadRefCount(), 0) << "no user left";
  EXPECT_EQ(DVETemporaryDatabase()->TableDataCount(), tablesBefore) << "the table went with its dataset";
  EXPECT_EQ(resultTable(2), first);
  EXPECT_EQ(first->ReadRefCount(), 0);
  EXPECT_EQ(DVETemporaryDatabase()->TableDataCount(), tablesBefore);

  // Compares addresses and does not look inside db, because it is asked about components that
  // DropConnections has already freed.
  const auto listed = [&](const TDVEDatabase* db) {
    for (int32_t i = 0; i < session->DatabaseCount(); ++i)
      if (session->Databases(i) == db) return true;
    return false;
  };
  session->DropConnections();
  EXPECT_FALSE(listed(first));
  // The new pointer is not compared with first: the allocator may hand out the freed address
  // again, so equal addresses would say nothing.
  TDVEDatabase* next = resultTable(3);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(listed(next)) << "kept again";
  EXPECT_TRUE(next->Connected());
  session->DropConnections();
  EXPECT_FALSE(listed(next));
}

TEST(TableTemporaryTest, GetTableNamesListsTheTablesOfTheDatabase) {
  auto t = PeopleTable();
  platform::TStringList names;
  t->GetTableNames(names);
  // The table is searched for in the list instead of counting the names, because other tests may
  // have tables in the same database.
  EXPECT_GE(names.IndexOf(t->TableName()), 0);
}

}  // namespace
}  // namespace dve

namespace dve {
namespace {

// A private result table written row by row straight through its cursor
// holds what Insert, SetFieldValue and Post would have written, and its
// window ends on the last row as after the last Post; a dataset where
// anything could see the difference is refused and keeps the usual path.
class DirectRows : public ::testing::Test {
 protected:
  // Gives an open, empty temporary table with an integer field 0 and a text field 1. The optional
  // memo field is there to make BeginDirectRows refuse the table.
  static std::unique_ptr<TDVETable> ResultTable(bool withBlob = false) {
    auto t = std::make_unique<TDVETable>(nullptr);
    TDVEAdvFieldDef* n = t->AdvFieldDefs().AddFieldDef();
    n->Name = u"N";
    n->DataType = aftInteger;
    TDVEAdvFieldDef* word = t->AdvFieldDefs().AddFieldDef();
    word->Name = u"WORD";
    word->DataType = aftString;
    word->Size = 20;
    if (withBlob) {
      TDVEAdvFieldDef* memo = t->AdvFieldDefs().AddFieldDef();
      memo->Name = u"MEMO";
      memo->DataType = aftMemo;
    }
    // This has to happen before the table opens; an open table refuses the change.
    t->SetTemporary(true);
    t->CreateTable();
    t->Open();
    return t;
  }
  // Writes one row between BeginDirectRows and EndDirectRows. Each row needs the start, its values
  // by field number and the post, in this order.
  static void WriteRow(TDVETable& t, int32_t n, const std::string& word) {
    TDVEVariant a, b;
    a.SetAsInteger(n);
    // An empty word leaves the variant without a value, which is written as null and shows as a
    // dash in Rows.
    if (!word.empty()) b.SetAsString(word);
    t.StartDirectRow();
    t.SetDirectFieldValue(a, 0);
    t.SetDirectFieldValue(b, 1);
    t.PostDirectRow();
  }
  // Makes one text of all rows, such as "3:three 1:- ". The dash keeps a null apart from an empty
  // string, which would leave nothing after the colon.
  static std::u16string Rows(TDVETable& t) {
    std::u16string out;
    for (t.First(); !t.Eof(); t.Next())
      out += t.Fields(0)->AsString() + u":" + (t.Fields(1)->IsNull() ? u"-" : t.Fields(1)->AsString()) + u" ";
    return out;
  }
};

TEST_F(DirectRows, RowsGoStraightToTheCursorAndTheWindowEndsOnTheLast) {
  auto t = ResultTable();
  ASSERT_TRUE(t->BeginDirectRows());
  WriteRow(*t, 3, "three");
  WriteRow(*t, 1, "");
  WriteRow(*t, 7, "a word of twenty ch");
  t->EndDirectRows();
  EXPECT_EQ(t->State(), platform::dsBrowse);
  // Read before anything scrolls, so 7 shows that EndDirectRows itself placed the window on the
  // last row written.
  EXPECT_EQ(t->Fields(0)->AsInteger(), 7);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(Rows(*t), u"3:three 1:- 7:a word of twenty ch ");
  // No row: the window stays as it was.
  auto empty = ResultTable();
  ASSERT_TRUE(empty->BeginDirectRows());
  empty->EndDirectRows();
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecordCount(), 0);
}

TEST_F(DirectRows, ADatasetThatCouldTellIsRefused) {
  // Each case adds one thing that would notice skipped steps: a handler for posting, inserting,
  // new records or scrolling, a read-only table, an insert already under way, or a required field.
  const std::function<void(TDVETable&)> cases[] = {
      [](TDVETable& t) { t.AfterPost = [](platform::TDataSet*) {}; },
      [](TDVETable& t) { t.BeforeInsert = [](platform::TDataSet*) {}; },
      [](TDVETable& t) { t.OnNewRecord = [](platform::TDataSet*) {}; },
      [](TDVETable& t) { t.AfterScroll = [](platform::TDataSet*) {}; },
      [](TDVETable& t) { t.SetReadOnly(true); },
      [](TDVETable& t) { t.Insert(); },
      [](TDVETable& t) { t.Fields(0)->SetRequired(true); },
  };
  for (const auto& change : cases) {
    // Each case starts from a fresh table, so a refusal can be put down to that one change.
    auto t = ResultTable();
    change(*t);
    EXPECT_FALSE(t->BeginDirectRows());
  }
  EXPECT_FALSE(ResultTable(true)->BeginDirectRows());
  // The usual path still fires what the refused dataset listens to.
  auto t = ResultTable();
  int posts = 0;
  t->AfterPost = [&](platform::TDataSet*) { ++posts; };
  ASSERT_FALSE(t->BeginDirectRows());
  t->Insert();
  t->Fields(0)->SetAsInteger(1);
  t->Post();
  EXPECT_EQ(posts, 1);
}

}  // namespace
}  // namespace dve
