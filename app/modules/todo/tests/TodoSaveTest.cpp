// The to-do saves on copies of the master: references, look-ups, the item
// row and its calendar row "T" in step with the alert, the delete, close,
// reopen and purge, and a failing step that leaves nothing behind.
#include <gtest/gtest.h>

#include "app/modules/todo/TodoRecord.h"
#include "app/modules/todo/TodoSave.h"
#include "app/modules/todo/tests/TodoTesting.h"
#include "app/system/DateEditor.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::TDateTime;

// Runs the save functions against a database that already holds three items, then reads the stored
// rows back with plain SQL and compares them as text. Each save can touch the item, its type and
// owner look-ups, the reference counters and the calendar row of category "T", so the tests check
// these tables together. The rule behind most of them is that an open item with its alert on has
// one "T" row, and that turning the alert off, closing or deleting removes it. Moment values pass
// the clock and the lead days in, which keeps the expected dates fixed.
std::u16string Id(int32_t id) {
  return platform::IntToStr(id);
}

struct TodoSave : TodoFixture {
  TodoSave() { AddFixtureItems(); }
  // Reads columns of the item's calendar row, joined with "|". The category test matters because
  // rows of other categories can link to the same item, as the "D" row in the delete test does.
  std::u16string TRow(int32_t id, const std::u16string& columns) {
    return One(u"SELECT " + columns +
               u" FROM hv_plan_hist WHERE hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id = " + Id(id));
  }
  int32_t TRows(int32_t id) {
    return Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id = " + Id(id));
  }
  std::u16string Item(int32_t id, const std::u16string& columns) {
    return One(u"SELECT " + columns + u" FROM hv_todo_hist WHERE hv_todo_hist_id = " + Id(id));
  }
  // The counter row of a letter holds the next number to give, not the last one given: after
  // W-00000001 and W-00000002 it reads 3.
  std::u16string Counter(const std::u16string& table, const std::u16string& letter) {
    return One(u"SELECT " + table + u"_numb FROM " + table + u" WHERE " + table + u"_char = '" + letter + u"'");
  }
  // Dates are compared as text, so this must format them just as One returns them. A date at
  // midnight shows no time part.
  static std::u16string Date(TDateTime at) { return platform::DateTimeToStr(at, platform::TFormatSettings{}); }
};

TEST_F(TodoSave, ReferencesComeFromTheTypesFirstLetter) {
  dve::TDVETable& counters = *dm->tbhv_todo_reference;
  // Letter case does not matter for the counter, so "Work" and "work" both draw from W. A type
  // that is empty or starts with a dash, a digit or an accented letter draws from Z.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Work", u"W-00000001"}, {u"work", u"W-00000002"}, {u"-", u"Z-00000001"},
      {u"", u"Z-00000002"},     {u"1st", u"Z-00000003"},  {u"Été", u"Z-00000004"},
  };
  for (const auto& [type, reference] : cases) EXPECT_EQ(TodoReference(counters, type), reference);
  EXPECT_EQ(Counter(u"hv_todo_reference", u"W"), u"3");
  // Plain SQL changes the row behind the open table, so the Refresh below is needed before the
  // table sees the new number.
  ExecuteSql(u"UPDATE hv_todo_reference SET hv_todo_reference_numb = 99999999 WHERE hv_todo_reference_char = 'W'");
  counters.Refresh();
  // The counter wraps at its eight digits: standing at 99999999 it gives 00000000, and the next
  // call gives 00000001.
  EXPECT_EQ(TodoReference(counters, u"Wood"), u"W-00000000");
  EXPECT_EQ(TodoReference(counters, u"Wood"), u"W-00000001");

  // Through the save: "Work" and "work" are two types, each found again.
  for (const char16_t* type : {u"Work", u"work", u"Work", u" work "})
    TodoSaveNew(*dm, *calendar,
                {.Desc = u"x", .Type = type, .Owner = u"Anna", .Alert = false, .AlertDate = FixtureNow()}, Moment());
  // Unlike the counter letter, the type look-up respects letter case but trims, so the four saves
  // leave two type rows and " work " finds the second.
  EXPECT_EQ(Count(u"hv_todo_type", u"hv_todo_type_desc = 'Work'"), 1);
  EXPECT_EQ(Count(u"hv_todo_type", u"hv_todo_type_desc = 'work'"), 1);
}

TEST_F(TodoSave, TheFixtureItemsAsStored) {
  EXPECT_EQ(Item(Tax, u"hv_todo_hist_reference, hv_todo_hist_desc, hv_todo_hist_info, hv_todo_hist_outstand"),
            u"A-00000001|Tax return|-|True");
  EXPECT_EQ(Item(Buy, u"hv_todo_hist_reference"), u"H-00000001");
  EXPECT_EQ(Item(Fence, u"hv_todo_hist_reference, hv_todo_hist_outstand"), u"H-00000002|False");
  // Only Tax return is stored with its alert on, so it alone starts with a calendar row; later
  // tests count from this state.
  EXPECT_EQ(TRows(Tax), 1);
  EXPECT_EQ(TRows(Buy) + TRows(Fence), 0);
}

TEST_F(TodoSave, ANewItemWithItsAlertHasOneCalendarRowLeadDaysBefore) {
  struct {
    int32_t Signal;
    TDateTime Alert;
  } const cases[] = {{5, Day(2016, 1, 15)}, {0, Day(2016, 1, 20)}, {10, Day(2016, 1, 10)}};
  // Signal is the number of lead days. For an item due on 20 January, 5 puts the alert on the
  // 15th, 0 on the day itself and 10 on the 10th.
  for (const auto& c : cases) {
    // A time of day on the editor's date is dropped.
    const TSavedTodo saved = TodoSaveNew(*dm, *calendar,
                                         {.Desc = u" Call  ",
                                          .Type = u"Admin",
                                          .Owner = u"Cleo",
                                          .Info = u"desk",
                                          .Alert = true,
                                          .AlertDate = Day(2016, 1, 20) + 0.5},
                                         Moment(c.Signal));
    EXPECT_EQ(TRows(saved.Id), 1);
    const std::u16string at = Date(Day(2016, 1, 20));
    // In a new row the start, original and end dates are all the item's date at midnight, although
    // the entry passed noon; only the alert date moves by the lead days. The description is
    // trimmed.
    EXPECT_EQ(TRow(saved.Id,
                   u"hv_plan_hist_datetime, hv_plan_hist_org_datetime, hv_plan_hist_end_datetime, "
                   u"hv_plan_hist_alert_datetime, hv_plan_hist_desc, hv_plan_hist_info, hv_plan_hist_alert_done"),
              at + u"|" + at + u"|" + at + u"|" + Date(c.Alert) + u"|Call|desk|True")
        << c.Signal;
    // The item stores the same early alert date as its calendar row, and its register time comes
    // from the moment passed in.
    EXPECT_EQ(Item(saved.Id, u"hv_todo_hist_alert_info_date, hv_todo_hist_register_datetime"),
              Date(c.Alert) + u"|" + Date(FixtureNow()));
    EXPECT_EQ(TRow(saved.Id, u"hv_plan_hist_owner_id"),
              One(u"SELECT hv_syst_owner_id FROM hv_syst_owner WHERE hv_syst_owner_desc = 'Cleo'"));
  }
  // The three saves name the same owner and share one owner row.
  EXPECT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_desc = 'Cleo'"), 1);
  // Alert no: no row, the date the form showed (today) kept.
  const TSavedTodo quiet = TodoSaveNew(
      *dm, *calendar, {.Desc = u"", .Type = u"", .Owner = u"", .Alert = false, .AlertDate = FixtureNow()}, Moment());
  EXPECT_EQ(TRows(quiet.Id), 0);
  EXPECT_EQ(quiet.Reference, u"Z-00000001");
  // Empty texts are stored as "-", and an empty type takes its reference from Z.
  EXPECT_EQ(Item(quiet.Id, u"hv_todo_hist_desc, hv_todo_hist_info, hv_todo_hist_alert_date, hv_todo_hist_alertyesno"),
            u"-|-|" + Date(Day(2016, 1, 5)) + u"|False");
}

TEST_F(TodoSave, AModifyKeepsTheCalendarRowInStepWithTheAlert) {
  // Kept to tell an updated row from a new one: an update keeps this reference, a row made again
  // draws another.
  const std::u16string firstRef = TRow(Tax, u"hv_plan_hist_reference");
  // The texts stay the same in every call, so only the alert, the date and the open state can
  // cause the changes checked below.
  const auto entry = [&](bool alert, TDateTime date, bool open = true) {
    return TTodoEntry{.Desc = u"Tax return",
                      .Type = u"Admin",
                      .Owner = u"Anna",
                      .Info = u"-",
                      .Memo = u"m",
                      .Alert = alert,
                      .Open = open,
                      .AlertDate = date};
  };
  // A new date alone keeps the reference and the original date.
  TTodoMoment later = Moment();
  // A TDateTime counts in days, so this moves the clock on by one day.
  later.Now += 1;
  EXPECT_EQ(TodoSaveModify(*dm, *calendar, Tax, entry(true, Day(2016, 2, 10)), later), u"A-00000001");
  // The row moves to 10 February and its alert to the 5th, with five lead days, while the original
  // date stays at 31 January.
  EXPECT_EQ(
      TRow(Tax,
           u"hv_plan_hist_reference, hv_plan_hist_org_datetime, hv_plan_hist_datetime, "
           u"hv_plan_hist_alert_datetime, hv_plan_hist_catg"),
      firstRef + u"|" + Date(Day(2016, 1, 31)) + u"|" + Date(Day(2016, 2, 10)) + u"|" + Date(Day(2016, 2, 5)) + u"|T");
  // Alert off: the row goes.
  TodoSaveModify(*dm, *calendar, Tax, entry(false, Day(2016, 2, 10)), later);
  EXPECT_EQ(TRows(Tax), 0);
  // On again: a new row, a new reference, the original of that moment.
  TodoSaveModify(*dm, *calendar, Tax, entry(true, Day(2016, 3, 1)), later);
  EXPECT_EQ(TRows(Tax), 1);
  EXPECT_NE(TRow(Tax, u"hv_plan_hist_reference"), firstRef);
  // The earlier original date went with the deleted row, so the new row starts from 1 March.
  EXPECT_EQ(TRow(Tax, u"hv_plan_hist_org_datetime"), Date(Day(2016, 3, 1)));
  // Done: the alert forced off, the row gone, the save's time stamped.
  later.Now += 1;
  // The entry asks for the alert but is no longer open, and the closed state wins: the alert is
  // stored as False.
  TodoSaveModify(*dm, *calendar, Tax, entry(true, Day(2016, 3, 1), false), later);
  EXPECT_EQ(TRows(Tax), 0);
  EXPECT_EQ(Item(Tax,
                 u"hv_todo_hist_outstand, hv_todo_hist_alertyesno, hv_todo_hist_register_datetime, "
                 u"hv_todo_hist_reference, hv_todo_hist_memo"),
            u"False|False|" + Date(later.Now) + u"|A-00000001|m");
  // A modify of an unknown id throws, whereas close and reopen return false and delete returns an
  // empty text.
  EXPECT_THROW(TodoSaveModify(*dm, *calendar, 9999, entry(true, Day(2016, 3, 1)), later), platform::EDatabaseError);
}

TEST_F(TodoSave, AFailingCalendarRowLeavesNothingOfTheSave) {
  const int32_t items = Count(u"hv_todo_hist");
  // The new type starts with N, so the item would draw from that counter and its calendar row from
  // T. Both are read beforehand to show that a failed save uses up no number.
  const std::u16string todoCounter = Counter(u"hv_todo_reference", u"N");
  const std::u16string planCounter = Counter(u"hv_plan_reference", u"T");
  // Makes the post of the calendar row fail, so that whatever the save has already written must be
  // undone. The entry leaves Alert out, which counts as on; with the alert off no calendar row
  // would be posted.
  calendar->tbhv_plan_hist->BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"injected"); };
  EXPECT_THROW(
      TodoSaveNew(*dm, *calendar,
                  {.Desc = u"New", .Type = u"New type", .Owner = u"New owner", .AlertDate = Day(2016, 2, 1)}, Moment()),
      platform::EDatabaseError);
  // The hook must go before the next save, or that one would fail as well.
  calendar->tbhv_plan_hist->BeforePost = nullptr;
  EXPECT_EQ(Count(u"hv_todo_hist"), items);
  EXPECT_EQ(Counter(u"hv_todo_reference", u"N"), todoCounter);
  EXPECT_EQ(Counter(u"hv_plan_reference", u"T"), planCounter);
  EXPECT_EQ(Count(u"hv_todo_type", u"hv_todo_type_desc = 'New type'"), 0);
  EXPECT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_desc = 'New owner'"), 0);
  // The tables work on afterwards.
  const TSavedTodo saved = TodoSaveNew(
      *dm, *calendar, {.Desc = u"New", .Type = u"New type", .Owner = u"Ben", .AlertDate = Day(2016, 2, 1)}, Moment());
  // Number 1 is still free, so the failed save did not consume it.
  EXPECT_EQ(saved.Reference, u"N-00000001");
  EXPECT_EQ(TRows(saved.Id), 1);
}

TEST_F(TodoSave, AnItemWhoseTypeRowWentLoadsWithADashAndKeepsItsTexts) {
  ExecuteSql(u"DELETE FROM hv_todo_type WHERE hv_todo_type_desc = 'Admin'");
  // The load must not depend on the type row: the item is still found, and "-" stands in for the
  // missing type.
  const std::optional<TTodoRecord> r = LoadTodoRecord(*dm, calendar.get(), Tax);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Type, u"-");
  EXPECT_EQ(r->Desc, u"Tax return");
  EXPECT_EQ(r->Memo, u"Forms\r\nSay \"thanks\"");
  EXPECT_EQ(r->Owner, u"Anna");
  ASSERT_TRUE(r->Original);
  // Original comes from the calendar row's original date, here 31 January.
  EXPECT_EQ(*r->Original, Day(2016, 1, 31));
  dm->quhv_todo_hist_full->Close();
  // The form's save of what it loaded keeps description, memo and dates.
  TodoSaveModify(*dm, *calendar, Tax,
                 {.Desc = r->Desc,
                  .Type = r->Type,
                  .Owner = r->Owner,
                  .Info = r->Info,
                  .Memo = r->Memo,
                  .Alert = r->Alert,
                  .Open = r->Open,
                  .AlertDate = r->AlertDate},
                 Moment());
  EXPECT_EQ(Item(Tax, u"hv_todo_hist_desc, hv_todo_hist_memo, hv_todo_hist_alert_date"),
            u"Tax return|Forms\r\nSay \"thanks\"|" + Date(Day(2016, 1, 31)));
  EXPECT_FALSE(LoadTodoRecord(*dm, calendar.get(), 9999));
  // Buy paint has its alert off and so no calendar row, which leaves Original empty though the
  // item itself loads.
  EXPECT_FALSE(LoadTodoRecord(*dm, calendar.get(), Buy)->Original);
  // The text is trimmed and its "&" doubled, because a VCL caption takes a single "&" as the mark
  // of a shortcut key.
  EXPECT_EQ(TodoShownText(u" Tom & Jerry "), u"Tom && Jerry");
}

TEST_F(TodoSave, DeleteTakesTheItemAndAllItsRows) {
  // A second row of older data goes too.
  ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('T', " + Id(Tax) + u")");
  ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('D', " + Id(Tax) + u")");
  // Counted after both inserts, so the drop of two below is the item's own "T" row and the added
  // one.
  const int32_t rows = Count(u"hv_plan_hist");
  EXPECT_EQ(TodoDelete(*dm, *calendar, Tax), u"A-00000001");
  EXPECT_EQ(Count(u"hv_todo_hist", u"hv_todo_hist_id = " + Id(Tax)), 0);
  EXPECT_EQ(TRows(Tax), 0);
  EXPECT_EQ(Count(u"hv_plan_hist"), rows - 2);  // the other category stays
  EXPECT_EQ(TodoDelete(*dm, *calendar, Buy), u"H-00000001");
  // Buy paint had no calendar row, so deleting it leaves the count as it was.
  EXPECT_EQ(Count(u"hv_plan_hist"), rows - 2);
  EXPECT_EQ(TodoDelete(*dm, *calendar, 9999), u"");
}

TEST_F(TodoSave, CloseReopenAndThePurge) {
  EXPECT_TRUE(TodoClose(*dm, *calendar, Tax));
  EXPECT_EQ(Item(Tax, u"hv_todo_hist_outstand, hv_todo_hist_alertyesno"), u"False|False");
  EXPECT_EQ(TRows(Tax), 0);
  EXPECT_TRUE(TodoReopen(*dm, Fence));
  // Reopening sets the item open but does not bring the alert back, so no calendar row is made
  // either.
  EXPECT_EQ(Item(Fence, u"hv_todo_hist_outstand, hv_todo_hist_alertyesno"), u"True|False");
  EXPECT_EQ(TRows(Fence), 0);
  EXPECT_FALSE(TodoClose(*dm, *calendar, 9999));
  EXPECT_FALSE(TodoReopen(*dm, 9999));

  // A closed item with a "T" row of older data, and an open one with its row.
  TodoReopen(*dm, Tax);
  // Reopen left the alert off, so this save turns it on and gives the open item a calendar row
  // that the purge has to spare.
  TodoSaveModify(
      *dm, *calendar, Tax,
      {.Desc = u"Tax return", .Type = u"Admin", .Owner = u"Anna", .Alert = true, .AlertDate = Day(2016, 1, 31)},
      Moment());
  ExecuteSql(u"UPDATE hv_todo_hist SET hv_todo_hist_outstand = false WHERE hv_todo_hist_id = " + Id(Fence));
  ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('T', " + Id(Fence) +
             u")");
  TodoPurgeClosed(*dm, *calendar);
  // Of the three items only Paint fence is closed, so Tax return and Buy paint remain.
  EXPECT_EQ(Count(u"hv_todo_hist"), 2);
  EXPECT_EQ(Count(u"hv_todo_hist", u"hv_todo_hist_outstand = false"), 0);
  EXPECT_EQ(TRows(Fence), 0);
  // The purge takes calendar rows of closed items only; the open item keeps its own.
  EXPECT_EQ(TRows(Tax), 1);
}

TEST_F(TodoSave, TheDateEditorsCorrections) {
  struct {
    int32_t Month;
    const char16_t* Day;
    const char16_t* Year;
    TDateTime Date;
  } const cases[] = {{4, u"31", u"2016", Day(2016, 4, 30)},
                     {2, u"30", u"2016", Day(2016, 2, 29)},
                     {2, u"29", u"2015", Day(2015, 2, 28)},
                     {2, u"29", u"1900", Day(1900, 2, 28)}};
  // A day past the end of the month falls back to its last day: 31 April becomes the 30th.
  // February follows the leap years, with 29 days in 2016 but 28 in 1900, a century year not
  // divisible by 400.
  for (const auto& c : cases) EXPECT_EQ(PlanCorrectDate(c.Day, c.Month, c.Year).Date, c.Date) << c.Month;
}

}  // namespace
}  // namespace dovra::testing
