// The grouping operator over real tables: groups of the sorted child, the
// aggregates per group (those with a temporary table included), HAVING,
// the count of all rows without reading, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOGroupBy.h"
#include "engine/sql/DVEAOUnion.h"
#include "engine/sql/tests/support/OperatorRig.h"

namespace dve {
namespace {

using namespace dve::testing;
using platform::Variant;
using Table = std::vector<std::vector<std::u16string>>;

// Runs the grouping operator over small tables and compares its result rows, as text, with rows
// worked out by hand. A test makes a table, builds the operator on a table operator and a key
// list, sets the select list, adds a HAVING through the filter if it wants one, and then executes;
// the result dataset is read after that. The flag that picks disk or memory is read both when a
// table is made and when it is opened, so it must not change in between.
class GroupByOperator : public ::testing::Test {
 protected:
  // K string(5), V integer.
  std::u16string KeyTable(const std::vector<RigRow>& rows) {
    // The same name is asked for on each call, so a test with several tables tells them apart by
    // the returned name.
    return rig.MakeTable(disk, u"GRP", {{u"K", aftString, 5}, {u"V", aftInteger}}, rows);
  }
  static std::unique_ptr<TDVEFields> GroupList(std::initializer_list<const char16_t*> names) {
    auto list = std::make_unique<TDVEFields>();
    for (const char16_t* name : names) {
      TDVESelectListItem item = ColumnItem(name);
      list->Append(item);
    }
    return list;
  }
  std::unique_ptr<TDVEAOGroupBy> Group(const std::u16string& table, std::initializer_list<const char16_t*> keys) {
    // The key list is a temporary that lives until the constructor returns. No keys means an empty
    // list here, not a null one.
    return std::make_unique<TDVEAOGroupBy>(nullptr, nullptr, rig.TableOperator(disk, table), GroupList(keys).get());
  }
  // Runs the tree as a query's root; its rows sorted, for groups whose
  // order the test does not pin.
  static Table SortedRows(TDVEAO& root) {
    root.Execute(true);
    Table rows = Rows(*root.ResultDataset());
    // The order is that of the text, so "A" comes before "NULL" and "NULL" before "a" in the
    // expected tables.
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  OperatorRig rig;
  bool disk = false;  // the tables of the rig's disk database, else memory tables
};

TEST_F(GroupByOperator, AnEmptyInputGivesOneRowOfResetAggregatesOrNoGroup) {
  const std::u16string empty = KeyTable({});
  {
    // Without keys the whole input is one group, even when it has no rows: the counts are 0 and
    // the sum is NULL.
    auto group = Group(empty, {});
    std::vector<TDVESelectListItem> items = {ValueItem(u"COUNT(*)"), ValueItem(u"SUM(V)"), ValueItem(u"COUNT(V)")};
    group->SetResultFields(items, false);
    EXPECT_EQ(SortedRows(*group), (Table{{u"0", u"NULL", u"0"}}));
  }
  {
    auto group = Group(empty, {u"K"});
    std::vector<TDVESelectListItem> items = {ColumnItem(u"K"), ValueItem(u"COUNT(*)")};
    group->SetResultFields(items, false);
    EXPECT_EQ(SortedRows(*group), Table{}) << "a group has at least one row";
  }
  {
    auto group = Group(empty, {u"K"});
    std::vector<TDVESelectListItem> items = {ColumnItem(u"K")};
    group->SetResultFields(items, false);
    EXPECT_EQ(SortedRows(*group), Table{});
  }
}

TEST_F(GroupByOperator, NullKeysAreGroupsOfTheirOwnAndLetterCaseCounts) {
  for (const bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk ? "disk" : "memory");
    // Set before the table is made, since the table and the operator reading it both go by this
    // flag.
    disk = onDisk;
    const std::u16string t = KeyTable({{u"a", 1},
                                       {u"A", 2},
                                       {Variant::Null(), 3},
                                       {u"a", 4},
                                       {Variant::Null(), 5},
                                       {u"b", 6},
                                       {u"a", Variant::Null()}});
    auto group = Group(t, {u"K"});
    std::vector<TDVESelectListItem> items = {ColumnItem(u"K"), ValueItem(u"COUNT(*)"), ValueItem(u"SUM(V)"),
                                             ValueItem(u"GROUP_CONCAT(V)")};
    group->SetResultFields(items, false);
    // The two NULL keys are not merged: they give two rows of one record each. Group "a" has three
    // records with values 1, 4 and NULL, so COUNT(*) is 3 while SUM gives 5 and GROUP_CONCAT gives
    // 1,4, both passing over the NULL.
    EXPECT_EQ(SortedRows(*group), (Table{{u"A", u"1", u"2", u"2"},
                                         {u"NULL", u"1", u"3", u"3"},
                                         {u"NULL", u"1", u"5", u"5"},
                                         {u"a", u"3", u"5", u"1,4"},
                                         {u"b", u"1", u"6", u"6"}}));
  }
}

TEST_F(GroupByOperator, GroupsOverTwoKeysAndHaving) {
  const std::u16string t = rig.MakeTable(disk, u"GRP2", {{u"K", aftString, 5}, {u"J", aftInteger}, {u"V", aftInteger}},
                                         {{u"x", 1, 10}, {u"x", 2, 20}, {u"x", 1, 30}, {u"y", 1, 40}});
  auto group = Group(t, {u"K", u"J"});
  std::vector<TDVESelectListItem> items = {ColumnItem(u"K"), ColumnItem(u"J"), ValueItem(u"SUM(V)")};
  group->SetResultFields(items, false);
  // HAVING may use an aggregate that is not selected. Group x,1 stays with two rows and sum 10 +
  // 30 = 40; x,2 has one row but J = 2; y,1 has one row and J = 1, so it is dropped.
  group->SetFilter(Condition(u"COUNT(*) > 1 OR J = 2"));
  EXPECT_EQ(SortedRows(*group), (Table{{u"x", u"1", u"40"}, {u"x", u"2", u"20"}}));
}

TEST_F(GroupByOperator, ASelectedColumnOutsideTheGroupingRaises10342) {
  auto group = Group(KeyTable({{u"a", 1}}), {u"K"});
  std::vector<TDVESelectListItem> items = {ColumnItem(u"K"), ColumnItem(u"V")};
  // The error comes when the select list is set, before anything is executed.
  EXPECT_DVE_ERROR(group->SetResultFields(items, false), 10342,
                   "Field is not included in GROUP BY list. Table name = '', Field name = 'V' - Native error: 10342");
}

TEST_F(GroupByOperator, AGroupingNameMatchingNoColumnOrTwoRaises10343) {
  const std::u16string t = KeyTable({{u"a", 1}});
  // Grouping names are resolved in the constructor, so that is where the error is raised.
  // FieldExists in the message is the number of columns that matched: 0 here, 2 below.
  EXPECT_DVE_ERROR(TDVEAOGroupBy(nullptr, nullptr, rig.TableOperator(disk, t), GroupList({u"NOPE"}).get()), 10343,
                   "Invalid field for join operation. Table name = '', FieldName = 'NOPE', i = 0, FieldExists = 0"
                   " - Native error: 10343");
  // Both sides of a set operator have a K.
  auto side = [&] {
    auto leaf = rig.TableOperator(disk, t);
    std::vector<TDVESelectListItem> items = {ColumnItem(u"K")};
    leaf->SetResultFields(items, false);
    return leaf;
  };
  auto both = std::make_unique<TDVEAOUnion>(nullptr, nullptr, side(), side(), autUnion, false, false, nullptr);
  EXPECT_DVE_ERROR(TDVEAOGroupBy(nullptr, nullptr, std::move(both), GroupList({u"K"}).get()), 10343,
                   "Invalid field for join operation. Table name = '', FieldName = 'K', i = 0, FieldExists = 2"
                   " - Native error: 10343");
}

TEST_F(GroupByOperator, ALoneCountOfAllRowsReadsNoRow) {
  const std::u16string t = KeyTable({{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}});
  struct Case {
    const char16_t* item;
    const char16_t* having;  // nullptr: none
    const char16_t* result;
    bool readsRows;
  };
  // COUNT(*) can come from the table's row count, even inside arithmetic: 5 * 2 = 10. COUNT(V) has
  // to look at each V for NULLs, though there are none here, and SUM needs the values: 5 + 15 =
  // 20.
  const Case cases[] = {
      {u"COUNT(*)", nullptr, u"5", false},
      {u"COUNT(*) * 2", nullptr, u"10", false},
      {u"COUNT(V)", nullptr, u"5", true},
      {u"COUNT(*) + SUM(V)", nullptr, u"20", true},
      // HAVING needs the rows as much as the select list.
      {u"COUNT(*)", u"COUNT(*) > 4", u"5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.item));
    auto leaf = rig.TableOperator(disk, t);
    // The operator is moved into the group below, so this pointer is kept to watch its dataset.
    TDVEAO* child = leaf.get();
    // A null key list stands for no grouping at all.
    TDVEAOGroupBy group(nullptr, nullptr, std::move(leaf), nullptr);
    std::vector<TDVESelectListItem> items = {ValueItem(c.item)};
    group.SetResultFields(items, false);
    if (c.having != nullptr) group.SetFilter(Condition(c.having));
    // Every move of the child's rows is a scroll of its dataset; going to
    // the first row is one.
    int scrolls = 0;
    // Hooked up just before the run, so moves made while setting up are not counted.
    child->ResultDataset()->AfterScroll = [&](platform::TDataSet*) { ++scrolls; };
    group.Execute(true);
    EXPECT_EQ(FirstColumn(*group.ResultDataset()), std::vector<std::u16string>{c.result});
    if (c.readsRows) {
      // Reading five rows takes at least five moves; a count taken without reading may still make
      // the one move to the first row.
      EXPECT_GE(scrolls, 5);
    } else {
      EXPECT_LE(scrolls, 1);
    }
  }
}

TEST_F(GroupByOperator, ATableWithAnIndexInGroupingOrderIsReadThroughIt) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index on K" : "no index");
    std::vector<RigIndex> indexes;
    if (indexed) indexes.push_back({u"BY_K", u"K"});
    const std::u16string t = rig.MakeTable(disk, u"GRPIX", {{u"K", aftString, 5}, {u"V", aftInteger}},
                                           {{u"b", 1}, {u"a", 2}, {u"b", 3}}, indexes);
    auto leaf = rig.TableOperator(disk, t);
    TDVEAOTable* child = leaf.get();
    TDVEAOGroupBy group(nullptr, nullptr, std::move(leaf), GroupList({u"K"}).get());
    std::vector<TDVESelectListItem> items = {ColumnItem(u"K"), ValueItem(u"SUM(V)")};
    group.SetResultFields(items, false);
    // A tree that runs again keeps its children: the table operator can be
    // asked afterwards how it was read.
    group.SetParametrized(true);
    group.Execute(true);
    // With the index the rows already arrive in key order, so the child stays on the live table;
    // without it they must be sorted first, which takes a copy.
    EXPECT_EQ(child->IsLive(), indexed) << "no rows copied when the index gives the order";
    // Not sorted by the test, so this also pins the order: a comes first although b was inserted
    // first. The sum for b is 1 + 3 = 4.
    EXPECT_EQ(Rows(*group.ResultDataset()), (Table{{u"a", u"2"}, {u"b", u"4"}}));
  }
}

TEST_F(GroupByOperator, GroupedQueriesAsOperandsOfASetOperator) {
  const std::u16string two = KeyTable({{u"a", 1}, {u"b", 2}});
  const std::u16string three = KeyTable({{u"a", 1}, {u"a", 2}, {u"c", 3}});
  // By key it gives one row of key and count for each group; otherwise a single row with the count
  // of the whole table.
  auto grouped = [&](const std::u16string& t, bool byKey) {
    auto group = byKey ? Group(t, {u"K"}) : Group(t, {});
    std::vector<TDVESelectListItem> items;
    if (byKey) items.push_back(ColumnItem(u"K"));
    items.push_back(ValueItem(u"COUNT(*)"));
    group->SetResultFields(items, false);
    return group;
  };
  // The lone counts are read from the operands' own result tables.
  TDVEAOUnion counts(nullptr, nullptr, grouped(two, false), grouped(three, false), autUnion, false, false, nullptr);
  EXPECT_EQ(SortedRows(counts), (Table{{u"2"}, {u"3"}}));
  // EXCEPT compares whole rows. The left side gives a,2 and c,1, the right a,1 and b,1; the counts
  // for a differ, so nothing is taken away.
  TDVEAOUnion groups(nullptr, nullptr, grouped(three, true), grouped(two, true), autExcept, false, true, nullptr);
  EXPECT_EQ(SortedRows(groups), (Table{{u"a", u"2"}, {u"c", u"1"}}));
  // The reset aggregates of an empty operand stay what they are once read
  // from its result table.
  const std::u16string empty = KeyTable({});
  TDVEAOUnion zero(nullptr, nullptr, grouped(empty, false), grouped(two, false), autUnion, false, false, nullptr);
  EXPECT_EQ(SortedRows(zero), (Table{{u"0"}, {u"2"}}));
  auto sums = [&](const std::u16string& t) {
    auto group = Group(t, {});
    std::vector<TDVESelectListItem> items = {ValueItem(u"COUNT(V)"), ValueItem(u"SUM(V)")};
    group->SetResultFields(items, false);
    return group;
  };
  TDVEAOUnion zeroSums(nullptr, nullptr, sums(empty), sums(two), autUnion, false, false, nullptr);
  // The sum over no rows must still be NULL, not 0, after passing through the operand's result
  // table; the other operand gives two values and 1 + 2 = 3.
  EXPECT_EQ(SortedRows(zeroSums), (Table{{u"0", u"NULL"}, {u"2", u"3"}}));
}

TEST_F(GroupByOperator, DistinctKeepsDuplicateGroupRows) {
  auto group = Group(KeyTable({{u"a", 1}, {u"b", 1}, {u"b", 2}, {u"c", 1}}), {u"K"});
  std::vector<TDVESelectListItem> items = {ValueItem(u"COUNT(*)")};
  group->SetResultFields(items, true);
  // DISTINCT was asked for, but the operator reports that it did not apply it. Groups a and c both
  // count 1, and both rows stay, so removing duplicates is left to whoever asked.
  EXPECT_FALSE(group->DistinctApplied());
  EXPECT_EQ(SortedRows(*group), (Table{{u"1"}, {u"1"}, {u"2"}}));
}

}  // namespace
}  // namespace dve
