/*
 * Holds the rules of the prescription tabs without touching a control or a table. The tab
 * functions change a TMedcTabs in place and keep Count between one and ten and Current inside it.
 * Other functions work out end dates, keep the two head dates in order and gather the items for
 * the combos. A change of begin date or period needs the end dates worked out again, because each
 * line keeps its end date as text.
 */
#include "app/modules/medication/MedcPrescription.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

void Default(std::u16string& field, const char16_t* value) {
  if (platform::Trim(field).empty()) field = value;
}

}  // namespace

// The moments and the alarm are named so that they are empty whatever defaults TMedcLine declares
// for them.
TMedcLine EmptyLine() {
  return {.Morning = {}, .Noon = {}, .Evening = {}, .Alarm = {}, .Early = {}, .Late = {}};
}

TMedcLine ShownLine(const TMedcLine& line) {
  TMedcLine l = line;
  Default(l.Dose, u"2");
  Default(l.PeriodCount, u"7");
  Default(l.PeriodKind, u"0");
  Default(l.Meal, u"1");
  for (std::u16string* moment : {&l.Early, &l.Morning, &l.Noon, &l.Evening, &l.Late, &l.Alarm}) Default(*moment, u"0");
  return l;
}

TMedcTabButtons TabButtons(const TMedcTabs& t) {
  return {.Up = t.Count<kMedcMaxTabs, .Down = t.Count> 1,
          .Left = t.Current > 0,
          .Right = t.Count > 1 && t.Current < t.Count - 1};
}

void EmptyTabs(TMedcTabs& t) {
  t.Lines.fill(EmptyLine());
  t.Count = 1;
  t.Current = 0;
}

bool AddTab(TMedcTabs& t) {
  if (t.Count >= kMedcMaxTabs) return false;
  // A tab added is empty whatever its slot held before.
  t.Lines[static_cast<size_t>(t.Count)] = EmptyLine();
  ++t.Count;
  return true;
}

bool RemoveTab(TMedcTabs& t) {
  if (t.Count <= 1) return false;
  // Count is lowered first, so that it is the index of the line that goes. Three tabs with index 2
  // current become two with index 1 current.
  --t.Count;
  t.Lines[static_cast<size_t>(t.Count)] = EmptyLine();
  if (t.Current >= t.Count) t.Current = t.Count - 1;
  return true;
}

bool TabLeft(TMedcTabs& t) {
  if (t.Current <= 0) return false;
  --t.Current;
  return true;
}

bool TabRight(TMedcTabs& t) {
  if (t.Current >= t.Count - 1) return false;
  ++t.Current;
  return true;
}

void CompactTabs(TMedcTabs& t) {
  // The complete lines are set aside first because the fill wipes the source. Complete lines at 0
  // and 2 end up at 0 and 1 with Count 2.
  std::vector<TMedcLine> kept;
  for (int32_t i = 0; i < t.Count; ++i)
    if (MedcLineComplete(t.Lines[static_cast<size_t>(i)])) kept.push_back(t.Lines[static_cast<size_t>(i)]);
  t.Lines.fill(EmptyLine());
  for (size_t i = 0; i < kept.size(); ++i) t.Lines[i] = kept[i];
  t.Count = kept.empty() ? 1 : static_cast<int32_t>(kept.size());
  t.Current = 0;
}

platform::TDateTime PeriodEnd(platform::TDateTime begin, const std::u16string& count, const std::u16string& kind) {
  int32_t n = 7;
  const std::u16string c = platform::Trim(count);
  // n is set to 7 again after a failed conversion, so nothing the attempt left in it is used.
  if (!c.empty() && !platform::TryStrToInt(c, n)) n = 7;
  // The count's field takes two digits.
  n = n < 1 ? 1 : (n > 99 ? 99 : n);
  const platform::TDateTime day = std::floor(begin);
  const std::u16string k = platform::Trim(kind);
  if (k == u"1") return day + 7.0 * n;
  if (k != u"2") return day + n;
  int year = 0, month = 0, dayOfMonth = 0;
  platform::DecodeDate(day, year, month, dayOfMonth);
  // Months are counted from year 0 so that the year carries over by itself. 31 January 2016 plus
  // one month is 24193, which gives 2016 and month 2, and the day is cut from 31 to 29.
  const int64_t months = static_cast<int64_t>(year) * 12 + (month - 1) + n;
  const int newYear = static_cast<int>(months / 12), newMonth = static_cast<int>(months % 12) + 1;
  const int last = platform::DaysInAMonth(newYear, newMonth);
  return platform::EncodeDate(newYear, newMonth, dayOfMonth > last ? last : dayOfMonth);
}

TMedcTabsCheck CheckTabs(const TMedcTabs& tabs) {
  bool incomplete = false, anyComplete = false;
  // The condition picks which of the two flags is set, so one pass finds both.
  for (int32_t i = 0; i < tabs.Count; ++i)
    (MedcLineComplete(tabs.Lines[static_cast<size_t>(i)]) ? anyComplete : incomplete) = true;
  if (!anyComplete) return TMedcTabsCheck::NothingToSave;
  return incomplete ? TMedcTabsCheck::SomeIncomplete : TMedcTabsCheck::Complete;
}

bool BeginDateChanged(TMedcHeadDates& d, platform::TDateTime begin) {
  d.Begin = begin;
  if (d.Prescribed <= d.Begin) return false;
  d.Prescribed = d.Begin;
  return true;
}

bool PrescriptionDateChanged(TMedcHeadDates& d, platform::TDateTime prescribed) {
  d.Prescribed = prescribed;
  if (d.Prescribed <= d.Begin) return false;
  d.Prescribed = d.Begin;
  return true;
}

void RecomputeEndDates(TMedcTabs& tabs, platform::TDateTime begin) {
  for (int32_t i = 0; i < tabs.Count; ++i) {
    TMedcLine& l = tabs.Lines[static_cast<size_t>(i)];
    l.EndDate = DateDigits(PeriodEnd(begin, l.PeriodCount, l.PeriodKind));
  }
}

TMedcFillList MakeFillList(const std::vector<std::u16string>& tableDescs) {
  TMedcFillList list{.Entries = tableDescs, .TableRows = tableDescs.size()};
  // Three table rows give 13 entries, with the tabs at 3 to 12. TableRows keeps the start of the
  // tab slots, which are reserved even while empty.
  list.Entries.resize(tableDescs.size() + kMedcMaxTabs);
  return list;
}

void StoreInFillList(TMedcFillList& list, int32_t tab, const std::u16string& value) {
  if (tab < 0 || tab >= kMedcMaxTabs) return;
  const size_t slot = list.TableRows + static_cast<size_t>(tab);
  if (slot < list.Entries.size()) list.Entries[slot] = value;
}

std::vector<std::u16string> FillItems(const TMedcFillList& list) {
  std::vector<std::u16string> items;
  for (const std::u16string& e : list.Entries)
    if (!e.empty() && std::find(items.begin(), items.end(), e) == items.end()) items.push_back(e);
  return items;
}

// 5 January 2016 becomes "20160105". The zeros matter: MedcEndDate accepts exactly eight digits.
std::u16string DateDigits(platform::TDateTime date) {
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(date, year, month, day);
  const auto two = [](int v) {
    return std::u16string(v < 10 ? u"0" : u"") + platform::IntToStr(static_cast<int64_t>(v));
  };
  std::u16string y = platform::IntToStr(static_cast<int64_t>(year));
  while (y.size() < 4) y = u"0" + y;
  return y + two(month) + two(day);
}

}  // namespace dovra
