// dvetool dump over a database made by the engine's components in the
// test's own process, read by the tool in its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RunTool.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

tooltest::Result Dvetool(const std::vector<std::string>& args) {
  return tooltest::Run(DVETOOL_PATH, args);
}

// A closed database file with one table of two rows, one holding text
// beyond Windows-1252; the export the component gives for it.
struct DumpFixture {
  DumpFixture() {
    auto db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName("DUMPDB");
    db->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    db->CreateDatabase();
    db->Open();
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName("DUMPDB");
    t->SetTableName(u"NOTES");
    t->FieldDefs().Add(u"ID", platform::ftInteger);
    t->FieldDefs().Add(u"TEXT", platform::ftWideString, 20);
    t->CreateTable();
    t->Open();
    for (const char16_t* text : {u"it's", u"\u0416\u4E2D"}) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(text[0] == u'i' ? 1 : 2);
      t->FieldByName(u"TEXT")->SetAsString(text);
      t->Post();
    }
    t->Close();
    t.reset();
    expected = platform::Utf16ToUtf8(db->ExportDatabaseToSQL({.ExportStructure = true,
                                                              .ExportIndexes = true,
                                                              .ExportData = true,
                                                              .ExportBLOBFields = true,
                                                              .UseBracketsForNames = true,
                                                              .ExportForeignKeys = true,
                                                              .ExportStoredFunctions = true,
                                                              .ExportViews = true}));
    db->Close();
  }
  testing::TempFolder dir;
  std::string file = dir.File("dump.adb");
  std::string expected;
};

TEST(DvetoolDump, WritesTheDatabaseExportInUtf8AndLeavesTheFileAsItWas) {
  DumpFixture f;
  const std::string before = tooltest::ReadAll(f.file);
  const tooltest::Result r = Dvetool({"dump", f.file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, f.expected);
  EXPECT_NE(r.out.find("\t'it''s'"), std::string::npos);
  EXPECT_NE(r.out.find("\t'\xD0\x96\xE4\xB8\xAD'"), std::string::npos);
  EXPECT_NE(r.out.find(");\r\n"), std::string::npos) << "line breaks stay CR LF";
  EXPECT_EQ(tooltest::ReadAll(f.file), before);
}

TEST(DvetoolDump, FailuresAndUsageErrors) {
  testing::TempFolder dir;
  const tooltest::Result missing = Dvetool({"dump", dir.File("missing.adb")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("11351"), std::string::npos) << missing.err;
  EXPECT_EQ(Dvetool({"dump"}).code, 2);
  EXPECT_EQ(Dvetool({"dump", "a", "b"}).code, 2);
  EXPECT_EQ(Dvetool({"dump", "a", "--password", "\xE4\xB8\xAD"}).code, 2) << "outside Windows-1252";
}

}  // namespace
}  // namespace dve
