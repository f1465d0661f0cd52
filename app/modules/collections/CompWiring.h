// The collections panel and the collection record forms linked: the forms'
// field sets run before the panel shows them, the panel's history command
// opens the movement history, and the forms rerun and place the panel's
// list after a save.
#pragma once

namespace dovra {

class Tfm1000;
class Tdm9800;
class TCompPanel;

void LinkCompPanelAndForms(Tfm1000& fm1000, Tdm9800& dm, TCompPanel& panel);

}  // namespace dovra
