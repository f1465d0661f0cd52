/*
 * Switches the panel between its three modes and two pages, and runs the query behind the list
 * page. ModeEntry stores the mode in the window's vgs_bookmode and refills the layout lists.
 * lb_view_bookClick then sets the texts and ends in pc_bookChange, which runs the list query or
 * the label query for the active page. The other methods read the mode from vgs_bookmode, so it
 * has to be set before any of them runs. Texts travel by component name, from menu items to labels
 * and from labels to tiles, so the order of the copies matters. FQueryRunning and FFilterListFresh
 * hold for one call and are put back on the way out.
 */
#include "app/modules/books/hv1000book.h"

#include <utility>

#include "app/overview/Filters.h"
#include "app/overview/ReminderFiles.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// Sizes kSideMenus; FLabelToPrint in the header has the same three places, and ModeIndex yields 0
// to 2 for both.
constexpr int32_t kModeCount = 3;

// "disc" gives 1, "film" gives 2, and any other text, the empty one included, counts as books with
// 0, so the result is always a valid index.
int32_t ModeIndex(const std::u16string& mode) {
  return mode == u"disc" ? 1 : mode == u"film" ? 2 : 0;
}

// In ModeIndex order: books, discs, films. pc_bookChange takes its main caption from the entry of
// the current mode.
constexpr const char16_t* kSideMenus[kModeCount] = {u"asp_10003b", u"asp_10004b", u"asp_10005b"};

// The separator is left out only while the result is still empty, so leading empty parts vanish:
// {"", "A", "B"} gives "A - B". An empty part after a filled one still adds its " - ".
std::u16string Joined(std::initializer_list<std::u16string> parts) {
  std::u16string s;
  for (const std::u16string& p : parts) s += (s.empty() ? u"" : u" - ") + p;
  return s;
}

}  // namespace

// ---- Small helpers ----

platform::TComponent* TBookPanel::Named(std::u16string_view name) {
  // Looked up afresh at each call and null when the window has no component of that name, which is
  // why callers that use the result directly test it first.
  return FWindow.FindComponent(name);
}

std::u16string TBookPanel::Caption(std::u16string_view name) {
  return ops::Caption(Named(name));
}

void TBookPanel::SetCaption(std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(Named(name), text);
}

void TBookPanel::SetEnabled(std::u16string_view name, bool on) {
  ops::SetEnabled(Named(name), on);
}

// A missing source leaves the target as it was, with its earlier caption and hint. With caption
// false only the hint is copied.
void TBookPanel::CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption) {
  platform::TComponent* source = Named(from);
  if (!source) return;
  if (caption) SetCaption(to, ops::Caption(source));
  ops::SetHint(Named(to), ops::Hint(source));
}

// Used where the source menu may not exist: the same two texts are then read by the menu's name,
// index 0 for the caption and 1 for the hint.
void TBookPanel::CopyCaptionHintOrKey(std::u16string_view to, const std::u16string& from) {
  if (Named(from)) return CopyCaptionHint(to, from);
  // A menu not built yet: its texts by key.
  SetCaption(to, FWindow.TextByKey(from, 1000, 0));
  ops::SetHint(Named(to), FWindow.TextByKey(from, 1000, 1));
}

// Builds the name of a menu item of the current mode: in "disc", the ending "view" gives
// "mm_disc_deta_view" and an empty ending gives "mm_disc_deta", the menu itself.
std::u16string TBookPanel::MenuItem(const std::u16string& ending) const {
  return u"mm_" + FWindow.vgs_bookmode + u"_deta" + (ending.empty() ? u"" : u"_" + ending);
}

// The label menu's counterpart of MenuItem: in "film", "print" gives "mm_film_label_print" and an
// empty ending "mm_film_label".
std::u16string TBookPanel::LabelItem(const std::u16string& ending) const {
  return u"mm_" + FWindow.vgs_bookmode + u"_label" + (ending.empty() ? u"" : u"_" + ending);
}

// Returns the window's own string, not a copy, so assigning to the result changes the stored view
// of the current mode. The list query compares it with "D" and "I".
std::u16string& TBookPanel::View() {
  if (FWindow.vgs_bookmode == u"disc") return FWindow.vgs_view_disc;
  if (FWindow.vgs_bookmode == u"film") return FWindow.vgs_view_film;
  return FWindow.vgs_view_book;
}

// A combo box without a selection reports -1; it is taken as the first layout, so the position is
// never negative.
int32_t TBookPanel::Position() const {
  return std::max(0, cx_book_data_layout->ItemIndex());
}

// A reference into the panel's array: a caller that assigns to it changes the choice for that mode
// alone, until the panel goes.
bool& TBookPanel::LabelToPrint(const std::u16string& mode) {
  return FLabelToPrint[ModeIndex(mode)];
}

// ---- Mode entries ----

void TBookPanel::ModeEntry(const std::u16string& mode, const char16_t* sideMenu, int32_t command) {
  // The mode is stored right after this repaint, because everything further down builds its
  // component names, filters and texts from vgs_bookmode.
  ops::Repaint(Named(u"bts_" + mode));
  FWindow.vgs_bookmode = mode;
  // The menu command runs only if the side menu exists, has exactly this colour and the window's
  // slot is filled; otherwise the entry goes on without it.
  if (auto* side = ops::Control(Named(sideMenu)); side && side->Color() == 0xEDE5E0 && FWindow.Manage_Menu_1000)
    FWindow.Manage_Menu_1000(command, u"click");
  lb_book_data_maincaption->SetCaption(Caption(sideMenu));
  lb_book_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  // The collections' copy tile carries the caption; until that panel is
  // built its texts are read by key.
  if (Named(u"bts_comp_copy")) {
    CopyCaptionHint(u"bts_book_copy", u"bts_comp_copy");
  } else {
    SetCaption(u"bts_book_copy", FWindow.TextByKey(u"bts_comp_copy", 1000, 0));
    ops::SetHint(Named(u"bts_book_copy"), FWindow.TextByKey(u"bts_comp_copy", 1000, 1));
  }
  // The layout lists must belong to the new mode before lb_view_bookClick, whose page change reads
  // the selected position and runs that layout's query.
  proc_book_Open_Queries(nullptr);
  // Books go to the list page before the panel is opened. Discs and films may still be on the
  // label page at this point; the check after lb_view_bookClick moves them to the list page and
  // runs the page change again for it.
  if (mode == u"book") pc_book->SetActivePageIndex(0);
  lb_view_bookClick(nullptr);
  if (pc_book->ActivePageIndex() != 0) {
    pc_book->SetActivePageIndex(0);
    pc_bookChange(nullptr);
  }
}

void TBookPanel::mm_book_deta_show_pageClick(TObject*) {
  ModeEntry(u"book", kSideMenus[0], 10003);
}

void TBookPanel::mm_disc_deta_show_pageClick(TObject*) {
  ModeEntry(u"disc", kSideMenus[1], 10004);
}

void TBookPanel::mm_film_deta_show_pageClick(TObject*) {
  ModeEntry(u"film", kSideMenus[2], 10005);
}

// ---- Layout lists ----

void TBookPanel::proc_book_Open_Queries(TObject*) {
  // Type "1" rows are the list layouts and type "2" rows the label layouts, both narrowed to the
  // mode. Each table is closed before its index and filter change and then read in
  // hv_book_query_numb order, so the combo box entries follow that order too.
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_bookmode;
  const std::u16string ofMode = u"hv_book_query_disc = " + FilterLiteral(mode);
  dve::TDVETable& layouts = *FData.tbhv_book_data_query;
  layouts.Close();
  layouts.SetIndexName(u"@hv_book_query_numb");
  layouts.SetFilter(u"hv_book_query_type = \"1\" and " + ofMode);
  layouts.SetFiltered(true);
  layouts.Open();
  cx_book_data_layout->Items().Clear();
  for (layouts.First(); !layouts.Eof(); layouts.Next())
    cx_book_data_layout->Items().Add(
        FWindow.TextByKey(u"cx_book_data_layout", 1000, layouts.FieldByName(u"hv_book_query_numb")->AsInteger()));
  // The layout last used in this mode, kept in the master record under a field per mode, such as
  // hv_syst_master_last_order_disc. Without the data module, an open table, a record, the field or
  // a value it stays 0, the first layout.
  int32_t last = 0;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty())
    if (platform::TField* f = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_last_order_" + mode))
      last = f->IsNull() ? 0 : f->AsInteger();
  cx_book_data_layout->SetItemIndex(last);

  dve::TDVETable& labels = *FData.tbhv_book_label_query;
  labels.Close();
  labels.SetIndexName(u"@hv_book_query_numb");
  labels.SetFilter(u"hv_book_query_type = \"2\" and " + ofMode);
  labels.SetFiltered(true);
  labels.Open();
  cx_book_label_layout->Items().Clear();
  for (labels.First(); !labels.Eof(); labels.Next())
    cx_book_label_layout->Items().Add(
        FWindow.TextByKey(u"cx_book_label_layout", 1000, labels.FieldByName(u"hv_book_query_numb")->AsInteger()));
  // The label layout is not remembered: each refill starts at the first one.
  cx_book_label_layout->SetItemIndex(0);
  // FStatement.Run is given a position but no mode, and position 0 of books is another query than
  // position 0 of discs, so what it remembers must not outlive a refill for a new mode.
  FStatement.Forget();
}

void TBookPanel::cx_book_data_layoutChange(TObject*) {
  // While the window is changing pages a new selection is neither stored nor run.
  if (FWindow.vgb_page_changing) return;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty()) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    // Writes the field that proc_book_Open_Queries reads back at the next mode entry. The field is
    // looked up before Edit, so a mode without one leaves the record out of edit state.
    if (platform::TField* f = master.FindField(u"hv_syst_master_last_order_" + FWindow.vgs_bookmode)) {
      master.Edit();
      f->SetAsInteger(Position());
      master.Post();
    }
  }
  // The whole page change runs, not just the query, since the head caption and the filter list
  // depend on the layout as well.
  pc_bookChange(nullptr);
}

// ---- Opening the panel ----

void TBookPanel::lb_view_bookClick(TObject*) {
  const std::u16string& mode = FWindow.vgs_bookmode;
  for (const char16_t* name : {u"asp_book_data_left", u"asp_book_label_left"})
    if (auto* c = ops::Control(Named(name))) c->SetWidth(0);
  // Both grids stay hidden until the query has run; it shows the one that fits the view, and only
  // if there are rows.
  gr_book_data->SetVisible(false);
  dg_book_image->SetVisible(false);
  if (FWindow.proc_show_date_in_top) FWindow.proc_show_date_in_top(&FWindow);
  FWindow.proc_block_menu();
  for (const char16_t* name :
       {u"tb_recnew", u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search", u"tb_lend"})
    SetEnabled(name, false);
  // The mode's texts, from its menus' items.
  CopyCaptionHint(u"lb_book_data_recview", MenuItem(u"view"));
  // These labels are the middle step: the tile table further down copies from them, so a text
  // missing here would reach the tile as the previous mode's.
  CopyCaptionHint(u"lb_book_data_recnew", MenuItem(u"new"));
  CopyCaptionHint(u"lb_book_data_recimport", MenuItem(u"import"));
  CopyCaptionHint(u"lb_book_data_recmod", MenuItem(u"mod"));
  CopyCaptionHint(u"lb_book_data_recdel", MenuItem(u"del"));
  CopyCaptionHint(u"lb_book_data_reclend", MenuItem(u"lend"));
  // Hint only; the search label keeps its own caption.
  CopyCaptionHint(u"lb_book_data_search", MenuItem(u"search"), false);
  CopyCaptionHint(u"lb_book_data_export", MenuItem(u"export"));
  CopyCaptionHint(u"lb_book_data_report", MenuItem(u"report"));
  CopyCaptionHint(u"lb_book_data_label", LabelItem(u""));
  CopyCaptionHint(u"lb_book_label_print", LabelItem(u"print"));
  CopyCaptionHint(u"lb_book_label_toggle_yn", LabelItem(u"toggle_yn"));
  CopyCaptionHint(u"lb_book_label_delete_hist", LabelItem(u"delete_hist"));
  CopyCaptionHint(u"lb_book_label_deta", MenuItem(u""));
  ts_book_data->SetCaption(Caption(MenuItem(u"")));
  ts_book_label->SetCaption(Caption(LabelItem(u"")));
  // Books have no sync text to fetch: pc_bookChange hides the sync tile in that mode.
  if (mode != u"book") CopyCaptionHintOrKey(u"lb_book_sync", u"mm_" + mode + u"_sync");
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_book_deta"))) {
    nav->Hints().Clear();
    // A navigator matches hints to buttons by position, so these four must stay in the order
    // first, prior, next, last. The list is cleared first because Add would otherwise append
    // behind the old mode's hints.
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"}) nav->Hints().Add(ops::Hint(Named(MenuItem(e))));
  }
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_book_label"))) {
    nav->Hints().Clear();
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"}) nav->Hints().Add(ops::Hint(Named(LabelItem(e))));
  }
  SetCaption(u"pn_bott_view", Caption(u"lb_view_" + mode));
  // Play and read buttons by mode.
  ops::SetVisible(Named(u"bt_book_epub_readit_one"), mode == u"book");
  for (const char16_t* name : {u"bt_book_disc_playit_one", u"bt_book_disc_playit_all", u"bt_book_disc_playit_mix"})
    ops::SetVisible(Named(name), mode == u"disc");
  ops::SetVisible(Named(u"bt_book_film_playit_one"), mode == u"film");
  ops::SetVisible(Named(u"bt_book_epub_import"), mode == u"book");
  ops::SetHint(Named(u"bt_book_find_empty"), ops::Hint(Named(u"bt_over_find_empty")));
  ops::SetHint(Named(u"bt_book_find_close"), Caption(u"lb_dovra_close_hint"));
  ops::SetHint(Named(u"bts_book_label_report"), ops::Hint(Named(u"lb_book_data_report")));
  pn_book->SetColor(FWindow.vgc_frame);
  // An active label page is kept; any other state falls back to the list page. pc_bookChange at
  // the end then loads whichever is active.
  if (pc_book->ActivePageIndex() != 1) pc_book->SetActivePageIndex(0);
  lb_book_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  lb_book_label_subcaption->SetCaption(Caption(u"lb_loaddata"));
  gr_book_label->SetVisible(false);
  FWindow.ShowFrames(u"pn_book");
  // The tiles take the labels' texts.
  const std::pair<const char16_t*, const char16_t*> tiles[] = {{u"bts_book_view", u"lb_book_data_recview"},
                                                               {u"bts_book_new", u"lb_book_data_recnew"},
                                                               {u"bts_book_mod", u"lb_book_data_recmod"},
                                                               {u"bts_book_del", u"lb_book_data_recdel"},
                                                               {u"bts_book_import", u"lb_book_data_recimport"},
                                                               {u"bts_book_lend", u"lb_book_data_reclend"},
                                                               {u"bts_book_search", u"lb_book_data_search"},
                                                               {u"bts_book_report", u"lb_book_data_report"},
                                                               {u"bts_book_label", u"lb_book_data_label"},
                                                               {u"bts_book_export", u"lb_book_data_export"},
                                                               {u"bts_book_sync", u"lb_book_sync"},
                                                               {u"bts_book_label_print", u"lb_book_label_print"},
                                                               {u"bts_book_label_show", u"lb_book_label_toggle_yn"},
                                                               {u"bts_book_label_del", u"lb_book_label_delete_hist"},
                                                               {u"bts_book_label_details", u"lb_book_label_deta"}};
  // Must follow the label copies above. The search caption and the hint of bts_book_mod are
  // replaced just after this loop, so those lines have to stay behind it.
  for (const auto& [tile, label] : tiles) CopyCaptionHint(tile, label);
  SetCaption(u"bts_book_search", Caption(u"mm_search"));
  ops::SetHint(Named(u"bts_book_mod"), ops::Hint(Named(u"tb_recmod")));
  if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_book_search")))
    ShowStorePicture(search->Picture(), u"im_metro_find");
  // The hidden play buttons, the play-all and shuffle tiles and the help
  // tiles carry texts of their own.
  for (const char16_t* name : {u"bt_book_disc_playit", u"bt_book_film_playit"}) {
    // These captions are set before the read and play tile takes its own from one of them below,
    // and pc_bookChange copies them on to the single play buttons.
    SetCaption(name, FWindow.TextByKey(name, 1000, 0));
    ops::SetHint(Named(name), FWindow.TextByKey(name, 1000, 1));
  }
  for (const char16_t* name : {u"bt_book_disc_playit_all", u"bt_book_disc_playit_mix"})
    SetCaption(name, FWindow.TextByKey(name, 1000, 0));
  for (const char16_t* name : {u"bts_book_help", u"bts_book_label_help"}) {
    SetCaption(name, FWindow.TextByKey(u"bts_book_help", 1000, 0));
    ops::SetHint(Named(name), FWindow.TextByKey(u"bts_book_help", 1000, 1));
  }
  // The read and play tiles' hints: "Info: read" and the like.
  const std::u16string info = FWindow.TextByKey(u"lb_info", 8600, 0);
  // Names the component whose caption the shared read and play tile shows; the hint puts the same
  // caption in lower case behind the info word.
  const char16_t* play = mode == u"book"   ? u"lb_epub_click_info"
                         : mode == u"disc" ? u"bt_book_disc_playit"
                                           : u"bt_book_film_playit";
  SetCaption(u"bts_book_readone", Caption(play));
  ops::SetHint(Named(u"bts_book_readone"), info + u": " + platform::LowerCaseWide(Caption(play)));
  for (const char16_t* name : {u"bt_book_disc_playit_all", u"bt_book_disc_playit_mix"})
    ops::SetHint(Named(name), info + u": " + platform::LowerCaseWide(Caption(name)));
  FWindow.RunSlot(u"show_pn_book_data");
  // Loads the active page only now, with all texts of the mode in place; the resize comes last so
  // that it lays out the filled panel.
  pc_bookChange(nullptr);
  FWindow.FormResize(&FWindow);
}

// ---- The page change ----

void TBookPanel::pc_bookChange(TObject*) {
  const std::u16string& mode = FWindow.vgs_bookmode;
  // Hidden on every page change; only the list page in disc mode shows it again, and only while
  // one of the two listen panels is visible.
  ops::SetVisible(Named(u"bts_disc_play_close2"), false);
  SetCaption(u"lb_labelrepclick", u"");
  for (const char16_t* name : {u"lb_book_data_recmod",
                               u"lb_book_data_reclend",
                               u"lb_book_data_recdel",
                               u"lb_book_data_recview",
                               u"lb_book_data_export",
                               u"lb_book_data_report",
                               u"lb_book_data_label",
                               u"bts_book_mod",
                               u"bts_book_copy",
                               u"bts_book_lend",
                               u"bts_book_del",
                               u"bts_book_view",
                               u"bts_book_export",
                               u"bts_book_report",
                               u"bts_book_label",
                               u"bts_book_search",
                               u"bts_book_like",
                               u"bts_book_label_print",
                               u"bts_book_label_show",
                               u"bts_book_label_del",
                               u"bts_book_label_details",
                               u"lb_book_label_deta",
                               u"lb_book_label_delete_hist",
                               u"lb_book_label_print",
                               u"lb_book_label_toggle_yn",
                               u"tb_recmod",
                               u"tb_recdel",
                               u"tb_recview",
                               u"tb_report",
                               u"tb_export",
                               u"tb_search",
                               u"tb_lend"})
    SetEnabled(name, false);
  // Of the commands handled here, only the picture switch and the new-record button are enabled
  // again; the ones in the list above stay off when this method is done with them.
  SetEnabled(u"bt_book_image", true);
  SetEnabled(u"tb_recnew", true);
  ops::SetVisible(Named(u"bts_book_sync"), mode != u"book");
  if (mode == u"disc") CopyCaptionHint(u"bt_book_disc_playit_one", u"bt_book_disc_playit");
  if (mode == u"film") CopyCaptionHint(u"bt_book_film_playit_one", u"bt_book_film_playit");
  FWindow.Update_Data_Image(mode, false);
  const std::u16string side = Caption(kSideMenus[ModeIndex(mode)]);
  if (pc_book->ActivePageIndex() == 0) {
    FWindow.RunSlot(u"show_pn_book_data");
    {
      // The old value is kept and put back at the end of the block, even on an exception, so a
      // call nested in another run does not clear the outer one's flag.
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      overview::load_filters_in_screen(FWindow, *cx_book_data_filter, mode, Position(), true);
    }
    // The list query below finds the filter list as fresh as it is now.
    FFilterListFresh = true;
    // The query normally uses up the flag itself, but it returns early without a layout and skips
    // the refill while pn_book is hidden. Clearing it here keeps a later, separate query from
    // skipping a refill it needs.
    const platform::TScopeExit stale([this] { FFilterListFresh = false; });
    if (pn_book_find->Visible()) lb_book_data_searchClick(nullptr);
    gr_book_data->SetVisible(false);
    pn_book_head->SetCaption(
        Joined({Caption(u"lb_view_" + mode), ts_book_data->Caption(), cx_book_data_layout->Text()}));
    lb_book_data_maincaption->SetCaption(side);
    lb_book_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
    lb_book_label_maincaption->SetCaption(Joined({side, ts_book_label->Caption()}));
    lb_book_label_subcaption->SetCaption(Caption(u"lb_loaddata"));
    if (FWindow.im_tile_showtile_apps)
      ShowStorePicture(FWindow.im_tile_showtile_apps->Picture(), u"im_" + mode + u"_empty_white_64");
    if (mode == u"disc")
      for (const char16_t* stop : {u"bts_disc_play_close", u"bts_disc_play_closeq", u"bts_disc_play_close2"})
        ops::SetHint(Named(stop), Caption(u"lb_stop_playing"));
    if (mode == u"disc" &&
        (ops::Visible(Named(u"pn_metro_disc_listen")) || ops::Visible(Named(u"pn_metro_disc_listenq"))))
      ops::SetVisible(Named(u"bts_disc_play_close2"), true);
    SetCaption(u"lb_imt_apps_page_title", lb_book_data_maincaption->Caption());
    // Shown before the query and the focus call, since a control in a hidden window cannot take
    // the focus.
    if (!FWindow.Visible()) FWindow.Show();
    proc_book_data_exec_query(nullptr);
    FocusList();
  } else {
    FWindow.RunSlot(u"show_pn_book_label");
    lb_book_label_maincaption->SetCaption(Joined({side, ts_book_label->Caption()}));
    lb_book_label_subcaption->SetCaption(Caption(u"lb_loaddata"));
    pn_book_head->SetCaption(
        Joined({Caption(u"lb_view_" + mode), ts_book_label->Caption(), cx_book_label_layout->Text()}));
    // One choice per mode drives both the tile's picture and the toggle text: index 2 when only
    // labels to print are listed, 3 otherwise, read from the books key in all three modes.
    const bool toPrint = LabelToPrint(mode);
    if (auto* show = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_book_label_show")))
      ShowStorePicture(show->Picture(), toPrint ? u"im_metro_todo_toggleyes" : u"im_metro_todo_toggleno");
    // First link of a chain: the menu item gets the text here, the label copies it from the item,
    // and bts_book_label_show copies it from the label. The three steps must keep this order.
    SetCaption(LabelItem(u"toggle_yn"), FWindow.TextByKey(u"mm_book_label_toggle_yn", 1000, toPrint ? 2 : 3));
    SetCaption(u"lb_imt_apps_page_title", lb_book_label_maincaption->Caption());
    if (FWindow.im_tile_showtile_apps) ShowStorePicture(FWindow.im_tile_showtile_apps->Picture(), u"im_labels_48");
    std::u16string view = FWindow.TextByKey(u"pn_book_recview", 1190, mode == u"disc" ? 60 : mode == u"film" ? 70 : 10);
    // Cuts the text at its first bracket and trims the rest, so "View (F3)" becomes "View"; a text
    // without a bracket is used whole.
    if (const size_t open = view.find(u'('); open != std::u16string::npos) view = platform::Trim(view.substr(0, open));
    SetCaption(u"bts_book_label_view", view);
    CopyCaptionHint(u"lb_book_label_print", LabelItem(u"print"));
    CopyCaptionHint(u"lb_book_label_toggle_yn", LabelItem(u"toggle_yn"));
    CopyCaptionHint(u"lb_book_label_delete_hist", LabelItem(u"delete_hist"));
    CopyCaptionHint(u"bts_book_label_show", u"lb_book_label_toggle_yn");
    if (!FWindow.Visible()) FWindow.Show();
    gr_book_label->SetVisible(false);
    proc_book_label_exec_query(nullptr);
    ops::FocusIfShowing(gr_book_label);
  }
}

// ---- The list query ----

void TBookPanel::proc_book_data_exec_query(TObject*) {
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_bookmode;
  lb_book_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  dve::TDVETable& layouts = *FData.tbhv_book_data_query;
  // Only reopened if closed; the filter and index set by proc_book_Open_Queries decide which
  // layouts are found.
  if (!layouts.Active()) layouts.Open();
  const int32_t position = Position();
  const std::optional<TLayout> layout = FindLayout(layouts,
                                                   {.Number = u"hv_book_query_numb",
                                                    .Type = u"hv_book_query_type",
                                                    .Query = u"hv_book_query_query",
                                                    .NonVisible = u"hv_book_query_non_visio"},
                                                   books::LayoutBase(mode), position);
  // Without a layout at this position nothing further happens: the grids, the covers and the list
  // query are left as they are.
  if (!layout) return;
  gr_book_data->SetVisible(false);
  dg_book_image->SetVisible(false);
  pn_book_deta_loaddata->Repaint();
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  // The list's filter is kept across the run: the query reopens with it.
  const std::u16string filter = list.Filter();
  // Destroys the decoded pictures, so a pointer obtained from Cover must not be held across a run.
  FCovers.clear();
  FStatement.Run(list, position, layout->Query);
  ApplyListFilter(list, filter);
  // The columns by the position, all shown before the layout hides some.
  const auto fields = books::GridColumns(position);
  // Bounded by the rule's column count and by the grid's own, so neither the field array nor the
  // grid is read past its end.
  for (int32_t c = 0; c < books::kGridColumns && c < gr_book_data->Columns().Count(); ++c) {
    gr_book_data->Columns()[c]->SetFieldName(fields[static_cast<size_t>(c)]);
    // Visibility is set for each column on each run, which brings back those the previous layout
    // hid. If the first hidden column is 5, columns 0 to 4 show and 5 onwards do not.
    gr_book_data->Columns()[c]->SetVisible(c >= FirstHiddenColumn(layout->NonVisible, books::kGridColumns) ? false
                                                                                                           : true);
  }
  if (pn_book->Visible()) {
    gr_book_data->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
    const bool rows = list.Active() && !list.IsEmpty();
    // At most one grid appears, by the mode's view, and neither for an empty list. The list grid
    // also stays hidden while the query's controls are disabled.
    if (View() == u"D") gr_book_data->SetVisible(rows && !list.ControlsDisabled());
    if (View() == u"I") dg_book_image->SetVisible(rows);
    // Reads the flag and clears it in one step: after a page change the filter list has just been
    // filled and is left alone, while a query run on its own refills it here.
    if (!std::exchange(FFilterListFresh, false)) {
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      overview::load_filters_in_screen(FWindow, *cx_book_data_filter, mode, position, false);
    }
    FWindow.proc_grid_language(u"gr_book_data", position);
    FWindow.ChangeColumnWidths(gr_book_data, false);
  }
  // Totals and counts are brought up to date even when pn_book is hidden, since they stand outside
  // the visibility check.
  FWindow.update_menu_totals(mode);
  book_count_recs(u"Y");
  if (FWindow.background_export_details) FWindow.background_export_details(u"book", u"", u"yes");
}

}  // namespace dovra
