// The engine dataset over the local cursor of a table, opened through the
// bound database's session as the table component opens it: the issue's
// filter on a bank query table, records written and read back through fields
// and BLOB streams, and the refusals of a temporary table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/tests/support/DatabaseErrors.h"
#include "engine/components/tests/support/TableDataSet.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;

// The table with ID integer, HV_BANK_QUERY_TYPE string(1) and NOTE memo.
void MakeTable(TableDataSet& d) {
  d.CreateTable({{u"ID", aftInteger}, {u"HV_BANK_QUERY_TYPE", aftString, 1}, {u"NOTE", aftMemo}});
}

void AppendRows(TDVEDataSet& d, int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    d.Append();
    d.FieldByName(u"ID")->SetAsInteger(i);
    d.FieldByName(u"HV_BANK_QUERY_TYPE")->SetAsString(i % 2 == 1 ? u"0" : u"1");
    d.Post();
  }
}

std::vector<int32_t> Ids(TDVEDataSet& d) {
  std::vector<int32_t> ids;
  for (d.First(); !d.Eof(); d.Next()) ids.push_back(d.FieldByName(u"ID")->AsInteger());
  return ids;
}

TEST(DataSetLocalCursorTest, TheFilterTextIsTheEnginesAndRecordsRoundTrip) {
  TableDataSet d(u"hv_bank_query_ds");
  MakeTable(d);
  d.Open();
  AppendRows(d, 4);
  EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 2, 3, 4}));

  d.SetFilter(u"hv_bank_query_type = '0'");
  d.SetFiltered(true);
  EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 3}));
  d.Next();
  d.SetFilterOptions(platform::foCaseInsensitive);
  EXPECT_EQ(d.FieldByName(u"ID")->AsInteger(), 1);
  d.SetFiltered(false);
  EXPECT_EQ(d.RecordCount(), 4);

  // FindRecord honours the filter text while the dataset stays unfiltered.
  d.SetFilter(u"hv_bank_query_type = '1'");
  d.Last();
  EXPECT_TRUE(d.FindFirst());
  EXPECT_EQ(d.FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_TRUE(d.FindNext());
  EXPECT_EQ(d.FieldByName(u"ID")->AsInteger(), 4);
  EXPECT_FALSE(d.Filtered());
  EXPECT_EQ(d.RecordCount(), 4);

  EXPECT_TRUE(d.Locate(u"ID", platform::Variant(int32_t{4}), 0));
  EXPECT_EQ(d.RecNo(), 4);
  EXPECT_TRUE(d.Lookup(u"ID", platform::Variant(int32_t{9}), u"HV_BANK_QUERY_TYPE").IsNull());
  EXPECT_EQ(d.RecNo(), 4);

  // A memo through the field's stream, back after the post.
  d.Edit();
  d.FieldByName(u"NOTE")->SetAsString(u"first note");
  d.Post();
  d.First();
  d.Last();
  EXPECT_EQ(d.FieldByName(u"NOTE")->AsString(), u"first note");
  TDVEVariant value;
  d.GetFieldValue(value, 2, false, true);
  EXPECT_EQ(value.DataSize(), 10);
  d.Edit();
  {
    auto stream = d.CreateBlobStream(d.FieldByName(u"NOTE"), platform::bmWrite);
    EXPECT_EQ(stream->Size(), 0);
  }
  d.Post();
  EXPECT_EQ(d.FieldByName(u"NOTE")->AsString(), u"first note");

  // Delete while editing cancels the edit first.
  d.Edit();
  d.FieldByName(u"ID")->SetAsInteger(40);
  d.Delete();
  EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 2, 3}));
}

TEST(DataSetLocalCursorTest, ATemporaryTableRefusesEditsAndDeletes) {
  TableDataSet d(u"temporary_result_ds", true);
  MakeTable(d);
  d.Open();
  AppendRows(d, 1);
  d.First();
  EXPECT_EQ(DatabaseErrorOf([&] { d.Edit(); }), "Cannot update record in temporary mode");
  EXPECT_EQ(d.State(), platform::dsBrowse);
  EXPECT_EQ(DatabaseErrorOf([&] { d.Delete(); }), "Cannot delete record in temporary mode");
  EXPECT_EQ(d.RecordCount(), 1);
}

TEST(DataSetLocalCursorTest, ADiskTableKeepsRecordsBookmarksAndMemos) {
  TempFolder dir;
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetDatabaseName("DataSetDisk");
  db->SetDatabaseFileName(platform::Utf8ToUtf16(dir.File("datasets.adb")));
  db->CreateDatabase();
  {
    TableDataSet d(u"hv_bank_query_disk");
    d.SetInMemory(false);
    d.SetDatabaseName("DataSetDisk");
    MakeTable(d);
    d.Open();
    AppendRows(d, 3);
    d.First();
    const platform::TBookmark first = d.GetBookmark();
    d.Last();
    d.Edit();
    d.FieldByName(u"NOTE")->SetAsString(u"on disk");
    const int fetches = d.OwnCursor()->Fetches;
    d.Post();
    EXPECT_EQ(d.OwnCursor()->Fetches, fetches);
    const platform::TBookmark last = d.GetBookmark();
    EXPECT_EQ(d.CompareBookmarks(first, last), -1);
    d.GotoBookmark(first);
    EXPECT_EQ(d.FieldByName(u"ID")->AsInteger(), 1);

    d.Close();
    d.Open();
    d.SetFilter(u"hv_bank_query_type = '0'");
    d.SetFiltered(true);
    EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 3}));
    d.Last();
    EXPECT_EQ(d.FieldByName(u"NOTE")->AsString(), u"on disk");
    d.Delete();
    d.SetFiltered(false);
    EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 2}));
  }
  db->Close();
}

// A cursor goes on from its row with what its last read found of the row's
// page: when every row of that page went meanwhile (through another cursor),
// the next row is the next page's first, not an old slot of the freed page.
TEST(DataSetLocalCursorTest, AReadAfterAnotherCursorEmptiedTheCurrentPageGoesToTheNextPage) {
  TempFolder dir;
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetDatabaseName("DataSetPages");
  db->SetDatabaseFileName(platform::Utf8ToUtf16(dir.File("pages.adb")));
  db->CreateDatabase();
  {
    // Rows of 1,500 bytes: two to a page.
    TableDataSet reader(u"wide_rows");
    reader.SetInMemory(false);
    reader.SetDatabaseName("DataSetPages");
    reader.CreateTable({{u"ID", aftInteger}, {u"PAD", aftString, 1500}});
    reader.Open();
    for (int32_t i = 1; i <= 8; ++i) {
      reader.Append();
      reader.FieldByName(u"ID")->SetAsInteger(i);
      reader.FieldByName(u"PAD")->SetAsString(std::u16string(1400, u'x'));
      reader.Post();
    }
    TableDataSet writer(u"wide_rows");
    writer.SetInMemory(false);
    writer.SetDatabaseName("DataSetPages");
    writer.Open();
    reader.First();
    reader.Next();
    reader.Next();
    ASSERT_EQ(reader.FieldByName(u"ID")->AsInteger(), 3);
    // The reader's page (rows 3 and 4) goes, and so does the next one.
    for (writer.First(); !writer.Eof();) {
      const int32_t id = writer.FieldByName(u"ID")->AsInteger();
      if (id >= 3 && id <= 6) {
        writer.Delete();
      } else {
        writer.Next();
      }
    }
    reader.Next();
    EXPECT_EQ(reader.FieldByName(u"ID")->AsInteger(), 7);
    reader.Next();
    EXPECT_EQ(reader.FieldByName(u"ID")->AsInteger(), 8);
    reader.Next();
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(Ids(writer), (std::vector<int32_t>{1, 2, 7, 8}));
  }
  db->Close();
}

}  // namespace
}  // namespace dve
