// The storage-independent table layer: table data, its managers and the
// database data with the list of open databases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/FakeTableLayer.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Random.h"

namespace dve {

// The SQL layer's parser types, which the table layer only passes on.
class TDVELexer {};
struct TToken {};

namespace {

using testing::FakeCursor;
using testing::FakeDatabaseData;
using testing::FakeSession;
using testing::FakeTableData;
using testing::ListRecordManager;

// Field numbers follow the order of calls, counted from 0. The size stays 0 except for types that
// need one, such as the 20 character string below.
void AddField(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
}

// An index that only records what is asked of it.
class RecordingIndex : public TDVEIndex {
 public:
  // The log is held by reference, so it must outlive the index. In RecordingIndexManager the log
  // is destroyed before the base class's members, so an index must not write to it from a
  // destructor.
  RecordingIndex(TDVEBaseIndexManager* manager, std::vector<std::string>& log) : TDVEIndex(manager), Log(log) {}
  void ClearIndexCache(int32_t sessionID) override { Log.push_back("clear " + std::to_string(sessionID)); }
  void CreateIndex(int32_t sessionID, int32_t pageNo, TDVEIndexDef& def) override {
    // The base version runs first, so a creation that throws leaves no "create" entry.
    TDVEIndex::CreateIndex(sessionID, pageNo, def);
    Log.push_back("create " + std::to_string(pageNo));
  }
  // The flag picks the word, so a test can tell emptying an index from dropping it.
  void DropIndex(int32_t, bool emptyIndex) override { Log.push_back(emptyIndex ? "empty" : "drop"); }
  // Answering grrOK lets a test tell a navigation that reached the index from one the manager
  // refused, which ends in grrError with nothing logged.
  void GetRecordBuffer(int32_t, TDVENavigationInfo& info) override {
    Log.push_back("navigate");
    info.GetRecordResult = grrOK;
  }
  // The overrides from here to CanUpdateRecord give fixed answers and log nothing, so a test
  // cannot learn from the log that one of them was called.
  std::unique_ptr<TDVEObject> CreateIndexPosition() override { return nullptr; }
  void FreeIndexPosition(std::unique_ptr<TDVEObject>& p) override { p.reset(); }
  bool GetIndexPosition(int32_t, const TDVERecordID&, const uint8_t*, TDVEObject*) override { return false; }
  int CompareRecordPositionsInIndex(const TDVEObject*, const TDVEObject*) override { return 0; }
  int64_t GetRecNoByRecordID(int32_t, const TDVERecordID&, const uint8_t*, TDVERecordBitmap*) override { return -1; }
  TDVERecordID GetRecordIDByRecNo(int32_t, int64_t, TDVERecordBitmap*) override { return {}; }
  std::unique_ptr<TDVEObject> CreateSearchInfo() override { return nullptr; }
  void FreeSearchInfo(std::unique_ptr<TDVEObject>& s) override { s.reset(); }
  bool FindRecord(int32_t, bool, bool, const TDVEScanSearchCondition*, const TDVEScanSearchCondition*, uint8_t*,
                  TDVERecordID&, TDVEObject*) override {
    return false;
  }
  // Hands the count straight back, so the result shows which count was passed in.
  int CompareRecordBuffersByIndex(const uint8_t*, const uint8_t*, int32_t count) override { return count; }
  int CompareConditions(const TDVEScanSearchCondition&, const TDVEScanSearchCondition&) override { return 0; }
  int64_t GetApproxRangeRecordCount(int32_t, int64_t, const TDVEScanSearchCondition*,
                                    const TDVEScanSearchCondition*) override {
    return 0;
  }
  bool CanInsertRecord(int32_t, const uint8_t*) override { return true; }
  bool CanUpdateRecord(int32_t, const uint8_t*, const uint8_t*) override { return true; }
  void InsertRecord(TDVECursor&) override { Log.push_back("insert"); }
  void DeleteRecord(TDVECursor&) override { Log.push_back("delete"); }
  void UpdateRecord(TDVECursor&) override { Log.push_back("update"); }
  std::vector<std::string>& Log;
};

// A manager whose factory method makes recording indexes. They share one log, so it shows the
// order of calls across indexes but not which index a line came from.
class RecordingIndexManager : public TDVEBaseIndexManager {
 public:
  using TDVEBaseIndexManager::TDVEBaseIndexManager;
  std::vector<std::string> Log;

 protected:
  std::unique_ptr<TDVEIndex> CreateIndexObject() override { return std::make_unique<RecordingIndex>(this, Log); }
};

// One table "T" in its own database, seen by one cursor of session 1. The database is declared
// first and so destroyed last, after the session and the cursor.
struct Fixture {
  Fixture() {
    cursor.TableName = u"T";
    cursor.Session = &session;
    session.SessionID = 1;
    // The cast holds only as long as the fake database makes FakeTableData objects. The pointer is
    // borrowed: the fixture does not delete the table.
    table = static_cast<FakeTableData*>(db.CreateTableData(cursor));
  }
  // Gives the table its fields. Before that it has no record layout, and asking for its buffer
  // size raises an error.
  void Create(TDVEFieldDefs& fields) { table->CreateTable(cursor, &fields, nullptr, nullptr); }
  FakeDatabaseData db;
  FakeSession session;
  FakeCursor cursor;
  FakeTableData* table = nullptr;
};

TEST(TableData, CountersWrapAndRecordTheOperation) {
  Fixture f;
  // The counter is 32 bits wide and does not saturate: 0xFFFFFFFF + 1 gives 0. States can
  // therefore be compared for equality but not for which is newer.
  f.table->MutableTableState().TableState = 0xFFFFFFFF;
  f.table->IncrementTableState(ltoInsert);
  EXPECT_EQ(f.table->TableState().TableState, 0u);
  EXPECT_EQ(f.table->GetLastTableOperation(), ltoInsert);
  // This counter wraps at one byte: 255 + 1 gives 0.
  f.table->MutableTableState().TableMetaDataState = 255;
  f.table->IncrementTableMetaDataState(ltoAddIndex);
  EXPECT_EQ(f.table->TableState().TableMetaDataState, 0);
  EXPECT_EQ(f.table->LoadTableState().LastTableOperation, ltoAddIndex);
  // A single draw proves little here; the RandomObjectID test at the end forces the case in which
  // the first draw is all ones.
  EXPECT_NE(TDVETableData::RandomTableState(), 0xFFFFFFFFu);
  // The first call leaves the value 1, and the second must neither clear it nor add to it.
  f.table->SetTableFailureFlag(true, false);
  f.table->SetTableFailureFlag(false, true);  // skipped
  EXPECT_EQ(f.table->TableState().TableFailureFlags, 1);
  // A table that has not been created yet has the id -1.
  EXPECT_EQ(f.table->TableID(), -1);
}

TEST(TableData, CreatingGivesObjectIdsALayoutAndAutoIncrementSequences) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"Id", aftAutoInc);
  AddField(fields, u"Name", aftString, 20);
  f.Create(fields);
  const TDVEFieldDefs& defs = f.table->FieldManager()->FieldDefs();
  EXPECT_EQ(fields.GetDef(0)->ObjectID, 1);  // the caller's list takes the new ids
  EXPECT_EQ(defs.GetDef(1)->ObjectID, 2);
  // The record starts with one byte of null flags, then Id takes 4 bytes at offset 1, so Name
  // begins at 1 + 4 = 5.
  EXPECT_EQ(defs.GetDef(1)->MemoryOffset, 5);
  // A string of size 20 takes 21 bytes, which makes 26 in all, the same number the cursor reports
  // as its RecordSize.
  EXPECT_EQ(f.table->GetRecordBufferSize(), 1 + 4 + 21);
  // Creating the table also fills in the layout of the cursor it was called with, though that
  // cursor has not been opened.
  EXPECT_EQ(f.cursor.FieldValuesOffset, 1);
  EXPECT_EQ(f.cursor.RecordSize, 26);
  // The field keeps just the object id of its sequence; the definition itself is looked up in the
  // sequence manager. Its name is built from the table and field names.
  const TDVESequenceDef* s = f.table->SequenceManager()->GetSequenceDef(defs.GetDef(0)->SequenceDefObjectId);
  EXPECT_EQ(s->Name(), u"$S_Autoinc$T$Id");
  EXPECT_EQ(s->DataType, bftSignedInt32);
}

TEST(TableData, BLOBFieldsNeedABlockSize) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"B", aftBlob);
  fields.GetDef(0)->BLOBBlockSize = 0;
  // This test calls CreateFieldManager directly instead of going through CreateTable, so it makes
  // the sequence manager itself first.
  f.table->CreateSequenceManager();
  EXPECT_DVE_ERROR(f.table->CreateFieldManager(fields), 10421,
                   "BLOB block size should be > 0 for field B - Native error: 10421");
  // The table still reports its BLOB field after the error, so the block size is checked once the
  // definitions are already in place.
  EXPECT_TRUE(f.table->BLOBFieldsPresent());
  FakeTableData empty(&f.db);
  EXPECT_DVE_ERROR(empty.GetRecordBufferSize(), 10131);
}

TEST(TableData, CursorsRegisterAndTheBufferCacheLivesWhileAnyIsOpen) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  f.Create(fields);
  f.table->SetComment(u"note");
  FakeCursor second;
  second.Session = &f.session;
  // Opening copies the table's comment to the cursor and makes the buffer cache. Its buffers hold
  // 5 bytes: 1 of null flags and 4 of the integer.
  f.table->OpenTable(f.cursor);
  f.table->OpenTable(second);
  EXPECT_TRUE(f.cursor.IsOpen);
  EXPECT_EQ(f.cursor.Comment, u"note");
  ASSERT_NE(f.table->RecordBufferCache(), nullptr);
  EXPECT_EQ(f.table->RecordBufferCache()->BufferSize(), 5);
  // The second cursor is still open, so the cache has to survive this close. The next close
  // removes the last cursor, and the cache goes with it.
  f.table->CloseTable(f.cursor);
  EXPECT_NE(f.table->RecordBufferCache(), nullptr);
  f.table->CloseTable(second);
  EXPECT_EQ(f.table->RecordBufferCache(), nullptr);

  FakeCursor orphan;  // no session
  f.table->OpenTable(orphan);
  // Opening does without a session but closing needs one. The cursor leaves the list before the
  // error is raised, so the list is empty afterwards.
  EXPECT_DVE_ERROR(f.table->CloseTable(orphan), 11631, "Nil pointer occured - Native error: 11631");
  EXPECT_TRUE(f.table->CursorList().empty());
}

TEST(TableData, IndexCachesOfASessionGoWithItsLastCursor) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  f.Create(fields);
  auto manager = std::make_unique<RecordingIndexManager>(f.table);
  // The plain pointer is taken before the move, because the table owns the manager from
  // UseIndexManager on.
  RecordingIndexManager* im = manager.get();
  TDVEIndexDef* def = im->IndexDefs().AddCreated();
  def->SetName(u"I");
  def->ObjectID = 50;
  f.table->UseIndexManager(std::move(manager));
  // Opened up front, so that there is an index object which can log the clearing of its cache.
  im->OpenIndex(50);

  FakeCursor same, other;
  FakeSession otherSession;
  otherSession.SessionID = 2;
  same.Session = &f.session;
  other.Session = &otherSession;
  // One exclusive cursor makes the table report itself exclusive, and that lasts while this cursor
  // stays open.
  other.Exclusive = true;
  f.table->OpenTable(f.cursor);
  f.table->OpenTable(same);
  f.table->OpenTable(other);
  f.table->CloseTable(f.cursor);
  EXPECT_TRUE(im->Log.empty());  // the session still has a cursor
  EXPECT_TRUE(f.table->Exclusive());
  f.table->CloseTable(same);
  // The cursor of session 2 is still open but does not count: the cache is cleared per session,
  // and session 1 has just closed its last cursor.
  EXPECT_EQ(im->Log, (std::vector<std::string>{"clear 1"}));
}

TEST(TableData, StreamGuardsAndLaterOperations) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  f.Create(fields);
  f.table->OpenTable(f.cursor);
  TDVEMemoryStream s;
  // The open cursor is the very one passed in; being open at all is enough for the refusal.
  EXPECT_DVE_ERROR(f.table->LoadTableFromStream(f.cursor, s), 10152,
                   "Cannot load table 'T'. Table is open by another dataset - Native error: 10152");
  // The last argument decides: with false an open table is refused, with true it is saved all the
  // same.
  EXPECT_DVE_ERROR(f.table->SaveTableToStream(s, acaNone, 0, 0, false), 10153);
  f.table->SaveTableToStream(s, acaNone, 0, 0, true);
  // Emptying refuses with the message of deleting.
  EXPECT_DVE_ERROR(f.table->EmptyTable(f.cursor, false), 10072,
                   "Cannot delete table 'T'. Table is open by another dataset - Native error: 10072");
  EXPECT_DVE_ERROR(f.table->ApplyChanges(0, dbstNone, 0), 39998);  // no page store here
  f.table->CloseTable(f.cursor);
}

TEST(TableData, NewTablesDefinitionsAreChecked) {
  Fixture f;
  TDVEFieldDefs fields;
  EXPECT_DVE_ERROR(f.table->CheckFieldDefs(fields), 11429,
                   "Cannot create table 'T'. No fields were defined - Native error: 11429");
  AddField(fields, u"Name", aftInteger);
  // Names are compared without regard to case, and the message quotes the second of the two.
  AddField(fields, u"NAME", aftInteger);
  EXPECT_DVE_ERROR(f.table->CheckFieldDefs(fields), 11430,
                   "Cannot create table 'T'. Duplicate field name 'NAME' - Native error: 11430");
  fields.GetDef(1)->SetName(u"");
  EXPECT_DVE_ERROR(f.table->CheckFieldDefs(fields), 11432);

  TDVEIndexDefs indexes;
  TDVEIndexDef* a = indexes.AddCreated();
  a->SetName(u"a");
  EXPECT_DVE_ERROR(f.table->CheckIndexDefs(indexes), 11434,
                   "Cannot create table 'T'. No fields defined in index 'A' - Native error: 11434");
  // One column is enough to get past the empty index check, so the next error can come from the
  // second primary index.
  a->SetColumnCount(1);
  a->Primary = true;
  TDVEIndexDef* b = indexes.AddCreated();
  b->SetName(u"b");
  b->SetColumnCount(1);
  b->Primary = true;
  EXPECT_DVE_ERROR(f.table->CheckIndexDefs(indexes), 11427);
  // Both indexes are still primary, yet the error is now the one for duplicate names, so names are
  // checked before primary indexes are counted.
  b->SetName(u"A");
  EXPECT_DVE_ERROR(f.table->CheckIndexDefs(indexes), 11428);

  TDVEConstraintDefs constraints;
  constraints.AddNotNull();
  constraints.AddNotNull();  // unnamed ones are named later
  f.table->CheckConstraintDefs(constraints);
  constraints.GetDef(0)->SetName(u"c");
  // Once named, constraints clash whatever the case, as fields do.
  constraints.GetDef(1)->SetName(u"C");
  EXPECT_DVE_ERROR(f.table->CheckConstraintDefs(constraints), 11431);
}

TEST(FieldManager, AutoIncrementFieldsTakeAndRegisterSequenceValues) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"Id", aftAutoInc);
  AddField(fields, u"Small", aftAutoIncSmallint);
  f.Create(fields);
  TDVEBaseFieldManager& fm = *f.table->FieldManager();
  const TDVEFieldDefs& defs = fm.FieldDefs();
  TDVEBaseSequenceManager& sm = *f.table->SequenceManager();
  const int32_t seq = defs.GetDef(0)->SequenceDefObjectId;
  // Changing the definition does not give the session a last value. GetLastVal fails until this
  // session has taken a value itself.
  sm.GetSequenceDef(seq)->LastValue = 10;
  EXPECT_DVE_ERROR(sm.GetLastVal(f.session, seq), 30012,
                   "No SequenceLastValue in session for sequence '$S_Autoinc$T$Id'. Call GetNextVal first - Native "
                   "error: 30012");

  std::vector<uint8_t> rec(static_cast<size_t>(f.table->GetRecordBufferSize()), 0);
  // Every null flag is set, so both auto-increment fields count as empty. Id takes 10 + 1 = 11,
  // and the flag bits 0 and 1 are cleared, which the mask 3 checks.
  rec[0] = 0xFF;
  fm.ApplyAutoIncValuesToRecordBuffer(f.session, rec.data());
  int32_t id = 0;
  std::memcpy(&id, rec.data() + defs.GetDef(0)->MemoryOffset, 4);
  EXPECT_EQ(id, 11);
  EXPECT_EQ(rec[0] & 3, 0);
  EXPECT_EQ(sm.GetLastVal(f.session, seq), 11);

  const int32_t explicitValue = 100;  // a given value raises the last value
  std::memcpy(rec.data() + defs.GetDef(0)->MemoryOffset, &explicitValue, 4);
  fm.ApplyAutoIncValuesToRecordBuffer(f.session, rec.data());
  EXPECT_EQ(sm.GetSequenceDef(seq)->LastValue, 100);
  // Null again, so the 100 still lying in the buffer is ignored and the next value is 100 + 1 =
  // 101.
  rec[0] = 0xFF;
  fm.ApplyAutoIncValuesToRecordBuffer(f.session, rec.data());
  std::memcpy(&id, rec.data() + defs.GetDef(0)->MemoryOffset, 4);
  EXPECT_EQ(id, 101);

  sm.GetNextVal(f.session, seq, 50);  // below the last value: kept
  EXPECT_EQ(sm.GetSequenceDef(seq)->LastValue, 101);
  // The direction of the step decides which explicit values count: going up, 50 is below 101 and
  // ignored; going down, it is further along and becomes the last value.
  sm.GetSequenceDef(seq)->Increment = -1;
  sm.GetNextVal(f.session, seq, 50);  // a negative step takes lower values
  EXPECT_EQ(sm.GetSequenceDef(seq)->LastValue, 50);
  EXPECT_DVE_ERROR(sm.GetNextVal(f.session, 999), 30010, "Sequence #999 not found - Native error: 30010");
}

TEST(SequenceManager, TakenNamesGetARandomSuffix) {
  FakeDatabaseData db;
  TDVEBaseSequenceManager sm(&db);
  // Takes the plain name first, so that the generator below runs into it.
  sm.GetOrCreateSequenceDefByName(u"$S_Linked$T$C");
  // The arguments name the field first and the table second, but the sequence name has them the
  // other way round.
  const std::u16string name = sm.GenerateSequenceName(false, u"C", u"T");
  // The plain name has 13 characters, so anything longer carries a suffix. The suffix is random,
  // which is why only the start is compared.
  ASSERT_GT(name.size(), 13u);
  EXPECT_EQ(name.substr(0, 13), u"$S_Linked$T$C");
  EXPECT_EQ(sm.GetOrCreateSequenceDefByName(u"$s_linked$t$c")->ObjectID, 1);  // found, not made
}

TEST(IndexManager, FansRecordChangesOutAndNavigatesFromExistingRecords) {
  Fixture f;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  f.Create(fields);
  auto manager = std::make_unique<RecordingIndexManager>(f.table);
  RecordingIndexManager* im = manager.get();
  // Neither index is opened here; the manager opens them itself when a record change has to reach
  // them.
  for (int32_t id : {7, 8}) {
    TDVEIndexDef* def = im->IndexDefs().AddCreated();
    def->SetName(id == 7 ? u"I7" : u"I8");
    def->ObjectID = id;
  }
  f.table->UseIndexManager(std::move(manager));
  auto& records = static_cast<ListRecordManager&>(*f.table->RecordManager());

  // Five bytes make one record of this table: a byte of null flags and a 4-byte integer.
  std::vector<uint8_t> rec(5, 0);
  f.cursor.CurrentRecordBuffer = rec.data();
  // The record manager holds no record with this id, so the delete must end quietly without
  // reaching an index.
  f.cursor.CurrentRecordID = {42, 0};
  im->DeleteRecord(f.cursor);  // another session removed it already
  EXPECT_TRUE(im->Log.empty());

  TDVERecordID id;
  records.AddRecord(rec.data(), id, 1);
  f.cursor.CurrentRecordID = id;
  im->InsertRecord(f.cursor);
  // Each index is finished before the next begins: its insert, then the clearing of its cache with
  // -1 in place of a session id.
  EXPECT_EQ(im->Log, (std::vector<std::string>{"insert", "clear -1", "insert", "clear -1"}));
  EXPECT_EQ(im->OpenIndexCount(), 2);

  im->Log.clear();
  TDVENavigationInfo nav;
  nav.IndexID = 7;
  // The manager looks for the starting record first. As 999 does not exist, it answers grrError
  // and never asks the index.
  nav.RecordID = {999, 0};
  im->GetRecordBuffer(1, nav);
  EXPECT_EQ(nav.GetRecordResult, grrError);
  EXPECT_TRUE(im->Log.empty());
  nav.RecordID = id;
  im->GetRecordBuffer(1, nav);
  EXPECT_EQ(im->Log, (std::vector<std::string>{"navigate"}));

  EXPECT_DVE_ERROR(im->OpenIndex(99), 20018, "Index not found - Native error: 20018");
  EXPECT_DVE_ERROR(im->CompareRecordBuffersByIndex(99, rec.data(), rec.data(), 0), 11497);
  // Dropping removes both the definition and the open index object; index 8 keeps its definition.
  im->DropIndex(1, 7);
  EXPECT_EQ(im->IndexDefs().GetCount(), 1);
  EXPECT_EQ(im->FindOpenIndex(7), nullptr);
}

TEST(IndexManager, IndexesNeedTheirManager) {
  std::vector<std::string> log;
  // The base constructor refuses the null manager, so the log is never used.
  EXPECT_DVE_ERROR(RecordingIndex(nullptr, log), 11881, "Nil pointer occured - Native error: 11881");
}

TEST(TableLayerCursor, FieldDataGoesThroughTheTableLayersRoutines) {
  // A projection: visible field 0 shows table field 4.
  TDVEFieldDefs fields;
  for (const char16_t* n : {u"A", u"B", u"C", u"D", u"E"}) AddField(fields, n, aftInteger);
  FakeCursor c;
  c.UseFields(fields);
  // Each delete moves the rest down, so deleting number 0 four times leaves E alone. The full list
  // in FieldDefs keeps its five fields.
  c.VisibleFieldDefs.Mutable().Delete(0);
  c.VisibleFieldDefs.Mutable().Delete(0);
  c.VisibleFieldDefs.Mutable().Delete(0);
  c.VisibleFieldDefs.Mutable().Delete(0);
  c.VisibleFieldDefs.Mutable().GetDef(0)->FieldNoReference = 4;
  uint8_t* rec = c.AllocateRecordBuffer();
  c.InternalInitRecord(rec, false);
  const int32_t in = 31337;
  // Written by the table's field number 4 and read back below as visible field 0, which shows that
  // the reference is followed.
  SetRecordBufferFieldData(4, *c.FieldDefs, &in, rec);
  int32_t out = 0;
  EXPECT_TRUE(c.GetFieldData(0, &out, rec));
  EXPECT_EQ(out, in);
  // A null pointer as the value sets the field to null, and reading it then returns false.
  c.SetFieldData(0, nullptr, rec);
  EXPECT_FALSE(c.GetFieldData(0, &out, rec));
  // Just one field is visible, so 1 is out of range although the table has a field with that
  // number.
  EXPECT_DVE_ERROR(c.GetFieldData(1, &out, rec), 10005);
  c.FreeRecordBuffer(rec);
}

TEST(DatabaseData, SessionIdsFillTheSmallestGap) {
  FakeDatabaseData db;
  EXPECT_EQ(db.GetNewSessionID(), 1);
  FakeSession s1, s2, s4;
  s1.SessionID = 1;
  s2.SessionID = 2;
  s4.SessionID = 4;
  // Connected out of order on purpose: the search for a gap must not depend on the order of
  // arrival. With 1, 2 and 4 taken it gives 3.
  db.ConnectSession(s4);
  db.ConnectSession(s2);
  db.ConnectSession(s1);
  EXPECT_EQ(db.GetNewSessionID(), 3);
  EXPECT_EQ(db.SessionsCount(), 3);
  db.DisconnectSession(s2);
  // Asking for an id reserves nothing. The 3 handed out above was not connected, so with 1 and 4
  // left the smallest gap is 2.
  EXPECT_EQ(db.GetNewSessionID(), 2);
}

TEST(DatabaseData, TablesListsAndStatesOfOpenTables) {
  FakeDatabaseData db;
  FakeSession s;
  FakeCursor c;
  for (const char16_t* n : {u"b", u"A"}) {
    c.TableName = n;
    db.FindOrCreateTableData(c);
  }
  c.TableName = u"B";
  // The first table was opened as "b" and sits at index 0, so no third table is made.
  EXPECT_EQ(db.FindOrCreateTableData(c), db.TableDataAt(0));  // found again, whatever the case
  EXPECT_TRUE(db.TableExists(s, u"a"));
  EXPECT_FALSE(db.TableExists(s, u""));
  // An unknown table gives a default state, not an error, and asking does not create it, as the
  // next line checks.
  EXPECT_EQ(db.GetTableState(u"missing"), TDVETableState{});
  EXPECT_FALSE(db.TableExists(s, u"missing"));
  db.TableDataAt(1)->IncrementTableState(ltoInsert);
  EXPECT_EQ(db.GetTableState(u"a"), db.TableDataAt(1)->TableState());
  EXPECT_NE(db.GetTableState(u"a"), db.GetTableState(u"B"));
  TDVEWideStringList list;
  db.GetTablesList(s, list);
  EXPECT_EQ(list.Count(), 2);
  const TDVETableInfoArray infos = db.GetTablesInfo(true);
  ASSERT_EQ(infos.size(), 2u);
  // The tables were opened as b and then A, but this list has A first.
  EXPECT_EQ(infos[0].TableName, u"A");
  db.FreeTableData(db.TableDataAt(0));
  EXPECT_EQ(db.TableDataCount(), 1);
  // Object ids count from 1 in each database; opening the two tables used none.
  EXPECT_EQ(db.GetNewObjectId(), 1);
  EXPECT_EQ(db.GetNewObjectId(), 2);
}

// Two table names whose case-insensitive checksums agree (a pair found once
// by search) are two open tables.
TEST(DatabaseData, TwoTableNamesWithOneChecksumAreTwoTables) {
  // The rest proves nothing unless the checksums really agree, so a change to the checksum stops
  // the test here.
  ASSERT_EQ(DVECalcWideStringCRC(u"FD97G4DP5P", true), DVECalcWideStringCRC(u"FJXGDM5ME8", true));
  FakeDatabaseData db;
  FakeSession s;
  FakeCursor c;
  c.TableName = u"FD97G4DP5P";
  TDVETableData* first = db.FindOrCreateTableData(c);
  // An equal checksum is not enough for a match: the names themselves must agree too.
  EXPECT_FALSE(db.TableExists(s, u"FJXGDM5ME8"));
  c.TableName = u"fjxgdm5me8";
  TDVETableData* second = db.FindOrCreateTableData(c);
  EXPECT_NE(second, first);
  EXPECT_EQ(db.TableDataCount(), 2);
  c.TableName = u"fd97g4dp5p";
  // The lookup has to pick the right one of two tables with the same checksum, again whatever the
  // case.
  EXPECT_EQ(db.FindTableData(c), first);
}

TEST(DatabaseData, BaseViewsAndMissingStoredFunctionManager) {
  FakeDatabaseData db("D", true);
  FakeSession s;
  EXPECT_DVE_ERROR(db.CreateView(s, u"V", nullptr), 12562, "Error - operation is not supported - Native error: 12562");
  // The base class refuses to create or drop a view, while looking for one simply finds nothing.
  EXPECT_DVE_ERROR(db.DropView(s, u"V", false), 12563);
  EXPECT_EQ(db.FindView(s, u"V"), nullptr);
  EXPECT_DVE_ERROR(db.CreateStoredFunction(s, u"x"), 12006,
                   "Error - Stored Function Manager is not created. Probably you are using old database format "
                   "(before v.5.10). Try to repair the database file. ClassName = TDVEDatabaseData, DatabaseName = "
                   "'D', DatabaseNameUnicode = '', InMemory = True - Native error: 12006");
  std::unique_ptr<TDVEObject> params;
  TDVELexer lexer;
  TToken token;
  // Parsing returns null when there is no stored function manager, whereas creating or finding a
  // function raises an error.
  EXPECT_EQ(db.ParseStoredFunctionParams(s, lexer, nullptr, token, u"F", params), nullptr);
  EXPECT_DVE_ERROR(db.FindStoredFunction(u"f"), 12009);
}

TEST(DatabaseDataList, FindsDatabasesByKindAndName) {
  // The list is reached through a global function and outlives this test, so the databases added
  // here have to be freed at the end.
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  TDVEDatabaseData* memory = list.Add(std::make_unique<FakeDatabaseData>("MEM1", true, false));
  TDVEDatabaseData* temp = list.Add(std::make_unique<FakeDatabaseData>("TEMP1", false, true));
  TDVEDatabaseData* disk =
      list.Add(std::make_unique<FakeDatabaseData>("c:\\data\\one.adb", false, false, u"C:\\Data\\One.adb"));
  EXPECT_EQ(FindDatabaseData(true, false, "mem1", u""), memory);
  EXPECT_EQ(FindDatabaseData(false, true, "TEMP1", u""), temp);
  // The kind has to match as well as the name: TEMP1 exists, but as a temporary database.
  EXPECT_EQ(FindDatabaseData(true, false, "TEMP1", u""), nullptr);
  // The wide name alone finds the disk database, again whatever the case.
  EXPECT_EQ(FindDatabaseData(false, false, "", u"c:\\DATA\\one.ADB"), disk);
  EXPECT_EQ(FindDatabaseData(false, false, "C:\\DATA\\ONE.ADB", u""), disk);  // the ANSI name when no wide one
  for (TDVEDatabaseData* d : {memory, temp, disk}) list.Free(d);
  EXPECT_EQ(FindDatabaseData(true, false, "MEM1", u""), nullptr);
}

TEST(RandomObjectID, IsNeverMinusOne) {
  // Random draws alone make a failure unlikely to show, so the rest of the test forces the bad
  // value.
  for (int i = 0; i < 100; ++i) EXPECT_NE(DVEGetRandomObjectID(), -1);

  // A tick that makes the first draw all ones forces a second draw.
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  const uint32_t seed = 12345;
  platform::SetRandSeed(seed);
  // These repeat the draws the function is about to make. One attempt combines two of them with
  // the clock tick by exclusive or.
  const auto r1 = static_cast<uint32_t>(platform::Random(2147483647));
  const auto r2 = static_cast<uint32_t>(platform::Random(2147483647));
  // Two more draws stand for the second attempt. The seed they leave behind is the proof that
  // exactly two attempts were made.
  platform::Random(2147483647);
  platform::Random(2147483647);
  const uint32_t seedAfterTwoAttempts = platform::RandSeed();
  // The tick cancels both draws and leaves all ones, which is -1. If r1 ^ r2 were 5, the tick
  // would be 0xFFFFFFFA, and 5 ^ 0xFFFFFFFA is 0xFFFFFFFF.
  clock.SetTick(r1 ^ r2 ^ 0xFFFFFFFFu);
  // Back to the same seed, so that the function meets exactly the draws worked out above.
  platform::SetRandSeed(seed);
  EXPECT_NE(DVEGetRandomObjectID(), -1);
  EXPECT_EQ(platform::RandSeed(), seedAfterTwoAttempts);
  platform::SetRandSeed(seed);
  // The table state is drawn in the same way, so the same seed and tick force its second attempt
  // too.
  EXPECT_NE(TDVETableData::RandomTableState(), 0xFFFFFFFFu);
  EXPECT_EQ(platform::RandSeed(), seedAfterTwoAttempts);
}

}  // namespace
}  // namespace dve
