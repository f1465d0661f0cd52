// The form fm1265: the person's children read-only, from the delete form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1265 : public TSubListView {
 public:
  explicit Tfm1265(platform::TComponent* owner) : TSubListView(owner, u"fm1265", 1265, false) {}
  const char* ClassName() const override { return "Tfm1265"; }
};

}  // namespace dovra
