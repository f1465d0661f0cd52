// The storage-independent structure changes of a table: renaming fields,
// adding, deleting and emptying indexes with the constraints they imply,
// finding an index by its columns, and the guards of deleting, emptying and
// renaming a table, over memory and temporary tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/tests/support/SearchTables.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

// The one session number used throughout: KeyedTable gives it to its fake session and also passes
// it straight to the record, index and navigation calls, so rows put in and rows read back belong
// to the same session.
constexpr int32_t kSession = 1;

// Id integer, Code string[10], Note string[20].
enum { fId, fCode, fNote };

// Fills in place a definition that the list has already created. It sets no direction or case
// option, so the column keeps the defaults, which FindIndex later matches as ASC and CASE.
void AddIndex(TDVEIndexDefs& defs, const std::u16string& name, const std::u16string& field, bool primary, bool unique) {
  TDVEIndexDef* d = defs.AddCreated();
  d->SetName(name);
  d->Primary = primary;
  d->Unique = unique;
  d->SetColumnCount(1);
  d->GetIndexColumn(0).SetFieldName(field);
}

// The order must follow the enum fId, fCode, fNote, because Row and IdsBy use those values as
// field numbers when they write and read a record buffer.
void ThreeFields(TDVEFieldDefs& fields) {
  const struct {
    const char16_t* name;
    TDVEAdvancedFieldType type;
    int32_t size;
  } list[] = {{u"Id", aftInteger, 0}, {u"Code", aftString, 10}, {u"Note", aftString, 20}};
  for (const auto& l : list) {
    TDVEFieldDef* f = fields.AddCreated();
    f->SetName(l.name);
    f->SetFieldDefDataType(l.type, l.size);
  }
}

// Appends without clearing, so the list must be empty at the call for its entries to line up by
// position with those of the other lists.
void Fill(TDVEWideStringList& list, std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names) list.Add(n);
}

// A memory table with the primary index ById (and its constraint PK_T), the
// unique index ByCode (U_Code) and a not-null constraint on Note; rows go in
// through the record and index managers.
struct KeyedTable {
  // The order matters: the cursor needs its session and name before the table is made from it, the
  // definitions must be complete before CreateTable, and the indexes are created and committed
  // before a row goes in. The definition lists are locals, so later code reads the table's own
  // through Fields, Indexes and Constraints.
  KeyedTable() {
    session.SessionID = kSession;
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = u"T";
    // The cast is unchecked and relies on a memory database handing out memory tables. The fixture
    // keeps the plain pointer and never deletes it.
    table = static_cast<TDVEMemoryTableData*>(db.CreateTableData(cursor));
    TDVEFieldDefs fields;
    ThreeFields(fields);
    TDVEIndexDefs indexes;
    AddIndex(indexes, u"ById", u"Id", true, true);
    AddIndex(indexes, u"ByCode", u"Code", false, true);
    TDVEConstraintDefs constraints;
    TDVEConstraintDefPrimary* pk = constraints.AddPK();
    pk->SetName(u"PK_T");
    // The constraint is tied to its index and column by name. The column's object ID is passed as
    // 0, since the table that holds the field does not exist yet.
    pk->IndexName = u"ById";
    pk->Columns = {{.ColumnName = u"Id", .ColumnObjectID = 0}};
    TDVEConstraintDefUnique* unique = constraints.AddUnique();
    unique->SetName(u"U_Code");
    unique->IndexName = u"ByCode";
    unique->Columns = {{.ColumnName = u"Code", .ColumnObjectID = 0}};
    // Only the column is given here; the constraint's own name comes out as $C_NotNull$Note, which
    // the index deletion test compares against.
    constraints.AddNotNull()->SetNames(u"Note");
    table->CreateTable(cursor, &fields, &indexes, &constraints);
    table->IndexManager()->CreateAllIndexes(kSession);
    Commit();
    cursor.UseFields(Fields());
  }
  // Passes the cache the table's present TableState counter without raising it here.
  void Commit() { table->Cache()->ApplyChanges(table->TableState().TableState, dbstNone, 0); }
  const TDVEFieldDefs& Fields() const { return table->FieldManager()->FieldDefs(); }
  TDVEConstraintDefs& Constraints() const { return table->ConstraintManager()->ConstraintDefs(); }
  const TDVEIndexDefs& Indexes() const { return table->IndexManager()->IndexDefs(); }
  // Builds a record buffer in the table's layout. A null pointer for code or note leaves that
  // field null, which is how a test makes a row that breaks the not-null constraint on Note.
  std::vector<uint8_t> Row(int32_t id, const char* code, const char* note) const {
    std::vector<uint8_t> r(static_cast<size_t>(table->GetRecordBufferSize()), 0);
    // The null bitmap lies at the start of the buffer. Setting all its bits first makes every
    // field null until a value is written to it; with the zeros left in place, a skipped field
    // would not count as null.
    std::memset(r.data(), 0xFF, static_cast<size_t>(Fields().NullBitmapSize()));
    SetRecordBufferFieldData(fId, Fields(), &id, r.data());
    if (code) SetRecordBufferFieldData(fCode, Fields(), code, r.data());
    if (note) SetRecordBufferFieldData(fNote, Fields(), note, r.data());
    return r;
  }
  // The record goes in before its index entries, because AddRecord sets the cursor's
  // CurrentRecordID and the index manager is then handed that same cursor. A failed ASSERT_TRUE
  // returns from this helper only: the index insert and commit are skipped, but the calling test
  // runs on.
  void Insert(std::vector<uint8_t> row) {
    ASSERT_TRUE(table->RecordManager()->AddRecord(row.data(), cursor.CurrentRecordID, kSession));
    cursor.CurrentRecordBuffer = row.data();
    table->IndexManager()->InsertRecord(cursor);
    // The cursor only borrowed the row's memory, which is gone once this function returns, so the
    // pointer must not stay behind.
    cursor.CurrentRecordBuffer = nullptr;
    Commit();
  }
  // The Id of every record in an index's order.
  std::vector<int32_t> IdsBy(const std::u16string& indexName) {
    std::vector<int32_t> ids;
    std::vector<uint8_t> buffer(static_cast<size_t>(table->GetRecordBufferSize()));
    TDVENavigationInfo nav;
    // The named index must exist, as its definition is used without a null check.
    nav.IndexID = Indexes().GetDefByName(indexName)->ObjectID;
    nav.RecordBuffer = buffer.data();
    nav.FirstPosition = true;
    nav.GetRecordMode = grmNext;
    // The first call starts at the front of the index; clearing FirstPosition makes each later
    // call go on from the record last reached. The one buffer is overwritten at every step, so the
    // Id is copied out before moving on. An empty index ends the loop at once and gives an empty
    // list.
    for (;;) {
      table->NavigateRecord(kSession, nav);
      if (nav.GetRecordResult != grrOK) break;
      // A value no test row uses, so an Id that could not be read would show up in the comparison.
      int32_t id = -1;
      GetRecordBufferFieldData(fId, Fields(), &id, buffer.data());
      ids.push_back(id);
      nav.FirstPosition = false;
    }
    return ids;
  }
  std::vector<std::u16string> ConstraintNames() const {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < Constraints().GetCount(); ++i) names.push_back(Constraints().GetDef(i)->Name());
    return names;
  }

  // Members are destroyed in reverse order, so the session outlives the cursor that points to it,
  // and the database goes last.
  TDVEMemoryDatabaseData db{"STRUCTURE"};
  FakeSession session;
  FakeCursor cursor;
  TDVEMemoryTableData* table = nullptr;
};

// ---- Fields ----

TEST(TableStructure, ARefusedFieldRenameChangesNothing) {
  struct Case {
    const char16_t* field;
    const char16_t* newName;
    int32_t code;
    const char* message;
  };
  // Names match regardless of case: CODE collides with Code, and code finds the field Code. The
  // messages repeat the name as the caller typed it. Id belongs to both the index ById and the
  // constraint PK_T, and the index is the one reported.
  const Case cases[] = {
      {u"Nope", u"X", 30343, "Field 'Nope' not found - Native error: 30343"},
      {u"Note", u"CODE", 30344, "Cannot rename field 'Note'. Field 'CODE' already exists - Native error: 30344"},
      {u"code", u"Key", 11489,
       "Cannot rename field 'code' in table 'T' - index 'ByCode' includes this field - Native error: 11489"},
      {u"Id", u"Key", 11489,
       "Cannot rename field 'Id' in table 'T' - index 'ById' includes this field - Native error: 11489"},
  };
  for (const Case& c : cases) {
    KeyedTable t;
    const TDVETableState before = t.table->TableState();
    // The qualified name calls the base class's version directly, without virtual dispatch, so the
    // shared logic is what runs even where the memory table has its own override. The other tests
    // on KeyedTable do the same.
    EXPECT_DVE_ERROR(t.table->TDVETableData::RenameField(t.cursor, c.field, c.newName), c.code, c.message);
    EXPECT_EQ(t.Fields().GetDef(fId)->Name(), u"Id");
    EXPECT_EQ(t.Fields().GetDef(fCode)->Name(), u"Code");
    EXPECT_EQ(t.table->TableState().TableMetaDataState, before.TableMetaDataState);
  }
}

TEST(TableStructure, AFieldOnlyANotNullConstraintUsesIsRenamedAndStaysRequired) {
  KeyedTable t;
  const int32_t objectID = t.Fields().GetDef(fNote)->ObjectID;
  const uint8_t metaData = t.table->TableState().TableMetaDataState;
  t.table->TDVETableData::RenameField(t.cursor, u"Note", u"Remark");
  EXPECT_EQ(t.Fields().GetDef(fNote)->Name(), u"Remark");
  EXPECT_EQ(t.Fields().GetDef(fNote)->ObjectID, objectID);
  // The metadata counter is one byte and the sum is an int, so the cast makes the expected value
  // wrap as the counter does: 255 + 1 is compared as 0, not 256.
  EXPECT_EQ(t.table->TableState().TableMetaDataState, static_cast<uint8_t>(metaData + 1));
  EXPECT_EQ(t.table->TableState().LastTableOperation, ltoRenameField);
  // The two rows differ only in Note, so a refusal of the first and a pass for the second show
  // that the constraint still watches the renamed field.
  std::vector<uint8_t> missing = t.Row(1, "a", nullptr);
  EXPECT_DVE_ERROR(t.table->CheckConstraints(t.cursor, kSession, missing.data(), nullptr, true, {}, false), 30026);
  std::vector<uint8_t> given = t.Row(1, "a", "here");
  EXPECT_NO_THROW(t.table->CheckConstraints(t.cursor, kSession, given.data(), nullptr, true, {}, false));
}

TEST(TableStructure, AFieldOfAForeignKeyKeepsItsName) {
  KeyedTable t;
  TDVEConstraintDefForeignKey* fk = t.Constraints().AddFK();
  fk->SetName(u"FK_Parent");
  // The key is put straight into the table's constraint list, so no parent table is needed. Note
  // is in no index, which lets the rename get as far as the foreign key check.
  fk->Columns = {{.ColumnName = u"Note", .ColumnObjectID = t.Fields().GetDef(fNote)->ObjectID}};
  EXPECT_DVE_ERROR(t.table->TDVETableData::RenameField(t.cursor, u"NOTE", u"Remark"), 11488,
                   "Cannot rename field 'NOTE' in table 'T' - foreign key 'FK_Parent' includes this field - Native "
                   "error: 11488");
  EXPECT_EQ(t.Fields().GetDef(fNote)->Name(), u"Note");
}

// ---- Indexes ----

// The constraint an added index implies: a primary or unique index on a
// permanent table adds one named like the index; a temporary index or
// cursor, or a plain index, none.
TEST(TableStructure, AnAddedKeyIndexAddsItsConstraintOnPermanentTablesOnly) {
  struct Case {
    const char* what;
    bool primary, unique, temporaryIndex, temporaryCursor;
    TDVEConstraintType added;  // ctNotNull: none
  };
  const Case cases[] = {
      {"unique", false, true, false, false, ctUnique},
      {"plain", false, false, false, false, ctNotNull},
      {"temporary index", false, true, true, false, ctNotNull},
      {"temporary cursor", false, true, false, true, ctNotNull},
  };
  for (const Case& c : cases) {
    KeyedTable t;
    // The notes rise as the Ids fall, so ordering by Note gives 2, 1, while ordering by Id or by
    // Code would give 1, 2. The notes also differ, so a unique index can be built over them.
    t.Insert(t.Row(2, "b", "x"));
    t.Insert(t.Row(1, "a", "y"));
    FakeCursor other;
    other.Session = &t.session;
    // A second open cursor, to see that the new index also reaches the index definitions held by
    // cursors already open on the table.
    t.table->TDVETableData::OpenTable(other);
    const TDVETableState before = t.table->TableState();
    // Set only after the table has been created and filled, so it affects nothing but the AddIndex
    // call.
    t.cursor.Temporary = c.temporaryCursor;
    // An arbitrary position that matches neither inserted row by design of the check: AddIndex has
    // to read the rows to fill the index, and the cursor must still stand at 7, 0 afterwards.
    t.cursor.CurrentRecordID = {7, 0};
    TDVEIndexDef def;
    def.SetName(u"ByNote");
    def.Unique = c.unique;
    def.Primary = c.primary;
    def.Temporary = c.temporaryIndex;
    def.SetColumnCount(1);
    def.GetIndexColumn(0).SetFieldName(u"Note");
    const int32_t constraintsBefore = t.Constraints().GetCount();
    t.table->TDVETableData::AddIndex(def, t.cursor);

    EXPECT_EQ(t.IdsBy(u"ByNote"), (std::vector<int32_t>{2, 1})) << c.what;
    EXPECT_EQ(t.cursor.CurrentRecordID, (TDVERecordID{7, 0})) << c.what;
    ASSERT_TRUE(other.IndexDefs) << c.what;
    EXPECT_NE(other.IndexDefs->GetDefByName(u"ByNote"), nullptr) << c.what;
    EXPECT_EQ(t.table->TableState().TableState, before.TableState + 1) << c.what;
    EXPECT_EQ(t.table->TableState().TableMetaDataState, static_cast<uint8_t>(before.TableMetaDataState + 1));
    EXPECT_EQ(t.table->TableState().LastTableOperation, ltoAddIndex);
    if (c.added == ctNotNull) {
      EXPECT_EQ(t.Constraints().GetCount(), constraintsBefore) << c.what;
    } else {
      ASSERT_EQ(t.Constraints().GetCount(), constraintsBefore + 1) << c.what;
      // Casting a null pointer leaves it null, so the assertion below still catches a constraint
      // that was not found.
      const auto* added = static_cast<TDVEConstraintDefUnique*>(t.Constraints().GetDefByName(u"ByNote"));
      ASSERT_NE(added, nullptr) << c.what;
      EXPECT_EQ(added->ConstraintType(), c.added);
      // AddIndex takes the definition by reference, and the ID it carries after the call is the
      // one that links the constraint to the index.
      EXPECT_EQ(added->IndexObjectID, def.ObjectID);
    }
    // The second cursor is declared after the table fixture and is destroyed before it, so it is
    // closed while both are still alive.
    t.table->TDVETableData::CloseTable(other);
  }
}

TEST(TableStructure, AUniqueIndexOnATemporaryTableAddsNoConstraint) {
  testing::TemporaryBackEnd be;
  TDVEFieldDefs fields;
  ThreeFields(fields);
  TDVEIndexDefs none;
  be.Create(fields, none);
  TDVEIndexDef def;
  def.SetName(u"ByCode");
  def.Unique = true;
  def.SetColumnCount(1);
  def.GetIndexColumn(0).SetFieldName(u"Code");
  be.table->AddIndex(def, be.cursor);
  EXPECT_EQ(be.table->IndexManager()->IndexDefs().GetCount(), 1);
  EXPECT_EQ(be.table->ConstraintManager()->ConstraintDefs().GetCount(), 0);
  TDVEWideStringList names, dirs, cases;
  Fill(names, {u"CODE"});
  Fill(dirs, {u""});
  Fill(cases, {u""});
  EXPECT_EQ(be.table->FindIndex(be.cursor, names, dirs, cases), u"ByCode");
}

TEST(TableStructure, DeletingAnIndexTakesItsConstraintWithIt) {
  KeyedTable t;
  t.Insert(t.Row(1, "a", "y"));
  FakeCursor other;
  other.Session = &t.session;
  t.table->TDVETableData::OpenTable(other);
  const int32_t byCode = t.Indexes().GetDefByName(u"ByCode")->ObjectID;
  // A cursor with no session assigned is refused before the index is looked at: the ID passed with
  // it is a valid one.
  FakeCursor sessionless;
  EXPECT_DVE_ERROR(t.table->TDVETableData::DeleteIndex(byCode, sessionless), 11888,
                   "Nil pointer occured - Native error: 11888");
  EXPECT_DVE_ERROR(t.table->TDVETableData::DeleteIndex(byCode + 1000, t.cursor), 20018,
                   "Index not found - Native error: 20018");
  EXPECT_EQ(t.Indexes().GetCount(), 2);

  const TDVETableState before = t.table->TableState();
  t.table->TDVETableData::DeleteIndex(byCode, t.cursor);
  EXPECT_EQ(t.Indexes().GetCount(), 1);
  // U_Code went with its index ByCode, while PK_T, which rests on ById, stays.
  EXPECT_EQ(t.ConstraintNames(), (std::vector<std::u16string>{u"PK_T", u"$C_NotNull$Note"}));
  EXPECT_EQ(other.IndexDefs->GetCount(), 1);
  EXPECT_EQ(t.table->TableState().TableState, before.TableState + 1);
  EXPECT_EQ(t.table->TableState().LastTableOperation, ltoDeleteIndex);

  // Removing ById now takes PK_T along. The not-null constraint depends on no index, so it
  // survives, and the record itself is not touched.
  t.table->TDVETableData::DeleteAllIndexes(t.cursor);
  EXPECT_EQ(t.Indexes().GetCount(), 0);
  EXPECT_EQ(t.ConstraintNames(), (std::vector<std::u16string>{u"$C_NotNull$Note"}));
  EXPECT_EQ(other.IndexDefs->GetCount(), 0);
  EXPECT_EQ(t.table->RecordManager()->GetRecordCount(), 1);
  t.table->TDVETableData::CloseTable(other);
}

TEST(TableStructure, EmptyingIndexesKeepsTheRecordsAndTheDefinitions) {
  KeyedTable t;
  // Single-digit codes keep text order equal to number order, so ByCode gives 1, 2, 3. With ten
  // rows, "10" would sort before "2".
  for (int32_t id = 1; id <= 3; ++id) t.Insert(t.Row(id, std::to_string(id).c_str(), "n"));
  const TDVETableState before = t.table->TableState();
  t.table->TDVETableData::EmptyIndex(t.Indexes().GetDefByName(u"ById")->ObjectID, kSession);
  // The records still exist, but a walk through ById finds none, because its entries are gone;
  // ByCode still reaches all three.
  EXPECT_TRUE(t.IdsBy(u"ById").empty());
  EXPECT_EQ(t.IdsBy(u"ByCode"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(t.table->TableState().TableState, before.TableState + 1);
  // Emptying changes content and not definitions, so only TableState moves and the metadata
  // counter stays.
  EXPECT_EQ(t.table->TableState().TableMetaDataState, before.TableMetaDataState);
  EXPECT_EQ(t.table->TableState().LastTableOperation, ltoEmptyIndex);
  t.table->TDVETableData::EmptyAllIndexes(kSession);
  EXPECT_TRUE(t.IdsBy(u"ByCode").empty());
  EXPECT_EQ(t.Indexes().GetCount(), 2);
  EXPECT_EQ(t.table->RecordManager()->GetRecordCount(), 3);
}

TEST(TableStructure, FindIndexNamesTheIndexOfExactlyThoseColumns) {
  KeyedTable t;
  struct Case {
    std::initializer_list<const char16_t*> fields, directions, cases;
    const char16_t* found;
  };
  // ById and ByCode are found whatever the case of the column name. Note has no index, Id with
  // Code is covered only by two separate one-column indexes, and Id descending does not fit the
  // ascending ById, so these three find nothing.
  const Case cases[] = {
      {{u"ID"}, {u"ASC"}, {u"CASE"}, u"ById"}, {{u"code"}, {u""}, {u""}, u"ByCode"},
      {{u"Note"}, {u""}, {u""}, u""},          {{u"Id", u"Code"}, {u"", u""}, {u"", u""}, u""},
      {{u"Id"}, {u"DESC"}, {u""}, u""},
  };
  for (const Case& c : cases) {
    TDVEWideStringList fields, directions, sensitivity;
    Fill(fields, c.fields);
    Fill(directions, c.directions);
    Fill(sensitivity, c.cases);
    EXPECT_EQ(t.table->FindIndex(t.cursor, fields, directions, sensitivity), c.found);
  }
}

// ---- The table ----

TEST(TableStructure, ATableOpenInACursorIsNeitherDeletedEmptiedNorRenamed) {
  KeyedTable t;
  t.Insert(t.Row(1, "a", "y"));
  t.table->TDVETableData::OpenTable(t.cursor);
  // Cascade is true and design mode false, so foreign keys cannot be the cause of the refusal.
  // Emptying shares this message text but has its own error code, 10072 instead of 20017.
  EXPECT_DVE_ERROR(t.table->TDVETableData::DeleteTable(&t.session, true, false), 20017,
                   "Cannot delete table 'T'. Table is open by another dataset - Native error: 20017");
  EXPECT_DVE_ERROR(t.table->TDVETableData::EmptyTable(t.cursor, false), 10072,
                   "Cannot delete table 'T'. Table is open by another dataset - Native error: 10072");
  EXPECT_DVE_ERROR(t.table->TDVETableData::RenameTable(t.cursor, u"U"), 10150,
                   "Cannot rename table 'T'. Table is open by another dataset - Native error: 10150");
  EXPECT_EQ(t.table->TableName(), u"T");
  EXPECT_EQ(t.IdsBy(u"ById"), (std::vector<int32_t>{1}));
  // Design mode looks past the cursors.
  EXPECT_NO_THROW(t.table->TDVETableData::DeleteTable(&t.session, true, true));
  // Must come before the emptying below, which is refused while a cursor has the table open.
  t.table->TDVETableData::CloseTable(t.cursor);

  FakeCursor sessionless;
  EXPECT_DVE_ERROR(t.table->TDVETableData::EmptyTable(sessionless, false), 11887,
                   "Nil pointer occured - Native error: 11887");
  t.table->TDVETableData::EmptyTable(t.cursor, false);
  EXPECT_TRUE(t.IdsBy(u"ById").empty());
}

TEST(TableStructure, RenamingATableRecordsTheChange) {
  KeyedTable t;
  const uint8_t metaData = t.table->TableState().TableMetaDataState;
  t.table->TDVETableData::RenameTable(t.cursor, u"Orders");
  EXPECT_EQ(t.table->TableName(), u"Orders");
  // The checksum is that of the upper-case name, so Orders and ORDERS give the same one.
  EXPECT_EQ(t.table->TableNameCRC(), DVECalcWideStringCRC(u"ORDERS", true));
  EXPECT_EQ(t.table->TableState().TableMetaDataState, static_cast<uint8_t>(metaData + 1));
  EXPECT_EQ(t.table->TableState().LastTableOperation, ltoRename);
}

// A table in a foreign-key pair: deleting it needs Cascade; with a session
// the other halves go too, in the other table opened through a cursor of the
// session (the fake session's cursor refuses to open).
TEST(TableStructure, ATableInAForeignKeyPairIsDeletedOnlyWithCascade) {
  KeyedTable t;
  // This is the half of the pair kept by the referenced table: T is the parent and Child holds the
  // key. It is added directly, with no Child table behind it.
  TDVEConstraintDefForeignKeyAction* action = t.Constraints().AddFKAction();
  action->SetName(u"FK_Child_Action");
  action->ReferencedTableName = u"Child";
  EXPECT_DVE_ERROR(t.table->TDVETableData::DeleteTable(&t.session, false, false), 11481,
                   "Cannot delete table 'T' - foreign key constraint(s) violated - Native error: 11481");
  // The exception comes from the fake session and so proves that the code went on to open Child
  // instead of stopping at the foreign key check.
  EXPECT_THROW(t.table->TDVETableData::DeleteTable(&t.session, true, false), testing::UnexpectedCall);
  // Renaming also has to reach the other table, and its failure there leaves the name T in place.
  EXPECT_THROW(t.table->TDVETableData::RenameTable(t.cursor, u"U"), testing::UnexpectedCall);
  EXPECT_EQ(t.table->TableName(), u"T");
  // Without a session Child is not opened; only the constraints held by this table are dropped,
  // and both foreign key flags end up false.
  t.table->TDVETableData::DeleteTable(nullptr, true, false);
  EXPECT_FALSE(t.Constraints().ForeignKeysActionsExists);
  EXPECT_FALSE(t.Constraints().ForeignKeysExists);
}

}  // namespace
}  // namespace dve
