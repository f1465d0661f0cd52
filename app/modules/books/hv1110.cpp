#include "app/modules/books/hv1110.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1110", .Make = vcl::MakeForm<Tfm1110>});

struct TCarried {
  const char16_t* Name;
  const char16_t* Caption;
};
// The texts the lists' titles and the find bars read.
constexpr TCarried kCarried[] = {{u"lb_owner", u"Owner"}, {u"lb_country", u"Country"}, {u"lb_lang", u"Language"},
                                 {u"lb_title", u"Title"}, {u"lb_author", u"Author"},   {u"bt_close", u"Close"}};

}  // namespace

Tfm1110::Tfm1110(platform::TComponent* owner) : TForm(owner, u"fm1110") {
  SetCaption(u"Dovra");
  for (const TCarried& c : kCarried) vcl::Make<vcl::TLabel>(c.Name, this, {.Caption = c.Caption, .Visible = false});
  cx_readyesno = vcl::Make<vcl::TComboBox>(u"cx_readyesno", this,
                                           {.Style = vcl::csDropDownList, .Items = {u"Yes", u"No"}, .Visible = false});
}

}  // namespace dovra
