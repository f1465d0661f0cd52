// The person forms offered to the rest of the program: each registered by
// name with its states, the view's NavigateButtons as the main window's
// slot "fm1290.NavigateButtons", and the record commands the people panel
// runs on the contacts list's current person.
#pragma once

#include <cstdint>

namespace dovra {

class Tfm1000;
class TMainWindowServices;

// Registers the sixteen person forms; true, for a namespace constant.
bool RegisterPeopleForms();

// The person commands as the panel runs them: each form captioned, given
// its width (the modify, delete and view forms wide for a shown photo),
// placed and shown modally. False when the form is not made.
enum class TPersonCommand { New, Copy, Modify, Delete, View };
bool RunPersonCommand(TMainWindowServices& w, TPersonCommand command);

// The main window's slots of the person forms: "fm1290.NavigateButtons".
void LinkPeopleForms(Tfm1000& fm1000);

}  // namespace dovra
