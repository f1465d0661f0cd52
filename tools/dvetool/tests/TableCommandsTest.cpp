// dvetool info and check over database files with tables, made by the
// engine in this process and read by the tool in its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RunTool.h"
#include "TablesFile.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using testing::TablesFile;

tooltest::Result Dvetool(const std::vector<std::string>& args) {
  return tooltest::Run(DVETOOL_PATH, args);
}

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
  EXPECT_NE(r.out.find("problem: table Orders: Row " + std::to_string(db.rowPage) +
                       ":0, field 'NOTE': Error - invalid "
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
    int32_t offset;  // in the page, from its first byte
    std::vector<uint8_t> bytes;
    std::string expected;             // a piece of the report
    const char* infoError = nullptr;  // info fails with this piece of a message
  };
  const int32_t data = diskformat::kPageHeaderSize;
  // Content byte 8 of the most-updated file is the map's page count; the
  // file's first page starts with the 10-byte internal file header.
  const Case cases[] = {
      {"map page of another kind", &TablesFile::mapPage, kPageTypeOffset, {10, 0}, ": page type 10, object id "},
      {"map that does not load",
       &TablesFile::mudPage,
       data + 10 + 8,
       {0xFF, 0xFF, 0xFF, 0x7F},
       "Native error: 11774",
       "Native error: 11774"},
      // The message quotes the damaged signature, line break and all.
      {"file signature with a line break",
       &TablesFile::mudPage,
       data + 1,
       {'\n'},
       "Should be DVSF - Native error: 11847",
       "Native error: 11847"},
      {"row page of another kind", &TablesFile::rowPage, kPageTypeOffset, {10, 0}, "row page of type 10"},
      {"item page without items", &TablesFile::blobPage, data + 4075 - 2, {0, 0}, "Native error: 10537"},
      // The page's first item is the second row's BLOB; the top byte of its
      // plain size makes the size negative.
      {"BLOB of negative size",
       &TablesFile::blobPage,
       data + disktable::kItemUncompressedSizeOffset + 7,
       {0x80},
       "field 'DATA': Error reading item - invalid item header. TableName = 'Orders', PageNo = "},
      {"chain cut short",
       &TablesFile::chainPage,
       kPageNextPageNoOffset,
       {0xFF, 0xFF, 0xFF, 0xFF},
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
    // info reads the record counts from the maps: it fails only on a map
    // that does not load, and then with that one error line.
    auto info = Dvetool({"info", db.file});
    if (c.infoError) {
      EXPECT_EQ(info.code, 1) << c.what;
      EXPECT_TRUE(info.out.empty()) << info.out;
      EXPECT_NE(info.err.find(c.infoError), std::string::npos) << info.err;
      EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1) << info.err;
    } else {
      EXPECT_EQ(info.code, 0) << c.what << info.err;
    }
  }
}

// A page in use that belongs to no structure, as a clean-up that could not
// free its pages leaves one, is reported.
TEST(DvetoolTables, CheckReportsAPageInUseThatBelongsToNothing) {
  TablesFile db(10);
  int32_t leaked = -1;
  {
    auto pm = testing::OpenDiskStore(db.file);
    leaked = pm->FreeSpaceManager()->GetPage();
    pm->CloseDatabase();
  }
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "problem: page " + std::to_string(leaked) + " is in use but belongs to nothing\n");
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

// Indexes added and deleted, a field renamed, tables renamed, deleted and
// made again (under a freed name and over one in use) leave no page behind
// and nothing half done: through tables without locks, and through the
// database's own tables with their locks and commits.
void StructureChanges(bool ownTables);
TEST(DvetoolTables, CheckIsCleanAfterTheStructureChanges) {
  for (const bool ownTables : {false, true}) {
    SCOPED_TRACE(ownTables ? "the database's tables" : "tables without locks");
    StructureChanges(ownTables);
  }
}

void StructureChanges(bool ownTables) {
  TablesFile db(300, true);
  {
    testing::TablesSession session(db.file);
    TDVEDiskDatabaseData data(db.file, u"");
    data.ConnectSession(session);
    testing::FakeCursor cursor;
    cursor.Session = &session;
    cursor.Exclusive = true;
    cursor.TableName = u"Orders";
    const auto table = [&](const std::u16string& name) -> TDVEDiskTableData& {
      if (!ownTables) return testing::RegisterLockFreeTable(data, name);
      testing::FakeCursor named;
      named.TableName = name;
      return static_cast<TDVEDiskTableData&>(*data.CreateTableData(named));
    };
    TDVEDiskTableData& orders = table(u"Orders");
    orders.OpenTable(cursor);
    TDVEIndexDef byNote;
    byNote.SetName(u"ByNote");
    byNote.SetColumnCount(1);
    byNote.GetIndexColumn(0).SetFieldName(u"NOTE");
    orders.AddIndex(byNote, cursor);
    orders.DeleteIndex(orders.IndexManager()->IndexDefs().GetDefByName(u"ByID")->ObjectID, cursor);
    orders.RenameField(cursor, u"ID", u"NUM");
    orders.CloseTable(cursor);
    orders.RenameTable(cursor, u"Sales");

    TDVEDiskTableData& empty = table(u"Empty");
    empty.DeleteTable(&session, false, false);
    TDVEFieldDefs fields;
    TablesFile::Field(fields, u"CODE", bftVarchar, 20);
    TDVEIndexDefs indexes;
    TablesFile::Index(indexes, u"ByCode", u"CODE", true);
    cursor.Exclusive = false;
    cursor.TableName = u"Empty";
    empty.CreateTable(cursor, &fields, &indexes, nullptr);
    cursor.TableName = u"Lines";
    TDVEDiskTableData& lines = table(u"Lines");
    lines.CreateTable(cursor, &fields, nullptr, nullptr);
    lines.CreateTable(cursor, &fields, &indexes, nullptr);
    data.DisconnectSession(session);
  }
  {
    // The changed definitions are the ones stored.
    testing::TablesSession session(db.file);
    TDVEDiskDatabaseData data(db.file, u"");
    data.ConnectSession(session);
    testing::FakeCursor cursor;
    cursor.Session = &session;
    cursor.TableName = u"Sales";
    TDVEDiskTableData& sales = testing::RegisterLockFreeTable(data, u"Sales");
    sales.OpenTable(cursor);
    EXPECT_EQ(sales.FieldManager()->FieldDefs().GetDef(0)->Name(), u"NUM");
    const TDVEIndexDefs& defined = sales.IndexManager()->IndexDefs();
    ASSERT_EQ(defined.GetCount(), 1);
    EXPECT_EQ(defined.GetDef(0)->Name(), u"ByNote");
    sales.CloseTable(cursor);
    TDVEWideStringList names;
    data.GetTablesList(session, names);
    EXPECT_EQ(names.Count(), 3);
    data.DisconnectSession(session);
  }
  auto r = Dvetool({"check", db.file});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
  r = Dvetool({"info", db.file});
  EXPECT_NE(r.out.find("table: Sales\t300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("table: Empty\t0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("table: Lines\t0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Orders"), std::string::npos) << r.out;
}

// A 32-bit value of the file at a byte offset.
int32_t Peek32(const std::string& file, long at) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(at);
  uint8_t b[4] = {};
  f.read(reinterpret_cast<char*>(b), 4);
  return platform::GetI32(b);
}

// Fields that a read or a write relies on but no checksum covers: the check
// compares each with what the tree or the item around it says.
TEST(DvetoolTables, CheckComparesIndexFlagsAndItemHeaders) {
  struct Case {
    const char* what;
    // The byte offset to change in the file, and the new byte there.
    long (*where)(const TablesFile& db);
    uint8_t value;
    std::string expected;
  };
  using btreepage::kHasSuffixesOffset;
  using btreepage::kIsLeafOffset;
  using btreepage::kIsRootOffset;
  using btreepage::kPagePrefixSizeOffset;
  const Case cases[] = {
      {"IsRoot of 2", [](const TablesFile& db) { return TablesFile::PageOffset(db.indexRoot) + kIsRootOffset; }, 2,
       "Index 'ByID': Index integrity violated. Invalid page header. PageNo="},
      {"IsLeaf of 2", [](const TablesFile& db) { return TablesFile::PageOffset(db.indexRoot) + kIsLeafOffset; }, 2,
       "Index 'ByID': Index integrity violated. Invalid page header. PageNo="},
      {"suffixes", [](const TablesFile& db) { return TablesFile::PageOffset(db.indexRoot) + kHasSuffixesOffset; }, 1,
       "Index 'ByID': Index integrity violated. Invalid page header. PageNo="},
      {"a page prefix",
       [](const TablesFile& db) { return TablesFile::PageOffset(db.indexRoot) + kPagePrefixSizeOffset; }, 4,
       "Index 'ByID': Index integrity violated. Invalid page header. PageNo="},
      // The first row's text is the first item of its item page.
      {"a text item with a block count",
       [](const TablesFile& db) {
         const int32_t page = Peek32(db.file, TablesFile::DataOffset(db.rowPage, db.firstRowNote));
         return TablesFile::DataOffset(page, disktable::kItemNumBlocksOffset + 3);
       },
       0, "field 'NOTE': item at page "},
      {"a text longer than its field",
       [](const TablesFile& db) {
         const int32_t page = Peek32(db.file, TablesFile::DataOffset(db.rowPage, db.firstRowNote));
         return TablesFile::DataOffset(page, disktable::kItemUncompressedSizeOffset + 1);
       },
       0x10, "a text size beyond the field"},
      // The first row's BLOB takes three chain pages; the last one links on
      // past the end of the file, where a delete would follow it.
      {"a chain longer than its item",
       [](const TablesFile& db) {
         const int32_t second =
             Peek32(db.file, TablesFile::PageOffset(db.chainPage) + diskformat::kPageNextPageNoOffset);
         const int32_t third = Peek32(db.file, TablesFile::PageOffset(second) + diskformat::kPageNextPageNoOffset);
         return TablesFile::PageOffset(third) + diskformat::kPageNextPageNoOffset + 3;
       },
       0, "its chain has more pages than its bytes need"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TablesFile db(300, true);
    ASSERT_GE(db.indexRoot, 0);
    const long at = c.where(db);
    db.Poke(at, c.value);
    auto r = Dvetool({"check", db.file});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("problem: table Orders: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace dve
