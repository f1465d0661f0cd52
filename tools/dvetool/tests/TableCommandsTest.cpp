// dvetool info and check over database files with tables, made by the
// engine in this process and read by the tool in its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RunTool.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;
using testing::LockFreeDiskTable;
using testing::TempFolder;

tooltest::Result Dvetool(const std::vector<std::string>& args) { return tooltest::Run(DVETOOL_PATH, args); }

struct Session : FakeSession {
  explicit Session(const std::string& file) {
    DatabaseFileName = file;
    Options = {2, 4096, 8, 10};
    LockParams = {1000, 1};
  }
};

// A database with the table Orders of count rows (a number, a text, a
// BLOB) and the empty table Empty; remembers a row page and its map page.
struct TablesFile {
  TempFolder dir;
  std::string file = dir.File("tables.adb");
  int32_t rowPage = -1;
  int32_t mapPage = -1;
  int32_t firstRowNote = -1;  // page data offset of the first row's text reference
  int32_t indexRoot = -1;     // root page of Orders' unique index ByID, when asked for
  int32_t chainPage = -1;     // first page of the first row's BLOB, a chain
  int32_t blobPage = -1;      // item page of the second row's BLOB
  int32_t mudPage = -1;       // first page of Orders' most-updated data

  explicit TablesFile(int count, bool indexed = false) : indexed(indexed) {
    Session session(file);
    {
      TDVEDiskDatabaseData maker(file, u"");
      maker.CreateDatabase(session);
    }
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    Make(db, session, u"Orders", count);
    Make(db, session, u"Empty", 0);
    db.DisconnectSession(session);
  }

  void Make(TDVEDiskDatabaseData& db, Session& session, const std::u16string& name, int count) {
    TDVEFieldDefs defs;
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(u"ID");
    f->SetFieldDefDataType(bftSignedInt32, 0);
    f = defs.AddCreated();
    f->SetName(u"NOTE");
    f->SetFieldDefDataType(bftVarchar, 200);
    f = defs.AddCreated();
    f->SetName(u"DATA");
    f->SetFieldDefDataType(bftBlob, 0);
    auto owned = std::make_unique<LockFreeDiskTable>(&db);
    owned->SetTableName(name);
    TDVEDiskTableData& table = static_cast<TDVEDiskTableData&>(*db.RegisterTableData(std::move(owned)));
    FakeCursor cursor;
    cursor.TableName = name;
    cursor.Session = &session;
    TDVEIndexDefs indexes;
    if (indexed && name == u"Orders") {
      TDVEIndexDef* byID = indexes.AddCreated();
      byID->SetName(u"ByID");
      byID->Unique = true;
      byID->SetColumnCount(1);
      byID->GetIndexColumn(0).SetFieldName(u"ID");
    }
    table.CreateTable(cursor, &defs, &indexes, nullptr);
    table.OpenTable(cursor);
    const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
    for (int32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0xFF);
      SetRecordBufferFieldData(0, laid, &i, b.data());
      SetRecordBufferFieldData(1, laid, ("note " + std::to_string(i)).c_str(), b.data());
      cursor.CurrentRecordBuffer = b.data();
      std::unique_ptr<TDVEStream> blob = table.InternalCreateBlobStream(cursor, true, 2, bomWrite);
      // The first row's BLOB is longer than a page.
      std::string bytes(i == 0 ? 9000 : 100 + i, static_cast<char>('A' + i % 26));
      for (size_t k = 0; i == 0 && k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 131 % 251);
      blob->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      table.WriteBLOBFieldToRecordBuffer(cursor, 2, *blob);
      TDVERecordID id;
      table.RecordManager()->AddRecord(b.data(), id, session.SessionID);
      if (i == 0) rowPage = id.PageNo;
      if (name == u"Orders" && i < 2) {
        const int32_t page = DVELoadRecordID(b.data() + laid.GetDef(2)->MemoryOffset).PageNo;
        (i == 0 ? chainPage : blobPage) = page;
      }
      cursor.CurrentRecordID = id;
      table.IndexManager()->InsertRecord(cursor);
    }
    const TDVEIndexDefs& defined = table.IndexManager()->IndexDefs();
    if (defined.GetCount() > 0) indexRoot = defined.GetDef(0)->RootPageNo;
    if (count > 0) {
      mapPage = table.DiskRecordManager()->PageMaps().Items()[0].PageNo;
      firstRowNote = disktable::SlotMapSize(table.DiskRecordManager()->RecordsPerPage()) + laid.GetDef(1)->DiskOffset;
    }
    if (name == u"Orders") mudPage = table.TableItem().MostUpdatedDataFilePageNo;
    table.SaveMostUpdatedData(session.SessionID);
    table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
    table.CloseTable(cursor);
  }

  // Page data byte offset in the file (no reserved area after the headers).
  static long DataOffset(int32_t pageNo, int32_t offset) {
    return PageOffset(pageNo) + diskformat::kPageHeaderSize + offset;
  }
  // Index pages carry no store header: their own header starts the page.
  static long PageOffset(int32_t pageNo) { return 333L + static_cast<long>(pageNo) * 4096; }
  void Poke(long at, uint8_t value) const {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const char c = static_cast<char>(value);
    f.write(&c, 1);
  }

  bool indexed;
};

TEST(DvetoolTables, InfoListsTablesWithTheirRecordCounts) {
  TablesFile db(300);
  auto r = Dvetool({"info", db.file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("table: Orders\t300\ntable: Empty\t0\n"), std::string::npos) << r.out;
}

TEST(DvetoolTables, CheckWalksEveryTable) {
  TablesFile db(300);
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

TEST(DvetoolTables, CheckReportsAPageMapThatDisagreesWithTheRows) {
  TablesFile db(10);
  // The row page's slot value in the map page: ten rows become eleven.
  const int32_t n = disktable::PFSItemsPerPage(4075);
  const int32_t slot = db.rowPage % n;
  db.Poke(TablesFile::DataOffset(db.mapPage, 2 * slot), 11);
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("problem: table Orders: Page " + std::to_string(db.rowPage) +
                       ": 10 rows in the slot map, 11 in the page map"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("rows in its slots, 10 in the map"), std::string::npos) << r.out;
}

TEST(DvetoolTables, CheckReportsARowWhoseTextIsGone) {
  TablesFile db(10);
  // The first row's text reference points at page 3, the system directory.
  const uint8_t page3[4] = {3, 0, 0, 0};
  for (int i = 0; i < 4; ++i) db.Poke(TablesFile::DataOffset(db.rowPage, db.firstRowNote + i), page3[i]);
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("problem: table Orders: Row " + std::to_string(db.rowPage) + ":0, field 'NOTE': Error - invalid "
                       "page type = 5, table name = 'Orders', pageNo = 3 - Native error: 10536"),
            std::string::npos)
      << r.out;
  // Everything else of the table is sound.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// Damage to a table's map, rows, items or chains is reported as problems of
// that table, one line each, with the engine's error; the tool never falls
// over and the other table stays sound.
TEST(DvetoolTables, CheckReportsDamagedMapsRowsItemsAndChains) {
  using diskformat::kPageNextPageNoOffset;
  using diskformat::kPageTypeOffset;
  struct Case {
    const char* what;
    int32_t TablesFile::*page;
    int32_t offset;                // in the page, from its first byte
    std::vector<uint8_t> bytes;
    std::string expected;          // a piece of the report
  };
  const int32_t data = diskformat::kPageHeaderSize;
  // Content byte 8 of the most-updated file is the map's page count; the
  // file's first page starts with the 10-byte internal file header.
  const Case cases[] = {
      {"map page of another kind", &TablesFile::mapPage, kPageTypeOffset, {10, 0}, ": page type 10, object id "},
      {"map that does not load", &TablesFile::mudPage, data + 10 + 8, {0xFF, 0xFF, 0xFF, 0x7F},
       "Native error: 11774"},
      {"row page of another kind", &TablesFile::rowPage, kPageTypeOffset, {10, 0}, "row page of type 10"},
      {"item page without items", &TablesFile::blobPage, data + 4075 - 2, {0, 0}, "Native error: 10537"},
      {"chain cut short", &TablesFile::chainPage, kPageNextPageNoOffset, {0xFF, 0xFF, 0xFF, 0xFF},
       "field 'DATA': Error reading row data - invalid DataSize"},
      {"chain into the row page", &TablesFile::chainPage, kPageNextPageNoOffset, {}, "Native error: 10536"},
  };
  for (const Case& c : cases) {
    TablesFile db(40);
    const int32_t page = db.*c.page;
    ASSERT_GE(page, 0) << c.what;
    std::vector<uint8_t> bytes = c.bytes;
    if (bytes.empty()) {  // a link to the first row page
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(db.rowPage >> (8 * i)));
    }
    for (size_t i = 0; i < bytes.size(); ++i)
      db.Poke(TablesFile::PageOffset(page) + c.offset + static_cast<long>(i), bytes[i]);
    auto r = Dvetool({"check", db.file});
    EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("problem: table Orders: "), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("table Empty"), std::string::npos) << c.what << "\n" << r.out;
    // Every line is a problem.
    size_t lines = 0;
    for (size_t at = 0; (at = r.out.find('\n', at)) != std::string::npos; ++at) ++lines;
    size_t problems = 0;
    for (size_t at = 0; (at = r.out.find("problem: ", at)) != std::string::npos; ++at) ++problems;
    EXPECT_EQ(lines, problems) << c.what << "\n" << r.out;
    // info reads the record counts from the maps: it fails only on the map
    // that does not load, and then with that one error line.
    auto info = Dvetool({"info", db.file});
    if (c.page == &TablesFile::mudPage) {
      EXPECT_EQ(info.code, 1) << c.what;
      EXPECT_TRUE(info.out.empty()) << info.out;
      EXPECT_NE(info.err.find("Native error: 11774"), std::string::npos) << info.err;
    } else {
      EXPECT_EQ(info.code, 0) << c.what << info.err;
    }
  }
}

TEST(DvetoolTables, CheckWalksEveryIndex) {
  TablesFile db(300, true);
  ASSERT_GE(db.indexRoot, 0);
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");

  // The 300 keys share the root leaf; the first key's top byte makes it
  // the largest.
  db.Poke(TablesFile::PageOffset(db.indexRoot) + btreepage::kHeaderSize + 4, 0x7F);
  r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "problem: table Orders: Index 'ByID': Index integrity violated. PageNo=" +
                       std::to_string(db.indexRoot) + " EntryNo=0 - Native error: 20028\n");
}

}  // namespace
}  // namespace dve
