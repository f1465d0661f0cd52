// The stock movement form fm1825 on the fixture's items: the quantity set
// only by the up and down tiles with its colours and the save tile, the
// save's question, movement and report, the refused 0 (shown even with
// confirmations off), and a No that writes nothing. Its screens are saved.
#include <gmock/gmock.h>

#include "app/modules/collections/hv1825.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::IntToStr;
// Drives the movement form from outside: a test selects an item, queues the answers for the
// message boxes, registers a script for fm1825 and calls ShowModal, during which the script
// presses the tiles and reads the captions. Answers and script must be in place first, because
// ShowModal returns once the form has closed. What was saved is then read back from the tables and
// from the recorded boxes and reruns. The colour table and the year label are checked without
// showing the form.
constexpr const char* kTest = "CompMoveFormTest";

// The form has no owner, so the unique_ptr alone frees it, and it goes before the parts of the
// base fixture do. One form object serves several ShowModal calls within a test.
struct CompMoveForm : CompFormsFixture {
  CompMoveForm() { form = std::make_unique<Tfm1825>(nullptr); }
  ~CompMoveForm() override { form.reset(); }
  // Reads the stored number, not the form's caption, so a check after ShowModal sees what the save
  // really wrote.
  std::u16string Number(int32_t id) {
    return One(u"select hv_comp_hist_number from hv_comp_hist where hv_comp_hist_id = " + IntToStr(id));
  }
  int64_t Moves(int32_t id) {
    return platform::StrToInt64(One(u"select count(*) from hv_comp_move where hv_comp_move_hist_id = " + IntToStr(id)));
  }
  std::unique_ptr<Tfm1825> form;
};

TEST(CompMoveLook, ColoursAndSaveByValue) {
  // The sign decides the look: 1 and 250 must match, and so must -1 and -3. A TColor holds blue in
  // its high byte and red in its low one, so 0x0000FF is red and 0x008000 green.
  const struct {
    int32_t Value;
    vcl::TColor Color, Text;
    bool Save;
  } cases[] = {{0, vcl::clWhite, 0x000000, false},
               {1, 0x008000, vcl::clWhite, true},
               {250, 0x008000, vcl::clWhite, true},
               {-1, 0x0000FF, vcl::clWhite, true},
               {-3, 0x0000FF, vcl::clWhite, true}};
  for (const auto& c : cases) {
    const TMoveValueLook look = MoveValueLook(c.Value);
    EXPECT_EQ(look.Color, c.Color) << c.Value;
    EXPECT_EQ(look.Text, c.Text) << c.Value;
    EXPECT_EQ(look.SaveOn, c.Save) << c.Value;
  }
}

TEST_F(CompMoveForm, DownThreeTimesOnAnItemOfTwoSavesMinusThree) {
  const int32_t id = AddItem({.Mode = u"wine", .Desc = u"Pinot & Co", .Category = u"Red", .Year = u"2012"}, 2);
  window->vgs_compmode = u"wine";
  Select(id);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1825", [&](vcl::TForm&) {
    // A single & in a caption marks the Alt key, so the form has to double it for the text to show
    // one.
    EXPECT_EQ(form->pn_desc->Caption(), u"Pinot && Co");
    EXPECT_EQ(form->pn_catg->Caption(), u"Red");
    EXPECT_EQ(form->pn_year->Caption(), u"2012");
    EXPECT_EQ(form->pn_number->Caption(), u"2");
    EXPECT_EQ(form->lb_year->Caption(), u"Year");
    EXPECT_EQ(form->Face, u"im_emoi_neutral32");
    EXPECT_EQ(form->lb_hvco_progname->Caption(), window->TextByKey(u"mm_comp_deta_move", 1000, 0));
    EXPECT_EQ(form->lb_hvco_info->Caption(), window->TextByKey(u"lb_view_wine", 1000, 0));
    EXPECT_EQ(form->pn_value->Caption(), u"0");
    EXPECT_FALSE(form->bt_save->Enabled());
    Testing::Grab(*form, u"zero", kTest);
    Testing::Click(*form, u"bt_up");
    EXPECT_EQ(form->pn_value->Caption(), u"1");
    EXPECT_EQ(form->pn_value->Color(), 0x008000);
    Testing::Grab(*form, u"plus", kTest);
    // The tile and its hidden twin (its Alt key) step alike.
    Testing::Click(*form, u"bt_down");
    // One up and one down have brought the value back to 0, so three more steps down end at -3.
    for (int i = 0; i < 3; ++i) form->bt_downx->OnClick(form->bt_downx);
    EXPECT_EQ(form->pn_value->Caption(), u"-3");
    EXPECT_EQ(form->pn_value->Color(), 0x0000FF);
    EXPECT_EQ(form->pn_value->Font().Color(), vcl::clWhite);
    EXPECT_TRUE(form->bt_save->Enabled());
    Testing::Grab(*form, u"minus", kTest);
    Testing::Click(*form, u"bt_save");
  });
  form->ShowModal();
  // 2 - 3 = -1: a movement may take the stored number below zero.
  EXPECT_EQ(Number(id), u"-1");
  EXPECT_EQ(One(u"select hv_comp_move_number from hv_comp_move where hv_comp_move_hist_id = " + IntToStr(id) +
                u" order by hv_comp_move_number"),
            u"-3");
  // The item already had one movement before the form opened; the save adds the second.
  EXPECT_EQ(Moves(id), 2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("[M182502] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::HasSubstr("[M182503] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::EndsWith(" P-00000001."));
  EXPECT_EQ(reruns, (std::vector<std::u16string>{u"rerun", u"ID=" + IntToStr(id)}));
  EXPECT_FALSE(form->Visible());
}

TEST_F(CompMoveForm, ZeroIsRefusedEvenWithoutConfirmationsAndNoWritesNothing) {
  window->vgb_validate_clicks = false;
  Select(Mouse);
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1825", [&](vcl::TForm&) {
    Testing::Click(*form, u"bt_up");
    Testing::Click(*form, u"bt_down");
    EXPECT_EQ(form->pn_value->Caption(), u"0");
    EXPECT_EQ(form->pn_value->Color(), vcl::clWhite);
    EXPECT_FALSE(form->bt_save->Enabled());
    // The hidden twin (its Alt key) still runs the save, which refuses 0.
    form->bt_savex->OnClick(form->bt_savex);
    EXPECT_TRUE(form->Visible());
    Testing::Click(*form, u"bt_close");
  });
  form->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("[M182526] "));
  EXPECT_EQ(Moves(Mouse), 1);
  // Confirmations on, No: nothing written, the form closes.
  window->vgb_validate_clicks = true;
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1825", [&](vcl::TForm&) {
    Testing::Click(*form, u"bt_up");
    Testing::Click(*form, u"bt_save");
  });
  form->ShowModal();
  EXPECT_EQ(Moves(Mouse), 1);
  EXPECT_EQ(Number(Mouse), u"1");
  EXPECT_TRUE(reruns.empty());
  // Confirmations off: saved without a question or a report.
  window->vgb_validate_clicks = false;
  seams.driver.OnModal(u"fm1825", [&](vcl::TForm&) {
    Testing::Click(*form, u"bt_up");
    Testing::Click(*form, u"bt_up");
    Testing::Click(*form, u"bt_save");
  });
  form->ShowModal();
  // A new showing starts from 0 again: the run answered with No left the tile at 1, yet two ups
  // now give 1 + 2 = 3 and not 4.
  EXPECT_EQ(Number(Mouse), u"3");
  // The two boxes are the refusal and the question answered with No; the last save added none.
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(CompMoveForm, TheYearLabelFollowsThePanelsLayout) {
  Select(Laptop);
  auto& layout = window->Get<vcl::TComboBox>(u"cx_comp_data_layout");
  const struct {
    int32_t Index;
    const char16_t* Caption;
  } cases[] = {{2, u"Description"}, {3, u"Owner"}, {1, u"Year"}, {7, u"Year"}};
  for (const auto& c : cases) {
    // An index past the combo's end becomes -1, no choice, for which the label must fall back to
    // Year.
    layout.SetItemIndex(c.Index < layout.Items().Count() ? c.Index : -1);
    // Called directly, since the label and the number are filled in by the loading and need no
    // visible form.
    form->LoadMasterData(nullptr);
    EXPECT_EQ(form->lb_year->Caption(), c.Caption) << c.Index;
  }
  EXPECT_EQ(form->pn_number->Caption(), u"1,000");
}

}  // namespace
}  // namespace dovra::testing
