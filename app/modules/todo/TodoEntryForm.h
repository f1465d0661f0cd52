// What the new and modify to-do forms are alike (fm1410, fm1420): the
// fields with their date editor, the alert and open choices, the memo
// that grows over the fields, the dirty state and its texts, the load, the
// save and the closing question. The modify form adds the reference, the
// registered stamp, the initial date of the item's calendar row, the open
// choice and the mail.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/modules/todo/TodoForms.h"
#include "app/modules/todo/TodoSave.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TTodoEntryForm : public pack::TMetroForm, public TPlanDialogControls {
 public:
  TTodoEntryForm(platform::TComponent* owner, const char16_t* name, int32_t number);

  vcl::TLabel *lb_desc = nullptr, *lb_type = nullptr, *lb_owner = nullptr, *lb_info = nullptr, *lb_alertyesno = nullptr,
              *lb_alertdate = nullptr, *lb_memo = nullptr;
  vcl::TEdit* ed_desc = nullptr;
  vcl::TComboBox *cx_type = nullptr, *cx_owner = nullptr, *cx_alertyesno = nullptr;
  vcl::TEdit* ed_info = nullptr;
  vcl::TRichEdit* re_memo = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1;
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_memobigsmall = nullptr, *bt_question = nullptr,
                   *bt_close = nullptr;
  vcl::TButton *bt_savex = nullptr, *bt_clearx = nullptr, *bt_closex = nullptr;
  vcl::TPanel* pn_state = nullptr;  // pn_todo_recnew or pn_todo_recmod: the state texts' carrier

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void ed_descChange(platform::TObject* sender);
  void cx_alertyesnoChange(platform::TObject* sender);
  void dt1_dayeditChange();
  void bt_savexClick(platform::TObject* sender);
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_memobigsmallxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void ShowHideMemo(const std::u16string& vps_type);
  virtual void LoadMasterData() = 0;
  // The save; false when it was not confirmed.
  virtual bool proc_SaveEntries() = 0;

  bool Dirty() const { return FDirty; }
  // The entry as the fields hold it.
  TTodoEntry Entry() const;

 protected:
  // The yes and no words of a choice of the form, yes selected.
  void FillYesNo(vcl::TComboBox& list, const char16_t* carrier);
  void FillLists(bool autofill);
  void SetDateEnabled(bool on);
  bool AlertChosen() const { return cx_alertyesno->ItemIndex() == 0; }
  // The state line as loaded, and with the change mark.
  virtual std::u16string StateText(bool changed) = 0;
  void MarkChanged();
  void Loaded();
  // The controls the memo covers while it is large.
  virtual std::vector<vcl::TControl*> Covered();
  TPlanDialog FDialog;
  int32_t FNumber;
  bool FDirty = false;
  bool FLoading = false;
};

}  // namespace dovra
