// What the collection record forms call on the collections panel, as the
// panel fills it in when it is installed; each unset slot is skipped (the
// list is then not rerun or placed).
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Classes.h"

namespace dovra {

struct TCompFormLinks {
  // The panel's item list runs again.
  platform::TNotifyEvent proc_comp_data_exec_query;
  // The item list placed on the row whose columns hold the values: "ID"
  // with the item's key, or "reference;mycwp" with the reference and the
  // collection.
  std::function<void(const std::u16string& columns, const std::u16string& values)> LocateCompRecord;
};

// The one set of links of the program.
TCompFormLinks& CompFormLinks();

}  // namespace dovra
