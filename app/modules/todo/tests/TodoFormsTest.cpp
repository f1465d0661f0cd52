// The to-do forms on the fixture's items: the new and copy form, the modify
// form with its alert, open choice, dirty state and mail, the delete form
// and the view with its steps, tiles and memo. Each form's screens are
// saved.
#include <gtest/gtest.h>

#include "app/modules/todo/TodoListRules.h"
#include "app/modules/todo/TodoWiring.h"
#include "app/modules/todo/hv1410.h"
#include "app/modules/todo/hv1420.h"
#include "app/modules/todo/hv1450.h"
#include "app/modules/todo/hv1490.h"
#include "app/modules/todo/tests/TodoTesting.h"
#include "app/overview/Detours.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "TodoFormsTest";

// Builds the whole stage for the four forms: captions in the main window, items, an open list and
// the links. Tests pick a row with Select, queue replies with Answer, then run a script inside the
// open form with Modal.
struct TodoForms : TodoFixture {
  TodoForms() {
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    const std::pair<const char16_t*, const char16_t*> captions[] = {
        {u"mm_view_todo", u"To-do"},         {u"mm_todo_deta_new", u"New"},   {u"mm_todo_deta_mod", u"Modify"},
        {u"mm_todo_deta_del", u"Delete"},    {u"mm_todo_deta_view", u"View"}, {u"lb_comp_copy_text", u"Copy of"},
        {u"bts_comp_copy", u"Copy"},         {u"tb_report", u"Report"},       {u"lb_vcal_out", u"Calendar file"},
        {u"mm_plan_deta_export", u"Export"}, {u"mm_docs_deta_mail", u"Mail"}, {u"asp_10015b", u"Help"},
        {u"lb_view_todo", u"To-do"},         {u"bts_todo_del", u"Delete"}};
    // The forms read these texts from the main window by name. A component the fixture already
    // made is left alone.
    for (const auto& [name, caption] : captions)
      if (!window->FindComponent(name))
        vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
    // The 5 is the number of days an alert comes before the item's date; a save below turns 20
    // January into an alert on 15 January.
    ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_todo_signal = 5, hv_syst_master_autofill = false");
    system->tbhv_syst_master->Open();
    // The row was changed by SQL behind the table's back, so an already open table has to read it
    // again.
    system->tbhv_syst_master->Refresh();
    AddFixtureItems();
    // Select needs an open list, so it runs after the items are in.
    RunList();
    // The delete form calls this link after a deletion; here it runs the test's own list.
    TodoLinks().proc_todo_data_exec_query = [this] { RunList(); };
    // Keeps the target instead of opening it and reports success.
    TodoLinks().Open = [this](std::u16string_view target) {
      opened.emplace_back(target);
      return true;
    };
    window->proc_help = [](const std::u16string&, const std::u16string&) {};
    f1410 = std::make_unique<Tfm1410>(nullptr);
    f1420 = std::make_unique<Tfm1420>(nullptr);
    f1450 = std::make_unique<Tfm1450>(nullptr);
    f1490 = std::make_unique<Tfm1490>(nullptr);
    window->proc_search_all_multi_text(1000, 0, window.get());
    window->SetBounds(0, 0, 1190, 670);
    window->Show();
  }
  // The links hold lambdas on this fixture, so they go first. The forms go next, while the window
  // and data modules of the base fixture still exist.
  ~TodoForms() override {
    TodoLinks() = {};
    f1490.reset();
    f1450.reset();
    f1420.reset();
    f1410.reset();
  }
  // The list as the panel runs its first layout.
  void RunList() {
    dve::TDVEQuery& list = *dm->quhv_todo_data_recs;
    list.Close();
    list.SetSQLText(
        ListStatement(One(u"SELECT hv_todo_query_query FROM hv_todo_query WHERE hv_todo_query_numb = 100")));
    list.Open();
  }
  // A failed ASSERT in a helper ends the helper, not the test, which then goes on with the former
  // row.
  void Select(int32_t id) { ASSERT_TRUE(TodoLocate(u"ID", platform::Variant(id))); }
  // Each call serves one box, so a step that opens two boxes needs two calls, in the order the
  // boxes come.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      boxes.push_back(ops::Caption(f.FindComponent(u"lb_form2_caption")) + ops::Caption(f.FindComponent(u"lb_text")));
      Testing::Click(f, button);
    });
  }
  // Shows the form modally, runs the script in it, and closes it unless the
  // script did.
  void Modal(vcl::TForm& form, const std::function<void()>& script) {
    // The lambda may hold script by reference, since ShowModal returns only after it has run.
    seams.driver.OnModal(form.Name(), [&](vcl::TForm&) {
      script();
      if (form.Visible()) form.Close();
    });
    form.ShowModal();
  }
  // Several columns come back as one string with "|" between them, as in "Dentist|H-00000003".
  std::u16string Item(int32_t id, const std::u16string& columns) {
    return One(u"SELECT " + columns + u" FROM hv_todo_hist WHERE hv_todo_hist_id = " + platform::IntToStr(id));
  }
  // Counts the calendar rows that belong to the item: the tests expect one while its alert is on,
  // none once it is off or the item is deleted.
  int32_t TRows(int32_t id) {
    return Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id = " + platform::IntToStr(id));
  }
  std::unique_ptr<Tfm1410> f1410;
  std::unique_ptr<Tfm1420> f1420;
  std::unique_ptr<Tfm1450> f1450;
  std::unique_ptr<Tfm1490> f1490;
  std::vector<std::u16string> boxes, opened;
};

TEST_F(TodoForms, TheNewFormStartsEmptyAndACopyTakesAllButMemoAndDate) {
  window->vgs_action = u"todonew";
  Modal(*f1410, [&] {
    EXPECT_EQ(f1410->lb_hvco_progname->Caption(), u"To-do - New");
    EXPECT_EQ(f1410->lb_hvco_info->Caption(), u"New to-do item");
    EXPECT_EQ(f1410->cx_alertyesno->Text(), u"Yes");
    EXPECT_EQ(f1410->dt1->Date(), Day(2016, 1, 5));
    Testing::Grab(*f1410, u"new", kTest);
    // Alert no: the date back to today and disabled.
    f1410->dt1->Show(Day(2016, 3, 3));
    // Index 1 is No. The test calls the change handler itself after setting the index.
    f1410->cx_alertyesno->SetItemIndex(1);
    f1410->cx_alertyesnoChange(nullptr);
    EXPECT_EQ(f1410->dt1->Date(), Day(2016, 1, 5));
    EXPECT_FALSE(f1410->dt1->DayEdit->Enabled());
    EXPECT_TRUE(f1410->Dirty());
    EXPECT_EQ(f1410->lb_hvco_info->Caption(), u"New to-do item, not saved yet");
    // The memo over the fields, and back.
    Testing::Click(*f1410, u"bt_memobigsmall");
    // Up, the memo takes the place of the fields from ed_desc down; the low height is 40.
    EXPECT_EQ(f1410->re_memo->Height(), 240);
    EXPECT_EQ(f1410->re_memo->Top(), f1410->ed_desc->Top());
    EXPECT_FALSE(f1410->ed_desc->Visible());
    Testing::Grab(*f1410, u"memo-up", kTest);
    Testing::Click(*f1410, u"bt_memobigsmall");
    EXPECT_EQ(f1410->re_memo->Height(), 40);
    EXPECT_TRUE(f1410->ed_desc->Visible());
    // A change asks before closing; No keeps the form.
    Answer(u"bt_no");
    // Starts as true, so the false below can only come from the form.
    bool canClose = true;
    f1410->FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);
    // The form is still changed when the script ends, so Modal's Close asks again and this answer
    // lets it go. That makes the two boxes counted below.
    Answer(u"bt_yes");
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind(u"[M141004] ", 0), 0u);

  Select(Tax);
  window->vgs_action = u"todocopy";
  Modal(*f1410, [&] {
    EXPECT_EQ(f1410->cx_type->Text(), u"Admin");
    EXPECT_EQ(f1410->ed_desc->Text(), u"Tax return");
    EXPECT_EQ(f1410->cx_owner->Text(), u"Anna");
    EXPECT_EQ(f1410->ed_info->Text(), u"-");
    EXPECT_EQ(f1410->cx_alertyesno->Text(), u"Yes");
    // Today by the test clock, not the copied item's 31 January.
    EXPECT_EQ(f1410->dt1->Date(), Day(2016, 1, 5));
    EXPECT_EQ(f1410->re_memo->Text(), u"");
    EXPECT_EQ(f1410->lb_hvco_info2->Caption(), u"Copy of: Reference A-00000001 (Tax return)");
    // Filling the fields from the copied item does not count as a change, so the close asks
    // nothing.
    EXPECT_FALSE(f1410->Dirty());
    Testing::Grab(*f1410, u"copy", kTest);
  });
  // Closed without a change: no question.
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(TodoForms, TheNewFormsSaveGivesTheReferenceAndTheCalendarRow) {
  window->vgs_action = u"todonew";
  Modal(*f1410, [&] {
    // The blanks around the word are cut off by the save, as the stored "Dentist" shows.
    f1410->ed_desc->SetText(u"  Dentist ");
    f1410->cx_type->SetText(u"Health");
    f1410->cx_owner->SetText(u"Ben");
    f1410->dt1->Show(Day(2016, 1, 20));
    // Two boxes follow one click: the question, then the message with the reference.
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*f1410, u"bt_save");
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], u"[M141003] The to-do item is saved. Its reference is H-00000003.");
  // The list's current item is now the new one, so its id can be taken from there.
  const int32_t id = TodoCurrentId();
  // The number runs on within the letter: H-00000001 and H-00000002 belong to fixture items.
  EXPECT_EQ(Item(id, u"hv_todo_hist_desc, hv_todo_hist_reference"), u"Dentist|H-00000003");
  EXPECT_EQ(TRows(id), 1);
  EXPECT_EQ(One(u"SELECT hv_plan_hist_alert_datetime FROM hv_plan_hist WHERE hv_plan_hist_link_todo_id = " +
                platform::IntToStr(id)),
            platform::DateTimeToStr(Day(2016, 1, 15), platform::TFormatSettings{}));
}

TEST_F(TodoForms, TheModifyFormLoadsChangesAndSaves) {
  Select(Tax);
  Modal(*f1420, [&] {
    EXPECT_EQ(f1420->lb_hvco_info->Caption(), u"To-do item (reference A-00000001)");
    EXPECT_EQ(f1420->pn_reference->Caption(), u"A-00000001");
    EXPECT_TRUE(f1420->pn_orgdate->Visible());
    EXPECT_EQ(f1420->dt1->Date(), Day(2016, 1, 31));
    EXPECT_EQ(f1420->re_memo->Text(), u"Forms\r\nSay \"thanks\"");
    Testing::Grab(*f1420, u"open", kTest);
    // The mail: subject and body encoded.
    Testing::Click(*f1420, u"bts_todo_mail");
    ASSERT_EQ(opened.size(), 1u);
    // A space becomes %20 and a line end %0d%0a. The opening quote turns into a second space, the
    // closing one leaves nothing, and the body ends with a line end the memo does not have.
    EXPECT_EQ(opened[0], u"mailto:?subject=Tax%20return&Body=Forms%0d%0aSay%20%20thanks%0d%0a");
    // Reload without a change asks only its own question.
    Answer(u"bt_yes");
    Testing::Click(*f1420, u"bt_clear");
    EXPECT_FALSE(f1420->Dirty());
    // Done: alert forced off, both disabled.
    f1420->cx_openyesno->SetItemIndex(1);
    f1420->cx_openyesnoChange(nullptr);
    EXPECT_EQ(f1420->cx_alertyesno->ItemIndex(), 1);
    EXPECT_FALSE(f1420->cx_alertyesno->Enabled());
    EXPECT_FALSE(f1420->dt1->Month->Enabled());
    EXPECT_EQ(f1420->lb_hvco_info->Caption(), u"To-do item (reference A-00000001) – changed, not saved yet");
    Testing::Grab(*f1420, u"changed", kTest);
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*f1420, u"bt_save");
  });
  // One box from the reload, two from the save.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2], u"[M142003] The to-do item A-00000001 is saved.");
  EXPECT_EQ(Item(Tax, u"hv_todo_hist_outstand, hv_todo_hist_alertyesno, hv_todo_hist_memo"),
            u"False|False|Forms\r\nSay \"thanks\"");
  // With the alert off, the save took the calendar row away.
  EXPECT_EQ(TRows(Tax), 0);
  // A done item shows its alert off and the alert list disabled.
  Select(Fence);
  Modal(*f1420, [&] {
    EXPECT_FALSE(f1420->cx_alertyesno->Enabled());
    EXPECT_FALSE(f1420->pn_orgdate->Visible());
    Testing::Grab(*f1420, u"done", kTest);
  });
}

TEST_F(TodoForms, TheDeleteFormShowsTheItemAndDeletesItWithItsRows) {
  ExecuteSql(u"UPDATE hv_todo_hist SET hv_todo_hist_desc = 'Tom & Jerry' WHERE hv_todo_hist_id = " +
             platform::IntToStr(Buy));
  RunList();
  Select(Buy);
  Modal(*f1450, [&] {
    // A single "&" in a caption would mark a shortcut letter, so the view doubles it to show one.
    EXPECT_EQ(f1450->View.pn_desc->Caption(), u"Tom && Jerry");
    EXPECT_FALSE(f1450->View.pn_orgdate->Visible());
    EXPECT_EQ(f1450->View.pn_alertyesno->Caption(), u"No");
  });
  Select(Tax);
  Modal(*f1450, [&] {
    EXPECT_EQ(f1450->lb_hvco_info->Caption(), u"To-do item to delete (reference A-00000001)");
    EXPECT_TRUE(f1450->View.pn_orgdate->Visible());
    EXPECT_EQ(f1450->View.pn_alertyesno->Caption(), u"Yes");
    Testing::Grab(*f1450, u"shown", kTest);
    Answer(u"bt_no");
    Testing::Click(*f1450, u"bt_delete");
    // A No leaves the form open and, as checked below, the calendar row in place.
    EXPECT_TRUE(f1450->Visible());
  });
  EXPECT_EQ(TRows(Tax), 1);
  Select(Tax);
  Modal(*f1450, [&] {
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*f1450, u"bt_delete");
  });
  // The reference is still named although the record is gone, because the form copied it before
  // deleting.
  EXPECT_EQ(boxes.back(), u"[M145002] The to-do item A-00000001 is deleted.");
  EXPECT_EQ(Count(u"hv_todo_hist", u"hv_todo_hist_id = " + platform::IntToStr(Tax)), 0);
  EXPECT_EQ(TRows(Tax), 0);
}

TEST_F(TodoForms, TheViewStepsThroughTheListAndOffersItsTiles) {
  // The list by description: Buy paint, Paint fence, Tax return.
  dm->quhv_todo_data_recs->First();
  Modal(*f1490, [&] {
    EXPECT_EQ(f1490->View.pn_desc->Caption(), u"Buy paint");
    EXPECT_FALSE(f1490->bt_nav_leftmax->Enabled());
    EXPECT_FALSE(f1490->bt_nav_leftone->Enabled());
    EXPECT_TRUE(f1490->bt_nav_rightone->Enabled());
    EXPECT_FALSE(f1490->bt_export->Enabled());  // alert off
    EXPECT_FALSE(f1490->View.pn_orgdate->Visible());
    Testing::Click(*f1490, u"bt_nav_rightmax");
    EXPECT_EQ(f1490->View.pn_desc->Caption(), u"Tax return");
    // A step past the last row must stay on the same item.
    Testing::Click(*f1490, u"bt_nav_rightone");
    EXPECT_EQ(f1490->View.pn_desc->Caption(), u"Tax return");
    EXPECT_FALSE(f1490->bt_nav_rightone->Enabled());
    EXPECT_FALSE(f1490->bt_nav_rightmax->Enabled());
    EXPECT_TRUE(f1490->bt_export->Enabled());
    EXPECT_TRUE(f1490->View.pn_orgdate->Visible());
    Testing::Grab(*f1490, u"shown", kTest);
    Testing::Click(*f1490, u"bt_memobigsmall");
    EXPECT_EQ(f1490->View.re_memo->Height(), 240);
    EXPECT_FALSE(f1490->View.pn_desc->Visible());
    Testing::Grab(*f1490, u"memo-up", kTest);
  });
  // Opened from a search hit: no record changes, their keys do nothing.
  window->vgb_view_only = true;
  Modal(*f1490, [&] {
    for (const char16_t* name : {u"bts_todo_new", u"bts_todo_copy", u"bts_todo_mod", u"bts_todo_del"})
      EXPECT_FALSE(ops::Control(f1490->FindComponent(name))->Enabled());
    // Insert, F2 and Delete. Had one of them started its form, RunForm would have hidden the view
    // and the check below would fail.
    for (uint16_t key : {uint16_t{0x2D}, uint16_t{0x71}, uint16_t{0x2E}}) {
      uint16_t k = key;
      f1490->FormKeyDown(nullptr, k, {});
    }
    EXPECT_TRUE(f1490->Visible());
  });
  window->vgb_view_only = false;
}

TEST_F(TodoForms, AnAlertOpensTheModifyFormAndASearchHitTheViewReadOnly) {
  InstallTodo(*window, nullptr);
  // The list is closed so that OpenSource has to find the item without an open list.
  dm->quhv_todo_data_recs->Close();
  seams.driver.OnModal(u"fm1420", [&](vcl::TForm&) {
    EXPECT_EQ(f1420->pn_reference->Caption(), u"A-00000001");
    f1420->Close();
  });
  EXPECT_TRUE(overview::OpenSource(*window, u"todo", Tax));
  seams.driver.OnModal(u"fm1490", [&](vcl::TForm&) {
    EXPECT_EQ(f1490->View.pn_reference->Caption(), u"H-00000002");  // a done item too
    EXPECT_FALSE(f1490->bts_todo_mod->Enabled());
    f1490->Close();
  });
  EXPECT_TRUE(overview::OpenSource(*window, u"todo_hist", Fence));
  // The flag was up while the view was open and must be down again, or the next view would offer
  // no record changes.
  EXPECT_FALSE(window->vgb_view_only);
  // An id without an item gives false.
  EXPECT_FALSE(overview::OpenSource(*window, u"todo", 9999));
  // A save runs the list again and stays on the saved item.
  Select(Buy);
  seams.driver.OnModal(u"fm1420", [&](vcl::TForm&) {
    f1420->ed_info->SetText(u"white");
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*f1420, u"bt_save");
  });
  EXPECT_TRUE(overview::OpenSource(*window, u"todo", Buy));
  EXPECT_EQ(TodoCurrentId(), Buy);
  EXPECT_EQ(Item(Buy, u"hv_todo_hist_info"), u"white");
}

}  // namespace
}  // namespace dovra::testing
