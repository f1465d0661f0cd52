#include "app/modules/calendar/PlanReference.h"

#include "app/modules/calendar/hv9600.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

constexpr int32_t kLastNumber = 99999999;

// The counter row of the letter, the walk compared exactly.
bool FindLetterRow(dve::TDVETable& counters, char16_t letter) {
  counters.First();
  while (!counters.Eof()) {
    if (counters.FieldByName(u"hv_plan_reference_char")->AsString() == std::u16string(1, letter)) return true;
    counters.Next();
  }
  return false;
}

}  // namespace

char16_t PlanReferenceLetter(const std::u16string& vps_type) {
  if (vps_type.empty()) return u'Z';
  const char16_t c = platform::UpperCaseWideChar(vps_type[0]);
  return (c < u'A' || c > u'Z') ? u'Z' : c;
}

std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_type) {
  const char16_t letter = PlanReferenceLetter(vps_type);
  int32_t number = 0;
  bool found = FindLetterRow(counters, letter);
  if (!found) {
    counters.Insert();
    counters.FieldByName(u"hv_plan_reference_char")->SetAsString(std::u16string(1, letter));
    counters.FieldByName(u"hv_plan_reference_numb")->SetAsInteger(1);
    counters.Post();
    found = FindLetterRow(counters, letter);
  }
  if (found) {
    number = counters.FieldByName(u"hv_plan_reference_numb")->AsInteger();
    counters.Edit();
    if (number == kLastNumber) number = 0;
    counters.FieldByName(u"hv_plan_reference_numb")->SetAsInteger(number + 1);
    counters.Post();
  }
  const std::u16string digits = u"0000000000" + platform::Utf8ToUtf16(std::to_string(number));
  return std::u16string(1, letter) + u"-" + digits.substr(digits.size() - 8);
}

std::u16string proc_CalcReference(const std::u16string& vps_type) {
  if (!dm9600) throw platform::EComponentError(u"The calendar's data module is not available");
  return proc_CalcReference(*dm9600->tbhv_plan_reference, vps_type);
}

}  // namespace dovra
