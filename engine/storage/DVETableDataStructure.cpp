// The table data's structure changes: dropping, emptying and renaming the table, its fields and its
// indexes.
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"

namespace dve {

void TDVETableData::DeleteTable(TDVEBaseSession*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteTable");
}
void TDVETableData::EmptyTable(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyTable");
}
void TDVETableData::RenameTable(TDVECursor&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameTable");
}

void TDVETableData::RenameField(TDVECursor&, const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameField");
}
void TDVETableData::AddIndex(TDVEIndexDef&, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.AddIndex");
}
void TDVETableData::DeleteIndex(int32_t, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteIndex");
}
void TDVETableData::EmptyIndex(int32_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyIndex");
}
void TDVETableData::DeleteAllIndexes(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteAllIndexes");
}
void TDVETableData::EmptyAllIndexes(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyAllIndexes");
}

}  // namespace dve
