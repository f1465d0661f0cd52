// The form fm1285: the person's e-mail or web addresses read-only, from the delete form.
#pragma once

#include "app/modules/people/PersonSubListForms.h"

namespace dovra {

class Tfm1285 : public TSubListView {
 public:
  explicit Tfm1285(platform::TComponent* owner) : TSubListView(owner, u"fm1285", 1285, false) {}
  const char* ClassName() const override { return "Tfm1285"; }
};

}  // namespace dovra
