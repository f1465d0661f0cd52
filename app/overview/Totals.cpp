/*
 * Builds and loads the totals query, opens the module behind a totals row, and sets up the find
 * bar's scopes and the tiles that depend on the owner's address. The row type links the first two
 * jobs: TotalsSql filters on it, and gr_over_data_info_go_there passes the current row's type
 * through TotalsTile to choose what to open. Settings come from State(w) and data from dm9000;
 * without dm9000 the load returns 0 and the opening does nothing.
 */
#include "app/overview/Totals.h"

#include "app/overview/Detours.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

namespace vcl = platform::vcl;

std::u16string TotalsSql(bool freeActive, bool financeBlocked) {
  std::u16string sql = u"SELECT TOP 1000000000 * from hv_syst_totals \n";
  if (!freeActive) sql += u"where hv_syst_totals_type <> \"free\" \n";
  // The statement may hold only one where: with freeActive true this filter opens the clause, with
  // false it continues the "free" filter above with "and".
  if (financeBlocked)
    sql += std::u16string(freeActive ? u"where" : u"and") + u" hv_syst_totals_type not like \"ban%\" \n";
  return sql + u"order by hv_syst_totals_group, hv_syst_totals_text1, hv_syst_totals_text2 ";
}

int32_t Load_Over_Data_Grid_Info(TMainWindowServices& w) {
  if (!dm9000) return 0;
  const TOverviewState& state = State(w);
  dve::TDVEQuery& q = *dm9000->quhv_syst_totals;
  q.DisableControls();
  q.Close();
  q.SetSQLText(TotalsSql(state.vgb_free_active, state.vgb_finance_blocked));
  q.Open();
  q.EnableControls();
  return q.RecordCount();
}

// Types match whole and in lower case: "book" gives "tile_book", but "bank" is in neither list and
// gives an empty text, so the caller opens no tile.
std::u16string TotalsTile(std::u16string_view type) {
  for (std::u16string_view module : {u"book", u"disc", u"film", u"comp", u"wine", u"post", u"free", u"imag", u"peop",
                                     u"docs", u"pass", u"todo", u"medc", u"plan"})
    if (type == module) return u"tile_" + std::u16string(type);
  if (type == u"bant" || type == u"bana" || type == u"banb") return u"tile_bank";
  return u"";
}

void gr_over_data_info_go_there(TMainWindowServices& w) {
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_syst_totals;
  if (!q.Active() || q.IsEmpty()) return;
  w.proc_status(1, u"R");
  // Copied before ToStart and OpenTile run, so the tile and page follow the chosen row even if
  // those calls move the query.
  const std::u16string type = q.FieldByName(u"hv_syst_totals_type")->AsString();
  ops::SetCaption(w.Named(u"lb_alerts_update_status"), u"");
  TSlides& slides = Slides(w);
  if (slides.ToStart) slides.ToStart();
  if (const std::u16string tile = TotalsTile(type); !tile.empty() && slides.OpenTile) {
    slides.OpenTile(tile);
    const char16_t* page = type == u"bant"   ? u"lb_bank_acts_recviewClick"
                           : type == u"bana" ? u"bts_bank_maint_choice_accountsClick"
                           : type == u"banb" ? u"bts_bank_maint_choice_banksClick"
                                             : nullptr;
    if (page)
      if (const auto& command = Command(w, page)) command(&w);
  }
  w.proc_status(0, u"G");
}

// The order is a contract with the search, which compares the selected index with each step's
// Scope: asp_10003b sits at 2, asp_10013b at 13, passwords at 14, medication at 15.
std::vector<std::u16string> SearchScopes(TMainWindowServices& w) {
  std::vector<std::u16string> items{TextByKey(w, u"rb_lendall", 8100, 0), u"Dovra"};
  for (const char16_t* button :
       {u"asp_10003b", u"asp_10004b", u"asp_10005b", u"asp_10006b", u"asp_10007b", u"asp_10008b", u"asp_10018b",
        u"asp_10009b", u"asp_10010b", u"asp_10011b", u"asp_10012b", u"asp_10013b"})
    items.push_back(ops::Caption(w.Named(button)));
  items.push_back(ops::Caption(w.Named(u"lb_view_pass_HM")));
  items.push_back(ops::Caption(w.Named(u"lb_medc_main_desc")));
  const TOverviewState& state = State(w);
  // Last, at index 16, so that leaving it out shifts no other scope.
  if (state.vgb_free_active) items.push_back(state.vgs_free_name);
  return items;
}

void FillSearchScope(TMainWindowServices& w) {
  auto* scope = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_over_search"));
  if (!scope) return;
  const std::vector<std::u16string> items = SearchScopes(w);
  scope->Items().Clear();
  for (const std::u16string& item : items) scope->Items().Add(item);
  scope->SetDropDownCount(static_cast<int32_t>(items.size()));
  // Index 0 is the scope under which the search runs every step the settings allow.
  scope->SetItemIndex(0);
}

void SetMapAndWeatherTiles(TMainWindowServices& w) {
  std::u16string city, country;
  if (dm9000 && dm9000->tbhv_syst_whoami->Active() && !dm9000->tbhv_syst_whoami->IsEmpty()) {
    dve::TDVETable& whoami = *dm9000->tbhv_syst_whoami;
    whoami.First();
    city = platform::Trim(whoami.FieldByName(u"hv_syst_whoami_city")->AsString());
    country = platform::Trim(whoami.FieldByName(u"hv_syst_whoami_country")->AsString());
  }
  const auto given = [](const std::u16string& s) { return !s.empty() && s != u"-"; };
  const bool weather = given(city) && w.vgb_meteo_ok;
  ops::SetEnabled(w.Named(u"bts_over_googlemap"), given(city) && given(country));
  ops::SetEnabled(w.Named(u"bts_over_meteo"), weather);
  ops::SetEnabled(w.Named(u"btc_menu_020"), weather);
  if (auto* timer = dynamic_cast<vcl::TTimer*>(w.Named(u"tm_meteo"))) timer->SetEnabled(weather);
  // With a city given and a caption other than "Yes", this tile keeps its present state; without a
  // city, weather is false and it is disabled.
  if (!given(city) || ops::Caption(w.Named(u"lb_meteo_check")) == u"Yes")
    ops::SetEnabled(w.Named(u"bts_over_meteo2"), weather);
}

}  // namespace dovra::overview
