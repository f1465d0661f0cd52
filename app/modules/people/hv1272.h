// The form fm1272: the social accounts' editor of the modify form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1272 : public TSubListEditor {
 public:
  explicit Tfm1272(platform::TComponent* owner) : TSubListEditor(owner, u"fm1272", 1272, true) {}
  const char* ClassName() const override { return "Tfm1272"; }
};

}  // namespace dovra
