// The person form fm1210 as it stands until the people module's forms
// come: never shown, it carries the texts other forms read from it (its
// field labels and tiles, the card files' filter lb_filtertext and the
// card import's messages 121010 to 121012); it binds the start's
// owner_empty_to_true.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class Tfm1210 : public platform::vcl::TForm {
 public:
  explicit Tfm1210(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1210"; }
  platform::vcl::TLabel* lb_filtertext = nullptr;
};

}  // namespace dovra
