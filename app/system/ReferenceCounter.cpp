/*
 * Hands out reference numbers from a counter table, using the table's cursor as the link between
 * search and change. NextReference reduces the key text to a letter, finds or makes that letter's
 * row, takes its number and stores the following one. The table has to be open, and its cursor is
 * moved.
 */
#include "app/system/ReferenceCounter.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

constexpr int32_t kLastNumber = 99999999;

bool FindCounterRow(dve::TDVETable& counters, const TCounterColumns& columns, const std::u16string& letter,
                    const std::u16string& mode) {
  // Stops with the cursor on the matching row, which NextReference then reads and edits.
  for (counters.First(); !counters.Eof(); counters.Next())
    if (counters.FieldByName(columns.Letter)->AsString() == letter &&
        (!columns.Mode || counters.FieldByName(columns.Mode)->AsString() == mode))
      return true;
  return false;
}

}  // namespace

char16_t ReferenceLetter(const std::u16string& keyText) {
  if (keyText.empty()) return u'Z';
  const char16_t c = platform::UpperCaseWideChar(keyText[0]);
  return (c < u'A' || c > u'Z') ? u'Z' : c;
}

std::u16string ReferenceText(char16_t letter, int32_t number) {
  // For 42 the padded text is "000000000042", and its last eight digits give "A-00000042" for the
  // letter A.
  const std::u16string digits = u"0000000000" + platform::Utf8ToUtf16(std::to_string(number));
  return std::u16string(1, letter) + u"-" + digits.substr(digits.size() - 8);
}

std::u16string NextReference(dve::TDVETable& counters, const TCounterColumns& columns, const std::u16string& keyText,
                             const std::u16string& mode) {
  const char16_t letter = ReferenceLetter(keyText);
  const std::u16string letterText(1, letter);
  bool found = FindCounterRow(counters, columns, letterText, mode);
  if (!found) {
    counters.Insert();
    counters.FieldByName(columns.Letter)->SetAsString(letterText);
    counters.FieldByName(columns.Number)->SetAsInteger(1);
    if (columns.Mode) counters.FieldByName(columns.Mode)->SetAsString(mode);
    counters.Post();
    // Searches again so that the cursor stands on the new row for the edit below.
    found = FindCounterRow(counters, columns, letterText, mode);
  }
  int32_t number = 0;
  if (found) {
    number = counters.FieldByName(columns.Number)->AsInteger();
    counters.Edit();
    // With 99999999 in the row, 0 is handed out and 1 is stored for the next call.
    if (number == kLastNumber) number = 0;
    counters.FieldByName(columns.Number)->SetAsInteger(number + 1);
    counters.Post();
  }
  return ReferenceText(letter, number);
}

}  // namespace dovra
