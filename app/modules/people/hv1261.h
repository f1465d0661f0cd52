// The form fm1261: the children's editor of the new person form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1261 : public TSubListEditor {
 public:
  explicit Tfm1261(platform::TComponent* owner) : TSubListEditor(owner, u"fm1261", 1261, false) {}
  const char* ClassName() const override { return "Tfm1261"; }
};

}  // namespace dovra
