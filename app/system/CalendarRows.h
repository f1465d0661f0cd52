// The rows of the shared calendar table hv_plan_hist, whoever writes them:
// the calendar's appointments ("A"), the people's anniversaries ("P"), the
// documents' alerts ("D") and the to-dos' alerts ("T"). Each writer sets
// its own set of fields and leaves the others empty (or as they were), so
// a row is a set of optional fields, written by one routine. References
// come from the calendar's own counters, one per category letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/system/ReferenceCounter.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// hv_plan_reference: one counter per letter.
inline constexpr TCounterColumns kPlanCounterColumns{.Letter = u"hv_plan_reference_char",
                                                     .Number = u"hv_plan_reference_numb"};

// A calendar row's fields; an unset one is not written.
struct TCalendarRow {
  std::optional<std::u16string> Category{};   // hv_plan_hist_catg
  std::optional<std::u16string> Reference{};  // hv_plan_hist_reference
  std::optional<std::u16string> Desc{};
  std::optional<std::u16string> Info{};
  std::optional<platform::TDateTime> At{};          // hv_plan_hist_datetime
  std::optional<platform::TDateTime> End{};         // hv_plan_hist_end_datetime
  std::optional<platform::TDateTime> Alert{};       // hv_plan_hist_alert_datetime
  std::optional<platform::TDateTime> Original{};    // hv_plan_hist_org_datetime
  std::optional<platform::TDateTime> Registered{};  // hv_plan_hist_register_datetime
  std::optional<int32_t> TypeId{};
  std::optional<int32_t> OwnerId{};
  std::optional<bool> AlertDone{};  // true: no alert of the calendar's own is raised for it
  std::optional<bool> Multi{};      // one date of a series
  std::optional<int32_t> MultiId{};
  std::optional<int32_t> DatesId{};
  std::optional<int32_t> LinkPerson{};       // hv_plan_hist_link_peop_id
  std::optional<int32_t> LinkAnniversary{};  // hv_plan_hist_link_anni_id
  std::optional<int32_t> LinkDocument{};     // hv_plan_hist_link_docs_id
  std::optional<int32_t> LinkTodo{};         // hv_plan_hist_link_todo_id
};

// Writes the set fields into the table's current row, which is being
// inserted or edited.
void WriteCalendarFields(dve::TDVETable& hist, const TCalendarRow& row);

// Appends the row as it stands and posts it.
void AppendCalendarRow(dve::TDVETable& hist, const TCalendarRow& row);
// Appends the row with a new reference of its category's letter from the
// calendar's counter table (taken first, so a failing append still uses a
// number up) and posts it; the reference.
std::u16string AppendNumberedCalendarRow(dve::TDVETable& hist, dve::TDVETable& counters, TCalendarRow row);
// Edits the current row to the set fields and posts it.
void EditCalendarRow(dve::TDVETable& hist, const TCalendarRow& row);

// Positions the table on the first row, walked from the first, whose link
// field ("hv_plan_hist_link_docs_id" ...) holds the id; false when none
// does.
bool FindLinkedCalendarRow(dve::TDVETable& hist, const char16_t* linkField, int32_t id);

// The modules' rows. A birthday "P": no description, the name as its
// information, on the next birthday with its alert lead days before, the
// birth date as its original, linked to the person and its anniversary.
struct TAnniversaryRow {
  std::u16string Name{};
  platform::TDateTime Next = 0, Born = 0, Registered = 0;
  int32_t LeadDays = 0, OwnerId = 0, PersonId = 0, AnniversaryId = 0;
};
TCalendarRow AnniversaryRow(const TAnniversaryRow& a);

// A document's or a to-do's alert, "D" or "T": on its alert date, linked to
// its record. A document's original is its document date and its alert
// the alert date itself; a to-do's original is the alert date and its
// alert lead days before.
struct TRecordAlertRow {
  std::u16string Desc{}, Info{};
  platform::TDateTime AlertDate = 0, Registered = 0;
  int32_t OwnerId = 0, RecordId = 0;
};
TCalendarRow DocumentAlertRow(const TRecordAlertRow& a, platform::TDateTime documentDate);
TCalendarRow TodoAlertRow(const TRecordAlertRow& a, int32_t leadDays);

// What a modify save changes of a linked row: everything but the
// category, the reference and the links.
TCalendarRow CalendarRowChanges(TCalendarRow row);

}  // namespace dovra
