// What the new-prescription form reads from the tables for its head and
// lines: the type and pharmacy a known doctor brings, the illness, format,
// supplier and official name a known medicine brings, a medicine already
// on another tab, and the tabs of a copied prescription. Names are
// compared exactly (case counts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/medication/MedcPrescription.h"
#include "app/modules/medication/hv9700.h"

namespace dovra {

struct TDoctorDefaults {
  std::u16string DoctorType{}, Pharmacy{};  // empty where the row is missing
};
// The doctor's type and pharmacy; none for a doctor not in the table.
std::optional<TDoctorDefaults> DoctorDefaults(Tdm9700& dm, const std::u16string& doctor);

struct TMedicineDefaults {
  std::u16string Illness{}, Format{}, Supplier{}, Official{};  // empty where the row is missing
};
// The medicine's last choices from the catalogue; else, when the text is
// the medicine stored on the current tab (typed new earlier), that line's;
// none otherwise.
std::optional<TMedicineDefaults> MedicineDefaults(Tdm9700& dm, const TMedcTabs& tabs, const std::u16string& medicine);

// The first other tab (0-based) whose stored medicine is the text; an
// empty text is on none.
std::optional<int32_t> MedicineOnOtherTab(const TMedcTabs& tabs, const std::u16string& medicine);

// The tabs of a copy: one per stored line of the prescription, the first
// ten by line id, at least one; each with the line's texts, codes and
// moments, its alarm choice, its information as stored, and its end date
// counted from the new begin date. Empty tabs when no prescription has the
// id.
TMedcTabs CopyTabs(Tdm9700& dm, int32_t receptId, platform::TDateTime begin);

}  // namespace dovra
