// The fields the new and modify appointment forms edit alike: description,
// type, owner, the one date editor, start and end times, the alarm,
// information and the occurrence display, with their lists and the
// working start and end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/calendar/PlanEntrySave.h"
#include "app/modules/calendar/PlanFormParts.h"
#include "app/modules/calendar/hv9600.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

struct TPlanEntryFields {
  platform::vcl::TLabel *lb_desc = nullptr, *lb_type = nullptr, *lb_owner = nullptr, *lb_fromdate = nullptr,
                        *lb_fromtime = nullptr, *lb_totime = nullptr, *lb_alarm = nullptr, *lb_info = nullptr,
                        *lb_occurences = nullptr;
  platform::vcl::TEdit* ed_desc = nullptr;
  platform::vcl::TComboBox *cx_type = nullptr, *cx_owner = nullptr;
  std::unique_ptr<TPlanDateEditor> dt1;
  platform::vcl::TComboBox *cx_from_hour = nullptr, *cx_from_minu = nullptr, *cx_to_hour = nullptr,
                           *cx_to_minu = nullptr, *cx_alarm = nullptr;
  platform::vcl::TEdit* ed_info = nullptr;
  platform::vcl::TLabel *pn_occ_yesno = nullptr, *pn_occs = nullptr;
  // Hidden carriers: the alarm table's texts in its order, yes and no.
  std::array<platform::vcl::TLabel*, kPlanAlarmChoices> lb_alarms{};
  platform::vcl::TLabel *lb_yes = nullptr, *lb_no = nullptr;

  // The alarm list from its carriers, 15 minutes chosen.
  void FillAlarm();
  // The type and owner lists from their tables (the texts kept), and,
  // when fill is set and the setting asks for it, the most used entry.
  void FillLists(TMainWindowServices& w, Tdm9600& dm, bool autofill);
  // The hour and minute lists on those times of day.
  void ShowTimes(platform::TDateTime start, platform::TDateTime end);
  // n dates: one's caption and "no" up to 1, else the count and "yes".
  void ShowOccurrences(TMainWindowServices& w, int64_t n);
  // The working start and end, from the editor and the lists.
  platform::TDateTime Start() const;
  platform::TDateTime End() const;
  // The entry to save, stamped now; the texts written back as stored.
  TPlanEntry TakeEntry(platform::TDateTime now);
};

// The rows, kPlanEntryRow apart, from top down in the field area of that
// inner width; owned by the form.
TPlanEntryFields MakePlanEntryFields(platform::vcl::TForm* form, platform::vcl::TWinControl* area, int32_t width,
                                     int32_t top);
inline constexpr int32_t kPlanEntryRows = 8;
inline constexpr int32_t kPlanEntryRow = 30;

// A message's text of that form and code as its carrier (lb_msg1 or
// lb_msg2 of the main window) looks it up.
std::u16string PlanMessageText(TMainWindowServices& w, platform::vcl::TForm& form, int32_t formNumber, int32_t code,
                               const char16_t* carrier = u"lb_msg1");

// The form's question of that code ("[M161001] " and its text), answered Yes.
bool PlanAskYes(TMainWindowServices& w, platform::vcl::TForm& form, int32_t formNumber, int32_t code);

// The close question of both forms: an edited entry asks that code and a No
// keeps the form open on the description; a close drops the full read and
// any pending series.
void PlanEntryCloseQuery(platform::vcl::TForm& form, int32_t formNumber, int32_t code, bool changed,
                         const TPlanEntryFields& fields, bool& canClose);

}  // namespace dovra
