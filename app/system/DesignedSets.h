// The data modules' table and query components as designed: named, on
// their database alias, closed, owned by the module.
#pragma once

#include <string_view>

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"

namespace dovra {

// A table component of the table (empty: named when used), with the
// design's filter (filtered when there is one) and index.
dve::TDVETable* DesignTable(platform::TComponent* owner, std::u16string_view name, std::u16string_view table,
                            const char* alias = "DBBrevane", std::u16string_view filter = {},
                            std::u16string_view index = {});
// A query component with its design-time text (empty: its users give it).
dve::TDVEQuery* DesignQuery(platform::TComponent* owner, std::u16string_view name, std::u16string_view sql = {},
                            bool readOnly = false);

}  // namespace dovra
