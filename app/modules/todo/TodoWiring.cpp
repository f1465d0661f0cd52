/*
 * Connects the to-do forms to the main window, the alert and search detours and the calendar's "T"
 * rows. All of these share one list query, which List runs on demand and hands out so that the
 * caller can find the item before a form opens on it. ShowTodoForm is the common last step.
 */
#include "app/modules/todo/TodoWiring.h"

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoForms.h"
#include "app/modules/todo/TodoPanelCommands.h"
#include "app/overview/Detours.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

TListStatement& Kept() {
  static TListStatement kept;
  return kept;
}

platform::TDataSet* List(TMainWindowServices&) {
  if (!dm9400) return nullptr;
  dve::TDVEQuery& list = *dm9400->quhv_todo_data_recs;
  // A list already open is not run again.
  if (!list.Active()) TodoRerunList();
  return &list;
}

}  // namespace

bool TodoRerunList() {
  if (!dm9400) return false;
  return TodoRunList(*dm9400, Kept(), {.Layout = 0});
}

void ShowTodoForm(TMainWindowServices& w, std::u16string_view name, const char16_t* action) {
  vcl::TForm* form = w.FindForm(name);
  // An unknown form name, or a form already on screen, makes the call do nothing.
  if (!form || form->Visible()) return;
  form->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(form);
  if (action) w.vgs_action = action;
  form->ShowModal();
}

void InstallTodo(TMainWindowServices& w, TPlanPanel* calendar) {
  TMainWindowServices* window = &w;
  // Filled only when empty, so a handler the panel has already set is kept.
  if (!TodoLinks().proc_todo_data_exec_query) TodoLinks().proc_todo_data_exec_query = [] { TodoRerunList(); };
  // An alert modifies its item; a search hit views it, changing nothing.
  overview::RegisterDetour(w, u"todo",
                           {.List = List, .KeyField = u"ID", .Command = [](TMainWindowServices& win, int32_t) {
                              ShowTodoForm(win, u"fm1420");
                            }});
  overview::RegisterDetour(w, u"todo_hist",
                           {.List = List, .KeyField = u"ID", .Command = [](TMainWindowServices& win, int32_t) {
                              const bool was = win.vgb_view_only;
                              win.vgb_view_only = true;
                              // ShowModal returns only when the form closes, so the flag holds for
                              // the whole view. The guard then restores the earlier value, also
                              // after an exception.
                              platform::TScopeExit back([&] { win.vgb_view_only = was; });
                              ShowTodoForm(win, u"fm1490");
                            }});
  if (!calendar) return;
  const auto command = [window](const char16_t* name, const char16_t* action) {
    return [window, name, action](platform::TObject*) { ShowTodoForm(*window, name, action); };
  };
  calendar->Targets[u"T"] = {.Tile = u"tile_todo",
                             .List = List,
                             .KeyField = u"id",
                             .Grid = u"gr_todo_data",
                             .View = command(u"fm1490", nullptr),
                             .Modify = command(u"fm1420", nullptr),
                             .Delete = command(u"fm1450", nullptr),
                             .Copy = command(u"fm1410", u"todocopy")};
}

}  // namespace dovra
