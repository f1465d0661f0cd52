// The language chooser fm9920 of the first start on a database: each pick
// is stored and applied at once, so that the chooser and the program speak
// it before OK; OK answers 1, a cancel 2, and a cancel after a pick goes
// back to English first. A clock and the date stand in its header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm9920 : public pack::TMetroForm {
 public:
  // Hidden; the width of the dialog table, 272 high; linked to the
  // services, which move its bar while texts load.
  explicit Tfm9920(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9920"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_choose_lang = nullptr;
  vcl::TLabel* lb_realtime = nullptr;
  vcl::TLabel* lb_realdate = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TComboBox* cx_lang = nullptr;
  pack::TSmoothProgressBar* pg_9920 = nullptr;
  pack::TMetroTile* bt_ok = nullptr;
  pack::TMetroTile* bt_cancel = nullptr;
  vcl::TLabel* lb_hint_9920 = nullptr;
  vcl::TTimer* tm_realtime = nullptr;

  // The language in force when the chooser showed, and the one now.
  std::u16string vgs_lang_before;
  std::u16string vgs_lang;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void cx_langChange(platform::TObject* sender);
  void bt_okClick(platform::TObject* sender);
  void bt_cancelClick(platform::TObject* sender);
  void tm_realtimeTimer(platform::TObject* sender);

 private:
  // The captions that come from the main window, again after each pick.
  void CaptionFromWindow();
  void StoreLanguage(const std::u16string& code);
  void ShowHintLine(const std::u16string& text);
};

}  // namespace dovra
