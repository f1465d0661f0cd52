// What the settings unit does for the rest of the program: the internet
// and alphabet toggles of the main window, the reset of the "new" marks,
// the end of finished medicines, the cloud password's rule, the openers
// of other dialogs and the one-shot close.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "app/shell/hv0901.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Align.h"

namespace dovra {

namespace {

// The alphabet bars of the module views, in order; the medication view has
// no swap tile.
constexpr std::array<std::u16string_view, 14> kAlphaViews = {
    u"over", u"book", u"book_label", u"comp", u"imag",       u"peop",      u"peop_anni",
    u"docs", u"todo", u"plan",       u"medc", u"bank_maint", u"bank_acts", u"bank_1acc"};

void SetAlignOf(platform::TComponent* c, vcl::TAlign align) {
  if (auto* control = ops::Control(c)) control->SetAlign(align);
}

}  // namespace

void Tfm1090::proc_toggle_internet(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  for (const char16_t* name :
       {u"lb_view_inet", u"tb_view_inet", u"sb_view_inet", u"mm_view_inet", u"mm_inet", u"mm_reps_inet"})
    ops::SetVisible(w->Named(name), vgb_internet);
  if (vgb_internet) ops::SetVisible(w->Named(u"mm_help_version"), true);
}

void Tfm1090::proc_toggle_alpha_right(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The bars stand at the right whatever the setting holds.
  auto* store = dynamic_cast<Tfm0901*>(w->FindForm(u"fm0901"));
  for (std::u16string_view view : kAlphaViews) {
    const std::u16string bar = u"pn_" + std::u16string(view) + u"_alpha";
    SetAlignOf(w->Named(bar), vcl::alRight);
    if (view != u"medc") {
      platform::TComponent* swap = w->Named(u"bt_" + std::u16string(view) + u"_alpha_swap");
      if (store && swap)
        if (pack::TPictureView* left = store->Slot(u"im_metro_swap_left")) ShowStorePicture(left->Picture(), *swap);
      ops::SetHint(swap, ops::Caption(w->Named(u"lb_align_menu_left")));
    }
    SetAlignOf(w->Named(bar + u"_space"), vcl::alLeft);
    SetAlignOf(w->Named(bar + u"_line"), vcl::alRight);
  }
  if (ops::Visible(w->Named(u"pn_plan")) && !w->vgb_closing && w->pc_planChange) w->pc_planChange(this);
}

void Tfm1090::SetReset(platform::TObject*) {
  dve::TDVETable& master = Master();
  master.Edit();
  for (const char16_t* on :
       {u"hv_syst_master_new_pass", u"hv_syst_master_new_wine", u"hv_syst_master_new_free", u"hv_syst_master_new_post"})
    master.FieldByName(on)->SetAsBoolean(true);
  for (const char16_t* off : {u"hv_syst_master_new_medc", u"hv_syst_master_new_dovra", u"hv_syst_master_new_cloud"})
    master.FieldByName(off)->SetAsBoolean(false);
  if (TMainWindowServices* w = MainWindowServices())
    if (platform::TComponent* cloud = w->Named(u"bts_over_cloud")) cloud->SetTag(75);
  master.Post();
}

void Tfm1090::bt_resetnewClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (w->Hvco_Click(u"[M2000501] " + Text(u"lb_msg1", 1000, 2000501), vcl::mtConfirmation, vcl::mbYesNo, 6) !=
      vcl::mrYes)
    return;
  SetReset(this);
  w->Hvco_Click(u"[M2000502] " + Text(u"lb_msg1", 1000, 2000502), vcl::mtInformation, vcl::mbOK, 99999);
}

void Tfm1090::Medc_Check_And_Update_End(platform::TObject*) {
  const platform::TDateTime now = platform::Clock().Now();
  const double today = static_cast<double>(static_cast<int64_t>(now));
  dve::TDVETable lines(nullptr), prescriptions(nullptr);
  for (dve::TDVETable* t : {&lines, &prescriptions}) t->SetDatabaseName("DBBrevane");
  lines.SetTableName(u"hv_medc_hist");
  prescriptions.SetTableName(u"hv_medc_recept");
  lines.Open();
  prescriptions.Open();
  // One transaction (joined when one is open): thousands of lines ending
  // after a long pause are one commit, not two synced journal writes each.
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  const bool own = !db.InTransaction();
  if (own) db.StartTransaction();
  platform::TOnFailure rollback([&] {
    if (own) db.Rollback();
  });
  // Each prescription id's first row, found in one walk when a line first
  // ends, not in one walk per ended line.
  std::optional<std::unordered_map<int32_t, platform::TBookmark>> firstRow;
  auto prescriptionOf = [&](int32_t id) {
    if (!firstRow) {
      firstRow.emplace();
      const platform::TField* key = prescriptions.FieldByName(u"hv_medc_recept_id");
      for (prescriptions.First(); !prescriptions.Eof(); prescriptions.Next())
        firstRow->try_emplace(key->AsInteger(), prescriptions.GetBookmark());
    }
    const auto found = firstRow->find(id);
    if (found == firstRow->end()) return false;
    prescriptions.GotoBookmark(found->second);
    return true;
  };
  for (lines.First(); !lines.Eof(); lines.Next()) {
    platform::TField* end = lines.FieldByName(u"hv_medc_hist_poso_date_end");
    if (end->IsNull() || end->AsDateTime() >= today) continue;
    if (lines.FieldByName(u"hv_medc_hist_active_status")->AsInteger() != 0) continue;
    lines.Edit();
    lines.FieldByName(u"hv_medc_hist_active_status")->SetAsInteger(-1);
    lines.FieldByName(u"hv_medc_hist_register_datetime")->SetAsDateTime(now);
    lines.Post();
    if (!prescriptionOf(lines.FieldByName(u"hv_medc_hist_recept_id")->AsInteger())) continue;
    prescriptions.Edit();
    const int32_t open = std::max(prescriptions.FieldByName(u"hv_medc_recept_items_open")->AsInteger() - 1, 0);
    prescriptions.FieldByName(u"hv_medc_recept_items_open")->SetAsInteger(open);
    prescriptions.FieldByName(u"hv_medc_recept_register_datetime")->SetAsDateTime(now);
    if (open == 0) prescriptions.FieldByName(u"hv_medc_recept_active_status")->SetAsInteger(-1);
    prescriptions.Post();
  }
  if (own) db.Commit();
  lines.Close();
  prescriptions.Close();
  if (TMainWindowServices* w = MainWindowServices(); w && w->Medc_Fill_Usage_Table) w->Medc_Fill_Usage_Table(this);
}

bool Tfm1090::CheckPWCharacters(const std::u16string& vps_text) {
  int upper = 0, lower = 0, digits = 0;
  for (char16_t c : vps_text) {
    upper += c >= u'A' && c <= u'Z';
    lower += c >= u'a' && c <= u'z';
    digits += c >= u'0' && c <= u'9';
  }
  return upper > 0 && lower > 0 && digits > 0;
}

void Tfm1090::bts_databasexClick(platform::TObject*) {
  // The maintenance menu sizes itself for the cloud account when it shows.
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  vcl::TForm* menu = w->FindForm(u"fm1091");
  if (!menu || menu->Visible()) return;
  w->SetDovraMetroFormPos(menu);
  menu->SetCaption(w->vgs_progname);
  menu->ShowModal();
}

void Tfm1090::bts_languagexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  vcl::TForm* language = w->FindForm(u"fm1092");
  if (!language || language->Visible()) return;
  w->SetDovraMetroFormPos(language);
  language->SetCaption(w->vgs_progname);
  ops::SetCaption(language->FindComponent(u"lb_current"), ops::Caption(w->Named(u"pn_bott_lang")));
  language->ShowModal();
}

void Tfm1090::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1090::tm_todayTimer(platform::TObject*) {
  tm_today->SetEnabled(false);
  if (!Visible()) return;
  // The settings were loaded and applied by the show; nothing was changed.
  vgb_sett_changed = false;
  SetModalResult(vcl::mrOk);
  Close();
}

}  // namespace dovra
