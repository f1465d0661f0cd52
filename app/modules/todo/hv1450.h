// The delete form fm1450: the list's current to-do item shown read-only,
// deleted on confirmation together with every calendar row "T" of it, in
// one transaction.
#pragma once

#include "app/modules/todo/TodoForms.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1450 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1450(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1450"; }

  TTodoView View;
  pack::TMetroTile* bt_delete = nullptr;
  pack::TMetroTile* bt_memobigsmall = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_deletex = nullptr;
  vcl::TButton* bt_closex = nullptr;
  vcl::TPanel* pn_todo_recdel = nullptr;  // the state text's carrier

  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  void ShowHideMemo(const std::u16string& vps_type);
  void bt_deletexClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_memobigsmallxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  TPlanDialog FDialog;
  std::optional<TTodoRecord> FRecord;
};

}  // namespace dovra
