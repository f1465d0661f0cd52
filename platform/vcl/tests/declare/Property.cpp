// One control declared with a property record; DOVRA_PROPERTY names the
// property. The layer's build compiles it once with a right name and once
// with a misspelt one, which the compiler must refuse.
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

using namespace platform::vcl;

TLabel* Declare(TForm* form) {
  return Make<TLabel>(u"lb_text", form, {.Bounds = {8, 8, 440, 90}, .DOVRA_PROPERTY = true, .Caption = u"text"});
}
