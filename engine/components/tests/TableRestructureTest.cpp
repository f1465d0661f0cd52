// The table component's restructure, repair, import and export, over tables
// of the engine's memory database and of disk databases in a folder of
// their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/LocalTableDataSet.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/tests/RowsDataSet.h"

namespace dve {
namespace {

using namespace dve::testing;
using Texts = std::vector<std::u16string>;

// The log is a narrow string, while table names and expected texts here are UTF-16. They have to
// be narrowed before they can be searched for in it.
std::string Ansi(const std::u16string& s) {
  return platform::WideToAnsi(s);
}

// "ID NAME TOWN" of every record in the dataset's order.
Texts Rows(platform::TDataSet& t) {
  // Taking the dataset base class lets one helper read both engine tables and the export
  // destinations. The walk leaves the cursor past the last record, so a caller that needs a
  // certain record has to move there afterwards.
  Texts rows;
  for (t.First(); !t.Eof(); t.Next()) {
    rows.push_back(t.FieldByName(u"ID")->AsString() + u" " + t.FieldByName(u"NAME")->AsString() + u" " +
                   t.FieldByName(u"TOWN")->AsString());
  }
  return rows;
}

// The rows stand in ID order, which is not name order: by name Bea would come before Carl. A copy
// that came out sorted by name would therefore not compare equal.
const Texts& PeopleRows() {
  static const Texts rows = {u"1 Anna Bern", u"2 Carl Bern", u"3 Bea Chur", u"4 Dora Aarau"};
  return rows;
}

// The names of the tables of t's database that are work tables.
Texts WorkTables(TDVETable& t) {
  // A restructure or an in-place repair builds its copy under a name with this prefix in the same
  // database. An empty result shows that the copy was either put in the table's place or dropped.
  // Every such name counts, so a leftover of another table would show here too.
  platform::TStringList names;
  t.GetTableNames(names);
  Texts found;
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (names.Strings(i).starts_with(u"TEMP_TABLE_")) found.push_back(names.Strings(i));
  }
  return found;
}

// The people table closed; opening it filled its restructure lists with
// the table's own definitions.
std::unique_ptr<TDVETable> ClosedPeople() {
  auto t = PeopleTable();
  // RestructureTable throws on an open table, so the tests need it closed. The filled lists
  // outlive the close, and the tests edit them from there.
  t->Close();
  return t;
}

TEST(TableRestructureTest, AddingAFieldKeepsEveryRecordAndItsValues) {
  auto t = ClosedPeople();
  // The lists describe the whole layout wanted, not just the change. Adding to what the open left
  // there keeps ID, NAME and TOWN. The last argument is the required flag; with true the old
  // records could not be copied, as the failure case below shows.
  t->RestructureFieldDefs().Add(u"PHONE", aftString, 15, false);
  std::string log;
  ASSERT_TRUE(t->RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_FALSE(t->Active());

  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
  // No source field supplies PHONE, so the copied records hold null in it rather than an empty
  // text.
  for (t->First(); !t->Eof(); t->Next()) EXPECT_TRUE(t->FieldByName(u"PHONE")->IsNull());
  // The indexes came along.
  t->SetIndexName(u"BY_NAME");
  t->First();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Anna");
  t->Last();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Dora");
  EXPECT_EQ(WorkTables(*t), Texts{});
}

TEST(TableRestructureTest, DroppingAFieldAndWideningAnotherKeepsTheRestOfEveryRecord) {
  auto t = ClosedPeople();
  // A field missing from the list is missing from the new table, so deleting its definition is how
  // a field is dropped.
  t->RestructureFieldDefs().DeleteFieldDef(u"ID");
  t->RestructureFieldDefs().Find(u"TOWN")->Size = 40;
  std::string log;
  ASSERT_TRUE(t->RestructureTable(log)) << log;
  t->Open();
  EXPECT_EQ(t->FindField(u"ID"), nullptr);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"TOWN")->Size, 40);
  t->First();
  t->Edit();
  // This text has 34 characters, so it fits only if the new size of 40 reached the table itself
  // and not just the definition read above.
  t->FieldByName(u"TOWN")->SetAsString(u"Bern, capital of the confederation");
  t->Post();
  // Rows() reads ID, which this table no longer has, so the names and towns are gathered here.
  Texts rows;
  for (t->First(); !t->Eof(); t->Next())
    rows.push_back(t->FieldByName(u"NAME")->AsString() + u" " + t->FieldByName(u"TOWN")->AsString());
  EXPECT_EQ(rows, (Texts{u"Anna Bern, capital of the confederation", u"Carl Bern", u"Bea Chur", u"Dora Aarau"}));
}

// The record copy reports through the table's own progress event.
TEST(TableRestructureTest, ProgressComesThroughTheTablesEventAsARestructure) {
  auto t = ClosedPeople();
  std::vector<double> reports;
  bool otherOperation = false;
  // The operation is folded into one flag, so a single report of another kind anywhere in the run
  // is enough to fail the test. The bool parameter is left as it comes, so the handler does not
  // steer the copy.
  t->OnProgress = [&](platform::TComponent* sender, double progress, TDVETableOperation operation, bool&) {
    EXPECT_EQ(sender, t.get());
    otherOperation = otherOperation || operation != tbopRestructure;
    reports.push_back(progress);
  };
  // No definition was changed. A restructure to the same layout still copies the records and so
  // still reports.
  std::string log;
  ASSERT_TRUE(t->RestructureTable(log)) << log;
  EXPECT_FALSE(otherOperation);
  // This must stop the test when nothing was reported, because front() and back() are undefined on
  // an empty vector.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 100);
}

// Each change fails before the work table takes the table's place.
struct FailedRestructure {
  // This becomes the last part of the test's name, so it has to be unique among the cases and made
  // of letters, digits and underscores only.
  const char* what;
  std::function<void(TDVETable&)> change;
  const char16_t* line;    // the step's log line, after the table's name
  const char16_t* reason;  // what the step's error said
};

class TableRestructureFailureTest : public ::testing::TestWithParam<FailedRestructure> {};

TEST_P(TableRestructureFailureTest, ReturnsFalseWithItsLineAndKeepsTheTableWithItsData) {
  const FailedRestructure& c = GetParam();
  auto t = ClosedPeople();
  c.change(*t);
  std::string log;
  EXPECT_FALSE(t->RestructureTable(log));
  const std::string head = "Error - restructure table '" + Ansi(t->TableName()) + "' failed. ";
  // A search backwards from position 0 can match only at the very start, so 0 means that the log
  // begins with the head and npos that it does not. The other checks of a log's beginning work the
  // same way.
  EXPECT_EQ(log.rfind(head, 0), 0u) << log;
  // The log is searched rather than compared whole because the work table's name goes on after its
  // prefix in a way the test cannot know.
  EXPECT_NE(log.find(Ansi(c.line)), std::string::npos) << log;
  EXPECT_NE(log.find(Ansi(c.reason)), std::string::npos) << log;

  EXPECT_FALSE(t->Active());
  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
  // This check has force only for a case that adds EXTRA, as both do. A new case should add it as
  // well.
  EXPECT_EQ(t->FindField(u"EXTRA"), nullptr);
  EXPECT_EQ(WorkTables(*t), Texts{});
}

// The cases fail at different steps. The first stops while the work table is being created; the
// second fails in the copy, when the work table already exists and has to be dropped. Finding both
// record #1 and record #4 in the second log shows that the copy goes on after a refused record.
INSTANTIATE_TEST_SUITE_P(
    Steps, TableRestructureFailureTest,
    ::testing::Values(
        FailedRestructure{"IndexOnAMissingField",
                          [](TDVETable& t) {
                            // This field is valid on its own, so the index on the next line is the
                            // only cause of the failure.
                            t.RestructureFieldDefs().Add(u"EXTRA", aftInteger, 0, false);
                            t.RestructureIndexDefs().Add(u"BY_MISSING", u"MISSING", 0);
                          },
                          u"Cannot create temporary table 'TEMP_TABLE_", u"Cannot find index field 'MISSING'"},
        // Not one record can be posted without the new required value.
        FailedRestructure{"RequiredFieldWithoutValues",
                          [](TDVETable& t) { t.RestructureFieldDefs().Add(u"EXTRA", aftInteger, 0, true); },
                          u"Cannot copy data due to error: \r\nError copying "
                          u"table. Record #1 was not imported",
                          u"Record #4 was not imported"}),
    [](const ::testing::TestParamInfo<FailedRestructure>& info) { return std::string(info.param.what); });

// The work table was made and opened by then; it is dropped again.
TEST(TableRestructureTest, AMissingTableFailsWhenItOpensAndLeavesNoWorkTable) {
  auto t = MemoryTable(UniqueTableName(u"MISSING"));
  // No open has filled the lists, since there is no table to open. One field is given by hand so
  // that the work table can be made and the run gets as far as opening the source.
  t->RestructureFieldDefs().Add(u"ID", aftInteger, 0, false);
  std::string log;
  EXPECT_FALSE(t->RestructureTable(log));
  const std::string head =
      "Error - restructure table '" + Ansi(t->TableName()) + "' failed. Cannot open source table due to error: \r\n";
  EXPECT_EQ(log.rfind(head, 0), 0u) << log;
  EXPECT_EQ(WorkTables(*t), Texts{});
  // The failed run must not leave a new, empty table under the missing name either.
  EXPECT_FALSE(t->Exists());
}

TEST(TableRestructureTest, AnOpenTableIsNotRestructured) {
  auto t = PeopleTable();
  std::string log;
  // Calling this on an open table is answered with an exception, not with false and a log line.
  // The log stays untouched and the table stays open.
  EXPECT_THROW(t->RestructureTable(log), platform::EDatabaseError);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(log, "");
}

// Disk databases of one session in a folder of their own.
class TableRepairTest : public ::testing::Test {
 protected:
  // The session needs its name because Table() ties its components to it by name, not by pointer.
  // The owner exists to hold the databases that Disk() creates.
  void SetUp() override {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName("TableRepair");
    owner = std::make_unique<platform::TComponent>(nullptr);
  }
  // The databases go first, with their owner, while the session they were set to still exists.
  void TearDown() override {
    owner.reset();
    session.reset();
    DVEDefaultSession()->SetActive(false);
  }
  // One name serves as database name and file name, so two databases in one test need different
  // names. The pointer belongs to the fixture's owner and is good until TearDown; a test must not
  // delete it.
  TDVEDatabase* Disk(const std::string& name) {
    auto* db = new TDVEDatabase(owner.get());
    db->SetSession(session.get());
    db->SetDatabaseName(name);
    db->SetDatabaseFileName(platform::AnsiToWide(dir.File(name + ".adb")));
    db->CreateDatabase();
    db->Open();
    return db;
  }
  // The caller owns the component, which comes back closed. The table need not exist yet: tests
  // also use this to name a table they are about to create.
  std::unique_ptr<TDVETable> Table(TDVEDatabase& db, const std::u16string& name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetSessionName(session->SessionName());
    t->SetDatabaseName(db.DatabaseName());
    t->SetTableName(name);
    return t;
  }
  // The people table made on a disk database and filled.
  std::unique_ptr<TDVETable> People(TDVEDatabase& db) {
    auto t = Table(db, u"PEOPLE");
    t->FieldDefs().Add(u"ID", platform::ftInteger);
    t->FieldDefs().Add(u"NAME", platform::ftString, 20);
    t->FieldDefs().Add(u"TOWN", platform::ftString, 20);
    t->IndexDefs().Add(u"BY_NAME", u"NAME", 0);
    t->CreateTable();
    t->Open();
    // Inside the fixture the bare name would find the member function People, so the list of
    // persons needs its namespace. Here testing means dve::testing; the test library's own
    // namespace is written with leading colons.
    for (const Person& p : testing::People()) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(p.id);
      t->FieldByName(u"NAME")->SetAsString(p.name);
      t->FieldByName(u"TOWN")->SetAsString(p.town);
      t->Post();
    }
    t->Close();
    return t;
  }

  // Members are destroyed in reverse order, so being declared first makes the folder go last,
  // after the session and the databases with files in it.
  TempFolder dir;
  std::unique_ptr<TDVESession> session;
  std::unique_ptr<platform::TComponent> owner;
};

// The path of the database repair: every table copied into a new database.
TEST_F(TableRepairTest, ARefusedRecordKeepsTheTableInTheNewDatabaseWithEveryOtherRecord) {
  TDVEDatabase* source = Disk("RepairSource");
  TDVEDatabase* target = Disk("RepairTarget");
  auto t = People(*source);
  // The handler sits on the target only, so it sees the inserts of the copy and not the source's
  // records. values[0] is ID, the first field defined, so the record with ID 3, Bea, is the one
  // refused.
  target->BeforeInsertRecord = [](TDVEDataSet*, const std::u16string&, TDVEFieldValues values, bool& abort) {
    abort = values[0]->AsInteger() == 3;
  };

  std::string log;
  // False here means that the copy is incomplete, not that nothing was made: the table exists in
  // the target with three of its four records.
  EXPECT_FALSE(t->RepairTable(log, false, target, nullptr));
  EXPECT_EQ(log.rfind("Error - repair table 'PEOPLE' failed. Cannot copy data "
                      "due to error: \r\n",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("Record #3 was not imported"), std::string::npos) << log;
  // The blank after the number ends it, so that #2 would not match a longer number such as #20.
  // Looking for both neighbours shows that only the refused record is reported.
  EXPECT_EQ(log.find("Record #2 "), std::string::npos) << log;
  EXPECT_EQ(log.find("Record #4 "), std::string::npos) << log;

  auto repaired = Table(*target, u"PEOPLE");
  repaired->Open();
  EXPECT_EQ(Rows(*repaired), (Texts{u"1 Anna Bern", u"2 Carl Bern", u"4 Dora Aarau"}));
  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
}

// In its own database the table is still in place: the work table goes.
TEST_F(TableRepairTest, ARefusedRecordInPlaceLeavesTheTableAsItWas) {
  TDVEDatabase* db = Disk("RepairRefusedInPlace");
  auto t = People(*db);
  db->BeforeInsertRecord = [](TDVEDataSet*, const std::u16string&, TDVEFieldValues values, bool& abort) {
    abort = values[0]->AsInteger() == 2;
  };
  std::string log;
  // A null target means the table's own database. Unlike the repair into another database above,
  // the incomplete copy is not kept.
  EXPECT_FALSE(t->RepairTable(log, false, nullptr, nullptr));
  EXPECT_EQ(log.rfind("Error - repair table 'PEOPLE' failed. Cannot copy data due to error: \r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Record #2 was not imported"), std::string::npos) << log;
  db->BeforeInsertRecord = nullptr;
  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
  EXPECT_EQ(WorkTables(*t), Texts{});
}

// The table would be deleted at the end, which a transaction refuses: the
// restructure fails before it makes its work table, and works once the
// transaction is over.
TEST_F(TableRepairTest, ARestructureInATransactionFailsAndLeavesNoWorkTable) {
  TDVEDatabase* db = Disk("RestructureInTransaction");
  auto t = People(*db);
  t->Open();
  t->Close();
  t->RestructureFieldDefs().Add(u"PHONE", aftString, 15, false);
  db->StartTransaction();
  std::string log;
  EXPECT_FALSE(t->RestructureTable(log));
  // Comparing the whole log shows that this was the only step to fail and that nothing was
  // attempted after it.
  EXPECT_EQ(log,
            "Error - restructure table 'PEOPLE' failed. Cannot delete table due to error: \r\n"
            "Cannot perform this operation inside a transaction - Native error: 11616\r\n");
  db->Rollback();
  EXPECT_EQ(WorkTables(*t), Texts{});
  t->Open();
  EXPECT_EQ(t->FindField(u"PHONE"), nullptr);
  t->Close();
  // The open above filled the restructure lists again from a table without PHONE, so the field has
  // to be added a second time.
  t->RestructureFieldDefs().Add(u"PHONE", aftString, 15, false);
  EXPECT_TRUE(t->RestructureTable(log)) << log;
  t->Open();
  EXPECT_NE(t->FindField(u"PHONE"), nullptr);
  EXPECT_EQ(Rows(*t), PeopleRows());
}

TEST_F(TableRepairTest, ARepairIntoTheSameDatabaseKeepsTheTableWhole) {
  TDVEDatabase* db = Disk("RepairInPlace");
  auto t = People(*db);
  std::string log;
  EXPECT_TRUE(t->RepairTable(log, false, nullptr, nullptr)) << log;
  EXPECT_EQ(log, "");
  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
  EXPECT_EQ(WorkTables(*t), Texts{});
}

TEST_F(TableRepairTest, TheLowLevelRepairKeepsTheRecordsAndReportsTheForeignKeys) {
  TDVEDatabase* db = Disk("RepairLowLevel");
  auto t = People(*db);
  TDVEForeignKeyDefs keys;
  // The entry put in beforehand tells a list that was replaced from one that was never touched:
  // the count has to go from 1 to 0.
  keys.Add(u"STALE", u"ID", u"OTHER", fkmtDefault, fkaDefault, fkaDefault);
  std::string log;
  EXPECT_TRUE(t->RepairTable(log, true, nullptr, &keys)) << log;
  EXPECT_EQ(log, "");
  // The table has no foreign keys: the stale list is replaced by none.
  EXPECT_EQ(keys.Count(), 0);
  EXPECT_FALSE(t->Active());
  t->Open();
  EXPECT_EQ(Rows(*t), PeopleRows());
}

// A comment belongs to the table it was read from: a component that moves
// on to another table takes it neither there nor into a repair's copy; one
// the caller sets stays for the table it creates, and a rename keeps it.
TEST_F(TableRepairTest, AReadCommentStaysWithItsTable) {
  TDVEDatabase* source = Disk("CommentSource");
  TDVEDatabase* target = Disk("CommentTarget");
  // The returned component is dropped at once; only the table it left in the database matters. The
  // comment is then set through the database, so a component learns of it only by reading the
  // table.
  People(*source);
  source->SetTableComment(u"PEOPLE", u"Bob's people");
  auto plain = Table(*source, u"PLAIN");
  plain->FieldDefs().Add(u"ID", platform::ftInteger);
  plain->CreateTable();

  auto t = Table(*source, u"PEOPLE");
  t->Open();
  EXPECT_EQ(t->Comment(), u"Bob's people");
  t->Close();
  t->SetTableName(u"PLAIN");
  EXPECT_EQ(t->Comment(), u"");
  std::string log;
  ASSERT_TRUE(t->RepairTable(log, false, target, nullptr)) << log;
  // Had the component carried over the comment it read from PEOPLE, the copy of PLAIN would have
  // it here.
  EXPECT_EQ(target->GetTableComment(u"PLAIN"), u"");
  t->SetTableName(u"PEOPLE");
  // The component was not opened since it got this name back, so the repair itself has to fetch
  // the comment from the table.
  ASSERT_TRUE(t->RepairTable(log, false, target, nullptr)) << log;
  EXPECT_EQ(target->GetTableComment(u"PEOPLE"), u"Bob's people");

  // The comment is set while the component still names PEOPLE and has to survive the change of
  // name, unlike the one that was read.
  t->SetComment(u"set before the name");
  t->SetTableName(u"NOTED");
  // The component was used on other tables before, so their definitions are cleared and the new
  // table gets ID alone.
  t->FieldDefs().Clear();
  t->IndexDefs().Clear();
  t->FieldDefs().Add(u"ID", platform::ftInteger);
  t->CreateTable();
  EXPECT_EQ(source->GetTableComment(u"NOTED"), u"set before the name");

  t->SetTableName(u"PEOPLE");
  // Opening replaces the comment set by hand with the table's own, which the rename then has to
  // keep.
  t->Open();
  t->Close();
  t->RenameTable(u"FOLKS");
  EXPECT_EQ(t->Comment(), u"Bob's people") << "the same table under its new name";
}

TEST(TableRepairLowLevelTest, NeedsATableName) {
  auto t = MemoryTable(u"");
  // This form takes no log, so the error reaches the caller as an exception instead of as a line
  // of text.
  EXPECT_DB_ERROR(t->RepairTable(true), u"Missing TableName property");
}

TEST(TableImportTest, ATableThatCannotBeMadeIsLogged) {
  dovra_test::TRowsDataSet source(nullptr, {{u"ID", platform::ftInteger}});
  source.Open();
  auto t = MemoryTable(u"");
  // The text already in the log shows that an import appends to it and does not clear it.
  std::string log = "before\r\n";
  EXPECT_FALSE(t->ImportTable(source, log));
  EXPECT_EQ(log, "before\r\nError importing table. Cannot create table due to error: Missing TableName property\r\n");
}

TEST(TableImportTest, EngineTypesReplaceTheSourcesStringAndBCDFields) {
  dovra_test::TRowsDataSet source(
      nullptr, {{u"ID", platform::ftInteger}, {u"NAME", platform::ftString, 30}, {u"PRICE", platform::ftBCD}});
  // 2.5 and 4.25 are exact in binary, so they pass through the double field and come back as the
  // same text.
  source.AddRow({platform::Variant(int32_t{1}), platform::Variant(u"Tea"), platform::Variant(2.5)});
  source.AddRow({platform::Variant(int32_t{2}), platform::Variant(u"Coffee"), platform::Variant(4.25)});
  source.Open();

  auto t = MemoryTable(UniqueTableName(u"IMPORTED"));
  std::string log;
  ASSERT_TRUE(t->ImportTable(source, log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_FALSE(t->Active());

  t->Open();
  const TDVEAdvFieldDef* name = t->AdvFieldDefs().Find(u"NAME");
  ASSERT_NE(name, nullptr);
  // The plain string field becomes aftChar with its size kept at 30, and the BCD field becomes
  // aftDouble.
  EXPECT_EQ(name->DataType, aftChar);
  EXPECT_EQ(name->Size, 30);
  ASSERT_NE(t->AdvFieldDefs().Find(u"PRICE"), nullptr);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"PRICE")->DataType, aftDouble);
  Texts rows;
  for (t->First(); !t->Eof(); t->Next()) {
    rows.push_back(t->FieldByName(u"ID")->AsString() + u" " + t->FieldByName(u"NAME")->AsString() + u" " +
                   t->FieldByName(u"PRICE")->AsString());
  }
  EXPECT_EQ(rows, (Texts{u"1 Tea 2.5", u"2 Coffee 4.25"}));
}

// An engine dataset gives its own definitions: its engine types stay and
// its indexes come along.
TEST(TableImportTest, AnEngineSourceGivesItsOwnTypesAndIndexes) {
  auto source = PeopleTable();
  auto t = MemoryTable(UniqueTableName(u"COPIED"));
  std::string log;
  ASSERT_TRUE(t->ImportTable(*source, log)) << log;
  t->Open();
  ASSERT_NE(t->AdvFieldDefs().Find(u"NAME"), nullptr);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"NAME")->DataType, aftString);
  EXPECT_EQ(Rows(*t), PeopleRows());
  t->SetIndexName(u"BY_TOWN_NAME");
  t->First();
  // Dora is last by ID, but her town Aarau sorts before Bern and Chur. She comes first only if the
  // index was copied and is in use.
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Dora");
}

TEST(TableExportTest, EveryRecordGoesAndAnOpenTableStaysOnItsRecord) {
  auto t = PeopleTable();
  // Moving to Carl, neither the first nor the last record, makes the later check meaningful: the
  // export walks the whole table and must return to where it began.
  t->Next();
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  int created = 0;
  std::string log;
  // The callback is where a caller creates the destination. It must run once, before the export
  // opens the destination and copies into it.
  EXPECT_TRUE(t->ExportTable(
      dest, [&] { ++created; }, log))
      << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");

  ASSERT_TRUE(dest.Active());
  EXPECT_EQ(Rows(dest), PeopleRows());

  // A closed table is closed again.
  t->Close();
  LocalTableDataSet second({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  EXPECT_TRUE(t->ExportTable(second, [] {}));
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(second.RecordCount(), 4);
}

TEST(TableExportTest, ADestinationThatCannotBeMadeIsLoggedAndTakesNothing) {
  auto t = PeopleTable();
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  std::string log = "before\r\n";
  // The callback's exception does not escape: its message ends up in the log and the call returns
  // false.
  EXPECT_FALSE(t->ExportTable(
      dest, [] { throw platform::Exception(u"disk full"); }, log));
  EXPECT_EQ(log,
            "before\r\nError exporting table. Cannot create table due to "
            "error: disk full\r\n");
  EXPECT_FALSE(dest.Active());
}

TEST(TableExportTest, RecordsTheDestinationRefusesAreLogged) {
  auto t = PeopleTable();
  // No source field gives the required one a value.
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"EXTRA", aftInteger, 0, true}});
  std::string log;
  // The copy does not stop at the first refusal. Each of the four records lacks a value for EXTRA,
  // so all fail and the destination stays empty.
  EXPECT_FALSE(t->ExportTable(
      dest, [] {}, log));
  EXPECT_EQ(log.rfind("Error exporting table. Cannot copy data due to error: Error copying table. Record #1 was not "
                      "imported",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("Record #4 was not imported"), std::string::npos) << log;
  // The log ends in a line break, so whatever is appended next starts on its own line.
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(dest.RecordCount(), 0);
}

}  // namespace
}  // namespace dve
