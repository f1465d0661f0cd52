// What the engine dataset offers the table and query components and the SQL
// layer: the index-field map and key entry, going to another dataset's
// record, the bulk deletion of the visible records, and the provider steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/tests/support/TestDataSet.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"

namespace dve {
namespace {

using namespace dve::testing;

// People 1 to 3 with an index on NAME.
std::unique_ptr<RowsCursor> IndexedCursor(const std::u16string& table = u"people") {
  auto defs = MakeFieldDefs({{u"ID", aftInteger, 0}, {u"NAME", aftString, 20}});
  auto cursor = std::make_unique<RowsCursor>(*defs, table);
  TDVEIndexDef* index = cursor->IndexDefs->AddCreated();
  index->SetName(u"BY_NAME");
  index->ObjectID = 7;
  index->SetColumnCount(1);
  index->GetIndexColumn(0).SetFieldName(u"NAME");
  for (int32_t i = 1; i <= 3; ++i) {
    cursor->AddRow([&](uint8_t* b) { cursor->SetFieldData(0, &i, b); });
  }
  return cursor;
}

std::string DatabaseErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::EDatabaseError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "nothing raised";
}

TEST(DataSetTableSupportTest, TheIndexFieldMapFollowsTheCursorsIndex) {
  TestDataSet d(nullptr);
  auto cursor = IndexedCursor();
  cursor->SetIndexName(u"BY_NAME");
  const int32_t nameSize = cursor->VisibleFieldDefs->GetDef(1)->MemoryDataSize;
  d.GiveCursor(std::move(cursor));
  d.Open();
  EXPECT_TRUE(d.IsIndexActive());
  EXPECT_EQ(d.IndexFieldMap(), std::vector<uint16_t>{2});
  EXPECT_EQ(d.KeySize(), nameSize);
  EXPECT_TRUE(d.IsIndexField(d.FieldByName(u"NAME")));
  EXPECT_FALSE(d.IsIndexField(d.FieldByName(u"ID")));

  d.BeginKeyEntry();
  EXPECT_DVE_ERROR(d.FieldByName(u"ID")->SetAsInteger(1), 20019,
                   "Field ID is not in the current index - Native error: 20019");
  d.FieldByName(u"NAME")->SetAsString(u"key");
  EXPECT_EQ(d.FieldByName(u"NAME")->AsString(), u"key");  // read from the key buffer
  d.EndKeyEntry();

  EXPECT_DVE_ERROR(d.SwitchIndex(u"NOPE"), 10325, "Cannot find index NOPE - Native error: 10325");
  d.SwitchIndex(u"");
  EXPECT_FALSE(d.IsIndexActive());
  EXPECT_TRUE(d.IndexFieldMap().empty());
  EXPECT_EQ(d.KeySize(), 0);
  EXPECT_GE(d.Cursor().ResetRangeCount, 2);
}

TEST(DataSetTableSupportTest, GotoCurrentTakesTheOtherDatasetsRecordOfTheSameTable) {
  TestDataSet a(nullptr), b(nullptr), other(nullptr);
  a.GiveCursor(IndexedCursor());
  b.GiveCursor(IndexedCursor());
  other.GiveCursor(IndexedCursor(u"others"));
  EXPECT_EQ(DatabaseErrorOf([&] { b.GotoCurrent(a); }), "Error in GoToCurrent - tables are not opened");
  a.Open();
  b.Open();
  other.Open();
  a.SetRecNo(3);
  b.GotoCurrent(a);
  EXPECT_EQ(b.FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_EQ(DatabaseErrorOf([&] { other.GotoCurrent(a); }), "Error in GoToCurrent - tables are different");
  EXPECT_EQ(other.FieldByName(u"ID")->AsInteger(), 1);
}

TEST(DataSetTableSupportTest, BulkDeletionTakesWhatTheViewShowsAndIsRefusedWithoutOne) {
  TestDataSet d(nullptr);
  EXPECT_DVE_ERROR(d.DeleteVisibleRecords(), 11304, "Dataset is not opened - Native error: 11304");
  d.GiveCursor(IndexedCursor());
  d.SetFilter(u"ID <> 2");
  d.Open();
  d.Cursor().Predicate = [&](const RowsCursor::Row& row) { return row.id != 2; };
  d.SetFiltered(true);
  d.SetReadOnly(true);
  EXPECT_DVE_ERROR(d.DeleteVisibleRecords(), 11305, "Dataset is in read only mode - Native error: 11305");
  d.SetReadOnly(false);
  d.DeleteVisibleRecords();
  ASSERT_EQ(d.Cursor().Rows.size(), 1u);
  EXPECT_EQ(d.Cursor().Rows[0].id, 2);
}

TEST(DataSetTableSupportTest, AProviderTransactionHoldsTheDatabaseUntilItEnds) {
  TestDataSet d(nullptr);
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
    TUpdateKind seenKind = ukModify;
    if (c.handler) {
      d.OnUpdateRecord = [&](platform::TDataSet*, TUpdateKind kind, TUpdateAction& action) {
        seenKind = kind;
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
