// The local cursor's tables: the record layout, opening and re-creating,
// the table-level operations and their refusals inside a transaction, and
// the index operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/tests/support/StorageCursors.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVETempEngine.h"

namespace dve {
namespace {

using testing::DiskCursorDatabase;
using testing::Fields;
using testing::InsertId;
using testing::MemoryCursorDatabase;

std::unique_ptr<TDVEFieldDefs> IdAndName() {
  return Fields({{u"Id", aftInteger}, {u"Name", aftString, 20}});
}

// n fields of mixed widths, so that the end of the last one is not a
// multiple of anything.
std::unique_ptr<TDVEFieldDefs> MixedFields(int n) {
  // The types repeat after six fields and a string takes 3 + i characters, so fields 1, 7 and 13
  // are strings of 4, 10 and 16. Sizes that differ like this would expose a layout that rounds or
  // aligns offsets.
  auto defs = std::make_unique<TDVEFieldDefs>();
  const TDVEAdvancedFieldType types[] = {aftInteger, aftString, aftSmallint, aftDouble, aftBoolean, aftDateTime};
  for (int i = 0; i < n; ++i) {
    TDVEFieldDef* f = defs->AddCreated();
    // The names run from FA for the first field to FQ for the seventeenth, so they stay different
    // in the largest case.
    f->SetName(u"F" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    const TDVEAdvancedFieldType t = types[i % 6];
    f->SetFieldDefDataType(t, t == aftString ? 3 + i : 0);
  }
  return defs;
}

TEST(LocalCursorLayout, NullBitmapFieldsThenTheBookmarkAreaAtTheEndOfTheLastField) {
  struct Case {
    int fields;
    int bitmap;
  };
  // The bitmap has one bit for each field and is rounded up to whole bytes. The cases stand on
  // both sides of the borders: 8 fields fit one byte and 9 need two, 16 fit two bytes and 17 need
  // three.
  const Case cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    MemoryCursorDatabase m;
    auto fields = MixedFields(c.fields);
    auto cursor = m.Cursor(u"T");
    // The table is not there yet, so this opening creates it from the mixed fields and then sets
    // the cursor's offsets.
    cursor->OpenTableByFieldDefs(fields.get(), nullptr, nullptr);
    ASSERT_TRUE(cursor->IsOpen);
    const TDVEFieldDefs& defs = *cursor->FieldDefs;
    const TDVEFieldDef& last = *defs.GetDef(defs.GetCount() - 1);
    // The first byte after the field values. The offsets below are all measured from here, with no
    // padding in between.
    const int32_t end = last.MemoryOffset + last.MemoryDataSize;
    EXPECT_EQ(defs.NullBitmapSize(), c.bitmap);
    EXPECT_EQ(cursor->FieldValuesOffset, c.bitmap);
    EXPECT_EQ(defs.GetDef(0)->MemoryOffset, c.bitmap);
    EXPECT_EQ(cursor->BookmarkOffset, end);
    EXPECT_EQ(cursor->KeyOffset, end);
    // The key covers the record up to and including the 6 bytes of the record id, and the buffer
    // adds one flag byte. A single integer field has a bitmap of 1 byte and 4 bytes of data, so
    // end is 5, the key takes 11 bytes and the buffer 12.
    EXPECT_EQ(cursor->KeyBufferSize, end + 6);
    EXPECT_EQ(cursor->RecordBufferSize, end + 7);
    EXPECT_EQ(cursor->RecordSize, end + 7);
    // Calculated fields would start right behind the flag. There are none here, so the offset
    // equals the buffer size.
    EXPECT_EQ(cursor->CalculatedFieldsOffset, end + 7);
    ASSERT_EQ(cursor->VisibleFieldDefs->GetCount(), c.fields);
    // Without hidden fields, visible field i refers to stored field i.
    for (int32_t i = 0; i < c.fields; ++i) EXPECT_EQ(cursor->VisibleFieldDefs->GetDef(i)->FieldNoReference, i);

    // The bookmark and its flag fit the buffer exactly.
    uint8_t* buffer = cursor->AllocateRecordBuffer();
    cursor->CurrentRecordBuffer = buffer;
    // All six bytes of the id differ, so a byte that is swapped, cut off or written at the wrong
    // offset makes the comparison below fail.
    cursor->CurrentRecordID = {.PageNo = 0x01020304, .PageItemNo = 0x0506};
    cursor->GetCalcFieldsAndBookMarkData(true);
    EXPECT_EQ(DVELoadRecordID(buffer + end), cursor->CurrentRecordID);
    // The flag has to be the last byte of the buffer. One byte more in the layout would write past
    // the allocation.
    EXPECT_EQ(buffer[cursor->RecordBufferSize - 1], bookmark::kFlagInserted);
    cursor->CurrentRecordBuffer = nullptr;
    cursor->FreeRecordBuffer(buffer);
  }
}

TEST(LocalCursorOpen, AMissingMemoryTableWithoutFieldsIsRefusedAndWithFieldsIsCreated) {
  MemoryCursorDatabase m;
  auto cursor = m.Cursor(u"Nope");
  // Passing no field definitions means opening what exists, so there is nothing to create the
  // table from.
  EXPECT_DVE_ERROR(cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr), 12434,
                   "Table 'Nope' does not exist - Native error: 12434");
  EXPECT_FALSE(cursor->IsOpen);
  // The refused opening must not leave a half-made table under the name, or the next opening would
  // find it.
  EXPECT_FALSE(m.db.TableExists(m.session, u"Nope"));

  auto fields = IdAndName();
  cursor->OpenTableByFieldDefs(fields.get(), nullptr, nullptr);
  EXPECT_TRUE(cursor->IsOpen);
  EXPECT_TRUE(cursor->IsMemoryTable());
  EXPECT_FALSE(cursor->IsTemporaryTable());
  EXPECT_TRUE(m.db.TableExists(m.session, u"Nope"));
  cursor->CloseTable();
  EXPECT_FALSE(cursor->IsOpen);
  // Closing releases the table object and the definitions, so pointers taken from the cursor
  // before the close must not be used after it.
  EXPECT_EQ(cursor->TableData(), nullptr);
  EXPECT_EQ(cursor->FieldDefs, nullptr);
}

TEST(LocalCursorOpen, AMissingTemporaryTableIsRefused) {
  TDVETemporaryDatabaseData db;
  // The session is built and connected by hand, and the cursor sits on it directly, as the two
  // database helpers cover memory and disk only.
  testing::StorageSession session(db, "");
  db.ConnectSession(session);
  TDVELocalCursor cursor(&session);
  cursor.TableName = u"Nope";
  cursor.Temporary = true;
  auto fields = IdAndName();
  // Only a memory cursor creates its missing table.
  EXPECT_DVE_ERROR(cursor.OpenTableByFieldDefs(fields.get(), nullptr, nullptr), 12434,
                   "Table 'Nope' does not exist - Native error: 12434");
  // Deleting the missing table is refused as well, but with its own code and wording, so the two
  // refusals can be told apart.
  EXPECT_DVE_ERROR(cursor.DeleteTable(false), 10027, "Table not found, table name = Nope - Native error: 10027");
  db.DisconnectSession(session);
}

TEST(LocalCursorOpen, AMissingDiskTableFailsInTheTablesOwnOpeningAndLeavesNoTableObject) {
  DiskCursorDatabase d;
  auto cursor = d.Cursor(u"Nope");
  // A missing memory or temporary table is refused by the cursor with 12434. Here the error comes
  // from deeper down, with 10797, after a table object has been made. That object has to be freed
  // again, which the count of 0 shows.
  EXPECT_DVE_ERROR(cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr), 10797);
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(d.db->TableDataCount(), 0);
}

// A table object handed in by its opener is used but never closed.
TEST(LocalCursorOpen, AnAttachedTableObjectStaysOpenForItsOpener) {
  MemoryCursorDatabase m;
  auto fields = IdAndName();
  auto opener = m.Cursor(u"T");
  opener->OpenTableByFieldDefs(fields.get(), nullptr, nullptr);
  TDVETableData* table = opener->TableData();

  auto attached = m.Cursor(u"T");
  // Opens on a table object that already exists instead of looking one up by name. The layout is
  // still worked out for this cursor, which is why its buffer size is compared with the opener's.
  attached->OpenTable(table);
  EXPECT_TRUE(attached->IsOpen);
  EXPECT_EQ(attached->FieldDefs->GetCount(), 2);
  EXPECT_EQ(attached->RecordBufferSize, opener->RecordBufferSize);
  // The opener is the only one in the table's list of cursors. An attached cursor is not entered,
  // so its closing has nothing to take out.
  EXPECT_EQ(table->CursorList().size(), 1u);
  attached->CloseTable();
  EXPECT_FALSE(attached->IsOpen);
  EXPECT_EQ(m.db.TableDataCount(), 1);
  EXPECT_EQ(table->CursorList().size(), 1u);
  // An insert through the opener after the attached cursor has closed shows that the table is
  // still usable, not merely still counted.
  InsertId(*opener, 1);
  EXPECT_EQ(table->InternalGetRecordCount(), 1);
}

// The cursor of a temporary result owns the session made for it.
TEST(LocalCursorOpen, AClientCursorOfATemporaryTableFreesItsSessionWhenItClosesTheTable) {
  TDVETemporaryDatabaseData db;
  // Allocated with new because the cursor takes the session over and deletes it on closing. A
  // session on the stack would be destroyed twice.
  auto* session = new testing::StorageSession(db, "");
  db.ConnectSession(*session);
  TDVELocalCursor cursor(session);
  cursor.Temporary = true;
  cursor.IsClientCursor = true;
  auto fields = IdAndName();
  cursor.CreateTable(fields.get(), nullptr, nullptr);
  // The table received its name while it was created. The cursor needs that name to find the table
  // again when it opens it.
  cursor.TableName = cursor.TableData()->TableName();
  cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  ASSERT_TRUE(cursor.IsOpen);
  // The session is disconnected first, since closing the table destroys it and the pointer may not
  // be used after that.
  db.DisconnectSession(*session);
  cursor.CloseTable();
  // The pointer is cleared along with the deletion, so the cursor's destructor finds no session to
  // free again.
  EXPECT_EQ(cursor.Session, nullptr);
}

TEST(LocalCursorOpen, DesignModeRecreatesAnEmptyTableWithChangedDefinitionsButNeverOneWithRecords) {
  MemoryCursorDatabase m;
  auto one = Fields({{u"Id", aftInteger}});
  m.CreateTable(u"T", *one);
  auto two = IdAndName();
  auto three = Fields({{u"Id", aftInteger}, {u"Name", aftString, 20}, {u"Extra", aftInteger}});

  // Outside design mode the stored definitions win.
  auto cursor = m.Cursor(u"T");
  cursor->OpenTableByFieldDefs(two.get(), nullptr, nullptr);
  EXPECT_EQ(cursor->FieldDefs->GetCount(), 1);
  cursor->CloseTable();

  // The table is still empty, so from here on a difference in the definitions is enough to have it
  // created again.
  cursor->IsDesignMode = true;
  cursor->OpenTableByFieldDefs(two.get(), nullptr, nullptr);
  EXPECT_EQ(cursor->FieldDefs->GetCount(), 2);
  EXPECT_EQ(cursor->RecordBufferSize, cursor->FieldDefs->GetMemoryRecordBufferSize() + 7);
  // A single record is what protects the table in the next opening.
  InsertId(*cursor, 1);
  cursor->CloseTable();

  cursor->OpenTableByFieldDefs(three.get(), nullptr, nullptr);
  // The three requested fields are ignored without an error and the stored two stay in force, so a
  // caller has to look at FieldDefs to see what it got.
  EXPECT_EQ(cursor->FieldDefs->GetCount(), 2);
  EXPECT_EQ(cursor->TableData()->InternalGetRecordCount(), 1);
}

// Which changes of the requested definitions make design mode create the
// empty table again: a re-created table's fields get new object ids.
TEST(LocalCursorOpen, DesignModeComparesNamesWithoutCaseAndEveryTypeSizeIndexAndConstraint) {
  // Both the stored and the requested definitions come from this type, so they are equal until a
  // case changes exactly one thing in the requested set.
  struct Definitions {
    std::unique_ptr<TDVEFieldDefs> fields = IdAndName();
    TDVEIndexDefs indexes;
    TDVEConstraintDefs constraints;
    Definitions() {
      testing::AddIndexDef(indexes, u"ById", u"Id", true);
      // Named, as the table would name it otherwise.
      TDVEConstraintDefNotNull* required = constraints.AddNotNull();
      required->SetNames(u"Name");
      required->SetName(u"NameRequired");
    }
  };
  struct Case {
    const char* change;
    // Whether the change is expected to cost the table its identity. Differences in case alone
    // must not, as names are compared without it.
    bool recreated;
    std::function<void(Definitions&)> apply;
  };
  const Case cases[] = {
      {"none", false, [](Definitions&) {}},
      {"field name in other case", false, [](Definitions& d) { d.fields->GetDef(0)->SetName(u"ID"); }},
      {"index name in other case", false, [](Definitions& d) { d.indexes.GetDef(0)->SetName(u"BYID"); }},
      {"field renamed", true, [](Definitions& d) { d.fields->GetDef(0)->SetName(u"Key"); }},
      {"field size", true, [](Definitions& d) { d.fields->GetDef(1)->SetFieldDefDataType(aftString, 21); }},
      {"field type", true, [](Definitions& d) { d.fields->GetDef(0)->SetFieldDefDataType(aftLargeint, 0); }},
      {"field added", true,
       [](Definitions& d) {
         TDVEFieldDef* f = d.fields->AddCreated();
         f->SetName(u"Extra");
         f->SetFieldDefDataType(aftInteger, 0);
       }},
      {"index added", true, [](Definitions& d) { testing::AddIndexDef(d.indexes, u"ByName", u"Name"); }},
      {"index not unique", true, [](Definitions& d) { d.indexes.GetDef(0)->Unique = false; }},
      {"index primary", true, [](Definitions& d) { d.indexes.GetDef(0)->Primary = true; }},
      {"index renamed", true, [](Definitions& d) { d.indexes.GetDef(0)->SetName(u"ByKey"); }},
      {"index of two columns", true,
       [](Definitions& d) {
         d.indexes.GetDef(0)->SetColumnCount(2);
         d.indexes.GetDef(0)->GetIndexColumn(1).SetFieldName(u"Name");
       }},
      {"constraint name in other case", false,
       [](Definitions& d) { d.constraints.GetDef(0)->SetName(u"NAMEREQUIRED"); }},
      {"constraint removed", true, [](Definitions& d) { d.constraints.Clear(); }},
      {"constraint of another kind", true,
       [](Definitions& d) {
         // Name and column stay the same and only the kind changes, so a comparison by name alone
         // would miss this case.
         d.constraints.Clear();
         TDVEConstraintDefCheck* check = d.constraints.AddCheck();
         check->SetNames(u"Name");
         check->SetName(u"NameRequired");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    MemoryCursorDatabase m;
    Definitions stored;
    auto cursor = m.Cursor(u"T");
    // Design mode is still off, so this opening creates the missing table and fixes the
    // definitions that the next one is compared with.
    cursor->OpenTableByFieldDefs(stored.fields.get(), &stored.indexes, &stored.constraints);
    // Kept as a plain number because the definitions are released when the table closes. A
    // different id after the second opening means the table was created again.
    const int32_t before = cursor->TableData()->FieldManager()->FieldDefs().GetDef(0)->ObjectID;
    cursor->CloseTable();

    Definitions requested;
    // Applied to fresh definitions, so a change made in one case does not carry over into the
    // next.
    c.apply(requested);
    cursor->IsDesignMode = true;
    cursor->OpenTableByFieldDefs(requested.fields.get(), &requested.indexes, &requested.constraints);
    const int32_t after = cursor->TableData()->FieldManager()->FieldDefs().GetDef(0)->ObjectID;
    // One comparison serves both directions: a table re-created without need fails just like one
    // that was kept in spite of a change.
    EXPECT_EQ(after != before, c.recreated);
  }
}

TEST(LocalCursorTables, CreatingAMemoryTableThatExistsReplacesIt) {
  MemoryCursorDatabase m;
  auto first = IdAndName();
  auto cursor = m.Cursor(u"T");
  cursor->OpenTableByFieldDefs(first.get(), nullptr, nullptr);
  InsertId(*cursor, 1);
  cursor->CloseTable();

  // The new table shares neither a field name nor a type with the old one, so nothing of the old
  // definitions can pass for the new ones.
  auto second = Fields({{u"Code", aftString, 5}});
  cursor->CreateTable(second.get(), nullptr, nullptr);
  // Opening without definitions shows what is stored, not what the caller asked for.
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  ASSERT_EQ(cursor->FieldDefs->GetCount(), 1);
  EXPECT_EQ(cursor->FieldDefs->GetDef(0)->Name(), u"Code");
  EXPECT_EQ(cursor->TableData()->InternalGetRecordCount(), 0);
}

// The structure changes of a disk table that a transaction of the session
// refuses, each before the cursor or the file is touched.
TEST(LocalCursorTables, DiskStructureChangesInsideATransactionAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    int32_t code;
    std::function<void(TDVELocalCursor&)> run;
  };
  const Case cases[] = {
      {"DeleteTable", 10838, [](TDVELocalCursor& c) { c.DeleteTable(false); }},
      {"RenameTable", 10839, [](TDVELocalCursor& c) { c.RenameTable(u"U"); }},
      {"RenameField", 11165, [](TDVELocalCursor& c) { c.RenameField(u"Name", u"Label"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskCursorDatabase d;
    auto fields = IdAndName();
    d.CreateTable(u"T", *fields);
    auto cursor = d.Cursor(u"T");
    cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    // Inserted before the transaction starts, so the rollback does not take the record away and
    // the count of 1 at the end still holds.
    InsertId(*cursor, 7);
    d.session->StartTransaction();
    EXPECT_DVE_ERROR(c.run(*cursor), c.code,
                     "Cannot perform this operation inside a transaction - Native error: " + std::to_string(c.code));
    // A rename that is carried out closes the cursor and changes its TableName. Still being open
    // under the old name shows that the check came before either step.
    EXPECT_TRUE(cursor->IsOpen);
    EXPECT_EQ(cursor->TableName, u"T");
    d.session->Rollback();
    // Closed and opened again so that the field name and the record count are read from what the
    // file holds, not from what the cursor had in memory.
    cursor->CloseTable();

    EXPECT_TRUE(d.db->TableExists(*d.session, u"T"));
    EXPECT_FALSE(d.db->TableExists(*d.session, u"U"));
    cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    EXPECT_EQ(cursor->FieldDefs->GetDef(1)->Name(), u"Name");
    EXPECT_EQ(cursor->TableData()->InternalGetRecordCount(), 1);
  }
}

// The same refusal with the cursor on a connected local session, which
// hands the cursor its database object and keeps the transaction.
TEST(LocalCursorTables, ThroughALocalSessionARenameInsideATransactionChangesNothing) {
  // Declared first and therefore destroyed last, after the session has let go of the file in the
  // folder.
  testing::TempFolder dir;
  TDVELocalSession session;
  session.DatabaseFileName = dir.File("session.adb");
  session.Options = {.MaxSessionCount = 2, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
  session.CreateDatabase();
  session.SetConnected(true);
  {
    TDVELocalCursor cursor(&session);
    cursor.TableName = u"T";
    auto fields = IdAndName();
    cursor.CreateTable(fields.get(), nullptr, nullptr);
    // The test does not assign the database object; the cursor has it from its session. A missing
    // one could let the transaction check be passed over.
    EXPECT_EQ(cursor.DatabaseData(), session.DatabaseData());
    session.StartTransaction();
    EXPECT_DVE_ERROR(cursor.RenameTable(u"U"), 10839);
    session.Rollback();
    EXPECT_TRUE(session.TableExists(u"T"));
    EXPECT_FALSE(session.TableExists(u"U"));
    // The same rename succeeds after the rollback, so the open transaction was the only thing in
    // its way.
    cursor.RenameTable(u"U");
    EXPECT_TRUE(session.TableExists(u"U"));
  }
  session.SetConnected(false);
}

TEST(LocalCursorTables, DiskTableRenamedEmptiedFieldRenamedAndDeletedOutsideATransaction) {
  DiskCursorDatabase d;
  auto fields = IdAndName();
  d.CreateTable(u"T", *fields);
  // Opened exclusively and used for all the steps below, so each operation starts from the state
  // in which the one before it left the cursor.
  auto cursor = d.Cursor(u"T", true);
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  InsertId(*cursor, 1);

  cursor->RenameTable(u"U");
  // The rename closes the cursor and moves its TableName along. The operations that follow
  // therefore work on U without the name being set again.
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(cursor->TableName, u"U");
  EXPECT_FALSE(d.db->TableExists(*d.session, u"T"));
  EXPECT_TRUE(d.db->TableExists(*d.session, u"U"));
  // A disk cursor frees the table objects of its operations.
  EXPECT_EQ(d.db->TableDataCount(), 0);

  // Called on a closed cursor: the operation opens and closes the table itself, and the caller
  // opens it afterwards to see the new name.
  cursor->RenameField(u"Name", u"Label");
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  EXPECT_EQ(cursor->FieldDefs->GetDef(1)->Name(), u"Label");
  EXPECT_EQ(cursor->TableData()->InternalGetRecordCount(), 1);

  // Called on an open cursor this time. The next line opens the table again, which shows that the
  // structure is still there and only the records are gone.
  cursor->EmptyTable();
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  EXPECT_EQ(cursor->TableData()->InternalGetRecordCount(), 0);

  // Deletes the table while the cursor has it open, so the operation has to let go of its own
  // table object first. The count of 0 shows that none is left.
  cursor->DeleteTable(false);
  EXPECT_FALSE(d.db->TableExists(*d.session, u"U"));
  EXPECT_EQ(d.db->TableDataCount(), 0);
}

TEST(LocalCursorTables, DeletingAViewOfAMemoryDatabaseDropsIt) {
  MemoryCursorDatabase m;
  auto fields = IdAndName();
  m.CreateTable(u"T", *fields);
  TDVEWideStringList reads;
  // Names the table that the view reads. Dropping the view must leave that table alone.
  reads.Add(u"T");
  m.db.CreateView(m.session, u"V", std::make_unique<TDVEViewDef>(u"V", u"SELECT * FROM T", reads, nullptr, false, u""));
  ASSERT_TRUE(m.db.TableExists(m.session, u"V"));
  // The same call serves tables and views, and the cursor finds out from the name which of the two
  // it has. No opening is needed beforehand.
  m.Cursor(u"V")->DeleteTable(false);
  EXPECT_FALSE(m.db.TableExists(m.session, u"V"));
  EXPECT_TRUE(m.db.TableExists(m.session, u"T"));
}

TEST(LocalCursorTables, MissingMemoryTablesAreReportedByEachOperation) {
  struct Case {
    const char* name;
    // The text is the same in all cases, so the code is what tells a maintainer which operation
    // reported the missing table.
    int32_t code;
    std::function<void(TDVELocalCursor&)> run;
  };
  const Case cases[] = {
      {"EmptyTable", 10073, [](TDVELocalCursor& c) { c.EmptyTable(); }},
      {"RenameTable", 10151, [](TDVELocalCursor& c) { c.RenameTable(u"U"); }},
      {"RenameField", 11166, [](TDVELocalCursor& c) { c.RenameField(u"A", u"B"); }},
      {"AddForeignKey", 11582,
       [](TDVELocalCursor& c) {
         // The key can stay blank because the missing table is reported before the key is looked
         // at.
         TDVEConstraintDefForeignKey fk;
         c.AddForeignKey(fk);
       }},
      {"DeleteConstraint", 11484, [](TDVELocalCursor& c) { c.DeleteConstraint(u"C", false, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCursorDatabase m;
    auto cursor = m.Cursor(u"Nope");
    EXPECT_DVE_ERROR(c.run(*cursor), c.code,
                     "Table not found, table name = Nope - Native error: " + std::to_string(c.code));
  }
}

TEST(LocalCursorTables, KeysAndConstraintsNeedAnExclusiveCursor) {
  MemoryCursorDatabase m;
  auto fields = IdAndName();
  m.CreateTable(u"T", *fields);
  // Made without the exclusive flag. The table exists and is open, so the missing exclusive mode
  // is all that remains to be refused.
  auto cursor = m.Cursor(u"T");
  cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  TDVEConstraintDefForeignKey fk;
  EXPECT_DVE_ERROR(cursor->AddForeignKey(fk), 11583,
                   "Error - table 'T' is not opened in exclusive mode - Native error: 11583");
  // The table has no constraint C, yet the error is about the mode, so the mode is checked before
  // the name is looked up.
  EXPECT_DVE_ERROR(cursor->DeleteConstraint(u"C", false, false), 11486,
                   "Error - table 'T' is not opened in exclusive mode - Native error: 11486");
}

TEST(LocalCursorTables, AMemoryTableSavedToAStreamLoadsUnderItsOwnNameInAnotherDatabase) {
  MemoryCursorDatabase source;
  auto fields = IdAndName();
  auto cursor = source.Cursor(u"People");
  cursor->OpenTableByFieldDefs(fields.get(), nullptr, nullptr);
  InsertId(*cursor, 1);
  InsertId(*cursor, 2);
  TDVEMemoryStream stream;
  // Saving closes the cursor and drops its table object, so the cursor has to be opened again
  // before any further use.
  cursor->SaveTableToStream(stream, acaNone, 0, 4096, true, false);
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(cursor->TableData(), nullptr);

  MemoryCursorDatabase target;
  auto loader = target.Cursor(u"");
  // Saving leaves the stream at its end. Without going back to the start, the loader would find
  // nothing to read.
  stream.SetPosition(0);
  loader->LoadTableFromStream(stream);
  // The name travels in the stream, and the loader's TableName is overwritten with it.
  EXPECT_EQ(loader->TableName, u"People");
  EXPECT_FALSE(loader->CreateTableStarted);
  EXPECT_EQ(loader->TableData(), nullptr);
  // Loading stores the table but does not leave it open, so its rows can be counted only after
  // this opening.
  loader->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  EXPECT_EQ(loader->TableData()->InternalGetRecordCount(), 2);
}

// The database image walks its tables with the session's cursors.
TEST(LocalCursorTables, AMemoryDatabaseOfTwoTablesSavedAndLoadedGivesTheSameRows) {
  MemoryCursorDatabase source;
  auto people = IdAndName();
  auto codes = Fields({{u"Id", aftInteger}});
  // The tables differ in both field count and row count, so a load that mixed up their contents or
  // definitions would be noticed.
  for (auto [name, defs, rows] : {std::tuple{u"People", people.get(), 3}, std::tuple{u"Codes", codes.get(), 2}}) {
    auto c = source.Cursor(name);
    c->OpenTableByFieldDefs(defs, nullptr, nullptr);
    // The ids are multiples of ten, 10 to 30 for People and 10 and 20 for Codes.
    for (int32_t id = 1; id <= rows; ++id) InsertId(*c, id * 10);
  }
  TDVEMemoryStream stream;
  source.db.SaveDatabaseToStream(source.session, stream, acaNone, 0, 4096);

  MemoryCursorDatabase target;
  // The image was written up to the end of the stream, so reading has to start over from the
  // beginning.
  stream.SetPosition(0);
  target.db.LoadDatabaseFromStream(target.session, stream);
  for (auto [name, rows] : {std::pair{u"People", 3}, std::pair{u"Codes", 2}}) {
    auto c = target.Cursor(name);
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    EXPECT_EQ(c->TableData()->InternalGetRecordCount(), rows);
    // name is a plain character pointer here. Turning it into a string compares the text and not
    // two addresses.
    EXPECT_EQ(c->FieldDefs->GetCount(), std::u16string(name) == u"People" ? 2 : 1);
  }
}

TEST(LocalCursorIndexes, AddingAnExistingNameAndDeletingAnUnknownOneAreRefused) {
  MemoryCursorDatabase m;
  auto fields = IdAndName();
  TDVEIndexDefs indexes;
  testing::AddIndexDef(indexes, u"ById", u"Id", true);
  auto cursor = m.Cursor(u"T");
  cursor->OpenTableByFieldDefs(fields.get(), &indexes, nullptr);
  // The definitions handed to the opening have to be visible in the cursor, as the refusal below
  // depends on this index being known.
  ASSERT_NE(cursor->IndexDefs->GetIndexDefByName(u"ById"), nullptr);

  TDVEIndexDefs again;
  // The same name in other case but on another column, so nothing but the name can be the reason
  // for the refusal.
  testing::AddIndexDef(again, u"BYID", u"Name");
  EXPECT_DVE_ERROR(cursor->AddIndex(*again.GetDef(0)), 20022,
                   "Cannot create index 'BYID'. Index already exists - Native error: 20022");
  // ByName is unknown at this point and is added further down, so the same call succeeds later.
  EXPECT_DVE_ERROR(cursor->DeleteIndex(u"ByName"), 20021,
                   "Cannot delete index 'ByName'. Index not found - Native error: 20021");

  TDVEIndexDefs byName;
  testing::AddIndexDef(byName, u"ByName", u"Name");
  cursor->AddIndex(*byName.GetDef(0));
  EXPECT_NE(cursor->IndexDefs->GetIndexDefByName(u"ByName"), nullptr);
  // The three lists run in parallel with one entry for each index column: field, direction and
  // case. A two-column index would need two entries in each.
  TDVEWideStringList names, directions, cases;
  names.Add(u"Name");
  directions.Add(u"ASC");
  cases.Add(u"CASE");
  EXPECT_EQ(cursor->FindIndex(names, directions, cases), u"ByName");

  cursor->DeleteIndex(u"ByName");
  // The cursor's own definitions have to follow at once, without the table being closed and opened
  // again.
  EXPECT_EQ(cursor->IndexDefs->GetIndexDefByName(u"ByName"), nullptr);
  // ById is still there, so deleting by name removed just the one index.
  EXPECT_EQ(cursor->GetIndexDefs()->GetCount(), 1);
  // Also takes the primary index ById, which was created together with the table.
  cursor->DeleteAllIndexes();
  EXPECT_EQ(cursor->GetIndexDefs()->GetCount(), 0);
}

}  // namespace
}  // namespace dve
