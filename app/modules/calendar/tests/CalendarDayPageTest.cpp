// The day page of the fixture's days: its rows in category order, the row
// table, and the texts of appointments and anniversaries.
#include <gmock/gmock.h>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanPeriods.h"
#include "app/modules/calendar/PlanSummary.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// Fills the day page for chosen days and compares its two results: the table tbhv_plan_Dpage, read
// back as TPageRow, and the row texts and counts kept in TPlanState. The DayPage fixture prepares
// the window's captions and the rows before a test calls Fill, which takes both the day and the
// date that counts as today. One test selects the same rows a second way, through date texts in
// SQL, and expects the same ids in the same order. The last tests turn category counts into
// summary words, in English and in French.
struct TPageRow {
  std::u16string Type, Text1, Text2, Text4, Text5;
};

// Walks the table from its first row in the table's own order, so the result also shows the order
// of the page. The cursor is left at the end.
std::vector<TPageRow> PageRows(Tdm9600& dm) {
  std::vector<TPageRow> rows;
  dve::TDVETable& t = *dm.tbhv_plan_Dpage;
  for (t.First(); !t.Eof(); t.Next())
    rows.push_back(
        {t.FieldByName(u"hv_plan_DPage_hist_type")->AsString(), t.FieldByName(u"hv_plan_DPage_text1")->AsString(),
         t.FieldByName(u"hv_plan_DPage_text2")->AsString(), t.FieldByName(u"hv_plan_DPage_text4")->AsString(),
         t.FieldByName(u"hv_plan_DPage_text5")->AsString()});
  return rows;
}

// The text carriers are put on the window before the multi-text search runs over it, and both come
// before any Fill, because the page's sentences are checked against captions found on that window.
struct DayPage : CalendarFixture {
  DayPage() {
    MakePlanTextCarriers(*window);
    window->proc_search_all_multi_text(1000, 0, window.get());
    AddFixtureRows();
  }
  // Today is passed in, so wording such as "yesterday" can be tested without the clock. Each call
  // works on the same state, so a test reads the state of its latest Fill.
  std::vector<std::u16string> Fill(platform::TDateTime day, platform::TDateTime today = FixtureToday()) {
    return PlanFillDayPage(*dm, *window, day, today, state);
  }
  TPlanState state;
};

TEST_F(DayPage, TheOwnersBirthdayComesBeforeTheAppointment) {
  const std::vector<std::u16string> captions = Fill(EncodeDate(2026, 3, 5));
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[1], window->proc_global_datecaption(EncodeDate(2026, 3, 5)));
  EXPECT_EQ(state.vga_plan_day_counts, (std::array<int32_t, 4>{1, 0, 0, 1}));
  // Index 0 holds the column names, so two entries make three rows and the first entry of the page
  // sits at index 1.
  ASSERT_EQ(state.vga_plan_dpage_rows.size(), 3u);
  EXPECT_EQ(state.vga_plan_dpage_rows[0], PlanDpageColumnNames());
  const TPlanDpageRow& owner = state.vga_plan_dpage_rows[1];
  EXPECT_EQ(owner[4], u"P");
  EXPECT_EQ(owner[5], u"-99");
  EXPECT_EQ(owner[6], u"-99");
  EXPECT_EQ(owner[10], u"20260305");
  EXPECT_EQ(owner[11], u"ANNIVERSARY");
  const TPlanDpageRow& dentist = state.vga_plan_dpage_rows[2];
  // Columns 0 and 1 hold start and end as year, month, day, hour, minute and second: 09:30:00 on 5
  // March 2026 gives 20260305093000.
  EXPECT_EQ(dentist[0], u"20260305093000");
  EXPECT_EQ(dentist[1], u"20260305103000");
  EXPECT_EQ(dentist[5], u"-");
  EXPECT_EQ(dentist[9], platform::Utf8ToUtf16(std::to_string(Dentist)));
  EXPECT_EQ(dentist[11], u"Health");

  const std::vector<TPageRow> rows = PageRows(*dm);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Type, u"P");
  // If the caption were missing, the comparison below could hold between two empty texts, so the
  // field must first be shown to have content.
  EXPECT_FALSE(rows[0].Text5.empty());
  EXPECT_EQ(rows[0].Text5, ops::Caption(window->FindComponent(u"mm_tool_whoami")));
  EXPECT_EQ(rows[0].Text1, u"Thursday March 5, 2026, today, it is the anniversary of Dovra.");
  EXPECT_EQ(rows[0].Text2, u"(it is 51 years since wednesday March 5, 1975).");
  EXPECT_EQ(rows[1].Type, u"A");
  EXPECT_EQ(rows[1].Text4, u"09:30  -  10:30");
  EXPECT_EQ(rows[1].Text1, u"Health - Dentist");
  EXPECT_EQ(rows[1].Text2, u"Room 4");
  EXPECT_EQ(rows[1].Text5, ops::Caption(window->FindComponent(u"lb_view_plan")));
}

TEST_F(DayPage, AnniversaryTextsFollowTheDistanceFromToday) {
  // The distance from today goes by calendar dates, not by hours passed. In the second case today
  // is noon of 4 March, half a day before the 5th, and the text says tomorrow; in the last it is
  // late on 6 March, 1.9 days after the start of the 5th, and the text still says yesterday.
  struct Case {
    platform::TDateTime Day, Today;
    const char16_t* Text1;
    const char16_t* Text2;
    const char16_t* Kind;
  } cases[] = {
      // The date of origin itself has no second line.
      {EncodeDate(1975, 3, 5), EncodeDate(2026, 3, 5), u"Wednesday March 5, 1975, the day of Dovra.", u"", u"BIRTHDAY"},
      {EncodeDate(1975, 3, 5), EncodeDate(1975, 3, 4) + 0.5,
       u"Wednesday March 5, 1975, tomorrow, it will be the day of Dovra.", u"", u"BIRTHDAY"},
      // Today's day and month in another year is a day far away.
      {EncodeDate(2027, 3, 5), EncodeDate(2026, 3, 5), u"Friday March 5, 2027, anniversary of Dovra.",
       u"(it will be 52 years since wednesday March 5, 1975).", u"ANNIVERSARY"},
      {EncodeDate(2026, 3, 5), EncodeDate(2026, 3, 6) + 0.9,
       u"Thursday March 5, 2026, yesterday, it was the anniversary of Dovra.",
       u"(it was 51 years since wednesday March 5, 1975).", u"ANNIVERSARY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Text1));
    Fill(c.Day, c.Today);
    const std::vector<TPageRow> rows = PageRows(*dm);
    // Anniversaries come first on the page, so row 0 is the owner's even on 5 March 2026, when the
    // dentist's appointment follows it.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].Text1, c.Text1);
    EXPECT_EQ(rows[0].Text2, c.Text2);
    EXPECT_EQ(state.vga_plan_dpage_rows[1][11], c.Kind);
  }
}

TEST_F(DayPage, A29FebruaryAnniversaryIsListedOnThe28thOfACommonYear) {
  Fill(EncodeDate(2026, 2, 28));
  std::vector<TPageRow> rows = PageRows(*dm);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text1, u"Saturday February 28, 2026, anniversary of Ben Berg.");
  // 2028 has a 29 February, so the 28th must stay empty; a rule that ignored the year would list
  // Ben on both days.
  Fill(EncodeDate(2028, 2, 28));
  EXPECT_TRUE(PageRows(*dm).empty());
}

// The day's rows as texts made of the rows' dates select them, in the
// page's order: anniversaries, documents, to-dos, appointments, each kind
// in the statement's order.
std::vector<std::u16string> RowsSelectedByTexts(platform::TDateTime day) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"SELECT TOP 1000000000 *\nfrom hv_plan_hist\n"
      u"where (tostring(hv_plan_hist_datetime, 'yyyymmdd') = ? and hv_plan_hist_catg <> 'P')\n"
      u"or (tostring(hv_plan_hist_org_datetime, 'mmdd') = ? and hv_plan_hist_catg = 'P')\n"
      u"or (tostring(hv_plan_hist_org_datetime, 'mmdd') = ? and hv_plan_hist_catg = 'P')\n"
      u"order by hv_plan_hist_catg, hv_plan_hist_datetime, hv_plan_hist_end_datetime");
  int y, m, d;
  platform::DecodeDate(day, y, m, d);
  q.Params()[0]->SetAsWideString(PlanDayText(day));
  q.Params()[1]->SetAsWideString(PlanMonthDayText(day));
  // The third parameter adds the leap-day births on 28 February of a common year. On other days it
  // is 0000, which no month and day can equal, so that branch selects nothing.
  q.Params()[2]->SetAsWideString(!platform::IsLeapYear(y) && m == 2 && d == 28 ? u"0229" : u"0000");
  q.Open();
  std::vector<std::u16string> ids;
  // The statement sorts categories by letter, which would put appointments first. One pass per
  // letter gives the page's order instead and keeps the statement's order by start and end inside
  // each kind. Rows with the letters X or p match no pass and drop out.
  for (const char16_t* pass : {u"P", u"D", u"T", u"A"})
    for (q.First(); !q.Eof(); q.Next())
      if (q.FieldByName(u"hv_plan_hist_catg")->AsString() == pass)
        ids.push_back(q.FieldByName(u"hv_plan_hist_id")->AsString());
  return ids;
}

// The page takes the rows the texts of their dates select, in the same
// order, on days at the edges of days, months, years and leap days, with
// origins before 1900, rows without dates and letters of no category.
TEST_F(DayPage, ThePageTakesTheRowsTheTextsOfTheirDatesSelect) {
  const auto at = [](int y, int m, int d, int h = 0, int n = 0, int sec = 0) {
    return EncodeDate(y, m, d) + platform::EncodeTime(h, n, sec, 0);
  };
  // Each row sits on an edge where a number comparison and a date text could disagree. The two
  // to-dos at noon on 1 January share their start, so the one ending at 11:00 must come before the
  // one ending at 12:00, although it is added later.
  const TPlanRow rows[] = {
      {.Catg = u"A", .At = at(2025, 12, 31, 23, 59, 59), .Desc = u"last second of the year"},
      {.Catg = u"A", .At = at(2026, 1, 1), .Desc = u"first second of the year"},
      {.Catg = u"T", .At = at(2026, 1, 1, 12), .End = at(2026, 1, 1, 12), .Desc = u"same start"},
      {.Catg = u"T", .At = at(2026, 1, 1, 12), .End = at(2026, 1, 1, 11), .Desc = u"same start, earlier end"},
      {.Catg = u"D", .At = at(2028, 2, 29, 8), .Desc = u"leap day"},
      {.Catg = u"P", .At = at(2026, 2, 28), .Origin = at(2004, 2, 29, 23, 59, 59), .Info = u"leap born"},
      {.Catg = u"P", .At = at(2026, 2, 28), .Origin = at(2001, 2, 28), .Info = u"28th born"},
      {.Catg = u"P", .At = at(2026, 3, 1), .Origin = at(1850, 3, 1, 6), .Info = u"born 1850"},
      {.Catg = u"P", .At = at(2026, 12, 31), .Origin = at(1899, 12, 31, 18), .Info = u"born 1899"},
      {.Catg = u"P", .At = at(2026, 1, 1), .Origin = at(1600, 1, 1), .Info = u"born 1600"},
      {.Catg = u"X", .At = at(2026, 3, 1), .Desc = u"no category"},
      {.Catg = u"p", .At = at(2026, 3, 1), .Origin = at(1990, 3, 1), .Info = u"lower case"},
  };
  for (const TPlanRow& row : rows) AddRow(row);
  const int32_t noDate = AddRow({.Catg = u"A", .At = at(2026, 3, 1), .Desc = u"no date"});
  const int32_t noOrigin = AddRow({.Catg = u"P", .At = at(2026, 3, 1), .Origin = at(1970, 3, 1), .Info = u"no origin"});
  // The dates are cleared afterwards by SQL. A comparison with NULL is never true, so the text
  // selection leaves both rows out, and the page must do the same rather than read a missing date
  // as some day.
  Exec(u"update hv_plan_hist set hv_plan_hist_datetime = NULL where hv_plan_hist_id = " +
       platform::Utf8ToUtf16(std::to_string(noDate)));
  Exec(u"update hv_plan_hist set hv_plan_hist_org_datetime = NULL where hv_plan_hist_id = " +
       platform::Utf8ToUtf16(std::to_string(noOrigin)));
  int32_t listed = 0;
  for (const platform::TDateTime day :
       {EncodeDate(2025, 12, 31), EncodeDate(2026, 1, 1), EncodeDate(2026, 2, 28), EncodeDate(2026, 3, 1),
        EncodeDate(2026, 3, 5), EncodeDate(2026, 12, 31), EncodeDate(2027, 2, 28), EncodeDate(2028, 2, 28),
        EncodeDate(2028, 2, 29), EncodeDate(1910, 1, 1), EncodeDate(2090, 12, 31)}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(PlanDayText(day)));
    Fill(day);
    std::vector<std::u16string> ids;
    // Starts at 1 to pass over the column names; column 9 holds the row's id as text.
    for (size_t k = 1; k < state.vga_plan_dpage_rows.size(); ++k) ids.push_back(state.vga_plan_dpage_rows[k][9]);
    EXPECT_EQ(ids, RowsSelectedByTexts(day));
    listed += static_cast<int32_t>(ids.size());
  }
  // Two empty lists are equal too, so this lower bound keeps the comparison from passing on empty
  // days alone.
  EXPECT_GT(listed, 15);  // the days hold rows of every kind
}

TEST_F(DayPage, AnEmptyDayEmptiesThePageAndATypeWithoutItsRowShowsNoName) {
  // The 5th is filled first so that the empty 6th has rows to clear, both from the table and from
  // the state, where only the column names remain.
  Fill(EncodeDate(2026, 3, 5));
  Fill(EncodeDate(2026, 3, 6));
  EXPECT_TRUE(PageRows(*dm).empty());
  EXPECT_EQ(state.vga_plan_dpage_rows.size(), 1u);
  AddRow({.Catg = u"A", .At = EncodeDate(2026, 3, 6) + 0.5, .Desc = u"Lunch", .TypeId = 999});
  Fill(EncodeDate(2026, 3, 6));
  const std::vector<TPageRow> rows = PageRows(*dm);
  ASSERT_EQ(rows.size(), 1u);
  // No type has the id 999, so the name is empty but the separator stays in front of the
  // description.
  EXPECT_EQ(rows[0].Text1, u" - Lunch");
  // The row was given no end, and its start of 0.5, noon, appears on both sides.
  EXPECT_EQ(rows[0].Text4, u"12:00  -  12:00");
}

TEST_F(DayPage, DocumentsAndToDosSayTheirDay) {
  Fill(EncodeDate(2026, 3, 31));
  const std::vector<TPageRow> rows = PageRows(*dm);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Type, u"T");
  EXPECT_EQ(rows[0].Text1, ops::Caption(window->FindComponent(u"lb_plantexttodo1")) + u" Tax return");
  EXPECT_EQ(rows[0].Text2, ops::Caption(window->FindComponent(u"lb_plantexttodo2")) + u" tuesday March 31, 2026.");
  // Index 1 is the day's only entry, and its column 5 carries a link id where the dentist's
  // appointment has a dash.
  EXPECT_EQ(state.vga_plan_dpage_rows[1][5], u"9");
}

TEST_F(DayPage, TheSummaryCountsEachCategoryAndTheTotal) {
  // The four counts stand for anniversaries, documents, to-dos and appointments, in the order of
  // the page. One takes the singular and zero the plural, and the total is their sum, here 1 + 0 +
  // 0 + 1 = 2.
  const TPlanSummary s = PlanSummary({1, 0, 0, 1}, PlanSummaryWords(*window));
  EXPECT_EQ(s.Counts[0], u"1 anniversary");
  EXPECT_EQ(s.Counts[1], u"0 documents");
  EXPECT_EQ(s.Counts[3], u"1 appointment");
  EXPECT_EQ(s.Total, u"2 " + ops::Caption(window->FindComponent(u"lb_plan_entry_more")));
  EXPECT_EQ(s.TotalNumber, u"2");
  EXPECT_TRUE(s.TotalShown);
  // With nothing to count, the total is a caption of its own without a number, and TotalShown is
  // false.
  const TPlanSummary none = PlanSummary({0, 0, 0, 0}, PlanSummaryWords(*window));
  EXPECT_EQ(none.Total, ops::Caption(window->FindComponent(u"lb_plan_entry_null")));
  EXPECT_FALSE(none.TotalShown);
  EXPECT_EQ(PlanSummary({0, 0, 0, 5}, PlanSummaryWords(*window)).Counts[3], u"5 appointments");
}

TEST_F(DayPage, InFrenchTheToDoWordsTurnAndSayAFaire) {
  // The window owns the item and frees it, so the plain pointer needs no delete. The item gets its
  // name and caption, and the language panel its FR, before the texts are loaded and the summary
  // words are built from them.
  auto* todo = new vcl::TMenuItem(window.get());
  todo->SetName(u"mm_todo");
  todo->SetCaption(u"A faire");
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"FR");
  window->proc_load_multi_language(u"FR");
  const TPlanSummaryWords w = PlanSummaryWords(*window);
  // The caption "A faire" comes out as "à faire", in lower case with its accent, and stands after
  // the noun in both the plural and the singular.
  EXPECT_EQ(w.Plural[2], u"actions à faire");
  EXPECT_EQ(w.Singular[2], u"action à faire");
  EXPECT_EQ(PlanSummary({0, 0, 2, 0}, w).Counts[2], u"2 actions à faire");
}

}  // namespace
}  // namespace dovra::testing
