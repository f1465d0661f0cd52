// The new appointment form fm1610 and the modify form fm1620 on the
// appointments fixture, with the recurrence dialog fm1680 scripted as a
// user would answer it: the shared look-up
// and save, a new entry, a series, a copy, the date editor, the limits and
// every message; the single and the series edit, a moved and a moved-back
// date, a deleted date, the replacement of a rule, the stored series
// pending while the dialog shows; and saves that fail on their way
// leaving every row. Each form's screens are saved.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/modules/calendar/PlanEntrySave.h"
#include "app/modules/calendar/PlanRuleRows.h"
#include "app/modules/calendar/hv1610.h"
#include "app/modules/calendar/hv1620.h"
#include "app/modules/calendar/hv1680.h"
#include "app/modules/calendar/hv1690.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "CalendarEntryFormsTest";

// One calendar row as stored.
struct THist {
  int32_t Id = 0;
  std::u16string Reference{}, Desc{}, Info{};
  // Times are kept as text cut to the minute, so rows can be compared exactly although the stored
  // values are fractions of a day.
  std::u16string Start{}, Org{}, End{}, Alert{}, Registered{};  // "yyyy-mm-dd hh:nn"
  // Rows() turns a null id into 0, so 0 means that the row has no such link. A single appointment
  // has MultiId 0.
  int32_t TypeId = 0, OwnerId = 0, MultiId = 0, DatesId = 0;
  bool Multi = false, AlertDone = false;
};

struct TDateRow {
  // StatId is 0 for a saved date and differs from 0 while its rule is pending. Status is 0 for a
  // plain date, 1 for one moved to another day and 2 for a deleted one.
  int32_t Id = 0, StatId = 0, Status = 0;
  // Date is the day the rule gave and stays put, while Latest is the day the appointment is on
  // now. For a date moved from 26 to 27 January they differ by one day.
  std::u16string Date{}, Latest{};
  // The member-wise comparison lets a test compare the complete date list before and after a save
  // in one check.
  bool operator==(const TDateRow&) const = default;
};

platform::TDateTime At2015(int m, int d, int h = 0, int n = 0) {
  return platform::EncodeDate(2015, m, d) + platform::EncodeTime(h, n, 0, 0);
}

struct EntryForms : PlanFormsFixture {
  EntryForms() {
    view = std::make_unique<Tfm1690>(nullptr);
    entry = std::make_unique<Tfm1610>(nullptr);
    modify = std::make_unique<Tfm1620>(nullptr);
    rule = std::make_unique<Tfm1680>(nullptr);
    window->proc_search_all_multi_text(1690, 0, view.get());
    // The new appointment form reads the calendar's state through this pointer, which is how it
    // starts on the date the day page shows.
    entry->LPlanState = &panel->State;
    // The help call is recorded instead of opening anything. The number is put first, so an entry
    // reads like "fm1610 New appointment".
    window->proc_help = [this](const std::u16string& caption, const std::u16string& numb) {
      helps.push_back(numb + u" " + caption);
    };
  }
  ~EntryForms() override {
    // The forms are freed in the reverse order of their making and before the base fixture takes
    // down the window and data module.
    rule.reset();
    modify.reset();
    entry.reset();
    view.reset();
  }
  std::u16string Stamp(platform::TDateTime t) {
    // Half a second is added before formatting, since a day fraction can fall just short of the
    // minute it means. A 09:30 held as 09:29:59.999 would otherwise be printed as 09:29.
    return platform::FormatDateTime(u"yyyy-mm-dd hh:nn", t + 0.5 / 86400.0, window->FormatSettings);
  }
  // The calendar rows of category "A" in id order.
  std::vector<THist> Rows(const std::u16string& where = u"") {
    // A query of its own is used, so reading the rows does not move the cursors of the tables
    // under test.
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    // The extra condition is appended to a WHERE that is already there, so it has to begin with "
    // AND". Sorting by id is what lets the tests take back() as the row added last.
    q.SetSQLText(u"SELECT * FROM hv_plan_hist WHERE hv_plan_hist_catg = 'A'" + where + u" ORDER BY hv_plan_hist_id");
    q.Open();
    std::vector<THist> rows;
    const auto i = [&q](const char16_t* f) { return q.FieldByName(f)->IsNull() ? 0 : q.FieldByName(f)->AsInteger(); };
    const auto t = [&](const char16_t* f) { return Stamp(q.FieldByName(f)->AsDateTime()); };
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back({.Id = i(u"hv_plan_hist_id"),
                      .Reference = q.FieldByName(u"hv_plan_hist_reference")->AsString(),
                      .Desc = q.FieldByName(u"hv_plan_hist_desc")->AsString(),
                      .Info = q.FieldByName(u"hv_plan_hist_info")->AsString(),
                      .Start = t(u"hv_plan_hist_datetime"),
                      .Org = t(u"hv_plan_hist_org_datetime"),
                      .End = t(u"hv_plan_hist_end_datetime"),
                      .Alert = t(u"hv_plan_hist_alert_datetime"),
                      .Registered = t(u"hv_plan_hist_register_datetime"),
                      .TypeId = i(u"hv_plan_hist_type_id"),
                      .OwnerId = i(u"hv_plan_hist_owner_id"),
                      .MultiId = i(u"hv_plan_hist_multi_id"),
                      .DatesId = i(u"hv_plan_hist_dates_id"),
                      .Multi = q.FieldByName(u"hv_plan_hist_multi_yesno")->AsBoolean(),
                      .AlertDone = q.FieldByName(u"hv_plan_hist_alert_done")->AsBoolean()});
    return rows;
  }
  THist Row(int32_t id) {
    const std::vector<THist> rows = Rows(u" AND hv_plan_hist_id = " + platform::IntToStr(id));
    // A missing row gives an empty THist, so a test fails on a comparison instead of reading past
    // the end of the list.
    return rows.empty() ? THist{} : rows[0];
  }
  std::vector<TDateRow> Dates(const std::u16string& where = u"") {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    // No WHERE is given here, so a condition has to bring its own. The sort is by the rule's day
    // and not by the latest one, so index 3 stays the fourth date even after it has been moved.
    q.SetSQLText(u"SELECT * FROM hv_plan_dates" + where + u" ORDER BY hv_plan_dates_date, hv_plan_dates_id");
    q.Open();
    std::vector<TDateRow> rows;
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back({.Id = q.FieldByName(u"hv_plan_dates_id")->AsInteger(),
                      .StatId = q.FieldByName(u"hv_plan_dates_stat_id")->AsInteger(),
                      .Status = q.FieldByName(u"hv_plan_dates_status")->AsInteger(),
                      .Date = Stamp(q.FieldByName(u"hv_plan_dates_date")->AsDateTime()),
                      .Latest = Stamp(q.FieldByName(u"hv_plan_dates_date_latest")->AsDateTime())});
    return rows;
  }
  // What the recurrence dialog leaves on OK: a pending rule and its dates.
  int32_t Pending(const std::vector<platform::TDateTime>& days) {
    // Only the occurrence count and the start are taken from the list; the interval of 7 is fixed
    // and is not checked against the days. The list must not be empty, because front() is read
    // from it.
    const TPlanStoredRule r{.Rule = {.Kind = 0, .DailyEvery = 7},
                            .Range = {.ByDate = false, .Occurrences = static_cast<int32_t>(days.size())},
                            .Start = days.front()};
    // The result is the id of the pending rule, by which a test can look the rule up again.
    return PlanWritePendingRule(*dm, r, days, false);
  }
  // What the dialog was handed when it showed.
  struct TShown {
    std::u16string Start{}, Title{}, Info{};
    bool Combined = false;
    int64_t Pending = 0;
  };
  // The dialog answered as a user: the rule the script sets, Show, then OK
  // and Yes to its question; or cancelled without a rule.
  void Rule(std::function<void(Tfm1680&)> set) {
    // The Yes for the dialog's own question is queued at once, so Rule() has to be called before
    // the Answer() calls for boxes that come later. A cancelled dialog asks nothing, so nothing is
    // queued for it.
    if (set) Answer(u"bt_yes");
    // The script runs long after Rule() has returned, so set is captured by value.
    seams.driver.OnModal(u"fm1680", [this, set](vcl::TForm&) {
      // What the dialog was given is noted before the script touches it. The pending count is
      // taken here too, because it may be different again once the dialog has closed.
      shown.push_back({.Start = Stamp(rule->Start),
                       .Title = rule->lb_hvco_progname->Caption(),
                       .Info = rule->lb_hvco_info->Caption(),
                       .Combined = rule->bt_delmod->Visible(),
                       .Pending = PlanPendingCount(*dm)});
      if (!set) {
        Testing::Click(*rule, u"bt_cancel");
        return;
      }
      set(*rule);
      Testing::Click(*rule, u"bt_show");
      Testing::Click(*rule, u"bt_ok");
    });
  }
  static std::function<void(Tfm1680&)> Daily(int32_t every, int32_t count) {
    // Both numbers are captured by value, as the script runs later. Daily(7, 12) means each
    // seventh day, twelve times, and so gives the same days as Weekly() with its default step.
    return [every, count](Tfm1680& f) {
      f.rb_day->SetChecked(true);
      f.ed_day->SetText(platform::IntToStr(every));
      f.ed_after_occur->SetText(platform::IntToStr(count));
    };
  }
  std::vector<platform::TDateTime> Weekly(platform::TDateTime first, int n, int step = 7) {
    std::vector<platform::TDateTime> days;
    // Whole days are added to first, so any time of day in it is carried to each date. From 5
    // January with a step of 7 this gives the 5th, 12th, 19th and so on.
    for (int k = 0; k < n; ++k) days.push_back(first + k * step);
    return days;
  }
  void Minute(vcl::TComboBox& list, int32_t index) {
    // Setting the index from code does not raise OnChange as a user's choice does, so the handler
    // is called by hand. The helper serves the hour lists as well; in both kinds the index equals
    // the value, so 45 means minute 45.
    list.SetItemIndex(index);
    if (list.OnChange) list.OnChange(&list);
  }
  void AddAlert(int32_t histId) {
    Exec(
        u"insert into hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id, hv_syst_alert_handled) values "
        u"('plan', " +
        platform::IntToStr(histId) + u", false)");
  }
  std::unique_ptr<Tfm1690> view;
  std::unique_ptr<Tfm1610> entry;
  std::unique_ptr<Tfm1620> modify;
  std::unique_ptr<Tfm1680> rule;
  std::vector<TShown> shown;
  std::vector<std::u16string> helps;
};

// ---- The shared look-up and save ----

TEST_F(EntryForms, TypesAndOwnersAreFoundByTheirExactTextOrMadeOnce) {
  // The count is taken first, so that the check further down can show that the two look-ups of
  // "health" added one row between them.
  const int32_t before = Count(u"hv_plan_type");
  EXPECT_EQ(PlanTypeId(*dm, u"Health"), Health);
  // Case counts: "health" is another type, made once and then found.
  const int32_t lower = PlanTypeId(*dm, u"health");
  EXPECT_NE(lower, Health);
  EXPECT_EQ(PlanTypeId(*dm, u"health"), lower);
  EXPECT_EQ(Count(u"hv_plan_type"), before + 1);
  EXPECT_EQ(PlanOwnerId(u"Anna"), Anna);
  // Anna is already there, while Ben is not set up by this test. Asking twice must give the same
  // id, whether the first call had to add him or not.
  const int32_t ben = PlanOwnerId(u"Ben");
  EXPECT_EQ(PlanOwnerId(u"Ben"), ben);
  struct Case {
    std::u16string typed, stored;
  };
  // Blanks at the ends are cut, blanks inside stay, and a text with nothing left becomes a hyphen.
  for (const Case& c : {Case{u"", u"-"}, Case{u"   ", u"-"}, Case{u"  Room 4 ", u"Room 4"}, Case{u"a  b", u"a  b"}})
    EXPECT_EQ(StoredText(c.typed), c.stored) << Utf8(c.typed);
}

TEST_F(EntryForms, ASeventhPostFailingLeavesNoRowTheCounterAndThePendingRule) {
  // Twelve pending dates make twelve rows, so a failure at the seventh post comes with six rows
  // already written in the same transaction.
  const int32_t pending = Pending(Weekly(At2016(2, 1), 12));
  const int32_t counters = Count(u"hv_plan_reference");
  const std::vector<std::u16string> counter = SelectRows(u"SELECT hv_plan_reference_numb FROM hv_plan_reference");
  const int32_t types = Count(u"hv_plan_type");
  int posts = 0;
  // The hook holds a reference to the local counter and has to be taken off again before the test
  // ends. It is also removed so that the repeated save at the end can go through.
  dm->tbhv_plan_hist->BeforePost = [&posts](platform::TDataSet*) {
    if (++posts == 7) throw platform::Exception(u"The disk is full.");
  };
  const TPlanEntry e{.Desc = u"Yoga",
                     .Type = u"Sport",
                     .Owner = u"Anna",
                     .Date = At2016(2, 1),
                     .From = platform::EncodeTime(18, 0, 0, 0),
                     .To = platform::EncodeTime(19, 0, 0, 0),
                     .Registered = At2016(1, 5, 10)};
  EXPECT_THROW(PlanSaveNew(*dm, e, {}), platform::Exception);
  dm->tbhv_plan_hist->BeforePost = nullptr;
  EXPECT_FALSE(dm9000->DovraDataBase->InTransaction());
  EXPECT_EQ(Rows().size(), 1u) << "Dentist alone";
  EXPECT_EQ(Count(u"hv_plan_reference"), counters);
  EXPECT_EQ(SelectRows(u"SELECT hv_plan_reference_numb FROM hv_plan_reference"), counter);
  EXPECT_EQ(Count(u"hv_plan_type"), types) << "the new type went with the rest";
  // The pending rule was written before the save began and must survive the rollback, otherwise
  // the user could not simply save again.
  EXPECT_EQ(PlanPendingCount(*dm), 12);
  EXPECT_EQ(
      Count(u"hv_plan_multi WHERE hv_plan_multi_stat_id = -1 AND hv_plan_multi_id = " + platform::IntToStr(pending)),
      1);
  // The same save once the disk has room.
  const std::u16string last = PlanSaveNew(*dm, e, {});
  // Twelve new rows and Dentist. The returned reference is that of the last row, not of the first.
  EXPECT_EQ(Rows().size(), 13u);
  EXPECT_EQ(Rows().back().Reference, last);
}

// ---- New and copy ----

TEST_F(EntryForms, ASaveThatFailsKeepsTheFormOpenAndTheRulePending) {
  Rule(Daily(7, 12));
  // This Yes comes second in the queue, after the one Rule() put there for the dialog. No Yes is
  // needed for the save, as proc_SaveEntries is called directly.
  Answer(u"bt_yes");
  int posts = 0;
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    entry->Fields.ed_desc->SetText(u"Yoga");
    Testing::Click(*entry, u"bt_plan_multi");
    dm->tbhv_plan_hist->BeforePost = [&posts](platform::TDataSet*) {
      if (++posts == 7) throw platform::Exception(u"The disk is full.");
    };
    // The save is called directly and not by a click, so that the exception arrives here where the
    // test can catch it.
    EXPECT_THROW(entry->proc_SaveEntries(), platform::Exception);
    dm->tbhv_plan_hist->BeforePost = nullptr;
    EXPECT_TRUE(entry->Visible());
    EXPECT_TRUE(entry->Changed());
    // The busy flag has to be cleared on the failing path too, or the window would stay marked as
    // busy after the exception.
    EXPECT_FALSE(window->vgb_busy);
    EXPECT_EQ(PlanPendingCount(*dm), 12);
    EXPECT_EQ(Rows().size(), 1u);
    // The entry still counts as changed after the failed save, so closing asks its question again
    // and needs an answer of its own.
    Answer(u"bt_yes");
    entry->Close();
  });
  entry->ShowModal();
  EXPECT_EQ(PlanPendingCount(*dm), 0) << "closing discards it";
}

TEST_F(EntryForms, ANewEntryIsSavedAsOneRowWithEveryColumn) {
  // The clock is fixed because the time of saving is stored; the registered time is checked
  // against 10:07 at the end.
  seams.clock.SetNow(At2016(1, 5, 10, 7));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    EXPECT_EQ(entry->lb_hvco_progname->Caption(), u"Calendar - New");
    EXPECT_EQ(entry->lb_hvco_info->Caption(), u"New appointment");
    EXPECT_EQ(entry->Fields.cx_alarm->ItemIndex(), 0);
    EXPECT_EQ(entry->Fields.cx_alarm->Items().Count(), kPlanAlarmChoices);
    EXPECT_EQ(entry->Fields.cx_alarm->Text(), u"15 minutes before");
    EXPECT_EQ(entry->Fields.cx_from_hour->Text(), u"00");
    EXPECT_EQ(entry->Fields.pn_occs->Caption(), Main(u"lb_plan_entry_one"));
    EXPECT_EQ(entry->Fields.pn_occ_yesno->Caption(), u"No");
    // The day page shows 5 January: the entry's date.
    EXPECT_EQ(Stamp(entry->WorkingStart()), u"2016-01-05 00:00");
    // Filling in the defaults when the form opens must not count as a change, or closing an
    // untouched form would ask.
    EXPECT_FALSE(entry->Changed());
    EXPECT_EQ(entry->bt_plan_multi->Hint(), view->lb_occurencehint->Caption());
    EXPECT_THAT(Utf8(entry->bt_import->Hint()), ::testing::Not(::testing::HasSubstr("VCard")));
    Testing::Grab(*entry, u"new", kTest);
    // Typed through the window handle like real input, which also has to change the information
    // line. The blanks at both ends are there to be cut on saving.
    Testing::UserType(entry->Fields.ed_desc->HandleNeeded(), u"  Dentist again ");
    EXPECT_EQ(entry->lb_hvco_info->Caption(), u"New appointment, not saved yet");
    entry->Fields.cx_type->SetText(u"Health");
    entry->Fields.cx_owner->SetText(u"Ben");
    entry->Fields.dt1->DayEdit->SetText(u"12");
    // The month list counts from 0, so index 2 is March and the date becomes 12 March 2024.
    entry->Fields.dt1->Month->SetItemIndex(2);
    entry->Fields.dt1->YearEdit->SetText(u"2024");
    Minute(*entry->Fields.cx_from_hour, 9);
    Minute(*entry->Fields.cx_to_hour, 11);
    Minute(*entry->Fields.cx_to_minu, 45);
    // Entry 7 of the alarm list means two days, so for 12 March at 09:00 the stored alert is 10
    // March at 09:00.
    entry->Fields.cx_alarm->SetItemIndex(7);
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M161002] "));
  const std::vector<THist> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const THist& r = rows[1];
  EXPECT_THAT(Utf8(r.Reference), ::testing::MatchesRegex("A-[0-9]{8}"));
  // The saved message is put together in full: its number, the form's text for it, the new
  // reference and a full stop.
  EXPECT_EQ(Utf8(boxes[1]),
            "[M161003] " + Utf8(PlanMessageText(*window, *entry, 1610, 161003)) + " " + Utf8(r.Reference) + ".");
  EXPECT_EQ(r.Desc, u"Dentist again");
  // The information was left empty, and an empty text is stored as a hyphen.
  EXPECT_EQ(r.Info, u"-");
  EXPECT_EQ(r.TypeId, Health);
  EXPECT_NE(r.OwnerId, Anna);
  EXPECT_EQ(r.Start, u"2024-03-12 09:00");
  EXPECT_EQ(r.Org, r.Start);
  EXPECT_EQ(r.End, u"2024-03-12 11:45");
  EXPECT_EQ(r.Alert, u"2024-03-10 09:00") << "two days before";
  EXPECT_EQ(r.Registered, u"2016-01-05 10:07");
  EXPECT_FALSE(r.Multi);
  EXPECT_FALSE(r.AlertDone);
  EXPECT_EQ(r.MultiId, 0);
  EXPECT_FALSE(entry->Visible());
}

TEST_F(EntryForms, AnEmptyTypeIsStoredAsOneHyphenTypeThatLaterEntriesReuse) {
  // With confirmations off the saves ask nothing, so no answers are queued in this test.
  window->vgb_validate_clicks = false;
  const int32_t types = Count(u"hv_plan_type");
  for (const char16_t* desc : {u"Haircut", u"Plumber"}) {
    window->vgs_action = u"plannew";
    seams.driver.OnModal(u"fm1610", [&, desc](vcl::TForm&) {
      Testing::UserType(entry->Fields.ed_desc->HandleNeeded(), desc);
      // Two blanks are not the same as an empty field, but they are cut to nothing and so end as
      // the hyphen type. The second pass of the loop must find the type made by the first.
      entry->Fields.cx_type->SetText(u"  ");
      entry->Fields.cx_owner->SetText(u"Anna");
      Testing::Click(*entry, u"bt_save");
    });
    entry->ShowModal();
  }
  const std::vector<THist> rows = Rows(u" AND hv_plan_hist_id <> " + platform::IntToStr(Dentist));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].TypeId, rows[1].TypeId);
  EXPECT_NE(rows[0].TypeId, Health);
  EXPECT_EQ(Count(u"hv_plan_type"), types + 1);
  EXPECT_EQ(SelectRows(u"SELECT hv_plan_type_desc FROM hv_plan_type WHERE hv_plan_type_id = " +
                       platform::IntToStr(rows[0].TypeId)),
            std::vector<std::u16string>{u"-"});
}

TEST_F(EntryForms, ANewEntryTakesTheMostUsedTypeAndOwnerWhenTheSettingAsks) {
  // Made as the application makes it: its query opens once it is built.
  Tfm5000 overlay(nullptr, *window);
  overlay.AfterConstruction();
  // Another type and owner are added, so the form has to pick the most used one and cannot just
  // take the only one there is.
  AddType(u"Sport");
  AddOwner(u"Ben");
  for (int k = 0; k < 10; ++k)
    AddRow({.Catg = u"A",
            .At = At2016(2, 1 + k, 9),
            .End = At2016(2, 1 + k, 10),
            .Desc = u"Physio",
            .TypeId = Health,
            .OwnerId = Anna});
  struct Case {
    bool on;
    std::u16string type, owner;
  };
  // The off case runs first on the same rows, so the empty fields come from the setting and not
  // from a lack of data.
  for (const Case& c : {Case{false, u"", u""}, Case{true, u"Health", u"Anna"}}) {
    SCOPED_TRACE(c.on);
    Exec(std::u16string(u"update hv_syst_master set hv_syst_master_autofill = ") + (c.on ? u"true" : u"false"));
    // The setting was written by SQL past the open table, so the table is refreshed before the
    // form reads it.
    system->tbhv_syst_master->Refresh();
    window->vgs_action = u"plannew";
    seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
      EXPECT_EQ(entry->Fields.cx_type->Text(), c.type);
      EXPECT_EQ(entry->Fields.cx_owner->Text(), c.owner);
      EXPECT_GE(entry->Fields.cx_type->Items().IndexOf(u"Sport"), 0);
      // A type and owner filled in by the form do not count as a change by the user, so Close()
      // asks nothing.
      EXPECT_FALSE(entry->Changed());
      entry->Close();
    });
    entry->ShowModal();
  }
}

TEST_F(EntryForms, TheDateEditorCorrectsWhatIsTyped) {
  struct Case {
    std::u16string day;
    int32_t month;
    std::u16string year, shownDay, shownYear;
  };
  // Each case gives what is typed and what the fields must show afterwards. Out-of-range days and
  // years are pulled to a limit, text becomes 1 or 1900, and a day past the month's end becomes
  // its last: 29 in February 2024, but 28 in 1900, which is no leap year.
  const Case cases[] = {
      {u"0", 1, u"2016", u"1", u"2016"},   {u"45", 1, u"2016", u"31", u"2016"}, {u"-5", 1, u"2016", u"31", u"2016"},
      {u"abc", 1, u"2016", u"1", u"2016"}, {u"5", 1, u"0", u"5", u"1"},         {u"5", 1, u"2150", u"5", u"2099"},
      {u"5", 1, u"abc", u"5", u"1900"},    {u"31", 4, u"2016", u"30", u"2016"}, {u"30", 2, u"2024", u"29", u"2024"},
      {u"29", 2, u"2023", u"28", u"2023"}, {u"29", 2, u"1900", u"28", u"1900"},
  };
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    TPlanDateEditor& d = *entry->Fields.dt1;
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.day + u"." + platform::IntToStr(c.month) + u"." + c.year));
      // Month and year go in before the day, so the day is checked against the right month.
      // Otherwise 31 typed for April would be judged by the month left over from the case before.
      d.Month->SetItemIndex(c.month - 1);
      d.YearEdit->SetText(c.year);
      d.DayEdit->SetText(c.day);
      EXPECT_EQ(d.DayEdit->Text(), c.shownDay);
      EXPECT_EQ(d.YearEdit->Text(), c.shownYear);
      int y = 0, m = 0, dd = 0;
      // The fields and the date the form works with must agree, so the corrected values are read
      // back from WorkingStart() as well.
      platform::DecodeDate(entry->WorkingStart(), y, m, dd);
      EXPECT_EQ(platform::IntToStr(dd), c.shownDay);
      EXPECT_EQ(platform::IntToStr(y), c.shownYear);
    }
    entry->Fields.ed_desc->SetText(u"");
    // The loop has changed the date, so closing asks and needs this Yes.
    Answer(u"bt_yes");
    entry->Close();
  });
  entry->ShowModal();
}

TEST_F(EntryForms, AnEndBeforeTheStartIsRefusedEvenWithoutConfirmations) {
  window->vgb_validate_clicks = false;
  // One OK for the refusal. It is shown even with confirmations off, because it is an error and
  // not a question.
  Answer(u"bt_ok");
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    Minute(*entry->Fields.cx_from_hour, 10);
    Minute(*entry->Fields.cx_to_hour, 9);
    // The end is 09:59 against a start of 10:00, one minute short, so the refusal is tested right
    // at its limit.
    Minute(*entry->Fields.cx_to_minu, 59);
    Testing::Click(*entry, u"bt_save");
    EXPECT_TRUE(entry->Visible());
    // The cursor is put into the end hour, the field to be corrected, and the form stays open with
    // its entries.
    EXPECT_EQ(entry->ActiveControl(), entry->Fields.cx_to_hour);
    // Equal times are an appointment of no length.
    Minute(*entry->Fields.cx_to_hour, 10);
    Minute(*entry->Fields.cx_to_minu, 0);
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M161006] "));
  const std::vector<THist> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Start, u"2016-01-05 10:00");
  EXPECT_EQ(rows[1].End, rows[1].Start);
  // An empty type and owner are "-", made once and then reused.
  EXPECT_EQ(Count(u"hv_plan_type WHERE hv_plan_type_desc = '-'"), 1);
  // The action is still "plannew", so this opens a second new entry. Its untouched times are equal
  // and pass the check, and its empty type and owner must reuse the hyphen rows.
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) { Testing::Click(*entry, u"bt_save"); });
  entry->ShowModal();
  EXPECT_EQ(Count(u"hv_plan_type WHERE hv_plan_type_desc = '-'"), 1);
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = '-'"), 1);
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(EntryForms, ASeriesOfTwelveDatesWritesTwelveRowsOfOneSave) {
  seams.clock.SetNow(At2016(1, 5, 10, 7));
  const std::vector<platform::TDateTime> days = Weekly(At2016(1, 5), 12);
  // Each seventh day, twelve times, gives the same dates as the list above. Rule() comes before
  // the answers, so its Yes is the first in the queue.
  Rule(Daily(7, 12));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    entry->Fields.ed_desc->SetText(u"Yoga");
    // The hours are set before the dialog is opened: it is handed the start with its time, and
    // changing a time afterwards would discard the rule.
    Minute(*entry->Fields.cx_from_hour, 18);
    Minute(*entry->Fields.cx_to_hour, 19);
    Testing::Click(*entry, u"bt_plan_multi");
    EXPECT_EQ(entry->Fields.pn_occs->Caption(), u"12 " + Main(u"lb_plan_entry_more"));
    EXPECT_EQ(entry->Fields.pn_occ_yesno->Caption(), u"Yes");
    // While a rule is pending the tile is off, so a second rule cannot be laid over the first.
    EXPECT_FALSE(entry->bt_plan_multi->Enabled());
    Testing::Grab(*entry, u"series", kTest);
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Start, u"2016-01-05 18:00");
  EXPECT_EQ(shown[0].Title, entry->lb_hvco_progname->Caption());
  EXPECT_EQ(shown[0].Info, entry->Fields.lb_occurences->Caption());
  // No series is stored for a new entry, so the dialog does not offer the tile that unlocks an
  // existing one.
  EXPECT_FALSE(shown[0].Combined);
  std::vector<THist> rows = Rows(u" AND hv_plan_hist_multi_yesno = true");
  ASSERT_EQ(rows.size(), 12u);
  const std::vector<TDateRow> dates = Dates();
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rows[k].Start, Stamp(days[k] + 18.0 / 24));
    EXPECT_EQ(rows[k].End, Stamp(days[k] + 19.0 / 24));
    // 17.75 hours is 17:45, a quarter of an hour before 18:00. Each row gets its alert from its
    // own start and not from that of the first date.
    EXPECT_EQ(rows[k].Alert, Stamp(days[k] + 17.75 / 24));
    EXPECT_EQ(rows[k].Registered, u"2016-01-05 10:07");
    EXPECT_EQ(rows[k].MultiId, rows[0].MultiId);
    EXPECT_EQ(rows[k].DatesId, dates[k].Id);
    EXPECT_EQ(dates[k].StatId, 0);
    // The first two characters, "A-", are dropped to get the number. The twelve references must
    // follow each other without a gap, in the order of the dates.
    const int32_t number = std::stoi(Utf8(rows[k].Reference.substr(2)));
    EXPECT_EQ(number, std::stoi(Utf8(rows[0].Reference.substr(2))) + static_cast<int32_t>(k));
  }
  EXPECT_EQ(Count(u"hv_plan_multi WHERE hv_plan_multi_stat_id = 0"), 1);
  // Three boxes in order: the dialog's question, the question before saving, and the message that
  // names the last reference.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M168004] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::EndsWith(" " + Utf8(rows.back().Reference) + "."));
}

TEST_F(EntryForms, OnePendingDateShowsASingleEntryButSavesASeriesRow) {
  // A rule with a single date. The captions treat it like a single entry, but a rule was made, so
  // the stored row must still be marked as part of a series.
  Rule(Daily(1, 1));
  window->vgb_validate_clicks = false;
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    Testing::Click(*entry, u"bt_plan_multi");
    EXPECT_EQ(entry->Fields.pn_occs->Caption(), Main(u"lb_plan_entry_one"));
    EXPECT_EQ(entry->Fields.pn_occ_yesno->Caption(), u"No");
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  const std::vector<THist> rows = Rows(u" AND hv_plan_hist_multi_yesno = true");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Start, u"2016-01-05 00:00");
}

TEST_F(EntryForms, AChangedTimeOrDateDiscardsThePendingSeries) {
  struct Case {
    const char* what;
    std::function<void(Tfm1610&)> change;
  };
  // One change for each kind of field that goes into the dates: the start time, the end time and
  // the day.
  const Case cases[] = {
      {"start minute", [this](Tfm1610& f) { Minute(*f.Fields.cx_from_minu, 30); }},
      {"end hour", [this](Tfm1610& f) { Minute(*f.Fields.cx_to_hour, 5); }},
      {"day", [](Tfm1610& f) { f.Fields.dt1->DayEdit->SetText(u"7"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rule(Daily(1, 3));
    window->vgs_action = u"plannew";
    seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
      Testing::Click(*entry, u"bt_plan_multi");
      EXPECT_EQ(PlanPendingCount(*dm), 3);
      EXPECT_FALSE(entry->bt_plan_multi->Enabled());
      c.change(*entry);
      // The dates and the rule row are both removed, so nothing pending is left over for a later
      // save to pick up.
      EXPECT_EQ(PlanPendingCount(*dm), 0);
      EXPECT_EQ(Count(u"hv_plan_multi"), 0);
      EXPECT_TRUE(entry->bt_plan_multi->Enabled());
      EXPECT_EQ(entry->Fields.pn_occs->Caption(), Main(u"lb_plan_entry_one"));
      // Another text keeps a new rule.
      Rule(Daily(1, 3));
      Testing::Click(*entry, u"bt_plan_multi");
      // The information has no bearing on the dates, so editing it has to leave the three pending
      // dates alone.
      entry->Fields.ed_info->SetText(u"x");
      EXPECT_EQ(PlanPendingCount(*dm), 3);
      Answer(u"bt_yes");
      entry->Close();
    });
    entry->ShowModal();
    EXPECT_EQ(PlanPendingCount(*dm), 0) << "closing discards it";
    EXPECT_EQ(Rows().size(), 1u);
  }
}

TEST_F(EntryForms, ACopyKeepsTextsTimesAndAlarmButIsDatedTodayWithoutSeries) {
  std::vector<int32_t> series;
  // Two dates from January 2015, each 1.5 hours long from 14:00. They lie in another year, so a
  // copy that kept its date would be noticed.
  AddSeries({At2015(1, 5, 14), At2015(1, 12, 14)}, 1.5, u"Old yoga", &series);
  dve::TDVETable& hist = *dm->tbhv_plan_hist;
  // Select() puts the history table on the first date, and both the edit here and the copy form
  // work on that record.
  Select(series[0]);
  hist.Edit();
  hist.FieldByName(u"hv_plan_hist_info")->SetAsString(u"Hall B");
  hist.FieldByName(u"hv_plan_hist_reference")->SetAsString(u"A-00000040");
  hist.FieldByName(u"hv_plan_hist_alert_datetime")->SetAsDateTime(At2015(1, 5, 11));
  hist.Post();
  const std::u16string reference = Row(series[0]).Reference;
  window->vgs_action = u"plancopy";
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    EXPECT_EQ(entry->Fields.ed_desc->Text(), u"Old yoga");
    EXPECT_EQ(entry->Fields.ed_info->Text(), u"Hall B");
    EXPECT_EQ(entry->Fields.cx_type->Text(), u"Health");
    EXPECT_EQ(entry->Fields.cx_owner->Text(), u"Anna");
    EXPECT_EQ(entry->Fields.cx_alarm->ItemIndex(), 3) << "three hours before";
    // The date is the fixture's today while the time stays 14:00. The end follows from the length
    // of 1.5 hours and is 15:30.
    EXPECT_EQ(Stamp(entry->WorkingStart()), u"2016-01-05 14:00");
    EXPECT_EQ(Stamp(entry->WorkingEnd()), u"2016-01-05 15:30");
    EXPECT_EQ(entry->Fields.pn_occs->Caption(), Main(u"lb_plan_entry_one"));
    // The source belongs to a series, but the copy starts without one, so a new rule can be set
    // for it.
    EXPECT_TRUE(entry->bt_plan_multi->Enabled());
    EXPECT_EQ(entry->lb_hvco_info2->Caption(),
              Main(u"lb_comp_copy_text") + u" " + view->View.lb_ref->Caption() + u" " + reference + u" (Old yoga)");
    EXPECT_FALSE(entry->Changed());
    Testing::Grab(*entry, u"copy", kTest);
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  const THist copy = Rows().back();
  EXPECT_NE(copy.Reference, reference);
  EXPECT_EQ(copy.Start, u"2016-01-05 14:00");
  EXPECT_EQ(copy.Alert, u"2016-01-05 12:00");
  EXPECT_FALSE(copy.Multi);
  EXPECT_EQ(copy.MultiId, 0);
  EXPECT_EQ(copy.Info, u"Hall B");
  // Clear empties the copy too, after its question.
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    Testing::Click(*entry, u"bt_clear");
    EXPECT_EQ(entry->Fields.ed_desc->Text(), u"");
    EXPECT_EQ(entry->lb_hvco_info2->Caption(), u"");
    EXPECT_EQ(entry->Fields.cx_alarm->ItemIndex(), 0);
    entry->Close();
  });
  // The boxes of the first showing are dropped, so the count of one belongs to the second showing
  // alone. It also proves that closing after Clear asks no further question.
  boxes.clear();
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M161001] "));
}

TEST_F(EntryForms, ClosingAsksOnlyAfterAChangeAndF1OpensTheHelp) {
  window->vgs_action = u"plannew";
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    // The handler takes the key by reference, so it needs a variable and not the constant itself.
    uint16_t key = kPlanKeyF1;
    entry->FormKeyDown(entry.get(), key, {});
    Testing::Click(*entry, u"bt_close");
  });
  entry->ShowModal();
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0], u"fm1610 New appointment");
  // The No is used by the direct call of FormCloseQuery and the Yes by the click on the close
  // button after it.
  Answer(u"bt_no");
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    Testing::UserType(entry->Fields.ed_desc->HandleNeeded(), u"x");
    bool canClose = true;
    entry->FormCloseQuery(entry.get(), canClose);
    EXPECT_FALSE(canClose) << "No keeps it open";
    // After No the cursor returns to the description, so the user can go on typing.
    EXPECT_EQ(entry->ActiveControl(), entry->Fields.ed_desc);
    Testing::Click(*entry, u"bt_close");
  });
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M161004] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M161004] "));
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(EntryForms, AnImportedEventFillsAnEmptyEntryThatIsSavedLikeATypedOne) {
  const std::filesystem::path file = folder.Path() / "meeting.ics";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the form reads it. The event runs from 7 January 09:30 to 8 January 10:30 with an alarm
  // 30 minutes ahead.
  std::ofstream(file, std::ios::binary) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Team meeting\r\n"
                                           "LOCATION:Room 4\r\nDTSTART:20160107T093000\r\nDTEND:20160108T103000\r\n"
                                           "BEGIN:VALARM\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                                           "END:VCALENDAR\r\n";
  // The path is queued as the answer of the file dialog that the import opens.
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(file.string()));
  window->vgs_action = u"plannew";
  Answer(u"bt_yes");
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    EXPECT_EQ(entry->bt_import->Caption(), Main(u"lb_vcal_in"));
    // With something already typed the import asks before it overwrites. That is the first Yes;
    // the second belongs to the save.
    entry->Fields.ed_desc->SetText(u"typed before");
    Testing::Click(*entry, u"bt_import");
    EXPECT_EQ(entry->Fields.ed_desc->Text(), u"Team meeting");
    // It ends a day later: 23:59 here, the real end before the information.
    EXPECT_EQ(Stamp(entry->WorkingStart()), u"2016-01-07 09:30");
    EXPECT_EQ(Stamp(entry->WorkingEnd()), u"2016-01-07 23:59");
    EXPECT_EQ(entry->Fields.ed_info->Text(), entry->Fields.lb_totime->Caption() + u" " +
                                                 window->proc_global_datecaption(At2016(1, 8)) + u" 10:30 - Room 4");
    // Entry 1 of the alarm list is 30 minutes, so the saved alert is 09:00 for a start of 09:30.
    EXPECT_EQ(entry->Fields.cx_alarm->ItemIndex(), 1);
    EXPECT_TRUE(entry->Changed());
    EXPECT_EQ(entry->lb_hvco_info->Caption(), u"New appointment, not saved yet");
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M161010] "));
  const THist r = Rows().back();
  EXPECT_EQ(r.Desc, u"Team meeting");
  EXPECT_EQ(r.Start, u"2016-01-07 09:30");
  EXPECT_EQ(r.Alert, u"2016-01-07 09:00");
}

// ---- Modify ----

TEST_F(EntryForms, ASingleAppointmentIsMovedAndItsRaisedAlertsGo) {
  seams.clock.SetNow(At2016(1, 5, 10, 7));
  AddAlert(Dentist);
  // The alert counts as already raised before the edit. Moving the appointment has to clear this
  // flag and delete the row added above, or the new time would never be announced.
  Exec(u"update hv_plan_hist set hv_plan_hist_alert_done = true");
  Select(Dentist);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    EXPECT_EQ(modify->lb_hvco_progname->Caption(), u"Calendar - Modify");
    EXPECT_EQ(modify->pn_reference->Caption(), u"A-00000012");
    EXPECT_EQ(modify->lb_hvco_info->Caption(), u"Appointment (reference A-00000012)");
    // A single appointment has no rule to edit, so the series tile is off.
    EXPECT_FALSE(modify->bt_plan_multi->Enabled());
    EXPECT_EQ(modify->Fields.cx_alarm->ItemIndex(), 0);
    EXPECT_EQ(modify->Fields.ed_info->Text(), u"Room 4");
    EXPECT_EQ(Stamp(modify->WorkingStart()), u"2016-01-05 09:30");
    Testing::Grab(*modify, u"single", kTest);
    modify->Fields.dt1->DayEdit->SetText(u"8");
    EXPECT_EQ(modify->lb_hvco_info->Caption(), u"Appointment (reference A-00000012) – changed, not saved yet");
    // Just the hours are changed and the minutes stay at 30, hence 14:30 to 15:30 in the stored
    // row.
    Minute(*modify->Fields.cx_from_hour, 14);
    Minute(*modify->Fields.cx_to_hour, 15);
    Testing::Click(*modify, u"bt_save");
  });
  modify->ShowModal();
  const THist r = Row(Dentist);
  EXPECT_EQ(r.Start, u"2016-01-08 14:30");
  EXPECT_EQ(r.Org, r.Start);
  EXPECT_EQ(r.End, u"2016-01-08 15:30");
  // The 15 minutes are kept as a distance from the start, so the alert moves along with the
  // appointment.
  EXPECT_EQ(r.Alert, u"2016-01-08 14:15");
  EXPECT_EQ(r.Registered, u"2016-01-05 10:07");
  EXPECT_EQ(r.Reference, u"A-00000012");
  EXPECT_FALSE(r.AlertDone);
  EXPECT_EQ(Count(u"hv_syst_alert WHERE hv_syst_alert_view = 'plan'"), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M162002] "));
  // The reference stands in the middle of this message, between two texts that the form looks up
  // separately.
  EXPECT_EQ(boxes[1], u"[M162003] " + PlanMessageText(*window, *modify, 1620, 162003) + u" A-00000012 " +
                          PlanMessageText(*window, *modify, 1620, 162003, u"lb_msg2") + u".");
}

// Ten Tuesdays from 5 January to 8 March 2016 at 09:00, one hour each. Entry k of rows and entry k
// of dateIds belong to the same date, which relies on Dates() being sorted by day.
struct SeriesEdit : EntryForms {
  SeriesEdit() {
    multi = AddSeries(Weekly(At2016(1, 5, 9), 10), 1, u"Physio", &rows);
    dateIds.clear();
    for (const TDateRow& d : Dates()) dateIds.push_back(d.Id);
  }
  // The fourth date (26 January) opened, changed, saved.
  void SaveFourth(const std::function<void()>& change, int32_t opened = 3) {
    // Confirmations are off, so a change can be saved without queued answers. The index counts
    // from 0: 3 is 5 January plus 21 days, the 26th.
    window->vgb_validate_clicks = false;
    Select(rows[static_cast<size_t>(opened)]);
    seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
      change();
      Testing::Click(*modify, u"bt_save");
    });
    modify->ShowModal();
  }
  int32_t multi = 0;
  std::vector<int32_t> rows, dateIds;
};

TEST_F(SeriesEdit, ANewTimeMovesEveryDateButNoDay) {
  // The raised alert belongs to another date than the one opened, so its removal shows that the
  // edit cleans up for the series and not just for the opened row.
  AddAlert(rows[6]);
  Select(rows[3]);
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    EXPECT_TRUE(modify->bt_plan_multi->Enabled());
    EXPECT_EQ(modify->Fields.pn_occs->Caption(), u"10 " + Main(u"lb_plan_entry_more"));
    EXPECT_EQ(modify->Fields.pn_occ_yesno->Caption(), u"Yes");
    EXPECT_EQ(modify->Opened().MultiId, multi);
    Testing::Grab(*modify, u"series", kTest);
    // The first showing is just looked at. Nothing was changed, so closing asks nothing.
    modify->Close();
  });
  modify->ShowModal();
  const std::vector<TDateRow> before = Dates();
  SaveFourth([&] {
    Minute(*modify->Fields.cx_from_hour, 10);
    Minute(*modify->Fields.cx_from_minu, 30);
    Minute(*modify->Fields.cx_to_hour, 11);
    Minute(*modify->Fields.cx_to_minu, 30);
  });
  const std::vector<THist> after = Rows(u" AND hv_plan_hist_multi_id = " + platform::IntToStr(multi));
  ASSERT_EQ(after.size(), 10u);
  for (size_t k = 0; k < after.size(); ++k) {
    SCOPED_TRACE(k);
    // The day is worked out from the rule, 7 days for each step. 10.5 is 10:30, 11.5 is 11:30 and
    // 10.25 is 10:15, the alert a quarter of an hour ahead.
    const platform::TDateTime day = At2016(1, 5) + 7.0 * static_cast<double>(k);
    EXPECT_EQ(after[k].Start, Stamp(day + 10.5 / 24));
    EXPECT_EQ(after[k].End, Stamp(day + 11.5 / 24));
    EXPECT_EQ(after[k].Alert, Stamp(day + 10.25 / 24));
    EXPECT_FALSE(after[k].AlertDone);
  }
  EXPECT_EQ(Dates(), before) << "no date row changes";
  EXPECT_EQ(Count(u"hv_syst_alert WHERE hv_syst_alert_view = 'plan'"), 0);
}

TEST_F(SeriesEdit, ANewDayMovesTheOpenedDateAloneAndBackAgain) {
  // With the day changed, the move applies to the opened row alone; its neighbours on 19 January
  // and 2 February must stay where they are.
  SaveFourth([&] { modify->Fields.dt1->DayEdit->SetText(u"27"); });
  EXPECT_EQ(Row(rows[3]).Start, u"2016-01-27 09:00");
  EXPECT_EQ(Row(rows[2]).Start, u"2016-01-19 09:00");
  EXPECT_EQ(Row(rows[4]).Start, u"2016-02-02 09:00");
  std::vector<TDateRow> dates = Dates();
  // The date row remembers both days: the rule's 26th stays in Date and the 27th goes into Latest.
  // This is what later lets the form see that the date has come home.
  EXPECT_EQ(dates[3].Date, u"2016-01-26 00:00");
  EXPECT_EQ(dates[3].Latest, u"2016-01-27 00:00");
  EXPECT_EQ(dates[3].Status, 1);
  EXPECT_EQ(dates[2].Status, 0);
  // Opened on 27 January now, a time change keeps it there.
  SaveFourth([&] { Minute(*modify->Fields.cx_from_minu, 15); });
  EXPECT_EQ(Row(rows[3]).Start, u"2016-01-27 09:15");
  // The time change still goes to the other dates, so the first row also starts at 09:15, but on
  // its own day.
  EXPECT_EQ(Row(rows[0]).Start, u"2016-01-05 09:15");
  EXPECT_EQ(Dates()[3].Status, 1);
  // Moved back onto its own Tuesday it is a plain date again.
  SaveFourth([&] { modify->Fields.dt1->DayEdit->SetText(u"26"); });
  EXPECT_EQ(Row(rows[3]).Start, u"2016-01-26 09:15");
  dates = Dates();
  EXPECT_EQ(dates[3].Latest, u"2016-01-26 00:00");
  EXPECT_EQ(dates[3].Status, 0);
}

TEST_F(SeriesEdit, ADeletedDateIsCountedButGetsNoRow) {
  // The date's calendar row goes, while its date row stays and is marked with status 2. The save
  // then has ten dates to walk through but nine rows to write.
  PlanDeleteDate(*dm, rows[1], dateIds[1]);
  SaveFourth([&] {
    Minute(*modify->Fields.cx_from_hour, 8);
    // The caption is emptied before saving, so the text found afterwards can only come from the
    // progress shown during the save.
    modify->Fields.pn_occs->SetCaption(u"");
  });
  EXPECT_EQ(Rows(u" AND hv_plan_hist_multi_id = " + platform::IntToStr(multi)).size(), 9u);
  EXPECT_EQ(Dates()[1].Status, 2);
  EXPECT_EQ(Row(rows[0]).Start, u"2016-01-05 08:00");
  EXPECT_EQ(modify->Fields.pn_occs->Caption(), u"10/10") << "the progress counts every date";
}

TEST_F(SeriesEdit, ADateWithoutItsRowIsSkippedAndCounted) {
  // The row is removed past the calendar's own delete, so its date row still says 0. The save has
  // to cope with a date that looks plain but has no row behind it.
  Exec(u"delete from hv_plan_hist where hv_plan_hist_id = " + platform::IntToStr(rows[5]));
  const TPlanEntry e{.Desc = u"Physio",
                     .Type = u"Health",
                     .Owner = u"Anna",
                     .Date = At2016(1, 26),
                     .From = platform::EncodeTime(7, 0, 0, 0),
                     .To = platform::EncodeTime(8, 0, 0, 0),
                     .Registered = At2016(1, 5, 10)};
  const TPlanChangeResult r =
      PlanSaveChanges(*dm, e, {.HistId = rows[3], .MultiId = multi, .LoadedStart = At2016(1, 26, 9)}, {});
  EXPECT_FALSE(r.Replaced);
  EXPECT_EQ(r.Skipped, 1);
  EXPECT_EQ(Rows(u" AND hv_plan_hist_multi_id = " + platform::IntToStr(multi)).size(), 9u);
  EXPECT_EQ(Row(rows[6]).Start, u"2016-02-16 07:00");
  EXPECT_EQ(Dates()[5].Status, 0) << "its date row stays as it was";
}

TEST_F(SeriesEdit, ANewRuleReplacesTheSeries) {
  // The references are collected first, because the save deletes the old rows and they could not
  // be read afterwards.
  const std::vector<std::u16string> oldRefs = [&] {
    std::vector<std::u16string> refs;
    for (const THist& h : Rows(u" AND hv_plan_hist_multi_id = " + platform::IntToStr(multi)))
      refs.push_back(h.Reference);
    return refs;
  }();
  // The stored rule, weekly on Tuesday after 10, with the other kinds'
  // fillers; unlocked and made every 2 weeks, after 3: from its own start.
  Exec(
      u"update hv_plan_multi set hv_plan_multi_2_W_weekday = 100000, hv_plan_multi_3_occ1 = 10, "
      u"hv_plan_multi_2_D_occ = 1, hv_plan_multi_2_W_occ = 1, hv_plan_multi_2_MA_occ1 = 1, "
      u"hv_plan_multi_2_MA_occ2 = 1, hv_plan_multi_2_MB_occ1 = 1, hv_plan_multi_2_YA_occ1 = 1");
  Rule([](Tfm1680& f) {
    // The stored rule is shown locked, so the tile that unlocks it is clicked before the fields
    // are filled in.
    Testing::Click(f, u"bt_delmod");
    f.rb_week->SetChecked(true);
    f.ed_week_every->SetText(u"2");
    f.ck_tuesday->SetChecked(true);
    f.ed_after_occur->SetText(u"3");
  });
  Select(rows[3]);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    Testing::Click(*modify, u"bt_plan_multi");
    EXPECT_EQ(modify->Fields.pn_occs->Caption(), u"3 " + Main(u"lb_plan_entry_more"));
    EXPECT_FALSE(modify->bt_plan_multi->Enabled());
    Testing::Click(*modify, u"bt_save");
  });
  modify->ShowModal();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].Combined);
  EXPECT_EQ(shown[0].Pending, 10) << "the stored series is pending while the dialog shows";
  // The old series must be gone from all three tables: its calendar rows, its dates and its rule.
  // Rows left behind would show twice beside the new ones.
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_multi_id = " + platform::IntToStr(multi)), 0);
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_multi_id = " + platform::IntToStr(multi)), 0);
  EXPECT_EQ(Count(u"hv_plan_multi WHERE hv_plan_multi_id = " + platform::IntToStr(multi)), 0);
  const std::vector<THist> now = Rows(u" AND hv_plan_hist_multi_yesno = true");
  ASSERT_EQ(now.size(), 3u);
  // The new dates run from the start of the series on 5 January, two weeks apart, although the
  // form was opened on 26 January.
  EXPECT_EQ(now[0].Start, u"2016-01-05 09:00");
  EXPECT_EQ(now[1].Start, u"2016-01-19 09:00");
  EXPECT_EQ(now[2].Start, u"2016-02-02 09:00");
  for (size_t k = 0; k < now.size(); ++k) {
    // The rows are new ones and not the old ones rewritten, so none of the former ids may turn up
    // again.
    EXPECT_THAT(rows, ::testing::Not(::testing::Contains(now[k].Id)));
    EXPECT_EQ(std::stoi(Utf8(now[k].Reference.substr(2))),
              std::stoi(Utf8(now[0].Reference.substr(2))) + static_cast<int32_t>(k));
  }
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id <> 0"), 0);
  EXPECT_EQ(Count(u"hv_plan_multi WHERE hv_plan_multi_stat_id <> 0"), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[2]), ::testing::HasSubstr(" " + Utf8(oldRefs[3]) + " ")) << "the shown reference";
}

TEST_F(SeriesEdit, ACancelledDialogLeavesTheStoredSeriesSaved) {
  // A null script makes the dialog cancel. Rule() queues no answer for it, as no question is asked
  // on that way out.
  Rule(nullptr);
  Select(rows[3]);
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    Testing::Click(*modify, u"bt_plan_multi");
    EXPECT_TRUE(modify->bt_plan_multi->Enabled());
    EXPECT_EQ(modify->Fields.pn_occs->Caption(), u"10 " + Main(u"lb_plan_entry_more"));
    EXPECT_FALSE(modify->Changed());
    modify->Close();
  });
  modify->ShowModal();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Pending, 10);
  // The ten dates were pending while the dialog showed, so cancelling has to turn the dates and
  // the rule back to saved. The count below makes sure that none was lost on the way.
  EXPECT_EQ(Count(u"hv_plan_dates WHERE hv_plan_dates_stat_id <> 0"), 0);
  EXPECT_EQ(Count(u"hv_plan_multi WHERE hv_plan_multi_stat_id <> 0"), 0);
  EXPECT_EQ(Count(u"hv_plan_dates"), 10);
}

TEST_F(SeriesEdit, ASeriesEditThatFailsOnItsWayLeavesEveryRow) {
  const std::vector<THist> before = Rows();
  const std::vector<TDateRow> dates = Dates();
  int posts = 0;
  // The fifth of ten posts fails, so four rows have already been changed when the exception comes.
  dm->tbhv_plan_hist->BeforePost = [&posts](platform::TDataSet*) {
    if (++posts == 5) throw platform::Exception(u"The disk is full.");
  };
  Select(rows[3]);
  // The entry brings a new type, a new time and a new day, 27 January against the loaded 26th. So
  // the type table, the calendar rows and the date rows each have something to roll back.
  TPlanEntry e{.Desc = u"Physio",
               .Type = u"New type",
               .Owner = u"Anna",
               .Date = At2016(1, 27),
               .From = platform::EncodeTime(10, 0, 0, 0),
               .To = platform::EncodeTime(11, 0, 0, 0),
               .Registered = At2016(1, 5, 10)};
  EXPECT_THROW(PlanSaveChanges(*dm, e, {.HistId = rows[3], .MultiId = multi, .LoadedStart = At2016(1, 26, 9)}, {}),
               platform::Exception);
  dm->tbhv_plan_hist->BeforePost = nullptr;
  EXPECT_FALSE(dm9000->DovraDataBase->InTransaction());
  EXPECT_EQ(Rows().size(), before.size());
  // The rows are compared one by one with the copy taken before, since a half-finished edit would
  // leave the count unchanged and show up in the start times.
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(Rows()[k].Start, before[k].Start);
  EXPECT_EQ(Dates(), dates);
  EXPECT_EQ(Count(u"hv_plan_type WHERE hv_plan_type_desc = 'New type'"), 0);
}

TEST_F(EntryForms, ModifyMessagesAskBeforeReloadCloseAndRefuseAnEarlyEnd) {
  // The four answers are used in this order: Yes to reloading, OK to the refused end, No to the
  // first closing and Yes to the second.
  Select(Dentist);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  Answer(u"bt_no");
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    Testing::UserType(modify->Fields.ed_desc->HandleNeeded(), u"x");
    // In this form the tile does not empty the fields but loads the stored appointment again, so
    // the description is back to "Dentist" and nothing counts as changed.
    Testing::Click(*modify, u"bt_clear");
    EXPECT_EQ(modify->Fields.ed_desc->Text(), u"Dentist");
    EXPECT_FALSE(modify->Changed());
    // The start is 09:30, so an end in the hour of 8 lies before it and is refused. The change
    // also makes the form ask when it is closed.
    Minute(*modify->Fields.cx_to_hour, 8);
    Testing::Click(*modify, u"bt_save");
    EXPECT_EQ(modify->ActiveControl(), modify->Fields.cx_to_hour);
    uint16_t key = kPlanKeyF1;
    modify->FormKeyDown(modify.get(), key, {});
    bool canClose = true;
    modify->FormCloseQuery(modify.get(), canClose);
    EXPECT_FALSE(canClose);
    Testing::Click(*modify, u"bt_close");
  });
  modify->ShowModal();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M162001] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M162006] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::StartsWith("[M162004] "));
  EXPECT_THAT(Utf8(boxes[3]), ::testing::StartsWith("[M162004] "));
  EXPECT_EQ(Row(Dentist).Start, u"2016-01-05 09:30");
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_THAT(Utf8(helps[0]), ::testing::StartsWith("fm1620 Appointment (reference A-00000012)"));
}

TEST_F(EntryForms, TheCalendarsCommandsOpenTheForms) {
  // Modify on the day page's Dentist row, then New on that day.
  window->vgb_validate_clicks = false;
  // The modify command works on the day page's current record, so the cursor is put on the Dentist
  // row first.
  dm->tbhv_plan_Dpage->First();
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    EXPECT_EQ(modify->Opened().HistId, Dentist);
    // Just the hour changes, so the stored start becomes 08:30 with its minutes kept.
    Minute(*modify->Fields.cx_from_hour, 8);
    Testing::Click(*modify, u"bt_save");
  });
  panel->lb_plan_data_recmodClick(nullptr);
  EXPECT_EQ(Row(Dentist).Start, u"2016-01-05 08:30");
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm&) {
    // A new entry takes the day shown but no time from the row that was modified before, so it
    // starts at midnight.
    EXPECT_EQ(Stamp(entry->WorkingStart()), u"2016-01-05 00:00");
    entry->Fields.ed_desc->SetText(u"Lunch");
    Testing::Click(*entry, u"bt_save");
  });
  panel->lb_plan_data_recnewClick(nullptr);
  EXPECT_EQ(Rows().back().Desc, u"Lunch");
}

}  // namespace
}  // namespace dovra::testing
