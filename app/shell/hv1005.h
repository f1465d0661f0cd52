// The lock screen fm1005: the owner's start password with a clock, shown
// modally at start and by the lock command. It answers 1 for the right
// password and 2 for a cancel or the fifth wrong entry; the typed text goes
// only to the one check of the start password and is emptied after it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1005 : public pack::TMetroForm {
 public:
  // Hidden; the width of the dialog table, 272 high.
  explicit Tfm1005(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1005"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_pw = nullptr;
  vcl::TLabel* lb_realtime = nullptr;
  vcl::TLabel* lb_realdate = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  pack::TPictureView* imt_show = nullptr;
  vcl::TEdit* ed_password = nullptr;
  vcl::TLabel* lb_empty = nullptr;
  vcl::TLabel* lb_hint_1005 = nullptr;
  pack::TMetroTile* bt_go = nullptr;
  pack::TMetroTile* bt_cancel = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TTimer* tm_realtime = nullptr;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void AdvMetroFormCloseQuery(platform::TObject* sender, bool& canClose);
  void bt_okClick(platform::TObject* sender);
  void bt_cancel2Click(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void tm_realtimeTimer(platform::TObject* sender);
  // On the work area of the chosen monitor, centred, a third down.
  void PlaceOnMonitor();

  int32_t WrongEntries() const { return FWrong; }

 private:
  void ShowHintLine(const std::u16string& text);
  int32_t FWrong = 0;
};

}  // namespace dovra
