// Views, cursors, the session's SQL processor and the database's export.
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVELocalForeignKeys.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVESQLExport.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMain.h"

namespace dve {

namespace {

// The table layer opens its auxiliary cursors through the factory.
std::unique_ptr<TDVECursor> NewLocalCursor() {
  return std::make_unique<TDVELocalCursor>();
}

void StartLocalEngine() {
  // Sessions find "MEMORY" and "TEMP" in the list the main unit fills:
  // naming it links it into every program that has local sessions.
  static_cast<void>(DVETemporaryDatabase());
  DVESetLocalCursorFactory(&NewLocalCursor);
  DVESetForeignKeyConditions(&DVELocalForeignKeyConditions());
}
void StopLocalEngine() {
  DVESetLocalCursorFactory(nullptr);
  DVESetForeignKeyConditions(nullptr);
}

const TDVEUnitRegistration kUnit(uoLocalEngine, "DVELocalEngine", &StartLocalEngine, &StopLocalEngine);

}  // namespace

void TDVELocalSession::CreateView(const std::u16string& viewName, const std::u16string& selectStatement,
                                  TDVEWideStringList* columns, bool bWithCheckOption, const std::u16string& comment) {
  TDVEDatabaseData& d = Attached(12565);
  std::unique_ptr<TDVESQLProcessor> processor = InternalCreateSQLProcessor(selectStatement);
  TDVEWideStringList readObjects;
  TDVECursor* query = processor->OpenQuery(&readObjects);
  if (readObjects.Count() == 0)
    throw EDVEException(12570, u"Error - cannot create view '%s'. Invalid SQL statement - no tables returned: \r\n%s",
                        {viewName, selectStatement});
  // A statement without a result has no columns to name.
  const int32_t fieldCount = query && query->VisibleFieldDefs ? query->VisibleFieldDefs->GetCount() : 0;
  if (columns && fieldCount < columns->Count())
    throw EDVEException(12577,
                        u"Error - cannot create view '%s'. Invalid columns count specified ( %d ), query returns %d "
                        u"columns, SQL statement: \r\n%s",
                        {viewName, columns->Count(), fieldCount, selectStatement});
  auto def = std::make_unique<TDVEViewDef>(viewName, selectStatement, readObjects, columns, bWithCheckOption, comment);
  processor.reset();
  d.CreateView(*this, viewName, std::move(def));
}

void TDVELocalSession::DropView(const std::u16string& viewName, bool bCascade) {
  Attached(12566).DropView(*this, viewName, bCascade);
}

std::unique_ptr<TDVEViewDef> TDVELocalSession::FindView(const std::u16string& viewName) {
  return FDatabaseData ? FDatabaseData->FindView(*this, viewName) : nullptr;
}

std::unique_ptr<TDVECursor> TDVELocalSession::CreateCursor(const std::u16string& tableName, bool bOpenView) {
  std::unique_ptr<TDVEViewDef> view = bOpenView ? FindView(tableName) : nullptr;
  std::unique_ptr<TDVECursor> cursor;
  if (view) {
    std::unique_ptr<TDVESQLProcessor> processor = InternalCreateSQLProcessor(view->SelectStatement);
    TDVECursor* query = processor->OpenQuery(nullptr);
    if (query) {
      query->IsView = true;
      query->IsViewWithCheckOption = view->WithCheckOption;
      query->ViewName = view->Name();
      query->Comment = view->Comment;
      query->ViewSelect = view->SelectStatement;
      query->ViewColumns.clear();
      cursor = processor->ResetRootAOCursorInResultDataset();
    }
    // A processor that keeps its cursor gives none either.
    if (!cursor)
      throw EDVEException(12574, u"Error - cannot create view '%s'. Invalid SQL statement - no cursor returned: \r\n%s",
                          {tableName, view->SelectStatement});
    const TDVEObjectNameArray& names = *view->ColumnNames;
    if (!cursor->VisibleFieldDefs) cursor->VisibleFieldDefs = std::make_unique<TDVEFieldDefs>();
    for (int32_t i = 0; i < names.Count(); ++i) {
      const std::u16string name = names.GetString(i);
      cursor->ViewColumns += i == 0 ? name : u"," + name;
      // More names than fields raise the field list's index error.
      cursor->VisibleFieldDefs.Mutable().GetDef(i)->SetName(name);
    }
    // The view's WHERE and its columns stay when a query over the view
    // sets its own filter and projection.
    cursor->KeepQueryResultShape();
  } else {
    cursor = std::make_unique<TDVELocalCursor>(this);
  }
  cursor->TableName = tableName;
  cursor->Session = this;
  return cursor;
}

std::unique_ptr<TDVESQLProcessor> TDVELocalSession::InternalCreateSQLProcessor(const std::u16string& sqlStatement) {
  auto processor = std::make_unique<TDVELocalSQLProcessor>(*this);
  processor->PrepareStatement(sqlStatement);
  return processor;
}

std::u16string TDVELocalSession::ExportDatabaseToSQL(const TDVESQLExportChoices& choices) {
  std::u16string result;
  std::u16string foreignKeys;
  TDVEWideStringList names;
  GetTablesList(names);
  if (names.Count() == 0) return result;
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::u16string name = names.GetStrings(i);
    // Views that are not exported are never opened, so that one whose query
    // no longer runs does not stop the export of the tables.
    if (!choices.ExportViews && FindView(name)) continue;
    std::unique_ptr<TDVECursor> cursor = CreateCursor(name, true);
    if (cursor->IsView && !choices.ExportViews) continue;
    cursor->Exclusive = false;
    cursor->ReadOnly = true;
    // A view's cursor reads its query's result table, which is temporary
    // whatever the database is.
    if (!cursor->IsView) {
      cursor->InMemory = InMemory;
      cursor->Temporary = Temporary;
    }
    if (!cursor->IsView) cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    DVEExportObjectToSQL(*cursor, result, foreignKeys, choices);
    if (!cursor->IsView) cursor->CloseTable();
  }
  if (choices.ExportForeignKeys) result += u"\r\n" + foreignKeys;
  if (choices.ExportStoredFunctions) ExportStoredFunctionsToSQL(result);
  return result;
}

}  // namespace dve
