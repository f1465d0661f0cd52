#include "app/modules/calendar/PlanPeriods.h"

#include <cmath>

#include "app/modules/calendar/PlanDates.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

constexpr char16_t kDateFormat[] = u"yyyymmddhh24nnss";
// 23:59:59, the end of a range's last day as its text "...235959" gives it.
const platform::TDateTime kLastSecond = platform::EncodeTime(23, 59, 59, 0);

int CountIndex(const std::u16string& catg) {
  return PlanCategoryIndex(catg);
}

int Year(platform::TDateTime v) {
  int y, m, d;
  platform::DecodeDate(v, y, m, d);
  return y;
}
int Month(platform::TDateTime v) {
  int y, m, d;
  platform::DecodeDate(v, y, m, d);
  return m;
}

void RunStatement(dve::TDVEQuery& q, const std::u16string& sql,
                  const std::vector<std::pair<std::u16string, std::u16string>>& params) {
  q.Close();
  q.SetSQLText(sql);
  for (const auto& [name, value] : params) q.ParamByName(name)->SetAsWideString(value);
  q.ExecSQL();
}

void EmptyTable(dve::TDVETable& table) {
  table.Close();
  table.EmptyTable();
}

int ToInt(const std::u16string& s) {
  int v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return v;
    v = v * 10 + (c - u'0');
  }
  return v;
}

}  // namespace

int PlanCategoryIndex(const std::u16string& catg) {
  if (catg == u"P") return 0;
  if (catg == u"D") return 1;
  if (catg == u"T") return 2;
  if (catg == u"A") return 3;
  return -1;
}

const TPlanDpageRow& PlanDpageColumnNames() {
  static const TPlanDpageRow names = {
      u"hist_datetime", u"hist_end_datetime", u"hist_org_datetime", u"hist_register_datetime",
      u"hist_catg",     u"hist_link_1",       u"hist_link_2",       u"hist_info",
      u"hist_desc",     u"hist_id",           u"vgd_plan_date",     u"DATE"};
  return names;
}

void PlanYearCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  state.vga_plan_year = {};
  const int year = Year(date);
  const platform::TDateTime start = platform::EncodeDate(year, 1, 1);
  const platform::TDateTime end = platform::EncodeDate(year + 1, 1, 1);  // exclusive: 31 December 23:59:59.999
  dve::TDVETable& hist = *dm.tbhv_plan_hist;
  if (!hist.Active()) hist.Open();
  hist.DisableControls();
  {
    platform::TScopeExit enable([&] { hist.EnableControls(); });
    // Of each row, only the three columns read here.
    dve::TDVEReadSomeFields some(hist, {u"hv_plan_hist_catg", u"hv_plan_hist_org_datetime", u"hv_plan_hist_datetime"});
    platform::TField* catgField = hist.FieldByName(u"hv_plan_hist_catg");
    platform::TField* originField = hist.FieldByName(u"hv_plan_hist_org_datetime");
    platform::TField* dateField = hist.FieldByName(u"hv_plan_hist_datetime");
    for (hist.First(); !hist.Eof(); hist.Next()) {
      const int index = CountIndex(catgField->AsString());
      if (index == 0) {
        const platform::TDateTime org = originField->AsDateTime();
        if (org < end) ++state.vga_plan_year[Month(org) - 1][0];
      } else if (index > 0) {
        const platform::TDateTime at = dateField->AsDateTime();
        if (at >= start && at < end) ++state.vga_plan_year[Month(at) - 1][index];
      }
    }
  }
  // Every record has its cell, an empty table too.
  for (int i = 1; i <= 12; ++i) {
    state.vga_plan_year[i - 1][4] = i;
    state.vga_plan_year[i - 1][5] = (i - 1) % 4;
    state.vga_plan_year[i - 1][6] = (i - 1) / 4;
  }
}

namespace {

using TParams = std::vector<std::pair<std::u16string, std::u16string>>;

// The month of the date and its neighbours, the three blocks of 31 slots.
struct TMonthBlocks {
  platform::TDateTime Months[3];
  int Year[3], Month[3];
  platform::TDateTime First, Last;  // day 1 of the first block, the last day of the last
};

TMonthBlocks MonthBlocks(platform::TDateTime date) {
  TMonthBlocks b{{PlanOtherMonth(date, -1), date, PlanOtherMonth(date, 1)}, {}, {}, 0, 0};
  for (int k = 0; k < 3; ++k) {
    b.Year[k] = Year(b.Months[k]);
    b.Month[k] = Month(b.Months[k]);
  }
  b.First = platform::EncodeDate(b.Year[0], b.Month[0], 1);
  b.Last = platform::EncodeDate(b.Year[2], b.Month[2], platform::DaysInAMonth(b.Year[2], b.Month[2]));
  return b;
}

// mydate0 to 2 the months' "mm" (anniversaries), mydate3 and 4 the range
// of the dated rows.
TParams MonthParams(const TMonthBlocks& b) {
  return {{u"mydate0", PlanMonthText(b.Months[0])},
          {u"mydate1", PlanMonthText(b.Months[1])},
          {u"mydate2", PlanMonthText(b.Months[2])},
          {u"mydate3", PlanDayText(b.First) + u"000000"},
          {u"mydate4", PlanDayText(b.Last) + u"235959"}};
}

// The tests of the work tables' statements, as written there.
const std::u16string& MonthAnniversaryWhere() {
  static const std::u16string where =
      u"hv_plan_hist_catg = 'P' and\n"
      u"(tostring(hv_plan_hist_org_datetime, 'mm') = :mydate0 or tostring(hv_plan_hist_org_datetime, "
      u"'mm') = :mydate1\nor tostring(hv_plan_hist_org_datetime, 'mm') = :mydate2)";
  return where;
}

std::u16string DatedWhere(const char16_t* from, const char16_t* to) {
  return std::u16string(u"hv_plan_hist_catg in ('A', 'T', 'D') and\nhv_plan_hist_datetime >= todate(:") + from +
         u", '" + kDateFormat + u"') and hv_plan_hist_datetime <= todate(:" + to + u", '" + kDateFormat + u"')";
}

// Every slot has its day, month and year, an empty calendar too.
void MonthSlotDates(const TMonthBlocks& b, TPlanState& state) {
  state.vga_plan_month = {};
  for (int k = 0; k < 3; ++k) {
    for (int j = 1; j <= 31; ++j) {
      auto& r = state.vga_plan_month[k * 31 + (j - 1)];
      r[4] = j;
      r[7] = b.Month[k];
      r[8] = b.Year[k];
    }
  }
}

// One row of the period on the slot of its month and day, the year not
// compared ("Z" and unknown letters count nowhere).
void CountMonthRow(const TMonthBlocks& b, const std::u16string& catg, int month, int day, TPlanState& state) {
  const int index = CountIndex(catg);
  if (index < 0 || day < 1 || day > 31) return;
  for (int k = 0; k < 3; ++k)
    if (month == b.Month[k]) ++state.vga_plan_month[k * 31 + (day - 1)][index];
}

// The week of the date, Monday first, each day's "mmdd"; in a common year
// with 28 February in the week, anniversaries of 29 February join it.
struct TWeekDays {
  platform::TDateTime Monday = 0;
  bool Leap = false;
  bool Has28 = false;
  std::u16string Mmdd[7];
  int Month[7] = {}, Day[7] = {};
};

TWeekDays WeekDays(platform::TDateTime date) {
  TWeekDays w;
  w.Monday = PlanMonday(date);
  w.Leap = platform::IsLeapYear(Year(date));
  for (int k = 0; k < 7; ++k) {
    int y;
    platform::DecodeDate(w.Monday + k, y, w.Month[k], w.Day[k]);
    w.Mmdd[k] = PlanMonthDayText(w.Monday + k);
    w.Has28 = w.Has28 || w.Mmdd[k] == u"0228";
  }
  return w;
}

// mydate1 to 7 the days' "mmdd", mydate8 "0229" or "0000", mydate9 and 10
// the range of the dated rows.
TParams WeekParams(const TWeekDays& w) {
  TParams params;
  for (int k = 1; k <= 8; ++k)
    params.emplace_back(u"mydate" + platform::Utf8ToUtf16(std::to_string(k)),
                        k <= 7 ? w.Mmdd[k - 1] : (!w.Leap && w.Has28 ? u"0229" : u"0000"));
  params.emplace_back(u"mydate9", PlanDayText(w.Monday) + u"000000");
  params.emplace_back(u"mydate10", PlanDayText(w.Monday + 6) + u"235959");
  return params;
}

const std::u16string& WeekAnniversaryWhere() {
  static const std::u16string where = [] {
    std::u16string days;
    for (int k = 1; k <= 8; ++k) {
      if (k > 1) days += u" or ";
      days += u"tostring(hv_plan_hist_org_datetime, 'mmdd') = :mydate" + platform::Utf8ToUtf16(std::to_string(k));
    }
    return u"hv_plan_hist_catg = 'P' and (" + days + u")";
  }();
  return where;
}

void WeekSlotDates(const TWeekDays& w, TPlanState& state) {
  state.vga_plan_week = {};
  for (int k = 0; k < 7; ++k) state.vga_plan_week[k][4] = ToInt(w.Mmdd[k]);
}

// The "0229" rule: in a common year a 29 February anniversary joins the
// week's 28 February.
void CountWeekRow(const TWeekDays& w, const std::u16string& catg, int month, int day, TPlanState& state) {
  const int index = CountIndex(catg);
  if (index < 0) return;
  for (int k = 0; k < 7; ++k) {
    auto& r = state.vga_plan_week[k];
    const bool same = month == w.Month[k] && day == w.Day[k];
    if (index == 0 && month == 2 && day == 29 && w.Month[k] == 2 && w.Day[k] == 28 && !w.Leap) ++r[0];
    if (same) ++r[index];
  }
}

using TNumbers = std::vector<std::pair<std::u16string, int64_t>>;

// One read of both kinds of rows of a period: the anniversaries whose
// origin the test takes and the rows dated between the two instants. The
// tests are on numbers and dates, not on texts made of every row's dates;
// each row comes back with its stored dates and reaches row with its
// letter and the month and day it counts on: its origin's for an
// anniversary, its own date's for the others. The dated rows are not
// tested on their letter: an anniversary among them counts on its origin
// (nowhere when the first test left it out), any other letter nowhere.
template <class Row>
void ReadPeriodRows(dve::TDVEQuery& q, const std::u16string& anniversaries, const TNumbers& numbers,
                    platform::TDateTime from, platform::TDateTime to, Row row) {
  q.Close();
  q.SetSQLText(
      u"SELECT hv_plan_hist_catg, hv_plan_hist_org_datetime, hv_plan_hist_datetime\n"
      u"from hv_plan_hist\nwhere (hv_plan_hist_catg = 'P' and " +
      anniversaries + u")\nor (hv_plan_hist_datetime >= :myfrom and hv_plan_hist_datetime <= :myto)");
  for (const auto& [name, value] : numbers) q.ParamByName(name)->SetAsLargeInt(value);
  q.ParamByName(u"myfrom")->SetAsDateTime(from);
  q.ParamByName(u"myto")->SetAsDateTime(to);
  // A live cursor over the table (hence no TOP, which asks for a copy): the
  // rows that pass are read where they are, not copied into a result table
  // and read again from there.
  const bool live = q.RequestLive();
  platform::TScopeExit close([&] {
    q.Close();
    q.SetRequestLive(live);
  });
  q.SetRequestLive(true);
  q.Open();
  // Of each row that passes, only the three columns read here.
  dve::TDVEReadSomeFields some(q, {u"hv_plan_hist_catg", u"hv_plan_hist_org_datetime", u"hv_plan_hist_datetime"});
  platform::TField* catg = q.FieldByName(u"hv_plan_hist_catg");
  platform::TField* origin = q.FieldByName(u"hv_plan_hist_org_datetime");
  platform::TField* dated = q.FieldByName(u"hv_plan_hist_datetime");
  for (q.First(); !q.Eof(); q.Next()) {
    const std::u16string letter = catg->AsString();
    platform::TField* date = letter == u"P" ? origin : dated;
    if (date->IsNull()) continue;
    int y, m, d;
    platform::DecodeDate(date->AsDateTime(), y, m, d);
    row(letter, m, d);
  }
}

}  // namespace

void PlanMonthCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  const TMonthBlocks b = MonthBlocks(date);
  MonthSlotDates(b, state);
  ReadPeriodRows(*dm.quhv_plan_repo_month, u"month(hv_plan_hist_org_datetime) in (:mymonth0, :mymonth1, :mymonth2)",
                 {{u"mymonth0", b.Month[0]}, {u"mymonth1", b.Month[1]}, {u"mymonth2", b.Month[2]}}, b.First,
                 b.Last + kLastSecond,
                 [&](const std::u16string& catg, int month, int day) { CountMonthRow(b, catg, month, day, state); });
}

void PlanWeekCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  const TWeekDays w = WeekDays(date);
  WeekSlotDates(w, state);
  // The week's months (its Monday's and its Sunday's) and days, each tested
  // alone: the pairs are checked again here, a row of another pair counts
  // nowhere.
  TNumbers numbers = {{u"mymonth0", w.Month[0]}, {u"mymonth1", w.Month[6]}};
  for (int k = 0; k < 7; ++k) numbers.emplace_back(u"myday" + platform::Utf8ToUtf16(std::to_string(k)), w.Day[k]);
  numbers.emplace_back(u"myday7", !w.Leap && w.Has28 ? 29 : 0);
  ReadPeriodRows(*dm.quhv_plan_repo_week,
                 u"month(hv_plan_hist_org_datetime) in (:mymonth0, :mymonth1)\nand day(hv_plan_hist_org_datetime) in "
                 u"(:myday0, :myday1, :myday2, :myday3, :myday4, :myday5, :myday6, :myday7)",
                 numbers, w.Monday, w.Monday + 6 + kLastSecond,
                 [&](const std::u16string& catg, int month, int day) { CountWeekRow(w, catg, month, day, state); });
}

// ---- Through the work tables ----

void PlanMonthCountsThroughWorkTable(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  dve::TDVEQuery& q = *dm.quhv_plan_repo_month;
  dve::TDVETable& work = *dm.tbhv_plan_repo_month;
  q.Close();
  EmptyTable(work);
  work.Open();
  const TMonthBlocks b = MonthBlocks(date);
  MonthSlotDates(b, state);
  const TParams params = MonthParams(b);
  const std::u16string columns =
      u"insert into hv_plan_repo_month (hv_plan_repo_month_mycatg, hv_plan_repo_month_myyear, "
      u"hv_plan_repo_month_mymonth, hv_plan_repo_month_myday)\n";
  RunStatement(q, columns + u"SELECT TOP 1000000000 'Z', '0', '0', '0' from hv_syst_master", {});
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_org_datetime, 'YYYY'),\n"
                   u"tostring(hv_plan_hist_org_datetime, 'MM'), tostring(hv_plan_hist_org_datetime, 'DD')\n"
                   u"from hv_plan_hist\nwhere " +
                   MonthAnniversaryWhere(),
               {params.begin(), params.begin() + 3});
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_datetime, 'YYYY'),\n"
                   u"tostring(hv_plan_hist_datetime, 'MM'), tostring(hv_plan_hist_datetime, 'DD')\n"
                   u"from hv_plan_hist\nwhere " +
                   DatedWhere(u"mydate3", u"mydate4"),
               {params.begin() + 3, params.end()});
  q.Close();
  work.Close();
  work.Open();
  for (work.First(); !work.Eof(); work.Next())
    CountMonthRow(b, work.FieldByName(u"hv_plan_repo_month_mycatg")->AsString(),
                  ToInt(work.FieldByName(u"hv_plan_repo_month_mymonth")->AsString()),
                  ToInt(work.FieldByName(u"hv_plan_repo_month_myday")->AsString()), state);
  EmptyTable(work);
}

void PlanWeekCountsThroughWorkTable(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  dve::TDVEQuery& q = *dm.quhv_plan_repo_week;
  dve::TDVETable& work = *dm.tbhv_plan_repo_week;
  q.Close();
  EmptyTable(work);
  work.Open();
  const TWeekDays w = WeekDays(date);
  WeekSlotDates(w, state);
  const TParams params = WeekParams(w);
  const std::u16string columns =
      u"insert into hv_plan_repo_week (hv_plan_repo_week_mycatg, hv_plan_repo_week_mydate)\n";
  RunStatement(q, columns + u"SELECT TOP 1000000000 'Z', '0' from hv_syst_master", {});
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_org_datetime, 'YYYYMMDD')\n"
                   u"from hv_plan_hist\nwhere " +
                   WeekAnniversaryWhere(),
               {params.begin(), params.begin() + 8});
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_datetime, 'YYYYMMDD')\n"
                   u"from hv_plan_hist\nwhere " +
                   DatedWhere(u"mydate9", u"mydate10"),
               {params.begin() + 8, params.end()});
  q.Close();
  work.Close();
  work.Open();
  for (work.First(); !work.Eof(); work.Next()) {
    const std::u16string day = work.FieldByName(u"hv_plan_repo_week_mydate")->AsString();
    if (day.size() < 8) continue;
    CountWeekRow(w, work.FieldByName(u"hv_plan_repo_week_mycatg")->AsString(), ToInt(day.substr(4, 2)),
                 ToInt(day.substr(6, 2)), state);
  }
  EmptyTable(work);
}

}  // namespace dovra
