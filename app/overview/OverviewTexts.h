// The texts the overview's routines read: the message carriers lb_msg1 and
// lb_msg2 of the main window by tag, and the texts of other forms by key.
#pragma once

#include <string>

#include "app/system/MainWindowServices.h"

namespace dovra::overview {

// The text of (lb_msg1, 1000, tag), set on the carrier and read back.
std::u16string Msg1(TMainWindowServices& w, int32_t tag);
std::u16string Msg2(TMainWindowServices& w, int32_t tag);
// The text of a form's component by key, whether or not the form exists;
// empty when the texts have none.
std::u16string TextByKey(TMainWindowServices& w, std::u16string_view code, int32_t form, int32_t tag);
// The caption of a component of the main window, read by its key (form
// 1000, tag 0) while the window does not hold it (its menu items).
std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name);

}  // namespace dovra::overview
