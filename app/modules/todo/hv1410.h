// The new to-do form fm1410: an empty item, or a copy of the list's
// current one (vgs_action "todocopy": its type, description, owner,
// information and alert choice, not its memo nor its date), saved with a
// new reference and, with its alert on, its calendar row.
#pragma once

#include "app/modules/todo/TodoEntryForm.h"

namespace dovra {

class Tfm1410 : public TTodoEntryForm {
 public:
  explicit Tfm1410(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1410"; }

  vcl::TLabel* lb_hvco_info2 = nullptr;  // where a copy comes from

  void FormShow(platform::TObject* sender);
  void LoadMasterData() override;
  void LoadCopyInfo();
  bool proc_SaveEntries() override;

 protected:
  std::u16string StateText(bool changed) override;
};

}  // namespace dovra
