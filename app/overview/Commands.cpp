/*
 * Runs what the overview's tiles and buttons do: clears notices, opens dialogs under a borrowed
 * page title, and turns the owner's address into a map query and a map text. The two install
 * functions store lambdas in the Command() registry by name; these hold raw pointers to the window
 * and the page, so both must outlive the registered commands. ClearNotice writes the database flag
 * first, then resets the counter, then shows the form, while the web-info command marks its rows
 * only after its form has closed. Dialogs that borrow the page title go through RunUnderTitle,
 * which swaps title, picture and count around one blocking call.
 */
#include "app/overview/Commands.h"

#include "app/overview/Detours.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/hv1000over.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The search goes on behind the inserted text, so a replacement is not scanned again: "&&&&"
// becomes "&&&", then the search from index 1 makes it "&&". The searched text must not be empty,
// since an empty text matches at every position and the loop would not end.
std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
  for (size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Only A to Z are changed and the length stays the same, so an index found in the lowered copy
// also fits the original text. MapText depends on that.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// Returns the live table, opened on demand and moved to its first row, the row the overview's
// flags are read from and written to. Each call moves the cursor again.
dve::TDVETable& MasterRow() {
  dve::TDVETable& m = *dm9000->tbhv_syst_master;
  if (!m.Active()) m.Open();
  m.First();
  return m;
}

// The field is set between Edit and Post; Post is what writes the row.
void SetFlag(const char16_t* field, bool on) {
  dve::TDVETable& m = MasterRow();
  m.Edit();
  m.FieldByName(field)->SetAsBoolean(on);
  m.Post();
}

// A counter of the statistics panel back to "0" in regular type, its
// button hidden, the messages tile refreshed.
void ClearCounter(TMainWindowServices& w, const char16_t* label, const char16_t* button) {
  ops::SetVisible(w.Named(button), false);
  platform::TComponent* count = w.Named(label);
  ops::SetCaption(count, u"0");
  if (auto* control = ops::Control(count)) control->Font().SetStyle({});
  w.Update_Tile_Mess(&w);
}

// The status changes only while vgb_busy is unset, so a caller that holds that flag keeps its own
// status through these nested calls.
void Busy(TMainWindowServices& w, bool on) {
  if (!w.vgb_busy) w.proc_status(on ? 1 : 0, on ? u"R" : u"G");
}

// The form of the name, captioned, placed and shown modally, when made.
void ShowForm(TMainWindowServices& w, std::u16string_view name) {
  // The modal call returns only when the user closes the form, so code after ShowForm runs with
  // the dialog gone, or at once when the form was not made.
  vcl::TForm* form = w.FindForm(name);
  if (!form) return;
  form->SetCaption(w.vgs_progname);
  w.SetDovraNormalFormPos(form);
  form->ShowModal();
}

// Puts the cursor back in the search box after a dialog, but only while the find bar is open.
void FocusFind(TMainWindowServices& w) {
  if (ops::Visible(w.Named(u"pn_over_find"))) ops::FocusIfShowing(w.Named(u"ed_over_globsearch"));
}

// A notice's command: its flag cleared, its counter back to "0", then its
// form, under its page title when it has one (set after the counter's
// refresh, which shows the messages under theirs).
void ClearNotice(TMainWindowServices& w, const char16_t* flag, const char16_t* label, const char16_t* button,
                 std::u16string_view form, const std::u16string& title = {}, const std::u16string& picture = {}) {
  // Without the data module the whole command is dropped, the form included.
  if (!dm9000) return;
  Busy(w, true);
  // Written before the form shows, so the notice stays cleared however the dialog ends.
  SetFlag(flag, false);
  ClearCounter(w, label, button);
  // The busy status ends before the modal form opens; otherwise it would last as long as the user
  // reads.
  Busy(w, false);
  if (title.empty()) {
    ShowForm(w, form);
  } else {
    // The lambda may hold the form's name as a view because RunUnderTitle runs it before
    // returning.
    RunUnderTitle(w, title, picture, [&w, form] { ShowForm(w, form); });
  }
  FocusFind(w);
}

// An image that is no TImage, or a name the store lacks, leaves the present picture in place.
void SetPicture(platform::TComponent* image, const std::u16string& picture) {
  auto* target = dynamic_cast<vcl::TImage*>(image);
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  if (target && store.Contains(picture)) store.Picture(picture).AssignTo(target->Picture());
}

}  // namespace

// Title and count are kept in locals, so a nested call puts back what it found, the outer call's
// title included. The picture is not saved: every call ends on the picture of tile_info, also a
// nested one.
void RunUnderTitle(TMainWindowServices& w, const std::u16string& title, const std::u16string& picture,
                   const std::function<void()>& action) {
  platform::TComponent* titleLabel = w.Named(u"lb_imt_apps_page_title");
  platform::TComponent* count = w.Named(u"lb_apps_recs_total");
  const std::u16string oldTitle = ops::Caption(titleLabel), oldCount = ops::Caption(count);
  ops::SetCaption(count, u"");
  ops::SetCaption(titleLabel, title);
  platform::TComponent* image = w.Named(u"im_tile_showtile_apps");
  SetPicture(image, picture);
  // The page's own title comes back also when the dialog fails.
  const platform::TScopeExit back([&] {
    auto* info = dynamic_cast<pack::TMetroTile*>(w.Named(u"tile_info"));
    if (auto* target = dynamic_cast<vcl::TImage*>(image); target && info) info->Picture().AssignTo(target->Picture());
    ops::SetCaption(count, oldCount);
    ops::SetCaption(titleLabel, oldTitle);
  });
  // Must block until the dialog is done, because the old title comes back as soon as it returns.
  action();
}

// Empty parts keep their separators, so each part stays at its place. "1 Main St", "1000", "X",
// "-" and "BE - Belgium" give "1 Main St//,//-//,//1000//,//X//,//-//,//Belgium//,//".
std::u16string MapQuery(const TAddress& a) {
  // Drops a five-character prefix: "BE - Belgium" leaves "Belgium". A country of five characters
  // or fewer gives an empty part.
  const std::u16string country = a.Country.size() > 5 ? platform::Trim(a.Country.substr(5)) : u"";
  const std::u16string sep = u"//,//";
  return platform::Trim(ReplaceAll(
      a.Address + sep + u"-" + sep + a.Zipcode + sep + a.City + sep + a.State + sep + country + sep, u"&&", u"&"));
}

// Unlike the query, the text carries the country whole, prefix included, and a doubled "&&"
// becomes a single "&" in every part.
std::u16string MapText(const TAddress& a) {
  std::u16string city = a.City;
  // The match ignores case and drops everything from there on: "Lyon Cedex 03" is cut at index 5
  // to "Lyon ", which the trim makes "Lyon".
  if (const size_t cedex = Lower(city).find(u"cedex"); cedex != std::u16string::npos) city = city.substr(0, cedex);
  city = platform::Trim(city);
  // The state brings its own trailing space, so leaving it out does not leave two spaces before
  // the country.
  const std::u16string state = a.State.empty() || a.State == u"-" ? u"" : a.State + u" ";
  return platform::Trim(ReplaceAll(a.FirstName + u" " + a.LastName + u"\r\n" + a.Address + u", " + a.Zipcode + u" " +
                                       city + u", " + state + a.Country,
                                   u"&&", u"&"));
}

// Without the data module, or with no owner row, all parts come back empty rather than failing.
TAddress OwnerAddress() {
  TAddress a;
  if (!dm9000) return a;
  dve::TDVETable& t = *dm9000->tbhv_syst_whoami;
  if (!t.Active()) t.Open();
  t.First();
  if (t.IsEmpty()) return a;
  const auto field = [&t](const char16_t* name) { return platform::Trim(t.FieldByName(name)->AsString()); };
  // The values are matched to TAddress by position. All are strings, so a changed order in the
  // struct would still compile and put them in the wrong parts.
  return {field(u"hv_syst_whoami_firstname"), field(u"hv_syst_whoami_lastname"), field(u"hv_syst_whoami_address"),
          field(u"hv_syst_whoami_zipcode"),   field(u"hv_syst_whoami_city"),     field(u"hv_syst_whoami_state"),
          field(u"hv_syst_whoami_country")};
}

// Passes no title, so the form opens under the title the page already has.
void bt_over_marketingClick(TMainWindowServices& w) {
  ClearNotice(w, u"hv_syst_master_marketing_message", u"lb_stat_total_marketing", u"bt_over_stat_marketing", u"fm1060");
}

// The menu caption loses its dots before it becomes the page title: "History..." would show as
// "Dovra - History".
void bt_over_histClick(TMainWindowServices& w) {
  // Its own page title however it opens (the overview's tile, the notice,
  // the help centre, the help menu).
  const std::u16string title = platform::Trim(ReplaceAll(MainCaption(w, u"mm_help_hvco"), u"...", u""));
  ClearNotice(w, u"hv_syst_master_history_message", u"lb_stat_total_history", u"bt_over_stat_history", u"fm9960",
              u"Dovra - " + title, u"im_hist48");
}

void bt_newmessClick(TMainWindowServices& w) {
  if (!dm9000) return;
  Busy(w, true);
  ClearCounter(w, u"lb_stat_total_internet", u"bt_over_stat_internet");
  Busy(w, false);
  auto* timer = dynamic_cast<vcl::TTimer*>(w.Named(u"tm_infomess"));
  // The timer is off while the list is open, so it cannot fire inside the modal loop. Its earlier
  // state is put back, so a timer that was off stays off.
  const bool running = timer && timer->Enabled();
  if (timer) timer->SetEnabled(false);
  ShowForm(w, u"fm9935");
  if (timer) timer->SetEnabled(running);
  Busy(w, true);
  const std::u16string lang = w.CurrentLanguage();
  dve::TDVETable& web = *dm9000->tbhv_syst_webinfo;
  if (!web.Active()) web.Open();
  // The loop has to see the whole table, so a filter left on it is taken off first.
  web.SetFiltered(false);
  for (web.First(); !web.Eof(); web.Next()) {
    // Rows in other languages are passed over and keep their state, so they can still be new once
    // that language is chosen.
    if (web.FieldByName(u"hv_syst_webinfo_shown")->AsBoolean() ||
        web.FieldByName(u"hv_syst_webinfo_langcode")->AsString() != lang)
      continue;
    web.Edit();
    web.FieldByName(u"hv_syst_webinfo_shown")->SetAsBoolean(true);
    web.Post();
  }
  FocusFind(w);
  Busy(w, false);
}

// Sets the status directly instead of through Busy, so it changes whatever vgb_busy says, and it
// lasts until the cloud form is closed.
void bts_over_cloudClick(TMainWindowServices& w) {
  if (!dm9000) return;
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
  w.proc_status(1, u"R");
  // hv_syst_master_new_dovra marks the first use: once it is true, later clicks skip the flags and
  // the tile's tag.
  if (!MasterRow().FieldByName(u"hv_syst_master_new_dovra")->AsBoolean()) {
    dve::TDVETable& m = MasterRow();
    m.Edit();
    m.FieldByName(u"hv_syst_master_new_dovra")->SetAsBoolean(true);
    m.FieldByName(u"hv_syst_master_new_cloud")->SetAsBoolean(true);
    m.Post();
    if (platform::TComponent* tile = w.Named(u"bts_over_cloud")) tile->SetTag(72);
  }
  RunUnderTitle(w, u"Dovra Cloud", u"im_cloud_48", [&w] {
    if (vcl::TForm* cloud = w.FindForm(u"fm7000")) {
      // The height is set before ShowForm places the form, so the placing works with the final
      // size.
      cloud->SetHeight(460);
      ShowForm(w, u"fm7000");
    }
  });
  w.proc_status(0, u"G");
}

// The lambdas copy the pointer p, not the reference parameter. The history command is stored under
// two names, so the notice's button and the tile do the same.
void InstallOverviewCommands(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  Command(w, u"bt_over_marketingClick") = [p](platform::TObject*) { bt_over_marketingClick(*p); };
  Command(w, u"bt_newmessClick") = [p](platform::TObject*) { bt_newmessClick(*p); };
  Command(w, u"bt_over_histClick") = [p](platform::TObject*) { bt_over_histClick(*p); };
  Command(w, u"bts_over_cloudClick") = [p](platform::TObject*) { bts_over_cloudClick(*p); };
  Command(w, u"bts_over_historyClick") = [p](platform::TObject*) { bt_over_histClick(*p); };
}

namespace {

// The title and picture of the about box's page.
void AboutPage(TMainWindowServices& w) {
  ops::SetCaption(w.Named(u"lb_imt_apps_page_title"),
                  u"Dovra - " + MainCaption(w, u"mm_help_about") + u" " + w.vgs_release);
  SetPicture(w.Named(u"im_tile_showtile_apps"), u"im_copyright48");
}

// An unset slot does nothing, and a null sender is replaced by the window.
void RunSlot(TMainWindowServices& w, const TMainWindowServices::TNotifySlot& slot,
             platform::TObject* sender = nullptr) {
  if (slot) slot(sender ? sender : &w);
}

}  // namespace

// Captions, slots and other commands are read at the click, not here. They may therefore be filled
// after this call, and a changed language shows in the next title.
void InstallPageCommands(TMainWindowServices& w, TOverviewPanel& page) {
  TMainWindowServices* p = &w;
  TOverviewPanel* pg = &page;
  Command(w, u"lb_view_overClick") = vcl::Bind(pg, &TOverviewPanel::lb_view_overClick);
  Command(w, u"bts_over_infoClick") = vcl::Bind(pg, &TOverviewPanel::bts_over_infoClick);
  Command(w, u"bts_over_messClick") = vcl::Bind(pg, &TOverviewPanel::bts_over_messClick);
  Command(w, u"bts_over_viewClick") = vcl::Bind(pg, &TOverviewPanel::bts_over_viewClick);
  w.Load_Over_Data_Grid_Info = [pg](platform::TObject* s) { pg->Load_Over_Data_Grid_Info(s); };

  Command(w, u"bts_over_aboutClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + MainCaption(*p, u"mm_help_about") + u" " + p->vgs_release, u"im_copyright48",
                  [p] { RunSlot(*p, p->mm_help_aboutClick); });
  };
  Command(w, u"bts_over_newClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, p->vgs_progtitle + u" - " + MainCaption(*p, u"mm_book_deta_new"), u"im_newsoft48",
                  [p] { RunSlot(*p, p->mm_help_newClick); });
  };
  Command(w, u"bts_over_systClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + TextByKey(*p, u"pn_sett_head", 1090, 0), u"im_sett48", [p] {
      // Only a window that really is a Tfm1000 opens the settings; for another one the title is
      // just swapped and put back.
      if (auto* frame = dynamic_cast<Tfm1000*>(p)) frame->lb_view_settClick(p);
    });
  };
  Command(w, u"bts_over_whoamiClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + MainCaption(*p, u"mm_tool_whoami"), u"im_whoami48", [p] {
      if (auto* frame = dynamic_cast<Tfm1000*>(p)) frame->mm_tool_whoamiClick(p);
    });
  };
  Command(w, u"bts_over_versionClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + ops::Caption(p->Named(u"bts_over_version")), u"im_newversion48",
                  [p] { RunSlot(*p, p->mm_help_versionClick); });
    // From the about box's tile the page goes back to the about box's.
    if (vcl::TForm* about = p->FindForm(u"fm9900"); about && about->Visible()) AboutPage(*p);
  };
  Command(w, u"bts_over_movePCClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + TextByKey(*p, u"lb_head", 6000, 0), u"im_over_movePC48", [p] {
      vcl::TForm* move = p->FindForm(u"fm6000");
      // A form that is already open is left as it is instead of being shown modally a second time.
      if (!move || move->Visible()) return;
      move->SetCaption(p->vgs_progname);
      p->SetDovraMetroFormPos(move);
      move->ShowModal();
    });
  };
  Command(w, u"bts_over_languageClick") = [p](platform::TObject*) {
    RunUnderTitle(*p, u"Dovra - " + TextByKey(*p, u"lb_sett_glob_language", 1090, 0), u"im_lang48", [p] {
      vcl::TForm* language = p->FindForm(u"fm1092");
      if (!language) return;
      // The label belongs to the language form, not to the window, so it is looked up there and
      // filled before the form shows.
      ops::SetCaption(language->FindComponent(u"lb_current"), p->CurrentLanguage());
      language->SetCaption(p->vgs_progname);
      p->SetDovraNormalFormPos(language);
      language->ShowModal();
    });
  };
  Command(w, u"bts_over_emailClick") = [p](platform::TObject* s) { RunSlot(*p, p->lb_view_mailClick, s); };
  Command(w, u"bts_over_websClick") = [p](platform::TObject* s) { RunSlot(*p, p->lb_view_webaClick, s); };
  Command(w, u"mm_help_helpClick") = [p](platform::TObject* s) {
    if (auto* frame = dynamic_cast<Tfm1000*>(p)) frame->mm_help_helpClick(s);
  };
  Command(w, u"bts_over_helpClick") = [p](platform::TObject* s) {
    // A click during a page change is ignored.
    if (p->vgb_page_changing) return;
    if (const auto& help = Command(*p, u"mm_help_helpClick")) help(s);
  };
  // Puts away only the bar: tile picture back, bar hidden, word emptied. The grid and the view and
  // report tiles are not touched here.
  Command(w, u"bt_over_find_closeClick") = [pg](platform::TObject*) {
    if (const pack::TPictureStore& store = pack::TPictureStore::Instance(); store.Contains(u"im_metro_find"))
      pg->bts_over_search->Picture().Assign(store.Picture(u"im_metro_find"));
    pg->bts_over_search->Repaint();
    pg->pn_over_find->SetVisible(false);
    pg->ed_over_globsearch->SetText(u"");
  };
  // Drops the result but keeps the bar open: the grid is hidden, the count emptied, and the cursor
  // returns to the search box for the next word.
  Command(w, u"bt_over_find_emptyClick") = [p, pg](platform::TObject* s) {
    pg->ed_over_globsearch->SetText(u"");
    pg->gr_over_data_123->SetVisible(false);
    pg->gr_over_data_123->Repaint();
    // With the grid hidden there is no row to view or report on, so both tiles are switched off.
    for (pack::TMetroTile* tile : {pg->bts_over_report, pg->bts_over_view}) {
      tile->SetEnabled(false);
      tile->Repaint();
    }
    pg->pn_over_data_bottom_text->SetCaption(ops::Caption(p->Named(u"lb_plan_entry_null")));
    platform::TComponent* total = p->Named(u"lb_apps_recs_total");
    ops::SetCaption(total, u"");
    ops::SetVisible(total, false);
    if (const auto& clear = Command(*p, u"GlobalDovraSearchClear")) clear(s);
    FocusFind(*p);
  };
  // Forwards to the weather command, looked up at the click, so it works whenever that one has
  // been registered by then.
  Command(w, u"lb_temp_hvcoClick") = [p](platform::TObject* s) {
    if (const auto& meteo = Command(*p, u"bts_over_meteoClick")) meteo(s);
  };
}

}  // namespace dovra::overview
