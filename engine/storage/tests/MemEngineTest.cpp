// The in-memory back end: memory tables and their images, the memory
// database's views, comments, table lists and sessions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVEMemImageFormat.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "engine/storage/DVEStoredFunctions.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

constexpr int32_t kSession = 1;

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>((x >> 16) % 11);
  }
  return v;
}

// A memory table "People" (Id integer, Name string[20], Photo BLOB) in a
// memory database of its own, and the cursor and session that made it.
struct MemoryTable {
  explicit MemoryTable(const char* databaseName = "MEM1", const char16_t* tableName = u"People") : db(databaseName) {
    session.SessionID = kSession;
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = tableName;
    cursor.Comment = u"friends";
    table = static_cast<TDVEMemoryTableData*>(db.CreateTableData(cursor));
  }
  void Create(TDVECompressionAlgorithm blobAlgorithm = acaZLIB) {
    TDVEFieldDefs fields;
    Add(fields, u"Id", aftInteger);
    Add(fields, u"Name", aftString, 20);
    TDVEFieldDef* photo = Add(fields, u"Photo", aftBlob);
    photo->BLOBBlockSize = 4096;
    photo->BLOBCompressionAlgorithm = blobAlgorithm;
    photo->BLOBCompressionMode = 1;
    table->CreateTable(cursor, &fields, nullptr, nullptr);
  }
  static TDVEFieldDef* Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
    return f;
  }
  const TDVEFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }
  const TDVEFieldDef& Photo() const { return *Defs().GetDef(2); }

  // A row as the transactional layer hands it to the record manager: the
  // BLOB value is a block of the table that the stored row owns.
  std::vector<uint8_t> Row(int32_t id, const char* name, const std::vector<uint8_t>* photo) {
    std::vector<uint8_t> r(static_cast<size_t>(table->GetRecordBufferSize()), 0);
    std::memset(r.data(), 0xFF, static_cast<size_t>(Defs().NullBitmapSize()));
    SetRecordBufferFieldData(0, Defs(), &id, r.data());
    SetRecordBufferFieldData(1, Defs(), name, r.data());
    if (photo) {
      auto stream = DVECreateBLOBValueStream(Photo(), 2, r.data(), bomWrite, table->BLOBValues());
      if (!photo->empty()) stream->WriteBuffer(photo->data(), static_cast<int32_t>(photo->size()));
      stream->SetModified(true);
      DVEWriteBLOBStreamToRecordBuffer(Photo(), 2, *stream, r.data(), table->BLOBValues(), [] {});
      SetBLOBModified(false, r.data(), Photo());
    }
    return r;
  }
  int32_t Insert(int32_t id, const char* name, const std::vector<uint8_t>* photo) {
    std::vector<uint8_t> r = Row(id, name, photo);
    TDVERecordID rid;
    EXPECT_TRUE(table->RecordManager()->AddRecord(r.data(), rid, kSession));
    return rid.PageNo;
  }

  TDVEMemoryDatabaseData db;
  FakeSession session;
  FakeCursor cursor;
  TDVEMemoryTableData* table = nullptr;
};

struct StoredRow {
  int32_t Slot;
  int32_t Id;
  std::string Name;
  bool PhotoNull;
  std::vector<uint8_t> Photo;
  bool operator==(const StoredRow&) const = default;
};

// Every live row of a table in slot order, its BLOB read back.
std::vector<StoredRow> Rows(TDVEMemoryTableData& t) {
  std::vector<StoredRow> rows;
  TDVEMemoryRecordManager& m = *t.MemoryRecordManager();
  const TDVEFieldDefs& defs = t.FieldManager()->FieldDefs();
  for (int32_t slot = 0; slot < m.AllocatedRecordCount(); ++slot) {
    if (m.IsSlotDeleted(slot) || m.GetRecordCount() == 0) continue;
    const uint8_t* r = m.SlotBuffer(slot);
    StoredRow row{slot, 0, {}, true, {}};
    GetRecordBufferFieldData(0, defs, &row.Id, r);
    char name[21] = {};
    if (GetRecordBufferFieldData(1, defs, name, r)) row.Name = name;
    row.PhotoNull = DVEIsFieldNull(r, 2);
    if (!row.PhotoNull) {
      auto stream = DVECreateBLOBValueStream(*defs.GetDef(2), 2, r, bomRead, t.BLOBValues());
      row.Photo.resize(static_cast<size_t>(stream->Size()));
      if (!row.Photo.empty()) stream->ReadBuffer(row.Photo.data(), static_cast<int32_t>(row.Photo.size()));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A table image loaded into a new table data of a second memory database.
struct Reloaded {
  Reloaded() : target("MEM2", u"Loading") {}
  void Load(TDVEMemoryStream& s) { target.table->LoadTableFromStream(target.cursor, s); }
  MemoryTable target;
};

TEST(MemoryTableImage, RowsComeBackInTheirSlotsWithTheirBLOBValues) {
  MemoryTable t;
  t.Create();
  const std::vector<uint8_t> photo0 = Bytes(9000, 1);
  const std::vector<uint8_t> photo2 = Bytes(100, 2);
  ASSERT_EQ(t.Insert(1, "Ann", &photo0), 0);
  ASSERT_EQ(t.Insert(2, "Bob", nullptr), 1);
  ASSERT_EQ(t.Insert(3, "Cy", &photo2), 2);
  TDVERecordID second{1, 0};
  ASSERT_TRUE(t.table->RecordManager()->DeleteRecord(second, kSession));
  const std::vector<StoredRow> before = Rows(*t.table);
  ASSERT_EQ(before.size(), 2u);

  for (TDVECompressionAlgorithm algorithm : {acaNone, acaZLIB, acaBZIP}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    TDVEMemoryStream s;
    s.Write("prefix", 6);
    t.table->SaveTableToStream(s, algorithm, 6, 65536, false);
    const int64_t end = s.Position();
    EXPECT_EQ(end, s.Size());
    const memimage::THeader h = memimage::DecodeHeader(s.Buffer() + 6);
    EXPECT_EQ(std::string(h.Signature, 4), "DVS5");
    EXPECT_EQ(h.Version, 13.0);
    EXPECT_EQ(h.RecordCount, 2);
    EXPECT_EQ(h.NumBlocks, 0);
    EXPECT_EQ(h.CompressionAlgorithm, algorithm);
    EXPECT_EQ(h.CompressionMode, 6);
    if (algorithm == acaNone) {
      EXPECT_EQ(h.StoredSize, 65536);
      EXPECT_EQ(h.UncompressedSize, 0);
    } else {
      // The body follows the 108 bytes of header, name, dates, state,
      // comment and counter.
      EXPECT_GT(h.UncompressedSize, 0);
      EXPECT_EQ(h.StoredSize, end - 6 - 108);
    }

    Reloaded r;
    s.SetPosition(6);
    r.Load(s);
    EXPECT_EQ(s.Position(), end);
    TDVEMemoryTableData& loaded = *r.target.table;
    EXPECT_EQ(loaded.TableName(), u"People");
    EXPECT_EQ(loaded.Comment(), u"friends");
    EXPECT_EQ(r.target.cursor.Comment, u"friends");
    EXPECT_EQ(loaded.CreationDate(), t.table->CreationDate());
    EXPECT_EQ(loaded.TableState(), t.table->TableState());
    EXPECT_EQ(loaded.LoadedRecordCount(), 2);
    EXPECT_EQ(Rows(loaded), before);
    EXPECT_EQ(loaded.MemoryRecordManager()->GetRecNoBySlot(0), 1);
    EXPECT_EQ(loaded.MemoryRecordManager()->GetRecNoBySlot(2), 2);
    EXPECT_EQ(loaded.BLOBValues().Count(), 2);
  }
}

// The slots in the order of the table's first index.
std::vector<int32_t> IndexOrder(TDVEMemoryTableData& t) {
  TDVEBaseIndexManager& indexes = *t.IndexManager();
  std::vector<uint8_t> buffer(static_cast<size_t>(t.GetRecordBufferSize()));
  TDVENavigationInfo nav;
  nav.SessionID = kSession;
  nav.IndexID = indexes.IndexDefs().GetDef(0)->ObjectID;
  nav.RecordBuffer = buffer.data();
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  std::vector<int32_t> slots;
  for (;;) {
    indexes.GetRecordBuffer(kSession, nav);
    if (nav.GetRecordResult != grrOK) break;
    slots.push_back(nav.RecordID.PageNo);
  }
  return slots;
}

TEST(MemoryTableImage, IndexPagesTravelWithTheImage) {
  MemoryTable t;
  TDVEFieldDefs fields;
  MemoryTable::Add(fields, u"Id", aftInteger);
  MemoryTable::Add(fields, u"Name", aftString, 20);
  TDVEIndexDefs indexes;
  TDVEIndexDef* byId = indexes.AddCreated();
  byId->SetName(u"ById");
  byId->SetColumnCount(1);
  byId->GetIndexColumn(0).SetFieldName(u"Id");
  t.table->CreateTable(t.cursor, &fields, &indexes, nullptr);
  t.table->IndexManager()->CreateAllIndexes(kSession);
  t.table->Cache()->ApplyChanges(t.table->TableState().TableState, dbstNone, 0);
  const TDVEFieldDefs& defs = t.table->FieldManager()->FieldDefs();
  std::vector<uint8_t> row(static_cast<size_t>(t.table->GetRecordBufferSize()));
  for (int32_t id : {50, 30, 90, 10, 70}) {
    std::memset(row.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
    SetRecordBufferFieldData(0, defs, &id, row.data());
    SetRecordBufferFieldData(1, defs, "n", row.data());
    ASSERT_TRUE(t.table->RecordManager()->AddRecord(row.data(), t.cursor.CurrentRecordID, kSession));
    t.cursor.CurrentRecordBuffer = row.data();
    t.table->IndexManager()->InsertRecord(t.cursor);
    t.table->Cache()->ApplyChanges(t.table->TableState().TableState, dbstNone, 0);
  }
  t.cursor.CurrentRecordBuffer = nullptr;
  const std::vector<int32_t> order = {3, 1, 0, 4, 2};
  ASSERT_EQ(IndexOrder(*t.table), order);

  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaZLIB, 1, 0, false);
  Reloaded r;
  s.SetPosition(0);
  r.Load(s);
  ASSERT_EQ(r.target.table->IndexManager()->IndexDefs().GetCount(), 1);
  EXPECT_EQ(r.target.table->IndexManager()->IndexDefs().GetDef(0)->Name(), u"ById");
  EXPECT_EQ(IndexOrder(*r.target.table), order);
}

TEST(MemoryTableImage, CompressedImagesLoadFromAnyOffsetPlainOnesFromTheirOwn) {
  MemoryTable t;
  t.Create();
  const std::vector<uint8_t> photo = Bytes(3000, 3);
  t.Insert(7, "Dee", &photo);
  for (TDVECompressionAlgorithm algorithm : {acaNone, acaZLIB}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    TDVEMemoryStream written;
    written.Write("0123456789", 10);
    t.table->SaveTableToStream(written, algorithm, 1, 0, false);
    // The same bytes three bytes earlier in another stream.
    TDVEMemoryStream moved;
    moved.Write("abc", 3);
    moved.Write(written.Buffer() + 10, static_cast<int32_t>(written.Size() - 10));
    moved.SetPosition(3);
    Reloaded r;
    if (algorithm == acaNone) {
      // The BLOB positions in the rows are those of the stream written to.
      written.SetPosition(10);
      r.Load(written);
    } else {
      r.Load(moved);
    }
    EXPECT_EQ(Rows(*r.target.table), Rows(*t.table));
  }
}

TEST(MemoryTableImage, EmptyTableHasNoRowTable) {
  MemoryTable t;
  t.Create();
  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaNone, 0, 65536, false);
  const memimage::THeader h = memimage::DecodeHeader(s.Buffer());
  EXPECT_EQ(h.RecordCount, 0);
  EXPECT_EQ(h.StoredSize, 65536);
  EXPECT_EQ(h.UncompressedSize, 0);
  EXPECT_EQ(h.CompressionMode, 1) << "mode 0 is written as 1";
  // With one row the image grows by the row table (13 bytes and the flag
  // bytes of the allocated slots), the row and its one BLOB item.
  const int64_t emptySize = s.Size();
  const std::vector<uint8_t> photo = Bytes(10, 4);
  t.Insert(1, "A", &photo);
  TDVEMemoryStream one;
  t.table->SaveTableToStream(one, acaNone, 0, 65536, false);
  const int64_t stored =
      t.table->BLOBValues().Find(DVEGetBLOBHandle(t.table->MemoryRecordManager()->SlotBuffer(0), t.Photo()))->size() -
      12;
  const int64_t flagBytes = (t.table->MemoryRecordManager()->AllocatedRecordCount() + 7) / 8;
  EXPECT_EQ(one.Size() - emptySize, 13 + flagBytes + t.table->GetRecordBufferSize() + 20 + stored);
  Reloaded r;
  s.SetPosition(0);
  r.Load(s);
  EXPECT_EQ(r.target.table->RecordManager()->GetRecordCount(), 0);
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(MemoryTableImage, ItemsAfterTheHeaderAreWrittenInOrder) {
  MemoryTable t;
  t.Create();
  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaNone, 0, 0, false);
  s.SetPosition(memimage::kHeaderSize);
  std::u16string name;
  DVELoadWideStringFromStream(name, s, 1);
  EXPECT_EQ(name, u"People");
  EXPECT_EQ(streamitems::ReadF64(s, 2), t.table->CreationDate());
  uint8_t state[16];
  s.Read(state, 16);
  EXPECT_EQ(TDVETableState::Decode(state), t.table->TableState());
  std::u16string comment;
  DVELoadWideStringFromStream(comment, s, 3);
  EXPECT_EQ(comment, u"friends");
  EXPECT_EQ(streamitems::ReadI64(s, 4), t.db.ObjectIdSequence().LastValue);
}

TEST(MemoryTableImage, LoadingRaisesTheObjectIdCounter) {
  MemoryTable t;
  t.Create();
  t.db.ObjectIdSequence().LastValue = 5000;
  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaNone, 0, 0, false);
  Reloaded r;
  r.target.db.ObjectIdSequence().LastValue = 10;
  s.SetPosition(0);
  r.Load(s);
  EXPECT_EQ(r.target.db.ObjectIdSequence().LastValue, 5000);
}

// An image of the table with one row, with bytes of the header patched.
std::vector<uint8_t> PatchedImage(MemoryTable& t, int offset, const std::vector<uint8_t>& bytes) {
  TDVEMemoryStream s;
  t.table->SaveTableToStream(s, acaNone, 0, 0, false);
  std::vector<uint8_t> image(s.Buffer(), s.Buffer() + s.Size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
  return image;
}

std::vector<uint8_t> VersionBytes(double v) {
  std::vector<uint8_t> b(8);
  platform::PutF64(b.data(), v);
  return b;
}

TEST(MemoryTableImage, BadHeadersAreRefusedAndTheNameIsKept) {
  MemoryTable t;
  t.Create();
  const std::vector<uint8_t> photo = Bytes(50, 5);
  t.Insert(1, "A", &photo);
  struct Case {
    int offset;
    std::vector<uint8_t> bytes;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      {0, {'X', 'V', 'S', '5'}, 10161, "Invalid signature = XVS5. Should be DVS5 - Native error: 10161"},
      {4, VersionBytes(14.0), 10162, ""},
      {4, VersionBytes(std::nan("")), 10162, ""},
      {4, VersionBytes(0.5), 10443, ""},
      {4, VersionBytes(1.005), 10454, ""},
      {4, VersionBytes(1.015), 10455, ""},
      // a row count beyond 32 bits
      {12, {0, 0, 0, 0, 1, 0, 0, 0}, 10165, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<uint8_t> image = PatchedImage(t, c.offset, c.bytes);
    TDVEMemoryStream s;
    s.Write(image.data(), static_cast<int32_t>(image.size()));
    s.SetPosition(0);
    Reloaded r;
    EXPECT_DVE_ERROR(r.Load(s), c.code, c.message);
    EXPECT_EQ(r.target.table->TableName(), u"Loading");
  }
  std::vector<uint8_t> image = PatchedImage(t, 0, {});
  TDVEMemoryStream s;
  s.Write(image.data(), 30);
  s.SetPosition(0);
  Reloaded r;
  EXPECT_DVE_ERROR(r.Load(s), 10160);
}

TEST(MemoryTableImage, DamagedBodiesLeaveNothingBehind) {
  MemoryTable t;
  t.Create();
  const std::vector<uint8_t> photo = Bytes(5000, 6);
  t.Insert(1, "A", &photo);
  t.Insert(2, "B", &photo);
  TDVEMemoryStream plain;
  t.table->SaveTableToStream(plain, acaNone, 0, 0, false);
  const std::vector<uint8_t> image(plain.Buffer(), plain.Buffer() + plain.Size());

  // Cut inside the second row's BLOB item.
  {
    TDVEMemoryStream s;
    s.Write(image.data(), static_cast<int32_t>(image.size() - 100));
    s.SetPosition(0);
    Reloaded r;
    EXPECT_DVE_ERROR(r.Load(s), 10204);
    EXPECT_EQ(r.target.table->RecordManager()->GetRecordCount(), 0);
  }
  // A BLOB item that claims more bytes than the stream holds: refused
  // before anything is allocated for it.
  {
    std::vector<uint8_t> bad = image;
    // The last item's stored size sits 8 bytes before its bytes.
    const int64_t stored =
        t.table->BLOBValues().Find(DVEGetBLOBHandle(t.table->MemoryRecordManager()->SlotBuffer(1), t.Photo()))->size() -
        12;
    const size_t sizeAt = bad.size() - static_cast<size_t>(stored) - 8;
    platform::PutU64(bad.data() + sizeAt, uint64_t{1} << 40);
    TDVEMemoryStream s;
    s.Write(bad.data(), static_cast<int32_t>(bad.size()));
    s.SetPosition(0);
    Reloaded r;
    EXPECT_DVE_ERROR(r.Load(s), 10167);
  }
  // A compressed body that does not decompress.
  {
    TDVEMemoryStream packed;
    t.table->SaveTableToStream(packed, acaZLIB, 1, 0, false);
    std::vector<uint8_t> bad(packed.Buffer(), packed.Buffer() + packed.Size());
    for (size_t i = bad.size() - 20; i < bad.size(); ++i) bad[i] ^= 0x5A;
    TDVEMemoryStream s;
    s.Write(bad.data(), static_cast<int32_t>(bad.size()));
    s.SetPosition(0);
    Reloaded r;
    EXPECT_DVE_ERROR(r.Load(s), 10849);
    EXPECT_EQ(r.target.table->TableName(), u"Loading");
  }
}

// Images damaged at random (bytes changed, the end cut off) either load or
// fail with an engine error; what loads can be walked, in slot order and
// in index order, and checked.
TEST(MemoryTableImage, SeededDamageFailsWithErrorsOnly) {
  MemoryTable t;
  TDVEFieldDefs fields;
  MemoryTable::Add(fields, u"Id", aftInteger);
  MemoryTable::Add(fields, u"Name", aftString, 20);
  TDVEFieldDef* photo = MemoryTable::Add(fields, u"Photo", aftBlob);
  photo->BLOBBlockSize = 512;
  photo->BLOBCompressionAlgorithm = acaNone;
  TDVEIndexDefs indexes;
  TDVEIndexDef* byName = indexes.AddCreated();
  byName->SetName(u"ByName");
  byName->SetColumnCount(1);
  byName->GetIndexColumn(0).SetFieldName(u"Name");
  t.table->CreateTable(t.cursor, &fields, &indexes, nullptr);
  t.table->IndexManager()->CreateAllIndexes(kSession);
  for (int32_t id = 0; id < 40; ++id) {
    const std::vector<uint8_t> bytes = Bytes(static_cast<size_t>(id * 37 % 900), static_cast<uint32_t>(id));
    std::vector<uint8_t> r = t.Row(id, ("n" + std::to_string(id * 7 % 40)).c_str(), id % 3 ? &bytes : nullptr);
    ASSERT_TRUE(t.table->RecordManager()->AddRecord(r.data(), t.cursor.CurrentRecordID, kSession));
    t.cursor.CurrentRecordBuffer = r.data();
    t.table->IndexManager()->InsertRecord(t.cursor);
  }
  t.cursor.CurrentRecordBuffer = nullptr;
  TDVERecordID gone{5, 0};
  ASSERT_TRUE(t.table->RecordManager()->DeleteRecord(gone, kSession));
  t.table->Cache()->ApplyChanges(t.table->TableState().TableState, dbstNone, 0);
  TDVEMemoryStream plain;
  t.table->SaveTableToStream(plain, acaNone, 0, 0, false);
  const std::vector<uint8_t> image(plain.Buffer(), plain.Buffer() + plain.Size());

  std::mt19937 rng(424242);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bad = image;
    if (round % 5 == 4) {
      bad.resize(rng() % bad.size());
    } else {
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
        bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    TDVEMemoryStream s;
    s.Write(bad.data(), static_cast<int32_t>(bad.size()));
    s.SetPosition(0);
    Reloaded r;
    try {
      r.Load(s);
      TDVEMemoryTableData& table = *r.target.table;
      if (table.IndexManager()->IndexDefs().GetCount() > 0) {
        for (const TDVEIndexCheckResult& check : DVECheckTableIndexes(table, kSession)) (void)check;
        IndexOrder(table);
      }
      Rows(table);
      ++loaded;
    } catch (const EDVEException&) {
      ++refused;
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

TEST(MemoryTableImage, TableNameOfAnImage) {
  MemoryTable t;
  t.Create();
  TDVEMemoryStream s;
  s.Write("xy", 2);
  t.table->SaveTableToStream(s, acaNone, 0, 0, false);
  s.SetPosition(2);
  EXPECT_EQ(TDVEMemoryTableData::ReadTableNameFromStream(s), u"People");
  EXPECT_EQ(s.Position(), 2);

  TDVEMemoryStream shortStream;
  shortStream.Write("0123456789", 10);
  shortStream.SetPosition(4);
  EXPECT_EQ(TDVEMemoryTableData::ReadTableNameFromStream(shortStream), u"");
  EXPECT_EQ(shortStream.Position(), 4);
}

TEST(MemoryTableImage, OpenTablesAreNeitherSavedNorLoaded) {
  MemoryTable t;
  t.Create();
  TDVEMemoryStream s;
  FakeCursor other;
  other.Session = &t.session;
  // Registered as the base registers cursors.
  t.table->TDVETableData::OpenTable(other);
  EXPECT_DVE_ERROR(t.table->SaveTableToStream(s, acaNone, 0, 0, false), 10153,
                   "Cannot save table 'People'. Table is open by another dataset - Native error: 10153");
  EXPECT_NO_THROW(t.table->SaveTableToStream(s, acaNone, 0, 0, true));
  s.SetPosition(0);
  EXPECT_DVE_ERROR(t.table->LoadTableFromStream(t.cursor, s), 10152);
  t.table->TDVETableData::CloseTable(other);
}

TEST(MemoryTable, UpdatingAndEmptyingReleaseTheBLOBValues) {
  MemoryTable t;
  t.Create();
  const std::vector<uint8_t> a = Bytes(100, 7), b = Bytes(200, 8);
  t.Insert(1, "A", &a);
  t.Insert(2, "B", &a);
  ASSERT_EQ(t.table->BLOBValues().Count(), 2);
  TDVERecordID first{0, 0};
  // A new value (a temporary one of the buffer) replaces the stored one.
  std::vector<uint8_t> replaced(t.table->MemoryRecordManager()->SlotBuffer(0),
                                t.table->MemoryRecordManager()->SlotBuffer(0) + t.table->GetRecordBufferSize());
  {
    auto stream = DVECreateBLOBValueStream(t.Photo(), 2, replaced.data(), bomWrite, t.table->BLOBValues());
    stream->WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
    stream->SetModified(true);
    DVEWriteBLOBStreamToRecordBuffer(t.Photo(), 2, *stream, replaced.data(), t.table->BLOBValues(), [] {});
  }
  ASSERT_TRUE(IsBLOBModified(replaced.data(), t.Photo()));
  ASSERT_TRUE(t.table->RecordManager()->UpdateRecord(replaced.data(), first, kSession));
  EXPECT_FALSE(IsBLOBModified(replaced.data(), t.Photo())) << "the stored row owns the value now";
  EXPECT_EQ(t.table->BLOBValues().Count(), 2) << "the old value went";
  EXPECT_EQ(Rows(*t.table)[0].Photo, b);
  // An unchanged value stays; a NULL one releases the stored value.
  std::vector<uint8_t> same(t.table->MemoryRecordManager()->SlotBuffer(1),
                            t.table->MemoryRecordManager()->SlotBuffer(1) + t.table->GetRecordBufferSize());
  TDVERecordID second{1, 0};
  ASSERT_TRUE(t.table->RecordManager()->UpdateRecord(same.data(), second, kSession));
  EXPECT_EQ(t.table->BLOBValues().Count(), 2);
  DVESetFieldNull(same.data(), 2, true);
  ASSERT_TRUE(t.table->RecordManager()->UpdateRecord(same.data(), second, kSession));
  EXPECT_EQ(t.table->BLOBValues().Count(), 1);

  t.table->EmptyRecords(kSession);
  EXPECT_EQ(t.table->BLOBValues().Count(), 0);
  EXPECT_EQ(t.table->RecordManager()->GetRecordCount(), 0);
}

// Row changes under the undo log: undone, every value a change brought goes
// and every value it let go comes back with its row; committed, the values
// it let go are released.
TEST(MemoryTable, UndoneChangesReleaseTheirNewBLOBValues) {
  const std::vector<uint8_t> a = Bytes(100, 7), b = Bytes(200, 8), c = Bytes(300, 9);
  // A copy of a stored row, its photo replaced by a new value of the buffer.
  const auto withNewPhoto = [](MemoryTable& t, int32_t slot, const std::vector<uint8_t>& photo) {
    const uint8_t* stored = t.table->MemoryRecordManager()->SlotBuffer(slot);
    std::vector<uint8_t> r(stored, stored + t.table->GetRecordBufferSize());
    auto stream = DVECreateBLOBValueStream(t.Photo(), 2, r.data(), bomWrite, t.table->BLOBValues());
    stream->WriteBuffer(photo.data(), static_cast<int32_t>(photo.size()));
    stream->SetModified(true);
    DVEWriteBLOBStreamToRecordBuffer(t.Photo(), 2, *stream, r.data(), t.table->BLOBValues(), [] {});
    return r;
  };
  const auto update = [](MemoryTable& t, int32_t slot, std::vector<uint8_t> r) {
    ASSERT_TRUE(t.table->RecordManager()->UpdateRecord(r.data(), {slot, 0}, kSession));
  };
  struct Case {
    const char* name;
    std::function<void(MemoryTable&)> change;
    int32_t valuesAfterCommit;
  };
  const Case cases[] = {
      {"insert", [&](MemoryTable& t) { t.Insert(3, "C", &c); }, 3},
      {"update to a new value", [&](MemoryTable& t) { update(t, 0, withNewPhoto(t, 0, c)); }, 2},
      {"update keeping the value",
       [&](MemoryTable& t) {
         const uint8_t* stored = t.table->MemoryRecordManager()->SlotBuffer(0);
         std::vector<uint8_t> r(stored, stored + t.table->GetRecordBufferSize());
         SetRecordBufferFieldData(1, t.Defs(), "Z", r.data());
         update(t, 0, r);
       },
       2},
      {"update to NULL",
       [&](MemoryTable& t) {
         const uint8_t* stored = t.table->MemoryRecordManager()->SlotBuffer(0);
         std::vector<uint8_t> r(stored, stored + t.table->GetRecordBufferSize());
         DVESetFieldNull(r.data(), 2, true);
         update(t, 0, r);
       },
       1},
      {"insert, then a new value for it",
       [&](MemoryTable& t) {
         const int32_t slot = t.Insert(3, "C", &c);
         update(t, slot, withNewPhoto(t, slot, a));
       },
       3},
      {"delete",
       [&](MemoryTable& t) {
         uint8_t* stored = t.table->MemoryRecordManager()->SlotBuffer(1);
         std::vector<uint8_t> r(stored, stored + t.table->GetRecordBufferSize());
         t.table->ClearBLOBFieldsInRecordBuffer(r.data());
         TDVERecordID id{1, 0};
         ASSERT_TRUE(t.table->RecordManager()->DeleteRecord(id, kSession));
       },
       1},
  };
  for (const Case& k : cases) {
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (commit ? ", committed" : ", undone"));
      MemoryTable t;
      t.Create();
      t.Insert(1, "A", &a);
      t.Insert(2, "B", &b);
      const std::vector<StoredRow> before = Rows(*t.table);
      TDVEMemoryRecordManager& m = *t.table->MemoryRecordManager();
      TDVESuspectMark suspect;
      m.SetUndoLogging(true);
      k.change(t);
      if (commit) {
        m.CommitUndo(suspect);
        EXPECT_EQ(t.table->BLOBValues().Count(), k.valuesAfterCommit);
      } else {
        m.UndoTo(0, suspect);
        EXPECT_EQ(t.table->BLOBValues().Count(), 2);
        EXPECT_EQ(Rows(*t.table), before);
      }
      m.SetUndoLogging(false);
      EXPECT_FALSE(suspect.IsSuspect());
    }
  }
}

TEST(MemoryTable, RecordNumbersAndPositions) {
  MemoryTable t;
  t.Create();
  for (int32_t i = 0; i < 5; ++i) t.Insert(i, "x", nullptr);
  TDVERecordID id{1, 0};
  ASSERT_TRUE(t.table->RecordManager()->DeleteRecord(id, kSession));
  t.table->InternalSetRecNo(t.cursor, 2);
  EXPECT_EQ(t.cursor.CurrentRecordID.PageNo, 2);
  EXPECT_EQ(t.table->InternalGetRecNo(t.cursor), 2);
  t.table->InternalSetRecNo(t.cursor, 9);  // no such row: the cursor stays
  EXPECT_EQ(t.cursor.CurrentRecordID.PageNo, 2);
  EXPECT_EQ(t.table->CompareRecordID({3, 0}, {2, 9}), 1);
  EXPECT_EQ(t.table->CompareRecordID({2, 0}, {2, 9}), 0);
  EXPECT_EQ(t.table->CompareRecordID({1, 0}, {2, 0}), -1);
  EXPECT_EQ(t.table->GetRecordIDByBitmapRecNo(4), (TDVERecordID{4, 0}));

  MemoryTable bare("MEM3");
  EXPECT_DVE_ERROR(bare.table->InternalSetRecNo(bare.cursor, 1), 10074);
  EXPECT_DVE_ERROR(bare.table->InternalGetRecNo(bare.cursor), 10033);
}

TEST(MemoryTable, CreatingNeedsFields) {
  MemoryTable t;
  EXPECT_DVE_ERROR(t.table->CreateTable(t.cursor, nullptr, nullptr, nullptr), 12401);
  TDVEFieldDefs none;
  EXPECT_DVE_ERROR(t.table->CreateTable(t.cursor, &none, nullptr, nullptr), 11989,
                   "Error creating table - no fields were specified - Native error: 11989");
  t.Create();
  EXPECT_TRUE(t.table->InMemory());
  EXPECT_FALSE(t.table->Temporary());
  EXPECT_EQ(t.cursor.RecordSize, t.table->GetRecordBufferSize());
  EXPECT_EQ(t.table->Comment(), u"friends");
  EXPECT_EQ(t.table->MemoryRecordManager()->AllocRecordsBy(), t.cursor.MemoryTableAllocBy);
}

// A table that cannot be opened (it has no fields yet) does not keep the
// cursor that tried: the table would otherwise outlive it holding it.
TEST(MemoryTable, AFailedOpenLeavesNoCursorBehind) {
  MemoryTable t;
  EXPECT_DVE_ERROR(t.table->OpenTable(t.cursor), 10131);
  EXPECT_TRUE(t.table->CursorList().empty());
  EXPECT_FALSE(t.cursor.IsOpen);
  t.Create();
  t.table->OpenTable(t.cursor);
  EXPECT_EQ(t.table->CursorList().size(), 1u);
  t.table->CloseTable(t.cursor);
}

// ---- The memory database ----

std::unique_ptr<TDVEViewDef> View(const char16_t* name, std::initializer_list<const char16_t*> children) {
  TDVEWideStringList names;
  for (const char16_t* c : children) names.Add(c);
  return std::make_unique<TDVEViewDef>(name, u"SELECT 1", names, nullptr, false, std::u16string(u"v ") + name);
}

std::vector<std::u16string> TablesList(TDVEMemoryDatabaseData& db, TDVEBaseSession& session) {
  TDVEWideStringList list;
  db.GetTablesList(session, list);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.GetStrings(i));
  return names;
}

TEST(MemoryDatabase, ViewsLiveBesideTheTables) {
  MemoryTable t;
  t.Create();
  TDVEMemoryDatabaseData& db = t.db;
  db.CreateView(t.session, u"V1", View(u"V1", {u"People"}));
  db.CreateView(t.session, u"V2", View(u"V2", {u"V1"}));
  EXPECT_DVE_ERROR(db.CreateView(t.session, u"people", View(u"people", {})), 12623,
                   "Table 'people' already exists - Native error: 12623");
  EXPECT_EQ(TablesList(db, t.session), (std::vector<std::u16string>{u"People", u"V1", u"V2"}));
  EXPECT_TRUE(db.TableExists(t.session, u"v2"));
  std::unique_ptr<TDVEViewDef> copy = db.FindView(t.session, u"V2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->SelectStatement, u"SELECT 1");
  EXPECT_EQ(db.FindView(t.session, u"People"), nullptr);

  const TDVETableInfoArray info = db.GetTablesInfo(true);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[1].TableName, u"V1");
  EXPECT_EQ(info[1].Comment, u"v V1");
  EXPECT_EQ(info[1].TableState.LastTableOperation, ltoCreateView);
  EXPECT_EQ(info[1].TableState.TableState, 0u);
  EXPECT_EQ(info[1].TableState.LastModificationDate, info[1].CreationDate);

  EXPECT_DVE_ERROR(db.DropView(t.session, u"Nope", false), 12624, "Table 'Nope' does not exist - Native error: 12624");
  EXPECT_DVE_ERROR(db.DropView(t.session, u"V1", false), 12625,
                   "Error - cannot delete view 'V1' as it is referenced by some views. Use CASCADE option to delete "
                   "all of them. - Native error: 12625");
  EXPECT_EQ(db.ViewCount(), 2);
  db.DropView(t.session, u"V1", true);
  EXPECT_EQ(db.ViewCount(), 0);
  EXPECT_EQ(TablesList(db, t.session), (std::vector<std::u16string>{u"People"}));
}

TEST(MemoryDatabase, DeletingATableByAViewsNameDropsTheView) {
  MemoryTable t;
  t.Create();
  t.db.CreateView(t.session, u"V1", View(u"V1", {u"People"}));
  t.db.CreateView(t.session, u"V2", View(u"V2", {u"V1"}));
  FakeCursor viewCursor;
  viewCursor.Session = &t.session;
  viewCursor.TableName = u"V2";
  TDVETableData* byView = t.db.CreateTableData(viewCursor);
  byView->DeleteTable(&t.session, false, false);
  EXPECT_FALSE(t.db.ViewExists(u"V2"));
  EXPECT_TRUE(t.db.ViewExists(u"V1"));
  EXPECT_EQ(t.db.TableDataCount(), 2) << "the tables are left alone";
  EXPECT_DVE_ERROR(t.db.CheckDeleteTableOrView(u"People", false), 12626);
  EXPECT_TRUE(t.db.ViewExists(u"V1"));
  EXPECT_FALSE(t.db.CheckDeleteTableOrView(u"People", true));
  EXPECT_FALSE(t.db.ViewExists(u"V1"));
}

TEST(MemoryDatabase, SessionsGetIdsNoOtherSessionHas) {
  TDVEMemoryDatabaseData db("MEM1");
  FakeSession a, b, c;
  db.ConnectSession(a);
  db.ConnectSession(b);
  EXPECT_EQ(a.SessionID, 1);
  EXPECT_EQ(b.SessionID, 2);
  db.DisconnectSession(a);
  db.ConnectSession(c);
  EXPECT_EQ(c.SessionID, 1);
  db.ConnectSession(a);
  EXPECT_EQ(a.SessionID, 3);
  EXPECT_EQ(db.SessionsCount(), 3);
  for (FakeSession* s : {&a, &b, &c}) db.DisconnectSession(*s);
}

TEST(MemoryDatabase, CommentsAndSettings) {
  MemoryTable t;
  t.Create();
  t.db.SetTableComment(u"PEOPLE", u"new");
  EXPECT_EQ(t.db.GetTableComment(u"people"), u"new");
  t.db.SetTableComment(u"Nobody", u"x");
  EXPECT_EQ(t.db.GetTableComment(u"Nobody"), u"");
  EXPECT_TRUE(t.db.InMemory());
  EXPECT_FALSE(t.db.Temporary());
  EXPECT_EQ(t.db.PageManager(), nullptr);
  EXPECT_EQ(t.db.LockParams().RetryCount, 1000);
  EXPECT_EQ(t.db.LockParams().Delay, 1);
  EXPECT_NE(t.db.StoredFunctionsManager(), nullptr);
}

// A cursor that opens, saves and loads memory tables the way the session
// layer's cursor does, for database images.
class ImageCursor : public FakeCursor {
 public:
  explicit ImageCursor(TDVEMemoryDatabaseData& db) : Db(db) {}
  void OpenTableByFieldDefs(TDVEFieldDefs*, TDVEIndexDefs*, TDVEConstraintDefs*) override {
    Table = Db.FindTableData(*this);
    if (!Table) throw std::runtime_error("no table");
    Table->TDVETableData::OpenTable(*this);
  }
  void InternalInitFieldDefs() override {}
  void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm algorithm, uint8_t mode, int32_t blockSize,
                         bool skipCheck, bool) override {
    Table->SaveTableToStream(stream, algorithm, mode, blockSize, skipCheck);
  }
  void CloseTable() override {
    if (Table) Table->TDVETableData::CloseTable(*this);
    Table = nullptr;
  }
  void LoadTableFromStream(TDVEStream& stream) override {
    TableName = TDVEMemoryTableData::ReadTableNameFromStream(stream);
    if (TDVETableData* old = Db.FindTableData(*this)) Db.FreeTableData(old);
    TDVETableData* t = Db.FindOrCreateTableData(*this);
    t->LoadTableFromStream(*this, stream);
    TableName = t->TableName();
  }
  TDVEMemoryDatabaseData& Db;
  TDVETableData* Table = nullptr;
};

class ImageSession : public FakeSession {
 public:
  explicit ImageSession(TDVEMemoryDatabaseData& db) : Db(db) {}
  std::unique_ptr<TDVECursor> CreateCursor(const std::u16string&, bool) override {
    return std::make_unique<ImageCursor>(Db);
  }
  TDVEMemoryDatabaseData& Db;
};

TEST(MemoryDatabaseImage, TablesAndStoredFunctionsRoundTrip) {
  MemoryTable people;
  people.Create();
  const std::vector<uint8_t> photo = Bytes(700, 9);
  people.Insert(1, "A", &photo);
  people.Insert(2, "B", nullptr);
  FakeCursor second;
  second.Session = &people.session;
  second.TableName = u"Pets";
  TDVETableData* pets = people.db.CreateTableData(second);
  {
    TDVEFieldDefs fields;
    MemoryTable::Add(fields, u"Kind", aftString, 10);
    pets->CreateTable(second, &fields, nullptr, nullptr);
  }
  ImageSession session(people.db);
  TDVEMemoryStream s;
  people.db.SaveDatabaseToStream(session, s, acaZLIB, 1, 0);
  EXPECT_EQ(platform::GetU32(s.Buffer()), 2u);
  const int64_t withFunctions = s.Size();

  TDVEMemoryDatabaseData other("MEM2");
  ImageSession otherSession(other);
  s.SetPosition(0);
  other.LoadDatabaseFromStream(otherSession, s);
  EXPECT_EQ(s.Position(), withFunctions);
  EXPECT_EQ(other.TableDataCount(), 2);
  FakeCursor find;
  find.TableName = u"People";
  auto* loaded = dynamic_cast<TDVEMemoryTableData*>(other.FindTableData(find));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Rows(*loaded), Rows(*people.table));

  // Loading again replaces the tables of those names.
  s.SetPosition(0);
  other.LoadDatabaseFromStream(otherSession, s);
  EXPECT_EQ(other.TableDataCount(), 2);

  // An image that ends after its tables loads too.
  TDVEMemoryStream functions;
  TDVEStoredFunctionManager(&people.db).Save(functions);
  TDVEMemoryStream cut;
  cut.Write(s.Buffer(), static_cast<int32_t>(withFunctions - functions.Size()));
  cut.SetPosition(0);
  TDVEMemoryDatabaseData third("MEM3");
  ImageSession thirdSession(third);
  EXPECT_NO_THROW(third.LoadDatabaseFromStream(thirdSession, cut));
  EXPECT_EQ(third.TableDataCount(), 2);
}

}  // namespace
}  // namespace dve
