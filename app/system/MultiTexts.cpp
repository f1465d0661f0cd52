/*
 * Keeps every row in FRows and, for each component name, a list of row positions in FByCode, so
 * the two are filled and cleared together. Add parses the form and tag fields once; both look-ups
 * then walk one component's positions in the order added and stop at the first match. The pointers
 * they return lead into FRows, so a later Add or Clear can make them invalid.
 */
#include "app/system/MultiTexts.h"

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

std::optional<int32_t> Number(const std::u16string& field) {
  int32_t value = 0;
  if (!platform::TryStrToInt(field, value)) return std::nullopt;
  return value;
}

}  // namespace

void TMultiTexts::Add(TRow row, bool usable) {
  TStored stored{.Row = std::move(row), .FormNumber = std::nullopt, .TagNumber = std::nullopt};
  stored.FormNumber = Number(stored.Row.Form);
  stored.TagNumber = Number(stored.Row.Tag);
  // The size before the push_back below is the position this row is about to take, so the index
  // entry has to be made first.
  if (usable && !stored.Row.Code.empty()) FByCode[stored.Row.Code].push_back(static_cast<int32_t>(FRows.size()));
  FRows.push_back(std::move(stored));
}

void TMultiTexts::Clear() {
  FRows.clear();
  FByCode.clear();
}

const std::u16string* TMultiTexts::FindExact(std::u16string_view code, int32_t form, int32_t tag) const {
  const auto found = FByCode.find(std::u16string(code));
  if (found == FByCode.end()) return nullptr;
  for (int32_t i : found->second) {
    const TStored& r = FRows[static_cast<size_t>(i)];
    // An empty optional equals no number, so a form field like "12xx" cannot match here.
    if (r.TagNumber == tag && r.FormNumber == form) return &r.Row.Text;
  }
  return nullptr;
}

const std::u16string* TMultiTexts::FindForForm(std::u16string_view code, std::u16string_view formKey,
                                               std::u16string_view familyKey, int32_t tag) const {
  const auto found = FByCode.find(std::u16string(code));
  if (found == FByCode.end()) return nullptr;
  for (int32_t i : found->second) {
    const TStored& r = FRows[static_cast<size_t>(i)];
    if (r.TagNumber != tag) continue;
    if (r.Row.Form == formKey || r.Row.Form == familyKey) return &r.Row.Text;
  }
  return nullptr;
}

std::u16string TMultiTexts::FormKey(int32_t form) {
  std::u16string digits = platform::IntToStr(form);
  // 901 gives "901" and gets one zero, "0901"; a negative number is left unpadded.
  if (form >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), u'0');
  return digits;
}

std::u16string TMultiTexts::FamilyKey(int32_t form) {
  return FormKey(form).substr(0, 2) + u"xx";
}

}  // namespace dovra
