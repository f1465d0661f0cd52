#include "app/modules/calendar/PlanPeriods.h"

#include <cmath>

#include "app/modules/calendar/PlanDates.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

constexpr char16_t kDateFormat[] = u"yyyymmddhh24nnss";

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
    hist.First();
    while (!hist.Eof()) {
      const std::u16string catg = hist.FieldByName(u"hv_plan_hist_catg")->AsString();
      const int index = CountIndex(catg);
      const platform::TDateTime org = hist.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime();
      const platform::TDateTime at = hist.FieldByName(u"hv_plan_hist_datetime")->AsDateTime();
      for (int i = 1; i <= 12; ++i) {
        auto& r = state.vga_plan_year[i - 1];
        if (index == 0) {
          if (org < end && Month(org) == i) ++r[0];
        } else if (index > 0) {
          if (at >= start && at < end && Month(at) == i) ++r[index];
        }
      }
      hist.Next();
    }
  }
  // Every record has its cell, an empty table too.
  for (int i = 1; i <= 12; ++i) {
    state.vga_plan_year[i - 1][4] = i;
    state.vga_plan_year[i - 1][5] = (i - 1) % 4;
    state.vga_plan_year[i - 1][6] = (i - 1) / 4;
  }
}

void PlanMonthCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  dve::TDVEQuery& q = *dm.quhv_plan_repo_month;
  dve::TDVETable& work = *dm.tbhv_plan_repo_month;
  q.Close();
  EmptyTable(work);
  work.Open();
  state.vga_plan_month = {};
  const platform::TDateTime months[3] = {PlanOtherMonth(date, -1), date, PlanOtherMonth(date, 1)};
  int blockYear[3], blockMonth[3];
  for (int b = 0; b < 3; ++b) {
    blockYear[b] = Year(months[b]);
    blockMonth[b] = Month(months[b]);
  }
  const std::u16string columns =
      u"insert into hv_plan_repo_month (hv_plan_repo_month_mycatg, hv_plan_repo_month_myyear, "
      u"hv_plan_repo_month_mymonth, hv_plan_repo_month_myday)\n";
  RunStatement(q, columns + u"SELECT TOP 1000000000 'Z', '0', '0', '0' from hv_syst_master", {});
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_org_datetime, 'YYYY'),\n"
                   u"tostring(hv_plan_hist_org_datetime, 'MM'), tostring(hv_plan_hist_org_datetime, 'DD')\n"
                   u"from hv_plan_hist\nwhere hv_plan_hist_catg = 'P' and\n"
                   u"(tostring(hv_plan_hist_org_datetime, 'mm') = :mydate0 or tostring(hv_plan_hist_org_datetime, "
                   u"'mm') = :mydate1\nor tostring(hv_plan_hist_org_datetime, 'mm') = :mydate2)",
               {{u"mydate0", PlanMonthText(months[0])},
                {u"mydate1", PlanMonthText(months[1])},
                {u"mydate2", PlanMonthText(months[2])}});
  const platform::TDateTime first = platform::EncodeDate(blockYear[0], blockMonth[0], 1);
  const platform::TDateTime last =
      platform::EncodeDate(blockYear[2], blockMonth[2], platform::DaysInAMonth(blockYear[2], blockMonth[2]));
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_datetime, 'YYYY'),\n"
                   u"tostring(hv_plan_hist_datetime, 'MM'), tostring(hv_plan_hist_datetime, 'DD')\n"
                   u"from hv_plan_hist\nwhere hv_plan_hist_catg in ('A', 'T', 'D') and\n"
                   u"hv_plan_hist_datetime >= todate(:mydate3, '" +
                   kDateFormat + u"') and hv_plan_hist_datetime <= todate(:mydate4, '" + kDateFormat + u"')",
               {{u"mydate3", PlanDayText(first) + u"000000"}, {u"mydate4", PlanDayText(last) + u"235959"}});
  q.Close();
  work.Close();
  work.Open();
  work.First();
  while (!work.Eof()) {
    const std::u16string catg = work.FieldByName(u"hv_plan_repo_month_mycatg")->AsString();
    const int month = ToInt(work.FieldByName(u"hv_plan_repo_month_mymonth")->AsString());
    const int day = ToInt(work.FieldByName(u"hv_plan_repo_month_myday")->AsString());
    const int index = CountIndex(catg);
    for (int b = 0; b < 3; ++b) {
      for (int j = 1; j <= 31; ++j) {
        auto& r = state.vga_plan_month[b * 31 + (j - 1)];
        r[4] = j;
        r[7] = blockMonth[b];
        r[8] = blockYear[b];
        if (day == j && month == blockMonth[b] && catg != u"Z" && index >= 0) ++r[index];
      }
    }
    work.Next();
  }
  EmptyTable(work);
}

void PlanWeekCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state) {
  dve::TDVEQuery& q = *dm.quhv_plan_repo_week;
  dve::TDVETable& work = *dm.tbhv_plan_repo_week;
  q.Close();
  EmptyTable(work);
  work.Open();
  state.vga_plan_week = {};
  const platform::TDateTime monday = PlanMonday(date);
  const bool leap = platform::IsLeapYear(Year(date));
  std::u16string mmdd[7];
  bool has28 = false;
  for (int k = 0; k < 7; ++k) {
    mmdd[k] = PlanMonthDayText(monday + k);
    has28 = has28 || mmdd[k] == u"0228";
  }
  const std::u16string columns =
      u"insert into hv_plan_repo_week (hv_plan_repo_week_mycatg, hv_plan_repo_week_mydate)\n";
  RunStatement(q, columns + u"SELECT TOP 1000000000 'Z', '0' from hv_syst_master", {});
  std::u16string where;
  std::vector<std::pair<std::u16string, std::u16string>> params;
  for (int k = 1; k <= 8; ++k) {
    const std::u16string name = u"mydate" + platform::Utf8ToUtf16(std::to_string(k));
    if (k > 1) where += u" or ";
    where += u"tostring(hv_plan_hist_org_datetime, 'mmdd') = :" + name;
    params.emplace_back(name, k <= 7 ? mmdd[k - 1] : (!leap && has28 ? u"0229" : u"0000"));
  }
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_org_datetime, 'YYYYMMDD')\n"
                   u"from hv_plan_hist\nwhere hv_plan_hist_catg = 'P' and (" +
                   where + u")",
               params);
  RunStatement(q,
               columns +
                   u"SELECT TOP 1000000000 hv_plan_hist_catg, tostring(hv_plan_hist_datetime, 'YYYYMMDD')\n"
                   u"from hv_plan_hist\nwhere hv_plan_hist_catg in ('A', 'T', 'D') and\n"
                   u"hv_plan_hist_datetime >= todate(:mydate9, '" +
                   kDateFormat + u"') and hv_plan_hist_datetime <= todate(:mydate10, '" + kDateFormat + u"')",
               {{u"mydate9", PlanDayText(monday) + u"000000"}, {u"mydate10", PlanDayText(monday + 6) + u"235959"}});
  q.Close();
  work.Close();
  work.Open();
  work.First();
  while (!work.Eof()) {
    const std::u16string catg = work.FieldByName(u"hv_plan_repo_week_mycatg")->AsString();
    const std::u16string day = work.FieldByName(u"hv_plan_repo_week_mydate")->AsString();
    const std::u16string rowMmdd = day.size() >= 8 ? day.substr(4, 4) : u"";
    const int index = CountIndex(catg);
    for (int k = 0; k < 7; ++k) {
      auto& r = state.vga_plan_week[k];
      r[4] = ToInt(mmdd[k]);
      if (catg == u"Z" || index < 0) continue;
      if (index == 0 && rowMmdd == u"0229" && mmdd[k] == u"0228" && !leap) ++r[0];
      if (rowMmdd == mmdd[k]) ++r[index];
    }
    work.Next();
  }
  EmptyTable(work);
}

}  // namespace dovra
