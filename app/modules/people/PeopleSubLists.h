// A person's three sub-lists as their editors and views hold them: five
// slots each (children; social accounts; e-mail or web addresses), read
// from the rows by their number, and written back by an editor as pending
// rows only (status false, no person), closed up 1 to n. The person's save
// gives the pending rows to the person (PeopleSave), so a failed save or a
// killed program never loses the stored rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/modules/people/hv9200.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

inline constexpr int32_t kSubListSlots = 5;

struct TChildSlot {
  std::u16string Name{};
  platform::TDateTime Born = 0;  // 0: the slot holds no date
};
struct TSocialSlot {
  std::u16string Network{}, Site{}, User{};
};
using TChildSlots = std::array<TChildSlot, kSubListSlots>;
using TSocialSlots = std::array<TSocialSlot, kSubListSlots>;
using TAddressSlots = std::array<std::u16string, kSubListSlots>;

// The e-mail and web addresses' type letters (the editor's mode 0 and 1).
inline constexpr char16_t kEmailType[] = u"E";
inline constexpr char16_t kWebType[] = u"W";
const char16_t* AddressType(int32_t vgi_wema_mode);

// Which rows fill the slots: for an editor, the list's pending rows when it
// has any (an editor saved in this showing of the person form), else the
// person's stored rows (person 0: none); for a view, the person's stored
// rows, and the pending rows too where the view shows them. A row numbered
// 1 to 5 fills that slot, a later one winning; other numbers are skipped.
enum class TSlotSource { Editor, StoredOnly, StoredAndPending };

TChildSlots ReadChildSlots(Tdm9200& dm, int32_t person, TSlotSource source);
TSocialSlots ReadSocialSlots(Tdm9200& dm, int32_t person, TSlotSource source);
TAddressSlots ReadAddressSlots(Tdm9200& dm, int32_t person, const char16_t* type, TSlotSource source);

// A child slot is stored when its date is a date from 2 January 1900 on, an
// address slot when its edit is not empty (before trimming), a social slot
// when its network edit is not. The list's pending rows (of that type) are
// replaced by the stored slots, numbered 1 to n, texts trimmed ("-" when
// empty); stored rows are never touched. One transaction; the count stored.
int32_t SaveChildSlots(Tdm9200& dm, const TChildSlots& slots);
int32_t SaveSocialSlots(Tdm9200& dm, const TSocialSlots& slots);
int32_t SaveAddressSlots(Tdm9200& dm, const char16_t* type, const TAddressSlots& slots);

// The list's pending rows (of that type) go: the new-person editors' Clear.
void DeletePendingChildren(Tdm9200& dm);
void DeletePendingSocial(Tdm9200& dm);
void DeletePendingAddresses(Tdm9200& dm, const char16_t* type);

}  // namespace dovra
