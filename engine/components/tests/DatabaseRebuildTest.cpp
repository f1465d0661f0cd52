// The database component's rebuilds (compact, repair, copy, change of
// settings), the program-file operations and whole in-memory databases in
// streams and files, over disk databases in a folder of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFileReplacement.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/DatabaseComponentRig.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::u16string>;

std::u16string Wide(const std::string& s) {
  return platform::AnsiToWide(s);
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  return testing::TemporaryFilesIn(folder);
}

class DatabaseRebuildTest : public testing::DatabaseComponentTest {
 protected:
  DatabaseRebuildTest() : DatabaseComponentTest("Rebuilds") {}
  std::unique_ptr<TDVETable> Table(TDVEDatabase& db, const std::u16string& name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetSessionName(session->SessionName());
    t->SetInMemory(db.InMemory());
    t->SetDatabaseName(db.DatabaseName());
    t->SetTableName(name);
    return t;
  }
  // Two tables: ITEMS (ID, NAME, indexes BY_NAME and the primary key) of
  // count records of which all but every tenth are deleted again, and
  // TOWNS of three records; closed.
  TDVEDatabase* Filled(const std::string& name, int32_t count = 200) {
    TDVEDatabase* db = Make(name, dir.File(name + ".adb"));
    db->CreateDatabase();
    auto items = Table(*db, u"ITEMS");
    items->FieldDefs().Add(u"ID", platform::ftInteger, 0, true);
    items->FieldDefs().Add(u"NAME", platform::ftString, 80);
    items->IndexDefs().Add(u"PK", u"ID", platform::ixPrimary);
    items->IndexDefs().Add(u"BY_NAME", u"NAME", 0);
    items->CreateTable();
    items->Open();
    for (int32_t i = 0; i < count; ++i) {
      items->Append();
      items->FieldByName(u"ID")->SetAsInteger(i);
      items->FieldByName(u"NAME")->SetAsString(u"item " + Wide(std::to_string(i)) + std::u16string(40, u'.'));
      items->Post();
    }
    for (items->First(); !items->Eof();) {
      if (items->FieldByName(u"ID")->AsInteger() % 10 != 0)
        items->Delete();
      else
        items->Next();
    }
    items->Close();
    auto towns = Table(*db, u"TOWNS");
    towns->FieldDefs().Add(u"TOWN", platform::ftString, 20);
    towns->CreateTable();
    towns->Open();
    for (const char16_t* town : {u"Bern", u"Chur", u"Aarau"}) {
      towns->Append();
      towns->FieldByName(u"TOWN")->SetAsString(town);
      towns->Post();
    }
    towns->Close();
    db->Close();
    return db;
  }
  // Every table's fields, indexes and records, as text.
  Texts Content(TDVEDatabase& db) {
    TDVEWideStringList names;
    db.GetTablesList(&names);
    Texts out;
    for (int32_t n = 0; n < names.Count(); ++n) {
      auto t = Table(db, names.GetStrings(n));
      t->Open();
      out.push_back(u"table " + names.GetStrings(n));
      for (int32_t f = 0; f < t->FieldDefs().Count(); ++f) {
        const platform::TFieldDef& def = *t->FieldDefs().Items(f);
        out.push_back(u"field " + def.Name() + u" " + Wide(std::to_string(def.DataType())) + u" " +
                      Wide(std::to_string(def.Size())));
      }
      t->IndexDefs().Update();
      for (int32_t i = 0; i < t->IndexDefs().Count(); ++i)
        out.push_back(u"index " + t->IndexDefs().Items(i)->Name() + u" " + t->IndexDefs().Items(i)->Fields());
      for (t->First(); !t->Eof(); t->Next()) {
        std::u16string row = u"row";
        for (int32_t f = 0; f < t->FieldCount(); ++f) row += u" " + t->Fields(f)->AsString();
        out.push_back(row);
      }
      t->Close();
    }
    db.Close();
    return out;
  }
  // The database as the engine's SQL text, with everything in it.
  std::u16string Dump(TDVEDatabase& db) {
    return db.ExportDatabaseToSQL({.ExportStructure = true,
                                   .ExportIndexes = true,
                                   .ExportData = true,
                                   .ExportBLOBFields = true,
                                   .UseBracketsForNames = true,
                                   .ExportForeignKeys = true,
                                   .ExportStoredFunctions = true,
                                   .ExportViews = true});
  }
  int32_t TotalPages(TDVEDatabase& db) {
    db.Open();
    const int32_t total = db.TotalPageCount();
    db.Close();
    return total;
  }

  TempFolder dir;
};

TEST_F(DatabaseRebuildTest, ACompactionKeepsTheContentInFewerPages) {
  TDVEDatabase* db = Filled("Compact");
  const Texts before = Content(*db);
  const int32_t pages = TotalPages(*db);
  std::vector<double> seen;
  db->OnProgress = [&](platform::TComponent*, double progress, TDVEDatabaseOperation operation, bool&) {
    EXPECT_EQ(operation, dbopCompact);
    seen.push_back(progress);
    // The new file lies beside the old one while the tables are copied
    // (with its journal and the owner file that says it is in use).
    if (progress == 50) {
      const std::vector<std::string> files = TemporaryFiles(dir.File(""));
      EXPECT_EQ(std::count_if(files.begin(), files.end(),
                              [](const std::string& f) { return !f.ends_with("-journal") && !f.ends_with("-owner"); }),
                1);
    }
  };
  db->CompactDatabase();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(seen, (std::vector<double>{0, 50, 100, 100}));
  EXPECT_EQ(Content(*db), before);
  EXPECT_LT(TotalPages(*db), pages);
  EXPECT_EQ(TemporaryFiles(dir.File("")), std::vector<std::string>{}) << "the new file took the old one's place";
  EXPECT_FALSE(std::filesystem::exists(TDVEJournal::PathOf(platform::Utf16ToUtf8(db->DatabaseFileName()))));
}

// One table component copies every table: each table keeps its own comment
// (none for a table without), and views come back as views.
TEST_F(DatabaseRebuildTest, EachTableKeepsItsOwnCommentAndViewsStayViews) {
  TDVEDatabase* db = Filled("Views", 30);
  db->Open();
  db->SetTableComment(u"ITEMS", u"the item's note");
  TDVEWideStringList columns;
  columns.Add(u"N");
  db->CreateView(u"FIRST_ITEMS", u"SELECT ID FROM ITEMS WHERE ID < 50", &columns, false, u"a view's note");
  db->CreateView(u"FIRST_TOWNS", u"SELECT TOWN FROM TOWNS WHERE TOWN < 'C'", nullptr, true, u"");
  db->CreateView(u"OF_VIEW", u"SELECT N FROM FIRST_ITEMS", nullptr, false, u"");
  db->Close();
  const Texts before = Content(*db);

  std::string log;
  ASSERT_TRUE(db->RepairDatabase(log, false)) << log;
  db->CompactDatabase();
  EXPECT_EQ(Content(*db), before);
  db->Open();
  EXPECT_EQ(db->GetTableComment(u"ITEMS"), u"the item's note");
  EXPECT_EQ(db->GetTableComment(u"TOWNS"), u"") << "not the comment of the table copied before it";
  const std::unique_ptr<TDVEViewDef> first = db->Handle()->FindView(u"FIRST_ITEMS");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->SelectStatement, u"SELECT ID FROM ITEMS WHERE ID < 50");
  EXPECT_EQ(first->Comment, u"a view's note");
  ASSERT_EQ(first->ColumnNames->Count(), 1);
  EXPECT_EQ(first->ColumnNames->GetString(0), u"N");
  const std::unique_ptr<TDVEViewDef> towns = db->Handle()->FindView(u"FIRST_TOWNS");
  ASSERT_NE(towns, nullptr);
  EXPECT_TRUE(towns->WithCheckOption);
  EXPECT_NE(db->Handle()->FindView(u"OF_VIEW"), nullptr);
  db->Close();
}

// Stored functions that read tables or call one another (also one made
// before the function it calls, and one that calls itself) all come back.
TEST_F(DatabaseRebuildTest, EveryStoredFunctionComesBack) {
  TDVEDatabase* db = Filled("Functions", 30);
  db->Open();
  db->CreateStoredFunction(u"CREATE FUNCTION EARLY: INTEGER; BEGIN RESULT := 1; END;");
  db->CreateStoredFunction(u"CREATE FUNCTION LATER: INTEGER; BEGIN RESULT := 2; END;");
  db->AlterStoredFunction(u"EARLY", u"CREATE FUNCTION EARLY: INTEGER; BEGIN RESULT := LATER() + 1; END;");
  db->CreateStoredFunction(u"CREATE FUNCTION DOWN(N: INTEGER): INTEGER; BEGIN END;");
  db->AlterStoredFunction(u"DOWN",
                          u"CREATE FUNCTION DOWN(N: INTEGER): INTEGER; BEGIN IF N > 0 THEN RESULT := DOWN(N - 1) "
                          u"ELSE RESULT := 0; END;");
  db->CreateStoredFunction(
      u"CREATE PROCEDURE ADD_TOWN(T: VARCHAR(20)); BEGIN INSERT INTO TOWNS VALUES (T); DELETE FROM ITEMS WHERE ID > "
      u"1000; END;");
  TDVEWideStringList names;
  TDVEWideStringList scripts;
  db->GetStoredFunctions(names, &scripts, true);
  db->Close();
  ASSERT_EQ(names.Count(), 4);

  db->CompactDatabase();
  db->Open();
  TDVEWideStringList namesAfter;
  TDVEWideStringList scriptsAfter;
  db->GetStoredFunctions(namesAfter, &scriptsAfter, true);
  ASSERT_EQ(namesAfter.Count(), names.Count());
  for (int32_t i = 0; i < names.Count(); ++i) {
    EXPECT_EQ(namesAfter.GetStrings(i), names.GetStrings(i));
    EXPECT_EQ(scriptsAfter.GetStrings(i), scripts.GetStrings(i));
  }
  // They parse and run in the new file.
  TDVEVariant result;
  TDVESQLParams none;
  ASSERT_TRUE(db->ExecuteStoredFunction(u"EARLY", result, none));
  EXPECT_EQ(result.AsInteger(), 3);
  db->Close();
}

// A view whose query no longer runs cannot be made again: a compaction
// stops there, a repair goes on without it.
TEST_F(DatabaseRebuildTest, AViewThatNoLongerRunsStopsACompactionAndNotARepair) {
  TDVEDatabase* db = Filled("BrokenView", 30);
  db->Open();
  db->CreateView(u"TOWN_NAMES", u"SELECT TOWN FROM TOWNS", nullptr, false, u"");
  db->Close();
  auto towns = Table(*db, u"TOWNS");
  towns->RenameField(u"TOWN", u"PLACE");
  db->Close();
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  try {
    db->CompactDatabase();
    ADD_FAILURE() << "no exception";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 10739);
    EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("Cannot create view 'TOWN_NAMES' due to error: \r\n"),
              std::string::npos)
        << platform::Utf16ToUtf8(e.Message());
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(TemporaryFiles(dir.File("")), std::vector<std::string>{});

  std::string log;
  EXPECT_TRUE(db->RepairDatabase(log, false));
  EXPECT_TRUE(log.starts_with("Cannot create view 'TOWN_NAMES' due to error: \r\n")) << log;
  db->Open();
  EXPECT_EQ(db->Handle()->FindView(u"TOWN_NAMES"), nullptr);
  EXPECT_TRUE(db->TableExists(u"TOWNS"));
  db->Close();
}

TEST_F(DatabaseRebuildTest, AnAbortAtTheStartLeavesTheOldFileAsItWas) {
  TDVEDatabase* db = Filled("Abort", 30);
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  std::vector<double> seen;
  db->OnProgress = [&](platform::TComponent*, double progress, TDVEDatabaseOperation, bool& abort) {
    seen.push_back(progress);
    abort = progress == 0;
  };
  std::string log;
  EXPECT_FALSE(db->RepairDatabase(log, false));
  EXPECT_TRUE(log.ends_with("\r\nOperation aborted")) << log;
  EXPECT_EQ(seen, std::vector<double>{0}) << "nothing after the abort";
  try {
    db->CompactDatabase();
    ADD_FAILURE() << "no exception";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 10739);
    EXPECT_EQ(platform::Utf16ToUtf8(e.Message()),
              "Cannot compact database file '" + path +
                  "', repair database is recommended. Error log: \r\nOperation aborted - Native error: 10739");
  }
  EXPECT_FALSE(db->Connected());
  EXPECT_FALSE(db->ReadOnly()) << "given back";
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(TemporaryFiles(dir.File("")), std::vector<std::string>{});
}

TEST_F(DatabaseRebuildTest, OnlyACopyWorksWithoutExclusivityAndItLeavesTheOldFile) {
  TDVEDatabase* db = Filled("Shared", 30);
  const Texts content = Content(*db);
  db->SetExclusive(false);
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  EXPECT_DVE_ERROR(db->CompactDatabase(), 10743,
                   "Database 'Shared' is not opened in exclusive mode - Native error: 10743");
  EXPECT_DVE_ERROR(db->RepairDatabase(false), 10743);
  EXPECT_DVE_ERROR(db->ChangeDatabaseSettings(nullptr, nullptr), 10743);

  std::string log;
  const std::string copy = dir.File("copy.adb");
  EXPECT_TRUE(db->CopyDatabase(log, {}, Wide(copy))) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReadWholeFile(path), before);
  TDVEDatabase* copied = Make("Copied", copy);
  EXPECT_EQ(Content(*copied), content);

  // Onto itself it would be emptied before it is read.
  EXPECT_FALSE(db->CopyDatabase(log, {}, Wide(dir.File("./Shared.adb"))));
  EXPECT_NE(log.find("cannot be copied onto itself - Native error: 50049"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(path), before);

  db->Open();
  EXPECT_THROW(db->CopyDatabase({}, Wide(dir.File("again.adb"))), platform::EDatabaseError) << "open: \" 2\"";
  db->Close();
  TDVEDatabase* memory = Make("InMemoryDb", "");
  memory->SetInMemory(true);
  EXPECT_DVE_ERROR(memory->CompactDatabase(), 10740,
                   "Operation can be performed only on disk database - Native error: 10740");
  EXPECT_DVE_ERROR(memory->RepairDatabase(true), 10741);
  EXPECT_DVE_ERROR(memory->ChangeDatabaseSettings(nullptr, nullptr), 50029);
}

// The names of the "DVE" files in the folder, without the folder.
std::set<std::string> TemporaryNames(const std::string& folder) {
  std::set<std::string> names;
  for (const std::string& path : TemporaryFiles(folder)) names.insert(std::filesystem::path(path).filename().string());
  return names;
}

// A compact whose process dies half-way (a child process that ends when the
// copy is half done) leaves its new file, its journal and its owner file;
// the next read-write open of the database removes them, and only them:
// not what a dead compact of another database in the folder left, not the
// file of a replacement at work, not a "DVE" file of no replacement. The
// next compact of the other database removes its leftovers.
TEST_F(DatabaseRebuildTest, WhatADeadCompactLeftGoesAtTheNextOpenOrCompactAndNothingElse) {
  TDVEDatabase* a = Filled("DeadA", 30);
  TDVEDatabase* b = Filled("DeadB", 30);
  const std::string folder = dir.File("");
  const auto dieHalfWay = [&](TDVEDatabase& db) {
    const std::set<std::string> before = TemporaryNames(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      db.OnProgress = [](platform::TComponent*, double progress, TDVEDatabaseOperation, bool&) {
        if (progress == 50) ::_exit(0);
      };
      db.CompactDatabase();
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the compact did not die half-way";
    std::set<std::string> left;
    for (const std::string& name : TemporaryNames(folder))
      if (!before.contains(name)) left.insert(name);
    const std::string prefix = DVEReplacementPrefix(platform::Utf16ToUtf8(db.DatabaseFileName()));
    ASSERT_EQ(left.size(), 3u);
    for (const std::string& name : left) EXPECT_TRUE(name.starts_with(prefix)) << name;
  };
  dieHalfWay(*a);
  dieHalfWay(*b);
  const std::set<std::string> deadB = TemporaryNames(folder);
  const std::string pathA = platform::Utf16ToUtf8(a->DatabaseFileName());
  const std::string pathB = platform::Utf16ToUtf8(b->DatabaseFileName());
  {
    const TDVEReplacementFile atWork(pathA);
    std::ofstream(dir.File("DVEother.tmp")) << "not a replacement";
    a->Open();
    a->Close();
    std::set<std::string> expected;
    for (const std::string& name : deadB)
      if (name.starts_with(DVEReplacementPrefix(pathB))) expected.insert(name);
    const std::string atWorkName = std::filesystem::path(atWork.Path()).filename().string();
    expected.insert({atWorkName, atWorkName + "-owner", "DVEother.tmp"});
    EXPECT_EQ(TemporaryNames(folder), expected);
  }
  b->CompactDatabase();
  EXPECT_EQ(TemporaryNames(folder), std::set<std::string>{"DVEother.tmp"});
  b->Open();
  a->Open();
  EXPECT_GT(a->TotalPageCount(), 0);
  a->Close();
  b->Close();
}

TEST_F(DatabaseRebuildTest, ARefusedRenameRaisesAndLeavesTheOldFileAndNoNewOne) {
  TDVEDatabase* db = Filled("Rename", 30);
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  // The first rename gives the new file its name once made, the second puts
  // it in the old one's place.
  for (int rename : {1, 2}) {
    platform::testing::TFaultInjectionFileSystem fs;
    {
      platform::TActiveFileSystemScope scope(fs);
      fs.FailRename(rename);
      EXPECT_DVE_ERROR(db->CompactDatabase(), rename == 1 ? 10739 : kDVEReplaceFileErrorCode);
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(TemporaryFiles(dir.File("")), std::vector<std::string>{}) << rename;
  }
}

TEST_F(DatabaseRebuildTest, NewSettingsTakeEffectAndTheContentStays) {
  TDVEDatabase* db = Filled("Settings", 40);
  const Texts content = Content(*db);
  const std::u16string dump = Dump(*db);
  TDVECryptoParamsEditor cipher;
  cipher.SetCryptoAlgorithm(craDES_Triple_24);
  cipher.SetPassword("new secret");
  EXPECT_TRUE(db->ChangeDatabaseSettings(nullptr, &cipher));
  EXPECT_EQ(db->CryptoParams().CryptoAlgorithm(), craNone) << "the component's own settings stay";
  EXPECT_TRUE(db->IsDatabaseEncrypted());
  EXPECT_THROW(db->Open(), EDVEException) << "the old parameters no longer open it";
  db->CryptoParams().Assign(&cipher);
  EXPECT_EQ(Content(*db), content);
  EXPECT_EQ(Dump(*db), dump);

  TDVEOptionsEditor options;
  options.SetPageSize(8192);
  EXPECT_TRUE(db->ChangeDatabaseSettings(&options, nullptr));
  db->Open();
  EXPECT_EQ(db->Options().PageSize(), 8192u);
  EXPECT_TRUE(db->IsDatabaseEncrypted()) << "the component's cipher went into the new file";
  db->Close();
  EXPECT_EQ(Content(*db), content);
  EXPECT_EQ(Dump(*db), dump);
}

// The new file's commits sync nothing: it is synced once, whole, before it
// takes the old one's place. So a change of settings syncs as often for
// twenty records as for two thousand, and a crash at any write before the
// rename leaves the old file as it was.
TEST_F(DatabaseRebuildTest, ANewFileIsSyncedOnceBeforeItsRenameWhateverItHolds) {
  TDVEOptionsEditor options;
  options.SetPageSize(8192);
  const auto syncs = [&](const std::string& name, int32_t records) {
    TDVEDatabase* db = Filled(name, records);
    platform::testing::TFaultInjectionFileSystem fs;
    platform::TActiveFileSystemScope scope(fs);
    EXPECT_TRUE(db->ChangeDatabaseSettings(&options, nullptr));
    return fs.Syncs();
  };
  EXPECT_EQ(syncs("Many", 2000), syncs("Few", 20));

  TDVEDatabase* db = Filled("Cut", 200);
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  const Texts content = Content(*db);
  for (int n = 1;; n += 7) {
    platform::testing::TFaultInjectionFileSystem fs;
    {
      platform::TActiveFileSystemScope scope(fs);
      fs.DieAtWrite(n);
      try {
        db->ChangeDatabaseSettings(&options, nullptr);
      } catch (const std::exception&) {
        // The process died here; what it answered is no one's.
      }
      if (fs.Writes() < n) break;  // past the last write: the change is whole
      EXPECT_TRUE(fs.Crash());
    }
    EXPECT_EQ(ReadWholeFile(path), before) << "dying at write " << n;
    EXPECT_EQ(Content(*db), content) << "dying at write " << n;
  }
  db->Open();
  EXPECT_EQ(db->Options().PageSize(), 8192u);
  db->Close();
  EXPECT_EQ(Content(*db), content);
}

// Each table reaches the new file in one transaction, not one commit a
// record: a change of settings writes fewer times than it copies records.
// A write refused anywhere on the way, its tables' commits included, fails
// the change and leaves the old file and its tables as they were, with
// nothing of the new file left.
TEST_F(DatabaseRebuildTest, EachTableIsOneTransactionAndAFailureInItLeavesTheTableAsItWas) {
  TDVEOptionsEditor options;
  options.SetPageSize(8192);
  TDVEDatabase* db = Filled("OneCommit", 3000);  // 300 records kept
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  const Texts content = Content(*db);
  int32_t writes = 0;
  {
    platform::testing::TFaultInjectionFileSystem fs;
    platform::TActiveFileSystemScope scope(fs);
    ASSERT_TRUE(db->ChangeDatabaseSettings(&options, nullptr));
    writes = fs.Writes();
  }
  EXPECT_LT(writes, 300) << "one commit a record writes several times a record";
  EXPECT_EQ(Content(*db), content);

  // Back to the old file, then a write refused at each eighth of the way.
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
  for (int32_t n = 1; n < writes; n += std::max(1, writes / 8)) {
    bool done = false;
    {
      platform::testing::TFaultInjectionFileSystem fs;
      platform::TActiveFileSystemScope scope(fs);
      fs.FailWrite(n, true);
      try {
        done = db->ChangeDatabaseSettings(&options, nullptr);
      } catch (const std::exception&) {
        // Refused: what counts is what the files hold afterwards.
      }
    }
    EXPECT_FALSE(done) << "write " << n << " refused";
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(ReadWholeFile(path), before) << "write " << n << " refused";
    EXPECT_EQ(Content(*db), content) << "write " << n << " refused";
    EXPECT_EQ(TemporaryFiles(dir.File("")), std::vector<std::string>{}) << "write " << n << " refused";
  }

  // In place too: a new field copies the table in one transaction, and a
  // write refused on the way leaves the table as it was, with no work table.
  const auto addField = [&] {
    auto items = Table(*db, u"ITEMS");
    items->Open();
    items->Close();
    items->RestructureFieldDefs().Add(u"EXTRA", aftInteger, 0, false);
    bool done = false;
    try {
      std::string log;
      done = items->RestructureTable(log);
    } catch (const std::exception&) {
      // Refused: what counts is what the file holds afterwards.
    }
    items.reset();
    db->Close();
    return done;
  };
  int32_t inPlace = 0;
  {
    platform::testing::TFaultInjectionFileSystem fs;
    platform::TActiveFileSystemScope scope(fs);
    ASSERT_TRUE(addField());
    inPlace = fs.Writes();
  }
  EXPECT_LT(inPlace, 300) << "one commit a record writes several times a record";
  const Texts added = Content(*db);
  EXPECT_NE(added, content);
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
  for (int32_t n = 1; n < inPlace; n += std::max(1, inPlace / 8)) {
    {
      platform::testing::TFaultInjectionFileSystem fs;
      platform::TActiveFileSystemScope scope(fs);
      fs.FailWrite(n, true);
      EXPECT_FALSE(addField()) << "write " << n << " refused";
    }
    EXPECT_EQ(Content(*db), content) << "write " << n << " refused";
  }
}

TEST_F(DatabaseRebuildTest, AnInMemoryDatabaseComesBackFromItsFileWithItsTableAndStoredFunction) {
  TDVEDatabase* db = Make("Memory", "");
  db->SetInMemory(true);
  db->SetDatabaseName("RebuildMemory");
  db->Open();
  auto t = Table(*db, u"KEPT");
  t->FieldDefs().Add(u"N", platform::ftInteger);
  t->CreateTable();
  t->Open();
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(42);
  t->Post();
  db->CreateStoredFunction(u"CREATE FUNCTION TWICE(X: INTEGER): INTEGER; BEGIN RESULT := X * 2; END;");
  const std::string file = dir.File("memory.dvem");
  db->SaveDatabaseToFile({}, Wide(file), acaZLIB, 6, 4096);

  // Changed after saving; loading puts the saved state back.
  t->Edit();
  t->FieldByName(u"N")->SetAsInteger(7);
  t->Post();
  db->DropStoredFunction(u"TWICE");
  db->LoadDatabaseFromFile(file, {});
  TDVEWideStringList functions;
  db->GetStoredFunctions(functions, nullptr, true);
  ASSERT_EQ(functions.Count(), 1);
  EXPECT_EQ(functions.GetStrings(0), u"TWICE");
  EXPECT_TRUE(db->Connected());
  ASSERT_TRUE(t->Active()) << "open tables are open again";
  t->First();
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 42);
  t->Close();
  db->Close();
}

TEST_F(DatabaseRebuildTest, LoadingAStreamIntoADiskDatabaseIsRefusedAndLeavesTheFile) {
  TDVEDatabase* db = Filled("DiskStream", 5);
  const std::string path = platform::Utf16ToUtf8(db->DatabaseFileName());
  const Bytes before = ReadWholeFile(path);
  TDVEMemoryStream stream;
  EXPECT_THROW(db->LoadDatabaseFromStream(stream), platform::EAbstractError);
  EXPECT_EQ(ReadWholeFile(path), before);
  db->Open();
  EXPECT_THROW(db->LoadDatabaseFromStream(stream), platform::EAbstractError);
  EXPECT_TRUE(db->Connected()) << "nothing was closed";
  db->Close();
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(DatabaseRebuildTest, ADatabaseAppendedToAProgramFileAndTakenOutAgain) {
  TDVEDatabase* db = Filled("Exe", 5);
  const std::string program = dir.File("program.bin");
  testing::WriteWholeFile(program, Bytes(1000, 0x90));
  const std::string exe = dir.File("program-with-db.bin");
  TDVEDatabase* missing = Make("NoFile", dir.File("none.adb"));
  EXPECT_DVE_ERROR(missing->MakeExeDatabase(program, exe), 11286);
  EXPECT_DVE_ERROR(missing->RemoveDatabaseFromExe(), 11297);
  db->SetExclusive(false);
  EXPECT_DVE_ERROR(db->MakeExeDatabase(program, exe), 11287);
  EXPECT_DVE_ERROR(db->RemoveDatabaseFromExe(), 11299);
  db->SetExclusive(true);

  db->MakeExeDatabase(program, exe);
  const Bytes appended = ReadWholeFile(exe);
  const Bytes file = ReadWholeFile(platform::Utf16ToUtf8(db->DatabaseFileName()));
  ASSERT_EQ(appended.size(), 1000 + file.size());
  EXPECT_EQ(Bytes(appended.begin() + 1000, appended.end()), file);
  TDVEDatabase* inExe = Make("InExe", exe);
  EXPECT_EQ(Content(*inExe), Content(*db));
  inExe->RemoveDatabaseFromExe();
  EXPECT_FALSE(inExe->IsVivadozudDatabaseFile());
}

// The rebuild copies each table without its foreign keys and adds them
// back once every table exists.
TEST_F(DatabaseRebuildTest, AfterACompactionEveryForeignKeyIsBackAndEnforced) {
  TDVEDatabase* db = Make("Keys", dir.File("keys.adb"));
  db->CreateDatabase();
  auto parents = Table(*db, u"PARENTS");
  parents->FieldDefs().Add(u"ID", platform::ftInteger, 0, true);
  parents->IndexDefs().Add(u"PK_PARENTS", u"ID", platform::ixPrimary);
  parents->CreateTable();
  auto children = Table(*db, u"CHILDREN");
  children->FieldDefs().Add(u"ID", platform::ftInteger, 0, true);
  children->FieldDefs().Add(u"PARENT", platform::ftInteger);
  children->IndexDefs().Add(u"PK_CHILDREN", u"ID", platform::ixPrimary);
  children->ForeignKeyDefs().Add(u"FK_CHILD_PARENT", u"PARENT", u"PARENTS", fkmtDefault, fkaDefault, fkaDefault);
  children->CreateTable();
  auto insert = [&](TDVETable& t, std::vector<int32_t> values) {
    t.Open();
    t.Append();
    for (size_t i = 0; i < values.size(); ++i) t.Fields(static_cast<int32_t>(i))->SetAsInteger(values[i]);
    try {
      t.Post();
    } catch (...) {
      t.Cancel();
      t.Close();
      throw;
    }
    t.Close();
  };
  insert(*parents, {1});
  insert(*children, {10, 1});
  EXPECT_ANY_THROW(insert(*children, {11, 2})) << "enforced before";
  db->Close();

  db->CompactDatabase();
  children->Open();
  ASSERT_EQ(children->ForeignKeyDefs().Count(), 1);
  EXPECT_EQ(children->ForeignKeyDefs().Defs(0)->Name, u"FK_CHILD_PARENT");
  EXPECT_EQ(children->ForeignKeyDefs().Defs(0)->ReferencedTableName, u"PARENTS");
  children->Close();
  EXPECT_ANY_THROW(insert(*children, {11, 2})) << "enforced after";
  insert(*children, {12, 1});
  // The referenced side keeps its half: a parent with children stays.
  parents->Open();
  EXPECT_ANY_THROW(parents->Delete());
  if (parents->State() != platform::dsBrowse) parents->Cancel();
  parents->First();
  EXPECT_EQ(parents->RecordCount(), 1);
  parents->Close();
  db->Close();
}

}  // namespace
}  // namespace dve
