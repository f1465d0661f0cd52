// The form fm1282: the e-mail or web addresses' editor of the modify form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1282 : public TSubListEditor {
 public:
  explicit Tfm1282(platform::TComponent* owner) : TSubListEditor(owner, u"fm1282", 1282, true) {}
  const char* ClassName() const override { return "Tfm1282"; }
};

}  // namespace dovra
