// The period export form fm1695: a period (today 00:00 to the last day of
// next month by default, times by the quarter hour) and the kinds of rows
// whose calendar files are written into the export folder.
#pragma once

#include <cstdint>
#include <memory>

#include "app/modules/calendar/PlanDialog.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1695 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1695(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1695"; }

  vcl::TGroupBox* gx_views = nullptr;
  vcl::TCheckBox* cx_peop = nullptr;
  vcl::TCheckBox* cx_docs = nullptr;
  vcl::TCheckBox* cx_todo = nullptr;
  vcl::TCheckBox* cx_plan = nullptr;
  vcl::TGroupBox* gx_date = nullptr;
  vcl::TLabel* lb_date = nullptr;
  vcl::TLabel* lb_from = nullptr;
  vcl::TLabel* lb_to = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1;
  std::unique_ptr<TPlanDateEditor> dt2;
  vcl::TComboBox* cx_from_hour = nullptr;
  vcl::TComboBox* cx_from_minu = nullptr;
  vcl::TComboBox* cx_to_hour = nullptr;
  vcl::TComboBox* cx_to_minu = nullptr;
  pack::TMetroTile* bt_ok = nullptr;
  pack::TMetroTile* bt_cancel = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_okx = nullptr;
  vcl::TButton* bt_cancelx = nullptr;
  vcl::TListBox* lx_vcs = nullptr;
  vcl::TListBox* lx_vcs_old = nullptr;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_okxClick(platform::TObject* sender);
  void bt_cancelxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void proc_export_vcal(platform::TObject* sender);

  // The period OK computed last.
  platform::TDateTime Start = 0, End = 0;

 private:
  TPlanDialog FDialog;
};

}  // namespace dovra
