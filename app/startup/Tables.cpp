/*
 * Opens and closes the program's data sets from one ordered list of module and component names.
 * Each entry is resolved to a live data set when it is needed, so the list can be walked again at
 * the shutdown without holding pointers. One entry without names marks the point in the opening
 * where old alerts are deleted; the closing skips it. After the opening come the steps that need
 * open tables: the default settings row and the language menu. The database connection is closed
 * by a separate call, which belongs after the tables are closed.
 */
#include "app/startup/Tables.h"

#include "app/modules/bank/hv9500.h"
#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/collections/hv9800.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/modules/pictures/hv9010.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/Languages.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace {

// The array is built on every call, so it holds the module pointers as they are now. A known name
// whose module is not created yet gives null, just like an unknown name.
platform::TDataModule* ModuleNamed(std::u16string_view name) {
  const std::pair<const char16_t*, platform::TDataModule*> modules[] = {
      {u"dm9000", dm9000}, {u"dm9010", dm9010}, {u"dm9100", dm9100}, {u"dm9200", dm9200}, {u"dm9300", dm9300},
      {u"dm9400", dm9400}, {u"dm9500", dm9500}, {u"dm9600", dm9600}, {u"dm9700", dm9700}, {u"dm9800", dm9800}};
  for (const auto& [n, m] : modules)
    if (name == n) return m;
  return nullptr;
}

// The status hint of the opening (tag 2) and the closing (tag 3).
void TablesHint(TMainWindowServices& w, int32_t tag) {
  // The tag chooses the text, which is looked up under the hint panel's own name and then shown as
  // an info hint.
  platform::TComponent* panel = w.Named(u"pn_bott_hint");
  w.show_metro_hint(u"info", w.proc_search_one_multi_text(u"pn_bott_hint", 1000, tag, &w, panel));
}

// Every alert but the calendar's: the start builds them again.
void DeleteRebuiltAlerts(TMainWindowServices& w) {
  // The status is bracketed only when the window is not busy already, so a caller's own busy state
  // is not ended here. The choice is kept in a local, so the closing call matches the opening one
  // even if the flag changes in between.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  dve::TDVEQuery& q = *dm9000->quhv_syst_alert_delete;
  // The query component is shared, so its old text is cleared before the two lines are added;
  // otherwise they would be appended to whatever it held.
  q.SQL().Clear();
  q.SQL().Add(u"delete from hv_syst_alert");
  q.SQL().Add(u"where hv_syst_alert.hv_syst_alert_view <> \"plan\"");
  q.ExecSQL();
  q.Close();
  if (bracket) w.proc_status(0, u"G");
}

// Gives the settings table its first row when it has none; a table with at least one row is left
// untouched. It needs tbhv_free_sett open, which is why it runs after the opening loop.
void EnsureFreeSettings() {
  dve::TDVETable& t = *dm9010->tbhv_free_sett;
  if (t.RecordCount() > 0) return;
  t.Append();
  t.FieldByName(u"hv_free_sett_active")->SetAsBoolean(false);
  t.FieldByName(u"hv_free_sett_lang")->SetAsWideString(u"EN");
  t.FieldByName(u"hv_free_sett_number")->SetAsInteger(0);
  // The four texts start as a dash rather than being left unset.
  for (const char16_t* text :
       {u"hv_free_sett_text_CP", u"hv_free_sett_text_CS", u"hv_free_sett_text_LP", u"hv_free_sett_text_LS"})
    t.FieldByName(text)->SetAsWideString(u"-");
  t.Post();
}

// A switched-off language's menu item is disabled; an enabled one is left
// as it is, so a language switched off stays so until the next start.
void DisableSwitchedOffLanguages(TMainWindowServices& w) {
  // The walk moves the table's own cursor and leaves it at the end, so code that follows cannot
  // count on the current record.
  dve::TDVETable& t = *dm9000->tbhv_syst_enable_lang;
  t.First();
  while (!t.Eof()) {
    if (!t.FieldByName(u"hv_syst_enable_lang_enable")->AsBoolean()) {
      const std::u16string code = t.FieldByName(u"hv_syst_enable_lang_desc")->AsWideString();
      // A menu item is looked up only for a code that is in the program's language list; any other
      // code in the table is passed over. The comparison is exact, so case matters.
      for (const texts::Language& l : texts::Languages()) {
        if (platform::Utf8ToUtf16(l.code) != code) continue;
        // The item's name is the prefix plus the code, for example mm_tool_lang_DE. A language
        // without such an item is skipped.
        if (auto* item = w.NamedAs<platform::vcl::TMenuItem>(u"mm_tool_lang_" + code)) item->SetEnabled(false);
      }
    }
    t.Next();
  }
}

}  // namespace

// The list is built at the first call and then shared, so the returned reference stays valid.
// Order matters around the entry of two nulls: the tables before it, tbhv_syst_alert among them,
// are open when the alerts are deleted, and the rest open afterwards. Whoever walks the list must
// test Module for null before using either name. A new entry needs a module that ModuleNamed knows
// and a component that is a data set, or OpenedComponent throws.
const std::vector<TOpenedComponent>& OpeningOrder() {
  static const std::vector<TOpenedComponent> order = {
      {u"dm9000", u"tbhv_syst_coun"},
      {u"dm9000", u"tbhv_syst_lang"},
      {u"dm9000", u"tbhv_syst_owner"},
      {u"dm9000", u"tbhv_syst_master"},
      {u"dm9000", u"tbhv_syst_multi"},
      {u"dm9000", u"tbhv_syst_enable_lang"},
      {u"dm9000", u"tbhv_syst_repo"},
      {u"dm9000", u"tbhv_syst_alert"},
      {u"dm9000", u"tbhv_syst_meteo_et"},
      {u"dm9000", u"tbhv_syst_help"},
      {u"dm9000", u"tbhv_syst_cloud"},
      {u"dm9000", u"tbhv_syst_cloud_ctrl"},
      {u"dm9000", u"tbhv_syst_contract"},
      {u"dm9000", u"tbhv_syst_like"},
      {nullptr, nullptr},  // the alerts' clean-up
      {u"dm9000", u"tbhv_syst_curr"},
      {u"dm9000", u"tbhv_syst_key"},
      {u"dm9000", u"tbhv_syst_directory"},
      {u"dm9000", u"tbhv_syst_hvco"},
      {u"dm9000", u"tbhv_syst_index"},
      {u"dm9000", u"tbhv_syst_webinfo"},
      {u"dm9000", u"tbhv_syst_whoami"},
      {u"dm9000", u"tbhv_syst_socialsite"},
      {u"dm9000", u"tbhv_syst_globsearch"},
      {u"dm9000", u"tbhv_syst_totals"},
      {u"dm9000", u"tbhv_syst_mess"},
      {u"dm9000", u"tbhv_inet_histfavo"},
      {u"dm9000", u"tbhv_inet_import"},
      {u"dm9010", u"tbhv_imag_hist"},
      {u"dm9010", u"tbhv_imag_main"},
      {u"dm9010", u"tbhv_imag_group"},
      {u"dm9010", u"tbhv_imag_type"},
      {u"dm9010", u"tbhv_imag_directory"},
      {u"dm9010", u"tbhv_imag_album_year"},
      {u"dm9010", u"tbhv_imag_album_yearmonth"},
      {u"dm9010", u"tbhv_imag_album_directory"},
      {u"dm9010", u"tbhv_imag_album_peopl"},
      {u"dm9010", u"tbhv_imag_album_place"},
      {u"dm9010", u"tbhv_imag_album_event"},
      {u"dm9100", u"tbhv_book_author"},
      {u"dm9100", u"tbhv_book_publisher"},
      {u"dm9100", u"tbhv_book_bookform"},
      {u"dm9100", u"tbhv_book_content"},
      {u"dm9100", u"tbhv_book_issn"},
      {u"dm9100", u"tbhv_book_series"},
      {u"dm9100", u"tbhv_book_reference"},
      {u"dm9100", u"tbhv_book_hist"},
      {u"dm9100", u"tbhv_book_label"},
      {u"dm9100", u"quhv_book_label"},
      {u"dm9100", u"tbhv_book_data_query"},
      {u"dm9100", u"tbhv_book_label_query"},
      {u"dm9100", u"tbhv_book_import"},
      {u"dm9100", u"tbhv_book_sync"},
      {u"dm9100", u"tbhv_book_whereis"},
      {u"dm9100", u"tbhv_book_lend"},
      {u"dm9200", u"tbhv_peop_hist"},
      {u"dm9200", u"tbhv_peop_anni"},
      {u"dm9200", u"tbhv_peop_catg"},
      {u"dm9200", u"tbhv_peop_phone"},
      {u"dm9200", u"tbhv_peop_reference"},
      {u"dm9200", u"tbhv_peop_data_query"},
      {u"dm9200", u"tbhv_peop_anni_query"},
      {u"dm9200", u"tbhv_peop_child"},
      {u"dm9200", u"tbhv_peop_social"},
      {u"dm9200", u"tbhv_peop_wema"},
      {u"dm9200", u"tbhv_peop_import"},
      {u"dm9200", u"tbhv_peop_repo_outlook"},
      {u"dm9200", u"tbhv_peop_calendar"},
      {u"dm9200", u"tbhv_peop_calendar_photo"},
      {u"dm9300", u"tbhv_docs_hist"},
      {u"dm9300", u"tbhv_docs_catg"},
      {u"dm9300", u"tbhv_docs_type"},
      {u"dm9300", u"tbhv_docs_inst"},
      {u"dm9300", u"tbhv_docs_reference"},
      {u"dm9300", u"tbhv_docs_data_query"},
      {u"dm9800", u"tbhv_comp_move"},
      {u"dm9800", u"tbhv_comp_type"},
      {u"dm9800", u"tbhv_comp_class"},
      {u"dm9800", u"tbhv_comp_extern"},
      {u"dm9800", u"tbhv_comp_location"},
      {u"dm9800", u"tbhv_comp_hist"},
      {u"dm9800", u"tbhv_comp_catg"},
      {u"dm9800", u"tbhv_comp_reference"},
      {u"dm9800", u"tbhv_comp_data_query"},
      {u"dm9800", u"tbhv_comp_import"},
      {u"dm9400", u"tbhv_todo_hist"},
      {u"dm9400", u"tbhv_todo_type"},
      {u"dm9400", u"tbhv_todo_reference"},
      {u"dm9400", u"tbhv_todo_data_query"},
      {u"dm9500", u"tbhv_bank_balance"},
      {u"dm9500", u"tbhv_bank_acts_query"},
      {u"dm9500", u"tbhv_bank_1acc_query"},
      {u"dm9500", u"tbhv_bank_maint_query"},
      {u"dm9500", u"tbhv_bank_party"},
      {u"dm9500", u"tbhv_bank_acct"},
      {u"dm9500", u"tbhv_bank_hist"},
      {u"dm9500", u"tbhv_bank_catg"},
      {u"dm9500", u"tbhv_bank_reference"},
      {u"dm9500", u"tbhv_bank_cheque"},
      {u"dm9500", u"tbhv_bank_action"},
      {u"dm9500", u"tbhv_bank_type"},
      {u"dm9500", u"tbhv_bank_inst"},
      {u"dm9500", u"tbhv_bank_statement"},
      {u"dm9500", u"tbhv_bank_stathist"},
      {u"dm9500", u"tbhv_bank_statcode"},
      {u"dm9500", u"tbhv_bank_import"},
      {u"dm9500", u"tbhv_bank_repo_5200"},
      {u"dm9500", u"tbhv_bank_repo_5300"},
      {u"dm9500", u"tbhv_bank_repo_5400"},
      {u"dm9600", u"tbhv_plan_hist"},
      {u"dm9600", u"tbhv_plan_data_query"},
      {u"dm9600", u"tbhv_plan_reference"},
      {u"dm9600", u"tbhv_plan_type"},
      {u"dm9600", u"tbhv_plan_repo_6000"},
      {u"dm9600", u"tbhv_plan_repo_month"},
      {u"dm9600", u"tbhv_plan_repo_week"},
      {u"dm9600", u"tbhv_plan_dates"},
      {u"dm9600", u"tbhv_plan_multi"},
      {u"dm9600", u"tbhv_plan_Dpage"},
      {u"dm9010", u"tbhv_free_type"},
      {u"dm9010", u"tbhv_free_lang"},
      {u"dm9010", u"tbhv_free_sett"},
      {u"dm9700", u"tbhv_medc_doctor"},
      {u"dm9700", u"tbhv_medc_drtype"},
      {u"dm9700", u"tbhv_medc_format"},
      {u"dm9700", u"tbhv_medc_hist"},
      {u"dm9700", u"tbhv_medc_illness"},
      {u"dm9700", u"tbhv_medc_pharma"},
      {u"dm9700", u"tbhv_medc_desc"},
      {u"dm9700", u"tbhv_medc_data_query"},
      {u"dm9700", u"tbhv_medc_recept"},
      {u"dm9700", u"tbhv_medc_supplier"},
      {u"dm9700", u"tbhv_medc_usage"},
      {u"dm9700", u"tbhv_medc_reference"},
      {u"dm9700", u"tbhv_medc_official"},
  };
  return order;
}

// Resolves an entry to its data set without opening it; the caller tests Active and opens or
// closes. The entry must not be the null marker, because its names go into string operations here.
platform::TDataSet& OpenedComponent(const TOpenedComponent& entry) {
  platform::TDataModule* module = ModuleNamed(entry.Module);
  if (!module) throw platform::EComponentError(u"The data module " + std::u16string(entry.Module) + u" does not exist");
  // A missing component and one that is not a data set both give null, and so the same error.
  auto* set = dynamic_cast<platform::TDataSet*>(module->FindComponent(entry.Component));
  if (!set) throw platform::EComponentError(std::u16string(entry.Module) + u" has no component " + entry.Component);
  return *set;
}

// An exception from a lookup or from Open leaves the loop at once: the data sets opened so far
// stay open, and the settings row and the language menu are not handled.
void proc_Global_Open_Tables(TMainWindowServices& w) {
  TablesHint(w, 2);
  for (const TOpenedComponent& entry : OpeningOrder()) {
    // The marker is handled before any lookup, since it has no names to resolve.
    if (!entry.Module) {
      DeleteRebuiltAlerts(w);
      continue;
    }
    platform::TDataSet& set = OpenedComponent(entry);
    // A data set that is open already is not opened again, so a repeated call goes on with those
    // still closed.
    if (!set.Active()) set.Open();
  }
  // Both steps read tables that the loop has just opened, tbhv_free_sett and
  // tbhv_syst_enable_lang, so they cannot move ahead of it.
  EnsureFreeSettings();
  DisableSwitchedOffLanguages(w);
}

// Walks the list in the same order as the opening, not in reverse. The busy status is bracketed as
// in the alerts' deletion: a window that is busy already keeps its state.
void proc_Global_Close_Tables(TMainWindowServices& w) {
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  TablesHint(w, 3);
  for (const TOpenedComponent& entry : OpeningOrder()) {
    // The null test must stay first, because a string_view cannot be made from the marker's null
    // component name. tbhv_imag_album_year is left out of this loop and keeps the state it has.
    if (!entry.Module || std::u16string_view(entry.Component) == u"tbhv_imag_album_year") continue;
    platform::TDataSet& set = OpenedComponent(entry);
    // Data sets that were never opened, for instance after a start that stopped halfway, are
    // passed over. Their module must still exist, since the lookup throws without it.
    if (set.Active()) set.Close();
  }
  w.show_metro_hint(u"", u"");
  if (bracket) w.proc_status(0, u"G");
}

void proc_Global_Close_Dovra_DB(TMainWindowServices&) {
  // The module is tested before the connection is touched, so the call does nothing when dm9000
  // was not created or the database is closed already, and it can be repeated.
  if (dm9000 && dm9000->DovraDataBase->Connected()) dm9000->DovraDataBase->Close();
}

}  // namespace dovra
