// The recurrence dialog fm1680: a rule (daily, weekly, monthly or yearly,
// two variants each) and a range (after a number of dates or by a date)
// for an appointment's start; Show lists the series' dates, OK keeps the
// rule and its dates as the pending series the appointment form's save
// takes. Opened on a stored series it shows its dates grey and read-only
// until the combined tile unlocks the rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/calendar/PlanRecurrence.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1680 : public pack::TMetroForm, public TPlanDialogControls {
 public:
  explicit Tfm1680(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1680"; }

  vcl::TPanel* Panel207 = nullptr;  // the rule area
  vcl::TRadioButton* rb_day = nullptr;
  vcl::TRadioButton* rb_week = nullptr;
  vcl::TRadioButton* rb_month = nullptr;
  vcl::TRadioButton* rb_year = nullptr;
  vcl::TPanel* pn_day = nullptr;
  vcl::TRadioButton* rb_day_every = nullptr;
  vcl::TEdit* ed_day = nullptr;
  vcl::TLabel* lb_day_text2 = nullptr;
  vcl::TRadioButton* rb_every_weekday = nullptr;
  vcl::TPanel* pn_week = nullptr;
  vcl::TLabel* lb_week_text1 = nullptr;
  vcl::TEdit* ed_week_every = nullptr;
  vcl::TLabel* lb_week_text2 = nullptr;
  vcl::TCheckBox* ck_monday = nullptr;
  vcl::TCheckBox* ck_tuesday = nullptr;
  vcl::TCheckBox* ck_wednesday = nullptr;
  vcl::TCheckBox* ck_thursday = nullptr;
  vcl::TCheckBox* ck_friday = nullptr;
  vcl::TCheckBox* ck_saturday = nullptr;
  vcl::TCheckBox* ck_sunday = nullptr;
  vcl::TPanel* pn_month = nullptr;
  vcl::TRadioButton* rb_month_text1 = nullptr;
  vcl::TEdit* ed_month_ed1 = nullptr;
  vcl::TLabel* lb_day_text_of_every = nullptr;
  vcl::TEdit* ed_month_ed2 = nullptr;
  vcl::TLabel* lb_day_text_month = nullptr;
  vcl::TRadioButton* rb_month_text2 = nullptr;
  vcl::TComboBox* cbx_month_first = nullptr;
  vcl::TComboBox* cbx_month_daytext = nullptr;
  vcl::TLabel* lb_day_text_of_every2 = nullptr;
  vcl::TEdit* ed_month_day = nullptr;
  vcl::TLabel* lb_day_text_month2 = nullptr;
  vcl::TPanel* pn_year = nullptr;
  vcl::TRadioButton* rb_year_every = nullptr;
  vcl::TComboBox* cbx_year_month_text = nullptr;
  vcl::TEdit* ed_year_day = nullptr;
  vcl::TRadioButton* rb_year_the = nullptr;
  vcl::TComboBox* cbx_year_first = nullptr;
  vcl::TComboBox* cbx_year_daytext = nullptr;
  vcl::TLabel* lb_year_of = nullptr;
  vcl::TComboBox* cbx_year_month_text2 = nullptr;

  vcl::TPanel* Panel209 = nullptr;  // the range area
  vcl::TLabel* lb_range = nullptr;
  vcl::TRadioButton* rb_end_after = nullptr;
  vcl::TEdit* ed_after_occur = nullptr;
  vcl::TLabel* lb_occurences = nullptr;
  vcl::TRadioButton* rb_end_by = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1;  // the end-by date

  vcl::TLabel* dt_fromdate_show = nullptr;
  vcl::TRichEdit* me_dates_show = nullptr;
  pack::TMetroTile* bt_ok = nullptr;
  pack::TMetroTile* bt_cancel = nullptr;
  pack::TMetroTile* bt_show = nullptr;
  pack::TMetroTile* bt_delmod = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_okx = nullptr;
  vcl::TButton* bt_cancelx = nullptr;
  vcl::TButton* bt_showx = nullptr;
  vcl::TButton* bt_delmodx = nullptr;
  vcl::TButton* bt_delete = nullptr;
  vcl::TButton* bt_mod = nullptr;
  vcl::TButton* bt_deletex = nullptr;
  vcl::TButton* bt_modx = nullptr;
  vcl::TLabel* lb_first = nullptr;
  vcl::TLabel* lb_second = nullptr;
  vcl::TLabel* lb_third = nullptr;
  vcl::TLabel* lb_fourth = nullptr;
  vcl::TLabel* lb_last = nullptr;
  vcl::TLabel* lb_day = nullptr;
  vcl::TLabel* lb_deleted = nullptr;
  vcl::TLabel* lb_modified = nullptr;
  vcl::TListBox* lb_dates = nullptr;        // the computed dates' display lines
  vcl::TListBox* lb_dates_dates = nullptr;  // and their days

  platform::TDateTime Start = 0;  // the appointment's start, handed over before the show
  platform::TDateTime vpd_fromdate = 0;
  platform::TDateTime vpd_todate = 0;
  // The series shown grey (its rows pending while the dialog is open); 0
  // for none.
  int32_t StoredSeries = 0;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void rb_dayClick(platform::TObject* sender);
  void rb_weekClick(platform::TObject* sender);
  void rb_monthClick(platform::TObject* sender);
  void rb_yearClick(platform::TObject* sender);
  void LoadMasterData();
  void bt_showxClick(platform::TObject* sender);
  bool Check_Dates();
  void Calculate_dates();
  void bt_okxClick(platform::TObject* sender);
  void Save_Multi();
  void Load_Multi();
  void Show_Real();
  void bt_delmodxClick(platform::TObject* sender);
  void bt_cancelxClick(platform::TObject* sender);
  void me_dates_showKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_questionClick(platform::TObject* sender);
  void EnableDisable(bool vps_enabled);
  void Repaint_All();

  // The rule and range the editors hold (the yearly months 1 to 12).
  TPlanRule EditedRule() const;
  TPlanRange EditedRange() const;
  // The dates of the last Show.
  const std::vector<platform::TDateTime>& Dates() const { return FDates; }

 private:
  void ResetPreview();
  void SetStart(platform::TDateTime start);
  void SetEnd(platform::TDateTime end);
  void TickVariant(vcl::TRadioButton* variant);
  void ChooseKind(int32_t kind);
  void FocusFirstNumber();
  bool OccurrencesValid();
  void Refuse();
  void SetFormColour(vcl::TColor colour);
  vcl::TPanel* KindPanel(int32_t kind) const;
  int32_t VisibleKind() const;

  TPlanDialog FDialog;
  std::vector<platform::TDateTime> FDates;
  bool FWriting = false;  // the dialog writes editors itself: no change handler runs
};

// How the appointment forms open the dialog.
struct TPlanRuleCall {
  platform::TDateTime Start = 0;  // the appointment's working start
  std::u16string Title, Info;     // the header's title and line
  // The modify form's call (the combined tile shown), on the stored series
  // of that id (0: the appointment has none).
  bool Modify = false;
  int32_t SeriesId = 0;
};

// Shows the dialog modally as the calling forms prepare it: for the new
// form the remove tile hidden; for the modify form on a series with dates
// the series pending and shown grey while the dialog is open, and saved
// again afterwards. The modal result: 1 a new rule and its dates are
// pending, 2 cancelled, 3 removed (no row pending); 0 without the dialog.
int32_t ShowPlanRecurrence(TMainWindowServices& w, const TPlanRuleCall& call);

}  // namespace dovra
