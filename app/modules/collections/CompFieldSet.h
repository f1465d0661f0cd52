// The field set of each collection in the item forms (which of the size and
// value fields show, their widths and the tags of their captions), the year
// list, and where the year label's caption comes from. No window needed:
// the forms apply it through their screen_settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovra {

// What screen_settings gives the forms for a collection: the stamps show a
// second size and two more values beside narrow size and information
// fields; the others one size and one value. The captions are form 1810's
// labels under these tags.
struct TCompFieldSet {
  int32_t SizeTag = 10;
  int32_t SizeWidth = 200;
  bool SecondFields = false;  // lb_size2/ed_size2, lb_value2/3, ed_value2/3
  int32_t Value1Tag = 10;
  int32_t InfoWidth = 425;
};
TCompFieldSet CompFieldSet(std::u16string_view mode);

// The years the forms offer, "1950" to "2025"; a stored year outside them
// (an import may bring one) is added at its sorted place, so a save keeps it.
std::vector<std::u16string> CompYears(const std::u16string& stored = {});

// The year a new item shows: the clock's year when the list holds it, else
// the first ("1950").
std::u16string CompNewYear(int32_t clockYear);

// The column of the collection grid whose title the year label takes, by
// the panel's layout index: 3 for 0 and 1, 1 for 2, 5 for 3; none else.
std::optional<int32_t> CompYearColumn(int32_t layoutIndex);

// The help number of a collection's forms: 80 comp, 81 wine, 82 post, 83
// free.
int32_t CompHelpNumber(std::u16string_view mode);

// The title tag of a collection in pn_comp_recnew / pn_comp_recmod: 10, 20,
// 30 (comp, wine, post; 10 for another mode); plus 1 once changed.
int32_t CompTitleTag(std::u16string_view mode, bool changed);

// The main window's collection caption: lb_view_comp, lb_view_wine or
// lb_view_post (empty for "free", which is named by the user's kind).
std::u16string CompViewLabel(std::u16string_view mode);

// A stored text shown in a caption: every "&" doubled, trimmed.
std::u16string CaptionText(const std::u16string& text);
// And back: every "&&" single again, trimmed.
std::u16string FromCaptionText(const std::u16string& caption);

}  // namespace dovra
