#include "app/shell/hv9950.h"
#include "app/system/MainWindowServices.h"
#include "app/system/WebPages.h"

namespace dovra {

void Tfm9950::tile_websClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  SetHelpNumbZero();
  BusyHint();
  bts_webhelpClick(this);
  ClearStatus();
}

void Tfm9950::bts_webhelpClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The built-in browser takes the page's place: the help window closes.
  OpenSitePage(*w, TSitePage::Help, [this] { Close(); });
}

}  // namespace dovra
