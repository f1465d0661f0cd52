// The local cursor's visible records and fields: the filter and the SQL
// filter, the key range, the projection, Locate and FindKey.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tests/support/LocalCursorRig.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExpression.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Variant.h"

namespace dve {
namespace {

using testing::Back;
using testing::kA;
using testing::kB;
using testing::kD;
using testing::LocalCursorRig;
using Ints = std::vector<int32_t>;

// Appends to whatever the list already holds, so a list that is used twice has to be cleared in
// between.
void Fill(TDVEWideStringList& list, const std::vector<const char16_t*>& items) {
  for (const char16_t* item : items) list.Add(item);
}

// Runs each test twice, once on a memory table and once on a disk table. The rig is a member, so
// each run starts with its own table and cursor.
class LocalCursorFilters : public ::testing::TestWithParam<Back> {
 protected:
  // Records 1 to 5, B "b1" to "b5".
  void SetUp() override {
    // Inserted out of order on purpose: a test that compares record order has to select an index
    // first, and the others sort what they read.
    for (int32_t a : {3, 1, 5, 2, 4}) ASSERT_EQ(rig.Insert(a, ("b" + std::to_string(a)).c_str()), 0);
  }
  // Parses the text against the rig's cursor, which supplies the field names. The caller owns the
  // result until it is moved into SetSQLFilter.
  std::unique_ptr<TDVEExpression> Filter(const char16_t* text) {
    auto e = std::make_unique<TDVEExpression>(rig.session.get(), nullptr);
    e->ParseForFilter(rig.cursor.get(), text, false, false);
    return e;
  }
  // For tests that select no index, where only the set of visible records matters and not the
  // order they come in.
  Ints SortedAs() {
    Ints as = rig.As();
    std::sort(as.begin(), as.end());
    return as;
  }
  LocalCursorRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backs, LocalCursorFilters, ::testing::Values(Back::Memory, Back::Disk),
                         [](const auto& info) { return std::string(testing::BackName(info.param)); });

TEST_P(LocalCursorFilters, DeactivatingRemovesTheFilterExceptWhileAnSQLFilterIsSet) {
  TDVELocalCursor& c = *rig.cursor;
  c.ActivateFilters(u"A > 2", false, false);
  EXPECT_EQ(SortedAs(), (Ints{3, 4, 5}));
  // The dataset's record count is the visible one.
  EXPECT_EQ(c.GetRecordCount(), 3);
  c.DeactivateFilters();
  EXPECT_EQ(SortedAs(), (Ints{1, 2, 3, 4, 5}));
  EXPECT_EQ(c.GetRecordCount(), 5);

  std::unique_ptr<TDVEExpression> sql = Filter(u"A < 5");
  // Kept only to compare identity later, since the move on the next line leaves sql empty.
  const TDVEBaseExpression* given = sql.get();
  EXPECT_EQ(c.SetSQLFilter(std::move(sql)), nullptr);
  // Both filters now apply together: A < 5 admits 1 to 4, A > 2 admits 3 to 5, and only 3 and 4
  // pass both.
  c.ActivateFilters(u"A > 2", false, false);
  EXPECT_EQ(SortedAs(), (Ints{3, 4}));
  // With an SQL filter set, this call leaves the ordinary filter in place. Had it been dropped, 1
  // and 2 would show up again beside 3 and 4.
  c.DeactivateFilters();
  EXPECT_EQ(SortedAs(), (Ints{3, 4}));
  EXPECT_NE(c.FilterExpression, nullptr);

  // The filter it replaces comes back to the caller.
  std::unique_ptr<TDVEBaseExpression> back = c.SetSQLFilter(Filter(u"A <> 4"));
  EXPECT_EQ(back.get(), given);
  // Setting null removes the SQL filter and returns the A <> 4 expression. The ordinary filter is
  // still there, and the next DeactivateFilters can now remove it.
  back = c.SetSQLFilter(nullptr);
  EXPECT_NE(back, nullptr);
  EXPECT_EQ(c.SQLFilterExpression, nullptr);
  c.DeactivateFilters();
  EXPECT_EQ(c.FilterExpression, nullptr);
  EXPECT_EQ(SortedAs(), (Ints{1, 2, 3, 4, 5}));
}

// The SQL layer parses its filter on a cursor of its own: the filter takes
// the cursor it is set on, and outlives the other one.
// (A BLOB field node reads its value through its cursor.)
TEST_P(LocalCursorFilters, AnSQLFilterIsBoundToTheCursorItIsSetOn) {
  // Only records 6 and 7 are given a D value, so the D half of the filter below has one record to
  // match and one to reject.
  ASSERT_EQ(rig.Insert(6, "b6", "six"), 0);
  ASSERT_EQ(rig.Insert(7, "b7", "seven"), 0);
  auto other = rig.NewCursor(*rig.session);
  other->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  auto sql = std::make_unique<TDVEExpression>(rig.session.get(), nullptr);
  sql->ParseForFilter(other.get(), u"D = 'six' OR B = 'b2'", false, false);
  // The cursor the filter was parsed on is closed and destroyed before the filter is used. If the
  // expression still referred to it, reading D during the scan would go through a dead object.
  other->CloseTable();
  other.reset();
  EXPECT_EQ(rig.cursor->SetSQLFilter(std::move(sql)), nullptr);
  rig.cursor->DisableRecordBitmap();
  // Record 2 passes through B and record 6 through its BLOB; record 7 has a BLOB too, but matches
  // neither half.
  EXPECT_EQ(SortedAs(), (Ints{2, 6}));
}

TEST_P(LocalCursorFilters, AFilterTextThatDoesNotParseLeavesNoFilter) {
  TDVELocalCursor& c = *rig.cursor;
  c.ActivateFilters(u"A > 2", false, false);
  EXPECT_EQ(SortedAs(), (Ints{3, 4, 5}));
  // The comparison lacks its right operand. The failed call also drops the earlier A > 2 filter,
  // so all five records are visible again.
  EXPECT_ANY_THROW(c.ActivateFilters(u"A >", false, false));
  EXPECT_EQ(c.FilterExpression, nullptr);
  EXPECT_EQ(SortedAs(), (Ints{1, 2, 3, 4, 5}));
}

TEST_P(LocalCursorFilters, RangesOnTheCurrentIndex) {
  TDVELocalCursor& c = *rig.cursor;
  // The range works on this index, which also fixes the order, so the results below are compared
  // unsorted.
  c.SetIndexName(u"ByA");
  struct Case {
    const char* what;
    int32_t start;  // 0: open
    int32_t end;    // 0: open
    bool startExclusive;
    bool endExclusive;
    Ints expected;
  };
  // 0 can stand for an open end because the smallest A in the table is 1.
  const Case cases[] = {
      {"start exclusive", 2, 4, true, false, {3, 4}},      {"both inclusive", 2, 4, false, false, {2, 3, 4}},
      {"end exclusive", 2, 4, false, true, {2, 3}},        {"only an end", 0, 3, false, false, {1, 2, 3}},
      {"only a start, exclusive", 4, 0, true, false, {5}},
  };
  for (const Case& k : cases) {
    // Each pass sets its range over the previous one without a reset, so the cases also show that
    // a new range replaces the old: {3, 4} is followed by {2, 3, 4}.
    c.ApplyRange(k.start ? rig.Key(k.start) : nullptr, k.end ? rig.Key(k.end) : nullptr, 1, 1, k.startExclusive,
                 k.endExclusive);
    EXPECT_EQ(rig.As(), k.expected) << k.what;
  }
  c.ResetRange();
  EXPECT_EQ(rig.As(), (Ints{1, 2, 3, 4, 5}));
}

TEST_P(LocalCursorFilters, AProjectionChoosesOrdersAndRenamesTheVisibleFields) {
  TDVELocalCursor& c = *rig.cursor;
  TDVEWideStringList names;
  TDVEWideStringList aliases;
  Fill(names, {u"B", u"A"});
  // An empty alias keeps the field's own name, so B stays B while A becomes X.
  Fill(aliases, {u"", u"X"});
  c.ApplyProjection(names, aliases);
  ASSERT_EQ(c.VisibleFieldDefs->GetCount(), 2);
  EXPECT_EQ(c.VisibleFieldDefs->GetDef(0)->Name(), u"B");
  EXPECT_EQ(c.VisibleFieldDefs->GetDef(0)->FieldNoReference, kB);
  EXPECT_EQ(c.VisibleFieldDefs->GetDef(1)->Name(), u"X");
  EXPECT_EQ(c.VisibleFieldDefs->GetDef(1)->FieldNoReference, kA);
  // Field numbers the dataset uses now count the visible fields.
  c.SetIndexName(u"ByA");
  // Leaves the cursor before the first record, so the grmNext read that follows fetches A = 1, the
  // lowest in ByA order.
  c.InternalFirst();
  ASSERT_EQ(c.GetRecordBuffer(grmNext), grrOK);
  char b[32] = {};
  int32_t a = 0;
  EXPECT_TRUE(c.GetFieldData(0, b, c.CurrentRecordBuffer));
  EXPECT_TRUE(c.GetFieldData(1, &a, c.CurrentRecordBuffer));
  EXPECT_EQ(std::string(b), "b1");
  EXPECT_EQ(a, 1);
}

TEST_P(LocalCursorFilters, ABLOBStreamOfAProjectedFieldOpensTheTableFieldItShows) {
  ASSERT_EQ(rig.Insert(6, "b6", "six"), 0);
  TDVELocalCursor& c = *rig.cursor;
  TDVEWideStringList names;
  TDVEWideStringList aliases;
  Fill(names, {u"D", u"A"});
  Fill(aliases, {u"", u""});
  c.ApplyProjection(names, aliases);
  c.InternalFirst();
  int32_t a = 0;
  // Field 1 is A in this projection. If no record matches, the loop ends with a holding some other
  // value, which the assertion after it catches.
  while (c.GetRecordBuffer(grmNext) == grrOK)
    if (c.GetFieldData(1, &a, c.CurrentRecordBuffer) && a == 6) break;
  ASSERT_EQ(a, 6);
  // Visible field 0 is D, which is field 2 in the table; the cursor has to translate the number
  // before it opens the stream.
  TDVEStream* s = c.InternalCreateBlobStream(false, 0, bomRead);
  // The value is copied out before the field is closed, because closing it ends the stream and s
  // must not be used afterwards.
  std::string value(static_cast<size_t>(s->Size()), '\0');
  s->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
  c.InternalCloseBLOB(0);
  EXPECT_EQ(value, "six");
  EXPECT_TRUE(c.BLOBStreams.empty());
}

// The SQL layer's field nodes read BLOB values by table field number.
TEST_P(LocalCursorFilters, ABLOBValueIsReadByTableFieldNumberUnderAProjection) {
  ASSERT_EQ(rig.Insert(6, "b6", "six"), 0);
  rig.Go(6);
  TDVELocalCursor& c = *rig.cursor;
  TDVEWideStringList names;
  TDVEWideStringList aliases;
  Fill(names, {u"D", u"A"});
  Fill(aliases, {u"", u""});
  c.ApplyProjection(names, aliases);
  TDVEVariant byVisible;
  // The third argument selects the numbering: false takes 0 as a visible field number, while true,
  // used below, takes kD as a table field number. Both lead to the same BLOB.
  c.GetFieldValue(byVisible, 0, false, true);
  EXPECT_EQ(byVisible.AsString(), "six");
  TDVEVariant byTable;
  c.GetFieldValue(byTable, kD, true, true);
  EXPECT_EQ(byTable.AsString(), "six");
  EXPECT_TRUE(c.BLOBStreams.empty());
  // A table field the projection leaves out has no stream to read through.
  names.Clear();
  // Without clearing, Fill would add to the old entries and D would still be projected.
  aliases.Clear();
  Fill(names, {u"A"});
  Fill(aliases, {u""});
  c.ApplyProjection(names, aliases);
  TDVEVariant hidden;
  EXPECT_DVE_ERROR(c.GetBLOBValue(hidden, kD), 10317,
                   "BLOB field is not visible - FieldNo = 2, TableName = T - Native error: 10317");
}

TEST_P(LocalCursorFilters, AProjectionThatCannotBeMadeLeavesTheVisibleFields) {
  TDVELocalCursor& c = *rig.cursor;
  struct Case {
    const char* what;
    std::vector<const char16_t*> names;
    std::vector<const char16_t*> aliases;
    int32_t code;
    std::string message;
  };
  // In the unknown name case the valid A comes before Z, so the check also covers a projection
  // that fails partway through.
  const Case cases[] = {
      {"lengths differ",
       {u"A", u"B"},
       {u""},
       10321,
       "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10321"},
      {"no fields", {}, {}, 10322, "No fields were specified while setting projection - Native error: 10322"},
      {"unknown name", {u"A", u"Z"}, {u"", u""}, 10323, "Cannot find field Z - Native error: 10323"},
  };
  for (const Case& k : cases) {
    TDVEWideStringList names;
    TDVEWideStringList aliases;
    Fill(names, k.names);
    Fill(aliases, k.aliases);
    EXPECT_DVE_ERROR(c.ApplyProjection(names, aliases), k.code, k.message) << k.what;
    // Stops the test before GetDef(kB) could index into a shortened list.
    ASSERT_EQ(c.VisibleFieldDefs->GetCount(), 3) << k.what;
    EXPECT_EQ(c.VisibleFieldDefs->GetDef(kB)->Name(), u"B") << k.what;
  }
}

TEST_P(LocalCursorFilters, ALocateMissKeepsThePosition) {
  TDVELocalCursor& c = *rig.cursor;
  ASSERT_TRUE(c.Locate(u"A", platform::Variant(3), false, false));
  EXPECT_EQ(rig.A(), 3);
  EXPECT_FALSE(c.Locate(u"A", platform::Variant(99), false, false));
  // Reads the record again from the cursor's position, so the check covers where the cursor stands
  // and not just what was left in the buffer.
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(rig.A(), 3);
  // Two key fields and one value: refused before the table is searched.
  EXPECT_DVE_ERROR(c.Locate(u"A;B", platform::Variant(3), false, false), 30112);
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(rig.A(), 3);
}

TEST_P(LocalCursorFilters, FindKeySearchesTheKeyBufferOnTheCurrentIndex) {
  TDVELocalCursor& c = *rig.cursor;
  c.SetIndexName(u"ByA");
  // FindKey takes its key from these two members, so both are set before the call.
  c.KeyFieldCount = 1;
  c.KeyBuffer = rig.Key(4);
  ASSERT_TRUE(c.FindKey(scEqual));
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(rig.A(), 4);
  c.KeyBuffer = rig.Key(99);
  // No record has A = 99, and the miss leaves the cursor on record 4, as the read after it
  // confirms.
  EXPECT_FALSE(c.FindKey(scEqual));
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(rig.A(), 4);
  // The key came from the rig, so the cursor is not left pointing at it when the test ends.
  c.KeyBuffer = nullptr;
}

}  // namespace
}  // namespace dve
