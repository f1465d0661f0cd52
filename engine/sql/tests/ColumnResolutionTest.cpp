// Which columns an operator outputs and how its result is sorted: name
// resolution, the select list with "*" and expressions, and ORDER BY, over
// real tables read through the table operator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorRig.h"

namespace dve {
namespace {

using testing::ColumnItem;
using testing::FieldNames;
using testing::FirstColumn;
using testing::OperatorRig;
using testing::OrderItem;
using testing::Rows;
using testing::ValueItem;
using Texts = std::vector<std::u16string>;

// Holds one operator over a memory table PEOPLE with the alias P. A test selects through Select,
// may set an order, and then calls RunTree; the resolution tests query the operator without
// running it.
class ColumnResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    people =
        rig.MakeTable(false, u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}},
                      {{1, u"Anna", u"Bern"}, {2, u"Carl", u"Bern"}, {3, u"Bea", u"Chur"}, {4, u"Dora", u"Aarau"}});
    ao = rig.TableOperator(false, people, u"P");
  }
  // The list keeps what the operator does not take.
  void Select(std::vector<TDVESelectListItem> items) {
    // The list is a member and is not cleared here, so a second call in one test adds to whatever
    // the first left behind.
    for (TDVESelectListItem& item : items) fields.Append(item);
    ao->SetResultFields(fields.Items, false);
  }
  // Materialises the operator and returns its result. The dataset belongs to the operator, so the
  // reference must not be used once ao is gone.
  TDVEDataSet& RunTree() {
    ao->Execute(true);
    return *ao->ResultDataset();
  }

  // Members are destroyed in reverse order: the operator goes first, then the field list, and the
  // rig last.
  OperatorRig rig;
  std::u16string people;
  TDVEFields fields;
  std::unique_ptr<TDVEAOTable> ao;
};

// FieldExists returns the number of matching columns, so a miss is 0 and not an error. An empty
// table name matches any table, and this default match accepts the alias as well as the real table
// name.
TEST_F(ColumnResolution, NamesResolveByTableNameOrAliasWithoutLetterCase) {
  EXPECT_EQ(ao->FieldExists(u"name", u"", false, nullptr, false), 1);
  EXPECT_EQ(ao->FieldExists(u"NAME", u"p", false, nullptr, false), 1);
  EXPECT_EQ(ao->FieldExists(u"NAME", people, false, nullptr, false), 1);
  EXPECT_EQ(ao->FieldExists(u"NAME", u"Q", false, nullptr, false), 0);
  EXPECT_EQ(ao->FieldExists(u"NOPE", u"", false, nullptr, false), 0);
  // Collects the indexes of the matching columns; "*" adds one for each of the three.
  TDVEIntegerArray all(0, 10, 100);
  EXPECT_EQ(ao->FieldExists(u"*", u"P", false, &all, false), 3);
  EXPECT_EQ(all.ItemCount, 3);
  // Resolving does not show a column unless asked to.
  EXPECT_TRUE(ao->FieldLink(1).IsHidden);
  TDVEIntegerArray name(0, 10, 100);
  // The third argument asks for the column to be shown, which the lookups above left false.
  ao->FieldExists(u"NAME", u"", true, &name, false);
  ASSERT_EQ(name.ItemCount, 1);
  EXPECT_FALSE(ao->FieldLink(name.Items[0]).IsHidden);
}

// The match a sub-query's column gets where an enclosing query takes the
// name: the table is known by its alias alone; one without alias by its name.
TEST_F(ColumnResolution, MatchedAliasFirstAnAliasedTableAnswersToItsAliasAlone) {
  constexpr TDVEQualifierMatch kAliasFirst = TDVEQualifierMatch::AliasFirst;
  // The same lookup by table name succeeds with the default match; under AliasFirst the alias P
  // hides the name.
  EXPECT_EQ(ao->FieldExists(u"NAME", people, false, nullptr, false, kAliasFirst), 0);
  EXPECT_EQ(ao->FieldExists(u"NAME", u"p", false, nullptr, false, kAliasFirst), 1);
  EXPECT_EQ(ao->FieldExists(u"NAME", u"", false, nullptr, false, kAliasFirst), 1);
  // Opened with an empty alias, so the table name is valid again, while P no longer means
  // anything.
  std::unique_ptr<TDVEAOTable> plain = rig.TableOperator(false, people, u"");
  EXPECT_EQ(plain->FieldExists(u"NAME", people, false, nullptr, false, kAliasFirst), 1);
  EXPECT_EQ(plain->FieldExists(u"NAME", u"P", false, nullptr, false, kAliasFirst), 0);
}

TEST_F(ColumnResolution, TheSameColumnTwiceGivesTwoColumnsAndAnAliasNamesOne) {
  Select({ColumnItem(u"NAME"), ColumnItem(u"NAME", u"", u"N2")});
  TDVEDataSet& result = RunTree();
  EXPECT_EQ(FieldNames(result), (Texts{u"NAME", u"N2"}));
  // Both columns read the same source field; the alias changes the name, not the value.
  EXPECT_EQ(Rows(result)[0], (Texts{u"Anna", u"Anna"}));
}

TEST_F(ColumnResolution, AnExpressionWithoutAliasIsNamedAndShownExpr) {
  Select({ValueItem(u"ID * 2"), ValueItem(u"ID + 1", u"NEXT")});
  const TDVEFieldLink& unnamed = ao->FieldLink(ao->ResultFieldsOrder().Items[0]);
  // rfind with position 0 tests for a prefix. What follows "Expr" is left open, so the generated
  // ending may change.
  EXPECT_EQ(unnamed.FieldName.rfind(u"Expr", 0), 0u) << platform::WideToAnsi(unnamed.FieldName);
  EXPECT_EQ(unnamed.DisplayName, unnamed.FieldName);
  TDVEDataSet& result = RunTree();
  const Texts names = FieldNames(result);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(u"Expr", 0), 0u);
  EXPECT_EQ(names[1], u"NEXT");
  // The expression's field reads the column the operator resolves.
  EXPECT_EQ(FirstColumn(result), (Texts{u"2", u"4", u"6", u"8"}));
}

TEST_F(ColumnResolution, StarIsEveryColumnOfTheTable) {
  // The star is expanded in place: the three table columns come first, in table order, and the
  // expression follows them.
  Select({ColumnItem(u"*"), ValueItem(u"ID * 10", u"TEN")});
  EXPECT_EQ(FieldNames(RunTree()), (Texts{u"ID", u"NAME", u"TOWN", u"TEN"}));
}

TEST_F(ColumnResolution, OrderByAnUnselectedColumnSortsByItAndLeavesItOut) {
  Select({ColumnItem(u"NAME")});
  // Descending by ID is 4, 3, 2, 1, which reads Dora, Bea, Carl, Anna in the NAME column.
  const TDVESortSpecification byId[] = {OrderItem(u"ID", true)};
  ao->SetOrderBy(byId, u"");
  TDVEDataSet& result = RunTree();
  EXPECT_EQ(FieldNames(result), (Texts{u"NAME"}));
  EXPECT_EQ(FirstColumn(result), (Texts{u"Dora", u"Bea", u"Carl", u"Anna"}));
}

TEST_F(ColumnResolution, OrderByKeysGiveTheResultIndexItsLists) {
  Select({ColumnItem(u"ID"), ColumnItem(u"NAME", u"", u"WHO"), ColumnItem(u"TOWN")});
  TDVESortSpecification town = OrderItem(u"TOWN");
  town.CaseInsensitive = true;
  // The first key has no name but position 2, counted from 1, descending. It means the second
  // select item, which the index lists then call by its alias WHO.
  const TDVESortSpecification specs[] = {OrderItem(u"", true, 2), town};
  ao->SetOrderBy(specs, u"");
  // The first list holds every key in order of rank; the other two name the keys that sort
  // descending or ignore letter case.
  EXPECT_EQ(ao->ResultIndexFields(), u"WHO;TOWN");
  EXPECT_EQ(ao->ResultIndexDescFields(), u"WHO");
  EXPECT_EQ(ao->ResultIndexCaseInsFields(), u"TOWN");
  // WHO descending gives Dora 4, Carl 2, Bea 3, Anna 1. The names are all different, so TOWN has
  // no tie to break.
  EXPECT_EQ(FirstColumn(RunTree()), (Texts{u"4", u"2", u"3", u"1"}));
}

TEST_F(ColumnResolution, NamesFoundNowhereAndNumbersPastTheListAreRefused) {
  EXPECT_DVE_ERROR(Select({ColumnItem(u"MISSING")}), 10305, "Cannot find field MISSING - Native error: 10305");
  // NAME exists, but no table is called Q: a wrong qualifier is reported with the same code as an
  // unknown column.
  EXPECT_DVE_ERROR(Select({ColumnItem(u"NAME", u"Q")}), 10305);
  // The refused items may still be in the list and would be selected again by the next call.
  fields.Clear();
  Select({ColumnItem(u"ID"), ColumnItem(u"NAME")});
  const TDVESortSpecification missing[] = {OrderItem(u"MISSING")};
  EXPECT_DVE_ERROR(ao->SetOrderBy(missing, u""), 30195,
                   "Column 'MISSING' from ORDER BY clause not found - Native error: 30195");
  // Positions count from 1 in the ORDER BY and from 0 in the message, so asking for column 3 of
  // two is reported as FieldNo = 2.
  const TDVESortSpecification third[] = {OrderItem(u"", false, 3)};
  EXPECT_DVE_ERROR(ao->SetOrderBy(third, u""), 11666,
                   "Invalid field number in ORDER BY clause. FieldNo = 2, number of fields = 2 - Native error: 11666");
}

}  // namespace
}  // namespace dve
