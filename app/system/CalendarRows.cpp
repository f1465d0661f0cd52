/*
 * Builds calendar rows out of the modules' data and writes them to the calendar table. A builder
 * such as AnniversaryRow fills only some of the optional fields, and the append and edit routines
 * put the table into insert or edit state, hand the row to WriteCalendarFields and post it. To
 * update a linked row, the table must first stand on it, which FindLinkedCalendarRow does, and
 * CalendarRowChanges strips the fields that the edit has to keep.
 */
#include "app/system/CalendarRows.h"

namespace dovra {

namespace {

// An unset value skips the field altogether, so an edit keeps what is stored there. A set but
// empty text, like the Desc of AnniversaryRow, is still written. The field found is dereferenced
// at once, so the name must exist in the table.
template <class T, class Set>
void Put(dve::TDVETable& hist, const char16_t* field, const std::optional<T>& value, Set set) {
  if (value) set(*hist.FieldByName(field), *value);
}

}  // namespace

void WriteCalendarFields(dve::TDVETable& hist, const TCalendarRow& row) {
  const auto text = [](platform::TField& f, const std::u16string& v) { f.SetAsString(v); };
  const auto date = [](platform::TField& f, platform::TDateTime v) { f.SetAsDateTime(v); };
  const auto number = [](platform::TField& f, int32_t v) { f.SetAsInteger(v); };
  const auto flag = [](platform::TField& f, bool v) { f.SetAsBoolean(v); };
  Put(hist, u"hv_plan_hist_catg", row.Category, text);
  Put(hist, u"hv_plan_hist_reference", row.Reference, text);
  Put(hist, u"hv_plan_hist_desc", row.Desc, text);
  Put(hist, u"hv_plan_hist_info", row.Info, text);
  Put(hist, u"hv_plan_hist_datetime", row.At, date);
  Put(hist, u"hv_plan_hist_end_datetime", row.End, date);
  Put(hist, u"hv_plan_hist_alert_datetime", row.Alert, date);
  Put(hist, u"hv_plan_hist_org_datetime", row.Original, date);
  Put(hist, u"hv_plan_hist_register_datetime", row.Registered, date);
  Put(hist, u"hv_plan_hist_type_id", row.TypeId, number);
  Put(hist, u"hv_plan_hist_owner_id", row.OwnerId, number);
  Put(hist, u"hv_plan_hist_alert_done", row.AlertDone, flag);
  Put(hist, u"hv_plan_hist_multi_yesno", row.Multi, flag);
  Put(hist, u"hv_plan_hist_multi_id", row.MultiId, number);
  Put(hist, u"hv_plan_hist_dates_id", row.DatesId, number);
  Put(hist, u"hv_plan_hist_link_peop_id", row.LinkPerson, number);
  Put(hist, u"hv_plan_hist_link_anni_id", row.LinkAnniversary, number);
  Put(hist, u"hv_plan_hist_link_docs_id", row.LinkDocument, number);
  Put(hist, u"hv_plan_hist_link_todo_id", row.LinkTodo, number);
}

void AppendCalendarRow(dve::TDVETable& hist, const TCalendarRow& row) {
  if (!hist.Active()) hist.Open();
  hist.Append();
  WriteCalendarFields(hist, row);
  hist.Post();
}

// The row is a copy, so the new reference replaces any the caller had put in without changing the
// caller's row. A row without a category asks for a number under the empty letter.
std::u16string AppendNumberedCalendarRow(dve::TDVETable& hist, dve::TDVETable& counters, TCalendarRow row) {
  if (!counters.Active()) counters.Open();
  row.Reference = NextReference(counters, kPlanCounterColumns, row.Category.value_or(u""));
  AppendCalendarRow(hist, row);
  return *row.Reference;
}

// Unlike the append, this neither opens the table nor moves it: the caller must already have it on
// the row to change.
void EditCalendarRow(dve::TDVETable& hist, const TCalendarRow& row) {
  hist.Edit();
  WriteCalendarFields(hist, row);
  hist.Post();
}

// The null test comes first so that an empty link is never compared as a number. After false the
// table is left at its end, not on a row.
bool FindLinkedCalendarRow(dve::TDVETable& hist, const char16_t* linkField, int32_t id) {
  if (!hist.Active()) hist.Open();
  for (hist.First(); !hist.Eof(); hist.Next()) {
    const platform::TField* link = hist.FieldByName(linkField);
    if (!link->IsNull() && link->AsInteger() == id) return true;
  }
  return false;
}

// Dates count in days, so a birthday on the 20th with 7 lead days gets its alert on the 13th.
TCalendarRow AnniversaryRow(const TAnniversaryRow& a) {
  return {.Category = u"P",
          .Desc = u"",
          .Info = a.Name,
          .At = a.Next,
          .End = a.Next,
          .Alert = a.Next - a.LeadDays,
          .Original = a.Born,
          .Registered = a.Registered,
          .OwnerId = a.OwnerId,
          .AlertDone = true,
          .LinkPerson = a.PersonId,
          .LinkAnniversary = a.AnniversaryId};
}

TCalendarRow DocumentAlertRow(const TRecordAlertRow& a, platform::TDateTime documentDate) {
  return {.Category = u"D",
          .Desc = a.Desc,
          .Info = a.Info,
          .At = a.AlertDate,
          .End = a.AlertDate,
          .Alert = a.AlertDate,
          .Original = documentDate,
          .Registered = a.Registered,
          .OwnerId = a.OwnerId,
          .AlertDone = true,
          .LinkDocument = a.RecordId};
}

TCalendarRow TodoAlertRow(const TRecordAlertRow& a, int32_t leadDays) {
  return {.Category = u"T",
          .Desc = a.Desc,
          .Info = a.Info,
          .At = a.AlertDate,
          .End = a.AlertDate,
          .Alert = a.AlertDate - leadDays,
          .Original = a.AlertDate,
          .Registered = a.Registered,
          .OwnerId = a.OwnerId,
          .AlertDone = true,
          .LinkTodo = a.RecordId};
}

// With these fields unset, Put passes over them and the edited row keeps its stored number and
// links.
TCalendarRow CalendarRowChanges(TCalendarRow row) {
  row.Category.reset();
  row.Reference.reset();
  row.LinkPerson.reset();
  row.LinkAnniversary.reset();
  row.LinkDocument.reset();
  row.LinkTodo.reset();
  return row;
}

}  // namespace dovra
