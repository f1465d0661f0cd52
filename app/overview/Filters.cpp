/*
 * Fills the filter combo above a module's list and toggles the find bars of the module lists and
 * the overview. load_filters_in_screen turns a view and a field index into entries:
 * FilterStatement builds a SELECT with one column named mytext and Values reads it, while
 * medication months, medication status and two fixed book entries have branches of their own. It
 * then runs the module's registered filter handler when the selection calls for it.
 * proc_search_and_find closes a bar that is visible and opens one that is hidden. The value
 * queries share quhv_syst_filters, so each is read out and closed before the next is set.
 */
#include "app/overview/Filters.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Menus.h"

namespace dovra::overview {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// A leading field's values: SELECT DISTINCT value AS mytext FROM ... WHERE
// ... ORDER BY value.
std::u16string Distinct(const std::u16string& value, const std::u16string& from, const std::u16string& where) {
  // The alias mytext is the column name Values reads. An empty condition leaves WHERE out: "a"
  // from "t" gives "SELECT DISTINCT a AS mytext FROM t ORDER BY a".
  return u"SELECT DISTINCT " + value + u" AS mytext FROM " + from + (where.empty() ? u"" : u" WHERE " + where) +
         u" ORDER BY " + value;
}

// The value of a look-up table joined to the history table by id.
std::u16string Joined(const std::u16string& value, const std::u16string& hist, const std::u16string& lookup,
                      const std::u16string& histId, const std::u16string& lookupId, const std::u16string& more) {
  // An inner join: look-up values no record uses are not offered, and records whose id has no
  // look-up row add nothing.
  return Distinct(value, hist + u", " + lookup, histId + u" = " + lookupId + (more.empty() ? u"" : u" AND " + more));
}

// The modes kept together in hv_book_hist, told apart by hv_book_hist_disc.
bool IsBookMode(const std::u16string& v) {
  return v == u"book" || v == u"disc" || v == u"film";
}
// The modes kept together in hv_comp_hist, told apart by hv_comp_hist_compwinepost.
bool IsCompMode(const std::u16string& v) {
  return v == u"comp" || v == u"wine" || v == u"post" || v == u"free";
}

// The view's module code for the handlers: the books' and collections'
// modes share their module's.
std::u16string ModuleOf(const std::u16string& view) {
  if (IsBookMode(view)) return u"book";
  if (IsCompMode(view)) return u"comp";
  return view;
}

// The table is refreshed before reading, so a setting changed elsewhere counts at once. A missing
// data module or an empty table reads as false.
bool MasterFlag(std::u16string_view field) {
  if (!dm9000 || !dm9000->tbhv_syst_master) return false;
  dve::TDVETable& m = *dm9000->tbhv_syst_master;
  if (!m.Active()) m.Open();
  m.Refresh();
  m.First();
  return !m.IsEmpty() && m.FieldByName(field)->AsBoolean();
}

// The statement's values, in its order.
std::vector<std::u16string> Values(const std::u16string& sql) {
  // The texts are copied out and the shared query closed again, so the caller may start another
  // statement while it goes through them.
  std::vector<std::u16string> values;
  dve::TDVEQuery& q = *dm9000->quhv_syst_filters;
  q.Close();
  q.SetSQLText(sql);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) values.push_back(q.FieldByName(u"mytext")->AsString());
  q.Close();
  return values;
}

// The medication months of a date field, newest first: the combo's captions
// and the raw "yyyy-mm" values.
void MedicationMonths(TMainWindowServices& w, const std::u16string& field, vcl::TComboBox& combo) {
  // DISTINCT works on whole dates, so 3 and 17 March 2024 arrive as two rows; the set merges them
  // into (2024, 3). The greater-than order puts the latest month first.
  std::set<std::pair<int, int>, std::greater<>> months;
  dve::TDVEQuery& q = *dm9000->quhv_syst_filters;
  q.Close();
  q.SetSQLText(u"SELECT DISTINCT " + field + u" AS mytext FROM hv_medc_hist WHERE hv_medc_hist_active_status = 0 AND " +
               field + u" IS NOT NULL");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(q.FieldByName(u"mytext")->AsDateTime(), year, month, day);
    months.emplace(year, month);
  }
  q.Close();
  // The raw values run one place behind the combo, which already holds its "no filter" entry:
  // combo item 1 belongs to backup item 0. Both lists must be filled in the same loop to keep that
  // step.
  auto* backup = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_medc_data_backup"));
  if (backup) backup->Items().Clear();
  for (const auto& [year, month] : months) {
    combo.Items().Add(w.proc_short_monthyearcaption(platform::EncodeDate(year, month, 1)));
    // The month is padded to two digits, so March 2024 is stored as "2024-03".
    std::u16string mm = platform::IntToStr(month);
    if (mm.size() < 2) mm = u"0" + mm;
    if (backup) backup->Items().Add(platform::IntToStr(year) + u"-" + mm);
  }
}

// A store picture onto a tile or a picture of the window.
void ShowPicture(platform::TComponent* target, const char16_t* name) {
  // A missing target or a name the store lacks leaves the picture as it was. A tile is invalidated
  // so that it repaints with the new one.
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  if (!target || !store.Contains(name)) return;
  if (auto* tile = dynamic_cast<pack::TMetroTile*>(target)) {
    tile->Picture().Assign(store.Picture(name));
    tile->Invalidate();
  } else if (auto* image = dynamic_cast<vcl::TImage*>(target)) {
    store.Picture(name).AssignTo(image->Picture());
  }
}

// The menu item's picture index (the menus carry no pictures here: kept
// on the item's tag for its menu to read).
void SetImageIndex(platform::TComponent* item, int32_t index) {
  if (item) item->SetTag(index);
}

// Moves a control and keeps its size.
void Place(platform::TComponent* c, int32_t left, int32_t top) {
  if (auto* control = ops::Control(c)) control->SetBounds(left, top, control->Width(), control->Height());
}

// One member of the module lists' find-bar family: its bar, label, edit and
// buttons are named after its stem (pn_<stem>_find, lb_<stem>_find, ...).
struct TFindBar {
  // The module's page; while it is hidden, ModuleFindBar does nothing.
  std::u16string Panel;
  std::u16string Bar;
  std::u16string Label;
  std::u16string Edit;
  std::u16string Clear;
  std::u16string Close;
  // The tile whose picture shows whether the bar is open.
  std::u16string Search;
  // Empty for a module that has no menu item for the search.
  std::u16string Menu;
  // The number of the form that the clear button's caption is taken from.
  int32_t RecordForm;
  std::u16string Grid;  // the list whose right edge places the tiles
  bool Pictures;        // the list switches between grid and pictures
};

// Module and stem differ where one page has several bars: "peop" with the stem "peop_anni" gives
// the panel pn_peop but the bar pn_peop_anni_find. The values below follow the field order of
// TFindBar.
TFindBar FindBarNamed(std::u16string_view module, std::u16string_view stem, std::u16string_view search,
                      std::u16string menu, int32_t recordForm, std::u16string_view grid, bool pictures) {
  const std::u16string s(stem);
  return TFindBar{u"pn_" + std::u16string(module),
                  u"pn_" + s + u"_find",
                  u"lb_" + s + u"_find",
                  u"ed_" + s + u"_find",
                  u"bt_" + s + u"_find_empty",
                  u"bt_" + s + u"_find_close",
                  std::u16string(search),
                  std::move(menu),
                  recordForm,
                  std::u16string(grid),
                  pictures};
}

// A view not listed here has no find bar, and the caller then does nothing.
std::optional<TFindBar> FindBarOf(TMainWindowServices& w, const std::u16string& view) {
  // The three views share one bar; only the menu item follows the mode, so "disc" in vgs_bookmode
  // gives mm_disc_deta_search.
  if (view == u"book_data" || view == u"disc_data" || view == u"film_data")
    return FindBarNamed(u"book", u"book", u"bts_book_search", u"mm_" + w.vgs_bookmode + u"_deta_search", 1110,
                        u"gr_book_data", true);
  if (view == u"docs_data")
    return FindBarNamed(u"docs", u"docs", u"bts_docs_search", u"mm_docs_deta_search", 1310, u"gr_docs_data", false);
  if (view == u"imag_data") return FindBarNamed(u"imag", u"imag", u"bts_imag_search", u"", 1310, u"gr_imag_data", true);
  if (view == u"todo_data")
    return FindBarNamed(u"todo", u"todo", u"bts_todo_search", u"mm_todo_deta_search", 1410, u"gr_todo_data", false);
  if (view == u"medc_data")
    return FindBarNamed(u"medc", u"medc", u"bts_medc_search", u"", 1110, u"gr_medc_data", false);
  // One bar for four views again, with the menu item named after vgs_compmode; the mode "free" has
  // none.
  if (view == u"comp_data" || view == u"wine_data" || view == u"post_data" || view == u"free_data")
    return FindBarNamed(u"comp", u"comp", u"bts_comp_search",
                        w.vgs_compmode == u"free" ? u"" : u"mm_" + w.vgs_compmode + u"_deta_search", 1810,
                        u"gr_comp_data", true);
  if (view == u"peop_data")
    return FindBarNamed(u"peop", u"peop_data", u"bts_peop_search", u"mm_peop_deta_search", 1210, u"gr_peop_data", true);
  if (view == u"peop_anni")
    return FindBarNamed(u"peop", u"peop_anni", u"bts_peop_anni_search", u"mm_peop_anni_search", 1210, u"gr_peop_anni",
                        false);
  if (view == u"bank_maint")
    return FindBarNamed(u"bank", u"bank_maint", u"bts_bank_maint_search", u"mm_bank_maint_search", 1510,
                        u"gr_bank_maint", false);
  return std::nullopt;
}

// A record form's component caption by key, from the form when it exists.
std::u16string RecordCaption(TMainWindowServices& w, int32_t form, const char16_t* name) {
  return TextByKey(w, name, form, 0);
}

// One call toggles: a visible bar is closed, a hidden one is set up from scratch and shown.
// Captions and places are set at each opening, so a changed language or grid width is taken up
// then.
void ModuleFindBar(TMainWindowServices& w, const std::u16string& view, const TFindBar& f,
                   const std::u16string& labelText) {
  if (!ops::Visible(w.Named(f.Panel))) return;
  platform::TComponent* bar = w.Named(f.Bar);
  platform::TComponent* menu = f.Menu.empty() ? nullptr : w.Named(f.Menu);
  const bool books = view == u"book_data" || view == u"disc_data" || view == u"film_data";
  const bool medication = view == u"medc_data";
  if (ops::Visible(bar)) {
    ShowPicture(w.Named(f.Search), u"im_metro_find");
    SetImageIndex(menu, 20);
    // The module's own handler runs while the bar is still visible; the bar is hidden afterwards
    // whether or not a handler is set.
    if (const auto& close = FindCloseHandler(w, view)) close(&w);
    ops::SetVisible(bar, false);
    // The medication view leaves btc_menu_006 alone, here and when the bar opens.
    if (!medication) ShowPicture(w.Named(u"btc_menu_006"), u"im_find");
  } else {
    ShowPicture(w.Named(f.Search), u"im_metro_find_delete");
    ops::SetCaption(w.Named(f.Clear), RecordCaption(w, f.RecordForm, u"bt_clear"));
    SetImageIndex(menu, 44);
    Place(w.Named(f.Label), 0, 4);
    Place(w.Named(f.Edit), 80, 1);
    int32_t right = 0;
    if (auto* grid = ops::Control(w.Named(f.Grid)); grid && grid->Visible()) right = grid->Left() + grid->Width();
    if (auto* close = ops::Control(w.Named(f.Close))) {
      // A grid at 10 with a width of 800 ends at 810: the close button goes to 670, or 673 for the
      // book views, and the clear button 150 further left, to 520 or 523. The close button must be
      // placed first, as the clear button is measured from it.
      close->SetBounds(right - (books ? 137 : 140), 1, close->Width(), close->Height());
      Place(w.Named(f.Clear), close->Left() - 150, 1);
    }
    // The bar opens with an empty word, so an earlier search does not carry over.
    ops::SetCaption(w.Named(f.Edit), u"");
    ops::SetCaption(w.Named(f.Label), labelText + u" :");
    ops::SetCaption(w.Named(f.Close), RecordCaption(w, 1110, u"bt_close") + u" [F3]");
    ops::SetVisible(bar, true);
    if (!medication) ShowPicture(w.Named(u"btc_menu_006"), u"im_find_stop");
    // Focus comes last, because a control in a hidden bar cannot take it.
    if (ops::Visible(bar)) ops::FocusIfShowing(w.Named(f.Edit));
  }
}

// The overview's bar takes over the whole page: opening hides the other tiles and shows the view
// and report tiles, still disabled. Closing ends in a page without entries, whatever was listed
// before.
void OverviewFindBar(TMainWindowServices& w, const std::u16string& labelText) {
  if (!ops::Visible(w.Named(u"pn_over"))) return;
  platform::TComponent* bar = w.Named(u"pn_over_find");
  // "TEMPOK" in this label's caption marks the way back from an opened hit. The grid is then kept
  // visible and, on opening, the word too.
  const bool returning = ops::Caption(w.Named(u"lb_tempmeteo")).find(u"TEMPOK") != std::u16string::npos;
  const std::u16string none = ops::Caption(w.Named(u"lb_plan_entry_null"));
  platform::TComponent* total = w.Named(u"lb_apps_recs_total");
  if (ops::Visible(bar)) {
    ShowPicture(w.Named(u"bts_over_search"), u"im_metro_find");
    if (!returning) {
      ops::SetVisible(w.Named(u"gr_over_data_123"), false);
      if (const auto& back = FindCloseHandler(w, u"apps_page_back")) back(&w);
    }
    ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), u"");
    // A registered handler has to hide the bar itself; only without one is it hidden here.
    if (const auto& close = FindCloseHandler(w, u"over_data"))
      close(&w);
    else
      ops::SetVisible(bar, false);
    ops::SetEnabled(w.Named(u"bts_over_report"), false);
    ops::SetEnabled(w.Named(u"bts_over_view"), false);
    // Set after the handlers have run, so the no-entries text stands whatever they wrote.
    ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), none);
    ops::SetCaption(w.Named(u"pn_over_score"), none);
    ops::SetCaption(total, u"");
    ops::SetVisible(total, false);
    return;
  }
  ops::SetCaption(w.Named(u"lb_imt_apps_page_title"), ops::Caption(w.Named(u"lb_dovrasearch")));
  ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), none);
  ops::SetCaption(w.Named(u"pn_over_score"), none);
  ops::SetCaption(total, u"");
  ops::SetVisible(total, false);
  // The old panel gives way, so the other one can fill the page.
  ops::SetVisible(w.Named(u"pn_over_old"), false);
  if (auto* metro = ops::Control(w.Named(u"pn_over_metro"))) {
    metro->SetAlign(vcl::alClient);
    metro->SetVisible(true);
  }
  // The search tile is hidden along with the rest, so the bar is then closed by its own button or
  // another command.
  for (const char16_t* name :
       {u"bt_communities", u"bts_over_version", u"bts_over_cloud", u"bts_over_email", u"bts_over_webs",
        u"bts_over_syst", u"bts_over_whoami", u"bts_over_language", u"bts_over_about", u"bts_over_free",
        u"bts_over_movePC", u"bts_over_history", u"bts_over_new", u"bts_over_googlemap", u"bts_over_meteo2",
        u"bts_over_info", u"bts_over_mess", u"bts_over_search"})
    ops::SetVisible(w.Named(name), false);
  ops::SetEnabled(w.Named(u"bts_over_cloud"), false);
  for (const char16_t* name : {u"bts_over_report", u"bts_over_view"}) {
    ops::SetVisible(w.Named(name), true);
    ops::SetEnabled(w.Named(name), false);
  }
  ops::SetCaption(w.Named(u"lb_meteo_check"), u"No");
  if (!returning) ops::SetVisible(w.Named(u"gr_over_data_123"), false);
  ShowPicture(w.Named(u"bts_over_search"), u"im_metro_find_delete");
  ShowPicture(w.Named(u"imt_over_show"), u"im_over_search");
  ops::SetCaption(w.Named(u"bt_over_find_empty"), RecordCaption(w, 1310, u"bt_clear"));
  // Coming back from a hit the word stays beside its hits.
  if (!returning) ops::SetCaption(w.Named(u"ed_over_globsearch"), u"");
  Place(w.Named(u"lb_over_find"), 0, 4);
  ops::SetCaption(w.Named(u"lb_over_find"), labelText + u" :");
  Place(w.Named(u"ed_over_globsearch"), 80, 1);
  Place(w.Named(u"cx_over_search"), 220, 1);
  if (auto* bottom = ops::Control(w.Named(u"pn_over_data_bottom_text"))) {
    // Measured from the right edge of the bottom text: with that edge at 900 the clear button goes
    // to 763 and the search button to 613.
    const int32_t right = bottom->Left() + bottom->Width();
    Place(w.Named(u"bt_over_find_empty"), right - 137, 1);
    Place(w.Named(u"bt_over_globsearch"), right - 137 - 150, 1);
  }
  ops::SetVisible(bar, true);
  bool toGrid = false;
  // The hits table is looked at only on the way back from a hit. A fresh search starts in the
  // edit, even if rows of an earlier one remain.
  if (returning && dm9000 && dm9000->tbhv_syst_globsearch) {
    dve::TDVETable& hits = *dm9000->tbhv_syst_globsearch;
    if (!hits.Active()) hits.Open();
    toGrid = !hits.IsEmpty();
  }
  // The name may belong to a tile or to a plain button, and each has a SetDefault of its own, so
  // both are tried.
  auto setDefault = [&w](const char16_t* name, bool on) {
    platform::TComponent* c = w.Named(name);
    if (auto* tile = dynamic_cast<pack::TMetroTile*>(c)) tile->SetDefault(on);
    if (auto* button = dynamic_cast<vcl::TButton*>(c)) button->SetDefault(on);
  };
  auto focus = [&w](const char16_t* name) { ops::FocusIfShowing(w.Named(name)); };
  // With hits the focus goes to the grid and the default to the view tile, otherwise to the edit
  // and the search button. The other one is switched off each time, so only one of the two holds
  // the default.
  if (toGrid) {
    focus(u"gr_over_data_123");
    setDefault(u"bts_over_view", true);
    setDefault(u"bt_over_globsearch", false);
  } else {
    focus(u"ed_over_globsearch");
    setDefault(u"bt_over_globsearch", true);
    setDefault(u"bts_over_view", false);
  }
}

}  // namespace

std::u16string FilterStatement(const std::u16string& view, int32_t index, const std::u16string& docsMode,
                               bool openOnly) {
  if (IsBookMode(view)) {
    const std::u16string mode = u"rhi.hv_book_hist_disc = " + FilterLiteral(view);
    // Builds the names from one table name: hv_book_author, rau and author select
    // rau.hv_book_author_desc where rhi.hv_book_hist_author_id = rau.hv_book_author_id. It works
    // only for look-up tables that follow this naming; the owner table does not, so case 5 is
    // written out.
    auto lookup = [&](const std::u16string& table, const std::u16string& alias, const std::u16string& key) {
      return Joined(alias + u"." + table + u"_desc", u"hv_book_hist rhi", table + u" " + alias,
                    u"rhi.hv_book_hist_" + key + u"_id", alias + u"." + table + u"_id", mode);
    };
    switch (index) {
      case 1:
        return lookup(u"hv_book_author", u"rau", u"author");
      case 2:
        return lookup(u"hv_book_bookform", u"bfm", u"bookform");
      case 3:
        return lookup(u"hv_book_content", u"bco", u"content");
      case 4:
        return lookup(u"hv_book_series", u"rse", u"series");
      case 5:
        return Joined(u"bso.hv_syst_owner_desc", u"hv_book_hist rhi", u"hv_syst_owner bso",
                      u"rhi.hv_book_hist_owner_id", u"bso.hv_syst_owner_id", mode);
      default:
        return {};
    }
  }
  if (IsCompMode(view)) {
    // Kept without an alias, because the year statement reads the table under its own name; the
    // joined ones put "dci." or "chi." in front.
    const std::u16string mode = u"hv_comp_hist_compwinepost = " + FilterLiteral(view);
    switch (index) {
      case 1:
        return Joined(u"dcc.hv_comp_catg_desc", u"hv_comp_hist dci", u"hv_comp_catg dcc", u"dci.hv_comp_hist_catg_id",
                      u"dcc.hv_comp_catg_id", u"dci." + mode);
      case 2:
        return Distinct(u"hv_comp_hist_year", u"hv_comp_hist", mode);
      case 3:
        return Joined(u"bso.hv_syst_owner_desc", u"hv_comp_hist chi", u"hv_syst_owner bso",
                      u"chi.hv_comp_hist_owner_id", u"bso.hv_syst_owner_id", u"chi." + mode);
      default:
        return {};
    }
  }
  if (view == u"peop") {
    // No further condition here: the values come from all people records.
    switch (index) {
      case 2:
        return Joined(u"pca.hv_peop_catg_desc", u"hv_peop_hist phi", u"hv_peop_catg pca", u"phi.hv_peop_hist_catg_id",
                      u"pca.hv_peop_catg_id", u"");
      case 3:
        return Joined(u"bso.hv_syst_owner_desc", u"hv_peop_hist phi", u"hv_syst_owner bso",
                      u"phi.hv_peop_hist_owner_id", u"bso.hv_syst_owner_id", u"");
      default:
        return {};
    }
  }
  if (view == u"docs") {
    const std::u16string mode = u"hv_docs_hist_docspass_info = " + FilterLiteral(docsMode);
    switch (index) {
      case 0:
        return Distinct(u"hv_docs_hist_docdesc", u"hv_docs_hist", mode);
      case 1:
        return Distinct(u"hv_docs_hist_doctype", u"hv_docs_hist", mode);
      case 2:
        // Mode "D" lists the institution names; any other mode lists the websites.
        return Distinct(docsMode == u"D" ? u"hv_docs_hist_inst_name" : u"hv_docs_hist_pass_website", u"hv_docs_hist",
                        mode);
      case 3:
        return Joined(u"dca.hv_docs_catg_desc", u"hv_docs_hist dhi", u"hv_docs_catg dca", u"dhi.hv_docs_hist_catg_id",
                      u"dca.hv_docs_catg_id", u"dhi." + mode);
      case 4:
        return Joined(u"bso.hv_syst_owner_desc", u"hv_docs_hist dhi", u"hv_syst_owner bso",
                      u"dhi.hv_docs_hist_owner_id", u"bso.hv_syst_owner_id", u"dhi." + mode);
      default:
        return {};
    }
  }
  if (view == u"todo") {
    const std::u16string open = openOnly ? u"hv_todo_hist_outstand = TRUE" : u"";
    // The alias is added only when there is a condition. A lone "thi." would not be empty, so
    // Joined would append it after AND and the statement would fail.
    const std::u16string aliased = openOnly ? u"thi." + open : u"";
    switch (index) {
      case 0:
        return Distinct(u"hv_todo_hist_desc", u"hv_todo_hist", open);
      case 1:
        return Joined(u"tty.hv_todo_type_desc", u"hv_todo_hist thi", u"hv_todo_type tty", u"thi.hv_todo_hist_type_id",
                      u"tty.hv_todo_type_id", aliased);
      case 2:
        return Joined(u"bso.hv_syst_owner_desc", u"hv_todo_hist thi", u"hv_syst_owner bso",
                      u"thi.hv_todo_hist_owner_id", u"bso.hv_syst_owner_id", aliased);
      default:
        return {};
    }
  }
  if (view == u"medc") {
    // Every medication list, the months included, is limited to records with status 0.
    const std::u16string active = u"hv_medc_hist_active_status = 0";
    switch (index) {
      case 1:
        return Distinct(u"hv_medc_hist_desc", u"hv_medc_hist", active);
      case 2:
        return Distinct(u"hv_medc_hist_illness_desc", u"hv_medc_hist", active);
      case 5:
        // The owner hangs on the prescription row, not on the medication itself, so two joins are
        // needed. Joined makes only one, hence the statement written out, with the status
        // condition repeated under its alias.
        return u"SELECT DISTINCT ton.hv_syst_owner_desc AS mytext FROM hv_medc_hist tme, hv_syst_owner ton, "
               u"hv_medc_recept tmr WHERE tme.hv_medc_hist_recept_id = tmr.hv_medc_recept_id AND "
               u"tmr.hv_medc_recept_owner_id = ton.hv_syst_owner_id AND tme.hv_medc_hist_active_status = 0 "
               u"ORDER BY ton.hv_syst_owner_desc";
      default:
        return {};
    }
  }
  return {};
}

// The view is reduced to its module first, so "book", "disc" and "film" share one slot: setting it
// for one replaces it for all three. The first use creates an empty slot.
TMainWindowServices::TNotifySlot& FilterHandler(TMainWindowServices& w, const std::u16string& view) {
  return State(w).FilterHandlers[ModuleOf(view)];
}

// Keyed by the full name without reduction, so "disc_data" and "book_data" have separate slots.
// The overview also uses it for "over_data" and "apps_page_back".
TMainWindowServices::TNotifySlot& FindCloseHandler(TMainWindowServices& w, const std::u16string& view) {
  return State(w).FindCloseHandlers[view];
}

// With do_change the combo falls back to "no filter" and the handler runs in any case. Without it
// this is a refill that tries to keep the user's choice.
void load_filters_in_screen(TMainWindowServices& w, vcl::TComboBox& vpc_combo, const std::u16string& vps_view,
                            int32_t vpi_index, bool do_change) {
  if (!dm9000) return;
  // Decided once at the start, so the end matches the beginning even if vgb_busy changes in
  // between. Inside a busy caller the status is left alone.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  // Text and index are read before the list is cleared, since clearing loses them.
  const std::u16string remembered = vpc_combo.Text();
  const int32_t rememberedIndex = vpc_combo.ItemIndex();
  vpc_combo.Items().Clear();
  // Entry 0 always stands for "no filter", so real values begin at 1.
  vpc_combo.Items().Add(ops::Caption(w.Named(u"lb_filter_empty")));
  vpc_combo.SetItemIndex(0);

  bool listed = false;
  if (vps_view == u"medc" && (vpi_index == 0 || vpi_index == 3)) {
    MedicationMonths(w, vpi_index == 0 ? u"hv_medc_hist_poso_date_begin" : u"hv_medc_hist_poso_date_end", vpc_combo);
    listed = true;
  } else if (vps_view == u"medc" && vpi_index == 4) {
    // The single status entry is offered only when at least one record with status 0 exists.
    if (!Values(u"SELECT DISTINCT hv_medc_hist_active_status AS mytext FROM hv_medc_hist WHERE "
                u"hv_medc_hist_active_status = 0")
             .empty())
      vpc_combo.Items().Add(ops::Caption(w.Named(u"lb_medc_status")));
    listed = true;
  } else if (IsBookMode(vps_view) && vpi_index == 6) {
    // Two fixed texts, with no query behind them.
    vpc_combo.Items().Add(TextByKey(w, u"cx_sett_glob_mt_clean", 1090, 10));
    vpc_combo.Items().Add(TextByKey(w, u"cx_sett_glob_mt_clean", 1090, 11));
    listed = true;
  } else if (const std::u16string sql =
                 FilterStatement(vps_view, vpi_index, w.vgs_docsmode, MasterFlag(u"hv_syst_master_todo_open_only"));
             !sql.empty()) {
    // One refill of the list for all values: a combo rebuilt per value
    // takes seconds for a column of 10,000 distinct texts.
    const platform::TStringsUpdate update(vpc_combo.Items());
    for (const std::u16string& value : Values(sql)) vpc_combo.Items().Add(value);
    listed = true;
  }

  int32_t selected = 0;
  // The earlier choice is found by its text, as its place may have moved: "B" at 2 is found again
  // at 3 when a new value sorts before it. Of equal texts the first one is taken.
  if (!do_change && rememberedIndex != 0)
    for (int32_t i = 1; i < vpc_combo.Items().Count(); ++i)
      if (vpc_combo.Items().Get(i) == remembered) {
        selected = i;
        break;
      }
  vpc_combo.SetItemIndex(selected);
  // A choice that was kept needs no handler call. If it is gone, or there was none, the list must
  // be filtered anew without it. A field without any list runs the handler only on do_change.
  if (do_change || (listed && selected == 0))
    if (const auto& handler = FilterHandler(w, vps_view)) handler(&vpc_combo);
  if (bracket) w.proc_status(0, u"G");
}

void proc_search_and_find(TMainWindowServices& w, const std::u16string& vps_view, const std::u16string&,
                          const std::u16string& vps_text2) {
  // The books form's texts first: its close tile's caption is used below.
  if (vcl::TForm* books = w.FindForm(u"fm1110")) w.proc_search_all_multi_text(1110, 0, books);
  // The overview has a bar of its own kind and is handled apart. Other views go through FindBarOf,
  // and one it does not know changes nothing here.
  if (vps_view == u"over_data") {
    OverviewFindBar(w, vps_text2);
    return;
  }
  if (const std::optional<TFindBar> bar = FindBarOf(w, vps_view)) ModuleFindBar(w, vps_view, *bar, vps_text2);
}

}  // namespace dovra::overview
