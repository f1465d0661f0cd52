// The delete form fm1350: the selected document or password entry shown
// read-only in the view's grid (its login code masked), deleted on
// confirmation with a document's alert rows, in one transaction.
#pragma once

#include <optional>

#include "app/modules/documents/DocsRecordView.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

class Tfm1350 : public platform::pack::TMetroForm {
 public:
  explicit Tfm1350(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1350"; }

  TDocsDialog Dialog;
  std::optional<TDocsRecordView> View;
  platform::pack::TMetroTile* bt_delete = nullptr;
  platform::pack::TMetroTile* bt_question = nullptr;
  platform::pack::TMetroTile* bt_close = nullptr;
  platform::vcl::TButton* bt_deletex = nullptr;
  platform::vcl::TButton* bt_closex = nullptr;
  platform::vcl::TPanel* pn_docs_recdel = nullptr;

  // The record shown (none: nothing to delete).
  const std::optional<TDocsRecord>& Record() const { return FRecord; }

  void docspass_settings(platform::TObject* sender);
  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  void bt_deletexClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);

 private:
  std::u16string Mode() const;
  std::optional<TDocsRecord> FRecord;
};

}  // namespace dovra
