/*
 * Runs the panel's commands, for the most part on the contacts list's current row. New, copy,
 * modify, delete and view pass through Command, which brings the contacts page to the front and
 * hands the work to RunRecordCommand. A double click on an anniversary takes the person's ID over
 * to the contacts through OpenPerson, runs the view there and then returns. Methods that carry a
 * person from one page to the other read the ID before they switch. Mail and web find the person's
 * row in the history table and open the address it holds.
 */
#include "app/modules/people/PeopleAddresses.h"
#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/PeopleWiring.h"
#include "app/modules/people/hv1000peop.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// No value for a closed or empty list, a missing field or a NULL, so callers need a single test.
// The number is a copy and stays good when the list moves on.
std::optional<int32_t> IdOf(platform::TDataSet& list, const char16_t* field) {
  if (!list.Active() || list.IsEmpty()) return std::nullopt;
  platform::TField* f = list.FindField(field);
  if (!f || f->IsNull()) return std::nullopt;
  return f->AsInteger();
}

}  // namespace

// ---- The frame of every command ----

bool TPeoplePanel::PrepareCommand() {
  // False means a page change is under way and nothing was opened, so the caller must stop. After
  // true the panel has been opened and its contacts page chosen.
  if (FWindow.vgb_page_changing) return false;
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 0) {
    pc_peop->SetActivePageIndex(0);
    pc_peopChange(nullptr);
  }
  return true;
}

void TPeoplePanel::Command(int32_t command) {
  if (!PrepareCommand()) return;
  dve::TDVEQuery* list = FData.quhv_peop_data_recs;
  const auto kind = static_cast<TPersonCommand>(command);
  RunRecordCommand(FWindow, list, u"ID", [this, kind]() -> std::optional<platform::Variant> {
    if (kind == TPersonCommand::View) {
      // The view's commands read the panel's texts.
      if (vcl::TForm* view = FWindow.FindForm(u"fm1290")) {
        // Pairs of the view's label and the panel's label. They are copied at each view and before
        // RunPersonCommand, so the view carries the panel's present captions and hints. A label
        // the view does not have is skipped.
        const std::pair<const char16_t*, const char16_t*> labels[] = {
            {u"lb_peop_recnew", u"lb_peop_data_recnew"}, {u"lb_peop_recmod", u"lb_peop_data_recmod"},
            {u"lb_peop_recdel", u"lb_peop_data_recdel"}, {u"lb_peop_report", u"lb_peop_data_report"},
            {u"lb_peop_mail", u"lb_peop_data_mail"},     {u"lb_peop_webs", u"lb_peop_data_webs"}};
        for (const auto& [to, from] : labels)
          if (platform::TComponent* target = view->FindComponent(to)) {
            ops::SetCaption(target, Caption(from));
            ops::SetHint(target, ops::Hint(Named(from)));
          }
      }
    }
    RunPersonCommand(FWindow, kind);
    return std::nullopt;
  });
  // If the main window is hidden after the command, it must show again before the list takes the
  // focus.
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

// ---- New, copy, modify, delete, view ----

void TPeoplePanel::lb_peop_data_recnewClick(TObject*) {
  Command(static_cast<int32_t>(TPersonCommand::New));
}

void TPeoplePanel::bts_peop_copyClick(TObject*) {
  Command(static_cast<int32_t>(TPersonCommand::Copy));
}

void TPeoplePanel::lb_peop_data_recmodClick(TObject*) {
  Command(static_cast<int32_t>(TPersonCommand::Modify));
}

void TPeoplePanel::lb_peop_data_recdelClick(TObject*) {
  Command(static_cast<int32_t>(TPersonCommand::Delete));
}

void TPeoplePanel::gr_peop_dataDblClick(TObject*) {
  Command(static_cast<int32_t>(TPersonCommand::View));
}

void TPeoplePanel::gr_peop_anniDblClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"make_clear");
  dve::TDVEQuery& anni = *FData.quhv_peop_anni_recs;
  // Read while the anniversary's row is still current; the trip through the contacts and the view
  // may move or change this list.
  const std::optional<int32_t> person = IdOf(anni, u"hv_peop_anni_hist_id");
  if (!person) return;
  // The view runs only when the person is in the contacts list. Either way the contacts page has
  // come to the front, so the way back below is needed.
  OpenPerson(*person, [this] { gr_peop_dataDblClick(nullptr); });
  // Back on the person's first anniversary.
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 1) {
    pc_peop->SetActivePageIndex(1);
    pc_peopChange(nullptr);
  }
  // Tested again, since the view offers modify and delete and the list may have changed. A person
  // no longer listed leaves the first row current.
  if (anni.Active() && !anni.IsEmpty()) {
    anni.First();
    anni.Locate(u"hv_peop_anni_hist_id", platform::Variant(*person), {});
  }
  // A list that is closed or has no rows hides its grid.
  gr_peop_anni->SetVisible(anni.Active() && !anni.IsEmpty());
  gr_peop_anni->Repaint();
  FocusList();
}

void TPeoplePanel::mm_peop_deta_show_pageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (pn_peop_anni_find->Visible()) overview::proc_search_and_find(FWindow, u"peop_anni", u"", u"");
  // Read after the find call, which may move the row, and before the page change, as this ID is
  // what carries the person over to the contacts.
  const std::optional<int32_t> person = IdOf(*FData.quhv_peop_anni_recs, u"hv_peop_anni_hist_id");
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"make_clear");
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 0) {
    // Coloured before the page comes to the front, so the panel does not first show in its old
    // colour.
    pn_peop_deta_loaddata->SetColor(FWindow.vgc_frame);
    pc_peop->SetActivePageIndex(0);
    pc_peopChange(nullptr);
  }
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  if (person && list.Active() && !list.IsEmpty()) {
    list.First();
    // Without a match the contacts stay on the first row, set just above.
    list.Locate(u"ID", platform::Variant(*person), {});
    if (FWindow.Move_Grid_Width_And_Back) FWindow.Move_Grid_Width_And_Back(gr_peop_data);
  }
  FocusList();
}

void TPeoplePanel::mm_peop_anni_show_pageClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (pn_peop_data_find->Visible()) overview::proc_search_and_find(FWindow, u"peop_data", u"", u"");
  // The same trip the other way: a person with several anniversaries lands on one of them, a
  // person with none on the list's first row.
  const std::optional<int32_t> person = IdOf(*FData.quhv_peop_data_recs, u"ID");
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"make_clear");
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 1) {
    pn_peop_anni_loaddata->SetColor(FWindow.vgc_frame);
    pc_peop->SetActivePageIndex(1);
    pc_peopChange(nullptr);
  }
  dve::TDVEQuery& anni = *FData.quhv_peop_anni_recs;
  if (person && anni.Active() && !anni.IsEmpty()) {
    anni.First();
    anni.Locate(u"hv_peop_anni_hist_id", platform::Variant(*person), {});
  }
  FocusList();
}

// ---- Import, report, export ----

void TPeoplePanel::lb_peop_data_recimportClick(TObject*) {
  // Tested before PrepareCommand, so that without the form the click changes no page.
  if (!vcl::FindRegisteredForm(u"fm1215")) return;
  if (!PrepareCommand()) return;
  // A form already showing is not run modal a second time. Caption and position are set first,
  // because ShowModal returns only when the form closes.
  if (vcl::TForm* form = FWindow.FindForm(u"fm1215"); form && !form->Visible()) {
    form->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(form);
    form->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TPeoplePanel::lb_peop_data_reportClick(TObject*) {
  // PrepareCommand is not used: the panel is opened if hidden, but the contacts page is not asked
  // for.
  if (FWindow.vgb_page_changing || !PeopleFormLinks().OpenPeopleReport) return;
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  platform::TField* reference = list.Active() && !list.IsEmpty() ? list.FindField(u"Reference") : nullptr;
  // A closed or empty list still opens the report, with an empty reference.
  PeopleFormLinks().OpenPeopleReport(reference ? reference->AsString() : std::u16string());
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TPeoplePanel::lb_peop_data_exportClick(TObject*) {
  // The slot is tested first, so the page changes only when there is an export to run.
  if (!FWindow.HasSlot(u"proc_export_views") || !PrepareCommand()) return;
  (void)FWindow.RunSlot(u"proc_export_views");
}

// ---- Mail and web ----

void TPeoplePanel::lb_peop_data_mailClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // The contacts list's current row counts, even while the anniversaries page is in front.
  const std::optional<int32_t> id = IdOf(*FData.quhv_peop_data_recs, u"ID");
  dve::TDVETable& hist = *FData.tbhv_peop_hist;
  if (!hist.Active()) hist.Open();
  // A person without a history row ends here; otherwise the read below would take the address of
  // whichever row the table stands on.
  if (!id || !hist.Locate(u"hv_peop_hist_id", platform::Variant(*id), {})) return;
  // A named local, so that it lasts until the shell call is done.
  TBusyState busy(FWindow);
  platform::ShellOpen(
      PersonMailTarget(hist.FieldByName(u"hv_peop_hist_email")->AsString(), FWindow.TextByKey(u"lb_whoami", 1000, 10)));
}

void TPeoplePanel::lb_peop_data_websClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  const std::optional<int32_t> id = IdOf(*FData.quhv_peop_data_recs, u"ID");
  dve::TDVETable& hist = *FData.tbhv_peop_hist;
  if (!hist.Active()) hist.Open();
  if (!id || !hist.Locate(u"hv_peop_hist_id", platform::Variant(*id), {})) return;
  TBusyState busy(FWindow);
  std::u16string site =
      platform::Trim(platform::ReplaceAll(hist.FieldByName(u"hv_peop_hist_website")->AsString(), u"&", u""));
  site = platform::ReplaceAll(site, u"  ", u"");
  const std::optional<std::u16string> target = PersonWebTarget(site);
  // Without a usable target the note is shown and nothing is opened.
  if (!target) {
    FWindow.Hvco_Click(u"[M100020] " + FWindow.TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation,
                       vcl::mbOK, 1);
    return;
  }
  // The program's own browser needs both the setting and its handler; if either is missing, the
  // address goes to the desktop.
  if (FWindow.vgb_internet && FWindow.lb_view_inetClick)
    FWindow.lb_view_inetClick(*target, u"New");
  else
    platform::ShellOpen(*target);
}

// ---- Detours ----

void TPeoplePanel::OpenPerson(int32_t id, const std::function<void()>& command) {
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 0) {
    pc_peop->SetActivePageIndex(0);
    pc_peopChange(nullptr);
  }
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  // A closed or empty list, or a person not in it, ends without the command, though the contacts
  // page is already in front by then.
  if (!list.Active() || list.IsEmpty()) return;
  list.First();
  if (!list.Locate(u"ID", platform::Variant(id), {})) return;
  if (FWindow.Move_Grid_Width_And_Back) FWindow.Move_Grid_Width_And_Back(gr_peop_data);
  gr_peop_data->Repaint();
  // Comes last, since the record commands work on the list's current row, which is this person
  // only after Locate. An empty function just selects the person.
  if (command) command();
}

}  // namespace dovra
