/*
 * Narrows the contacts and anniversaries lists and jumps within the contacts by letter. The
 * contacts list has two conditions: the filter entry's, kept in the window's vgs_list_filter, and
 * the word test of the find edit. The filter and find handlers both join the two with
 * ListFilterText, so a change of one keeps the other; the anniversaries have a word test alone.
 * The close and empty commands do no filtering themselves: they clear the edit, whose change
 * handler filters, counts and then sets the column widths.
 */
#include "app/modules/people/hv1000peop.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The layout's key column, which the filter list and the letters use.
std::u16string KeyColumn(int32_t layout) {
  // Layouts other than 2 and 3 fall to the name; PeopleFilterCondition turns those away before it
  // asks.
  return layout == 2 ? u"category" : layout == 3 ? u"owner" : u"PeopName";
}

// The find handler and the filter handler both test these columns, so the word test is the same
// whichever of them runs.
const std::vector<std::u16string> kWordColumns = {u"PeopName",  u"PeopAdress1", u"PeopCity",
                                                  u"Reference", u"Owner",       u"Category"};

// The anniversaries' word test over the name and the owner.
std::u16string AnniversaryWordTest(const std::u16string& findText) {
  // Both sides are lowered, so case does not count: " Ann " becomes "ann" and the pattern "%ann%",
  // looked for in either column. Blank text gives an empty condition.
  const std::u16string t = platform::LowerCaseWide(platform::Trim(findText));
  if (t.empty()) return {};
  const std::u16string like = FilterLiteral(u"%" + t + u"%");
  return u"lower(Name) LIKE " + like + u" OR lower(Owner) LIKE " + like;
}

// A null or another kind of component is passed over, and a store without the picture leaves the
// tile's old one in place.
void FindPicture(platform::TComponent* tile) {
  if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(tile)) {
    const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
    if (store.Contains(u"im_metro_find")) search->Picture().Assign(store.Picture(u"im_metro_find"));
    search->Repaint();
  }
}

}  // namespace

std::u16string PeopleFilterCondition(int32_t layout, int32_t entry, const std::u16string& value) {
  // Entry -1, a combo box with nothing chosen, counts as no filter, like entry 0. Layout 2 with
  // entry 1 and "Family" asks for the category "Family"; the same entry on layout 1 gives an empty
  // condition.
  if (entry < 1 || (layout != 2 && layout != 3)) return {};
  return ListFilterCondition(KeyColumn(layout), value);
}

// ---- The filter list ----

void TPeoplePanel::cx_peop_data_filterChange(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // The old condition goes first, so a find change caused by the call below does not run with the
  // previous entry's filter.
  FWindow.vgs_list_filter.clear();
  if (pn_peop_data_find->Visible() && !FQueryRunning)
    overview::proc_search_and_find(FWindow, u"peop_data", Caption(u"lb_view_peop"), Caption(u"mm_search"));
  FWindow.vgs_list_filter =
      PeopleFilterCondition(Position(), cx_peop_data_filter->ItemIndex(), cx_peop_data_filter->Text());
  // During a list run the condition is only put on an open list; status, counts, column widths and
  // focus are skipped. Otherwise the find handler does the whole pass.
  if (FQueryRunning) {
    dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
    if (list.Active())
      ApplyListFilter(list, ListFilterText(FindWordTest(CleanFindText(ed_peop_data_find->Text()), kWordColumns),
                                           FWindow.vgs_list_filter));
    return;
  }
  ed_peop_data_findChange(nullptr);
  FocusList();
}

// ---- The find bars ----

void TPeoplePanel::ed_peop_data_findChange(TObject*) {
  const std::u16string typed = ed_peop_data_find->Text();
  const std::u16string clean = CleanFindText(typed);
  if (clean != typed) {
    // Written back: the edit's own change runs this again on the clean text.
    ed_peop_data_find->SetText(clean);
    return;
  }
  FWindow.proc_status(1, u"R");
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  // The condition is in place before the count and the column widths, so both work on the narrowed
  // list. A closed list skips just this step; the status set above is still put back at the end.
  if (list.Active()) ApplyListFilter(list, ListFilterText(FindWordTest(clean, kWordColumns), FWindow.vgs_list_filter));
  peop_data_count_recs(u"N");
  FWindow.ChangeColumnWidths(gr_peop_data, false);
  FWindow.proc_status(0, u"G");
}

void TPeoplePanel::ed_peop_anni_findChange(TObject*) {
  const std::u16string typed = ed_peop_anni_find->Text();
  const std::u16string clean = CleanFindText(typed);
  if (clean != typed) {
    ed_peop_anni_find->SetText(clean);
    return;
  }
  FWindow.proc_status(1, u"R");
  dve::TDVEQuery& list = *FData.quhv_peop_anni_recs;
  if (list.Active()) ApplyListFilter(list, AnniversaryWordTest(clean));
  peop_anni_count_recs(u"N");
  FWindow.ChangeColumnWidths(gr_peop_anni, false);
  FWindow.proc_status(0, u"G");
}

void TPeoplePanel::lb_peop_data_searchClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 0) {
    pc_peop->SetActivePageIndex(0);
    pc_peopChange(nullptr);
  }
  overview::proc_search_and_find(FWindow, u"peop_data", Caption(u"lb_view_peop"), Caption(u"mm_search"));
  FWindow.Update_Data_Image(u"peop", true);
}

void TPeoplePanel::lb_peop_anni_searchClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (!pn_peop->Visible()) lb_view_peopClick(nullptr);
  if (pc_peop->ActivePageIndex() != 1) {
    pc_peop->SetActivePageIndex(1);
    pc_peopChange(nullptr);
  }
  overview::proc_search_and_find(FWindow, u"peop_anni", Caption(u"mm_peop_anni"), Caption(u"mm_search"));
}

void TPeoplePanel::bt_peop_data_find_closeClick(TObject*) {
  FindPicture(Named(u"bts_peop_search"));
  pn_peop_data_find->SetVisible(false);
  // The emptied text drops the word test, while the filter entry's condition in vgs_list_filter
  // stays.
  ed_peop_data_find->SetText(u"");
  FocusList();
}

void TPeoplePanel::bt_peop_anni_find_closeClick(TObject*) {
  FindPicture(Named(u"bts_peop_anni_search"));
  pn_peop_anni_find->SetVisible(false);
  ed_peop_anni_find->SetText(u"");
  FocusList();
}

void TPeoplePanel::bt_peop_data_find_emptyClick(TObject*) {
  ed_peop_data_find->SetText(u"");
  // The bar stays open for the next word; a hidden one gets no focus.
  if (pn_peop_data_find->Visible()) ops::FocusIfShowing(ed_peop_data_find);
}

void TPeoplePanel::bt_peop_anni_find_emptyClick(TObject*) {
  ed_peop_anni_find->SetText(u"");
  if (pn_peop_anni_find->Visible()) ops::FocusIfShowing(ed_peop_anni_find);
}

// ---- The alphabet bar ----

void TPeoplePanel::bt_peop_AClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  const std::u16string caption = ops::Caption(dynamic_cast<platform::TComponent*>(sender));
  // The letter is taken from caption[0] below, so there must be at least one character.
  if (caption.empty()) return;
  const int32_t layout = Position();
  // The letter is looked for in the column the layout is keyed on: on layout 3 a tile "M" looks in
  // Owner.
  LocateLetter(*FData.quhv_peop_data_recs,
               layout == 2   ? u"Category"
               : layout == 3 ? u"Owner"
                             : u"Peopname",
               caption[0]);
}

}  // namespace dovra
