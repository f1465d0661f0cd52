#include "app/modules/people/hv1210.h"

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeopleWiring.h"
#include "app/system/hv9000.h"

namespace dovra {

namespace {

// The people's forms register with the form every program makes.
const bool registered = RegisterPeopleForms();

}  // namespace

Tfm1210::Tfm1210(platform::TComponent* owner) : TPersonEntryForm(owner, u"fm1210", false) {
  // The start fills the owners' empty anniversary flags through the form.
  if (TMainWindowServices* w = MainWindowServices())
    w->owner_empty_to_true = [](platform::TObject*) {
      if (dm9000 && dm9000->tbhv_syst_owner) owner_empty_to_true(*dm9000->tbhv_syst_owner);
    };
}

}  // namespace dovra
