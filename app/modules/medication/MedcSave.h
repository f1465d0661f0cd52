// What the medication forms write: a new prescription with its lines, a
// line's modify and delete, a prescription head's modify and the delete of
// a prescription with its lines. Look-up values are found by their exact
// text or made; references come from hv_medc_reference, one counter per
// letter and kind ("R" prescriptions, "M" lines). Each write is one
// transaction of the user database: on an error nothing of it stays (rows,
// new look-ups and counters), the tables are read again and the error
// reaches the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/modules/medication/hv9700.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The next reference of the key text's letter for the kind ("R" or "M").
std::u16string MedcReference(dve::TDVETable& counters, const std::u16string& keyText, const std::u16string& kind);

// One tab of the new-prescription form, as its text fields hold it.
struct TMedcLine {
  std::u16string Medicine{}, Illness{}, Format{}, Dose{}, Supplier{}, Official{};
  std::u16string EndDate{};  // yyyymmdd digits
  std::u16string PeriodCount{}, PeriodKind{}, Meal{};
  std::u16string Morning{u"0"}, Noon{u"0"}, Evening{u"0"};
  std::u16string Alarm{u"0"};  // the tab's choice; new lines always alarm
  std::u16string Info{};
  std::u16string Early{u"0"}, Late{u"0"};
};

// A tab that is saved: medicine, illness and format given and a moment
// ticked.
bool MedcLineComplete(const TMedcLine& line);

// The complete tabs in tab order (the incomplete ones are dropped).
std::vector<TMedcLine> CompactedLines(const std::vector<TMedcLine>& lines);

// The end date of the yyyymmdd digits; raises EConvertError on anything
// that is not a date.
platform::TDateTime MedcEndDate(const std::u16string& digits);

// The prescription head of the new and modify forms.
struct TMedcHead {
  std::u16string Doctor{}, DoctorType{}, Pharmacy{}, Owner{};
  platform::TDateTime Begin = 0;       // the begin date (new only)
  platform::TDateTime Prescribed = 0;  // the prescription date
};

// The ids of the head's look-ups, found or made in the order pharmacy,
// doctor type, doctor (which takes that type and pharmacy), owner.
struct TMedcHeadIds {
  int32_t Pharmacy = 0, DoctorType = 0, Doctor = 0, Owner = 0;
};
TMedcHeadIds MedcHeadLookUps(Tdm9700& dm, const TMedcHead& head);

// The ids of a line's look-ups, found or made in the order official,
// supplier, format, illness, then the medicine (which takes those four).
struct TMedcLineIds {
  int32_t Official = 0, Supplier = 0, Format = 0, Illness = 0, Medicine = 0;
};
TMedcLineIds MedcLineLookUps(Tdm9700& dm, const std::u16string& medicine, const std::u16string& illness,
                             const std::u16string& format, const std::u16string& supplier,
                             const std::u16string& official);

struct TSavedPrescription {
  int32_t Id = 0;
  std::u16string Reference{};
  std::vector<int32_t> LineIds{};
  std::u16string LastReference{};  // the last line's, which the message names
};

// A new prescription from the complete lines of the tabs (at least one,
// else nothing is written and EDatabaseError raised), numbered 0, 1 ... in
// tab order, each with the prescription's owner, register time and an
// alarm.
TSavedPrescription MedcSaveNew(Tdm9700& dm, const TMedcHead& head, const std::vector<TMedcLine>& lines,
                               platform::TDateTime now);

// What the line modify form writes: the look-ups' texts, the information,
// the five moments, the meal relation and the dose code.
struct TMedcLineEdit {
  std::u16string Medicine{}, Illness{}, Format{}, Supplier{}, Official{}, Info{};
  bool Early = false, Morning = false, Noon = false, Evening = false, Late = false;
  int32_t Meal = 0, Dose = 0;
};

// The line of that id rewritten (its dates, status, reference,
// prescription and position kept). False, and only the look-ups written,
// when no line has the id.
bool MedcLineModify(Tdm9700& dm, int32_t lineId, const TMedcLineEdit& edit, platform::TDateTime now);

struct TDeletedLine {
  bool Found = false;
  std::u16string Reference{};
};

// The line marked deleted (-2); when it was active its prescription has
// one open line less (never below 0) and ends (-1) at 0.
TDeletedLine MedcLineDelete(Tdm9700& dm, int32_t lineId, platform::TDateTime now);

// The prescription's head rewritten (its begin date, reference, counts and
// status kept) and its owner given to every line. False, and only the
// look-ups written, when no prescription has the id.
bool MedcHeadModify(Tdm9700& dm, int32_t receptId, const TMedcHead& head, platform::TDateTime now);

// Every line of the prescription, then the prescription; counters,
// look-ups and ratings stay. Its reference; empty when none has the id.
std::u16string MedcPrescriptionDelete(Tdm9700& dm, int32_t receptId);

// The delete question's text: with "XXX" in it, the part before it, CR LF
// and at most 150 characters of the part after it, both trimmed.
std::u16string MedcDeleteQuestion(const std::u16string& text);

// The medication tables and the owners read again after a rollback.
void MedcRereadTables(Tdm9700& dm);

// The work in one transaction of the user database (joining one already
// running), the tables read again after a rollback.
void MedcInTransaction(Tdm9700& dm, const std::function<void()>& work);

}  // namespace dovra
