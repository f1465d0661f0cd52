// The new-prescription form's tabs as plain data: up to ten lines held as
// the text the controls show, the tab count and the current tab, the tab
// commands' rules and the buttons they leave on, and the end date of a
// line's period.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/modules/medication/MedcSave.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

inline constexpr int32_t kMedcMaxTabs = 10;

// An emptied line: every field empty, so that showing it gives the
// defaults (ShownLine).
TMedcLine EmptyLine();

// The line as a tab shows it: empty fields take the defaults, dose "2",
// period "7" of kind "0" (days), meal "1", moments and alarm "0".
TMedcLine ShownLine(const TMedcLine& line);

// The tabs of the form.
struct TMedcTabs {
  std::array<TMedcLine, kMedcMaxTabs> Lines{};
  int32_t Count = 1;
  int32_t Current = 0;  // 0-based
};

// The four tab buttons: add a tab, remove one, previous, next.
struct TMedcTabButtons {
  bool Up = false, Down = false, Left = false, Right = false;
};
TMedcTabButtons TabButtons(const TMedcTabs& tabs);

// Every line emptied, one tab, the first selected.
void EmptyTabs(TMedcTabs& tabs);
// A tab numbered count + 1, while there are fewer than ten; the current
// tab stays. False when there are ten already.
bool AddTab(TMedcTabs& tabs);
// With more than one tab the last tab goes and its line is emptied (a
// removed line never comes back); the current tab keeps its entries, or
// becomes the new last when it was the removed one. False with one tab.
bool RemoveTab(TMedcTabs& tabs);
// The previous or next tab, when there is one.
bool TabLeft(TMedcTabs& tabs);
bool TabRight(TMedcTabs& tabs);

// The tab lines saved: the complete ones moved to the front in tab order,
// the rest emptied, the count their number (at least one tab), the first
// selected.
void CompactTabs(TMedcTabs& tabs);

// The end of a period from the begin date: a count of days (kind "0", 24
// hours each), weeks ("1", 168 hours) or calendar months ("2", the same
// day, or the month's last when it has fewer). An empty or unreadable
// count is 7, a count below 1 is 1 and above 99 is 99; an unknown kind
// counts days.
platform::TDateTime PeriodEnd(platform::TDateTime begin, const std::u16string& count, const std::u16string& kind);

// What the save's check of the tabs finds: all complete (save), nothing
// to save (one incomplete tab, or several with none complete: told, no
// choice), or some complete and some not (asked: the incomplete ones are
// dropped on Yes).
enum class TMedcTabsCheck { Complete, NothingToSave, SomeIncomplete };
TMedcTabsCheck CheckTabs(const TMedcTabs& tabs);

// The head's two dates: the prescription date never lies after the begin
// date. A begin date moved before it takes it along; a prescription date
// after it is set back to it. Each returns whether the prescription date
// was moved (the editors then show it again).
struct TMedcHeadDates {
  platform::TDateTime Begin = 0, Prescribed = 0;
};
bool BeginDateChanged(TMedcHeadDates& dates, platform::TDateTime begin);
bool PrescriptionDateChanged(TMedcHeadDates& dates, platform::TDateTime prescribed);

// The end dates of every tab up to the count from the begin date.
void RecomputeEndDates(TMedcTabs& tabs, platform::TDateTime begin);

// One fill list of the line combos (medicine, illness, format, supplier,
// official): its table's descriptions in table order, then one slot per
// tab holding what that tab stored last, so that a value typed on one tab
// is offered on the others before it is in the table.
struct TMedcFillList {
  std::vector<std::u16string> Entries{};
  size_t TableRows = 0;
};
TMedcFillList MakeFillList(const std::vector<std::u16string>& tableDescs);
// The tab's slot takes the value (tab 0-based, beyond the tabs: nothing).
void StoreInFillList(TMedcFillList& list, int32_t tab, const std::u16string& value);
// The items a combo offers: every non-empty entry once (exact comparison),
// in list order; the combo sorts them.
std::vector<std::u16string> FillItems(const TMedcFillList& list);

// A date as the tab's end date field holds it: yyyymmdd.
std::u16string DateDigits(platform::TDateTime date);

}  // namespace dovra
