// The base operator's materialisation over real memory and disk tables: the
// TOP window with and without an order, DISTINCT (rows equal only when their
// values are), SELECT ... INTO, the names and types of result columns, and
// the column calls' range checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorRig.h"

namespace dve {
namespace {

using testing::ColumnItem;
using testing::FirstColumn;
using testing::OperatorRig;
using testing::OrderItem;
using testing::RigRow;
using testing::Rows;
using testing::RunLocked;
using Texts = std::vector<std::u16string>;

// people: ID integer, NAME char(20), TOWN char(20), physical order
//   1 Anna Bern, 2 Carl Bern, 3 Bea Chur, 4 Dora Aarau
std::u16string MakePeople(OperatorRig& rig, bool disk) {
  // The tests reach the table by the name returned here. Sorted by NAME the IDs read 1, 3, 2, 4,
  // which differs from the physical order, so a sort that does nothing shows up in the expected
  // lists.
  return rig.MakeTable(disk, u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}},
                       {{1, u"Anna", u"Bern"}, {2, u"Carl", u"Bern"}, {3, u"Bea", u"Chur"}, {4, u"Dora", u"Aarau"}});
}

// Sets the select list (items' expressions go to the operator); the list
// keeps what the operator does not take.
void Select(TDVEAO& ao, std::vector<TDVESelectListItem> items, bool distinct = false) {
  // The list is local to this call, so the items the operator left in it are gone before the
  // operator runs.
  TDVEFields fields;
  for (TDVESelectListItem& item : items) fields.Append(item);
  ao.SetResultFields(fields.Items, distinct);
}

// The parameter picks the storage: true runs a test over disk tables, false over memory tables.
// The expected rows are the same for both.
class BaseOperator : public ::testing::TestWithParam<bool> {
 protected:
  bool Disk() const { return GetParam(); }
  // A fixture member outlives the locals of the test body, so the rig is still there when an
  // operator made from it is destroyed.
  OperatorRig rig;
};

// The window is cut from the sorted rows, not from the rows as read: by NAME the IDs are 1, 3, 2,
// 4, so start 2 with count 2 gives 3, 2. Cutting first would take IDs 2 and 3 and sort them to 3,
// 2 as well, but start 1 with count 2 would then give 1, 2 instead of 1, 3.
TEST_P(BaseOperator, TopWindowWithAndWithoutOrder) {
  const std::u16string people = MakePeople(rig, Disk());
  // Start rows count from 1, and ids holds the expected ID column. A count of 0 asks for no rows,
  // not for no limit. A start past the last row gives an empty result, and a count that reaches
  // past the end gives what is left: start 3, count 10 yields rows 3 and 4.
  struct Case {
    int64_t firstRowNo;
    int64_t topRowCount;
    bool byName;
    Texts ids;
  } cases[] = {
      {1, 2, false, {u"1", u"2"}},
      {2, 2, false, {u"2", u"3"}},
      {1, 0, false, {}},
      {-5, 2, false, {u"1", u"2"}},  // a negative start row counts as 1
      {9, 2, false, {}},
      {3, 10, false, {u"3", u"4"}},
      // By NAME: Anna 1, Bea 3, Carl 2, Dora 4.
      {1, 2, true, {u"1", u"3"}},
      {2, 2, true, {u"3", u"2"}},
      {1, 0, true, {}},
      {-1, 3, true, {u"1", u"3", u"2"}},
      {5, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.firstRowNo << " top " << c.topRowCount << " by name "
                                      << c.byName);
    // Each case needs its own operator, because the select list, the window and the order are set
    // on it before its one run.
    auto ao = rig.TableOperator(Disk(), people);
    Select(*ao, {ColumnItem(u"ID")});
    ao->SetTopRowCount(c.firstRowNo, c.topRowCount);
    const TDVESortSpecification byName[] = {OrderItem(u"NAME")};
    // NAME is sorted by but not selected, so the first result column is still ID.
    if (c.byName) ao->SetOrderBy(byName, u"");
    EXPECT_EQ(FirstColumn(RunLocked(*ao)), c.ids);
  }
}

// DISTINCT comes before the window. The seven values reduce to 1, 2, 3, 4, and start 2 with count
// 2 gives 2, 3. Were the duplicates counted, row 2 would be the second 1 and the result would
// begin with 1.
TEST_P(BaseOperator, DuplicatesDoNotMoveTheStartRow) {
  const std::u16string values =
      rig.MakeTable(Disk(), u"VALUES", {{u"V", aftInteger}}, {{1}, {1}, {2}, {2}, {2}, {3}, {4}});
  auto ao = rig.TableOperator(Disk(), values);
  Select(*ao, {ColumnItem(u"V")}, true);
  ao->SetTopRowCount(2, 2);
  EXPECT_EQ(FirstColumn(RunLocked(*ao)), (Texts{u"2", u"3"}));
}

TEST_P(BaseOperator, SelectIntoWithOrderFillsTheTargetInOrderWithoutIndex) {
  const std::u16string people = MakePeople(rig, Disk());
  const std::u16string target = testing::RigName(u"INTO");
  // The operator makes this table, not rig.MakeTable. In the memory case its name is given to the
  // rig beforehand; in the disk case the test deletes the table itself at the end.
  if (!Disk()) rig.ForgetMemoryTable(target);
  {
    // The block ends the operator, and with it its hold on the result, before the target is opened
    // by name below.
    auto ao = rig.TableOperator(Disk(), people);
    Select(*ao, {ColumnItem(u"ID"), ColumnItem(u"NAME")});
    // Descending by NAME: Dora 4, Carl 2, Bea 3, Anna 1.
    const TDVESortSpecification byName[] = {OrderItem(u"NAME", true)};
    ao->SetOrderBy(byName, u"");
    // The first argument is true for a memory target, hence the negation of Disk().
    ao->SetResultTable(!Disk(), target, rig.DatabaseName(Disk()));
    EXPECT_EQ(FirstColumn(RunLocked(*ao)), (Texts{u"4", u"2", u"3", u"1"}));
  }
  auto into = rig.OpenTable(Disk(), target);
  // Reads the target with no order set. Together with the index count of 0 below, this shows that
  // the records themselves were written in sorted order, not merely reached through an index.
  EXPECT_EQ(FirstColumn(*into), (Texts{u"4", u"2", u"3", u"1"}));
  EXPECT_EQ(into->IndexDefs().Count(), 0);
  into->Close();
  if (Disk()) into->DeleteTable();
}

// Without ORDER BY the target gets the rows in the physical order of the source. The dataset
// returned by the run is ignored here; what counts is the table found afterwards under the given
// name.
TEST_P(BaseOperator, SelectIntoWithoutOrderNamesTheTargetItself) {
  const std::u16string people = MakePeople(rig, Disk());
  const std::u16string target = testing::RigName(u"INTO");
  if (!Disk()) rig.ForgetMemoryTable(target);
  {
    auto ao = rig.TableOperator(Disk(), people);
    Select(*ao, {ColumnItem(u"NAME")});
    ao->SetResultTable(!Disk(), target, rig.DatabaseName(Disk()));
    RunLocked(*ao);
  }
  auto into = rig.OpenTable(Disk(), target);
  EXPECT_EQ(FirstColumn(*into), (Texts{u"Anna", u"Carl", u"Bea", u"Dora"}));
  // Closed first, since the disk table is deleted through the same object.
  into->Close();
  if (Disk()) into->DeleteTable();
}

TEST_P(BaseOperator, AFailedMaterialisationLeavesAnOperatorThatGoesCleanly) {
  const std::u16string people = MakePeople(rig, Disk());
  // INTO a table that exists already: making the result table fails.
  auto ao = rig.TableOperator(Disk(), people);
  Select(*ao, {ColumnItem(u"ID")});
  // The target is the source table itself, so the name is certain to be taken.
  ao->SetResultTable(!Disk(), people, rig.DatabaseName(Disk()));
  // Any standard exception will do: the two back ends are not held to one error code here.
  EXPECT_THROW(RunLocked(*ao), std::exception);
  EXPECT_FALSE(ao->IsMaterialized());
  // Destroyed by hand, so that the clean-up after the failed run happens before the source is read
  // again.
  ao.reset();
  // The failed INTO must leave the table it collided with untouched: all four records, in their
  // order.
  EXPECT_EQ(FirstColumn(*rig.OpenTable(Disk(), people)), (Texts{u"1", u"2", u"3", u"4"}));
}

TEST_P(BaseOperator, TheRootGivesItsResultCursorAway) {
  auto ao = rig.TableOperator(Disk(), MakePeople(rig, Disk()));
  Select(*ao, {ColumnItem(u"NAME")});
  const TDVESortSpecification byName[] = {OrderItem(u"NAME")};
  ao->SetOrderBy(byName, u"");
  RunLocked(*ao);
  // Ownership moves to the caller through the unique_ptr. The call belongs after the run, as the
  // result cursor comes from materialising.
  std::unique_ptr<TDVECursor> cursor = ao->ResetRootAOCursorInResultDataset();
  ASSERT_NE(cursor, nullptr);
  // The count is read from the cursor itself, which shows that it still works once it is detached
  // from the dataset.
  EXPECT_EQ(cursor->GetRecordCount(), 4);
  // The cursor is the caller's now: the operator closes its dataset without
  // it. (The database stays bound only while a dataset holds it, so the
  // cursor goes first here.)
  cursor.reset();
  ao.reset();
}

// The first ID keeps its name. The second clashes and gets the table alias in front, B_ID. For the
// third that name is taken too, so a number follows: B_ID_1.
TEST_P(BaseOperator, ClashingNamesTakeTheAliasAndANumberAndTheDisplayNameFollows) {
  const std::u16string people = MakePeople(rig, Disk());
  auto ao = rig.TableOperator(Disk(), people, u"B");
  Select(*ao, {ColumnItem(u"ID"), ColumnItem(u"ID"), ColumnItem(u"ID")});
  TDVEDataSet& result = RunLocked(*ao);
  EXPECT_EQ(testing::FieldNames(result), (Texts{u"ID", u"B_ID", u"B_ID_1"}));
  // Maps a position in the select list to the index of its field link; the links need not stand in
  // select order, so they are reached through it.
  const TDVEIntegerArray& order = ao->ResultFieldsOrder();
  EXPECT_EQ(ao->FieldLink(order.Items[1]).DisplayName, u"B_ID");
  EXPECT_EQ(ao->FieldLink(order.Items[2]).DisplayName, u"B_ID_1");
  // Row 1 is the second record. The renamed columns all read the same source column, so each shows
  // 2.
  EXPECT_EQ(Rows(result)[1], (Texts{u"2", u"2", u"2"}));
}

// People 1 to 3 have a pet with the same ID and Dora, 4, has none, so the inner join gives three
// rows. The pets are stored as 3, 1, 2, so that matching by position instead of by key would give
// wrong pairs.
TEST_P(BaseOperator, ColumnsOfTwoJoinedTablesAreNamedAfterTheirAliases) {
  const std::u16string people = MakePeople(rig, Disk());
  const std::u16string pets = rig.MakeTable(Disk(), u"PETS", {{u"ID", aftInteger}, {u"NAME", aftString, 20}},
                                            {{3, u"Kit"}, {1, u"Rex"}, {2, u"Tom"}});
  // The key columns of the join, paired by position: A.ID on the left with B.ID on the right. Both
  // lists and their items stay alive until the end of the test, beyond the run.
  TDVEFields left, right;
  TDVESelectListItem a = ColumnItem(u"ID", u"A");
  TDVESelectListItem b = ColumnItem(u"ID", u"B");
  left.Append(a);
  right.Append(b);
  // The join takes over both table operators; afterwards they are reached through it alone.
  auto join =
      std::make_unique<TDVEAOJoin>(nullptr, nullptr, rig.TableOperator(Disk(), people, u"A"),
                                   rig.TableOperator(Disk(), pets, u"B"), ajtInner, false, false, &left, &right);
  // NAME alone is in both tables: the left one is taken.
  Select(*join, {ColumnItem(u"ID", u"A"), ColumnItem(u"ID", u"B"), ColumnItem(u"ID", u"B"), ColumnItem(u"NAME")});
  TDVESortSpecification byId = OrderItem(u"ID");
  // ID exists in both tables, so the sort column is qualified to say which one is meant.
  byId.TableName = u"A";
  const TDVESortSpecification order[] = {byId};
  join->SetOrderBy(order, u"");
  TDVEDataSet& result = RunLocked(*join);
  EXPECT_EQ(testing::FieldNames(result), (Texts{u"ID", u"B_ID", u"B_ID_1", u"NAME"}));
  // The names are those of the people, not Kit, Rex or Tom, which proves that the unqualified NAME
  // came from the left table.
  EXPECT_EQ(Rows(result),
            (std::vector<Texts>{{u"1", u"1", u"1", u"Anna"}, {u"2", u"2", u"2", u"Carl"}, {u"3", u"3", u"3", u"Bea"}}));
}

// The result must not count by itself: it holds copies of the numbers. Each autoincrement type
// maps to the plain integer of the same width, so AutoIncSmallint becomes Smallint and
// AutoIncLargeint becomes Largeint.
TEST_P(BaseOperator, AnAutoincrementColumnIsAPlainIntegerOfItsWidth) {
  // The counters are given as null, so that the table numbers them itself: 1 in the first record
  // and 2 in the second.
  const std::u16string counters = rig.MakeTable(
      Disk(), u"COUNTERS",
      {{u"A", aftAutoInc}, {u"S", aftAutoIncSmallint}, {u"L", aftAutoIncLargeint}, {u"NAME", aftString, 10}},
      {{platform::Variant::Null(), platform::Variant::Null(), platform::Variant::Null(), u"x"},
       {platform::Variant::Null(), platform::Variant::Null(), platform::Variant::Null(), u"y"}});
  auto ao = rig.TableOperator(Disk(), counters);
  Select(*ao, {ColumnItem(u"A"), ColumnItem(u"S"), ColumnItem(u"L")});
  // Before the run the operator still reports the source type; the plain type shows in the
  // result's definitions.
  EXPECT_EQ(ao->GetFieldType(0), aftAutoInc);
  TDVEDataSet& result = RunLocked(*ao);
  ASSERT_EQ(result.AdvFieldDefs().Count(), 3);
  EXPECT_EQ(result.AdvFieldDefs().Defs(0)->DataType, aftInteger);
  EXPECT_EQ(result.AdvFieldDefs().Defs(1)->DataType, aftSmallint);
  EXPECT_EQ(result.AdvFieldDefs().Defs(2)->DataType, aftLargeint);
  EXPECT_EQ(Rows(result), (std::vector<Texts>{{u"1", u"1", u"1"}, {u"2", u"2", u"2"}}));
}

// Bool() yields false and true, so each test of the fixture runs twice, with the storage in its
// name.
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, BaseOperator, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

// ---- Column numbers ----

TEST(BaseOperatorColumns, ColumnNumbersOutsideTheColumnsAreRefused) {
  OperatorRig rig;
  auto ao = rig.TableOperator(false, MakePeople(rig, false));
  TDVEVariant v;
  EXPECT_DVE_ERROR(ao->GetFieldValue(v, 3, false, true), 10307,
                   "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10307");
  EXPECT_DVE_ERROR(ao->GetFieldValue(v, -1, false, true), 10307);
  EXPECT_DVE_ERROR(ao->GetFieldType(3), 10376,
                   "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10376");
  EXPECT_DVE_ERROR(ao->GetFieldSize(-1), 10377);
  EXPECT_DVE_ERROR(ao->GetFieldPrecision(3), 10378);
  EXPECT_DVE_ERROR(ao->GetFieldName(3, false), 10306);
  // The exception among these calls: a number out of range gives an empty name, not an error.
  EXPECT_EQ(ao->GetResultFieldName(3), u"");
  // A table's columns stay hidden until something names them.
  EXPECT_DVE_ERROR(ao->GetFieldValue(v, 0, false, false), 10310);
}

// ---- DISTINCT ----

TEST(BaseOperatorDistinct, RowsWithEqualHashesAreBothKept) {
  // Two different rows of two integer columns whose record hashes agree, as
  // the operator computes them for INTEGER result columns.
  TDVERecordComparison probe(2, 0);
  // Maps a hash to the first row that produced it.
  std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> seen;
  std::pair<int32_t, int32_t> a{}, b{};
  TDVEVariant v;
  // The returned reference is to the one shared variant, so a value must be handed on before the
  // next call overwrites it.
  auto integer = [&v](int32_t x) -> TDVEVariant& {
    v.Clear(bftSignedInt32);
    v.SetAsInteger(x);
    return v;
  };
  bool found = false;
  for (int32_t i = 0; i < 2000000 && !found; ++i) {
    // The first column is i, so no two rows are equal and any shared hash is a true collision. The
    // second runs from 1000003 down to -12999990, well within int32_t.
    const std::pair<int32_t, int32_t> row{i, 1000003 - 7 * i};
    probe.AddFieldValue(integer(row.first), 0, bftSignedInt32);
    probe.AddFieldValue(integer(row.second), 1, bftSignedInt32);
    probe.CalculateRecordHash();
    auto [it, fresh] = seen.emplace(probe.CurrentHashValue(), row);
    // emplace leaves an existing entry alone, so the iterator points to the earlier row with this
    // hash: a is that row and b the current one.
    if (!fresh) a = it->second, b = row, found = true;
  }
  // Without a collision the rest would prove nothing, so the test stops here.
  ASSERT_TRUE(found) << "no two rows share a hash";

  OperatorRig rig;
  // The first row is stored again as the third. The right answer is 2 rows: 1 would mean that the
  // hash alone decided, 3 that real duplicates were kept.
  const std::u16string pairs = rig.MakeTable(false, u"PAIRS", {{u"X", aftInteger}, {u"Y", aftInteger}},
                                             {{a.first, a.second}, {b.first, b.second}, {a.first, a.second}});
  auto ao = rig.TableOperator(false, pairs);
  Select(*ao, {ColumnItem(u"X"), ColumnItem(u"Y")}, true);
  EXPECT_EQ(Rows(RunLocked(*ao)).size(), 2u);
}

TEST(BaseOperatorDistinct, OnlySelectedColumnsCountAndLetterCaseDoes) {
  OperatorRig rig;
  {
    // The ORDER BY column behind the select list is no part of the row.
    auto ao = rig.TableOperator(false, MakePeople(rig, false));
    // By NAME the towns are Bern, Chur, Bern, Aarau. Carl's Bern is dropped as a repeat, which
    // leaves three rows; if NAME counted as part of the row, all four would stay.
    Select(*ao, {ColumnItem(u"TOWN")}, true);
    const TDVESortSpecification byName[] = {OrderItem(u"NAME")};
    ao->SetOrderBy(byName, u"");
    TDVEDataSet& result = RunLocked(*ao);
    EXPECT_EQ(FirstColumn(result), (Texts{u"Bern", u"Chur", u"Aarau"}));
    EXPECT_EQ(testing::FieldNames(result), (Texts{u"TOWN"}));
  }
  {
    const std::u16string words =
        rig.MakeTable(false, u"WORDS", {{u"W", aftString, 10}}, {{u"abc"}, {u"ABC"}, {u"abc"}, {u"Abc"}});
    auto ao = rig.TableOperator(false, words);
    // Case insensitivity set on the operator does not reach DISTINCT: abc, ABC and Abc stay three
    // values, and just the second abc goes.
    ao->SetCaseInsensitive(true);
    Select(*ao, {ColumnItem(u"W")}, true);
    EXPECT_EQ(FirstColumn(RunLocked(*ao)), (Texts{u"abc", u"ABC", u"Abc"}));
  }
}

}  // namespace
}  // namespace dve
