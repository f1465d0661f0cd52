// The rows the modules write into the calendar: each kind sets its own
// fields and no other, takes its reference from the calendar's counter of
// its letter, and a modify save keeps the category, reference and links.
#include "app/system/CalendarRows.h"

#include "app/system/tests/RecordTables.h"
#include "platform/db/DBError.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;
using platform::TDateTime;

using CalendarRows = RecordTablesFixture;

// A date as Fields writes it: the day's number.
std::u16string Day(int y, int m, int d) {
  // The cast drops the time of day, so two values on the same day give the same text.
  return platform::IntToStr(static_cast<int64_t>(EncodeDate(y, m, d)));
}

// Every field of the current row, as text (dates by Day); "null" for none.
std::map<std::u16string, std::u16string> Fields(dve::TDVETable& t) {
  std::map<std::u16string, std::u16string> out;
  for (int32_t i = 0; i < t.FieldCount(); ++i) {
    platform::TField* f = t.Fields(i);
    // The null test comes before the type test, so a missing date reads "null" and cannot pass for
    // day 0.
    out[f->FieldName()] = f->IsNull() ? u"null"
                          : f->DataType() == platform::ftDateTime
                              ? platform::IntToStr(static_cast<int64_t>(f->AsDateTime()))
                              : f->AsString();
  }
  return out;
}

// Appends one row of each kind and compares every column but the id, so a field that a kind should
// leave alone fails the test as surely as a wrong value.
TEST_F(CalendarRows, EachKindWritesItsFieldsAndNoOther) {
  dve::TDVETable& hist = Empty(u"hv_plan_hist");
  dve::TDVETable& counters = Empty(u"hv_plan_reference");
  const TDateTime saved = EncodeDate(2026, 3, 5);
  // Feeds both the document and the to-do case, so the differences between their expected rows
  // come from the row builders and not from the input.
  const TRecordAlertRow alert{.Desc = u"Passport",
                              .Info = u"renew",
                              .AlertDate = EncodeDate(2026, 3, 20),
                              .Registered = saved,
                              .OwnerId = 7,
                              .RecordId = 42};
  // Set holds what is particular to a kind; the fields common to all are added in the loop. The
  // lead days show in the alert date: the to-do is due on 20 March with 3 days, giving 17 March,
  // and the anniversary on 12 March with 5 days gives 7 March. The document has no lead, so its
  // alert falls on 20 March itself.
  struct {
    TCalendarRow Row;
    const char16_t* Reference;
    std::map<std::u16string, std::u16string> Set;
  } const cases[] = {
      {DocumentAlertRow(alert, EncodeDate(2016, 3, 20)),
       u"D-00000001",
       {{u"hv_plan_hist_catg", u"D"},
        {u"hv_plan_hist_desc", u"Passport"},
        {u"hv_plan_hist_info", u"renew"},
        {u"hv_plan_hist_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_end_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_alert_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_org_datetime", Day(2016, 3, 20)},
        {u"hv_plan_hist_owner_id", u"7"},
        {u"hv_plan_hist_link_docs_id", u"42"}}},
      {TodoAlertRow(alert, 3),
       u"T-00000001",
       {{u"hv_plan_hist_catg", u"T"},
        {u"hv_plan_hist_desc", u"Passport"},
        {u"hv_plan_hist_info", u"renew"},
        {u"hv_plan_hist_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_end_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_alert_datetime", Day(2026, 3, 17)},
        {u"hv_plan_hist_org_datetime", Day(2026, 3, 20)},
        {u"hv_plan_hist_owner_id", u"7"},
        {u"hv_plan_hist_link_todo_id", u"42"}}},
      {AnniversaryRow({.Name = u"Anna Meyer",
                       .Next = EncodeDate(2026, 3, 12),
                       .Born = EncodeDate(1980, 3, 12),
                       .Registered = saved,
                       .LeadDays = 5,
                       .OwnerId = 7,
                       .PersonId = 9,
                       .AnniversaryId = 11}),
       u"P-00000001",
       {{u"hv_plan_hist_catg", u"P"},
        {u"hv_plan_hist_desc", u"null"},  // the engine keeps an empty text as none
        {u"hv_plan_hist_info", u"Anna Meyer"},
        {u"hv_plan_hist_datetime", Day(2026, 3, 12)},
        {u"hv_plan_hist_end_datetime", Day(2026, 3, 12)},
        {u"hv_plan_hist_alert_datetime", Day(2026, 3, 7)},
        {u"hv_plan_hist_org_datetime", Day(1980, 3, 12)},
        {u"hv_plan_hist_owner_id", u"7"},
        {u"hv_plan_hist_link_peop_id", u"9"},
        {u"hv_plan_hist_link_anni_id", u"11"}}},
  };
  // The rows go into one table with one counter table, yet each reference ends in 1, which shows
  // that D, T and P are counted separately.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Reference));
    EXPECT_EQ(AppendNumberedCalendarRow(hist, counters, c.Row), c.Reference);
    std::map<std::u16string, std::u16string> want = c.Set;
    want[u"hv_plan_hist_reference"] = c.Reference;
    want[u"hv_plan_hist_register_datetime"] = Day(2026, 3, 5);
    want[u"hv_plan_hist_alert_done"] = u"True";
    std::map<std::u16string, std::u16string> got = Fields(hist);
    // The id belongs to no kind's expected fields, so it is taken out before the comparison.
    got.erase(u"hv_plan_hist_id");
    // Goes through the fields read from the table, not the expected ones, so that columns nobody
    // listed are checked too.
    for (const auto& [field, value] : got) {
      // A field not written is empty, or its column's default.
      const auto set = want.find(field);
      const std::u16string expected = set != want.end()                      ? set->second
                                      : field == u"hv_plan_hist_multi_yesno" ? u"False"
                                                                             : u"null";
      EXPECT_EQ(value, expected) << Utf8(field);
    }
  }
  // A second alert of the same letter counts on.
  EXPECT_EQ(AppendNumberedCalendarRow(hist, counters, DocumentAlertRow(alert, saved)), u"D-00000002");
}

// Edits the second of two to-do rows and checks what changed, what stayed and that no row was
// added.
TEST_F(CalendarRows, AModifySaveKeepsTheCategoryReferenceAndLinks) {
  dve::TDVETable& hist = Empty(u"hv_plan_hist");
  dve::TDVETable& counters = Empty(u"hv_plan_reference");
  TRecordAlertRow todo{.Desc = u"Tax return", .AlertDate = EncodeDate(2026, 3, 31), .OwnerId = 1, .RecordId = 5};
  // Another to-do goes in first, so the lookup has to pick the right row and the reference under
  // test is the second of its letter.
  AppendNumberedCalendarRow(hist, counters, TodoAlertRow({.Desc = u"Other", .RecordId = 4}, 0));
  const std::u16string reference = AppendNumberedCalendarRow(hist, counters, TodoAlertRow(todo, 0));
  // A record id without a row must give false; the next call must find record 5 and leave the
  // table on it, because EditCalendarRow is given no key and works on the current row.
  ASSERT_FALSE(FindLinkedCalendarRow(hist, u"hv_plan_hist_link_todo_id", 6));
  ASSERT_TRUE(FindLinkedCalendarRow(hist, u"hv_plan_hist_link_todo_id", 5));
  todo.Desc = u"Tax return, second try";
  todo.AlertDate = EncodeDate(2026, 4, 15);
  TCalendarRow changes = CalendarRowChanges(TodoAlertRow(todo, 2));
  // An empty optional means the field is not written: the initial date stays at 31 March although
  // the due date moves to 15 April.
  changes.Original.reset();  // a to-do keeps its initial date
  EditCalendarRow(hist, changes);
  // Finding the row again by its link is itself the check that the edit kept the link.
  ASSERT_TRUE(FindLinkedCalendarRow(hist, u"hv_plan_hist_link_todo_id", 5));
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_desc")->AsString(), u"Tax return, second try");
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_catg")->AsString(), u"T");
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_reference")->AsString(), reference);
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_datetime")->AsDateTime(), EncodeDate(2026, 4, 15));
  // The new due date of 15 April less the 2 lead days given with the change.
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_alert_datetime")->AsDateTime(), EncodeDate(2026, 4, 13));
  EXPECT_EQ(hist.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime(), EncodeDate(2026, 3, 31));
  // Still two rows: the save changed the existing one instead of appending a third.
  EXPECT_EQ(hist.RecordCount(), 2);
}

// Pins down that numbers are not handed back: a refused row leaves a gap in the references rather
// than a number that might be given twice.
TEST_F(CalendarRows, AFailingAppendStillUsesANumberUp) {
  dve::TDVETable& hist = Empty(u"hv_plan_hist");
  dve::TDVETable& counters = Empty(u"hv_plan_reference");
  // BeforePost runs before the row is stored, so throwing here stands in for a failed save.
  hist.BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"refused"); };
  EXPECT_THROW(AppendNumberedCalendarRow(hist, counters, DocumentAlertRow({}, 0)), platform::EDatabaseError);
  // The refused row is still pending in the table after the exception; it has to be dropped before
  // another append, and the throwing hook removed.
  hist.Cancel();
  hist.BeforePost = nullptr;
  // The counter started empty and the refused row took number 1, so the first row actually stored
  // gets 2.
  EXPECT_EQ(AppendNumberedCalendarRow(hist, counters, DocumentAlertRow({}, 0)), u"D-00000002");
}

}  // namespace
}  // namespace dovra::testing
