// What the new-item form fm1810 and the modify form fm1820 of a collection
// are alike: the fields in two columns with the collection's field set
// (screen_settings), the look-up lists of the collection, an item or a copy
// loaded, the supplier's address brought by its name, the picture, the
// linked file, the supplier's web site, the changed flag with its titles and
// the close query, and the save. The two forms differ in their number, texts
// and a few fields and tiles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/collections/CompEntrySave.h"
#include "app/shell/DialogParts.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The forms' widths without and with a picture, and their height.
inline constexpr int32_t kCompNarrow = 620;
inline constexpr int32_t kCompWide = 815;
inline constexpr int32_t kCompHeight = 515;

class TCompEntryForm : public pack::TMetroForm {
 public:
  // modify: the modify form (fm1820), else the new-item form (fm1810).
  TCompEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;  // the copy line (new form)
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_like = nullptr;  // modify form
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* pn_image = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TLabel* lb_image = nullptr;
  // The fields.
  vcl::TEdit *ed_desc = nullptr, *ed_number = nullptr, *ed_size = nullptr, *ed_size2 = nullptr, *ed_color = nullptr,
             *ed_value1 = nullptr, *ed_value2 = nullptr, *ed_value3 = nullptr, *ed_info = nullptr,
             *ed_supp_web = nullptr, *ed_address1 = nullptr, *ed_address2 = nullptr, *ed_zipcode = nullptr,
             *ed_city = nullptr;
  vcl::TComboBox *cx_catg = nullptr, *cx_year = nullptr, *cx_owner = nullptr, *cx_type = nullptr,
                 *cx_location = nullptr, *cx_class = nullptr, *cx_supp = nullptr, *cx_state = nullptr,
                 *cx_coun = nullptr;
  vcl::TPanel *pn_compfile = nullptr, *pn_reference = nullptr, *pn_registered = nullptr, *pn_number = nullptr;
  vcl::TLabel* lb_realnumb = nullptr;  // modify form: the stored number
  vcl::TLabel *lb_desc = nullptr, *lb_catg = nullptr, *lb_year = nullptr, *lb_number = nullptr, *lb_owner = nullptr,
              *lb_type = nullptr, *lb_location = nullptr, *lb_class = nullptr, *lb_size = nullptr, *lb_size2 = nullptr,
              *lb_color = nullptr, *lb_value1 = nullptr, *lb_value2 = nullptr, *lb_value3 = nullptr, *lb_info = nullptr,
              *lb_compfile = nullptr, *lb_supp = nullptr, *lb_supp_web = nullptr, *lb_address1 = nullptr,
              *lb_address2 = nullptr, *lb_zip = nullptr, *lb_city = nullptr, *lb_state = nullptr, *lb_country = nullptr,
              *lb_ref = nullptr, *lb_regdate = nullptr;
  // The tiles.
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_image = nullptr, *bt_imagedel = nullptr,
                   *bt_history = nullptr, *bt_googlemap = nullptr, *bt_meteo = nullptr, *bt_like = nullptr,
                   *bt_question = nullptr, *bt_close = nullptr, *bt_compfile = nullptr, *bt_view = nullptr,
                   *bt_empty = nullptr, *bts_comp_supp_webs = nullptr;
  // The title texts' carrier: pn_comp_recnew or pn_comp_recmod.
  vcl::TPanel* pn_comp_rec = nullptr;
  vcl::TOpenDialog* OpenDialog1 = nullptr;
  vcl::TOpenDialog* OpenPictureDialog1 = nullptr;

  bool Changed() const { return FChanged; }
  bool HasPicture() const { return FPicture; }
  int32_t FormNumber() const { return FModify ? 1820 : 1810; }
  // The store's face of the item's rating (modify form).
  std::u16string Face;

  void screen_settings(platform::TObject* sender);
  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void LoadMasterData();
  void LoadCopyInfo();
  void ed_descChange(platform::TObject* sender);
  void cx_suppChange(platform::TObject* sender);
  void ed_numberKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void ed_numberKeyPress(platform::TObject* sender, char16_t& key);
  void bt_clearxClick(platform::TObject* sender);
  void bt_imagexClick(platform::TObject* sender);
  void bt_imagedelxClick(platform::TObject* sender);
  void bt_compfilexClick(platform::TObject* sender);
  void bt_viewxClick(platform::TObject* sender);
  void bt_emptyxClick(platform::TObject* sender);
  void bts_comp_supp_websxClick(platform::TObject* sender);
  void bt_historyxClick(platform::TObject* sender);
  void bt_likeClick(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  std::u16string Mode();
  std::u16string RecText(int32_t tag);
  std::u16string LoadedTitle();
  void ChangedTitle(bool picture);
  void MarkChanged();
  void SetWidth(int32_t width);
  void FocusFirst();
  void ForgetPicture();
  void EmptyFields();
  void FillLists(bool autofill);
  void SetYears(const std::u16string& stored);
  void SelectItem(vcl::TComboBox& box, const std::u16string& value);
  void OwnerPlace();
  void BorrowedCaptions();
  void SupplierTiles();
  void SetFields(const TCompRecord& r);
  TCompEntry Entry();

  bool FModify = false;
  TDialogFrame FFrame{};
  vcl::TPanel* FBody = nullptr;
  bool FChanged = false;
  bool FPicture = false;
  bool FLoading = false;
  bool FKeypadDecimal = false;  // the last key down was the keypad's decimal key
  std::u16string FLoadTitle;    // the modify form's title of the load
  std::optional<TCompRecord> FRecord;
};

}  // namespace dovra
