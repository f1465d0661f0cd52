#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Convert.h"
#include "platform/tests/RowsDataSet.h"

namespace {

using namespace platform;
using dovra_test::TRowsDataSet;

const std::vector<dovra_test::TColumn> kColumns = {
    {u"id", ftInteger},
    {u"name", ftWideString, 20},
    {u"kind", ftInteger},
};

// The rows dataset with the unheard next in reach, counting the scroll
// events it is sent.
class TUnheardRows : public TRowsDataSet {
 public:
  using TDataSet::NextUnheard;
  using TRowsDataSet::TRowsDataSet;
  int scrollEvents = 0;

 protected:
  void DataEvent(TDataEvent event, intptr_t info) override {
    if (event == deDataSetScroll) ++scrollEvents;
    TRowsDataSet::DataEvent(event, info);
  }
};

// A dataset of rows id 1..count, named "n<id>", kind id % 3, that logs
// every Before/After event and scroll.
struct TFixture {
  explicit TFixture(int rows) {
    for (int i = 1; i <= rows; ++i) ds->AddRow({Variant(i), Variant(u"n" + IntToStr(i)), Variant(i % 3)});
    auto log = [this](const char* name) { return [this, name](TDataSet*) { events.push_back(name); }; };
    ds->BeforeOpen = log("BeforeOpen");
    ds->AfterOpen = log("AfterOpen");
    ds->BeforeClose = log("BeforeClose");
    ds->AfterClose = log("AfterClose");
    ds->BeforeInsert = log("BeforeInsert");
    ds->AfterInsert = log("AfterInsert");
    ds->BeforeEdit = log("BeforeEdit");
    ds->AfterEdit = log("AfterEdit");
    ds->BeforePost = log("BeforePost");
    ds->AfterPost = log("AfterPost");
    ds->BeforeCancel = log("BeforeCancel");
    ds->AfterCancel = log("AfterCancel");
    ds->BeforeDelete = log("BeforeDelete");
    ds->AfterDelete = log("AfterDelete");
    ds->BeforeScroll = log("BeforeScroll");
    ds->AfterScroll = log("AfterScroll");
    ds->OnNewRecord = log("OnNewRecord");
  }
  int Id() { return ds->FieldByName(u"id")->AsInteger(); }
  // The ids of all rows in order, read by walking the dataset.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(Id());
    return ids;
  }

  std::unique_ptr<TUnheardRows> ds = std::make_unique<TUnheardRows>(nullptr, kColumns);
  std::vector<std::string> events;
};

TEST(DataSet, EventsComeInThePlatformsOrder) {
  using V = std::vector<std::string>;
  const struct {
    const char* name;
    std::function<void(TDataSet&)> act;
    V events;
  } kCases[] = {
      {"open", [](TDataSet&) {}, {}},
      {"first", [](TDataSet& d) { d.First(); }, {"BeforeScroll", "AfterScroll"}},
      {"insert",
       [](TDataSet& d) { d.Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"append then post",
       [](TDataSet& d) {
         d.Append();
         d.FieldByName(u"id")->SetAsInteger(9);
         d.Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost",
        "AfterScroll"}},
      {"insert then cancel",
       [](TDataSet& d) {
         d.Insert();
         d.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel", "BeforeScroll",
        "AfterCancel", "AfterScroll"}},
      {"edit then post",
       [](TDataSet& d) {
         d.Edit();
         d.FieldByName(u"name")->SetAsString(u"x");
         d.Post();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "AfterScroll"}},
      {"edit then cancel",
       [](TDataSet& d) {
         d.Edit();
         d.Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
      {"delete", [](TDataSet& d) { d.Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"close", [](TDataSet& d) { d.Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (const auto& c : kCases) {
    TFixture f(3);
    f.ds->Open();
    EXPECT_EQ(f.events, (V{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    f.events.clear();
    c.act(*f.ds);
    EXPECT_EQ(f.events, c.events) << c.name;
  }
  TFixture empty(0);
  empty.ds->Open();
  EXPECT_EQ(empty.events, (V{"BeforeOpen", "AfterOpen"})) << "no scroll onto an empty dataset";
}

TEST(DataSet, PostKeepsThePostedRowAndDeleteGoesToTheNext) {
  TFixture f(3);
  f.ds->Open();
  f.ds->Next();  // on 2
  f.ds->Insert();
  f.ds->FieldByName(u"id")->SetAsInteger(10);
  f.ds->Post();
  EXPECT_EQ(f.Id(), 10) << "the posted row is current";
  EXPECT_EQ(f.ds->RecNo(), 2) << "inserted before the row that was current";
  f.ds->Append();
  f.ds->FieldByName(u"id")->SetAsInteger(11);
  f.ds->Post();
  EXPECT_EQ(f.Id(), 11);
  EXPECT_EQ(f.ds->RecNo(), 5);

  f.ds->First();
  f.ds->Delete();
  EXPECT_EQ(f.Id(), 10) << "after a delete the next row is current";
  f.ds->Last();
  f.ds->Delete();
  EXPECT_EQ(f.Id(), 3) << "deleting the last row makes the new last one current";
  EXPECT_EQ(f.Ids(), (std::vector<int>{10, 2, 3}));

  f.ds->First();
  f.ds->Next();
  f.ds->Edit();
  f.ds->FieldByName(u"name")->SetAsString(u"changed");
  f.ds->Cancel();
  EXPECT_EQ(f.ds->FieldByName(u"name")->AsString(), u"n2") << "cancel gives back the stored row";
}

TEST(DataSet, MovesStopAtTheEndsWithBofAndEof) {
  const struct {
    int rows;
    std::function<int32_t(TDataSet&)> act;
    int32_t moved;
    bool bof, eof;
    int id;  // 0: empty
  } kCases[] = {
      {3, [](TDataSet& d) { return d.MoveBy(0); }, 0, true, false, 1},
      {3, [](TDataSet& d) { return d.MoveBy(10); }, 2, false, true, 3},
      {3, [](TDataSet& d) { return d.MoveBy(1) + d.MoveBy(1) + d.MoveBy(1); }, 2, false, true, 3},
      {3, [](TDataSet& d) { return d.MoveBy(2) + d.MoveBy(-10); }, 0, true, false, 1},
      {3,
       [](TDataSet& d) {
         d.Last();
         return d.MoveBy(-1);
       },
       -1, false, false, 2},
      {1, [](TDataSet& d) { return d.MoveBy(1); }, 0, true, true, 1},
      {1,
       [](TDataSet& d) {
         d.Last();
         return d.MoveBy(-1);
       },
       0, true, true, 1},
      {0, [](TDataSet& d) { return d.MoveBy(1); }, 0, true, true, 0},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    TFixture f(c.rows);
    f.ds->Open();
    EXPECT_EQ(c.act(*f.ds), c.moved) << "case " << i;
    EXPECT_EQ(f.ds->Bof(), c.bof) << "case " << i;
    EXPECT_EQ(f.ds->Eof(), c.eof) << "case " << i;
    EXPECT_EQ(f.ds->IsEmpty(), c.id == 0) << "case " << i;
    if (c.id != 0) {
      EXPECT_EQ(f.Id(), c.id) << "case " << i;
    }
  }
}

TEST(DataSet, LocateAndLookup) {
  TFixture f(5);
  f.ds->Open();
  f.ds->Next();
  f.events.clear();
  EXPECT_FALSE(f.ds->Locate(u"name", Variant(u"N4"), 0));
  EXPECT_EQ(f.Id(), 2) << "a miss keeps the row";
  EXPECT_EQ(f.events, (std::vector<std::string>{"BeforeScroll"})) << "a miss fires no after-scroll";
  f.events.clear();
  EXPECT_TRUE(f.ds->Locate(u"name", Variant(u"N4"), loCaseInsensitive));
  EXPECT_EQ(f.Id(), 4);
  EXPECT_EQ(f.events, (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
  EXPECT_TRUE(f.ds->Locate(u"kind; name", Variant::VariantArray({Variant(0), Variant(u"n3")}), 0));
  EXPECT_EQ(f.Id(), 3);

  EXPECT_EQ(f.ds->Lookup(u"id", Variant(5), u"name"), Variant(u"n5"));
  EXPECT_TRUE(f.ds->Lookup(u"id", Variant(9), u"name").IsNull());
  EXPECT_EQ(f.Id(), 3) << "a lookup does not move";
  EXPECT_EQ(f.ds->State(), dsBrowse);
}

TEST(DataSet, BrowseModeCheckPostsAModifiedEditAndCancelsAnother) {
  TFixture f(2);
  f.ds->Open();
  f.ds->Edit();
  f.ds->FieldByName(u"name")->SetAsString(u"kept");
  EXPECT_TRUE(f.ds->Modified());
  f.ds->Next();  // moving checks browse mode first
  f.ds->First();
  EXPECT_EQ(f.ds->FieldByName(u"name")->AsString(), u"kept");

  f.events.clear();
  f.ds->Edit();
  f.ds->CheckBrowseMode();
  EXPECT_EQ(f.ds->State(), dsBrowse);
  EXPECT_EQ(f.events, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));

  f.ds->Insert();
  f.ds->FieldByName(u"id")->SetAsInteger(7);
  f.ds->CheckBrowseMode();
  EXPECT_EQ(f.ds->RecordCount(), 3) << "a modified new record is posted";
}

TEST(DataSet, BookmarksGoBackAndCompareByPosition) {
  TFixture f(4);
  f.ds->Open();
  f.ds->MoveBy(2);
  TBookmark third = f.ds->GetBookmark();
  ASSERT_EQ(third.size(), 4u);
  f.ds->First();
  TBookmark first = f.ds->GetBookmark();
  EXPECT_EQ(f.ds->CompareBookmarks(first, third), -1);
  EXPECT_EQ(f.ds->CompareBookmarks(third, third), 0);
  EXPECT_EQ(f.ds->CompareBookmarks(third, {}), -1);
  EXPECT_EQ(f.ds->CompareBookmarks({}, third), 1);
  EXPECT_EQ(f.ds->CompareBookmarks({}, {}), 0);
  f.ds->GotoBookmark(third);
  EXPECT_EQ(f.Id(), 3);
  f.ds->Delete();
  EXPECT_FALSE(f.ds->BookmarkValid(third));
  EXPECT_THROW(f.ds->GotoBookmark(third), EDatabaseError);
  f.ds->FreeBookmark(first);
  EXPECT_TRUE(first.empty());
}

TEST(DataSet, FilterRecordHidesRowsWhileFiltered) {
  TFixture f(6);
  f.ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName(u"kind")->AsInteger() == 1; });
  f.ds->SetFiltered(true);
  f.ds->Open();
  EXPECT_EQ(f.Ids(), (std::vector<int>{1, 4}));
  EXPECT_EQ(f.ds->State(), dsBrowse);
  f.ds->SetFiltered(false);
  f.ds->First();
  EXPECT_EQ(f.Ids().size(), 6u);
}

TEST(DataSet, MissingFieldsAndClosedDatasetsRaise) {
  TFixture f(1);
  EXPECT_THROW(f.ds->First(), EDatabaseError);
  f.ds->Open();
  try {
    f.ds->FieldByName(u"nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Field 'nope' not found");
    EXPECT_EQ(e.Component(), f.ds.get());
  }
  EXPECT_NE(f.ds->FindField(u"NAME"), nullptr) << "field names are found without regard to case";
  EXPECT_THROW(f.ds->FieldByName(u"id")->SetAsInteger(1), EDatabaseError) << "writing needs edit or insert";
  f.ds->Close();
  EXPECT_EQ(f.ds->FieldCount(), 0) << "default fields go with the closed cursor";
}

// ---- Links -----------------------------------------------------------------

// Records what a link hears.
class TProbeLink : public TDataLink {
 public:
  std::vector<std::string> heard;

 protected:
  void ActiveChanged() override { heard.push_back(Active() ? "active" : "inactive"); }
  void RecordChanged(TField* field) override {
    heard.push_back(field == nullptr ? "record" : "field " + Utf16ToUtf8(field->FieldName()));
  }
};

TEST(DataLink, DisabledControlsHearOneChangeAtTheLastEnable) {
  TFixture f(3);
  TDataSource source(nullptr);
  source.SetDataSet(f.ds.get());
  TProbeLink link;
  link.SetDataSource(&source);
  f.ds->Open();
  link.heard.clear();
  f.ds->DisableControls();
  f.ds->DisableControls();
  f.ds->EnableControls();
  EXPECT_EQ(f.ds->DisableCount(), 1);
  f.ds->Next();
  f.ds->Next();
  EXPECT_TRUE(link.heard.empty());
  f.ds->EnableControls();
  EXPECT_EQ(f.ds->DisableCount(), 0);
  EXPECT_EQ(link.heard, (std::vector<std::string>{"record"})) << "one data-set change, as a record change";
}

TEST(DataLink, ScrollsRecordAndFieldChangesReachPlainLinksAndTheSource) {
  TFixture f(3);
  TDataSource source(nullptr);
  std::vector<std::string> changes;
  source.OnDataChange = [&](TObject*, TField* field) {
    changes.push_back(field == nullptr ? "move" : Utf16ToUtf8(field->FieldName()));
  };
  source.SetDataSet(f.ds.get());
  TProbeLink link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.heard.empty());
  f.ds->Open();
  EXPECT_EQ(link.heard, (std::vector<std::string>{"active"}));
  link.heard.clear();
  f.ds->Next();
  f.ds->Edit();
  f.ds->FieldByName(u"name")->SetAsString(u"z");
  EXPECT_EQ(link.heard, (std::vector<std::string>{"record", "record", "field name"}));
  EXPECT_EQ(changes, (std::vector<std::string>{"move", "move", "name"}));
  f.ds->Cancel();
  f.ds->Close();
  EXPECT_EQ(link.heard.back(), "inactive");
  EXPECT_TRUE(source.IsLinkedTo(f.ds.get())) << "a source of the dataset itself is linked to it";
  TFixture other(1);
  EXPECT_FALSE(source.IsLinkedTo(other.ds.get()));
}

TEST(DataLink, AWindowOfFiveFollowsTheActiveRecord) {
  TFixture f(12);
  TDataSource source(nullptr);
  source.SetDataSet(f.ds.get());
  TProbeLink grid;
  grid.SetBufferCount(5);
  grid.SetDataSource(&source);
  f.ds->Open();
  // The ids the window shows and the active one.
  auto window = [&] {
    std::vector<int> ids;
    const int32_t active = grid.ActiveRecord();
    for (int32_t i = 0; i < grid.RecordCount(); ++i) {
      grid.SetActiveRecord(i);
      ids.push_back(f.Id());
    }
    grid.SetActiveRecord(active);
    ids.push_back(-f.Id());
    return ids;
  };
  EXPECT_EQ(window(), (std::vector<int>{1, 2, 3, 4, 5, -1}));
  for (int i = 0; i < 6; ++i) f.ds->Next();
  EXPECT_EQ(window(), (std::vector<int>{3, 4, 5, 6, 7, -7}));
  f.ds->Prior();
  EXPECT_EQ(window(), (std::vector<int>{3, 4, 5, 6, 7, -6}));
  for (int i = 0; i < 4; ++i) f.ds->Prior();
  EXPECT_EQ(window(), (std::vector<int>{2, 3, 4, 5, 6, -2}));
  f.ds->MoveBy(7);
  f.ds->Resync(rmCenter);
  EXPECT_EQ(window(), (std::vector<int>{7, 8, 9, 10, 11, -9}));
  f.ds->Last();
  EXPECT_EQ(window(), (std::vector<int>{8, 9, 10, 11, 12, -12}));
  grid.SetBufferCount(1);
  EXPECT_EQ(window(), (std::vector<int>{12, -12})) << "a smaller window keeps the active record";
  EXPECT_EQ(f.ds->RecNo(), 12);
}

TEST(DataLink, MasterLinkFollowsMovesAndItsOwnFieldsOnly) {
  TFixture master(3);
  TFixture detail(1);
  TDataSource source(nullptr);
  source.SetDataSet(master.ds.get());
  TMasterDataLink link(detail.ds.get());
  int changed = 0, disabled = 0;
  link.OnMasterChange = [&](TObject*) { ++changed; };
  link.OnMasterDisable = [&](TObject*) { ++disabled; };
  link.SetFieldNames(u"id");
  link.SetDataSource(&source);
  detail.ds->Open();
  master.ds->Open();
  EXPECT_EQ(changed, 1) << "the master opening";
  ASSERT_EQ(link.Fields().size(), 1u);
  master.ds->Next();
  EXPECT_EQ(changed, 2) << "a master scroll";
  master.ds->Edit();  // a record change without a field
  const int editing = changed;
  master.ds->FieldByName(u"name")->SetAsString(u"other");
  EXPECT_EQ(changed, editing) << "another field's change";
  master.ds->FieldByName(u"id")->SetAsInteger(20);
  EXPECT_EQ(changed, editing + 1) << "a master field's change";
  master.ds->Cancel();
  const int before = changed;
  master.ds->Close();
  EXPECT_EQ(disabled, 1);
  EXPECT_EQ(changed, before);
}

TEST(DataSource, ASourceSwitchedBetweenOpenDataSetsTakesItsLinksThroughInactive) {
  TFixture first(2);
  TFixture second(3);
  first.ds->Open();
  second.ds->Open();
  TDataSource source(nullptr);
  source.SetDataSet(first.ds.get());
  TProbeLink link;
  link.SetDataSource(&source);
  link.heard.clear();
  // The links bind their fields anew: the old dataset's are not the new one's.
  source.SetDataSet(second.ds.get());
  EXPECT_EQ(link.heard, (std::vector<std::string>{"inactive", "active"}));
  EXPECT_EQ(link.DataSet(), second.ds.get());
  link.heard.clear();
  source.SetDataSet(second.ds.get());
  EXPECT_TRUE(link.heard.empty());
}

TEST(DataSource, FreedDataSetLeavesItsSourcesEmpty) {
  auto f = std::make_unique<TFixture>(2);
  TDataSource source(nullptr);
  TProbeLink link;
  link.SetDataSource(&source);
  source.SetDataSet(f->ds.get());
  f->ds->Open();
  f.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), dsInactive);
  EXPECT_FALSE(link.Active());
}

// Where something listens the unheard next is Next, events and all; where
// nothing does it skips the events, and either way a reader finds the same
// rows, ends and position after every step, one past the end included.
TEST(DataSet, AnUnheardNextMovesAsNextAndSkipsOnlyEventsNobodyHears) {
  const struct {
    const char* name;
    int rows;
    bool scrollHandlers;  // the fixture's logged BeforeScroll and AfterScroll
    bool linked;          // a data source and a link with a window of three
    bool editing;         // a modified edit of the first row, which a move posts
    int heardScrolls;     // the unheard walk's scroll events; -1: as many as Next's
  } kCases[] = {
      {"no rows", 0, false, false, false, 0},
      {"one row", 1, false, false, false, 0},
      {"four rows", 4, false, false, false, 0},
      {"scroll handlers", 3, true, false, false, -1},
      {"a linked window", 5, false, true, false, -1},
      // The move that posts is Next; the rows after it are browsed unheard.
      {"a modified edit", 3, false, false, true, 1},
  };
  for (const auto& c : kCases) {
    auto walk = [&](bool unheard, int& scrollEvents) {
      TFixture f(c.rows);
      if (!c.scrollHandlers) {
        f.ds->BeforeScroll = nullptr;
        f.ds->AfterScroll = nullptr;
      }
      TDataSource source(nullptr);
      TProbeLink link;
      if (c.linked) {
        source.SetDataSet(f.ds.get());
        link.SetBufferCount(3);
        link.SetDataSource(&source);
      }
      f.ds->Open();
      if (c.editing) {
        f.ds->Edit();
        f.ds->FieldByName(u"name")->SetAsString(u"kept");
      }
      f.events.clear();
      link.heard.clear();
      f.ds->scrollEvents = 0;
      std::vector<std::string> seen;
      for (int step = 0; step <= c.rows; ++step) {
        if (unheard) {
          f.ds->NextUnheard();
        } else {
          f.ds->Next();
        }
        seen.push_back(std::string(f.ds->Bof() ? "bof " : "") + (f.ds->Eof() ? "eof " : "") +
                       (f.ds->IsEmpty() ? "empty" : "id " + std::to_string(f.Id())) + " recno " +
                       std::to_string(f.ds->RecNo()) + " state " + std::to_string(f.ds->State()));
      }
      scrollEvents = f.ds->scrollEvents;
      seen.insert(seen.end(), f.events.begin(), f.events.end());
      seen.insert(seen.end(), link.heard.begin(), link.heard.end());
      if (!f.ds->IsEmpty()) {
        f.ds->First();
        seen.push_back("first " + Utf16ToUtf8(f.ds->FieldByName(u"name")->AsString()));
      }
      return seen;
    };
    int unheardEvents = 0, nextEvents = 0;
    EXPECT_EQ(walk(true, unheardEvents), walk(false, nextEvents)) << c.name;
    EXPECT_EQ(unheardEvents, c.heardScrolls < 0 ? nextEvents : c.heardScrolls) << c.name;
    if (c.rows > 0) {
      EXPECT_GT(nextEvents, 0) << c.name;
    }
  }
}

}  // namespace
