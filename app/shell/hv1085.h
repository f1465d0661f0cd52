// The renaming of look-up values fm1085: a module, a kind of value and one
// of its values are picked, the new text typed, and every table of the
// module that holds the old text takes the new one in one transaction (the
// cases of RenameCases.h). A text already in the list is refused; the
// value list never offers "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/RenameCases.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1085 : public pack::TMetroForm {
 public:
  // Hidden, the dialog table's width.
  explicit Tfm1085(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1085"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel1 = nullptr;  // behind the choices
  vcl::TPanel* Panel2 = nullptr;  // behind the new text
  vcl::TLabel* lb_viewtype = nullptr;
  vcl::TComboBox* cx_viewtype = nullptr;
  vcl::TLabel* lb_datatype = nullptr;
  vcl::TComboBox* cx_datatype = nullptr;
  vcl::TLabel* lb_fieldtype = nullptr;
  vcl::TComboBox* cx_fieldtype = nullptr;
  vcl::TLabel* lb_newdata = nullptr;
  vcl::TEdit* ed_newdata = nullptr;
  pack::TMetroTile* bt_save = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_savex = nullptr;
  vcl::TButton* bt_closex = nullptr;

  void FormShow(platform::TObject* sender);
  // The reset: at the first activation of a showing and after a rename.
  void AdvMetroFormActivate(platform::TObject* sender);
  // The next activation resets the form.
  void ResetAtActivation() { FResetDue = true; }
  void Proc_Fill_Viewtype();
  void cx_viewtypeChange(platform::TObject* sender);
  void cx_datatypeChange(platform::TObject* sender);
  void cx_fieldtypeChange(platform::TObject* sender);
  void ed_newdataChange(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

  // No value of the current list equals the text (case counts).
  bool CheckDoubles(const std::u16string& vps_newtext) const;
  // The case of the choice: view index x 100 + kind index; nullopt while
  // either is the placeholder.
  std::optional<int32_t> CaseKey() const;

 private:
  void EmptyNewText(bool enabled);
  std::u16string KindCaption(const std::u16string& source);
  // The narrowest column the case's updates write.
  int32_t NarrowestColumn(const TRenameCase& c);
  std::vector<std::u16string> FValues;  // the list as read, "-" included
  bool FResetDue = true;
};

}  // namespace dovra
