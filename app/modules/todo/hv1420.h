// The modify to-do form fm1420: the list's current item with its reference,
// registered stamp and the initial date of its calendar row; a done item
// has no alert; the save rewrites the item and keeps its calendar row in
// step; a mail about the item.
#pragma once

#include "app/modules/todo/TodoEntryForm.h"

namespace dovra {

class Tfm1420 : public TTodoEntryForm {
 public:
  explicit Tfm1420(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1420"; }

  vcl::TLabel *lb_ref = nullptr, *lb_regdate = nullptr, *lb_openyesno = nullptr, *lb_orgdate = nullptr;
  vcl::TLabel *pn_reference = nullptr, *pn_registered = nullptr, *pn_orgdate = nullptr;
  vcl::TComboBox* cx_openyesno = nullptr;
  pack::TMetroTile* bts_todo_mail = nullptr;
  vcl::TButton* bts_todo_mailx = nullptr;

  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData() override;
  bool proc_SaveEntries() override;
  void cx_openyesnoChange(platform::TObject* sender);
  void bts_todo_mailxClick(platform::TObject* sender);

 protected:
  std::u16string StateText(bool changed) override;
  std::vector<vcl::TControl*> Covered() override;

 private:
  bool OpenChosen() const { return cx_openyesno->ItemIndex() == 0; }
  std::u16string FLoadedState;  // the state text put up by the last load
  int32_t FId = 0;
};

}  // namespace dovra
