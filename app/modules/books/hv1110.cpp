#include "app/modules/books/hv1110.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {
const bool registered = vcl::RegisterForm({.Name = u"fm1110", .Make = vcl::MakeForm<Tfm1110>});
}  // namespace

Tfm1110::Tfm1110(platform::TComponent* owner) : TForm(owner, u"fm1110") {
  SetCaption(u"Dovra");
  cx_readyesno = vcl::Make<vcl::TComboBox>(u"cx_readyesno", this,
                                           {.Style = vcl::csDropDownList, .Items = {u"Yes", u"No"}, .Visible = false});
}

}  // namespace dovra
