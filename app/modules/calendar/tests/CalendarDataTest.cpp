// The calendar's data on a copy of the built master: dm9600's tables and
// queries, the reference counters, and the counts of a year, a month and a
// week and the day page of the fixture's rows.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanPeriods.h"
#include "app/modules/calendar/PlanReference.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "data/tests/MasterTesting.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;
using ::testing::ElementsAre;

std::array<int32_t, 4> Counts(const int32_t* record) {
  return {record[0], record[1], record[2], record[3]};
}

TEST_F(CalendarFixture, EveryTableAndQueryOpensOnTheMaster) {
  AddFixtureRows();
  for (int32_t i = 0; i < dm->ComponentCount(); ++i) {
    auto* q = dynamic_cast<dve::TDVEQuery*>(dm->Components(i));
    if (!q || q->SQL().Count() == 0) continue;
    SCOPED_TRACE(Utf8(q->Name()));
    for (int32_t p = 0; p < q->ParamCount(); ++p) q->Params()[p]->SetAsInteger(-5);
    const std::u16string text = q->SQL().GetText();
    if (text.rfind(u"SELECT", 0) == 0) {
      EXPECT_EQ(text.rfind(u"SELECT TOP 1000000000", 0), 0u);
      EXPECT_NO_THROW(q->Open());
      q->Close();
    } else {
      EXPECT_NO_THROW(q->ExecSQL());
    }
  }
  dve::TDVEQuery& full = *dm->quhv_plan_hist_full;
  full.ParamByName(u"ActualRecord")->SetAsInteger(Dentist);
  full.Open();
  ASSERT_EQ(full.RecordCount(), 1);
  std::vector<std::u16string> names;
  for (int32_t f = 0; f < full.FieldCount(); ++f) names.push_back(full.Fields(f)->FieldName());
  EXPECT_THAT(names, ElementsAre(u"ID", u"Description", u"MyInfo", u"Reference", u"Owner", u"MyType", u"MyDateTime",
                                 u"MyDateOrgTime", u"MyDateEndTime", u"MyDateAlertTime", u"MultiYesNo", u"Multi_ID",
                                 u"Dates_ID", u"Registered"));
  EXPECT_EQ(full.FieldByName(u"Owner")->AsString(), u"Anna");
  EXPECT_EQ(full.FieldByName(u"MyType")->AsString(), u"Health");
  EXPECT_EQ(full.FieldByName(u"MyInfo")->AsString(), u"Room 4");
  full.Close();
  // The owner's row has no type: the inner join drops it.
  full.ParamByName(u"ActualRecord")->SetAsInteger(Owner);
  full.Open();
  EXPECT_EQ(full.RecordCount(), 0);
}

TEST_F(CalendarFixture, TheLinkedDeletesTakeOnlyTheirCategoryAndASeriesGoesWhole) {
  AddFixtureRows();
  dm->quhv_plan_hist_delete_D->ParamByName(u"param")->SetAsInteger(7);
  dm->quhv_plan_hist_delete_D->ExecSQL();
  dm->quhv_plan_hist_delete_P->ParamByName(u"param")->SetAsInteger(-99);
  dm->quhv_plan_hist_delete_P->ExecSQL();
  // A link id of another category's row deletes nothing.
  dm->quhv_plan_hist_delete_T->ParamByName(u"param")->SetAsInteger(7);
  dm->quhv_plan_hist_delete_T->ExecSQL();
  Exec(u"update hv_plan_hist set hv_plan_hist_multi_id = 4 where hv_plan_hist_desc = 'Yoga'");
  Exec(u"insert into hv_plan_multi (hv_plan_multi_id, hv_plan_multi_stat_id) values (4, 0)");
  dm->quhv_plan_hist_delete_A_multi->ParamByName(u"param")->SetAsInteger(4);
  dm->quhv_plan_hist_delete_A_multi->ExecSQL();
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"SELECT TOP 1000000000 hv_plan_hist_desc, hv_plan_hist_info from hv_plan_hist order by hv_plan_hist_id");
  q.Open();
  std::vector<std::u16string> left;
  for (; !q.Eof(); q.Next()) left.push_back(q.Fields(0)->AsString() + q.Fields(1)->AsString());
  EXPECT_THAT(left, ElementsAre(u"DentistRoom 4", u"Anna Berg", u"Ben Berg", u"Tax return"));
  q.Close();
  q.SetSQLText(u"SELECT TOP 1000000000 * from hv_plan_multi");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(CalendarFixture, ReferencesCountPerLetterAndWrapAfterTheLastNumber) {
  dve::TDVETable& counters = *dm->tbhv_plan_reference;
  auto counter = [&](char16_t letter) {
    for (counters.First(); !counters.Eof(); counters.Next())
      if (counters.FieldByName(u"hv_plan_reference_char")->AsString() == std::u16string(1, letter))
        return counters.FieldByName(u"hv_plan_reference_numb")->AsInteger();
    return -1;
  };
  auto set = [&](char16_t letter, int32_t n) {
    Exec(u"update hv_plan_reference set hv_plan_reference_numb = " + platform::Utf8ToUtf16(std::to_string(n)) +
         u" where hv_plan_reference_char = '" + std::u16string(1, letter) + u"'");
    counters.Refresh();
  };
  counters.Close();
  counters.EmptyTable();
  counters.Open();
  EXPECT_EQ(proc_CalcReference(u"a"), u"A-00000001");
  EXPECT_EQ(counter(u'A'), 2);
  EXPECT_EQ(proc_CalcReference(u"P"), u"P-00000001");  // a letter of its own starts at 1
  EXPECT_EQ(proc_CalcReference(u"A"), u"A-00000002");
  EXPECT_EQ(proc_CalcReference(u"tax"), u"T-00000001");
  // Below "A", above "Z" after upper-casing, and nothing at all: "Z".
  for (const std::u16string& text :
       {std::u16string(u" "), std::u16string(u"é"), std::u16string(u"1"), std::u16string(u"")}) {
    SCOPED_TRACE(Utf8(text));
    EXPECT_EQ(ReferenceLetter(text), u'Z');
  }
  EXPECT_EQ(proc_CalcReference(u"é"), u"Z-00000001");
  set(u'A', 99999998);
  EXPECT_EQ(proc_CalcReference(u"A"), u"A-99999998");
  EXPECT_EQ(counter(u'A'), 99999999);
  EXPECT_EQ(proc_CalcReference(u"A"), u"A-00000000");
  EXPECT_EQ(counter(u'A'), 1);
  EXPECT_EQ(proc_CalcReference(u"A"), u"A-00000001");
}

TEST_F(CalendarFixture, AFailingPostReachesTheCaller) {
  dve::TDVETable& counters = *dm->tbhv_plan_reference;
  counters.Close();
  counters.EmptyTable();
  counters.Open();
  counters.BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"refused"); };
  EXPECT_THROW(proc_CalcReference(u"A"), platform::EDatabaseError);
}

TEST_F(CalendarFixture, TheYearCountsAnniversariesFromTheirYearOnAndTheRestInTheirYear) {
  AddFixtureRows();
  TPlanState s;
  PlanYearCounts(*dm, EncodeDate(2026, 5, 1), s);
  for (int m = 1; m <= 12; ++m) {
    SCOPED_TRACE(m);
    const auto& r = s.vga_plan_year[m - 1];
    const std::array<int32_t, 4> expected = m == 2   ? std::array<int32_t, 4>{1, 0, 0, 0}
                                            : m == 3 ? std::array<int32_t, 4>{2, 1, 1, 6}
                                                     : std::array<int32_t, 4>{0, 0, 0, 0};
    EXPECT_EQ(Counts(r.data()), expected);
    EXPECT_EQ(r[4], m);
    EXPECT_EQ(r[5], (m - 1) % 4);
    EXPECT_EQ(r[6], (m - 1) / 4);
  }
  PlanYearCounts(*dm, EncodeDate(1979, 1, 1), s);
  EXPECT_EQ(Counts(s.vga_plan_year[2].data()), (std::array<int32_t, 4>{1, 0, 0, 0}));  // the owner, no Anna
  EXPECT_EQ(Counts(s.vga_plan_year[1].data()), (std::array<int32_t, 4>{0, 0, 0, 0}));
  PlanYearCounts(*dm, EncodeDate(1990, 7, 1), s);
  EXPECT_EQ(Counts(s.vga_plan_year[1].data()), (std::array<int32_t, 4>{1, 0, 0, 0}));
}

TEST_F(CalendarFixture, TheMonthCountsThreeMonthsOfSlotsAndLeavesItsWorkTableEmpty) {
  AddFixtureRows();
  TPlanState s;
  PlanMonthCounts(*dm, EncodeDate(2026, 3, 5), s);
  EXPECT_EQ(Counts(s.vga_plan_month[35].data()), (std::array<int32_t, 4>{1, 0, 0, 1}));       // 5 March
  EXPECT_EQ(Counts(s.vga_plan_month[42].data()), (std::array<int32_t, 4>{1, 0, 0, 0}));       // 12 March
  EXPECT_EQ(Counts(s.vga_plan_month[31 + 30].data()), (std::array<int32_t, 4>{0, 0, 1, 0}));  // 31 March
  // February's slot 29 holds Ben though the month has no such day.
  EXPECT_EQ(Counts(s.vga_plan_month[28].data()), (std::array<int32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(s.vga_plan_month[28][4], 29);
  EXPECT_EQ(s.vga_plan_month[28][7], 2);
  EXPECT_EQ(s.vga_plan_month[28][8], 2026);
  EXPECT_EQ(s.vga_plan_month[92][7], 4);  // April's last slot
  int appointments = 0;
  for (const auto& r : s.vga_plan_month) appointments += r[3];
  EXPECT_EQ(appointments, 6);
  EXPECT_EQ(dm->tbhv_plan_repo_month->RecordCount(), 0);
  // The edges of the three months are inside, whatever their time.
  AddRow({.Catg = u"A", .At = EncodeDate(2026, 2, 1), .Desc = u"first"});
  AddRow({.Catg = u"A", .At = EncodeDate(2026, 4, 30) + platform::EncodeTime(23, 59, 59, 0), .Desc = u"last"});
  AddRow({.Catg = u"A", .At = EncodeDate(2026, 5, 1), .Desc = u"after"});
  PlanMonthCounts(*dm, EncodeDate(2026, 3, 5), s);
  EXPECT_EQ(s.vga_plan_month[0][3], 1);
  EXPECT_EQ(s.vga_plan_month[62 + 29][3], 1);
}

TEST_F(CalendarFixture, AnEmptyCalendarStillGivesEverySlotItsDate) {
  TPlanState s;
  PlanMonthCounts(*dm, EncodeDate(2026, 1, 31), s);  // December, January, February
  EXPECT_EQ(s.vga_plan_month[0][7], 12);
  EXPECT_EQ(s.vga_plan_month[0][8], 2025);
  EXPECT_EQ(s.vga_plan_month[62][7], 2);
  EXPECT_EQ(s.vga_plan_month[62][8], 2026);
  for (const auto& r : s.vga_plan_month) EXPECT_EQ(Counts(r.data()), (std::array<int32_t, 4>{0, 0, 0, 0}));
  PlanWeekCounts(*dm, EncodeDate(2026, 3, 5), s);
  EXPECT_EQ(s.vga_plan_week[0][4], 302);
}

TEST_F(CalendarFixture, TheWeekCountsItsSevenDaysAndA29FebruaryOnThe28thOfACommonYear) {
  AddFixtureRows();
  TPlanState s;
  PlanWeekCounts(*dm, EncodeDate(2026, 3, 5), s);
  EXPECT_EQ(s.vga_plan_week[0][4], 302);
  EXPECT_EQ(Counts(s.vga_plan_week[0].data()), (std::array<int32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(Counts(s.vga_plan_week[3].data()), (std::array<int32_t, 4>{1, 0, 0, 1}));
  EXPECT_EQ(s.vga_plan_week[6][4], 308);
  PlanWeekCounts(*dm, EncodeDate(2026, 2, 25), s);
  EXPECT_EQ(s.vga_plan_week[5][4], 228);
  EXPECT_EQ(Counts(s.vga_plan_week[5].data()), (std::array<int32_t, 4>{1, 0, 0, 0}));
  // In a leap year Ben counts on his own day only.
  PlanWeekCounts(*dm, EncodeDate(2028, 2, 28), s);
  int ben = 0;
  for (const auto& r : s.vga_plan_week) {
    if (r[4] == 228) {
      EXPECT_EQ(r[0], 0);
    }
    if (r[4] == 229) ben = r[0];
  }
  EXPECT_EQ(ben, 1);
  EXPECT_EQ(dm->tbhv_plan_repo_week->RecordCount(), 0);
}

// The one-read counts of a month and a week against the work tables' long
// way, on the fixture's rows, edge rows and a spread of rows over six
// years: every slot's counts and dates the same.
TEST_F(CalendarFixture, TheOneReadCountsEqualTheWorkTablesOnEveryPeriod) {
  AddFixtureRows();
  const auto at = [](int y, int m, int d, int h = 0, int n = 0, int sec = 0) {
    return EncodeDate(y, m, d) + platform::EncodeTime(h, n, sec, 0);
  };
  const TPlanRow edges[] = {
      {.Catg = u"A", .At = at(2025, 12, 31, 23, 59, 59), .Desc = u"last of the year"},
      {.Catg = u"A", .At = at(2026, 1, 1), .Desc = u"first of the year"},
      {.Catg = u"D", .At = at(2028, 2, 29, 12), .Desc = u"leap day"},
      {.Catg = u"T", .At = at(2026, 2, 28, 23, 59, 59), .Desc = u"end of February"},
      {.Catg = u"P", .At = at(2026, 12, 31), .Origin = at(1999, 12, 31), .Info = u"New Year's Eve"},
      {.Catg = u"P", .At = at(2027, 1, 1), .Origin = at(2000, 1, 1), .Info = u"New Year"},
      {.Catg = u"P", .At = at(2028, 2, 29), .Origin = at(2004, 2, 29), .Info = u"leap born"},
      {.Catg = u"P", .At = at(2026, 2, 28), .Origin = at(2001, 2, 28), .Info = u"28th born"},
      {.Catg = u"P", .At = at(2026, 3, 1), .Origin = at(1970, 3, 1, 23, 59), .Info = u"late born"},
      {.Catg = u"P", .At = at(2026, 5, 5), .Origin = at(2030, 5, 5), .Info = u"born later"},
      {.Catg = u"X", .At = at(2026, 3, 5), .Desc = u"no category"},
      // Origins before 1900, whose day and time are stored below zero, and
      // leap days of years the rule of 100 and 400 decides.
      {.Catg = u"P", .At = at(2026, 3, 1), .Origin = at(1850, 3, 1, 6), .Info = u"born 1850"},
      {.Catg = u"P", .At = at(2026, 12, 29), .Origin = at(1899, 12, 29, 18), .Info = u"born 1899"},
      {.Catg = u"P", .At = at(2026, 12, 30), .Origin = at(1899, 12, 30), .Info = u"born on day zero"},
      {.Catg = u"P", .At = at(2028, 2, 29), .Origin = at(1600, 2, 29, 23, 59, 59), .Info = u"born 1600"},
      {.Catg = u"P", .At = at(2026, 3, 1), .Origin = at(1900, 3, 1), .Info = u"born 1900"},
      // An anniversary whose next date is not its origin's day.
      {.Catg = u"P", .At = at(2026, 3, 10), .Origin = at(1980, 7, 4), .Info = u"next date elsewhere"},
      // Letters that are no category in another case.
      {.Catg = u"p", .At = at(2026, 3, 5), .Origin = at(1990, 3, 5), .Info = u"lower case"},
      {.Catg = u"a", .At = at(2026, 3, 6), .Desc = u"lower case"},
  };
  for (const TPlanRow& row : edges) AddRow(row);
  // Rows without the date they would count on.
  const int32_t noOrigin = AddRow({.Catg = u"P", .At = at(2026, 3, 7), .Origin = at(1991, 3, 7), .Info = u"no origin"});
  const int32_t noDate = AddRow({.Catg = u"A", .At = at(2026, 3, 8), .Desc = u"no date"});
  Exec(u"update hv_plan_hist set hv_plan_hist_org_datetime = NULL where hv_plan_hist_id = " +
       platform::Utf8ToUtf16(std::to_string(noOrigin)));
  Exec(u"update hv_plan_hist set hv_plan_hist_datetime = NULL where hv_plan_hist_id = " +
       platform::Utf8ToUtf16(std::to_string(noDate)));
  // A weekly series over the turn of the year, one of its dates deleted.
  std::vector<int32_t> series;
  for (int k = 0; k < 8; ++k)
    series.push_back(AddRow({.Catg = u"A", .At = at(2025, 12, 8, 18) + 7 * k, .Desc = u"Choir"}));
  TPlanState before;
  PlanWeekCounts(*dm, EncodeDate(2025, 12, 29), before);
  Exec(u"delete from hv_plan_hist where hv_plan_hist_id = " + platform::Utf8ToUtf16(std::to_string(series[3])));
  TPlanState after;
  PlanWeekCounts(*dm, EncodeDate(2025, 12, 29), after);
  EXPECT_EQ(after.vga_plan_week[0][3], before.vga_plan_week[0][3] - 1);  // Monday 29 December
  EXPECT_EQ(after.vga_plan_week[0][3], 0);
  // Rows spread over 2024 to 2029, at every hour, from a fixed seed.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const char16_t* letters[] = {u"P", u"D", u"T", u"A"};
  for (int k = 0; k < 400; ++k) {
    const platform::TDateTime day = EncodeDate(2024, 1, 1) + next(6 * 366);
    const std::u16string catg = letters[next(4)];
    const platform::TDateTime when = day + next(24) / 24.0;
    AddRow({.Catg = catg, .At = when, .Origin = catg == u"P" ? when - 365.25 * (1 + next(80)) : 0});
  }
  dm->tbhv_plan_hist->Refresh();

  const platform::TDateTime days[] = {
      EncodeDate(2026, 3, 5),
      EncodeDate(2026, 2, 25),
      EncodeDate(2028, 2, 29),
      EncodeDate(2028, 2, 28),
      EncodeDate(2027, 2, 28),
      EncodeDate(2026, 1, 1),
      EncodeDate(2025, 12, 31),
      EncodeDate(2026, 12, 31),
      EncodeDate(2025, 12, 29),
      EncodeDate(2024, 2, 26),
      EncodeDate(2029, 6, 15),
      EncodeDate(2026, 1, 12),
      // Weeks over two months and over a year's turn, 28 February on their
      // Saturday and on their Sunday.
      EncodeDate(2026, 3, 30),
      EncodeDate(2026, 11, 30),
      EncodeDate(2027, 12, 29),
      EncodeDate(2026, 2, 28),
      EncodeDate(2027, 2, 22),
  };
  int32_t counted = 0;
  for (const platform::TDateTime day : days) {
    SCOPED_TRACE(platform::Utf16ToUtf8(PlanDayText(day)));
    TPlanState direct, long_way;
    PlanMonthCounts(*dm, day, direct);
    PlanMonthCountsThroughWorkTable(*dm, day, long_way);
    EXPECT_EQ(direct.vga_plan_month, long_way.vga_plan_month);
    PlanWeekCounts(*dm, day, direct);
    PlanWeekCountsThroughWorkTable(*dm, day, long_way);
    EXPECT_EQ(direct.vga_plan_week, long_way.vga_plan_week);
    for (const auto& r : direct.vga_plan_month) counted += r[0] + r[1] + r[2] + r[3];
    for (const auto& r : direct.vga_plan_week) counted += r[0] + r[1] + r[2] + r[3];
  }
  EXPECT_GT(counted, 100);  // the periods hold rows of every kind, not empty slots alone
  EXPECT_EQ(dm->tbhv_plan_repo_month->RecordCount(), 0);
  EXPECT_EQ(dm->tbhv_plan_repo_week->RecordCount(), 0);
}

// dvfixture's database of 200 records per module, made once for the suite:
// people's anniversaries, documents' and to-dos' alerts, appointments with
// weekly series, over twenty years.
class CalendarDvfixture : public DvfixtureSuite<ServicesFixture> {};

// The one-read counts of a month and a week against the work tables' long
// way on the periods of every 50th row's date and of every fourth series
// date, then again once every other series date is deleted.
TEST_F(CalendarDvfixture, TheOneReadCountsEqualTheWorkTablesOnItsDatabase) {
  ScratchFolder copy;
  const std::string file = copy.File("Dovra.adb");
  std::filesystem::copy_file(FFolder->File("Dovra.adb"), file);
  const std::unique_ptr<Tdm9000> system = OpenSystemData(file, true);
  Tdm9600 dm(nullptr);
  dm.DoCreate();
  dve::TDVETable& hist = *dm.tbhv_plan_hist;
  hist.Open();
  std::set<platform::TDateTime> days;
  std::vector<int32_t> series;
  int32_t row = 0;
  for (hist.First(); !hist.Eof(); hist.Next(), ++row) {
    const bool isSeries = hist.FieldByName(u"hv_plan_hist_multi_yesno")->AsBoolean();
    if (isSeries) series.push_back(hist.FieldByName(u"hv_plan_hist_id")->AsInteger());
    if (isSeries ? series.size() % 4 != 1 : row % 50 != 0) continue;
    const bool anniversary = hist.FieldByName(u"hv_plan_hist_catg")->AsString() == u"P";
    const platform::TDateTime at =
        hist.FieldByName(anniversary ? u"hv_plan_hist_org_datetime" : u"hv_plan_hist_datetime")->AsDateTime();
    days.insert(std::floor(at));
  }
  ASSERT_GT(series.size(), 4u);
  ASSERT_GT(days.size(), 12u);
  const auto compare = [&](const char* when) {
    SCOPED_TRACE(when);
    int32_t counted = 0;
    for (const platform::TDateTime day : days) {
      SCOPED_TRACE(platform::Utf16ToUtf8(PlanDayText(day)));
      TPlanState direct, long_way;
      PlanMonthCounts(dm, day, direct);
      PlanMonthCountsThroughWorkTable(dm, day, long_way);
      EXPECT_EQ(direct.vga_plan_month, long_way.vga_plan_month);
      PlanWeekCounts(dm, day, direct);
      PlanWeekCountsThroughWorkTable(dm, day, long_way);
      EXPECT_EQ(direct.vga_plan_week, long_way.vga_plan_week);
      for (const auto& r : direct.vga_plan_week) counted += r[0] + r[1] + r[2] + r[3];
    }
    return counted;
  };
  // Every period's week holds at least the row it was taken from.
  EXPECT_GE(compare("as made"), static_cast<int32_t>(days.size()));
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  for (size_t k = 0; k < series.size(); k += 2) {
    q.SetSQLText(u"delete from hv_plan_hist where hv_plan_hist_id = :id");
    q.ParamByName(u"id")->SetAsInteger(series[k]);
    q.ExecSQL();
  }
  hist.Refresh();
  compare("every other series date deleted");
  EXPECT_EQ(dm.tbhv_plan_repo_month->RecordCount(), 0);
  EXPECT_EQ(dm.tbhv_plan_repo_week->RecordCount(), 0);
}

}  // namespace
}  // namespace dovra::testing
