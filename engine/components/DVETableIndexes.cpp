// The table component: the active index, by name or by field list.
#include <string>

#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

using namespace platform;

std::u16string TDVETable::IndexName() const {
  return FFieldsIndex ? std::u16string() : FIndexName;
}
std::u16string TDVETable::IndexFieldNames() const {
  return FFieldsIndex ? FIndexName : std::u16string();
}
void TDVETable::SetIndexName(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.IndexName");
}
void TDVETable::SetIndexFieldNames(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.IndexFieldNames");
}
std::u16string TDVETable::ResolveIndexName() {
  DVERaiseNotAvailableYet(u"TDVETable.ResolveIndexName");
}
void TDVETable::SetIndexText(const std::u16string&, bool) {
  DVERaiseNotAvailableYet(u"TDVETable.IndexName");
}

}  // namespace dve
