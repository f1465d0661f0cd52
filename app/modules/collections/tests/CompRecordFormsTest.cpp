// The view form fm1890 and the delete form fm1850 on the fixture's items:
// what the view shows with its field set, its tiles from the search, its
// steps through the panel's list and a missing picture; the delete's
// question, its order (rows, movements, then the picture; the rating
// kept) and confirmations off. Each form's screens are saved.
#include <gmock/gmock.h>

#include "app/modules/collections/CompForms.h"
#include "app/modules/collections/hv1820.h"
#include "app/modules/collections/hv1850.h"
#include "app/modules/collections/hv1890.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Files.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::IntToStr;
constexpr const char* kTest = "CompRecordFormsTest";

// Both forms live as long as the fixture, so a test can show the same form several times and
// change the list or the flags in between. Queuing comes first: OnModal stores what happens inside
// the next modal of that name, and ShowModal then runs it before returning.
struct CompRecordForms : CompFormsFixture {
  // The forms get no owner, so the two pointers alone decide when they are destroyed.
  // ShowCompRecordForm is handed just the name fm1890 and still has to reach this view.
  CompRecordForms() {
    view = std::make_unique<Tfm1890>(nullptr);
    del = std::make_unique<Tfm1850>(nullptr);
  }
  // This body runs before the base destructors, so the forms are gone while the data module and
  // the main window they work on still exist.
  ~CompRecordForms() override {
    del.reset();
    view.reset();
  }
  // The panel's list of the collection by description, its current row the
  // forms' item.
  void OpenList(const std::u16string& mode) {
    // The query must be closed before its text is replaced, and reopening it puts it on the new
    // collection's rows. The mode is joined into the SQL without escaping, so it has to be a plain
    // collection code with no quote in it.
    dve::TDVEQuery& q = *dm->quhv_comp_data_recs;
    q.Close();
    q.SetSQLText(
        u"SELECT hv_comp_hist_id AS ID, hv_comp_hist_desc AS compdesc FROM hv_comp_hist WHERE "
        u"hv_comp_hist_compwinepost = '" +
        mode + u"' ORDER BY hv_comp_hist_desc");
    q.Open();
    // The window's mode must name the same collection as the rows just opened, so both are set
    // here together.
    window->vgs_compmode = mode;
    // This replaces the callback of CompFormsFixture, so Select has no effect once a list is open.
    // The row is read at each call rather than remembered, which lets a step through the query
    // change the item the forms see. A closed or empty query gives no id.
    window->ListRecordId = [this](const std::u16string&) -> std::optional<int32_t> {
      dve::TDVEQuery& list = *dm->quhv_comp_data_recs;
      if (!list.Active() || list.IsEmpty()) return std::nullopt;
      return list.FieldByName(u"ID")->AsInteger();
    };
  }
  // One digit per tile from far left to far right, 1 for enabled. On the first of two rows the
  // result is "0011", on the last "1100".
  std::string Navigation() {
    std::string s;
    for (pack::TMetroTile* t :
         {view->bt_nav_leftmax, view->bt_nav_leftone, view->bt_nav_rightone, view->bt_nav_rightmax})
      s += t->Enabled() ? '1' : '0';
    return s;
  }
  std::unique_ptr<Tfm1890> view;
  std::unique_ptr<Tfm1850> del;
};

TEST_F(CompRecordForms, TheViewShowsTheItemAndStepsThroughTheList) {
  OpenList(u"comp");
  dm->quhv_comp_data_recs->First();  // Laptop X1, then Mouse
  view->screen_settings(nullptr);
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) {
    EXPECT_EQ(view->pn_desc->Caption(), u"Laptop X1");
    EXPECT_EQ(view->pn_number->Caption(), u"1,000");
    EXPECT_EQ(view->pn_catg->Caption(), u"Computers");
    // 815 is the width with a picture. Mouse has none, and the same form narrows to 620 when the
    // step below reaches it.
    EXPECT_EQ(view->ClientWidth(), 815);
    EXPECT_EQ(view->lb_hvco_info->Caption(), window->TextByKey(u"pn_comp_recview", 1890, 10) + u" L-00000001)");
    EXPECT_EQ(Navigation(), "0011");
    for (pack::TMetroTile* t : {view->bts_comp_new, view->bts_comp_copy, view->bts_comp_mod, view->bts_comp_del})
      EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(view->bts_comp_report->Enabled());
    EXPECT_FALSE(view->bt_googlemap->Enabled());
    Testing::Grab(*view, u"item", kTest);
    // The list is sorted by description and has two rows, so the jump to its end lands on Mouse.
    Testing::Click(*view, u"bt_nav_rightmax");
    EXPECT_EQ(view->pn_desc->Caption(), u"Mouse");
    EXPECT_EQ(view->ClientWidth(), 620);
    EXPECT_EQ(Navigation(), "1100");
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  // From the search: no new, copy, modify or delete.
  window->vgb_view_only = true;
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) {
    for (pack::TMetroTile* t : {view->bts_comp_new, view->bts_comp_copy, view->bts_comp_mod, view->bts_comp_del})
      EXPECT_FALSE(t->Enabled());
    Testing::Grab(*view, u"search", kTest);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  // Switched back so that the zeros expected below come from the empty list and not from the
  // view-only state.
  window->vgb_view_only = false;
  // An empty list: all four off.
  OpenList(u"free");
  // The fixture adds no item to this collection, so ListRecordId returns nothing. The form must
  // still open and close, with an empty description.
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) {
    EXPECT_EQ(Navigation(), "0000");
    EXPECT_EQ(view->pn_desc->Caption(), u"");
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
}

TEST_F(CompRecordForms, TheViewsModifyTileOpensTheModifyFormWithThePicture) {
  // The fixture makes the view and the delete form but not this one, so the test makes it for the
  // tile to open.
  Tfm1820 modify(nullptr);
  OpenList(u"comp");
  dm->quhv_comp_data_recs->First();
  // Queued before the view is shown, because the tile opens this form from within the view's own
  // handler. The view must already be hidden by then.
  seams.driver.OnModal(u"fm1820", [&](vcl::TForm&) {
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(modify.ClientWidth(), 815);
    EXPECT_EQ(modify.ed_desc->Text(), u"Laptop X1");
    Testing::Click(modify, u"bt_close");
  });
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) { Testing::Click(*view, u"bts_comp_mod"); });
  // The result is that of the modify form's close button: mrCancel comes back although the view
  // was left through its modify tile.
  EXPECT_EQ(ShowCompRecordForm(*window, u"fm1890", true), static_cast<int32_t>(vcl::mrCancel));
  EXPECT_FALSE(view->Visible());
  // A form not made is not shown.
  EXPECT_EQ(ShowCompRecordForm(*window, u"fm1899", false), -1);
}

TEST_F(CompRecordForms, TheViewShowsAStampsFieldsAndReportsAMissingPicture) {
  OpenList(u"post");
  view->screen_settings(nullptr);
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) {
    EXPECT_TRUE(view->pn_size2->Visible());
    EXPECT_EQ(view->pn_size2->Caption(), u"23 mm");
    EXPECT_EQ(view->pn_value3->Caption(), u"mint");
    // 95 and 200 are the size and info widths that CompFieldSet gives for the post collection; the
    // others have 200 and 425.
    EXPECT_EQ(view->pn_size->Width(), 95);
    EXPECT_EQ(view->pn_info->Width(), 200);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  OpenList(u"comp");
  view->screen_settings(nullptr);
  // The picture leaves the container while the item's picture flag stays True, which is the
  // mismatch the view has to notice. The answer is queued before the show because the box comes up
  // on the way.
  window->cfs_file_delete(PicturePath(u"comp", u"L-00000001"));
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm&) {
    EXPECT_FALSE(view->pn_size2->Visible());
    EXPECT_EQ(view->ClientWidth(), 620);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  // An ASSERT, since the next line indexes the vector and would read past its end if no box had
  // come.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("[M189090] "));
  EXPECT_EQ(One(u"select hv_comp_hist_image_yn from hv_comp_hist where hv_comp_hist_id = " + IntToStr(Laptop)),
            u"False");
}

TEST_F(CompRecordForms, TheDeleteAsksThenTakesRowsMovementsAndPicture) {
  OpenList(u"comp");
  const std::u16string picture = PicturePath(u"comp", u"L-00000001");
  Exec(u"insert into hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) values ('comp', " +
       IntToStr(Laptop) + u", 5)");
  // A loose file is planted at the path the container also uses as its key, so the delete has two
  // copies to remove. The rating row above is planted to show that it survives.
  ASSERT_TRUE(platform::WriteFileAtomically(Utf8(picture), "loose", 0600));
  del->screen_settings(nullptr);
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1850", [&](vcl::TForm&) {
    EXPECT_EQ(del->pn_desc->Caption(), u"Laptop X1");
    EXPECT_EQ(del->Face, u"im_emoi_smile32");
    EXPECT_EQ(del->lb_hvco_info->Caption(), window->TextByKey(u"pn_comp_recdel", 1850, 10) + u" L-00000001)");
    Testing::Grab(*del, u"item", kTest);
    Testing::Click(*del, u"bt_delete");
    // A refused question leaves the form open, so this handler has to close it. The confirmed run
    // further down clicks delete alone, and ShowModal returns there because the form closes
    // itself.
    EXPECT_TRUE(del->Visible());
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
  EXPECT_EQ(IdOf(u"Laptop X1"), Laptop);
  EXPECT_TRUE(window->cfs_file_exist(picture));
  // Answers are used in the order they are queued: first the question, then the report that
  // follows the delete.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1850", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  del->ShowModal();
  EXPECT_EQ(IdOf(u"Laptop X1"), 0);
  EXPECT_EQ(One(u"select count(*) from hv_comp_move where hv_comp_move_hist_id = " + IntToStr(Laptop)), u"0");
  EXPECT_FALSE(window->cfs_file_exist(picture));
  EXPECT_FALSE(platform::FileExists(Utf8(picture)));
  EXPECT_EQ(One(u"select count(*) from hv_syst_like where hv_syst_like_link = 'comp'"), u"1");
  // Three boxes in all: the refused question, the accepted question and the report, so index 2 is
  // the report.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("[M185001] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::HasSubstr("[M185002] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::HasSubstr(" L-00000001 "));
  // Exactly one entry, so the refused attempt did not rerun the list.
  EXPECT_EQ(reruns, (std::vector<std::u16string>{u"rerun"}));
  // Confirmations off: no question, no report.
  window->vgb_validate_clicks = false;
  // With the laptop deleted, the reopened list has Mouse as its first row, and that is the item
  // the form deletes. No answer is queued, because no box may appear.
  OpenList(u"comp");
  seams.driver.OnModal(u"fm1850", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  del->ShowModal();
  EXPECT_EQ(IdOf(u"Mouse"), 0);
  EXPECT_EQ(boxes.size(), 3u);
}

}  // namespace
}  // namespace dovra::testing
