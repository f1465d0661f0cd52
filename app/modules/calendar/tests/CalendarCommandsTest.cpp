// The calendar's record commands on the day page, with stand-in forms of
// the appointment forms' names: New and Copy set the form's mode, a form
// that deleted its row leaves the page on its first row or empties it,
// View's result 1 rebuilds and keeps the row, and Export asks first.
#include <gmock/gmock.h>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// Runs the calendar's record commands against the day page of 5 March 2026, where the owner's
// anniversary is row 1 and the dentist's appointment row 2. A test registers a bare form under the
// name a command asks for, scripts its modal run through seams.driver, then calls the click
// handler directly. The script runs inside that call, so its checks see the panel while the form
// is open, and the checks after the call see what the command left behind.
struct Commands : PlanPanelFixture {
  Commands() { panel->ShowDate(EncodeDate(2026, 3, 5), 3); }
  // The panel is a member of the base fixture, so without the explicit reset it would outlive
  // stand_ins, which goes first as a member of the derived struct.
  ~Commands() override {
    panel.reset();
    stand_ins.clear();
  }
  vcl::TForm& StandIn(const char16_t* name) {
    stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
    return *stand_ins.back();
  }
  int32_t Row() { return dm->tbhv_plan_Dpage->RecNo(); }
  bool Enabled(const char16_t* name) { return ops::Control(window->FindComponent(name))->Enabled(); }
  // The SQL delete goes past the open table, so the Refresh is needed before the table shows that
  // the row is gone.
  void DeleteDentist() {
    Exec(u"delete from hv_plan_hist where hv_plan_hist_id = " + platform::Utf8ToUtf16(std::to_string(Dentist)));
    dm->tbhv_plan_hist->Refresh();
  }
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
};

TEST_F(Commands, NewSetsItsModeAndKeepsTheSelectedRow) {
  StandIn(u"fm1610");
  // Moving to row 2 gives the later check its force: a command that rebuilt the page and lost its
  // place would end on row 1.
  dm->tbhv_plan_Dpage->Next();
  std::u16string mode;
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm& f) {
    mode = panel->vgs_action;
    EXPECT_EQ(f.Caption(), u"Dovra");
    f.SetModalResult(vcl::mrOk);
  });
  panel->lb_plan_data_recnewClick(nullptr);
  EXPECT_EQ(mode, u"plannew");
  EXPECT_EQ(Row(), 2);
}

TEST_F(Commands, CopyOfAnAppointmentSetsItsModeAfterThePlacing) {
  StandIn(u"fm1610");
  dm->tbhv_plan_Dpage->Next();
  // Only the difference counts: one placing between the click and the opening of the form.
  int placedBefore = window->Placed;
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm& f) {
    EXPECT_EQ(panel->vgs_action, u"plancopy");
    EXPECT_EQ(window->Placed, placedBefore + 1);
    EXPECT_EQ(dm->tbhv_plan_hist->FieldByName(u"hv_plan_hist_id")->AsInteger(), Dentist);
    f.SetModalResult(vcl::mrOk);
  });
  panel->bts_plan_data_reccopyClick(nullptr);
  EXPECT_EQ(Row(), 2);
  // The owner's row is the people module's: nothing opens.
  dm->tbhv_plan_Dpage->First();
  panel->bts_plan_data_reccopyClick(nullptr);
}

TEST_F(Commands, AFormThatDeletedItsRowLeavesThePageOnItsFirstRowOrEmpty) {
  StandIn(u"fm1650");
  dm->tbhv_plan_Dpage->Next();
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm& f) {
    // The row goes and the page is rebuilt while the form is still open, so the command comes back
    // to a page where its old row 2 no longer exists.
    DeleteDentist();
    panel->pc_planChange(nullptr);
    f.SetModalResult(vcl::mrOk);
  });
  panel->lb_plan_data_recdelClick(nullptr);
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(dm->tbhv_plan_Dpage->RecordCount(), 1);
  // A day whose one appointment goes.
  const int32_t lunch = AddRow({.Catg = u"A", .At = EncodeDate(2026, 3, 6) + 0.5, .Desc = u"Lunch", .TypeId = Health});
  panel->ShowDate(EncodeDate(2026, 3, 6), 3);
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm& f) {
    Exec(u"delete from hv_plan_hist where hv_plan_hist_id = " + platform::Utf8ToUtf16(std::to_string(lunch)));
    dm->tbhv_plan_hist->Refresh();
    panel->pc_planChange(nullptr);
    f.SetModalResult(vcl::mrOk);
  });
  panel->lb_plan_data_recdelClick(nullptr);
  for (const char16_t* name :
       {u"bts_plan_data_reccopy", u"bts_plan_data_recmod", u"bts_plan_data_recdel", u"bts_plan_data_recview"})
    EXPECT_FALSE(Enabled(name)) << Utf8(name);
}

TEST_F(Commands, ViewsResultOneRebuildsAndKeepsTheRow) {
  StandIn(u"fm1690");
  dm->tbhv_plan_Dpage->Next();
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm& f) { f.SetModalResult(1); });
  panel->lb_plan_data_detailviewClick(nullptr);
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
}

TEST_F(Commands, ExportOpensItsFormAtOnceWithConfirmationsOff) {
  StandIn(u"fm1695");
  // A script that never ran would fail no check, so its runs are counted.
  int shown = 0;
  window->vgb_validate_clicks = false;
  seams.driver.OnModal(u"fm1695", [&](vcl::TForm& f) {
    ++shown;
    f.SetModalResult(vcl::mrOk);
  });
  panel->lb_plan_data_exportClick(nullptr);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace dovra::testing
