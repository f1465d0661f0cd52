// The shutdown screen fm9998: the product's shutting-down title, a
// farewell, a please-wait line, the step at work and a large clock with the
// date. With the database's texts it shows form 9998's texts and the run's
// date captions; without them (a start that failed) its texts, language,
// month and day names come from the newest start data, else English.
#pragma once

#include <array>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm9998 : public pack::TMetroForm {
 public:
  // Borderless, client 589 x 300, hidden.
  explicit Tfm9998(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9998"; }

  pack::TSmoothPanel* AdvSmoothPanel2 = nullptr;
  pack::TPictureView* Image1 = nullptr;
  vcl::TLabel* lb_shutdown = nullptr;
  vcl::TLabel* lb_bye = nullptr;
  vcl::TLabel* lb_pleasewait = nullptr;
  vcl::TLabel* lb_action_todo = nullptr;  // the maintenance writes its step here
  vcl::TLabel* lb_realtime = nullptr;
  vcl::TLabel* lb_realdate = nullptr;
  vcl::TListBox* lbx_files = nullptr;
  vcl::TListBox* lbx_lines = nullptr;
  vcl::TTimer* tm_realtime = nullptr;
  vcl::TTimer* tm_nodb_timer = nullptr;

  // The start data's value of the key, or empty (one reader, four names).
  std::u16string ReadStrtFile_For_Labels(const std::u16string& vps_code);
  std::u16string ReadStrtFile_For_DayNames(const std::u16string& vps_code) { return ReadStrtFile_For_Labels(vps_code); }
  std::u16string ReadStrtFile_For_MonthNames(const std::u16string& vps_code) {
    return ReadStrtFile_For_Labels(vps_code);
  }
  std::u16string ReadStrtFile_ForLanguage() { return ReadStrtFile_For_Labels(u"F."); }
  std::u16string proc_local00_datecaption(const std::u16string& vps_month, const std::u16string& vps_lang,
                                          platform::TDateTime vpd_date);

  void FormShow(platform::TObject* sender);
  void tm_realtimeTimer(platform::TObject* sender);
  void tm_nodb_timerTimer(platform::TObject* sender);
  void AdvMetroFormCloseQuery(platform::TObject* sender, bool& canClose);
  // Placed again after the user moved it.
  void FormMoveSizeEnd(platform::TObject* sender);

  // The month names, January first, and the day names, Monday first.
  std::array<std::u16string, 12> vga_months;
  std::array<std::u16string, 7> vga_days;

 private:
  void Place();
};

}  // namespace dovra
