// The view form fm1490: the list's current to-do item shown read-only,
// stepping through the list while open, with New, Copy, Modify and Delete
// (which hide the view, run their form and close it), the report (still
// to come), a mail about the item, its calendar files (only with its alert
// on) and the memo's size; a view opened from a search hit (vgb_view_only)
// offers no record changes.
#pragma once

#include <functional>

#include "app/modules/todo/TodoForms.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1490 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1490(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1490"; }

  TTodoView View;
  pack::TMetroTile *bts_todo_new = nullptr, *bts_todo_copy = nullptr, *bts_todo_mod = nullptr, *bts_todo_del = nullptr,
                   *bts_todo_report = nullptr, *bts_todo_mail = nullptr, *bt_export = nullptr,
                   *bt_memobigsmall = nullptr, *bt_question = nullptr, *bt_close = nullptr;
  vcl::TButton *bts_todo_newx = nullptr, *bts_todo_copyx = nullptr, *bts_todo_modx = nullptr, *bts_todo_delx = nullptr,
               *bts_todo_reportx = nullptr, *bts_todo_mailx = nullptr, *bt_exportx = nullptr, *bt_closex = nullptr;
  vcl::TPanel* pn_nav = nullptr;
  vcl::TButton *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
               *bt_nav_rightmax = nullptr;
  // Carriers: the panel's command captions and hints, the memo tile's
  // hint the record forms read, the state text.
  vcl::TLabel *lb_todo_recnew = nullptr, *lb_todo_recmod = nullptr, *lb_todo_recdel = nullptr,
              *lb_todo_report = nullptr, *lb_bigsmallhint = nullptr;
  vcl::TPanel* pn_todo_recview = nullptr;

  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  // First and previous, next and last, by the list's place; the main
  // window's four to-do buttons alike.
  void NavigateButtons();
  void ShowHideMemo(const std::u16string& vps_type);
  void bt_exportxClick(platform::TObject* sender);
  void lb_todo_recnewClick(platform::TObject* sender);
  void bts_todo_copyxClick(platform::TObject* sender);
  void lb_todo_recmodClick(platform::TObject* sender);
  void lb_todo_recdelClick(platform::TObject* sender);
  void lb_todo_reportClick(platform::TObject* sender);
  void bts_todo_mailxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_memobigsmallxClick(platform::TObject* sender);
  void bt_nav_leftmaxClick(platform::TObject* sender);
  void bt_nav_leftoneClick(platform::TObject* sender);
  void bt_nav_rightoneClick(platform::TObject* sender);
  void bt_nav_rightmaxClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  void RunForm(std::u16string_view name, const char16_t* action);
  void Step(const std::function<void(platform::TDataSet&)>& move);
  TPlanDialog FDialog;
  std::optional<TTodoRecord> FRecord;
};

}  // namespace dovra
