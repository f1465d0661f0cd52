// The to-do list and the panel's own commands on the fixture's items: the
// layouts run with the open-only toggle, find text and filter list, the
// count line in English and French, close and reopen, the purge and the
// calendar file of the selected item.
#include <gtest/gtest.h>

#include "app/modules/todo/TodoPanelCommands.h"
#include "app/modules/todo/tests/TodoTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

struct TodoPanel : TodoFixture {
  TodoPanel() {
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    for (const auto& [name, caption] : {std::pair{u"mm_todo", u"To-do"}, std::pair{u"lb_view_todo", u"To-do"}})
      if (!window->FindComponent(name))
        vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
    AddFixtureItems();
  }
  std::vector<std::u16string> Descriptions() {
    std::vector<std::u16string> out;
    dve::TDVEQuery& list = *dm->quhv_todo_data_recs;
    for (list.First(); !list.Eof(); list.Next()) out.push_back(list.FieldByName(u"Description")->AsWideString());
    return out;
  }
  void Run() { ASSERT_TRUE(TodoRunList(*dm, kept, choice)); }
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      boxes.push_back(ops::Caption(f.FindComponent(u"lb_form2_caption")) + ops::Caption(f.FindComponent(u"lb_text")));
      vcl::Testing::Click(f, button);
    });
  }
  int32_t TRows(int32_t id) {
    return Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id = " + platform::IntToStr(id));
  }
  TListStatement kept;
  TTodoListChoice choice;
  std::vector<std::u16string> boxes;
};

using Names = std::vector<std::u16string>;

TEST_F(TodoPanel, TheLayoutsListTheItemsOpenOnlyOrAll) {
  choice.OpenOnly = true;
  Run();
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Tax return"}));
  choice.OpenOnly = false;
  TodoRefilter(*dm, choice);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Paint fence", u"Tax return"}));
  choice.FindText = u" PAINT\"%' ";
  TodoRefilter(*dm, choice);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint", u"Paint fence"}));
  choice.ListCondition = u"MyType = \"Home\"";
  choice.FindText = u"";
  choice.Layout = 2;  // by owner: Anna's first
  Run();
  EXPECT_EQ(Descriptions(), (Names{u"Paint fence", u"Buy paint"}));
  // An item whose type row went is still listed, its type "-".
  ExecuteSql(u"DELETE FROM hv_todo_type WHERE hv_todo_type_desc = 'Admin'");
  choice = {.Layout = 1};
  Run();
  dve::TDVEQuery& list = *dm->quhv_todo_data_recs;
  list.First();
  EXPECT_EQ(list.FieldByName(u"MyType")->AsWideString(), u"-");
  EXPECT_EQ(list.FieldByName(u"Description")->AsWideString(), u"Tax return");
  choice.Layout = 3;
  EXPECT_FALSE(TodoRunList(*dm, kept, choice));
}

TEST_F(TodoPanel, TheCountLineInEnglishAndFrench) {
  EXPECT_EQ(TodoCountLine(*window, 0), u"0 to-do actions");
  EXPECT_EQ(TodoCountLine(*window, 1), u"1 to-do task");
  EXPECT_EQ(TodoCountLine(*window, 3), u"3 to-do actions");
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"FR");
  window->proc_load_multi_language(u"FR");
  window->Get<vcl::TLabel>(u"mm_todo").SetCaption(window->TextByKey(u"mm_todo", 1000, 0));
  EXPECT_EQ(TodoCountLine(*window, 1), u"1 action à faire");
  EXPECT_EQ(TodoCountLine(*window, 3), u"3 actions à faire");
}

TEST_F(TodoPanel, CloseReopenAndThePurgeAskAndTell) {
  choice.OpenOnly = true;
  Run();
  const auto rerun = [this] { Run(); };
  // Closing the selected open item: it leaves the open-only list, which
  // stays on its first row.
  ASSERT_TRUE(dm->quhv_todo_data_recs->Locate(u"ID", platform::Variant(Tax), 0));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  EXPECT_TRUE(TodoCloseOrReopenCommand(*window, *dm, *calendar, Tax, rerun));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind(u"[M100017] ", 0), 0u);
  EXPECT_EQ(boxes[1].rfind(u"[M100016] ", 0), 0u);
  EXPECT_EQ(Descriptions(), (Names{u"Buy paint"}));
  EXPECT_EQ(dm->quhv_todo_data_recs->RecNo(), 1);
  EXPECT_EQ(TRows(Tax), 0);
  // Reopening a done item: open, alert off, no row; No changes nothing.
  Answer(u"bt_no");
  EXPECT_FALSE(TodoCloseOrReopenCommand(*window, *dm, *calendar, Fence, rerun));
  EXPECT_EQ(boxes.back().rfind(u"[M100018] ", 0), 0u);
  EXPECT_EQ(One(u"SELECT hv_todo_hist_outstand FROM hv_todo_hist WHERE hv_todo_hist_id = " + platform::IntToStr(Fence)),
            u"False");
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  EXPECT_TRUE(TodoCloseOrReopenCommand(*window, *dm, *calendar, Fence, rerun));
  EXPECT_EQ(One(u"SELECT hv_todo_hist_outstand, hv_todo_hist_alertyesno FROM hv_todo_hist WHERE hv_todo_hist_id = " +
                platform::IntToStr(Fence)),
            u"True|False");
  EXPECT_EQ(TRows(Fence), 0);
  EXPECT_FALSE(TodoCloseOrReopenCommand(*window, *dm, *calendar, 9999, rerun));

  // The purge: Tax return (done now) goes, the open items stay; with
  // confirmations off no box at all.
  window->vgb_validate_clicks = false;
  const size_t shown = boxes.size();
  EXPECT_TRUE(TodoPurgeCommand(*window, *dm, *calendar, rerun));
  EXPECT_EQ(boxes.size(), shown);
  EXPECT_EQ(Count(u"hv_todo_hist"), 2);
  EXPECT_EQ(Count(u"hv_todo_hist", u"hv_todo_hist_id = " + platform::IntToStr(Tax)), 0);
}

TEST_F(TodoPanel, TheCalendarFileOfTheSelectedItem) {
  std::vector<std::u16string> opened;
  Answer(u"bt_yes");
  EXPECT_TRUE(TodoCalendarFileCommand(*window, *dm, Tax, [&](std::u16string_view p) {
    opened.emplace_back(p);
    return true;
  }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(u"Dovra - todo_A-00000001_ansi_vcal.vcs"), std::u16string::npos);
  EXPECT_FALSE(dm->quhv_todo_hist_full->Active());
  EXPECT_FALSE(TodoCalendarFileCommand(*window, *dm, 9999, {}));
}

struct TodoListScroll : TodoPanel {
  TodoListScroll() {
    for (const char16_t* name :
         {u"mm_todo_deta_first", u"mm_todo_deta_prev", u"mm_todo_deta_next", u"mm_todo_deta_last"}) {
      auto* item = new vcl::TMenuItem(window.get());
      item->SetName(name);
    }
    for (const char16_t* name : {u"bt_nav_leftmax_todo", u"bt_nav_leftone_todo", u"bt_nav_rightone_todo",
                                 u"bt_nav_rightmax_todo", u"cx_todo_data_layout", u"cx_todo_data_filter"})
      vcl::Make<vcl::TButton>(name, window.get());
    frame = vcl::Make<TTestSmoothPanel>(u"pn_nav_todo", window.get());
    if (!window->FindComponent(u"gr_todo_data")) MakeGrid(u"gr_todo_data", window.get());
    window->Move_Grid_Width_And_Back = [this](vcl::TControl*) { ++nudges; };
    window->SetVisible(true);
  }
  // First, previous, next, last of the menu, then of the buttons, then the
  // two lists.
  std::string States() {
    std::string out;
    for (const char16_t* name :
         {u"mm_todo_deta_first", u"mm_todo_deta_prev", u"mm_todo_deta_next", u"mm_todo_deta_last"})
      out += window->Get<vcl::TMenuItem>(name).Enabled() ? '1' : '0';
    out += ' ';
    for (const char16_t* name : {u"bt_nav_leftmax_todo", u"bt_nav_leftone_todo", u"bt_nav_rightone_todo",
                                 u"bt_nav_rightmax_todo", u"cx_todo_data_layout", u"cx_todo_data_filter"})
      out += window->Get<vcl::TButton>(name).Enabled() ? '1' : '0';
    return out;
  }
  TTestSmoothPanel* frame = nullptr;
  int nudges = 0;
};

TEST_F(TodoListScroll, TheNavigationFollowsTheList) {
  dve::TDVEQuery& q = *dm->quhv_todo_data_recs;
  struct Case {
    const char16_t* Find;
    std::string States;
    int Nudges;
  };
  // No row, one (at both ends: the end's rule runs second), three.
  const Case cases[] = {{u"nothing like it", "0000 000000", 0}, {u"tax", "1100 110011", 2}, {u"", "0011 001111", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Find));
    choice.FindText = c.Find;
    Run();
    nudges = 0;
    dm->quhv_todo_data_recsAfterScroll(&q);
    EXPECT_EQ(States(), c.States);
    EXPECT_EQ(nudges, c.Nudges);
    EXPECT_EQ(frame->Border, c.States[0] == '0' && c.States[2] == '0' ? window->vgc_dimmed : window->vgc_text);
  }
  // The list's own moves run it: on the last of three, next and last go
  // off, and no nudge for a longer list.
  nudges = 0;
  q.Last();
  EXPECT_EQ(States(), "1100 110011");
  EXPECT_EQ(nudges, 0);
}

}  // namespace
}  // namespace dovra::testing
