// The table operator over real memory and disk tables: when the table itself
// is the result (a projection and an SQL filter on its cursor, an order an
// index serves) and when its rows are copied, the errors of a missing table
// or index, and the TABLES list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOGroupBy.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "engine/sql/tests/support/TreeDump.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

using testing::ColumnItem;
using testing::Condition;
using testing::FieldNames;
using testing::OperatorRig;
using testing::OrderItem;

// people: ID integer, NAME string(20), TOWN string(20); index BY_NAME (NAME)
//   1 Anna Bern, 2 Carl Bern, 3 Bea Chur, 4 Dora Aarau (physical order)
std::u16string MakePeople(OperatorRig& rig, bool disk, const char16_t* stem = u"PEOPLE") {
  // The IDs follow the order of insertion but the names do not, so a result shows whether the
  // table was read in physical order (Anna, Carl, Bea, Dora) or through BY_NAME (Anna, Bea, Carl,
  // Dora). Callers must use the returned name, not the stem.
  return rig.MakeTable(disk, stem, {{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}},
                       {{1, u"Anna", u"Bern"}, {2, u"Carl", u"Bern"}, {3, u"Bea", u"Chur"}, {4, u"Dora", u"Aarau"}},
                       {{u"BY_NAME", u"NAME"}});
}

// The people table in the memory database or in the rig's disk database,
// and a closed table component on it.
struct PeopleTable {
  // The members are initialized in the order of their declaration, so Rig must stand before Name
  // and Table, which are made with it. The table is closed at once, so a test starts without an
  // open cursor of this component.
  explicit PeopleTable(bool disk = false) : Disk(disk), Name(MakePeople(Rig, disk)), Table(Rig.OpenTable(disk, Name)) {
    Table->Close();
  }
  std::string DatabaseName() const { return Rig.DatabaseName(Disk); }

  OperatorRig Rig;
  bool Disk;
  std::u16string Name;
  std::unique_ptr<TDVETable> Table;  // goes before the rig drops the table
};

// An empty database name selects the memory database. The constructor already opens the source, so
// a missing table or a bad sub-query raises here and not in Execute.
std::unique_ptr<TDVEAOTable> TableOperator(const std::u16string& table, bool requestLive,
                                           const std::string& databaseName = {}) {
  return std::make_unique<TDVEAOTable>(nullptr, nullptr,
                                       TDVEAOTableSource{.DatabaseName = databaseName,
                                                         .TableName = table,
                                                         .InMemory = databaseName.empty(),
                                                         .RequestLive = requestLive});
}

// An expression column ID * 2 named TWICE.
TDVESelectListItem Twice() {
  return testing::ValueItem(u"ID * 2", u"TWICE");
}

TDVESelectListItem Column(const char16_t* name, const char16_t* alias = u"") {
  return ColumnItem(name, u"", alias);
}

// The values of one column of the operator's result, from the first row.
std::vector<std::u16string> ResultColumn(TDVEAO& ao, const char16_t* field) {
  // Walks the result dataset itself, so its position is past the last row afterwards. First makes
  // repeated calls give the same values.
  std::vector<std::u16string> values;
  TDVEDataSet& result = *ao.ResultDataset();
  for (result.First(); !result.Eof(); result.Next()) values.push_back(result.FieldByName(field)->AsString());
  return values;
}

using Texts = std::vector<std::u16string>;

// The same reads over a memory table and a disk table.
class TableReads : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, TableReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

// For plain columns the alias, the column order and the filter can all be put on the open source
// cursor, so no rows are copied. Bern has Anna (1) and Carl (2), and ID > 1 leaves Carl.
TEST_P(TableReads, ALiveReadHandsOnTheTableWithAProjectionAndTheFilterOnItsCursor) {
  PeopleTable people(GetParam());
  auto op = TableOperator(people.Name, true, people.DatabaseName());
  TDVESelectListItem items[] = {Column(u"NAME", u"WHO"), Column(u"ID")};
  op->SetResultFields(items, false);
  op->SetFilter(Condition(u"TOWN = 'Bern' AND ID > 1"));
  // Remembered before the run, to prove afterwards that the result is this same dataset.
  TDVEDataSet* source = op->SourceDataset();
  op->Execute(true);

  EXPECT_TRUE(op->IsLive());
  EXPECT_EQ(op->ResultDataset(), source) << "the table itself is the result";
  EXPECT_EQ(static_cast<TDVETable*>(source)->TableName(), people.Name);
  EXPECT_EQ(FieldNames(*source), (Texts{u"WHO", u"ID"}));
  ASSERT_NE(source->Handle(), nullptr);
  EXPECT_NE(source->Handle()->SQLFilterExpression, nullptr);
  EXPECT_EQ(op->FilterExpr(), nullptr) << "the cursor holds the filter now";
  EXPECT_EQ(ResultColumn(*op, u"WHO"), (Texts{u"Carl"}));
}

// A grouping wants its rows in the order of its keys. With BY_TOWN the child reads the table
// through the index; without it the child must sort the rows into a result table. The groups have
// to be the same either way.
TEST_P(TableReads, BelowAGroupingTheTableIsReadThroughAnIndexInTheGroupingOrder) {
  OperatorRig rig;
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index on TOWN" : "no index on TOWN");
    const std::u16string name = rig.MakeTable(
        GetParam(), u"TOWNS", {{u"ID", aftInteger}, {u"TOWN", aftString, 20}},
        {{1, u"Bern"}, {2, u"Aarau"}, {3, u"Bern"}, {4, u"Chur"}},
        indexed ? std::vector<testing::RigIndex>{{u"BY_TOWN", u"TOWN"}} : std::vector<testing::RigIndex>{});
    auto leaf = rig.TableOperator(GetParam(), name);
    // The grouping takes the child over below, so this plain pointer is the only way left to look
    // at it. It is valid as long as the group lives.
    TDVEAOTable* read = leaf.get();
    TDVEFields keys;
    TDVESelectListItem key = Column(u"TOWN");
    keys.Append(key);
    TDVEAOGroupBy group(nullptr, nullptr, std::move(leaf), &keys);
    TDVESelectListItem items[] = {Column(u"TOWN"), testing::ValueItem(u"COUNT(*)", u"N")};
    group.SetResultFields(items, false);
    // Keeps the child after the run, to look at it.
    group.SetParametrized(true);
    group.Execute(true);
    EXPECT_EQ(read->IsLive(), indexed) << "no result table when the index gives the order";
    EXPECT_EQ(read->SourceDataset() == read->ResultDataset(), indexed);
    // Bern stands in rows 1 and 3, apart from each other, so its count of 2 is right only if the
    // rows really arrive sorted by town.
    EXPECT_EQ(testing::Rows(*group.ResultDataset()),
              (std::vector<Texts>{{u"Aarau", u"1"}, {u"Bern", u"2"}, {u"Chur", u"1"}}));
  }
}

// A fill that fails halfway must leave the operator unmaterialized with its source still there.
// The second run then has to hit the same conversion error, not a follow-on error from a half-made
// state.
TEST(TableOperator, ACopyThatFailedCanRunAgain) {
  PeopleTable people;
  auto op = TableOperator(people.Name, false);
  // A name is no number: the fill fails at the first row.
  TDVESelectListItem items[] = {Column(u"ID"), testing::ValueItem(u"CAST(NAME AS INTEGER)", u"N")};
  op->SetResultFields(items, false);
  op->SetFilter(Condition(u"TOWN = 'Bern'"));
  std::string first;
  try {
    op->Execute(true);
    ADD_FAILURE() << "the copy was filled";
  } catch (const platform::Exception& e) {
    first = e.what();
  }
  EXPECT_FALSE(op->IsMaterialized());
  ASSERT_NE(op->SourceDataset(), nullptr) << "the source stays for another run";
  // Asks the next Execute to fill the copy anew.
  op->SetRestartMaterialization(true);
  try {
    op->Execute(true);
    ADD_FAILURE() << "the copy was filled";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.what(), first);
  }
}

// The caller may take the cursor and throw the tree away. The row count with the filter and the
// list of visible columns must still work, so neither may lean on something the operator owned.
// This holds for the table's own cursor and for that of a copy.
TEST(TableOperator, TheRootsCursorOutlivesTheTree) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "copied");
    PeopleTable people;
    // The cursor's session lives while its database is in use, as the
    // query component that takes the cursor keeps it.
    people.Table->Open();
    auto op = TableOperator(people.Name, live);
    TDVESelectListItem items[] = {Column(u"NAME"), Column(u"ID")};
    op->SetResultFields(items, false);
    op->SetFilter(Condition(u"TOWN = 'Bern'"));
    op->Execute(true);
    // From here the test owns the cursor. It is closed and freed before people.Table closes,
    // because it still needs the session.
    std::unique_ptr<TDVECursor> cursor = op->ResetRootAOCursorInResultDataset();
    ASSERT_NE(cursor, nullptr);
    op.reset();
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    ASSERT_NE(cursor->VisibleFieldDefs, nullptr);
    EXPECT_EQ(cursor->VisibleFieldDefs->GetCount(), 2);
    cursor->CloseTable();
    cursor.reset();
    people.Table->Close();
  }
}

// The projection may hold one table column twice. The alias tells the two fields apart, and both
// read the same value.
TEST(TableOperator, ALiveReadShowsAColumnTwiceUnderTwoNames) {
  PeopleTable people;
  auto op = TableOperator(people.Name, true);
  TDVESelectListItem items[] = {Column(u"NAME"), Column(u"NAME", u"AGAIN")};
  op->SetResultFields(items, false);
  op->Execute(true);
  EXPECT_EQ(FieldNames(*op->ResultDataset()), (Texts{u"NAME", u"AGAIN"}));
  EXPECT_EQ(ResultColumn(*op, u"AGAIN"), ResultColumn(*op, u"NAME"));
}

// Without a live request the rows are copied only at the root; below it the parent just reads
// them, so the table can serve directly. TOP, DISTINCT and a computed column force a copy even
// when a live result was asked for.
TEST(TableOperator, WhatALiveReadCannotServeIsCopiedIntoAResultTable) {
  struct Case {
    const char* what;
    bool requestLive, top, distinct, expression, root;
    bool live;
  };
  // The columns are requestLive, top, distinct, expression, root and, last, the expected live.
  const Case cases[] = {
      {"live", true, false, false, false, true, true},
      {"not live at the root", false, false, false, false, true, false},
      {"below the root", false, false, false, false, false, true},
      {"TOP", true, true, false, false, true, false},
      {"DISTINCT", true, false, true, false, true, false},
      {"an expression column", true, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeopleTable people;
    auto op = TableOperator(people.Name, c.requestLive);
    std::vector<TDVESelectListItem> items = {Column(u"NAME")};
    if (c.expression) items.push_back(Twice());
    op->SetResultFields(items, c.distinct);
    for (TDVESelectListItem& item : items) delete item.ValueExpr;  // taken over: nil
    // These limits leave three of the four people.
    if (c.top) op->SetTopRowCount(1, 3);
    op->Execute(c.root);
    EXPECT_EQ(op->IsLive(), c.live);
    // A live read has one dataset in both roles, a copied one does not.
    EXPECT_EQ(op->SourceDataset() == op->ResultDataset(), c.live);
    EXPECT_EQ(ResultColumn(*op, u"NAME").size(), c.top ? 3u : 4u);
  }
}

// A copy reads fewer rows when the cursor already filters them. The first half of the test splits
// a filter by hand to show which part goes where; the second half lets Execute do it.
TEST_P(TableReads, ACopiedReadGivesTheTablesConjunctsToItsCursorAndKeepsTheRest) {
  PeopleTable people(GetParam());
  auto op = TableOperator(people.Name, false, people.DatabaseName());
  TDVESelectListItem items[] = {Column(u"NAME"), Twice()};
  op->SetResultFields(items, false);
  // TWICE is a column of the operator, not of the table: it stays with the
  // operator's filter.
  auto filter = Condition(u"TOWN = 'Bern' AND TWICE > 2");
  // The names must be bound to the operator first, so that the split can tell a column of the
  // table from a computed one.
  filter->AssignAO(op.get());
  // Moves the conditions that the table can answer alone into a new expression and leaves the
  // others in the filter.
  std::unique_ptr<TDVEExpression> parts = filter->ExtractFilterConditionsAssignedToSourceDataset(op.get());
  ASSERT_NE(parts, nullptr);
  ASSERT_NE(parts->RootExprNode(), nullptr);
  EXPECT_EQ(testing::DumpTree(parts->RootExprNode()), "(EQ TOWN 'Bern')");
  // A moved node must point to its new owner and no longer to the filter it came from.
  EXPECT_EQ(parts->RootExprNode()->ParentExpr(), parts.get());
  ASSERT_NE(filter->RootExprNode(), nullptr);
  // The AND stays, with one child left, and does not collapse into that child.
  EXPECT_EQ(testing::DumpTree(filter->RootExprNode()), "(AND (GT TWICE 2))");

  // A fresh condition, since the first one has been taken apart.
  op->SetFilter(Condition(u"TOWN = 'Bern' AND TWICE > 2"));
  op->Execute(true);
  EXPECT_FALSE(op->IsLive());
  EXPECT_EQ(op->SourceDataset(), nullptr) << "the source goes once the rows are copied";
  // Anna and Carl are from Bern, but Anna's TWICE is 1 * 2 = 2 and fails > 2, while Carl's is 4.
  EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Carl"}));
}

TEST_P(TableReads, AnOrderAnIndexServesIsReadThroughItWithoutAResultTable) {
  PeopleTable people(GetParam());
  auto op = TableOperator(people.Name, true, people.DatabaseName());
  TDVESelectListItem items[] = {Column(u"NAME")};
  op->SetResultFields(items, false);
  TDVESortSpecification byName = OrderItem(u"NAME");
  // The second argument would name an index. Left empty, the operator looks for one that fits the
  // columns, here BY_NAME.
  op->SetOrderBy(std::span(&byName, 1), u"");
  op->Execute(true);
  EXPECT_TRUE(op->IsLive());
  EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Anna", u"Bea", u"Carl", u"Dora"}));

  // No index sorts by TOWN descending: the rows are copied into a table
  // that has one.
  auto byTownOp = TableOperator(people.Name, true, people.DatabaseName());
  TDVESelectListItem townItems[] = {Column(u"NAME"), Column(u"TOWN")};
  byTownOp->SetResultFields(townItems, false);
  // The true asks for descending order.
  TDVESortSpecification byTown = OrderItem(u"TOWN", true);
  byTownOp->SetOrderBy(std::span(&byTown, 1), u"");
  byTownOp->Execute(true);
  EXPECT_FALSE(byTownOp->IsLive());
  EXPECT_EQ(ResultColumn(*byTownOp, u"TOWN"), (Texts{u"Chur", u"Bern", u"Bern", u"Aarau"}));
}

// A tree that runs again (parameters, a correlated sub-query) keeps its
// source and the filter on its cursor, which decides anew for each run.
TEST_P(TableReads, AParametrizedReadRunsAgainWithTheNewValue) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "copied");
    PeopleTable people(GetParam());
    auto op = TableOperator(people.Name, live, people.DatabaseName());
    TDVESelectListItem items[] = {Column(u"NAME")};
    op->SetResultFields(items, false);
    auto filter = Condition(u"ID > 0");
    // Child 1 is the constant on the right of the comparison. The pointer stays good after the
    // filter is moved, as the nodes move along with it, so the test can change the bound in place
    // as a parameter would.
    TDVEExprNode* bound = filter->RootExprNode()->Child(1);
    op->SetFilter(std::move(filter));
    // Must be set before the first run: otherwise a copy lets its source go once it is filled and
    // could not run again.
    op->SetParametrized(true);
    op->Execute(true);
    EXPECT_EQ(op->IsLive(), live);
    EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Anna", u"Carl", u"Bea", u"Dora"}));
    // The IDs are 1 to 4, so 4 - above rows remain: 2 for above 2, then 1 for 3, then 4 for 0.
    // Ending with 0 shows that rows rejected by an earlier run come back.
    for (const int32_t above : {2, 3, 0}) {
      bound->Value->SetAsInteger(above);
      op->SetRestartMaterialization(true);
      op->Execute(true);
      EXPECT_EQ(ResultColumn(*op, u"NAME").size(), 4u - static_cast<size_t>(above));
    }
    EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Anna", u"Carl", u"Bea", u"Dora"}));
  }
}

TEST(TableOperator, TheTableNameIsGivenOnceForTheSessionsOwnDatabase) {
  PeopleTable people;
  // The session is taken from the table component, so the table is opened first.
  people.Table->Open();
  TDVEBaseSession* session = people.Table->GetBaseSession();
  ASSERT_NE(session, nullptr);
  // The source carries the session's own database name, which is what makes the table count as one
  // of that session's.
  TDVEAOTable op(session, nullptr,
                 TDVEAOTableSource{.DatabaseName = session->DatabaseName,
                                   .SessionName = session->SessionName,
                                   .TableName = people.Name,
                                   .TableAlias = u"p",
                                   .InMemory = true});
  TDVEWideStringList names;
  op.GetTableNames(session, names);
  // The second call must find the name in the list and add nothing.
  op.GetTableNames(session, names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.GetStrings(0), people.Name);

  // A session of another database.
  auto diskTable = people.Rig.OpenTable(true, MakePeople(people.Rig, true));
  // The operator's table is in memory and this session belongs to the disk database, so the list
  // stays empty.
  TDVEWideStringList none;
  op.GetTableNames(diskTable->GetBaseSession(), none);
  EXPECT_EQ(none.Count(), 0);
  diskTable->Close();
  people.Table->Close();
}

// Another session's cursor on a memory table, to see whose lock holds it.
class OtherSessionCursor {
 public:
  // Sets up a session by hand, without a database component, and connects it before the cursor is
  // made on it. The same table name in memory reaches the same table from both sessions.
  explicit OtherSessionCursor(const std::u16string& table) {
    // Few retries and a small delay, since the test expects some of the lock attempts to be
    // refused.
    FSession.LockParams = {.RetryCount = 3, .Delay = 10};
    FSession.InMemory = true;
    FSession.DatabaseName = FSession.DatabaseFileName = "MEMORY";
    FSession.SetConnected(true);
    Cursor = std::make_unique<TDVELocalCursor>(&FSession);
    Cursor->TableName = table;
    Cursor->InMemory = true;
    Cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  }
  // FSession is declared after Cursor and would be destroyed before it. The explicit reset makes
  // the cursor go while its session is still there and connected.
  ~OtherSessionCursor() {
    Cursor->CloseTable();
    Cursor.reset();
    FSession.SetConnected(false);
  }
  // Whether this session could take the write lock (and gave it back).
  bool CanLock() {
    // Finds out by really taking the lock. Error 11892 is the refusal and means false; a different
    // native error also fails the test. A lock that was granted is given back at once, so the
    // question leaves no trace.
    try {
      Cursor->LockTable(true);
    } catch (const EDVEException& e) {
      EXPECT_EQ(e.NativeError, 11892) << e.what();
      return false;
    }
    Cursor->UnlockTable(true);
    return true;
  }

  std::unique_ptr<TDVELocalCursor> Cursor;

 private:
  TDVELocalSession FSession;
};

TEST(TableOperator, TheTableLockHoldsForALiveReadUntilUnlockAndForACopyUntilItIsFilled) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "copied");
    PeopleTable people;
    // This cursor is opened before the operator takes its lock, so CanLock later depends on the
    // lock alone and not on opening the table.
    OtherSessionCursor other(people.Name);
    auto op = TableOperator(people.Name, live);
    // A projection opens the dataset again on its cursor: the lock stays.
    TDVESelectListItem items[] = {Column(u"NAME")};
    op->SetResultFields(items, false);
    op->LockTable(true);
    op->LockTable(false);  // held already: nothing changes
    EXPECT_FALSE(other.CanLock());
    op->Execute(true);
    // A live read still takes its rows from the table after Execute, so the other session must
    // stay out until UnlockTable.
    EXPECT_EQ(other.CanLock(), !live) << "a copy lets the table go once it is filled";
    op->UnlockTable();
    // For the copy the lock has already gone by now, so UnlockTable must also cope with nothing
    // left to release.
    EXPECT_TRUE(other.CanLock());
  }
}

// A live read shows its columns under their display names, which only a
// select list gives: ORDER BY alone leaves the key column without one.
TEST(TableOperator, ALiveReadOfAColumnWithoutDisplayNameRaises11500) {
  PeopleTable people;
  auto op = TableOperator(people.Name, true);
  TDVESortSpecification byName = OrderItem(u"NAME");
  op->SetOrderBy(std::span(&byName, 1), u"");
  EXPECT_DVE_ERROR(op->Execute(true), 11500,
                   "Error - empty field display name, table name = " + platform::WideToAnsi(people.Name) +
                       ", field name = NAME, field no = 1 - Native error: 11500");
}

TEST(TableOperator, OrderByAnIndexByNameNeedsTheIndex) {
  PeopleTable people;
  auto op = TableOperator(people.Name, true);
  TDVESelectListItem items[] = {Column(u"NAME")};
  op->SetResultFields(items, false);
  // No columns, only an index name: the order is whatever that index gives.
  op->SetOrderBy({}, u"BY_NAME");
  op->Execute(true);
  EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Anna", u"Bea", u"Carl", u"Dora"}));

  auto missing = TableOperator(people.Name, true);
  missing->SetResultFields(items, false);
  missing->SetOrderBy({}, u"NOPE");
  // SetOrderBy accepts the unknown name; the index is looked up when the operator runs.
  EXPECT_DVE_ERROR(
      missing->Execute(true), 11667,
      "Error - index 'NOPE' does not exist in table '" + platform::WideToAnsi(people.Name) + "' - Native error: 11667");
}

TEST(TableOperator, AMissingMemoryTableIs11505AndAMissingDiskTable10303WithTheUnderlyingMessage) {
  const std::u16string name = testing::RigName(u"MISSING");
  EXPECT_DVE_ERROR(TableOperator(name, false), 11505,
                   "Table '" + platform::WideToAnsi(name) + "' does not exist - Native error: 11505");

  OperatorRig rig;
  const std::string disk = rig.DatabaseName(true);
  std::string underlying;
  try {
    // Opens the same missing table directly to get the inner message, which the operator has to
    // pass on word for word inside its own. The test thus does not depend on the wording of that
    // text.
    TDVETable t(nullptr);
    t.SetDatabaseName(disk);
    t.SetTableName(name);
    t.Open();
  } catch (const platform::Exception& e) {
    underlying = platform::Utf16ToUtf8(e.Message());
  }
  // If Open had raised nothing, the text would be empty and the comparison below would prove
  // little.
  ASSERT_FALSE(underlying.empty());
  EXPECT_DVE_ERROR(TableOperator(name, false, disk), 10303,
                   "Cannot open table or sub-query. \r\nTableName = " + platform::WideToAnsi(name) +
                       "\r\nDatabaseName = " + disk +
                       "\r\nSessionName = \r\nInMemory = False\r\nSubQuery SQL: \r\n\r\nError: \r\n" + underlying +
                       " - Native error: 10303");
}

TEST(TableOperator, ASubQueryThatCannotOpenIs10303WithItsText) {
  const std::u16string text = u"SELECT FROM";
  std::string underlying;
  try {
    // Runs the same broken statement as a query of its own, to learn the message that the operator
    // must repeat after the sub-query's text.
    TDVEQuery q(nullptr);
    q.SetInMemory(true);
    q.SetRequestLive(true);
    q.SetSQLText(text);
    q.Open();
  } catch (const platform::Exception& e) {
    underlying = platform::Utf16ToUtf8(e.Message());
  }
  ASSERT_FALSE(underlying.empty());
  EXPECT_DVE_ERROR(
      TDVEAOTable(nullptr, nullptr, TDVEAOTableSource{.TableAlias = u"Q", .SubQuerySQL = text, .InMemory = true}),
      10303,
      "Cannot open table or sub-query. \r\nTableName = \r\nDatabaseName = \r\nSessionName = "
      "\r\nInMemory = True\r\nSubQuery SQL: \r\nSELECT FROM\r\nError: \r\n" +
          underlying + " - Native error: 10303");
}

// TABLES is no real table here but a list of the database's tables, built when it is read. It is
// checked sorted by a column number, then live for its column definitions, then without any order.
TEST(TableOperator, TablesListsTheTablesOfTheDatabaseSortedByOrderBy) {
  OperatorRig rig;
  const std::string disk = rig.DatabaseName(true);
  // Creation dates a clock tick apart.
  Texts names;
  for (const char16_t* stem : {u"FIRST", u"SECOND", u"THIRD"}) {
    names.push_back(MakePeople(rig, true, stem));
    // Equal creation dates would leave the order of the tables open, so each table is made a
    // little later than the one before.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto op = TableOperator(u"TABLES", false, disk);
  EXPECT_TRUE(op->IsSystemTable());
  // An empty select list shows the columns of the list as they are, under their own names.
  op->SetResultFields({}, false);
  // The empty name with a 2 orders by the second column, Creation Date. Descending puts the table
  // made last first, so the names come back in reverse.
  TDVESortSpecification byCreation = OrderItem(u"", true, 2);
  op->SetOrderBy(std::span(&byCreation, 1), u"");
  op->Execute(true);
  TDVEDataSet& result = *op->ResultDataset();
  EXPECT_EQ(FieldNames(result), (Texts{u"Table Name", u"Creation Date", u"Last Modification Date", u"Last Operation",
                                       u"Status", u"State", u"MetaData State", u"Comment"}));
  EXPECT_EQ(ResultColumn(*op, u"Table Name"), (Texts{names[2], names[1], names[0]}));
  EXPECT_EQ(ResultColumn(*op, u"Last Operation"), (Texts{u"INSERT", u"INSERT", u"INSERT"}));
  for (const std::u16string& status : ResultColumn(*op, u"Status")) EXPECT_EQ(status, u"0000");
  for (const std::u16string& state : ResultColumn(*op, u"State")) EXPECT_EQ(state.size(), 8u);

  // The columns as the list defines them: the names as wide as the longest.
  auto live = TableOperator(u"TABLES", true, disk);
  live->SetResultFields({}, false);
  live->Execute(true);
  ASSERT_TRUE(live->IsLive());
  TDVEAdvFieldDefs& defs = live->ResultDataset()->AdvFieldDefs();
  // A size of 0 marks a column whose size is not compared. The stem SECOND is one letter longer
  // than FIRST and THIRD, so names[1] sets the width of the name column.
  const struct {
    TDVEAdvancedFieldType type;
    int32_t size;
  } columns[] = {{aftWideChar, static_cast<int32_t>(names[1].size())},
                 {aftDateTime, 0},
                 {aftDateTime, 0},
                 {aftWideChar, 25},
                 {aftChar, 4},
                 {aftChar, 8},
                 {aftChar, 2},
                 {aftWideChar, 1}};
  ASSERT_EQ(defs.Count(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(defs.Defs(i)->DataType, columns[i].type);
    if (columns[i].size > 0) {
      EXPECT_EQ(defs.Defs(i)->Size, columns[i].size);
    }
  }
  // Live means here that the operator makes no further copy; the list itself is a temporary table.
  EXPECT_TRUE(live->ResultDataset()->Handle()->IsTemporaryTable());

  // Without ORDER BY the list is in name order.
  auto plain = TableOperator(u"tables", false, disk);
  plain->SetResultFields({}, false);
  plain->Execute(true);
  EXPECT_EQ(ResultColumn(*plain, u"Table Name"), names);
}

TEST(TableOperator, TablesOfTheMemoryDatabaseListsItsTables) {
  PeopleTable people;
  auto op = TableOperator(u"TABLES", false);
  EXPECT_TRUE(op->IsSystemTable());
  op->SetResultFields({}, false);
  op->Execute(true);
  const Texts names = ResultColumn(*op, u"Table Name");
  // Looks for its own table only, because the memory database may hold others at the same time.
  EXPECT_NE(std::find(names.begin(), names.end(), people.Name), names.end());
}

TEST(TableOperator, TablesSortsByAColumnNamedInOrderBy) {
  OperatorRig rig;
  const std::string disk = rig.DatabaseName(true);
  const Texts names = {MakePeople(rig, true, u"ALPHA"), MakePeople(rig, true, u"BETA")};
  auto op = TableOperator(u"TABLES", false, disk);
  TDVESelectListItem items[] = {Column(u"Table Name", u"T")};
  op->SetResultFields(items, false);
  // The order names the alias T and not the column's own name. Descending puts BETA before ALPHA.
  TDVESortSpecification byAlias = OrderItem(u"T", true);
  op->SetOrderBy(std::span(&byAlias, 1), u"");
  op->Execute(true);
  EXPECT_EQ(ResultColumn(*op, u"T"), (Texts{names[1], names[0]}));

  auto unknown = TableOperator(u"TABLES", false, disk);
  unknown->SetResultFields({}, false);
  TDVESortSpecification nope = OrderItem(u"Nope");
  // For the list an unknown column is reported by SetOrderBy itself, before any run, unlike the
  // unknown index name above.
  EXPECT_DVE_ERROR(unknown->SetOrderBy(std::span(&nope, 1), u""), 30195,
                   "Column 'Nope' from ORDER BY clause not found - Native error: 30195");
}

// The list appears only when the database has no table of that name. Here a real one exists, so
// the operator must read its rows.
TEST(TableOperator, ARealTableNamedTablesIsReadInstead) {
  OperatorRig rig;
  const std::string disk = rig.DatabaseName(true);
  TDVETable real(nullptr);
  real.SetDatabaseName(disk);
  real.SetTableName(u"TABLES");
  real.AdvFieldDefs().Add(u"NAME", aftString, 10, false);
  real.CreateTable();
  real.Open();
  for (const char16_t* name : {u"Anna", u"Carl"}) {
    real.Append();
    real.FieldByName(u"NAME")->SetAsString(name);
    real.Post();
  }
  // Closed before the operator opens the table through a component of its own.
  real.Close();
  auto op = TableOperator(u"TABLES", false, disk);
  EXPECT_FALSE(op->IsSystemTable());
  op->SetResultFields({}, false);
  op->Execute(true);
  EXPECT_EQ(ResultColumn(*op, u"NAME"), (Texts{u"Anna", u"Carl"}));
}

}  // namespace
}  // namespace dve
