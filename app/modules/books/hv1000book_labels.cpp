/*
 * Runs the label page of the books panel: it lists the labels of the current mode, prints them
 * through the report host, deletes them on request and moves between a label and its record.
 * proc_book_label_exec_query is the hub that rebuilds the list from a stored layout and then lets
 * label_count_recs set captions, buttons and the empty notice; the commands that change labels end
 * by calling it. Two pieces of state steer everything, the window's vgs_bookmode and the flag from
 * LabelToPrint that limits the list to waiting labels. Records and labels are separate queries, so
 * jumps between them carry the Reference value across.
 */
#include "app/modules/books/hv1000book.h"
#include "app/shell/ReportHost.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

namespace {

// Tells FindLayout which columns of the layout table to read; the names must agree with that
// table's fields.
constexpr TLayoutColumns kLayoutColumns{.Number = u"hv_book_query_numb",
                                        .Type = u"hv_book_query_type",
                                        .Query = u"hv_book_query_query",
                                        .NonVisible = u"hv_book_query_non_visio"};

std::u16string Message(TMainWindowServices& w, int32_t number) {
  return w.proc_search_one_multi_text(u"lb_msg1", 1000, number, &w, w.lb_msg1);
}

std::u16string CurrentText(platform::TDataSet& d, const char16_t* field) {
  // A closed or empty list, a missing field and a null value all come back as an empty string.
  // LocateOrFirst takes that as no wish for a certain row, so the two can be chained without
  // checks.
  if (!d.Active() || d.IsEmpty()) return {};
  platform::TField* f = d.FindField(field);
  return f && !f->IsNull() ? f->AsString() : std::u16string();
}

// Back on the row of that value, else on the first.
void LocateOrFirst(platform::TDataSet& d, const char16_t* field, const std::u16string& value) {
  if (!d.Active() || d.IsEmpty()) return;
  // First comes before the search, so that a value that is not found leaves the first row current
  // rather than some row in the middle.
  d.First();
  if (!value.empty() && d.FindField(field)) (void)d.Locate(field, platform::Variant(value), {});
}

}  // namespace

// ---- The label list ----

void TBookPanel::proc_book_label_exec_query(TObject*) {
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_bookmode;
  lb_book_label_subcaption->SetCaption(Caption(u"lb_loaddata"));
  dve::TDVETable& layouts = *FData.tbhv_book_label_query;
  // The table is closed while its filter changes, so the reopened table holds only the label
  // layouts (type 2) of this mode.
  layouts.Close();
  layouts.SetFilter(u"hv_book_query_type = \"2\" and hv_book_query_disc = " + FilterLiteral(mode));
  layouts.SetFiltered(true);
  layouts.Open();
  const std::optional<TLayout> layout =
      FindLayout(layouts, kLayoutColumns, 100, std::max(0, cx_book_label_layout->ItemIndex()), u"2");
  // Without a fitting layout the method leaves before it touches the grid or the list, so earlier
  // rows stay as they were.
  if (!layout) return;
  gr_book_label->SetVisible(false);
  dve::TDVEQuery& list = *FData.quhv_book_label_recs;
  list.Close();
  list.SetSQLText(ListStatement(layout->Query));
  OpenListQuery(list);
  // With the flag set only labels still waiting to be printed are shown; the empty filter shows
  // the printed ones too.
  ApplyListFilter(list, LabelToPrint(mode) ? u"To_print = true" : u"");
  // Columns are hidden from one index to the end. If FirstHiddenColumn gives 5 on a grid of 8
  // columns, 0 to 4 show and 5 to 7 do not.
  for (int32_t c = 0; c < gr_book_label->Columns().Count(); ++c)
    gr_book_label->Columns()[c]->SetVisible(c < FirstHiddenColumn(layout->NonVisible, 8));
  if (pn_book->Visible()) {
    gr_book_label->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
    FWindow.proc_grid_language(u"gr_book_label", std::max(0, cx_book_label_layout->ItemIndex()));
  }
  // Runs after the filter is applied, because counts, buttons and the empty notice have to match
  // the filtered list.
  label_count_recs();
  FWindow.ChangeColumnWidths(gr_book_label, false);
}

void TBookPanel::label_count_recs() {
  dve::TDVEQuery& list = *FData.quhv_book_label_recs;
  // A closed list counts as 0, which leads to the empty notice and switches printing and deleting
  // off.
  const int64_t n = list.Active() ? list.RecordCount() : 0;
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  const std::u16string line = books::CountLine(n, separator, platform::LowerCaseWide(Caption(u"lb_label_text1")),
                                               platform::LowerCaseWide(Caption(u"lb_label_text9")));
  lb_book_label_subcaption->SetCaption(line);
  pn_book_label_score->SetCaption(line);
  // The total belongs to the window and not to this page, so it is written only while the label
  // page is on screen. At 0 it is hidden.
  if (pn_book->Visible() && pc_book->ActivePageIndex() == 1 && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  // These two stay on even with no rows, so that from an empty list the user can still return to
  // the records or switch the filter.
  SetEnabled(u"lb_book_label_deta", true);
  SetEnabled(u"lb_book_label_toggle_yn", true);
  // Printing goes through the report host and its template.
  const bool host = ReportHost() && ReportHost()->CheckReportFile(ReportTemplateFile(FWindow, u"1910"));
  SetEnabled(u"lb_book_label_print", n > 0 && host);
  SetEnabled(u"lb_book_label_delete_hist", n > 0);
  // Each tile copies state, caption and hint from its link, which is why the links are set first.
  // A link that is not found leaves its tile disabled.
  const std::pair<const char16_t*, const char16_t*> tiles[] = {{u"bts_book_label_print", u"lb_book_label_print"},
                                                               {u"bts_book_label_show", u"lb_book_label_toggle_yn"},
                                                               {u"bts_book_label_del", u"lb_book_label_delete_hist"},
                                                               {u"bts_book_label_details", u"lb_book_label_deta"}};
  for (const auto& [tile, link] : tiles) {
    auto* l = ops::Control(Named(link));
    SetEnabled(tile, l && l->Enabled());
    CopyCaptionHint(tile, link);
  }
  // This tile has no link to copy from, so its state is set directly from the count.
  SetEnabled(u"bts_book_label_view", n > 0);
  if (n > 0) {
    pn_book_label_bottom->SetVisible(false);
    // The grid stays hidden while the list's controls are disabled, as it would not follow the
    // data then.
    gr_book_label->SetVisible(pn_book->Visible() && !list.ControlsDisabled());
    SetCaption(u"pn_book_label_loaddata", Caption(u"lb_loaddata"));
  } else {
    SetCaption(u"pn_book_label_loaddata", u"");
    pn_book_label_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    gr_book_label->SetVisible(false);
    pn_book_label_bottom->SetVisible(true);
  }
}

void TBookPanel::proc_book_label_show(TObject*) {
  proc_book_label_exec_query(nullptr);
  for (const char16_t* mode : books::kModes)
    SetCaption(u"mm_" + std::u16string(mode) + u"_label_toggle_yn",
               FWindow.TextByKey(u"mm_book_label_toggle_yn", 1000, LabelToPrint(mode) ? 2 : 3));
  // The query method leaves before its own filter step when no layout fits; setting the filter
  // here covers that case as well.
  ApplyListFilter(*FData.quhv_book_label_recs, LabelToPrint(FWindow.vgs_bookmode) ? u"To_print = true" : u"");
}

void TBookPanel::lb_book_label_toggle_ynClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Read before the flag flips, because the reload below replaces the rows.
  const std::u16string reference = CurrentText(*FData.quhv_book_label_recs, u"Reference");
  // A reference, so the flip is stored in the mode's own flag and the reload below already sees
  // the new value.
  bool& toPrint = LabelToPrint(FWindow.vgs_bookmode);
  toPrint = !toPrint;
  if (auto* show = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_book_label_show")))
    ShowStorePicture(show->Picture(), toPrint ? u"im_metro_todo_toggleyes" : u"im_metro_todo_toggleno");
  SetCaption(LabelItem(u"toggle_yn"), FWindow.TextByKey(u"mm_book_label_toggle_yn", 1000, toPrint ? 2 : 3));
  // Captions travel from menu item to link and from link to tile. The tile has to be copied last,
  // or it would show the text of the old state.
  CopyCaptionHint(u"lb_book_label_print", LabelItem(u"print"));
  CopyCaptionHint(u"lb_book_label_toggle_yn", LabelItem(u"toggle_yn"));
  CopyCaptionHint(u"lb_book_label_delete_hist", LabelItem(u"delete_hist"));
  CopyCaptionHint(u"bts_book_label_show", u"lb_book_label_toggle_yn");
  proc_book_label_exec_query(nullptr);
  // The new filter may hide the remembered label, for instance a printed one when only waiting
  // labels are shown; the first row is taken then.
  LocateOrFirst(*FData.quhv_book_label_recs, u"Reference", reference);
}

// ---- Printing ----

void TBookPanel::lb_book_label_printClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  IReportHost* host = ReportHost();
  const std::u16string file = ReportTemplateFile(FWindow, u"1910");
  // Without the host or its template nothing is shown, so nothing is
  // marked printed either (the command stays off then).
  if (!host || !host->CheckReportFile(file)) return;
  if (FWindow.Hvco_Click(u"[M100082] " + Message(FWindow, 100082), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes)
    return;
  const std::u16string& mode = FWindow.vgs_bookmode;
  {
    TBusyState busy(FWindow);
    dve::TDVEQuery& waiting = *FData.quhv_book_label;
    // Closed first, since the query may still be open with the filter of another mode.
    waiting.Close();
    waiting.SetFilter(u"hv_book_label_disc = " + FilterLiteral(mode));
    waiting.SetFiltered(true);
    waiting.Open();
    // Set up before the picture is written, so the file is removed however this block is left, by
    // an exception too.
    const platform::TScopeExit deletePicture([this] { DeleteReportHeadPicture(FWindow); });
    host->BindData(u"frhv_book_label", &waiting);
    host->LoadFromFile(file);
    // Old variables are cleared before the new ones are set; the other way round would wipe the
    // program name.
    host->ClearVariables();
    host->SetVariable(u"par_bookdisc", QuoteReportVariable(FWindow.vgs_progname));
    // Mode film gives im_film_empty_white_64. If the store lacks that picture, none is written for
    // the report head.
    const std::u16string head = u"im_" + mode + u"_empty_white_64";
    if (platform::pack::TPictureStore::Instance().Contains(head)) {
      platform::pack::TSmoothPicture picture;
      ShowStorePicture(picture, head);
      WriteReportHeadPicture(FWindow, picture);
    }
    host->proc_label_text(1910);
    host->proc_preview_report(u"Preview", u"RB1910", u"Yes");
    vcl::TForm& form = host->Form();
    form.SetCaption(FWindow.vgs_progname);
    ops::SetCaption(form.FindComponent(u"lb_hvco_progname"), Caption(u"mm_" + mode) + u" - " + Caption(u"mm_reps"));
    ops::SetCaption(form.FindComponent(u"lb_hvco_info"), u"RB1910 (" + ops::Caption(form.FindComponent(u"lb_page")) +
                                                             u" 1/" + platform::IntToStr(host->PageCount()) + u")");
    ops::SetCaption(form.FindComponent(u"lb_titleplus"), ops::Caption(form.FindComponent(u"lb_title")));
    // Takes 83 percent of the window, where adding 50 rounds to the nearest pixel: a width of 1440
    // gives 119570 / 100 = 1195. A width of 1600 would give 1328 and is cut to 1200; the height
    // has no such limit.
    form.SetBounds(form.Left(), form.Top(), std::min(1200, (FWindow.Width() * 83 + 50) / 100),
                   (FWindow.Height() * 83 + 50) / 100);
    FWindow.SetDovraMetroFormPos(&form);
    // A form that is already visible must not be shown modally. ShowModal returns only when the
    // form is closed, so the marking below waits for that.
    if (!form.Visible()) form.ShowModal();
  }
  // The preview was shown: every waiting label of the mode is printed now,
  // all in one transaction, so that a failing post leaves the queue whole.
  {
    TBusyState busy(FWindow);
    // Taken once, so all labels of this run carry the same print time.
    const platform::TDateTime now = platform::Now();
    dve::TDVETable& labels = *FData.tbhv_book_label;
    if (!labels.Active()) labels.Open();
    dve::TDVEDatabase& db = *dm9000->DovraDataBase;
    // If a transaction is already open, its owner decides on commit or rollback, and this method
    // does neither.
    const bool own = !db.InTransaction();
    labels.DisableControls();
    const platform::TScopeExit enable([&labels] { labels.EnableControls(); });
    if (own) db.StartTransaction();
    // An unfinished edit is cancelled before the rollback, and the refresh comes last so that it
    // reads the restored rows. This guard is declared after the one that enables the controls and
    // so runs before it, which keeps the clean-up off the screen.
    platform::TOnFailure rollback([&] {
      if (labels.State() != platform::dsBrowse) labels.Cancel();
      if (own && db.InTransaction()) db.Rollback();
      labels.Refresh();
    });
    // The flag is tested inside the loop rather than through a filter, so posting a cleared flag
    // does not pull the row out from under the walk.
    for (labels.First(); !labels.Eof(); labels.Next()) {
      if (!labels.FieldByName(u"hv_book_label_to_print")->AsBoolean() ||
          labels.FieldByName(u"hv_book_label_disc")->AsString() != mode)
        continue;
      labels.Edit();
      labels.FieldByName(u"hv_book_label_to_print")->SetAsBoolean(false);
      labels.FieldByName(u"hv_book_label_printed")->SetAsDateTime(now);
      labels.Post();
    }
    if (own) db.Commit();
  }
  // Reloaded after the commit, so with the waiting filter on the labels just printed drop out of
  // the list.
  proc_book_label_exec_query(nullptr);
  pc_bookChange(nullptr);
  if (!FWindow.Visible()) FWindow.Show();
  ops::FocusIfShowing(gr_book_label);
  FData.quhv_book_label->Close();
}

void TBookPanel::lb_book_label_delete_histClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (FWindow.Hvco_Click(u"[M100008] " + Message(FWindow, 100008), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) !=
      vcl::mrYes)
    return;
  {
    TBusyState busy(FWindow);
    const std::u16string& mode = FWindow.vgs_bookmode;
    // Each mode has its own delete query and no parameter is set here, so the choice of query
    // alone decides which mode is hit. Any mode other than disc or film takes the book query.
    dve::TDVEQuery& q = mode == u"disc"   ? *FData.quhv_disc_label_delete
                        : mode == u"film" ? *FData.quhv_film_label_delete
                                          : *FData.quhv_book_label_delete;
    q.Close();
    q.ExecSQL();
    q.Close();
  }
  // The list is rebuilt before the closing message, so the user sees the result behind it.
  proc_book_label_exec_query(nullptr);
  FWindow.Hvco_Click(u"[M100009] " + Message(FWindow, 100009) + u".", vcl::mtInformation, vcl::mbOK, vcl::mrOk);
}

void TBookPanel::cx_book_label_layoutChange(TObject*) {
  pc_bookChange(nullptr);
  if (!FWindow.Visible()) FWindow.Show();
  ops::FocusIfShowing(gr_book_label);
}

// ---- Between the pages ----

void TBookPanel::lb_book_label_detaClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // The row has to be remembered before the page changes, as the change handler may reload the
  // lists.
  const std::u16string reference = CurrentText(*FData.quhv_book_label_recs, u"Reference");
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"make_clear");
  if (pc_book->ActivePageIndex() != 0) {
    // Setting the index from code is not a tab change by the user, so pc_bookChange is called by
    // hand.
    pc_book->SetActivePageIndex(0);
    pc_bookChange(nullptr);
  }
  LocateOrFirst(*FData.quhv_book_data_recs, u"Reference", reference);
  FocusList();
}

void TBookPanel::lb_book_data_labelClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // The search command comes before the row is read, so the Reference is that of the row current
  // afterwards.
  if (pn_book_find->Visible()) lb_book_data_searchClick(nullptr);
  const std::u16string reference = CurrentText(*FData.quhv_book_data_recs, u"Reference");
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"make_clear");
  if (pc_book->ActivePageIndex() != 1) {
    pc_book->SetActivePageIndex(1);
    pc_bookChange(nullptr);
  }
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_book_clear");
  LocateOrFirst(*FData.quhv_book_label_recs, u"Reference", reference);
  ops::FocusIfShowing(gr_book_label);
}

// Views the record behind a label by visiting the record page and coming back. Two keys are
// needed: Reference finds the record, and ID finds the same label again.
void TBookPanel::bts_book_label_viewClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  dve::TDVETable& labels = *FData.tbhv_book_label;
  if (!labels.Active()) labels.Open();
  if (labels.IsEmpty()) return;
  dve::TDVEQuery& list = *FData.quhv_book_label_recs;
  const std::u16string reference = CurrentText(list, u"Reference");
  const std::u16string id = CurrentText(list, u"ID");
  pc_book->SetActivePageIndex(0);
  pc_bookChange(nullptr);
  // A label whose record is gone or filtered out views the first record.
  LocateOrFirst(*FData.quhv_book_data_recs, u"Reference", reference);
  // The view command runs while page 0 is active and its list stands on the wanted row; the return
  // to the labels must not come earlier.
  lb_book_data_recviewClick(nullptr);
  pc_book->SetActivePageIndex(1);
  pc_bookChange(nullptr);
  int32_t labelId = 0;
  // An empty ID does not parse, so the list then stays where the page change left it. Otherwise
  // First gives a fallback row in case the label is gone.
  if (platform::TryStrToInt(id, labelId) && list.Active() && !list.IsEmpty()) {
    list.First();
    (void)list.Locate(u"ID", platform::Variant(labelId), {});
  }
}

}  // namespace dovra
