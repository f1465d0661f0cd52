// LASTAUTOINC over real memory tables: the value the table reports, read
// again at every evaluation, and the errors of a column or operator the
// node cannot serve.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/DVETable.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

// Compares the LASTAUTOINC node with the table component: both are asked for the last value, and
// their results or error messages must agree. AutoincTable keeps a memory table open for the test
// to insert into, while the node is given just the table's name and reads it by itself. Some tests
// build the node directly and others parse the SQL form first. Table names come from a running
// counter, AUTOINC_1 and so on, so tables of different tests do not collide.
std::u16string NewTableName() {
  static int serial = 0;
  return u"AUTOINC_" + platform::AnsiToWide(std::to_string(++serial));
}

// A memory table with an autoincrement ID from initialValue and a NAME.
class AutoincTable {
 public:
  explicit AutoincTable(int64_t initialValue = 0) : Name(NewTableName()), Table(std::make_unique<TDVETable>(nullptr)) {
    Table->SetInMemory(true);
    Table->SetTableName(Name);
    // The initial value is set on the definition before CreateTable, because the table is built
    // from these definitions.
    TDVEAdvFieldDef* id = Table->AdvFieldDefs().Add(u"ID", aftAutoInc, 0, false);
    id->AutoincInitialValue = initialValue;
    Table->AdvFieldDefs().Add(u"NAME", aftString, 10, false);
    Table->CreateTable();
    Table->Open();
  }
  // Nodes and expressions that read the table should be declared after it in a test, so that they
  // are destroyed before the table is closed and deleted.
  ~AutoincTable() {
    Table->Close();
    Table->DeleteTable();
  }
  // ID is left unset, so the table assigns the next autoincrement value when the row is posted.
  void Insert(const char16_t* name) {
    Table->Append();
    Table->FieldByName(u"NAME")->SetAsString(name);
    Table->Post();
  }

  std::u16string Name;
  std::unique_ptr<TDVETable> Table;
};

// Building the node can already raise: the tests for a missing column and a missing table expect
// their errors from this call, without any evaluation.
std::unique_ptr<TDVEExprNodeSystem> LastAutoinc(const std::u16string& table, const std::u16string& column) {
  return std::make_unique<TDVEExprNodeSystem>(nullptr, doLASTAUTOINC, table, column, true, "", "");
}

// A session that inserted nothing has no last value: the table raises, and
// so does the node, with the table's own error (never a NULL value).
TEST(LastAutoinc, ATableWithoutInsertsGivesWhatTheTableReportsNeverNull) {
  // With a start of 100 the node could mistake the initial value for a last value, so both starts
  // must raise.
  for (const int64_t initial : {int64_t{0}, int64_t{100}}) {
    SCOPED_TRACE(initial);
    AutoincTable t(initial);
    auto node = LastAutoinc(t.Name, u"ID");
    std::string tableMessage;
    try {
      t.Table->LastAutoincValue(u"ID");
      ADD_FAILURE() << "the table reports a value";
    } catch (const EDVEException& e) {
      // The table's own message is kept and then required of the node, so the test does not fix
      // the wording.
      tableMessage = e.what();
    }
    EXPECT_DVE_ERROR(node->GetDataValue(), 30012, tableMessage);
    EXPECT_EQ(node->GetDataType(), aftAutoInc);
  }
}

TEST(LastAutoinc, EachEvaluationReadsTheTableAgain) {
  AutoincTable t(100);
  // The column is asked for as id although it was defined as ID, so the lookup must ignore case.
  auto node = LastAutoinc(t.Name, u"id");
  t.Insert(u"a");
  // Copied into an integer before the next insert, because GetDataValue returns a reference whose
  // content a later evaluation may replace.
  const int64_t first = node->GetDataValue().AsInt64();
  EXPECT_EQ(first, t.Table->FieldByName(u"ID")->AsInteger());
  t.Insert(u"b");
  TDVEVariant& v = node->GetDataValue();
  ASSERT_FALSE(v.IsNull());
  EXPECT_EQ(v.AsInt64(), t.Table->LastAutoincValue(u"ID"));
  EXPECT_EQ(v.AsInt64(), first + 1);
}

TEST(LastAutoinc, TheParsedFormReadsTheMemoryTable) {
  AutoincTable t;
  t.Insert(u"a");
  TDVELexer lexer(u"LASTAUTOINC(MEMORY " + t.Name + u", ID) + 1", nullptr);
  // Moves the lexer to the command; the expression then parses from that position.
  ASSERT_TRUE(lexer.GetNextCommand());
  TDVEExpression e(nullptr, nullptr);
  e.ParseForValueExpression(lexer);
  EXPECT_EQ(e.GetValue(true)->AsInt64(), t.Table->LastAutoincValue(u"ID") + 1);
}

TEST(LastAutoinc, TheParsedFormNamesADiskDatabaseBeforeTheTable) {
  testing::OperatorRig rig;
  const std::u16string name = rig.MakeTable(true, u"DISK_AUTOINC", {{u"ID", aftAutoInc}, {u"NAME", aftString, 10}}, {});
  auto table = rig.OpenTable(true, name);
  table->Append();
  table->FieldByName(u"NAME")->SetAsString(u"a");
  table->Post();
  // The database name stands where the memory form has the word MEMORY, separated from the table
  // name by a blank.
  TDVELexer lexer(u"LASTAUTOINC(" + platform::AnsiToWide(rig.DatabaseName(true)) + u" " + name + u", ID)", nullptr);
  ASSERT_TRUE(lexer.GetNextCommand());
  TDVEExpression e(nullptr, nullptr);
  e.ParseForValueExpression(lexer);
  EXPECT_EQ(e.GetValue(true)->AsInt64(), table->LastAutoincValue(u"ID"));
  table->Close();
}

TEST(LastAutoinc, ACopyOpensItsOwnTableAndOutlivesTheOriginal) {
  AutoincTable t;
  auto node = LastAutoinc(t.Name, u"ID");
  std::unique_ptr<TDVEExprNode> copy = node->MakeCopy(nullptr);
  // The original goes before the row is inserted, so the copy can neither borrow its table nor
  // hold a value read earlier.
  node.reset();
  t.Insert(u"a");
  EXPECT_EQ(copy->GetDataValue().AsInt64(), t.Table->LastAutoincValue(u"ID"));
  EXPECT_EQ(copy->GetDataType(), aftAutoInc);
}

TEST(LastAutoinc, AMissingColumnOrAnotherOperatorIsRefused) {
  AutoincTable t;
  EXPECT_DVE_ERROR(LastAutoinc(t.Name, u"NOPE"), 30337, "Field 'NOPE' not found - Native error: 30337");
  // Table and column are valid here, so construction succeeds and the operator is refused at
  // evaluation.
  TDVEExprNodeSystem other(nullptr, doADD, t.Name, u"ID", true, "", "");
  EXPECT_DVE_ERROR(other.GetDataValue(), 30338, "Unknown operator: '+' - Native error: 30338");
}

TEST(LastAutoinc, AMissingTableFailsAsTheTableComponentFails) {
  const std::u16string name = NewTableName();
  std::string tableMessage;
  try {
    TDVETable t(nullptr);
    t.SetInMemory(true);
    t.SetTableName(name);
    t.Open();
  } catch (const platform::Exception& e) {
    tableMessage = e.what();
  }
  // Makes sure that the plain table did fail, so the comparison below has a real message to match.
  ASSERT_FALSE(tableMessage.empty());
  try {
    LastAutoinc(name, u"ID");
    ADD_FAILURE() << "nothing raised";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.what(), tableMessage);
  }
}

}  // namespace
}  // namespace dve
