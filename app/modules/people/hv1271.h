// The form fm1271: the social accounts' editor of the new person form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1271 : public TSubListEditor {
 public:
  explicit Tfm1271(platform::TComponent* owner) : TSubListEditor(owner, u"fm1271", 1271, false) {}
  const char* ClassName() const override { return "Tfm1271"; }
};

}  // namespace dovra
