/*
 * Builds the modify form by passing true to the shared entry form.
 */
#include "app/modules/people/hv1220.h"

namespace dovra {

Tfm1220::Tfm1220(platform::TComponent* owner) : TPersonEntryForm(owner, u"fm1220", true) {}

}  // namespace dovra
