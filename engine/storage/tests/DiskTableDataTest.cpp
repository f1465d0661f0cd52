// Disk tables in a database file: creation with fields of every kind, rows
// with long texts and BLOBs written, changed, committed, the engine's
// database closed and opened again, and every row read back; the table's
// refusals; record numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::LockFreeDiskTable;

// Four sessions may share the file.
struct DatabaseFile : testing::DiskDatabaseFixture {
  DatabaseFile() : DiskDatabaseFixture("tables.adb", 4) {}
  LockFreeDiskTable& Table(const std::u16string& name) { return testing::RegisterLockFreeTable(*db, name); }
  std::unique_ptr<FakeCursor> Cursor(const std::u16string& name) {
    auto cursor = std::make_unique<FakeCursor>();
    cursor->TableName = name;
    cursor->Session = &session;
    return cursor;
  }
  int32_t SessionID() const { return session.SessionID; }
};

TDVEFieldDef* AddField(TDVEFieldDefs& defs, const std::u16string& name, TDVEBaseFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// ---- The round trip ----

enum Field {
  fI8,
  fI16,
  fI32,
  fI64,
  fU8,
  fU16,
  fU32,
  fSGL,
  fDBL,
  fEXT,
  fDATE,
  fTIME,
  fDT,
  fBOOL,
  fCUR,
  fCHAR,
  fWCHAR,
  fSHORT,
  fLONG,
  fWIDE,
  fBYTES,
  fBLOB,
  fCLOB,
  fWCLOB,
  kFieldCount
};

void EveryKind(TDVEFieldDefs& defs) {
  const struct {
    const char16_t* name;
    TDVEBaseFieldType type;
    int32_t size;
  } fields[] = {
      {u"I8", bftSignedInt8, 0},
      {u"I16", bftSignedInt16, 0},
      {u"I32", bftSignedInt32, 0},
      {u"I64", bftSignedInt64, 0},
      {u"U8", bftUnsignedInt8, 0},
      {u"U16", bftUnsignedInt16, 0},
      {u"U32", bftUnsignedInt32, 0},
      {u"SGL", bftSingle, 0},
      {u"DBL", bftDouble, 0},
      {u"EXT", bftExtended, 0},
      {u"D", bftDate, 0},
      {u"T", bftTime, 0},
      {u"DT", bftDateTime, 0},
      {u"L", bftLogical, 0},
      {u"CUR", bftCurrency, 0},
      {u"CH", bftChar, 8},
      {u"WCH", bftWideChar, 8},
      {u"SHORTTEXT", bftVarchar, 30},
      {u"LONGTEXT", bftVarchar, 6000},
      {u"WIDETEXT", bftWideVarchar, 300},
      {u"BY", bftBytes, 5},
      {u"B", bftBlob, 0},
      {u"C", bftClob, 0},
      {u"WC", bftWideClob, 0},
  };
  for (const auto& f : fields) AddField(defs, f.name, f.type, f.size);
  defs.GetDef(fLONG)->BLOBCompressionAlgorithm = acaZLIB;
  defs.GetDef(fLONG)->BLOBCompressionMode = 1;
  defs.GetDef(fCLOB)->BLOBCompressionAlgorithm = acaBZIP;
  defs.GetDef(fCLOB)->BLOBCompressionMode = 1;
  defs.GetDef(fBLOB)->BLOBCompressionAlgorithm = acaZLIB;
  defs.GetDef(fBLOB)->BLOBCompressionMode = 1;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x % 13);
  }
  return v;
}

// What one row holds, field by field; an empty text or BLOB is NULL.
struct Row {
  std::map<int, std::vector<uint8_t>> fixed;  // the memory bytes of fixed-size fields
  std::string shortText, longText;
  std::u16string wideText;
  std::map<int, std::vector<uint8_t>> blobs;
};

Row MakeRow(int32_t i) {
  Row r;
  auto put = [&](int f, const auto& value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    r.fixed[f] = bytes;
  };
  if (i % 11 != 0) {
    put(fI8, static_cast<int8_t>(i % 120 - 60));
    put(fI16, static_cast<int16_t>(i * 7 - 3000));
    put(fI32, static_cast<int32_t>(i * 100003));
    put(fI64, static_cast<int64_t>(i) * 1000000007LL - 5);
    put(fU8, static_cast<uint8_t>(i % 250));
    put(fU16, static_cast<uint16_t>(i * 13));
    put(fU32, static_cast<uint32_t>(4000000000u - i));
    put(fSGL, static_cast<float>(i) / 3.0f);
    put(fDBL, i * 1.25e-3);
    r.fixed[fEXT] = std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, static_cast<uint8_t>(i), 0x3F};
    put(fDATE, static_cast<int32_t>(730000 + i));
    put(fTIME, static_cast<int32_t>((i * 997) % 86400000));
    put(fDT, 45000.5 + i);
    put(fBOOL, static_cast<int16_t>(i % 2));
    put(fCUR, static_cast<int64_t>(i) * 10000);
    r.fixed[fBYTES] = {static_cast<uint8_t>(i), 0, 0xFF, 7, static_cast<uint8_t>(i >> 8)};
  }
  std::string ch = "c" + std::to_string(i % 1000);
  r.fixed[fCHAR] = std::vector<uint8_t>(ch.begin(), ch.end());
  r.shortText = i % 13 == 0 ? "" : "short " + std::to_string(i);
  r.longText = i % 3 == 0 ? std::string(2000 + i % 4000, static_cast<char>('a' + i % 26)) : "";
  r.wideText = i % 4 == 0 ? u"wide \u00e9\u4e2d " + platform::Utf8ToUtf16(std::to_string(i)) : u"";
  if (i % 7 != 0) r.blobs[fBLOB] = Pattern(i % 97 == 1 ? 1 : 50 + i % 700, i);
  if (i == 5 || i == 6) r.blobs[fBLOB] = Pattern(3 * 1024 * 1024 + i, i);
  if (i % 5 == 0) r.blobs[fCLOB] = Pattern(10000, i + 1);
  if (i % 17 == 0) r.blobs[fWCLOB] = Pattern(2, i + 2);
  return r;
}

struct Rows {
  DatabaseFile& f;
  TDVEDiskTableData& table;
  FakeCursor& cursor;
  const TDVEFieldDefs& defs;

  std::vector<uint8_t> NewBuffer() const {
    std::vector<uint8_t> b(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
    std::memset(b.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
    return b;
  }
  void WriteBLOB(std::vector<uint8_t>& buffer, int field, const std::vector<uint8_t>& bytes) {
    cursor.CurrentRecordBuffer = buffer.data();
    std::unique_ptr<TDVEStream> stream = table.InternalCreateBlobStream(cursor, true, field, bomWrite);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->SetModified(true);
    table.WriteBLOBFieldToRecordBuffer(cursor, field, *stream);
  }
  std::vector<uint8_t> ReadBLOB(std::vector<uint8_t>& buffer, int field) {
    if (DVEIsFieldNull(buffer.data(), field)) return {};
    cursor.CurrentRecordBuffer = buffer.data();
    std::unique_ptr<TDVEStream> stream = table.InternalCreateBlobStream(cursor, false, field, bomRead);
    std::vector<uint8_t> out(static_cast<size_t>(stream->Size()));
    if (!out.empty()) stream->ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
  }
  void Fill(std::vector<uint8_t>& b, const Row& r) {
    for (const auto& [field, bytes] : r.fixed) {
      std::vector<uint8_t> value(static_cast<size_t>(defs.GetDef(field)->MemoryDataSize) + 2, 0);
      std::memcpy(value.data(), bytes.data(), bytes.size());
      SetRecordBufferFieldData(field, defs, value.data(), b.data());
    }
    SetRecordBufferFieldData(fSHORT, defs, r.shortText.c_str(), b.data());
    SetRecordBufferFieldData(fLONG, defs, r.longText.c_str(), b.data());
    SetRecordBufferFieldData(fWIDE, defs, r.wideText.c_str(), b.data());
    for (int field : {fBLOB, fCLOB, fWCLOB}) {
      auto it = r.blobs.find(field);
      WriteBLOB(b, field, it == r.blobs.end() ? std::vector<uint8_t>{} : it->second);
    }
  }
  TDVERecordID Insert(const Row& r) {
    std::vector<uint8_t> b = NewBuffer();
    Fill(b, r);
    TDVERecordID id;
    table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
    return id;
  }
  std::vector<uint8_t> Read(const TDVERecordID& id) {
    std::vector<uint8_t> b = NewBuffer();
    TDVENavigationInfo nav;
    nav.SessionID = f.SessionID();
    nav.RecordID = id;
    nav.RecordBuffer = b.data();
    table.RecordManager()->GetRecordBuffer(nav);
    EXPECT_EQ(nav.GetRecordResult, grrOK);
    return b;
  }
  void Commit() {
    table.SaveMostUpdatedData(f.SessionID());
    table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
    table.SaveTableState();
  }
  void Expect(std::vector<uint8_t>& b, const Row& r, int32_t key) {
    for (int field = 0; field < kFieldCount; ++field) {
      const TDVEFieldDef& def = *defs.GetDef(field);
      if (field == fBLOB || field == fCLOB || field == fWCLOB) {
        auto it = r.blobs.find(field);
        const std::vector<uint8_t> want = it == r.blobs.end() ? std::vector<uint8_t>{} : it->second;
        EXPECT_EQ(DVEIsFieldNull(b.data(), field), want.empty()) << key << " field " << field;
        EXPECT_TRUE(ReadBLOB(b, field) == want) << key << " field " << field;
        continue;
      }
      std::vector<uint8_t> got(static_cast<size_t>(def.MemoryDataSize) + 2, 0);
      const bool present = GetRecordBufferFieldData(field, defs, got.data(), b.data());
      if (field == fSHORT || field == fLONG) {
        const std::string& want = field == fSHORT ? r.shortText : r.longText;
        EXPECT_EQ(present, !want.empty()) << key << " field " << field;
        if (present) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data())), want) << key;
        }
      } else if (field == fWIDE) {
        EXPECT_EQ(present, !r.wideText.empty()) << key;
        if (present) {
          EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(got.data())), r.wideText) << key;
        }
      } else {
        auto it = r.fixed.find(field);
        EXPECT_EQ(present, it != r.fixed.end()) << key << " field " << field;
        if (present && it != r.fixed.end()) {
          EXPECT_EQ(std::memcmp(got.data(), it->second.data(), it->second.size()), 0) << key << " field " << field;
        }
      }
    }
  }
};

TEST(DiskTableDataTest, RowsOfEveryKindSurviveClosingTheDatabase) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  EveryKind(defs);
  std::map<int32_t, std::pair<TDVERecordID, Row>> model;
  {
    TDVEDiskTableData& table = f.Table(u"Everything");
    auto cursor = f.Cursor(u"Everything");
    table.CreateTable(*cursor, &defs, nullptr, nullptr);
    table.OpenTable(*cursor);
    Rows rows{f, table, *cursor, table.FieldManager()->FieldDefs()};
    for (int32_t i = 0; i < 2000; ++i) model[i] = {rows.Insert(MakeRow(i)), MakeRow(i)};
    rows.Commit();
    // Some go, some change: numbers, texts, a BLOB replaced or emptied.
    for (int32_t i = 0; i < 2000; i += 9) {
      TDVERecordID id = model[i].first;
      table.RecordManager()->DeleteRecord(id, f.SessionID());
      model.erase(i);
    }
    for (int32_t i = 1; i < 2000; i += 5) {
      if (!model.count(i)) continue;
      auto& [id, row] = model[i];
      std::vector<uint8_t> b = rows.Read(id);
      row.fixed[fI32] = std::vector<uint8_t>{1, 2, 3, 4};
      SetRecordBufferFieldData(fI32, rows.defs, row.fixed[fI32].data(), b.data());
      row.shortText = "changed " + std::to_string(i);
      SetRecordBufferFieldData(fSHORT, rows.defs, row.shortText.c_str(), b.data());
      if (i % 2) {
        row.blobs[fBLOB] = Pattern(300, i + 99);
        rows.WriteBLOB(b, fBLOB, row.blobs[fBLOB]);
      } else {
        row.blobs.erase(fCLOB);
        rows.WriteBLOB(b, fCLOB, {});
      }
      table.RecordManager()->UpdateRecord(b.data(), id, f.SessionID());
    }
    rows.Commit();
    table.CloseTable(*cursor);
  }
  f.Close();

  f.Open();
  EXPECT_EQ(f.db->GetTableRecordCount(u"everything"), static_cast<int64_t>(model.size()));
  TDVEDiskTableData& table = f.Table(u"Everything");
  auto cursor = f.Cursor(u"Everything");
  table.OpenTable(*cursor);
  Rows rows{f, table, *cursor, table.FieldManager()->FieldDefs()};
  EXPECT_EQ(table.RecordManager()->GetRecordCount(), static_cast<int64_t>(model.size()));
  // Physical order walks every row once.
  std::vector<uint8_t> b = rows.NewBuffer();
  TDVENavigationInfo nav;
  nav.SessionID = f.SessionID();
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  nav.RecordBuffer = b.data();
  std::map<TDVERecordID, int32_t, bool (*)(const TDVERecordID&, const TDVERecordID&)> byID(
      [](const TDVERecordID& a, const TDVERecordID& c) {
        return a.PageNo != c.PageNo ? a.PageNo < c.PageNo : a.PageItemNo < c.PageItemNo;
      });
  for (const auto& [key, entry] : model) byID[entry.first] = key;
  size_t seen = 0;
  for (table.RecordManager()->GetRecordBuffer(nav); nav.GetRecordResult == grrOK;
       table.RecordManager()->GetRecordBuffer(nav)) {
    ASSERT_TRUE(byID.count(nav.RecordID));
    const int32_t key = byID[nav.RecordID];
    rows.Expect(b, model[key].second, key);
    ++seen;
  }
  EXPECT_EQ(seen, model.size());
  const TDVEDiskTableCheckResult check = table.DiskRecordManager()->CheckTable(f.SessionID());
  EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
  EXPECT_EQ(check.RowCount, static_cast<int64_t>(model.size()));
  table.CloseTable(*cursor);
}

// ---- Sizes, numbers and refusals ----

void OneBytesField(TDVEFieldDefs& defs, int32_t rowSize) {
  AddField(defs, u"B", bftBytes, rowSize - 1);  // plus the NULL bitmap byte
}

TEST(DiskTableDataTest, RowsUpTo2037BytesShareAPageLongerOnesTakePages) {
  DatabaseFile f;
  for (int32_t size : {2037, 2038}) {
    const std::u16string name = u"R" + platform::Utf8ToUtf16(std::to_string(size));
    TDVEFieldDefs defs;
    OneBytesField(defs, size);
    TDVEDiskTableData& table = f.Table(name);
    auto cursor = f.Cursor(name);
    table.CreateTable(*cursor, &defs, nullptr, nullptr);
    table.OpenTable(*cursor);
    EXPECT_EQ(table.DiskRecordManager()->DiskRecordBufferSize(), size);
    EXPECT_EQ(table.DiskRecordManager()->LargeRows(), size == 2038);
    EXPECT_EQ(table.DiskRecordManager()->RecordsPerPage(), size == 2038 ? 1 : 2);
    // Three rows: two share the first page of 2037-byte rows; each larger
    // row has a page of its own.
    const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
    std::vector<TDVERecordID> ids;
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0);
      std::vector<uint8_t> bytes(static_cast<size_t>(size - 1), static_cast<uint8_t>(i + 1));
      SetRecordBufferFieldData(0, laid, bytes.data(), b.data());
      TDVERecordID id;
      table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
      ids.push_back(id);
    }
    if (size == 2037) {
      EXPECT_EQ(ids[0].PageNo, ids[1].PageNo);
      EXPECT_EQ(ids[1].PageItemNo, 1);
      EXPECT_NE(ids[2].PageNo, ids[0].PageNo);
    } else {
      EXPECT_NE(ids[0].PageNo, ids[1].PageNo);
      EXPECT_NE(ids[1].PageNo, ids[2].PageNo);
      for (const TDVERecordID& id : ids) EXPECT_EQ(id.PageItemNo, 0);
    }
    const TDVEDiskTableCheckResult check = table.DiskRecordManager()->CheckTable(f.SessionID());
    EXPECT_TRUE(check.Problems.empty());
    EXPECT_EQ(check.RowCount, 3);
    table.CloseTable(*cursor);
  }
}

TEST(DiskTableDataTest, RecordNumbersCountRowsNotSlots) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 100);
  TDVEDiskTableData& table = f.Table(u"N");
  auto cursor = f.Cursor(u"N");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  table.OpenTable(*cursor);
  const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
  std::vector<TDVERecordID> ids;
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0);
    TDVERecordID id;
    table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
    ids.push_back(id);
  }
  for (int s = 0; s < 8; ++s) ASSERT_EQ(ids[s], (TDVERecordID{ids[0].PageNo, static_cast<uint16_t>(s)}));
  for (int s : {0, 1, 2, 4, 5, 6}) table.RecordManager()->DeleteRecord(ids[s], f.SessionID());
  // Rows in slots 3 and 7 of the first page: slot 7 is record number 2.
  cursor->CurrentRecordID = ids[7];
  EXPECT_EQ(table.InternalGetRecNo(*cursor), 2);
  table.InternalSetRecNo(*cursor, 1);
  EXPECT_EQ(cursor->CurrentRecordID, ids[3]);
  EXPECT_DVE_ERROR(table.InternalSetRecNo(*cursor, 3), 10580,
                   "Error - cannot set RecNo = 3, TableName = 'N' - Native error: 10580");
  // Bitmap numbers: 40 rows per page give 6 bits for the slot.
  EXPECT_EQ(table.GetBitmapRecNoByRecordID({3, 5}), 197);
  EXPECT_EQ(table.GetRecordIDByBitmapRecNo(197), (TDVERecordID{3, 5}));
  EXPECT_EQ(table.CompareRecordID({3, 5}, {3, 40000}), -1);
  EXPECT_EQ(table.CompareRecordID({4, 0}, {3, 9}), 1);
  table.CloseTable(*cursor);
}

TEST(DiskTableDataTest, RenameToAnExistingNameInAnotherCaseIsRefused) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 10);
  for (const char16_t* name : {u"Orders", u"Items"}) {
    auto cursor = f.Cursor(name);
    f.Table(name).CreateTable(*cursor, &defs, nullptr, nullptr);
  }
  f.Close();
  f.Open();
  TDVEDiskTableData& items = f.Table(u"Items");
  auto cursor = f.Cursor(u"Items");
  EXPECT_DVE_ERROR(items.RenameTable(*cursor, u"ORDERS"), 11490,
                   "Cannot rename table 'Items' to 'ORDERS' - table with such name already exists - Native error: "
                   "11490");
  TDVEWideStringList list;
  f.db->GetTablesList(f.session, list);
  EXPECT_EQ(list.Count(), 2);
}

TEST(DiskTableDataTest, AnOpenTableIsInUse) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 10);
  TDVEDiskTableData& table = f.Table(u"T");
  auto cursor = f.Cursor(u"T");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  table.OpenTable(*cursor);
  EXPECT_DVE_ERROR(table.DeleteTable(&f.session, false, false), 10782,
                   "Error - table 'T' is in use - Native error: 10782");
  EXPECT_DVE_ERROR(table.EmptyTable(*cursor, false), 10785);
  EXPECT_DVE_ERROR(table.RenameTable(*cursor, u"U"), 10789);
  EXPECT_DVE_ERROR(table.CreateTable(*cursor, &defs, nullptr, nullptr), 10779);
  table.CloseTable(*cursor);
  EXPECT_FALSE(table.IsTableOpened());
  auto missing = f.Cursor(u"Nowhere");
  EXPECT_DVE_ERROR(f.Table(u"Nowhere").OpenTable(*missing), 10797);
}

TEST(DiskTableDataTest, EmptyingFreesTheRowsAndKeepsTheTable) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 50);
  AddField(defs, u"TXT", bftVarchar, 100);
  TDVEDiskTableData& table = f.Table(u"E");
  auto cursor = f.Cursor(u"E");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  table.OpenTable(*cursor);
  const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0);
    SetRecordBufferFieldData(1, laid, "text", b.data());
    TDVERecordID id;
    table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
  }
  table.SaveMostUpdatedData(f.SessionID());
  table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
  table.CloseTable(*cursor);
  const int32_t usedWithRows =
      f.db->DiskPageManager()->GetTotalPageCount() - f.db->DiskPageManager()->GetFreePageCount();

  table.EmptyTable(*cursor, false);
  EXPECT_FALSE(table.IsTableOpened());
  EXPECT_EQ(table.TableState().LastTableOperation, ltoEmpty);
  EXPECT_EQ(f.db->GetTableRecordCount(u"E"), 0);
  const int32_t usedEmpty = f.db->DiskPageManager()->GetTotalPageCount() - f.db->DiskPageManager()->GetFreePageCount();
  EXPECT_LT(usedEmpty, usedWithRows - 10);
  table.OpenTable(*cursor);
  EXPECT_EQ(table.RecordManager()->GetRecordCount(), 0);
  table.CloseTable(*cursor);
}

// A hundred rows of the table's one field, committed, the table closed
// again: enough for several row pages.
void AddHundredCommittedRows(DatabaseFile& f, TDVEDiskTableData& table, FakeCursor& cursor) {
  table.OpenTable(cursor);
  const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
  for (int i = 0; i < 100; ++i) {
    std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0);
    TDVERecordID id;
    table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
  }
  table.SaveMostUpdatedData(f.SessionID());
  table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
  table.CloseTable(cursor);
}

// Emptying a table frees its row pages in the commit, after the rows have
// gone. A store that fails that step keeps the pages and is marked suspect
// with its error; the table is empty all the same. (Deleting a table frees
// its pages through the same commit.)
TEST(DiskTableDataTest, PagesATableCannotFreeMarkTheStoreSuspect) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 500);
  TDVEDiskTableData& table = f.Table(u"E");
  auto cursor = f.Cursor(u"E");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  TDVEDiskPageManager& pm = *f.db->DiskPageManager();
  const int32_t usedBefore = pm.GetTotalPageCount();
  AddHundredCommittedRows(f, table, *cursor);
  // The store has lost track of a row page (not the last: freeing that one
  // would shorten the file).
  const int32_t rowPage = pm.GetTotalPageCount() - 2;
  ASSERT_GE(rowPage, usedBefore);
  pm.FreeSpaceManager()->FreePage(rowPage);
  ASSERT_FALSE(pm.Suspect().IsSuspect());
  const int32_t freeBefore = pm.GetFreePageCount();

  table.EmptyTable(*cursor, false);
  EXPECT_EQ(f.db->GetTableRecordCount(u"E"), 0);
  EXPECT_EQ(pm.GetFreePageCount(), freeBefore);
  EXPECT_TRUE(pm.Suspect().IsSuspect());
  EXPECT_EQ(pm.Suspect().FirstErrorCode(), 11817);
}

// Deleting a table takes it out of the list first; pages the store can no
// longer free stay allocated and mark it suspect, and the table is gone all
// the same.
TEST(DiskTableDataTest, ATableIsDeletedEvenWhenTheStoreCannotFreeItsPages) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 500);
  TDVEDiskTableData& table = f.Table(u"D");
  auto cursor = f.Cursor(u"D");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  TDVEDiskPageManager& pm = *f.db->DiskPageManager();
  AddHundredCommittedRows(f, table, *cursor);
  pm.FreeSpaceManager()->FreePage(pm.GetTotalPageCount() - 2);
  ASSERT_FALSE(pm.Suspect().IsSuspect());

  table.DeleteTable(&f.session, false, false);
  TDVEWideStringList list;
  f.db->GetTablesList(f.session, list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(pm.Suspect().IsSuspect());
  EXPECT_EQ(pm.Suspect().FirstErrorCode(), 11817);
  EXPECT_DVE_ERROR(table.OpenTable(*cursor), 10797);
}

TEST(DiskTableDataTest, TheTableKeepsItsFilesInTheList) {
  DatabaseFile f;
  TDVEFieldDefs defs;
  OneBytesField(defs, 10);
  TDVEDiskTableData& table = f.Table(u"Files");
  auto cursor = f.Cursor(u"Files");
  table.CreateTable(*cursor, &defs, nullptr, nullptr);
  const TDVETableListItem item = table.TableItem();
  EXPECT_GT(item.MetaDataFilePageNo, 2);
  EXPECT_GT(item.MostUpdatedDataFilePageNo, 2);
  EXPECT_GT(item.LockFilePageNo, 2);
  EXPECT_EQ(f.db->GetTableState(u"FILES").TableState, table.TableState().TableState);
  // The lock file is sized for the database's sessions.
  TDVETableLockFile lockFile(f.db->DiskPageManager(), nullptr, item.TableID, 1000);
  lockFile.OpenFile(item.LockFilePageNo);
  EXPECT_EQ(lockFile.MaxSessionCount(), f.db->DiskPageManager()->DBHeader().MaxSessionCount);
  // Disk tables are not streamed.
  TDVEMemoryStream stream;
  EXPECT_DVE_ERROR(table.SaveTableToStream(stream, acaNone, 0, 0, true), 11669,
                   "Error - operation is not supported - Native error: 11669");
  EXPECT_DVE_ERROR(table.LoadTableFromStream(*cursor, stream), 11668);
}

// A most-updated file whose page map is damaged is refused when the table
// opens, with the map's error; the table stays closed and can be asked
// again with the same answer. Its record count is refused alike.
TEST(DiskTableDataTest, ADamagedPageMapIsRefusedOnOpening) {
  struct Case {
    const char* what;
    int32_t contentOffset;  // in the most-updated file: sequences count, page count, map page count, items
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"map page count past the file", 8, {0xFF, 0xFF, 0xFF, 0x7F}, 11774},
      {"negative map page count", 8, {0xFF, 0xFF, 0xFF, 0xFF}, 11774},
      {"negative rows of a map page", 16, {0xFF, 0xFF, 0xFF, 0xFF}, 11775},
  };
  for (const Case& c : cases) {
    DatabaseFile f;
    TDVEFieldDefs defs;
    OneBytesField(defs, 50);
    int32_t mudPage = -1;
    {
      TDVEDiskTableData& table = f.Table(u"M");
      auto cursor = f.Cursor(u"M");
      table.CreateTable(*cursor, &defs, nullptr, nullptr);
      table.OpenTable(*cursor);
      const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
      for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0);
        TDVERecordID id;
        table.RecordManager()->AddRecord(b.data(), id, f.SessionID());
      }
      table.SaveMostUpdatedData(f.SessionID());
      table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
      mudPage = table.TableItem().MostUpdatedDataFilePageNo;
      table.CloseTable(*cursor);
    }
    f.Close();
    {
      // Pages follow the file's headers; the internal file's own header is
      // the first 10 bytes of its first page's data.
      std::fstream file(f.file, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(333L + static_cast<long>(mudPage) * 4096 + diskformat::kPageHeaderSize + 10 + c.contentOffset);
      file.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    f.Open();
    TDVEDiskTableData& table = f.Table(u"M");
    auto cursor = f.Cursor(u"M");
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_DVE_ERROR(table.OpenTable(*cursor), c.code) << c.what;
      EXPECT_FALSE(table.IsTableOpened()) << c.what;
    }
    // The record count, read without opening the table, reads the same map.
    EXPECT_DVE_ERROR(f.db->GetTableRecordCount(u"M"), c.code) << c.what;
  }
}

TEST(DiskTableDataTest, FieldsThatCannotCompressAreRefusedAtCreation) {
  DatabaseFile f;
  const struct {
    TDVEBaseFieldType type;
    TDVECompressionAlgorithm algorithm;
    const char* message;
  } cases[] = {
      {bftBlob, acaPPM,
       "Cannot create table 'P'. Invalid compression mode 0 of field 'PIC' for compression algorithm PPM - "
       "Native error: 10533"},
      {bftBlob, acaBZIP,
       "Cannot create table 'P'. Invalid compression mode 0 of field 'PIC' for compression algorithm BZIP - "
       "Native error: 10533"},
      {bftVarchar, acaBZIP,
       "Cannot create table 'P'. Invalid compression mode 0 of field 'PIC' for compression algorithm BZIP - "
       "Native error: 10533"},
      {bftWideClob, acaPPM,
       "Cannot create table 'P'. Invalid compression mode 0 of field 'PIC' for compression algorithm PPM - "
       "Native error: 10533"},
  };
  for (const auto& c : cases) {
    TDVEFieldDefs defs;
    OneBytesField(defs, 10);
    TDVEFieldDef* b = AddField(defs, u"PIC", c.type, c.type == bftVarchar ? 50 : 0);
    b->BLOBCompressionAlgorithm = c.algorithm;
    b->BLOBCompressionMode = 0;
    auto cursor = f.Cursor(u"P");
    EXPECT_DVE_ERROR(f.Table(u"P").CreateTable(*cursor, &defs, nullptr, nullptr), 10533, c.message);
  }
  TDVEWideStringList list;
  f.db->GetTablesList(f.session, list);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace dve
