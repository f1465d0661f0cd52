// Emptying the fourth collection on a copy of the master: refused without
// maintenance jobs or with a failing backup (nothing changes); with a
// recording backup it runs first, then every "free" row, rating and picture
// is gone and the other collections are untouched.
#include "app/modules/collections/CompFreeEmpty.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::IntToStr;

// Stands in for the jobs that would write a backup. Each call logs its slot before the outcome is
// built, so a backup that fails still shows in slots and a test can tell that it was asked for.
struct RecordingBackup : IMaintenanceJobs {
  TMaintenanceOutcome Backup(int32_t slot) override {
    slots.push_back(slot);
    return {.Done = succeed, .Reason = succeed ? u"" : u"disc full"};
  }
  TMaintenanceOutcome Compact() override { return {}; }
  TMaintenanceOutcome CleanRefs() override { return {}; }
  std::vector<int32_t> slots;
  bool succeed = true;
};

// Cuts at each bar and then adds the rest after the last one, so n bars give n + 1 fields and an
// empty row gives one empty field. A value that itself held a bar would shift the fields after it.
std::vector<std::u16string> Fields(const std::u16string& row) {
  std::vector<std::u16string> out;
  size_t from = 0;
  for (size_t bar; (bar = row.find(u'|', from)) != std::u16string::npos; from = bar + 1)
    out.push_back(row.substr(from, bar - from));
  out.push_back(row.substr(from));
  return out;
}

struct CompFreeEmpty : CompRecordsFixture {
  CompFreeEmpty() {
    Quartz = AddItem({.Mode = u"free", .Desc = u"Quartz", .Category = u"Crystals", .Supplier = u"Rock shop"}, 3, true);
    CompSaveMovement(Quartz, u"free", 2, CompToday());
    Exec(u"insert into hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) values ('free', " +
         IntToStr(Quartz) + u", 4)");
    // A value other than 0, so that the reset to 0 can be told from a field nobody touched.
    Exec(u"update hv_syst_master set hv_syst_master_last_order_free = 7");
  }
  // jobs is a member of this struct and is destroyed before the base part of the fixture, so the
  // pointer to it is cleared first; otherwise window would be left with a dangling one.
  ~CompFreeEmpty() override { window->MaintenanceJobs = nullptr; }
  // The "free" rows of each table and the others' counts.
  std::vector<std::u16string> Counts() {
    // One row of nine fields: 0 to 5 count the "free" rows, 6 and 7 the other collections' items
    // and movements, 8 is the last order. The tests address them by index, so a new count must not
    // move these.
    return Rows(
        u"select (select count(*) from hv_comp_hist where hv_comp_hist_compwinepost = 'free'), (select count(*) from "
        u"hv_comp_move where hv_comp_move_compwinepost = 'free'), (select count(*) from hv_comp_catg where "
        u"hv_comp_catg_compwinepost = 'free'), (select count(*) from hv_comp_extern where hv_comp_extern_compwinepost "
        u"= 'free'), (select count(*) from hv_comp_reference where hv_comp_reference_compwinepost = 'free'), (select "
        u"count(*) from hv_syst_like where hv_syst_like_link = 'free'), (select count(*) from hv_comp_hist where "
        u"hv_comp_hist_compwinepost <> 'free'), (select count(*) from hv_comp_move where hv_comp_move_compwinepost "
        u"<> 'free'), (select hv_syst_master_last_order_free from hv_syst_master) from hv_syst_master");
  }
  int32_t Quartz = 0;
  RecordingBackup jobs;
};

TEST_F(CompFreeEmpty, NothingIsEmptiedWithoutABackup) {
  const std::vector<std::u16string> before = Counts();
  const TFreeEmptied none = EmptyFreeCollection(*window, 1);
  EXPECT_FALSE(none.Done);
  EXPECT_FALSE(none.Reason.empty());
  EXPECT_EQ(Counts(), before);
  jobs.succeed = false;
  window->MaintenanceJobs = &jobs;
  const TFreeEmptied failed = EmptyFreeCollection(*window, 2);
  EXPECT_FALSE(failed.Done);
  EXPECT_NE(failed.Reason.find(u"disc full"), std::u16string::npos);
  // The slot given to the call reaches the backup unchanged, and just one backup is asked for.
  EXPECT_EQ(jobs.slots, std::vector<int32_t>{2});
  EXPECT_EQ(Counts(), before);
  EXPECT_TRUE(window->cfs_file_exist(PicturePath(u"free", u"Q-00000001")));
}

TEST_F(CompFreeEmpty, AfterTheBackupEveryFreeRowAndPictureGoes) {
  const std::vector<std::u16string> before = Counts();
  // before[0] is read below, so an empty result has to stop the test here.
  ASSERT_EQ(before.size(), 1u);
  window->MaintenanceJobs = &jobs;
  const TFreeEmptied done = EmptyFreeCollection(*window, 3);
  EXPECT_TRUE(done.Done);
  EXPECT_EQ(done.Items, 1);
  EXPECT_EQ(jobs.slots, std::vector<int32_t>{3});
  const std::vector<std::u16string> was = Fields(before[0]), now = Fields(Counts()[0]);
  ASSERT_EQ(now.size(), 9u);
  // The six "free" counts at 0, the other collections' items and movements
  // as they were, the last order back to 0.
  EXPECT_EQ(std::vector<std::u16string>(now.begin(), now.begin() + 6), std::vector<std::u16string>(6, u"0"));
  // Without an item beforehand the zeros checked above would prove nothing.
  EXPECT_NE(was[0], u"0");
  EXPECT_EQ(now[6], was[6]);
  EXPECT_EQ(now[7], was[7]);
  EXPECT_EQ(was[8], u"7");
  EXPECT_EQ(now[8], u"0");
  EXPECT_FALSE(window->cfs_file_exist(PicturePath(u"free", u"Q-00000001")));
  EXPECT_TRUE(window->cfs_file_exist(PicturePath(u"comp", u"L-00000001")));
  EXPECT_NE(IdOf(u"Bordeaux"), 0);
}

}  // namespace
}  // namespace dovra::testing
