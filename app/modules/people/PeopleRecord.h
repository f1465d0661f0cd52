// One person as the modify form, the view and the delete load it: the row
// of quhv_peop_hist_full with the photo flag and the owner's anniversary
// flag beside it. One loader for all three, so they show the same values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/people/hv9200.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

struct TPersonRecord {
  int32_t Id = 0;
  std::u16string Reference{}, Last{}, First{}, Partner{};
  std::u16string Address1{}, Address2{}, Zip{}, City{}, State{}, Country{};
  std::u16string Phone1{}, Phone2{}, Phone1Type{}, Phone2Type{};
  std::u16string Email{}, Website{}, Info{}, Owner{}, Category{};
  platform::TDateTime Born = 0, PartnerBorn = 0, Registered = 0;
  bool Photo = false;              // the flag, as it stands after the load
  bool OwnerAnniversaries = true;  // the owner's flag (true for an unknown owner)
  bool PhotoWasMissing = false;    // the flag was set but the picture was not held
};

// The person of that id; false when no person has it. A photo flag whose
// picture photoHeld does not find (by PersonPhotoName) is cleared in the
// person's row and reported through PhotoWasMissing, so the next load is
// silent.
bool LoadPersonRecord(Tdm9200& dm, int32_t id, const std::function<bool(const std::u16string& name)>& photoHeld,
                      TPersonRecord& record);

// The record forms' width: 815 with a photo shown, 620 without.
inline constexpr int32_t kPersonFormNarrow = 620;
inline constexpr int32_t kPersonFormWide = 815;
int32_t PersonFormWidth(bool photoShown);

// A stored text as a caption shows it literally: every "&" doubled.
std::u16string PersonShownText(const std::u16string& text);

}  // namespace dovra
