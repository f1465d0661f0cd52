// The form fm1262: the children's editor of the modify form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1262 : public TSubListEditor {
 public:
  explicit Tfm1262(platform::TComponent* owner) : TSubListEditor(owner, u"fm1262", 1262, true) {}
  const char* ClassName() const override { return "Tfm1262"; }
};

}  // namespace dovra
