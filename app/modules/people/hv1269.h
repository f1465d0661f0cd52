// The form fm1269: the person's children read-only, from the person view.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1269 : public TSubListView {
 public:
  explicit Tfm1269(platform::TComponent* owner) : TSubListView(owner, u"fm1269", 1269, true) {}
  const char* ClassName() const override { return "Tfm1269"; }
};

}  // namespace dovra
