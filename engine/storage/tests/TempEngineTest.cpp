// The temporary back end: the "TEMP" database's table names and sessions,
// appending rows, BLOB values in the table's BLOB file, and table images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "engine/storage/DVETempEngine.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

// Checks the temporary back end through a fixture holding a database, a session, a cursor and one
// row buffer. The cursor's CurrentRecordBuffer points at that buffer, so the table and the helpers
// work on the same bytes. The order of calls matters: the buffer takes its size from the created
// table, and a BLOB value must be written after the row is reset and before it is inserted. Rows
// are then read back by number, through an index, or from a table image loaded into a second
// table.
TDVEFieldDef* AddField(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// A temporary table (N integer, Note BLOB) of a "TEMP" database of its own.
struct TemporaryTable {
  TemporaryTable() {
    db.ConnectSession(session);
    cursor.Session = &session;
    cursor.Temporary = true;
    cursor.TableName = u"Result";
    // The name asked for, "Result", does not survive this call: the database writes a generated
    // name back into cursor.TableName.
    table = static_cast<TDVETemporaryTableData*>(db.CreateTableData(cursor));
  }
  // Members are destroyed in reverse order after this body, so the session is still alive when it
  // is disconnected, and db goes last.
  ~TemporaryTable() { db.DisconnectSession(session); }
  // Kept apart from the constructor so that a test can create the table with its own definitions.
  // Such a test must size row and set CurrentRecordBuffer itself before calling SetRow.
  void Create() {
    TDVEFieldDefs fields;
    AddField(fields, u"N", aftInteger);
    TDVEFieldDef* note = AddField(fields, u"Note", aftBlob);
    note->BLOBBlockSize = 1024;
    note->BLOBCompressionAlgorithm = acaZLIB;
    note->BLOBCompressionMode = 1;
    table->CreateTable(cursor, &fields, nullptr, nullptr);
    row.assign(static_cast<size_t>(table->GetRecordBufferSize()), 0);
    cursor.CurrentRecordBuffer = row.data();
  }
  const TDVEFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }
  // Setting each bit of the null bitmap marks all fields NULL; storing N then makes that one field
  // non-NULL. Note therefore stays NULL until WriteNote is called, and a note from the previous
  // row is dropped.
  void SetRow(int32_t n) {
    std::fill(row.begin(), row.end(), 0);
    std::memset(row.data(), 0xFF, static_cast<size_t>(Defs().NullBitmapSize()));
    SetRecordBufferFieldData(0, Defs(), &n, row.data());
  }
  void WriteNote(const std::string& text) {
    std::unique_ptr<TDVEStream> s = table->InternalCreateBlobStream(cursor, true, 1, bomWrite);
    if (!text.empty()) s->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // Needed for empty text: nothing has been written then, and an unmodified stream would leave
    // the field as it was instead of making it NULL.
    s->SetModified(true);
    table->WriteBLOBFieldToRecordBuffer(cursor, 1, *s);
  }
  // Takes the table and cursor as parameters so that it can also read from a loaded table. The
  // value read is the one referred to by the row in c.CurrentRecordBuffer, so that row must be
  // read in first.
  std::string ReadNote(TDVETemporaryTableData& t, TDVECursor& c) {
    std::unique_ptr<TDVEStream> s = t.InternalCreateBlobStream(c, false, 1, bomRead);
    std::string text(static_cast<size_t>(s->Size()), '\0');
    if (!text.empty()) s->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
  }
  // Appends the row now in the buffer; its number can afterwards be taken from
  // cursor.CurrentRecordID.
  bool Insert() {
    TDVECursor* c = &cursor;
    return table->InsertRecord(c);
  }

  TDVETemporaryDatabaseData db;
  FakeSession session;
  FakeCursor cursor;
  TDVETemporaryTableData* table = nullptr;
  // The cursor keeps a raw pointer into this vector, so whatever resizes it must set
  // CurrentRecordBuffer again.
  std::vector<uint8_t> row;
};

std::string Narrow(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

TEST(TemporaryDatabase, TablesGetFreshNamesAndSessionsShareIdZero) {
  TemporaryTable t;
  EXPECT_EQ(t.db.DatabaseName(), "TEMP");
  EXPECT_TRUE(t.db.Temporary());
  EXPECT_FALSE(t.db.InMemory());
  EXPECT_EQ(t.session.SessionID, 0);
  FakeSession other;
  t.db.ConnectSession(other);
  EXPECT_EQ(other.SessionID, 0);
  t.db.DisconnectSession(other);

  const std::string name = Narrow(t.cursor.TableName);
  // A backward search starting at position 0 can match only there, so this is a "starts with"
  // test.
  EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
  const std::string suffix = "_" + std::to_string(platform::CurrentThreadId());
  // Stops the test before the unsigned subtraction below could wrap round for a name shorter than
  // the suffix.
  ASSERT_GE(name.size(), suffix.size());
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
  EXPECT_EQ(t.table->TableName(), t.cursor.TableName);

  // Two threads at once get two names, each ending with its own thread.
  std::string names[2], suffixes[2];
  std::thread threads[2];
  // Each thread writes only its own array slots, so no lock is needed; i is captured by value
  // because the loop goes on changing it.
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      FakeCursor c;
      c.TableName = u"Asked";
      t.db.CreateTableData(c);
      names[i] = Narrow(c.TableName);
      suffixes[i] = "_" + std::to_string(platform::CurrentThreadId());
    });
  // The joins must come before the arrays are read, as they make the threads' writes visible here.
  for (std::thread& th : threads) th.join();
  EXPECT_NE(names[0], names[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(names[i].rfind("TEMPORARY_TABLE_", 0), 0u) << names[i];
    ASSERT_GE(names[i].size(), suffixes[i].size());
    EXPECT_EQ(names[i].substr(names[i].size() - suffixes[i].size()), suffixes[i]);
  }
  // The fixture's table plus one from each thread.
  EXPECT_EQ(t.db.TableDataCount(), 3);
}

TEST(TemporaryTable, AppendedRowsFillBuffersOfAThousand) {
  TemporaryTable t;
  t.Create();
  EXPECT_TRUE(t.table->Temporary());
  EXPECT_FALSE(t.table->InMemory());
  // 2500 rows at 1000 a buffer take three buffers, the last one half full. Row numbers start at 0,
  // so the last row is 2499.
  for (int32_t n = 0; n < 2500; ++n) {
    t.SetRow(n);
    ASSERT_TRUE(t.Insert()) << n;
    ASSERT_EQ(TDVETemporaryRecordManager::RecordNoOf(t.cursor.CurrentRecordID), n);
  }
  TDVETemporaryRecordManager& m = *t.table->TemporaryRecordManager();
  EXPECT_EQ(m.BufferCount(), 3);
  EXPECT_EQ(m.AllocRecordsBy(), 1000);
  EXPECT_EQ(m.RecordsPerPage(), 10);
  std::vector<uint8_t> out(t.row.size());
  ASSERT_TRUE(m.ReadRecord(2499, out.data()));
  int32_t n = 0;
  GetRecordBufferFieldData(0, t.Defs(), &n, out.data());
  EXPECT_EQ(n, 2499);

  // Positions by record number: 0 and 1 both give the first row.
  for (int64_t recNo : {0, 1}) {
    t.table->InternalSetRecNo(t.cursor, recNo);
    EXPECT_EQ(TDVETemporaryRecordManager::RecordNoOf(t.cursor.CurrentRecordID), 0) << recNo;
  }
  // Record numbers count from 1 and row numbers from 0: record 2500 is row 2499.
  t.table->InternalSetRecNo(t.cursor, 2500);
  EXPECT_EQ(t.table->InternalGetRecNo(t.cursor), 2500);
  // Row 2^32 has 0 in its low 32 bits, so comparing those first would place it before row 5. The
  // result 1 shows that the high bits count first.
  EXPECT_EQ(t.table->CompareRecordID(TDVETemporaryRecordManager::RecordIDOf(int64_t{1} << 32), {5, 0}), 1);
  EXPECT_EQ(t.table->GetBitmapRecNoByRecordID(TDVETemporaryRecordManager::RecordIDOf(77)), 77);

  // Rows never change.
  EXPECT_FALSE(t.table->UpdateRecord(t.cursor));
  EXPECT_FALSE(t.table->DeleteRecord(t.cursor));
  EXPECT_DVE_ERROR(t.table->DeleteVisibleRecords(t.cursor), 11301,
                   "Error - operation is not supported - Native error: 11301");
}

TEST(TemporaryTable, ABLOBFieldWrittenTwicePointsToTheSecondValue) {
  TemporaryTable t;
  t.Create();
  ASSERT_NE(t.table->BLOBFile(), nullptr);
  t.SetRow(1);
  t.WriteNote("first value");
  // The file's size between the two writes is the offset at which the second value must start.
  const int64_t afterFirst = t.table->BLOBFile()->Size();
  // The row stores the value's offset in the BLOB file. Offset 0 is a real position, that of the
  // first value, so NULL has to be told from the null bitmap and not from a zero here.
  EXPECT_EQ(platform::GetU64(t.row.data() + t.Defs().GetDef(1)->MemoryOffset), 0u);
  t.WriteNote("the second value");
  EXPECT_GT(t.table->BLOBFile()->Size(), afterFirst) << "values are only appended";
  EXPECT_EQ(platform::GetU64(t.row.data() + t.Defs().GetDef(1)->MemoryOffset), static_cast<uint64_t>(afterFirst));
  EXPECT_EQ(t.ReadNote(*t.table, t.cursor), "the second value");
  // An empty value makes the field NULL; a NULL field reads as empty.
  t.WriteNote("");
  EXPECT_TRUE(DVEIsFieldNull(t.row.data(), 1));
  EXPECT_EQ(t.ReadNote(*t.table, t.cursor), "");
  // A stream that was not changed leaves the field alone.
  t.WriteNote("third");
  std::unique_ptr<TDVEStream> untouched = t.table->InternalCreateBlobStream(t.cursor, false, 1, bomReadWrite);
  // The whole row is copied, so a change to either the null bitmap or the stored offset would
  // show.
  const std::vector<uint8_t> before = t.row;
  t.table->WriteBLOBFieldToRecordBuffer(t.cursor, 1, *untouched);
  EXPECT_EQ(t.row, before);
}

TEST(TemporaryTable, ImageWithRowsAndBLOBValuesReloads) {
  TemporaryTable t;
  t.Create();
  for (int32_t n = 0; n < 1200; ++n) {
    t.SetRow(n);
    // Rows 0, 500 and 1000 get notes. This has to stand between SetRow, which makes Note NULL, and
    // Insert, which takes the row as it is.
    if (n % 500 == 0) t.WriteNote("note " + std::to_string(n));
    ASSERT_TRUE(t.Insert());
  }
  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaNone, 0, 0, false);
  EXPECT_EQ(s.Position(), s.Size());

  FakeCursor c;
  c.Session = &t.session;
  TDVETemporaryTableData* loaded = static_cast<TDVETemporaryTableData*>(t.db.CreateTableData(c));
  const std::u16string asked = loaded->TableName();
  // Saving left the position at the end of the image, so it is rewound before loading.
  s.SetPosition(0);
  loaded->LoadTableFromStream(c, s);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_NE(loaded->TableName(), asked) << "a loaded temporary table takes a fresh name";
  EXPECT_NE(loaded->TableName(), t.table->TableName());
  ASSERT_EQ(loaded->RecordManager()->GetRecordCount(), 1200);
  std::vector<uint8_t> r(t.row.size());
  c.CurrentRecordBuffer = r.data();
  // 999 and 1000 lie on either side of a buffer boundary and 1199 is the last row; 0, 500 and 1000
  // have notes, the others must read as empty.
  for (int32_t n : {0, 1, 500, 999, 1000, 1199}) {
    ASSERT_TRUE(loaded->TemporaryRecordManager()->ReadRecord(n, r.data()));
    // Starts at a number no row holds, so a field that was not read cannot pass.
    int32_t value = -1;
    GetRecordBufferFieldData(0, loaded->FieldManager()->FieldDefs(), &value, r.data());
    EXPECT_EQ(value, n);
    EXPECT_EQ(t.ReadNote(*loaded, c), n % 500 == 0 ? "note " + std::to_string(n) : "") << n;
  }
}

// Global because the report handler is a lambda without captures and cannot reach a local vector.
std::vector<std::u16string> gStoreReports;

TEST(TemporaryTable, InsertedRowsReachTheIndexesAndTheirPagesGoWithTheTable) {
  gStoreReports.clear();
  DVESetStoreReport([](int32_t, const std::u16string& message) { gStoreReports.push_back(message); });
  {
    // The inner block destroys the table and its database while the report handler is still
    // installed, so that pages left behind are reported before the check at the end.
    TemporaryTable t;
    TDVEFieldDefs fields;
    AddField(fields, u"N", aftInteger);
    TDVEIndexDefs indexes;
    TDVEIndexDef* byN = indexes.AddCreated();
    byN->SetName(u"ByN");
    byN->SetColumnCount(1);
    byN->GetIndexColumn(0).SetFieldName(u"N");
    byN->GetIndexColumn(0).Descending = true;
    t.table->CreateTable(t.cursor, &fields, &indexes, nullptr);
    // The index exists before the first insert, so the rows can get into it only through
    // InsertRecord.
    t.table->IndexManager()->CreateAllIndexes(t.session.SessionID);
    t.table->ApplyChanges(0, dbstNone, 0);
    t.row.assign(static_cast<size_t>(t.table->GetRecordBufferSize()), 0);
    t.cursor.CurrentRecordBuffer = t.row.data();
    // These become rows 0, 1 and 2. Descending by N gives 7, 4, 2, which are rows 1, 2, 0.
    for (int32_t n : {2, 7, 4}) {
      t.SetRow(n);
      ASSERT_TRUE(t.Insert());
    }
    std::vector<uint8_t> buffer(t.row.size());
    TDVENavigationInfo nav;
    nav.SessionID = t.session.SessionID;
    nav.IndexID = t.table->IndexManager()->IndexDefs().GetDef(0)->ObjectID;
    nav.RecordBuffer = buffer.data();
    nav.FirstPosition = true;
    nav.GetRecordMode = grmNext;
    std::vector<int64_t> rows;
    for (;;) {
      t.table->IndexManager()->GetRecordBuffer(t.session.SessionID, nav);
      // Any result other than grrOK ends the loop, an error as well as the end; the comparison of
      // rows below catches a walk that stopped early.
      if (nav.GetRecordResult != grrOK) break;
      rows.push_back(TDVETemporaryRecordManager::RecordNoOf(nav.RecordID));
    }
    EXPECT_EQ(rows, (std::vector<int64_t>{1, 2, 0})) << "7, 4, 2 descending";
    t.cursor.CurrentRecordBuffer = nullptr;
  }
  DVESetStoreReport(nullptr);
  EXPECT_TRUE(gStoreReports.empty()) << "index pages were left in the page store";
}

TEST(TemporaryTable, CreatingRefusesNoFieldsAndForeignKeys) {
  TemporaryTable t;
  TDVEFieldDefs none;
  EXPECT_DVE_ERROR(t.table->CreateTable(t.cursor, &none, nullptr, nullptr), 10132,
                   "Error creating table - no fields were specified - Native error: 10132");
  TDVEFieldDefs fields;
  AddField(fields, u"N", aftInteger);
  TDVEConstraintDefs constraints;
  // The foreign key is left blank: its mere presence is enough for the refusal.
  constraints.AddFK();
  EXPECT_DVE_ERROR(t.table->CreateTable(t.cursor, &fields, nullptr, &constraints), 11426,
                   "Foreign keys are not supported in temporary tables - Native error: 11426");
  // Without BLOB fields there is no BLOB file.
  t.table->CreateTable(t.cursor, &fields, nullptr, nullptr);
  EXPECT_EQ(t.table->BLOBFile(), nullptr);
  EXPECT_DVE_ERROR(t.table->InternalCreateBlobStream(t.cursor, true, 0, bomWrite), 10140);
  // The cursor pointer itself is valid; what is missing is the row buffer, and that alone must
  // raise 10135.
  TDVECursor* noRow = &t.cursor;
  t.cursor.CurrentRecordBuffer = nullptr;
  EXPECT_DVE_ERROR(t.table->InsertRecord(noRow), 10135);
}

}  // namespace
}  // namespace dve
