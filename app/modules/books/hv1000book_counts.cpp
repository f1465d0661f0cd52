/*
 * Keeps the list's filter, its record count and the controls that depend on them in step. The
 * filter box and the find edit each supply a part of the condition, which books::ListFilter joins
 * and ApplyListFilter puts on the shared list query. After a find change book_count_recs reads the
 * resulting count and sets captions, tiles, letters and the empty-list strip from it. The filter
 * box's condition is kept in FWindow.vgs_list_filter, so it must be stored there before
 * ed_book_findChange runs. The alphabet bar moves within the filtered list without changing the
 * filter.
 */
#include "app/modules/books/hv1000book.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The record commands the count turns on and off.
constexpr const char16_t* kCountedCommands[] = {u"lb_book_data_recmod", u"lb_book_data_reclend",
                                                u"lb_book_data_recdel", u"lb_book_data_recview",
                                                u"lb_book_data_label",  u"bts_book_mod",
                                                u"bts_book_copy",       u"bts_book_lend",
                                                u"bts_book_del",        u"bts_book_view",
                                                u"bts_book_label",      u"bts_book_search",
                                                u"bts_book_like",       u"tb_recmod",
                                                u"tb_recdel",           u"tb_recview",
                                                u"tb_search",           u"tb_lend",
                                                u"lb_book_data_search"};

}  // namespace

// ---- Counting ----

void TBookPanel::book_count_recs(const std::u16string& vps_type) {
  const std::u16string& mode = FWindow.vgs_bookmode;
  const std::u16string word = FilteredWord(FWindow.TextByKey(u"lb_filteredyesno", 8100, 0));
  // The label names are built from the mode: disc reads lb_view_disc for the plural and
  // lb_disc_text1 for the singular.
  const std::u16string plural = platform::LowerCaseWide(Caption(u"lb_view_" + mode));
  const std::u16string singular = platform::LowerCaseWide(Caption(u"lb_" + mode + u"_text1"));
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  // A closed query counts as 0 records. This is a lambda because the count is taken again when
  // closing the find changes the list.
  auto count = [&list] { return list.Active() ? static_cast<int64_t>(list.RecordCount()) : 0; };
  int64_t n = count();
  // With the type N, as ed_book_findChange passes it, the bar stays open when a typed word matches
  // nothing, so the user can go on typing.
  if (n == 0 && vps_type == u"Y" && pn_book_find->Visible()) {
    // A re-run that leaves the find nothing: the bar closes, the list
    // comes back unfound.
    lb_book_data_searchClick(nullptr);
    n = count();
  }
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  std::u16string line = books::CountLine(n, separator, singular, plural);
  // The frame's total is touched just while the list page is showing, and it is hidden at 0
  // records.
  if (pn_book->Visible() && pc_book->ActivePageIndex() == 0 && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  pn_book_score->SetCaption(line);
  // Entry 0 of the filter box and a find text of blanks count as no filter.
  const bool filtered = cx_book_data_filter->ItemIndex() > 0 || !platform::Trim(ed_book_find->Text()).empty();
  lb_book_data_subcaption->SetCaption(MarkFiltered(line, word, filtered));
  for (const char16_t* name : kCountedCommands) SetEnabled(name, n > 0);
  // The report and the export wait for their chooser and their writer.
  const bool report = n > 0 && FWindow.FindForm(u"fm8100");
  const bool exports = n > 0 && FWindow.HasSlot(u"proc_export_views");
  for (const char16_t* name : {u"bts_book_report", u"tb_report", u"lb_book_data_report"}) SetEnabled(name, report);
  for (const char16_t* name : {u"bts_book_export", u"tb_export", u"lb_book_data_export"}) SetEnabled(name, exports);
  SetEnabled(u"tb_recnew", true);
  // The loop above has turned the search tile off at 0 records; with the find bar open it must
  // come back on, so the bar can still be closed from it. This has to stay after the loop.
  if (n == 0 && pn_book_find->Visible()) SetEnabled(u"bts_book_search", true);
  // The letters follow the view tile, whose state the loop above has just set; without that tile
  // they are off.
  const bool letters = ops::Control(Named(u"bts_book_view")) && ops::Control(Named(u"bts_book_view"))->Enabled();
  for (char16_t c = u'A'; c <= u'Z'; ++c) SetEnabled(u"bt_book_" + std::u16string(1, c), letters);
  // With the find bar open an empty picture view is kept, since a changed find text may bring
  // records back.
  if (n == 0) {
    SetEnabled(u"bt_book_image", false);
    // An emptied picture view goes back to the list, and says so.
    if (!pn_book_find->Visible() && View() == u"I") bt_book_imageClick(nullptr);
  } else {
    SetEnabled(u"bt_book_image", true);
  }
  if (View() == u"D") {
    if (n > 0) {
      pn_book_image_bottom->SetVisible(false);
      // The grid stays hidden while the query's controls are disabled, even when there are
      // records.
      gr_book_data->SetVisible(!list.ControlsDisabled() && pn_book->Visible());
      pn_book_deta_loaddata->SetCaption(Caption(u"lb_loaddata"));
    } else {
      pn_book_deta_loaddata->SetCaption(u"");
      pn_book_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
      gr_book_data->SetVisible(false);
      pn_book_image_bottom->SetVisible(true);
    }
  } else if (n == 0) {
    pn_book_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    pn_book_image_bottom->SetVisible(true);
  }
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_book");
}

// ---- The filter list ----

void TBookPanel::cx_book_data_filterChange(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Emptied before the find is toggled, so that a list filter built meanwhile does not pick up the
  // previous entry's condition.
  FWindow.vgs_list_filter.clear();
  if (pn_book_find->Visible())
    overview::proc_search_and_find(FWindow, FWindow.vgs_bookmode + u"_data",
                                   Caption(u"lb_view_" + FWindow.vgs_bookmode), Caption(u"mm_search"));
  const int32_t entry = cx_book_data_filter->ItemIndex();
  FWindow.vgs_list_filter = books::FilterCondition(Position(), entry, cx_book_data_filter->Text());
  // With the query running, the filter is applied directly and ed_book_findChange is skipped,
  // along with its count, column fitting and status change.
  if (FQueryRunning) {
    // The list query's run counts and fits the grid itself.
    dve::TDVEQuery& list = *FData.quhv_book_data_recs;
    if (list.Active()) ApplyListFilter(list, books::ListFilter(ed_book_find->Text(), FWindow.vgs_list_filter));
    return;
  }
  ed_book_findChange(nullptr);
  FocusList();
}

// ---- The find bar ----

void TBookPanel::ed_book_findChange(TObject*) {
  const std::u16string typed = ed_book_find->Text();
  const std::u16string clean = CleanFindText(typed);
  if (clean != typed) {
    // Written back: the edit's own change runs this again on the clean text.
    ed_book_find->SetText(clean);
    return;
  }
  // Paired with the closing proc_status call at the end; the early return above comes before both.
  FWindow.proc_status(1, u"R");
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  if (list.Active()) {
    // The bookmark is taken before the filter changes, so the current record can be found again if
    // it is still in the list.
    const platform::TBookmark mark = list.GetBookmark();
    ApplyListFilter(list, books::ListFilter(clean, FWindow.vgs_list_filter));
    if (!mark.empty() && list.BookmarkValid(mark)) {
      try {
        list.GotoBookmark(mark);
      } catch (const platform::Exception&) {
        list.First();  // filtered out
      }
    }
  }
  // N keeps the find bar open when nothing matches.
  book_count_recs(u"N");
  FWindow.ChangeColumnWidths(gr_book_data, false);
  FWindow.proc_status(0, u"G");
}

void TBookPanel::lb_book_data_searchClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (!pn_book->Visible()) lb_view_bookClick(nullptr);
  if (pc_book->ActivePageIndex() == 1) {
    pc_book->SetActivePageIndex(0);
    pc_bookChange(nullptr);
  }
  const std::u16string& mode = FWindow.vgs_bookmode;
  overview::proc_search_and_find(FWindow, mode + u"_data", Caption(u"lb_view_" + mode), Caption(u"mm_search"));
  FWindow.Update_Data_Image(mode, true);
}

void TBookPanel::bt_book_find_closeClick(TObject*) {
  if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_book_search"))) {
    ShowStorePicture(search->Picture(), u"im_metro_find");
    search->Repaint();
  }
  // The bar is hidden before the text is emptied, so the count that the edit's change sets off
  // already sees it closed.
  pn_book_find->SetVisible(false);
  ed_book_find->SetText(u"");
  FocusList();
}

void TBookPanel::bt_book_find_emptyClick(TObject*) {
  // Emptying the edit sets off ed_book_findChange, which filters the list again without a find
  // text.
  ed_book_find->SetText(u"");
  if (pn_book_find->Visible()) ops::FocusIfShowing(ed_book_find);
}

// ---- The alphabet bar ----

void TBookPanel::bt_book_AClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  // One handler serves the letter tiles and takes the letter from the sender: a tile captioned M
  // looks for M in the column that the current layout gives.
  const std::u16string caption = ops::Caption(dynamic_cast<platform::TComponent*>(sender));
  if (caption.empty()) return;
  LocateLetter(*FData.quhv_book_data_recs, books::AlphabetColumn(Position()), caption[0]);
}

// The order decides the outcome: a later call takes the focus from an earlier one, so an open find
// bar wins over the grid or the picture view.
void TBookPanel::FocusList() {
  if (gr_book_data->Visible()) ops::FocusIfShowing(gr_book_data);
  if (dg_book_image->Visible()) ops::FocusIfShowing(dg_book_image);
  if (pn_book_find->Visible()) ops::FocusIfShowing(ed_book_find);
}

}  // namespace dovra
