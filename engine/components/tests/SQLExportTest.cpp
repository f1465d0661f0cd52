// Tables written as the engine's SQL text: the statements of one table,
// the value texts, and the export of a whole database.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESQLExport.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/ExportFixture.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace dve {
namespace {

using testing::exportfixture::Index;

using testing::UniqueTableName;

// Builds small tables and databases, exports them as SQL text and compares the result with literal
// strings down to tabs, CRLF line ends and spaces. Two tests use a table in the engine's memory
// database, made from field, index and constraint definitions through a rig; two others use disk
// databases in a temporary folder, reached through components that share a database name. One test
// skips tables and turns single variants into value text. The tables must exist, and their rows be
// posted, before an export is asked for. Most comparisons go through UTF-8 strings, so a mismatch
// prints as text.
std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The definition is added to the collection first and filled in afterwards. The returned pointer
// lets a caller set a default, autoincrement or BLOB options before the table is made, and callers
// don't free it. Size stays 0 for types written without a length; NAME passes 20 and comes out as
// STRING (20).
TDVEFieldDef* AddField(TDVEFieldDefs& fields, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = fields.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// A table of the engine's memory database made by a cursor from engine
// definitions, and a closed table component on it.
class MemoryTableRig {
 public:
  // The table is built from the caller's definitions by a cursor rather than by the component.
  // That cursor is local, so it is gone when the constructor ends, and the component can later
  // open the table by name.
  MemoryTableRig(const char16_t* stem, TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs& constraints)
      : name(UniqueTableName(stem)), table(testing::MemoryTable(name)) {
    TDVEBaseSession* session = table->OpenDatabase()->Handle();
    std::unique_ptr<TDVECursor> cursor = session->CreateCursor(name, false);
    // Set before CreateTable, because the cursor has to know by then that the table belongs in
    // memory.
    cursor->InMemory = true;
    cursor->CreateTable(&fields, &indexes, &constraints);
  }
  // Close comes first because a test may end with the table still open, as the BLOB test does. The
  // delete then keeps the table from staying behind in the memory database, which outlives the
  // rig.
  ~MemoryTableRig() {
    table->Close();
    table->DeleteTable();
  }
  std::u16string Export(const TDVESQLExportChoices& c) { return table->ExportTableToSQL(c); }

  // Must stay declared before table: members are initialised in declaration order, and table is
  // built from this name.
  std::u16string name;
  std::unique_ptr<TDVETable> table;
};

// Every kind of field text, the primary key in the CREATE statement, a
// secondary index, a comment with a quote and two rows, one of NULLs.
TEST(SQLExportTest, OneTableGivesItsCreateIndexAndInsertStatementsExactly) {
  TDVEFieldDefs fields;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  // No autoincrement settings are given, so the export shows the defaults: INITIALVALUE 0,
  // INCREMENT 1, no limits and no cycling. The first row therefore gets 0 + 1 = 1 and the second
  // gets 2.
  AddField(fields, u"ID", aftAutoInc);
  TDVEFieldDef* name = AddField(fields, u"NAME", aftString, 20);
  // The quote has to be doubled in the DEFAULT clause as well, giving 'O''Neil'.
  name->DefaultValue->SetAsWideString(u"O'Neil");
  AddField(fields, u"AMOUNT", aftDouble);
  TDVEFieldDef* counter = AddField(fields, u"COUNTER", aftAutoIncLargeint);
  // The initial value is the one before the first row: 7 + 2 = 9 for the first row and 11 for the
  // second, both inside the range 5 to 100.
  counter->AutoincInitialValue = 7;
  counter->AutoincIncrement = 2;
  counter->AutoincMinValue = 5;
  counter->AutoincMaxValue = 100;
  counter->AutoincCycled = true;
  TDVEFieldDef* note = AddField(fields, u"NOTE", aftMemo);
  note->BLOBBlockSize = 1024;
  note->BLOBCompressionAlgorithm = acaZLIB;
  note->BLOBCompressionMode = 1;
  // The primary index ends up inside the CREATE TABLE parentheses, while BY_NAME becomes a CREATE
  // INDEX statement of its own after them.
  Index(indexes, u"PK", {u"ID"}, {.Primary = true, .Unique = true});
  Index(indexes, u"BY_NAME", {u"NAME"}, {.Unique = true, .Descending = true, .CaseInsensitive = true});
  // The check comes before the NOT NULL of its field: both are written.
  TDVEConstraintDefCheck* check = constraints.AddCheck();
  // Neither this name nor AMOUNT_REQUIRED appears in the expected SQL, since both constraints are
  // written as attributes of the AMOUNT column.
  check->SetName(u"AMOUNT_RANGE");
  check->SetNames(u"AMOUNT");
  check->MinValue->SetAsDouble(-5);
  check->MaxValue->SetAsDouble(2.5);
  TDVEConstraintDefNotNull* notNull = constraints.AddNotNull();
  notNull->SetName(u"AMOUNT_REQUIRED");
  notNull->SetNames(u"AMOUNT");
  MemoryTableRig rig(u"EXPORT_ALL", fields, indexes, constraints);
  // The comment is set by table name through the database once the table exists; it is not part of
  // the definitions handed to the rig.
  rig.table->OpenDatabase()->SetTableComment(rig.name, u"Bob's table");

  rig.table->Open();
  rig.table->Append();
  rig.table->FieldByName(u"NAME")->SetAsString(u"It's");
  // In doubles this sum is not 0.3, so the INSERT must carry 17 digits: 0.30000000000000004. It
  // also respects the column's limits of -5 and 2.5, as does -2.5 in the second row.
  rig.table->FieldByName(u"AMOUNT")->SetAsFloat(0.1 + 0.2);
  // The two bytes of "ab" become YWI= in Base64, which is the text expected inside TOBLOB.
  rig.table->FieldByName(u"NOTE")->SetAsString(u"ab");
  rig.table->Post();
  rig.table->Append();
  // Clearing the field makes the second row export NULL, not the column's default text. NOTE is
  // never set in this row and is NULL too.
  rig.table->FieldByName(u"NAME")->Clear();
  rig.table->FieldByName(u"AMOUNT")->SetAsFloat(-2.5);
  rig.table->Post();
  rig.table->Close();

  // A memory table is named with the MEMORY prefix in each statement. With brackets on, only the
  // name is enclosed and the prefix stays outside them.
  const std::u16string n = u"MEMORY " + rig.name;
  // Spacing is part of the check. Autoincrement columns have two spaces after the name where the
  // others have one, and the primary key line has no tab.
  const std::u16string expected =
      u"CREATE TABLE " + n +
      u" (\r\n"
      u"\tID  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),\r\n"
      u"\tNAME STRING (20) DEFAULT 'O''Neil',\r\n"
      u"\tAMOUNT FLOAT MINVALUE -5 MAXVALUE 2.5 NOT NULL,\r\n"
      u"\tCOUNTER  AUTOINC (AUTOINCLARGEINT INITIALVALUE 7 INCREMENT 2 MINVALUE 5 MAXVALUE 100 CYCLED),\r\n"
      u"\tNOTE MEMO BLOBBLOCKSIZE 1024 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 1,\r\n"
      u"PRIMARY KEY PK (ID)\r\n"
      u") COMMENT 'Bob''s table';\r\n"
      u"CREATE UNIQUE INDEX BY_NAME ON " +
      n +
      u" (\r\n"
      u"\tNAME DESC NOCASE\r\n"
      u");\r\n"
      u"INSERT INTO " +
      n +
      u" VALUES (\r\n"
      u"\t1,\r\n\t'It''s',\r\n\t0.30000000000000004,\r\n\t9,\r\n\tTOBLOB ('YWI=',MIME64)\r\n);\r\n"
      u"INSERT INTO " +
      n +
      u" VALUES (\r\n"
      u"\t2,\r\n\tNULL,\r\n\t-2.5,\r\n\t11,\r\n\tNULL\r\n);\r\n";
  // With BLOB values included, the INSERT statements need no column list, because each column gets
  // a value in table order.
  const std::u16string all =
      rig.Export({.ExportStructure = true, .ExportIndexes = true, .ExportData = true, .ExportBLOBFields = true});
  EXPECT_EQ(Utf8(all), Utf8(expected));
  EXPECT_FALSE(rig.table->Active()) << "a closed table is closed again";

  // Brackets around every name, drop statements with their empty line.
  const std::u16string bracketed = rig.Export({.ExportStructure = true,
                                               .AddDropTableCommand = true,
                                               .ExportIndexes = true,
                                               .AddDropIndexCommand = true,
                                               .UseBracketsForNames = true});
  const std::u16string bn = u"MEMORY [" + rig.name + u"]";
  // Only the text before the first column is compared here. Were that column missing, find would
  // return npos, substr would keep the whole export and the comparison would fail.
  EXPECT_EQ(Utf8(bracketed.substr(0, bracketed.find(u"\t[ID]"))),
            Utf8(u"DROP TABLE " + bn + u" CASCADE;\r\n\r\nCREATE TABLE " + bn + u" (\r\n"));
  EXPECT_NE(bracketed.find(u"\t[AMOUNT] FLOAT"), std::u16string::npos);
  EXPECT_NE(bracketed.find(u"PRIMARY KEY [PK] ([ID])"), std::u16string::npos);
  // The dropped index is qualified by its table, as in MEMORY [table].[BY_NAME], and is followed
  // by a single line break, unlike DROP TABLE with its empty line.
  EXPECT_NE(bracketed.find(u"DROP INDEX IF EXISTS " + bn + u".[BY_NAME];\r\nCREATE UNIQUE INDEX [BY_NAME] ON " + bn),
            std::u16string::npos);
}

TEST(SQLExportTest, WithoutBLOBValuesTheInsertNamesItsColumnsAndAnEmptyBLOBIsNull) {
  TDVEFieldDefs fields;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  // The BLOB column is deliberately the first one. If it were left out without a column list, the
  // ID value would land under PICTURE.
  AddField(fields, u"PICTURE", aftBlob);
  AddField(fields, u"ID", aftInteger);
  MemoryTableRig rig(u"EXPORT_BLOB_FIRST", fields, indexes, constraints);
  rig.table->Open();
  rig.table->Append();
  rig.table->FieldByName(u"ID")->SetAsInteger(5);
  rig.table->Post();
  rig.table->Append();
  rig.table->FieldByName(u"ID")->SetAsInteger(6);
  // An empty BLOB is stored here, while the first row never touches PICTURE. Both must come out as
  // NULL.
  rig.table->FieldByName(u"PICTURE")->SetAsString(u"");
  rig.table->Post();
  // Puts the cursor on the row with ID 5. The exports below walk through both rows, and the check
  // after them relies on this starting place.
  rig.table->First();

  const std::u16string n = u"MEMORY " + rig.name;
  // Without BLOB values the statement lists (ID), so 5 and 6 go to the right column.
  EXPECT_EQ(Utf8(rig.Export({.ExportData = true})),
            Utf8(u"INSERT INTO " + n + u" (ID) VALUES (\r\n\t5\r\n);\r\nINSERT INTO " + n +
                 u" (ID) VALUES (\r\n\t6\r\n);\r\n"));
  EXPECT_EQ(Utf8(rig.Export({.ExportData = true, .ExportBLOBFields = true})),
            Utf8(u"INSERT INTO " + n + u" VALUES (\r\n\tNULL,\r\n\t5\r\n);\r\nINSERT INTO " + n +
                 u" VALUES (\r\n\tNULL,\r\n\t6\r\n);\r\n"));
  // The open table keeps its place, and the export leaves no BLOB stream.
  EXPECT_EQ(rig.table->FieldByName(u"ID")->AsInteger(), 5);
  EXPECT_TRUE(rig.table->Handle()->BLOBStreams.empty());
  // Foreign keys alone of a table without any: nothing.
  EXPECT_EQ(rig.Export({.ExportForeignKeys = true}), u"");
}

TEST(SQLExportTest, ValuesAreWrittenSoThatTheyReadBackTheSame) {
  // Pairs a way to fill a variant with the text expected for it. The setters capture nothing, so
  // plain function pointers are enough.
  struct Case {
    const char* what;
    void (*set)(TDVEVariant&);
    const char16_t* text;
  };
  // Each quote is doubled, so the three in a'b''c become six between the enclosing ones. A single
  // is widened to double and written with 15 digits: 0.1f gives 0.100000001490116. Bytes are
  // written in Base64, so 0x27, the quote character, needs no doubling: 00 27 becomes ACc=. The
  // length is passed to SetData because the data starts with a zero byte.
  const std::vector<Case> cases = {
      {"NULL", [](TDVEVariant& v) { v.SetNull(bftSignedInt32); }, u"NULL"},
      {"quote doubled", [](TDVEVariant& v) { v.SetAsWideString(u"a'b''c"); }, u"'a''b''''c'"},
      {"beyond Windows-1252", [](TDVEVariant& v) { v.SetAsWideString(u"\u0416\u4E2D"); }, u"'\u0416\u4E2D'"},
      {"negative integer", [](TDVEVariant& v) { v.SetAsInteger(-5); }, u"-5"},
      {"largest 64-bit", [](TDVEVariant& v) { v.SetAsInt64(INT64_MAX); }, u"9223372036854775807"},
      {"short double", [](TDVEVariant& v) { v.SetAsDouble(2.5); }, u"2.5"},
      {"double needing 17 digits", [](TDVEVariant& v) { v.SetAsDouble(0.1 + 0.2); }, u"0.30000000000000004"},
      {"large double", [](TDVEVariant& v) { v.SetAsDouble(1e300); }, u"1E300"},
      {"single", [](TDVEVariant& v) { v.SetAsSingle(0.1f); }, u"0.100000001490116"},
      {"currency", [](TDVEVariant& v) { v.SetAsCurrency(-1.25); }, u"-1.25"},
      {"date-time with milliseconds",
       [](TDVEVariant& v) {
         // The time part is milliseconds since midnight, here 47109042. It is written without
         // leading zeros as 13:5:9:42, matching the single-letter parts of the format. A plain
         // date gets the time 0:0:0:0, and a plain time gets the day 12/30/1899.
         v.SetAsDVEDateTime({739000, 13 * 3600000 + 5 * 60000 + 9 * 1000 + 42});
       },
       u"TODATE('4/24/2024 13:5:9:42','M/D/YYYY H24:N:S:Z')"},
      {"date", [](TDVEVariant& v) { v.SetAsDVEDate(kDVEDateDelta + 1); },
       u"TODATE('12/31/1899 0:0:0:0','M/D/YYYY H24:N:S:Z')"},
      {"time", [](TDVEVariant& v) { v.SetAsDVETime(23 * 3600000 + 59 * 60000 + 59 * 1000 + 999); },
       u"TODATE('12/30/1899 23:59:59:999','M/D/YYYY H24:N:S:Z')"},
      {"BLOB bytes", [](TDVEVariant& v) { v.SetData("\x00\xff", 2, bftBlob, true, false); }, u"TOBLOB ('AP8=',MIME64)"},
      {"bytes field value", [](TDVEVariant& v) { v.SetData("\x00\x27", 2, bftBytes, true, false); },
       u"TOBLOB ('ACc=',MIME64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new variant for each case, so no type or value carries over from the one before.
    TDVEVariant v;
    c.set(v);
    EXPECT_EQ(Utf8(DVESQLValueText(v)), Utf8(c.text));
  }
  // The digits chosen always read back to the same double.
  for (double x : {0.1 + 0.2, 1.0 / 3.0, 123456.789e-20, -9.87654321012345e200}) {
    TDVEVariant v;
    v.SetAsDouble(x);
    // The comparison is exact, so one lost digit fails it. Invariant settings keep the parse
    // independent of the machine's decimal separator.
    EXPECT_EQ(static_cast<double>(platform::StrToFloat(DVESQLValueText(v), platform::TFormatSettings::Invariant())), x);
  }
}

// Foreign keys come as ALTER TABLE statements right behind the CREATE
// statement, one line break between them and none after the last.
TEST(SQLExportTest, ForeignKeysFollowTheCreateStatementAndLeaveTheTableNameAlone) {
  // Declared first so that it is destroyed last, after the database component that has its file in
  // the folder.
  testing::TempFolder dir;
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetDatabaseName("EXPORTFK");
  db->SetDatabaseFileName(platform::Utf8ToUtf16(dir.File("fk.adb")));
  db->CreateDatabase();
  db->Open();
  // Makes a component that is tied to the database by name alone; the two DatabaseName strings
  // must match.
  auto table = [](const char16_t* name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName("EXPORTFK");
    t->SetTableName(name);
    return t;
  };
  // The parent has a primary key on ID. Both foreign keys leave out the referenced columns, and
  // the SQL accordingly says just REFERENCES P.
  auto parent = table(u"P");
  parent->FieldDefs().Add(u"ID", platform::ftInteger, 0, true);
  parent->IndexDefs().Add(u"P_PK", u"ID", platform::ixPrimary);
  parent->CreateTable();
  auto child = table(u"C");
  child->FieldDefs().Add(u"P1", platform::ftInteger);
  child->FieldDefs().Add(u"P2", platform::ftInteger);
  child->CreateTable();
  // Only the delete action is set. The match type and update action keep their defaults, which
  // write nothing.
  TDVEForeignKeyDef first;
  first.Name = u"FK1";
  first.Columns = u"P1";
  first.ReferencedTableName = u"P";
  first.DeleteAction = fkaCascade;
  child->AddForeignKey(first);
  // The opposite mix: match type and update action without a delete action. The expected text has
  // two spaces between MATCH FULL and ON UPDATE.
  TDVEForeignKeyDef second;
  second.Name = u"FK2";
  second.Columns = u"P2";
  second.ReferencedTableName = u"P";
  second.MatchType = fkmtFull;
  second.UpdateAction = fkaSetNull;
  child->AddForeignKey(second);

  EXPECT_EQ(Utf8(child->ExportTableToSQL({.ExportStructure = true, .ExportForeignKeys = true})),
            "CREATE TABLE C (\r\n\tP1 INTEGER,\r\n\tP2 INTEGER\r\n);\r\n"
            "ALTER TABLE C ADD FOREIGN KEY FK1 (P1) REFERENCES P ON DELETE CASCADE;\r\n"
            "ALTER TABLE C ADD FOREIGN KEY FK2 (P2) REFERENCES P MATCH FULL  ON UPDATE SET NULL;");
  // The child has two keys by now, yet they are written only together with the structure; asking
  // for keys alone gives an empty text.
  EXPECT_EQ(child->ExportTableToSQL({.ExportForeignKeys = true}), u"");
  child->Open();
  // The same export from an open table, with brackets. The substr skips as many characters as the
  // bracketed CREATE statement has, so just the ALTER statements are compared.
  EXPECT_EQ(
      Utf8(child->ExportTableToSQL({.ExportStructure = true, .UseBracketsForNames = true, .ExportForeignKeys = true}))
          .substr(std::string("CREATE TABLE [C] (\r\n\t[P1] INTEGER,\r\n\t[P2] INTEGER\r\n);\r\n").size()),
      "ALTER TABLE [C] ADD FOREIGN KEY [FK1] ([P1]) REFERENCES [P] ON DELETE CASCADE;\r\n"
      "ALTER TABLE [C] ADD FOREIGN KEY [FK2] ([P2]) REFERENCES [P] MATCH FULL  ON UPDATE SET NULL;");
  // The brackets belong to the SQL text only; the open cursor must still carry the bare name.
  EXPECT_EQ(child->Handle()->TableName, u"C");
  child->Close();

  // The database's export gathers every table's keys after all the tables.
  const std::u16string sql = db->ExportDatabaseToSQL({.ExportStructure = true, .ExportForeignKeys = true});
  // The last ");" with a line break closes the last CREATE statement, since the ALTER lines don't
  // end in a parenthesis. Adding 4 steps over those four characters, and what is left begins with
  // the empty line that ends a table's part.
  EXPECT_EQ(Utf8(sql.substr(sql.rfind(u");\r\n") + 4)),
            "\r\nALTER TABLE C ADD FOREIGN KEY FK1 (P1) REFERENCES P ON DELETE CASCADE;\r\n"
            "ALTER TABLE C ADD FOREIGN KEY FK2 (P2) REFERENCES P MATCH FULL  ON UPDATE SET NULL;");
  // The table components go before the database they are bound to is closed.
  child.reset();
  parent.reset();
  db->Close();
}

// A disk database through the database component: tables in list order,
// nothing at all for a database without tables.
TEST(SQLExportTest, TheDatabaseExportWritesEveryTableAndIsEmptyWithoutTables) {
  testing::TempFolder dir;
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetDatabaseName("EXPORTDB");
  db->SetDatabaseFileName(platform::Utf8ToUtf16(dir.File("export.adb")));
  db->CreateDatabase();
  db->Open();
  // Each choice used in these tests is switched on, so neither a drop statement nor a stray line
  // break may appear for an empty database.
  EXPECT_EQ(db->ExportDatabaseToSQL({.ExportStructure = true,
                                     .AddDropTableCommand = true,
                                     .ExportIndexes = true,
                                     .AddDropIndexCommand = true,
                                     .ExportData = true,
                                     .ExportBLOBFields = true,
                                     .UseBracketsForNames = true,
                                     .ExportForeignKeys = true,
                                     .ExportStoredFunctions = true,
                                     .ExportViews = true}),
            u"");

  for (const char16_t* name : {u"FIRST", u"SECOND"}) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName("EXPORTDB");
    t->SetTableName(name);
    t->FieldDefs().Add(u"ID", platform::ftInteger);
    t->CreateTable();
    t->Open();
    t->Append();
    // FIRST gets 1 and SECOND gets 2, so a row exported under the wrong table would show.
    t->FieldByName(u"ID")->SetAsInteger(name[0] == u'F' ? 1 : 2);
    t->Post();
    t->Close();
  }
  const std::u16string sql = db->ExportDatabaseToSQL({.ExportStructure = true,
                                                      .ExportData = true,
                                                      .ExportForeignKeys = true,
                                                      .ExportStoredFunctions = true,
                                                      .ExportViews = true});
  // An empty line follows each table, the last one included, hence the two line breaks at the end.
  // Keys, functions and views are asked for but none exist, and they add nothing.
  EXPECT_EQ(Utf8(sql),
            "CREATE TABLE FIRST (\r\n\tID INTEGER\r\n);\r\nINSERT INTO FIRST VALUES (\r\n\t1\r\n);\r\n"
            "\r\nCREATE TABLE SECOND (\r\n\tID INTEGER\r\n);\r\nINSERT INTO SECOND VALUES (\r\n\t2\r\n);\r\n\r\n");
  db->Close();
}

}  // namespace
}  // namespace dve
