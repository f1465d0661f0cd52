// What the person forms call outside their module, as the people panel
// fills it in (the card reader and writer, the report chooser); each unset
// slot leaves its tile off.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Classes.h"

namespace dovra {

struct TPeopleFormLinks {
  // A card file read into the person form of that number (1210, 1220).
  std::function<void(platform::TObject* sender, int32_t form)> proc_loadvcf;
  // The person shown in the view written to a card file.
  platform::TNotifyEvent bt_exportxClick;
  // The people report chooser opened on the reference.
  std::function<void(const std::u16string& reference)> OpenPeopleReport;
};

// The one set of links of the program.
TPeopleFormLinks& PeopleFormLinks();

}  // namespace dovra
