// CREATE INDEX and DROP INDEX run through a processor of a local session on
// disk and memory databases, checked through the table component's index
// definitions; their parse errors and end checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVESQLIndexCommands.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "platform/db/Defs.h"

namespace dve {
namespace {

using namespace dve::testing;

// Feeds index statements to a processor and judges them by the index definitions that a table
// component reports afterwards. The fixture makes table T before each of its tests, and the suite
// runs them on a disk and a memory rig. Its lookups ask the rig for the table and open it on each
// call, so they show the state after the statement just run. The parse tests create no table and
// compare error codes, and in places whole messages. The last test copies a command that has
// already run, runs the copy, and checks which sources Assign refuses.
class IndexCommands : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { rig.CreateTable(u"T"); }

  // The index definition of that name, read from the opened table; nil
  // when there is none.
  struct Index {
    // Column names joined by semicolons in statement order: (A DESC, B NOCASE) gives fields A;B,
    // desc A and caseIns B. An empty desc or caseIns means that no column has that option.
    std::u16string fields, desc, caseIns;
    bool unique = false;
  };
  // The values are copied out of def into an Index that the caller owns, so the result does not
  // depend on the table opened here.
  std::unique_ptr<Index> FindIndex(const std::u16string& table, const std::u16string& name) {
    auto t = rig.Table(table);
    t->Open();
    const int32_t i = t->IndexDefs().IndexOf(name);
    if (i < 0) return nullptr;
    const platform::TIndexDef* def = t->IndexDefs().Items(i);
    auto index = std::make_unique<Index>();
    index->fields = def->Fields();
    index->desc = def->DescFields();
    index->caseIns = def->CaseInsFields();
    index->unique = def->HasOption(platform::ixUnique);
    return index;
  }
  int32_t IndexCount(const std::u16string& table) {
    auto t = rig.Table(table);
    t->Open();
    return t->IndexDefs().Count();
  }

  // Initialized while gtest constructs the fixture, when GetParam is already valid, and therefore
  // ready before SetUp creates T. True means disk, false memory.
  SQLRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, IndexCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST_P(IndexCommands, AUniqueIndexTakesItsColumnsInOrderWithTheirDirectionAndCase) {
  rig.Exec(u"CREATE UNIQUE INDEX IX ON T (A DESC, B NOCASE)");
  auto ix = FindIndex(u"T", u"IX");
  ASSERT_NE(ix, nullptr);
  EXPECT_TRUE(ix->unique);
  EXPECT_EQ(ix->fields, u"A;B");
  EXPECT_EQ(ix->desc, u"A");
  EXPECT_EQ(ix->caseIns, u"B");

  // The last of the options of a column counts.
  rig.Exec(u"CREATE INDEX IX2 ON T (B NOCASE DESC CASE ASC, A)");
  auto ix2 = FindIndex(u"T", u"IX2");
  ASSERT_NE(ix2, nullptr);
  EXPECT_FALSE(ix2->unique);
  EXPECT_EQ(ix2->fields, u"B;A");
  // DESC is undone by the later ASC, and NOCASE by the later CASE, so B ends up in neither list.
  EXPECT_EQ(ix2->desc, u"");
  EXPECT_EQ(ix2->caseIns, u"");
}

TEST_P(IndexCommands, IfNotExistsAndIfExistsChangeNothingWhenThereIsNothingToDo) {
  rig.Exec(u"CREATE INDEX IX ON T (A)");
  // Names column B although IX is on A, so replacing the index instead of skipping the statement
  // would show up as fields B.
  rig.Exec(u"CREATE INDEX IF NOT EXISTS IX ON T (B)");
  EXPECT_EQ(FindIndex(u"T", u"IX")->fields, u"A") << "the index stays as it was";
  // The count is compared with itself before and after the DROP, so the test need not know how
  // many indexes T has.
  const int32_t before = IndexCount(u"T");
  rig.Exec(u"DROP INDEX IF EXISTS T.NOPE");
  EXPECT_EQ(IndexCount(u"T"), before);

  // Without the clauses the component refuses.
  EXPECT_ANY_THROW(rig.Exec(u"CREATE INDEX IX ON T (B)"));
  EXPECT_ANY_THROW(rig.Exec(u"DROP INDEX T.NOPE"));

  rig.Exec(u"DROP INDEX T.IX");
  EXPECT_EQ(FindIndex(u"T", u"IX"), nullptr);
  // The same statement was skipped above while IX existed. Now that IX is dropped it must run,
  // which shows that the clause depends on the index being there.
  rig.Exec(u"CREATE INDEX IF NOT EXISTS IX ON T (B)");
  EXPECT_EQ(FindIndex(u"T", u"IX")->fields, u"B") << "made when missing";
}

TEST_P(IndexCommands, AMissingTableIsTheComponentsError) {
  EXPECT_ANY_THROW(rig.Exec(u"CREATE INDEX IX ON MISSING (A)"));
  // IF EXISTS excuses a missing index, not a missing table.
  EXPECT_ANY_THROW(rig.Exec(u"DROP INDEX IF EXISTS MISSING.IX"));
}

// A disk database's statement reaches a memory table through MEMORY.
TEST(IndexCommandsOnMemoryTables, MemoryNamesATableOfTheMemoryDatabase) {
  SQLRig disk(true);
  auto m = std::make_unique<TDVETable>(nullptr);
  // Must come before CreateTable, so that the table is made in the memory database although the
  // rig is a disk one.
  m->SetInMemory(true);
  m->SetTableName(u"SQLPROC_MEM_T");
  m->FieldDefs().Add(u"A", platform::ftInteger);
  m->CreateTable();
  disk.Exec(u"CREATE INDEX IX ON MEMORY SQLPROC_MEM_T (A)");
  // Opened after the statement so that the definitions include its effect, and closed again before
  // DROP INDEX so that this component does not hold the table open while the statement changes it.
  m->Open();
  EXPECT_GE(m->IndexDefs().IndexOf(u"IX"), 0);
  m->Close();
  disk.Exec(u"DROP INDEX MEMORY SQLPROC_MEM_T.IX");
  m->Open();
  EXPECT_LT(m->IndexDefs().IndexOf(u"IX"), 0);
  m->Close();
  // The table is not in the rig's disk database, so the test removes it itself, after closing it.
  m->DeleteTable();
}

// The statements fail while they are parsed, before any table is touched.
TEST(IndexCommandsParse, ErrorsOfCreateIndex) {
  SQLRig rig(false);
  // A case holds the statement, the error code and the full message, or nullptr where just the
  // code is given. Columns count from 1: in CREATE UNIQUE x, the x is character 15. When the text
  // ends too early, the position is that of the last token, so CREATE INDEX IX ON T reports column
  // 20, where T stands.
  const std::vector<SQLErrorCase> cases = {
      {u"CREATE UNIQUE x", 30267, "'INDEX' keyword expected, but 'x' found at line 1, column 15 - Native error: 30267"},
      {u"CREATE UNIQUE TABLE", 30268, nullptr},
      {u"CREATE INDEX IF x", 11236, nullptr},
      {u"CREATE INDEX IF EXISTS", 11237, nullptr},
      {u"CREATE INDEX IF NOT x", 11238, nullptr},
      {u"CREATE INDEX IF NOT NULL", 11239, nullptr},
      {u"CREATE INDEX 5", 30269, "index name expected, but '5' found at line 1, column 14 - Native error: 30269"},
      {u"CREATE INDEX IX T", 30270, nullptr},
      {u"CREATE INDEX IX FROM T", 30271, nullptr},
      {u"CREATE INDEX IX ON 5", 30272, nullptr},
      {u"CREATE INDEX IX ON MEMORY 5", 11301, nullptr},
      {u"CREATE INDEX IX ON T A", 30273, nullptr},
      {u"CREATE INDEX IX ON T (5)", 30274, nullptr},
      {u"CREATE INDEX IX ON T ()", 30274, nullptr},
      {u"CREATE INDEX IX ON T", 30161,
       "Unexpected end of SQL command found at line 1, column 20 - Native error: 30161"},
      // Mended: a word among a column's options, and anything after the list.
      {u"CREATE INDEX IX ON T (A UP)", 30276, "Unexpected token 'UP' found at line 1, column 25 - Native error: 30276"},
      {u"CREATE INDEX IX ON T (A) B", 30275, "Unexpected token 'B' found at line 1, column 26 - Native error: 30275"},
      {u"CREATE INDEX IX ON T (A), (B)", 30275, nullptr},
  };
  ExpectSQLErrors(cases, [&](const std::u16string& sql) { rig.Exec(sql); });
}

TEST(IndexCommandsParse, ErrorsOfDropIndex) {
  SQLRig rig(false);
  // An index is written as table.index, so in DROP INDEX IX the IX is taken as the table and the
  // dot is what is missing. The end of the text has different codes by place: 30278 after INDEX,
  // 30161 after IF, 30279 after the table name and 30281 after the dot.
  const std::vector<SQLErrorCase> cases = {
      {u"DROP INDEX", 30278, "Unexpected end of SQL command found at line 1, column 6 - Native error: 30278"},
      {u"DROP INDEX IF", 30161, nullptr},
      {u"DROP INDEX IF x", 11241, nullptr},
      {u"DROP INDEX IF NOT", 11242, nullptr},
      {u"DROP INDEX IF EXISTS", 11243, nullptr},
      {u"DROP INDEX MEMORY 5", 11302, nullptr},
      {u"DROP INDEX IX", 30279, nullptr},
      {u"DROP INDEX IX OTHER", 30280,
       "Token '.' expected, but 'OTHER' found at line 1, column 15 - Native error: 30280"},
      {u"DROP INDEX T.", 30281, nullptr},
      // Mended: nothing may follow the index name.
      {u"DROP INDEX T.IX CASCADE", 30282,
       "Unexpected token 'CASCADE' found at line 1, column 17 - Native error: 30282"},
  };
  ExpectSQLErrors(cases, [&](const std::u16string& sql) { rig.Exec(sql); });
}

TEST(IndexCommandsCopy, ACopyRunsAsTheOriginal) {
  SQLRig rig(true);
  rig.CreateTable(u"T");
  auto p = rig.Processor(u"CREATE UNIQUE INDEX IF NOT EXISTS IX ON T (A DESC, B NOCASE)");
  // Running the original creates IX, so the copy run below meets an existing index. It would fail
  // there if IfNotExists had not been copied.
  p->ExecuteQuery();
  // A cast to a reference throws std::bad_cast on a wrong type, so a processor holding another
  // command class fails the test here.
  auto& original = dynamic_cast<TDVEDDLCreateIndex&>(*p->FQuery);
  std::unique_ptr<TDVESQLCommand> copy = original.MakeCopy(&rig.Session(), nullptr);
  auto& c = dynamic_cast<TDVEDDLCreateIndex&>(*copy);
  EXPECT_TRUE(c.Unique);
  EXPECT_TRUE(c.IfNotExists);
  EXPECT_EQ(c.IndexName, u"IX");
  EXPECT_EQ(c.TableName, u"T");
  ASSERT_EQ(c.DVEIndexFields.size(), 2u);
  EXPECT_TRUE(c.DVEIndexFields[0].desc);
  EXPECT_TRUE(c.DVEIndexFields[1].nocase);
  bool readOnly = false;
  c.ExecSQL(true, true, readOnly);  // IF NOT EXISTS: nothing to do

  // A DROP INDEX command cannot take over the state of a CREATE INDEX command: Assign must name
  // both classes in its error. A nil source has a code of its own.
  TDVEDDLDropIndex drop(original.DatabaseParams(), nullptr);
  EXPECT_DVE_ERROR(drop.Assign(&original), 12185,
                   "Error in Assign method - invalid source class. Self.ClassName = TDVEDDLDropIndex, "
                   "Source.ClassName = TDVEDDLCreateIndex - Native error: 12185");
  EXPECT_DVE_ERROR(drop.Assign(nullptr), 12184, "Nil pointer occured - Native error: 12184");
}

}  // namespace
}  // namespace dve
