// Deleting and updating every record a cursor sees, on memory and disk
// tables, without the transactional layer's locks and commits: the walk by
// record bitmap or physical order, the whole-table fast path, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEMemRecordManager.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/tests/support/SearchTables.h"

namespace dve {
namespace {

// K integer, V integer; the index ByV on V.
enum { fK, fV };

// Counts the record reads of a memory table.
class CountingMemoryRecordManager final : public TDVEMemoryRecordManager {
 public:
  using TDVEMemoryRecordManager::TDVEMemoryRecordManager;
  // The count goes up before the base call, so a read that fails or finds nothing is counted too.
  // Tests compare two values of the counter rather than its absolute number.
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override {
    ++Reads;
    TDVEMemoryRecordManager::GetRecordBuffer(navigationInfo);
  }
  int64_t Reads = 0;
};

class VisibleMemoryTable final : public testing::Searchable<TDVEMemoryTableData> {
 public:
  using Searchable::Searchable;
  // The old manager is destroyed first, because make_unique runs before the assignment and would
  // otherwise leave two managers alive on one table for a moment.
  void CreateRecordManager() override {
    FRecordManager.reset();
    FRecordManager = std::make_unique<CountingMemoryRecordManager>(this, GetRecordBufferSize(), 16);
  }
  // The cast is unchecked. It holds because CreateRecordManager puts only the counting type into
  // FRecordManager, and that must have run before this is called.
  int64_t Reads() const { return static_cast<CountingMemoryRecordManager&>(*FRecordManager).Reads; }
  using TDVEAdvancedTableData::RemoveVisibleRecords;
};

class VisibleDiskTable final : public testing::Searchable<TDVEDiskTableData> {
 public:
  using Searchable::Searchable;
  // Table locks do nothing here, so the record walk can be called directly without the locking
  // that normally surrounds it.
  void LockTable(bool, TDVEBaseSession*, int32_t, bool) override {}
  void UnlockTable(bool, TDVEBaseSession*, bool) override {}
  using TDVEAdvancedTableData::RemoveVisibleRecords;

 protected:
  // Reports the lock as obtained without taking one, so a caller that checks the result goes on.
  bool LockTableForCursor(int32_t, bool) override { return true; }
  bool UnlockTableForCursor(int32_t, bool) override { return true; }
};

// The record filter's dataset, which the filters here never call back.
class NoDataset final : public TDVECursorDataset {
 public:
  void ActivateFilters() override {}
  void ClearAndGetCalcFields(uint8_t*) override {}
  void UpdateIndexDefinitions(TDVECursor&) override {}
};

// What a test needs of either back end beyond the shared base.
struct Fixture : testing::BackEndBase {
  // The tables make this method public only in their own classes, so the call goes through each
  // fixture's concrete table type rather than through Table().
  virtual bool RemoveVisibleRecords() = 0;
  virtual void CreateTable(TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs* constraints) = 0;

  // Builds the schema, lets the back end create and open the table, and only then prepares the
  // cursor's record buffer. Constraints are optional; null means none.
  void Create(TDVEConstraintDefs* constraints = nullptr) {
    TDVEFieldDefs fields;
    // The order must match the enum: K is added first and gets field number 0, V gets 1.
    for (const char16_t* name : {u"K", u"V"}) {
      TDVEFieldDef* f = fields.AddCreated();
      f->SetName(name);
      f->SetFieldDefDataType(aftInteger, 0);
    }
    TDVEIndexDefs indexes;
    TDVEIndexDef* byV = indexes.AddCreated();
    byV->SetName(u"ByV");
    byV->SetColumnCount(1);
    byV->GetIndexColumn(0).SetFieldName(u"V");
    CreateTable(fields, indexes, constraints);
    cursor.UseFields(Fields());
    // The size is read after the fields are in use. The cursor keeps a raw pointer into this
    // vector, so resizing it later would leave the cursor pointing at freed memory.
    current.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
    cursor.CurrentRecordBuffer = current.data();
  }
  TDVERecordID Add(int32_t k, int32_t v) {
    std::vector<uint8_t> row = NewRow();
    SetRecordBufferFieldData(fK, Fields(), &k, row.data());
    SetRecordBufferFieldData(fV, Fields(), &v, row.data());
    return Insert(row);
  }
  int32_t ValueOf(const std::vector<uint8_t>& row, int32_t fieldNo) {
    // Starts at -1, which stays as the result if the read writes nothing; the tests store only
    // positive values.
    int32_t v = -1;
    GetRecordBufferFieldData(fieldNo, Fields(), &v, row.data());
    return v;
  }
  // (K, V) of every record in physical order, or in the order of ByV.
  std::vector<std::pair<int32_t, int32_t>> Rows(bool byIndex = false) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    std::vector<uint8_t> buffer(current.size());
    TDVENavigationInfo nav;
    // An ObjectID selects the walk by that index, -1 the physical order. Definition 0 is ByV, the
    // one index that Create adds.
    nav.IndexID = byIndex ? Table().IndexManager()->IndexDefs().GetDef(0)->ObjectID : -1;
    nav.RecordBuffer = buffer.data();
    nav.FirstPosition = true;
    nav.GetRecordMode = grmNext;
    for (;;) {
      Table().NavigateRecord(SessionID(), nav);
      if (nav.GetRecordResult != grrOK) break;
      rows.emplace_back(ValueOf(buffer, fK), ValueOf(buffer, fV));
      // The same nav object carries the position from call to call, so only the first call may ask
      // for the start; afterwards each call steps on from the last record.
      nav.FirstPosition = false;
    }
    return rows;
  }
  // Shows the records whose K the filter accepts.
  void View(std::function<bool(int32_t)> acceptK) {
    // The lambda is kept in the cursor after View returns, so it holds acceptK by value. It also
    // holds this, so the fixture must outlive the cursor's use of the filter.
    cursor.FilterRecord = [this, acceptK](uint8_t* recordBuffer, TDVECursorDataset*) {
      int32_t k = -1;
      GetRecordBufferFieldData(fK, Fields(), &k, recordBuffer);
      return acceptK(k);
    };
    cursor.Dataset = &dataset;
    // The bitmap is filled now, from the records stored at this moment. Tests that delete a record
    // directly afterwards depend on it still listing that record.
    Table().BuildRecordBitmap(cursor);
  }
  void Update(std::vector<const char16_t*> names, std::vector<int32_t> values) {
    TDVEWideStringList list;
    for (const char16_t* n : names) list.Add(n);
    // Sized once up front, because the pointers taken below would dangle if the vector grew and
    // moved its elements.
    std::vector<TDVEVariant> variants(values.size());
    std::vector<TDVEVariant*> pointers;
    // Follows the values alone, so names and values may differ in number; the refusal test passes
    // three names with two values.
    for (size_t i = 0; i < values.size(); ++i) {
      variants[i].SetAsInteger(values[i]);
      pointers.push_back(&variants[i]);
    }
    // The qualified name switches off virtual dispatch, so the base implementation runs even if a
    // derived table overrides it.
    Table().TDVETableData::UpdateVisibleRecords(cursor, list, pointers, false);
  }

  std::vector<uint8_t> current;
  NoDataset dataset;
};

struct MemoryFixture : Fixture {
  MemoryFixture() {
    session.SessionID = 1;
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = u"T";
    auto owned = std::make_unique<VisibleMemoryTable>(&db, 16);
    owned->SetTableName(u"T");
    // The database takes ownership of the table; the fixture keeps a plain pointer that is valid
    // as long as db lives.
    table = static_cast<VisibleMemoryTable*>(db.RegisterTableData(std::move(owned)));
  }
  // Closing happens in the destructor body, while db and the table it owns still exist; members
  // are destroyed only afterwards.
  ~MemoryFixture() override { Close(); }
  void CreateTable(TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs* constraints) override {
    table->CreateTable(cursor, &fields, &indexes, constraints);
    // The memory table has its indexes created in a step of its own, then committed, before the
    // cursor opens it. The disk fixture needs only CreateTable and Open.
    table->IndexManager()->CreateAllIndexes(SessionID());
    Commit();
    Open();
  }
  TDVETableData& Table() override { return *table; }
  bool RemoveVisibleRecords() override { return table->RemoveVisibleRecords(cursor); }

  TDVEMemoryDatabaseData db{"VISIBLE"};
  VisibleMemoryTable* table = nullptr;
};

struct DiskFixture : Fixture {
  DiskFixture() {
    // The fixture's own session takes the ID of the disk session, so calls made with either one
    // name the same session.
    session.SessionID = disk.session.SessionID;
    cursor.Session = &disk.session;
    cursor.TableName = u"T";
    auto owned = std::make_unique<VisibleDiskTable>(disk.db.get());
    owned->SetTableName(u"T");
    table = static_cast<VisibleDiskTable*>(disk.db->RegisterTableData(std::move(owned)));
  }
  ~DiskFixture() override { Close(); }
  void CreateTable(TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs* constraints) override {
    table->CreateTable(cursor, &fields, &indexes, constraints);
    Open();
  }
  void Open() override { table->OpenTable(cursor); }
  void Close() override {
    // The check lets Close be called on a cursor that was never opened or is already closed.
    if (cursor.IsOpen) table->CloseTable(cursor);
    cursor.IsOpen = false;
  }
  TDVETableData& Table() override { return *table; }
  bool RemoveVisibleRecords() override { return table->RemoveVisibleRecords(cursor); }

  testing::DiskDatabaseFixture disk{"visible.adb"};
  VisibleDiskTable* table = nullptr;
};

template <class T>
class VisibleRecords : public ::testing::Test {
 protected:
  T f;
};
using BackEnds = ::testing::Types<MemoryFixture, DiskFixture>;
// Each typed test below is run twice, once on a memory table and once on a disk table, with a new
// fixture each time.
TYPED_TEST_SUITE(VisibleRecords, BackEnds);

using Rows = std::vector<std::pair<int32_t, int32_t>>;

TYPED_TEST(VisibleRecords, DeletingEveryRecordEmptiesTheTableAndLeavesTheCursorAtBOF) {
  auto& f = this->f;
  f.Create();
  for (int32_t k = 1; k <= 5; ++k) f.Add(k, 10 - k);
  // Set to the opposite of the expected result, so the checks below show that the delete itself
  // moved the cursor to the beginning.
  f.cursor.LastPosition = true;
  EXPECT_TRUE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.Table().InternalGetRecordCount(), 0);
  EXPECT_TRUE(f.Rows().empty());
  // The walk by index is checked apart from the physical one, since keys could remain after their
  // records are gone.
  EXPECT_TRUE(f.Rows(true).empty());
  EXPECT_TRUE(f.cursor.FirstPosition);
  EXPECT_FALSE(f.cursor.LastPosition);
  // The table takes new records afterwards.
  f.Add(7, 7);
  // Read through ByV, so this also shows that the emptied index accepts new keys.
  EXPECT_EQ(f.Rows(true), (Rows{{7, 7}}));
}

TYPED_TEST(VisibleRecords, DeletingAViewRemovesOnlyItsRecordsAndTheirKeys) {
  auto& f = this->f;
  f.Create();
  for (int32_t k = 1; k <= 6; ++k) f.Add(k, 100 - k);
  f.View([](int32_t k) { return k % 2 == 0; });
  EXPECT_TRUE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.Rows(), (Rows{{1, 99}, {3, 97}, {5, 95}}));
  // V falls as K rises, so index order is the reverse of physical order: 95, 97, 99 belong to K 5,
  // 3, 1.
  EXPECT_EQ(f.Rows(true), (Rows{{5, 95}, {3, 97}, {1, 99}}));
  EXPECT_TRUE(f.cursor.FirstPosition);
}

TYPED_TEST(VisibleRecords, DeletingInAnEmptyViewLeavesTheCursorUntouched) {
  auto& f = this->f;
  f.Create();
  const TDVERecordID id = f.Add(1, 1);
  f.View([](int32_t) { return false; });
  f.cursor.CurrentRecordID = id;
  // The position flags are given values that a delete would change, so that an untouched cursor
  // can be told from a reset one.
  f.cursor.FirstPosition = false;
  f.cursor.LastPosition = true;
  EXPECT_FALSE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.cursor.CurrentRecordID, id);
  EXPECT_FALSE(f.cursor.FirstPosition);
  EXPECT_TRUE(f.cursor.LastPosition);
  EXPECT_EQ(f.Rows(), (Rows{{1, 1}}));
}

TYPED_TEST(VisibleRecords, AViewOfMoreRecordsThanStoredIsRefused) {
  auto& f = this->f;
  f.Create();
  for (int32_t k = 1; k <= 3; ++k) f.Add(k, k);
  f.View([](int32_t) { return true; });
  // A record goes behind the view's back.
  f.cursor.CurrentRecordID = f.Table().CursorRecordBitmap(f.cursor).GetRecordIDByRecNo(1);
  // The index finds the record through the cursor's CurrentRecordID, and its keys go while the
  // record is still stored.
  f.Table().IndexManager()->DeleteRecord(f.cursor);
  TDVERecordID gone = f.cursor.CurrentRecordID;
  f.Table().RecordManager()->DeleteRecord(gone, f.SessionID());
  // The view still counts 3 records and the table holds 2. The refusal comes before any delete, so
  // both remaining records survive.
  EXPECT_DVE_ERROR(f.RemoveVisibleRecords(), 11311, "Invalid record count = 3. Limit is 2 - Native error: 11311");
  EXPECT_EQ(f.Rows().size(), 2u);
}

TYPED_TEST(VisibleRecords, DeleteActionsSendEvenAWholeTableRecordByRecord) {
  auto& f = this->f;
  TDVEConstraintDefs constraints;
  TDVEConstraintDefForeignKeyAction* action = constraints.AddFKAction();
  action->SetName(u"Child_Action");
  action->ReferencedTableName = u"Child";
  // Without this action, one record and no view would qualify for the whole-table path, which
  // would empty the table without an exception. The throw therefore proves that the record was
  // handled singly.
  action->DeleteAction = cfkaCascade;
  f.Create(&constraints);
  f.Add(1, 1);
  // The record's action opens the referencing table through a cursor of
  // the session (the fake session's cursor refuses to open).
  EXPECT_THROW(f.RemoveVisibleRecords(), testing::UnexpectedCall);
  EXPECT_EQ(f.Rows(), (Rows{{1, 1}}));
}

TYPED_TEST(VisibleRecords, UpdatingChangesTheViewsRecordsAndTheirKeys) {
  auto& f = this->f;
  f.Create();
  for (int32_t k = 1; k <= 4; ++k) f.Add(k, k);
  f.View([](int32_t k) { return k <= 2; });
  // The lower-case name finds field V, so the lookup ignores case.
  f.Update({u"v"}, {50});
  EXPECT_EQ(f.Rows(), (Rows{{1, 50}, {2, 50}, {3, 3}, {4, 4}}));
  // The two equal keys follow the others in the index, in either order.
  Rows byV = f.Rows(true);
  // Only the last two rows are sorted, so the order of the first two is still checked as the index
  // gave it.
  std::sort(byV.begin() + 2, byV.end());
  EXPECT_EQ(byV, (Rows{{3, 3}, {4, 4}, {1, 50}, {2, 50}}));
  EXPECT_EQ(f.cursor.EditRecordBuffer, nullptr);
  // Without a view, every record in physical order.
  f.Table().CursorRecordBitmap(f.cursor).SetActive(false);
  f.cursor.FilterRecord = nullptr;
  f.Update({u"K", u"V"}, {9, 1});
  EXPECT_EQ(f.Rows(), (Rows{{9, 1}, {9, 1}, {9, 1}, {9, 1}}));
}

// A view filled for a read of its first two records, in index order, stops
// there; every read answers as from the whole view: steps past the cut,
// the count, the last record, a delete through the view.
TYPED_TEST(VisibleRecords, AViewCutForAFirstReadAnswersAsTheWholeView) {
  auto& f = this->f;
  f.Create();
  // V runs from 99 down to 90, so ByV visits K from 10 down to 1 and the filter leaves 10, 8, 6,
  // 4, 2.
  for (int32_t k = 1; k <= 10; ++k) f.Add(k, 100 - k);
  f.cursor.IndexID = f.Table().IndexManager()->IndexDefs().GetDef(0)->ObjectID;
  f.cursor.Dataset = &f.dataset;
  f.cursor.FilterRecord = [&f](uint8_t* recordBuffer, TDVECursorDataset*) {
    return f.ValueOf(std::vector<uint8_t>(recordBuffer, recordBuffer + f.current.size()), fK) % 2 == 0;
  };
  TDVERecordBitmap& bitmap = f.Table().CursorRecordBitmap(f.cursor);
  // Returns K of the record read, or -1 when there is none; every stored K is positive, so the two
  // cannot be confused.
  const auto read = [&](TDVEGetRecordMode mode) {
    if (f.Table().GetRecordBuffer(f.cursor, mode) != grrOK) return -1;
    return f.ValueOf(f.current, fK);
  };
  // Deactivating the bitmap forces the next read to fill it again, this time with a limit of two
  // rows and from the beginning. Each check below starts from such a cut view.
  const auto cutRead = [&] {
    bitmap.SetActive(false);
    f.cursor.VisibleRowsWanted = 2;
    f.cursor.FirstPosition = true;
    f.cursor.LastPosition = false;
    return read(grmNext);
  };
  // Forward: the two of the cut, then on through the whole view.
  EXPECT_EQ(cutRead(), 10);
  EXPECT_EQ(read(grmNext), 8);
  EXPECT_TRUE(bitmap.Cut());
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  std::vector<int32_t> rest;
  // The third read goes past the two rows of the cut, which makes the view fill completely; the
  // walk continues at 6 without repeating or skipping a record.
  for (int32_t k; (k = read(grmNext)) != -1;) rest.push_back(k);
  EXPECT_EQ(rest, (std::vector<int32_t>{6, 4, 2}));
  EXPECT_FALSE(bitmap.Cut());
  // The count, and the last record.
  EXPECT_EQ(cutRead(), 10);
  EXPECT_EQ(f.Table().GetRecordCount(f.cursor, true), 5);
  EXPECT_EQ(cutRead(), 10);
  f.cursor.LastPosition = true;
  EXPECT_EQ(read(grmPrior), 2);
  // A delete of the view's records takes all five.
  EXPECT_EQ(cutRead(), 10);
  // The bitmap holds only K 10 and 8 at this point. Deleting from it as it stands would leave 6, 4
  // and 2 behind.
  EXPECT_TRUE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.Rows(), (Rows{{1, 99}, {3, 97}, {5, 95}, {7, 93}, {9, 91}}));
}

TYPED_TEST(VisibleRecords, AnUpdateIsRefusedBeforeItChangesTheRecord) {
  struct Case {
    std::vector<const char16_t*> names;
    std::vector<int32_t> values;
    int32_t code;
    const char* message;
  };
  // In the count error, ItemNo is the number of values and ItemCount the number of names. Two
  // empty lists are refused as well, though their counts agree.
  const Case cases[] = {
      {{u"K", u"V", u"K"}, {1, 2}, 11448, "Invalid item number - ItemNo = 2, ItemCount = 3 - Native error: 11448"},
      {{}, {}, 11448, "Invalid item number - ItemNo = 0, ItemCount = 0 - Native error: 11448"},
      {{u"V", u"W"}, {1, 2}, 11447, "Cannot find field W in table T - Native error: 11447"},
  };
  for (const Case& c : cases) {
    // Each case gets its own table, so one refusal cannot affect the next.
    TypeParam f;
    f.Create();
    f.Add(1, 1);
    f.Add(2, 2);
    // Only the memory table counts its reads. The branch must be discarded at compile time,
    // because the disk table has no Reads method.
    if constexpr (std::is_same_v<TypeParam, MemoryFixture>) {
      const int64_t reads = f.table->Reads();
      EXPECT_DVE_ERROR(f.Update(c.names, c.values), c.code, c.message);
      // The count check comes before the first read.
      if (c.code == 11448) {
        EXPECT_EQ(f.table->Reads(), reads);
      }
    } else {
      EXPECT_DVE_ERROR(f.Update(c.names, c.values), c.code, c.message);
    }
    // In the last case V is valid and comes before the unknown W, so unchanged rows show that no
    // field was written before the refusal.
    EXPECT_EQ(f.Rows(), (Rows{{1, 1}, {2, 2}})) << c.message;
    EXPECT_EQ(f.cursor.EditRecordBuffer, nullptr);
  }
}

TYPED_TEST(VisibleRecords, AViewWithCheckOptionKeepsItsRecordsIn) {
  auto& f = this->f;
  f.Create();
  for (int32_t k = 1; k <= 3; ++k) f.Add(k, k);
  f.View([](int32_t k) { return k < 10; });
  f.cursor.IsViewWithCheckOption = true;
  f.cursor.ViewName = u"Small";
  f.Update({u"K"}, {5});
  EXPECT_EQ(f.Rows(), (Rows{{5, 1}, {5, 2}, {5, 3}}));
  // The new value 10 fails the filter k < 10, whereas 5 above passed it and was accepted.
  EXPECT_DVE_ERROR(f.Update({u"K"}, {10}), 12608,
                   "Error - cannot update record in table 'T' from view 'Small' with CHECK OPTION. Record with such "
                   "field values does not belong to this view. - Native error: 12608");
  EXPECT_EQ(f.Rows(), (Rows{{5, 1}, {5, 2}, {5, 3}}));
}

// A view that still shows a record gone from the table: the walk cannot
// read it, the delete with 11466, the update with 11449, and the records
// visited before it stay changed.
TEST(VisibleRecordsMemory, ARecordTheWalkCannotReadIsAnError) {
  struct Case {
    bool update;
    int32_t code;
  };
  for (const Case c : {Case{false, 11466}, Case{true, 11449}}) {
    MemoryFixture f;
    f.Create();
    for (int32_t k = 1; k <= 4; ++k) f.Add(k, k);
    // The view holds 2 records and 3 remain stored after the delete below, so the check on the
    // record count passes and the walk itself meets the lost record.
    f.View([](int32_t k) { return k <= 2; });
    // Record numbers in the view start at 1, so this is the record with K 2 and the walk handles K
    // 1 before it.
    const TDVERecordID gone = f.Table().CursorRecordBitmap(f.cursor).GetRecordIDByRecNo(2);
    f.cursor.CurrentRecordID = gone;
    f.Table().IndexManager()->DeleteRecord(f.cursor);
    // A separate copy is handed over, so gone keeps the page number needed for the expected
    // message.
    TDVERecordID id = gone;
    f.Table().RecordManager()->DeleteRecord(id, f.SessionID());
    const std::string message = "Error - cannot load record (PageNo = " + std::to_string(gone.PageNo) +
                                ", PageItemNo = 0) in table 'T' - Native error: " + std::to_string(c.code);
    if (c.update) {
      EXPECT_DVE_ERROR(f.Update({u"V"}, {9}), c.code, message);
      // K 1 was updated before the walk stopped at the lost record, and it is not rolled back.
      EXPECT_EQ(f.Rows(), (Rows{{1, 9}, {3, 3}, {4, 4}}));
      EXPECT_EQ(f.cursor.EditRecordBuffer, nullptr);
    } else {
      EXPECT_DVE_ERROR(f.RemoveVisibleRecords(), c.code, message);
      EXPECT_EQ(f.Rows(), (Rows{{3, 3}, {4, 4}}));
    }
  }
}

// Emptying a whole memory table reads none of its records.
TEST(VisibleRecordsMemory, DeletingEveryRecordVisitsNone) {
  MemoryFixture f;
  f.Create();
  for (int32_t k = 1; k <= 50; ++k) f.Add(k, k);
  // Taken after the inserts, so reads made while adding records do not count against the delete.
  const int64_t reads = f.table->Reads();
  EXPECT_TRUE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.table->Reads(), reads);
  EXPECT_EQ(f.Table().InternalGetRecordCount(), 0);
  // A view of every record takes the same path.
  for (int32_t k = 1; k <= 5; ++k) f.Add(k, k);
  f.View([](int32_t) { return true; });
  // Taken again after View, because building the bitmap passes records through the filter and may
  // read them.
  const int64_t viewed = f.table->Reads();
  EXPECT_TRUE(f.RemoveVisibleRecords());
  EXPECT_EQ(f.table->Reads(), viewed);
  EXPECT_EQ(f.Table().InternalGetRecordCount(), 0);
}

}  // namespace
}  // namespace dve
