// Views, cursors, the session's SQL processor and the database's export.
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/storage/DVEDatabaseData.h"

namespace dve {

void TDVELocalSession::CreateView(const std::u16string& /*viewName*/, const std::u16string& /*selectStatement*/,
                                  TDVEWideStringList* /*columns*/, bool /*bWithCheckOption*/,
                                  const std::u16string& /*comment*/) {
  DVERaiseNotAvailableYet(u"TDVELocalSession.CreateView");
}

void TDVELocalSession::DropView(const std::u16string& viewName, bool bCascade) {
  Attached(12566).DropView(*this, viewName, bCascade);
}

std::unique_ptr<TDVEViewDef> TDVELocalSession::FindView(const std::u16string& viewName) {
  return FDatabaseData ? FDatabaseData->FindView(*this, viewName) : nullptr;
}

std::unique_ptr<TDVECursor> TDVELocalSession::CreateCursor(const std::u16string& /*tableName*/, bool /*bOpenView*/) {
  DVERaiseNotAvailableYet(u"TDVELocalSession.CreateCursor");
}

std::unique_ptr<TDVESQLProcessor> TDVELocalSession::InternalCreateSQLProcessor(const std::u16string& /*sqlStatement*/) {
  DVERaiseNotAvailableYet(u"TDVELocalSQLProcessor");
}

std::u16string TDVELocalSession::ExportDatabaseToSQL(bool, bool, bool, bool, bool, bool, bool, bool, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVELocalSession.ExportDatabaseToSQL");
}

}  // namespace dve
