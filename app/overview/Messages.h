// The overview's messages (hv_syst_mess): the rebuild from their sources,
// each gated by its counter label (alerts, the contact notice, web infos,
// the version history, new pictures, today's items), the product messages
// that outlive it, and the two timers of the overview: the product-message
// cycle with its new-version check every 30 days, and the weather's repeat.
#pragma once

#include <functional>
#include <string>

#include "app/system/MainWindowServices.h"

namespace dovra::overview {

// The message text: trimmed, with "." added unless it ends with one.
std::u16string WithFullStop(std::u16string_view text);
// A counter label's number: "," and "." dropped, anything else 0.
int32_t CounterValue(std::u16string_view caption);

// Rebuilds hv_syst_mess: every kind but the product messages again from its
// source.
void Find_Over_Data_Grid_Mess(TMainWindowServices& w);
// The contact notice's text: the contact label without ":" and the site
// without its scheme and final "/".
std::u16string ContactNotice(TMainWindowServices& w);

// The three product messages ("N", "H", "S") with today's date.
void InsertProductMessages(TMainWindowServices& w);

// The product-message cycle: once per enabling of tm_marketing, and only
// while the databases are open.
void tm_marketingTimer(TMainWindowServices& w);

// The weather request the weather timer repeats: type, caller, person and
// the address's parts. The weather form fills the slot when it is built.
struct TMeteoRequest {
  std::u16string Type = {}, Who = {}, Person = {}, Address = {}, Zipcode = {}, City = {}, State = {}, Country = {};
};
using TMeteoMain = std::function<int32_t(const TMeteoRequest&)>;
TMeteoMain& Meteo_Main(TMainWindowServices& w);
// The last request's person and address parts, kept by the weather form.
TMeteoRequest& LastMeteoRequest(TMainWindowServices& w);
// The weather timer: the last request again, as "timer", while the
// databases are open and the page slider is still.
void tm_meteoTimer(TMainWindowServices& w);

}  // namespace dovra::overview
