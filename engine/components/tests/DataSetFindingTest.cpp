// Filters and finding through the engine dataset over a table's local
// cursor: the records the engine lets through and where the dataset stands
// afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/tests/support/TableDataSet.h"
#include "platform/rtl/ExceptionHandler.h"

namespace dve {
namespace {

using namespace dve::testing;

// ID 1 to 4 with query types "a", "A", "b", "a" and names "abc", "ABD",
// "xyz", "abe".
class DataSetFindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = std::make_unique<TableDataSet>(u"ds_finding");
    d->CreateTable({{u"ID", aftInteger}, {u"HV_BANK_QUERY_TYPE", aftString, 1}, {u"NAME", aftString, 10}});
    d->Open();
    const char16_t* types[] = {u"a", u"A", u"b", u"a"};
    const char16_t* names[] = {u"abc", u"ABD", u"xyz", u"abe"};
    for (int32_t i = 0; i < 4; ++i) {
      d->AppendRecord({{u"ID", i + 1}, {u"HV_BANK_QUERY_TYPE", types[i]}, {u"NAME", names[i]}});
    }
    d->First();
  }
  int32_t Id() { return d->FieldByName(u"ID")->AsInteger(); }
  std::unique_ptr<TableDataSet> d;
};

TEST_F(DataSetFindingTest, AFilteredDatasetShowsOnlyItsRecordsAndReappliesNewOptions) {
  d->SetFilter(u"hv_bank_query_type = 'a'");
  d->SetFiltered(true);
  EXPECT_EQ(d->Ids(), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(d->RecordCount(), 2);
  d->Last();
  d->SetFilterOptions(platform::foCaseInsensitive);
  // Applied again at once, and the dataset is on its first record.
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(d->RecNo(), 1);
  EXPECT_EQ(d->Ids(), (std::vector<int32_t>{1, 2, 4}));
  d->SetFiltered(false);
  EXPECT_EQ(d->RecordCount(), 4);
}

TEST_F(DataSetFindingTest, FindRecordSearchesWithTheFilterAndLeavesTheDatasetUnfiltered) {
  d->SetFilter(u"hv_bank_query_type = 'a'");
  d->Last();
  EXPECT_TRUE(d->FindFirst());
  EXPECT_EQ(Id(), 1);
  EXPECT_FALSE(d->Filtered());
  EXPECT_EQ(d->RecordCount(), 4);
  EXPECT_TRUE(d->FindNext());
  EXPECT_EQ(Id(), 4);
  EXPECT_TRUE(d->FindLast());
  EXPECT_EQ(Id(), 4);
  EXPECT_FALSE(d->FindNext());
  EXPECT_EQ(Id(), 4);
  // The search's scratch buffer is gone; the cursor must not write into it.
  d->Refresh();
  EXPECT_EQ(Id(), 4);
  d->Prior();
  EXPECT_EQ(Id(), 3);
}

TEST_F(DataSetFindingTest, FindNextFromAHiddenRecordFindsTheNextShownOne) {
  d->SetFilter(u"hv_bank_query_type = 'a'");
  d->First();
  d->Next();
  d->Next();
  ASSERT_EQ(Id(), 3);
  EXPECT_TRUE(d->FindNext());
  EXPECT_EQ(Id(), 4);
  d->Last();
  d->Prior();
  ASSERT_EQ(Id(), 3);
  EXPECT_TRUE(d->FindPrior());
  EXPECT_EQ(Id(), 1);
}

TEST_F(DataSetFindingTest, LocateHonoursItsOptionsAndAFailureStaysPut) {
  int afterScrolls = 0;
  d->AfterScroll = [&](platform::TDataSet*) { ++afterScrolls; };
  struct Case {
    const char16_t* key;
    platform::TLocateOptions options;
    int32_t found;  // 0: none
  };
  const Case cases[] = {
      {u"AB", platform::loCaseInsensitive | platform::loPartialKey, 1},
      {u"AB", platform::loPartialKey, 2},
      {u"AB", 0, 0},
      {u"abd", platform::loCaseInsensitive, 2},
      {u"abd", 0, 0},
      {u"ab", platform::loPartialKey, 1},
  };
  for (const Case& c : cases) {
    d->SetRecNo(3);
    afterScrolls = 0;
    EXPECT_EQ(d->Locate(u"NAME", platform::Variant(c.key), c.options), c.found != 0) << int(c.options);
    EXPECT_EQ(Id(), c.found != 0 ? c.found : 3);
    EXPECT_EQ(afterScrolls, c.found != 0 ? 1 : 0);
  }
  // After a failed search the next move starts from the record shown.
  d->SetRecNo(3);
  EXPECT_FALSE(d->Locate(u"NAME", platform::Variant(u"none"), 0));
  d->Next();
  EXPECT_EQ(Id(), 4);
}

TEST_F(DataSetFindingTest, LookupNeverMovesTheCurrentRecord) {
  d->SetRecNo(2);
  int scrolls = 0;
  d->BeforeScroll = [&](platform::TDataSet*) { ++scrolls; };
  d->AfterScroll = [&](platform::TDataSet*) { ++scrolls; };
  EXPECT_TRUE(d->Lookup(u"ID", platform::Variant(int32_t{9}), u"NAME").IsNull());
  const platform::Variant found = d->Lookup(u"ID", platform::Variant(int32_t{3}), u"ID;NAME");
  ASSERT_TRUE(found.IsArray());
  ASSERT_EQ(found.Items().size(), 2u);
  EXPECT_EQ(found.Items()[1], platform::Variant(u"xyz"));
  EXPECT_EQ(d->Lookup(u"ID", platform::Variant(int32_t{4}), u"NAME"), platform::Variant(u"abe"));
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
  d->SetOnFilterRecord([&](platform::TDataSet* ds, bool& accept) {
    const int32_t id = ds->FieldByName(u"ID")->AsInteger();
    accept = id != 2;
    if (id == 4) throw std::runtime_error("handler failed");
  });
  d->SetFiltered(true);
  EXPECT_EQ(d->Ids(), (std::vector<int32_t>{1, 3, 4}));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "handler failed");
  // Unassigning the handler reaches the cursor's hook at once.
  d->SetOnFilterRecord(nullptr);
  EXPECT_EQ(d->RecordCount(), 4);
  platform::SetApplicationExceptionHook(std::move(previous));
}

}  // namespace
}  // namespace dve
