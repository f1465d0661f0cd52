// Editing through the engine dataset: the database's record events around
// posts and deletes, and the cursor's refusals as the platform's errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/tests/support/TestDataSet.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/db/DBError.h"

namespace dve {
namespace {

using namespace dve::testing;

std::unique_ptr<RowsCursor> PeopleCursor(int rows) {
  auto defs = MakeFieldDefs({{u"ID", aftInteger, 0}, {u"NAME", aftString, 20}});
  auto cursor = std::make_unique<RowsCursor>(*defs, u"people");
  for (int32_t i = 1; i <= rows; ++i) {
    cursor->AddRow([&](uint8_t* b) {
      cursor->SetFieldData(0, &i, b);
      const std::string name = "name" + std::to_string(i);
      cursor->SetFieldData(1, name.c_str(), b);
    });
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

class DataSetEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = std::make_unique<TestDataSet>(nullptr);
    d->GiveCursor(PeopleCursor(2));
    d->Open();
    db = d->Database();
    ASSERT_NE(db, nullptr);
  }
  void TearDown() override {
    if (db != nullptr) {
      db->BeforeInsertRecord = nullptr;
      db->AfterInsertRecord = nullptr;
      db->BeforeUpdateRecord = nullptr;
      db->AfterUpdateRecord = nullptr;
      db->BeforeDeleteRecord = nullptr;
      db->AfterDeleteRecord = nullptr;
    }
    d.reset();
  }
  std::unique_ptr<TestDataSet> d;
  TDVEDatabase* db = nullptr;
};

TEST_F(DataSetEditingTest, ABlockedInsertStoresNothingAndStaysInserting) {
  std::u16string seenTable;
  TDVEDataSet* seenSender = nullptr;
  int32_t seenId = 0;
  db->BeforeInsertRecord = [&](TDVEDataSet* sender, const std::u16string& table, TDVEFieldValues values, bool& abort) {
    seenSender = sender;
    seenTable = table;
    seenId = values[0]->AsInteger();
    abort = true;
  };
  d->Append();
  d->FieldByName(u"ID")->SetAsInteger(3);
  EXPECT_EQ(DatabaseErrorOf([&] { d->Post(); }), "Insert record is blocked by database event");
  EXPECT_EQ(d->State(), platform::dsInsert);
  EXPECT_EQ(d->Cursor().PostCount, 0);
  EXPECT_EQ(d->Cursor().Rows.size(), 2u);
  EXPECT_EQ(seenSender, d.get());
  EXPECT_EQ(seenTable, u"people");
  EXPECT_EQ(seenId, 3);
  d->Cancel();
}

TEST_F(DataSetEditingTest, TheAfterEventSeesWhatTheBeforeEventChanged) {
  struct Seen {
    std::string before, after, oldValue;
  };
  for (bool insert : {true, false}) {
    Seen seen;
    if (insert) {
      db->BeforeInsertRecord = [&](TDVEDataSet* sender, const std::u16string&, TDVEFieldValues v, bool&) {
        seen.before = v[1]->AsString();
        sender->FieldByName(u"NAME")->SetAsString(u"by handler");
      };
      db->AfterInsertRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues v) {
        seen.after = v[1]->AsString();
      };
      d->Append();
      d->FieldByName(u"ID")->SetAsInteger(3);
    } else {
      db->BeforeUpdateRecord = [&](TDVEDataSet* sender, const std::u16string&, TDVEFieldValues oldValues,
                                   TDVEFieldValues newValues, bool&) {
        seen.oldValue = oldValues[1]->AsString();
        seen.before = newValues[1]->AsString();
        sender->FieldByName(u"NAME")->SetAsString(u"by handler");
      };
      db->AfterUpdateRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, TDVEFieldValues v) {
        seen.after = v[1]->AsString();
      };
      d->First();
      d->Edit();
    }
    d->FieldByName(u"NAME")->SetAsString(u"typed");
    d->Post();
    EXPECT_EQ(seen.before, "typed") << insert;
    EXPECT_EQ(seen.after, "by handler") << insert;
    if (!insert) {
      EXPECT_EQ(seen.oldValue, "name1");
    }
    EXPECT_EQ(d->FieldByName(u"NAME")->AsString(), u"by handler") << insert;
  }
}

TEST_F(DataSetEditingTest, TheCursorsRefusalsBecomeThePlatformsErrors) {
  struct Case {
    const char* what;
    int32_t editCode, deleteCode;
    std::u16string message;
    std::string expected;
  };
  const Case cases[] = {
      {"edit of a temporary result", -9, 0, u"", "Cannot update record in temporary mode"},
      {"delete of a temporary result", 0, -10, u"", "Cannot delete record in temporary mode"},
      {"delete with a message", 0, -3, u"locked", "Error deleting record: locked"},
      {"changed by another", 0, -5, u"", "Error deleting record - record was modified by other process"},
      {"deleted by another", 0, -7, u"", "Error deleting record - record was deleted by other process"},
  };
  for (const Case& c : cases) {
    RowsCursor& cursor = d->Cursor();
    cursor.EditErrorCode = c.editCode;
    cursor.DeleteErrorCode = c.deleteCode;
    cursor.DeleteErrorMessage = c.message;
    const std::string got =
        c.editCode != 0 ? DatabaseErrorOf([&] { d->Edit(); }) : DatabaseErrorOf([&] { d->Delete(); });
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(cursor.Rows.size(), 2u) << c.what;
    if (d->State() != platform::dsBrowse) d->Cancel();
  }
}

TEST_F(DataSetEditingTest, DeleteWhileEditingCancelsTheEditFirst) {
  std::vector<int32_t> deletedIds;
  db->AfterDeleteRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues v) {
    deletedIds.push_back(v[0]->AsInteger());
  };
  d->Edit();
  d->FieldByName(u"ID")->SetAsInteger(99);
  d->Delete();
  EXPECT_EQ(d->Cursor().CancelCalls, std::vector<bool>{false});
  EXPECT_EQ(d->Cursor().PostCount, 0);
  // The values handed on are the record's, not the cancelled edit's.
  EXPECT_EQ(deletedIds, std::vector<int32_t>{1});
  ASSERT_EQ(d->Cursor().Rows.size(), 1u);
  EXPECT_EQ(d->FieldByName(u"ID")->AsInteger(), 2);
}

TEST(DataSetEditingCloseTest, ClosingWhileEditingCancelsTheEdit) {
  auto cursor = PeopleCursor(1);
  TestDataSet d(nullptr);
  d.LendCursor(cursor.get());
  d.Open();
  d.Edit();
  d.FieldByName(u"NAME")->SetAsString(u"unsaved");
  d.Close();
  EXPECT_EQ(cursor->CancelCalls, std::vector<bool>{false});
  EXPECT_EQ(cursor->PostCount, 0);
  char name[21] = {};
  ASSERT_TRUE(cursor->GetFieldData(1, name, cursor->Rows[0].fields.data()));
  EXPECT_STREQ(name, "name1");
}

TEST_F(DataSetEditingTest, APostTheCursorRefusesKeepsItsMessage) {
  d->Cursor().PostErrorCode = -8;
  d->Cursor().PostErrorMessage = u"Check failed";
  d->Append();
  d->FieldByName(u"ID")->SetAsInteger(5);
  EXPECT_EQ(DatabaseErrorOf([&] { d->Post(); }), "Check failed");
  EXPECT_EQ(d->State(), platform::dsInsert);
  d->Cancel();
  EXPECT_EQ(d->Cursor().CancelCalls, std::vector<bool>{true});
}

}  // namespace
}  // namespace dve
