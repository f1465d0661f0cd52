// The form fm1289: the person's e-mail or web addresses read-only, from the person view, each opened by its tile.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1289 : public TSubListView {
 public:
  explicit Tfm1289(platform::TComponent* owner) : TSubListView(owner, u"fm1289", 1289, true) {}
  const char* ClassName() const override { return "Tfm1289"; }
};

}  // namespace dovra
