// The table component's operations on the table as a whole: the frame they
// share, create, delete, empty, rename, indexes and foreign keys.
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

using namespace platform;

void TDVETable::CreateTable() {
  DVERaiseNotAvailableYet(u"TDVETable.CreateTable");
}
void TDVETable::DeleteTable(bool) {
  DVERaiseNotAvailableYet(u"TDVETable.DeleteTable");
}
void TDVETable::EmptyTable() {
  DVERaiseNotAvailableYet(u"TDVETable.EmptyTable");
}
void TDVETable::RenameTable(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.RenameTable");
}
void TDVETable::RenameField(const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.RenameField");
}
void TDVETable::AddIndex(const std::u16string&, const std::u16string&, TIndexOptions, const std::u16string&,
                         const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.AddIndex");
}
void TDVETable::DeleteIndex(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.DeleteIndex");
}
void TDVETable::DeleteAllIndexes() {
  DVERaiseNotAvailableYet(u"TDVETable.DeleteAllIndexes");
}
void TDVETable::AddForeignKey(TDVEForeignKeyDef&) {
  DVERaiseNotAvailableYet(u"TDVETable.AddForeignKey");
}
void TDVETable::DeleteConstraint(const std::u16string&, bool) {
  DVERaiseNotAvailableYet(u"TDVETable.DeleteConstraint");
}
std::u16string TDVETable::ExportTableToSQL(bool, bool, bool, bool, bool, bool, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETable.ExportTableToSQL");
}
int64_t TDVETable::BatchMove(TDVEDataSet&, TDVEBatchMode) {
  DVERaiseNotAvailableYet(u"TDVETable.BatchMove");
}
bool TDVETable::IsSystemTable() {
  DVERaiseNotAvailableYet(u"TDVETable.IsSystemTable");
}

}  // namespace dve
