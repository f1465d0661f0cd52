/*
 * Writes prescriptions and their medicine lines to the database, and changes or deletes them. A
 * save first turns the head's names into ids, making look-up rows where needed, then posts the
 * prescription row and after it one history row per complete line, each carrying the
 * prescription's id. Names are stored as text beside their ids. The save, change and delete
 * functions wrap their writes in MedcInTransaction, while the look-up functions open no
 * transaction and leave that to their caller. The dm9000 module must be present, for it holds the
 * database and the owner table.
 */
#include "app/modules/medication/MedcSave.h"

#include <algorithm>

#include "app/system/LookUpRows.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

namespace {

constexpr TCounterColumns kCounterColumns{
    .Letter = u"hv_medc_reference_char", .Number = u"hv_medc_reference_numb", .Mode = u"hv_medc_reference_type"};
constexpr TLookUpColumns kPharmaColumns{.Desc = u"hv_medc_pharma_desc", .Id = u"hv_medc_pharma_id"};
constexpr TLookUpColumns kDrTypeColumns{.Desc = u"hv_medc_drtype_desc", .Id = u"hv_medc_drtype_id"};
constexpr TLookUpColumns kDoctorColumns{.Desc = u"hv_medc_doctor_desc", .Id = u"hv_medc_doctor_id"};
constexpr TLookUpColumns kOfficialColumns{.Desc = u"hv_medc_official_desc", .Id = u"hv_medc_official_id"};
constexpr TLookUpColumns kSupplierColumns{.Desc = u"hv_medc_supplier_desc", .Id = u"hv_medc_supplier_id"};
constexpr TLookUpColumns kFormatColumns{.Desc = u"hv_medc_format_desc", .Id = u"hv_medc_format_id"};
constexpr TLookUpColumns kIllnessColumns{.Desc = u"hv_medc_illness_desc", .Id = u"hv_medc_illness_id"};
constexpr TLookUpColumns kMedicineColumns{.Desc = u"hv_medc_desc_desc", .Id = u"hv_medc_desc_id"};

dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the medication is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// Tables that are missing or closed are passed over, so a reread does not open one.
void Reread(dve::TDVETable* t) {
  if (!t || !t->Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t->State() == platform::dsInsert || t->State() == platform::dsEdit) t->Cancel();
  t->Refresh();
}

// The row of that id, made current; a row just found or made that cannot
// be read back stops the write (never another row's id).
void Place(dve::TDVETable& t, const char16_t* idField, int32_t id) {
  if (!t.Locate(idField, platform::Variant(id), 0))
    throw platform::EDatabaseError(u"A look-up row just written cannot be read back");
}

// The row's id as the database filled it on the post.
int32_t PostedId(dve::TDVETable& t, const char16_t* idField) {
  const int32_t id = t.FieldByName(idField)->AsInteger();
  // The id is used as a link from other rows, so a zero or negative one stops the write here.
  if (id <= 0) throw platform::EDatabaseError(u"A row just written has no key");
  return id;
}

// Blank text gives the caller's default, while text that is no number throws: with a default of 7,
// "" gives 7, " 12 " gives 12 and "x" fails.
int32_t Number(const std::u16string& text, int32_t empty) {
  const std::u16string t = platform::Trim(text);
  if (t.empty()) return empty;
  int32_t n = 0;
  if (!platform::TryStrToInt(t, n)) throw platform::EConvertError(u"'" + t + u"' is not a valid integer value");
  return n;
}

// Only the exact text "0" is off; anything else counts as on, an empty text included.
bool Ticked(const std::u16string& moment) {
  return moment != u"0";
}

// Runs one statement with a single id bound to param0. The text is cleared afterwards, so the
// query component does not keep a delete statement ready to run again.
void RunStatement(dve::TDVEQuery& q, const std::u16string& sql, int32_t id) {
  q.Close();
  q.SetSQLText(sql);
  q.ParamByName(u"param0")->SetAsInteger(id);
  q.ExecSQL();
  q.Close();
  q.SetSQLText(u"");
}

}  // namespace

std::u16string MedcReference(dve::TDVETable& counters, const std::u16string& keyText, const std::u16string& kind) {
  if (!counters.Active()) counters.Open();
  return NextReference(counters, kCounterColumns, keyText, kind);
}

// Medicine, illness, format and one moment decide; supplier, official name, dose and period play
// no part. CheckTabs, CompactTabs and the save all use this test, so they agree on which lines are
// dropped.
bool MedcLineComplete(const TMedcLine& l) {
  const auto given = [](const std::u16string& s) { return !platform::Trim(s).empty(); };
  const bool moment = Ticked(l.Early) || Ticked(l.Morning) || Ticked(l.Noon) || Ticked(l.Evening) || Ticked(l.Late);
  return given(l.Medicine) && given(l.Illness) && given(l.Format) && moment;
}

// Order is kept; MedcSaveNew numbers the lines by their place in this result and not by their tab.
std::vector<TMedcLine> CompactedLines(const std::vector<TMedcLine>& lines) {
  std::vector<TMedcLine> out;
  for (const TMedcLine& l : lines)
    if (MedcLineComplete(l)) out.push_back(l);
  return out;
}

platform::TDateTime MedcEndDate(const std::u16string& digits) {
  const std::u16string d = platform::Trim(digits);
  int32_t year = 0, month = 0, day = 0;
  platform::TDateTime date = 0;
  // The length and digit test comes first because substr throws its own exception on a text that
  // is too short, and so that only plain digits reach the conversions. "20160112" splits into
  // 2016, 01 and 12; "20160230" has the right shape but is no date, so TryEncodeDate refuses it.
  const bool digitsOnly = d.size() == 8 && d.find_first_not_of(u"0123456789") == std::u16string::npos;
  if (!digitsOnly || !platform::TryStrToInt(d.substr(0, 4), year) || !platform::TryStrToInt(d.substr(4, 2), month) ||
      !platform::TryStrToInt(d.substr(6, 2), day) || !platform::TryEncodeDate(year, month, day, date))
    throw platform::EConvertError(u"'" + d + u"' is not a valid end date");
  return date;
}

TMedcHeadIds MedcHeadLookUps(Tdm9700& dm, const TMedcHead& head) {
  // Tested before the first look-up, because the owner table is reached last and rows could
  // already have been made by then.
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  TMedcHeadIds ids;
  ids.Pharmacy = LookUpOrMake(Opened(dm.tbhv_medc_pharma), kPharmaColumns, head.Pharmacy);
  ids.DoctorType = LookUpOrMake(Opened(dm.tbhv_medc_drtype), kDrTypeColumns, head.DoctorType);
  // The doctor keeps the type and pharmacy of its last prescription.
  dve::TDVETable& doctors = Opened(dm.tbhv_medc_doctor);
  ids.Doctor = LookUpOrMake(doctors, kDoctorColumns, head.Doctor);
  // Edit works on the current row, so the doctor's row is made current by its id. The type and
  // pharmacy are looked up before this because their ids are written to it.
  Place(doctors, kDoctorColumns.Id, ids.Doctor);
  doctors.Edit();
  doctors.FieldByName(u"hv_medc_doctor_drtype_id")->SetAsInteger(ids.DoctorType);
  doctors.FieldByName(u"hv_medc_doctor_pharma_id")->SetAsInteger(ids.Pharmacy);
  doctors.Post();
  ids.Owner = LookUpOrMake(Opened(dm9000->tbhv_syst_owner), kOwnerColumns, head.Owner);
  return ids;
}

// Works as MedcHeadLookUps does for the head: the four simple look-ups come first, and their ids
// are then written to the medicine's row. MedicineDefaults reads them from there the next time the
// medicine is chosen, so each save or change of a line replaces what is offered.
TMedcLineIds MedcLineLookUps(Tdm9700& dm, const std::u16string& medicine, const std::u16string& illness,
                             const std::u16string& format, const std::u16string& supplier,
                             const std::u16string& official) {
  TMedcLineIds ids;
  ids.Official = LookUpOrMake(Opened(dm.tbhv_medc_official), kOfficialColumns, official);
  ids.Supplier = LookUpOrMake(Opened(dm.tbhv_medc_supplier), kSupplierColumns, supplier);
  ids.Format = LookUpOrMake(Opened(dm.tbhv_medc_format), kFormatColumns, format);
  ids.Illness = LookUpOrMake(Opened(dm.tbhv_medc_illness), kIllnessColumns, illness);
  // The catalogue remembers the last choices for the medicine.
  dve::TDVETable& medicines = Opened(dm.tbhv_medc_desc);
  ids.Medicine = LookUpOrMake(medicines, kMedicineColumns, medicine);
  Place(medicines, kMedicineColumns.Id, ids.Medicine);
  medicines.Edit();
  medicines.FieldByName(u"hv_medc_desc_illness_id")->SetAsInteger(ids.Illness);
  medicines.FieldByName(u"hv_medc_desc_format_id")->SetAsInteger(ids.Format);
  medicines.FieldByName(u"hv_medc_desc_supplier_id")->SetAsInteger(ids.Supplier);
  medicines.FieldByName(u"hv_medc_desc_official_id")->SetAsInteger(ids.Official);
  medicines.Post();
  return ids;
}

TSavedPrescription MedcSaveNew(Tdm9700& dm, const TMedcHead& head, const std::vector<TMedcLine>& lines,
                               platform::TDateTime now) {
  // Works on its own compacted copy, so callers may pass incomplete lines; with none complete it
  // throws before the transaction starts.
  const std::vector<TMedcLine> saved = CompactedLines(lines);
  if (saved.empty()) throw platform::EDatabaseError(u"A prescription needs at least one complete line");
  // Every end date is read before anything is written.
  std::vector<platform::TDateTime> ends;
  for (const TMedcLine& l : saved) ends.push_back(MedcEndDate(l.EndDate));
  TSavedPrescription out;
  MedcInTransaction(dm, [&] {
    const TMedcHeadIds ids = MedcHeadLookUps(dm, head);
    dve::TDVETable& counters = Opened(dm.tbhv_medc_reference);
    dve::TDVETable& recept = Opened(dm.tbhv_medc_recept);
    recept.Append();
    out.Reference = MedcReference(counters, StoredText(head.Doctor), u"R");
    recept.FieldByName(u"hv_medc_recept_reference")->SetAsString(out.Reference);
    recept.FieldByName(u"hv_medc_recept_register_datetime")->SetAsDateTime(now);
    recept.FieldByName(u"hv_medc_recept_date_now")->SetAsDateTime(head.Begin);
    recept.FieldByName(u"hv_medc_recept_date_recept")->SetAsDateTime(head.Prescribed);
    recept.FieldByName(u"hv_medc_recept_doctor_id")->SetAsInteger(ids.Doctor);
    recept.FieldByName(u"hv_medc_recept_drtype_id")->SetAsInteger(ids.DoctorType);
    recept.FieldByName(u"hv_medc_recept_pharma_id")->SetAsInteger(ids.Pharmacy);
    recept.FieldByName(u"hv_medc_recept_owner_id")->SetAsInteger(ids.Owner);
    // Both counts start equal. With three lines they are 3 and 3, and MedcLineDelete lowers only
    // the open one.
    recept.FieldByName(u"hv_medc_recept_items_count")->SetAsInteger(static_cast<int32_t>(saved.size()));
    recept.FieldByName(u"hv_medc_recept_items_open")->SetAsInteger(static_cast<int32_t>(saved.size()));
    recept.FieldByName(u"hv_medc_recept_active_status")->SetAsInteger(0);
    recept.FieldByName(u"hv_medc_recept_doctor_desc")->SetAsString(StoredText(head.Doctor));
    recept.FieldByName(u"hv_medc_recept_drtype_desc")->SetAsString(StoredText(head.DoctorType));
    recept.FieldByName(u"hv_medc_recept_pharma_desc")->SetAsString(StoredText(head.Pharmacy));
    recept.Post();
    // The id is read only after the post, and the lines below need it to point to their
    // prescription.
    out.Id = PostedId(recept, u"hv_medc_recept_id");

    dve::TDVETable& hist = Opened(dm.tbhv_medc_hist);
    // saved and ends run in step: ends[i] is the date read from saved[i]. Anything that reorders
    // one must reorder the other.
    for (size_t i = 0; i < saved.size(); ++i) {
      const TMedcLine& l = saved[i];
      const TMedcLineIds line = MedcLineLookUps(dm, l.Medicine, l.Illness, l.Format, l.Supplier, l.Official);
      const std::u16string medicine = StoredText(l.Medicine);
      // A blank dose is stored as 0 and a blank period count as 7. Text that is no number throws
      // here, when the prescription row is already posted, so the loop has to stay inside the
      // transaction.
      const int32_t dose = Number(l.Dose, 0), count = Number(l.PeriodCount, 7), kind = Number(l.PeriodKind, 0),
                    meal = Number(l.Meal, 0);
      hist.Append();
      out.LastReference = MedcReference(counters, medicine, u"M");
      hist.FieldByName(u"hv_medc_hist_reference")->SetAsString(out.LastReference);
      hist.FieldByName(u"hv_medc_hist_register_datetime")->SetAsDateTime(now);
      hist.FieldByName(u"hv_medc_hist_desc_id")->SetAsInteger(line.Medicine);
      hist.FieldByName(u"hv_medc_hist_desc")->SetAsString(medicine);
      hist.FieldByName(u"hv_medc_hist_owner_id")->SetAsInteger(ids.Owner);
      hist.FieldByName(u"hv_medc_hist_format_id")->SetAsInteger(line.Format);
      hist.FieldByName(u"hv_medc_hist_illness_id")->SetAsInteger(line.Illness);
      hist.FieldByName(u"hv_medc_hist_supplier_id")->SetAsInteger(line.Supplier);
      hist.FieldByName(u"hv_medc_hist_official_id")->SetAsInteger(line.Official);
      hist.FieldByName(u"hv_medc_hist_recept_id")->SetAsInteger(out.Id);
      // Zero-based place among the lines kept: if the second of three tabs is dropped, the third
      // is stored as 1.
      hist.FieldByName(u"hv_medc_hist_itemnumber_inrecept")->SetAsInteger(static_cast<int32_t>(i));
      hist.FieldByName(u"hv_medc_hist_active_status")->SetAsInteger(0);
      hist.FieldByName(u"hv_medc_hist_info")->SetAsString(StoredText(l.Info));
      hist.FieldByName(u"hv_medc_hist_poso_date_begin")->SetAsDateTime(head.Begin);
      hist.FieldByName(u"hv_medc_hist_poso_date_end")->SetAsDateTime(ends[i]);
      hist.FieldByName(u"hv_medc_hist_poso_when_early")->SetAsBoolean(Ticked(l.Early));
      hist.FieldByName(u"hv_medc_hist_poso_when_morning")->SetAsBoolean(Ticked(l.Morning));
      hist.FieldByName(u"hv_medc_hist_poso_when_noon")->SetAsBoolean(Ticked(l.Noon));
      hist.FieldByName(u"hv_medc_hist_poso_when_evening")->SetAsBoolean(Ticked(l.Evening));
      hist.FieldByName(u"hv_medc_hist_poso_when_late")->SetAsBoolean(Ticked(l.Late));
      hist.FieldByName(u"hv_medc_hist_poso_inperiod_nr")->SetAsInteger(count);
      hist.FieldByName(u"hv_medc_hist_poso_inperiod_type")->SetAsInteger(kind);
      hist.FieldByName(u"hv_medc_hist_poso_before_after")->SetAsInteger(meal);
      hist.FieldByName(u"hv_medc_hist_poso_number")->SetAsInteger(dose);
      hist.FieldByName(u"hv_medc_hist_poso_alarm_yesno")->SetAsBoolean(true);
      // CopyTabs later reads these descriptions through fields of the same names, so renaming one
      // has to be done in both places.
      hist.FieldByName(u"hv_medc_hist_format_desc")->SetAsString(StoredText(l.Format));
      hist.FieldByName(u"hv_medc_hist_illness_desc")->SetAsString(StoredText(l.Illness));
      hist.FieldByName(u"hv_medc_hist_supplier_desc")->SetAsString(StoredText(l.Supplier));
      hist.FieldByName(u"hv_medc_hist_official_desc")->SetAsString(StoredText(l.Official));
      hist.Post();
      out.LineIds.push_back(PostedId(hist, u"hv_medc_hist_id"));
    }
  });
  return out;
}

// Changes one line in place. The period, the begin and end dates and the reference are not
// touched, and the result tells whether the line was there.
bool MedcLineModify(Tdm9700& dm, int32_t lineId, const TMedcLineEdit& e, platform::TDateTime now) {
  bool found = false;
  MedcInTransaction(dm, [&] {
    const TMedcLineIds ids = MedcLineLookUps(dm, e.Medicine, e.Illness, e.Format, e.Supplier, e.Official);
    dve::TDVETable& hist = Opened(dm.tbhv_medc_hist);
    hist.Refresh();
    found = hist.Locate(u"hv_medc_hist_id", platform::Variant(lineId), 0);
    if (!found) return;
    hist.Edit();
    hist.FieldByName(u"hv_medc_hist_register_datetime")->SetAsDateTime(now);
    hist.FieldByName(u"hv_medc_hist_desc_id")->SetAsInteger(ids.Medicine);
    hist.FieldByName(u"hv_medc_hist_desc")->SetAsString(StoredText(e.Medicine));
    hist.FieldByName(u"hv_medc_hist_format_id")->SetAsInteger(ids.Format);
    hist.FieldByName(u"hv_medc_hist_illness_id")->SetAsInteger(ids.Illness);
    hist.FieldByName(u"hv_medc_hist_supplier_id")->SetAsInteger(ids.Supplier);
    hist.FieldByName(u"hv_medc_hist_official_id")->SetAsInteger(ids.Official);
    hist.FieldByName(u"hv_medc_hist_info")->SetAsString(StoredText(e.Info));
    hist.FieldByName(u"hv_medc_hist_poso_when_early")->SetAsBoolean(e.Early);
    hist.FieldByName(u"hv_medc_hist_poso_when_morning")->SetAsBoolean(e.Morning);
    hist.FieldByName(u"hv_medc_hist_poso_when_noon")->SetAsBoolean(e.Noon);
    hist.FieldByName(u"hv_medc_hist_poso_when_evening")->SetAsBoolean(e.Evening);
    hist.FieldByName(u"hv_medc_hist_poso_when_late")->SetAsBoolean(e.Late);
    hist.FieldByName(u"hv_medc_hist_poso_before_after")->SetAsInteger(e.Meal);
    hist.FieldByName(u"hv_medc_hist_poso_alarm_yesno")->SetAsBoolean(true);
    hist.FieldByName(u"hv_medc_hist_poso_number")->SetAsInteger(e.Dose);
    hist.FieldByName(u"hv_medc_hist_format_desc")->SetAsString(StoredText(e.Format));
    hist.FieldByName(u"hv_medc_hist_illness_desc")->SetAsString(StoredText(e.Illness));
    hist.FieldByName(u"hv_medc_hist_supplier_desc")->SetAsString(StoredText(e.Supplier));
    hist.FieldByName(u"hv_medc_hist_official_desc")->SetAsString(StoredText(e.Official));
    hist.Post();
  });
  return found;
}

// Takes one line out through the module's delete query and, if the line was active, counts its
// prescription down. An unknown id returns before the transaction and writes nothing.
TDeletedLine MedcLineDelete(Tdm9700& dm, int32_t lineId, platform::TDateTime now) {
  TDeletedLine out;
  dve::TDVETable& hist = Opened(dm.tbhv_medc_hist);
  hist.Refresh();
  if (!hist.Locate(u"hv_medc_hist_id", platform::Variant(lineId), 0)) return out;
  out.Found = true;
  out.Reference = hist.FieldByName(u"hv_medc_hist_reference")->AsWideString();
  // These values are read while the line is the current row, before the query runs, since the
  // table is reread afterwards. A status of 0 means active, as MedcSaveNew stores it.
  const bool wasActive = hist.FieldByName(u"hv_medc_hist_active_status")->AsInteger() == 0;
  const int32_t receptId = hist.FieldByName(u"hv_medc_hist_recept_id")->AsInteger();
  MedcInTransaction(dm, [&] {
    dve::TDVEQuery& q = *dm.quhv_medc_hist_delete;
    q.Close();
    q.ParamByName(u"param0")->SetAsInteger(-2);
    q.ParamByName(u"param1")->SetAsDateTime(now);
    q.ParamByName(u"ActualRecord")->SetAsInteger(lineId);
    q.ExecSQL();
    q.Close();
    Reread(dm.tbhv_medc_hist);
    // Only a line leaving the active state counts its prescription down.
    if (!wasActive) return;
    dve::TDVETable& recept = Opened(dm.tbhv_medc_recept);
    recept.Refresh();
    if (!recept.Locate(u"hv_medc_recept_id", platform::Variant(receptId), 0)) return;
    // With two open lines the count goes to 1 and the prescription keeps its status; with one it
    // goes to 0 and the status becomes -1. The floor of 0 keeps a count that is already 0 from
    // going negative.
    const int32_t open = std::max(recept.FieldByName(u"hv_medc_recept_items_open")->AsInteger() - 1, 0);
    recept.Edit();
    recept.FieldByName(u"hv_medc_recept_items_open")->SetAsInteger(open);
    recept.FieldByName(u"hv_medc_recept_register_datetime")->SetAsDateTime(now);
    if (open == 0) recept.FieldByName(u"hv_medc_recept_active_status")->SetAsInteger(-1);
    recept.Post();
  });
  return out;
}

bool MedcHeadModify(Tdm9700& dm, int32_t receptId, const TMedcHead& head, platform::TDateTime now) {
  bool found = false;
  MedcInTransaction(dm, [&] {
    const TMedcHeadIds ids = MedcHeadLookUps(dm, head);
    dve::TDVETable& recept = Opened(dm.tbhv_medc_recept);
    recept.Refresh();
    found = recept.Locate(u"hv_medc_recept_id", platform::Variant(receptId), 0);
    if (!found) return;
    recept.Edit();
    recept.FieldByName(u"hv_medc_recept_register_datetime")->SetAsDateTime(now);
    // head.Begin is not written here, so this row's begin date stays as it was.
    recept.FieldByName(u"hv_medc_recept_date_recept")->SetAsDateTime(head.Prescribed);
    recept.FieldByName(u"hv_medc_recept_doctor_id")->SetAsInteger(ids.Doctor);
    recept.FieldByName(u"hv_medc_recept_drtype_id")->SetAsInteger(ids.DoctorType);
    recept.FieldByName(u"hv_medc_recept_pharma_id")->SetAsInteger(ids.Pharmacy);
    recept.FieldByName(u"hv_medc_recept_owner_id")->SetAsInteger(ids.Owner);
    recept.FieldByName(u"hv_medc_recept_doctor_desc")->SetAsString(StoredText(head.Doctor));
    recept.FieldByName(u"hv_medc_recept_drtype_desc")->SetAsString(StoredText(head.DoctorType));
    recept.FieldByName(u"hv_medc_recept_pharma_desc")->SetAsString(StoredText(head.Pharmacy));
    recept.Post();
    // MedcSaveNew stores the owner on each line too, so a new owner is also handed to this query
    // with the prescription's id. The history table is then reread, as the query does not go
    // through it.
    dve::TDVEQuery& q = *dm.quhv_medc_hist_update_user;
    q.Close();
    q.ParamByName(u"userid")->SetAsInteger(ids.Owner);
    q.ParamByName(u"receptid")->SetAsInteger(receptId);
    q.ExecSQL();
    q.Close();
    Reread(dm.tbhv_medc_hist);
  });
  return found;
}

std::u16string MedcPrescriptionDelete(Tdm9700& dm, int32_t receptId) {
  dve::TDVETable& recept = Opened(dm.tbhv_medc_recept);
  recept.Refresh();
  if (!recept.Locate(u"hv_medc_recept_id", platform::Variant(receptId), 0)) return {};
  // Read before the deletes, as the row is gone afterwards. The caller gets it back, or an empty
  // text when no prescription has the id.
  const std::u16string reference = recept.FieldByName(u"hv_medc_recept_reference")->AsWideString();
  MedcInTransaction(dm, [&] {
    dve::TDVEQuery& q = *dm.quhv_medc_delete_real;
    // The lines go first, so that none is left pointing to a prescription that is gone. Both
    // statements belong in the one transaction.
    RunStatement(q, u"DELETE from hv_medc_hist\r\nWHERE hv_medc_hist_recept_id = :param0", receptId);
    RunStatement(q, u"DELETE from hv_medc_recept\r\nWHERE hv_medc_recept_id = :param0", receptId);
  });
  // The deletes ran as SQL, so the open tables have to be reread to drop the old rows.
  Reread(dm.tbhv_medc_hist);
  Reread(dm.tbhv_medc_recept);
  return reference;
}

// Splits the text at the first XXX and drops the marker: "Delete XXX now?" becomes "Delete" and
// "now?" on two lines. The part after it is cut to 150 characters; a text without the marker comes
// back unchanged.
std::u16string MedcDeleteQuestion(const std::u16string& text) {
  const size_t at = text.find(u"XXX");
  if (at == std::u16string::npos) return text;
  std::u16string after = platform::Trim(text.substr(at + 3));
  if (after.size() > 150) after.resize(150);
  return platform::Trim(text.substr(0, at)) + u"\r\n" + after;
}

// A reread cancels a row still in insert or edit, so pending input in any of these tables is lost.
void MedcRereadTables(Tdm9700& dm) {
  for (dve::TDVETable* t : {dm.tbhv_medc_doctor, dm.tbhv_medc_drtype, dm.tbhv_medc_format, dm.tbhv_medc_hist,
                            dm.tbhv_medc_illness, dm.tbhv_medc_pharma, dm.tbhv_medc_desc, dm.tbhv_medc_recept,
                            dm.tbhv_medc_supplier, dm.tbhv_medc_reference, dm.tbhv_medc_official})
    Reread(t);
  if (dm9000) Reread(dm9000->tbhv_syst_owner);
}

// Common entry for the functions that save, change or delete: the database is checked first, and
// MedcRereadTables is handed along so that the tables can be matched to the database again.
void MedcInTransaction(Tdm9700& dm, const std::function<void()>& work) {
  if (!dm9000 || !dm9000->DovraDataBase) throw platform::EComponentError(u"The user database is not open");
  RunInTransaction(*dm9000->DovraDataBase, work, [&] { MedcRereadTables(dm); });
}

}  // namespace dovra
