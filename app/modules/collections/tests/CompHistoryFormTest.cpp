// The movement history fm1895 on the fixture's items, opened as the modify
// form opens it: newest first, the date cell in words with its time, the
// quantity with its separators, the titles from the opener, the rating
// face, and an item without movements. Its screen is saved.
#include <gmock/gmock.h>

#include "app/modules/collections/hv1820.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::IntToStr;
constexpr const char* kTest = "CompHistoryFormTest";

struct CompHistoryForm : CompFormsFixture {
  CompHistoryForm() {
    modify = std::make_unique<Tfm1820>(nullptr);
    history = std::make_unique<Tfm1895>(nullptr);
    window->proc_search_all_multi_text(1820, 0, modify.get());
  }
  ~CompHistoryForm() override {
    history.reset();
    modify.reset();
  }
  std::unique_ptr<Tfm1820> modify;
  std::unique_ptr<Tfm1895> history;
};

TEST_F(CompHistoryForm, NewestFirstWithTheDateInWords) {
  const int32_t quartz = AddItem({.Mode = u"free", .Desc = u"Quartz", .Year = u"2001"}, 2);
  CompSaveMovement(quartz, u"free", 1500, CompToday() + 1.0 / 24);
  CompSaveMovement(quartz, u"free", -3, CompToday() + 2.0 / 24);
  Exec(u"insert into hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) values ('free', " +
       IntToStr(quartz) + u", 2)");
  window->vgs_compmode = u"free";
  Select(quartz);
  seams.driver.OnModal(u"fm1895", [&](vcl::TForm&) {
    dve::TDVEQuery& q = *dm->quhv_comp_move_hist;
    ASSERT_TRUE(q.Active());
    std::vector<int32_t> quantities;
    for (q.First(); !q.Eof(); q.Next()) quantities.push_back(q.FieldByName(u"numdesc")->AsInteger());
    EXPECT_EQ(quantities, (std::vector<int32_t>{-3, 1500, 2}));
    q.Last();
    // The long date of the program's date captions, then the time.
    EXPECT_EQ(CompMoveDateText(*window, q.FieldByName(u"mydate")->AsDateTime()),
              window->proc_global_datecaption(CompToday()) + u" @ 10:00:00");
    EXPECT_THAT(Utf8(CompMoveDateText(*window, q.FieldByName(u"mydate")->AsDateTime())),
                ::testing::HasSubstr("January"));
    q.First();
    EXPECT_EQ(history->pn_desc->Caption(), u"Quartz");
    EXPECT_EQ(history->pn_year->Caption(), u"2001");
    EXPECT_EQ(history->Face, u"im_emoi_confused32");
    const std::vector<std::u16string> titles = ColumnTitles(*history->gr_move_hist);
    EXPECT_EQ(titles[0], modify->lb_desc->Caption());
    EXPECT_EQ(titles[2], window->TextByKey(u"sg_alerts", 9930, 10));
    EXPECT_EQ(titles[3], modify->lb_number->Caption());
    EXPECT_EQ(history->gr_move_hist->Columns()[2]->Width(), 255);
    Testing::Grab(*history, u"item", kTest);
    Testing::Click(*history, u"bt_close");
  });
  OpenCompHistory(*window, u"fm1820");
  EXPECT_FALSE(dm->quhv_comp_move_hist->Active());
  // The same item's movements are not listed in another collection.
  window->vgs_compmode = u"comp";
  seams.driver.OnModal(u"fm1895", [&](vcl::TForm&) {
    EXPECT_TRUE(dm->quhv_comp_move_hist->IsEmpty());
    EXPECT_EQ(history->pn_desc->Caption(), u"");
    EXPECT_EQ(history->Face, u"im_emoi_neutral32");
    Testing::Click(*history, u"bt_close");
  });
  OpenCompHistory(*window, u"fm1820");
}

}  // namespace
}  // namespace dovra::testing
