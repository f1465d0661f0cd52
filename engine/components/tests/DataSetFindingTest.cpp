// Filters and finding through the engine dataset: what reaches the cursor's
// filter and search, and where the dataset stands afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/components/tests/support/TestDataSet.h"
#include "platform/rtl/ExceptionHandler.h"

namespace dve {
namespace {

using namespace dve::testing;

// Rows 1 to 4 with query types "0", "1", "0", "1".
std::unique_ptr<RowsCursor> QueriesCursor() {
  auto defs = MakeFieldDefs({{u"ID", aftInteger, 0}, {u"HV_BANK_QUERY_TYPE", aftString, 1}});
  auto cursor = std::make_unique<RowsCursor>(*defs, u"hv_bank_query");
  for (int32_t i = 1; i <= 4; ++i) {
    cursor->AddRow([&](uint8_t* b) {
      cursor->SetFieldData(0, &i, b);
      const char* type = i % 2 == 1 ? "0" : "1";
      cursor->SetFieldData(1, type, b);
    });
  }
  // The filter text's meaning, as the cursor's expression would give it.
  RowsCursor* c = cursor.get();
  cursor->Predicate = [c](const RowsCursor::Row& row) {
    char type[2] = {};
    c->GetFieldData(1, type, row.fields.data());
    return std::strcmp(type, "0") == 0;
  };
  return cursor;
}

class DataSetFindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = std::make_unique<TestDataSet>(nullptr);
    d->GiveCursor(QueriesCursor());
    d->SetFilter(u"hv_bank_query_type = '0'");
  }
  int32_t Id() { return d->FieldByName(u"ID")->AsInteger(); }
  std::unique_ptr<TestDataSet> d;
};

TEST_F(DataSetFindingTest, AFilteredDatasetShowsOnlyItsRecordsAndReappliesNewOptions) {
  d->SetFiltered(true);
  d->Open();
  RowsCursor& c = d->Cursor();
  EXPECT_EQ(c.FilterText, u"hv_bank_query_type = '0'");
  EXPECT_FALSE(c.FilterCaseInsensitive);
  EXPECT_TRUE(c.FilterPartialKey);
  EXPECT_EQ(d->RecordCount(), 2);
  EXPECT_EQ(Id(), 1);
  d->Next();
  EXPECT_EQ(Id(), 3);
  d->Next();
  EXPECT_TRUE(d->Eof());

  const int activations = c.ActivateCount;
  d->SetFilterOptions(platform::foCaseInsensitive | platform::foNoPartialCompare);
  EXPECT_EQ(c.ActivateCount, activations + 1);
  EXPECT_TRUE(c.FilterCaseInsensitive);
  EXPECT_FALSE(c.FilterPartialKey);
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(d->RecNo(), 1);
  // The same options again change nothing but the position.
  d->Next();
  d->SetFilterOptions(platform::foCaseInsensitive | platform::foNoPartialCompare);
  EXPECT_EQ(c.ActivateCount, activations + 1);
  EXPECT_EQ(Id(), 1);

  d->SetFiltered(false);
  EXPECT_EQ(d->RecordCount(), 4);
}

TEST_F(DataSetFindingTest, FindRecordSearchesWithTheFilterAndLeavesTheDatasetUnfiltered) {
  d->Open();
  d->Next();  // on 2, which the filter would hide
  RowsCursor& c = d->Cursor();
  bool filteredDuringFetch = false;
  c.Predicate = [&, inner = c.Predicate](const RowsCursor::Row& row) {
    filteredDuringFetch = true;
    return inner(row);
  };
  EXPECT_TRUE(d->FindNext());
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(filteredDuringFetch);
  EXPECT_FALSE(c.FilterActive);
  EXPECT_FALSE(d->Filtered());
  EXPECT_EQ(d->RecordCount(), 4);
  EXPECT_TRUE(d->FindFirst());
  EXPECT_EQ(Id(), 1);
  EXPECT_TRUE(d->FindLast());
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(d->FindNext());
  EXPECT_EQ(Id(), 3);
  // The search's scratch buffer is gone; the cursor must not write into it.
  d->Refresh();
  EXPECT_EQ(Id(), 3);
  d->Next();
  EXPECT_EQ(Id(), 4);
}

TEST_F(DataSetFindingTest, LocatePassesItsOptionsAndAFailureStaysPut) {
  d->Open();
  RowsCursor& c = d->Cursor();
  int afterScrolls = 0;
  d->AfterScroll = [&](platform::TDataSet*) { ++afterScrolls; };
  struct Case {
    platform::TLocateOptions options;
    bool caseInsensitive, partialKey;
  };
  const Case cases[] = {{0, false, false},
                        {platform::loCaseInsensitive, true, false},
                        {platform::loPartialKey, false, true},
                        {platform::loCaseInsensitive | platform::loPartialKey, true, true}};
  for (const Case& k : cases) {
    c.LocateTarget = 3;
    d->First();
    afterScrolls = 0;
    EXPECT_TRUE(d->Locate(u"ID", platform::Variant(3), k.options));
    ASSERT_FALSE(c.LocateCalls.empty());
    EXPECT_EQ(c.LocateCalls.back().keyFields, u"ID");
    EXPECT_EQ(c.LocateCalls.back().caseInsensitive, k.caseInsensitive);
    EXPECT_EQ(c.LocateCalls.back().partialKey, k.partialKey);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(afterScrolls, 1);
  }
  c.LocateTarget = -1;
  d->SetRecNo(2);
  afterScrolls = 0;
  EXPECT_FALSE(d->Locate(u"ID", platform::Variant(9), 0));
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(afterScrolls, 0);
  d->Next();
  EXPECT_EQ(Id(), 3);
}

TEST_F(DataSetFindingTest, LookupNeverMovesTheCurrentRecord) {
  d->Open();
  RowsCursor& c = d->Cursor();
  d->SetRecNo(2);
  int scrolls = 0;
  d->BeforeScroll = [&](platform::TDataSet*) { ++scrolls; };
  d->AfterScroll = [&](platform::TDataSet*) { ++scrolls; };
  c.LocateTarget = -1;
  EXPECT_TRUE(d->Lookup(u"ID", platform::Variant(9), u"HV_BANK_QUERY_TYPE").IsNull());
  c.LocateTarget = 3;
  const platform::Variant found = d->Lookup(u"ID", platform::Variant(3), u"ID;HV_BANK_QUERY_TYPE");
  ASSERT_TRUE(found.IsArray());
  EXPECT_EQ(found.Items()[0], platform::Variant(3));
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(scrolls, 0);
  // The next move starts from the record shown, not from the one found.
  d->Next();
  EXPECT_EQ(Id(), 3);
  d->Prior();
  d->Prior();
  EXPECT_EQ(Id(), 1);
}

TEST_F(DataSetFindingTest, AFilterHandlerThatRaisesIsReportedAndItsAnswerKept) {
  std::vector<std::string> reported;
  auto previous = platform::SetApplicationExceptionHook([&](platform::TObject*, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  d->SetFilter(u"");
  d->SetOnFilterRecord([&](platform::TDataSet* ds, bool& accept) {
    const int32_t id = ds->FieldByName(u"ID")->AsInteger();
    accept = id != 2;
    if (id == 4) throw std::runtime_error("handler failed");
  });
  d->SetFiltered(true);
  d->Open();
  std::vector<int32_t> ids;
  for (d->First(); !d->Eof(); d->Next()) ids.push_back(Id());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "handler failed");
  // Unassigning the handler reaches the cursor's hook at once.
  d->SetOnFilterRecord(nullptr);
  EXPECT_FALSE(d->Cursor().FilterRecord);
  EXPECT_EQ(d->RecordCount(), 4);
  platform::SetApplicationExceptionHook(std::move(previous));
}

}  // namespace
}  // namespace dve
