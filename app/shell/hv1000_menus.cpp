// The modules' record commands as menu items of the model (the menu itself
// is never on screen): their reset to off with the translated captions of
// the books' menu lent to music and films, the global report and search
// entries enabled by the counts, the shortcuts that belong to the module
// shown, and the bank module hidden or shown by its setting.
#include <array>

#include "app/shell/StartScreen.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// The VCL stores a shortcut as the key code plus 16384 for Ctrl, so 16462 is 16384 + 78, the code
// of N; the others add 77 (M), 68 (D) and 86 (V).
constexpr vcl::TShortCut kCtrlN = 16462, kCtrlM = 16461, kCtrlD = 16452, kCtrlV = 16470;

// The books' items whose captions music and films take, with the design's
// English captions.
struct TItem {
  // Ending is joined to the medium's prefix: deta_new becomes mm_book_deta_new, mm_disc_deta_new
  // and mm_film_deta_new.
  std::u16string_view Ending, Caption, Hint;
};
// DesignModelMenus creates items from this table and proc_block_menu copies captions by it. A new
// row therefore adds an item for all three media, and the books' caption later replaces the one
// given here for music and films, unless proc_block_menu skips that ending.
constexpr TItem kMediaItems[] = {
    {u"deta_show_page", u"Show the list", u"Shows the list of the records"},
    {u"label_show_page", u"Show the labels", u"Shows the labels to print"},
    {u"deta_new", u"New", u"Adds a record"},
    {u"deta_mod", u"Modify", u"Changes the record"},
    {u"deta_view", u"View", u"Shows the record"},
    {u"deta_del", u"Delete", u"Deletes the record"},
    {u"deta_lend", u"Lend", u"Lends the item"},
    {u"deta_export", u"Export", u"Exports the list"},
    {u"deta_report", u"Report", u"Prints a report"},
    {u"deta_search", u"Search", u"Searches the list"},
    {u"deta_import", u"Import", u"Imports records"},
    {u"deta_label", u"Labels", u"Shows the labels"},
    {u"deta", u"Details", u"The list of the records"},
    {u"label", u"Labels", u"The labels to print"},
    {u"label_print", u"Print labels", u"Prints the labels"},
    {u"label_toggle_yn", u"Mark", u"Marks the label to print or not"},
    {u"label_delete_hist", u"Clear", u"Clears the labels"},
    {u"label_deta", u"Back to the list", u"Back to the list"},
    {u"label_first", u"First", u"First record"},
    {u"label_prev", u"Previous", u"Previous record"},
    {u"label_next", u"Next", u"Next record"},
    {u"label_last", u"Last", u"Last record"},
};

// The bank is absent because its commands are named by page (mm_bank_1acc_new) and not with
// _deta_; the code that walks this list handles the bank's names in a separate step.
constexpr std::u16string_view kRecordModules[] = {u"todo", u"book", u"disc", u"film", u"peop",
                                                  u"docs", u"comp", u"wine", u"post", u"plan"};

// proc_block_menu picks from this list by name: the reports, the searches and mm_bank_maint_search
// are switched off there, while the mm_view_ entries keep their state.
constexpr std::u16string_view kGlobalEntries[] = {
    u"mm_reps_book",         u"mm_reps_disc",        u"mm_reps_film",        u"mm_reps_peop",   u"mm_reps_docs",
    u"mm_reps_todo",         u"mm_reps_comp",        u"mm_reps_wine",        u"mm_reps_post",   u"mm_reps_bank",
    u"mm_reps_plan",         u"mm_reps_inet",        u"mm_search_book",      u"mm_search_disc", u"mm_search_film",
    u"mm_search_peop",       u"mm_search_peop_deta", u"mm_search_peop_anni", u"mm_search_docs", u"mm_search_todo",
    u"mm_search_bank",       u"mm_search_comp",      u"mm_search_wine",      u"mm_search_post", u"mm_search_bank_maint",
    u"mm_bank_maint_search", u"mm_view_disc",        u"mm_view_film",        u"mm_view_bank"};

// Gives null both for an unknown name and for a component that is no menu item, so the callers
// test the result before using it.
vcl::TMenuItem* Item(Tfm1000& w, std::u16string_view name) {
  return dynamic_cast<vcl::TMenuItem*>(w.Named(name));
}

// Does nothing unless both items exist. With hint false the target takes the caption but keeps its
// own hint.
void CopyItem(Tfm1000& w, std::u16string_view to, std::u16string_view from, bool hint) {
  vcl::TMenuItem* t = Item(w, to);
  const vcl::TMenuItem* f = Item(w, from);
  if (!t || !f) return;
  t->SetCaption(f->Caption());
  if (hint) t->SetHint(f->Hint());
}

}  // namespace

// The order of the loops matters, because item leaves a name that already exists alone: the media
// items come first with their captions, and the later loops fill in the names still free.
void Tfm1000::DesignModelMenus() {
  using vcl::Make;
  auto item = [&](const std::u16string& name, std::u16string_view caption, std::u16string_view hint,
                  vcl::TShortCut shortCut = 0) {
    // The first item made under a name wins; a later call changes neither its caption nor its
    // shortcut.
    if (FindComponent(name)) return;
    Make<TMenuItem>(name, this,
                    {.Caption = std::u16string(caption),
                     .Hint = std::u16string(hint),
                     .TextRole = vcl::trByCode,
                     .ShortCut = shortCut});
  };
  for (std::u16string_view media : {u"book", u"disc", u"film"})
    for (const TItem& i : kMediaItems)
      item(u"mm_" + std::u16string(media) + u"_" + std::u16string(i.Ending), i.Caption, i.Hint);
  const std::pair<std::u16string_view, vcl::TShortCut> commands[] = {
      {u"deta_new", kCtrlN}, {u"deta_mod", kCtrlM}, {u"deta_del", kCtrlD}, {u"deta_view", kCtrlV}};
  // For book, disc and film the first loop has already taken these names, so the calls return
  // early and the captions stay; their keys come from SetModuleShortcuts. The other modules get an
  // item with an empty caption and the key.
  for (std::u16string_view module : kRecordModules)
    for (const auto& [ending, key] : commands)
      item(u"mm_" + std::u16string(module) + u"_" + std::u16string(ending), u"", u"", key);
  // substr(4) cuts "deta" from the ending and leaves "_new", which gives mm_bank_1acc_new and
  // mm_bank_maint_new.
  for (std::u16string_view page : {u"1acc", u"maint"})
    for (const auto& [ending, key] : commands)
      item(u"mm_bank_" + std::u16string(page) + std::u16string(ending.substr(4)), u"", u"", key);
  item(u"mm_bank_acts_view", u"View", u"", kCtrlV);
  for (std::u16string_view entry : kGlobalEntries) item(std::u16string(entry), u"", u"");
  item(u"mm_inet", u"Internet", u"");
  // The classic layer's entries the bank setting moves.
  auto panel = [&](const char16_t* name, platform::TRect at) {
    // The rectangle carries left, top, width and height here, not two corners: {0, 208, 120, 20}
    // is a row 20 high that starts at 208.
    Make<TPanel>(name, pn_dovra, {.Bounds = {at.Left, at.Top, at.Right, at.Bottom}, .TextRole = vcl::trByCode});
  };
  // The rows lie 25 apart: bank at 208, plan at 233, inet at 258. ApplyFinanceBlock computes the
  // same tops when the bank is shown, so change both together.
  panel(u"sb_view_bank", {0, 208, 120, 20});
  panel(u"lb_view_bank", {0, 213, 120, 14});
  panel(u"sb_view_plan", {0, 233, 120, 20});
  panel(u"lb_view_plan", {0, 238, 120, 14});
  panel(u"sb_view_inet", {0, 258, 120, 20});
  panel(u"lb_view_inet", {0, 263, 120, 14});
  panel(u"pn_bts_buttons", {0, 300, 600, 60});
  // These panels lie inside pn_bts_buttons, so that one has to be made first. The lefts go up by
  // 60, the step ApplyFinanceBlock uses; asp_10013a shares the place of bts_bank at 300.
  for (const auto& [name, left] : std::array<std::pair<const char16_t*, int32_t>, 6>{{{u"bts_bank", 300},
                                                                                      {u"bts_plan", 360},
                                                                                      {u"bts_tool", 420},
                                                                                      {u"bts_help", 480},
                                                                                      {u"bts_lock", 540},
                                                                                      {u"asp_10013a", 300}}})
    Make<TPanel>(name, NamedAs<TPanel>(u"pn_bts_buttons"), {.Bounds = {left, 0, 56, 56}, .TextRole = vcl::trByCode});
  panel(u"btc_menu_bank", {0, 400, 60, 20});
}

// Works from off to on: commands and global entries are disabled first, then entries come back
// where a table holds rows and, for most modules, the total is above zero. The totals are read
// from the labels on screen, so those must be filled before the call.
void Tfm1000::proc_block_menu() {
  auto off = [this](std::u16string_view name) {
    if (vcl::TMenuItem* i = Item(*this, name)) i->SetEnabled(false);
  };
  // 1, 3, 5: every record command off.
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    auto* item = dynamic_cast<TMenuItem*>(Components(i));
    if (!item) continue;
    const std::u16string& n = item->Name();
    // The infixes need an underscore on both sides: mm_search_peop_deta does not match here and is
    // switched off with the global entries further down.
    const bool record = n.find(u"_deta_") != std::u16string::npos || n.find(u"_label_") != std::u16string::npos ||
                        n.find(u"_1acc_") != std::u16string::npos || n.find(u"_maint_") != std::u16string::npos ||
                        n.find(u"_anni_") != std::u16string::npos || n.starts_with(u"mm_bank_acts_");
    // Commands ending in _deta_new or _show_page keep their state, since adding and listing need
    // no existing record. mm_bank_1acc_new ends differently and does go off.
    if (record && !n.ends_with(u"_deta_new") && !n.ends_with(u"_show_page")) item->SetEnabled(false);
  }
  // 2. The books' translated captions serve music and films.
  CopyItem(*this, u"mm_book_deta_label", u"mm_book_label", true);
  // Must run before the media loop, which takes the caption of mm_book_label_deta for music and
  // films.
  CopyItem(*this, u"mm_book_label_deta", u"mm_book_deta", true);
  for (std::u16string_view media : {u"disc", u"film"}) {
    const std::u16string m(media);
    for (const TItem& i : kMediaItems) {
      const std::u16string ending(i.Ending);
      // The first two endings are filled after this loop from the medium's own items; the import
      // of music keeps its own caption.
      if (ending == u"deta_label" || ending == u"label_deta" || (ending == u"deta_import" && media == u"disc"))
        continue;
      // For the other endings the caption is copied and the medium's own hint stays.
      const bool hint = ending == u"deta_lend" || ending == u"deta_export" || ending == u"deta_report" ||
                        ending == u"label_print" || ending == u"label_toggle_yn" || ending == u"label_delete_hist";
      CopyItem(*this, u"mm_" + m + u"_" + ending, u"mm_book_" + ending, hint);
    }
    // Has to follow the loop above, which has just given mm_disc_label or mm_film_label the books'
    // caption. The hint is the medium's own.
    CopyItem(*this, u"mm_" + m + u"_deta_label", u"mm_" + m + u"_label", true);
    if (vcl::TMenuItem* t = Item(*this, u"mm_" + m + u"_label_deta")) {
      // The caption comes from the books but the hint from the medium's own list item, so the two
      // have different sources.
      t->SetCaption(ops::Caption(Named(u"mm_book_label_deta")));
      t->SetHint(ops::Hint(Named(u"mm_" + m + u"_deta")));
    }
    if (vcl::TMenuItem* t = Item(*this, u"mm_reps_" + m)) {
      // Joins two captions: a report item called Report and a module called Music give "Report -
      // Music".
      t->SetCaption(ops::Caption(Named(u"mm_" + m + u"_deta_report")) + u" - " + ops::Caption(Named(u"mm_" + m)));
      t->SetHint(ops::Hint(Named(u"mm_" + m + u"_deta_report")));
    }
    if (vcl::TMenuItem* t = Item(*this, u"mm_view_" + m)) {
      t->SetCaption(ops::Caption(Named(u"mm_" + m)));
      t->SetHint(ops::Hint(Named(u"mm_" + m + u"_deta_show_page")));
    }
  }
  // 6.
  tb_view_whoami->SetCaption(lb_view_whoami->Caption());
  // 7, 8: the global entries, on for each module that holds records.
  for (std::u16string_view entry : kGlobalEntries)
    if (entry.starts_with(u"mm_search_") || entry == u"mm_bank_maint_search" || entry.starts_with(u"mm_reps_"))
      off(entry);
  // A label that is empty or still shows "..." has no total yet and gives -1, so the tests for
  // more than zero fail and the entries stay off.
  auto count = [this](std::u16string_view label) -> int64_t {
    const std::u16string text = ops::Caption(Named(label));
    if (text.empty() || text == u"...") return -1;
    return MyStrToInt(text, FormatSettings);
  };
  // Whether the table holds a row (that matches): the first row found ends
  // the scan.
  auto has = [](const std::u16string& table, const std::u16string& where = {}) {
    // Without a connection each table counts as empty, so the entries just switched off stay off.
    if (!dm9000 || !dm9000->DovraDataBase->Connected()) return false;
    dve::TDVEQuery& q = *dm9000->quhv_menu_total;
    q.Close();
    q.SetSQLText(u"select top 1 1 as myone from " + table + (where.empty() ? u"" : u" where " + where));
    q.Open();
    // The answer is taken while the query is open, because Close drops the result. The query
    // object is shared by all these checks, which is why it is also closed before its text
    // changes.
    const bool any = !q.IsEmpty();
    q.Close();
    return any;
  };
  auto on = [this](std::initializer_list<std::u16string_view> items) {
    for (std::u16string_view name : items)
      if (vcl::TMenuItem* i = Item(*this, name)) i->SetEnabled(true);
  };
  // The comp, wine and post totals are plain fields that cannot show "not counted yet", so the
  // books' label stands in as the sign that counting has finished.
  const bool counted = ops::Caption(Named(u"lb_total_book")) != u"...";
  // One table serves books, music and films. A row in it proves nothing about the medium, so each
  // one's total decides.
  if (has(u"hv_book_hist")) {
    if (count(u"lb_total_book") > 0) on({u"mm_reps_book", u"mm_search_book"});
    if (count(u"lb_total_disc") > 0) on({u"mm_reps_disc", u"mm_search_disc"});
    if (count(u"lb_total_film") > 0) on({u"mm_reps_film", u"mm_search_film"});
  }
  // Either people table is enough for the report and the main search; the detail and anniversary
  // searches depend on their own table.
  if (has(u"hv_peop_hist") && count(u"lb_total_peop") > 0)
    on({u"mm_reps_peop", u"mm_search_peop", u"mm_search_peop_deta"});
  if (has(u"hv_peop_anni") && count(u"lb_total_peop") > 0)
    on({u"mm_reps_peop", u"mm_search_peop", u"mm_search_peop_anni"});
  // The table also holds rows of other kinds, so just those marked 'D' count for the documents'
  // entries.
  if (has(u"hv_docs_hist", u"hv_docs_hist_docspass_info = 'D'") && count(u"lb_total_docs") > 0)
    on({u"mm_reps_docs", u"mm_search_docs"});
  if (has(u"hv_todo_hist") && count(u"lb_total_todo") > 0) on({u"mm_reps_todo", u"mm_search_todo"});
  if (has(u"hv_comp_hist") && counted) {
    if (vgi_comp_count > 0) on({u"mm_reps_comp", u"mm_search_comp"});
    if (vgi_wine_count > 0) on({u"mm_reps_wine", u"mm_search_wine"});
    if (vgi_post_count > 0) on({u"mm_reps_post", u"mm_search_post"});
  }
  if (has(u"hv_bank_acct") && count(u"lb_total_bank_acts") > 0)
    on({u"mm_reps_bank", u"mm_search_bank", u"mm_search_bank_maint"});
  // The plan needs a row in its table but no total.
  if (has(u"hv_plan_hist")) on({u"mm_reps_plan"});
}

// The modules share the same four keys. Call this before SetModuleShortcuts, or the items of the
// module shown earlier keep the keys as well.
void Tfm1000::proc_global_menu_delete_shortcuts() {
  for (std::u16string_view module : kRecordModules)
    for (std::u16string_view ending : {u"_deta_new", u"_deta_mod", u"_deta_del", u"_deta_view"})
      if (vcl::TMenuItem* i = Item(*this, u"mm_" + std::u16string(module) + std::u16string(ending))) i->SetShortCut(0);
  // The bank's names do not follow the pattern above, so the nine that DesignModelMenus creates
  // with a key are listed in full.
  for (std::u16string_view name :
       {u"mm_bank_acts_view", u"mm_bank_1acc_new", u"mm_bank_1acc_mod", u"mm_bank_1acc_del", u"mm_bank_1acc_view",
        u"mm_bank_maint_new", u"mm_bank_maint_mod", u"mm_bank_maint_del", u"mm_bank_maint_view"})
    if (vcl::TMenuItem* i = Item(*this, name)) i->SetShortCut(0);
}

// The prefix must include its last underscore, as in mm_book_deta_ or mm_bank_1acc_. Missing items
// are passed over: of the items created here, mm_bank_acts_ has a view command and so takes Ctrl+V
// alone. Keys held by other modules are not cleared.
void Tfm1000::SetModuleShortcuts(std::u16string_view prefix) {
  const std::pair<std::u16string_view, vcl::TShortCut> keys[] = {
      {u"new", kCtrlN}, {u"mod", kCtrlM}, {u"del", kCtrlD}, {u"view", kCtrlV}};
  for (const auto& [ending, key] : keys)
    if (vcl::TMenuItem* i = Item(*this, std::u16string(prefix) + std::u16string(ending))) i->SetShortCut(key);
}

// Sets positions from fixed numbers and from bts_bank, not from where the controls are now, so
// repeated calls with the same value give the same layout.
void Tfm1000::ApplyFinanceBlock(bool hidden) {
  for (std::u16string_view name : {u"sb_view_bank", u"lb_view_bank", u"tb_view_bank", u"bts_bank", u"asp_10013a",
                                   u"btc_menu_bank", u"mm_bank", u"mm_view_bank", u"mm_reps_bank", u"mm_search_bank"}) {
    platform::TComponent* c = Named(name);
    // The list mixes menu items and controls; a menu item is not a control and has its own visible
    // flag.
    if (auto* item = dynamic_cast<vcl::TMenuItem*>(c)) {
      item->SetVisible(!hidden);
    } else {
      ops::SetVisible(c, !hidden);
    }
  }
  // Hidden, the plan row moves up to 208, the bank's place, and inet to 233. Shown, they go back
  // to 233 and 258.
  const int32_t shift = hidden ? 0 : 25;
  auto top = [this](std::u16string_view name, int32_t y) {
    if (vcl::TControl* c = ops::Control(Named(name))) c->SetBounds(c->Left(), y, c->Width(), c->Height());
  };
  top(u"sb_view_plan", 208 + shift);
  top(u"lb_view_plan", 213 + shift);
  top(u"sb_view_inet", 233 + shift);
  top(u"lb_view_inet", 238 + shift);
  if (const vcl::TControl* bank = ops::Control(Named(u"bts_bank"))) {
    // With bts_bank at 300, hiding puts plan, tool, help and lock at 300, 360, 420 and 480;
    // showing puts them at 360, 420, 480 and 540.
    int32_t step = hidden ? 0 : 60;
    for (std::u16string_view name : {u"bts_plan", u"bts_tool", u"bts_help", u"bts_lock"}) {
      if (vcl::TControl* c = ops::Control(Named(name)))
        c->SetBounds(bank->Left() + step, c->Top(), c->Width(), c->Height());
      // The step grows even when a button is missing, so its gap stays and the next ones keep
      // their places.
      step += 60;
    }
  }
  ops::Repaint(Named(u"pn_bts_buttons"));
  // If the global menu is open with no page chosen (index -1), its layout is worked out again for
  // the changed entries.
  if (apn_global->Visible() && aps_global->PageIndex() == -1) CalcMetroGlobalMenu(u"all");
}

}  // namespace dovra
