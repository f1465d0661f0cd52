#include "app/modules/todo/TodoPanelCommands.h"

#include "app/modules/todo/TodoExport.h"
#include "app/modules/todo/TodoSave.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

bool TodoRunList(Tdm9400& dm, TListStatement& kept, const TTodoListChoice& choice) {
  dve::TDVETable& layouts = *dm.tbhv_todo_data_query;
  if (!layouts.Active()) layouts.Open();
  const std::optional<TLayout> layout = FindLayout(layouts, kTodoLayoutColumns, kTodoLayoutBase, choice.Layout);
  if (!layout) {
    // With an unknown layout the list's query and its filter are left as they were; only kept is
    // told of the skipped number.
    kept.Skip(choice.Layout);
    return false;
  }
  dve::TDVEQuery& list = *dm.quhv_todo_data_recs;
  // The filter first, so that the list opens on the rows it shows.
  ApplyListFilter(list, TodoFilterText(CleanFindText(choice.FindText), choice.OpenOnly, choice.ListCondition));
  kept.Run(list, choice.Layout, layout->Query);
  return true;
}

void TodoRefilter(Tdm9400& dm, const TTodoListChoice& choice) {
  ApplyListFilter(*dm.quhv_todo_data_recs,
                  TodoFilterText(CleanFindText(choice.FindText), choice.OpenOnly, choice.ListCondition));
}

std::u16string TodoCountLine(TMainWindowServices& w, int64_t count) {
  // The module's caption is read from the mm_todo component, the two nouns from texts of other
  // forms; only the language "FR" turns their order round.
  const TTodoNouns nouns = TodoCountNouns(ops::Caption(w.Named(u"mm_todo")), w.TextByKey(u"pn_sett_actions", 1090, 0),
                                          w.TextByKey(u"lb_view_acti", 1000, 0), w.CurrentLanguage() == u"FR");
  return ListCountText(count, w.FormatSettings.ThousandSeparator, nouns.Singular, nouns.Plural);
}

namespace {

// The form is fixed at 1000 here and only the tag comes from the code: "[M100017]" gives 100017.
std::u16string Message(TMainWindowServices& w, std::u16string_view code) {
  int32_t tag = 0;
  for (char16_t c : code)
    if (c >= u'0' && c <= u'9') tag = tag * 10 + (c - u'0');
  return std::u16string(code) + u" " + w.TextByKey(u"lb_msg1", 1000, tag);
}

}  // namespace

bool TodoCloseOrReopenCommand(TMainWindowServices& w, Tdm9400& dm, Tdm9600& calendar, int32_t id,
                              const std::function<void()>& rerun) {
  dve::TDVETable& items = *dm.tbhv_todo_hist;
  if (!items.Active()) items.Open();
  // Refreshed before the search, so that the question and the action rest on the item's stored
  // state rather than on rows read earlier.
  items.Refresh();
  if (!items.Locate(u"hv_todo_hist_id", platform::Variant(id), 0)) return false;
  // Read once, before the question: the same value picks the wording and the action, so the user
  // gets what was asked.
  const bool open = items.FieldByName(u"hv_todo_hist_outstand")->AsBoolean();
  const std::u16string question = open ? Message(w, u"[M100017]") : Message(w, u"[M100018]");
  if (w.Hvco_Click(question, vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return false;
  {
    // The block ends the busy state's life before the list runs again and the closing message
    // waits for the user.
    TBusyState busy(w);
    if (open)
      TodoClose(dm, calendar, id);
    else
      TodoReopen(dm, id);
  }
  if (rerun) rerun();
  // Placed only after rerun, since a new run would lose the position. Without a rerun function the
  // rows already loaded are searched.
  dve::TDVEQuery& list = *dm.quhv_todo_data_recs;
  // A closed item may have left the list: it then stays on its first row.
  if (list.Active() && !list.IsEmpty() && !list.Locate(u"ID", platform::Variant(id), 0)) list.First();
  w.Hvco_Click(Message(w, u"[M100016]") + u".", vcl::mtInformation, vcl::mbOK, 0);
  return true;
}

// A refusal returns before any change and without a rerun. The purge takes no id: it does not
// depend on the list's selection or filter.
bool TodoPurgeCommand(TMainWindowServices& w, Tdm9400& dm, Tdm9600& calendar, const std::function<void()>& rerun) {
  if (w.Hvco_Click(Message(w, u"[M100010]"), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return false;
  {
    TBusyState busy(w);
    TodoPurgeClosed(dm, calendar);
  }
  if (rerun) rerun();
  w.Hvco_Click(Message(w, u"[M100011]") + u".", vcl::mtInformation, vcl::mbOK, 0);
  return true;
}

bool TodoCalendarFileCommand(TMainWindowServices& w, Tdm9400& dm, int32_t id,
                             const std::function<bool(std::u16string_view path)>& open) {
  const std::optional<TTodoRecord> item = LoadTodoRecord(dm, nullptr, id);
  // Closes the query on each way out after the load: item gone, question refused, files written,
  // or an exception from a failed write.
  platform::TScopeExit closed([&] { dm.quhv_todo_hist_full->Close(); });
  return item && TodoCalendarExport(w, *item, open);
}

}  // namespace dovra
