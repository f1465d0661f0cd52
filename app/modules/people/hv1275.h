// The form fm1275: the person's social accounts read-only, from the delete form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1275 : public TSubListView {
 public:
  explicit Tfm1275(platform::TComponent* owner) : TSubListView(owner, u"fm1275", 1275, false) {}
  const char* ClassName() const override { return "Tfm1275"; }
};

}  // namespace dovra
