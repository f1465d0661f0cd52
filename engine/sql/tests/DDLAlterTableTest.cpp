// ALTER TABLE and RENAME TABLE run through a query on disk and memory
// databases, on a small filled table, checked through the definitions and
// the records the table then has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/sql/tests/support/DDLDatabase.h"
#include "platform/db/Defs.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DDLDatabase;
using Texts = std::vector<std::u16string>;

// Narrows a statement or name so that it can be streamed into a test message.
std::string Ansi(const std::u16string& s) {
  return platform::WideToAnsi(s);
}

// The parameter is true for a memory database and false for a disk one. The fixture's table is
// made anew for each test.
class DDLAlterTableTest : public ::testing::TestWithParam<bool> {
 protected:
  // t: a INTEGER, b VARCHAR(10) NOT NULL, keep INTEGER; rows (1 x 10), (2 y 20).
  void SetUp() override {
    // Also called from a test body after DROP TABLE, so it must find no table t when it starts.
    db.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10) NOT NULL, keep INTEGER)");
    auto t = db.Open(u"t");
    const std::vector<std::pair<int32_t, const char16_t*>> rows = {{1, u"x"}, {2, u"y"}};
    for (const auto& [a, b] : rows) {
      // Append starts a new record and Post stores it; the values have to be set between the two.
      t->Append();
      t->FieldByName(u"a")->SetAsInteger(a);
      t->FieldByName(u"b")->SetAsString(b);
      t->FieldByName(u"keep")->SetAsInteger(a * 10);
      t->Post();
    }
  }

  // The values of one field, record by record.
  Texts Column(const std::u16string& table, const char16_t* field) {
    // Opens the table afresh, so the values come from what the statement left behind and not from
    // an object opened before it.
    auto t = db.Open(table);
    Texts values;
    for (t->First(); !t->Eof(); t->Next()) values.push_back(t->FieldByName(field)->AsString());
    return values;
  }
  // Lists the columns in the order of their definitions, so the tests also check where a new
  // column was placed.
  Texts FieldNames(const std::u16string& table) {
    auto t = db.Open(table);
    Texts names;
    for (int32_t i = 0; i < t->AdvFieldDefs().Count(); ++i) names.push_back(t->AdvFieldDefs().Defs(i)->Name);
    return names;
  }
  // The primary index of the table, or nil.
  const platform::TIndexDef* PrimaryIndex(TDVETable& t) {
    // Refreshes the index list before it is searched. The pointer returned belongs to that list,
    // so it may be used only while t is open and its definitions are unchanged.
    t.IndexDefs().Update();
    for (int32_t i = 0; i < t.IndexDefs().Count(); ++i)
      if (t.IndexDefs().Items(i)->HasOption(platform::ixPrimary)) return t.IndexDefs().Items(i);
    return nullptr;
  }

  DDLDatabase db{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, DDLAlterTableTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// Columns from an ADD list go behind the existing ones in the order written, and those of a later
// ADD behind them: a, b, keep, c, s, d.
TEST_P(DDLAlterTableTest, AddAppendsColumnsAndKeepsTheRecords) {
  db.Run(u"ALTER TABLE t ADD (c INTEGER, s VARCHAR(5) DEFAULT 'z')");
  EXPECT_EQ(Column(u"t", u"b"), (Texts{u"x", u"y"}));
  EXPECT_EQ(Column(u"t", u"keep"), (Texts{u"10", u"20"}));
  // A unique column added to records would have them share its NULL.
  const auto refused = db.RunFailing(u"ALTER TABLE t ADD COLUMN (d INTEGER UNIQUE)");
  // 30265 is the outer error of the ALTER statement; the cause is nested in its message and
  // recognised there by its own number, 30347.
  EXPECT_EQ(refused.Code, 30265);
  EXPECT_NE(refused.Message.find("Restructure table error: '"), std::string::npos) << refused.Message;
  EXPECT_NE(refused.Message.find("Native error: 30347"), std::string::npos) << refused.Message;
  // With no records left there is no shared NULL, so the statement just refused now succeeds.
  db.Run(u"EMPTY TABLE t");
  db.Run(u"ALTER TABLE t ADD COLUMN (d INTEGER UNIQUE)");
  EXPECT_EQ(FieldNames(u"t"), (Texts{u"a", u"b", u"keep", u"c", u"s", u"d"}));
  auto t = db.Open(u"t");
  EXPECT_EQ(t->AdvFieldDefs().Find(u"s")->DefaultValue->AsWideString(), u"z");
  t->IndexDefs().Update();
  bool unique = false;
  for (int32_t i = 0; i < t->IndexDefs().Count(); ++i) {
    const platform::TIndexDef* ix = t->IndexDefs().Items(i);
    // The unique column is backed by an index with a generated name, of which only the beginning
    // is checked. The loop looks through all indexes because their order is not fixed by the test.
    unique |= ix->Name().starts_with(u"C_Unique$d") && ix->HasOption(platform::ixUnique) && ix->Fields() == u"d";
  }
  EXPECT_TRUE(unique);
}

TEST_P(DDLAlterTableTest, AddPrimaryKeyNamesTheIndexAndKeepsItsOrder) {
  // The key gets the name written after PRIMARY KEY. Its direction is kept per column: b is
  // descending, a has none given and stays ascending, so b alone is in the descending list.
  db.Run(u"ALTER TABLE t ADD PRIMARY KEY pk (a, b DESC)");
  auto t = db.Open(u"t");
  const platform::TIndexDef* pk = PrimaryIndex(*t);
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->Name(), u"pk");
  EXPECT_EQ(DVESplitColumnList(pk->Fields()), (Texts{u"a", u"b"}));
  EXPECT_EQ(DVESplitColumnList(pk->DescFields()), (Texts{u"b"}));
  // Closed before Column opens the table again to check that both records survived the new key.
  t->Close();
  EXPECT_EQ(Column(u"t", u"a"), (Texts{u"1", u"2"}));
}

TEST_P(DDLAlterTableTest, AColumnPrimaryKeyInAnAddListBecomesThePrimaryKey) {
  // Records already in the table would have no distinct value for the new key column, so the table
  // is emptied first.
  db.Run(u"EMPTY TABLE t");
  db.Run(u"ALTER TABLE t ADD (c INTEGER PRIMARY KEY)");
  auto t = db.Open(u"t");
  const platform::TIndexDef* pk = PrimaryIndex(*t);
  ASSERT_NE(pk, nullptr);
  // No name was given, so the index gets a generated one; its beginning is fixed and its ending
  // left open.
  EXPECT_TRUE(pk->Name().starts_with(u"C_PK$c")) << Ansi(pk->Name());
  EXPECT_EQ(pk->Fields(), u"c");
}

TEST_P(DDLAlterTableTest, DropRemovesEveryNamedColumnInOneChange) {
  for (const char16_t* sql :
       {u"ALTER TABLE t DROP a, b", u"ALTER TABLE t DROP COLUMN (a, b)", u"ALTER TABLE t DROP (a, b)"}) {
    SCOPED_TRACE(Ansi(sql));
    // Each statement removes a and b, so the table is rebuilt for the next one. On the first pass
    // this drops the table made by the fixture.
    db.Run(u"DROP TABLE t");
    SetUp();
    db.Run(sql);
    // Both columns must be gone after a single statement, and the remaining one must still hold
    // its own values and not those of a dropped neighbour.
    EXPECT_EQ(FieldNames(u"t"), (Texts{u"keep"}));
    EXPECT_EQ(Column(u"t", u"keep"), (Texts{u"10", u"20"}));
  }
}

TEST_P(DDLAlterTableTest, ModifyChangesOnlyWhatItNames) {
  // Gives a new size and nothing else. NOT NULL is not repeated, yet the column must stay
  // required.
  db.Run(u"ALTER TABLE t MODIFY (b VARCHAR(50))");
  auto t = db.Open(u"t");
  const TDVEAdvFieldDef& b = *t->AdvFieldDefs().Find(u"b");
  EXPECT_EQ(b.DataType, aftString);
  EXPECT_EQ(b.Size, 50);
  EXPECT_TRUE(b.Required);
  // The table is closed before it is read again and then altered a second time.
  t->Close();
  EXPECT_EQ(Column(u"t", u"b"), (Texts{u"x", u"y"}));

  // ALTER COLUMN is accepted for the same change as MODIFY. Here the type widens from INTEGER to
  // LARGEINT, and the stored 10 and 20 must be carried over.
  db.Run(u"ALTER TABLE t ALTER COLUMN (keep LARGEINT NULL)");
  t = db.Open(u"t");
  EXPECT_EQ(t->AdvFieldDefs().Find(u"keep")->DataType, aftLargeint);
  t->Close();
  EXPECT_EQ(Column(u"t", u"keep"), (Texts{u"10", u"20"}));
}

TEST_P(DDLAlterTableTest, AFailedChangeReportsItsCauseInsideTheAlterError) {
  struct Case {
    const char16_t* sql;
    // Text expected inside the outer message. An empty string is found in any message, so for the
    // missing table just the code and the beginning are checked.
    const char* inner;
  };
  const std::vector<Case> cases = {
      {u"ALTER TABLE t MODIFY (zz INTEGER)", "Field 't.zz' not found - Native error: 30259"},
      {u"ALTER TABLE t ADD (a INTEGER)", "Field by name 'a' already exists - Native error: 30351"},
      {u"ALTER TABLE missing ADD (c INTEGER)", ""},
  };
  for (const Case& c : cases) {
    const auto failure = db.RunFailing(c.sql);
    // Whatever the cause, the statement reports this one code; what went wrong is told by the
    // nested message.
    EXPECT_EQ(failure.Code, 30265) << Ansi(c.sql) << ": " << failure.Message;
    EXPECT_TRUE(failure.Message.starts_with("Error altering teble: '")) << failure.Message;
    EXPECT_NE(failure.Message.find(c.inner), std::string::npos) << failure.Message;
  }
  // None of the failed changes may have altered the columns.
  EXPECT_EQ(FieldNames(u"t"), (Texts{u"a", u"b", u"keep"}));
}

TEST_P(DDLAlterTableTest, TheCommentChangesAloneAndNullClearsIt) {
  // The memory back end keeps no table comments to read back.
  const bool readable = !db.InMemory();
  db.Run(u"ALTER TABLE t ALTER COMMENT 'text'");
  if (readable) {
    EXPECT_EQ(db.Database().GetTableComment(u"t"), u"text");
  }
  // Changing the comment must leave columns and records as they were.
  EXPECT_EQ(FieldNames(u"t"), (Texts{u"a", u"b", u"keep"}));
  EXPECT_EQ(Column(u"t", u"b"), (Texts{u"x", u"y"}));
  // MODIFY COMMENT is accepted as well as ALTER COMMENT; after NULL the comment reads back as an
  // empty string.
  db.Run(u"ALTER TABLE t MODIFY COMMENT NULL");
  if (readable) {
    EXPECT_EQ(db.Database().GetTableComment(u"t"), u"");
  }
}

TEST_P(DDLAlterTableTest, EachRenameFormRenamesTheTable) {
  for (const char16_t* sql : {u"ALTER TABLE t RENAME TO u", u"RENAME TABLE t TO u", u"RENAME t TO u"}) {
    SCOPED_TRACE(Ansi(sql));
    db.Run(sql);
    EXPECT_FALSE(db.Exists(u"t"));
    EXPECT_EQ(Column(u"u", u"b"), (Texts{u"x", u"y"}));
    // Restores the old name, since each form in the loop starts from a table called t.
    db.Run(u"RENAME u TO t");
  }
}

TEST_P(DDLAlterTableTest, RenameColumnRenamesOneColumn) {
  db.Run(u"ALTER TABLE t RENAME COLUMN a TO z");
  // The word COLUMN may be left out: a name before TO means a column, while RENAME TO without one
  // renames the table.
  db.Run(u"ALTER TABLE t RENAME b TO y");
  EXPECT_EQ(FieldNames(u"t"), (Texts{u"z", u"y", u"keep"}));
  EXPECT_EQ(Column(u"t", u"z"), (Texts{u"1", u"2"}));
}

TEST_P(DDLAlterTableTest, StatementsEndAtTheirLastClause) {
  // Each entry is a statement, the error code it must give and a part of the message. Many are
  // valid up to a trailing x, which must be refused rather than ignored. The constraint fk1 does
  // not exist, yet its entry expects the token error, so the syntax is checked before the name is
  // looked up.
  const std::vector<DDLDatabase::FailingCase> cases = {
      {u"ALTER TABLE t ADD (c INTEGER) x", 30246, "Unexpected token 'x'"},
      {u"ALTER TABLE t ADD COLUMN (c INTEGER) x", 30246, "'x'"},
      {u"ALTER TABLE t DROP (a, b) x", 30246, "'x'"},
      {u"ALTER TABLE t DROP a, b x", 30246, "'x'"},
      {u"ALTER TABLE t DROP (a, b", 30059, ""},
      {u"ALTER TABLE t MODIFY (a INTEGER) x", 30246, "'x'"},
      {u"ALTER TABLE t ADD PRIMARY KEY (a) x", 30246, "'x'"},
      {u"ALTER TABLE t ALTER COMMENT 'c' x", 30246, "'x'"},
      {u"ALTER TABLE t RENAME TO u x", 30246, "'x'"},
      {u"ALTER TABLE t RENAME COLUMN a TO z x", 30246, "'x'"},
      {u"RENAME t TO u x", 30246, "'x'"},
      {u"RENAME TABLE t TO u x", 30246, "'x'"},
      {u"ALTER TABLE t DROP CONSTRAINT fk1 CASCADE x", 30246, "'x'"},
      {u"ALTER TABLE t DROP CONSTRAINT fk1 other", 11496, "Token 'CASCADE or RESTRICT' expected, but 'other'"},
      {u"ALTER TABLE t DROP CONSTRAINT 5", 11495, ""},
      {u"ALTER TABLE t ADD c INTEGER", 30226, "Token '(' expected, but 'c'"},
      {u"ALTER TABLE t ADD (c INTEGER(5))", 30229, "'('"},
      {u"ALTER TABLE t INSERT (c INTEGER)", 30252, "but 'INSERT'"},
      // A plain word after the table is its alias.
      {u"ALTER TABLE t shift (c INTEGER)", 30253, "but '('"},
      {u"ALTER TABLE t 5", 30253, ""},
      {u"ALTER TABLE", 30261, ""},
      {u"ALTER TABLE t RENAME COLUMN a z", 30352, "Token 'TO' expected"},
      {u"RENAME t u", 30355, "Token 'TO' expected"},
      {u"RENAME t TO", 30161, ""},
  };
  db.ExpectFailures(cases);
  // None of them changed the table.
  EXPECT_TRUE(db.Exists(u"t"));
  // Several statements were complete renames to u apart from the trailing word, so their ends must
  // be checked before anything is carried out.
  EXPECT_FALSE(db.Exists(u"u"));
  EXPECT_EQ(FieldNames(u"t"), (Texts{u"a", u"b", u"keep"}));
}

}  // namespace
}  // namespace dve
