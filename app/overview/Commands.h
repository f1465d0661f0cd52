// The overview's commands: the page title each dialog is shown under, the
// notices' commands that clear what raised them (the contact notice, the
// version history, the web infos of the language), the cloud's first-use
// badges, and the map's query and text from the owner's address.
#pragma once

#include <functional>
#include <string>

#include "app/system/MainWindowServices.h"

namespace dovra::overview {

// Runs the action with the apps page titled and pictured for it and its
// count emptied, then puts back the title and count and the information
// tile's picture.
void RunUnderTitle(TMainWindowServices& w, const std::u16string& title, const std::u16string& picture,
                   const std::function<void()>& action);

// The owner's address for the map form: its query ("//,//" between the
// parts, the country from its sixth character on) and its text (name, then
// the address on a second line, the state left out when "-" or empty, the
// city cut before "cedex").
struct TAddress {
  std::u16string FirstName, LastName, Address, Zipcode, City, State, Country;
};
std::u16string MapQuery(const TAddress& a);
std::u16string MapText(const TAddress& a);
// The owner's address from hv_syst_whoami, each part trimmed.
TAddress OwnerAddress();

// The contact notice, the version history and the web-info list: each
// clears its notice's source and counter, then shows its form when made.
void bt_over_marketingClick(TMainWindowServices& w);
void bt_over_histClick(TMainWindowServices& w);
void bt_newmessClick(TMainWindowServices& w);
// The cloud account: the "new" badges set the first time, then its form.
void bts_over_cloudClick(TMainWindowServices& w);

// Fills the overview's commands by name (Command()).
void InstallOverviewCommands(TMainWindowServices& w);

class TOverviewPanel;
// The page's own commands by name and the base's slots it fills: the
// modes, the view command, the find bar's buttons and the dialogs the page
// opens under their titles (about, what's new, settings, version check,
// owner profile, language).
void InstallPageCommands(TMainWindowServices& w, TOverviewPanel& page);

}  // namespace dovra::overview
