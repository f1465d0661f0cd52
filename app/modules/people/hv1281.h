// The form fm1281: the e-mail or web addresses' editor of the new person form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1281 : public TSubListEditor {
 public:
  explicit Tfm1281(platform::TComponent* owner) : TSubListEditor(owner, u"fm1281", 1281, false) {}
  const char* ClassName() const override { return "Tfm1281"; }
};

}  // namespace dovra
