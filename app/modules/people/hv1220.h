// The modify person form fm1220: the contacts list's current person loaded,
// changed and saved under its reference, its sub-lists replaced where their
// editors saved, its anniversaries written anew.
#pragma once

#include "app/modules/people/PersonEntryForm.h"

namespace dovra {

class Tfm1220 : public TPersonEntryForm {
 public:
  explicit Tfm1220(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1220"; }
};

}  // namespace dovra
