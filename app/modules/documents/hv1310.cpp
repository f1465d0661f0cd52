#include "app/modules/documents/hv1310.h"

#include "app/modules/calendar/hv9600.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = platform::vcl::RegisterForm({.Name = u"fm1310", .Make = platform::vcl::MakeForm<Tfm1310>});

}  // namespace

bool Tfm1310::Docs_To_Pass(int32_t vps_id) {
  TMainWindowServices* w = MainWindowServices();
  if (!dm9300 || !dm9600) return false;
  bool turned = false;
  {
    // The list runs again whatever the conversion did, an error too.
    platform::TScopeExit rerun([&] {
      if (w) RerunDocsList(*w, *dm9300);
    });
    turned = DocsToPass(*dm9300, *dm9600, vps_id);
  }
  return turned;
}

}  // namespace dovra
