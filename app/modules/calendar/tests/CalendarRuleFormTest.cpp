// The recurrence dialog fm1680 on the appointments fixture, scripted as a
// user works it: the numbers it refuses (also with confirmations off) and
// leaves every row as it was, the dates Show lists and OK keeps as the one
// pending series with its weekday digits and fillers, a pending rule read
// back, Cancel and the remove tile, the count line, the end-by editor, and
// a stored series shown grey and replaced through the modify tile. Its
// screens are saved.
#include <gmock/gmock.h>

#include "app/modules/calendar/PlanFormData.h"
#include "app/modules/calendar/PlanRuleRows.h"
#include "app/modules/calendar/hv1680.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/system/ComponentOps.h"
#include "engine/components/DVETable.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
// Handed to every Grab in these tests along with the name of the screen.
constexpr const char* kTest = "CalendarRuleFormTest";

// One Tfm1680 serves a whole test, so a test that calls Run several times shows the same form
// object again. Each showing has to load its state afresh, from the pending rows or from the start
// it is given.
struct RuleForm : PlanFormsFixture {
  RuleForm() {
    // The help hook stores the number before the caption, so an entry reads "fm1680 " followed by
    // the program name.
    form = std::make_unique<Tfm1680>(nullptr);
    window->proc_help = [this](const std::u16string& caption, const std::u16string& numb) {
      helps.push_back(numb + u" " + caption);
    };
  }
  // Members are destroyed in reverse order, so `helps` would go before `form`. Resetting here
  // frees the form while the list that the help hook writes to, and the base fixture's window,
  // still exist.
  ~RuleForm() override { form.reset(); }
  // Opens the dialog as the new-appointment form does, runs the script on
  // it and cancels what the script left open; the modal result.
  int32_t Run(platform::TDateTime start, const std::function<void(Tfm1680&)>& script,
              TPlanRuleCall call = {.Title = u"New appointment", .Info = u"Recurrence"}) {
    // The start argument wins over any Start already set in the call, so a test can keep one call
    // object and open it at different moments.
    call.Start = start;
    // The script has to be registered before ShowPlanRecurrence, because that call does not return
    // until the dialog has closed.
    seams.driver.OnModal(u"fm1680", [&](vcl::TForm&) {
      script(*form);
      // A result that the script or a handler has already set is kept, such as mrOk or the 3 of
      // the remove tile. Cancel is filled in just for a dialog that is still open without a
      // result.
      if (form->Visible() && form->ModalResult() == 0) form->SetModalResult(vcl::mrCancel);
    });
    return ShowPlanRecurrence(*window, call);
  }
  // The memo's lines in order: the count line, the line of hyphens, then one line for each date.
  // Twelve dates therefore give 14 lines, and the first date is at index 2.
  std::vector<std::u16string> Preview() {
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < form->me_dates_show->Lines().Count(); ++i)
      lines.push_back(form->me_dates_show->Lines().Strings(i));
    return lines;
  }
  // Every rule and date row, as "id|stat" and "multi|stat|date|status".
  std::vector<std::u16string> Rows() {
    // Rules come first and dates after them, each ordered by id, so two snapshots can be compared
    // whole. With a single rule, index 0 is that rule and the dates start at index 1.
    std::vector<std::u16string> rows =
        SelectRows(u"SELECT hv_plan_multi_id, hv_plan_multi_stat_id FROM hv_plan_multi ORDER BY hv_plan_multi_id");
    for (const std::u16string& r :
         SelectRows(u"SELECT hv_plan_dates_multi_id, hv_plan_dates_stat_id, hv_plan_dates_date, "
                    u"hv_plan_dates_status FROM hv_plan_dates ORDER BY hv_plan_dates_id"))
      rows.push_back(r);
    return rows;
  }
  // Gives the columns of the one row that matches, by default the pending rule. With no match or
  // several it gives text such as "(2 rows)", so a comparison fails with the row count in its
  // message instead of picking a row.
  std::u16string Rule(const std::u16string& columns, const std::u16string& where = u"hv_plan_multi_stat_id = -1") {
    const std::vector<std::u16string> rows = SelectRows(u"SELECT " + columns + u" FROM hv_plan_multi WHERE " + where);
    return rows.size() == 1 ? rows[0] : u"(" + platform::IntToStr(static_cast<int32_t>(rows.size())) + u" rows)";
  }
  // A pending rule of the weekly kind with those digits, one date.
  void AddPendingWeekly(int32_t digits) {
    // The digits stand for the week with Monday first, and leading zeros drop out of the number:
    // 1000100 is Monday and Friday, 100 is 0000100 or Friday, 1 is Sunday. The start, 11 January
    // 2016, is a Monday.
    TPlanStoredRule r{.Rule = {.Kind = 1, .Weekdays = digits},
                      .Range = {.ByDate = false, .Occurrences = 2},
                      .Start = At2016(1, 11, 9)};
    PlanWritePendingRule(*dm, r, PlanRecurrenceDates(r.Rule, r.Start, r.Range), false);
  }
  // The array runs from Monday at index 0 to Sunday at index 6, the same order as Ticked gives
  // back. All seven boxes are set, so ticks left from an earlier state do not stay.
  static void Weekly(Tfm1680& f, std::array<bool, 7> days, int32_t after) {
    f.rb_week->SetChecked(true);
    const std::array<vcl::TCheckBox*, 7> boxes{f.ck_monday, f.ck_tuesday,  f.ck_wednesday, f.ck_thursday,
                                               f.ck_friday, f.ck_saturday, f.ck_sunday};
    for (size_t k = 0; k < 7; ++k) boxes[k]->SetChecked(days[k]);
    f.ed_after_occur->SetText(platform::IntToStr(after));
  }
  // Monday first, so the result lines up with the digits of a stored rule read from left to right.
  std::vector<bool> Ticked() {
    std::vector<bool> on;
    for (vcl::TCheckBox* c : {form->ck_monday, form->ck_tuesday, form->ck_wednesday, form->ck_thursday, form->ck_friday,
                              form->ck_saturday, form->ck_sunday})
      on.push_back(c->Checked());
    return on;
  }
  std::unique_ptr<Tfm1680> form;
  std::vector<std::u16string> helps;
};

TEST_F(RuleForm, ANumberThatIsNotValidIsRefusedAndNoRowChanges) {
  // A pending rule is there from the start, so a refused entry that still wrote or removed
  // something would show up in the comparison of rows.
  AddPendingWeekly(100);
  const std::vector<std::u16string> before = Rows();
  // Enter types the number under test into a dialog already switched to the daily kind. Refused
  // tells whether Show must answer with a message and keep OK disabled.
  struct Case {
    const char* Name;
    std::function<void(Tfm1680&)> Enter;
    bool Refused;
  };
  const Case cases[] = {
      {"yearly 30 February",
       [](Tfm1680& f) {
         f.rb_year->SetChecked(true);
         // The month list counts from 0, so index 1 is February. Day 30 is beyond even a leap
         // year's 29, while the next case, the 28th, exists in every year.
         f.cbx_year_month_text->SetItemIndex(1);
         f.ed_year_day->SetText(u"30");
       },
       true},
      {"yearly 28 February",
       [](Tfm1680& f) {
         f.rb_year->SetChecked(true);
         f.cbx_year_month_text->SetItemIndex(1);
         f.ed_year_day->SetText(u"28");
       },
       false},
      {"monthly day 32",
       [](Tfm1680& f) {
         f.rb_month->SetChecked(true);
         f.ed_month_ed1->SetText(u"32");
       },
       true},
      {"a hidden kind's number: every 0 weeks while daily", [](Tfm1680& f) { f.ed_week_every->SetText(u"0"); }, true},
      {"an empty day count", [](Tfm1680& f) { f.ed_day->SetText(u"  "); }, true},
      {"a day count that is no number", [](Tfm1680& f) { f.ed_day->SetText(u"3x"); }, true},
      {"occurrences abc", [](Tfm1680& f) { f.ed_after_occur->SetText(u"abc"); }, true},
      {"occurrences -1", [](Tfm1680& f) { f.ed_after_occur->SetText(u"-1"); }, true},
      {"occurrences 0", [](Tfm1680& f) { f.ed_after_occur->SetText(u" 0 "); }, false},
  };
  // The whole table runs twice, because a refusal is an error message and not a confirmation: it
  // has to appear with confirmations switched off as well.
  for (bool confirmations : {true, false}) {
    window->vgb_validate_clicks = confirmations;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (confirmations ? "" : ", confirmations off"));
      // The list of boxes grows over the whole test. Emptying it lets the size check below count
      // the messages of this one case.
      boxes.clear();
      Answer(u"bt_ok");
      Run(At2016(1, 5, 9), [&](Tfm1680& f) {
        // The pending rule is read back and computed: start from daily.
        f.rb_day->SetChecked(true);
        c.Enter(f);
        // Show is the step that checks the numbers. OK is enabled by a successful Show, so its
        // state tells whether the entry was taken.
        Testing::Click(f, u"bt_show");
        EXPECT_EQ(f.bt_ok->Enabled(), !c.Refused);
        if (c.Refused) {
          // OK stays shut: nothing is stored.
          Testing::Click(f, u"bt_ok");
          EXPECT_EQ(f.ModalResult(), 0);
        }
      });
      if (c.Refused) {
        // An ASSERT, because the next line reads the first box, which must exist.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(Utf8(boxes[0]), StartsWith("[M168026] "));
      } else {
        EXPECT_TRUE(boxes.empty());
      }
      // This holds for accepted numbers too: Show computes dates in the dialog without storing
      // them, and Run then cancels.
      EXPECT_EQ(Rows(), before);
    }
  }
  // The empty editor is written back as "0".
  Answer(u"bt_ok");
  Run(At2016(1, 5, 9), [&](Tfm1680& f) {
    f.rb_day->SetChecked(true);
    f.ed_day->SetText(u"");
    Testing::Click(f, u"bt_show");
    EXPECT_EQ(f.ed_day->Text(), u"0");
  });
}

TEST_F(RuleForm, OkKeepsTheShownDatesAsTheOnePendingSeries) {
  AddPendingWeekly(1);  // an older pending rule, replaced by OK
  Answer(u"bt_yes");
  const int32_t result = Run(At2016(1, 11, 9), [&](Tfm1680& f) {
    // Monday and Friday for six occurrences gives 12 dates, because an occurrence of the weekly
    // kind is a week and not a single date. They run from Monday 11 January to Friday 19 February
    // 2016.
    Weekly(f, {true, false, false, false, true, false, false}, 6);
    EXPECT_FALSE(f.bt_show->Caption().empty()) << "the button that shows the dates says so";
    Testing::Click(f, u"bt_show");
    EXPECT_EQ(Preview().size(), 14u);
    EXPECT_EQ(Preview()[0], u"12 " + Main(u"lb_plan_entry_more"));
    EXPECT_EQ(Preview()[1], kPlanHyphens);
    EXPECT_EQ(Preview()[2],
              window->proc_global_daycaption(At2016(1, 11)) + u", " + window->proc_global_datecaption(At2016(1, 11)));
    // The list holds the dates alone, without the two heading lines of the preview, hence 12 here
    // against 14 above.
    EXPECT_EQ(f.lb_dates->Items().Count(), 12);
    // The picture is taken before OK, since OK ends the dialog.
    Testing::Grab(f, u"computed", kTest);
    Testing::Click(f, u"bt_ok");
  });
  EXPECT_EQ(result, vcl::mrOk);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), StartsWith("[M168004] "));
  // One rule is left although one was pending before: OK replaces the older pending rule and adds
  // no second one.
  EXPECT_EQ(Count(u"hv_plan_multi"), 1);
  // Read from left to right: the weekly kind, every 1 week, Monday and Friday as digits, an end by
  // count, and 6 occurrences.
  EXPECT_EQ(Rule(u"hv_plan_multi_2_DWMY, hv_plan_multi_2_W_occ, hv_plan_multi_2_W_weekday, hv_plan_multi_3_AB, "
                 u"hv_plan_multi_3_occ1"),
            u"1|1|1000100|0|6");
  // The other kinds' fillers.
  EXPECT_EQ(Rule(u"hv_plan_multi_2_DAB, hv_plan_multi_2_D_occ, hv_plan_multi_2_MAB, hv_plan_multi_2_MA_occ1, "
                 u"hv_plan_multi_2_MA_occ2, hv_plan_multi_2_MB_index, hv_plan_multi_2_MB_daytype, "
                 u"hv_plan_multi_2_MB_occ1, hv_plan_multi_2_YAB, hv_plan_multi_2_YA_month, hv_plan_multi_2_YA_occ1, "
                 u"hv_plan_multi_2_YB_index, hv_plan_multi_2_YB_daytype, hv_plan_multi_2_YB_month"),
            u"0|1|0|1|1|0|0|1|0|0|1|0|0|0");
  // The count of pending dates and the count of all dates are both 12, so the dates of the
  // replaced rule went together with it.
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id = -1"), 12);
  EXPECT_EQ(Count(u"hv_plan_dates"), 12);
  // A fresh series has no moved or deleted date: the latest date equals the original one and the
  // status is 0 on every row.
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_date = hv_plan_dates_date_latest AND hv_plan_dates_status = 0"),
            12);
  // In the order computed, at 00:00: the first and the last.
  const std::vector<std::u16string> rows = Rows();
  // One rule row and 12 date rows. The ASSERT protects the reads at index 1 and 12 that follow.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_THAT(Utf8(rows[1]), ::testing::EndsWith("|-1|1/11/2016|0"));
  EXPECT_THAT(Utf8(rows[12]), ::testing::EndsWith("|-1|2/19/2016|0"));
}

TEST_F(RuleForm, WeekdayDigitsAreReadBackAndThePendingRuleComputedAgain) {
  // Short numbers test the dropped zeros: 1 is 0000001 and ticks Sunday alone, and 10010 is
  // 0010010 and ticks Wednesday and Saturday.
  const std::pair<int32_t, std::vector<bool>> cases[] = {
      {1, {false, false, false, false, false, false, true}},
      {1111111, {true, true, true, true, true, true, true}},
      {1000100, {true, false, false, false, true, false, false}},
      {10010, {false, false, true, false, false, true, false}},
  };
  for (const auto& [digits, ticked] : cases) {
    SCOPED_TRACE(digits);
    AddPendingWeekly(digits);
    // The dialog is opened at 5 January, yet the checks inside expect 11 January: the start of the
    // pending rule takes the place of the start in the call.
    Run(At2016(1, 5, 9), [&](Tfm1680& f) {
      EXPECT_TRUE(f.rb_week->Checked());
      EXPECT_TRUE(f.pn_week->Visible());
      EXPECT_FALSE(f.pn_day->Visible());
      EXPECT_EQ(Ticked(), ticked);
      // From the rule's own start, and ready for OK.
      EXPECT_EQ(f.vpd_fromdate, At2016(1, 11, 9));
      EXPECT_EQ(f.ed_after_occur->Text(), u"2");
      EXPECT_TRUE(f.bt_ok->Enabled());
      // Show has not been pressed here. The dialog computed the dates itself while it read the
      // rule back, and they must equal what PlanRecurrenceDates gives for the same rule.
      EXPECT_EQ(f.Dates(), PlanRecurrenceDates({.Kind = 1, .Weekdays = digits}, At2016(1, 11, 9),
                                               {.ByDate = false, .Occurrences = 2}));
    });
  }
  // A daily rule read back shows Monday alone ticked.
  const TPlanStoredRule daily{
      .Rule = {.Kind = 0, .DailyEvery = 3}, .Range = {.Occurrences = 4}, .Start = At2016(1, 30, 9)};
  // One date is stored although the rule asks for four. The check for four dates below passes just
  // if the dialog computes them again from the rule and does not read the stored rows.
  PlanWritePendingRule(*dm, daily, {daily.Start}, false);
  Run(At2016(1, 30, 9), [&](Tfm1680& f) {
    EXPECT_TRUE(f.rb_day_every->Checked());
    EXPECT_EQ(f.ed_day->Text(), u"3");
    EXPECT_EQ(Ticked(), (std::vector<bool>{true, false, false, false, false, false, false}));
    EXPECT_EQ(f.ed_week_every->Text(), u"1");
    // Every third day from 30 January, four times: 30 January, then 2, 5 and 8 February.
    EXPECT_EQ(f.Dates().size(), 4u);
  });
}

TEST_F(RuleForm, CancelAndEscapeLeaveEveryRow) {
  AddPendingWeekly(100);
  const std::vector<std::u16string> before = Rows();
  EXPECT_EQ(Run(At2016(1, 5, 9),
                [&](Tfm1680& f) {
                  f.rb_month->SetChecked(true);
                  // Show runs first so that there are computed dates to throw away. Cancelling an
                  // untouched dialog would prove less.
                  Testing::Click(f, u"bt_show");
                  Testing::Click(f, u"bt_cancel");
                }),
            vcl::mrCancel);
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Run(At2016(1, 5, 9),
                [&](Tfm1680& f) {
                  // The handler takes the key by reference, so it needs a variable. Escape is sent
                  // to the dates memo, whose own key handler has to end the dialog as Cancel does.
                  uint16_t key = kPlanKeyEscape;
                  f.me_dates_showKeyDown(f.me_dates_show, key, 0);
                }),
            vcl::mrCancel);
  EXPECT_EQ(Rows(), before);
  // Neither way out asks a question, even after the dates were computed anew.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RuleForm, ANewAppointmentsDialogStartsDailyWithTodaysWeekdayAndNoPendingRow) {
  Run(At2016(1, 5, 9, 30), [&](Tfm1680& f) {
    // Nothing is pending, so there is nothing the tile could remove and it stays hidden.
    EXPECT_FALSE(f.bt_delmod->Visible());
    EXPECT_TRUE(f.rb_day->Checked());
    EXPECT_TRUE(f.rb_day_every->Checked());
    EXPECT_TRUE(f.pn_day->Visible());
    // Tuesday 5 January 2016: today's weekday and ordinal.
    EXPECT_EQ(Ticked(), (std::vector<bool>{false, true, false, false, false, false, false}));
    // The weekday list counts Monday as 0, so Tuesday is 1. The 5th falls in the first seven days
    // of the month, so the ordinal below is index 0, the first.
    EXPECT_EQ(f.cbx_month_daytext->ItemIndex(), 1);
    EXPECT_EQ(f.cbx_month_first->ItemIndex(), 0);
    EXPECT_EQ(f.ed_month_ed1->Text(), u"5");
    EXPECT_EQ(f.cbx_year_month_text->ItemIndex(), 0);
    EXPECT_EQ(f.vpd_todate, f.vpd_fromdate);
    // The start alone is already listed in the preview, but OK waits for a Show.
    EXPECT_FALSE(f.bt_ok->Enabled());
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"New appointment");
    EXPECT_EQ(f.Caption(), window->vgs_progname);
    EXPECT_EQ(f.cbx_month_daytext->Items().Count(), 8);
    EXPECT_EQ(f.cbx_month_first->Items().Count(), 5);
    // A single date uses its own text without a number, where several dates use the number
    // followed by the plural text.
    EXPECT_THAT(Preview(), ElementsAre(Main(u"lb_plan_entry_one"), kPlanHyphens,
                                       window->proc_global_daycaption(At2016(1, 5)) + u", " +
                                           window->proc_global_datecaption(At2016(1, 5))));
    Testing::Grab(f, u"editing", kTest);
    uint16_t f1 = kPlanKeyF1;
    f.FormKeyDown(&f, f1, 0);
  });
  EXPECT_THAT(helps, ElementsAre(u"fm1680 " + window->vgs_progname));
  // Opening the dialog and cancelling it creates no rule.
  EXPECT_EQ(Count(u"hv_plan_multi"), 0);
}

TEST_F(RuleForm, TheCountLineHasOneThousandsSeparator) {
  // The last row asks for a million days from 1 January 2090 and gets 3,652: ten years of 365 days
  // plus the leap days of 2092 and 2096, up to the end of 2099. The row with 999 checks that a
  // number below a thousand has no separator.
  const struct {
    platform::TDateTime Start;
    int32_t After;
    const char16_t* Line;
    size_t Dates;
  } cases[] = {{At2016(1, 5, 9), 1234, u"1,234 ", 1234},
               {At2016(1, 5, 9), 999, u"999 ", 999},
               // The series stops with the editors' last year.
               {platform::EncodeDate(2090, 1, 1), 1000000, u"3,652 ", 3652}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.After);
    Run(c.Start, [&](Tfm1680& f) {
      f.ed_after_occur->SetText(platform::IntToStr(c.After));
      Testing::Click(f, u"bt_show");
      EXPECT_EQ(Preview().at(0), c.Line + Main(u"lb_plan_entry_more"));
      // The preview is not cut short for long series: every date has its line, plus the two
      // heading lines.
      EXPECT_EQ(Preview().size(), c.Dates + 2);
    });
  }
  // The separator comes from the window's format settings at the time of Show, so changing it here
  // is enough for the form that already exists.
  window->FormatSettings.ThousandSeparator = u'.';
  Run(At2016(1, 5, 9), [&](Tfm1680& f) {
    f.ed_after_occur->SetText(u"1234");
    Testing::Click(f, u"bt_show");
    EXPECT_THAT(Utf8(Preview().at(0)), StartsWith("1.234 "));
  });
}

TEST_F(RuleForm, TheEndByEditorCorrectsItsDateAndEndsTheSeries) {
  Run(At2016(1, 5, 10), [&](Tfm1680& f) {
    Testing::Click(f, u"bt_show");
    EXPECT_TRUE(f.bt_ok->Enabled());
    // Typing a day also selects the end-by choice. Every edit of the end makes the computed dates
    // out of date, so OK is disabled until the next Show.
    f.dt1->DayEdit->SetText(u"45");  // January: held to 31, and the last Show no longer holds
    EXPECT_EQ(f.dt1->DayEdit->Text(), u"31");
    EXPECT_TRUE(f.rb_end_by->Checked());
    EXPECT_FALSE(f.bt_ok->Enabled());
    f.dt1->DayEdit->SetText(u"8");
    // The editor gives a date without a time, that is 00:00 of the day, which decides whether that
    // last day still counts in the check below.
    EXPECT_EQ(f.vpd_todate, At2016(1, 8));
    Testing::Click(f, u"bt_show");
    // 8 January 10:00 lies after 8 January 00:00.
    EXPECT_EQ(f.Dates(), (std::vector<platform::TDateTime>{At2016(1, 5, 10), At2016(1, 6, 10), At2016(1, 7, 10)}));
    // An end before the start is set to the start by Show.
    f.dt1->YearEdit->SetText(u"2015");
    Testing::Click(f, u"bt_show");
    // The corrected end takes over the time of the start as well. At 10:00 it equals the first
    // appointment, which is therefore kept as the only date.
    EXPECT_EQ(f.vpd_todate, At2016(1, 5, 10));
    EXPECT_EQ(f.dt1->YearEdit->Text(), u"2016");
    EXPECT_EQ(f.Dates().size(), 1u);
  });
}

TEST_F(RuleForm, TheRemoveTileDeletesThePendingRows) {
  AddPendingWeekly(100);
  // The answers are used in the order given: No for the first click on the tile and Yes for the
  // second.
  Answer(u"bt_no");
  Answer(u"bt_yes");
  EXPECT_EQ(Run(At2016(1, 5, 9),
                [&](Tfm1680& f) {
                  // The tile is enabled by hand and its handler called directly, so the test
                  // covers what removing does and not how the tile is reached.
                  f.bt_delmod->SetEnabled(true);
                  f.bt_delmodxClick(&f);  // No: nothing changes
                  EXPECT_EQ(f.ModalResult(), 0);
                  f.bt_delmodxClick(&f);
                }),
            3);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[1]), StartsWith("[M168005] "));
  EXPECT_EQ(Count(u"hv_plan_multi"), 0);
  EXPECT_EQ(Count(u"hv_plan_dates"), 0);
}

TEST_F(RuleForm, AStoredSeriesIsShownGreyUntilTheModifyTileUnlocksItsRule) {
  std::vector<int32_t> rows;
  const int32_t multi = AddSeries({At2016(1, 5, 9), At2016(1, 12, 9), At2016(1, 19, 9)}, 1, u"Yoga", &rows);
  const std::u16string id = platform::IntToStr(multi);
  // The rule is made to differ from the stored dates on purpose. 100000 is 0100000 or Tuesday,
  // every 2 weeks, 3 times, while the stored dates lie one week apart. Dates that were read and
  // dates that were computed can then be told apart.
  Exec(
      u"update hv_plan_multi set hv_plan_multi_2_W_weekday = 100000, hv_plan_multi_2_W_occ = 2, "
      u"hv_plan_multi_3_occ1 = 3 where hv_plan_multi_id = " +
      id);
  // The second date moved to Thursday, the third deleted.
  dve::TDVETable& dates = *dm->tbhv_plan_dates;
  dates.Refresh();
  for (dates.First(); !dates.Eof(); dates.Next()) {
    const platform::TDateTime on = dates.FieldByName(u"hv_plan_dates_date")->AsDateTime();
    if (on != At2016(1, 12) && on != At2016(1, 19)) continue;
    dates.Edit();
    // Status 1 marks the moved date, whose new day goes into the latest date, and status 2 the
    // deleted one. The first date is skipped above and stays as planned.
    dates.FieldByName(u"hv_plan_dates_status")->SetAsInteger(on == At2016(1, 12) ? 1 : 2);
    if (on == At2016(1, 12)) dates.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(At2016(1, 14));
    dates.Post();
  }
  const TPlanRuleCall call{.Title = u"Change", .Info = u"Recurrence", .Modify = true, .SeriesId = multi};
  const auto day = [this](platform::TDateTime d) {
    return window->proc_global_daycaption(d) + u", " + window->proc_global_datecaption(d);
  };
  // Looked at and cancelled: the series is pending only while it is shown.
  EXPECT_EQ(Run(
                At2016(1, 12, 9),
                [&](Tfm1680& f) {
                  // Showing a stored series turns its dates to the pending state, -1. The counts
                  // after the cancel check that they are back at 0.
                  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id = -1"), 3);
                  EXPECT_EQ(f.pn_004->Color(), vcl::TColor{0xD6D6D6});
                  EXPECT_FALSE(f.ed_week_every->Enabled());
                  EXPECT_FALSE(f.rb_day->Enabled());
                  EXPECT_FALSE(f.bt_show->Enabled());
                  EXPECT_FALSE(f.bt_ok->Enabled());
                  EXPECT_TRUE(f.bt_delmod->Visible());
                  EXPECT_TRUE(f.bt_delmod->Enabled());
                  // The same tile that removes a pending rule carries the modify text here, and is
                  // the one way to unlock the grey rule.
                  EXPECT_EQ(f.bt_delmod->Caption(), Main(u"bts_plan_data_recmod"));
                  // The preview lists the rows as stored: the moved date with its old and new day,
                  // and the deleted one still in its place with a mark. The count of 3 therefore
                  // includes both.
                  EXPECT_THAT(Preview(),
                              ElementsAre(u"3 " + Main(u"lb_plan_entry_more"), kPlanHyphens, day(At2016(1, 5)),
                                          day(At2016(1, 12)) + u" (" + f.lb_modified->Caption() + u": " +
                                              day(At2016(1, 14)) + u")",
                                          day(At2016(1, 19)) + u" (" + f.lb_deleted->Caption() + u")"));
                  Testing::Grab(f, u"stored", kTest);
                },
                call),
            vcl::mrCancel);
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id = 0"), 3);
  EXPECT_EQ(Count(u"hv_plan_multi WHERE hv_plan_multi_stat_id = 0"), 1);

  // Unlocked: the stored rule is computed again from its own start and OK
  // keeps it as a new pending rule beside the saved old one.
  Answer(u"bt_yes");
  EXPECT_EQ(Run(
                At2016(1, 12, 9),
                [&](Tfm1680& f) {
                  Testing::Click(f, u"bt_delmod");
                  EXPECT_EQ(f.pn_004->Color(), vcl::clWhite);
                  EXPECT_TRUE(f.ed_week_every->Enabled());
                  EXPECT_FALSE(f.bt_delmod->Enabled());
                  EXPECT_TRUE(f.bt_ok->Enabled());
                  // Every second Tuesday from 5 January, three times. The stored 12 January and
                  // the changes made to single dates have no part in it.
                  EXPECT_EQ(f.Dates(),
                            (std::vector<platform::TDateTime>{At2016(1, 5, 9), At2016(1, 19, 9), At2016(2, 2, 9)}));
                  Testing::Click(f, u"bt_ok");
                },
                call),
            vcl::mrOk);
  // The series being changed keeps its rule and its three dates in the saved state. The new rule
  // stands beside it as the one pending row, which the default condition of Rule finds.
  EXPECT_EQ(Rule(u"hv_plan_multi_stat_id", u"hv_plan_multi_id = " + id), u"0");
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id = 0 AND hv_plan_dates_multi_id = " + id), 3);
  EXPECT_EQ(Rule(u"hv_plan_multi_2_W_weekday, hv_plan_multi_2_W_occ"), u"100000|2");
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id = -1"), 3);
}

TEST_F(RuleForm, AStoreThatFailsLeavesTheOlderPendingRule) {
  AddPendingWeekly(100);
  const std::vector<std::u16string> before = Rows();
  int32_t posts = 0;
  // Counts the date rows as they are posted and fails on the seventh of twelve, so six new rows
  // have already been written when the error comes. An undo that is incomplete would leave some of
  // them behind.
  dm->tbhv_plan_dates->BeforePost = [&posts](platform::TDataSet*) {
    if (++posts == 7) throw platform::EDatabaseError(u"disk full");
  };
  Answer(u"bt_yes");
  Run(At2016(1, 5, 9), [&](Tfm1680& f) {
    // The pending rule that was read back is Friday alone, so 12 occurrences make 12 dates and the
    // seventh post is reached.
    f.ed_after_occur->SetText(u"12");
    Testing::Click(f, u"bt_show");
    // The handler is called directly so that the exception arrives here. The dialog must stay
    // open, with no result set.
    EXPECT_THROW(f.bt_okxClick(&f), platform::EDatabaseError);
    EXPECT_EQ(f.ModalResult(), 0);
  });
  // The hook holds a reference to the local counter, so it is taken off before the test ends and
  // the table lives on.
  dm->tbhv_plan_dates->BeforePost = nullptr;
  EXPECT_EQ(Rows(), before);
}

TEST_F(RuleForm, TheMonthlyAndYearlyPanelsHoldTheLongestWords) {
  // The form is shown once in each language, so its lists must be filled again from the new texts
  // at every opening.
  for (const char16_t* language : {u"HU", u"DE"}) {
    window->proc_load_multi_language(language);
    const std::u16string code = platform::LowerCaseWide(language);
    Run(At2016(1, 5, 9), [&](Tfm1680& f) {
      f.rb_month->SetChecked(true);
      f.rb_month_text2->SetChecked(true);
      Testing::Click(f, u"bt_show");
      EXPECT_EQ(f.cbx_month_daytext->Items().Count(), 8);
      // The ordinals are four numbered ones and then the word for last, at index 4 of the five
      // entries.
      EXPECT_EQ(f.cbx_month_first->Items().Strings(4), f.lb_last->Caption());
      // The language is part of the name, as in "monthly-hu", so the second round does not
      // overwrite the screens of the first. How the words fit is seen on these screens.
      Testing::Grab(f, u"monthly-" + code, kTest);
      f.rb_year->SetChecked(true);
      f.rb_year_the->SetChecked(true);
      Testing::Grab(f, u"yearly-" + code, kTest);
    });
  }
}

}  // namespace
}  // namespace dovra::testing
