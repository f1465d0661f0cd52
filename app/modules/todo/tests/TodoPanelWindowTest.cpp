// The to-do panel on the main window with the fixture's items: its list
// all or open only, the find bar, the counts, close and reopen, the
// calendar-file tile that follows the selected item, and its screens.
#include <gtest/gtest.h>

#include "app/modules/todo/hv1000todo.h"
#include "app/modules/todo/hv1410.h"
#include "app/modules/todo/hv1420.h"
#include "app/modules/todo/hv1450.h"
#include "app/modules/todo/hv1490.h"
#include "app/modules/todo/tests/TodoTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "TodoPanelWindowTest";

struct TodoPanelWindow : TodoFixture {
  TodoPanelWindow() {
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    for (const auto& [name, caption] : {std::pair{u"mm_todo", u"To-do"}, std::pair{u"lb_view_todo", u"To-do"}})
      if (!window->FindComponent(name))
        vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
    system->tbhv_syst_master->Open();
    AddFixtureItems();
    window->SetBounds(0, 0, 1190, 670);
    // The test window's stand-in grid gives way to the panel's own.
    delete window->FindComponent(u"gr_todo_data");
    panel = &InstallTodoPanel(*window, *dm, calendar.get());
    window->Show();
    panel->lb_view_todoClick(nullptr);
  }
  ~TodoPanelWindow() override { TodoLinks() = {}; }
  std::vector<std::u16string> Descriptions() {
    std::vector<std::u16string> out;
    dve::TDVEQuery& list = *dm->quhv_todo_data_recs;
    for (list.First(); !list.Eof(); list.Next()) out.push_back(list.FieldByName(u"Description")->AsWideString());
    list.First();
    return out;
  }
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [button](vcl::TForm& f) { vcl::Testing::Click(f, button); });
  }
  TTodoPanel* panel = nullptr;
};

using Names = std::vector<std::u16string>;

TEST_F(TodoPanelWindow, TheListAllOrOpenOnlyWithItsCountsAndFind) {
  // The master's setting starts with open items only.
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Tax return"}));
  EXPECT_EQ(panel->bts_todo_toggle_doneyn->Caption(), u"Show done");
  EXPECT_EQ(panel->lb_todo_subcaption->Caption(), u"2 to-do actions");
  Testing::Grab(*window, u"todo-open", kTest);
  panel->lb_todo_toggle_doneynClick(nullptr);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Paint fence", u"Tax return"}));
  EXPECT_EQ(panel->lb_todo_subcaption->Caption(), u"3 to-do actions");
  EXPECT_EQ(panel->bts_todo_toggle_doneyn->Caption(), u"Open only");
  Testing::Grab(*window, u"todo-all", kTest);
  // The calendar file follows the selected item's alert.
  dm->quhv_todo_data_recs->First();  // Buy paint: alert off
  EXPECT_FALSE(panel->bts_todo_data_vcal->Enabled());
  dm->quhv_todo_data_recs->Last();  // Tax return: alert on
  EXPECT_TRUE(panel->bts_todo_data_vcal->Enabled());
  // The find bar: one item; a toggle that empties the list keeps it open.
  panel->lb_todo_data_searchClick(nullptr);
  panel->ed_todo_find->SetText(u"fence");
  EXPECT_EQ(Descriptions(), (Names{u"Paint fence"}));
  EXPECT_EQ(panel->lb_todo_subcaption->Caption(), u"1 to-do task");
  Testing::Grab(*window, u"todo-find", kTest);
  panel->lb_todo_toggle_doneynClick(nullptr);
  EXPECT_TRUE(Descriptions().empty());
  EXPECT_EQ(panel->lb_todo_subcaption->Caption(), u"0 to-do actions");
  EXPECT_TRUE(panel->pn_todo_find->Visible());
  EXPECT_TRUE(panel->pn_todo_data_bottom->Visible());
  EXPECT_FALSE(panel->bts_todo_mod->Enabled());
  Testing::Grab(*window, u"todo-empty", kTest);
}

TEST_F(TodoPanelWindow, CloseLeavesTheOpenOnlyListAndReopenBringsItBack) {
  ASSERT_TRUE(TodoLocate(u"ID", platform::Variant(Tax)));  // open only
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  panel->bts_todo_openarchiveClick(nullptr);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint"}));
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'T'"), 0);
  panel->lb_todo_toggle_doneynClick(nullptr);  // all
  ASSERT_TRUE(TodoLocate(u"ID", platform::Variant(Fence)));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  panel->bts_todo_openarchiveClick(nullptr);
  EXPECT_EQ(One(u"SELECT hv_todo_hist_outstand FROM hv_todo_hist WHERE hv_todo_hist_id = " + platform::IntToStr(Fence)),
            u"True");
  // The purge: Tax return (done) goes.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  panel->lb_todo_history_deleteClick(nullptr);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Paint fence"}));
}

}  // namespace
}  // namespace dovra::testing
