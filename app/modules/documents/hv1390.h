// The document view fm1390: the selected document or password entry read-
// only in the grid, stepped through the panel's list; its login name and
// code copied on command (the code as a secret the clipboard loses again),
// the code shown in clear only by the reveal tile until the next load,
// step or close; its alert as calendar files; the institution's mail and
// web site, the entry's web site and the document's file opened only as
// what the desktop may open; the delete handed to fm1350.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/modules/documents/DocsClipboard.h"
#include "app/modules/documents/DocsRecordView.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra {

class Tfm1390 : public platform::pack::TMetroForm {
 public:
  explicit Tfm1390(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1390"; }

  TDocsDialog Dialog;
  std::optional<TDocsRecordView> View;
  std::optional<TDocsSecretClipboard> SecretClipboard;
  platform::vcl::TPanel* pn_nav = nullptr;
  platform::pack::TMetroTile *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
                             *bt_nav_rightmax = nullptr;
  platform::pack::TMetroTile *bts_docs_new = nullptr, *bts_docs_copy = nullptr, *bts_docs_mod = nullptr,
                             *bts_docs_del = nullptr, *bts_docs_report = nullptr, *bt_export = nullptr,
                             *bt_googlemap = nullptr, *bts_docs_view_meteo = nullptr, *bts_docs_mail = nullptr,
                             *bts_docs_webs = nullptr, *bt_question = nullptr, *bt_close = nullptr;
  // The small tiles beside their values.
  platform::pack::TMetroTile *bt_docfile = nullptr, *bt_docs_mail = nullptr, *bt_docs_webs = nullptr,
                             *bt_docs_name_copy = nullptr, *bt_docs_password_copy = nullptr,
                             *bt_show_password = nullptr;
  platform::vcl::TButton *bt_closex = nullptr, *bt_exportx = nullptr;
  platform::vcl::TPanel* pn_docs_recview = nullptr;
  platform::vcl::TLabel* lb_copyhint = nullptr;
  platform::vcl::TLabel* lb_showhint = nullptr;
  // The information read whole over its panel, 61 high for a document.
  platform::vcl::TRichEdit* re_readinfo = nullptr;

  // The desktop's "open" (ShellOpen unless a test records it).
  std::function<bool(std::u16string_view target)> OpenTarget;

  const std::optional<TDocsRecord>& Record() const { return FRecord; }
  bool CodeRevealed() const { return FRevealed; }

  void docspass_settings(platform::TObject* sender);
  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  void NavigateButtons(platform::TObject* sender);
  void bt_exportxClick(platform::TObject* sender);
  void bt_docs_name_copyClick(platform::TObject* sender);
  void bt_docs_password_copyClick(platform::TObject* sender);
  void bt_show_passwordClick(platform::TObject* sender);
  void pn_infoMouseMove(platform::TObject* sender);
  // Its selection, when there is one, copied as it leaves.
  void re_readinfoMouseLeave(platform::TObject* sender);
  void lb_docs_mailClick(platform::TObject* sender);
  void lb_docs_websClick(platform::TObject* sender);
  void bt_docfilexClick(platform::TObject* sender);
  void lb_docs_recdelClick(platform::TObject* sender);
  // New ("docsnew"), copy ("docscopy") and modify, handed to fm1310 and
  // fm1320 as the delete is to fm1350.
  void lb_docs_recnewClick(platform::TObject* sender);
  void bts_docs_copyxClick(platform::TObject* sender);
  void lb_docs_recmodClick(platform::TObject* sender);
  void Navigate(int32_t step);  // 0 first, 1 prior, 2 next, 3 last
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);

 private:
  std::u16string Mode() const;
  void Hide(bool revealedToo);
  // Hides the view, shows the form laid out for the mode, then closes.
  void HandOver(platform::vcl::TForm* form, const std::function<void()>& settings);
  std::optional<TDocsRecord> FRecord;
  bool FRevealed = false;
};

}  // namespace dovra
