// The new person form fm1210: an empty person, or a copy of the contacts
// list's current person ("peopcopy"), saved as a new person with its
// reference number, photo, sub-lists and anniversaries. It binds the
// start's owner_empty_to_true, and carries the card files' filter
// lb_filtertext that the card reader reads.
#pragma once

#include "app/modules/people/PersonEntryForm.h"

namespace dovra {

class Tfm1210 : public TPersonEntryForm {
 public:
  explicit Tfm1210(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1210"; }
};

}  // namespace dovra
