/*
 * Runs the person view: its command tiles, its record navigation and its links to mail, web, map
 * and weather. Showing the form sets captions, hints and enabled states and then loads the record;
 * each navigation step moves the contacts list and loads again through the same method. Commands
 * that open another form go through Leave, which hides this view, runs the other form modally and
 * then closes the view. The keyboard shortcuts call the same handlers as the tiles, and the
 * enabled state of those tiles decides whether either route does anything.
 */
#include "app/modules/people/hv1290.h"

#include "app/modules/people/PeopleAddresses.h"
#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/PersonEntryForm.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/db/DataSet.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

// Gives null when the data module is not there, when it has no component of that name, or when the
// component is not a dataset.
platform::TDataSet* ListOf(const char16_t* name) {
  return dm9200 ? dynamic_cast<platform::TDataSet*>(dm9200->FindComponent(name)) : nullptr;
}

}  // namespace

Tfm1290::Tfm1290(platform::TComponent* owner) : TPersonRecordForm(owner, u"fm1290", 1290) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { ViewKeyDown(s, key, shift); };
  const int32_t tw = Panel3->Width();
  // Places a command tile by its index in the column and binds it to a member function; a null
  // handler leaves OnClick for the caller to set.
  const auto tile = [this, tw](const char16_t* n, int32_t index, void (Tfm1290::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakeBookTile(n, Panel3, {0, TileTop(index), tw, TileTop(index) + 32}, u"", vcl::trByCode);
    if (handler) t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  bts_peop_new = tile(u"bts_peop_new", 0, &Tfm1290::lb_peop_recnewClick);
  bts_peop_copy = tile(u"bts_peop_copy", 1, &Tfm1290::bts_peop_copyxClick);
  bts_peop_mod = tile(u"bts_peop_mod", 2, &Tfm1290::lb_peop_recmodClick);
  bts_peop_del = tile(u"bts_peop_del", 3, &Tfm1290::lb_peop_recdelClick);
  bts_peop_mail = tile(u"bts_peop_mail", 4, &Tfm1290::lb_peop_mailClick);
  bts_peop_webs = tile(u"bts_peop_webs", 5, &Tfm1290::lb_peop_websClick);
  bt_export = tile(u"bt_export", 6, nullptr);
  // The link is looked up at the click and not captured here, so it may be bound after this form
  // is built.
  bt_export->OnClick = [](platform::TObject* s) {
    if (PeopleFormLinks().bt_exportxClick) PeopleFormLinks().bt_exportxClick(s);
  };
  bts_peop_report = tile(u"bts_peop_report", 7, &Tfm1290::lb_peop_reportClick);
  const int32_t step = tw / 4, top = TileTop(8);
  // Four tiles share one row: with a width of 200 the step is 50, and tile 1 spans 50 to 98,
  // leaving a gap of 2. The direction is the step code that Navigate reads.
  const auto navTile = [&](const char16_t* n, int32_t i, const char16_t* caption, int32_t direction) {
    pack::TMetroTile* t = MakeBookTile(n, Panel3, {i * step, top, (i + 1) * step - 2, top + 28}, caption, vcl::trFixed);
    t->OnClick = [this, direction](platform::TObject*) { Navigate(direction); };
    return t;
  };
  bt_nav_leftmax = navTile(u"bt_nav_leftmax", 0, u"|<", -2);
  bt_nav_leftone = navTile(u"bt_nav_leftone", 1, u"<", -1);
  bt_nav_rightone = navTile(u"bt_nav_rightone", 2, u">", 1);
  bt_nav_rightmax = navTile(u"bt_nav_rightmax", 3, u">|", 2);
  const auto beside = [this](vcl::TLabel* panel, const char16_t* n) {
    const int32_t left = panel->Left() + panel->Width() + 4;
    return MakeBookTile(n, pn_004, {left, panel->Top() - 3, left + 27, panel->Top() + 24}, u"...", vcl::trFixed);
  };
  bt_peop_mail = beside(pn_email, u"bt_peop_mail");
  bt_peop_mail->OnClick = [this](platform::TObject* s) { lb_peop_mailClick(s); };
  bt_peop_webs = beside(pn_website, u"bt_peop_webs");
  bt_peop_webs->OnClick = [this](platform::TObject* s) { lb_peop_websClick(s); };
  const platform::TRect place = BookFieldBounds(2, 5, 1);
  // Two tiles share the field's place with 4 pixels between them: a width of 204 gives each (204 -
  // 4) / 2 = 100.
  const int32_t half = (place.Right - place.Left - 4) / 2;
  bt_googlemap = MakeBookTile(u"bt_googlemap", pn_004, {place.Left, place.Top - 3, place.Left + half, place.Top + 24},
                              u"Map", vcl::trTranslated);
  bts_peop_view_meteo =
      MakeBookTile(u"bts_peop_view_meteo", pn_004, {place.Right - half, place.Top - 3, place.Right, place.Top + 24},
                   u"", vcl::trByCode);
  // These labels stay invisible and only hold texts: FormShow prefers a caption set on them to the
  // main window's. The loop works on pointers to the members so that it can assign each one.
  for (auto [label, name] :
       {std::pair{&lb_peop_recnew, u"lb_peop_recnew"}, std::pair{&lb_peop_recmod, u"lb_peop_recmod"},
        std::pair{&lb_peop_recdel, u"lb_peop_recdel"}, std::pair{&lb_peop_report, u"lb_peop_report"},
        std::pair{&lb_peop_mail, u"lb_peop_mail"}, std::pair{&lb_peop_webs, u"lb_peop_webs"}})
    *label = vcl::Make<vcl::TLabel>(name, this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void Tfm1290::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w) return;
  ShowFrame(u"mm_peop_deta_view");
  const auto caption = [&](vcl::TLabel* label, const char16_t* main) {
    const std::u16string own = label->Caption();
    return own.empty() ? DialogMainCaption(*w, main) : own;
  };
  bts_peop_new->SetCaption(caption(lb_peop_recnew, u"mm_peop_deta_new"));
  bts_peop_copy->SetCaption(DialogMainCaption(*w, u"bts_comp_copy"));
  bts_peop_mod->SetCaption(caption(lb_peop_recmod, u"mm_peop_deta_mod"));
  bts_peop_del->SetCaption(caption(lb_peop_recdel, u"mm_peop_deta_del"));
  bts_peop_mail->SetCaption(caption(lb_peop_mail, u"mm_peop_deta_mail"));
  // The web favourites' caption, the command's own until they are there.
  const std::u16string web = DialogMainCaption(*w, u"lb_view_weba");
  bts_peop_webs->SetCaption(web.empty() ? caption(lb_peop_webs, u"mm_peop_deta_webs") : web);
  bt_export->SetCaption(DialogMainCaption(*w, u"lb_vcal_out"));
  bts_peop_report->SetCaption(DialogMainCaption(*w, u"tb_report"));
  bts_peop_view_meteo->SetCaption(DialogMainCaption(*w, u"bts_over_meteo"));
  for (const auto& [tile, name] :
       {std::pair{bts_peop_new, u"bts_peop_new"}, std::pair{bts_peop_copy, u"bts_peop_copy"},
        std::pair{bts_peop_mod, u"bts_peop_mod"}, std::pair{bts_peop_del, u"bts_peop_del"},
        std::pair{bts_peop_report, u"bts_peop_report"}, std::pair{bts_peop_mail, u"bts_peop_mail"},
        std::pair{bts_peop_webs, u"bts_peop_webs"}, std::pair{bt_export, u"mm_peop_deta_export"}})
    tile->SetHint(DialogMainHint(*w, name));
  // The small tiles beside the fields copy their hints from the command tiles, so this has to
  // follow the loop above.
  bt_peop_mail->SetHint(bts_peop_mail->Hint());
  bt_peop_webs->SetHint(bts_peop_webs->Hint());
  bt_googlemap->SetHint(DialogBorrowedText(*w, u"lb_googlehint", 1002, 1));
  bts_peop_view_meteo->SetHint(DialogBorrowedText(*w, u"lb_meteohint", 1002, 1));
  // Disabling the tiles also stops Insert, F2 and Delete, because their handlers test the tile
  // first.
  const bool searched = w->vgb_view_only;
  for (pack::TMetroTile* t : {bts_peop_new, bts_peop_copy, bts_peop_mod, bts_peop_del}) t->SetEnabled(!searched);
  // The report chooser and the card writer come with their issues.
  bts_peop_report->SetEnabled(static_cast<bool>(PeopleFormLinks().OpenPeopleReport));
  bt_export->SetEnabled(static_cast<bool>(PeopleFormLinks().bt_exportxClick));
  LoadMasterData();
}

// Runs on showing and after each navigation step, so everything that depends on the record is
// worked out anew here.
void Tfm1290::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w) return;
  {
    TBusyState busy(*w);
    // Both tiles go off before the load and come back only if the new record allows it, so they
    // cannot keep the previous person's state.
    bt_googlemap->SetEnabled(false);
    bts_peop_view_meteo->SetEnabled(false);
    NavigateButtons();
    LoadRecord();
    // The map needs a locatable city and country and the registered form fm1098. Weather also
    // needs vgb_meteo_ok; the tile further requires fm0003, while the timer follows the weather
    // condition alone.
    const bool located = FRecord && PersonAddressLocatable(FRecord->City, FRecord->Country);
    const bool weather = located && w->vgb_meteo_ok;
    bt_googlemap->SetEnabled(located && vcl::FindRegisteredForm(u"fm1098"));
    bts_peop_view_meteo->SetEnabled(weather && vcl::FindRegisteredForm(u"fm0003"));
    if (auto* timer = w->NamedAs<vcl::TTimer>(u"tm_meteo")) timer->SetEnabled(weather);
  }
  if (FPhotoMissing) w->Hvco_Click(DialogMessage(*w, 1290, 129090), vcl::mtError, vcl::mbOK, 99999);
}

// Sets the navigation tiles of the main window for the page in front, and this form's own tiles
// only on the contacts page, since Navigate moves the contacts list alone.
void Tfm1290::NavigateButtons() {
  TMainWindowServices* w = W();
  if (!w) return;
  // Despite their names, first and last tell whether a move towards that end is allowed; a
  // missing, closed or empty list forbids both.
  const auto state = [](platform::TDataSet* list, bool& first, bool& last) {
    const bool empty = !list || !list->Active() || list->IsEmpty();
    first = !(empty || list->Bof());
    last = !(empty || list->Eof());
  };
  auto* pages = w->NamedAs<vcl::TPageControl>(u"pc_peop");
  const bool anniversaries = pages && pages->ActivePageIndex() == 1;
  bool first = false, last = false;
  state(ListOf(anniversaries ? u"quhv_peop_anni_recs" : u"quhv_peop_data_recs"), first, last);
  const std::u16string suffix = anniversaries ? u"_anni" : u"_peop";
  if (!anniversaries) {
    bt_nav_leftmax->SetEnabled(first);
    bt_nav_leftone->SetEnabled(first);
    bt_nav_rightone->SetEnabled(last);
    bt_nav_rightmax->SetEnabled(last);
  }
  // The suffix picks the main window's tile, for example bt_nav_leftmax_peop or
  // bt_nav_leftmax_anni.
  for (const char16_t* n : {u"bt_nav_leftmax", u"bt_nav_leftone"}) ops::SetEnabled(w->Named(n + suffix), first);
  for (const char16_t* n : {u"bt_nav_rightone", u"bt_nav_rightmax"}) ops::SetEnabled(w->Named(n + suffix), last);
}

// Takes -2 for the first record, -1 for the previous, 1 for the next and 2 for the last. It moves
// the data module's own list, so whatever else is bound to that list moves too.
void Tfm1290::Navigate(int32_t step) {
  platform::TDataSet* list = ListOf(u"quhv_peop_data_recs");
  if (!list || !list->Active()) return;
  if (step == -2) list->First();
  if (step == -1) list->Prior();
  if (step == 1) list->Next();
  if (step == 2) list->Last();
  LoadMasterData();
}

// The target form is found before anything is hidden, so an absent one leaves the view open and
// unchanged. ShowModal returns only when the other form is closed, and this view closes after it.
void Tfm1290::Leave(const char16_t* formName, const std::u16string& action, bool withPhoto) {
  TMainWindowServices* w = W();
  if (!w) return;
  vcl::TForm* other = w->FindForm(formName);
  if (!other) return;
  Hide();
  // Has to be set before the other form is shown; an empty action keeps the value already there.
  if (!action.empty()) w->vgs_action = action;
  other->SetCaption(w->vgs_progname);
  // The width is worked out from the person only when a photo is wanted and a record is loaded;
  // otherwise the narrow width applies.
  other->SetClientWidth(withPhoto && FRecord ? PersonOpenWidth(*w, FRecord->Id) : kPersonFormNarrow);
  w->SetDovraMetroFormPos(other);
  if (!other->Visible()) other->ShowModal();
  Close();
}

void Tfm1290::lb_peop_recnewClick(platform::TObject*) {
  if (bts_peop_new->Enabled()) Leave(u"fm1210", u"peopnew", false);
}

void Tfm1290::bts_peop_copyxClick(platform::TObject*) {
  // Opens the same form as a new person does; only the action text tells the two apart.
  if (bts_peop_copy->Enabled()) Leave(u"fm1210", u"peopcopy", false);
}

void Tfm1290::lb_peop_recmodClick(platform::TObject*) {
  if (bts_peop_mod->Enabled()) Leave(u"fm1220", {}, true);
}

void Tfm1290::lb_peop_recdelClick(platform::TObject*) {
  if (bts_peop_del->Enabled()) Leave(u"fm1250", {}, true);
}

void Tfm1290::lb_peop_reportClick(platform::TObject*) {
  if (!bts_peop_report->Enabled() || !FRecord || !PeopleFormLinks().OpenPeopleReport) return;
  Hide();
  PeopleFormLinks().OpenPeopleReport(FRecord->Reference);
  Close();
}

void Tfm1290::lb_peop_mailClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  TBusyState busy(*w);
  platform::ShellOpen(PersonMailTarget(FRecord->Email, w->TextByKey(u"lb_whoami", 1000, 10)));
}

void Tfm1290::lb_peop_websClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !FRecord) return;
  TBusyState busy(*w);
  // Every "&" is dropped, then the ends are trimmed, then each pair of spaces is removed whole:
  // "&site  page " becomes "sitepage", while a single inner space stays.
  std::u16string site = platform::Trim(platform::ReplaceAll(FRecord->Website, u"&", u""));
  site = platform::ReplaceAll(site, u"  ", u"");
  const std::optional<std::u16string> target = PersonWebTarget(site);
  if (!target) {
    // Without a usable target the user gets a message and the view stays open.
    w->Hvco_Click(u"[M100020] " + w->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK, 1);
    return;
  }
  if (w->vgb_internet && w->lb_view_inetClick) {
    // The modal view closes before the main window is asked to show the page; the shell route
    // leaves it open.
    Close();
    w->lb_view_inetClick(*target, u"New");
  } else {
    platform::ShellOpen(*target);
  }
}

void Tfm1290::ViewKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  // The shared handler goes first and gets the key by reference, so the tests below see whatever
  // it leaves there.
  FormKeyDown(sender, key, shift);
  if (key == kBookKeyInsert) lb_peop_recnewClick(this);
  if (key == kBookKeyF2) lb_peop_recmodClick(this);
  if (key == kBookKeyDelete) lb_peop_recdelClick(this);
  if (key == kBookKeyF5) lb_peop_reportClick(this);
}

}  // namespace dovra
