/*
 * Registers fm1810 during static initialization and builds it as a TCompEntryForm with false as
 * last argument.
 */
#include "app/modules/collections/hv1810.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1810", .Make = vcl::MakeForm<Tfm1810>});

}  // namespace

Tfm1810::Tfm1810(platform::TComponent* owner) : TCompEntryForm(owner, u"fm1810", false) {}

}  // namespace dovra
