// The overview's totals mode: the totals query built by the settings that
// hide rows, the opening of a totals row's module, the find bar's scope
// list, and the map and weather tiles by the owner's address.
#pragma once

#include <string>
#include <vector>

#include "app/system/MainWindowServices.h"

namespace dovra::overview {

// The SQL of quhv_syst_totals: without the fourth collection's row while
// it is off, without the bank's rows ("ban...") while the bank is blocked.
std::u16string TotalsSql(bool freeActive, bool financeBlocked);

// Loads quhv_syst_totals by the overview's settings; the number of rows.
int32_t Load_Over_Data_Grid_Info(TMainWindowServices& w);

// The start tile of a totals row's type ("bant", "bana" and "banb" all
// "tile_bank"); empty for a type without a module.
std::u16string TotalsTile(std::u16string_view type);

// Opens the module of the current totals row: to the start screen, then
// its start tile, and for the bank rows the bank's page of the row.
void gr_over_data_info_go_there(TMainWindowServices& w);

// The find bar's scopes in order: all, "Dovra", the twelve modules' big
// buttons, passwords, medication, and the fourth collection while on.
std::vector<std::u16string> SearchScopes(TMainWindowServices& w);
// Fills cx_over_search with them, item 0 selected.
void FillSearchScope(TMainWindowServices& w);

// The map tile, both weather tiles, the weather timer and the side menu's
// twentieth slot by the owner's city and country ("-" or empty: none).
void SetMapAndWeatherTiles(TMainWindowServices& w);

}  // namespace dovra::overview
