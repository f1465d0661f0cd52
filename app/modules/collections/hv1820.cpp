/*
 * Registers fm1820 during static initialization and builds it as a TCompEntryForm with true as
 * last argument.
 */
#include "app/modules/collections/hv1820.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1820", .Make = vcl::MakeForm<Tfm1820>});

}  // namespace

Tfm1820::Tfm1820(platform::TComponent* owner) : TCompEntryForm(owner, u"fm1820", true) {}

}  // namespace dovra
