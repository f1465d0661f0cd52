// The new-record form fm1110 of a book, disc or film: empty, or a copy of
// the panel's current record ("bookcopy"), saved as a new record with its
// reference number, label and cover.
#pragma once

#include "app/modules/books/BookEntryForm.h"

namespace dovra {

class Tfm1110 : public TBookEntryForm {
 public:
  explicit Tfm1110(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1110"; }
};

}  // namespace dovra
