// CREATE, DROP and EMPTY TABLE run through a query on disk and memory
// databases, checked through the definitions the table then has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEDDLTable.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/tests/support/DDLDatabase.h"
#include "platform/db/Defs.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DDLDatabase;

std::string Ansi(const std::u16string& s) {
  return platform::WideToAnsi(s);
}

// The bool is the in-memory flag that the database is built with. The framework makes a new
// fixture for each test, so no table made by one test is seen through the fixture of another.
class DDLTableTest : public ::testing::TestWithParam<bool> {
 protected:
  // The test framework sets the parameter before it constructs the fixture, so GetParam() can
  // already be read in a member initializer.
  DDLDatabase db{GetParam()};
};

// The lambda turns false into Disk and true into Memory, and that becomes the last part of the
// test's name. Names made here must be distinct and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, DDLTableTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

TEST_P(DDLTableTest, EachSQLTypeGivesItsFieldTypeAndSize) {
  struct Case {
    const char16_t* column;
    const char16_t* type;
    TDVEAdvancedFieldType expected;
    // Zero means that the case makes no claim about the size, and the loop below then leaves it
    // unchecked.
    int32_t size;
  };
  // With no digits after the point, the precision picks the integer type: 2 gives Shortint, 3
  // Smallint, 9 Integer and 10 Largeint. A scale of 2 gives Extended instead, and a bare DECIMAL
  // is an Integer. GUID gets its 38 characters without naming a size, and the lower-case fixedchar
  // shows that a type's letter case does not matter.
  const std::vector<Case> cases = {
      {u"d10_2", u"DECIMAL(10,2)", aftExtended, 0},
      {u"n3", u"NUMERIC(3)", aftSmallint, 0},
      {u"n2", u"NUMERIC(2)", aftShortint, 0},
      {u"n9_0", u"NUMERIC(9,0)", aftInteger, 0},
      {u"n10", u"NUMERIC(10)", aftLargeint, 0},
      {u"d", u"DECIMAL", aftInteger, 0},
      {u"g", u"GUID", aftChar, 38},
      {u"v", u"VARCHAR(20)", aftString, 20},
      {u"fc", u"fixedchar(3)", aftChar, 3},
      {u"wv", u"WIDEVARCHAR(7)", aftWideString, 7},
      {u"by", u"BYTES(8)", aftBytes, 8},
      {u"i", u"INTEGER", aftInteger, 0},
      {u"li", u"INT64", aftLargeint, 0},
      {u"w", u"WORD", aftWord, 0},
      {u"f", u"FLOAT", aftDouble, 0},
      {u"s", u"SINGLE", aftSingle, 0},
      {u"bo", u"BIT", aftBoolean, 0},
      {u"m", u"MONEY", aftCurrency, 0},
      {u"ts", u"TIMESTAMP", aftTimeStamp, 0},
      {u"cl", u"CLOB", aftMemo, 0},
      {u"wm", u"WIDECLOB", aftWideMemo, 0},
      {u"gr", u"GRAPHIC", aftGraphic, 0},
      {u"bl", u"BLOB", aftBlob, 0},
      {u"ai", u"AUTOINC", aftAutoInc, 0},
      {u"aw", u"AUTOINC(WORD)", aftAutoIncWord, 0},
  };
  std::u16string sql = u"CREATE TABLE types (";
  // The last case is recognized by its address, so the loop variable has to stay a reference. The
  // address of a copy would never match, and the column list would end in a comma without its
  // closing parenthesis.
  for (const Case& c : cases) sql += std::u16string(c.column) + u" " + c.type + (&c == &cases.back() ? u")" : u", ");
  db.Run(sql);

  auto t = db.Open(u"types");
  for (const Case& c : cases) {
    const TDVEAdvFieldDef* def = t->AdvFieldDefs().Find(c.column);
    // The assertion leaves the test before a missing column's null pointer is read on the next
    // line.
    ASSERT_NE(def, nullptr) << Ansi(c.type);
    EXPECT_EQ(def->DataType, c.expected) << Ansi(c.type);
    if (c.size > 0) {
      EXPECT_EQ(def->Size, c.size) << Ansi(c.type);
    }
  }
}

TEST_P(DDLTableTest, AutoincrementOptionsAndBoundsReachTheFieldDefinition) {
  // The options inside AUTOINC follow each other without commas, and the constraint name nn stands
  // before NOT NULL. Each column carries another group of options, so a failure below points to
  // one group.
  db.Run(
      u"CREATE TABLE counters ("
      u" big AUTOINC(LARGEINT, INCREMENT 2 INITIALVALUE 100),"
      u" down AUTOINC(INTEGER, INCREMENT -1 INITIALVALUE -1 MINVALUE -50 CYCLED),"
      u" f FLOAT MINVALUE -5 MAXVALUE 2.5,"
      u" n INTEGER CONSTRAINT nn NOT NULL DEFAULT 1+1,"
      u" o INTEGER NULL DEFAULT NULL,"
      u" made DATETIME DEFAULT NOW,"
      u" b BLOB BLOBBLOCKSIZE 4096 BLOBCOMPRESSIONALGORITHM zlib BLOBCOMPRESSIONMODE 5,"
      u" b2 BLOB BLOBCOMPRESSIONALGORITHM nothing)");

  // The references taken below point into this table's definitions, so the table has to live until
  // the last check.
  auto t = db.Open(u"counters");
  const TDVEAdvFieldDef& big = *t->AdvFieldDefs().Find(u"big");
  // The type named inside the parentheses picks the counter's width: LARGEINT gives a type of its
  // own, while INTEGER gives the plain aftAutoInc checked for the next column.
  EXPECT_EQ(big.DataType, aftAutoIncLargeint);
  EXPECT_EQ(big.AutoincIncrement, 2);
  EXPECT_EQ(big.AutoincInitialValue, 100);

  const TDVEAdvFieldDef& down = *t->AdvFieldDefs().Find(u"down");
  EXPECT_EQ(down.DataType, aftAutoInc);
  EXPECT_EQ(down.AutoincIncrement, -1);
  EXPECT_EQ(down.AutoincInitialValue, -1);
  EXPECT_EQ(down.AutoincMinValue, -50);
  EXPECT_TRUE(down.AutoincCycled);

  const TDVEAdvFieldDef& f = *t->AdvFieldDefs().Find(u"f");
  // A bound that was not given would be a null value, so this is asserted before the number is
  // read.
  ASSERT_FALSE(f.MinValue->IsNull());
  EXPECT_EQ(f.MinValue->AsDouble(), -5.0);
  EXPECT_EQ(f.MaxValue->AsDouble(), 2.5);

  // The default is the value of its expression, taken when parsed.
  const TDVEAdvFieldDef& n = *t->AdvFieldDefs().Find(u"n");
  EXPECT_TRUE(n.Required);
  ASSERT_FALSE(n.DefaultValue->IsNull());
  EXPECT_EQ(n.DefaultValue->AsInteger(), 2);
  // NOW is the time of the statement, kept as a constant.
  const TDVEAdvFieldDef& made = *t->AdvFieldDefs().Find(u"made");
  ASSERT_FALSE(made.DefaultValue->IsNull());
  EXPECT_EQ(made.DefaultValue->DataType(), bftDateTime);
  const TDVEAdvFieldDef& o = *t->AdvFieldDefs().Find(u"o");
  // An explicit NULL leaves the column optional. DEFAULT NULL still leaves a value object to ask,
  // and that object holds null.
  EXPECT_FALSE(o.Required);
  EXPECT_TRUE(o.DefaultValue->IsNull());

  const TDVEAdvFieldDef& b = *t->AdvFieldDefs().Find(u"b");
  EXPECT_EQ(b.BlobBlockSize, 4096);
  EXPECT_EQ(b.BlobCompressionAlgorithm, caZLIB);
  EXPECT_EQ(b.BlobCompressionMode, 5);
  // The word nothing is accepted as an algorithm name and means no compression.
  EXPECT_EQ(t->AdvFieldDefs().Find(u"b2")->BlobCompressionAlgorithm, caNone);
}

// A statement with parameters is parsed once and run again: the default
// keeps the value its parameter had when parsed.
TEST_P(DDLTableTest, ADefaultIsTakenOnceWhenTheStatementIsParsed) {
  // The statement is driven by hand rather than through db.Run, because the same prepared text has
  // to run twice with a parameter changed in between.
  testing::Statement q;
  q.SetDatabaseName(db.Database().DatabaseName());
  q.SetInMemory(db.InMemory());
  // The leading DROP makes the text repeatable: the second run finds d from the first and removes
  // it before creating it again.
  q.SetSQLText(u"DROP TABLE IF EXISTS d; CREATE TABLE d (a INTEGER DEFAULT :v, b INTEGER)");
  // The parameter needs its value before Prepare, since that is when the default's expression is
  // worked out.
  q.ParamByName(u"v")->SetAsInteger(5);
  q.Prepare();
  q.ExecSQL();
  {
    // The block closes this table before the second run, which drops it.
    auto t = db.Open(u"d");
    EXPECT_EQ(t->AdvFieldDefs().Find(u"a")->DefaultValue->AsInteger(), 5);
    // The row is a marker. Only if the second run really drops and recreates d can the count below
    // be 0.
    t->Append();
    t->FieldByName(u"b")->SetAsInteger(1);
    t->Post();
  }
  // There is no Prepare after this change, so the 6 does not reach the definition and the second
  // table again has the default 5.
  q.ParamByName(u"v")->SetAsInteger(6);
  q.ExecSQL();
  auto t = db.Open(u"d");
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"a")->DefaultValue->AsInteger(), 5);
}

// The PRIMARY KEY options of a and b are gathered into one index over both columns, in column
// order, and DESC applies only to the column it follows. The UNIQUE option of c makes an index of
// its own.
TEST_P(DDLTableTest, ColumnPrimaryKeysMakeOneIndexNamedByTheirColumns) {
  // A constraint name before a column option is read and dropped.
  db.Run(
      u"CREATE TABLE k (a INTEGER CONSTRAINT c1 PRIMARY KEY, b VARCHAR(5) PRIMARY KEY DESC, c INTEGER UNIQUE) COMMENT "
      u"'keys'");

  auto t = db.Open(u"k");
  t->IndexDefs().Update();
  std::vector<const platform::TIndexDef*> primary, unique;
  for (int32_t i = 0; i < t->IndexDefs().Count(); ++i) {
    const platform::TIndexDef* ix = t->IndexDefs().Items(i);
    if (ix->HasOption(platform::ixPrimary)) primary.push_back(ix);
    // A primary index may carry the unique option as well. Leaving it out here keeps it from being
    // counted in both lists.
    if (ix->HasOption(platform::ixUnique) && !ix->HasOption(platform::ixPrimary)) unique.push_back(ix);
  }
  ASSERT_EQ(primary.size(), 1u);
  EXPECT_TRUE(primary[0]->Name().starts_with(u"C_PK$a$b")) << Ansi(primary[0]->Name());
  // The generated name goes on after the column names. The rest is not fixed by this test, which
  // is why the names are compared by their start.
  EXPECT_GT(primary[0]->Name().size(), std::u16string(u"C_PK$a$b").size());
  // Splitting the list keeps the check independent of the separator used between column names.
  EXPECT_EQ(DVESplitColumnList(primary[0]->Fields()), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(DVESplitColumnList(primary[0]->DescFields()), (std::vector<std::u16string>{u"b"}));
  ASSERT_EQ(unique.size(), 1u);
  EXPECT_TRUE(unique[0]->Name().starts_with(u"C_Unique$c")) << Ansi(unique[0]->Name());
  EXPECT_EQ(unique[0]->Fields(), u"c");
  t->Close();
  // The memory back end keeps no comment given at creation.
  if (!db.InMemory()) {
    EXPECT_EQ(db.Database().GetTableComment(u"k"), u"keys");
  }
}

// The constraint stands before the column it names, so a key column may be declared later in the
// same list. The constraint's name, pk, becomes the name of the index.
TEST_P(DDLTableTest, ANamedPrimaryKeyConstraintNamesTheIndexWhereverItStands) {
  db.Run(u"CREATE TABLE named (CONSTRAINT pk PRIMARY KEY (a), a INTEGER, b INTEGER)");
  auto t = db.Open(u"named");
  t->IndexDefs().Update();
  const platform::TIndexDef* pk = t->IndexDefs().FindIndexDef(u"pk");
  ASSERT_NE(pk, nullptr);
  EXPECT_TRUE(pk->HasOption(platform::ixPrimary));
  EXPECT_EQ(pk->Fields(), u"a");
}

TEST_P(DDLTableTest, CreatingAnExistingTableFailsUnlessIfNotExists) {
  db.Run(u"CREATE TABLE t (a INTEGER)");
  const auto failure = db.RunFailing(u"CREATE TABLE t (b INTEGER)");
  // The message is streamed into the check so that a wrong code also shows which error came
  // instead.
  EXPECT_EQ(failure.Code, 30247) << failure.Message;
  EXPECT_EQ(failure.Message, "Cannot create table. Table 't' already exists - Native error: 30247");
  db.Run(u"CREATE TABLE IF NOT EXISTS t (b INTEGER)");
  auto t = db.Open(u"t");
  // IF NOT EXISTS leaves the first table as it was: column a is still there and the b of the
  // second statement was not added.
  EXPECT_NE(t->AdvFieldDefs().Find(u"a"), nullptr);
  EXPECT_EQ(t->AdvFieldDefs().Find(u"b"), nullptr);
}

TEST_P(DDLTableTest, EmptyTableRemovesTheRecordsAndAMissingTableNeedsIfExists) {
  db.Run(u"CREATE TABLE t (a INTEGER)");
  {
    // The handle is closed at the end of the block, before EMPTY TABLE runs on the same table.
    auto t = db.Open(u"t");
    for (int32_t i = 0; i < 3; ++i) {
      t->Append();
      t->FieldByName(u"a")->SetAsInteger(i);
      t->Post();
    }
  }
  db.Run(u"EMPTY TABLE t");
  EXPECT_EQ(db.Open(u"t")->RecordCount(), 0);

  EXPECT_EQ(db.RunFailing(u"EMPTY TABLE missing").Code, 12457);
  // RunFailing reports code 0 when the statement raised nothing, so with IF EXISTS a missing table
  // is passed over.
  EXPECT_EQ(db.RunFailing(u"EMPTY TABLE IF EXISTS missing").Code, 0);
}

TEST_P(DDLTableTest, DropTableRemovesTheTableAndAMissingOneIsNoError) {
  db.Run(u"CREATE TABLE t (a INTEGER)");
  db.Run(u"DROP TABLE t");
  EXPECT_FALSE(db.Exists(u"t"));
  // Unlike EMPTY TABLE, a DROP of a table that is already gone succeeds even without IF EXISTS.
  db.Run(u"DROP TABLE t");
  db.Run(u"DROP TABLE IF EXISTS t RESTRICT");
}

TEST(SQLFieldDefsTest, ACopyHasValuesOfItsOwn) {
  TSQLFieldDefs defs;
  // The collection owns the new definition; the reference stays good because defs lives to the end
  // of the test.
  TSQLFieldDef& def = *defs.AddCreated();
  def.FieldName = u"a";
  def.newDefaultValue = true;
  def.DefaultValue->SetAsInteger(5);
  def.MinValue->SetAsInteger(1);
  TSQLFieldDefs copy;
  copy.Assign(defs);
  ASSERT_EQ(copy.Count(), 1);
  // The copy is changed and the source is read afterwards. If Assign shared the value objects, the
  // source would show 6 and a null minimum instead of 5 and 1.
  copy.Items(0)->DefaultValue->SetAsInteger(6);
  copy.Items(0)->MinValue->SetNull();
  EXPECT_EQ(def.DefaultValue->AsInteger(), 5);
  EXPECT_EQ(def.MinValue->AsInteger(), 1);
  EXPECT_TRUE(copy.Items(0)->newDefaultValue);
  // Index 1 is one past the only item, and the list refuses it with its own error type.
  EXPECT_THROW(copy.Items(1), platform::EListError);
  EXPECT_DVE_ERROR(def.Assign(nullptr), 12187);
}

// The command of the statement text at the command's second word.
template <class T>
std::unique_ptr<T> Parsed(std::u16string_view sql) {
  // The lexer is local, so the returned command outlives the lexer that it was parsed from.
  TDVELexer lexer(sql, nullptr);
  EXPECT_TRUE(lexer.GetNextCommand());
  TToken token;
  // Tokens are counted from 0, so token 1 is the word after CREATE or ALTER, and in a RENAME it is
  // the table's name.
  lexer.SetCurrentTokenNo(1, token);
  return TDVESQLCommand::ParseNew<T>(lexer, TDVESQLDatabaseParams{}, nullptr);
}

TEST(DDLCommandCopyTest, ACopyOwnsItsOwnClauses) {
  auto create = Parsed<TDVEDDLCreateTable>(
      u"CREATE TABLE IF NOT EXISTS cp (a INTEGER PRIMARY KEY DESC DEFAULT 3, b INTEGER UNIQUE,"
      u" FOREIGN KEY f (a) REFERENCES p) COMMENT 'x'");
  auto copy = create->MakeCopy(nullptr, nullptr);
  auto& c = static_cast<TDVEDDLCreateTable&>(*copy);
  // Here the source is changed after copying, so the copy has to keep the default 3 and the key
  // name f.
  create->SQLFieldDefs.Items(0)->DefaultValue->SetAsInteger(4);
  create->FForeignKeyDefs->Defs(0)->Name = u"g";
  EXPECT_EQ(c.TableName, u"cp");
  EXPECT_TRUE(c.FIfNotExists);
  EXPECT_EQ(c.SQLFieldDefs.Items(0)->DefaultValue->AsInteger(), 3);
  EXPECT_EQ(c.FForeignKeyDefs->Defs(0)->Name, u"f");
  ASSERT_EQ(c.PrimaryKeyFields.size(), 1u);
  EXPECT_TRUE(c.PrimaryKeyFields[0].desc);
  EXPECT_EQ(c.UniqueFields, std::vector<std::u16string>{u"b"});
  EXPECT_EQ(c.FComment, u"x");

  auto alter = Parsed<TDVEDDLAlterTable>(u"ALTER TABLE t DROP (a, b)");
  auto alterCopy = alter->MakeCopy(nullptr, nullptr);
  auto& a = static_cast<TDVEDDLAlterTable&>(*alterCopy);
  EXPECT_EQ(a.AlterType, atDrop);
  ASSERT_NE(a.DropColumnNamesList, nullptr);
  EXPECT_EQ(a.DropColumnNamesList->Count(), 2);
  // Both are commands, but an ALTER cannot take over the contents of a CREATE, and the mismatch
  // raises 12185.
  EXPECT_DVE_ERROR(alterCopy->Assign(create.get()), 12185);
}

TEST(DDLCommandCopyTest, AlterAndRenameNeedASession) {
  bool readOnly = false;
  // Parsed passes null for its last argument. Parsing succeeds without it, and the error comes
  // from ExecSQL.
  EXPECT_DVE_ERROR(Parsed<TDVEDDLAlterTable>(u"ALTER TABLE t ADD (c INTEGER)")->ExecSQL(true, false, readOnly), 12100);
  EXPECT_DVE_ERROR(Parsed<TDVEDDLRenameTable>(u"RENAME t TO u")->ExecSQL(true, false, readOnly), 12100);
}

// Every cut of a statement is either read whole or refused with an engine
// error; nothing else escapes the parser (and nothing leaks).
TEST(DDLCommandCopyTest, EveryCutOfAStatementEndsInAnEngineErrorOrAParse) {
  const std::u16string full =
      u"CREATE TABLE IF NOT EXISTS MEMORY d.t (a AUTOINC(LARGEINT, INCREMENT -2, CYCLED) CONSTRAINT c1 PRIMARY KEY"
      u" DESC NOCASE, b DECIMAL(10, 2) NOT NULL DEFAULT 1.5 MINVALUE -1 MAXVALUE 9, g GUID UNIQUE,"
      u" m BLOB BLOBBLOCKSIZE 512 BLOBCOMPRESSIONALGORITHM BZIP, CONSTRAINT pk PRIMARY KEY k (a ASC, b),"
      u" CONSTRAINT f FOREIGN KEY (a, b) REFERENCES p MATCH PARTIAL ON UPDATE CASCADE ON DELETE NO ACTION)"
      u" COMMENT 'c'";
  auto whole = Parsed<TDVEDDLCreateTable>(full);
  // Only the columns a, b, g and m count here; the two constraints in the same list are no field
  // definitions.
  EXPECT_EQ(whole->SQLFieldDefs.Count(), 4);
  // The index name written after PRIMARY KEY wins over the constraint name pk.
  EXPECT_EQ(whole->PrimaryIndexName, u"k");
  // Column a is gathered once from its own option and once more from the constraint, which also
  // adds b: 1 + 2 = 3, with the repeated column kept.
  EXPECT_EQ(whole->PrimaryKeyFields.size(), 3u);
  TDVELexer lexer(full, nullptr);
  ASSERT_TRUE(lexer.GetNextCommand());
  std::vector<std::u16string> tokens;
  for (const TToken& t : lexer.CurrentCommand().Tokens) {
    // The token's text comes without its quotes. They are put back here, or the comment's text
    // would be read as a plain word when the cut is parsed.
    if (t.TokenType == tktQuotedString)
      tokens.push_back(u"'" + t.Text + u"'");
    else
      tokens.push_back(t.Text);
  }
  // Parsed starts at the second token, so the shortest cut has two. The last round uses every
  // token and is the whole statement again.
  for (size_t cut = 2; cut <= tokens.size(); ++cut) {
    std::u16string sql;
    for (size_t i = 0; i < cut; ++i) sql += tokens[i] + u" ";
    try {
      Parsed<TDVEDDLCreateTable>(sql);
    } catch (const EDVEException&) {
      // Refused: the cut ends inside a clause.
    } catch (const std::exception& e) {
      // Handlers are tried in order, so an engine error has been taken by the one above and only
      // foreign exceptions arrive here.
      ADD_FAILURE() << Ansi(sql) << ": " << e.what();
    }
  }
}

TEST(DDLMemoryTableTest, MemoryBeforeTheNameMakesAnInMemoryTableFromADiskDatabase) {
  DDLDatabase db(false);
  // Each call makes a new table object, so every Exists below asks about the present state.
  auto memoryTable = [] {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetInMemory(true);
    t->SetTableName(u"ddl_memory_table");
    return t;
  };
  db.Run(u"CREATE TABLE MEMORY ddl_memory_table (a INTEGER)");
  // The name must be absent from the disk database and present in memory, which shows where the
  // table went. The DROP below needs the same MEMORY word to find it.
  EXPECT_FALSE(db.Exists(u"ddl_memory_table"));
  EXPECT_TRUE(memoryTable()->Exists());
  db.Run(u"DROP TABLE MEMORY ddl_memory_table");
  EXPECT_FALSE(memoryTable()->Exists());
}

// Errors of the statement text: nothing is created.
TEST(DDLTableErrorsTest, EachFaultyStatementRaisesItsCodeAndCreatesNothing) {
  DDLDatabase db(true);
  // Table p is the target of the foreign keys and of the refused DROP and EMPTY statements, so it
  // has to exist first.
  db.Run(u"CREATE TABLE p (id INTEGER PRIMARY KEY)");
  // A case is a statement, its error code and a piece of the expected message.
  const std::vector<DDLDatabase::FailingCase> cases = {
      {u"CREATE TABLE e (a AUTOINCINTEGER(LARGEINT))", 30294, "'LARGEINT'"},
      {u"CREATE TABLE e (a AUTOINC(DATE))", 30295, "(DATE)"},
      {u"CREATE TABLE e (a AUTOINC(INCREMENT", 30059, ""},
      {u"CREATE TABLE e (a INTEGER DEFAULT 1 DEFAULT 2)", 30299, "column 'a' declared twice"},
      {u"CREATE TABLE e (a CHAR)", 30233, "but ')'"},
      // A default is a constant: it names no column and converts to the
      // column's type.
      {u"CREATE TABLE e (a INTEGER DEFAULT b)", 30196, ""},
      {u"CREATE TABLE e (a INTEGER DEFAULT 'abc')", 30051, "'CHAR' to 'INTEGER'"},
      {u"CREATE TABLE e (a INTEGER MAXVALUE 'abc')", 30051, ""},
      {u"CREATE TABLE e (a VARCHAR(x))", 30235, "'x'"},
      {u"CREATE TABLE e (a NUMERIC(5;", 30059, ""},
      {u"CREATE TABLE e (a NUMERIC(5 6))", 12518, "Token ', or )' expected, but '6'"},
      {u"CREATE TABLE e (a INTEGER(5))", 30229, "but '(' found"},
      {u"CREATE TABLE e (a INTEGER REFERENCES p)", 30229, "'REFERENCES'"},
      {u"CREATE TABLE e (a INTEGER something NULL)", 30229, "'something'"},
      {u"CREATE TABLE e (a TEXT)", 30232, "Unknown field type 'TEXT'"},
      {u"CREATE TABLE e (a INT)", 30232, "'INT'"},
      {u"CREATE TABLE e (a REAL)", 30232, "'REAL'"},
      {u"CREATE TABLE e (a INTEGER NOT 5)", 30237, ""},
      {u"CREATE TABLE e (a INTEGER NOT DEFAULT)", 2011, ""},
      {u"CREATE TABLE e (a INTEGER BLOBCOMPRESSIONMODE 256)", 30291, ""},
      {u"CREATE TABLE e (a INTEGER BLOBBLOCKSIZE x)", 30292, ""},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY fk (a) REFERENCES p ON DELETE CASCADE ON DELETE CASCADE)", 11473,
       "Token 'UPDATE' expected, but 'DELETE'"},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) REFERENCES p MATCH SIMPLE)", 11471, "FULL or PARTIAL"},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE SET 1)", 11474, ""},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE NO WAY)", 11475, ""},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE RESTRICT)", 11476, ""},
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) p)", 11477, ""},
      {u"CREATE TABLE e (a INTEGER, FOREIGN (a) REFERENCES p)", 11467, ""},
      // A foreign key names no referenced columns: it references the
      // primary key.
      {u"CREATE TABLE e (a INTEGER, FOREIGN KEY (a) REFERENCES p (id))", 30229, "but '('"},
      {u"CREATE TABLE e (a INTEGER, PRIMARY KEY (a) b INTEGER)", 30229, "'b'"},
      {u"CREATE TABLE e (a INTEGER, PRIMARY KEY (a b))", 30245, ""},
      {u"CREATE TABLE e (a INTEGER, PRIMARY KEY a)", 30327, ""},
      {u"CREATE TABLE e a INTEGER", 30226, "Token '(' expected"},
      {u"CREATE TABLE e (5 INTEGER)", 30227, ""},
      {u"CREATE TABLE e (a 5)", 30228, ""},
      {u"CREATE TABLE e (a INTEGER) COMMENT 5", 11963, ""},
      {u"CREATE TABLE", 30249, ""},
      {u"CREATE TABLE IF EXISTS e (a INTEGER)", 12464, ""},
      {u"CREATE TABLE e (a INTEGER) x", 30246, "Unexpected token 'x'"},
      {u"CREATE TABLE e (a INTEGER) COMMENT 'c' x", 30246, "'x'"},
      // A name after the table is its alias.
      {u"DROP TABLE p x y", 30246, "'y'"},
      {u"DROP TABLE p CASCADE x", 30246, "'x'"},
      {u"DROP TABLE IF p", 12463, ""},
      {u"DROP TABLE", 30251, ""},
      {u"EMPTY TABLE p x y", 30246, "'y'"},
      {u"EMPTY TABLE", 12461, ""},
  };
  // The check runs with each statement. Nearly all CREATE cases use the name e, so one left behind
  // would make later cases fail as already existing instead of with their own code.
  db.ExpectFailures(cases, [&](const char16_t* sql) { EXPECT_FALSE(db.Exists(u"e")) << Ansi(sql); });
  // Nothing dropped or emptied by the refused statements.
  EXPECT_TRUE(db.Exists(u"p"));
}

}  // namespace
}  // namespace dve
