// What the person view fm1290 and the delete form fm1250 show alike: one
// person read-only in its value panels (texts trimmed, every "&" doubled
// for display), the owner's anniversary choice, the photo at the wide
// width, and the four tiles that open the person's sub-lists read-only. A
// photo the row claims and the container lacks is put right in the row
// and told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/people/PeopleRecord.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TPersonRecordForm : public pack::TMetroForm {
 public:
  TPersonRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TLabel *pn_reference = nullptr, *pn_registered = nullptr, *pn_lastname = nullptr, *pn_first1 = nullptr,
              *pn_first2 = nullptr, *pn_birthdate1 = nullptr, *pn_birthdate2 = nullptr, *pn_address1 = nullptr,
              *pn_address2 = nullptr, *pn_zipcode = nullptr, *pn_city = nullptr, *pn_state = nullptr,
              *pn_coun = nullptr, *pn_tel1 = nullptr, *pn_teltype1 = nullptr, *pn_tel2 = nullptr,
              *pn_teltype2 = nullptr, *pn_email = nullptr, *pn_website = nullptr, *pn_info = nullptr,
              *pn_owner = nullptr, *pn_catg = nullptr, *pn_anniyesno = nullptr;
  vcl::TLabel *lb_email = nullptr, *lb_website = nullptr, *lb_anni = nullptr;
  pack::TMetroTile *bt_child = nullptr, *bt_social = nullptr, *bt_peop_mailplus = nullptr, *bt_peop_webplus = nullptr,
                   *bt_question = nullptr, *bt_close = nullptr;
  vcl::TPanel* pn_peop_rec = nullptr;  // pn_peop_recview or pn_peop_recdel

  const std::optional<TPersonRecord>& Record() const { return FRecord; }
  bool HasPicture() const { return FPicture; }
  int32_t FormNumber() const { return FNumber; }

  void ClearFields();
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 protected:
  TMainWindowServices* W() { return MainWindowServices(); }
  // The show's common part: texts, styling, the header of the command, the
  // sub-list tiles' hints.
  void ShowFrame(const char16_t* command);
  // The current contacts row's person into the panels; false without one.
  bool LoadRecord();
  // Opens the sub-list view of that name over this form.
  void OpenList(const char16_t* form, int32_t wemaMode);
  // The column of tiles' top below the given ones.
  int32_t TileTop(int32_t index) const { return index * 36; }

  int32_t FNumber = 0;
  TBookDialog FDialog{};
  std::optional<TPersonRecord> FRecord;
  bool FPicture = false;
  bool FPhotoMissing = false;
};

// The person forms' widths as the openers set them: wide when the person's
// photo flag is set and the container holds the picture.
int32_t PersonOpenWidth(TMainWindowServices& w, int32_t id);

}  // namespace dovra
