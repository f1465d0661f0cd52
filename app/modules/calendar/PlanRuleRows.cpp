/*
 * Writes a recurrence rule and its dates as pending rows (stat_id -1), reads the pending rule back
 * and switches a stored series between pending and saved (0). One column table drives writing and
 * reading, so a column's value returns to the field it came from. The state lives in the rows
 * themselves: the pending rule is found by its -1 alone, which is why PlanWritePendingRule saves
 * or discards earlier pending rows before it appends its own.
 */
#include "app/modules/calendar/PlanRuleRows.h"

#include <cmath>

#include "app/modules/calendar/PlanFormData.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// The columns of a rule row, in the rule's field order.
struct TRuleColumn {
  const char16_t* Name;
  int32_t TPlanRule::*Field;
  int32_t Kind;    // the kind whose editors write it
  int32_t Filler;  // written for the other kinds
};
// A column added here is filled, written and read without further code. Its kind number must be
// one that TPlanRule::Kind uses, since PlanRuleWithFillers compares the two.
constexpr TRuleColumn kColumns[] = {
    {u"hv_plan_multi_2_DAB", &TPlanRule::DailyVariant, 0, 0},
    {u"hv_plan_multi_2_D_occ", &TPlanRule::DailyEvery, 0, 1},
    {u"hv_plan_multi_2_W_occ", &TPlanRule::WeeklyEvery, 1, 1},
    {u"hv_plan_multi_2_W_weekday", &TPlanRule::Weekdays, 1, 0},
    {u"hv_plan_multi_2_MAB", &TPlanRule::MonthlyVariant, 2, 0},
    {u"hv_plan_multi_2_MA_occ1", &TPlanRule::MonthDay, 2, 1},
    {u"hv_plan_multi_2_MA_occ2", &TPlanRule::MonthEvery, 2, 1},
    {u"hv_plan_multi_2_MB_index", &TPlanRule::MonthOrdinal, 2, 0},
    {u"hv_plan_multi_2_MB_daytype", &TPlanRule::MonthDayKind, 2, 0},
    {u"hv_plan_multi_2_MB_occ1", &TPlanRule::MonthOrdinalEvery, 2, 1},
    {u"hv_plan_multi_2_YAB", &TPlanRule::YearlyVariant, 3, 0},
    {u"hv_plan_multi_2_YA_month", &TPlanRule::YearMonth, 3, 0},
    {u"hv_plan_multi_2_YA_occ1", &TPlanRule::YearDay, 3, 1},
    {u"hv_plan_multi_2_YB_index", &TPlanRule::YearOrdinal, 3, 0},
    {u"hv_plan_multi_2_YB_daytype", &TPlanRule::YearDayKind, 3, 0},
    {u"hv_plan_multi_2_YB_month", &TPlanRule::YearOrdinalMonth, 3, 0},
};

// The one temporary query serves the statements of this unit in turn, so it is closed before its
// text changes.
void Run(Tdm9600& dm, const std::u16string& sql) {
  dve::TDVEQuery& q = *dm.quhv_plan_multi_temp;
  q.Close();
  q.SetSQLText(sql);
  q.ExecSQL();
}

// No series is named here: whatever is pending in the two tables turns saved, dates and rules
// alike.
void SetPendingSaved(Tdm9600& dm) {
  Run(dm, u"update hv_plan_dates set hv_plan_dates_stat_id = 0 where hv_plan_dates.hv_plan_dates_stat_id = -1");
  Run(dm, u"update hv_plan_multi set hv_plan_multi_stat_id = 0 where hv_plan_multi.hv_plan_multi_stat_id = -1");
}

// The refresh makes an already open table show what the direct SQL of Run changed behind it.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  t.Refresh();
  return t;
}

}  // namespace

// A rule of kind 1 with DailyEvery 3 keeps its WeeklyEvery and Weekdays, while DailyEvery becomes
// 1, MonthDay 1 and YearMonth 0. The caller's rule stays as it was.
TPlanRule PlanRuleWithFillers(const TPlanRule& rule) {
  TPlanRule out = rule;
  for (const TRuleColumn& c : kColumns)
    if (c.Kind != rule.Kind) out.*c.Field = c.Filler;
  return out;
}

int32_t PlanWritePendingRule(Tdm9600& dm, const TPlanStoredRule& rule, const std::vector<platform::TDateTime>& dates,
                             bool keepShown) {
  int32_t id = 0;
  PlanInTransaction(dm, [&] {
    if (keepShown)
      SetPendingSaved(dm);
    else
      PlanDiscardPending(dm);
    // Opened after the statements above, so that the table no longer shows the earlier rows as
    // pending.
    dve::TDVETable& multi = Opened(*dm.tbhv_plan_multi);
    const TPlanRule stored = PlanRuleWithFillers(rule.Rule);
    multi.Append();
    const auto set = [&multi](const char16_t* name, int32_t v) { multi.FieldByName(name)->SetAsInteger(v); };
    set(u"hv_plan_multi_stat_id", -1);
    set(u"hv_plan_multi_2_DWMY", stored.Kind);
    for (const TRuleColumn& c : kColumns) set(c.Name, stored.*c.Field);
    set(u"hv_plan_multi_3_AB", rule.Range.ByDate ? 1 : 0);
    multi.FieldByName(u"hv_plan_multi_3_start_date")->SetAsDateTime(rule.Start);
    multi.FieldByName(u"hv_plan_multi_3_end_date")->SetAsDateTime(rule.Range.EndBy);
    set(u"hv_plan_multi_3_occ1", rule.Range.Occurrences);
    multi.Post();
    // Read after Post, from the row just stored: the date rows below need this id as their link to
    // the rule.
    id = multi.FieldByName(u"hv_plan_multi_id")->AsInteger();
    dve::TDVETable& table = Opened(*dm.tbhv_plan_dates);
    for (platform::TDateTime d : dates) {
      // The time of day is dropped: 46027.75 is stored as 46027, the same day at 00:00.
      const platform::TDateTime day = std::floor(d);
      table.Append();
      table.FieldByName(u"hv_plan_dates_stat_id")->SetAsInteger(-1);
      table.FieldByName(u"hv_plan_dates_multi_id")->SetAsInteger(id);
      table.FieldByName(u"hv_plan_dates_date")->SetAsDateTime(day);
      table.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(day);
      table.FieldByName(u"hv_plan_dates_status")->SetAsInteger(0);
      table.Post();
    }
  });
  return id;
}

std::optional<TPlanStoredRule> PlanReadPendingRule(Tdm9600& dm) {
  dve::TDVETable& multi = Opened(*dm.tbhv_plan_multi);
  // Locate also moves the table onto the row it finds, and the reads below depend on that
  // position.
  if (!multi.Locate(u"hv_plan_multi_stat_id", platform::Variant(-1), 0)) return std::nullopt;
  const auto get = [&multi](const char16_t* name) {
    auto* f = multi.FieldByName(name);
    // A null column reads as 0, also where the filler for that column would be 1.
    return f->IsNull() ? 0 : f->AsInteger();
  };
  TPlanStoredRule r;
  r.Rule.Kind = get(u"hv_plan_multi_2_DWMY");
  for (const TRuleColumn& c : kColumns) r.Rule.*c.Field = get(c.Name);
  // Any value but 1, null included, reads as a range that does not end by date.
  r.Range.ByDate = get(u"hv_plan_multi_3_AB") == 1;
  r.Range.Occurrences = get(u"hv_plan_multi_3_occ1");
  r.Range.EndBy = multi.FieldByName(u"hv_plan_multi_3_end_date")->AsDateTime();
  r.Start = multi.FieldByName(u"hv_plan_multi_3_start_date")->AsDateTime();
  return r;
}

// Other series keep their state. PlanWritePendingRule with keepShown later sets these rows back to
// 0 instead of deleting them.
void PlanMarkSeriesPending(Tdm9600& dm, int32_t multiId) {
  // The id is an integer of the database, never a typed text.
  const std::u16string id = platform::IntToStr(multiId);
  Run(dm, u"update hv_plan_dates set hv_plan_dates_stat_id = -1 where hv_plan_dates.hv_plan_dates_multi_id = " + id);
  Run(dm, u"update hv_plan_multi set hv_plan_multi_stat_id = -1 where hv_plan_multi.hv_plan_multi_id = " + id);
}

// The counterpart of PlanMarkSeriesPending for the same id; unlike SetPendingSaved it leaves
// pending rows of other series alone.
void PlanMarkSeriesSaved(Tdm9600& dm, int32_t multiId) {
  const std::u16string id = platform::IntToStr(multiId);
  Run(dm, u"update hv_plan_dates set hv_plan_dates_stat_id = 0 where hv_plan_dates.hv_plan_dates_multi_id = " + id);
  Run(dm, u"update hv_plan_multi set hv_plan_multi_stat_id = 0 where hv_plan_multi.hv_plan_multi_id = " + id);
}

}  // namespace dovra
