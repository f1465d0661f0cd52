// The hidden classic tool bar's commands (icon size, show or hide, stored
// in the settings row) and the openers of the settings form, the owner's
// profile and the maintenance menu.
#include "app/shell/hv1000.h"
#include "app/system/hv9000.h"
#include "platform/os/NotAvailable.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// The same choice stands in two menus, so both items get the tick in one call and neither is left
// showing the earlier state.
void Check(TMenuItem* a, TMenuItem* b, bool on) {
  a->SetChecked(on);
  b->SetChecked(on);
}

// The form of a link, or ENotAvailable naming it.
template <class Link>
vcl::TForm& LinkedForm(const TMainWindowServices& w) {
  // Both callers resolve the form before they change anything, so a missing link throws while the
  // menu, the captions and the settings row are still untouched.
  const Link* link = w.Linked<Link>();
  if (!link) throw platform::ENotAvailable(u"The " + std::u16string(Link::FormName) + u" window");
  return *link->Form;
}

// Sets one field of the settings row and posts it.
void PostSetting(const char16_t* field, bool value) {
  // Opens the table on demand and moves to the first row before Edit, so the value lands in that
  // row wherever the cursor stood. A missing dm9000 throws before any table is touched.
  if (!dm9000) throw platform::EComponentError(u"The system data module dm9000 is not made");
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  master.Edit();
  master.FieldByName(field)->SetAsBoolean(value);
  master.Post();
}

}  // namespace

// Sets the size for the running window only; the stored setting changes through
// tm_file_save_icon_settClick.
void Tfm1000::tm_tb_main_large_iconsClick(TObject*) {
  vgb_small_icons = false;
  tb_main->SetShowCaptions(true);
  tb_main->SetButtonWidth(36);
  tb_main->SetButtonHeight(36);
  pn_toolbar_main->SetHeight(43);
  tb_main->SetHeight(42);
  // The buttons are arranged first because the row count depends on how they wrap at the new size.
  // One row needs a panel of 43, and a wrapped bar gets 85, which is 43 plus another 42.
  tb_main->ArrangeButtons();
  if (tb_main->RowCount() > 1) pn_toolbar_main->SetHeight(85);
  Check(tm_tb_main_large_icons, mm_tool_bar_large_icons, true);
  Check(tm_tb_main_small_icons, mm_tool_bar_small_icons, false);
}

void Tfm1000::tm_tb_main_small_iconsClick(TObject*) {
  vgb_small_icons = true;
  tb_main->SetShowCaptions(false);
  tb_main->SetButtonWidth(25);
  tb_main->SetButtonHeight(25);
  pn_toolbar_main->SetHeight(29);
  tb_main->SetHeight(28);
  Check(tm_tb_main_small_icons, mm_tool_bar_small_icons, true);
  Check(tm_tb_main_large_icons, mm_tool_bar_large_icons, false);
}

void Tfm1000::tm_tb_main_show_toolbarClick(TObject*) {
  ShowToolBar(true);
}

void Tfm1000::tm_tb_main_hide_toolbarClick(TObject*) {
  ShowToolBar(false);
}

// Both the show and the hide commands end here, so the flag, the panel and the ticks change
// together. The icon size items are disabled while the bar is hidden.
void Tfm1000::ShowToolBar(bool show) {
  vgb_toolbar_show = show;
  pn_toolbar_main->SetVisible(show);
  Check(tm_tb_main_show_toolbar, mm_tool_bar_show_toolbar, show);
  Check(tm_tb_main_hide_toolbar, mm_tool_bar_hide_toolbar, !show);
  for (TMenuItem* item :
       {tm_tb_main_large_icons, mm_tool_bar_large_icons, tm_tb_main_small_icons, mm_tool_bar_small_icons})
    item->SetEnabled(show);
}

void Tfm1000::StoreToolBarSetting(const char16_t* field, bool value, int32_t message) {
  // When the program is already busy, the status belongs to the operation that set it, so it is
  // neither raised nor cleared here.
  if (!vgb_busy) proc_status(1, u"R");
  PostSetting(field, value);
  if (!vgb_busy) proc_status(0, u"G");
  const std::u16string number = platform::IntToStr(message);
  // The message number serves twice, as the visible prefix and as the key of the text: 100012
  // gives "[M100012] ", the text found for it and a closing full stop.
  Hvco_Click(u"[M" + number + u"] " + proc_search_one_multi_text(u"lb_msg1", 1000, message, this, lb_msg1) + u".",
             vcl::mtInformation, vcl::mbOK, 1);
}

void Tfm1000::tm_file_save_icon_settClick(TObject*) {
  StoreToolBarSetting(u"hv_syst_master_small_icon", vgb_small_icons, 100012);
}

void Tfm1000::tm_file_save_toolbar_settClick(TObject*) {
  StoreToolBarSetting(u"hv_syst_master_toolbar_show", vgb_toolbar_show, 100013);
}

void Tfm1000::lb_view_settClick(TObject*) {
  vcl::TForm& settings = LinkedForm<TSettingsFormLink>(*this);
  if (vgi_menu_selected != 10014 && Manage_Menu_1000) Manage_Menu_1000(10014, u"click");
  // A copy, taken before the caption is overwritten. Restore keeps only a reference to it, so it
  // must be declared before restore and thereby outlive it.
  const std::u16string view = pn_bott_view->Caption();
  pn_bott_view->SetCaption(lb_view_sett->Caption());
  // The menu's selection and the view's caption come back however the
  // form ends.
  struct Restore {
    Tfm1000& w;
    const std::u16string& view;
    ~Restore() {
      if (w.Manage_Menu_1000) w.Manage_Menu_1000(w.vgi_menu_selected, u"click");
      w.pn_bott_view->SetCaption(view);
    }
  } restore{*this, view};
  SetDovraMetroFormPos(&settings);
  vgb_hint_hold = true;
  show_metro_hint(u"busy", lb_loaddata->Caption());
  // A VCL form that is already visible cannot be shown modally, hence the test.
  if (!settings.Visible()) settings.ShowModal();
}

void Tfm1000::mm_tool_whoamiClick(TObject*) {
  vcl::TForm& profile = LinkedForm<TProfileFormLink>(*this);
  profile.SetCaption(vgs_progname);
  SetDovraMetroFormPos(&profile);
  if (!profile.Visible()) profile.ShowModal();
  // The profile's internet choice is written even when nothing changed.
  PostSetting(u"hv_syst_master_internet", vgb_whoami_internet);
  // The running flag follows only after the row is posted, so a failed post leaves it as it was.
  // The hook is called last and finds the new value in place.
  vgb_internet = vgb_whoami_internet;
  if (proc_toggle_internet) proc_toggle_internet(this);
}

// Opens no form itself: it clicks the settings form's own database button, which first takes over
// the menu item's caption and keeps it afterwards.
void Tfm1000::mm_tool_maintClick(TObject*) {
  const TSettingsFormLink* settings = Linked<TSettingsFormLink>();
  if (!settings) throw platform::ENotAvailable(u"The fm1090 window");
  settings->bts_database->SetCaption(mm_tool_maint->Caption());
  settings->bts_database->Click();
}

}  // namespace dovra
