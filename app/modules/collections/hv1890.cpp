/*
 * Builds the read-only view of the list's current item and leads from it to the new, copy, modify
 * and delete forms. The item in view follows the cursor of dm9800's quhv_comp_data_recs: Navigate
 * moves that cursor and loads again, and showing the form loads after the captions and enabled
 * states are set. Commands that change data pass through Leave, which swaps this form for the next
 * one. The keyboard handler calls the same click methods as the tiles, so a tile's enabled state
 * governs both ways in.
 */
#include "app/modules/collections/hv1890.h"

#include "app/modules/collections/CompEntryForm.h"
#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompForms.h"
#include "app/modules/collections/CompListRules.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/hv9800.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registration is a side effect of initialising this constant, so it runs during static
// initialisation and must not rely on globals of other source files.
const bool registered = vcl::RegisterForm({.Name = u"fm1890", .Make = vcl::MakeForm<Tfm1890>});

constexpr uint16_t kKeyF2 = 0x71, kKeyInsert = 0x2D, kKeyDelete = 0x2E;

}  // namespace

// Panel3 and pn_004 are parents here, so the base constructor must have built them before this
// body runs. The command tiles are 32 high at a pitch of 36, which leaves a gap of 4.
Tfm1890::Tfm1890(platform::TComponent* owner) : TCompRecordForm(owner, u"fm1890", 1890) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  const int32_t tw = Panel3->Width();
  // The rectangle holds edges, while Bounds wants a size: {0, 36, tw, 68} becomes left 0, top 36,
  // width tw, height 32.
  const auto tile = [](const char16_t* name, vcl::TWinControl* parent, platform::TRect r, const char16_t* caption,
                       vcl::TTextRole role) {
    return MakeDialogTile(name, parent,
                          {.Bounds = {r.Left, r.Top, r.Width(), r.Height()}, .Caption = caption, .TextRole = role});
  };
  bts_comp_new = tile(u"bts_comp_new", Panel3, {0, 0, tw, 32}, u"New", vcl::trTranslated);
  bts_comp_new->OnClick = [this](platform::TObject* s) { bts_comp_newClick(s); };
  // Left without a caption here; FormShow fills it at each show from the main window's component
  // of the same name.
  bts_comp_copy = tile(u"bts_comp_copy", Panel3, {0, 36, tw, 68}, u"", vcl::trByCode);
  bts_comp_copy->OnClick = [this](platform::TObject* s) { bts_comp_copyClick(s); };
  bts_comp_mod = tile(u"bts_comp_mod", Panel3, {0, 72, tw, 104}, u"Modify", vcl::trTranslated);
  bts_comp_mod->OnClick = [this](platform::TObject* s) { bts_comp_modClick(s); };
  bts_comp_del = tile(u"bts_comp_del", Panel3, {0, 108, tw, 140}, u"Delete", vcl::trTranslated);
  bts_comp_del->OnClick = [this](platform::TObject* s) { bts_comp_delClick(s); };
  // The report chooser comes with the reports; its tile stays off till then.
  bts_comp_report = tile(u"bts_comp_report", Panel3, {0, 144, tw, 176}, u"Report", vcl::trTranslated);
  bts_comp_report->SetEnabled(false);
  bt_history = tile(u"bt_history", Panel3, {0, 180, tw, 212}, u"History", vcl::trTranslated);
  bt_history->OnClick = [this](platform::TObject* s) { bt_historyxClick(s); };
  // The map and the weather come with their own forms.
  bt_googlemap = tile(u"bt_googlemap", Panel3, {0, 216, tw, 248}, u"Map", vcl::trTranslated);
  bts_comp_view_meteo = tile(u"bts_comp_view_meteo", Panel3, {0, 252, tw, 284}, u"", vcl::trByCode);
  for (pack::TMetroTile* t : {bt_googlemap, bts_comp_view_meteo}) t->SetEnabled(false);
  // Four arrows share the row with three gaps of 3, hence the 9: a panel 150 wide would give tiles
  // of 35 at 0, 38, 76 and 114.
  const int32_t navTop = 300, w4 = (tw - 9) / 4;
  const char16_t* arrows[] = {u"|<", u"<", u">", u">|"};
  const char16_t* names[] = {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
  pack::TMetroTile** navs[] = {&bt_nav_leftmax, &bt_nav_leftone, &bt_nav_rightone, &bt_nav_rightmax};
  const int32_t steps[] = {-2, -1, 1, 2};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t left = i * (w4 + 3);
    *navs[i] = tile(names[i], Panel3, {left, navTop, left + w4, navTop + 32}, arrows[i], vcl::trFixed);
    // Copied by value into the handler, because the loop's variables are gone when the click
    // comes.
    const int32_t step = steps[i];
    (*navs[i])->OnClick = [this, step](platform::TObject*) { Navigate(step); };
  }
  // Both tops count rows of 40 from 5 and add 12, giving 257 for the file tile and 297 for the web
  // tile.
  const int32_t fileTop = 5 + 6 * 40 + 12, webTop = 5 + 7 * 40 + 12;
  bt_compfile = tile(u"bt_compfile", pn_004, {405, fileTop, 435, fileTop + 27}, u">", vcl::trFixed);
  bt_compfile->OnClick = [this](platform::TObject* s) { bt_compfilexClick(s); };
  bts_comp_supp_webs = tile(u"bts_comp_supp_webs", pn_004, {405, webTop, 435, webTop + 27}, u"@", vcl::trFixed);
  bts_comp_supp_webs->OnClick = [this](platform::TObject* s) { bts_comp_supp_websxClick(s); };
  pn_supp_web->SetWidth(165);
}

// Runs at each show, so a changed language, view-only flag or list position is picked up without
// building the form again.
void Tfm1890::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  ShowFrame(u"_deta_view");
  // View-only mode turns off the four commands that lead to editing; history, navigation, file and
  // web stay usable.
  const bool commands = !w->vgb_view_only;
  for (pack::TMetroTile* t : {bts_comp_new, bts_comp_copy, bts_comp_mod, bts_comp_del}) t->SetEnabled(commands);
  bts_comp_copy->SetCaption(DialogMainCaption(*w, u"bts_comp_copy"));
  bts_comp_copy->SetHint(DialogMainHint(*w, u"bts_comp_copy"));
  bt_history->SetHint(DialogMainHint(*w, u"bts_comp_hist"));
  bts_comp_supp_webs->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  bt_compfile->SetHint(DialogMainCaption(*w, u"lb_hintviewfile"));
  const std::u16string meteo = DialogMainCaption(*w, u"bts_over_meteo");
  if (!meteo.empty()) bts_comp_view_meteo->SetCaption(meteo);
  // Fields are emptied once per show, before loading; Navigate loads the next item without this
  // step.
  ClearFields();
  LoadMasterData();
}

void Tfm1890::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  NavigateButtons();
  // A true result from LoadRecord means failure, and it is reported here instead of being passed
  // to the caller.
  if (LoadRecord()) w->Hvco_Click(DialogMessage(*w, 1890, 189090), vcl::mtError, vcl::mbOK, 99999);
}

void Tfm1890::NavigateButtons() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  platform::TDataSet* list = dm9800 ? dm9800->quhv_comp_data_recs : nullptr;
  const bool empty = !list || !list->Active() || list->IsEmpty();
  // The test of empty comes first because it also covers a null list, which must not be asked for
  // Bof or Eof.
  const bool first = !(empty || list->Bof()), last = !(empty || list->Eof());
  bt_nav_leftmax->SetEnabled(first);
  bt_nav_leftone->SetEnabled(first);
  bt_nav_rightone->SetEnabled(last);
  bt_nav_rightmax->SetEnabled(last);
  // The main window's own arrows for the same list get the same state, since both sets move one
  // cursor.
  for (const char16_t* n : {u"bt_nav_leftmax_comp", u"bt_nav_leftone_comp"}) ops::SetEnabled(w->Named(n), first);
  for (const char16_t* n : {u"bt_nav_rightone_comp", u"bt_nav_rightmax_comp"}) ops::SetEnabled(w->Named(n), last);
}

// Moving the shared query also fires its AfterScroll handler in the data module, which refreshes
// the main window's list.
void Tfm1890::Navigate(int32_t step) {
  platform::TDataSet* list = dm9800 ? dm9800->quhv_comp_data_recs : nullptr;
  if (!list || !list->Active()) return;
  if (step == -2) list->First();
  if (step == -1) list->Prior();
  if (step == 1) list->Next();
  if (step == 2) list->Last();
  LoadMasterData();
}

void Tfm1890::Leave(const char16_t* formName, const std::u16string& action, bool withPicture) {
  TMainWindowServices* w = MainWindowServices();
  // Checked before Hide, so that a form that cannot be found leaves the view on screen.
  if (!w || !w->FindForm(formName)) return;
  Hide();
  // Set before the next form is shown, so the action is in place when that form starts. An empty
  // action keeps the present value.
  if (!action.empty()) w->vgs_action = action;
  ShowCompRecordForm(*w, formName, withPicture);
  Close();
}

void Tfm1890::bts_comp_newClick(platform::TObject*) {
  if (bts_comp_new->Enabled()) Leave(u"fm1810", u"compnew", false);
}

void Tfm1890::bts_comp_copyClick(platform::TObject*) {
  if (bts_comp_copy->Enabled()) Leave(u"fm1810", u"compcopy", false);
}

void Tfm1890::bts_comp_modClick(platform::TObject*) {
  // Insert, F2 and Delete reach these click methods directly, so the enabled test has to be here
  // and not only in the tile.
  if (bts_comp_mod->Enabled()) Leave(u"fm1820", {}, true);
}

void Tfm1890::bts_comp_delClick(platform::TObject*) {
  if (bts_comp_del->Enabled()) Leave(u"fm1850", {}, true);
}

void Tfm1890::bt_historyxClick(platform::TObject*) {
  // Passing this form's name makes the history take its column titles from the labels here.
  if (TMainWindowServices* w = MainWindowServices()) OpenCompHistory(*w, u"fm1890");
}

void Tfm1890::bts_comp_supp_websxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Lasts until the method returns, on each of the paths below.
  TBusyState busy(*w);
  const std::optional<std::u16string> address = SupplierWebAddress(FromCaptionText(pn_supp_web->Caption()));
  if (!address) {
    w->Hvco_Click(u"[M100020] " + w->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK, 1);
    return;
  }
  // With the program's own browser the view closes first, then the page opens; otherwise the
  // system's handler gets the address and the view stays.
  if (w->vgb_internet && w->lb_view_inetClick) {
    Close();
    w->lb_view_inetClick(*address, u"New");
    return;
  }
  platform::ShellOpen(*address);
}

void Tfm1890::bt_compfilexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const std::u16string file = FromCaptionText(pn_compfile->Caption());
  // No linked file, or one that no longer exists, ends the click without a message.
  if (file.empty() || !w->my_widefile_exist(file)) return;
  TBusyState busy(*w);
  // Opened as a document only: the opener refuses programs.
  platform::ShellOpen(file);
}

// The shift state is not looked at, so Insert with Ctrl held acts like plain Insert.
void Tfm1890::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  HelpKey(key);
  if (key == kKeyInsert) bts_comp_newClick(this);
  if (key == kKeyF2) bts_comp_modClick(this);
  if (key == kKeyDelete) bts_comp_delClick(this);
}

}  // namespace dovra
