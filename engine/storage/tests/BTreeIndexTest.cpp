// The B-tree index of a table, over index pages of the table's cache in a
// memory page store and records in a memory record manager; and the
// indexes of a disk table through closing and opening its database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEMemRecordManager.h"
#include "engine/storage/DVEMemoryPageManagers.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/FakeTableLayer.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"
#include "platform/rtl/Encoding.h"

namespace dve {

// The SQL layer's parser types, which the table layer only passes on.
class TDVELexer {};
struct TToken {};

namespace {

using testing::FakeCursor;
using testing::FakeSession;

// Rows in a memory record manager, so that the table can be read through.
class PagedTable : public testing::FakeTableData {
 public:
  using FakeTableData::FakeTableData;
  void CreateRecordManager() override {
    // The row size is read from GetRecordBufferSize() once, at the time of this call, so the
    // table's fields must be laid out by then.
    FRecordManager = std::make_unique<TDVEMemoryRecordManager>(nullptr, GetRecordBufferSize(), 16);
  }
};

// Index pages in a memory page store.
class PagedDatabase : public testing::FakeDatabaseData {
 public:
  // The page store is in place from construction on, since the tables made later keep their index
  // pages in it.
  PagedDatabase() { FPageManager = std::make_unique<TDVEMemoryPageManager>(); }
  TDVETableData* CreateTableData(TDVECursor& cursor) override {
    // The object is made as a PagedTable, which is what makes the static_cast in Table() valid.
    // Ownership moves into RegisterTableData; callers get a plain pointer that they must not
    // delete.
    auto t = std::make_unique<PagedTable>(this);
    t->SetTableName(cursor.TableName);
    return RegisterTableData(std::move(t));
  }
};

// A table of (ID int32, Name wide text) with its index manager and a
// cursor of session 1.
struct Table {
  // The order matters. CreateTableData takes the table's name from the cursor, so the name is set
  // first; the record size is asked for only once CreateTable has the fields, and the two buffers
  // are sized from it.
  Table() {
    cursor.TableName = u"T";
    cursor.Session = &session;
    session.SessionID = 1;
    table = static_cast<PagedTable*>(db.CreateTableData(cursor));
    TDVEFieldDefs fields;
    TDVEFieldDef* id = fields.AddCreated();
    id->SetName(u"ID");
    id->SetFieldDefDataType(bftSignedInt32, 0);
    TDVEFieldDef* name = fields.AddCreated();
    name->SetName(u"Name");
    name->SetFieldDefDataType(bftWideVarchar, 10);
    table->CreateTable(cursor, &fields, nullptr, nullptr);
    recordSize = table->GetRecordBufferSize();
    record.resize(static_cast<size_t>(recordSize));
    edit.resize(static_cast<size_t>(recordSize));
    // The cursor points straight into these vectors, so writing to record or edit changes what an
    // index reads through the cursor. Neither vector may be resized afterwards, or the cursor
    // would be left with dangling pointers.
    cursor.CurrentRecordBuffer = record.data();
    cursor.EditRecordBuffer = edit.data();
  }
  const TDVEFieldDef& Field(int i) { return *table->FieldManager()->FieldDefs().GetDef(i); }
  void SetId(std::vector<uint8_t>& buffer, int32_t id, bool isNull = false) {
    // Bit 0 of the first byte is the NULL flag of ID; the other bits stay as they are. The number
    // is written even for a NULL, so SetId(record, 10, true) leaves the bytes of 10 under the
    // flag, which the test of NULL against equal bytes relies on.
    buffer[0] = static_cast<uint8_t>(isNull ? buffer[0] | 1 : buffer[0] & ~1);
    std::memcpy(buffer.data() + Field(0).MemoryOffset, &id, 4);
  }
  // Adds a row with that id to the records and, when asked, to the index.
  TDVERecordID Add(int32_t id, TDVEIndex* index = nullptr, bool isNull = false) {
    // The new row stays in record and its number in cursor.CurrentRecordID after the call; several
    // tests go on from there without setting them again.
    SetId(record, id, isNull);
    TDVERecordID rid;
    // The record comes first because the index entry needs the record's ID. Nothing here asks
    // CanInsertRecord, so a test of a unique index must put that question itself.
    EXPECT_TRUE(table->RecordManager()->AddRecord(record.data(), rid, 1));
    cursor.CurrentRecordID = rid;
    if (index) index->InsertRecord(cursor);
    return rid;
  }
  // Makes only the definition, without a root page. The object ID is fixed, so a Table is meant to
  // get one index this way. The column count is set before the column is named, since
  // GetIndexColumn(0) needs the column to be there.
  TDVEIndexDef& DefineIndex(bool unique, const char16_t* column = u"ID") {
    TDVEIndexDef* def = table->IndexManager()->IndexDefs().AddCreated();
    def->SetName(u"ByID");
    def->ObjectID = 77;
    def->Unique = unique;
    def->SetColumnCount(1);
    def->GetIndexColumn(0).SetFieldName(column);
    return *def;
  }
  // An index with its root on a new page.
  TDVEBTreeIndex* NewIndex(bool unique) {
    TDVEIndexDef& def = DefineIndex(unique);
    // This step gives the defined index its root page; OpenIndex alone would return an index
    // without one. The dynamic_cast yields null if the manager opened another kind of index, which
    // tests can check before use.
    table->IndexManager()->CreateAllIndexes(1);
    index = dynamic_cast<TDVEBTreeIndex*>(table->IndexManager()->OpenIndex(def.ObjectID));
    return index;
  }

  // Members are destroyed in reverse order, so db, which took over the table, outlives the cursor,
  // the session and the buffers. The pointers table and index are borrowed.
  PagedDatabase db;
  FakeSession session;
  FakeCursor cursor;
  PagedTable* table = nullptr;
  TDVEBTreeIndex* index = nullptr;
  int32_t recordSize = 0;
  std::vector<uint8_t> record, edit;
};

TEST(BTreeIndex, UniqueIndexRefusesADuplicateKey) {
  Table t;
  TDVEBTreeIndex* index = t.NewIndex(true);
  ASSERT_NE(index, nullptr);
  // A root page number of 0 or more means that the index has a root.
  EXPECT_GE(index->IndexDef()->RootPageNo, 0);
  t.Add(10, index);
  t.Add(20, index);
  // Only the buffer changes here. CanInsertRecord answers for a row that is not added, so the
  // index still holds just 10 and 20 when 15 is tried.
  t.SetId(t.record, 10);
  EXPECT_FALSE(index->CanInsertRecord(1, t.record.data()));
  t.SetId(t.record, 15);
  EXPECT_TRUE(index->CanInsertRecord(1, t.record.data()));
  // One NULL key only: two NULLs are equal.
  t.Add(0, index, true);
  t.SetId(t.record, 0, true);
  EXPECT_FALSE(index->CanInsertRecord(1, t.record.data()));

  // Updating to the record's own key is allowed, to another's is not.
  t.SetId(t.edit, 20);
  // The first buffer is the row as it stands, the second the row as it would become. 20 to 20
  // passes although 20 is in the index, because it is the row's own key; 20 to 10 meets the key of
  // the other row.
  t.SetId(t.record, 20);
  EXPECT_TRUE(index->CanUpdateRecord(1, t.edit.data(), t.record.data()));
  t.SetId(t.record, 10);
  EXPECT_FALSE(index->CanUpdateRecord(1, t.edit.data(), t.record.data()));
}

TEST(BTreeIndex, NonUniqueIndexTakesDuplicates) {
  Table t;
  TDVEBTreeIndex* index = t.NewIndex(false);
  t.Add(10, index);
  t.SetId(t.record, 10);
  EXPECT_TRUE(index->CanInsertRecord(1, t.record.data()));
  t.Add(10, index);
  // Both entries have the key 10 and differ only in their record, and both must be counted.
  EXPECT_EQ(index->CheckIntegrity(1).EntryCount, 2);
}

TEST(BTreeIndex, NavigationInIndexOrder) {
  Table t;
  TDVEBTreeIndex* index = t.NewIndex(false);
  std::vector<uint8_t> buffer(static_cast<size_t>(t.recordSize));
  TDVENavigationInfo info;
  info.SessionID = 1;
  info.RecordBuffer = buffer.data();

  // An empty root: nothing to position on.
  info.FirstPosition = true;
  info.GetRecordMode = grmNext;
  index->GetRecordBuffer(1, info);
  // A root without entries gives grrError, while an index that has no root at all gives grrEOF, as
  // the next test shows.
  EXPECT_EQ(info.GetRecordResult, grrError);

  // Added out of order so that the index has to sort them. 20 goes last on purpose or not, but the
  // end of this test depends on it: t.record and CurrentRecordID must still describe the row of
  // 20.
  for (int32_t id : {30, 10, 20}) t.Add(id, index);
  auto idOf = [&](const std::vector<uint8_t>& b) {
    int32_t v;
    std::memcpy(&v, b.data() + t.Field(0).MemoryOffset, 4);
    return v;
  };
  // This clears SessionID too, and it is not set again; the calls below name the session in their
  // first argument.
  info = {};
  info.RecordBuffer = buffer.data();
  info.FirstPosition = true;
  info.GetRecordMode = grmPrior;  // the first record, whatever the mode
  index->GetRecordBuffer(1, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(idOf(buffer), 10);
  // The call has to clear the flag, otherwise the next one would start again at the first record
  // and the loop below would never end.
  EXPECT_FALSE(info.FirstPosition);
  std::vector<int32_t> seen{idOf(buffer)};
  info.GetRecordMode = grmNext;
  for (;;) {
    index->GetRecordBuffer(1, info);
    // The loop leaves with the failing result still in info, so the checks after it can tell a
    // normal end from an error.
    if (info.GetRecordResult != grrOK) break;
    seen.push_back(idOf(buffer));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(info.GetRecordResult, grrEOF);
  EXPECT_TRUE(info.LastPosition);

  // From the last record backwards, past the first.
  info.GetRecordMode = grmPrior;
  // After the end was reached, a step back gives the last record itself, 30, and not the one
  // before it. Two more steps give 20 and 10, and a third runs off the front.
  index->GetRecordBuffer(1, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(idOf(buffer), 30);
  for (int i = 0; i < 2; ++i) index->GetRecordBuffer(1, info);
  EXPECT_EQ(idOf(buffer), 10);
  index->GetRecordBuffer(1, info);
  EXPECT_EQ(info.GetRecordResult, grrBOF);
  EXPECT_TRUE(info.FirstPosition);

  // Without the cached path the position is searched from the record.
  index->ClearIndexCache(-1);
  // Running off the front has set FirstPosition. Left set, the next call would return the first
  // record, 10, instead of searching from the record given.
  info.FirstPosition = false;
  info.GetRecordMode = grmNext;
  // Without a cached path, the row in the buffer and its record ID are all there is to find the
  // place by. Both belong to 20, so the next record is 30.
  std::memcpy(buffer.data(), t.record.data(), buffer.size());
  info.RecordID = t.cursor.CurrentRecordID;  // the record of 20
  index->GetRecordBuffer(1, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(idOf(buffer), 30);

  // grmCurrent names no direction to move in, so the index refuses it.
  info.GetRecordMode = grmCurrent;
  EXPECT_DVE_ERROR(index->GetRecordBuffer(1, info), 20053,
                   "Invalid get record mode for index: grmCurrent - Native error: 20053");
  // Session 9 has not read through this index, so the cache has no path of its to replace.
  EXPECT_DVE_ERROR(index->KeyPathCache().SetKeyPath(9, {1, 2}, TDVEKeyPath()), 11630,
                   "Index error - cannot find the key path: SessionID = 9, RecordID.PageNo = 1, RecordID.PageItemNo "
                   "= 2, Items.Count = 1 - Native error: 11630");
}

TEST(BTreeIndex, WithoutARootThereIsNothing) {
  Table t;
  TDVEIndexDef& def = t.DefineIndex(false);
  // CreateAllIndexes was not called, so the index opens without a root. Reading then ends at once,
  // and asking for a record number is an error.
  TDVEIndex* index = t.table->IndexManager()->OpenIndex(def.ObjectID);
  TDVENavigationInfo info;
  info.GetRecordMode = grmNext;
  index->GetRecordBuffer(1, info);
  EXPECT_EQ(info.GetRecordResult, grrEOF);
  EXPECT_DVE_ERROR(index->GetRecordIDByRecNo(1, 1, nullptr), 20074);
  // The first insertion makes the root.
  t.Add(5, index);
  EXPECT_GE(index->IndexDef()->RootPageNo, 0);
}

TEST(BTreeIndex, MaintenanceAndRecordNumbers) {
  Table t;
  TDVEBTreeIndex* index = t.NewIndex(false);
  std::vector<TDVERecordID> ids;
  for (int32_t v : {5, 10, 15}) ids.push_back(t.Add(v, index));
  // Record numbers count from 1 in index order: 5, 10, 15 makes ids[2] number 3. The answer is the
  // same whether the row is passed, as below, or left null.
  EXPECT_EQ(index->GetRecNoByRecordID(1, ids[2], nullptr, nullptr), 3);
  t.SetId(t.record, 15);
  EXPECT_EQ(index->GetRecNoByRecordID(1, ids[2], t.record.data(), nullptr), 3);
  EXPECT_EQ(index->GetRecordIDByRecNo(1, 1, nullptr), ids[0]);
  // Three entries are in the index, so 4 is the first number past the end.
  EXPECT_DVE_ERROR(index->GetRecordIDByRecNo(1, 4, nullptr), 20075,
                   "Cannot set RecNo greater than RecordCount - Native error: 20075");

  // An update with the key unchanged touches no page.
  t.table->ApplyChanges(1, dbstNone, 0);
  // ApplyChanges has just cleared the updated pages of the three insertions. Without this starting
  // point of 0, the count after the update would prove nothing.
  ASSERT_EQ(t.table->Cache()->UpdatedPageCount(), 0);
  t.SetId(t.edit, 15);
  t.SetId(t.record, 15);
  // UpdateRecord takes all it needs from the cursor: the old row from edit, the new one from
  // record and the entry's record from CurrentRecordID. All three must be set to the same row
  // before each call.
  t.cursor.CurrentRecordID = ids[2];
  index->UpdateRecord(t.cursor);
  EXPECT_EQ(t.table->Cache()->UpdatedPageCount(), 0);
  EXPECT_FALSE(t.table->Cache()->IsModifying());

  // A changed key moves the entry: 15 becomes 1 and comes first.
  t.SetId(t.record, 1);
  // The order is now 1, 5, 10, that is ids[2], ids[0], ids[1].
  index->UpdateRecord(t.cursor);
  EXPECT_EQ(index->GetRecordIDByRecNo(1, 1, nullptr), ids[2]);
  // So does a NULL over the same bytes (NULL sorts first), and back.
  t.SetId(t.edit, 10);
  // Old and new row hold the same bytes for ID and differ only in the NULL flag. Comparing the
  // bytes alone would take the key as unchanged and leave the entry in its old place.
  t.SetId(t.record, 10, true);
  t.cursor.CurrentRecordID = ids[1];
  index->UpdateRecord(t.cursor);
  EXPECT_EQ(index->GetRecordIDByRecNo(1, 1, nullptr), ids[1]);
  t.SetId(t.edit, 10, true);
  t.SetId(t.record, 10);
  index->UpdateRecord(t.cursor);
  // Back at 10, the row follows 1 and 5 again and is number 3.
  EXPECT_EQ(index->GetRecordIDByRecNo(1, 3, nullptr), ids[1]);
  t.cursor.CurrentRecordID = ids[2];
  // An old key without entry is refused and changes nothing.
  t.SetId(t.edit, 99);
  // The new key must differ from the old one, 99, or the update would count as unchanged and never
  // look for the missing entry.
  t.SetId(t.record, 98);
  EXPECT_DVE_ERROR(index->UpdateRecord(t.cursor), 20027,
                   "Index error: cannot delete entry. Entry not found - Native error: 20027");
  EXPECT_EQ(index->CheckIntegrity(1).EntryCount, 3);

  // Deletion finds the entry by the key in record together with CurrentRecordID, which is still
  // ids[2], now stored under 1. The second attempt fails because the entry has gone.
  t.SetId(t.record, 1);
  index->DeleteRecord(t.cursor);
  EXPECT_EQ(index->CheckIntegrity(1).EntryCount, 2);
  EXPECT_DVE_ERROR(index->DeleteRecord(t.cursor), 20027);

  std::unique_ptr<TDVEObject> a = index->CreateIndexPosition(), b = index->CreateIndexPosition();
  t.SetId(t.record, 5);
  ASSERT_TRUE(index->GetIndexPosition(1, ids[0], t.record.data(), a.get()));
  t.SetId(t.record, 10);
  ASSERT_TRUE(index->GetIndexPosition(1, ids[1], t.record.data(), b.get()));
  // 5 sorts before 10, hence -1. The two error codes after it tell which of the positions was
  // null.
  EXPECT_EQ(index->CompareRecordPositionsInIndex(a.get(), b.get()), -1);
  EXPECT_DVE_ERROR(index->CompareRecordPositionsInIndex(nullptr, b.get()), 10384);
  EXPECT_DVE_ERROR(index->CompareRecordPositionsInIndex(a.get(), nullptr), 10385);
  // The pointer is passed by reference and is null afterwards; b is released by its own
  // unique_ptr.
  index->FreeIndexPosition(a);
  EXPECT_EQ(a, nullptr);
}

TEST(BTreeIndex, BuiltFromTheTableAndReopenedFromItsRoot) {
  Table t;
  // 37 and 600 share no factor, so each number from 0 to 599 comes up exactly once, in scattered
  // order: v = 17 gives 629 % 600 = 29. No index is passed, so only the records are filled.
  for (int32_t v = 0; v < 600; ++v) t.Add((v * 37) % 600);
  TDVEIndexDef def;
  def.SetName(u"ByID");
  def.SetColumnCount(1);
  def.GetIndexColumn(0).SetFieldName(u"ID");
  // CreateIndex reads the existing rows, and writes the root's page number back into def, which
  // the next check reads.
  const int32_t id = t.table->IndexManager()->CreateIndex(t.cursor, def);
  ASSERT_GE(def.RootPageNo, 0);
  TDVEIndex* index = t.table->IndexManager()->OpenIndex(id);
  auto* tree = dynamic_cast<TDVEBTreeIndex*>(index);
  ASSERT_NE(tree, nullptr);
  const TDVEBTreeIntegrityInfo info = tree->CheckIntegrity(1);
  EXPECT_EQ(info.EntryCount, 600);
  // More than one level means that reopening has to follow child pages and not just the root.
  EXPECT_GT(info.Depth, 1);

  // Committed, the pages stay in the store: a new index object on the same
  // definition finds every entry again.
  t.table->ApplyChanges(5, dbstNone, 0);
  t.table->IndexManager()->CloseIndex(id);
  // With the index closed and the shared pages dropped, the entries can only come from the page
  // store. This must come after ApplyChanges, which put them there.
  t.table->Cache()->ClearAllSharedPages();
  t.table->MutableTableState().TableState = 5;
  auto* reopened = dynamic_cast<TDVEBTreeIndex*>(t.table->IndexManager()->OpenIndex(id));
  EXPECT_EQ(reopened->CheckIntegrity(1).EntryCount, 600);
  TDVEScanSearchCondition ge, le;
  // Copies of a full row, so that everything but ID is valid; SetId then puts the bound into each.
  std::vector<uint8_t> lo(t.record), hi(t.record);
  t.SetId(lo, 100);
  t.SetId(hi, 199);
  ge.Condition = scGreaterEqual;
  ge.KeyRecordBuffer = lo.data();
  ge.KeyFieldCount = 1;
  le.Condition = scLowerEqual;
  le.KeyRecordBuffer = hi.data();
  le.KeyFieldCount = 1;
  // The search object keeps the scan's place between calls of FindRecord. Only the first call
  // restarts; the later ones go on from it.
  std::unique_ptr<TDVEObject> search = reopened->CreateSearchInfo();
  TDVERecordID rid;
  int found = 0;
  for (bool restart = true; reopened->FindRecord(1, restart, true, &ge, &le, nullptr, rid, search.get());
       restart = false)
    ++found;
  // Both bounds belong to the range, so 100 to 199 makes 100 rows. The estimate below may be off
  // by 20 either way.
  EXPECT_EQ(found, 100);
  EXPECT_NEAR(reopened->GetApproxRangeRecordCount(1, 600, &ge, &le), 100, 20);
  EXPECT_EQ(reopened->CompareConditions(ge, le), -1);

  // Emptying keeps the root; dropping gives every page back.
  t.table->IndexManager()->EmptyIndex(1, id);
  reopened = dynamic_cast<TDVEBTreeIndex*>(t.table->IndexManager()->OpenIndex(id));
  EXPECT_EQ(reopened->CheckIntegrity(1).EntryCount, 0);
}

TEST(BTreeIndex, BuildingOnAMissingColumnLeavesNoIndex) {
  Table t;
  t.Add(1);
  TDVEIndexDef def;
  def.SetName(u"Bad");
  def.SetColumnCount(1);
  def.GetIndexColumn(0).SetFieldName(u"Nope");
  EXPECT_DVE_ERROR(t.table->IndexManager()->CreateIndex(t.cursor, def), 20043);
  // The definition must go as well when the build fails, or the table would keep an index that has
  // no tree.
  EXPECT_EQ(t.table->IndexManager()->IndexDefs().Count(), 0);
}

TEST(BTreeIndex, AUniqueIndexIsNotBuiltOverRowsThatShareAKey) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;  // -1 for a NULL key
    bool primary, unique;
    // The error expected from CreateIndex, with 0 for a build that succeeds.
    int32_t code;  // 0: built
  };
  const Case cases[] = {
      {"distinct keys, unique", {3, 1, 2}, false, true, 0},
      {"one NULL among distinct keys", {3, -1, 2}, false, true, 0},
      {"a key twice, unique", {1, 2, 1}, false, true, 30320},
      {"a key twice, primary", {5, 5}, true, false, 30319},
      {"two NULL keys, unique", {-1, 4, -1}, false, true, 30320},
      {"a key twice, not unique", {1, 1}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, so that no rows or definitions carry over.
    Table t;
    // -1 becomes a row with the NULL flag set over the number 0, so {-1, 4, -1} holds two equal
    // NULL keys.
    for (const int32_t id : c.ids) t.Add(id < 0 ? 0 : id, nullptr, id < 0);
    TDVEIndexDef def;
    def.SetName(u"ByID");
    def.Primary = c.primary;
    def.Unique = c.unique;
    def.SetColumnCount(1);
    def.GetIndexColumn(0).SetFieldName(u"ID");
    if (c.code == 0) {
      const int32_t id = t.table->IndexManager()->CreateIndex(t.cursor, def);
      auto* tree = dynamic_cast<TDVEBTreeIndex*>(t.table->IndexManager()->OpenIndex(id));
      ASSERT_NE(tree, nullptr);
      // One entry for each row, so {1, 1} without uniqueness must give 2.
      EXPECT_EQ(tree->CheckIntegrity(1).EntryCount, static_cast<int64_t>(c.ids.size()));
    } else {
      // The primary case leaves Unique false, which shows that Primary alone forbids duplicates
      // and has its own code and message.
      EXPECT_DVE_ERROR(t.table->IndexManager()->CreateIndex(t.cursor, def), c.code,
                       c.primary ? "Primary Key constraint 'ByID' violated. Duplicate found. - Native error: 30319"
                                 : "Constraint unique 'ByID' violated. Duplicate found. - Native error: 30320");
      EXPECT_EQ(t.table->IndexManager()->IndexDefs().Count(), 0);
    }
  }
}

TEST(BTreeIndex, TableCheckCountsEntriesAgainstRecords) {
  Table t;
  TDVEBTreeIndex* index = t.NewIndex(false);
  for (int32_t v = 0; v < 500; ++v) t.Add(v, index);
  std::vector<TDVEIndexCheckResult> results = DVECheckTableIndexes(*t.table, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].IndexName, u"ByID");
  EXPECT_TRUE(results[0].Problem.empty());
  EXPECT_EQ(results[0].Info.EntryCount, 500);
  // The check lists the pages it counted, in ascending order.
  EXPECT_EQ(static_cast<int64_t>(results[0].Info.Pages.size()), results[0].Info.PageCount);
  EXPECT_TRUE(std::is_sorted(results[0].Info.Pages.begin(), results[0].Info.Pages.end()));

  t.Add(500);  // a record the index does not know
  results = DVECheckTableIndexes(*t.table, 1);
  EXPECT_EQ(results[0].Problem,
            u"Index integrity violated. Index 'ByID' holds 500 entries for 501 records - Native error: 20065");

  // A damaged tree is reported, not raised.
  index->Tree().Change(1, [&] {
    TDVEBTree::PagePtr root = index->Tree().GetBTreePage(1, index->Tree().RootPageNo());
    // Taking a child needs a root that is not a leaf; the 500 entries see to that. The changed
    // left link no longer agrees with the page's real neighbour.
    TDVEBTree::PagePtr leaf = index->Tree().GetBTreePage(1, root->ChildPageNoAt(1));
    leaf->SetLeftPageNo(12345);
  });
  results = DVECheckTableIndexes(*t.table, 1);
  // The table still has one record more than the index, so a problem alone would not show that the
  // damage was found; the code 20033 tells it from the count mismatch.
  EXPECT_NE(results[0].Problem.find(u"Native error: 20033"), std::u16string::npos);
}

// ---- A disk table's indexes in its database file ----

// The table People (ID int32, NAME varchar) with the unique index ByID and
// the case-insensitive index ByName, in a database file that can be closed
// and opened again. Rows go through the record manager and the index
// manager as the table layer sends them.
struct PeopleFile : testing::DiskDatabaseFixture {
  TDVEDiskTableData* table = nullptr;
  FakeCursor cursor;
  std::vector<uint8_t> current, edit;

  PeopleFile() : DiskDatabaseFixture("people.adb", 4) {
    cursor.TableName = u"People";
    cursor.Session = &session;
    table = &testing::RegisterLockFreeTable(*db, u"People");
    TDVEFieldDefs fields;
    TDVEFieldDef* id = fields.AddCreated();
    id->SetName(u"ID");
    id->SetFieldDefDataType(bftSignedInt32, 0);
    TDVEFieldDef* name = fields.AddCreated();
    name->SetName(u"NAME");
    name->SetFieldDefDataType(bftVarchar, 20);
    TDVEIndexDefs indexes;
    TDVEIndexDef* byID = indexes.AddCreated();
    byID->SetName(u"ByID");
    byID->Unique = true;
    byID->SetColumnCount(1);
    byID->GetIndexColumn(0).SetFieldName(u"ID");
    TDVEIndexDef* byName = indexes.AddCreated();
    byName->SetName(u"ByName");
    byName->SetColumnCount(1);
    byName->GetIndexColumn(0).SetFieldName(u"NAME");
    byName->GetIndexColumn(0).CaseInsensitive = true;
    table->CreateTable(cursor, &fields, &indexes, nullptr);
    // The buffers are sized in OpenTable, so Insert and the other helpers work only after it.
    OpenTable();
  }
  ~PeopleFile() {
    // Close goes through table, which is null after a Close, so it may run here only while a
    // database is open.
    if (db) Close();
  }
  // Registers a new table object because the old one went with the last Close. It does not open
  // the table: OpenTable must follow before rows are used.
  void Open() {
    DiskDatabaseFixture::Open();
    table = &testing::RegisterLockFreeTable(*db, u"People");
  }
  void OpenTable() {
    table->OpenTable(cursor);
    // The field list is read after the table is opened. Assigning may move the vectors' memory, so
    // the cursor gets its pointers anew each time.
    const size_t size = static_cast<size_t>(Fields().GetMemoryRecordBufferSize());
    current.assign(size, 0);
    edit.assign(size, 0);
    cursor.CurrentRecordBuffer = current.data();
    cursor.EditRecordBuffer = edit.data();
  }
  // Disconnecting the last session frees the table and closes the file.
  void Close() {
    // The table has to be closed while its object still exists; after the database is closed the
    // pointer is stale and is set to null.
    table->CloseTable(cursor);
    DiskDatabaseFixture::Close();
    table = nullptr;
  }
  const TDVEFieldDefs& Fields() { return table->FieldManager()->FieldDefs(); }
  TDVEBaseIndexManager& Indexes() { return *table->IndexManager(); }
  // i is the place in the definition list, in the order the constructor added them: 0 is ByID, 1
  // is ByName.
  int32_t IndexID(int i) { return Indexes().IndexDefs().GetDef(i)->ObjectID; }
  TDVEIndex& Index(int i) { return *Indexes().OpenIndex(IndexID(i)); }
  int32_t SessionID() const { return session.SessionID; }

  void Fill(std::vector<uint8_t>& buffer, int32_t id, const std::string& name) {
    // Zeroing first keeps the tail of a longer earlier name and old flags out of the new row.
    std::fill(buffer.begin(), buffer.end(), 0);
    SetRecordBufferFieldData(0, Fields(), &id, buffer.data());
    SetRecordBufferFieldData(1, Fields(), name.c_str(), buffer.data());
  }
  TDVERecordID Insert(int32_t id, const std::string& name) {
    Fill(current, id, name);
    // The unique index is asked before anything is stored. Then the record is added, which yields
    // its ID, and last every index gets its entry.
    EXPECT_TRUE(Index(0).CanInsertRecord(SessionID(), current.data()));
    TDVERecordID rid;
    EXPECT_TRUE(table->RecordManager()->AddRecord(current.data(), rid, SessionID()));
    cursor.CurrentRecordID = rid;
    Indexes().InsertRecord(cursor);
    return rid;
  }
  void Delete(TDVERecordID rid) {
    cursor.CurrentRecordID = rid;
    Indexes().DeleteRecord(cursor);  // reads the stored row for its keys
    EXPECT_TRUE(table->RecordManager()->DeleteRecord(rid, SessionID()));
  }
  void Update(TDVERecordID rid, int32_t id, const std::string& name) {
    TDVENavigationInfo nav;
    nav.SessionID = SessionID();
    nav.RecordID = rid;
    nav.RecordBuffer = edit.data();
    // The stored row is fetched into edit before UpdateRecord overwrites it, because the indexes
    // need the old keys to find the entries to move.
    table->RecordManager()->GetRecordBuffer(nav);
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    Fill(current, id, name);
    EXPECT_TRUE(Index(0).CanUpdateRecord(SessionID(), edit.data(), current.data()));
    EXPECT_TRUE(table->RecordManager()->UpdateRecord(current.data(), rid, SessionID()));
    cursor.CurrentRecordID = rid;
    Indexes().UpdateRecord(cursor);
  }
  void Commit() {
    table->SaveMostUpdatedData(SessionID());
    // The state is read from the table after SaveMostUpdatedData has run, and the table state is
    // saved last, once the changes are applied.
    table->ApplyChanges(table->TableState().TableState, dbstNone, 0);
    table->SaveTableState();
  }
  int32_t IdOf(const std::vector<uint8_t>& buffer) {
    int32_t v = 0;
    GetRecordBufferFieldData(0, Fields(), &v, buffer.data());
    return v;
  }
  // The records in the order of index i, walked from its first record.
  std::vector<std::pair<TDVERecordID, std::vector<uint8_t>>> Walk(int i) {
    std::vector<std::pair<TDVERecordID, std::vector<uint8_t>>> out;
    std::vector<uint8_t> buffer(current.size());
    TDVENavigationInfo nav;
    nav.SessionID = SessionID();
    nav.IndexID = IndexID(i);
    nav.RecordBuffer = buffer.data();
    nav.GetRecordMode = grmNext;
    // Makes the first call deliver the first record; after that nav carries the position from call
    // to call. The buffer is overwritten at each step, so out takes a copy.
    nav.FirstPosition = true;
    for (Indexes().GetRecordBuffer(SessionID(), nav); nav.GetRecordResult == grrOK;
         Indexes().GetRecordBuffer(SessionID(), nav))
      out.emplace_back(nav.RecordID, buffer);
    return out;
  }
  // The records of a restarted scan of index i.
  std::vector<TDVERecordID> Scan(int i, bool forward, const TDVEScanSearchCondition* start,
                                 const TDVEScanSearchCondition* end) {
    std::vector<TDVERecordID> out;
    // One search object serves the whole scan. start is the bound the scan sets out from, so a
    // backward scan gets the upper bound as start and the lower one as end.
    std::unique_ptr<TDVEObject> info = Index(i).CreateSearchInfo();
    TDVERecordID rid;
    for (bool restart = true; Index(i).FindRecord(SessionID(), restart, forward, start, end, nullptr, rid, info.get());
         restart = false)
      out.push_back(rid);
    return out;
  }
};

std::string NameOf(int32_t n) {
  // Gives 37 numbers in two spellings, so ByName has many equal keys that differ only in case: 7
  // and 44 give "NAME 7", 81 gives "name 7".
  return (n % 3 == 0 ? "name " : "NAME ") + std::to_string(n % 37);
}

bool SameRecord(const TDVERecordID& a, const TDVERecordID& b) {
  return a.PageNo == b.PageNo && a.PageItemNo == b.PageItemNo;
}

TEST(BTreeIndex, DiskTableKeepsItsIndexesThroughCloseAndReopen) {
  PeopleFile f;
  // id -> (record, name): the rows as they must come back.
  std::map<int32_t, std::pair<TDVERecordID, std::string>> model;
  for (int32_t n = 0; n < 3000; ++n) {
    // 7919 and 3000 share no factor, so every number from 0 to 2999 is inserted once, out of
    // order: n = 1 gives 1919.
    const int32_t id = (n * 7919) % 3000;
    model[id] = {f.Insert(id, NameOf(n)), NameOf(n)};
  }
  f.Commit();
  // A quarter go; a fifth of the rest change their number or their name.
  for (int32_t id = 0; id < 3000; id += 4) {
    // The model's entry holds the record ID, so it is erased only after the deletion. 750 rows go
    // and 2250 stay.
    f.Delete(model[id].first);
    model.erase(id);
  }
  std::map<int32_t, std::pair<TDVERecordID, std::string>> changed;
  int32_t n = 0;
  for (auto& [id, row] : model) {
    // Every fifth row changes, by turns its name and its number: 225 of each. The result is
    // collected in a second map, because a raised number put into model would be met again later
    // in this same loop.
    if (++n % 5 != 0) {
      changed[id] = row;
    } else if (n % 10 == 0) {
      // The raised number lies above all inserted ones, so it cannot clash in the unique index.
      // The row keeps its record ID.
      f.Update(row.first, id + 100000, row.second);
      changed[id + 100000] = row;
    } else {
      f.Update(row.first, id, "moved " + std::to_string(id % 7));
      changed[id] = {row.first, "moved " + std::to_string(id % 7)};
    }
  }
  model = std::move(changed);
  f.Commit();
  f.Close();

  f.Open();
  f.OpenTable();
  const TDVEDiskTableCheckResult check = f.table->CheckTable(f.SessionID());
  // Only the first problem is printed, and the empty case is handled because the message is built
  // even when nothing is wrong.
  EXPECT_TRUE(check.Problems.empty()) << platform::Utf16ToUtf8(check.Problems.empty() ? u"" : check.Problems[0]);
  for (const TDVEIndexCheckResult& index : DVECheckTableIndexes(*f.table, f.SessionID())) {
    EXPECT_TRUE(index.Problem.empty()) << platform::Utf16ToUtf8(index.Problem);
    EXPECT_EQ(index.Info.EntryCount, static_cast<int64_t>(model.size())) << platform::Utf16ToUtf8(index.IndexName);
    EXPECT_GT(index.Info.Depth, 1) << platform::Utf16ToUtf8(index.IndexName);
  }

  // ByID gives the rows in number order, each with its own record.
  const auto byID = f.Walk(0);
  ASSERT_EQ(byID.size(), model.size());
  // The map is ordered by number, as ByID must be, so the two are walked side by side. A wrong
  // number stops the test, since every later pair would be out of step too.
  auto it = model.begin();
  for (const auto& [rid, buffer] : byID) {
    ASSERT_EQ(f.IdOf(buffer), it->first);
    EXPECT_TRUE(SameRecord(rid, it->second.first)) << it->first;
    // Room for the 20 characters of NAME and the closing zero; c_str() then cuts the text at that
    // zero.
    std::string name(32, '\0');
    ASSERT_TRUE(GetRecordBufferFieldData(1, f.Fields(), name.data(), buffer.data()));
    EXPECT_EQ(std::string(name.c_str()), it->second.second) << it->first;
    ++it;
  }
  // ByName holds every row once, in its key order.
  const auto byName = f.Walk(1);
  ASSERT_EQ(byName.size(), model.size());
  std::multiset<int32_t> ids;
  for (size_t i = 0; i < byName.size(); ++i) {
    ids.insert(f.IdOf(byName[i].second));
    if (i > 0) {
      // Equal neighbours are expected here, as many names repeat, so 0 is allowed as well as a
      // negative result.
      EXPECT_LE(f.Index(1).CompareRecordBuffersByIndex(byName[i - 1].second.data(), byName[i].second.data(), 0), 0);
    }
  }
  std::multiset<int32_t> expectedIds;
  for (const auto& [id, row] : model) expectedIds.insert(id);
  // A row met twice in place of another would keep the count right but make these differ.
  EXPECT_EQ(ids, expectedIds);

  // Range scans both ways agree with the rows.
  std::vector<uint8_t> lo(f.current.size()), hi(f.current.size());
  // 500 and 1500 are multiples of 4 and were deleted, so the scan has to find its ends at keys
  // that are not in the index.
  f.Fill(lo, 500, "");
  f.Fill(hi, 1500, "");
  TDVEScanSearchCondition ge, le;
  ge.Condition = scGreaterEqual;
  ge.KeyRecordBuffer = lo.data();
  ge.KeyFieldCount = 1;
  le.Condition = scLowerEqual;
  le.KeyRecordBuffer = hi.data();
  le.KeyFieldCount = 1;
  std::vector<TDVERecordID> expected;
  for (auto r = model.lower_bound(500); r != model.end() && r->first <= 1500; ++r) expected.push_back(r->second.first);
  const std::vector<TDVERecordID> forward = f.Scan(0, true, &ge, &le);
  ASSERT_EQ(forward.size(), expected.size());
  EXPECT_TRUE(std::equal(forward.begin(), forward.end(), expected.begin(), SameRecord));
  // The bounds change places for the backward scan, and the result is compared with the expected
  // rows from their end.
  const std::vector<TDVERecordID> backward = f.Scan(0, false, &le, &ge);
  ASSERT_EQ(backward.size(), expected.size());
  EXPECT_TRUE(std::equal(backward.begin(), backward.end(), expected.rbegin(), SameRecord));
  // The names match without regard to case.
  std::vector<uint8_t> probe(f.current.size());
  f.Fill(probe, 0, "Name 7");
  TDVEScanSearchCondition eq;
  eq.Condition = scEqual;
  eq.KeyRecordBuffer = probe.data();
  eq.KeyFieldCount = 1;
  size_t sevens = 0;
  // The probe "Name 7" is spelled like neither form in the table, so only a comparison without
  // regard to case finds both.
  for (const auto& [id, row] : model) sevens += row.second == "name 7" || row.second == "NAME 7";
  // With no such row, an empty scan would pass the next check unnoticed.
  EXPECT_GT(sevens, 0u);
  EXPECT_EQ(f.Scan(1, true, &eq, nullptr).size(), sevens);

  // The unique index still knows its numbers.
  f.Fill(probe, model.begin()->first, "x");
  EXPECT_FALSE(f.Index(0).CanInsertRecord(f.SessionID(), probe.data()));
  f.Fill(probe, 4, "x");  // deleted above
  EXPECT_TRUE(f.Index(0).CanInsertRecord(f.SessionID(), probe.data()));
}

}  // namespace
}  // namespace dve
