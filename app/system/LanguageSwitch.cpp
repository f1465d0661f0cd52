// The main window in another language: its texts, the captions composed
// from other texts, the month names, the language's menu item and name,
// the collection captions and the language setting's menu entry.
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "data/Languages.h"
#include "data/QtTexts.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// A caption (and hint) taken from other components: the caption of
// Caption, or "first - second" when Second is given; the hint of Hint.
struct TDerived {
  // The fields hold component names. A null Caption or Hint leaves that text of the target alone,
  // and Second is read only when Caption is given.
  const char16_t* Target;
  const char16_t* Caption;
  const char16_t* Second;
  const char16_t* Hint;
};

// The main menu's captions that repeat others, in the order they are made
// (an item made here is read by the rows after it).
constexpr TDerived kDerived[] = {
    {u"mm_film", u"lb_view_film", nullptr, nullptr},
    {u"tb_view_film", u"lb_view_film", nullptr, nullptr},
    {u"sb_view_film", nullptr, nullptr, u"lb_view_film"},
    {u"mm_reps_book", u"mm_book_deta_report", u"mm_book", u"mm_book_deta_report"},
    {u"mm_reps_disc", u"mm_book_deta_report", u"mm_disc", u"mm_book_deta_report"},
    {u"mm_reps_film", u"mm_book_deta_report", u"mm_film", nullptr},
    {u"mm_reps_inet", u"mm_book_deta_report", u"mm_inet", u"mm_book_deta_report"},
    {u"mm_reps_peop", u"mm_peop_deta_report", u"mm_peop", u"mm_peop_deta_report"},
    {u"mm_reps_docs", u"mm_docs_deta_report", u"mm_docs", u"mm_docs_deta_report"},
    {u"mm_reps_todo", u"mm_todo_deta_report", u"mm_todo", u"mm_todo_deta_report"},
    {u"mm_reps_comp", u"mm_comp_deta_report", u"mm_comp", u"mm_comp_deta_report"},
    {u"mm_reps_wine", u"mm_wine_deta_report", u"mm_wine", nullptr},
    {u"mm_reps_post", u"mm_post_deta_report", u"mm_post", nullptr},
    {u"mm_reps_bank", u"mm_bank_acts_report", u"mm_bank", u"mm_bank_acts_report"},
    {u"mm_reps_plan", u"mm_plan_deta_report", u"mm_plan", u"mm_plan_deta_report"},
    {u"mm_comp_deta_import", u"mm_book_deta_import", nullptr, nullptr},
    {u"mm_wine_deta_import", u"mm_book_deta_import", nullptr, nullptr},
    {u"mm_post_deta_import", u"mm_book_deta_import", nullptr, nullptr},
    {u"mm_view_disc", u"mm_disc", nullptr, u"mm_disc_deta_show_page"},
    {u"mm_view_film", u"mm_film", nullptr, u"mm_film_deta_show_page"},
    {u"mm_view_inet", nullptr, nullptr, u"lb_view_inet"},
    {u"lb_docs_data_vcal", u"lb_plan_data_export", nullptr, u"mm_plan_deta_export"},
    {u"mm_docs_deta_vcal", u"lb_plan_data_export", nullptr, u"mm_plan_deta_export"},
    {u"lb_todo_data_vcal", u"lb_plan_data_export", nullptr, u"mm_plan_deta_export"},
    {u"mm_todo_deta_vcal", u"lb_plan_data_export", nullptr, u"mm_plan_deta_export"},
    {u"tb_search", u"mm_search", nullptr, nullptr},
    {u"mm_book_deta_search", u"mm_search", nullptr, u"mm_search_book"},
    {u"mm_disc_deta_search", u"mm_search", nullptr, u"mm_search_disc"},
    {u"mm_film_deta_search", u"mm_search", nullptr, u"mm_search_film"},
    {u"mm_peop_deta_search", u"mm_search", nullptr, u"mm_search_peop"},
    {u"mm_peop_anni_search", u"mm_search", nullptr, u"mm_search_peop"},
    {u"mm_comp_deta_search", u"mm_search", nullptr, nullptr},
    {u"mm_wine_deta_search", u"mm_search", nullptr, nullptr},
    {u"mm_post_deta_search", u"mm_search", nullptr, nullptr},
    {u"mm_docs_deta_search", u"mm_search", nullptr, u"mm_search_docs"},
    {u"mm_todo_deta_search", u"mm_search", nullptr, u"mm_search_todo"},
    {u"mm_bank_maint_search", u"mm_search", nullptr, u"mm_search_bank_maint"},
    {u"mm_search_peop_deta", u"mm_peop_deta", nullptr, u"mm_search_peop"},
    {u"mm_search_peop_anni", u"mm_peop_anni", nullptr, u"mm_search_peop"},
    {u"mm_search_film", u"mm_search", u"lb_view_film", nullptr},
    {u"mm_search_comp", u"mm_search", u"mm_comp", nullptr},
    {u"mm_search_wine", u"mm_search", u"mm_wine", nullptr},
    {u"mm_search_post", u"mm_search", u"mm_post", nullptr},
    {u"lb_book_data_search", u"mm_search", nullptr, u"mm_search_book"},
    {u"lb_peop_data_search", u"mm_search", nullptr, u"mm_search_peop"},
    {u"lb_peop_anni_search", u"mm_search", nullptr, u"mm_search_peop"},
    {u"lb_docs_data_search", u"mm_search", nullptr, u"mm_search_docs"},
    {u"lb_todo_data_search", u"mm_search", nullptr, u"mm_search_todo"},
    {u"lb_bank_maint_search", u"mm_search", nullptr, nullptr},
    {u"mm_bank_acts_maint", u"mm_bank_maint", nullptr, u"mm_bank_maint"},
    {u"mm_peop_anni_view", u"mm_peop_deta_view", nullptr, u"mm_peop_deta_view"},
    {u"mm_peop_anni_deta", u"mm_peop_deta", nullptr, u"mm_peop_deta"},
    {u"mm_view_comp", u"mm_comp", nullptr, u"mm_comp_deta_show_page"},
    {u"mm_view_wine", u"mm_wine", nullptr, u"mm_wine_deta_show_page"},
    {u"mm_view_post", u"mm_post", nullptr, u"mm_post_deta_show_page"},
    {u"mm_peop_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"mm_comp_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"mm_wine_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"mm_post_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"mm_docs_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"bts_comp_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"bts_docs_googlemap", u"bts_peop_googlemap", nullptr, nullptr},
    {u"mm_peop_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"mm_comp_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"mm_wine_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"mm_post_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"mm_docs_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"bts_comp_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"bts_docs_googlemap_all", u"bts_peop_googlemap_all", nullptr, nullptr},
    {u"mm_film_playit_one", u"bt_book_film_playit", nullptr, nullptr},
    {u"mm_disc_playit_one", u"bt_book_disc_playit", nullptr, nullptr},
    {u"mm_disc_playit_all", u"bt_book_disc_playit_all", nullptr, nullptr},
    {u"mm_disc_playit_mix", u"bt_book_disc_playit_mix", nullptr, nullptr},
};

// Tool-bar pop-up items that repeat the tool menu's items.
constexpr std::pair<const char16_t*, const char16_t*> kPopupItems[] = {
    {u"tm_tb_main_small_icons", u"mm_tool_bar_small_icons"},
    {u"tm_tb_main_large_icons", u"mm_tool_bar_large_icons"},
    {u"tm_file_save_icon_sett", u"mm_tool_bar_save_icon_sett"},
    {u"tm_tb_main_show_toolbar", u"mm_tool_bar_show_toolbar"},
    {u"tm_tb_main_hide_toolbar", u"mm_tool_bar_hide_toolbar"},
    {u"tm_file_save_toolbar_sett", u"mm_tool_bar_save_toolbar_sett"},
};

// The tiles and tool buttons whose hints the map and weather labels of
// form 1002 give.
constexpr const char16_t* kMapTiles[] = {u"bts_over_googlemap",    u"bts_peop_googlemap",     u"bts_peop_googlemap_all",
                                         u"bts_comp_googlemap",    u"bts_comp_googlemap_all", u"bts_docs_googlemap",
                                         u"bts_docs_googlemap_all"};
// All four take the same hint. The first also gives its caption to the other three, so it must
// have its own text before they are filled.
constexpr const char16_t* kWeatherTiles[] = {u"bts_over_meteo", u"bts_docs_meteo", u"bts_comp_meteo",
                                             u"bts_peop_meteo"};

// The panels that say data are loading.
constexpr const char16_t* kLoadingPanels[] = {
    u"pn_book_deta_loaddata", u"pn_book_label_loaddata", u"pn_peop_deta_loaddata", u"pn_peop_anni_loaddata",
    u"pn_docs_deta_loaddata", u"pn_todo_deta_loaddata",  u"pn_medc_deta_loaddata", u"pn_comp_deta_loaddata",
    u"pn_imag_deta_loaddata", u"pn_imag_show_details",   u"pn_bank_1acc_loaddata", u"pn_bank_acts_loaddata",
    u"pn_bank_maint_loaddata"};

// The big buttons' hints, from the tool bar's buttons.
constexpr std::pair<const char16_t*, const char16_t*> kBigButtons[] = {
    {u"bts_exit", u"tb_file_exit"}, {u"bts_over", u"tb_view_over"}, {u"bts_book", u"tb_view_book"},
    {u"bts_disc", u"tb_view_disc"}, {u"bts_film", u"tb_view_film"}, {u"bts_peop", u"tb_view_peop"},
    {u"bts_docs", u"tb_view_docs"}, {u"bts_todo", u"tb_view_todo"}, {u"bts_bank", u"tb_view_bank"},
    {u"bts_plan", u"tb_view_plan"}, {u"bts_tool", u"tb_view_sett"}, {u"bts_lock", u"tb_password"},
    {u"bts_help", u"tb_help"}};

// The side menu: each panel shows a menu item's caption (without "&",
// and for two without "...") and hint.
struct TSideItem {
  const char16_t* Panel;
  const char16_t* Item;
  bool NoDots;
};
// The panels asp_10017b and asp_10018b are not in this table, because their texts do not come from
// a single menu item; the language change fills them separately.
constexpr TSideItem kSideMenu[] = {{u"asp_10001b", u"mm_view_over", false}, {u"asp_10002b", u"mm_file_exit", false},
                                   {u"asp_10003b", u"mm_view_book", false}, {u"asp_10004b", u"mm_view_disc", false},
                                   {u"asp_10005b", u"mm_view_film", false}, {u"asp_10006b", u"mm_view_comp", false},
                                   {u"asp_10007b", u"mm_view_wine", false}, {u"asp_10008b", u"mm_view_post", false},
                                   {u"asp_10009b", u"mm_view_peop", false}, {u"asp_10010b", u"mm_view_docs", false},
                                   {u"asp_10011b", u"mm_view_todo", false}, {u"asp_10012b", u"mm_view_plan", false},
                                   {u"asp_10013b", u"mm_view_bank", false}, {u"asp_10014b", u"mm_tool_sett", true},
                                   {u"asp_10015b", u"mm_help", false},      {u"asp_10016b", u"mm_file_password", true}};

// The collection menus' items that repeat the documents' items.
constexpr const char16_t* kCollectionItems[] = {u"deta",        u"deta_show_page", u"deta_view",   u"deta_new",
                                                u"deta_mod",    u"deta_del",       u"deta_search", u"deta_report",
                                                u"deta_export", u"deta_webs"};

// Changes A to Z only and leaves other characters as they are, whatever the locale: "EN" gives
// "en", as the panel names need.
std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

}  // namespace

// Sends out the reminder files that a language change has marked as held, one call for each of the
// six kinds. Returns true when it did so, and false when nothing was held or no export is linked;
// in the latter case the mark stays.
bool TMainWindowServices::WriteHeldReminderFiles() {
  if (!FReminderFilesHeld || !background_export_details) return false;
  // Dropped before the calls, so that a call back into this method during the export does not send
  // the files twice.
  FReminderFilesHeld = false;
  for (const char16_t* kind : {u"plan", u"todo", u"docs", u"peop", u"book", u"medc"})
    background_export_details(kind, u"", u"yes");
  return true;
}

// Puts the main window into the language vps_lang. The order of the steps carries the result: the
// texts are loaded first, then this window's own captions and hints are set, then the collection
// menus copy theirs, and only then are the captions made that read other captions. Moving a step
// ahead of its sources would leave it with texts of the former language. Components that do not
// exist are mostly skipped, so this can run before all forms are made.
void TMainWindowServices::proc_Dovra_SystemLanguage(int32_t, const std::u16string& vps_lang) {
  // A source that a panel or form still to come will hold reads its text
  // by key, so that what repeats it is not left empty.
  const auto keyed = [this](std::u16string_view name, int32_t form, int32_t tag) {
    const std::u16string* text = FTexts->FindExact(name, form, tag);
    return text ? *text : std::u16string();
  };
  // Reads the live component first, so that captions composed earlier in this run are seen.
  // Without the component it takes the stored text of form 1000 under tag 0, the tag of captions.
  const auto caption = [this, keyed](std::u16string_view name) {
    const TComponent* c = FindComponent(name);
    return c ? ops::Caption(c) : keyed(name, 1000, 0);
  };
  // As with captions, but hints are stored under tag 1.
  const auto hint = [this, keyed](std::u16string_view name) {
    const TComponent* c = FindComponent(name);
    return c ? ops::Hint(c) : keyed(name, 1000, 1);
  };
  const auto setCaption = [this](std::u16string_view name, const std::u16string& text) {
    ops::SetCaption(Named(name), text);
  };
  const auto setHint = [this](std::u16string_view name, const std::u16string& text) {
    ops::SetHint(Named(name), text);
  };
  // Tag 0 sets the form's captions and tag 1 its hints. A form that FindForm does not find is
  // passed over.
  const auto translate = [this](int32_t number, int32_t tag) {
    if (vcl::TForm* form = FindForm(u"fm" + TMultiTexts::FormKey(number)))
      proc_search_all_multi_text(number, tag, form);
  };

  // 1-2: busy, the texts, the main window.
  if (!vgb_busy) proc_status(1, u"R");
  proc_status(1, u"R");
  // Each text looked up below comes from what this loads, so nothing may be translated before it.
  proc_load_multi_language(vps_lang);
  // Qt's own texts (edit menus, file dialogs) follow; English removes them.
  texts::SetQtLanguage(platform::Utf16ToUtf8(vps_lang));
  proc_status(1, u"R");
  proc_search_all_multi_text(1000, 0, this);
  proc_search_all_multi_text(1000, 1, this);

  // 3-4: the overview heading, the borrowed forms, the pop-up items.
  if (TComponent* head = Named(u"pn_over_head")) ops::SetCaption(head, ops::Caption(head) + u" " + vgs_release);
  translate(1190, 0);
  // The joining word lb_dist_and on this form goes into the hint of asp_10017b further down, so
  // the form has to be translated by then.
  translate(1098, 0);
  for (const auto& [item, source] : kPopupItems) {
    TComponent* target = Named(item);
    TComponent* from = Named(source);
    // With either side missing the pair is skipped, so the pop-up item keeps its text and is not
    // emptied.
    if (!target || !from) continue;
    ops::SetCaption(target, ops::Caption(from));
    ops::SetHint(target, ops::Hint(from));
  }
  setCaption(u"lb_view_help", caption(u"tb_help"));
  setHint(u"lb_view_help", hint(u"mm_help_help"));
  setHint(u"sb_view_help", hint(u"tb_help"));

  // 5: the month names.
  vgl_months.Clear();
  // Tags 101 to 112 are the twelve months in order: tag 103 goes to index 2 of the array, and to
  // the same place in the list, which was cleared just before.
  for (int32_t tag = 101; tag <= 112; ++tag) {
    std::u16string month = proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, this, lb_dovra_date);
    vgl_months.Add(month);
    // The string is moved only now, after the list has been given it.
    vga_months[static_cast<size_t>(tag - 101)] = std::move(month);
  }

  // 6: the language's item, code and name.
  for (const texts::Language& l : texts::Languages())
    if (auto* item = NamedAs<vcl::TMenuItem>(u"mm_tool_lang_" + platform::Utf8ToUtf16(std::string(l.code))))
      item->SetChecked(false);
  // Has to come after the window's own texts, which it copies, and before the derived captions:
  // the row of mm_reps_comp reads mm_comp_deta_report, which this call fills.
  texts_comp(this);
  FLanguage = vps_lang;
  // For a code that is not in the list of languages no menu item is checked and no name is set,
  // but the code itself is still kept and shown in pn_bott_lang.
  if (const texts::Language* language = texts::LanguageByCode(platform::Utf16ToUtf8(vps_lang))) {
    if (auto* item = NamedAs<vcl::TMenuItem>(u"mm_tool_lang_" + vps_lang)) item->SetChecked(true);
    // The language form's panels carry the names; before it is made, the
    // same names from the list of languages.
    const std::u16string panel = u"pn_" + LowerAscii(vps_lang);
    // Looks only through the forms that exist on the screen and stops at the first match.
    vcl::TForm* languages = nullptr;
    for (int32_t i = 0; i < vcl::Screen().FormCount() && !languages; ++i)
      if (vcl::Screen().Forms(i)->Name() == u"fm1092") languages = vcl::Screen().Forms(i);
    TComponent* named = languages ? languages->FindComponent(panel) : nullptr;
    setCaption(u"lb_hvco_lang", named ? ops::Caption(named) : platform::Utf8ToUtf16(std::string(language->name)));
  }
  setCaption(u"pn_bott_lang", vps_lang);

  // 7-9: the view toggle, today's date, the status summary.
  if (TComponent* toggle = Named(u"mm_view_toggle")) {
    // A panel with some width selects text 2; one of width 0, or none at all, selects text 3.
    vcl::TControl* full = ops::Control(Named(u"pn_view_full"));
    ops::SetCaption(
        toggle, proc_search_one_multi_text(u"mm_view_toggle", 1000, full && full->Width() > 0 ? 2 : 3, this, toggle));
  }
  setCaption(u"lb_hvco_fulltoday", proc_global_datecaption(vgd_today));
  ComposeStatusSummary();

  // 10: the captions that repeat others.
  for (const TDerived& d : kDerived) {
    TComponent* target = Named(d.Target);
    if (!target) continue;
    if (d.Caption) {
      // With "Report" in mm_book_deta_report and "Films" in lb_view_film, the first row makes
      // mm_film "Films", and the row of mm_reps_film then gives "Report - Films".
      std::u16string text = caption(d.Caption);
      if (d.Second) text += u" - " + caption(d.Second);
      ops::SetCaption(target, text);
    }
    if (d.Hint) ops::SetHint(target, hint(d.Hint));
  }
  // The short text stands before the bar and the long one after it, as in VCL hints. It follows
  // the loop because the caption of tb_view_film is made there.
  setHint(u"tb_view_film", caption(u"tb_view_film") + u"|" + hint(u"lb_view_film"));

  // 11-12: the map and weather hints of form 1002, the what's-new item.
  translate(1002, 1);
  // These two labels only carry texts for others: just the hints of the form were translated, as
  // nothing else of it is used here.
  const std::u16string mapHint = ops::Hint(NamedOn(u"fm1002", u"lb_googlehint"));
  const std::u16string weatherHint = ops::Hint(NamedOn(u"fm1002", u"lb_meteohint"));
  for (const char16_t* tile : kMapTiles) setHint(tile, mapHint);
  for (const char16_t* tile : kWeatherTiles) setHint(tile, weatherHint);
  setCaption(u"mm_help_new", vgs_release + u" " + caption(u"mm_peop_deta_new") + u" !");
  for (const char16_t* tile : {u"bts_docs_meteo", u"bts_comp_meteo", u"bts_peop_meteo"})
    setCaption(tile, caption(u"bts_over_meteo"));

  // 13-14: the web messages; the confirmations panel shows only while
  // confirmations are off.
  if (Show_Web_Info) Show_Web_Info(this);
  if (vgb_validate_clicks) {
    setCaption(u"pn_bott_hvco_click", u"");
    ComposeStatusSummary();
  }

  // 15-16: the panels' layout lists, the reminder files.
  Repaint();
  // The eight slots are optional, and a module that has not set its slot is passed over.
  for (const TNotifySlot* refill :
       {&proc_book_Open_Queries, &proc_peop_Open_Queries, &proc_docs_Open_Queries, &proc_todo_Open_Queries,
        &proc_comp_Open_Queries, &proc_bank_Open_Queries, &proc_plan_Open_Queries, &proc_medc_Open_Queries})
    if (*refill) (*refill)(this);
  if (background_export_details) {
    // The opening call carries the new language; the calls for the single kinds follow from
    // WriteHeldReminderFiles and pass no language.
    background_export_details(u"strt", vps_lang, u"yes");
    // The files are marked as held in either case. Without vgb_hold_reminder_files they are
    // written at once, which clears the mark; with it the mark stays until WriteHeldReminderFiles
    // is called later.
    FReminderFilesHeld = true;
    if (!vgb_hold_reminder_files) WriteHeldReminderFiles();
  }

  // 17-18: the loading panels, the lock and favourites items.
  vgs_bank_1acc_hist = caption(u"lb_bank_1acc_hist");
  // Read once, since all the loading panels show the same text.
  const std::u16string loading = caption(u"lb_loaddata");
  for (const char16_t* panel : kLoadingPanels) {
    if (vcl::TControl* p = ops::Control(Named(panel))) {
      p->SetCaption(loading);
      p->Font().SetColor(vgc_grey);
    }
  }
  // The menu item's dots are dropped for the tool button: "Lock..." gives the caption "Lock" and a
  // hint that begins with "Lock [F10]|".
  const std::u16string lock = platform::Trim(platform::ReplaceAll(caption(u"mm_file_password"), u"...", u""));
  setCaption(u"tb_password", lock);
  setHint(u"tb_password", lock + u" [F10]|" + hint(u"mm_file_password"));
  // The two favourites items do the wording of the history items over again, so a translation is
  // needed for the history only.
  setCaption(u"pm_inet_favo_del1", caption(u"pm_inet_hist_del1"));
  setCaption(u"pm_inet_favo_delall", caption(u"pm_inet_hist_delall"));
  setCaption(u"mm_tool_maint_module", caption(u"lb_emptymodule") + u" " + caption(u"mm_view"));

  // 19-20: the big buttons, the side menu.
  for (const auto& [button, source] : kBigButtons) setHint(button, hint(source));
  for (const char16_t* collection : {u"comp", u"wine", u"post"}) {
    const std::u16string c(collection);
    // The hint is still the collection's own text: texts_comp replaces captions of these menu
    // items and leaves their hints alone.
    setHint(u"bts_" + c, caption(u"mm_" + c) + u"|" + hint(u"mm_" + c + u"_deta_show_page"));
  }
  // Comes after the derived captions, because items such as mm_view_disc and mm_view_comp get
  // their captions there.
  for (const TSideItem& side : kSideMenu) {
    TComponent* panel = Named(side.Panel);
    TComponent* item = Named(side.Item);
    if (!panel || !item) continue;
    // The "&" marks a menu item's access key and would be out of place in the panel: "&Exit" gives
    // "Exit".
    std::u16string text = platform::ReplaceAll(ops::Caption(item), u"&", u"");
    if (side.NoDots) text = platform::ReplaceAll(text, u"...", u"");
    ops::SetCaption(panel, platform::Trim(text));
    ops::SetHint(panel, ops::Hint(item));
  }
  if (TComponent* extra = Named(u"asp_10017b")) {
    ops::SetCaption(extra, caption(u"lb_extra"));
    // Strings together separate texts with fixed punctuation, so the word order is the same in
    // each language: extra, owner item, colon, map, comma, community hint, joining word, weather.
    ops::SetHint(extra, caption(u"lb_extra") + u" " + caption(u"mm_tool_whoami") + u" : " +
                            caption(u"bts_over_googlemap") + u", " + hint(u"lb_community") + u" " +
                            ops::Caption(NamedOn(u"fm1098", u"lb_dist_and")) + u" " + caption(u"bts_over_meteo"));
  }

  // 21-22: the pictures form, ready.
  translate(1960, 0);
  // Both tags are needed, because the side menu panel below takes the caption and the hint of
  // lb_imag from this form.
  translate(1960, 1);
  if (TComponent* pictures = Named(u"asp_10018b")) {
    const vcl::TForm* form = FindForm(u"fm1960");
    const TComponent* label = form ? form->FindComponent(u"lb_imag") : nullptr;
    // The stored text is sought under form 1960 and not under 1000, so the caption helper above
    // cannot be used here.
    ops::SetCaption(pictures, label ? ops::Caption(label) : keyed(u"lb_imag", 1960, 0));
    ops::SetHint(pictures, label ? ops::Hint(label) : keyed(u"lb_imag", 1960, 1));
  }
  // While vgb_busy is set, the status is not turned back to ready here.
  if (!vgb_busy) proc_status(0, u"G");
}

// Gives the three collections the menu captions of the documents, matched by name:
// mm_wine_deta_new takes the caption of mm_docs_deta_new. Only captions are copied. The documents'
// items must therefore be in the new language before this is called.
void TMainWindowServices::texts_comp(TObject*) {
  // Translated first, because the caption of bt_history is read from this form on the next line.
  if (vcl::TForm* form = FindForm(u"fm1820")) proc_search_all_multi_text(1820, 0, form);
  const std::u16string history = ops::Caption(NamedOn(u"fm1820", u"bt_history"));
  for (const char16_t* collection : {u"comp", u"wine", u"post"}) {
    const std::u16string c(collection);
    for (const char16_t* item : kCollectionItems) {
      const std::u16string suffix(item);
      // A collection may lack an item of the list; it is then skipped.
      if (TComponent* target = Named(u"mm_" + c + u"_" + suffix))
        ops::SetCaption(target, ops::Caption(Named(u"mm_docs_" + suffix)));
    }
    ops::SetCaption(Named(u"mm_" + c + u"_deta_hist"), history);
    // The menu item holds the collection's name, and the three labels and buttons below repeat it,
    // one of them on form fm9950.
    const std::u16string name = ops::Caption(Named(u"mm_" + c));
    ops::SetCaption(Named(u"lb_view_" + c), name);
    ops::SetCaption(Named(u"lb_over_entry_" + c), name);
    ops::SetCaption(NamedOn(u"fm9950", u"bts_" + c), name);
  }
}

// Passes the menu command on to the language tile of form fm1090 by clicking it, so the tile's own
// handler does the work. Nothing happens when the tile is not found or is no control.
void TMainWindowServices::mm_tool_langClick(TObject*) {
  auto* tile = dynamic_cast<vcl::TControl*>(NamedOn(u"fm1090", u"bts_language"));
  if (!tile) return;
  // The tile gets its caption before the click, so that a handler reading it finds the current
  // text.
  tile->SetCaption(ops::Caption(NamedOn(u"fm1090", u"lb_sett_glob_language")));
  tile->Click();
}

}  // namespace dovra
