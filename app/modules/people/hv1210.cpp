#include "app/modules/people/hv1210.h"

#include "app/modules/people/PeopleAnniversary.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1210", .Make = vcl::MakeForm<Tfm1210>});

struct TCarried {
  const char16_t* Name;
  const char16_t* Caption;
};
// The texts the owner profile, the grids' titles and the calendar read.
constexpr TCarried kCarried[] = {
    {u"lb_first", u"First name"}, {u"lb_last", u"Last name"}, {u"lb_address1", u"Address"},
    {u"lb_zip", u"Postcode"},     {u"lb_city", u"City"},      {u"lb_state", u"State"},
    {u"lb_country", u"Country"},  {u"lb_bdate1", u"Born"},    {u"lb_email", u"E-mail"},
    {u"bt_save", u"Save"},        {u"bt_image", u"Photo"},    {u"bt_imagedel", u"Remove photo"}};

}  // namespace

Tfm1210::Tfm1210(platform::TComponent* owner) : TForm(owner, u"fm1210") {
  SetCaption(u"Dovra");
  for (const TCarried& c : kCarried) vcl::Make<vcl::TLabel>(c.Name, this, {.Caption = c.Caption, .Visible = false});
  lb_filtertext =
      vcl::Make<vcl::TLabel>(u"lb_filtertext", this, {.Caption = u"VCard files (*.vcf)|*.vcf", .Visible = false});
  // The start fills the owners' empty anniversary flags through the form.
  if (TMainWindowServices* w = MainWindowServices())
    w->owner_empty_to_true = [](platform::TObject*) {
      if (dm9000 && dm9000->tbhv_syst_owner) owner_empty_to_true(*dm9000->tbhv_syst_owner);
    };
}

}  // namespace dovra
