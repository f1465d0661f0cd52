// The table component reading a table: the active index by name or by
// field list, key search, ranges, master/detail, and the questions a closed
// table answers. Over tables of the engine's memory database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/components/DVETable.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"
#include "platform/os/Threads.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;
using Names16 = std::vector<std::u16string>;

// Records of equal keys come in the table's order, not the names'.
Names16 Sorted(Names16 names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TableIndexTest, AnEmptyIndexNameOrFieldListIsThePhysicalOrder) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Bea", u"Carl", u"Dora"}));
  // Clearing the field list also drops an index that was chosen by name. The records then come as
  // they were added: Anna, Carl, Bea, Dora.
  t->SetIndexFieldNames(u"");
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Carl", u"Bea", u"Dora"}));
  // The list selects the index whose columns are TOWN and NAME. Aarau gives Dora, Bern gives Anna
  // and Carl, Chur gives Bea.
  t->SetIndexFieldNames(u"TOWN;NAME");
  // An index is chosen either by name or by fields: setting one property empties the other.
  EXPECT_EQ(t->IndexName(), u"");
  EXPECT_EQ(Names(*t), (Names16{u"Dora", u"Anna", u"Carl", u"Bea"}));
  t->SetIndexName(u"");
  EXPECT_EQ(t->IndexFieldNames(), u"");
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Carl", u"Bea", u"Dora"}));
}

// Naming the active index again must not count as a switch, because a switch would lose the range.
// A field list with the same spelling means something else and does switch.
TEST(TableIndexTest, TheSameNameAgainKeepsTheRangeButTheSameTextAsFieldsSwitches) {
  auto t = PeopleTable();
  // The index named "NAME" orders by town; the field list "NAME" by name.
  t->SetIndexName(u"NAME");
  // The active index orders by town, so the range from Bern to Bern holds Anna and Carl.
  t->SetRange({u"Bern"}, {u"Bern"});
  t->SetIndexName(u"NAME");
  EXPECT_EQ(Sorted(Names(*t)), (Names16{u"Anna", u"Carl"}));
  t->SetIndexFieldNames(u"NAME");
  EXPECT_EQ(t->IndexFieldNames(), u"NAME");
  EXPECT_EQ(t->IndexName(), u"");
  // All four names are back: the range belonged to the index left behind.
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Bea", u"Carl", u"Dora"}));
}

TEST(TableIndexTest, AFieldListWithoutAnIndexIsRefusedAndTheOldOrderStays) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  // ID is a real field, but no index covers it. The call must raise before it gives up the index
  // in use, as the two checks below confirm.
  EXPECT_THROW(t->SetIndexFieldNames(u"ID"), platform::EDatabaseError);
  EXPECT_EQ(t->IndexName(), u"BY_NAME");
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Bea", u"Carl", u"Dora"}));
}

TEST(TableIndexTest, TheIndexChosenWhileClosedIsUsedWhenTheTableOpens) {
  auto t = PeopleTable();
  t->Close();
  // On a closed table the choice is just stored; the index that fits the list is looked up when
  // the table opens.
  t->SetIndexFieldNames(u"NAME");
  t->Open();
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Bea", u"Carl", u"Dora"}));
  ASSERT_EQ(t->IndexFieldCount(), 1);
  EXPECT_EQ(t->IndexFields(0)->FieldName(), u"NAME");
  // The index has one column, so 0 is the one valid position; 1 and -1 test both edges.
  EXPECT_DB_ERROR(t->IndexFields(1), u"Field index out of range");
  EXPECT_DB_ERROR(t->IndexFields(-1), u"Field index out of range");
}

// A failed exact search must leave the cursor where it was. Carl has ID 2, and the ID still reads
// 2 after the search for Bert.
TEST(TableKeyTest, GotoKeyThatFindsNothingKeepsTheCurrentRecord) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  ASSERT_TRUE(t->FindKey({u"Carl"}));
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_FALSE(t->FindKey({u"Bert"}));
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 2);
  // SetKey, the key field and GotoKey do the same by hand.
  t->SetKey();
  // While a key is being entered, field assignments go to the key buffer. The current record,
  // Carl's, is not changed by this.
  t->FieldByName(u"NAME")->SetAsString(u"Dora");
  EXPECT_TRUE(t->GotoKey());
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 4);
}

TEST(TableKeyTest, GotoNearestThatFindsNothingMovesToTheLastRecord) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  // Zora sorts after all the names, so no equal or greater key exists. The search then ends on the
  // last record in index order, Dora.
  t->FindNearest({u"Zora"});
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Dora");
  t->Next();
  EXPECT_TRUE(t->Eof());
}

TEST(TableKeyTest, GotoNearestFindsTheNextKey) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  // Bert falls between Bea and Carl, so the nearest record is the next greater one, Carl. A key
  // that exists, as Bea does below, is met exactly.
  t->FindNearest({u"Bert"});
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");
  t->FindNearest({u"Bea"});
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Bea");
  // An exclusive key passes the equal one.
  t->SetKey();
  t->FieldByName(u"NAME")->SetAsString(u"Bea");
  // The flag belongs to the key being entered, so it is set after SetKey and before GotoNearest.
  t->SetKeyExclusive(true);
  t->GotoNearest();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");
}

TEST(TableKeyTest, FindKeyWithFewerValuesSearchesOnTheLeadingFields) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_TOWN_NAME");
  // With one value for an index of two columns, TOWN alone is compared. The first Bern record in
  // index order is Anna's.
  ASSERT_TRUE(t->FindKey({u"Bern"}));
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Anna");
  ASSERT_TRUE(t->FindKey({u"Bern", u"Carl"}));
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 2);
  // Bern and Bea both occur, but in different records, since Bea lives in Chur. The values must
  // match together.
  EXPECT_FALSE(t->FindKey({u"Bern", u"Bea"}));
}

TEST(TableKeyTest, TheKeyBufferCarriesModifiedExclusiveAndTheFieldCountAtTheKeyOffset) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_TOWN_NAME");
  t->SetKey();
  EXPECT_FALSE(t->KeyExclusive());
  EXPECT_EQ(t->KeyFieldCount(), 0);
  t->FieldByName(u"TOWN")->SetAsString(u"Bern");
  t->SetKeyExclusive(true);
  // The four bytes of this number all differ, so the comparison below also proves their order in
  // the buffer.
  t->SetKeyFieldCount(0x01020304);
  // Post in this state ends the key entry and keeps the buffer; it does not write a record.
  t->Post();
  EXPECT_EQ(t->State(), platform::dsBrowse);
  // The flags and the count lie behind the key's own data, at the offset the cursor gives.
  const uint8_t* at = t->KeyBuffers(keybuffer::kSearch) + t->Handle()->KeyOffset;
  // One byte says modified, one says exclusive, and four hold the field count with the lowest byte
  // first: 0x01020304 is stored as 04 03 02 01.
  const uint8_t expected[] = {1, 1, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(at, expected, sizeof expected), 0);
  // EditKey keeps what SetKey clears.
  t->EditKey();
  EXPECT_TRUE(t->KeyExclusive());
  EXPECT_EQ(t->FieldByName(u"TOWN")->AsString(), u"Bern");
  t->Post();
  t->SetKey();
  EXPECT_FALSE(t->KeyExclusive());
  EXPECT_TRUE(t->FieldByName(u"TOWN")->IsNull());
  t->Post();
}

TEST(TableKeyTest, KeyPropertiesOutsideKeyEntryAndValuesWithoutAnIndexAreRefused) {
  auto t = PeopleTable();
  // The table is open but no key entry has begun, so there is no buffer being edited that the
  // property could refer to.
  EXPECT_DB_ERROR(t->KeyExclusive(), u"Dataset not in edit or insert mode");
  EXPECT_DB_ERROR(t->SetKeyFieldCount(1), u"Dataset not in edit or insert mode");
  // Values are assigned to the columns of the active index in order; in physical order there are
  // no such columns.
  EXPECT_DB_ERROR(t->FindKey({u"Anna"}), u"No index currently active");
  EXPECT_DB_ERROR(t->SetRange({1}, {2}), u"No index currently active");
}

TEST(TableKeyTest, KeyAndRangeOperationsOnAClosedTableNameTheirCall) {
  // The table has no name and is not opened, so the calls below find no cursor.
  TDVETable t(nullptr);
  // The code tells which call failed. SetKey and EditRangeEnd share 10286, while the other calls
  // in the list have a code each.
  const struct {
    const char* call;
    std::function<void()> run;
    int32_t code;
  } cases[] = {
      {"SetKey", [&] { t.SetKey(); }, 10286},
      {"EditRangeEnd", [&] { t.EditRangeEnd(); }, 10286},
      {"KeyExclusive", [&] { (void)t.KeyExclusive(); }, 10282},
      {"SetKeyExclusive", [&] { t.SetKeyExclusive(true); }, 10283},
      {"KeyFieldCount", [&] { (void)t.KeyFieldCount(); }, 10284},
      {"SetKeyFieldCount", [&] { t.SetKeyFieldCount(1); }, 10285},
      {"GotoKey", [&] { t.GotoKey(); }, 10290},
      {"GotoNearest", [&] { t.GotoNearest(); }, 10291},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_DVE_ERROR(c.run(), c.code, "Nil pointer occured - Native error: " + std::to_string(c.code));
  }
  // These first end pending edits, which a closed table refuses.
  EXPECT_DB_ERROR(t.FindKey({1}), u"Cannot perform this operation on a closed dataset");
  EXPECT_DB_ERROR(t.ApplyRange(), u"Cannot perform this operation on a closed dataset");
  EXPECT_DB_ERROR(t.CancelRange(), u"Cannot perform this operation on a closed dataset");
}

TEST(TableRangeTest, ApplyingTheSameRangeAgainDoesNotMoveToTheFirstRecord) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_TOWN_NAME");
  t->SetRange({u"Bern"}, {u"Bern"});
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Anna");
  t->Next();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");
  // Neither end has changed since SetRange, so applying it again leaves the cursor on Carl and
  // does not jump back to Anna.
  t->ApplyRange();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");
  // A new end moves to the first record of the new range.
  t->SetRangeStart();
  t->FieldByName(u"TOWN")->SetAsString(u"Bern");
  t->SetRangeEnd();
  t->FieldByName(u"TOWN")->SetAsString(u"Chur");
  // All index fields would end at (Chur, no name), before Bea.
  t->SetKeyFieldCount(1);
  // With one field counted, the end compares the town alone and takes in the whole of Chur. The
  // range is new, so the cursor goes to its first record, Anna.
  t->ApplyRange();
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Anna");
  EXPECT_EQ(Names(*t), (Names16{u"Anna", u"Carl", u"Bea"}));
  t->CancelRange();
  EXPECT_EQ(Names(*t), (Names16{u"Dora", u"Anna", u"Carl", u"Bea"}));
}

TEST(TableRangeTest, AnExclusiveStartLeavesOutTheStartKey) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_NAME");
  t->SetRangeStart();
  t->FieldByName(u"NAME")->SetAsString(u"Bea");
  // The flag goes to the end of the range being edited, here the start. It has to be set before
  // SetRangeEnd, after which it would apply to the other end.
  t->SetKeyExclusive(true);
  t->SetRangeEnd();
  t->FieldByName(u"NAME")->SetAsString(u"Dora");
  t->ApplyRange();
  // Bea equals the exclusive start and is left out. Dora equals the end, which is not exclusive,
  // and stays in.
  EXPECT_EQ(Names(*t), (Names16{u"Carl", u"Dora"}));
}

// Towns as the master of the people.
class MasterDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    towns = MemoryTable(UniqueTableName(u"TOWNS"));
    towns->FieldDefs().Add(u"TOWN", platform::ftString, 20);
    towns->IndexDefs().Add(u"BY_TOWN", u"TOWN", 0);
    towns->SetIndexName(u"BY_TOWN");
    // There is no CreateTable call: opening this memory table makes it from the definitions above.
    towns->Open();
    // The towns are added out of order. Through BY_TOWN they are read as Aarau, Bern, Chur, Genf,
    // which is the order the tests step through.
    for (const char16_t* town : {u"Bern", u"Chur", u"Genf", u"Aarau"}) {
      towns->Append();
      towns->FieldByName(u"TOWN")->SetAsString(town);
      towns->Post();
    }
    // Puts the master on Aarau before the detail is linked, so each test begins with that town.
    towns->First();
    source = std::make_unique<platform::TDataSource>(nullptr);
    source->SetDataSet(towns.get());
    people = PeopleTable();
    // The detail's index must begin with the field that is matched with the master's TOWN; the
    // link is a range on that leading column.
    people->SetIndexName(u"BY_TOWN_NAME");
    people->SetMasterFields(u"TOWN");
    people->SetMasterSource(source.get());
  }
  // The detail refers to the source and the source to the master, so each one goes before what it
  // points at.
  void TearDown() override {
    people.reset();
    source.reset();
    towns.reset();
  }
  std::unique_ptr<TDVETable> towns;
  std::unique_ptr<platform::TDataSource> source;
  std::unique_ptr<TDVETable> people;
};

TEST_F(MasterDetailTest, EachMasterScrollMovesTheDetailToTheFirstRecordOfItsKey) {
  EXPECT_EQ(towns->FieldByName(u"TOWN")->AsString(), u"Aarau");
  EXPECT_EQ(people->FieldByName(u"NAME")->AsString(), u"Dora");
  towns->Next();
  EXPECT_EQ(people->FieldByName(u"NAME")->AsString(), u"Anna");
  // Moving within the detail leaves the master alone. The next master scroll has to put the detail
  // on the first record of the new town, wherever it stood before.
  people->Next();
  EXPECT_EQ(people->FieldByName(u"NAME")->AsString(), u"Carl");
  towns->Next();
  EXPECT_EQ(people->FieldByName(u"NAME")->AsString(), u"Bea");
  EXPECT_EQ(people->RecordCount(), 1);
  towns->Next();  // Genf: nobody
  EXPECT_TRUE(people->IsEmpty());
}

TEST_F(MasterDetailTest, ADisabledMasterCancelsTheRange) {
  towns->Next();
  ASSERT_EQ(Names(*people), (Names16{u"Anna", u"Carl"}));
  // Without an enabled source the detail shows all four records in its index order. The master
  // stays on Bern, so enabling the source brings the same two back.
  source->SetEnabled(false);
  EXPECT_EQ(Names(*people), (Names16{u"Dora", u"Anna", u"Carl", u"Bea"}));
  source->SetEnabled(true);
  EXPECT_EQ(Names(*people), (Names16{u"Anna", u"Carl"}));
}

TEST_F(MasterDetailTest, ANewDetailRecordTakesTheMasterKey) {
  towns->Next();
  towns->Next();  // Chur
  // The insert copies the master's current town into the new record. The test itself sets just ID
  // and NAME.
  people->Insert();
  EXPECT_EQ(people->FieldByName(u"TOWN")->AsString(), u"Chur");
  people->FieldByName(u"ID")->SetAsInteger(5);
  people->FieldByName(u"NAME")->SetAsString(u"Eva");
  people->Post();
  // Eva appears after Bea because the copied town puts her in the current range, and NAME is the
  // second column of the index.
  EXPECT_EQ(Names(*people), (Names16{u"Bea", u"Eva"}));
}

TEST_F(MasterDetailTest, AMasterLinkedToTheTableItselfIsRefused) {
  platform::TDataSource own(nullptr);
  own.SetDataSet(people.get());
  EXPECT_DB_ERROR(people->SetMasterSource(&own), u"Circular datalinks are not allowed");
  // Through the towns that would follow the people.
  towns->Close();
  auto loop = std::make_unique<platform::TDataSource>(nullptr);
  loop->SetDataSet(people.get());
  // The people already follow the towns through source. Letting the towns follow the people would
  // close a circle of two tables, so the check has to go further than the table itself.
  EXPECT_DB_ERROR(towns->SetMasterSource(loop.get()), u"Circular datalinks are not allowed");
  EXPECT_EQ(towns->MasterSource(), nullptr);
}

TEST(TableQuestionsTest, ExistsOfAClosedTableWithoutNameAsksNoDatabase) {
  TDVETable t(nullptr);
  // A session of this name does not exist: opening the database would fail.
  t.SetSessionName("NoSuchSession");
  // An empty name is answered with false before a database is looked for. Once a name is set, the
  // same call needs the session and raises 20002.
  EXPECT_FALSE(t.Exists());
  EXPECT_EQ(t.Database(), nullptr);
  t.SetTableName(u"X");
  EXPECT_DVE_ERROR(t.Exists(), 20002);
}

TEST(TableQuestionsTest, ExistsAnswersForAnOpenAClosedAndAMissingTable) {
  auto t = PeopleTable();
  EXPECT_TRUE(t->Exists());
  t->Close();
  EXPECT_TRUE(t->Exists());
  // The question opened the database for its own use and let it go again, so the closed table
  // still holds none.
  EXPECT_EQ(t->Database(), nullptr);
  auto missing = MemoryTable(UniqueTableName(u"MISSING"));
  EXPECT_FALSE(missing->Exists());
}

TEST(TableQuestionsTest, AClosedTableHasNoAutoincValueAndReadsItsStateThroughItsDatabase) {
  auto t = PeopleTable();
  const TDVETableState open = t->GetTableState();
  t->Close();
  // Asked by field number or by name, a closed table answers -1 and does not raise. Setting the
  // value does raise, since it cannot be carried out.
  EXPECT_EQ(t->LastAutoincValue(0), -1);
  EXPECT_EQ(t->LastAutoincValue(u"ID"), -1);
  EXPECT_THROW(t->SetLastAutoincValue(5, 0), platform::EDatabaseError);
  const TDVETableState closed = t->GetTableState();
  EXPECT_EQ(closed.TableState, open.TableState);
  EXPECT_EQ(t->Database(), nullptr);
}

TEST(TableQuestionsTest, TemporaryNamesTheDatabaseAfterTheThread) {
  TDVETable t(nullptr);
  t.SetTemporary(true);
  EXPECT_TRUE(t.Temporary());
  // The thread's id in the name gives each running thread a temporary database name of its own.
  EXPECT_EQ(t.DatabaseName(), "TEMP_" + std::to_string(platform::CurrentThreadId()));
  auto open = PeopleTable();
  EXPECT_THROW(open->SetTemporary(true), platform::EDatabaseError);
}

TEST(TableQuestionsTest, OpeningWithoutTableNameIsRefused) {
  auto t = MemoryTable(u"");
  EXPECT_DB_ERROR(t->Open(), u"Missing TableName property");
  EXPECT_FALSE(t->Active());
}

TEST(TableQuestionsTest, DefinitionsOfAClosedTableAreReadThroughACursorOfTheirOwn) {
  auto t = PeopleTable();
  // A second component for the same table, which this test does not open, so its definitions
  // cannot come from an open cursor of its own.
  auto other = MemoryTable(t->TableName());
  other->FieldDefs().Update();
  ASSERT_EQ(other->FieldDefs().Count(), 3);
  EXPECT_EQ(other->FieldDefs().Items(1)->Name(), u"NAME");
  other->IndexDefs().Update();
  EXPECT_GE(other->IndexDefs().IndexOf(u"BY_TOWN_NAME"), 0);
  platform::TStringList names;
  other->GetIndexNames(names);
  // The three are BY_NAME, NAME and BY_TOWN_NAME. Reading them must leave the component closed and
  // without a database, as checked next.
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(other->Database(), nullptr);
  EXPECT_FALSE(other->Active());
}

}  // namespace
}  // namespace dve

namespace dve {
namespace {

using namespace dve::testing;

TEST(TablePersistentFieldsTest, APersistentFieldMissingFromTheDefinitionsIsCreatedWithTheTable) {
  auto t = MemoryTable(UniqueTableName(u"PERSISTENT"));
  // The fields belong to their form; they go before the table.
  platform::TComponent form(nullptr);
  // ID is given both here and as a persistent field, NOTE as a field alone. Two definitions in the
  // end show that ID was not added twice.
  t->FieldDefs().Add(u"ID", platform::ftInteger);
  for (const auto& [name, type, size] :
       {std::tuple{u"ID", platform::ftInteger, 0}, {u"NOTE", platform::ftString, 15}}) {
    platform::TField* field = platform::CreateFieldForType(type, &form);
    field->SetFieldName(name);
    field->SetSize(size);
    // Name and size are set before the field joins the table, so the definition derived from it is
    // complete.
    field->SetDataSet(t.get());
  }
  t->CreateTable();
  ASSERT_EQ(t->FieldDefs().Count(), 2);
  EXPECT_EQ(t->FieldDefs().Items(1)->Name(), u"NOTE");
  EXPECT_EQ(t->FieldDefs().Items(1)->Size(), 15);
  t->Open();
  t->Append();
  t->FieldByName(u"NOTE")->SetAsString(u"kept");
  t->Post();
  t->Close();
  // A component without persistent fields takes them from the stored table, so finding NOTE here
  // proves the column was really created.
  auto reader = MemoryTable(t->TableName());
  reader->Open();
  EXPECT_EQ(reader->FieldByName(u"NOTE")->AsString(), u"kept");
}

TEST(TablePersistentFieldsTest, AnIndexColumnWithoutItsFieldIsNamedWhenAskedFor) {
  auto people = PeopleTable();
  people->Close();
  auto t = MemoryTable(people->TableName());
  platform::TComponent form(nullptr);
  platform::TField* id = platform::CreateFieldForType(platform::ftInteger, &form);
  id->SetFieldName(u"ID");
  // A persistent field limits the open table to that field. BY_NAME still has its column NAME, but
  // there is no field object for it.
  id->SetDataSet(t.get());
  t->SetIndexName(u"BY_NAME");
  t->Open();
  // Opening and counting work without the field object; the error comes when the column itself is
  // needed.
  ASSERT_EQ(t->IndexFieldCount(), 1);
  EXPECT_DB_ERROR(t->IndexFields(0), u"Cannot access index field 'NAME'");
  EXPECT_DB_ERROR(t->FindKey({u"Anna"}), u"Cannot access index field 'NAME'");
  EXPECT_EQ(t->State(), platform::dsBrowse) << "the key entry ends with the error";
}

TEST(TableProviderTest, ParametersBecomeARangeOnTheIndexFields) {
  auto t = PeopleTable();
  t->SetIndexName(u"BY_TOWN_NAME");
  platform::TParams params;
  // A parameter without a name is matched by position, here with TOWN, the first column of the
  // active index.
  params.CreateParam(platform::ftString, u"", platform::ptInput)->SetAsString(u"Bern");
  t->PSSetParams(&params);
  EXPECT_EQ(Names(*t), (std::vector<std::u16string>{u"Anna", u"Carl"}));
  // By name: the parameter names its field.
  platform::TParams named;
  named.CreateParam(platform::ftString, u"TOWN", platform::ptInput)->SetAsString(u"Chur");
  t->PSSetParams(&named);
  EXPECT_EQ(Names(*t), (std::vector<std::u16string>{u"Bea"}));
  // Null parameters cancel the range, so all four records are counted again.
  t->PSSetParams(nullptr);
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST(TableProviderTest, KeyFieldsAndTheDefaultOrderComeFromTheIndexes) {
  auto t = PeopleTable();
  // None of the people table's indexes is unique, so there is no key to report and no default
  // order while no index is active.
  EXPECT_EQ(t->PSGetKeyFields(), u"");
  EXPECT_EQ(t->PSGetDefaultOrder(), nullptr);
  t->AddIndex(u"BY_ID", u"ID", platform::ixUnique);
  t->IndexDefs().Update();
  EXPECT_EQ(t->PSGetKeyFields(), u"ID");
  ASSERT_NE(t->PSGetDefaultOrder(), nullptr);
  EXPECT_EQ(t->PSGetDefaultOrder()->Name(), u"BY_ID");
  t->SetIndexFieldNames(u"TOWN;NAME");
  // An active index comes before the unique one: the order is now that of BY_TOWN_NAME, although
  // BY_ID still exists.
  EXPECT_EQ(t->PSGetDefaultOrder()->Name(), u"BY_TOWN_NAME");
  EXPECT_EQ(t->PSGetTableName(), t->TableName());
  t->Close();
  // For a table the command text is its name. It is changed after Close, as the name belongs to
  // what the next Open will look for.
  t->PSSetCommandText(u"OTHER");
  EXPECT_EQ(t->TableName(), u"OTHER");
}

}  // namespace
}  // namespace dve
