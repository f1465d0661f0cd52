/*
 * Drives the help window: a tile click, a key or a two-key code picks a topic, its text and title
 * are loaded from the help table, and the pager slides from the tile page (-1) to the topic page
 * (0). A slide goes through only while vgb_help_slide_allowed is set, so each handler that moves
 * the page sets it first and the page-changed handler takes it back. Closing from a topic page
 * takes two passes, first the slide back and then the real close. The topic number and the pending
 * row key are kept on the main window, not here.
 */
#include "app/shell/ReportHost.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv9950.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"

namespace dovra {

namespace {

enum : uint16_t { kEscape = 0x1B, kF5 = 0x74 };

// Gives null when there is no main window or when the services object is not a Tfm1000, so each
// caller tests the result before using it.
Tfm1000* Main() {
  return dynamic_cast<Tfm1000*>(MainWindowServices());
}

void SetHelpNumb(const std::u16string& numb) {
  if (Tfm1000* m = Main()) m->vgs_help_numb = numb;
}

}  // namespace

void Tfm9950::SetHelpNumbZero() {
  SetHelpNumb(u"0");
}

void Tfm9950::BusyHint() {
  if (TMainWindowServices* w = MainWindowServices()) w->show_metro_hint(u"busy", MainText(u"lb_loaddata"));
}

void Tfm9950::ClearStatus() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->vgb_hint_hold = false;
  w->show_metro_hint(u"", u"");
  ops::SetCaption(w->FindComponent(u"im_metro_status"), u"");
}

void Tfm9950::Pause() {
  // The pressed look stays up a moment before the page moves.
  vcl::ProcessMessages();
  // Sleep blocks this thread, so waiting paint messages must be handled before it or the pressed
  // look would not be seen. The second pass handles what queued up meanwhile, which means other
  // handlers may run before Pause returns.
  platform::Clock().Sleep(vgi_pause_ms);
  vcl::ProcessMessages();
}

// The position in Tiles and TileLabels is the enum value, so a click on a tile or on its label
// gives the same answer. A sender found in neither array counts as Over.
THelpTile Tfm9950::TileOf(const platform::TObject* sender) const {
  for (int i = 0; i < kHelpTiles; ++i)
    if (Tiles[i] == sender || TileLabels[i] == sender) return static_cast<THelpTile>(i);
  return THelpTile::Over;
}

// Leaves its results in FTopicFound, FTopicText and vgs_page_title, which tile_overClick then puts
// on the page. The number n chooses both the table row and the title.
void Tfm9950::proc_load_help(const std::u16string& vps_helpnumb) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  w->proc_status(1, u"R");
  const int32_t n = HelpRowNumber(vps_helpnumb);
  const std::u16string lang = w->CurrentLanguage();
  dve::TDVETable& help = *dm9000->tbhv_syst_help;
  if (!help.Active()) help.Open();
  help.First();
  // The two values must stand in the order of the two field names. The language is an argument
  // because the lookup is tried with the interface language, then with EN, and once more for the
  // title of topic 83.
  const auto locate = [&](const std::u16string& language) {
    return help.Locate(u"hv_syst_help_num;hv_syst_help_lang",
                       platform::Variant::VariantArray({platform::Variant(n), platform::Variant(language)}), 0);
  };
  // A topic the language lacks shows in English, else as nothing: never
  // another topic's text.
  FTopicFound = locate(lang) || locate(u"EN");
  // Read at once, while the cursor stands on the found row; topic 83 below calls locate again and
  // may move it.
  FTopicText = FTopicFound ? help.FieldByName(u"hv_syst_help_unicode_text")->AsWideString() : std::u16string();
  imt_help_page_show->Picture().Clear();
  const std::u16string word = HelpWord();
  const auto title = [&](const std::u16string& name) { vgs_page_title = word + u" - " + name; };
  // A title is the help word, a dash and a name: number 1 gives the word, " - " and the caption of
  // bts_book. A number with no case here leaves vgs_page_title as it was.
  switch (n) {
    case 0:
      title(ops::Caption(bts_over));
      break;
    case 1:
      title(ops::Caption(bts_book));
      break;
    case 7:
      title(ops::Caption(bts_disc));
      break;
    case 17:
      title(ops::Caption(bts_film));
      break;
    case 2:
      title(ops::Caption(bts_peop));
      break;
    case 3:
      title(ops::Caption(bts_docs));
      break;
    case 30:
      title(MainText(u"lb_view_pass_HM"));
      break;
    case 4:
      title(ops::Caption(bts_todo));
      break;
    case 5:
      title(ops::Caption(bts_bank));
      break;
    case 6:
      title(ops::Caption(bts_plan));
      break;
    case 69:
      title(MainText(u"asp_10018b"));
      break;
    case 77:
      title(MainText(u"lb_medc_main_desc"));
      break;
    case 80:
      title(ops::Caption(bts_comp));
      break;
    case 81:
      title(ops::Caption(bts_wine));
      break;
    case 82:
      title(ops::Caption(bts_post));
      break;
    // The title comes from the settings form when vgb_free_active is set there, else from the
    // row's header in the interface language, else it is the help word alone. English is not tried
    // here, so a topic that exists only in EN shows its English text under the bare help word.
    case 83: {
      auto* settings = dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090"));
      if (settings && settings->vgb_free_active) {
        title(settings->vgs_free_text_cp);
      } else if (locate(lang)) {
        title(help.FieldByName(u"hv_syst_help_header")->AsWideString());
      } else {
        vgs_page_title = word;
      }
      break;
    }
    default:
      break;
  }
  w->proc_status(0, u"G");
}

void Tfm9950::OpenTopicOf(const char16_t* numb) {
  SetHelpNumb(numb);
  proc_load_help(numb);
}

void Tfm9950::tile_overClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The sender may be a label, so the steps below work on the tile looked up from it.
  const THelpTile which = TileOf(sender);
  pack::TMetroTile& tile = Tile(which);
  // Reps and Exit leave before the slide is allowed, so neither of them opens the topic page.
  if (which == THelpTile::Reps) {
    bt_printhelp_allxClick(sender);
    return;
  }
  if (which == THelpTile::Exit) {
    Close();
    return;
  }
  // 1.
  vgb_help_slide_allowed = true;
  // The flag just set is what aps_helpPageChanging answers with; without it the page change at the
  // end would be refused.
  pn_help_views->SetBounds(0, 0, aps_memo_container->Width(), aps_memo_container->Height());
  aps_help_01_page->Fill().SetColor(w->vgc_frame);
  PaintTile(*imt_help_page_back, w->vgc_frame, w->vgc_frame, w->vgc_hover, w->vgc_down, vcl::clWhite);
  // 2. The tile's picture at the title bar's right.
  im_tile_showtile_help->Picture().Assign(tile.Picture());
  // The 48 pixel square ends at the container's right edge: with Left 10 and Width 800 it starts
  // at 762.
  im_tile_showtile_help->SetBounds(aps_memo_container->Left() + aps_memo_container->Width() - 48,
                                   imt_help_page_back->Top() + 2, 48, 48);
  // 3.
  BusyHint();
  // 4.
  const bool keys = which == THelpTile::Keys;
  // The two panels exclude each other, and aps_helpPageChanged later reads which one is visible to
  // place the focus.
  aps_panel_data->SetVisible(!keys);
  pn_func->SetVisible(keys);
  if (keys) {
    // The key table never passes through proc_load_help, so its title and help number are set
    // here.
    vgs_page_title = HelpWord() + u" - " + lb_func->Caption();
    SetHelpNumb(u"999");
    dg_over_key->Columns()[5]->SetWidth(dg_over_key->Width() - 305);
    if (Tfm1000* m = Main()) dg_over_key->SetDefaultRowHeight(m->vgi_row_height);
    dg_over_key->SetTitleRowHeight(20);
    // Step 7 copies FTopicText into the memo for the key table too, so the text of an earlier
    // topic must not linger.
    FTopicText.clear();
  }
  // 5.
  switch (which) {
    case THelpTile::Over:
      OpenTopicOf(u"-1");
      break;
    case THelpTile::Book:
      OpenTopicOf(u"1");
      break;
    case THelpTile::Disc:
      OpenTopicOf(u"7");
      break;
    case THelpTile::Film:
      OpenTopicOf(u"17");
      break;
    case THelpTile::Peop:
      OpenTopicOf(u"2");
      break;
    case THelpTile::Docs:
      OpenTopicOf(u"3");
      break;
    case THelpTile::Todo:
      OpenTopicOf(u"4");
      break;
    case THelpTile::Bank:
      OpenTopicOf(u"5");
      break;
    case THelpTile::Plan:
      OpenTopicOf(u"6");
      break;
    case THelpTile::Comp:
      OpenTopicOf(u"80");
      break;
    case THelpTile::Wine:
      OpenTopicOf(u"81");
      break;
    case THelpTile::Post:
      OpenTopicOf(u"82");
      break;
    case THelpTile::Imag:
      OpenTopicOf(u"69");
      break;
    case THelpTile::Free:
      OpenTopicOf(u"83");
      break;
    case THelpTile::Medc:
      OpenTopicOf(u"77");
      break;
    case THelpTile::Pass:
      OpenTopicOf(u"30");
      break;
    default:
      break;
  }
  // 6.
  lb_imt_help_page_title->SetCaption(vgs_page_title);
  PaintTile(tile, w->vgc_down, vcl::clWhite, w->vgc_down, w->vgc_down, vcl::clWhite);
  // 7. The text as plain text, from its top.
  aps_memo_data_memoformat->SetVisible(false);
  // Text and colours change while the memo is hidden, so the reader does not see the steps one by
  // one.
  aps_memo_data_memoformat->Lines().SetText(FTopicText);
  aps_memo_data_memoformat->SetColor(w->vgc_frame);
  aps_memo_data_memoformat->Font().SetColor(vcl::clWhite);
  aps_memo_data_memoformat->SetVisible(true);
  // 8.
  aps_help->SetPageIndex(0);
}

// The flag comes first, because SetPageIndex asks aps_helpPageChanging for leave. The pause lies
// between the pressed look and the slide, and the memo is emptied only after the page has been
// told to go.
void Tfm9950::imt_help_page_back2Click(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  vgb_help_slide_allowed = true;
  SetHelpNumb(u"0");
  BusyHint();
  if (w) PaintTile(*imt_help_page_back, w->vgc_hover, vcl::clWhite, w->vgc_hover, w->vgc_down, vcl::clWhite);
  ColorMenuTiles(this);
  Pause();
  aps_help->SetPageIndex(-1);
  aps_memo_data_memoformat->Lines().Clear();
}

void Tfm9950::aps_helpPageChanging(platform::TObject*, int32_t, int32_t, bool& allowChange) {
  if (TMainWindowServices* w = MainWindowServices()) w->vgb_page_changing = true;
  allowChange = vgb_help_slide_allowed;
}

// Takes the permission back after each change, so the next slide needs a handler that grants it
// anew.
void Tfm9950::aps_helpPageChanged(platform::TObject*, int32_t page) {
  TMainWindowServices* w = MainWindowServices();
  vgb_help_slide_allowed = false;
  // Second half of a close begun on a topic page: the tile page is back, so the Exit click calls
  // Close again and this time the close query finds page -1.
  if (page == -1 && vgb_help_closing) {
    tile_overClick(&Tile(THelpTile::Exit));
    if (w) w->vgb_page_changing = false;
    return;
  }
  if (page == 0) ColorMenuTiles(this);
  ClearStatus();
  if (Visible()) {
    if (page == -1)
      Tile(THelpTile::Exit).SetFocus();
    else if (aps_panel_data->Visible())
      aps_memo_data_memoformat->SetFocus();
    else
      imt_help_page_back->SetFocus();
  }
  if (w) w->vgb_page_changing = false;
}

// On the tile page the close goes ahead after a short pressed look. On a topic page it is refused
// and turned into a slide back, whose page-changed event repeats the close.
void Tfm9950::AdvMetroFormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = MainWindowServices();
  if (Tfm1000* m = Main()) m->vgs_tile_keyrow = u"0";
  vgb_help_slide_allowed = true;
  if (aps_help->PageIndex() == -1) {
    if (w) {
      pack::TMetroTile& exit = Tile(THelpTile::Exit);
      PaintTile(exit, w->vgc_down, vcl::clWhite, w->vgc_down, w->vgc_down, vcl::clWhite);
      pack::AssignStorePicture(exit.Picture(), u"im_tile_exit_show");
    }
    Pause();
    ClearStatus();
    canClose = true;
  } else {
    canClose = false;
    // Must be set before the slide starts, because aps_helpPageChanged reads it to tell a closing
    // slide from a plain return.
    vgb_help_closing = true;
    imt_help_page_back2Click(this);
  }
  aps_memo_data_memoformat->Lines().Clear();
}

// The close query grants the slide even when no page moves, so the permission is withdrawn here.
void Tfm9950::AdvMetroFormClose(platform::TObject*, vcl::TCloseAction&) {
  vgb_help_slide_allowed = false;
}

void Tfm9950::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  if (key == kEscape) {
    // A key set to zero counts as used up and is not handled further. Escape goes back one level
    // at a time, from topic to tiles and from tiles to closing.
    key = 0;
    if (aps_help->PageIndex() == 0)
      imt_help_page_back2Click(this);
    else
      tile_overClick(&Tile(THelpTile::Exit));
    return;
  }
  if (key == kF5 && aps_help->PageIndex() == -1 && Tile(THelpTile::Reps).Enabled()) {
    key = 0;
    bt_printhelp_allxClick(this);
  }
}

// Tiles are reached with two keys: the first, 1 to 3, is kept in vgs_tile_keyrow and the second
// picks the tile in that row. After 2 and then 4, HelpTwoKeyTile gets row '2' and key '4'. Another
// first key is ignored.
void Tfm9950::AdvMetroFormKeyPress(platform::TObject*, char16_t& key) {
  Tfm1000* m = Main();
  if (!m || aps_help->PageIndex() != -1) return;
  if (m->vgs_tile_keyrow == u"0") {
    if (key == u'1' || key == u'2' || key == u'3') m->vgs_tile_keyrow = std::u16string(1, key);
    return;
  }
  const char16_t row = m->vgs_tile_keyrow[0];
  // The row is copied out and reset before the lookup, so a second key that fits no tile also
  // starts the code afresh.
  m->vgs_tile_keyrow = u"0";
  const std::optional<THelpTile> tile =
      HelpTwoKeyTile(row, key, Tile(THelpTile::Reps).Visible(), Tile(THelpTile::Bank).Visible());
  if (!tile) return;
  // Webs has no topic in tile_overClick and goes to its own handler instead.
  if (*tile == THelpTile::Webs)
    tile_websClick(&Tile(THelpTile::Webs));
  else
    tile_overClick(&Tile(*tile));
}

}  // namespace dovra
