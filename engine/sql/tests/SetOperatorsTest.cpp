// UNION, INTERSECT and EXCEPT over real tables: the rows each form keeps,
// the pairing of columns, the names of the result and the errors of the
// construction; rows compared by value, not by hash alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOUnion.h"
#include "engine/sql/tests/support/OperatorRig.h"

namespace dve {
namespace {

using namespace dve::testing;
using platform::Variant;
using Values = std::vector<std::u16string>;

class SetOperators : public ::testing::Test {
 protected:
  // A one-column table N of the type with the values.
  std::u16string Numbers(const std::vector<RigRow>& rows, TDVEAdvancedFieldType type = aftInteger) {
    return rig.MakeTable(disk, u"NUM", {{u"N", type}}, rows);
  }
  // A leaf over the table with the named columns as its select list.
  std::unique_ptr<TDVEAO> Side(const std::u16string& table, std::initializer_list<const char16_t*> columns = {u"N"}) {
    auto leaf = rig.TableOperator(disk, table);
    std::vector<TDVESelectListItem> items;
    for (const char16_t* c : columns) items.push_back(ColumnItem(c));
    leaf->SetResultFields(items, false);
    return leaf;
  }
  static std::unique_ptr<TDVEAOUnion> Set(std::unique_ptr<TDVEAO> left, std::unique_ptr<TDVEAO> right,
                                          TDVEUnionType type, bool all, bool corresponding = false,
                                          const TDVEFields* by = nullptr) {
    return std::make_unique<TDVEAOUnion>(nullptr, nullptr, std::move(left), std::move(right), type, corresponding, !all,
                                         by);
  }
  // The first column of the result, sorted.
  static Values Run(TDVEAO& root) {
    root.Execute(true);
    Values values = FirstColumn(*root.ResultDataset());
    std::sort(values.begin(), values.end());
    return values;
  }

  OperatorRig rig;
  bool disk = false;  // the tables of the rig's disk database, else memory tables
};

TEST_F(SetOperators, EachFormKeepsItsRows) {
  struct Case {
    const char* name;
    std::vector<RigRow> left, right;
    TDVEUnionType type;
    bool all;
    Values result;
  };
  const std::vector<RigRow> none;
  const Case cases[] = {
      {"UNION ALL, empty left", none, {{1}, {2}, {2}}, autUnion, true, {u"1", u"2", u"2"}},
      {"UNION ALL, empty right", {{3}}, none, autUnion, true, {u"3"}},
      {"UNION ALL, both empty", none, none, autUnion, true, {}},
      {"UNION, duplicates within and across", {{1}, {1}, {2}}, {{2}, {3}, {3}}, autUnion, false, {u"1", u"2", u"3"}},
      {"UNION, NULLs are one row", {{Variant::Null()}}, {{Variant::Null()}}, autUnion, false, {u"NULL"}},
      {"INTERSECT, empty right", {{1}, {2}}, none, autIntersect, false, {}},
      {"INTERSECT, empty left", none, {{1}, {2}}, autIntersect, false, {}},
      {"INTERSECT", {{1}, {2}, {3}, {3}}, {{3}, {4}}, autIntersect, false, {u"3"}},
      {"INTERSECT ALL, the bigger side scanned", {{1}, {2}, {3}, {3}}, {{3}, {4}}, autIntersect, true, {u"3", u"3"}},
      {"INTERSECT ALL, the right side scanned", {{3}, {4}}, {{1}, {3}, {3}, {2}}, autIntersect, true, {u"3", u"3"}},
      {"INTERSECT, NULL matches NULL", {{Variant::Null()}, {1}}, {{Variant::Null()}}, autIntersect, false, {u"NULL"}},
      {"EXCEPT, empty right", {{2}, {1}, {1}}, none, autExcept, true, {u"1", u"1", u"2"}},
      {"EXCEPT, empty left", none, {{1}}, autExcept, false, {}},
      {"EXCEPT", {{1}, {2}, {3}, {3}}, {{3}, {4}}, autExcept, false, {u"1", u"2"}},
      {"EXCEPT ALL", {{1}, {1}, {3}}, {{3}}, autExcept, true, {u"1", u"1"}},
  };
  for (const bool onDisk : {false, true}) {
    disk = onDisk;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (disk ? ", disk" : ", memory"));
      auto set = Set(Side(Numbers(c.left)), Side(Numbers(c.right)), c.type, c.all);
      EXPECT_EQ(Run(*set), c.result);
    }
  }
}

TEST_F(SetOperators, ValuesAreComparedInTheResultColumnsType) {
  // INTEGER 1 and DOUBLE 1.0 are one row, whichever side is which.
  for (const bool integerLeft : {true, false}) {
    SCOPED_TRACE(integerLeft ? "INTEGER left" : "DOUBLE left");
    const std::u16string ints = Numbers({{1}, {2}});
    const std::u16string doubles = Numbers({{1.0}}, aftDouble);
    auto left = Side(integerLeft ? ints : doubles);
    auto right = Side(integerLeft ? doubles : ints);
    auto u = Set(std::move(left), std::move(right), autUnion, false);
    EXPECT_EQ(Run(*u).size(), 2u);
    auto i = Set(Side(integerLeft ? ints : doubles), Side(integerLeft ? doubles : ints), autIntersect, false);
    EXPECT_EQ(Run(*i), Values{u"1"});
  }
  // A text column as wide as the wider of the pair: the right side's longer
  // text is not cut to the left column's size.
  const std::u16string narrow = rig.MakeTable(disk, u"TXT", {{u"N", aftString, 3}}, {{u"abc"}});
  const std::u16string wide = rig.MakeTable(disk, u"TXT", {{u"N", aftString, 8}}, {{u"abcdefgh"}});
  auto widened = Set(Side(narrow), Side(wide), autUnion, true);
  EXPECT_EQ(Run(*widened), (Values{u"abc", u"abcdefgh"}));
  // Letter case keeps two texts apart.
  auto texts = [&](const char16_t* v) { return rig.MakeTable(disk, u"TXT", {{u"N", aftString, 5}}, {{v}}); };
  auto u = Set(Side(texts(u"a")), Side(texts(u"A")), autUnion, false);
  EXPECT_EQ(Run(*u), (Values{u"A", u"a"}));
}

TEST_F(SetOperators, RowsWithEqualHashesStayDifferentRows) {
  // Two different integers whose row hashes are equal, as the row set
  // computes them for a one-column row of INTEGER.
  TDVERecordComparison hashing(1, 0);
  std::unordered_map<uint32_t, int32_t> seen;
  int32_t a = -1, b = -1;
  TDVEVariant v;
  // Spread over the whole range: neighbouring integers rarely share a hash.
  for (uint32_t i = 0; i < 2000000 && a < 0; ++i) {
    const auto n = static_cast<int32_t>(i * 0x9E3779B1u);
    v.SetAsInteger(n);
    hashing.AddFieldValue(v, 0, bftSignedInt32);
    hashing.CalculateRecordHash();
    const auto [it, inserted] = seen.emplace(hashing.CurrentHashValue(), n);
    if (!inserted) {
      a = it->second;
      b = n;
    }
  }
  ASSERT_GE(a, 0) << "no two integers with one hash found";
  const std::u16string left = Numbers({{a}});
  const std::u16string right = Numbers({{b}});
  const Values both = {platform::AnsiToWide(std::to_string(a)), platform::AnsiToWide(std::to_string(b))};
  Values sorted = both;
  std::sort(sorted.begin(), sorted.end());
  auto u = Set(Side(left), Side(right), autUnion, false);
  EXPECT_EQ(Run(*u), sorted);
  auto i = Set(Side(left), Side(right), autIntersect, false);
  EXPECT_EQ(Run(*i), Values{});
  auto e = Set(Side(left), Side(right), autExcept, false);
  EXPECT_EQ(Run(*e), Values{both[0]});
}

TEST_F(SetOperators, ColumnsArePairedByPositionOrByName) {
  const std::u16string l = rig.MakeTable(disk, u"L", {{u"X", aftInteger}, {u"Y", aftInteger}}, {{1, 2}});
  const std::u16string r = rig.MakeTable(disk, u"R", {{u"y", aftInteger}, {u"X", aftInteger}}, {{3, 4}});
  {
    // By position, up to the smaller column count; names from the left even
    // for rows of the right.
    auto u = Set(Side(l, {u"X", u"Y"}), Side(r, {u"y"}), autUnion, true);
    u->Execute(true);
    EXPECT_EQ(FieldNames(*u->ResultDataset()), Values{u"X"});
    EXPECT_EQ(Rows(*u->ResultDataset()), (std::vector<Values>{{u"1"}, {u"3"}}));
  }
  {
    // CORRESPONDING: equal names, letter case counting (Y and y are no pair).
    auto u = Set(Side(l, {u"X", u"Y"}), Side(r, {u"y", u"X"}), autUnion, true, true);
    u->Execute(true);
    EXPECT_EQ(FieldNames(*u->ResultDataset()), Values{u"X"});
    EXPECT_EQ(Rows(*u->ResultDataset()), (std::vector<Values>{{u"1"}, {u"4"}}));
  }
  {
    // CORRESPONDING BY: the listed names, letter case ignored.
    TDVEFields by;
    for (const char16_t* name : {u"y", u"x"}) {
      TDVESelectListItem item = ColumnItem(name);
      by.Append(item);
    }
    auto u = Set(Side(l, {u"X", u"Y"}), Side(r, {u"y", u"X"}), autUnion, true, true, &by);
    u->Execute(true);
    EXPECT_EQ(FieldNames(*u->ResultDataset()), (Values{u"Y", u"X"}));
    EXPECT_EQ(Rows(*u->ResultDataset()), (std::vector<Values>{{u"2", u"1"}, {u"3", u"4"}}));
  }
}

TEST_F(SetOperators, PairsOfIncompatibleOrUncomparableColumnsAreLeftOut) {
  const std::u16string l =
      rig.MakeTable(disk, u"L", {{u"N", aftInteger}, {u"D", aftDate}, {u"M", aftMemo}}, {{1, Variant::Null(), u"m"}});
  const std::u16string r = rig.MakeTable(disk, u"R", {{u"N", aftInteger}, {u"B", aftBoolean}, {u"M", aftMemo}},
                                         {{2, Variant::Null(), u"n"}});
  // A date and a logical have no common type; a memo is compared by no
  // INTERSECT, EXCEPT or UNION ALL.
  auto all = Set(Side(l, {u"N", u"D", u"M"}), Side(r, {u"N", u"B", u"M"}), autUnion, true);
  EXPECT_EQ(all->FieldCount(), 1);
  auto distinct = Set(Side(l, {u"N", u"D", u"M"}), Side(r, {u"N", u"B", u"M"}), autUnion, false);
  EXPECT_EQ(distinct->FieldCount(), 2);
  EXPECT_DVE_ERROR(Set(Side(l, {u"D"}), Side(r, {u"B"}), autUnion, false), 10339,
                   "Empty field list, item count = 0 - Native error: 10339");
}

TEST_F(SetOperators, ConstructionErrors) {
  const std::u16string t = Numbers({{1}});
  TDVEFields emptyBy;
  EXPECT_DVE_ERROR(Set(Side(t), Side(t), autUnion, false, true, &emptyBy), 10337,
                   "Empty field list, item count = 0 - Native error: 10337");
  TDVEFields unknown;
  TDVESelectListItem item = ColumnItem(u"NOPE");
  unknown.Append(item);
  EXPECT_DVE_ERROR(Set(Side(t), Side(t), autUnion, false, true, &unknown), 10339);
  // A child without result columns.
  EXPECT_DVE_ERROR(Set(rig.TableOperator(disk, t), Side(t), autExcept, false), 11985);
  EXPECT_DVE_ERROR(Set(Side(t), rig.TableOperator(disk, t), autExcept, false), 11986);
  std::string text;
  try {
    Set(Side(t), rig.TableOperator(disk, t), autIntersect, false);
  } catch (const EDVEException& e) {
    text = e.what();
  }
  EXPECT_EQ(text.rfind("Error in executing SELECT statement (UnionType = 1): ClassName = TDVEAOUnion, "
                       "RightAO.ClassName = ",
                       0),
            0u)
      << text;
}

TEST_F(SetOperators, OrderAndTopApplyToTheCombinedRows) {
  auto u = Set(Side(Numbers({{3}, {1}})), Side(Numbers({{2}, {5}})), autUnion, false);
  std::vector<TDVESortSpecification> order = {OrderItem(u"N", true)};
  u->SetOrderBy(order, u"");
  u->Execute(true);
  EXPECT_EQ(FirstColumn(*u->ResultDataset()), (Values{u"5", u"3", u"2", u"1"}));
  auto e = Set(Side(Numbers({{3}, {1}, {4}})), Side(Numbers({{1}})), autExcept, true);
  // TOP 1 of the first column, ascending.
  std::vector<TDVESortSpecification> byNumber = {OrderItem(u"", false, 1)};
  e->SetOrderBy(byNumber, u"");
  e->SetTopRowCount(-1, 1);
  e->Execute(true);
  EXPECT_EQ(FirstColumn(*e->ResultDataset()), (Values{u"3"}));
}

}  // namespace
}  // namespace dve
