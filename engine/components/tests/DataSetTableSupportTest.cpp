// What the engine dataset offers the table and query components and the SQL
// layer: the index-field map and key entry, going to another dataset's
// record, the bulk deletion of the visible records, and the provider steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/tests/support/DatabaseErrors.h"
#include "engine/components/tests/support/TableDataSet.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"

namespace dve {
namespace {

using namespace dve::testing;

// People 1 to 3 named "c", "a", "b", with an index on NAME.
void MakeIndexed(TableDataSet& d) {
  // The rows go in out of name order: by ID they read 1, 2, 3 and by NAME 2, 3, 1, so a list of
  // IDs tells which order the cursor is following.
  d.CreateTable({{u"ID", aftInteger}, {u"NAME", aftString, 20}}, {{u"BY_NAME", u"NAME"}});
  d.Open();
  d.AppendRecord({{u"ID", 1}, {u"NAME", u"c"}});
  d.AppendRecord({{u"ID", 2}, {u"NAME", u"a"}});
  d.AppendRecord({{u"ID", 3}, {u"NAME", u"b"}});
  d.First();
}

TEST(DataSetTableSupportTest, TheIndexFieldMapFollowsTheCursorsIndex) {
  TableDataSet d(u"ds_indexmap");
  MakeIndexed(d);
  EXPECT_FALSE(d.IsIndexActive());
  d.SwitchIndex(u"BY_NAME");
  EXPECT_TRUE(d.IsIndexActive());
  // The map holds field numbers counted from one, so NAME, the second field, is 2; GetDef counts
  // from zero and finds the same field at 1.
  EXPECT_EQ(d.IndexFieldMap(), std::vector<uint16_t>{2});
  EXPECT_EQ(d.KeySize(), d.Handle()->VisibleFieldDefs->GetDef(1)->MemoryDataSize);
  EXPECT_TRUE(d.IsIndexField(d.FieldByName(u"NAME")));
  EXPECT_FALSE(d.IsIndexField(d.FieldByName(u"ID")));
  EXPECT_EQ(d.Ids(), (std::vector<int32_t>{2, 3, 1}));

  // Until EndKeyEntry, field values are written to and read from the key buffer instead of the
  // record. ID is refused because BY_NAME covers NAME alone.
  d.BeginKeyEntry();
  EXPECT_DVE_ERROR(d.FieldByName(u"ID")->SetAsInteger(1), 20019,
                   "Field ID is not in the current index - Native error: 20019");
  d.FieldByName(u"NAME")->SetAsString(u"key");
  EXPECT_EQ(d.FieldByName(u"NAME")->AsString(), u"key");  // read from the key buffer
  d.EndKeyEntry();

  EXPECT_DVE_ERROR(d.SwitchIndex(u"NOPE"), 10325, "Cannot find index NOPE - Native error: 10325");
  // An empty name goes back to no index: the map empties, the key size drops to 0 and the rows
  // come in the order they were appended.
  d.SwitchIndex(u"");
  EXPECT_FALSE(d.IsIndexActive());
  EXPECT_TRUE(d.IndexFieldMap().empty());
  EXPECT_EQ(d.KeySize(), 0);
  EXPECT_EQ(d.Ids(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(DataSetTableSupportTest, GotoCurrentTakesTheOtherDatasetsRecordOfTheSameTable) {
  TableDataSet a(u"ds_gotocurrent"), other(u"ds_gotocurrent_other");
  MakeIndexed(a);
  MakeIndexed(other);
  TableDataSet b(u"ds_gotocurrent");  // the same table, not made again
  EXPECT_EQ(DatabaseErrorOf([&] { b.GotoCurrent(a); }), "Error in GoToCurrent - tables are not opened");
  b.Open();
  a.SetRecNo(3);
  b.GotoCurrent(a);
  EXPECT_EQ(b.FieldByName(u"ID")->AsInteger(), 3);
  // This table has the same fields and rows as the other one, so a matching structure is not
  // enough. The refusal also leaves the dataset on its own record 1.
  EXPECT_EQ(DatabaseErrorOf([&] { other.GotoCurrent(a); }), "Error in GoToCurrent - tables are different");
  EXPECT_EQ(other.FieldByName(u"ID")->AsInteger(), 1);
}

TEST(DataSetTableSupportTest, BulkDeletionTakesWhatTheViewShowsAndIsRefusedWithoutOne) {
  TableDataSet d(u"ds_bulkdelete");
  EXPECT_DVE_ERROR(d.DeleteVisibleRecords(), 11304, "Dataset is not opened - Native error: 11304");
  MakeIndexed(d);
  // The filter lets IDs 1 and 3 through, so once they are deleted and the filter is off, record 2
  // is the one left.
  d.SetFilter(u"ID <> 2");
  d.SetFiltered(true);
  d.SetReadOnly(true);
  EXPECT_DVE_ERROR(d.DeleteVisibleRecords(), 11305, "Dataset is in read only mode - Native error: 11305");
  d.SetReadOnly(false);
  d.DeleteVisibleRecords();
  d.SetFiltered(false);
  EXPECT_EQ(d.Ids(), std::vector<int32_t>{2});
}

TEST(DataSetTableSupportTest, AProviderTransactionHoldsTheDatabaseUntilItEnds) {
  TableDataSet d(u"ds_provider");  // its table is never made
  // The dataset is still closed: starting the transaction attaches the database under the provider
  // use, and ending it gives that use up, after which Database() is null again.
  d.PSStartTransaction();
  TDVEDatabase* db = d.Database();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(d.DatabaseUse(dbuse::kProvider));
  EXPECT_TRUE(d.PSInTransaction());
  d.PSEndTransaction(false);
  EXPECT_FALSE(d.DatabaseUse(dbuse::kProvider));
  EXPECT_EQ(d.Database(), nullptr);
  EXPECT_FALSE(d.PSInTransaction());
}

TEST(DataSetTableSupportTest, AnUpdateCountsAsHandledOnlyWhenApplied) {
  struct Case {
    bool handler;
    TUpdateAction action;
    bool handled;
  };
  const Case cases[] = {{false, uaFail, false}, {true, uaFail, false}, {true, uaSkip, false}, {true, uaApplied, true}};
  for (const Case& c : cases) {
    TDVEDataSet d(nullptr);
    // Starts as a kind other than the one passed below, so ukDelete at the end shows that the
    // handler ran and was given the caller's kind.
    TUpdateKind seenKind = ukModify;
    if (c.handler) {
      d.OnUpdateRecord = [&](platform::TDataSet*, TUpdateKind kind, TUpdateAction& action) {
        seenKind = kind;
        // The action arrives preset to uaFail, so a handler that leaves it alone counts the same
        // as having no handler.
        EXPECT_EQ(action, uaFail);
        action = c.action;
      };
    }
    EXPECT_EQ(d.PSUpdateRecord(ukDelete, nullptr), c.handled);
    if (c.handler) {
      EXPECT_EQ(seenKind, ukDelete);
    }
  }
}

}  // namespace
}  // namespace dve
