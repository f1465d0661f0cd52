// The modify form fm1820 of a collection item: the panel's current item
// loaded with its picture and rating, saved with its number and reference
// kept.
#pragma once

#include "app/modules/collections/CompEntryForm.h"

namespace dovra {

class Tfm1820 : public TCompEntryForm {
 public:
  explicit Tfm1820(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1820"; }
};

}  // namespace dovra
