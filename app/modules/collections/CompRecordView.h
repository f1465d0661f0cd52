// What the view form fm1890 and the delete form fm1850 of a collection item
// are alike: the item of the panel list's current row shown read-only in
// the record forms' places, with the collection's field set, its supplier's
// address, its rating face and its picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/collections/CompEntrySave.h"
#include "app/shell/DialogParts.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TCompRecordForm : public pack::TMetroForm {
 public:
  // number: 1890 (view) or 1850 (delete).
  TCompRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* pn_image = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TLabel* lb_image = nullptr;
  vcl::TPanel *pn_reference = nullptr, *pn_registered = nullptr, *pn_desc = nullptr, *pn_number = nullptr,
              *pn_catg = nullptr, *pn_type = nullptr, *pn_class = nullptr, *pn_location = nullptr, *pn_owner = nullptr,
              *pn_year = nullptr, *pn_size = nullptr, *pn_size2 = nullptr, *pn_color = nullptr, *pn_value1 = nullptr,
              *pn_value2 = nullptr, *pn_value3 = nullptr, *pn_info = nullptr, *pn_compfile = nullptr,
              *pn_supp = nullptr, *pn_supp_web = nullptr, *pn_address1 = nullptr, *pn_address2 = nullptr,
              *pn_zipcode = nullptr, *pn_city = nullptr, *pn_state = nullptr, *pn_coun = nullptr;
  vcl::TLabel *lb_desc = nullptr, *lb_ref = nullptr, *lb_regdate = nullptr, *lb_catg = nullptr, *lb_year = nullptr,
              *lb_number = nullptr, *lb_owner = nullptr, *lb_type = nullptr, *lb_location = nullptr,
              *lb_class = nullptr, *lb_size = nullptr, *lb_size2 = nullptr, *lb_color = nullptr, *lb_value1 = nullptr,
              *lb_value2 = nullptr, *lb_value3 = nullptr, *lb_info = nullptr, *lb_compfile = nullptr,
              *lb_supp = nullptr, *lb_supp_web = nullptr, *lb_address1 = nullptr, *lb_address2 = nullptr,
              *lb_zip = nullptr, *lb_city = nullptr, *lb_state = nullptr, *lb_country = nullptr;
  pack::TMetroTile *bt_question = nullptr, *bt_close = nullptr;
  // The title texts' carrier: pn_comp_recview or pn_comp_recdel.
  vcl::TPanel* pn_comp_rec = nullptr;

  // The store's face of the item's rating.
  std::u16string Face;
  // The item shown, none without a current row.
  const std::optional<TCompRecord>& Record() const { return FRecord; }

  void screen_settings(platform::TObject* sender);
  void ClearFields();

 protected:
  std::u16string Mode();
  // The header of the collection with the menu item's rest ("_deta_view").
  void ShowFrame(const std::u16string& rest);
  // The item loaded; true when its flagged picture was missing.
  bool LoadRecord();
  void SetWidth(int32_t width);
  void HelpKey(uint16_t key);

  int32_t FNumber = 0;
  TDialogFrame FFrame{};
  vcl::TPanel* FBody = nullptr;
  std::optional<TCompRecord> FRecord;
  std::u16string FPicturePath;
};

}  // namespace dovra
