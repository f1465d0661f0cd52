// The to-do forms joined to the main window while the to-do panel is still
// to come: the list run on its first layout with every item (open and
// done), so that the forms find the item they are opened on; the alerts'
// detour "todo" (the modify form), the search hits' "todo_hist" (the view,
// read-only) and the calendar's rows "T" (view, modify, delete, copy),
// each on the list's item.
#pragma once

#include <string_view>

#include "app/system/MainWindowServices.h"

namespace dovra {

class TPlanPanel;

// Runs the to-do list again (every item, the first layout); false when the
// data module or the layout is missing.
bool TodoRerunList();

// Shows the to-do form of that name (fm1410 with vgs_action, fm1420, fm1450
// or fm1490) modally on the list's current item, captioned and placed as
// every caller does.
void ShowTodoForm(TMainWindowServices& w, std::u16string_view name, const char16_t* action = nullptr);

// Fills the detours and, given the calendar's panel, its "T" targets.
void InstallTodo(TMainWindowServices& w, TPlanPanel* calendar);

}  // namespace dovra
