// The splash's progress text, and the file work of the opening and the
// upgrade (app/system/FileCopies.h).
#pragma once

#include <string>

#include "app/system/FileCopies.h"

namespace dovra {

class TMainWindowServices;

// The splash's progress text lb_hvco_text (cut to the label less 20 pixels
// with " ..."), and its panel pn_whoami01 when whoami is given; nothing
// while there is no splash.
void SetSplashText(TMainWindowServices& w, const std::u16string& text);
void SetSplashCaption(TMainWindowServices& w, const std::u16string& whoami);

}  // namespace dovra
