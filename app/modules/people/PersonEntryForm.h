// What the new person form fm1210 and the modify form fm1220 are alike:
// the fields with their look-up lists and date editors, the person or a
// copy loaded, the owner's anniversary choice, the photo, the map and
// weather tiles, the sub-list editors, the changed flags and the close
// question, and the save. The two forms differ in their number, their texts
// and the second tile (Clear or Reload).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/people/PeopleCards.h"
#include "app/modules/people/PeopleRecord.h"
#include "app/modules/people/PeopleSave.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// Map and weather follow the address: both need a city and a country that
// are, trimmed, neither empty nor "-".
bool PersonAddressLocatable(const std::u16string& city, const std::u16string& country);

class TPersonEntryForm : public pack::TMetroForm {
 public:
  // modify: the modify form (fm1220), else the new-person form (fm1210).
  TPersonEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;  // the copy line
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  // The fields in tab order.
  vcl::TEdit *ed_first1 = nullptr, *ed_last = nullptr, *ed_first2 = nullptr, *ed_address1 = nullptr,
             *ed_address2 = nullptr, *ed_zipcode = nullptr, *ed_city = nullptr, *ed_tel1 = nullptr, *ed_tel2 = nullptr,
             *ed_email = nullptr, *ed_website = nullptr, *ed_info = nullptr;
  vcl::TComboBox *cx_state = nullptr, *cx_coun = nullptr, *cx_owner = nullptr, *cx_anniyesno = nullptr,
                 *cx_catg = nullptr, *cx_teltype1 = nullptr, *cx_teltype2 = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1, dt2;
  vcl::TLabel* pn_reference = nullptr;   // modify form
  vcl::TLabel* pn_registered = nullptr;  // modify form
  vcl::TLabel *lb_first = nullptr, *lb_last = nullptr, *lb_bdate1 = nullptr, *lb_first2 = nullptr, *lb_bdate2 = nullptr,
              *lb_address1 = nullptr, *lb_address2 = nullptr, *lb_zip = nullptr, *lb_city = nullptr,
              *lb_state = nullptr, *lb_country = nullptr, *lb_owner = nullptr, *lb_anni = nullptr, *lb_catg = nullptr,
              *lb_tel1 = nullptr, *lb_tel2 = nullptr, *lb_email = nullptr, *lb_website = nullptr, *lb_info = nullptr,
              *lb_reference = nullptr, *lb_registered = nullptr, *lb_filtertext = nullptr;
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_image = nullptr, *bt_imagedel = nullptr,
                   *bt_import = nullptr, *bt_googlemap = nullptr, *bt_meteo = nullptr, *bt_question = nullptr,
                   *bt_close = nullptr, *bt_child = nullptr, *bt_social = nullptr, *bt_peop_mailplus = nullptr,
                   *bt_peop_webplus = nullptr;
  vcl::TPanel* pn_peop_rec = nullptr;  // pn_peop_recnew or pn_peop_recmod
  vcl::TOpenDialog* OpenPictureDialog1 = nullptr;

  int32_t FormNumber() const { return FModify ? 1220 : 1210; }
  bool Changed() const { return FChanged; }
  bool HasPicture() const { return FPicture; }
  const TSubListsSaved& SubListsSaved() const { return FSaved; }
  const std::optional<TPersonRecord>& Record() const { return FRecord; }

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void LoadMasterData();
  void LoadCopyInfo();
  void ClearFields();
  void FieldChange(platform::TObject* sender);
  void cx_ownerChange(platform::TObject* sender);
  void proc_SaveEntries(platform::TObject* sender);
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_imagexClick(platform::TObject* sender);
  void bt_imagedelxClick(platform::TObject* sender);
  void bt_childxClick(platform::TObject* sender);
  void bt_socialxClick(platform::TObject* sender);
  void bt_peop_mailplusxClick(platform::TObject* sender);
  void bt_peop_webplusxClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  TMainWindowServices* W() { return MainWindowServices(); }
  std::u16string RecText(int32_t tag);
  void ShowChanged();
  void MarkChanged();
  void SetWidth(int32_t width);
  void FocusFirst();
  void FillYesNo();
  void FillLists();
  void ResetDates();
  void SetFields(const TPersonRecord& r);
  void AddressTiles();
  void ApplyOwnerFlag();
  bool OpenEditor(const char16_t* form, int32_t wemaMode);
  TPersonEntry Entry();

  bool FModify = false;
  TBookDialog FDialog{};
  bool FChanged = false;
  bool FPicture = false;
  bool FLoading = false;
  TSubListsSaved FSaved{};
  std::unique_ptr<vcl::TJPEGImage> FChosen;  // the picture chosen in this showing
  std::u16string FLoadInfo;                  // the modify form's status prefix
  std::optional<TPersonRecord> FRecord;
};

}  // namespace dovra
