// The view form fm1690: one appointment shown read-only, with New, Copy,
// Modify and Delete (which hide the view, run their form and close it with
// result 0), the report (still to come), the calendar files of the
// appointment, its series dates and help; a view opened from a search hit
// (vgb_view_only) offers no record changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/modules/calendar/PlanRecordView.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1690 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1690(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1690"; }

  TPlanRecordView View;
  pack::TMetroTile* bts_plan_recnew = nullptr;
  pack::TMetroTile* bts_plan_reccopy = nullptr;
  pack::TMetroTile* bts_plan_recmod = nullptr;
  pack::TMetroTile* bts_plan_recdel = nullptr;
  pack::TMetroTile* bts_plan_report = nullptr;
  pack::TMetroTile* bt_export = nullptr;
  pack::TMetroTile* bt_plan_multi = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_closex = nullptr;
  vcl::TButton* bt_exportx = nullptr;
  vcl::TButton* bts_plan_recnewx = nullptr;
  vcl::TButton* bts_plan_recmodx = nullptr;
  vcl::TButton* bts_plan_recdelx = nullptr;
  vcl::TButton* bts_plan_reportx = nullptr;
  vcl::TButton* bts_plan_reccopyx = nullptr;
  // Carriers: the calendar's command captions and hints, and texts the
  // other appointment forms read.
  vcl::TLabel* lb_plan_recnew = nullptr;
  vcl::TLabel* lb_plan_recmod = nullptr;
  vcl::TLabel* lb_plan_recdel = nullptr;
  vcl::TLabel* lb_plan_report = nullptr;
  vcl::TLabel* lb_occurencehint = nullptr;
  vcl::TLabel* lb_occurencedelmultiple = nullptr;
  vcl::TPanel* pn_plan_recview = nullptr;
  vcl::TListBox* lx_vcs = nullptr;
  vcl::TListBox* lx_vcs_old = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void lb_plan_recnewClick(platform::TObject* sender);
  void bts_plan_reccopyxClick(platform::TObject* sender);
  void lb_plan_recmodClick(platform::TObject* sender);
  void lb_plan_recdelClick(platform::TObject* sender);
  void lb_plan_reportClick(platform::TObject* sender);
  void bt_exportxClick(platform::TObject* sender);
  void bt_plan_multixClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

  // Opens a written calendar file (the shell's open; tests record it).
  std::function<bool(std::u16string_view path)> OpenFile;

 private:
  // Hides the view, shows the form of that name modally and closes the
  // view with 0 once the calendar is rebuilt.
  void RunForm(std::u16string_view name, const char16_t* action, bool focusDayPage);
  TPlanDialog FDialog;
  TPlanFullRow FRow;
};

}  // namespace dovra
