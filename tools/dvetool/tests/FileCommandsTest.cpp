// dvetool compact, repair, backup and restore over database files that the
// engine's components (or its storage layer) make in this process; the tool
// works on them in its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RunTool.h"
#include "TablesFile.h"
#include "engine/components/DVEBackupFormat.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/ExportFixture.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "tools/toolframe/ToolFrame.h"

namespace dve {
namespace {

using testing::ReadWholeFile;
using testing::TablesFile;
using testing::TempFolder;
using Bytes = std::vector<uint8_t>;

tooltest::Result Dvetool(const std::vector<std::string>& args, const std::string& input = {}) {
  return tooltest::Run(DVETOOL_PATH, args, input);
}

std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}

class DvetoolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName("DvetoolFiles");
  }
  void TearDown() override {
    databases.clear();
    session.reset();
    DVEDefaultSession()->SetActive(false);
  }
  // A closed database component on path.
  TDVEDatabase& Database(const std::string& path, const char* password = nullptr) {
    auto db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetSession(session.get());
    db->SetDatabaseName("Db" + std::to_string(databases.size()));
    db->SetDatabaseFileName(Wide(path));
    if (password != nullptr) {
      db->CryptoParams().SetCryptoAlgorithm(craDES_Triple_24);
      db->CryptoParams().SetPassword(password);
    }
    databases.push_back(std::move(db));
    return *databases.back();
  }
  // A database file with the table ITEMS of count records; closed.
  TDVEDatabase& Made(const std::string& path, int32_t count, const char* password = nullptr) {
    return Filled(Database(path, password), count);
  }
  // Creates db's file with the table ITEMS of count records; closed.
  TDVEDatabase& Filled(TDVEDatabase& db, int32_t count) {
    db.CreateDatabase();
    TDVETable t(nullptr);
    t.SetSessionName(session->SessionName());
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(u"ITEMS");
    t.FieldDefs().Add(u"ID", platform::ftInteger);
    t.FieldDefs().Add(u"NAME", platform::ftString, 40);
    t.CreateTable();
    t.Open();
    for (int32_t i = 0; i < count; ++i) {
      t.Append();
      t.FieldByName(u"ID")->SetAsInteger(i);
      t.FieldByName(u"NAME")->SetAsString(u"item " + Wide(std::to_string(i)));
      t.Post();
    }
    t.Close();
    db.Close();
    return db;
  }

  // Every table's records as text, read through the components.
  std::vector<std::u16string> Content(TDVEDatabase& db) {
    TDVEWideStringList names;
    db.GetTablesList(&names);
    std::vector<std::u16string> out;
    for (int32_t n = 0; n < names.Count(); ++n) {
      TDVETable t(nullptr);
      t.SetSessionName(session->SessionName());
      t.SetDatabaseName(db.DatabaseName());
      t.SetTableName(names.GetStrings(n));
      t.Open();
      out.push_back(u"table " + names.GetStrings(n));
      for (int32_t f = 0; f < t.FieldDefs().Count(); ++f) out.push_back(u"field " + t.FieldDefs().Items(f)->Name());
      for (t.First(); !t.Eof(); t.Next()) {
        std::u16string row = u"row";
        for (int32_t f = 0; f < t.FieldCount(); ++f) row += u" " + t.Fields(f)->AsString();
        out.push_back(row);
      }
      t.Close();
    }
    db.Close();
    return out;
  }
  // The value of "name: " in dvetool info's output.
  static std::string InfoValue(const std::string& info, const std::string& name) {
    const size_t at = info.find(name + ": ");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 2;
    return info.substr(from, info.find('\n', from) - from);
  }

  TempFolder dir;
  std::unique_ptr<TDVESession> session;
  std::vector<std::unique_ptr<TDVEDatabase>> databases;
};

TEST_F(DvetoolFiles, CompactKeepsTheRecordsTheSettingsAndTheCipherInFewerPages) {
  const std::string file = dir.File("deleted.adb");
  TDVEDatabase& db = Database(file, "pw");
  db.Options().SetPageSize(8192);
  db.Options().SetExtentPageCount(4);
  db.CryptoParams().SetCryptoMode(acmCFB);
  Filled(db, 0);
  {
    TDVETable t(nullptr);
    t.SetSessionName(session->SessionName());
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(u"ITEMS");
    t.Open();
    for (int32_t i = 0; i < 200; ++i) {
      t.Append();
      t.FieldByName(u"ID")->SetAsInteger(i);
      t.FieldByName(u"NAME")->SetAsString(u"a rather long name for item " + Wide(std::to_string(i)));
      t.Post();
    }
    // Most rows go again: their pages are left free.
    for (t.First(); !t.Eof();) {
      if (t.FieldByName(u"ID")->AsInteger() % 10 != 0)
        t.Delete();
      else
        t.Next();
    }
    t.Close();
    db.Close();
  }
  const auto content = Content(db);
  const auto dumped = Dvetool({"dump", file, "--password", "pw"});
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("ITEMS"), std::string::npos) << dumped.out;
  const auto before = Dvetool({"info", file, "--password", "pw"});
  ASSERT_EQ(before.code, 0) << before.err;
  const long pages = std::stol(InfoValue(before.out, "total-pages"));

  auto r = Dvetool({"compact", file, "--password", "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Content(db), content);
  EXPECT_EQ(Dvetool({"dump", file, "--password", "pw"}).out, dumped.out) << "the same SQL text";
  const auto info = Dvetool({"info", file, "--password", "pw"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_LT(std::stol(InfoValue(info.out, "total-pages")), pages);
  // The settings the file reported, not the tool component's defaults.
  for (const char* setting : {"page-size", "extent-page-count", "algorithm", "mode"})
    EXPECT_EQ(InfoValue(info.out, setting), InfoValue(before.out, setting)) << setting;
  EXPECT_EQ(InfoValue(info.out, "page-size"), "8192");
  EXPECT_EQ(InfoValue(info.out, "extent-page-count"), "4");
  EXPECT_EQ(InfoValue(info.out, "mode"), "acmCFB");

  r = Dvetool({"compact", file, "--password", "wrong"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Native error: 10712"), std::string::npos) << r.err;
  r = Dvetool({"repair", dir.File("missing.adb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.adb")));
  EXPECT_EQ(Dvetool({"compact"}).code, 2);
  EXPECT_EQ(Dvetool({"repair", file, "--password"}).code, 2);
}

// The shared export fixture, with its view, its stored function and one
// more, after thousands of rows were added and most of them deleted again:
// the compaction gives the same SQL text in fewer pages.
TEST_F(DvetoolFiles, CompactingTheExportFixtureKeepsItsDumpInFewerPages) {
  const std::string file = dir.File("fixture.adb");
  testing::MakeExportFixture("FIXTURE_COMPACT", Wide(file), true);
  {
    TDVEDatabase db(nullptr);
    db.SetDatabaseName("FIXTURE_COMPACT");
    db.SetDatabaseFileName(Wide(file));
    db.Open();
    db.CreateStoredFunction(u"CREATE FUNCTION TWICE(X: INTEGER): INTEGER; BEGIN RESULT := X * 2; END;");
    TDVETable t(nullptr);
    t.SetDatabaseName("FIXTURE_COMPACT");
    t.SetTableName(u"PARENT");
    t.Open();
    db.StartTransaction();
    for (int32_t i = 0; i < 5000; ++i) {
      t.Append();
      t.FieldByName(u"ID")->SetAsInteger(1000 + i);
      t.FieldByName(u"NAME")->SetAsString(u"a parent to be deleted");
      t.Post();
    }
    db.Commit();
    db.StartTransaction();
    for (t.First(); !t.Eof();) {
      if (t.FieldByName(u"ID")->AsInteger() >= 1000 && t.FieldByName(u"ID")->AsInteger() % 100 != 0)
        t.Delete();
      else
        t.Next();
    }
    db.Commit();
    t.Close();
    db.Close();
  }
  const auto dumped = Dvetool({"dump", file});
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  for (const char* piece : {"COMMENT 'Bob''s table'", "CREATE VIEW", "KID_CODE", "TWICE", "FK_CHILD_PARENT"})
    EXPECT_NE(dumped.out.find(piece), std::string::npos) << piece;
  auto info = Dvetool({"info", file});
  ASSERT_EQ(info.code, 0) << info.err;
  const long pages = std::stol(InfoValue(info.out, "total-pages"));

  const auto r = Dvetool({"compact", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const auto again = Dvetool({"dump", file});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, dumped.out);
  info = Dvetool({"info", file});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_LT(std::stol(InfoValue(info.out, "total-pages")), pages);
}

// A table whose rows cannot be read: the repair goes past it, the
// compaction stops at it and leaves the file as it was.
TEST_F(DvetoolFiles, RepairGoesPastADamagedTableWhereCompactStops) {
  TablesFile damaged(10);
  // The first row's text reference points at page 3, the system directory.
  const uint8_t page3[4] = {3, 0, 0, 0};
  for (int i = 0; i < 4; ++i) damaged.Poke(TablesFile::DataOffset(damaged.rowPage, damaged.firstRowNote + i), page3[i]);
  const Bytes before = ReadWholeFile(damaged.file);

  auto r = Dvetool({"compact", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot compact database file '" + damaged.file + "', repair database is recommended."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Native error: 10739"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_EQ(ReadWholeFile(damaged.file), before);

  // The file is replaced by what could be read; the loss is in the exit
  // status and the last line.
  r = Dvetool({"repair", damaged.file});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Error - repair table 'Orders' failed."), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nRepair lost data: 1 table(s) could not be copied whole: 'Orders'\n")) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "CR LF as LF";
  TDVEDatabase& db = Database(damaged.file);
  const auto content = Content(db);
  EXPECT_NE(std::find(content.begin(), content.end(), u"table Empty"), content.end());

  r = Dvetool({"repair", damaged.file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "") << "nothing left to repair";
}

// Rows a table counts but that cannot be read (eight slots of its row page
// marked free, or its first row's text gone) are left out of a dump, kept
// out of a compact and lost by a repair: each says so in its exit status.
TEST_F(DvetoolFiles, RowsThatCannotBeReadAreReportedByDumpCompactAndRepair) {
  struct Case {
    const char* name;
    bool slotsFreed;
    const char* dumpSays;
    const char* compactSays;
  };
  const Case cases[] = {
      {"slots marked free", true, "problem: table Orders: 2 of its 10 rows could be read and dumped\n",
       "8 of the 10 records the table counts could not be read"},
      {"the first row's text gone", false, "problem: table Orders: 9 of its 10 rows could be read and dumped\n",
       "1 of the 10 records the table counts could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablesFile damaged(10);
    if (c.slotsFreed) {
      damaged.Poke(TablesFile::DataOffset(damaged.rowPage, 0), 0xFF);
    } else {
      damaged.Poke(TablesFile::DataOffset(damaged.rowPage, damaged.firstRowNote + 4), 77);  // no such item
    }
    const Bytes before = ReadWholeFile(damaged.file);

    auto r = Dvetool({"dump", damaged.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("CREATE TABLE [Empty]"), std::string::npos) << "the rest is dumped";
    EXPECT_TRUE(r.err.starts_with(c.dumpSays)) << r.err;
    r = Dvetool({"compact", damaged.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.compactSays), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(damaged.file), before);
    r = Dvetool({"repair", damaged.file});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("Repair lost data: 1 table(s) could not be copied whole: 'Orders'\n")) << r.out;
    EXPECT_EQ(Dvetool({"check", damaged.file}).out, "ok\n");
  }
}

// A row that cannot be read does not end a repair: the rows after it in
// the scan, and those the scan cannot reach but an index can, are copied;
// what is lost is counted, and the file as it was is kept beside the new.
TEST_F(DvetoolFiles, ARepairCopiesEveryRowAnyOrderReachesAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    int row;  // whose text reference names no item
    std::vector<std::u16string> ids;
  };
  const Case cases[] = {
      // The scan fails at the row and goes on after it.
      {"the third row's text gone", 2, {u"0", u"1", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}},
      // The table's open reads the first row: it opens all the same.
      {"the first row's text gone", 0, {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}},
      {"the last row's text gone", 9, {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablesFile damaged(10, true);
    // A row: its NULL bitmap, ID, and two item references.
    constexpr int32_t kRowSize = 1 + 4 + 6 + 6;
    damaged.Poke(TablesFile::DataOffset(damaged.rowPage, damaged.firstRowNote + c.row * kRowSize + 4), 77);
    const Bytes before = ReadWholeFile(damaged.file);
    const std::string lost = "'note " + std::to_string(c.row) + "'";
    // The dump goes on past the row too.
    const auto dumped = Dvetool({"dump", damaged.file});
    EXPECT_EQ(dumped.code, 1);
    for (const std::u16string& id : c.ids)
      EXPECT_NE(dumped.out.find("'note " + platform::Utf16ToUtf8(id) + "'"), std::string::npos) << dumped.out;
    EXPECT_EQ(dumped.out.find(lost), std::string::npos) << dumped.out;
    EXPECT_TRUE(dumped.err.starts_with("problem: table Orders: 9 of its 10 rows could be read and dumped"))
        << dumped.err;

    const auto r = Dvetool({"repair", damaged.file});
    EXPECT_NE(r.out.find("is kept as '" + damaged.file + "-before-repair'"), std::string::npos) << r.out;
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("1 of the 10 records the table counts could not be read; the 9 others were read"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadWholeFile(damaged.file + "-before-repair"), before);
    // The ID of each row of Orders, in the order the table gives them.
    std::vector<std::u16string> ids;
    bool orders = false;
    for (const std::u16string& line : Content(Database(damaged.file))) {
      if (line.starts_with(u"table ")) orders = line == u"table Orders";
      if (orders && line.starts_with(u"row ")) ids.push_back(line.substr(4, line.find(u' ', 4) - 4));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(Dvetool({"check", damaged.file}).out, "ok\n");
  }
}

// Eight slots of the row page marked free: the scan passes the rows in
// them, the table's unique index still reaches each by its key, and the
// repair reads them through it: every row is in the repaired file.
TEST_F(DvetoolFiles, RowsASlotMapHidesAreRepairedThroughAnIndex) {
  TablesFile damaged(10, true);
  damaged.Poke(TablesFile::DataOffset(damaged.rowPage, 0), 0xFF);
  auto r = Dvetool({"dump", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("problem: table Orders: 2 of its 10 rows could be read and dumped")) << r.err;
  r = Dvetool({"repair", damaged.file});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  std::vector<std::u16string> ids;
  std::vector<std::u16string> notes;
  bool orders = false;
  for (const std::u16string& line : Content(Database(damaged.file))) {
    if (line.starts_with(u"table ")) orders = line == u"table Orders";
    if (orders && line.starts_with(u"row ")) {
      ids.push_back(line.substr(4, line.find(u' ', 4) - 4));
      notes.push_back(line.substr(line.find(u"note ")).substr(0, 6));
    }
  }
  std::sort(ids.begin(), ids.end());
  std::sort(notes.begin(), notes.end());
  const std::vector<std::u16string> all = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"};
  EXPECT_EQ(ids, all);
  for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i], u"note " + all[i]);
  EXPECT_EQ(Dvetool({"check", damaged.file}).out, "ok\n");
  r = Dvetool({"dump", damaged.file});
  EXPECT_EQ(r.code, 0) << r.err;
}

// One damaged byte of a field definition, the declared type of a date-time
// made a CHAR (sized 0): check names it, compact and repair refuse the
// table with an engine error instead of copying its values as a CHAR's.
TEST_F(DvetoolFiles, ADamagedFieldDefinitionIsFoundByCheckAndRefusedByRebuilds) {
  TablesFile damaged(10, false, true);
  Bytes bytes = ReadWholeFile(damaged.file);
  // The definition: its name, its object id (4 bytes), then the storage
  // type (a date-time's) and the declared type.
  int found = 0;
  for (const std::string& name : {std::string("STAMP"), std::string("S\0T\0A\0M\0P\0", 10)}) {
    for (auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), name.begin(), name.end())) {
      const size_t type = static_cast<size_t>(at - bytes.begin()) + name.size() + 4;
      if (type + 1 < bytes.size() && bytes[type] == bftDateTime) {
        damaged.Poke(static_cast<long>(type + 1), aftChar);
        ++found;
      }
    }
  }
  ASSERT_GT(found, 0);
  const Bytes before = ReadWholeFile(damaged.file);
  auto r = Dvetool({"check", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("problem: table Orders: Field 'STAMP': type"), std::string::npos) << r.out;
  // Nor is a row written, changed or deleted by the definitions.
  for (const char* statement : {"INSERT INTO Orders (ID) VALUES (99);\n", "UPDATE Orders SET ID = 7 WHERE ID = 1;\n",
                                "DELETE FROM Orders WHERE ID = 2;\n"}) {
    r = Dvetool({"sql", damaged.file}, statement);
    EXPECT_EQ(r.code, 1) << statement;
    EXPECT_NE((r.out + r.err).find("Error - table 'Orders' cannot be written: its field 'STAMP': type"),
              std::string::npos)
        << statement << r.out << r.err;
  }
  EXPECT_EQ(ReadWholeFile(damaged.file), before);
  r = Dvetool({"compact", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error - table 'Orders' cannot be rebuilt: its field 'STAMP': type"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadWholeFile(damaged.file), before);
  r = Dvetool({"repair", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Native error: 50066"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Repair lost data: 1 table(s) could not be copied whole: 'Orders'\n")) << r.out;
  EXPECT_EQ(ReadWholeFile(damaged.file + "-before-repair"), before);
}

// The first row's BLOB chain linked on into the second row's, as two
// pages swapped leave it: check finds the pages both chains reach and the
// ones that neither reaches any more.
TEST_F(DvetoolFiles, AChainPageThatTwoValuesReachIsFoundByCheck) {
  TablesFile damaged(10, false, false, true);
  ASSERT_EQ(Dvetool({"check", damaged.file}).out, "ok\n");
  const Bytes bytes = ReadWholeFile(damaged.file);
  const auto next = [&](int32_t page) {
    return platform::GetI32(bytes.data() + TablesFile::PageOffset(page) + diskformat::kPageNextPageNoOffset);
  };
  const int32_t second = next(damaged.blobPage);
  const int32_t lost = next(damaged.chainPage);
  ASSERT_GT(second, 0);
  uint8_t link[4];
  platform::PutI32(link, second);
  for (int i = 0; i < 4; ++i)
    damaged.Poke(TablesFile::PageOffset(damaged.chainPage) + diskformat::kPageNextPageNoOffset + i, link[i]);
  const auto r = Dvetool({"check", damaged.file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("its chain page " + std::to_string(second) + " belongs to the chain of row"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Page " + std::to_string(lost) + ": a chain page that no value's chain reaches"),
            std::string::npos)
      << r.out;
  // The first row's value would read the second row's bytes: a compact
  // refuses, a repair copies both rows without either value.
  const Bytes before = ReadWholeFile(damaged.file);
  auto c = Dvetool({"compact", damaged.file});
  EXPECT_EQ(c.code, 1);
  EXPECT_NE(c.err.find("reaches a page another value's chain reaches"), std::string::npos) << c.err;
  EXPECT_EQ(ReadWholeFile(damaged.file), before);
  c = Dvetool({"repair", damaged.file});
  EXPECT_EQ(c.code, 1) << c.out << c.err;
  EXPECT_NE(c.out.find("reaches a page another value's chain reaches"), std::string::npos) << c.out;
  EXPECT_EQ(ReadWholeFile(damaged.file + "-before-repair"), before);
  c = Dvetool(
      {"sql", damaged.file},
      "SELECT ID, DATA IS NULL AS GONE FROM Orders WHERE ID < 3 ORDER BY ID;\nSELECT COUNT(*) AS N FROM Orders;\n");
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.out.find("0\tTrue\n1\tTrue\n2\tFalse\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("10\n"), std::string::npos) << c.out;
  EXPECT_EQ(Dvetool({"check", damaged.file}).out, "ok\n");
}

// A value's chain linked on into another's: check names the page both
// reach, and no write frees or rewrites the chain (the other value would
// lose its pages to the next value written); the file stays as it was.
TEST_F(DvetoolFiles, AWriteThroughAChainThatRunsIntoAnothersIsRefused) {
  struct Case {
    const char* name;
    bool intoFirst;  // linked to the other chain's first page, else to the page after it
  };
  const Case cases[] = {{"into the other chain's first page", true}, {"into the other chain's second page", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablesFile damaged(10, false, false, true);
    const Bytes bytes = ReadWholeFile(damaged.file);
    const auto next = [&](int32_t page) {
      return platform::GetI32(bytes.data() + TablesFile::PageOffset(page) + diskformat::kPageNextPageNoOffset);
    };
    // The first row's chain ends after its first page: it runs on into
    // the second row's.
    const int32_t last = next(next(damaged.chainPage));
    ASSERT_GT(last, 0);
    ASSERT_EQ(next(last), -1);
    const int32_t target = c.intoFirst ? damaged.blobPage : next(damaged.blobPage);
    uint8_t link[4];
    platform::PutI32(link, target);
    for (int i = 0; i < 4; ++i)
      damaged.Poke(TablesFile::PageOffset(last) + diskformat::kPageNextPageNoOffset + i, link[i]);
    auto r = Dvetool({"check", damaged.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("its chain page " + std::to_string(target) + " belongs to the chain of row"),
              std::string::npos)
        << r.out;
    const Bytes before = ReadWholeFile(damaged.file);
    for (const char* statement :
         {"UPDATE Orders SET DATA = NULL WHERE ID = 0;\n", "DELETE FROM Orders WHERE ID = 0;\n",
          "UPDATE Orders SET DATA = TOBLOB('abc') WHERE ID = 0;\n", "DELETE FROM Orders WHERE ID < 3;\n"}) {
      r = Dvetool({"sql", damaged.file}, statement);
      EXPECT_EQ(r.code, 1) << statement;
      EXPECT_NE((r.out + r.err).find("runs on past the pages its bytes need"), std::string::npos)
          << statement << r.out << r.err;
      EXPECT_NE((r.out + r.err).find("Native error: 50067"), std::string::npos) << statement << r.out << r.err;
      EXPECT_EQ(ReadWholeFile(damaged.file), before) << statement;
    }
    // The rows the damage does not reach are written as ever.
    r = Dvetool({"sql", damaged.file}, "DELETE FROM Orders WHERE ID = 5;\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
  }
}

// The new database file of a rebuild ("DVE....tmp" beside the old one)
// cannot be opened.
int RefuseNewDatabaseFiles(const std::string& path, bool write) {
  const std::string name = std::filesystem::path(path).filename().string();
  return write && name.starts_with("DVE") && name.ends_with(".tmp") ? EACCES : 0;
}

// The repair command run in this process: a rebuild that cannot make its
// new database returns false, and the command prints the log and fails.
TEST_F(DvetoolFiles, ARepairThatFailsPrintsItsLogAndFails) {
  const std::string file = dir.File("unrepaired.adb");
  Made(file, 5);
  const Bytes before = ReadWholeFile(file);
  const toolframe::Command* repair = nullptr;
  for (const toolframe::Command& c : toolframe::Commands())
    if (std::strcmp(c.name, "repair") == 0) repair = &c;
  ASSERT_NE(repair, nullptr);
  toolframe::Context context({file}, {});
  platform::SetFileOpenHook(&RefuseNewDatabaseFiles);
  EXPECT_THROW(repair->run(context), toolframe::ReportedFailure);
  platform::SetFileOpenHook(nullptr);
  EXPECT_TRUE(context.Out().starts_with("Cannot create database file '" + dir.File("DVE"))) << context.Out();
  EXPECT_EQ(context.Out().find('\r'), std::string::npos) << context.Out();
  EXPECT_EQ(ReadWholeFile(file), before);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("DVE")) << entry.path();
}

TEST_F(DvetoolFiles, BackupAndRestoreGiveTheFileBackByteForByte) {
  const std::string file = dir.File("items.adb");
  Made(file, 200);
  const std::string backup = dir.File("items.dveb");
  auto r = Dvetool({"backup", file, backup});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const Bytes original = ReadWholeFile(file);
  const Bytes b = ReadWholeFile(backup);
  ASSERT_GT(b.size(), original.size());
  EXPECT_EQ(platform::GetI32(b.data() + backupformat::kBlockSizeOffset), 102400);
  EXPECT_EQ(b[backupformat::kCompressionAlgorithmOffset], 0);
  EXPECT_EQ(Bytes(b.end() - static_cast<std::ptrdiff_t>(original.size()), b.end()), original);

  // Into a new file, then over an existing one.
  const std::string restored = dir.File("restored.adb");
  r = Dvetool({"restore", backup, restored});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadWholeFile(restored), original);
  Made(dir.File("other.adb"), 3);
  r = Dvetool({"restore", backup, dir.File("other.adb")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(dir.File("other.adb")), original);

  // A second backup replaces the first.
  Made(dir.File("small.adb"), 1);
  r = Dvetool({"backup", dir.File("small.adb"), backup});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(ReadWholeFile(backup).size(), b.size());
}

// The source of a backup is only read: bytes beyond its last page stay,
// no journal is made beside it, and a restore gives back every byte.
TEST_F(DvetoolFiles, ABackupLeavesItsSourceByteForByte) {
  const std::string file = dir.File("tail.adb");
  Made(file, 20);
  std::filesystem::remove(file + "-journal");
  Bytes source = ReadWholeFile(file);
  source.insert(source.end(), 1000, 0x5A);  // no page: a crash can leave such bytes
  testing::WriteWholeFile(file, source);
  const std::string backup = dir.File("tail.dveb");
  const auto r = Dvetool({"backup", file, backup});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(file), source);
  EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
  const std::string restored = dir.File("back.adb");
  ASSERT_EQ(Dvetool({"restore", backup, restored}).code, 0);
  EXPECT_EQ(ReadWholeFile(restored), source);
}

TEST_F(DvetoolFiles, AnEncryptedDatabaseNeedsItsPasswordAndStaysEncrypted) {
  const std::string file = dir.File("secret.adb");
  Made(file, 50, "open sesame");
  const std::string backup = dir.File("secret.dveb");
  auto r = Dvetool({"backup", file, backup});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Native error: 10712"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_FALSE(std::filesystem::exists(backup));

  r = Dvetool({"backup", file, backup, "--password", "open sesame"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string restored = dir.File("restored.adb");
  r = Dvetool({"restore", backup, restored});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(restored), ReadWholeFile(file)) << "the encrypted bytes as they were";
}

TEST_F(DvetoolFiles, ARestoreTakesTheBackupsOwnPassword) {
  const std::string file = dir.File("plain.adb");
  TDVEDatabase& db = Made(file, 20);
  db.BackupParams().CryptoParams().SetCryptoAlgorithm(craRijndael_128);
  db.BackupParams().CryptoParams().SetPassword(
      "b\xe4"
      "ckup");
  const std::string backup = dir.File("enc.dveb");
  db.Backup({}, Wide(backup));

  const std::string target = dir.File("target.adb");
  Made(target, 2);
  const Bytes before = ReadWholeFile(target);
  auto r = Dvetool({"restore", backup, target, "--password", "wrong"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error - invalid crypto parameters for the backup file\n");
  EXPECT_EQ(ReadWholeFile(target), before);

  r = Dvetool({"restore", backup, target, "--password",
               "b\xc3\xa4"
               "ckup"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(file));
}

TEST_F(DvetoolFiles, FailuresAndUsage) {
  const std::string file = dir.File("items.adb");
  Made(file, 2);
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"backup", dir.File("missing.adb"), dir.File("x.dveb")}, 1},
      {{"restore", dir.File("missing.dveb"), dir.File("x.adb")}, 1},
      {{"restore", file, dir.File("x.adb")}, 1},  // a database is no backup
      {{"backup", file}, 2},
      {{"restore", dir.File("x.dveb")}, 2},
      {{"backup", file, dir.File("x.dveb"), "--password", "\xd0\x96"}, 2},  // not Windows-1252
      {{"restore", file, dir.File("x.adb"), "--level", "1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto r = Dvetool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.dveb")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.adb")));
}

}  // namespace
}  // namespace dve
