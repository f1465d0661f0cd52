// The to-do panel's list and its own commands, on the panel's query: the
// layout's statement run with the list's filter built from the find text,
// the open-only toggle and the filter list's condition; the count line in
// the language; close or reopen of the selected item, the purge of the
// done items and the calendar file of the selected item, each with its
// questions and messages. The panel's window only shows what these give.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoListRules.h"
#include "app/shell/ModuleList.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

// The layout table's columns and the list's first layout number.
inline constexpr TLayoutColumns kTodoLayoutColumns{.Number = u"hv_todo_query_numb",
                                                   .Type = u"hv_todo_query_type",
                                                   .Query = u"hv_todo_query_query",
                                                   .NonVisible = u"hv_todo_query_non_visio"};
inline constexpr int32_t kTodoLayoutBase = 100;

// What the list shows.
struct TTodoListChoice {
  int32_t Layout = 0;
  bool OpenOnly = false;           // vgb_todo_open_only
  std::u16string FindText{};       // the find edit's text as typed
  std::u16string ListCondition{};  // the filter list's condition (vgs_list_filter)
};

// Runs the layout's statement on quhv_todo_data_recs (the kept statement
// reopened when it is that layout's) and sets its filter; false when no
// layout row has the index.
bool TodoRunList(Tdm9400& dm, TListStatement& kept, const TTodoListChoice& choice);
// The filter alone again (a find, toggle or filter-list change).
void TodoRefilter(Tdm9400& dm, const TTodoListChoice& choice);

// "0 to-do actions", "1 to-do task", "1,234 to-do actions"; in French
// "1 action à faire".
std::u16string TodoCountLine(TMainWindowServices& w, int64_t count);

// The selected item closed (open: [M100017]) or reopened (done:
// [M100018]), then [M100016]; the list run again by rerun and placed on
// the item. False when nothing was done (no such item, or No).
bool TodoCloseOrReopenCommand(TMainWindowServices& w, Tdm9400& dm, Tdm9600& calendar, int32_t id,
                              const std::function<void()>& rerun);

// Every done item and its calendar rows deleted after [M100010], then
// [M100011] (shown only with confirmations on).
bool TodoPurgeCommand(TMainWindowServices& w, Tdm9400& dm, Tdm9600& calendar, const std::function<void()>& rerun);

// The selected item's calendar files, as the view's export writes them;
// false when the item is gone or the question was refused.
bool TodoCalendarFileCommand(TMainWindowServices& w, Tdm9400& dm, int32_t id,
                             const std::function<bool(std::u16string_view path)>& open);

}  // namespace dovra
