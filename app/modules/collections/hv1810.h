// The new-item form fm1810 of a collection: empty, or a copy of the panel's
// current item ("compcopy"), saved as a new item with its reference number,
// picture and first stock movement.
#pragma once

#include "app/modules/collections/CompEntryForm.h"

namespace dovra {

class Tfm1810 : public TCompEntryForm {
 public:
  explicit Tfm1810(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1810"; }
};

}  // namespace dovra
