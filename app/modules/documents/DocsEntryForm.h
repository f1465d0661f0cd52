// What the new-record form fm1310 and the modify form fm1320 are alike: a
// document or password entry in edits and lists, laid out for its mode;
// typed look-ups, the institution's address filled from a known
// institution, the two dates corrected as they are typed, and the save
// (DocsSaveNew or DocsSaveModify). Every change (the contact and the
// password web site too) marks the form changed, and closing a changed
// form asks first. The login code is an edit that masks it until the
// reveal tile shows it.
#pragma once

#include <memory>
#include <optional>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/documents/DocsRecordView.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TDocsEntryForm : public platform::pack::TMetroForm {
 public:
  // fm1310 (a new record, empty or a copy) or fm1320 (the selected one).
  TDocsEntryForm(platform::TComponent* owner, std::u16string_view name, int32_t number);

  TDocsDialog Dialog;
  platform::vcl::TEdit *ed_docdesc = nullptr, *ed_info = nullptr, *ed_docref = nullptr, *ed_contact = nullptr,
                       *ed_tel1 = nullptr, *ed_address1 = nullptr, *ed_address2 = nullptr, *ed_fax = nullptr,
                       *ed_zipcode = nullptr, *ed_city = nullptr, *ed_email = nullptr, *ed_website = nullptr,
                       *ed_pass_website = nullptr, *ed_loginname = nullptr, *ed_loginpassword = nullptr;
  platform::vcl::TComboBox *cx_type = nullptr, *cx_catg = nullptr, *cx_owner = nullptr, *cx_inst = nullptr,
                           *cx_coun = nullptr, *cx_state = nullptr, *cx_alertyesno = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1;  // the alert date
  std::unique_ptr<TPlanDateEditor> dt2;  // the document date
  platform::vcl::TLabel *pn_docfile = nullptr, *pn_reference = nullptr, *pn_registered = nullptr;
  platform::pack::TMetroTile* bt_docfile = nullptr;
  platform::pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_question = nullptr, *bt_close = nullptr,
                             *bt_view = nullptr, *bt_empty = nullptr, *bt_show_password = nullptr;
  platform::vcl::TButton *bt_savex = nullptr, *bt_clearx = nullptr, *bt_closex = nullptr;
  platform::vcl::TPanel* pn_docs_rec = nullptr;  // pn_docs_recnew or pn_docs_recmod: the header texts

  // The desktop's "open" of the file (ShellOpen unless a test records it).
  std::function<bool(std::u16string_view target)> OpenTarget;

  bool Changed() const { return FChanged; }
  const std::optional<TDocsRecord>& Record() const { return FRecord; }

  void docspass_settings(platform::TObject* sender);
  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  void DocEntryChange(platform::TObject* sender);
  void cx_instExit(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries(platform::TObject* sender);
  void bt_clearxClick(platform::TObject* sender);
  void bt_docfilexClick(platform::TObject* sender);
  void bt_viewxClick(platform::TObject* sender);
  void bt_emptyxClick(platform::TObject* sender);
  void bt_show_passwordClick(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);

  // A file for the record: kept as it is given (a path's letter case
  // counts), shown with every "&" doubled; marks the form changed.
  void SetDocFile(const std::u16string& path);
  const std::u16string& DocFile() const { return FDocFile; }

  // The form's fields as an entry of the save.
  TDocsEntry Entry() const;

 protected:
  bool IsNew() const { return FNumber == 1310; }
  int32_t FNumber = 0;

 private:
  std::u16string Mode() const;
  void LoadRecord(const TDocsRecord& record, bool copy);
  void LoadEmpty();
  void SetChanged(bool changed);
  void FillLists();
  std::optional<TDocsRecord> FRecord;
  std::u16string FDocFile;  // the path as chosen, not as shown
  std::u16string FLastInstitution;
  bool FChanged = false;
  bool FLoading = false;
  bool FSaved = false;
};

}  // namespace dovra
