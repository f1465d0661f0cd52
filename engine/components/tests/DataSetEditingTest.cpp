// Editing through the engine dataset over a table's local cursor: the
// database's record events around posts and deletes, and the cursor's
// refusals as the platform's errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/tests/support/DatabaseErrors.h"
#include "engine/components/tests/support/TableDataSet.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/db/DBError.h"

namespace dve {
namespace {

using namespace dve::testing;

// People 1 and 2 named "name1" and "name2".
void MakePeople(TableDataSet& d, const char16_t* notNull = nullptr) {
  d.CreateTable({{u"ID", aftInteger}, {u"NAME", aftString, 20}}, {}, notNull);
  d.Open();
  d.AppendRecord({{u"ID", 1}, {u"NAME", u"name1"}});
  d.AppendRecord({{u"ID", 2}, {u"NAME", u"name2"}});
  // Appending leaves the dataset on the last person, so this puts each test on ID 1 at its start.
  d.First();
}

// The fixture owns the dataset and only borrows the database from it. Tests install handlers on
// that database which capture their own locals by reference, so the handlers must not outlive the
// test body.
class DataSetEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = std::make_unique<TableDataSet>(u"ds_editing");
    MakePeople(*d);
    db = d->Database();
    ASSERT_NE(db, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and db is then null.
    if (db != nullptr) {
      db->BeforeInsertRecord = nullptr;
      db->AfterInsertRecord = nullptr;
      db->BeforeUpdateRecord = nullptr;
      db->AfterUpdateRecord = nullptr;
      db->BeforeDeleteRecord = nullptr;
      db->AfterDeleteRecord = nullptr;
    }
    // The dataset goes last, because the handlers above are cleared through a pointer obtained
    // from it.
    d.reset();
  }
  std::unique_ptr<TableDataSet> d;
  TDVEDatabase* db = nullptr;
};

TEST_F(DataSetEditingTest, ABlockedInsertStoresNothingAndStaysInserting) {
  std::u16string seenTable;
  TDVEDataSet* seenSender = nullptr;
  int32_t seenId = 0;
  db->BeforeInsertRecord = [&](TDVEDataSet* sender, const std::u16string& table, TDVEFieldValues values, bool& abort) {
    seenSender = sender;
    seenTable = table;
    // The values follow the order of the table's columns: index 0 is ID and index 1 is NAME.
    seenId = values[0]->AsInteger();
    abort = true;
  };
  d->Append();
  d->FieldByName(u"ID")->SetAsInteger(3);
  // The abort flag set by the handler surfaces as an error from Post. The dataset stays in
  // dsInsert with the record unposted, so Cancel has to come before the stored rows are counted.
  EXPECT_EQ(DatabaseErrorOf([&] { d->Post(); }), "Insert record is blocked by database event");
  EXPECT_EQ(d->State(), platform::dsInsert);
  EXPECT_EQ(seenSender, d.get());
  EXPECT_EQ(seenTable, u"ds_editing");
  EXPECT_EQ(seenId, 3);
  d->Cancel();
  EXPECT_EQ(d->RecordCount(), 2);
  EXPECT_EQ(d->Ids(), (std::vector<int32_t>{1, 2}));
}

TEST_F(DataSetEditingTest, TheAfterEventSeesWhatTheBeforeEventChanged) {
  struct Seen {
    std::string before, after, oldValue;
  };
  // The insert handlers from the first pass stay installed during the second, but they refer to a
  // Seen that no longer exists. The second pass must therefore only update and never insert.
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
        // The handler writes through the sender's field while the post is under way. NAME goes
        // from "typed", which the before event reads first, to "by handler", which the after event
        // receives.
        sender->FieldByName(u"NAME")->SetAsString(u"by handler");
      };
      db->AfterUpdateRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, TDVEFieldValues v) {
        seen.after = v[1]->AsString();
      };
      // Back to ID 1, whose stored name "name1" is what the update event must hand over as the old
      // value.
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
    // The stored record has the handler's value too.
    d->First();
    d->Refresh();
    EXPECT_TRUE(d->Locate(u"NAME", platform::Variant(u"by handler"), 0)) << insert;
  }
}

// The appends in MakePeople succeed on the temporary table, so inserting is still allowed there.
// Edit itself raises the error rather than a later Post, which is why the state is still dsBrowse.
TEST(DataSetEditingTemporaryTest, ATemporaryTableRefusesEditsAndDeletes) {
  TableDataSet d(u"ds_temporary_result", true);
  MakePeople(d);
  EXPECT_EQ(DatabaseErrorOf([&] { d.Edit(); }), "Cannot update record in temporary mode");
  EXPECT_EQ(d.State(), platform::dsBrowse);
  EXPECT_EQ(DatabaseErrorOf([&] { d.Delete(); }), "Cannot delete record in temporary mode");
  EXPECT_EQ(d.RecordCount(), 2);
}

TEST_F(DataSetEditingTest, DeleteWhileEditingCancelsTheEditFirst) {
  std::vector<int32_t> deletedIds;
  db->AfterDeleteRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues v) {
    deletedIds.push_back(v[0]->AsInteger());
  };
  int cancels = 0;
  d->AfterCancel = [&](platform::TDataSet*) { ++cancels; };
  d->Edit();
  // The 99 is never posted. Delete cancels the edit once, then removes the record as stored, so
  // the event reports ID 1 and only ID 2 remains.
  d->FieldByName(u"ID")->SetAsInteger(99);
  d->Delete();
  EXPECT_EQ(cancels, 1);
  // The values handed on are the record's, not the cancelled edit's.
  EXPECT_EQ(deletedIds, std::vector<int32_t>{1});
  EXPECT_EQ(d->Ids(), std::vector<int32_t>{2});
}

// Reopening lands on the first record, ID 1, so reading "name1" there shows that Close dropped the
// unsaved text instead of posting it.
TEST(DataSetEditingCloseTest, ClosingWhileEditingCancelsTheEdit) {
  TableDataSet d(u"ds_close_editing");
  MakePeople(d);
  d.Edit();
  d.FieldByName(u"NAME")->SetAsString(u"unsaved");
  d.Close();
  d.Open();
  EXPECT_EQ(d.FieldByName(u"NAME")->AsString(), u"name1");
}

TEST(DataSetEditingRefusedTest, APostTheTableRefusesKeepsItsMessageAndTheInsert) {
  TableDataSet d(u"ds_refused_post");
  MakePeople(d, u"NAME");
  // The platform would refuse first: the NOT NULL constraint made the field
  // required. Without that the table refuses.
  EXPECT_TRUE(d.FieldByName(u"NAME")->Required());
  // With the field's own check off, Post gets as far as the table. NAME is left unset below, so
  // its NULL is what breaks the constraint.
  d.FieldByName(u"NAME")->SetRequired(false);
  d.Append();
  d.FieldByName(u"ID")->SetAsInteger(5);
  // The cursor's own message for its refusal, as it left it.
  EXPECT_EQ(DatabaseErrorOf([&] { d.Post(); }),
            "Error adding record, table name = ds_refused_post, InMemory = -1, Temporary = 0\r\n"
            "Constraint 'NotNull' violated. Value in field 'NAME' cannot be null - Native error: 30026");
  // A refusal by the table leaves the insert open, just as a blocked event does, and Cancel then
  // discards ID 5.
  EXPECT_EQ(d.State(), platform::dsInsert);
  d.Cancel();
  EXPECT_EQ(d.Ids(), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace dve
