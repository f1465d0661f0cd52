// The modify form fm1120 of a book, disc or film: the panel's current
// record loaded, its changes saved under its reference; its lend and
// rating tiles.
#pragma once

#include "app/modules/books/BookEntryForm.h"

namespace dovra {

class Tfm1120 : public TBookEntryForm {
 public:
  explicit Tfm1120(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1120"; }
};

}  // namespace dovra
