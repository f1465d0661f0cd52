// Foreign keys declared by CREATE TABLE and ALTER TABLE, run through a
// query on disk and memory databases: the definitions they give the table,
// their drop by name, and their enforcement.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/sql/tests/support/DDLDatabase.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DDLDatabase;

// Starts each test with an empty database, in memory when the parameter is true and on disk
// otherwise. The tests create their own parent table p and the tables that refer to it.
class DDLForeignKeyTest : public ::testing::TestWithParam<bool> {
 protected:
  DDLDatabase db{GetParam()};
};

// One record per value, the value in the field.
void AppendIntegers(DDLDatabase& db, const std::u16string& table, const std::u16string& field,
                    std::initializer_list<int32_t> values) {
  // Fields other than the named one are left unset in the new records.
  auto t = db.Open(table);
  for (int32_t value : values) {
    t->Append();
    t->FieldByName(field)->SetAsInteger(value);
    t->Post();
  }
}

// The post of the record being appended is refused by the foreign key of
// that name; the record is cancelled.
void ExpectPostRefusedBy(TDVETable& t, const std::string& key) {
  try {
    t.Post();
    // Reached when Post returns without an error, which is the failure this helper looks for.
    ADD_FAILURE() << "a record without parent was posted";
  } catch (const std::exception& e) {
    // The key's name is part of the text searched for, so a refusal by another key or for another
    // reason does not pass.
    EXPECT_NE(std::string(e.what()).find("Constraint foreign key '" + key + "' violated"), std::string::npos)
        << e.what();
  }
  // A refused Post leaves the record in edit state; cancelling it lets the table be closed without
  // another attempt to store it.
  t.Cancel();
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, DDLForeignKeyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// Covers both ways to name a key, CONSTRAINT fk in front and fk2 after FOREIGN KEY, and both
// orders of the ON DELETE and ON UPDATE clauses. Neither key names a column of p, so both refer to
// its primary key.
TEST_P(DDLForeignKeyTest, AForeignKeyKeepsItsMatchAndActionsAndReferencesThePrimaryKey) {
  db.Run(u"CREATE TABLE p (id INTEGER PRIMARY KEY)");
  db.Run(
      u"CREATE TABLE c (a INTEGER, b INTEGER,"
      u" CONSTRAINT fk FOREIGN KEY (a) REFERENCES p MATCH FULL ON DELETE CASCADE ON UPDATE SET NULL,"
      u" FOREIGN KEY fk2 (b) REFERENCES p ON UPDATE NO ACTION ON DELETE SET DEFAULT)");

  auto t = db.Open(u"c");
  const TDVEForeignKeyDef* fk = t->ForeignKeyDefs().Find(u"fk");
  ASSERT_NE(fk, nullptr);
  EXPECT_EQ(DVESplitColumnList(fk->Columns), (std::vector<std::u16string>{u"a"}));
  // Compared in upper case, so the test does not depend on the letter case in which the name is
  // stored.
  EXPECT_EQ(platform::UpperCaseWide(fk->ReferencedTableName), u"P");
  EXPECT_EQ(fk->MatchType, fkmtFull);
  EXPECT_EQ(fk->DeleteAction, fkaCascade);
  EXPECT_EQ(fk->UpdateAction, fkaSetNull);
  const TDVEForeignKeyDef* fk2 = t->ForeignKeyDefs().Find(u"fk2");
  ASSERT_NE(fk2, nullptr);
  // fk2 has no MATCH clause, which is kept as a value of its own and not turned into one of the
  // explicit kinds.
  EXPECT_EQ(fk2->MatchType, fkmtDefault);
  EXPECT_EQ(fk2->UpdateAction, fkaNoAction);
  EXPECT_EQ(fk2->DeleteAction, fkaSetDefault);
  t->Append();
  // The parent table is empty, so 7 can have no parent. b stays unset, which leaves fk as the key
  // that refuses the record.
  t->FieldByName(u"a")->SetAsInteger(7);
  ExpectPostRefusedBy(*t, "fk");
}

TEST_P(DDLForeignKeyTest, ForeignKeysAreAddedFromAnAddListOrAloneAndDroppedByName) {
  db.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10))");
  // The values 1 and 2 match the parents added below. Without them the existing records would
  // violate fk2 when it is added to column a.
  AppendIntegers(db, u"t", u"a", {1, 2});
  db.Run(u"CREATE TABLE p (id INTEGER PRIMARY KEY)");
  AppendIntegers(db, u"p", u"id", {1, 2});
  // Column and key come in one list, so the key refers to a column that the same statement
  // creates.
  db.Run(u"ALTER TABLE t ADD (c INTEGER, FOREIGN KEY fk (c) REFERENCES p ON DELETE CASCADE)");
  db.Run(u"ALTER TABLE t ADD CONSTRAINT fk2 FOREIGN KEY (a) REFERENCES p MATCH FULL");
  {
    // The block lets go of the table before the next statement changes it.
    auto t = db.Open(u"t");
    const TDVEForeignKeyDef* fk = t->ForeignKeyDefs().Find(u"fk");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->Columns, u"c");
    EXPECT_EQ(fk->DeleteAction, fkaCascade);
    const TDVEForeignKeyDef* fk2 = t->ForeignKeyDefs().Find(u"fk2");
    ASSERT_NE(fk2, nullptr);
    EXPECT_EQ(fk2->Columns, u"a");
    EXPECT_EQ(fk2->MatchType, fkmtFull);
  }
  db.Run(u"ALTER TABLE t DROP CONSTRAINT fk2 CASCADE");
  auto t = db.Open(u"t");
  EXPECT_EQ(t->ForeignKeyDefs().Find(u"fk2"), nullptr);
  EXPECT_NE(t->ForeignKeyDefs().Find(u"fk"), nullptr);
  // The key added with its column is enforced.
  t->Append();
  // 3 has no parent in p either. With fk2 dropped that no longer matters, so the refusal must come
  // from c = 99 and name fk.
  t->FieldByName(u"a")->SetAsInteger(3);
  t->FieldByName(u"c")->SetAsInteger(99);
  ExpectPostRefusedBy(*t, "fk");
}

TEST_P(DDLForeignKeyTest, EmptyingATableReferencedWithADeleteActionIsRefused) {
  db.Run(u"CREATE TABLE p (id INTEGER PRIMARY KEY)");
  db.Run(u"CREATE TABLE c (a INTEGER, FOREIGN KEY fk (a) REFERENCES p ON DELETE CASCADE)");
  // Neither table holds a record, so the refusal rests on the key's definition alone, not on rows
  // that would be affected.
  const auto failure = db.RunFailing(u"EMPTY TABLE p");
  EXPECT_EQ(failure.Code, 12458) << failure.Message;
  EXPECT_TRUE(failure.Message.starts_with("Error in executing EMPTY TABLE SQL statement: ")) << failure.Message;
  // The outer error is the same for both databases; the nested cause has a different number in
  // each.
  EXPECT_NE(failure.Message.find(db.InMemory() ? "Native error: 11494" : "Native error: 11493"), std::string::npos)
      << failure.Message;
}

TEST_P(DDLForeignKeyTest, DroppingAReferencedTableNeedsCascade) {
  db.Run(u"CREATE TABLE p (id INTEGER PRIMARY KEY)");
  db.Run(u"CREATE TABLE c (a INTEGER, FOREIGN KEY fk (a) REFERENCES p)");
  // The key has no delete action here, and a plain DROP TABLE is still refused as long as another
  // table refers to p.
  const auto failure = db.RunFailing(u"DROP TABLE p");
  EXPECT_EQ(failure.Code, 30250) << failure.Message;
  EXPECT_NE(failure.Message.find("Native error: 11481"), std::string::npos) << failure.Message;
  // The refused drop must leave the table in place for the CASCADE form that follows.
  EXPECT_TRUE(db.Exists(u"p"));
  db.Run(u"DROP TABLE p CASCADE");
  EXPECT_FALSE(db.Exists(u"p"));
  // CASCADE removes the key from c along with p, but c itself stays and can be opened.
  EXPECT_EQ(db.Open(u"c")->ForeignKeyDefs().Find(u"fk"), nullptr);
}

}  // namespace
}  // namespace dve
