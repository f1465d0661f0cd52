// The form fm1279: the person's social accounts read-only, from the person view.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1279 : public TSubListView {
 public:
  explicit Tfm1279(platform::TComponent* owner) : TSubListView(owner, u"fm1279", 1279, true) {}
  const char* ClassName() const override { return "Tfm1279"; }
};

}  // namespace dovra
