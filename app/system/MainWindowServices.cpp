/*
 * Gives forms one shared main-window object through which they find components, reach linked forms
 * and call frame routines. The constructor publishes the window in a global pointer that
 * MainWindowServices() hands out, and the destructor withdraws it. Look-ups go through an
 * upper-cased name index that Notification marks stale and Named rebuilds on its next use, so
 * registering or freeing components costs no immediate rescan. Failed name look-ups and base
 * versions of frame routines add an entry to FNotBuilt instead of raising, and UnsetSlots merges
 * that set with the empty event slots. Links are stricter: an incomplete or misnamed one raises
 * when it is registered.
 */
#include "app/system/MainWindowServices.h"

#include <algorithm>

#include "app/system/WebPages.h"
#include "container/ContainerFileSystem.h"
#include "data/Product.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

TMainWindowServices* gServices = nullptr;  // not owned: the window registers itself

// A hidden label the code writes and reads texts through.
TLabel* Carrier(TMainWindowServices* window, std::u16string_view name) {
  // Made invisible because the label serves as a keyed holder of text, not as something to read on
  // screen.
  return vcl::Make<TLabel>(name, window, {.Visible = false});
}

}  // namespace

TMainWindowServices* MainWindowServices() {
  return gServices;
}

// FNamesStale starts true, so components made here need no entry in the name index: the first call
// of Named collects them all.
TMainWindowServices::TMainWindowServices(TComponent* owner) : TForm(owner, u"fm1000") {
  Apply({.BorderStyle = vcl::bsNone, .Caption = u"Dovra", .TextRole = vcl::trFixed});
  vgs_release = ProductRelease();
  vgs_build = ProductBuild();
  lb_msg1 = Carrier(this, u"lb_msg1");
  lb_msg2 = Carrier(this, u"lb_msg2");
  lb_dovra_date = Carrier(this, u"lb_dovra_date");
  lb_dovra_day = Carrier(this, u"lb_dovra_day");
  lb_whoami = Carrier(this, u"lb_whoami");
  for (TLabel* carrier : {lb_msg1, lb_msg2, lb_dovra_date, lb_dovra_day, lb_whoami})
    carrier->SetTextRole(vcl::trByCode);
  lbx_drives = vcl::Make<TListBox>(u"lbx_drives", this, {.Visible = false});
  lbx_drives->Items().Add(u"/");
  // Both handlers capture the window itself. The slots are members of that same window, so the
  // captured pointer is valid for as long as the slot it sits in. The sender is ignored.
  lb_view_webaClick = [this](TObject*) { OpenSitePage(*this, TSitePage::Main); };
  lb_view_mailClick = [this](TObject*) { OpenSupportMail(*this); };
  // Published last, so code that asks MainWindowServices() while the window is being made still
  // gets the earlier value, and whoever gets this window finds its carriers and both web slots
  // filled.
  gServices = this;
}

TMainWindowServices::~TMainWindowServices() {
  // The test matters when two windows overlap: if A is made, then B, the pointer names B, and the
  // end of A must leave it there. Only the window currently registered clears it.
  if (gServices == this) gServices = nullptr;
}

// ---- Names ----

TComponent* TMainWindowServices::Named(std::u16string_view name) {
  // Upper-casing both the request and the index keys makes the look-up ignore case: "lb_msg1" and
  // "LB_Msg1" both ask for "LB_MSG1".
  const std::u16string key = platform::UpperCaseWide(name);
  // The flag is tested before an indexed pointer is followed. A removal sets it, so an entry for a
  // component that has gone is discarded by the rebuild below and not dereferenced here.
  if (!FNamesStale) {
    const auto found = FNames.find(key);
    // The index is keyed by the name a component had at the rebuild, so a hit counts only if the
    // component still bears that name. Otherwise the index is rebuilt in this same call.
    if (found != FNames.end() && platform::UpperCaseWide(found->second->Name()) == key) return found->second;
    if (found != FNames.end()) FNamesStale = true;  // renamed since
  }
  if (FNamesStale) {
    FNames.clear();
    for (int32_t i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      // Unnamed components cannot be asked for and are left out. emplace keeps an existing entry,
      // so if two names differ only in case, the component that comes first in Components order
      // wins.
      if (!c->Name().empty()) FNames.emplace(platform::UpperCaseWide(c->Name()), c);
    }
    FNamesStale = false;
  }
  const auto found = FNames.find(key);
  if (found != FNames.end()) return found->second;
  // Recorded with the spelling the caller used, not the upper-cased key, so spellings that differ
  // in case give separate entries.
  NameMissing(Name(), name);
  return nullptr;
}

// Gives nullptr without an entry in FNotBuilt, unlike Named, since an absent or hidden overlay is
// an ordinary state. A hidden overlay answers nullptr even when it has the component.
TComponent* TMainWindowServices::OnOverlay(std::u16string_view name) const {
  const TOverlayLink* overlay = Linked<TOverlayLink>();
  if (!overlay || !overlay->Form->Visible()) return nullptr;
  return overlay->Form->FindComponent(name);
}

// Walks the screen's forms and returns the first match. The comparison is exact, so case counts
// here, whereas Named ignores it.
vcl::TForm* TMainWindowServices::FindForm(std::u16string_view name) {
  vcl::TScreen& screen = vcl::Screen();
  for (int32_t i = 0; i < screen.FormCount(); ++i)
    if (screen.Forms(i)->Name() == name) return screen.Forms(i);
  NameMissing(name, u"");
  return nullptr;
}

TComponent* TMainWindowServices::NamedOn(std::u16string_view formName, std::u16string_view name) {
  // The window's own name is handled first, so its components are found through the index and
  // Named does the recording of a miss.
  if (formName == Name()) return Named(name);
  vcl::TForm* form = FindForm(formName);
  // FindForm has already listed the missing form, so no second entry is made for the component.
  if (!form) return nullptr;
  TComponent* c = form->FindComponent(name);
  if (!c) NameMissing(formName, name);
  return c;
}

void TMainWindowServices::Notification(TComponent* component, platform::TOperation operation) {
  TForm::Notification(component, operation);
  // An insertion matters only for components this window owns, but any removal marks the index
  // stale, whoever the owner is. A needless mark costs one rebuild at the next Named, while a
  // missed one would leave a dangling pointer in FNames.
  if (component->Owner() == this || operation == platform::opRemove) FNamesStale = true;
  if (operation != platform::opRemove) return;
  // Visits each optional link in the tuple and empties the one whose form is going, so Linked
  // returns nullptr from then on. RegisterLink's FreeNotification call is what brings the removal
  // of a form this window does not own here. The slot is tested before its Form is read because an
  // empty optional must not be dereferenced.
  std::apply([component](auto&... slot) { ((slot && slot->Form == component ? slot.reset() : void()), ...); }, FLinks);
}

void TMainWindowServices::NameMissing(std::u16string_view form, std::u16string_view name) const {
  // A form missing as a whole is listed by its bare name, a component as "fm5000.lb_title".
  // FNotBuilt is a set, so repeated misses give one entry, and it is mutable so that const methods
  // can record.
  FNotBuilt.insert(name.empty() ? std::u16string(form) : std::u16string(form) + u"." + std::u16string(name));
}

void TMainWindowServices::RoutineNotBuilt(const char16_t* name) const {
  FNotBuilt.insert(u"routine " + std::u16string(name));
}

// ---- Links ----

void TMainWindowServices::CheckLink(std::u16string_view formName, const TForm* form, const TLinkMembers& members) {
  // Gaps are collected and raised together, so one exception names them all, for example "The link
  // of fm5000 lacks the form pn_main". RegisterLink calls this before it stores anything, so a
  // throw leaves an earlier link in place.
  std::u16string missing;
  if (!form) {
    missing = u" the form";
  } else if (form->Name() != formName) {
    // Raised at once, before the members are looked at: the controls of a wrongly named form say
    // nothing about this link.
    throw platform::EComponentError(u"A link of " + std::u16string(formName) + u" names the form " + form->Name());
  }
  for (const auto& [member, pointer] : members)
    if (!pointer) missing += u" " + platform::Utf8ToUtf16(member);
  if (!missing.empty())
    throw platform::EComponentError(u"The link of " + std::u16string(formName) + u" lacks" + missing);
}

// ---- Slots and frame routines ----

std::vector<std::u16string> TMainWindowServices::UnsetSlots() const {
  // Each row pairs a slot's name with whether it is filled at the time of the call, so the answer
  // can change as modules fill their slots. The table is kept by hand: a slot is reported only
  // through a row of its own.
  const std::pair<const char16_t*, bool> slots[] = {
      {u"proc_book_Open_Queries", static_cast<bool>(proc_book_Open_Queries)},
      {u"proc_peop_Open_Queries", static_cast<bool>(proc_peop_Open_Queries)},
      {u"proc_peop_data_exec_query", static_cast<bool>(proc_peop_data_exec_query)},
      {u"proc_peop_anni_exec_query", static_cast<bool>(proc_peop_anni_exec_query)},
      {u"proc_docs_Open_Queries", static_cast<bool>(proc_docs_Open_Queries)},
      {u"proc_docs_data_exec_query", static_cast<bool>(proc_docs_data_exec_query)},
      {u"proc_todo_Open_Queries", static_cast<bool>(proc_todo_Open_Queries)},
      {u"proc_comp_Open_Queries", static_cast<bool>(proc_comp_Open_Queries)},
      {u"proc_bank_Open_Queries", static_cast<bool>(proc_bank_Open_Queries)},
      {u"proc_plan_Open_Queries", static_cast<bool>(proc_plan_Open_Queries)},
      {u"proc_medc_Open_Queries", static_cast<bool>(proc_medc_Open_Queries)},
      {u"proc_docs_drop_file", static_cast<bool>(proc_docs_drop_file)},
      {u"Show_Web_Info", static_cast<bool>(Show_Web_Info)},
      {u"bts_disc_play_closeClick", static_cast<bool>(bts_disc_play_closeClick)},
      {u"background_export_details", static_cast<bool>(background_export_details)},
      {u"Move_Grid_Width_And_Back", static_cast<bool>(Move_Grid_Width_And_Back)},
      {u"OnMyScreenFormChange", static_cast<bool>(OnMyScreenFormChange)},
      {u"AppMessage", static_cast<bool>(AppMessage)},
      {u"proc_wavefile", static_cast<bool>(proc_wavefile)},
      {u"Medc_Check_And_Update_End", static_cast<bool>(Medc_Check_And_Update_End)},
      {u"MedicationAlarmRunning", static_cast<bool>(MedicationAlarmRunning)},
      {u"Medc_Inform_Usage", static_cast<bool>(Medc_Inform_Usage)},
      {u"proc_medc_data_exec_query", static_cast<bool>(proc_medc_data_exec_query)},
      {u"proc_start_alerts", static_cast<bool>(proc_start_alerts)},
      {u"tm_planTimer", static_cast<bool>(tm_planTimer)},
      {u"tm1000_01Timer", static_cast<bool>(tm1000_01Timer)},
      {u"mm_file_exitClick", static_cast<bool>(mm_file_exitClick)},
      {u"NowPlayingTrack", static_cast<bool>(NowPlayingTrack)},
      {u"bts_disc_play_playClick", static_cast<bool>(bts_disc_play_playClick)},
      {u"bts_disc_play_stopClick", static_cast<bool>(bts_disc_play_stopClick)},
      {u"bts_disc_play_nextClick", static_cast<bool>(bts_disc_play_nextClick)},
      {u"tm_play_walkTimer", static_cast<bool>(tm_play_walkTimer)},
      {u"bts_book_readoneClick", static_cast<bool>(bts_book_readoneClick)},
      {u"bt_book_disc_playit_allClick", static_cast<bool>(bt_book_disc_playit_allClick)},
      {u"bt_book_disc_playit_mixClick", static_cast<bool>(bt_book_disc_playit_mixClick)},
      {u"CheckIfDiscPlaying", static_cast<bool>(CheckIfDiscPlaying)},
      {u"Manage_Menu_1000", static_cast<bool>(Manage_Menu_1000)},
      {u"ListRecordId", static_cast<bool>(ListRecordId)},
      {u"tm_realtimeTimer", static_cast<bool>(tm_realtimeTimer)},
      {u"tm_daycheckTimer", static_cast<bool>(tm_daycheckTimer)},
      {u"proc_show_date_in_top", static_cast<bool>(proc_show_date_in_top)},
      {u"proc_new_version_check", static_cast<bool>(proc_new_version_check)},
      {u"mm_help_versionClick", static_cast<bool>(mm_help_versionClick)},
      {u"mm_help_hvcoShow", static_cast<bool>(mm_help_hvcoShow)},
      {u"mm_help_aboutClick", static_cast<bool>(mm_help_aboutClick)},
      {u"mm_help_newClick", static_cast<bool>(mm_help_newClick)},
      {u"proc_Global_Open_Tables", static_cast<bool>(proc_Global_Open_Tables)},
      {u"proc_Global_Close_Tables", static_cast<bool>(proc_Global_Close_Tables)},
      {u"proc_Global_Close_Dovra_DB", static_cast<bool>(proc_Global_Close_Dovra_DB)},
      {u"lb_view_webaClick", static_cast<bool>(lb_view_webaClick)},
      {u"lb_view_mailClick", static_cast<bool>(lb_view_mailClick)},
      {u"lb_view_inetClick", static_cast<bool>(lb_view_inetClick)},
      {u"proc_help", static_cast<bool>(proc_help)},
      {u"Generic_help_click", static_cast<bool>(Generic_help_click)},
      {u"proc_block_finance_check", static_cast<bool>(proc_block_finance_check)},
      {u"pc_planChange", static_cast<bool>(pc_planChange)},
      {u"proc_plan_data_exec_query", static_cast<bool>(proc_plan_data_exec_query)},
      {u"Load_Over_Data_Grid_Info", static_cast<bool>(Load_Over_Data_Grid_Info)},
      {u"Medc_Fill_Usage_Table", static_cast<bool>(Medc_Fill_Usage_Table)},
      {u"mm_file_passwordClick", static_cast<bool>(mm_file_passwordClick)},
      {u"TopNames", static_cast<bool>(TopNames)},
      {u"MaintenanceJobs", MaintenanceJobs != nullptr},
      {u"StartMetroMenu", static_cast<bool>(StartMetroMenu)},
      {u"CalcMetroGlobalMenu", static_cast<bool>(CalcMetroGlobalMenu)},
      {u"Prepare_APS_Global", static_cast<bool>(Prepare_APS_Global)},
      {u"imt_apps_page_backClick", static_cast<bool>(imt_apps_page_backClick)},
      {u"tile_infoClick", static_cast<bool>(tile_infoClick)},
      {u"tile_messClick", static_cast<bool>(tile_messClick)},
      {u"proc_book_label_show", static_cast<bool>(proc_book_label_show)},
      {u"GlobalDovraSearchClear", static_cast<bool>(GlobalDovraSearchClear)},
      {u"owner_empty_to_true", static_cast<bool>(owner_empty_to_true)},
      {u"Initalize_Imag_and_Check_Imag_new", static_cast<bool>(Initalize_Imag_and_Check_Imag_new)},
      {u"Update_Text_Alert_Plan", static_cast<bool>(Update_Text_Alert_Plan)},
      {u"tm_infomessTimer", static_cast<bool>(tm_infomessTimer)},
      {u"tm_disc_playTimer", static_cast<bool>(tm_disc_playTimer)},
      {u"tb_inet_stopClick", static_cast<bool>(tb_inet_stopClick)},
      {u"CleanupMemory", static_cast<bool>(CleanupMemory)},
      {u"BAAS_Start_and_Login", static_cast<bool>(BAAS_Start_and_Login)},
      {u"BAAS_Update_and_LogOut", static_cast<bool>(BAAS_Update_and_LogOut)},
      {u"proc_block_menu", static_cast<bool>(proc_block_menu)},
      {u"tm_marketingTimer", static_cast<bool>(tm_marketingTimer)},
      {u"bts_disc_play_pauseClick", static_cast<bool>(bts_disc_play_pauseClick)},
      {u"Show_New_Menu", static_cast<bool>(Show_New_Menu)},
      {u"Meteo_Main", static_cast<bool>(Meteo_Main)},
      {u"BAAS_Update_User_Information", static_cast<bool>(BAAS_Update_User_Information)},
      {u"BAAS_Kinvey_Create_Logs", static_cast<bool>(BAAS_Kinvey_Create_Logs)},
      {u"BAAS_Update_Cloud_All", static_cast<bool>(BAAS_Update_Cloud_All)},
  };
  std::vector<std::u16string> out;
  for (const auto& [name, set] : slots)
    if (!set) out.push_back(u"slot " + std::u16string(name));
  out.insert(out.end(), FNotBuilt.begin(), FNotBuilt.end());
  // The slots were added in table order, so the whole list is sorted after the merge. Form names
  // such as "fm1000.x" thus come before "routine ..." and those before "slot ...".
  std::sort(out.begin(), out.end());
  return out;
}

// This and the base versions below leave their arguments unnamed because they use none of them.
// The ones that return bool answer false, and the form or control passed in stays as it was.
bool TMainWindowServices::SetDovraMetroFormPos(vcl::TForm*) {
  RoutineNotBuilt(u"SetDovraMetroFormPos");
  return false;
}

bool TMainWindowServices::SetDovraNormalFormPos(vcl::TForm*) {
  RoutineNotBuilt(u"SetDovraNormalFormPos");
  return false;
}

void TMainWindowServices::show_metro_hint(const std::u16string&, const std::u16string&) {
  RoutineNotBuilt(u"show_metro_hint");
}

bool TMainWindowServices::New_Color(int32_t) {
  // The vgc_ colour fields keep the values they had, at first the defaults from the class.
  RoutineNotBuilt(u"New_Color");
  return false;
}

void TMainWindowServices::Proc_SetFonts(const std::u16string&, vcl::TForm*) {
  RoutineNotBuilt(u"Proc_SetFonts");
}

void TMainWindowServices::update_menu_totals(const std::u16string&) {
  RoutineNotBuilt(u"update_menu_totals");
}

void TMainWindowServices::Update_Tile_Mess(TObject*) {
  RoutineNotBuilt(u"Update_Tile_Mess");
}

void TMainWindowServices::ShowEmptyFormAndClose(TObject*) {
  RoutineNotBuilt(u"ShowEmptyFormAndClose");
}

bool TMainWindowServices::Set_MetroForm(vcl::TForm*) {
  RoutineNotBuilt(u"Set_MetroForm");
  return false;
}

void TMainWindowServices::Make_Asp(TControl*, TControl*, TControl*, TControl*, int32_t) {
  RoutineNotBuilt(u"Make_Asp");
}

void TMainWindowServices::InvertColor(TComponent*, int32_t, vcl::TColor, const std::u16string&) {
  RoutineNotBuilt(u"InvertColor");
}

std::optional<int32_t> TMainWindowServices::GlobalSliderPage() {
  RoutineNotBuilt(u"GlobalSliderPage");
  // An empty optional and not a number, because -1 already means the start page.
  return std::nullopt;
}

void TMainWindowServices::FormResize(TObject*) {
  RoutineNotBuilt(u"FormResize");
}

bool TMainWindowServices::Set_MetroTile(vcl::TControl*, const std::u16string&) {
  RoutineNotBuilt(u"Set_MetroTile");
  return false;
}

}  // namespace dovra
