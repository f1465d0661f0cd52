/*
 * Runs the calendar's record commands: a handler notes the day page's current entry and layout,
 * shows a modal form through ShowPlanForm and then puts the day page back on that entry by its id.
 * Appointments, category "A", use the calendar's own forms, while other categories are handed to
 * ModuleDetour. Outside the day page there is no current entry, so modify, delete and copy do
 * nothing there. Ids and rows are copied before a form or detour runs, because CurrentEntry points
 * into State's rows, which a rebuild can replace.
 */
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv1610.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// Tiles that need a current entry; the new-record tile is left out, so it stays usable on an
// emptied day.
constexpr const char16_t* kRecordTiles[] = {u"bts_plan_data_reccopy", u"bts_plan_data_recmod", u"bts_plan_data_recdel",
                                            u"bts_plan_data_recview"};

}  // namespace

int32_t TPlanPanel::ShowPlanForm(std::u16string_view name, const std::function<void()>& placed) {
  vcl::TForm* form = FWindow.FindForm(name);
  if (!form || form->Visible()) return -1;
  form->SetCaption(FWindow.vgs_progname);
  FWindow.SetDovraMetroFormPos(form);
  // A new entry takes the calendar's date outside the year layout.
  if (auto* entry = dynamic_cast<Tfm1610*>(form)) entry->LPlanState = &State;
  // Reached only past the refusal above, so a copy whose form is absent or already open leaves
  // vgs_action as it was.
  if (placed) placed();
  const int32_t result = form->ShowModal();
  if (!FWindow.Visible()) FWindow.Show();
  return result;
}

const TPlanDpageRow* TPlanPanel::CurrentEntry() {
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  if (State.vgs_plan_layout != u"D" || gr_plan_data->RowCount() < 2 || !page.Active() || page.IsEmpty()) return nullptr;
  const int32_t n = page.RecNo();
  // Rows count from 1 like RecNo, and slot 0 is not addressed: with three records the vector holds
  // four, RecNo 3 gives slot 3 and 4 is refused.
  if (n < 1 || n >= static_cast<int32_t>(State.vga_plan_dpage_rows.size())) return nullptr;
  return &State.vga_plan_dpage_rows[static_cast<size_t>(n)];
}

void TPlanPanel::Reselect(const std::u16string& histId) {
  dve::TDVETable& page = *FData.tbhv_plan_Dpage;
  if (!page.Active() || page.IsEmpty()) return;
  page.First();
  if (histId.empty() || histId == u"-1") return;
  while (true) {
    const int32_t n = page.RecNo();
    if (n >= 1 && n < static_cast<int32_t>(State.vga_plan_dpage_rows.size()) &&
        State.vga_plan_dpage_rows[static_cast<size_t>(n)][9] == histId)
      return;
    // Tested before Next, so that the last record is compared too and the walk ends without moving
    // past it.
    if (n >= page.RecordCount()) break;
    page.Next();
  }
  page.First();  // gone or moved: the first row
}

void TPlanPanel::AfterRecordForm(const std::u16string& layout, const std::u16string& histId) {
  if (State.vgs_plan_layout != layout) return;
  if (gr_plan_data->RowCount() < 2) {
    // RecordTiles returns early without an entry and would leave the tiles as they were, so they
    // are switched off here.
    for (const char16_t* name : kRecordTiles) {
      SetEnabled(name, false);
      ops::Repaint(Named(name));
    }
    return;
  }
  Reselect(histId);
}

void TPlanPanel::lb_plan_data_recnewClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (State.vgs_plan_layout != u"D") {
    vgs_action = u"plannew";
    ShowPlanForm(u"fm1610");
    // With no row to go back to, the selected cell is taken again as a click takes it, which
    // renews the summary.
    gr_plan_dataClick(nullptr);
    return;
  }
  const TPlanDpageRow* entry = CurrentEntry();
  const std::u16string histId = entry ? (*entry)[9] : u"-1";
  const std::u16string layout = State.vgs_plan_layout;
  vgs_action = u"plannew";
  ShowPlanForm(u"fm1610");
  AfterRecordForm(layout, histId);
}

void TPlanPanel::AppointmentCommand(const char16_t* formName, const char16_t* action) {
  if (FWindow.vgb_page_changing) return;
  const TPlanDpageRow* entry = CurrentEntry();
  if (!entry) return;
  // Entries of the people, documents and to-do modules go through their
  // own panels.
  if ((*entry)[4] != u"A") {
    const TPlanDpageRow row = *entry;
    const std::u16string_view f = formName;
    // The form name picks the command: fm1620 modifies, fm1650 deletes and fm1610 copies; action
    // is not used on this path.
    ModuleDetour(row, f == u"fm1620"   ? TPlanCommand::Modify
                      : f == u"fm1650" ? TPlanCommand::Delete
                                       : TPlanCommand::Copy);
    return;
  }
  const std::u16string histId = (*entry)[9];
  const std::u16string layout = State.vgs_plan_layout;
  dve::TDVETable& hist = *FData.tbhv_plan_hist;
  if (!hist.Active()) hist.Open();
  int32_t id = -1;
  if (platform::TryStrToInt(histId, id)) hist.Locate(u"hv_plan_hist_id", platform::Variant(id), 0);
  ShowPlanForm(formName, [&] {
    if (action) vgs_action = action;
  });
  AfterRecordForm(layout, histId);
}

void TPlanPanel::RecordTiles() {
  const TPlanDpageRow* entry = CurrentEntry();
  if (!entry) return;
  const bool appointment = (*entry)[4] == u"A";
  const TPlanTarget* target = appointment ? nullptr : TargetOf(*entry);
  // A row with "P", "-99" and "-99" turns off only the new tile. The other four follow the target,
  // so one with just View and Modify leaves copy and delete off.
  const bool owner = (*entry)[4] == u"P" && (*entry)[5] == u"-99" && (*entry)[6] == u"-99";
  auto on = [&](const TMainWindowServices::TNotifySlot TPlanTarget::*command) {
    return appointment || (target && static_cast<bool>(target->*command));
  };
  SetEnabled(u"bts_plan_data_recview", on(&TPlanTarget::View));
  SetEnabled(u"bts_plan_data_recnew", !owner);
  SetEnabled(u"bts_plan_data_reccopy", on(&TPlanTarget::Copy));
  SetEnabled(u"bts_plan_data_recmod", on(&TPlanTarget::Modify));
  SetEnabled(u"bts_plan_data_recdel", on(&TPlanTarget::Delete));
}

void TPlanPanel::lb_plan_data_recmodClick(TObject*) {
  AppointmentCommand(u"fm1620", nullptr);
}
void TPlanPanel::lb_plan_data_recdelClick(TObject*) {
  AppointmentCommand(u"fm1650", nullptr);
}
void TPlanPanel::bts_plan_data_reccopyClick(TObject*) {
  AppointmentCommand(u"fm1610", u"plancopy");
}

void TPlanPanel::lb_plan_data_detailviewClick(TObject*) {
  if (!pn_plan->Visible()) lb_view_planClick(nullptr);
  if (vcl::TForm* view = FWindow.FindForm(u"fm1690")) {
    for (const char16_t* name : {u"lb_plan_recnew", u"lb_plan_recmod", u"lb_plan_recdel", u"lb_plan_report"}) {
      // Dropping the 8 characters of "lb_plan_" turns lb_plan_recnew into lb_plan_data_recnew, the
      // name the panel uses for the same command.
      const std::u16string from = u"lb_plan_data_" + std::u16string(name + 8);
      if (TComponent* target = view->FindComponent(name)) {
        ops::SetCaption(target, Caption(from));
        ops::SetHint(target, ops::Hint(Named(from)));
      }
    }
  }
  const int32_t row = gr_plan_data->Row();
  const TPlanDpageRow* entry = CurrentEntry();
  const std::u16string histId = entry ? (*entry)[9] : u"-1";
  const std::u16string layout = State.vgs_plan_layout;
  const int32_t result = ShowPlanForm(u"fm1690");
  // After result 1 the page is rebuilt here, so the row and id noted before the form are selected
  // again, the row only if the new day still reaches it. A result of -1, form not shown, changes
  // nothing.
  if (result == 1) {
    pc_planChange(nullptr);
    if (State.vgs_plan_layout == u"D") {
      if (row < gr_plan_data->RowCount()) gr_plan_data->SelectCell(0, row);
      Reselect(histId);
    }
  } else if (result >= 0) {
    // A command of the view rebuilt the calendar: the day page on its
    // first row, or its record tiles off when it is empty.
    AfterRecordForm(layout, u"-1");
  }
}

void TPlanPanel::mm_plan_deta_show_pageClick(TObject*) {
  lb_view_planClick(nullptr);
}

void TPlanPanel::lb_plan_data_exportClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const std::u16string question =
      u"[M100071] " + FWindow.proc_search_one_multi_text(u"lb_msg1", 1000, 100071, &FWindow, FWindow.lb_msg1);
  if (FWindow.Hvco_Click(question, vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return;
  if (!pn_plan->Visible()) lb_view_planClick(nullptr);
  ShowPlanForm(u"fm1695");
  pc_planChange(nullptr);
}

}  // namespace dovra
