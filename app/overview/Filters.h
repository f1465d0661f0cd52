// The module lists' filter combos: the distinct values of a layout's leading
// field, after the no-filter item, with the user's choice kept across a
// rebuild; and the find bars of the module lists and of the overview,
// opened and closed by one toggle.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

// The statement listing the values ("mytext") of a module's layout, empty
// for a layout without a list. modes: the books' and collections' mode, the
// documents' "D" or "Q"; openOnly: the to-do list shows open items only.
std::u16string FilterStatement(const std::u16string& view, int32_t index, const std::u16string& docsMode,
                               bool openOnly);

// Fills the module's filter combo for the layout. A rebuild (do_change
// false) keeps the chosen text while it is still listed; a layout change
// (true) starts again from the no-filter item. The module's filter handler
// (FilterHandler) then runs as its list needs it.
void load_filters_in_screen(TMainWindowServices& w, platform::vcl::TComboBox& vpc_combo, const std::u16string& vps_view,
                            int32_t vpi_index, bool do_change);

// The module's filter handler by view ("book", "comp", "peop", "docs",
// "todo", "medc", "imag"; the modes of books and collections use their
// module's): set by the module when it is built; unset, nothing runs.
TMainWindowServices::TNotifySlot& FilterHandler(TMainWindowServices& w, const std::u16string& view);

// Opens the list's find bar when it is closed and closes it when open
// ("book_data", "docs_data" ... "over_data"); vps_text2 is the label's
// text, to which " :" is added. A hidden panel changes nothing.
void proc_search_and_find(TMainWindowServices& w, const std::u16string& vps_view, const std::u16string& vps_text1,
                          const std::u16string& vps_text2);

// The find bars' close handlers by view ("book_data" ...), set by the
// modules; the overview's is ours.
TMainWindowServices::TNotifySlot& FindCloseHandler(TMainWindowServices& w, const std::u16string& view);

}  // namespace dovra::overview
