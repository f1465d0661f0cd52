// A dump read back through dvetool sql gives the same dump: the export and
// the statements that read it checked together on the fixture database.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/ExportFixture.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

// Where two dumps part: the line number and both lines (a dump holds
// lines too long to print whole).
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    // Both reads run in every round, without a short circuit, so the two texts stay on the same
    // line number.
    const bool moreE = static_cast<bool>(std::getline(e, le)), moreA = static_cast<bool>(std::getline(a, la));
    // getline drops the line break, so texts that differ only in a final one also end here; the
    // callers therefore compare the whole strings themselves and use this only for the message.
    if (!moreE && !moreA) return "no difference";
    if (moreE != moreA || le != la)
      return "line " + std::to_string(line) + "\nexpected: " + le.substr(0, 300) + "\nactual:   " + la.substr(0, 300);
  }
}

// Each call is a process of its own, so what one call leaves for the next is in the database file.
tooltest::Result Dvetool(const std::vector<std::string>& args, const std::string& input = "") {
  return tooltest::Run(DVETOOL_PATH, args, input);
}

class DvetoolRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeExportFixture("ROUNDTRIP_A", platform::Utf8ToUtf16(a), true); }

  // B made from A's dump; A's dump.
  std::string ReadBack() {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this method returns a
    // string; after a failure it still runs on.
    const tooltest::Result dumpA = Dvetool({"dump", a});
    EXPECT_EQ(dumpA.code, 0) << dumpA.err;
    const tooltest::Result sql = Dvetool({"sql", b, "--create"}, dumpA.out);
    EXPECT_EQ(sql.code, 0) << sql.err;
    // An exit code of 0 is not enough: a message on standard error fails the test too.
    EXPECT_EQ(sql.err, "");
    return dumpA.out;
  }

  // Must stay declared before a and b, whose initializers call it.
  testing::TempFolder dir;
  std::string a = dir.File("a.adb");
  std::string b = dir.File("b.adb");
};

TEST_F(DvetoolRoundTrip, TheDumpOfTheReadBackDumpIsTheSameText) {
  // These texts are looked for first because comparing the dumps alone would pass if both had lost
  // the same thing.
  const std::string dumpA = ReadBack();
  // The dump holds what the fixture is made to carry.
  for (const char* piece :
       {"CREATE UNIQUE INDEX [BY_STR]", "ALTER TABLE [CHILD] ADD FOREIGN KEY [FK_CHILD_PARENT]", "MINVALUE -5",
        "DEFAULT TODATE(", "COMMENT 'Bob''s table'", "0.30000000000000004", "\t'\xD0\x96\xE4\xB8\xAD'", "TOBLOB (",
        "CREATE VIEW [KIDS] (KID) AS", "CREATE FUNCTION KID_CODE("})
    EXPECT_NE(dumpA.find(piece), std::string::npos) << piece;
  const tooltest::Result dumpB = Dvetool({"dump", b});
  ASSERT_EQ(dumpB.code, 0) << dumpB.err;
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, which would print both dumps whole on a failure.
  EXPECT_TRUE(dumpB.out == dumpA) << FirstDifference(dumpA, dumpB.out);
}

// The values behind the mended texts, read from B by the components, the
// check bound enforced by B's engine, and B's view and stored function.
TEST_F(DvetoolRoundTrip, CheckBoundsDefaultsBytesAndDoublesComeBackAsValues) {
  // Called for the making of B; the returned text is not needed here.
  ReadBack();
  {
    auto db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName("ROUNDTRIP_B");
    db->SetDatabaseFileName(platform::Utf8ToUtf16(b));
    db->Open();
    // The table is given no pointer to the database: the shared name ROUNDTRIP_B ties the two
    // together.
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName("ROUNDTRIP_B");
    t->SetTableName(u"RANGED");
    t->Open();
    EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), -5);
    // The cast is unchecked, so this column must stay a BLOB for AsBytes to be valid.
    EXPECT_EQ(static_cast<platform::TBlobField*>(t->FieldByName(u"B"))->AsBytes(), testing::exportfixture::AllBytes());
    EXPECT_EQ(t->FieldByName(u"D")->AsDateTime(), 45406.0) << "the default filled the date";
    // The quote is doubled only inside an SQL literal, as in 'Bob''s table'; the value holds one.
    EXPECT_EQ(t->FieldByName(u"T")->AsString(), u"It's");
    // The same component goes on to the second table, so it is closed before its name changes.
    t->Close();
    t->SetTableName(u"KINDS");
    t->Open();
    // An exact comparison is meant: 0.1 + 0.2 needs the 17 digits 0.30000000000000004 in the dump,
    // while 15 digits would give 0.3, a different double.
    EXPECT_EQ(t->FieldByName(u"DBL")->AsFloat(), 0.1 + 0.2);
    EXPECT_EQ(static_cast<platform::TBytesField*>(t->FieldByName(u"VBYT"))->AsBytes(),
              testing::exportfixture::VarBytes());
    EXPECT_EQ(static_cast<platform::TBlobField*>(t->FieldByName(u"BIN"))->AsBytes(),
              testing::exportfixture::LargeBytes());
    t->Close();
    // The table goes before its database closes, and both are gone before the tool opens the same
    // file below.
    t.reset();
    db->Close();
  }
  const tooltest::Result run = Dvetool({"sql", b},
                                       "SELECT KID_CODE(ID) AS c, KID_CODE(0, 'x') AS d FROM PARENT WHERE ID = 2;\n"
                                       "SELECT * FROM KIDS;\n");
  // KIDS names one column for a query of two: ID comes out as KID, and PARENT_ID keeps its own
  // name.
  EXPECT_EQ(run.out, "c\td\nBob's:4\tx:-1\n(1 rows)\nKID\tPARENT_ID\n10\t1\n11\t2\n(2 rows)\n") << run.err;
  // One below MINVALUE -5 must fail; the insert of -5 after it shows that the bound itself is
  // allowed and that the file can be written.
  const tooltest::Result below = Dvetool({"sql", b}, "INSERT INTO RANGED (N) VALUES (-6);\n");
  EXPECT_EQ(below.code, 1) << below.out;
  EXPECT_EQ(Dvetool({"sql", b}, "INSERT INTO RANGED (N) VALUES (-5);\n").code, 0);
}

// A VARBYTES value set through the table component and the same value
// inserted by SQL: the same bytes read back by both, the same dump text.
TEST(DvetoolVarBytes, AValueSetByTheTableOrInsertedBySqlReadsBackTheSameAndDumpsAsItsBytes) {
  testing::TempFolder dir;
  const std::string file = dir.File("varbytes.adb");
  const std::vector<uint8_t> bytes = testing::exportfixture::VarBytes();
  // The eight MIME64 characters carry 8 * 6 = 48 bits, so 6 bytes: 00 80 9f 27 ff 0a, as the
  // SELECT further down prints them.
  ASSERT_EQ(Dvetool({"sql", file, "--create"},
                    "CREATE TABLE V (N INTEGER, B VARBYTES(8));\n"
                    "INSERT INTO V VALUES (2, TOBLOB('AICfJ/8K', MIME64));\n")
                .code,
            0);
  {
    auto db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName("VARBYTES");
    db->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    db->Open();
    auto t = testing::exportfixture::OpenTable("VARBYTES", u"V");
    // The field belongs to t and follows its current record, so this one pointer serves both
    // appends and the walk, but not after t is reset.
    auto* b = static_cast<platform::TBytesField*>(t->FieldByName(u"B"));
    t->Append();
    t->FieldByName(u"N")->SetAsInteger(1);
    b->SetAsBytes(bytes);
    t->Post();
    t->Append();
    t->FieldByName(u"N")->SetAsInteger(3);
    // 6 bytes and one more make 7, just past what the field holds.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(1);
    EXPECT_DVE_ERROR(b->SetAsBytes(longer), 60734,
                     "Error - a value of 7 bytes is too long for field B, which holds 6 bytes - Native error: 60734");
    // Drops the row with N = 3, which was never posted; hence the two rows in the SELECT.
    t->Cancel();
    // This loop would also pass over an empty table; the row count in the SELECT below rules that
    // out.
    for (t->First(); !t->Eof(); t->Next()) EXPECT_EQ(b->AsBytes(), bytes) << t->FieldByName(u"N")->AsInteger();
    t->Close();
    t.reset();
    db->Close();
  }
  const tooltest::Result select = Dvetool({"sql", file}, "SELECT * FROM V ORDER BY N;\n");
  EXPECT_EQ(select.out, "N\tB\n1\t00809f27ff0a\n2\t00809f27ff0a\n(2 rows)\n");
  const tooltest::Result dump = Dvetool({"dump", file});
  ASSERT_EQ(dump.code, 0) << dump.err;
  // The two rows are looked for separately, so their order in the dump does not matter.
  EXPECT_NE(dump.out.find("\t1,\r\n\tTOBLOB ('AICfJ/8K',MIME64)\r\n"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("\t2,\r\n\tTOBLOB ('AICfJ/8K',MIME64)\r\n"), std::string::npos) << dump.out;
}

// Every kind of view whose query makes a result table of its own (a join,
// ORDER BY, GROUP BY, DISTINCT, UNION, a view over such a view) and one
// WITH CHECK OPTION: the dump ends well, reads back to the same dump, and
// the views of the copy give the same rows.
TEST(DvetoolDumpView, EveryViewKindDumpsAndReadsBack) {
  testing::TempFolder dir;
  const std::string a = dir.File("views_a.adb");
  const std::string b = dir.File("views_b.adb");
  // VOVER reads VJOIN, so the dump has to be readable with one view built on another. Its A > 30
  // leaves only 'r' of the joined rows (30, 'q') and (40, 'r').
  const tooltest::Result made = Dvetool({"sql", a, "--create"},
                                        "CREATE TABLE T (A INTEGER, B VARCHAR(5));\n"
                                        "CREATE TABLE U (A INTEGER, C VARCHAR(5));\n"
                                        "INSERT INTO T VALUES (1, 'x');\n"
                                        "INSERT INTO T VALUES (30, 'x');\n"
                                        "INSERT INTO T VALUES (40, 'y');\n"
                                        "INSERT INTO U VALUES (30, 'q');\n"
                                        "INSERT INTO U VALUES (40, 'r');\n"
                                        "CREATE VIEW VJOIN AS SELECT T.A, U.C FROM T, U WHERE T.A = U.A;\n"
                                        "CREATE VIEW VORDER AS SELECT A, B FROM T ORDER BY B, A;\n"
                                        "CREATE VIEW VGROUP AS SELECT B, COUNT(*) AS N FROM T GROUP BY B;\n"
                                        "CREATE VIEW VDISTINCT AS SELECT DISTINCT B FROM T;\n"
                                        "CREATE VIEW VUNION AS SELECT A FROM T UNION SELECT A FROM U;\n"
                                        "CREATE VIEW VOVER AS SELECT C FROM VJOIN WHERE A > 30;\n"
                                        "CREATE VIEW VCHECK AS SELECT A, B FROM T WHERE A > 20 WITH CHECK OPTION;\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  // Views without an order of their own get an ORDER BY here; VORDER has one, and VOVER gives a
  // single row. The printed text can then be compared as it is.
  const char* selects =
      "SELECT * FROM VJOIN ORDER BY A;\nSELECT * FROM VORDER;\nSELECT * FROM VGROUP ORDER BY B;\n"
      "SELECT * FROM VDISTINCT ORDER BY B;\nSELECT * FROM VUNION ORDER BY A;\nSELECT * FROM VOVER;\n"
      "SELECT * FROM VCHECK ORDER BY A;\n";
  const tooltest::Result rowsA = Dvetool({"sql", a}, selects);
  ASSERT_EQ(rowsA.code, 0) << rowsA.err;
  const tooltest::Result dumpA = Dvetool({"dump", a});
  ASSERT_EQ(dumpA.code, 0) << dumpA.err;
  // A view absent from both dumps would not show in their comparison, so each is looked for by
  // name.
  for (const char* view : {"VJOIN", "VORDER", "VGROUP", "VDISTINCT", "VUNION", "VOVER", "VCHECK"})
    EXPECT_NE(dumpA.out.find(std::string("CREATE VIEW [") + view + "]"), std::string::npos) << view;
  const tooltest::Result sql = Dvetool({"sql", b, "--create"}, dumpA.out);
  ASSERT_EQ(sql.code, 0) << sql.err;
  const tooltest::Result dumpB = Dvetool({"dump", b});
  ASSERT_EQ(dumpB.code, 0) << dumpB.err;
  EXPECT_TRUE(dumpB.out == dumpA.out) << FirstDifference(dumpA.out, dumpB.out);
  EXPECT_EQ(Dvetool({"sql", b}, selects).out, rowsA.out);
}

// The view as the dump writes it.
TEST(DvetoolDumpView, TheFixturesViewIsWrittenWithItsColumnNameAndComment) {
  testing::TempFolder dir;
  const std::string file = dir.File("view.adb");
  testing::MakeExportFixture("ROUNDTRIP_VIEW", platform::Utf8ToUtf16(file), true);
  const tooltest::Result dump = Dvetool({"dump", file});
  ASSERT_EQ(dump.code, 0) << dump.err;
  const size_t view = dump.out.find("CREATE VIEW");
  // substr throws when it starts at npos, so the test stops here if there is no view.
  ASSERT_NE(view, std::string::npos);
  // Were the first ALTER TABLE ahead of the view, the unsigned difference would wrap to a huge
  // length, the slice would run to the dump's end, and the comparison would fail.
  EXPECT_EQ(dump.out.substr(view, dump.out.find("ALTER TABLE") - view),
            "CREATE VIEW [KIDS] (KID) AS\r\nSELECT ID , PARENT_ID FROM CHILD WHERE PARENT_ID IS NOT NULL\r\n"
            " COMMENT 'Bob''s view';\r\n\r\n")
      << "behind the tables, before the foreign keys";
}

}  // namespace
}  // namespace dve
