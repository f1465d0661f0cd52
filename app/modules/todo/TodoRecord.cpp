#include "app/modules/todo/TodoRecord.h"

#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

TTodoRecord TodoRecordOf(dve::TDVEQuery& q) {
  const auto text = [&](const char16_t* f) { return q.FieldByName(f)->AsWideString(); };
  const auto when = [&](const char16_t* f) { return q.FieldByName(f)->AsDateTime(); };
  return {.Id = q.FieldByName(u"ID")->AsInteger(),
          .Reference = text(u"Reference"),
          .Desc = text(u"Description"),
          .Info = text(u"MyInfo"),
          .Memo = text(u"MyMemo"),
          .Type = text(u"MyType"),
          .Owner = text(u"Owner"),
          .Alert = q.FieldByName(u"ALertYesNo")->AsBoolean(),
          .Open = q.FieldByName(u"Outstand")->AsBoolean(),
          .AlertDate = when(u"ALertDate"),
          .AlertInfoDate = when(u"ALertInfoDate"),
          .Registered = when(u"Registered")};
}

std::optional<TTodoRecord> LoadTodoRecord(Tdm9400& dm, Tdm9600* calendar, int32_t id) {
  if (!dm.quhv_todo_hist_full) throw platform::EComponentError(u"The to-do item query is not available");
  dve::TDVEQuery& q = *dm.quhv_todo_hist_full;
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.Open();
  if (q.IsEmpty()) return std::nullopt;
  TTodoRecord r = TodoRecordOf(q);
  // The calendar pointer only switches this step on; the row itself is read through dm.
  if (calendar)
    if (const std::optional<TTodoCalendarRow> row = TodoCalendarRow(dm, id)) r.Original = row->Original;
  return r;
}

std::optional<TTodoCalendarRow> TodoCalendarRow(Tdm9400& dm, int32_t id) {
  if (!dm.quhv_todo_plan_row) return std::nullopt;
  dve::TDVEQuery& q = *dm.quhv_todo_plan_row;
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.Open();
  // The guard closes the query on each way out. The returned struct is built before it runs, so
  // the fields are still readable.
  platform::TScopeExit closed([&] { q.Close(); });
  if (q.IsEmpty()) return std::nullopt;
  return TTodoCalendarRow{.Id = q.FieldByName(u"hv_plan_hist_id")->AsInteger(),
                          .Original = q.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime()};
}

std::u16string TodoShownText(const std::u16string& text) {
  std::u16string out;
  // For example "R&D" comes out as "R&&D".
  for (char16_t c : text) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return platform::Trim(out);
}

}  // namespace dovra
