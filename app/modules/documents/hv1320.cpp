/*
 * Registers Tfm1320 under the name fm1320 while the program's static objects are initialised.
 */
#include "app/modules/documents/hv1320.h"

#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = platform::vcl::RegisterForm({.Name = u"fm1320", .Make = platform::vcl::MakeForm<Tfm1320>});

}  // namespace

}  // namespace dovra
