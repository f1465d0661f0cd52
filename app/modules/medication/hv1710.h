// The new-prescription form fm1710: a head (begin and prescription dates,
// doctor, doctor type, pharmacy, owner) and up to ten medicine lines, one
// per tab, edited in one set of controls while the lines live in the tab
// array (TMedcTabs) until the save (MedcSaveNew). vgs_action "medccopy"
// opens it on a copy of the medication list's current prescription.
//
// Declared only so far: the tab strip waits for a tab control in
// platform/vcl, and the opening, the list refresh and the intake table
// wait for the medication panel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/medication/MedcPrescription.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {
class TTabControl;
}

namespace dovra {

// What Manage_Tabs_Changes is asked to do.
enum class TMedcTabChange : int32_t {
  New = 0,         // all lines emptied, one tab
  Copy = 1,        // the copied prescription's lines on their tabs
  Remove = 11,     // bt_down, confirmed
  Add = 12,        // bt_up
  Clear = 20,      // bt_cleartab, confirmed
  Left = 21,       // bt_tableft
  Right = 22,      // bt_tabright
  Changing = 31,   // the tab is about to change: stored
  Changed = 41,    // the tab changed: shown
  Leaving = 51,    // the focus leaves the tab strip: stored
  AfterSave = 91,  // the tabs compacted by the save
};

class Tfm1710 : public platform::pack::TMetroForm {
 public:
  explicit Tfm1710(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1710"; }

  // The head.
  std::unique_ptr<TPlanDateEditor> dt1;  // the begin date
  std::unique_ptr<TPlanDateEditor> dt9;  // the prescription date
  platform::vcl::TComboBox *cx_doctor = nullptr, *cx_drtype = nullptr, *cx_pharma = nullptr, *cx_owner = nullptr;
  platform::vcl::TLabel *lb_beginmedc = nullptr, *lb_receptdate = nullptr, *lb_owner = nullptr;
  platform::vcl::TPanel *pn_tabs = nullptr, *pn_actual = nullptr;
  platform::pack::TMetroTile *bt_up = nullptr, *bt_down = nullptr;

  // The line of the current tab.
  platform::vcl::TTabControl* TabControl1 = nullptr;
  platform::pack::TMetroTile *bt_cleartab = nullptr, *bt_tableft = nullptr, *bt_tabright = nullptr;
  platform::vcl::TComboBox *cx_medc = nullptr, *cx_illness = nullptr, *cx_format = nullptr, *cx_supplier = nullptr,
                           *cx_official = nullptr;
  platform::vcl::TGroupBox* GroupBox1 = nullptr;
  platform::vcl::TCheckBox *cb_early = nullptr, *cb_morning = nullptr, *cb_noon = nullptr, *cb_evening = nullptr,
                           *cb_late = nullptr;
  platform::vcl::TLabel *lb_early_time = nullptr, *lb_morning_time = nullptr, *lb_noon_time = nullptr,
                        *lb_evening_time = nullptr, *lb_late_time = nullptr;
  platform::vcl::TPanel *pn_totake = nullptr, *pn_enddate = nullptr;
  platform::vcl::TComboBox *cx_beforeafter = nullptr, *cx_number = nullptr, *cx_inperiod = nullptr,
                           *cx_alarmyesno = nullptr;
  platform::vcl::TEdit *ed_nrinperiod = nullptr, *ed_info = nullptr;
  platform::vcl::TUpDown* ud_inperiod = nullptr;
  platform::vcl::TLabel *lb_howmany = nullptr, *lb_illness = nullptr, *lb_format = nullptr, *lb_supplier = nullptr,
                        *lb_official = nullptr, *lb_info = nullptr, *lb_totake = nullptr, *lb_alarmyesno = nullptr;

  // Texts only: the header texts (tags 10 and 11), the word after the
  // moments' count, the dose unit, the period kinds, the moments' caption.
  platform::vcl::TPanel* pn_medc_recnew = nullptr;
  platform::vcl::TLabel *lb_totaketext = nullptr, *lb_medc_hoeveel = nullptr, *lb_inperiod = nullptr,
                        *lb_groupbox = nullptr;

  // The header and the tiles.
  platform::vcl::TLabel *lb_hvco_progname = nullptr, *lb_hvco_info = nullptr, *lb_hvco_info2 = nullptr;
  platform::pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_close = nullptr, *bt_question = nullptr;
  platform::vcl::TButton *bt_savex = nullptr, *bt_clearx = nullptr, *bt_closex = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void cx_doctorExit(platform::TObject* sender);
  void cx_medcExit(platform::TObject* sender);
  void ed_descChange(platform::TObject* sender);
  void cb_earlyClick(platform::TObject* sender);
  void ed_nrinperiodChange(platform::TObject* sender);
  void cx_inperiodChange(platform::TObject* sender);
  void dt1_dayeditChange();
  void dt9_dayeditChange();
  void bt_upClick(platform::TObject* sender);
  void bt_downClick(platform::TObject* sender);
  void bt_cleartabClick(platform::TObject* sender);
  void bt_tableftClick(platform::TObject* sender);
  void bt_tabrightClick(platform::TObject* sender);
  void Manage_Tabs_Changes(TMedcTabChange change);
  void SaveToArray();
  void LoadFromArray();
  void UpdateFillArray(bool save, int32_t tab);
  void CalculateAndShowDate(bool allTabs);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries();
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

  const TMedcTabs& Tabs() const { return FTabs; }

 private:
  TMedcTabs FTabs;
  // Medicine, illness, format, supplier, official.
  std::array<TMedcFillList, 5> FFillLists;
  platform::TDateTime FBegin = 0, FPrescribed = 0;
  bool FModified = false, FLoading = false, FSaved = false;
  bool FCopy = false;
};

// The form while it exists (not owned), else nullptr.
extern Tfm1710* fm1710;

}  // namespace dovra
