#include "app/modules/todo/TodoRecord.h"

#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"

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
  if (calendar) r.Original = TodoCalendarOriginal(*calendar, id);
  return r;
}

std::optional<platform::TDateTime> TodoCalendarOriginal(Tdm9600& calendar, int32_t id) {
  if (!calendar.tbhv_plan_hist) return std::nullopt;
  dve::TDVETable& hist = *calendar.tbhv_plan_hist;
  if (!hist.Active()) hist.Open();
  for (hist.First(); !hist.Eof(); hist.Next()) {
    const platform::TField* link = hist.FieldByName(u"hv_plan_hist_link_todo_id");
    if (!link->IsNull() && link->AsInteger() == id && hist.FieldByName(u"hv_plan_hist_catg")->AsWideString() == u"T")
      return hist.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime();
  }
  return std::nullopt;
}

std::u16string TodoShownText(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return platform::Trim(out);
}

}  // namespace dovra
