// The table component: the active index. IndexName and IndexFieldNames keep
// one text and a flag that tells which of the two it is.
#include <string>

#include "engine/components/DVETable.h"

namespace dve {

using namespace platform;

std::u16string TDVETable::IndexName() const {
  return FFieldsIndex ? std::u16string() : FIndexName;
}

std::u16string TDVETable::IndexFieldNames() const {
  return FFieldsIndex ? FIndexName : std::u16string();
}

void TDVETable::SetIndexName(const std::u16string& value) {
  SetIndexText(value, false);
}

void TDVETable::SetIndexFieldNames(const std::u16string& value) {
  SetIndexText(value, !value.empty());
}

std::u16string TDVETable::ResolveIndexName(const std::u16string& text, bool fieldsIndex) {
  if (text.empty()) return {};
  if (!fieldsIndex) return text;
  IndexDefs().Update();
  return IndexDefs().FindIndexForFields(text)->Name();
}

void TDVETable::SetIndexText(const std::u16string& text, bool fieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (text == FIndexName && fieldsIndex == FFieldsIndex) return;
  if (Active()) {
    SwitchIndex(ResolveIndexName(text, fieldsIndex));
    ApplyMasterRange();
  }
  FIndexName = text;
  FFieldsIndex = fieldsIndex;
  if (Active()) Resync(0);
}

}  // namespace dve
