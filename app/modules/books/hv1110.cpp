/*
 * Registers fm1110 by name and builds it as a TBookEntryForm with the last argument false, the
 * opposite of fm1120.
 */
#include "app/modules/books/hv1110.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1110", .Make = vcl::MakeForm<Tfm1110>});

}  // namespace

Tfm1110::Tfm1110(platform::TComponent* owner) : TBookEntryForm(owner, u"fm1110", false) {}

}  // namespace dovra
