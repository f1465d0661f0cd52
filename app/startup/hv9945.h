// The owner's profile fm9945: name, address, birth date, e-mail, a photo
// in the picture container and, when wanted, the start password, stored
// only as its hash. The profile feeds the start screen's names and photo,
// the weather of the owner's address and one calendar row for the owner's
// birthday.
#pragma once

#include <string>
#include <vector>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
class TMainWindowServices;

// The owner's birthday row (category "P", person -99) for a birth date on
// or after 2 January 1900; nothing for an earlier one (the empty date).
void InsertOwnerBirthday(platform::TDateTime born, const std::u16string& info);

// The state list ("-" and 72 codes) and the country list (an empty item and
// 244 "<code> - <name>" items, as stored values have them).
const std::vector<std::u16string>& OwnerStates();
const std::vector<std::u16string>& OwnerCountries();

// The owner's names and photo on the start screen (hidden until the profile
// is filled).
void TopNames(TMainWindowServices& w);

// The photo of the owner in the picture container.
inline constexpr char16_t kOwnerPhoto[] = u"whoami.jpg";

class Tfm9945 : public pack::TMetroForm {
 public:
  // 620 wide, hidden.
  explicit Tfm9945(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9945"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TPanel* pn_profile = nullptr;  // hidden: carries the header's line
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TLabel *lb_first = nullptr, *lb_last = nullptr, *lb_address = nullptr, *lb_zipcode = nullptr, *lb_city = nullptr,
              *lb_statecountry = nullptr, *lb_bdate = nullptr, *lb_email = nullptr, *lb_pwsetask = nullptr,
              *lb_setpw1 = nullptr, *lb_setpw2 = nullptr;
  vcl::TEdit *ed_first = nullptr, *ed_last = nullptr, *ed_address = nullptr, *ed_zipcode = nullptr, *ed_city = nullptr,
             *ed_email = nullptr, *ed_pw1 = nullptr, *ed_pw2 = nullptr;
  vcl::TComboBox *cx_state = nullptr, *cx_country = nullptr, *cx_pwsetask = nullptr;
  vcl::TEdit* dt1_dayedit = nullptr;
  vcl::TComboBox* dt1_month = nullptr;
  vcl::TEdit* dt1_yearedit = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TImage* im_default_image = nullptr;
  pack::TMetroTile *bt_save = nullptr, *bt_cancel = nullptr, *bt_image = nullptr, *bt_imagedel = nullptr,
                   *bt_question = nullptr;
  pack::TMetroTile* bt_savex = nullptr;  // hidden "OK", the save's handler

  void FormShow(platform::TObject* sender);
  void LoadMasterData(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  // False when the password could not be stored (raised as well).
  void SaveWhoAmI(platform::TObject* sender);
  void cx_pwsetaskChange(platform::TObject* sender);
  void dt1_dayeditChange(platform::TObject* sender);
  void bt_imageClick(platform::TObject* sender);
  void bt_imagedelClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

  // A photo is chosen (loaded from the container or from a file).
  bool PictureChosen() const { return FPictureChosen; }

 private:
  void PasswordFields(bool enabled, bool error = false);
  std::u16string Borrowed(std::u16string_view component, int32_t form, int32_t tag);
  bool FPictureChosen = false;
  bool FChanging = false;
  std::u16string FNewPhoto;  // the file chosen in this showing, to go into the container
};

}  // namespace dovra
