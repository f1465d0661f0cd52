// The main window's keys: each turns into the command a click on the
// module's tile would run at that moment, by tables of handlers and the
// label and tile that guard them; the letters of the alphabet bars, the
// two-key tile shortcuts of the start page and Enter.
#include "app/shell/StartScreen.h"
#include "app/shell/StatusLine.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// These are virtual-key codes as FormKeyDown receives them. Letters need no entry, because their
// codes equal the capital's character code. Return and Escape have the same value as characters,
// which lets FormKeyPress compare against them as well.
enum : uint16_t {
  kReturn = 0x0D,
  kEscape = 0x1B,
  kPageUp = 0x21,
  kPageDown = 0x22,
  kEnd = 0x23,
  kHome = 0x24,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kInsert = 0x2D,
  kDelete = 0x2E,
  kAdd = 0x6B,
  kSubtract = 0x6D,
  kF1 = 0x70,
  kF2 = 0x71,
  kF3 = 0x72,
  kF4 = 0x73,
  kF5 = 0x74,
  kF6 = 0x75,
  kF9 = 0x78,
  kF10 = 0x79,
};

// A command of a module page: the panel, its page, the handler and the
// label and tile that must both be enabled ("" for none: the calendar's
// command labels were the hidden classic layer's, its tiles guard alone).
struct TKeyRule {
  // The names are plain text, looked up when the key is pressed, so the compiler does not catch a
  // misspelling. A guard name that matches no component counts as disabled and its rule never
  // runs.
  std::u16string_view Panel, PageControl;
  int32_t Page;
  std::u16string_view Handler, Label, Tile;
};

// The pictures and the bank's page 0 have no row, so the keys for a new record run nothing there.
// A second page such as that of pn_peop is left out in the same way.
constexpr TKeyRule kNew[] = {
    {u"pn_book", u"pc_book", 0, u"lb_book_data_recnewClick", u"lb_book_data_recnew", u"bts_book_new"},
    {u"pn_peop", u"pc_peop", 0, u"lb_peop_data_recnewClick", u"lb_peop_data_recnew", u"bts_peop_new"},
    {u"pn_docs", u"pc_docs", 0, u"lb_docs_data_recnewClick", u"lb_docs_data_recnew", u"bts_docs_new"},
    {u"pn_comp", u"pc_comp", 0, u"lb_comp_data_recnewClick", u"lb_comp_data_recnew", u"bts_comp_new"},
    {u"pn_todo", u"pc_todo", 0, u"lb_todo_data_recnewClick", u"lb_todo_data_recnew", u"bts_todo_new"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_newClick", u"", u"bts_medc_new"},
    {u"pn_bank", u"pc_bank", 1, u"lb_bank_1acc_recnewClick", u"lb_bank_1acc_recnew", u"bts_bank_1acc_recnew"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_recnewClick", u"lb_bank_maint_recnew", u"bts_bank_maint_recnew"},
    {u"pn_plan", u"pc_plan", 0, u"lb_plan_data_recnewClick", u"", u"bts_plan_data_recnew"},
};
// Unlike the tables for new and delete, this one has a row for pn_imag.
constexpr TKeyRule kModify[] = {
    {u"pn_book", u"pc_book", 0, u"lb_book_data_recmodClick", u"lb_book_data_recmod", u"bts_book_mod"},
    {u"pn_peop", u"pc_peop", 0, u"lb_peop_data_recmodClick", u"lb_peop_data_recmod", u"bts_peop_mod"},
    {u"pn_imag", u"pc_imag", 0, u"bts_imag_modClick", u"", u"bts_imag_mod"},
    {u"pn_docs", u"pc_docs", 0, u"lb_docs_data_recmodClick", u"lb_docs_data_recmod", u"bts_docs_mod"},
    {u"pn_comp", u"pc_comp", 0, u"lb_comp_data_recmodClick", u"lb_comp_data_recmod", u"bts_comp_mod"},
    {u"pn_todo", u"pc_todo", 0, u"lb_todo_data_recmodClick", u"lb_todo_data_recmod", u"bts_todo_mod"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_modClick", u"", u"bts_medc_mod"},
    {u"pn_bank", u"pc_bank", 1, u"lb_bank_1acc_recmodClick", u"lb_bank_1acc_recmod", u"bts_bank_1acc_recmod"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_recmodClick", u"lb_bank_maint_recmod", u"bts_bank_maint_recmod"},
    {u"pn_plan", u"pc_plan", 0, u"lb_plan_data_recmodClick", u"", u"bts_plan_data_recmod"},
};
// pn_imag has no row, so the delete keys run no command from this table while only the pictures
// show.
constexpr TKeyRule kDeleteRules[] = {
    {u"pn_book", u"pc_book", 0, u"lb_book_data_recdelClick", u"lb_book_data_recdel", u"bts_book_del"},
    {u"pn_peop", u"pc_peop", 0, u"lb_peop_data_recdelClick", u"lb_peop_data_recdel", u"bts_peop_del"},
    {u"pn_docs", u"pc_docs", 0, u"lb_docs_data_recdelClick", u"lb_docs_data_recdel", u"bts_docs_del"},
    {u"pn_comp", u"pc_comp", 0, u"lb_comp_data_recdelClick", u"lb_comp_data_recdel", u"bts_comp_del"},
    {u"pn_todo", u"pc_todo", 0, u"lb_todo_data_recdelClick", u"lb_todo_data_recdel", u"bts_todo_del"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_delClick", u"", u"bts_medc_del"},
    {u"pn_bank", u"pc_bank", 1, u"lb_bank_1acc_recdelClick", u"lb_bank_1acc_recdel", u"bts_bank_1acc_recdel"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_recdelClick", u"lb_bank_maint_recdel", u"bts_bank_maint_recdel"},
    {u"pn_plan", u"pc_plan", 0, u"lb_plan_data_recdelClick", u"", u"bts_plan_data_recdel"},
};
// The labels are all empty here, so the tile alone decides. pn_peop has a row for each of two
// pages, each with its own handler and tile.
constexpr TKeyRule kSearch[] = {
    {u"pn_book", u"pc_book", 0, u"lb_book_data_searchClick", u"", u"bts_book_search"},
    {u"pn_peop", u"pc_peop", 0, u"lb_peop_data_searchClick", u"", u"bts_peop_search"},
    {u"pn_peop", u"pc_peop", 1, u"lb_peop_anni_searchClick", u"", u"bts_peop_anni_search"},
    {u"pn_imag", u"pc_imag", 0, u"bts_imag_searchClick", u"", u"bts_imag_search"},
    {u"pn_docs", u"pc_docs", 0, u"lb_docs_data_searchClick", u"", u"bts_docs_search"},
    {u"pn_comp", u"pc_comp", 0, u"lb_comp_data_searchClick", u"", u"bts_comp_search"},
    {u"pn_todo", u"pc_todo", 0, u"lb_todo_data_searchClick", u"", u"bts_todo_search"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_searchClick", u"", u"bts_medc_search"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_searchClick", u"", u"bts_bank_maint_search"},
};
// -1: any page; "-" as the tile: unguarded.
constexpr TKeyRule kReport[] = {
    {u"pn_over", u"", -1, u"bts_over_reportClick", u"", u"bts_over_report"},
    {u"pn_book", u"pc_book", 0, u"lb_book_data_reportClick", u"lb_book_data_report", u"bts_book_report"},
    {u"pn_book", u"pc_book", 1, u"lb_book_data_reportClick", u"", u"-"},
    {u"pn_peop", u"pc_peop", 0, u"lb_peop_data_reportClick", u"lb_peop_data_report", u"bts_peop_report"},
    {u"pn_peop", u"pc_peop", 1, u"lb_peop_data_reportClick", u"", u"-"},
    {u"pn_docs", u"pc_docs", 0, u"lb_docs_data_reportClick", u"lb_docs_data_report", u"bts_docs_report"},
    {u"pn_imag", u"pc_imag", 0, u"bts_imag_reportClick", u"", u"bts_imag_report"},
    {u"pn_comp", u"pc_comp", 0, u"lb_comp_data_reportClick", u"lb_comp_data_report", u"bts_comp_report"},
    {u"pn_todo", u"pc_todo", 0, u"lb_todo_data_reportClick", u"lb_todo_data_report", u"bts_todo_report"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_reportClick", u"", u"bts_medc_report"},
    {u"pn_bank", u"pc_bank", 0, u"lb_bank_acts_reportClick", u"lb_bank_acts_report", u"bts_bank_acts_report"},
    {u"pn_bank", u"pc_bank", 1, u"lb_bank_1acc_reportClick", u"lb_bank_1acc_report", u"bts_bank_1acc_report"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_reportClick", u"lb_bank_maint_report", u"bts_bank_maint_report"},
    {u"pn_plan", u"pc_plan", 0, u"lb_plan_data_reportClick", u"", u"bts_plan_data_report"},
    {u"pn_inet", u"", -1, u"mm_inet_tool_reportClick", u"", u"-"},
};
// CaptureEnterKeyExecute uses this table. Many rows name the grid's double-click handler, so that
// Enter and a double click open a record the same way. pn_over has no row because its Enter is
// dealt with before the table is reached.
constexpr TKeyRule kView[] = {
    {u"pn_book", u"pc_book", 0, u"gr_book_dataDblClick", u"lb_book_data_recview", u"bts_book_view"},
    {u"pn_book", u"pc_book", 1, u"bts_book_label_viewClick", u"", u"bts_book_label_view"},
    {u"pn_peop", u"pc_peop", 0, u"gr_peop_dataDblClick", u"lb_peop_data_recview", u"bts_peop_view"},
    {u"pn_peop", u"pc_peop", 1, u"gr_peop_anniDblClick", u"lb_peop_anni_view", u"bts_peop_anni_view"},
    {u"pn_docs", u"pc_docs", 0, u"gr_docs_dataDblClick", u"lb_docs_data_recview", u"bts_docs_view"},
    {u"pn_comp", u"pc_comp", 0, u"gr_comp_dataDblClick", u"lb_comp_data_recview", u"bts_comp_view"},
    {u"pn_todo", u"pc_todo", 0, u"gr_todo_dataDblClick", u"lb_todo_data_recview", u"bts_todo_view"},
    {u"pn_medc", u"pc_medc", 0, u"bts_medc_viewClick", u"", u"bts_medc_view"},
    {u"pn_bank", u"pc_bank", 0, u"gr_bank_actsDblClick", u"lb_bank_acts_recview", u"bts_bank_acts_recview"},
    {u"pn_bank", u"pc_bank", 1, u"lb_bank_1acc_recviewClick", u"lb_bank_1acc_recview", u"bts_bank_1acc_recview"},
    {u"pn_bank", u"pc_bank", 2, u"lb_bank_maint_recviewClick", u"lb_bank_maint_recview", u"bts_bank_maint_recview"},
    {u"pn_plan", u"pc_plan", 0, u"gr_plan_dataDblClick", u"", u"bts_plan_data_recview"},
    {u"pn_inet", u"", -1, u"tb_inet_goClick", u"", u"-"},
};

// The letters: the list, its page (-1 any), its find bar, the prefix.
struct TLetterRule {
  // Prefix and the letter together make the name of the alphabet tile. An empty FindBar means that
  // no bar can hold the letters back.
  std::u16string_view Panel, PageControl;
  int32_t Page;
  std::u16string_view FindBar, Prefix, Handler;
};
// The three bank prefixes begin with bt_bank, which FormKeyPress tests for before it tries a
// lower-case tile name. A new bank row should keep that beginning if its tiles end in small
// letters.
constexpr TLetterRule kLetters[] = {
    {u"pn_book", u"pc_book", 0, u"pn_book_find", u"bt_book_", u"bt_book_AClick"},
    {u"pn_comp", u"", -1, u"pn_comp_find", u"bt_comp_", u"bt_comp_AClick"},
    {u"pn_peop", u"pc_peop", 0, u"pn_peop_data_find", u"bt_peop_", u"bt_peop_AClick"},
    {u"pn_docs", u"", -1, u"pn_docs_find", u"bt_docs_", u"bt_docs_AClick"},
    {u"pn_todo", u"", -1, u"pn_todo_find", u"bt_todo_", u"bt_todo_AClick"},
    {u"pn_bank", u"pc_bank", 0, u"", u"bt_bank_acts_", u"bt_bank_acts_aClick"},
    {u"pn_bank", u"pc_bank", 1, u"", u"bt_bank_1acc_", u"bt_bank_1acc_aClick"},
    {u"pn_bank", u"pc_bank", 2, u"pn_bank_maint_find", u"bt_bank_maint_", u"bt_bank_maint_aClick"},
};

// A name that is given but not found, or that belongs to another kind of component, blocks the
// command. Only an empty name or "-" means that there is no guard.
bool GuardOn(TMainWindowServices& w, std::u16string_view name) {
  if (name.empty() || name == u"-") return true;
  const vcl::TControl* c = ops::Control(w.Named(name));
  if (c) return c->Enabled();
  // A menu item or other component that guards.
  if (const auto* item = dynamic_cast<const vcl::TMenuItem*>(w.Named(name))) return item->Enabled();
  return false;
}

// The focus is in a control that edits text: the editing keys are its.
bool EditingFocus(vcl::TForm& form) {
  // With no active control each cast gives null and the answer is false. Classes derived from
  // these three count as editing controls too.
  const vcl::TWinControl* c = form.ActiveControl();
  return dynamic_cast<const vcl::TEdit*>(c) || dynamic_cast<const vcl::TMemo*>(c) ||
         dynamic_cast<const vcl::TComboBox*>(c);
}

}  // namespace

// ---- The page a module shows ----

namespace {

// The panel must show before its page is looked at. A page control that cannot be found counts as
// being on page 0, so rules for page 0 still apply and those for other pages do not.
bool OnPage(Tfm1000& w, std::u16string_view panel, std::u16string_view pageControl, int32_t page) {
  if (!ops::Visible(w.Named(panel))) return false;
  if (page < 0 || pageControl.empty()) return true;
  const auto* pc = dynamic_cast<const vcl::TPageControl*>(w.Named(pageControl));
  return (pc ? pc->ActivePageIndex() : 0) == page;
}

// The first rule whose page shows and whose guards are enabled runs; true
// when one ran.
template <size_t N>
bool RunRule(Tfm1000& w, const TKeyRule (&rules)[N]) {
  // A rule whose page shows but whose guard is off does not end the search; later rows still get
  // their chance. Once the guards pass, RunSlot's answer is final and no further row is tried,
  // even if that answer is false.
  for (const TKeyRule& r : rules) {
    if (!OnPage(w, r.Panel, r.PageControl, r.Page)) continue;
    if (GuardOn(w, r.Label) && GuardOn(w, r.Tile)) return w.RunSlot(r.Handler);
  }
  return false;
}

}  // namespace

// The steps are separate tests, not one chain, so after one step has acted the later ones are
// still checked. Apart from the guard at the top, only Ctrl+X and Ctrl+V return early. Commands
// run through the same handlers as the tiles, which is why the guards are asked at the moment of
// the key.
void Tfm1000::FormKeyDown(TObject*, uint16_t& key, vcl::TShiftState shift) {
  // While a page is changing or the start page is being rebuilt the key is dropped, not kept for
  // later.
  if (vgb_page_changing || vgb_start_rebuild) return;
  const bool ctrl = (shift & vcl::ssCtrl) != 0;
  // Page 0 of the slider with the layer visible stands for the modules, page -1 for the start
  // page. The two are never true together, but both can be false.
  const bool apps = apn_global->Visible() && aps_global->PageIndex() == 0;
  const bool start = aps_global->PageIndex() == -1;
  // 1, 2: Ctrl+X exits, Ctrl+V is Enter.
  if (ctrl && key == 'X') {
    // The optional menu hook gets its click before the exit command is run.
    if (Manage_Menu_1000) Manage_Menu_1000(static_cast<int32_t>(Tag()), u"click");
    if (mm_file_exitClick) mm_file_exitClick(this);
    return;
  }
  // The focus is read once, before a step can move it, so that all the flags below rest on the
  // same answer.
  const bool editing = EditingFocus(*this);
  if (ctrl && key == 'V') {
    // Paste in an edit is the edit's.
    if (!editing) CaptureEnterKeyExecute(this);
    return;
  }
  // 3. The request flags; the editing keys stay the edit's while it has the
  // focus (typing in a find bar deletes nothing).
  const bool plainEditKey = key == kInsert || key == kDelete || key == kAdd || key == kSubtract;
  // Insert in an edit sets plainEditKey and is left to the edit, while Ctrl+N in the same edit
  // does not set it and still asks for a new record.
  const bool wantsNew = (key == kInsert || key == kAdd || (ctrl && key == 'N')) && !(editing && plainEditKey);
  // F2, F3 and their Ctrl letters do not depend on the focus, so they work from within a find bar
  // too.
  const bool wantsMod = key == kF2 || (ctrl && key == 'M');
  const bool wantsSearch = key == kF3 || (ctrl && key == 'F');
  // The rule is the one for new records: Delete or the keypad's minus in an edit stays there,
  // while Ctrl+D still asks for the deletion.
  const bool wantsDel = (key == kDelete || key == kSubtract || (ctrl && key == 'D')) && !(editing && plainEditKey);
  // 4. F1.
  if (key == kF1) {
    if (start) {
      bt1000_helpClick(this);
    } else {
      mm_help_helpClick(this);
    }
  }
  // 5. Picture paging, the panel's own.
  if ((key == kPageDown || key == kPageUp || key == kEnd) && ops::Visible(Named(u"pn_imag")))
    if (IModulePanel* p = PanelOf(u"pn_imag")) p->KeyDown(key, shift);
  // 6. Ctrl+Home: to the start page.
  if (ctrl && key == kHome && apps) ReturnToStartAndWait(u"Ctrl+Home");
  // 7, 8, 9, 10.
  if (wantsNew) RunRule(*this, kNew);
  if (wantsMod) RunRule(*this, kModify);
  if (wantsSearch) {
    // The search tile itself is passed as the sender, as a click on it would do.
    if (start) tile_infoClick(NamedAs<TMetroTile>(u"tile_search"));
    RunRule(*this, kSearch);
  }
  if (wantsDel) RunRule(*this, kDeleteRules);
  // 11. Escape: the panel's own levels, else back to the start page.
  if (key == kEscape) {
    // This gathers whether anything has taken the Escape. Only if nothing has does the key go on
    // to mean "back to the start page".
    bool used = false;
    if (ops::Visible(Named(u"pn_over")) && ops::Visible(Named(u"pn_over_find")))
      used = RunSlot(u"bts_over_searchClick");
    // Every visible panel is asked, even after one has used the key. The loop runs over a copy of
    // FPanels, because closing a level may change the list.
    for (const auto& [name, panel] : std::vector(FPanels))
      if (ops::Visible(Named(name)) && panel->KeyDown(key, shift)) used = true;
    // On the start page there is nothing to go back to, so an unused Escape does nothing more
    // here.
    if (!used && apps) imt_apps_page_backClick(this);
  }
  // 12. F4: list or pictures.
  if (key == kF4 && !vgb_hint_hold && apps) {
    if (ops::Visible(Named(u"pn_comp")) && GuardOn(*this, u"bt_comp_image")) RunSlot(u"bt_comp_imageClick");
    // For people and books the page sheet is asked, not the module's panel, since the switch
    // belongs to the data page. pn_comp above is asked as a whole.
    if (ops::Visible(Named(u"ts_peop_data")) && GuardOn(*this, u"bt_peop_image")) RunSlot(u"bt_peop_imageClick");
    if (ops::Visible(Named(u"ts_book_data")) && GuardOn(*this, u"bt_book_image")) RunSlot(u"bt_book_imageClick");
  }
  // 13. F5: reports.
  if (key == kF5 && !vgb_hint_hold) RunRule(*this, kReport);
  // 14. F6: the books' and people's second page.
  if (key == kF6 && !vgb_hint_hold && apps) {
    // F6 goes back and forth: page 0 leads to the labels, any other page back to the details. The
    // guard is tested inside the branch, so a disabled tile on page 0 does nothing and does not
    // fall into the way back.
    if (OnPage(*this, u"pn_book", u"pc_book", 0)) {
      if (GuardOn(*this, u"bts_book_label")) RunSlot(u"lb_book_data_labelClick");
    } else if (ops::Visible(Named(u"pn_book"))) {
      if (GuardOn(*this, u"bts_book_label_details")) RunSlot(u"lb_book_label_detaClick");
    }
    // This has the same shape as the books' pair and is tested on its own, not as an alternative
    // to it.
    if (OnPage(*this, u"pn_peop", u"pc_peop", 0)) {
      if (GuardOn(*this, u"bts_peop_anni")) RunSlot(u"mm_peop_anni_show_pageClick");
    } else if (ops::Visible(Named(u"pn_peop"))) {
      if (GuardOn(*this, u"bts_peop_anni_deta")) RunSlot(u"mm_peop_deta_show_pageClick");
    }
  }
  // 15. F9.
  if (key == kF9 && ops::Visible(Named(u"pn_imag")) && vgb_imag_modsame) RunSlot(u"bts_imag_modsameClick");
  // 16. F10: to the start page, then the lock.
  if (key == kF10 && Visible() && apn_global->Visible() && !vgb_hint_hold) {
    // On the start page nothing has to be waited for, so this begins as true. From the modules it
    // takes the result of the return.
    bool there = true;
    if (apps) {
      there = ReturnToStartAndWait(u"F10");
      bts_metro_top_min->SetEnabled(false);
      bts_metro_top_close->SetEnabled(false);
      bts_metro_top_min->Repaint();
      bts_metro_top_close->Repaint();
    }
    // The lock tile is clicked only when the start page has been reached; a failed return leaves
    // the lock out.
    if (there) tile_infoClick(NamedAs<TMetroTile>(u"tile_lock"));
  }
  // 17. The calendar's arrows; Down too, so that the selection and the
  // date it names never part.
  if ((key == kRight || key == kLeft || key == kUp || key == kDown) && OnPage(*this, u"pn_plan", u"pc_plan", 0))
    if (IModulePanel* p = PanelOf(u"pn_plan")) p->KeyDown(key, shift);
  (void)kReturn;
}

// Two separate uses: a letter jumps in the visible module's list, and on the start page a digit
// followed by a second key opens a tile. The letter part comes first and does not end the method.
void Tfm1000::FormKeyPress(TObject*, char16_t& key) {
  if (vgb_page_changing || vgb_start_rebuild) return;
  // Small and capital letters are treated alike from here on.
  const char16_t upper = platform::UpperCaseWideChar(key);
  if (upper >= u'A' && upper <= u'Z' && !EditingFocus(*this)) {
    // The handlers get tile_keyboard_az as their sender, so its caption must hold the letter
    // before the loop. With the books showing, "b" sets "B", finds the tile bt_book_B and calls
    // bt_book_AClick with tile_keyboard_az.
    tile_keyboard_az->SetCaption(std::u16string(1, upper));
    for (const TLetterRule& r : kLetters) {
      if (!OnPage(*this, r.Panel, r.PageControl, r.Page)) continue;
      // While the module's find bar shows, its letters are held back.
      if (!r.FindBar.empty() && ops::Visible(Named(r.FindBar))) continue;
      auto* tile = NamedAs<TMetroTile>(std::u16string(r.Prefix) + upper);
      // The bank's tiles may end in a small letter: after bt_bank_acts_B is not found,
      // bt_bank_acts_b is tried.
      if (!tile && r.Prefix.starts_with(u"bt_bank"))
        tile = NamedAs<TMetroTile>(std::u16string(r.Prefix) + platform::LowerCaseWide(std::u16string(1, upper)));
      // The alphabet tile only decides whether its letter may be used now; it is not the one
      // passed to the handler.
      if (tile && tile->Enabled() && tile->Visible()) {
        // The slot can be empty and is tested before the call. The loop goes on afterwards, so
        // each further row that fits gets its turn.
        const TNotifySlot& slot = Slot(r.Handler);
        if (slot) slot(tile_keyboard_az);
      }
    }
  }
  // A zeroed character tells the framework that the key is used up. This stands before the return
  // below, so it holds on the module pages as well as on the start page.
  if (key == kEscape || key == kReturn) key = 0;
  if (aps_global->PageIndex() != -1 || !apn_global->Visible()) return;
  // The two-key tile shortcuts.
  if (vgs_tile_keyrow == u"1" || vgs_tile_keyrow == u"2" || vgs_tile_keyrow == u"3") {
    // The row is copied first because the next line overwrites the text it comes from.
    const char16_t row = vgs_tile_keyrow[0];
    // The row is forgotten before the second key is looked at, so a pair ends with any second key,
    // whether it names a tile or not. After "1", a "2" is the second key of row 1 and does not
    // start row 2.
    vgs_tile_keyrow = u"0";
    // Whether these two tiles show is passed on to TileOfKeys. A tile that is missing counts as
    // hidden.
    const TMetroTile* bank = NamedAs<TMetroTile>(u"tile_bank");
    const TMetroTile* meto = NamedAs<TMetroTile>(u"tile_meto");
    const std::u16string_view tile = TileOfKeys(row, key, bank && bank->Visible(), meto && meto->Visible());
    // An empty name means that the pair belongs to no tile, and nothing is clicked.
    if (!tile.empty()) tile_infoClick(NamedAs<TMetroTile>(tile));
  } else if (key == u'1' || key == u'2' || key == u'3') {
    // The first digit is only remembered; the next key press completes the pair.
    vgs_tile_keyrow = std::u16string(1, key);
  }
}

// Enter goes to the first taker in a fixed order: the language chooser, the lock, the overview,
// then the page shown. Ctrl+V outside an edit comes here too.
void Tfm1000::CaptureEnterKeyExecute(TObject*) {
  if (const TLanguageChooserLink* chooser = Linked<TLanguageChooserLink>(); chooser && chooser->Form->Visible()) {
    RunSlot(u"fm9920.bt_okClick");
    return;
  }
  // The lock is asked before the main window's own visibility, so Enter can confirm it while the
  // main window is hidden.
  if (auto* lock = FindForm(u"fm1005"); lock && lock->Visible()) {
    RunSlot(u"fm1005.bt_okClick");
    return;
  }
  if (!Visible()) return;
  if (ops::Visible(Named(u"pn_over"))) {
    // The text is trimmed, so blanks alone count as no search text.
    const std::u16string text = platform::Trim(ops::Caption(Named(u"ed_over_globsearch")));
    // A search needs both the open find bar and some text. With the bar open but empty, Enter goes
    // on to the grid.
    if (ops::Visible(Named(u"pn_over_find")) && !text.empty()) {
      RunSlot(u"bt_over_globsearchClick");
      return;
    }
    // With no search text and the grid showing, Enter is used up here even if the view tile is
    // disabled. With text but a hidden find bar neither branch applies, and the rules below are
    // tried.
    if (text.empty() && ops::Visible(Named(u"gr_over_data_123"))) {
      if (GuardOn(*this, u"bts_over_view")) RunSlot(u"bts_over_viewClick");
      return;
    }
  }
  RunRule(*this, kView);
}

namespace {

// The commands of the side menu's slots and the apps menu's entries.
struct TMenuAction {
  // The number is the whole key of an entry; page and panel play no part in the lookup.
  int32_t Number;
  std::u16string_view Handler;
};

// The numbers must stay unique, because the lookup stops at the first match and a second entry
// with the same number would never be reached.
constexpr TMenuAction kMenuActions[] = {
    // The overview.
    {20101, u"mm_help_aboutClick"},
    {20301, u"bts_over_newClick"},
    {20401, u"bts_over_historyClick"},
    {20501, u"bts_over_versionClick"},
    {30101, u"bts_over_emailClick"},
    {30201, u"bts_over_websClick"},
    {30301, u"bt_communitiesClick"},
    {30401, u"bts_over_googlemapClick"},
    {30501, u"bts_over_meteoClick"},
    // The calendar.
    {30171, u"gr_plan_dataDblClick"},
    {30271, u"lb_plan_data_recnewClick"},
    {30371, u"bts_plan_data_reccopyClick"},
    {30471, u"lb_plan_data_recmodClick"},
    {30571, u"lb_plan_data_recdelClick"},
    {20471, u"lb_plan_data_reportClick"},
    {20571, u"lb_plan_data_exportClick"},
    {20591, u"mm_plan_deta_show_pageClick"},
    // Documents and passwords.
    {20351, u"lb_docs_data_searchClick"},
    {20391, u"lb_view_docsClick"},
    {20451, u"lb_docs_data_reportClick"},
    {20551, u"lb_docs_data_exportClick"},
    {30151, u"lb_docs_data_recviewClick"},
    {30251, u"lb_docs_data_recnewClick"},
    {30351, u"bts_docs_copyClick"},
    {30451, u"lb_docs_data_recmodClick"},
    {30551, u"lb_docs_data_recdelClick"},
    {40151, u"lb_docs_data_vcalClick"},
    {40351, u"lb_docs_data_mailClick"},
    {40451, u"lb_docs_data_websClick"},
    {50151, u"bts_docs_googlemapClick"},
    {50251, u"bts_docs_googlemap_allClick"},
    {50351, u"bts_docs_meteoClick"},
    // Books, music and films: read or play one, play all, play mixed.
    {50111, u"mm_book_play_oneClick"},
    {50211, u"mm_book_play_allClick"},
    {50311, u"mm_book_play_mixClick"},
};

}  // namespace

// 30271 runs lb_plan_data_recnewClick, for example. An unknown number gives false, and a known one
// gives RunSlot's own answer. Unlike the key rules, the entries carry no page or guard, so none is
// tested here.
bool Tfm1000::Activate_Menus_Actions(int32_t vpi_menu_action) {
  for (const TMenuAction& a : kMenuActions)
    if (a.Number == vpi_menu_action) return RunSlot(a.Handler);
  return false;
}

}  // namespace dovra
