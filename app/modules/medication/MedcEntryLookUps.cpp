/*
 * Fills in the fields of a new prescription from what the tables already hold. A known doctor or
 * medicine is found by its exact description, the ids on its row are read, and each id is turned
 * back into a description from its own table. CopyTabs takes a whole stored prescription: it
 * collects the line ids with one query, reads each line with another and fills the tabs one by
 * one. The look-ups move the current row of the tables they walk, but write nothing to them.
 */
#include "app/modules/medication/MedcEntryLookUps.h"

#include <vector>

#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

namespace {

// Opens the table if it is closed, so callers need no order of their own; a missing table throws
// instead of being dereferenced.
dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the medication is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// The description of the row of that id; empty when none has it.
std::u16string DescOf(dve::TDVETable* table, const char16_t* idField, const char16_t* descField, int32_t id) {
  dve::TDVETable& t = Opened(table);
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(idField)->AsInteger() == id) return t.FieldByName(descField)->AsWideString();
  return {};
}

// The first row, walked from the first, of exactly that description.
bool FindDesc(dve::TDVETable& t, const char16_t* descField, const std::u16string& text) {
  // On success the table stays on the row found, and DoctorDefaults and MedicineDefaults read
  // their ids from it. Do not move the table in between.
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(descField)->AsWideString() == text) return true;
  return false;
}

std::u16string Flag(bool on) {
  return on ? u"1" : u"0";
}

std::u16string Code(platform::TField* f) {
  return platform::IntToStr(static_cast<int64_t>(f->AsInteger()));
}

}  // namespace

std::optional<TDoctorDefaults> DoctorDefaults(Tdm9700& dm, const std::u16string& doctor) {
  dve::TDVETable& doctors = Opened(dm.tbhv_medc_doctor);
  if (!FindDesc(doctors, u"hv_medc_doctor_desc", doctor)) return std::nullopt;
  const int32_t type = doctors.FieldByName(u"hv_medc_doctor_drtype_id")->AsInteger();
  const int32_t pharma = doctors.FieldByName(u"hv_medc_doctor_pharma_id")->AsInteger();
  return TDoctorDefaults{.DoctorType = DescOf(dm.tbhv_medc_drtype, u"hv_medc_drtype_id", u"hv_medc_drtype_desc", type),
                         .Pharmacy = DescOf(dm.tbhv_medc_pharma, u"hv_medc_pharma_id", u"hv_medc_pharma_desc", pharma)};
}

std::optional<TMedicineDefaults> MedicineDefaults(Tdm9700& dm, const TMedcTabs& tabs, const std::u16string& medicine) {
  dve::TDVETable& medicines = Opened(dm.tbhv_medc_desc);
  if (FindDesc(medicines, u"hv_medc_desc_desc", medicine)) {
    const auto id = [&](const char16_t* field) { return medicines.FieldByName(field)->AsInteger(); };
    const int32_t illness = id(u"hv_medc_desc_illness_id"), format = id(u"hv_medc_desc_format_id"),
                  supplier = id(u"hv_medc_desc_supplier_id"), official = id(u"hv_medc_desc_official_id");
    return TMedicineDefaults{
        .Illness = DescOf(dm.tbhv_medc_illness, u"hv_medc_illness_id", u"hv_medc_illness_desc", illness),
        .Format = DescOf(dm.tbhv_medc_format, u"hv_medc_format_id", u"hv_medc_format_desc", format),
        .Supplier = DescOf(dm.tbhv_medc_supplier, u"hv_medc_supplier_id", u"hv_medc_supplier_desc", supplier),
        .Official = DescOf(dm.tbhv_medc_official, u"hv_medc_official_id", u"hv_medc_official_desc", official)};
  }
  // Reached only when the catalogue has no such medicine. tabs.Current must be the index of a line
  // here.
  const TMedcLine& current = tabs.Lines[static_cast<size_t>(tabs.Current)];
  // An empty text would equal the medicine of an emptied line, so it is ruled out first.
  if (!medicine.empty() && current.Medicine == medicine)
    return TMedicineDefaults{.Illness = current.Illness,
                             .Format = current.Format,
                             .Supplier = current.Supplier,
                             .Official = current.Official};
  return std::nullopt;
}

std::optional<int32_t> MedicineOnOtherTab(const TMedcTabs& tabs, const std::u16string& medicine) {
  if (medicine.empty()) return std::nullopt;
  // The current tab is skipped, or a medicine would be reported as a duplicate of itself.
  for (int32_t i = 0; i < tabs.Count; ++i)
    if (i != tabs.Current && tabs.Lines[static_cast<size_t>(i)].Medicine == medicine) return i;
  return std::nullopt;
}

TMedcTabs CopyTabs(Tdm9700& dm, int32_t receptId, platform::TDateTime begin) {
  TMedcTabs tabs;
  EmptyTabs(tabs);
  std::vector<int32_t> ids;
  dve::TDVEQuery& select = *dm.quhv_medc_copy_select_medc;
  select.Close();
  select.ParamByName(u"receptid")->SetAsInteger(receptId);
  select.Open();
  // The ids are gathered before the lines are read, and the walk stops at ten, so AddTab below
  // cannot run out of tabs.
  for (select.First(); !select.Eof() && ids.size() < static_cast<size_t>(kMedcMaxTabs); select.Next())
    ids.push_back(select.FieldByName(u"hv_medc_hist_id")->AsInteger());
  select.Close();
  dve::TDVEQuery& full = *dm.quhv_medc_hist_full;
  int32_t filled = 0;
  for (int32_t id : ids) {
    full.Close();
    full.ParamByName(u"ActualRecord")->SetAsInteger(id);
    full.Open();
    // An id with no full row is skipped without leaving a gap, because filled, and not the
    // position in ids, picks the slot.
    if (full.IsEmpty()) continue;
    const auto text = [&](const char16_t* field) { return full.FieldByName(field)->AsWideString(); };
    const auto flag = [&](const char16_t* field) { return Flag(full.FieldByName(field)->AsBoolean()); };
    // Alarm runs the other way from the moments: a stored yes becomes "0" and a no becomes "1".
    TMedcLine l{.Medicine = text(u"hv_medc_hist_desc"),
                .Illness = text(u"hv_medc_hist_illness_desc"),
                .Format = text(u"hv_medc_hist_format_desc"),
                .Dose = Code(full.FieldByName(u"hv_medc_hist_poso_number")),
                .Supplier = text(u"hv_medc_hist_supplier_desc"),
                .Official = text(u"hv_medc_hist_official_desc"),
                .PeriodCount = Code(full.FieldByName(u"hv_medc_hist_poso_inperiod_nr")),
                .PeriodKind = Code(full.FieldByName(u"hv_medc_hist_poso_inperiod_type")),
                .Meal = Code(full.FieldByName(u"hv_medc_hist_poso_before_after")),
                .Morning = flag(u"hv_medc_hist_poso_when_morning"),
                .Noon = flag(u"hv_medc_hist_poso_when_noon"),
                .Evening = flag(u"hv_medc_hist_poso_when_evening"),
                .Alarm = full.FieldByName(u"hv_medc_hist_poso_alarm_yesno")->AsBoolean() ? u"0" : u"1",
                // The edit shows the text as it is: doubled ampersands would be saved doubled.
                .Info = platform::Trim(text(u"hv_medc_hist_info")),
                .Early = flag(u"hv_medc_hist_poso_when_early"),
                .Late = flag(u"hv_medc_hist_poso_when_late")};
    // The stored end date is not copied. A copy beginning on 5 January 2016 with count 7 of kind 0
    // gets "20160112".
    l.EndDate = DateDigits(PeriodEnd(begin, l.PeriodCount, l.PeriodKind));
    // The first line uses the tab EmptyTabs left, so three lines call AddTab twice. The tab must
    // be added before the line is stored, since AddTab empties its slot.
    if (filled > 0) AddTab(tabs);
    tabs.Lines[static_cast<size_t>(filled++)] = l;
  }
  full.Close();
  return tabs;
}

}  // namespace dovra
