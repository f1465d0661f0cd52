/*
 * Registers fm1120 by name and builds it as a TBookEntryForm with the last argument true, the
 * opposite of fm1110.
 */
#include "app/modules/books/hv1120.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1120", .Make = vcl::MakeForm<Tfm1120>});

}  // namespace

Tfm1120::Tfm1120(platform::TComponent* owner) : TBookEntryForm(owner, u"fm1120", true) {}

}  // namespace dovra
