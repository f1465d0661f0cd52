// The book form fm1110 as it stands until the books module's forms come:
// never shown, it carries the texts other forms read from it (the yes and
// no words of its yes/no list cx_readyesno, tags 10 and 11, its field
// labels and its close tile).
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1110 : public platform::vcl::TForm {
 public:
  explicit Tfm1110(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1110"; }
  platform::vcl::TComboBox* cx_readyesno = nullptr;
};

}  // namespace dovra
