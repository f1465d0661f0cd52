// The language form fm1092: the eleven languages in two columns, OK only
// for another language than the one in force, and the switch it runs: the
// program brought back to its start page, the texts of the new language
// loaded and copied onto the main window, the choice stored, the overview's
// messages, the fourth collection's names and the calendar alerts made
// again in it, background work stopped meanwhile and started again. A
// failing step leaves the program ready and both forms closed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TMainWindowServices;

class Tfm1092 : public pack::TMetroForm {
 public:
  static constexpr int32_t kLanguages = 11;
  struct TRow {
    vcl::TRadioButton* Radio = nullptr;
    vcl::TPanel* Code = nullptr;  // "[CZ]"
    vcl::TPanel* Name = nullptr;  // "Čeština": never translated
  };

  // Hidden, 560 wide; the name panels carry the languages' own names.
  explicit Tfm1092(platform::TComponent* owner);
  ~Tfm1092() override;
  const char* ClassName() const override { return "Tfm1092"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel201 = nullptr;
  vcl::TPanel* Panel202 = nullptr;
  std::array<TRow, kLanguages> Rows{};  // CZ, DE, EN, ES, FR, HU, IT, NL, PL, PT, RO
  vcl::TLabel* lb_current = nullptr;    // the language in force at the opening
  vcl::TLabel* lb_choose = nullptr;     // the language checked
  pack::TMetroTile* bt_ok = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_okx = nullptr;

  TRow& Row(std::u16string_view code);

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void RadioClick(int32_t row);
  void bt_okxClick(platform::TObject* sender);
  // The switch after its question: steps 2 to 28.
  void RunSwitch(const std::u16string& code);

  // Before a long operation: the main window cleared and back on its
  // start page.
  void Close_Screens_AndGoBack();
  // The texts of the calendar alerts again, for appointments still there;
  // true.
  bool Update_Text_Alert_Plan();
  // The main window's frame in the colours of the theme.
  void PictureColorMainForm();

  // Told each step's name as it starts (tests record the order).
  std::function<void(const std::u16string& step)> OnStep;
  // How long a wait for the start page may last.
  uint32_t vgi_start_page_wait_ms = 5000;

 private:
  void Step(const char16_t* name);
  void WaitForStartPage();
  void BusyHint();
  // Steps 2 to 28 of the switch.
  void GoBusy();
  void HideForms();
  void StopWebMessages();
  void ZeroOverviewCounters();
  void DeleteOverviewMessages();
  void SwitchTexts(const std::u16string& code);
  void RefreshMainWindow();
  void CopyOverviewCaptions();
  void StoreChoice(const std::u16string& code);
  void RestartBackgroundContent();
  void TopBarCaptions();
  void TranslatePeople();
  void UpdateCloud();
  void FourthCollectionNames(const std::u16string& code);
  void FourthCollectionHeader(const std::u16string& code);
  void OwnersWeather();
  void StartScreenAndCounts();
  void SearchList();
  void RebuildMenu();
  void EndSwitch();
  std::u16string FAlertsTitle;  // step 15's text for step 17
};

// vgs_free_header, the fourth collection's heading, in the language of the
// code: the kind chooser's lb_free_head (translated first where the chooser
// is made, else its text by key), or the header of help topic 83 in that
// language when the help has one.
void RefreshFreeHeader(TMainWindowServices& w, const std::u16string& code);

}  // namespace dovra
