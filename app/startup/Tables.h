// Opening and closing every table and query component of the data
// modules, in one order, with the start's housekeeping between: the
// non-calendar alerts go, the fourth collection gets its settings row, and
// the menu items of switched-off languages are disabled. The start runs the
// opening, the maintenance commands run it again after closing the
// database, and the shutdown closes.
#pragma once

#include <string_view>
#include <vector>

#include "platform/db/DataSet.h"

namespace dovra {

class TMainWindowServices;

// One component of the opening, by its data module's and its own name;
// both null for the alerts' clean-up.
struct TOpenedComponent {
  const char16_t* Module;
  const char16_t* Component;
};
// The order of the opening: 134 components and the clean-up.
const std::vector<TOpenedComponent>& OpeningOrder();

// The component, from the data module alive of that name; raises
// EComponentError naming what is missing.
platform::TDataSet& OpenedComponent(const TOpenedComponent& entry);

// Opens what is not open yet, in order; engine errors reach the caller.
void proc_Global_Open_Tables(TMainWindowServices& w);
// Closes what is open but tbhv_imag_album_year, which closing the
// database closes.
void proc_Global_Close_Tables(TMainWindowServices& w);
// Closes the user database when it is connected.
void proc_Global_Close_Dovra_DB(TMainWindowServices& w);

}  // namespace dovra
