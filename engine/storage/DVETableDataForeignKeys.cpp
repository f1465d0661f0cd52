// The table data's foreign keys, their actions and the links between referencing and referenced tables.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

void TDVETableData::LinkForeignKeys(TDVECursor& /*cursor*/) {
  DVERaiseNotAvailableYet(u"TDVETableData.LinkForeignKeys");
}

bool TDVETableData::IsForeignKeyConstraintFailed(TDVECursor&, TDVEConstraintDefForeignKey&) {
  DVERaiseNotAvailableYet(u"TDVETableData.IsForeignKeyConstraintFailed");
}

void TDVETableData::ExecuteForeignKeyActions(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.ExecuteForeignKeyActions");
}

void TDVETableData::RenameTableInReferencingTables(TDVECursor&, const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameTableInReferencingTables");
}

void TDVETableData::DeleteForeignKeyCounterparts(TDVEBaseSession&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteForeignKeyCounterparts");
}

void TDVETableData::AddForeignKey(TDVECursor&, TDVEConstraintDefForeignKey&) {
  DVERaiseNotAvailableYet(u"TDVETableData.AddForeignKey");
}

void TDVETableData::RenameReferenceTableName(TDVECursor&, const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameReferenceTableName");
}

TDVEConstraintDefForeignKeyAction* TDVETableData::AddForeignKeyAction(TDVECursor& cursor,
                                                                      TDVEConstraintDefForeignKey& constraintDef,
                                                                      const std::u16string& referencedTableName,
                                                                      int32_t referencedTableObjectID) {
  TDVEConstraintDefForeignKeyAction* action =
      FConstraintManager
          ? FConstraintManager->AddForeignKeyAction(cursor, constraintDef, referencedTableName, referencedTableObjectID)
          : nullptr;
  if (!action) throw EDVEException(11875, u"Nil pointer occured");
  IncrementTableMetaDataState(ltoAddForeignKey);
  return action;
}

}  // namespace dve
